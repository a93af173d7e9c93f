// The frames between the application and a phone's helper process: the
// helper parses what the phone sent and may have been made to send anything,
// so the application's reader must stay bounded whatever arrives.

#include "device/imobiledevice/helperprotocol.h"
#include "platform/propertylist.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <thread>

using namespace amd::helper;

namespace {

struct SocketPair
{
    int fds[2] = {-1, -1};
    SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0); }
    ~SocketPair()
    {
        for (int fd : fds) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    void closeWriter()
    {
        ::close(fds[1]);
        fds[1] = -1;
    }
};

QByteArray lengthPrefix(quint32 length)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char((length >> (8 * i)) & 0xff);
    return out;
}

} // namespace

TEST(HelperProtocolTest, FieldsComeBackAsWrittenAndATruncatedFrameIsRefusedWhole)
{
    const QVariantMap value{{QStringLiteral("DeviceName"), QStringLiteral("Phone")},
                            {QStringLiteral("Capacity"), qint64(64000000000)}};
    FrameWriter writer(42, Kind::Reply, Op::CopyValue);
    writer.integer(-7).text(QStringLiteral("naïve")).variant(value).variant(QVariant());
    const QByteArray frame = writer.frame();
    ASSERT_GT(frame.size(), 4);

    FrameReader reader(frame.mid(4));
    EXPECT_EQ(reader.call(), 42u);
    EXPECT_EQ(reader.kind(), Kind::Reply);
    EXPECT_EQ(reader.op(), Op::CopyValue);
    EXPECT_EQ(reader.integer(), -7);
    EXPECT_EQ(reader.text(), QStringLiteral("naïve"));
    EXPECT_EQ(reader.variant().toMap(), value);
    EXPECT_FALSE(reader.variant().isValid());
    EXPECT_TRUE(reader.ok());
    // Past the end: a zero value and the frame marked broken.
    EXPECT_EQ(reader.integer(), 0);
    EXPECT_FALSE(reader.ok());

    // Every cut of the frame reads as broken, never as shorter fields.
    for (qsizetype keep = 0; keep < frame.size() - 4; keep += 3) {
        FrameReader cut(frame.mid(4, keep));
        cut.integer();
        cut.text();
        cut.variant();
        cut.variant();
        EXPECT_FALSE(cut.ok()) << keep;
    }

    // A byte string that claims more than the frame holds, an unknown kind
    // and a variant that is no property list are all refused.
    FrameWriter lying(1, Kind::Reply, Op::AfcList);
    QByteArray payload = lying.frame().mid(4) + lengthPrefix(0xfffffff0u) + "abc";
    FrameReader claims(payload);
    EXPECT_TRUE(claims.bytes().isEmpty());
    EXPECT_FALSE(claims.ok());
    payload = lying.frame().mid(4);
    payload[8] = char(9);
    EXPECT_FALSE(FrameReader(payload).ok());
    FrameWriter junk(1, Kind::Reply, Op::CopyValue);
    junk.integer(1).bytes("bplist00 not really");
    FrameReader notAList(junk.frame().mid(4));
    EXPECT_FALSE(notAList.variant().isValid());
    EXPECT_FALSE(notAList.ok());
}

TEST(HelperProtocolTest, TheStreamReaderRefusesOversizeAndCutFramesWithoutWaitingForThem)
{
    {
        // Announced above the cap: refused on the length alone, the bytes
        // that follow are never awaited.
        SocketPair pair;
        ASSERT_TRUE(writeAll(pair.fds[1], lengthPrefix(kMaxFrameBytes + 1)));
        EXPECT_FALSE(readFrame(pair.fds[0]));
    }
    {
        // A large announced frame whose sender stops early: nothing comes
        // back, and the reader ends with the stream.
        SocketPair pair;
        ASSERT_TRUE(writeAll(pair.fds[1], lengthPrefix(kMaxFrameBytes) + QByteArray(1000, 'x')));
        pair.closeWriter();
        EXPECT_FALSE(readFrame(pair.fds[0]));
    }
    {
        // A whole frame sent in pieces is put together, and the next one
        // follows it.
        SocketPair pair;
        FrameWriter first(1, Kind::Status, Op::FileRead);
        first.bytes(QByteArray(3 * 1024 * 1024 + 5, 'a'));
        FrameWriter second(2, Kind::Reply, Op::FileRead);
        second.integer(5);
        const QByteArray stream = first.frame() + second.frame();
        std::thread sender([&] {
            for (qsizetype at = 0; at < stream.size(); at += 65521)
                writeAll(pair.fds[1], stream.mid(at, 65521));
        });
        const auto one = readFrame(pair.fds[0]);
        const auto two = readFrame(pair.fds[0]);
        sender.join();
        ASSERT_TRUE(one && two);
        FrameReader a(*one);
        EXPECT_EQ(a.bytes().size(), 3 * 1024 * 1024 + 5);
        EXPECT_TRUE(a.ok());
        FrameReader b(*two);
        EXPECT_EQ(b.call(), 2u);
        EXPECT_EQ(b.integer(), 5);
    }
}
