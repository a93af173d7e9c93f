#pragma once

#include "device/amd/baseservice.h"

#include <QMap>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace amd {

// The device's files over the file service: the media area ("com.apple.afc").
// Afc2Service reaches the whole file system, AppDirService one app's
// container; every operation below works the same on all three.
//
// Paths are absolute within the client's root. Copies go in pieces of
// kCopyPiece bytes (each piece is a round trip to the phone, so they are as
// large as libimobiledevice's own file tool makes them), file to file, and
// never leave a half-written file in place of a whole one.
class AfcService : public BaseService
{
public:
    static constexpr quint32 kCopyPiece = 1024 * 1024;
    // A small read for callers that keep their buffer on the stack.
    static constexpr quint32 kTransferUnit = 4096;
    static constexpr qint64 kDefaultMaxWholeFile = 16 * 1024 * 1024;

    AfcService() = default;
    ~AfcService() override;

    // BaseService::open, then the service and the file connection; the
    // first error.
    ServiceError open(int deviceId) override;

    // The names in a folder without "." and ".." (an empty folder gives an
    // empty list), or why the folder cannot be opened.
    Result<QStringList> listDirectory(const QString &path);
    // Key to value as the device reports them ("st_ifmt": "S_IFDIR" or
    // "S_IFREG", "st_size": decimal text); NotFound when the path is missing,
    // and the connection's error when the record breaks off.
    Result<QMap<QString, QString>> fileInfo(const QString &path);

    // True stops a copy before its next piece (a cancelled job).
    using StopCheck = std::function<bool()>;

    // The bounds of one copy from the phone. Every byte of it is the phone's
    // to choose, so what it sends is counted against the size it stated for
    // the file (plus statedMargin, for a file that grows meanwhile) and
    // against what the copy's use can take, whichever is less.
    struct CopyLimit
    {
        CopyLimit() = default;
        CopyLimit(qint64 bytes, StopCheck stopCheck = {}) : maxBytes(bytes), stop(std::move(stopCheck)) {}

        // The most the copy's use can take.
        qint64 maxBytes = 0;
        // The size the phone stated, when the caller asked it already; -1
        // makes the copy ask.
        qint64 statedBytes = -1;
        StopCheck stop;
        // Told of each piece as it arrives.
        std::function<void(qint64 bytes)> received;
    };
    // What a copy of a file stated as statedBytes may take in all.
    static qint64 statedBound(qint64 statedBytes);

    // None when the whole device file arrived in localPath (written under a
    // temporary name beside it and renamed at the end); else localPath as
    // it was, and LocalFile when this computer's side failed. Past its
    // bound the copy fails (kBackendSentTooMuch when the phone sent more than
    // it stated, kBackendFileTooLarge past the use's limit), Cancelled when
    // stopped; nothing of it stays behind.
    ServiceError downloadFile(const QString &devicePath, const QString &localPath, const CopyLimit &limit);
    // None when the whole local file is on the device (written under a
    // temporary name beside devicePath and renamed over it); else the device
    // file as it was, and LocalFile when the local file cannot be read.
    ServiceError uploadFile(const QString &localPath, const QString &devicePath);
    // Callers count only what the phone says it removed.
    ServiceError removePath(const QString &path);
    // The whole file; Unsupported when it is longer than maxBytes, BadReply
    // when the phone sends more than it stated, Cancelled when stopped.
    Result<QByteArray> readWholeFile(const QString &path, qint64 maxBytes = kDefaultMaxWholeFile,
                                     const StopCheck &stop = {});
    // Copies an app package to the device's staging area (see AppService).
    ServiceError transferApplication(const QString &packagePath, const StatusCallback &status);

    AfcConnection connection() const { return m_connection; }

protected:
    // open() with another service name.
    ServiceError openService(int deviceId, const QString &serviceName);
    ServiceError openConnection();
    // What a file call gives without a file connection.
    static ServiceError notConnected()
    {
        return ServiceError(ServiceError::Kind::BrokenConnection, kBackendNotConnected);
    }

    AfcConnection m_connection = 0;
};

} // namespace amd
