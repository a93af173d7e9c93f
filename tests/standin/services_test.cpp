// The stand-in phone's services, spoken to over a socket pair as a client
// speaks to them once lockdown has started them: the file service's packets,
// house arrest, the installation proxy and springboard services.

#include "tools/standin/standinservice.h"

#include "platform/propertylist.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>
#include <zip.h>

#include <atomic>
#include <cstring>
#include <thread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Wraps one socket end as a service stream. It does not own the descriptor, so short-lived
// wrappers of the same socket are used freely, and stop() closes it.
class SocketStream : public standin::ServiceStream
{
public:
    explicit SocketStream(int fd) : m_fd(fd) {}
    // Loops because recv may return fewer bytes than asked. A closed peer (0) or an error gives
    // false, possibly with part of the buffer filled.
    bool readExact(char *buffer, std::size_t size) override
    {
        for (std::size_t done = 0; done < size;) {
            const ssize_t n = ::recv(m_fd, buffer + done, size - done, 0);
            if (n <= 0)
                return false;
            done += std::size_t(n);
        }
        return true;
    }
    // MSG_NOSIGNAL makes a write to a closed peer return false instead of raising SIGPIPE.
    bool writeAll(const char *data, std::size_t size) override
    {
        for (std::size_t done = 0; done < size;) {
            const ssize_t n = ::send(m_fd, data + done, size - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += std::size_t(n);
        }
        return true;
    }

private:
    int m_fd;
};

// One AFC reply split by its header: fields is the part counted in the header's own length, and
// data is the rest.
struct AfcReply
{
    quint64 operation = 0;
    QByteArray fields;
    QByteArray data;
    // Only operation 1 carries a status, in the first eight bytes of its fields. Any other reply
    // gives ~0, which matches no status a test expects.
    quint64 status() const { return operation == 1 ? qFromLittleEndian<quint64>(fields.constData()) : ~0ull; }
};

// Eight bytes, little-endian; 5 becomes 05 followed by seven zero bytes.
QByteArray le64(quint64 value)
{
    QByteArray bytes(8, Qt::Uninitialized);
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// A phone's folder, and one service of it on the other end of a socket pair.
class ServiceTest : public ::testing::Test
{
protected:
    // Builds the phone's folder: media for the file service, containers for house arrest, icons
    // for springboard and apps.plist for the app list.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        root = m_dir.path() + QStringLiteral("/phone");
        file("media/DCIM/100APPLE/IMG_0001.JPG", photo());
        file("media/Books/.keep", {});
        // A link to /etc inside media, used by the tests that the service never walks through it.
        ASSERT_EQ(::symlink("/etc", QFile::encodeName(root + "/media/link").constData()), 0);
        file("containers/com.example.open/Documents/a.txt", "open");
        file("containers/com.example.open/Library/Preferences/p.plist", "<plist/>");
        file("containers/com.example.docs/Documents/a.txt", "docs");
        file("containers/com.example.docs/Library/secret", "secret");
        file("containers/com.example.closed/Documents/a.txt", "closed");
        file("icons/com.example.open.png", "\x89PNG icon");
        // What a current phone opens follows how each app was signed: the
        // whole of a developer build, the Documents of an App Store app
        // that shares them, nothing of another App Store app.
        const auto app = [](const char *type, bool developer, bool sharing) {
            QVariantMap map{{"ApplicationType", type}, {"CFBundleDisplayName", "App"}, {"CFBundleVersion", "1"},
                            {"UIFileSharingEnabled", sharing}};
            if (developer)
                map.insert("Entitlements", QVariantMap{{"get-task-allow", true}});
            return map;
        };
        // The three user apps cover the three signing rules above. Safari is a System app for
        // Browse to leave out.
        apps = {{"com.example.open", app("User", true, false)},
                {"com.example.docs", app("User", false, true)},
                {"com.example.closed", app("User", false, false)},
                {"com.apple.mobilesafari", app("System", false, false)}};
        writeApps();
    }

    // Stops the service so that no joinable thread is destroyed, which std::thread answers with
    // std::terminate.
    void TearDown() override { stop(); }

    // Hangs up, as a client does, and waits for the service to end.
    void stop()
    {
        // The shutdown comes first because the service is blocked on a read, and only a failed
        // read ends it. Joining without it would wait forever.
        if (m_client >= 0)
            ::shutdown(m_client, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        if (m_client >= 0)
            ::close(m_client);
        m_client = -1;
        // Packet numbers start again at 1 for the next service.
        m_packet = 0;
    }

    // Creates every missing folder on the way. A failed ASSERT here only ends this helper, not the
    // test.
    void file(const QString &relative, const QByteArray &data)
    {
        const QString path = root + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(data);
    }
    // The phone's ProductVersion for the services started next.
    QString productVersion = QStringLiteral("17.1.2");
    // Every service is told it runs on this UDID, and writePackage's profiles are checked against
    // it.
    static inline const QString kPhoneUdid = QStringLiteral("00008110-001A2B3C4D5E801E");

    // Stored as a binary plist, and readApps gives an empty map when the file is missing.
    void writeApps() { PropertyList::writeFile(root + "/apps.plist", apps, PropertyList::Format::Binary); }
    QVariantMap readApps() { return PropertyList::readDictionary(root + "/apps.plist").value_or(QVariantMap()); }
    // 300000 bytes of i*7 % 251; byte 36, for example, is 252 % 251 = 1. The period of 251 does
    // not divide 65536, so a piece read at the wrong place would not compare equal.
    static QByteArray photo()
    {
        QByteArray bytes(300 * 1000, Qt::Uninitialized);
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 7 % 251);
        return bytes;
    }

    // Runs the named handler on a thread of its own against one end of a socket pair, while the
    // test speaks through the other end.
    void start(const QString &service, const QVariantMap &options = {})
    {
        const standin::ServiceHandler handler = standin::serviceHandler(service);
        // A name with no handler fails here, before any thread is started.
        ASSERT_TRUE(handler);
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        m_client = fds[0];
        const int server = fds[1];
        // The thread copies the handler, the server descriptor and the options. It reads root and
        // productVersion from the fixture when it runs, so set them before start.
        m_thread = std::thread([this, handler, server, options] {
            standin::ServiceContext context;
            context.root = root;
            // Each service gets its own mutex for the app list.
            context.appsMutex = std::make_shared<std::mutex>();
            // The phone never reports itself gone here; leaving happens only through leave.
            context.gone = [] { return false; };
            // Counts the leave and shuts the server socket, so the client's next read fails just
            // as if the phone had gone.
            context.leave = [this, server] {
                ++leaves;
                ::shutdown(server, SHUT_RDWR);
            };
            context.options = options;
            context.udid = kPhoneUdid;
            context.productVersion = productVersion;
            SocketStream stream(server);
            handler(stream, context);
            ::close(server);
        });
    }

    // A 4-byte big-endian length, then the XML body; a 120-byte body goes out as 00 00 00 78
    // followed by the body.
    bool sendPlist(const QVariantMap &message)
    {
        const QByteArray body = PropertyList::toData(message, PropertyList::Format::Xml);
        QByteArray frame(4, Qt::Uninitialized);
        qToBigEndian(quint32(body.size()), frame.data());
        return SocketStream(m_client).writeAll((frame + body).constData(), std::size_t(frame.size() + body.size()));
    }
    // Gives an invalid QVariant when the stream ends or the body is not a property list. The body
    // is sized from the header, so a length of 0 reads nothing more.
    QVariant receivePlist()
    {
        SocketStream stream(m_client);
        char header[4];
        if (!stream.readExact(header, 4))
            return {};
        QByteArray body(qFromBigEndian<quint32>(header), Qt::Uninitialized);
        if (!stream.readExact(body.data(), std::size_t(body.size())))
            return {};
        return PropertyList::fromData(body).value_or(QVariant());
    }
    // For services that answer a request with a single message.
    QVariantMap ask(const QVariantMap &message)
    {
        EXPECT_TRUE(sendPlist(message));
        return receivePlist().toMap();
    }
    // The messages of one installation proxy command, up to its last.
    QList<QVariantMap> command(const QVariantMap &message)
    {
        QList<QVariantMap> replies;
        EXPECT_TRUE(sendPlist(message));
        // Keeps reading until a reply is Complete or carries Error, so a Browse gives its pages
        // plus the last message. A failed read ends the loop early with what had come.
        while (replies.isEmpty() || (replies.last().value("Status") != "Complete" && !replies.last().contains("Error"))) {
            const QVariant reply = receivePlist();
            if (!reply.isValid())
                break;
            replies.append(reply.toMap());
        }
        return replies;
    }

    // Sends one AFC packet and reads its reply. The header holds the magic, the entire length, the
    // length up to the payload, the packet number and the operation, each in 8 bytes. With 8 bytes
    // of fields and a payload of 5, the two lengths are 53 and 48.
    std::optional<AfcReply> afc(quint64 operation, const QByteArray &fields, const QByteArray &payload = {})
    {
        QByteArray packet("CFA6LPAA");
        packet += le64(40 + fields.size() + payload.size()) + le64(40 + fields.size()) + le64(++m_packet)
                  + le64(operation) + fields + payload;
        SocketStream stream(m_client);
        char header[40];
        if (!stream.writeAll(packet.constData(), std::size_t(packet.size())) || !stream.readExact(header, 40))
            return std::nullopt;
        // Every reply must carry the magic and echo the number of the packet it answers.
        EXPECT_EQ(QByteArray(header, 8), "CFA6LPAA");
        EXPECT_EQ(qFromLittleEndian<quint64>(header + 24), m_packet);
        const quint64 entire = qFromLittleEndian<quint64>(header + 8);
        const quint64 own = qFromLittleEndian<quint64>(header + 16);
        // A reply whose lengths are 48 and 48 has 8 bytes of fields and no data.
        AfcReply reply{qFromLittleEndian<quint64>(header + 32), QByteArray(qsizetype(own - 40), 0),
                       QByteArray(qsizetype(entire - own), 0)};
        if (!stream.readExact(reply.fields.data(), std::size_t(reply.fields.size()))
            || !stream.readExact(reply.data.data(), std::size_t(reply.data.size())))
            return std::nullopt;
        return reply;
    }
    quint64 afcStatus(quint64 operation, const QByteArray &fields, const QByteArray &payload = {})
    {
        const auto reply = afc(operation, fields, payload);
        // ~1 when no reply came, which keeps a lost connection apart from the ~0 of a reply that
        // carries no status.
        return reply ? reply->status() : ~1ull;
    }
    QList<QByteArray> afcStrings(quint64 operation, const QByteArray &path)
    {
        // The path is NUL-terminated, and only operation 2 carries data. "a\0b\0" splits into a, b
        // and an empty tail, and the tail is dropped.
        const auto reply = afc(operation, path + '\0');
        if (!reply || reply->operation != 2)
            return {};
        QList<QByteArray> list = reply->data.split('\0');
        list.removeLast();
        return list;
    }
    quint64 open(const QByteArray &path, quint64 mode)
    {
        // Sends the mode, then the path. The handle comes from the fields of an 0x0E reply, and 0
        // means the open was refused.
        const auto reply = afc(0x0D, le64(mode) + path + '\0');
        return reply && reply->operation == 0x0E ? qFromLittleEndian<quint64>(reply->fields.constData()) : 0;
    }
    std::optional<QByteArray> read(quint64 handle, quint64 length)
    {
        // Sends the handle and a length. Only operation 2 gives data; a status reply gives
        // nullopt, the same as a lost connection.
        const auto reply = afc(0x0F, le64(handle) + le64(length));
        return reply && reply->operation == 2 ? std::optional(reply->data) : std::nullopt;
    }
    // Reads in 64 KiB pieces until an empty piece or a reply without data. 300000 bytes take five
    // pieces, the last of them 300000 - 4*65536 = 37856, followed by one empty piece.
    QByteArray readAll(quint64 handle)
    {
        QByteArray all;
        while (const auto piece = read(handle, 64 * 1024)) {
            if (piece->isEmpty())
                break;
            all += *piece;
        }
        return all;
    }

    QString root;
    QVariantMap apps;
    // Incremented on the service's thread and read by the test, hence atomic.
    std::atomic<int> leaves{0};

private:
    QTemporaryDir m_dir;
    // -1 while no service is running.
    int m_client = -1;
    quint64 m_packet = 0;
    std::thread m_thread;
};

using AfcServiceTest = ServiceTest;

TEST_F(AfcServiceTest, ListsDescribesAndReadsInPieces)
{
    start("com.apple.afc");
    // The service's root is media, so apps.plist, containers and icons never show. The link is
    // listed among the entries.
    EXPECT_EQ(afcStrings(0x03, "/"), (QList<QByteArray>{".", "..", "Books", "DCIM", "link"}));
    EXPECT_EQ(afcStrings(0x03, "/nowhere"), QList<QByteArray>());
    // A missing folder gives no list, and its status reply carries 8.
    EXPECT_EQ(afcStatus(0x03, "/nowhere\0"), 8u);

    const QList<QByteArray> info = afcStrings(0x0A, "/DCIM/100APPLE/IMG_0001.JPG");
    struct stat st{};
    ::stat(QFile::encodeName(root + "/media/DCIM/100APPLE/IMG_0001.JPG").constData(), &st);
    // mtime comes in nanoseconds, so tv_sec 2 and tv_nsec 5 give 2000000005. st_birthtime reports
    // the same value.
    EXPECT_EQ(info, (QList<QByteArray>{"st_size", "300000", "st_blocks", QByteArray::number(qint64(st.st_blocks)),
                                       "st_nlink", "1", "st_ifmt", "S_IFREG", "st_mtime",
                                       QByteArray::number(qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec),
                                       "st_birthtime",
                                       QByteArray::number(qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec)}));
    // The link is described as a link, not as the /etc it points to.
    EXPECT_TRUE(afcStrings(0x0A, "/link").contains("S_IFLNK"));
    EXPECT_TRUE(afcStrings(0x0A, "/DCIM").contains("S_IFDIR"));

    const quint64 handle = open("/DCIM/100APPLE/IMG_0001.JPG", 1);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(read(handle, 1000)->size(), 1000);
    // The 0x13 reply carries the position after the 1000-byte read.
    const auto tell = afc(0x12, le64(handle));
    ASSERT_TRUE(tell);
    EXPECT_EQ(tell->operation, 0x13u);
    EXPECT_EQ(qFromLittleEndian<quint64>(tell->fields.constData()), 1000u);
    EXPECT_EQ(afcStatus(0x11, le64(handle) + le64(0) + le64(0)), 0u); // back to the start
    // After the seek to the start, the pieces read add up to the whole photo.
    EXPECT_EQ(readAll(handle), photo());
    EXPECT_EQ(afcStatus(0x14, le64(handle)), 0u);
    EXPECT_EQ(afcStatus(0x0F, le64(handle) + le64(10)), 7u); // closed
}

TEST_F(AfcServiceTest, WritesRenamesAndRemoves)
{
    start("com.apple.afc");
    // Mode 3 creates the file, which did not exist.
    const quint64 handle = open("/Books/new.txt", 3);
    ASSERT_NE(handle, 0u);
    // Two writes on one handle append in order.
    EXPECT_EQ(afcStatus(0x10, le64(handle), "hello "), 0u);
    EXPECT_EQ(afcStatus(0x10, le64(handle), "world"), 0u);
    EXPECT_EQ(afcStatus(0x14, le64(handle)), 0u);
    QFile written(root + "/media/Books/new.txt");
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "hello world");

    // Operation 0x07 with a length of 5 cuts the file to five bytes, as the size after the rename
    // shows.
    EXPECT_EQ(afcStatus(0x07, le64(5) + "/Books/new.txt" + '\0'), 0u);
    // The length is given because the two paths are separated by a NUL, which would end the
    // literal for the char* constructor.
    EXPECT_EQ(afcStatus(0x18, QByteArray("/Books/new.txt\0/Books/old.txt\0", 30)), 0u);
    EXPECT_EQ(QFileInfo(root + "/media/Books/old.txt").size(), 5);
    EXPECT_EQ(afcStatus(0x09, "/a/b/c\0"), 0u); // every folder on the way
    EXPECT_EQ(afcStatus(0x09, "/a/b\0"), 0u);   // already there
    // Making a folder where a file stands is refused.
    EXPECT_EQ(afcStatus(0x09, "/Books/old.txt\0"), 16u);
    EXPECT_EQ(afcStatus(0x08, "/a\0"), 1u); // not empty, as the phone says it
    // Operation 0x22 removes the folder with its content, which 0x08 would not.
    EXPECT_EQ(afcStatus(0x22, "/a\0"), 0u);
    EXPECT_FALSE(QFileInfo::exists(root + "/media/a"));
    EXPECT_EQ(afcStatus(0x08, "/Books/old.txt\0"), 0u);
    // A second removal of the same path gets another status, since nothing is there any more.
    EXPECT_EQ(afcStatus(0x08, "/Books/old.txt\0"), 8u);
}

TEST_F(AfcServiceTest, StaysInsideItsRootAndOpensOnlyRegularFiles)
{
    start("com.apple.afc");
    EXPECT_EQ(afcStatus(0x03, "/../\0"), 7u);
    // The file just above media is out of reach, however the path is spelled.
    EXPECT_EQ(afcStatus(0x0D, le64(1) + "/../apps.plist" + '\0'), 7u);
    EXPECT_EQ(afcStatus(0x0D, le64(1) + "/link/passwd" + '\0'), 8u); // a link is never walked through
    EXPECT_EQ(afcStatus(0x0D, le64(3) + "/link" + '\0'), 8u);
    EXPECT_EQ(afcStatus(0x03, "/link\0"), 8u);
    // A folder cannot be opened as a file.
    EXPECT_EQ(afcStatus(0x0D, le64(1) + "/DCIM" + '\0'), 9u);
    // A rename to a path with .. is refused, even though it names the same folder.
    EXPECT_EQ(afcStatus(0x18, QByteArray("/Books\0/../Books\0", 17)), 7u);
    EXPECT_EQ(afcStatus(0x22, "/link\0"), 0u); // the link goes, not what it points at
    EXPECT_TRUE(QFileInfo::exists("/etc/passwd"));
    // Both targets are still there after the refused requests.
    EXPECT_TRUE(QFileInfo::exists(root + "/apps.plist"));
}

TEST_F(AfcServiceTest, PhoneLeavesMidCopyAfterTheBytesAskedFor)
{
    // The service leaves after it has served 100000 bytes of file data.
    start("com.apple.afc", {{"LeaveAfterBytes", 100000}});
    const quint64 handle = open("/DCIM/100APPLE/IMG_0001.JPG", 1);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(read(handle, 65536)->size(), 65536);
    // The second read is cut to what is left of the allowance: 100000 - 65536 = 34464 bytes.
    EXPECT_EQ(read(handle, 65536)->size(), 100000 - 65536);
    // The third read gets no reply at all.
    EXPECT_FALSE(read(handle, 65536));
    EXPECT_EQ(leaves.load(), 1);
}

using HouseArrestTest = ServiceTest;

TEST_F(HouseArrestTest, VendsTheWholeContainerOfAnOpenApp)
{
    start("com.apple.mobile.house_arrest");
    // After VendContainer the same connection speaks AFC, rooted at the app's container.
    EXPECT_EQ(ask({{"Command", "VendContainer"}, {"Identifier", "com.example.open"}}),
              (QVariantMap{{"Status", "Complete"}}));
    EXPECT_EQ(afcStrings(0x03, "/"), (QList<QByteArray>{".", "..", "Documents", "Library"}));
    const quint64 handle = open("/Library/Preferences/p.plist", 1);
    EXPECT_EQ(readAll(handle), "<plist/>");
}

TEST_F(HouseArrestTest, VendsOnlyTheDocumentsOfAnAppStoreApp)
{
    start("com.apple.mobile.house_arrest");
    EXPECT_EQ(ask({{"Command", "VendDocuments"}, {"Identifier", "com.example.docs"}}),
              (QVariantMap{{"Status", "Complete"}}));
    // Only Documents shows, and Library is refused with 10 whether it is listed, opened or
    // removed.
    EXPECT_EQ(afcStrings(0x03, "/"), (QList<QByteArray>{".", "..", "Documents"}));
    EXPECT_EQ(afcStatus(0x03, "/Library\0"), 10u);
    EXPECT_EQ(afcStatus(0x0D, le64(1) + "/Library/secret" + '\0'), 10u);
    EXPECT_EQ(afcStatus(0x08, "/Documents\0"), 10u);
    EXPECT_EQ(readAll(open("/Documents/a.txt", 1)), "docs");
}

TEST_F(HouseArrestTest, RefusesAsACurrentPhoneDoes)
{
    const QVariantMap refused{{"Error", "InstallationLookupFailed"}};
    // The cases are: the whole container of an App Store app, anything of an app that shares
    // nothing, an app that is missing, and a path given as the identifier. Each case runs on a
    // fresh service.
    for (const auto &[command, app] : {std::pair{"VendContainer", "com.example.docs"},
                                       {"VendContainer", "com.example.closed"}, {"VendDocuments", "com.example.closed"},
                                       {"VendDocuments", "com.example.missing"}, {"VendDocuments", "../media"}}) {
        stop();
        start("com.apple.mobile.house_arrest");
        EXPECT_EQ(ask({{"Command", command}, {"Identifier", app}}), refused) << command << " " << app;
    }
}

using InstallProxyTest = ServiceTest;

TEST_F(InstallProxyTest, BrowsesInPiecesWithTheAttributesAskedFor)
{
    // 41 more user apps plus the three from SetUp make 44. Safari is a System app, so the
    // ApplicationType filter leaves it out.
    for (int i = 0; i < 41; ++i)
        apps.insert(QStringLiteral("com.example.more%1").arg(i, 2, 10, QLatin1Char('0')),
                    QVariantMap{{"ApplicationType", "User"}, {"CFBundleDisplayName", "More"}});
    writeApps();
    start("com.apple.mobile.installation_proxy");
    const QList<QVariantMap> replies =
        command({{"Command", "Browse"},
                 {"ClientOptions", QVariantMap{{"ApplicationType", "User"},
                                               {"ReturnAttributes", QStringList{"CFBundleDisplayName"}}}}});
    // Pages of at most 20, then Complete: 20, 20 and 4, so four messages in all.
    ASSERT_EQ(replies.size(), 4);
    QStringList ids;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(replies[i].value("Status"), "BrowsingApplications");
        EXPECT_EQ(replies[i].value("Total").toInt(), 44);
        EXPECT_EQ(replies[i].value("CurrentIndex").toInt(), i * 20);
        EXPECT_EQ(replies[i].value("CurrentAmount").toInt(), i < 2 ? 20 : 4);
        for (const QVariant &app : replies[i].value("CurrentList").toList()) {
            // Keys come sorted from QVariantMap, and CFBundleIdentifier is added to the attributes
            // asked for.
            EXPECT_EQ(app.toMap().keys(), (QStringList{"CFBundleDisplayName", "CFBundleIdentifier"}));
            ids.append(app.toMap().value("CFBundleIdentifier").toString());
        }
    }
    EXPECT_FALSE(ids.contains("com.apple.mobilesafari"));
    EXPECT_EQ(ids.size(), 44);
    EXPECT_EQ(replies[3], (QVariantMap{{"Status", "Complete"}}));

    // Lookup by bundle ID finds the System app that the Browse for User apps left out.
    const QVariantMap lookup =
        ask({{"Command", "Lookup"}, {"ClientOptions", QVariantMap{{"BundleIDs", QStringList{"com.apple.mobilesafari"}}}}});
    EXPECT_EQ(lookup.value("LookupResult").toMap().keys(), QStringList{"com.apple.mobilesafari"});
}

// A packed app as the App Store makes it, its Info.plist compressed; with
// a profile (embedded.mobileprovision) naming the phones it installs on.
void writePackage(const QString &path, const QString &bundleId, const QStringList &provisioned)
{
    const QByteArray info = PropertyList::toData(
        QVariantMap{{"CFBundleIdentifier", bundleId}, {"CFBundleName", "New"}}, PropertyList::Format::Binary);
    const QByteArray profile = PropertyList::toData(
        QVariantMap{{"ProvisionedDevices", provisioned}, {"Entitlements", QVariantMap{{"get-task-allow", true}}}},
        PropertyList::Format::Xml);
    // zip_source_buffer with 0 neither copies nor frees, so info and profile must outlive
    // zip_close, which runs before they leave scope.
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE, nullptr);
    ASSERT_NE(zip, nullptr);
    zip_source_t *source = zip_source_buffer(zip, info.constData(), zip_uint64_t(info.size()), 0);
    ASSERT_GE(zip_file_add(zip, "Payload/New.app/Info.plist", source, 0), 0);
    // The profile is added only when devices are named, so the store package has none.
    if (!provisioned.isEmpty()) {
        zip_source_t *signature = zip_source_buffer(zip, profile.constData(), zip_uint64_t(profile.size()), 0);
        ASSERT_GE(zip_file_add(zip, "Payload/New.app/embedded.mobileprovision", signature, 0), 0);
    }
    ASSERT_EQ(zip_close(zip), 0);
}

TEST_F(InstallProxyTest, InstallsOnlyWhatIsSignedForThisPhoneAndUninstalls)
{
    // Package paths are given relative to media, and PublicStaging is where they lie.
    QDir().mkpath(root + "/media/PublicStaging");
    writePackage(root + "/media/PublicStaging/new.ipa", "com.example.new", {kPhoneUdid});
    writePackage(root + "/media/PublicStaging/store.ipa", "com.example.store", {});
    writePackage(root + "/media/PublicStaging/other.ipa", "com.example.other", {"00008110-0000000000000001"});
    start("com.apple.mobile.installation_proxy");

    // A Developer PackageType is refused with PackageInspectionFailed, even for a package signed
    // for this phone.
    EXPECT_EQ(command({{"Command", "Install"}, {"PackagePath", "PublicStaging/new.ipa"},
                       {"ClientOptions", QVariantMap{{"PackageType", "Developer"}}}})
                  .last()
                  .value("Error"),
              "PackageInspectionFailed");
    // Unsigned, or signed for another phone: the phone's refusal in its words.
    for (const char *package : {"PublicStaging/store.ipa", "PublicStaging/other.ipa"}) {
        const QVariantMap refused = command({{"Command", "Install"}, {"PackagePath", package}}).last();
        EXPECT_EQ(refused.value("Error"), "ApplicationVerificationFailed") << package;
        EXPECT_TRUE(refused.value("ErrorDescription").toString().contains("New.app")) << package;
    }
    EXPECT_FALSE(readApps().contains("com.example.store"));
    EXPECT_FALSE(readApps().contains("com.example.other"));

    const QList<QVariantMap> installed = command({{"Command", "Install"}, {"PackagePath", "PublicStaging/new.ipa"}});
    int percent = 0;
    // Every message but the last reports a percentage that never goes down.
    for (const QVariantMap &status : installed.mid(0, installed.size() - 1)) {
        EXPECT_GE(status.value("PercentComplete").toInt(), percent) << status.value("Status").toString().toStdString();
        percent = status.value("PercentComplete").toInt();
    }
    EXPECT_EQ(percent, 90);
    EXPECT_EQ(installed.last(), (QVariantMap{{"Status", "Complete"}}));
    // The new app's entry in apps.plist takes its name from Info.plist.
    const QVariantMap app = readApps().value("com.example.new").toMap();
    EXPECT_EQ(app.value("CFBundleName"), "New");
    // Signed for development: its container opens whole.
    EXPECT_TRUE(app.value("Entitlements").toMap().value("get-task-allow").toBool());
    EXPECT_TRUE(QFileInfo(root + "/containers/com.example.new/Documents").isDir());

    for (int twice = 0; twice < 2; ++twice) // a phone ignores an app that is not there
        EXPECT_EQ(command({{"Command", "Uninstall"}, {"ApplicationIdentifier", "com.example.new"}}).last(),
                  (QVariantMap{{"Status", "Complete"}}));
    // Both the app's entry and its container are gone.
    EXPECT_FALSE(readApps().contains("com.example.new"));
    EXPECT_FALSE(QFileInfo::exists(root + "/containers/com.example.new"));
}

TEST_F(InstallProxyTest, ArchivesOnlyBeforeIOS9)
{
    // A current phone knows none of the archive commands.
    start("com.apple.mobile.installation_proxy");
    const QVariantMap archive{{"Command", "Archive"},
                              {"ApplicationIdentifier", "com.example.open"},
                              {"ClientOptions", QVariantMap{{"SkipUninstall", true}}}};
    // Each request is sent as a command, and its last message must carry the error.
    for (const QVariantMap &request :
         {archive, QVariantMap{{"Command", "LookupArchives"}},
          QVariantMap{{"Command", "RemoveArchive"}, {"ApplicationIdentifier", "com.example.open"}},
          QVariantMap{{"Command", "Restore"}, {"ApplicationIdentifier", "com.example.open"}}})
        EXPECT_EQ(command(request).last().value("Error"), "UnknownCommand") << qPrintable(request.value("Command").toString());
    EXPECT_FALSE(QFileInfo::exists(root + "/media/ApplicationArchives"));

    stop();
    // Set between stop and start, because the service's thread reads it when it begins.
    productVersion = QStringLiteral("8.4.1");
    start("com.apple.mobile.installation_proxy");
    // The archive is written as a zip under media/ApplicationArchives.
    EXPECT_EQ(command(archive).last(), (QVariantMap{{"Status", "Complete"}}));
    EXPECT_TRUE(QFileInfo(root + "/media/ApplicationArchives/com.example.open.zip").isFile());
    // Archiving the same app again is refused.
    EXPECT_EQ(command(archive).last().value("Error"), "AlreadyArchived");
    // LookupArchives answers in a single message, so ask is enough.
    EXPECT_TRUE(ask({{"Command", "LookupArchives"}}).value("LookupResult").toMap().contains("com.example.open"));
    EXPECT_EQ(command({{"Command", "RemoveArchive"}, {"ApplicationIdentifier", "com.example.open"}}).last(),
              (QVariantMap{{"Status", "Complete"}}));
    EXPECT_FALSE(QFileInfo::exists(root + "/media/ApplicationArchives/com.example.open.zip"));
}

using SpringboardTest = ServiceTest;

TEST_F(SpringboardTest, AnswersIcons)
{
    start("com.apple.springboardservices");
    // The icon's bytes come from icons/<bundleId>.png and are returned under pngData.
    EXPECT_EQ(ask({{"command", "getIconPNGData"}, {"bundleId", "com.example.open"}}),
              (QVariantMap{{"pngData", QByteArray("\x89PNG icon")}}));
    // An app without an icon file gets an empty dictionary, and so does an identifier that would
    // leave the icons folder.
    EXPECT_EQ(ask({{"command", "getIconPNGData"}, {"bundleId", "com.example.docs"}}), QVariantMap());
    EXPECT_EQ(ask({{"command", "getIconPNGData"}, {"bundleId", "../apps.plist"}}), QVariantMap());
}

TEST_F(SpringboardTest, CutsAReplyWhenAsked)
{
    // CutReply names the service whose reply is cut. The body ends early, so receivePlist returns
    // an invalid value.
    start("com.apple.springboardservices", {{"CutReply", "com.apple.springboardservices"}});
    ASSERT_TRUE(sendPlist({{"command", "getIconPNGData"}, {"bundleId", "com.example.open"}}));
    EXPECT_FALSE(receivePlist().isValid());
}

} // namespace
