// The backup service (com.apple.mobilebackup2). Every message is a plist
// framed as the other plist services frame theirs, and DeviceLink's: an
// array whose first item names the message.
//
//   phone:    [DLMessageVersionExchange, 300, 0]
//   computer: [DLMessageVersionExchange, DLVersionsOk, 300]
//   phone:    [DLMessageDeviceReady]
//   computer: [DLMessageProcessMessage, {MessageName: Hello, SupportedProtocolVersions: [2.0, 2.1]}]
//   phone:    [DLMessageProcessMessage, {MessageName: Response, ErrorCode: 0, ProtocolVersion: 2.1}]
//   computer: [DLMessageProcessMessage, {MessageName: Backup, TargetIdentifier: UDID, Options: {...}}]
//
// From the Backup request on the phone drives: it sends DeviceLink requests
// (DLMessageDownloadFiles, DLMessageGetFreeDiskSpace, DLContentsOfDirectory,
// DLMessageCreateDirectory, DLMessageUploadFiles, DLMessageRemoveItems), each
// answered by [DLMessageStatusResponse, code, text, value], and ends with
// [DLMessageProcessMessage, {ErrorCode: 0}] (or an error code and its
// ErrorDescription). The computer then sends [DLMessageDisconnect, ...].
//
// File data in either direction, after the request that announces it: per
// file a 4-byte big-endian length and the device's name, the same for the
// name in the backup folder (uploads only name the file once when the
// computer sends), then blocks of a 4-byte length (the data's plus one) and
// a code byte: 0x0C data follows, 0x00 the file is complete, 0x0B (from the
// phone) or 0x06 (from the computer) an error text follows. A zero length
// where a name would be ends the stream.
//
// What the phone backs up is the scenario's backup/ folder (made with the
// sample generator's standard content when the scenario has none): every
// stored file, Manifest.db (or Manifest.mbdb), Manifest.plist and a
// Status.plist of its own. The computer's Info.plist is the computer's to
// write. When the computer already holds a finished backup of the phone
// (its Status.plist and Manifest.plist, downloaded first) and the request
// does not force a full one, the backup is incremental: the folders of
// stored files are listed, a file the computer holds at its size is not sent
// again, and one the phone no longer has is removed.
//
// The options that change it (PhoneOptions::serviceOptions) are described in
// standinphone.h ("Backup...").

#include "tools/standin/services.h"

#include "tools/samplegen/samplebackup.h"

#include "platform/propertylist.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUuid>
#include <QtEndian>

#include <QHash>

#include <algorithm>
#include <cerrno>
#include <thread>

#include <unistd.h>

namespace standin {

namespace {

using namespace std::chrono_literals;

constexpr quint64 kDeviceLinkMajor = 300;
constexpr char kCodeSuccess = 0x00;
constexpr char kCodeErrorLocal = 0x06;
constexpr char kCodeErrorRemote = 0x0b;
constexpr char kCodeFileData = 0x0c;
const QString kEmptyParameter = QStringLiteral("___EmptyParameterString___");

// The phone's own limits on what it backs up and on what it takes back
// from a computer: a stranger's folder is never walked without bound, and
// the property lists a computer returns are small.
constexpr int kMaxBackupFiles = 200000;
constexpr quint32 kMaxNameBytes = 4096;
constexpr quint32 kMaxBlockBytes = 1024 * 1024;
constexpr qint64 kMaxDownloadBytes = 8 * 1024 * 1024;
constexpr int kMaxListedEntries = 100000;
// Blocks of file data as the phone sends them, and files per upload request.
constexpr qint64 kSendBlockBytes = 32 * 1024;
constexpr int kFilesPerUpload = 256;
constexpr qint64 kBytesPerUpload = 16 * 1024 * 1024;

// The errors a phone answers a backup with (MBErrorDomain), as they reach
// the computer's ErrorDescription.
constexpr int kErrorInsufficientSpace = 105;
const QString kInsufficientSpace = QStringLiteral("Insufficient free disk space on drive to back up (MBErrorDomain/105)");
constexpr int kErrorLocked = 208;
const QString kLocked = QStringLiteral("Device locked (MBErrorDomain/208)");
// Requests the stand-in does not act out (restore, list, encryption...).
constexpr int kErrorNotSupported = 45;

const QString kPasscodePresented = QStringLiteral("com.apple.LocalAuthentication.ui.presented");
const QString kPasscodeDismissed = QStringLiteral("com.apple.LocalAuthentication.ui.dismissed");

// How long the phone waits for the passcode unless told otherwise.
constexpr int kDefaultPasscodeTimeoutMs = 120000;

QVariantList dlMessage(const QString &name, const QVariantList &items = {})
{
    return QVariantList{name} + items;
}

QString messageName(const QVariant &message)
{
    const QVariantList items = message.toList();
    return items.isEmpty() ? QString() : items.first().toString();
}

bool isHashFolderName(const QString &name)
{
    static const QString hex = QStringLiteral("0123456789abcdef");
    return name.size() == 2 && hex.contains(name[0]) && hex.contains(name[1]);
}

// A file of the backup: its path inside the backup folder ("Manifest.db",
// "ab/ab12...").
struct StoredFile
{
    QString path;
    qint64 size = 0;
};

struct BackupContent
{
    std::vector<StoredFile> stored; // in hash folders
    std::vector<StoredFile> index;  // Manifest.db / .mbdb, Manifest.plist
    QVariantMap status;             // the phone's Status.plist, as a base
    qint64 bytes = 0;
};

// Regular files only, two levels, counted: the folder is the scenario's.
std::optional<BackupContent> readContent(const QString &folder, QString *error)
{
    BackupContent content;
    const QDir root(folder);
    const auto regular = [](const QFileInfo &info) { return info.isFile() && !info.isSymLink(); };
    for (const QFileInfo &entry : root.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
        if (int(content.stored.size()) >= kMaxBackupFiles) {
            *error = QStringLiteral("the backup holds too many files");
            return std::nullopt;
        }
        const QString name = entry.fileName();
        if (entry.isDir() && !entry.isSymLink() && isHashFolderName(name)) {
            const QDir hashed(entry.filePath());
            const auto files = hashed.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
            for (const QFileInfo &file : files) {
                if (!regular(file) || !isPlainName(file.fileName()))
                    continue;
                if (int(content.stored.size()) >= kMaxBackupFiles) {
                    *error = QStringLiteral("the backup holds too many files");
                    return std::nullopt;
                }
                content.stored.push_back({name + QLatin1Char('/') + file.fileName(), file.size()});
                content.bytes += file.size();
            }
        } else if (regular(entry)
                   && (name == QLatin1String("Manifest.db") || name == QLatin1String("Manifest.mbdb")
                       || name == QLatin1String("Manifest.plist"))) {
            content.index.push_back({name, entry.size()});
            content.bytes += entry.size();
        } else if (regular(entry) && name == QLatin1String("Status.plist")) {
            content.status = PropertyList::readDictionary(entry.filePath()).value_or(QVariantMap());
        }
    }
    // The index after the files it lists, Manifest.plist last of all but
    // Status.plist, as a reader of a half-written backup expects.
    std::stable_sort(content.index.begin(), content.index.end(), [](const StoredFile &a, const StoredFile &b) {
        return (a.path == QLatin1String("Manifest.plist")) < (b.path == QLatin1String("Manifest.plist"));
    });
    if (content.index.empty()) {
        *error = QStringLiteral("the backup has no file index");
        return std::nullopt;
    }
    return content;
}

class BackupSession
{
public:
    explicit BackupSession(ServiceConnection &connection)
        : m_connection(connection)
        , m_options(connection.context().options)
        , m_board(connection.context().board ? connection.context().board : std::make_shared<PhoneBoard>())
    {
    }

    void run()
    {
        if (!m_connection.writePlist(dlMessage(QStringLiteral("DLMessageVersionExchange"),
                                               {kDeviceLinkMajor, quint64(0)})))
            return;
        const std::optional<QVariant> versions = m_connection.readPlistValue();
        if (!versions || messageName(*versions) != QLatin1String("DLMessageVersionExchange")
            || versions->toList().value(1).toString() != QLatin1String("DLVersionsOk"))
            return;
        if (!m_connection.writePlist(dlMessage(QStringLiteral("DLMessageDeviceReady"))))
            return;
        while (const std::optional<QVariant> message = m_connection.readPlistValue()) {
            const QString name = messageName(*message);
            if (name == QLatin1String("DLMessageDisconnect"))
                return;
            if (name != QLatin1String("DLMessageProcessMessage"))
                continue;
            const QVariantMap request = message->toList().value(1).toMap();
            const QString requested = request.value(QStringLiteral("MessageName")).toString();
            bool goesOn = true;
            if (requested == QLatin1String("Hello"))
                goesOn = hello(request);
            else if (requested == QLatin1String("Backup"))
                goesOn = backup(request);
            else
                goesOn = finish(kErrorNotSupported, QStringLiteral("%1 is not offered by this phone").arg(requested));
            if (!goesOn)
                return;
        }
    }

private:
    bool hello(const QVariantMap &request)
    {
        double chosen = 0;
        for (const QVariant &version : request.value(QStringLiteral("SupportedProtocolVersions")).toList()) {
            const double offered = version.toDouble();
            if ((qFuzzyCompare(offered, 2.0) || qFuzzyCompare(offered, 2.1)) && offered > chosen)
                chosen = offered;
        }
        QVariantMap answer{{QStringLiteral("MessageName"), QStringLiteral("Response")}};
        if (chosen == 0) {
            answer.insert(QStringLiteral("ErrorCode"), 1); // no common version
        } else {
            answer.insert(QStringLiteral("ErrorCode"), 0);
            answer.insert(QStringLiteral("ProtocolVersion"), chosen);
        }
        return m_connection.writePlist(dlMessage(QStringLiteral("DLMessageProcessMessage"), {answer}));
    }

    // The last word on a request: ErrorCode 0, or an error and its text.
    bool finish(int code, const QString &description = {})
    {
        QVariantMap answer{{QStringLiteral("MessageName"), QStringLiteral("Response")},
                           {QStringLiteral("ErrorCode"), code}};
        if (!description.isEmpty())
            answer.insert(QStringLiteral("ErrorDescription"), description);
        return m_connection.writePlist(dlMessage(QStringLiteral("DLMessageProcessMessage"), {answer}));
    }

    int optionMs(const char *key, int fallback) const
    {
        bool ok = false;
        const int value = m_options.value(QLatin1String(key)).toInt(&ok);
        return ok ? value : fallback;
    }

    bool optionSet(const char *key) const { return m_options.value(QLatin1String(key)).toBool(); }

    bool gone() const { return m_connection.ended(); }

    // Sleeps for ms, in steps short enough to notice the phone leaving.
    bool pause(int ms) const
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
            if (gone())
                return false;
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                100ms, until - std::chrono::steady_clock::now()));
        }
        return !gone();
    }

    // One DeviceLink request and the computer's status response: its code
    // (nothing once the connection ended or the answer is not one).
    std::optional<qint64> ask(const QVariantList &message, QVariant *value = nullptr)
    {
        if (!m_connection.writePlist(message))
            return std::nullopt;
        return readStatus(value);
    }

    std::optional<qint64> readStatus(QVariant *value = nullptr)
    {
        const std::optional<QVariant> answer = m_connection.readPlistValue();
        if (!answer || messageName(*answer) != QLatin1String("DLMessageStatusResponse"))
            return std::nullopt;
        const QVariantList items = answer->toList();
        if (value)
            *value = items.value(3);
        return items.value(1).toLongLong();
    }

    bool backup(const QVariantMap &request)
    {
        const QString target = request.value(QStringLiteral("TargetIdentifier")).toString();
        m_target = isPlainName(target) ? target : m_connection.context().udid;
        const QVariantMap options = request.value(QStringLiteral("Options")).toMap();
        const bool forceFull = options.value(QStringLiteral("ForceFullBackup")).toBool();

        if (optionSet("BackupPasscode") && !waitForPasscode())
            return !gone() && finish(kErrorLocked, kLocked);

        QString error;
        const std::optional<BackupContent> content = prepareContent(&error);
        if (!content)
            return finish(kErrorNotSupported, error);

        if (m_options.contains(QStringLiteral("BackupFreeSpace"))) {
            const QVariant wanted = m_options.value(QStringLiteral("BackupFreeSpace"));
            bool isNumber = false;
            qint64 needed = wanted.toLongLong(&isNumber);
            if (!isNumber)
                needed = content->bytes;
            QVariant free;
            const std::optional<qint64> status =
                ask(dlMessage(QStringLiteral("DLMessageGetFreeDiskSpace"), {kEmptyParameter}), &free);
            if (!status)
                return false;
            if (*status != 0 || free.toLongLong() < needed)
                return finish(kErrorInsufficientSpace, kInsufficientSpace);
        }

        bool incremental = false;
        if (!forceFull) {
            const std::optional<bool> held = computerHoldsBackup();
            if (!held)
                return false;
            incremental = *held;
        }

        // What the computer already holds ("ab/ab12..." with its size), and
        // the hash folders it has.
        QHash<QString, qint64> held;
        QSet<QString> folders;
        if (incremental && !listHeld(*content, &held, &folders))
            return false;

        std::vector<StoredFile> toSend;
        for (const StoredFile &file : content->stored) {
            const auto it = held.constFind(file.path);
            if (it == held.constEnd() || *it != file.size)
                toSend.push_back(file);
        }
        QStringList stale;
        QSet<QString> kept;
        for (const StoredFile &file : content->stored)
            kept.insert(file.path);
        for (auto it = held.constBegin(); it != held.constEnd(); ++it) {
            if (!kept.contains(it.key()))
                stale.append(m_target + QLatin1Char('/') + it.key());
        }
        stale.sort();

        for (const StoredFile &file : toSend) {
            const QString folder = file.path.section(QLatin1Char('/'), 0, 0);
            if (folders.contains(folder))
                continue;
            const QString path = m_target + QLatin1Char('/') + folder;
            const std::optional<qint64> made =
                ask(dlMessage(QStringLiteral("DLMessageCreateDirectory"), {path, kEmptyParameter}));
            if (!made)
                return false;
            folders.insert(folder);
        }

        if (!pause(optionMs("BackupStartDelayMs", 0)))
            return false;

        // The status goes last, so that a backup cut short reads as
        // unfinished.
        std::vector<StoredFile> all = toSend;
        all.insert(all.end(), content->index.begin(), content->index.end());
        const QByteArray status = statusList(content->status, !incremental);
        m_totalBytes = status.size();
        for (const StoredFile &file : all)
            m_totalBytes += file.size;
        if (!upload(all, status))
            return false;

        if (!stale.isEmpty()) {
            const std::optional<qint64> removed = ask(dlMessage(QStringLiteral("DLMessageRemoveItems"),
                                                                {stale, QVariantMap(), 100.0}));
            if (!removed)
                return false;
        }
        return finish(0);
    }

    bool waitForPasscode()
    {
        const auto now = std::chrono::steady_clock::now();
        const int delay = optionMs("BackupPasscodeDelayMs", -1);
        const auto autoEnterAt =
            delay >= 0 ? now + std::chrono::milliseconds(delay) : std::chrono::steady_clock::time_point::max();
        const auto timeoutAt =
            now + std::chrono::milliseconds(optionMs("BackupPasscodeTimeoutMs", kDefaultPasscodeTimeoutMs));
        m_board->askPasscode();
        m_board->post(kPasscodePresented);
        const bool entered = m_board->waitForPasscode(autoEnterAt, timeoutAt, [this] { return gone(); });
        m_board->post(kPasscodeDismissed);
        return entered;
    }

    std::optional<BackupContent> prepareContent(QString *error)
    {
        const ServiceContext &context = m_connection.context();
        const QString folder = context.root + QStringLiteral("/backup");
        // A scenario without a backup gets the sample generator's standard
        // one, made once in the phone's private copy.
        if (!QFileInfo::exists(folder)) {
            samplegen::SampleBackupOptions options;
            options.outDir = folder;
            const auto device = PropertyList::readDictionary(context.root + QStringLiteral("/device.plist"));
            const QString version = device.value_or(QVariantMap())
                                        .value(QStringLiteral("Values")).toMap()
                                        .value(QString()).toMap()
                                        .value(QStringLiteral("ProductVersion")).toString();
            if (!version.isEmpty())
                options.iosVersion = version;
            options.keepEntries = false;
            samplegen::SampleBackup sample(options);
            sample.addStandardContent();
            if (!sample.write()) {
                *error = QStringLiteral("no backup could be made (%1)").arg(sample.errorString());
                return std::nullopt;
            }
        }
        return readContent(folder, error);
    }

    QByteArray statusList(QVariantMap status, bool full) const
    {
        status.insert(QStringLiteral("UUID"), QUuid::createUuid().toString(QUuid::Id128).toUpper());
        status.insert(QStringLiteral("Date"), QDateTime::currentDateTimeUtc());
        status.insert(QStringLiteral("IsFullBackup"), full);
        status.insert(QStringLiteral("SnapshotState"), QStringLiteral("finished"));
        status.insert(QStringLiteral("BackupState"), QStringLiteral("new"));
        if (!status.contains(QStringLiteral("Version")))
            status.insert(QStringLiteral("Version"), QStringLiteral("3.3"));
        return PropertyList::toData(status, PropertyList::Format::Binary);
    }

    // Whether the computer holds a finished backup of this phone: its
    // Status.plist and Manifest.plist, downloaded. Nothing once the
    // connection ended.
    std::optional<bool> computerHoldsBackup()
    {
        const QString statusPath = m_target + QStringLiteral("/Status.plist");
        const QString manifestPath = m_target + QStringLiteral("/Manifest.plist");
        if (!m_connection.writePlist(dlMessage(QStringLiteral("DLMessageDownloadFiles"),
                                               {QStringList{statusPath, manifestPath}, QVariantMap(), 0.0})))
            return std::nullopt;
        QHash<QString, QByteArray> files;
        if (!receiveFiles(2, &files) || !readStatus())
            return std::nullopt;
        const auto status = PropertyList::fromData(files.value(statusPath));
        const auto manifest = PropertyList::fromData(files.value(manifestPath));
        return status && manifest && manifest->typeId() == QMetaType::QVariantMap
               && status->toMap().value(QStringLiteral("SnapshotState")).toString() == QLatin1String("finished");
    }

    // The files a computer sends after DLMessageDownloadFiles: whole ones
    // by the name it gives; one it could not send is left out.
    bool receiveFiles(int expected, QHash<QString, QByteArray> *files)
    {
        ServiceStream &stream = m_connection.stream();
        for (int count = 0; count <= expected; ++count) {
            const std::optional<QByteArray> name = readName();
            if (!name)
                return false;
            if (name->isEmpty())
                return true;
            QByteArray data;
            bool complete = false;
            for (;;) {
                char header[5];
                if (!stream.readExact(header, sizeof header))
                    return false;
                const quint32 length = qFromBigEndian<quint32>(header);
                if (length == 0 || length - 1 > kMaxBlockBytes)
                    return false;
                QByteArray block(qsizetype(length - 1), Qt::Uninitialized);
                if (!block.isEmpty() && !stream.readExact(block.data(), size_t(block.size())))
                    return false;
                if (header[4] == kCodeFileData) {
                    if (data.size() + block.size() > kMaxDownloadBytes)
                        return false;
                    data += block;
                    continue;
                }
                complete = header[4] == kCodeSuccess;
                if (!complete && header[4] != kCodeErrorLocal)
                    return false;
                break;
            }
            if (complete)
                files->insert(QString::fromUtf8(*name), data);
        }
        return false; // more files than were asked for
    }

    // A name of a file stream: empty at the stream's end.
    std::optional<QByteArray> readName()
    {
        char header[4];
        if (!m_connection.stream().readExact(header, sizeof header))
            return std::nullopt;
        const quint32 length = qFromBigEndian<quint32>(header);
        if (length > kMaxNameBytes)
            return std::nullopt;
        QByteArray name(qsizetype(length), Qt::Uninitialized);
        if (length > 0 && !m_connection.stream().readExact(name.data(), length))
            return std::nullopt;
        return name;
    }

    // The stored files the computer holds, by listing each hash folder the
    // phone's backup uses.
    bool listHeld(const BackupContent &content, QHash<QString, qint64> *held, QSet<QString> *folders)
    {
        QStringList wanted;
        for (const StoredFile &file : content.stored) {
            const QString folder = file.path.section(QLatin1Char('/'), 0, 0);
            if (wanted.isEmpty() || wanted.last() != folder)
                wanted.append(folder);
        }
        wanted.removeDuplicates();
        for (const QString &folder : wanted) {
            QVariant listing;
            const QString path = m_target + QLatin1Char('/') + folder;
            const std::optional<qint64> status =
                ask(dlMessage(QStringLiteral("DLContentsOfDirectory"), {path, kEmptyParameter}), &listing);
            if (!status)
                return false;
            const QVariantMap entries = listing.toMap();
            if (*status != 0 || entries.isEmpty())
                continue;
            folders->insert(folder);
            for (auto it = entries.constBegin(); it != entries.constEnd() && held->size() < kMaxListedEntries; ++it) {
                const QVariantMap entry = it.value().toMap();
                const QString type = entry.value(QStringLiteral("DLFileType")).toString();
                if (!isPlainName(it.key()) || type != QLatin1String("DLFileTypeRegular"))
                    continue;
                held->insert(folder + QLatin1Char('/') + it.key(), entry.value(QStringLiteral("DLFileSize")).toLongLong());
            }
        }
        return true;
    }

    bool sendName(const QByteArray &name)
    {
        QByteArray out(4, Qt::Uninitialized);
        qToBigEndian(quint32(name.size()), out.data());
        out += name;
        return m_connection.stream().writeAll(out.constData(), size_t(out.size()));
    }

    // A block announcing size bytes; only the first sendBytes of them go
    // out when fewer are given (a phone leaving mid-block).
    bool sendBlock(char code, const char *data, qint64 size, qint64 sendBytes = -1)
    {
        QByteArray out(5, Qt::Uninitialized);
        qToBigEndian(quint32(size + 1), out.data());
        out[4] = code;
        out.append(data, sendBytes < 0 ? size : sendBytes);
        return m_connection.stream().writeAll(out.constData(), size_t(out.size()));
    }

    // The file's data blocks and its end; when the phone is to leave
    // (cutShort), half of the first block's data and nothing after it.
    bool sendFileData(const StoredFile &file, bool cutShort)
    {
        const QByteArray unreadable = "The file could not be read";
        const QString folder = m_connection.context().root + QStringLiteral("/backup");
        const int fd = openRegular(folder, "/" + QFile::encodeName(file.path));
        if (fd < 0)
            return sendBlock(kCodeErrorRemote, unreadable.constData(), unreadable.size());
        QByteArray buffer(kSendBlockBytes, Qt::Uninitialized);
        bool ok = true;
        for (;;) {
            const ssize_t got = ::read(fd, buffer.data(), size_t(buffer.size()));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                ok = got == 0 ? sendBlock(kCodeSuccess, nullptr, 0)
                              : sendBlock(kCodeErrorRemote, unreadable.constData(), unreadable.size());
                break;
            }
            if (cutShort) {
                sendBlock(kCodeFileData, buffer.constData(), got, got / 2);
                ok = false;
                break;
            }
            if (!sendBlock(kCodeFileData, buffer.constData(), got)) {
                ok = false;
                break;
            }
            m_sentBytes += got;
        }
        ::close(fd);
        return ok;
    }

    // The phone leaves now ("BackupLeaveAfterFiles").
    bool leave()
    {
        if (m_connection.context().leave)
            m_connection.context().leave();
        return false;
    }

    bool upload(const std::vector<StoredFile> &files, const QByteArray &status)
    {
        bool leaveSet = false;
        const int leaveAfter = m_options.value(QStringLiteral("BackupLeaveAfterFiles")).toInt(&leaveSet);
        int sentFiles = 0;
        std::size_t next = 0;
        bool statusSent = false;
        while (!statusSent) {
            const double progress = m_totalBytes > 0 ? 100.0 * double(m_sentBytes) / double(m_totalBytes) : 0.0;
            if (!m_connection.writePlist(dlMessage(QStringLiteral("DLMessageUploadFiles"),
                                                   {QVariantMap(), progress, quint64(m_totalBytes)})))
                return false;
            int inRequest = 0;
            qint64 bytesInRequest = 0;
            while (next < files.size() && inRequest < kFilesPerUpload && bytesInRequest < kBytesPerUpload) {
                const StoredFile &file = files[next++];
                const QByteArray target = (m_target + QLatin1Char('/') + file.path).toUtf8();
                const bool cutShort = leaveSet && sentFiles >= leaveAfter;
                if (!sendName(target) || !sendName(target) || !sendFileData(file, cutShort))
                    return cutShort ? leave() : false;
                ++sentFiles;
                ++inRequest;
                bytesInRequest += file.size;
            }
            if (next == files.size()) {
                const QByteArray target = (m_target + QStringLiteral("/Status.plist")).toUtf8();
                if (!sendName(target) || !sendName(target))
                    return false;
                if (leaveSet && sentFiles >= leaveAfter) {
                    sendBlock(kCodeFileData, status.constData(), status.size(), status.size() / 2);
                    return leave();
                }
                if (!sendBlock(kCodeFileData, status.constData(), status.size()) || !sendBlock(kCodeSuccess, nullptr, 0))
                    return false;
                m_sentBytes += status.size();
                statusSent = true;
            }
            if (!sendName({}))
                return false;
            const std::optional<qint64> answer = readStatus();
            if (!answer)
                return false;
        }
        return true;
    }

    ServiceConnection &m_connection;
    const QVariantMap &m_options;
    std::shared_ptr<PhoneBoard> m_board;
    QString m_target;
    qint64 m_totalBytes = 0;
    qint64 m_sentBytes = 0;
};

} // namespace

void serveMobileBackup(ServiceConnection &connection)
{
    BackupSession(connection).run();
}

} // namespace standin
