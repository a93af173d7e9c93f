/*
 * Builds, parses and carries the frames of the helper protocol. FrameWriter starts a payload with
 * an 11-byte header (8-byte call, 1-byte kind, 2-byte op), appends fields in call order, and
 * frame() puts a 4-byte length in front. FrameReader takes a payload apart again, and its field
 * reads must come in the same order the writer used. The first failed read sets ok() to false for
 * good, so a caller can read every field and check ok() once at the end. readFrame and writeAll
 * move whole frames over a blocking descriptor and retry on EINTR.
 */
#include "device/imobiledevice/helperprotocol.h"

#include "platform/propertylist.h"

#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace amd::helper {

namespace {

// Written byte by byte, so the order on the wire does not depend on the host; 0x0102 with bytes=2
// appends 0x02, then 0x01.
void appendLe(QByteArray &out, quint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

// The inverse of appendLe; the caller must already have checked, through take() or readExactly(),
// that bytes bytes can be read.
quint64 readLe(const char *data, int bytes)
{
    quint64 value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= quint64(quint8(data[i])) << (8 * i);
    return value;
}

// Marks a variant field: absent (an invalid QVariant) or a property list.
constexpr qint64 kNoVariant = 0;
constexpr qint64 kVariant = 1;

} // namespace

// The header goes first, so every frame carries its call, kind and op ahead of any field; kind and
// op are cut to 1 and 2 bytes.
FrameWriter::FrameWriter(quint64 call, Kind kind, Op op) : m_call(call), m_op(op)
{
    appendLe(m_payload, call, 8);
    appendLe(m_payload, quint8(kind), 1);
    appendLe(m_payload, quint16(op), 2);
}

FrameWriter &FrameWriter::integer(qint64 value)
{
    appendLe(m_payload, quint64(value), 8);
    return *this;
}

FrameWriter &FrameWriter::bytes(const QByteArray &value)
{
    // The 4-byte length goes ahead of the data, so the reader can check it against what is left of
    // the payload before it copies anything.
    appendLe(m_payload, quint32(value.size()), 4);
    m_payload.append(value);
    return *this;
}

FrameWriter &FrameWriter::variant(const QVariant &value)
{
    if (!value.isValid())
        return integer(kNoVariant);
    // Marker 1, then the binary property list as a byte field; the reader refuses any marker other
    // than 0 or 1.
    integer(kVariant);
    return bytes(PropertyList::toData(value, PropertyList::Format::Binary));
}

QByteArray FrameWriter::frame() const
{
    // The limit is checked once the payload is complete, not while fields are appended. An empty
    // result tells the caller to send something smaller.
    if (quint64(m_payload.size()) > kMaxFrameBytes)
        return {};
    QByteArray out;
    out.reserve(m_payload.size() + 4);
    appendLe(out, quint32(m_payload.size()), 4);
    out.append(m_payload);
    return out;
}

FrameReader::FrameReader(QByteArray payload) : m_payload(std::move(payload))
{
    const char *header = nullptr;
    // 11 bytes are 8 for the call, 1 for the kind and 2 for the op; a shorter payload leaves ok()
    // false through take().
    if (!take(11, &header))
        return;
    m_call = readLe(header, 8);
    const quint8 kind = quint8(header[8]);
    // Only kinds 1 to 3 are accepted. The op is taken as it stands.
    if (kind < quint8(Kind::Request) || kind > quint8(Kind::Reply)) {
        m_ok = false;
        return;
    }
    m_kind = Kind(kind);
    m_op = Op(quint16(readLe(header + 9, 2)));
}

bool FrameReader::take(qsizetype count, const char **data)
{
    // Once a read has failed, every later take fails too. The bound is written as count > size -
    // position, so the sum position + count is never formed and cannot overflow.
    if (!m_ok || count < 0 || count > m_payload.size() - m_position) {
        m_ok = false;
        return false;
    }
    *data = m_payload.constData() + m_position;
    m_position += count;
    return true;
}

qint64 FrameReader::integer()
{
    const char *data = nullptr;
    // The cast back to signed restores negative numbers, because the writer cast them to unsigned.
    return take(8, &data) ? qint64(readLe(data, 8)) : 0;
}

QByteArray FrameReader::bytes()
{
    const char *data = nullptr;
    if (!take(4, &data))
        return {};
    // A length up to 4 GiB can be announced, but take() refuses any length above what remains of
    // the payload, and that check comes before any copy.
    const qsizetype length = qsizetype(readLe(data, 4));
    if (!take(length, &data))
        return {};
    return QByteArray(data, length);
}

QVariant FrameReader::variant()
{
    // A missing marker reads as 0 with ok() already false, so the result is invalid and the caller
    // learns of the failure through ok().
    const qint64 marker = integer();
    if (marker == kNoVariant)
        return {};
    if (marker != kVariant) {
        m_ok = false;
        return {};
    }
    const QByteArray data = bytes();
    if (!m_ok)
        return {};
    // A property list that does not parse also sets the failure, so the caller's single ok() check
    // still covers it.
    std::optional<QVariant> value = PropertyList::fromData(data);
    if (!value) {
        m_ok = false;
        return {};
    }
    return *value;
}

namespace {

// False at the end of the stream or on an error.
bool readExactly(int fd, char *buffer, size_t count)
{
    // read may return fewer bytes than asked, so it is called again for the rest; a return of 0
    // means the peer closed.
    while (count > 0) {
        const ssize_t got = ::read(fd, buffer, count);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        buffer += got;
        count -= size_t(got);
    }
    return true;
}

} // namespace

std::optional<QByteArray> readFrame(int fd)
{
    char header[4];
    if (!readExactly(fd, header, sizeof header))
        return std::nullopt;
    const quint32 length = quint32(readLe(header, 4));
    // The announced length is checked before anything is allocated.
    if (length > kMaxFrameBytes)
        return std::nullopt;
    // The buffer grows in 1 MiB steps as data arrives. A peer that announces 100 MiB and then
    // stops costs at most one step beyond what it really sent.
    constexpr qsizetype kStep = 1024 * 1024;
    QByteArray payload;
    while (payload.size() < qsizetype(length)) {
        const qsizetype start = payload.size();
        const qsizetype step = std::min<qsizetype>(kStep, qsizetype(length) - start);
        payload.resize(start + step);
        if (!readExactly(fd, payload.data() + start, size_t(step)))
            return std::nullopt;
    }
    return payload;
}

bool writeAll(int fd, const QByteArray &frame)
{
    const char *data = frame.constData();
    size_t left = size_t(frame.size());
    while (left > 0) {
        // Never SIGPIPE: a helper that died is told by the reader, not by a signal.
        const ssize_t sent = ::send(fd, data, left, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        // A send that moves 0 bytes counts as failure, so the loop cannot spin forever.
        if (sent <= 0)
            return false;
        data += sent;
        left -= size_t(sent);
    }
    return true;
}

} // namespace amd::helper
