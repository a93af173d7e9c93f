#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

// What the application and its device helper process (one per phone) say to
// each other over a socket pair.
//
// A frame is a 32-bit little-endian length and that many bytes: the call's
// number, its kind (request, status, reply), the operation and its fields.
// Fields are integers, byte strings and property lists (binary form). Both
// sides check every length against what is left of the frame and refuse a
// frame above kMaxFrameBytes before reading it, so whatever the helper was
// made to send (it parses the phone's replies), the application reads
// bounded, flat data and never more than one frame at a time.
namespace amd::helper {

// Above the largest listing (a million names) and read chunk the layer asks for.
constexpr quint32 kMaxFrameBytes = 128u * 1024 * 1024;

enum class Kind : quint8 { Request = 1, Status = 2, Reply = 3 };

enum class Op : quint16 {
    Connect = 1,
    Disconnect,
    ValidatePairing,
    Pair,
    IsPaired,
    StartSession,
    StopSession,
    StartService,
    StartHouseArrest,
    StartHouseArrestDocuments,
    ServiceClose,
    ServiceSend,
    ServiceReceive,
    LookupApplications,
    TransferApplication,
    InstallApplication,
    UninstallApplication,
    ArchiveApplication,
    RemoveApplicationArchive,
    CopyValue,
    AfcOpen,
    AfcClose,
    AfcList, // a whole directory listing in one reply
    AfcInfo, // a whole file info in one reply
    FileOpen,
    FileRead,
    FileWrite,
    FileClose,
    RemovePath,
    RenamePath,
    PairRecordsMade,
};

class FrameWriter
{
public:
    FrameWriter(quint64 call, Kind kind, Op op);

    FrameWriter &integer(qint64 value);
    FrameWriter &bytes(const QByteArray &value);
    FrameWriter &text(const QString &value) { return bytes(value.toUtf8()); }
    // An invalid QVariant goes as none and comes back invalid.
    FrameWriter &variant(const QVariant &value);

    // The frame with its length in front; empty when it outgrew kMaxFrameBytes.
    QByteArray frame() const;
    quint64 call() const { return m_call; }
    Op op() const { return m_op; }

private:
    quint64 m_call = 0;
    Op m_op;
    QByteArray m_payload;
};

class FrameReader
{
public:
    // payload: a frame without its length.
    explicit FrameReader(QByteArray payload);

    quint64 call() const { return m_call; }
    Kind kind() const { return m_kind; }
    Op op() const { return m_op; }

    // Each read past the end or of a malformed field sets !ok() and gives a
    // zero value.
    qint64 integer();
    QByteArray bytes();
    QString text() { return QString::fromUtf8(bytes()); }
    QVariant variant();
    bool ok() const { return m_ok; }

private:
    bool take(qsizetype count, const char **data);

    QByteArray m_payload;
    qsizetype m_position = 0;
    bool m_ok = true;
    quint64 m_call = 0;
    Kind m_kind = Kind::Request;
    Op m_op = Op::Connect;
};

// Reads one frame's payload from a blocking descriptor: nothing at the end of
// the stream, on an error, or for a frame above kMaxFrameBytes (the memory
// grows with the bytes that really arrive, not with the announced length).
std::optional<QByteArray> readFrame(int fd);
// Writes all of frame; false when the peer is gone.
bool writeAll(int fd, const QByteArray &frame);

} // namespace amd::helper
