#include "tools/standin/services.h"

#include "tools/standin/hostilereplies.h"

#include "device/devicebackend.h"
#include "device/simulated/containedpath.h"
#include "platform/propertylist.h"

#include <QFile>
#include <QtEndian>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace standin {

namespace {

// Real requests and replies stay far below; a length beyond this is a broken
// or hostile client, and the connection ends rather than allocating it.
constexpr quint32 kMaxPlistBytes = 32 * 1024 * 1024;

const QString kAfcService = QStringLiteral("com.apple.afc");
const QString kHouseArrestService = QStringLiteral("com.apple.mobile.house_arrest");
const QString kInstallationProxyService = QStringLiteral("com.apple.mobile.installation_proxy");
const QString kSpringboardService = QStringLiteral("com.apple.springboardservices");
const QString kMobileBackupService = QStringLiteral("com.apple.mobilebackup2");
const QString kNotificationProxyService = QStringLiteral("com.apple.mobile.notification_proxy");

// "CutReply" names the services whose first reply is cut: one name, a list
// of names, or true for every service.
bool cutsReplies(const QVariantMap &options, const QString &serviceName)
{
    // An absent option means no cut. A Bool answers for every service, a String names one service,
    // and any other value is taken as a list of names.
    const QVariant cut = options.value(QStringLiteral("CutReply"));
    if (!cut.isValid())
        return false;
    if (cut.metaType().id() == QMetaType::Bool)
        return cut.toBool();
    if (cut.metaType().id() == QMetaType::QString)
        return cut.toString() == serviceName;
    return cut.toStringList().contains(serviceName);
}

} // namespace

ServiceConnection::ServiceConnection(ServiceStream &stream, const ServiceContext &context, const QString &serviceName)
    : m_stream(stream)
    , m_context(context)
    , m_serviceName(serviceName)
    , m_cutPending(cutsReplies(context.options, serviceName))
{
    // Negative or non-numeric values leave a limit at -1, which allowance and moved read as no
    // fault set. LeaveAfterBytes 0 is kept and makes the first allowance end the connection.
    bool ok = false;
    const qint64 leaveAfter = context.options.value(QStringLiteral("LeaveAfterBytes")).toLongLong(&ok);
    if (ok && leaveAfter >= 0)
        m_leaveAfter = leaveAfter;
    const qint64 stallAfter = context.options.value(QStringLiteral("StallAfterBytes")).toLongLong(&ok);
    if (ok && stallAfter >= 0)
        m_stallAfter = stallAfter;
}

bool ServiceConnection::ended() const
{
    // gone may be empty in the context, and an empty function counts as the phone still being
    // there.
    return m_ended || (m_context.gone && m_context.gone());
}

std::optional<QVariantMap> ServiceConnection::readPlist()
{
    const std::optional<QVariant> root = readPlistValue();
    if (!root || root->metaType().id() != QMetaType::QVariantMap)
        return std::nullopt;
    return root->toMap();
}

std::optional<QVariant> ServiceConnection::readPlistValue()
{
    if (ended())
        return std::nullopt;
    char header[4];
    if (!m_stream.readExact(header, sizeof header))
        return std::nullopt;
    // The length counts only the body. A zero length is refused as well as one above
    // kMaxPlistBytes, and either leaves the body unread in the stream, so nothing further can be
    // read in step on this connection.
    const quint32 length = qFromBigEndian<quint32>(header);
    if (length == 0 || length > kMaxPlistBytes)
        return std::nullopt;
    // Allocated only after the cap check, so at most 32 MiB is ever reserved for a claimed length.
    // A short read (client gone) gives nothing.
    QByteArray body(qsizetype(length), Qt::Uninitialized);
    if (!m_stream.readExact(body.data(), size_t(body.size())))
        return std::nullopt;
    return PropertyList::fromData(body);
}

bool ServiceConnection::writePlist(const QVariant &root)
{
    return writePlistBody(PropertyList::toData(root, PropertyList::Format::Xml));
}

bool ServiceConnection::writePlistBody(const QByteArray &body)
{
    QByteArray header(4, Qt::Uninitialized);
    // The header is the body's byte count in big-endian order: a 300-byte body gets the bytes 00
    // 00 01 2C. Plist replies always pass cuttable as true.
    qToBigEndian(quint32(body.size()), header.data());
    return writeReply(header, body.constData(), body.size(), true);
}

bool ServiceConnection::writeReply(const QByteArray &header, const char *body, qsizetype bodySize, bool cuttable)
{
    if (ended())
        return false;
    // Only the first cuttable reply is cut: m_cutPending clears here, and m_ended makes every
    // later read and write fail. With a 1001-byte body, the 4-byte header and 500 bytes go out,
    // and the body is skipped if the header write already failed.
    if (cuttable && m_cutPending) {
        // The header still announces the whole reply: the client waits for
        // the rest and finds the connection gone.
        m_cutPending = false;
        m_ended = true;
        if (m_stream.writeAll(header.constData(), size_t(header.size())))
            m_stream.writeAll(body, size_t(bodySize / 2));
        return false;
    }
    // One write when the reply is small, so that a reply rarely spans two
    // TLS records; large data goes out as it is rather than being copied.
    if (bodySize <= 64 * 1024) {
        QByteArray whole = header;
        whole.append(body, bodySize);
        return m_stream.writeAll(whole.constData(), size_t(whole.size()));
    }
    // Above 64 KiB, header and body are two writes, and the body is not sent when the header write
    // fails.
    return m_stream.writeAll(header.constData(), size_t(header.size()))
           && m_stream.writeAll(body, size_t(bodySize));
}

qint64 ServiceConnection::allowance(qint64 size)
{
    // The stall check comes first, so a stall point below the leave limit holds the connection
    // before the phone ever leaves.
    if (m_stallAfter >= 0) {
        if (m_moved >= m_stallAfter) {
            // A phone that stops answering in the middle of a file: nothing
            // more goes out until it is unplugged.
            while (!ended())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return -1;
        }
        // Caps this chunk so that the stall point is reached exactly. With StallAfterBytes 100 and
        // 60 moved, a request for 64 gets 40, and the next call stalls.
        size = qMin(size, m_stallAfter - m_moved);
    }
    if (m_leaveAfter < 0)
        return size;
    // With LeaveAfterBytes 1000 and 900 moved, a 4096-byte request gets 100. Once 1000 have moved,
    // the call ends the connection and asks the context to unplug the phone.
    const qint64 left = m_leaveAfter - m_moved;
    if (left <= 0) {
        m_ended = true;
        // leave may be empty; the connection still ends, but the phone then stays plugged.
        if (m_context.leave)
            m_context.leave();
        return -1;
    }
    return qMin(size, left);
}

void ServiceConnection::moved(qint64 size)
{
    m_moved += size;
    // Reaching the limit calls allowance(0) at once, so the phone leaves as soon as the last
    // permitted byte has moved rather than at the next request. If the stall point was reached
    // too, that call stalls first.
    if (m_leaveAfter >= 0 && m_moved >= m_leaveAfter)
        allowance(0);
}

std::unique_lock<std::mutex> lockApps(const ServiceContext &context)
{
    // One process-wide mutex stands in when the context carries none, so such callers still
    // serialise against each other.
    static std::mutex s_fallback;
    return std::unique_lock<std::mutex>(context.appsMutex ? *context.appsMutex : s_fallback);
}

QVariantMap loadApps(const ServiceContext &context)
{
    // A missing or unreadable apps.plist reads as no apps.
    return PropertyList::readDictionary(context.root + QStringLiteral("/apps.plist")).value_or(QVariantMap());
}

bool saveApps(const ServiceContext &context, const QVariantMap &apps)
{
    // Written aside and moved over, so that a reader never sees half a list.
    const QString path = context.root + QStringLiteral("/apps.plist");
    // The .new file sits in the same folder, so rename replaces the list in one step. A failed
    // write or rename leaves the old list in place.
    const QString aside = path + QStringLiteral(".new");
    if (!PropertyList::writeFile(aside, apps, PropertyList::Format::Binary))
        return false;
    return ::rename(QFile::encodeName(aside).constData(), QFile::encodeName(path).constData()) == 0;
}

std::optional<QString> containerFolder(const ServiceContext &context, const QString &bundleId)
{
    // Checked before the path is built, so a bundle id such as .. or a/b never reaches the
    // resolver.
    if (!isPlainName(bundleId))
        return std::nullopt;
    amd::sim::ContainedPath path;
    // The path is resolved inside root. The final fstatat does not follow links, so a link named
    // after the bundle id is refused even when it points at a folder.
    if (path.resolve(context.root, "/containers/" + QFile::encodeName(bundleId)) != amd::kBackendOk)
        return std::nullopt;
    struct stat st{};
    if (::fstatat(path.parentFd(), path.leaf().constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    // The result is rebuilt as text under root, and callers open it again by that name.
    return context.root + QStringLiteral("/containers/") + bundleId;
}

int openRegular(const QString &root, const QByteArray &path)
{
    amd::sim::ContainedPath resolved;
    // The root itself is refused, since it has no leaf to open.
    if (resolved.resolve(root, path) != amd::kBackendOk || resolved.isRoot())
        return -1;
    // O_NOFOLLOW refuses a link at the leaf, and O_NONBLOCK keeps the open from waiting on a FIFO
    // placed there, which the type check below then rejects.
    const int fd = ::openat(resolved.parentFd(), resolved.leaf().constData(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st{};
    // A failed open (fd -1) skips this check and falls through to return -1.
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::optional<QByteArray> readRegular(const QString &root, const QByteArray &path, qint64 maxBytes)
{
    const int fd = openRegular(root, path);
    if (fd < 0)
        return std::nullopt;
    QByteArray bytes;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // One exit serves three cases. n == 0 is end of file and returns the bytes read. n < 0
        // (other than EINTR), or a file growing past maxBytes, gives nothing. With maxBytes 100, a
        // 150-byte file fails on its first read.
        if (n <= 0 || bytes.size() + n > maxBytes) {
            ::close(fd);
            if (n != 0)
                return std::nullopt;
            return bytes;
        }
        bytes.append(buffer, n);
    }
}

bool isPlainName(const QString &name)
{
    // The 255 limit counts QString UTF-16 units, not bytes of the encoded name.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0)) && name.size() <= 255;
}

ServiceHandler serviceHandler(const QString &serviceName)
{
    using Serve = void (*)(ServiceConnection &);
    Serve serve = nullptr;
    // AFC is served from the scenario's media folder with no Documents restriction. The lambda
    // captures nothing, so it converts to the same function pointer type as the others.
    if (serviceName == kAfcService)
        serve = [](ServiceConnection &connection) {
            serveAfc(connection, AfcRoot{connection.context().root + QStringLiteral("/media"), false});
        };
    else if (serviceName == kHouseArrestService)
        serve = &serveHouseArrest;
    else if (serviceName == kInstallationProxyService)
        serve = &serveInstallationProxy;
    else if (serviceName == kSpringboardService)
        serve = &serveSpringboard;
    else if (serviceName == kMobileBackupService)
        serve = &serveMobileBackup;
    else if (serviceName == kNotificationProxyService)
        serve = &serveNotificationProxy;
    // An unknown name gives an empty handler, which callers test as false.
    if (!serve)
        return {};
    return [serve, serviceName](ServiceStream &stream, const ServiceContext &context) {
        // "SilentServices" (a name or a list of service names) in the phone's
        // options: the connection is taken and nothing it asks is ever
        // answered, until the client hangs up or the phone leaves.
        if (hostile::names(context.options, QStringLiteral("SilentServices"), serviceName)) {
            hostile::holdOpen(stream);
            return;
        }
        ServiceConnection connection(stream, context, serviceName);
        serve(connection);
    };
}

} // namespace standin
