/*
 * Simulates a phone for the device backend. plug copies a scenario folder into a private work
 * copy, and every later call reaches that copy through handles kept in maps under m_mutex. Calls
 * pass enter or one of its wrappers, which rejects a departed device, counts operations toward a
 * scripted departure and returns scripted failure codes. File-service paths are resolved against
 * the service root with ContainedPath and opened with O_NOFOLLOW. Device events go to one
 * subscriber on a dedicated thread, and m_changed wakes every waiter (event delivery, stalled
 * reads, springboard receives, session delays, host reads) whenever state moves.
 */
#include "device/simulated/simulatedbackend.h"

#include "device/backup/simulatedbackuprunner.h"
#include "device/simulated/apparchive.h"
#include "device/simulated/containedpath.h"
#include "device/simulated/phonerules.h"
#include "device/simulated/scenariocopy.h"
#include "device/simulated/storedzip.h"
#include "platform/propertylist.h"
#include "platform/regularfile.h"
#include "platform/scratchfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace amd {

namespace {

// The kind a service socket was started as. The calls check it, so springboard framing, proxy
// calls and AFC connections each answer only on their own kind.
enum ServiceKind : int { kAfc = 1, kProxy = 2, kSpringboard = 3 };

// Caps the names one directory listing collects. Entries beyond this count are left out of the
// listing.
constexpr int kMaxListedNames = 200000;
// A springboard request or answer is a small dictionary; an icon a few KiB.
constexpr qint64 kMaxFrameBytes = 1024 * 1024;
// Limit passed to readContained for icons. An icon one byte longer makes the read fail, and the
// answer then carries no pngData.
constexpr qint64 kMaxIconBytes = 8 * 1024 * 1024;
// The same cap applies when a package is read from the computer and when it is read back from
// PublicStaging.
constexpr qint64 kMaxPackageBytes = 256 * 1024 * 1024;

// Both folders sit directly under the device's copyRoot. media is what the plain AFC service
// exposes, and backup is the folder backupSource hands out.
const QString kMediaFolder = QStringLiteral("media");
const QString kBackupFolder = QStringLiteral("backup");

// Accepts a single path component: not empty, not "." or "..", and without '/' or NUL. Bundle ids
// and package names pass this before they are joined onto a folder.
bool isPlainName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// True when relative names a folder inside root, reached through no link.
bool isContainedFolder(const QString &root, const QString &relative)
{
    // An empty relative path resolves to the root and is refused. The last step is examined with
    // AT_SYMLINK_NOFOLLOW, so a link to a folder reports as a link and fails S_ISDIR.
    sim::ContainedPath path;
    struct stat st{};
    return path.resolve(root, QFile::encodeName(relative)) == kBackendOk && !path.isRoot()
           && ::fstatat(path.parentFd(), path.leaf().constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// Makes the folder name directly in root (not through a link).
int ensureFolder(const QString &root, const char *name)
{
    // root itself is opened by name. Only name is created relative to that descriptor, so mkdirat
    // cannot place it elsewhere through a link in name.
    const int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return kBackendIoError;
    const int made = ::mkdirat(fd, name, 0755);
    // errno is saved before close() can overwrite it. EEXIST counts as success whatever already
    // exists there, so callers that need a real folder check with isContainedFolder afterwards.
    const int error = errno;
    ::close(fd);
    return made == 0 || error == EEXIST ? kBackendOk : sim::codeForErrno(error);
}

// Opens the file of path inside root (never through a link) as a regular
// file: the rules of RegularFile, on a descriptor reached with openat().
int openContained(const sim::ContainedPath &path, int flags, int *fd)
{
    // The root has no leaf to open through its parent.
    if (path.isRoot())
        return kBackendInvalidArgument;
    // O_NONBLOCK keeps the open from hanging on a FIFO left in the copy. The fstat check then
    // turns anything but a regular file into kBackendNotFound. The mode 0644 matters only when
    // O_CREAT makes a new file.
    const int opened = ::openat(path.parentFd(), path.leaf().constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                                0644);
    if (opened < 0)
        return sim::codeForErrno(errno);
    struct stat st{};
    if (::fstat(opened, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(opened);
        return kBackendNotFound;
    }
    *fd = opened;
    return kBackendOk;
}

// Loops until every byte is out, retrying after EINTR. A write that returns 0 counts as a failure,
// so the loop cannot spin.
int writeAll(int fd, const char *data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return kBackendIoError;
        done += n;
    }
    return kBackendOk;
}

int writeContained(const QString &root, const QByteArray &path, const QByteArray &data)
{
    sim::ContainedPath resolved;
    int fd = -1;
    if (int rc = resolved.resolve(root, path))
        return rc;
    if (int rc = openContained(resolved, O_WRONLY | O_CREAT, &fd))
        return rc;
    // The file is emptied with ftruncate only after openContained has confirmed it is a regular
    // file, rather than with O_TRUNC at open. The descriptor is closed on both outcomes.
    int rc = ::ftruncate(fd, 0) == 0 ? writeAll(fd, data.constData(), data.size()) : kBackendIoError;
    ::close(fd);
    return rc;
}

int readContained(const QString &root, const QByteArray &path, qint64 maxBytes, QByteArray *data)
{
    sim::ContainedPath resolved;
    int fd = -1;
    if (int rc = resolved.resolve(root, path))
        return rc;
    if (int rc = openContained(resolved, O_RDONLY, &fd))
        return rc;
    // Once open succeeds, QFile owns fd through AutoCloseHandle. Only when open fails is the
    // descriptor closed by hand.
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return kBackendIoError;
    }
    *data = file.read(maxBytes + 1);
    // Reading one byte past the limit tells an over-long file from one exactly at the limit. With
    // maxBytes at 8 MiB, a file of 8 MiB plus one byte gives kBackendInvalidArgument, and data
    // still holds the bytes read.
    return data->size() > maxBytes ? kBackendInvalidArgument : kBackendOk;
}

// A refusal as the phone sends it: one status holding its error name and
// description. The code says only that the phone refused.
int refuse(const StatusCallback &status, const sim::Refusal &refusal)
{
    if (status)
        status({{QStringLiteral("Error"), refusal.error}, {QStringLiteral("ErrorDescription"), refusal.description}});
    return kBackendServiceFailed;
}

// House arrest's one answer to an app it will not vend.
int refuseHouseArrest(QVariantMap *refusal)
{
    if (refusal)
        *refusal = {{QStringLiteral("Error"), QStringLiteral("InstallationLookupFailed")}};
    return kBackendNotFound;
}

void report(const StatusCallback &status, const QString &text, int percent)
{
    if (!status)
        return;
    QVariantMap map{{QStringLiteral("Status"), text}};
    // A negative percent, as in the final Complete reports, leaves PercentComplete out of the
    // status.
    if (percent >= 0)
        map.insert(QStringLiteral("PercentComplete"), percent);
    status(map);
}

// Prefixes body with a four-byte big-endian length. declared may differ from the body's real size,
// which lets the reply faults send a false header. For example, declared 300 gives the bytes 00 00
// 01 2C.
QByteArray frame(const QByteArray &body, quint32 declared)
{
    QByteArray out;
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((declared >> shift) & 0xFF));
    return out + body;
}

} // namespace

// -- State ---------------------------------------------------------------------------

struct SimulatedBackend::Device
{
    DeviceHandle handle = 0;
    // Set only when plug was given no work folder. leave() resets it, which deletes the copy while
    // other holders of the Device still exist.
    std::unique_ptr<ScratchFolder> scratch;
    QString copyRoot;
    // Lockdown domains keyed by domain name. The domain stored under an empty key is the one read
    // for a null domain, by identity(), and by the UDID lookups.
    QVariantMap values;
    bool paired = true;
    bool trustsOnPair = true;
    bool daemonPairs = false;
    std::optional<QVariantMap> assetMetrics;
    // Bundle id mapped to lookup attributes, loaded from apps.plist. Install, uninstall and
    // archive change only this map, never the plist.
    QVariantMap apps;
    // File names of packages that installed without a usable CFBundleIdentifier. The test control
    // recordedPackages returns them.
    QStringList recordedPackages;
    SimulatedFaults faults;
    // connected, session and gone gate the calls: pairing needs connected, services and values
    // need session, and leave() sets gone once for good.
    bool connected = false;
    bool session = false;
    bool gone = false;
    // Incremented by every call enter admits. It is compared against faults.leavesAfterOperations.
    qint64 operations = 0;

    QString mediaRoot() const { return copyRoot + QLatin1Char('/') + kMediaFolder; }
    QString identity(const char *key) const
    {
        // Reads a key from the default domain. A missing domain or key gives an empty string.
        return values.value(QString(QLatin1String(""))).toMap().value(QLatin1String(key)).toString();
    }
    QString containerRoot(const QString &bundleId) const
    {
        // Callers check bundleId with isPlainName and isContainedFolder before they use this path.
        return copyRoot + QStringLiteral("/containers/") + bundleId;
    }
};

struct SimulatedBackend::Service
{
    std::shared_ptr<Device> device;
    int kind = kAfc;
    // The folder an AFC service is rooted at: the media area or an app container. It is empty for
    // the proxy and springboard kinds.
    QString root;
    // Springboard bytes received that do not yet form a whole frame.
    QByteArray inbound;
    // Framed answers waiting for serviceReceive, handed out in order.
    QByteArray outbound;
    bool peerCloses = false; // after what is in outbound
    // Set by serviceClose. Connections and waiters still holding the Service then see it closed
    // after it has left m_services.
    bool closed = false;
};

struct SimulatedBackend::OpenFile
{
    // Serialises reads and writes on one file, so the I/O runs without holding m_mutex.
    std::mutex mutex;
    int fd = -1;
    AfcMode mode = AfcMode::Read;
    // Bytes read so far through this reference. The read faults compare their byte limits against
    // it.
    qint64 bytesRead = 0;
    ~OpenFile()
    {
        // The descriptor closes with the last shared_ptr, so a read in progress keeps it open even
        // after afcFileRefClose has dropped the entry.
        if (fd >= 0)
            ::close(fd);
    }
};

struct SimulatedBackend::Connection
{
    std::shared_ptr<Service> service;
    // Open files of this connection, keyed by numbers taken from m_nextHandle. They go away with
    // the connection.
    std::map<AfcFileRef, std::shared_ptr<OpenFile>> files;
};

struct SimulatedBackend::Listing
{
    std::shared_ptr<Device> device;
    AfcConnection connection = 0; // 0 for file information
    // Sorted directory names, or for file information alternating key and value items.
    QList<QByteArray> items;
    // Index of the next item to hand out.
    qsizetype next = 0;
};

struct SimulatedBackend::HostConnection
{
    std::shared_ptr<Device> device;
    // Set once the single AssetMetrics message has been returned.
    bool delivered = false;
};

// Builds faults from faults.plist keys, and absent keys stay inactive. A value of -1 turns off the
// byte and operation limits, and 0 turns off the delays and reply splitting. FailingPaths nests
// call name, then path, then code. Path keys become UTF-8 so they match the raw request bytes that
// enterPath looks up.
SimulatedFaults SimulatedFaults::fromMap(const QVariantMap &map)
{
    SimulatedFaults faults;
    const QVariantMap calls = map.value(QStringLiteral("FailingCalls")).toMap();
    for (auto it = calls.begin(); it != calls.end(); ++it)
        faults.failingCalls.insert(it.key(), it.value().toInt());
    const QVariantMap pathCalls = map.value(QStringLiteral("FailingPaths")).toMap();
    for (auto it = pathCalls.begin(); it != pathCalls.end(); ++it) {
        const QVariantMap paths = it.value().toMap();
        for (auto path = paths.begin(); path != paths.end(); ++path)
            faults.failingPaths[it.key()].insert(path.key().toUtf8(), path.value().toInt());
    }
    faults.callDelayMs = map.value(QStringLiteral("CallDelayMs"), 0).toInt();
    faults.readFailsAfterBytes = map.value(QStringLiteral("ReadFailsAfterBytes"), -1).toLongLong();
    // Read failures report kBackendIoError unless the scenario names another code.
    faults.readFailCode = map.value(QStringLiteral("ReadFailCode"), int(kBackendIoError)).toInt();
    faults.readStallsAfterBytes = map.value(QStringLiteral("ReadStallsAfterBytes"), -1).toLongLong();
    faults.leavesAfterOperations = map.value(QStringLiteral("LeavesAfterOperations"), -1).toLongLong();
    faults.sessionDelayMs = map.value(QStringLiteral("SessionDelayMs"), 0).toInt();
    faults.replyPieceBytes = map.value(QStringLiteral("ReplyPieceBytes"), 0).toInt();
    // Any other text, or none, leaves springboardReply as constructed.
    const QString reply = map.value(QStringLiteral("SpringboardReply")).toString();
    if (reply == QLatin1String("CutOff"))
        faults.springboardReply = Reply::CutOff;
    else if (reply == QLatin1String("ZeroLength"))
        faults.springboardReply = Reply::ZeroLength;
    else if (reply == QLatin1String("HugeLength"))
        faults.springboardReply = Reply::HugeLength;
    else if (reply == QLatin1String("NotDictionary"))
        faults.springboardReply = Reply::NotDictionary;
    return faults;
}

SimulatedBackend::SimulatedBackend()
{
    // The thread starts with no subscriber and sleeps until both a callback and events exist.
    m_eventThread = std::thread([this] { deliverEvents(); });
    // Kept so that notificationUnsubscribe can tell when it is called from inside a callback.
    m_eventThreadId = m_eventThread.get_id();
}

// m_stopping is set under the lock so no waiter misses it, and every wait predicate checks it.
// join() then waits for any callback in progress to return.
SimulatedBackend::~SimulatedBackend()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_eventThread.join();
}

// -- Events ----------------------------------------------------------------------------

void SimulatedBackend::deliverEvents()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Events already queued wait while no callback is set. post() queues nothing while there
        // is no callback.
        m_changed.wait(lock, [this] { return m_stopping || (m_callback && !m_events.empty()); });
        if (m_stopping)
            return;
        const DeviceEvent event = m_events.front();
        m_events.pop_front();
        // The callback is copied so it can be replaced or cleared while it runs unlocked.
        // m_delivering tells notificationUnsubscribe that a call is still out.
        const DeviceEventCallback callback = m_callback;
        m_delivering = true;
        // Unlocked during the callback, because a callback that calls back into the backend would
        // otherwise block on m_mutex.
        lock.unlock();
        callback(event);
        lock.lock();
        m_delivering = false;
        m_changed.notify_all();
    }
}

// Called with m_mutex held. Events are queued only while a subscriber exists and are otherwise
// dropped. notificationSubscribe makes up for this by posting Arrived for every plugged device.
void SimulatedBackend::post(DeviceMessage message, DeviceHandle device)
{
    if (m_callback)
        m_events.push_back({message, device});
    m_changed.notify_all();
}

int SimulatedBackend::notificationSubscribe(DeviceEventCallback callback)
{
    if (!callback)
        return kBackendInvalidArgument;
    QString scenario;
    {
        std::lock_guard lock(m_mutex);
        m_callback = std::move(callback);
        // Events queued for an earlier subscriber are discarded. Each present device is then
        // announced, so the new subscriber starts from current state.
        m_events.clear();
        for (const auto &[handle, device] : m_devices)
            post(DeviceMessage::Arrived, handle);
        // The pending scenario is taken only once. plug runs after the lock is released because
        // plug takes m_mutex itself.
        scenario = std::exchange(m_plugOnSubscribe, QString());
    }
    // A failed plug is only printed to stderr, and subscribing still reports success.
    if (!scenario.isEmpty() && !plug(scenario))
        std::fprintf(stderr, "* Simulated device not plugged: %s\n", qPrintable(errorString()));
    return kBackendOk;
}

int SimulatedBackend::notificationUnsubscribe()
{
    std::unique_lock lock(m_mutex);
    // Clearing the callback under the lock stops further deliveries. The wait below lets a
    // callback already running finish, so the caller may then free what that callback uses.
    m_callback = nullptr;
    m_events.clear();
    // From inside a callback there is nothing to wait for but ourselves.
    if (std::this_thread::get_id() != m_eventThreadId)
        m_changed.wait(lock, [this] { return !m_delivering; });
    return kBackendOk;
}

// -- Test controls ---------------------------------------------------------------------

DeviceHandle SimulatedBackend::plug(const QString &scenarioFolder, const PlugOptions &options)
{
    // Records the message under the lock and returns 0 as the failure handle.
    auto fail = [this](const QString &message) {
        std::lock_guard lock(m_mutex);
        m_errorString = message;
        return DeviceHandle(0);
    };
    const auto description = PropertyList::readDictionary(scenarioFolder + QStringLiteral("/device.plist"));
    if (!description)
        return fail(QStringLiteral("%1 holds no readable device.plist").arg(scenarioFolder));

    auto device = std::make_shared<Device>();
    // Without a work folder, the copy lives in a fresh scratch folder that is deleted when the
    // device leaves. A given work folder must be missing or empty, so the copy never mixes with
    // earlier files.
    if (options.workFolder.isEmpty()) {
        device->scratch = std::make_unique<ScratchFolder>();
        if (!device->scratch->isValid())
            return fail(QStringLiteral("no private folder for the device"));
        device->copyRoot = device->scratch->filePath(QStringLiteral("device"));
    } else {
        device->copyRoot = options.workFolder;
        if (QDir(options.workFolder).exists()
            && !QDir(options.workFolder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
            return fail(QStringLiteral("the work folder %1 is not empty").arg(options.workFolder));
    }
    if (!sim::copyScenario(scenarioFolder, device->copyRoot))
        return fail(QStringLiteral("%1 could not be copied").arg(scenarioFolder));
    // The media area must be a folder of the copy, never a link out of it.
    if (!QFileInfo::exists(device->mediaRoot()) && !QFileInfo(device->mediaRoot()).isSymLink())
        QDir().mkpath(device->mediaRoot());
    // mkpath above is skipped when media is a link, so this check rejects the link instead of
    // following it.
    if (!isContainedFolder(device->copyRoot, kMediaFolder))
        return fail(QStringLiteral("the media area of %1 is not a folder").arg(scenarioFolder));

    // Values holds the lockdown domains. Paired and TrustsOnPair default to true, and DaemonPairs
    // defaults to false.
    device->values = description->value(QStringLiteral("Values")).toMap();
    device->paired = description->value(QStringLiteral("Paired"), true).toBool();
    device->trustsOnPair = description->value(QStringLiteral("TrustsOnPair"), true).toBool();
    device->daemonPairs = description->value(QStringLiteral("DaemonPairs"), false).toBool();
    // assetMetrics stays empty when device.plist lacks the key. atHostConnectionCreateWithLibrary
    // then answers 0 for this device.
    if (description->contains(QStringLiteral("AssetMetrics")))
        device->assetMetrics = description->value(QStringLiteral("AssetMetrics")).toMap();
    device->apps = PropertyList::readDictionary(device->copyRoot + QStringLiteral("/apps.plist")).value_or(QVariantMap());
    // Faults passed in options take precedence over the scenario's faults.plist.
    if (options.faults)
        device->faults = *options.faults;
    else if (const auto faults = PropertyList::readDictionary(device->copyRoot + QStringLiteral("/faults.plist")))
        device->faults = SimulatedFaults::fromMap(*faults);

    // Only after everything has been read is the device given a handle, stored and announced. A
    // failure above leaves nothing in m_devices.
    std::lock_guard lock(m_mutex);
    device->handle = m_nextHandle++;
    m_devices.emplace(device->handle, device);
    post(DeviceMessage::Arrived, device->handle);
    return device->handle;
}

// Called with m_mutex held, and it acts at most once per device. Setting gone marks the Device for
// every holder, then the map entry is erased and Left is posted.
void SimulatedBackend::leave(const std::shared_ptr<Device> &device)
{
    if (device->gone)
        return;
    device->gone = true;
    device->connected = false;
    device->session = false;
    m_devices.erase(device->handle);
    post(DeviceMessage::Left, device->handle);
    // What the phone held goes with it, even while callers still hold
    // handles of it (their calls fail from now on).
    device->scratch.reset();
}

void SimulatedBackend::unplug(DeviceHandle device)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_devices.find(device);
    if (it != m_devices.end())
        leave(std::shared_ptr<Device>(it->second));
}

// Pairs without passing enter, so it counts no operation and no call fault applies. It also posts
// Paired to the subscriber.
bool SimulatedBackend::pairedByDaemon(DeviceHandle device)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_devices.find(device);
    if (it == m_devices.end())
        return false;
    it->second->paired = true;
    post(DeviceMessage::Paired, device);
    return true;
}

void SimulatedBackend::setFaults(DeviceHandle device, const SimulatedFaults &faults)
{
    std::lock_guard lock(m_mutex);
    if (const auto it = m_devices.find(device); it != m_devices.end())
        it->second->faults = faults;
    // Wakes any stalled read, so lifting readStallsAfterBytes takes effect at once.
    m_changed.notify_all();
}

void SimulatedBackend::plugOnSubscribe(const QString &scenarioFolder)
{
    std::lock_guard lock(m_mutex);
    // Plugged by the next notificationSubscribe, which clears it.
    m_plugOnSubscribe = scenarioFolder;
}

QString SimulatedBackend::workFolder(DeviceHandle device) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_devices.find(device);
    return it == m_devices.end() ? QString() : it->second->copyRoot;
}

QStringList SimulatedBackend::recordedPackages(DeviceHandle device) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_devices.find(device);
    return it == m_devices.end() ? QStringList() : it->second->recordedPackages;
}

QString SimulatedBackend::errorString() const
{
    std::lock_guard lock(m_mutex);
    return m_errorString;
}

// -- Backup ---------------------------------------------------------------------------------

int SimulatedBackend::backupSource(const QString &udid, QString *folder, DeviceHandle *found)
{
    // folder is required and found is optional. folder is cleared first, so it stays empty on
    // every failure.
    if (!folder)
        return kBackendInvalidArgument;
    folder->clear();
    std::lock_guard lock(m_mutex);
    // The UDID comes from the default domain, and a device without one never matches.
    for (const auto &[handle, device] : m_devices) {
        const QString deviceUdid =
            device->values.value(QString(QLatin1String(""))).toMap().value(QStringLiteral("UniqueDeviceID")).toString();
        if (deviceUdid.isEmpty() || deviceUdid != udid)
            continue;
        // enter() may let the device leave (and so change m_devices): the
        // loop ends here either way.
        const DeviceHandle plugged = handle;
        std::shared_ptr<Device> admitted;
        // The first matching device decides the outcome. A refused enter, from a call fault or a
        // scripted departure, returns its code without trying other devices.
        if (int rc = enter(plugged, "backup", &admitted))
            return rc;
        *folder = admitted->copyRoot + QLatin1Char('/') + kBackupFolder;
        if (found)
            *found = plugged;
        return kBackendOk;
    }
    return kBackendNoDevice;
}

std::unique_ptr<DeviceBackupRunner> SimulatedBackend::makeBackupRunner()
{
    return std::make_unique<SimulatedBackupRunner>(*this);
}

// -- Admission of a call (m_mutex held) ---------------------------------------------------

int SimulatedBackend::enter(DeviceHandle handle, const char *call, std::shared_ptr<Device> *out)
{
    // Caller holds m_mutex. m_stopping refuses every call while the backend is being destroyed.
    const auto it = m_devices.find(handle);
    if (m_stopping || it == m_devices.end() || it->second->gone)
        return kBackendNoDevice;
    const std::shared_ptr<Device> device = it->second;
    // For example, with leavesAfterOperations at 3, calls one to three are admitted and the fourth
    // makes the device leave and return kBackendNoDevice. A value of 0 makes the very first call
    // leave.
    if (device->faults.leavesAfterOperations >= 0 && device->operations >= device->faults.leavesAfterOperations) {
        leave(device);
        return kBackendNoDevice;
    }
    ++device->operations;
    // A call scripted to fail still counts as an operation. It returns its scripted code and does
    // not hand out the device.
    if (const auto fault = device->faults.failingCalls.constFind(QString::fromLatin1(call));
        fault != device->faults.failingCalls.cend())
        return fault.value();
    *out = device;
    return kBackendOk;
}

int SimulatedBackend::enterService(ServiceSocket socket, const char *call, std::shared_ptr<Service> *out)
{
    // The socket's device is admitted too, so a socket kept after its device left fails with
    // kBackendNoDevice.
    const auto it = m_services.find(socket);
    if (it == m_services.end())
        return kBackendInvalidArgument;
    std::shared_ptr<Device> device;
    if (int rc = enter(it->second->device->handle, call, &device))
        return rc;
    *out = it->second;
    return kBackendOk;
}

int SimulatedBackend::enterConnection(AfcConnection connection, const char *call, std::shared_ptr<Connection> *out)
{
    const auto it = m_connections.find(connection);
    if (it == m_connections.end())
        return kBackendInvalidArgument;
    std::shared_ptr<Device> device;
    if (int rc = enter(it->second->service->device->handle, call, &device))
        return rc;
    // A connection whose service socket was closed stays in m_connections but answers
    // kBackendIoError.
    if (it->second->service->closed)
        return kBackendIoError;
    *out = it->second;
    return kBackendOk;
}

int SimulatedBackend::enterPath(AfcConnection connection, const char *call, const QByteArray &path,
                                std::shared_ptr<Connection> *out)
{
    // Unlike the other enter helpers, this one takes the lock itself, so the delay is slept
    // without it and other calls go on meanwhile. Path faults match the raw request bytes, so "/a"
    // and "a" are different keys.
    int delayMs = 0;
    int code = kBackendOk;
    {
        std::lock_guard lock(m_mutex);
        if (int rc = enterConnection(connection, call, out))
            return rc;
        const SimulatedFaults &faults = (*out)->service->device->faults;
        delayMs = faults.callDelayMs;
        if (const auto calls = faults.failingPaths.constFind(QString::fromLatin1(call));
            calls != faults.failingPaths.cend()) {
            if (const auto fault = calls->constFind(path); fault != calls->cend())
                code = fault.value();
        }
    }
    if (delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    // A path fault still waits out the delay first. out is then cleared, so the caller holds
    // nothing.
    if (code != kBackendOk)
        out->reset();
    return code;
}

// -- Connection, pairing, session ------------------------------------------------------------

int SimulatedBackend::deviceConnect(DeviceHandle handle)
{
    std::lock_guard lock(m_mutex);
    std::shared_ptr<Device> device;
    if (int rc = enter(handle, "deviceConnect", &device))
        return rc;
    device->connected = true;
    return kBackendOk;
}

int SimulatedBackend::deviceDisconnect(DeviceHandle handle)
{
    std::lock_guard lock(m_mutex);
    std::shared_ptr<Device> device;
    if (int rc = enter(handle, "deviceDisconnect", &device))
        return rc;
    device->connected = false;
    // Disconnecting also ends the session, which services and values require.
    device->session = false;
    return kBackendOk;
}

int SimulatedBackend::deviceValidatePairing(DeviceHandle handle)
{
    std::lock_guard lock(m_mutex);
    std::shared_ptr<Device> device;
    if (int rc = enter(handle, "deviceValidatePairing", &device))
        return rc;
    // Pairing checks need deviceConnect first.
    if (!device->connected)
        return kBackendNotConnected;
    return device->paired ? kBackendOk : kBackendPairingFailed;
}

int SimulatedBackend::devicePair(DeviceHandle handle)
{
    std::lock_guard lock(m_mutex);
    std::shared_ptr<Device> device;
    if (int rc = enter(handle, "devicePair", &device))
        return rc;
    if (!device->connected)
        return kBackendNotConnected;
    // A phone that does not trust on pair refuses. pairedByDaemon can still pair it.
    if (!device->trustsOnPair)
        return kBackendPairingFailed;
    device->paired = true;
    return kBackendOk;
}

bool SimulatedBackend::daemonPairs(DeviceHandle handle)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_devices.find(handle);
    return it != m_devices.end() && it->second->daemonPairs;
}

int SimulatedBackend::deviceIsPaired(DeviceHandle handle)
{
    std::lock_guard lock(m_mutex);
    std::shared_ptr<Device> device;
    // The result is a flag, so any refusal, including a departed device, reads as not paired.
    if (enter(handle, "deviceIsPaired", &device) != kBackendOk)
        return 0;
    return device->paired ? 1 : 0;
}

int SimulatedBackend::deviceStartSession(DeviceHandle handle)
{
    std::unique_lock lock(m_mutex);
    std::shared_ptr<Device> device;
    if (int rc = enter(handle, "deviceStartSession", &device))
        return rc;
    if (!device->connected)
        return kBackendNotConnected;
    if (!device->paired)
        return kBackendSessionFailed;
    // The delay is a wait on m_changed with the lock released. Unplugging the device or destroying
    // the backend ends it early with kBackendNoDevice.
    if (device->faults.sessionDelayMs > 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(device->faults.sessionDelayMs);
        m_changed.wait_until(lock, deadline, [&] { return device->gone || m_stopping; });
        if (device->gone || m_stopping)
            return kBackendNoDevice;
    }
    device->session = true;
    return kBackendOk;
}

int SimulatedBackend::deviceStopSession(DeviceHandle handle)
{
    std::lock_guard lock(m_mutex);
    std::shared_ptr<Device> device;
    if (int rc = enter(handle, "deviceStopSession", &device))
        return rc;
    device->session = false;
    return kBackendOk;
}

// -- Services ---------------------------------------------------------------------------------

int SimulatedBackend::startService(const std::shared_ptr<Device> &device, int kind, const QString &root,
                                   ServiceSocket *socket)
{
    // Caller holds m_mutex. Sockets are numbered from m_nextSocket, separately from m_nextHandle.
    auto service = std::make_shared<Service>();
    service->device = device;
    service->kind = kind;
    service->root = root;
    *socket = m_nextSocket++;
    m_services.emplace(*socket, std::move(service));
    return kBackendOk;
}

int SimulatedBackend::deviceStartService(DeviceHandle handle, const QString &serviceName, ServiceSocket *socket)
{
    std::lock_guard lock(m_mutex);
    std::shared_ptr<Device> device;
    if (int rc = enter(handle, "deviceStartService", &device))
        return rc;
    if (!socket)
        return kBackendInvalidArgument;
    *socket = 0;
    if (!device->session)
        return kBackendNotConnected;
    // The plain AFC service is rooted at the copy's media area.
    if (serviceName == QLatin1String("com.apple.afc"))
        return startService(device, kAfc, device->mediaRoot(), socket);
    if (serviceName == QLatin1String("com.apple.mobile.installation_proxy"))
        return startService(device, kProxy, {}, socket);
    if (serviceName == QLatin1String("com.apple.springboardservices"))
        return startService(device, kSpringboard, {}, socket);
    // "com.apple.afc2" needs a jailbroken phone; this one is not.
    return kBackendServiceFailed;
}

int SimulatedBackend::deviceStartHouseArrestService(DeviceHandle handle, const QString &bundleId,
                                                    ServiceSocket *socket, QVariantMap *refusal)
{
    if (refusal)
        refusal->clear();
    std::lock_guard lock(m_mutex);
    std::shared_ptr<Device> device;
    if (int rc = enter(handle, "deviceStartHouseArrestService", &device))
        return rc;
    if (!socket)
        return kBackendInvalidArgument;
    *socket = 0;
    if (!device->session)
        return kBackendNotConnected;
    // As a phone answers "VendContainer" for an App Store app, and for an
    // app it does not have.
    if (!isPlainName(bundleId) || !device->apps.contains(bundleId)
        || !isContainedFolder(device->copyRoot, QStringLiteral("containers/") + bundleId)
        || !sim::vends(device->apps.value(bundleId).toMap(), false))
        return refuseHouseArrest(refusal);
    return startService(device, kAfc, device->containerRoot(bundleId), socket);
}

int SimulatedBackend::deviceStartHouseArrestDocuments(DeviceHandle handle, const QString &bundleId,
                                                      ServiceSocket *socket, QVariantMap *refusal)
{
    if (refusal)
        refusal->clear();
    std::lock_guard lock(m_mutex);
    std::shared_ptr<Device> device;
    if (int rc = enter(handle, "deviceStartHouseArrestDocuments", &device))
        return rc;
    if (!socket)
        return kBackendInvalidArgument;
    *socket = 0;
    if (!device->session)
        return kBackendNotConnected;
    if (!isPlainName(bundleId) || !device->apps.contains(bundleId)
        || !isContainedFolder(device->copyRoot, QStringLiteral("containers/") + bundleId)
        || !sim::vends(device->apps.value(bundleId).toMap(), true))
        return refuseHouseArrest(refusal);
    // The phone roots this service at the container too and lets only
    // "/Documents" be reached; here the container's root stands for it.
    return startService(device, kAfc, device->containerRoot(bundleId), socket);
}

// Needs no enter, so a socket can be closed after its device left or a call fault applies. A
// serviceReceive waiting on it wakes and sees closed.
void SimulatedBackend::serviceClose(ServiceSocket socket)
{
    std::shared_ptr<Service> service;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_services.find(socket);
        if (it == m_services.end())
            return;
        service = it->second;
        service->closed = true;
        m_services.erase(it);
    }
    m_changed.notify_all();
}

qint64 SimulatedBackend::serviceSend(ServiceSocket socket, const char *data, qint64 size)
{
    std::lock_guard lock(m_mutex);
    std::shared_ptr<Service> service;
    if (int rc = enterService(socket, "serviceSend", &service))
        return rc;
    // Only springboard sockets carry raw bytes. AFC and the proxy are driven through their own
    // calls.
    if (service->kind != kSpringboard)
        return kBackendUnsupported;
    if (size < 0 || (size > 0 && !data))
        return kBackendInvalidArgument;
    // Once a bad frame or a cut-off reply has set peerCloses, every later send fails.
    if (service->peerCloses)
        return kBackendIoError;
    service->inbound.append(data, size);
    // Requests are taken whole; a length the device would never accept
    // makes it drop the connection.
    for (int frames = 0; frames < 1024 && service->inbound.size() >= 4; ++frames) {
        const QByteArray &in = service->inbound;
        const quint32 length = quint32(quint8(in[0])) << 24 | quint32(quint8(in[1])) << 16
                               | quint32(quint8(in[2])) << 8 | quint32(quint8(in[3]));
        // For example, a header of 00 00 00 00, or any length over 1 MiB, discards everything
        // buffered and marks the peer as closing. A receive then drains outbound and returns 0.
        if (length == 0 || length > kMaxFrameBytes) {
            service->inbound.clear();
            service->peerCloses = true;
            break;
        }
        // A partial frame stays in inbound until more bytes arrive.
        if (service->inbound.size() < 4 + qsizetype(length))
            break;
        const QByteArray body = service->inbound.mid(4, length);
        service->inbound.remove(0, 4 + length);
        answerSpringboard(*service, body);
    }
    m_changed.notify_all();
    // The whole size counts as sent even when a bad length dropped the bytes. The drop shows at
    // the next send or receive.
    return size;
}

void SimulatedBackend::answerSpringboard(Service &service, const QByteArray &request)
{
    // An unreadable or non-dictionary request becomes an empty map and is answered with
    // UnknownCommand.
    const QVariantMap command = PropertyList::fromData(request).value_or(QVariant()).toMap();
    QVariantMap answer;
    if (command.value(QStringLiteral("command")).toString() == QLatin1String("getIconPNGData")) {
        const QString bundleId = command.value(QStringLiteral("bundleId")).toString();
        if (isPlainName(bundleId)) {
            QByteArray png;
            // The icon comes from icons/<bundleId>.png in the copy root. A missing, non-regular or
            // oversized icon leaves pngData out but still sends an answer.
            if (readContained(service.device->copyRoot, "/icons/" + QFile::encodeName(bundleId) + ".png", kMaxIconBytes,
                              &png)
                == kBackendOk)
                answer.insert(QStringLiteral("pngData"), png);
        }
    } else {
        answer.insert(QStringLiteral("Error"), QStringLiteral("UnknownCommand"));
    }

    const QByteArray body = PropertyList::toData(answer, PropertyList::Format::Xml);
    // The reply fault decides how the XML answer is framed. With the fault unset, a correct frame
    // is sent.
    switch (service.device->faults.springboardReply) {
    case SimulatedFaults::Reply::Normal:
        service.outbound += frame(body, quint32(body.size()));
        break;
    case SimulatedFaults::Reply::CutOff:
        // Half the body goes under a header that claims the full length, and then the peer closes,
        // so the reader sees a short frame.
        service.outbound += frame(body.left(body.size() / 2), quint32(body.size()));
        service.peerCloses = true;
        break;
    case SimulatedFaults::Reply::ZeroLength:
        // A header of zero followed by no body, with the peer staying open.
        service.outbound += frame({}, 0);
        break;
    case SimulatedFaults::Reply::HugeLength:
        // A header of 0x80000000 over the real body, after which the peer closes.
        service.outbound += frame(body, 0x80000000u);
        service.peerCloses = true;
        break;
    case SimulatedFaults::Reply::NotDictionary: {
        // A well-formed frame whose property list is an array rather than a dictionary.
        const QByteArray list =
            PropertyList::toData(QVariantList{QStringLiteral("pngData"), QByteArray("\x89PNG")}, PropertyList::Format::Xml);
        service.outbound += frame(list, quint32(list.size()));
        break;
    }
    }
}

// A negative timeout waits without limit, and zero checks once without waiting.
qint64 SimulatedBackend::serviceReceive(ServiceSocket socket, char *buffer, qint64 size, int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    std::shared_ptr<Service> service;
    if (int rc = enterService(socket, "serviceReceive", &service))
        return rc;
    if (service->kind != kSpringboard)
        return kBackendUnsupported;
    if (size <= 0 || !buffer)
        return kBackendInvalidArgument;
    const auto ready = [&] {
        return !service->outbound.isEmpty() || service->peerCloses || service->closed || service->device->gone
               || m_stopping;
    };
    if (timeoutMs < 0)
        m_changed.wait(lock, ready);
    else
        m_changed.wait_until(lock, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs), ready);
    // A departed device or a stopping backend wins over data still queued.
    if (service->device->gone || m_stopping)
        return kBackendNoDevice;
    if (service->closed)
        return kBackendInvalidArgument;
    // Empty with the peer closing reads as end of stream (0). Empty otherwise means the wait timed
    // out.
    if (service->outbound.isEmpty())
        return service->peerCloses ? 0 : kBackendTimeout;
    qint64 count = qMin<qint64>(size, service->outbound.size());
    // replyPieceBytes splits answers into pieces. With a value of 5, a 304-byte frame takes 61
    // receives.
    if (service->device->faults.replyPieceBytes > 0)
        count = qMin<qint64>(count, service->device->faults.replyPieceBytes);
    std::copy_n(service->outbound.constData(), count, buffer);
    service->outbound.remove(0, count);
    return count;
}

// -- Apps ---------------------------------------------------------------------------------------

int SimulatedBackend::deviceLookupApplications(DeviceHandle handle, const QVariantMap &options, QVariantMap *result)
{
    std::lock_guard lock(m_mutex);
    std::shared_ptr<Device> device;
    if (int rc = enter(handle, "deviceLookupApplications", &device))
        return rc;
    if (!result)
        return kBackendInvalidArgument;
    if (!device->session)
        return kBackendNotConnected;
    // An empty ReturnAttributes returns every attribute. ApplicationType defaults to Any, which
    // applies no type filter.
    const QStringList attributes = options.value(QStringLiteral("ReturnAttributes")).toStringList();
    const QString type = options.value(QStringLiteral("ApplicationType"), QStringLiteral("Any")).toString();
    result->clear();
    for (auto it = device->apps.cbegin(); it != device->apps.cend(); ++it) {
        const QVariantMap app = it.value().toMap();
        if (type != QLatin1String("Any") && app.value(QStringLiteral("ApplicationType")).toString() != type)
            continue;
        QVariantMap filtered;
        for (auto attribute = app.cbegin(); attribute != app.cend(); ++attribute) {
            if (attributes.isEmpty() || attributes.contains(attribute.key()))
                filtered.insert(attribute.key(), attribute.value());
        }
        // The result maps each bundle id to its filtered attributes, and an app left with no
        // attributes still appears as an empty map.
        result->insert(it.key(), filtered);
    }
    return kBackendOk;
}

// Caller holds m_mutex.
int SimulatedBackend::checkProxy(ServiceSocket socket, const char *call, std::shared_ptr<Device> *out)
{
    std::shared_ptr<Service> service;
    if (int rc = enterService(socket, call, &service))
        return rc;
    if (service->kind != kProxy)
        return kBackendInvalidArgument;
    *out = service->device;
    return kBackendOk;
}

int SimulatedBackend::deviceTransferApplication(ServiceSocket afcSocket, const QString &packagePath,
                                                const StatusCallback &status)
{
    QString media;
    {
        std::lock_guard lock(m_mutex);
        std::shared_ptr<Service> service;
        if (int rc = enterService(afcSocket, "deviceTransferApplication", &service))
            return rc;
        // Packages are accepted only over the AFC service of the media area, not over a house
        // arrest container.
        if (service->kind != kAfc || service->root != service->device->mediaRoot())
            return kBackendInvalidArgument;
        media = service->root;
    }
    // Only the file name is kept. The package lands in PublicStaging under that name, replacing
    // any earlier file of the same name.
    const QString name = QFileInfo(packagePath).fileName();
    const auto package = RegularFile::read(packagePath, kMaxPackageBytes);
    // A package that RegularFile cannot read within the cap, or that has an unusable name, reads
    // as not found.
    if (!package || !isPlainName(name))
        return kBackendNotFound;
    report(status, QStringLiteral("CopyingFile"), 0);
    // PublicStaging is made directly under media. writeContained then resolves it again and opens
    // the file with O_NOFOLLOW.
    if (int rc = ensureFolder(media, "PublicStaging"))
        return rc;
    if (int rc = writeContained(media, "/PublicStaging/" + QFile::encodeName(name), *package))
        return rc;
    report(status, QStringLiteral("CopyingFile"), 100);
    return kBackendOk;
}

int SimulatedBackend::deviceInstallApplication(ServiceSocket proxySocket, const QString &packagePath,
                                               const QVariantMap &options, const StatusCallback &status)
{
    Q_UNUSED(options);
    std::shared_ptr<Device> device;
    {
        std::lock_guard lock(m_mutex);
        // The proxy socket is checked under the lock. The package is then read and parsed without
        // the lock.
        if (int rc = checkProxy(proxySocket, "deviceInstallApplication", &device))
            return rc;
    }
    const QString name = QFileInfo(packagePath).fileName();
    QByteArray package;
    if (!isPlainName(name))
        return kBackendNotFound;
    // The install reads back what deviceTransferApplication staged under that name, never
    // packagePath on the computer.
    if (int rc = readContained(device->mediaRoot(), "/PublicStaging/" + QFile::encodeName(name), kMaxPackageBytes,
                               &package))
        return rc;
    report(status, QStringLiteral("PreflightingApplication"), 10);

    // A bare Info.plist, or an .ipa whose Info.plist is stored uncompressed;
    // any other package is only recorded. An app is installed only when
    // signed for this phone (a bare Info.plist never is).
    QVariantMap entitlements;
    // The whole package is first tried as a property list. An .ipa is not one, gives an empty map,
    // and is then searched for a stored Info.plist.
    QVariantMap info = PropertyList::fromData(package).value_or(QVariant()).toMap();
    if (info.isEmpty()) {
        if (const auto entry = sim::StoredZip::find(package, QStringLiteral("Payload/*.app/Info.plist")))
            info = PropertyList::fromData(entry->data).value_or(QVariant()).toMap();
    }
    const QString bundleId = info.value(QStringLiteral("CFBundleIdentifier")).toString();
    report(status, QStringLiteral("VerifyingApplication"), 40);
    // Only a package with a usable bundle id goes through the signature check. A package without
    // one skips it and is recorded below.
    if (isPlainName(bundleId)) {
        const auto entry = sim::StoredZip::find(package, QStringLiteral("Payload/*.app/") + QLatin1String(sim::kProfileName));
        const std::optional<QVariantMap> profile = entry ? sim::profileFromData(entry->data) : std::nullopt;
        entitlements = sim::entitlementsOf(profile);
        const auto appFolder = sim::StoredZip::find(package, QStringLiteral("Payload/*.app/Info.plist"));
        // The app folder is the second component of the Info.plist entry, so
        // Payload/Notes.app/Info.plist gives Notes.app. A bare Info.plist falls back to the
        // package name.
        const QString folder = appFolder ? appFolder->name.section(QLatin1Char('/'), 1, 1) : name;
        if (const auto refusal = sim::installRefusal(profile, device->identity("UniqueDeviceID"), folder))
            return refuse(status, *refusal);
    }
    report(status, QStringLiteral("InstallingApplication"), 60);
    {
        std::lock_guard lock(m_mutex);
        // The device may have left while the package was read without the lock.
        if (device->gone)
            return kBackendNoDevice;
        if (!isPlainName(bundleId)) {
            device->recordedPackages.append(name);
        } else {
            // Missing Info.plist keys get defaults. CFBundleName falls back to the bundle id, the
            // executable and display name fall back to that name, and the versions fall back to
            // 1.0 and 1.
            const QString bundleName = info.value(QStringLiteral("CFBundleName"), bundleId).toString();
            // Reinstalling a bundle id replaces its attributes. File sharing is set off, so house
            // arrest vends the container only when the profile's entitlements make this a
            // developer build.
            device->apps.insert(
                bundleId,
                QVariantMap{
                    {QStringLiteral("CFBundleIdentifier"), bundleId},
                    {QStringLiteral("ApplicationType"), QStringLiteral("User")},
                    {QStringLiteral("CFBundleExecutable"), info.value(QStringLiteral("CFBundleExecutable"), bundleName)},
                    {QStringLiteral("CFBundleDisplayName"), info.value(QStringLiteral("CFBundleDisplayName"), bundleName)},
                    {QStringLiteral("CFBundleIconFile"), info.value(QStringLiteral("CFBundleIconFile"), QString())},
                    {QStringLiteral("CFBundleName"), bundleName},
                    {QStringLiteral("CFBundleShortVersionString"),
                     info.value(QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.0"))},
                    {QStringLiteral("CFBundleVersion"), info.value(QStringLiteral("CFBundleVersion"), QStringLiteral("1"))},
                    {QStringLiteral("Entitlements"), entitlements},
                    {QStringLiteral("Path"), QStringLiteral("/private/var/containers/Bundle/Application/%1/%2.app")
                                                 .arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
                                                      bundleName)},
                    {QStringLiteral("UIFileSharingEnabled"), false},
                    {QStringLiteral("DynamicDiskUsage"), qint64(0)},
                    {QStringLiteral("StaticDiskUsage"), qint64(package.size())},
                });
            // Each level is made with mkdirat and checked to be a real folder before mkpath writes
            // inside it. A link planted at containers or at the app's folder therefore is not
            // written through. If a check fails, the app stays installed but gets no container.
            if (ensureFolder(device->copyRoot, "containers") == kBackendOk
                && isContainedFolder(device->copyRoot, QStringLiteral("containers"))
                && ensureFolder(device->copyRoot + QStringLiteral("/containers"), QFile::encodeName(bundleId).constData())
                       == kBackendOk
                && isContainedFolder(device->copyRoot, QStringLiteral("containers/") + bundleId)) {
                for (const char *folder : {"Documents", "Library/Caches", "Library/Preferences", "tmp"})
                    QDir().mkpath(device->containerRoot(bundleId) + QLatin1Char('/') + QLatin1String(folder));
            }
        }
    }
    report(status, QStringLiteral("Complete"), -1);
    return kBackendOk;
}

// Caller holds m_mutex. Returns false for an unusable or uninstalled bundle id, without touching
// any folder.
bool SimulatedBackend::uninstall(Device &device, const QString &bundleId)
{
    if (!isPlainName(bundleId) || !device.apps.contains(bundleId))
        return false;
    device.apps.remove(bundleId);
    // Links inside are removed, never followed; a container that is itself
    // a link is left alone.
    if (isContainedFolder(device.copyRoot, QStringLiteral("containers/") + bundleId))
        QDir(device.containerRoot(bundleId)).removeRecursively();
    return true;
}

int SimulatedBackend::deviceUninstallApplication(ServiceSocket proxySocket, const QString &bundleId,
                                                 const StatusCallback &status)
{
    {
        std::lock_guard lock(m_mutex);
        std::shared_ptr<Device> device;
        if (int rc = checkProxy(proxySocket, "deviceUninstallApplication", &device))
            return rc;
        if (!uninstall(*device, bundleId))
            return kBackendNotFound;
    }
    report(status, QStringLiteral("RemovingApplication"), 50);
    report(status, QStringLiteral("Complete"), -1);
    return kBackendOk;
}

int SimulatedBackend::deviceArchiveApplication(ServiceSocket proxySocket, const QString &bundleId,
                                               const QVariantMap &options, const StatusCallback &status)
{
    std::shared_ptr<Device> device;
    QVariantMap app;
    {
        std::lock_guard lock(m_mutex);
        if (int rc = checkProxy(proxySocket, "deviceArchiveApplication", &device))
            return rc;
        // A phone reporting iOS 9 or later refuses with UnknownCommand before the bundle id is
        // looked at.
        if (!sim::archivesApps(device->identity("ProductVersion")))
            return refuse(status, sim::unknownCommand(QStringLiteral("Archive")));
        if (!isPlainName(bundleId) || !device->apps.contains(bundleId))
            return kBackendNotFound;
        // A copy of the attributes is taken, so the archive is built without the lock.
        app = device->apps.value(bundleId).toMap();
    }
    const QString type = options.value(QStringLiteral("ArchiveType"), QStringLiteral("All")).toString();
    // ArchiveType All takes both parts, while ApplicationOnly and DocumentsOnly take one each. Any
    // other value is refused before anything is reported.
    const bool withApplication = type == QLatin1String("All") || type == QLatin1String("ApplicationOnly");
    const bool withDocuments = type == QLatin1String("All") || type == QLatin1String("DocumentsOnly");
    if (!withApplication && !withDocuments)
        return kBackendInvalidArgument;
    report(status, QStringLiteral("ArchivingApplication"), 0);

    // The container is passed only when it is a real folder. Otherwise appArchive gets no
    // container.
    const std::optional<QString> container =
        withDocuments && isContainedFolder(device->copyRoot, QStringLiteral("containers/") + bundleId)
            ? std::optional<QString>(device->containerRoot(bundleId))
            : std::nullopt;
    const auto archive = sim::appArchive(app, bundleId, container, withApplication, withDocuments);
    report(status, QStringLiteral("ArchivingApplication"), 60);
    if (!archive)
        return kBackendIoError;
    if (int rc = ensureFolder(device->mediaRoot(), "ApplicationArchives"))
        return rc;
    // The archive replaces any earlier archive of this bundle id in ApplicationArchives.
    if (int rc = writeContained(device->mediaRoot(), "/ApplicationArchives/" + QFile::encodeName(bundleId) + ".zip",
                                *archive))
        return rc;
    // SkipUninstall defaults to true, so the app is removed only when the options set it to false.
    if (!options.value(QStringLiteral("SkipUninstall"), true).toBool()) {
        std::lock_guard lock(m_mutex);
        uninstall(*device, bundleId);
    }
    report(status, QStringLiteral("Complete"), -1);
    return kBackendOk;
}

int SimulatedBackend::deviceRemoveApplicationArchive(ServiceSocket proxySocket, const QString &bundleId,
                                                     const StatusCallback &status)
{
    std::shared_ptr<Device> device;
    {
        std::lock_guard lock(m_mutex);
        if (int rc = checkProxy(proxySocket, "deviceRemoveApplicationArchive", &device))
            return rc;
        if (!sim::archivesApps(device->identity("ProductVersion")))
            return refuse(status, sim::unknownCommand(QStringLiteral("RemoveArchive")));
    }
    if (!isPlainName(bundleId))
        return kBackendNotFound;
    sim::ContainedPath path;
    // The archive path is resolved inside media. unlinkat with flag 0 removes the entry itself,
    // whether a file or a link, and fails on a folder.
    if (int rc = path.resolve(device->mediaRoot(), "/ApplicationArchives/" + QFile::encodeName(bundleId) + ".zip"))
        return rc;
    if (::unlinkat(path.parentFd(), path.leaf().constData(), 0) != 0)
        return sim::codeForErrno(errno);
    report(status, QStringLiteral("Complete"), -1);
    return kBackendOk;
}

// -- Values --------------------------------------------------------------------------------------------

std::optional<QVariant> SimulatedBackend::deviceCopyValue(DeviceHandle handle, const QString &domain,
                                                          const QString &key)
{
    std::lock_guard lock(m_mutex);
    std::shared_ptr<Device> device;
    // Values need a session. Any refusal gives nothing rather than an error code.
    if (enter(handle, "deviceCopyValue", &device) != kBackendOk || !device->session)
        return std::nullopt;
    // A null domain selects the default domain, which is stored under the empty key.
    const auto found = device->values.constFind(domain.isNull() ? QString(QLatin1String("")) : domain);
    if (found == device->values.cend())
        return std::nullopt;
    const QVariantMap values = found.value().toMap();
    // A null key returns the whole domain as one map.
    if (key.isNull())
        return QVariant(values);
    if (!values.contains(key))
        return std::nullopt;
    return values.value(key);
}

// -- File service --------------------------------------------------------------------------------------

int SimulatedBackend::afcConnectionOpen(ServiceSocket socket, AfcConnection *connection)
{
    std::lock_guard lock(m_mutex);
    std::shared_ptr<Service> service;
    if (int rc = enterService(socket, "afcConnectionOpen", &service))
        return rc;
    if (service->kind != kAfc || !connection)
        return kBackendInvalidArgument;
    auto opened = std::make_shared<Connection>();
    opened->service = service;
    *connection = m_nextHandle++;
    // AFC connections, listings, open files, devices and host connections all draw numbers from
    // m_nextHandle, so a number never names two of them at once.
    m_connections.emplace(*connection, std::move(opened));
    return kBackendOk;
}

int SimulatedBackend::afcConnectionClose(AfcConnection connection)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_connections.find(connection);
    if (it == m_connections.end())
        return kBackendInvalidArgument;
    const bool gone = it->second->service->device->gone;
    m_connections.erase(it);
    // Closing a connection also drops its directory listings. File-information listings carry
    // connection 0 and remain.
    std::erase_if(m_listings, [connection](const auto &entry) { return entry.second->connection == connection; });
    // The close still happens for a departed device, but it reports kBackendNoDevice.
    return gone ? kBackendNoDevice : kBackendOk;
}

int SimulatedBackend::afcDirectoryOpen(AfcConnection connection, const QByteArray &path, AfcDirectory *directory)
{
    std::shared_ptr<Connection> opened;
    if (int rc = enterPath(connection, "afcDirectoryOpen", path, &opened))
        return rc;
    if (!directory)
        return kBackendInvalidArgument;
    sim::ContainedPath resolved;
    if (int rc = resolved.resolve(opened->service->root, path))
        return rc;
    // The root is opened as "." relative to its own descriptor. Any other folder is opened with
    // O_NOFOLLOW, so a link named as a folder fails.
    const int fd = ::openat(resolved.parentFd(), resolved.isRoot() ? "." : resolved.leaf().constData(),
                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return sim::codeForErrno(errno);
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return kBackendIoError;
    }
    auto listing = std::make_shared<Listing>();
    listing->connection = connection;
    listing->device = opened->service->device;
    QList<QByteArray> names;
    // Stops after kMaxListedNames names, not counting "." and "..". The names are sorted bytewise,
    // so a listing has the same order on every run.
    while (names.size() < kMaxListedNames) {
        const dirent *entry = ::readdir(dir);
        if (!entry)
            break;
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    listing->items = QList<QByteArray>{".", ".."} + names;

    // Only registering the listing takes the lock, because the folder was read without it.
    std::lock_guard lock(m_mutex);
    *directory = m_nextHandle++;
    m_listings.emplace(*directory, std::move(listing));
    return kBackendOk;
}

int SimulatedBackend::afcDirectoryRead(AfcConnection connection, AfcDirectory directory, QByteArray *name)
{
    std::lock_guard lock(m_mutex);
    std::shared_ptr<Connection> opened;
    if (int rc = enterConnection(connection, "afcDirectoryRead", &opened))
        return rc;
    const auto it = m_listings.find(directory);
    if (!name || it == m_listings.end() || it->second->connection != connection)
        return kBackendInvalidArgument;
    // After the last item, each read succeeds with an empty name, which marks the end.
    Listing &listing = *it->second;
    *name = listing.next < listing.items.size() ? listing.items[listing.next++] : QByteArray();
    return kBackendOk;
}

int SimulatedBackend::afcDirectoryClose(AfcConnection connection, AfcDirectory directory)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_listings.find(directory);
    if (it == m_listings.end() || it->second->connection != connection)
        return kBackendInvalidArgument;
    // No enter is needed, so a listing can be closed after its device left. That close reports
    // kBackendNoDevice.
    const bool gone = it->second->device->gone;
    m_listings.erase(it);
    return gone ? kBackendNoDevice : kBackendOk;
}

int SimulatedBackend::afcFileInfoOpen(AfcConnection connection, const QByteArray &path, AfcFileInfo *info)
{
    std::shared_ptr<Connection> opened;
    if (int rc = enterPath(connection, "afcFileInfoOpen", path, &opened))
        return rc;
    if (!info)
        return kBackendInvalidArgument;
    sim::ContainedPath resolved;
    if (int rc = resolved.resolve(opened->service->root, path))
        return rc;
    struct stat st{};
    // The root is examined through its own descriptor. Other paths are examined without following
    // a link, so a link reports S_IFLNK.
    const int done = resolved.isRoot() ? ::fstat(resolved.parentFd(), &st)
                                       : ::fstatat(resolved.parentFd(), resolved.leaf().constData(), &st,
                                                   AT_SYMLINK_NOFOLLOW);
    if (done != 0)
        return sim::codeForErrno(errno);
    // Any type other than folder, regular file or link is reported as S_IFIFO.
    const char *kind = S_ISDIR(st.st_mode) ? "S_IFDIR" : S_ISREG(st.st_mode) ? "S_IFREG" : S_ISLNK(st.st_mode) ? "S_IFLNK"
                                                                                                             : "S_IFIFO";
    // Nanoseconds since the epoch, so 1 s plus 5 ns gives 1000000005. st_birthtime repeats this
    // modification time.
    const qint64 mtime = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    auto listing = std::make_shared<Listing>();
    listing->device = opened->service->device;
    // Items alternate key and value, which is the order afcKeyValueRead hands them out in.
    listing->items = {"st_size",  QByteArray::number(qint64(st.st_size)),
                      "st_blocks", QByteArray::number(qint64(st.st_blocks)),
                      "st_nlink", QByteArray::number(qint64(st.st_nlink)),
                      "st_ifmt",  kind,
                      "st_mtime", QByteArray::number(mtime),
                      "st_birthtime", QByteArray::number(mtime)};

    std::lock_guard lock(m_mutex);
    *info = m_nextHandle++;
    m_listings.emplace(*info, std::move(listing));
    return kBackendOk;
}

int SimulatedBackend::afcKeyValueRead(AfcFileInfo info, QByteArray *key, QByteArray *value)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_listings.find(info);
    // Only listings with connection 0 hold file information, so a directory listing's number is
    // refused here.
    if (!key || !value || it == m_listings.end() || it->second->connection != 0)
        return kBackendInvalidArgument;
    std::shared_ptr<Device> device;
    if (int rc = enter(it->second->device->handle, "afcKeyValueRead", &device))
        return rc;
    Listing &listing = *it->second;
    // Pairs are handed out in order. Once none remain, key and value come back empty, which marks
    // the end.
    if (listing.next + 1 < listing.items.size()) {
        *key = listing.items[listing.next];
        *value = listing.items[listing.next + 1];
        listing.next += 2;
    } else {
        key->clear();
        value->clear();
    }
    return kBackendOk;
}

int SimulatedBackend::afcKeyValueClose(AfcFileInfo info)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_listings.find(info);
    if (it == m_listings.end() || it->second->connection != 0)
        return kBackendInvalidArgument;
    const bool gone = it->second->device->gone;
    m_listings.erase(it);
    return gone ? kBackendNoDevice : kBackendOk;
}

int SimulatedBackend::afcFileRefOpen(AfcConnection connection, const QByteArray &path, AfcMode mode, AfcFileRef *file)
{
    std::shared_ptr<Connection> opened;
    if (int rc = enterPath(connection, "afcFileRefOpen", path, &opened))
        return rc;
    if (!file)
        return kBackendInvalidArgument;
    int flags = 0;
    // ReadWrite creates a missing file. WriteTruncate creates it and empties it after the
    // contained open. Any other mode is refused.
    switch (mode) {
    case AfcMode::Read: flags = O_RDONLY; break;
    case AfcMode::ReadWrite: flags = O_RDWR | O_CREAT; break;
    case AfcMode::WriteTruncate: flags = O_WRONLY | O_CREAT; break;
    default: return kBackendInvalidArgument;
    }
    sim::ContainedPath resolved;
    if (int rc = resolved.resolve(opened->service->root, path))
        return rc;
    auto openFile = std::make_shared<OpenFile>();
    openFile->mode = mode;
    // From here on, the OpenFile destructor closes the descriptor on every early return.
    if (int rc = openContained(resolved, flags, &openFile->fd))
        return rc;
    // Truncated only once it is known to be a regular file of ours.
    if (mode == AfcMode::WriteTruncate && ::ftruncate(openFile->fd, 0) != 0)
        return kBackendIoError;

    std::lock_guard lock(m_mutex);
    // The device may have left while the file was opened without the lock. The descriptor then
    // closes as openFile goes out of scope.
    if (opened->service->device->gone)
        return kBackendNoDevice;
    *file = m_nextHandle++;
    opened->files.emplace(*file, std::move(openFile));
    return kBackendOk;
}

int SimulatedBackend::afcFileRefRead(AfcConnection connection, AfcFileRef file, char *buffer, quint32 *length)
{
    std::shared_ptr<Connection> opened;
    std::shared_ptr<OpenFile> openFile;
    {
        std::lock_guard lock(m_mutex);
        if (int rc = enterConnection(connection, "afcFileRefRead", &opened))
            return rc;
        const auto it = opened->files.find(file);
        if (it == opened->files.end() || !length || (*length > 0 && !buffer))
            return kBackendInvalidArgument;
        openFile = it->second;
    }
    // The file's mutex is taken before m_mutex and held through the read, so reads of one file
    // take turns and bytesRead stays exact. No call here takes them in the reverse order.
    std::lock_guard fileLock(openFile->mutex);
    // length is zeroed first, so every refusal below reports no bytes.
    const quint32 asked = std::exchange(*length, 0);
    if (openFile->mode == AfcMode::WriteTruncate)
        return kBackendInvalidArgument;
    qint64 allowed = asked;
    {
        std::unique_lock lock(m_mutex);
        const std::shared_ptr<Device> &device = opened->service->device;
        const auto stalls = [&] {
            const qint64 at = device->faults.readStallsAfterBytes;
            return at >= 0 && openFile->bytesRead >= at;
        };
        // A stalled read ends only when the device leaves (or the fault is lifted).
        m_changed.wait(lock, [&] { return device->gone || m_stopping || !stalls(); });
        if (device->gone || m_stopping)
            return kBackendNoDevice;
        const SimulatedFaults &faults = device->faults;
        // For example, with readFailsAfterBytes at 100 and 60 bytes already read, a request for
        // 4096 is cut to 40. The next read then fails with readFailCode.
        if (faults.readFailsAfterBytes >= 0) {
            if (openFile->bytesRead >= faults.readFailsAfterBytes)
                return faults.readFailCode;
            allowed = qMin(allowed, faults.readFailsAfterBytes - openFile->bytesRead);
        }
        // The stall limit likewise cuts a read so that it ends exactly at the stall point, and the
        // next read waits.
        if (faults.readStallsAfterBytes >= 0)
            allowed = qMin(allowed, faults.readStallsAfterBytes - openFile->bytesRead);
    }
    ssize_t n = 0;
    do {
        // A read at end of file returns 0 and succeeds with length 0.
        n = ::read(openFile->fd, buffer, size_t(allowed));
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return kBackendIoError;
    // Only bytes actually read count toward the fault limits.
    openFile->bytesRead += n;
    *length = quint32(n);
    return kBackendOk;
}

int SimulatedBackend::afcFileRefWrite(AfcConnection connection, AfcFileRef file, const char *data, quint32 length,
                                      quint32 *written)
{
    if (written)
        *written = 0;
    std::shared_ptr<OpenFile> openFile;
    {
        std::lock_guard lock(m_mutex);
        std::shared_ptr<Connection> opened;
        if (int rc = enterConnection(connection, "afcFileRefWrite", &opened))
            return rc;
        const auto it = opened->files.find(file);
        if (it == opened->files.end() || (length > 0 && !data))
            return kBackendInvalidArgument;
        openFile = it->second;
    }
    std::lock_guard fileLock(openFile->mutex);
    // A file opened for reading refuses writes. written stays 0 on any failure, even after a
    // partial write.
    if (openFile->mode == AfcMode::Read)
        return kBackendInvalidArgument;
    if (int rc = writeAll(openFile->fd, data, length))
        return rc;
    if (written)
        *written = length;
    return kBackendOk;
}

int SimulatedBackend::afcFileRefClose(AfcConnection connection, AfcFileRef file)
{
    std::shared_ptr<OpenFile> closing; // closed outside the lock
    std::lock_guard lock(m_mutex);
    const auto it = m_connections.find(connection);
    if (it == m_connections.end())
        return kBackendInvalidArgument;
    const auto found = it->second->files.find(file);
    if (found == it->second->files.end())
        return kBackendInvalidArgument;
    // closing is declared before lock, so it is destroyed after the lock is released. A read still
    // holding the OpenFile keeps the descriptor open until it finishes.
    closing = std::move(found->second);
    it->second->files.erase(found);
    return it->second->service->device->gone ? kBackendNoDevice : kBackendOk;
}

int SimulatedBackend::afcRemovePath(AfcConnection connection, const QByteArray &path)
{
    std::shared_ptr<Connection> opened;
    if (int rc = enterPath(connection, "afcRemovePath", path, &opened))
        return rc;
    sim::ContainedPath resolved;
    if (int rc = resolved.resolve(opened->service->root, path))
        return rc;
    if (resolved.isRoot())
        return kBackendInvalidArgument;
    struct stat st{};
    if (::fstatat(resolved.parentFd(), resolved.leaf().constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return sim::codeForErrno(errno);
    // A folder is removed with AT_REMOVEDIR. EEXIST, which POSIX allows for a folder that is not
    // empty, becomes kBackendUnsupported, and other errors go through codeForErrno.
    if (::unlinkat(resolved.parentFd(), resolved.leaf().constData(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0)
        return errno == EEXIST ? kBackendUnsupported : sim::codeForErrno(errno);
    return kBackendOk;
}

int SimulatedBackend::afcRenamePath(AfcConnection connection, const QByteArray &from, const QByteArray &to)
{
    std::shared_ptr<Connection> opened;
    {
        std::lock_guard lock(m_mutex);
        if (int rc = enterConnection(connection, "afcRenamePath", &opened))
            return rc;
    }
    sim::ContainedPath source;
    sim::ContainedPath target;
    if (int rc = source.resolve(opened->service->root, from))
        return rc;
    if (int rc = target.resolve(opened->service->root, to))
        return rc;
    if (source.isRoot() || target.isRoot())
        return kBackendInvalidArgument;
    // Both ends resolve inside the same root, and path faults and the call delay do not apply
    // here. As with rename(), an existing target is replaced.
    if (::renameat(source.parentFd(), source.leaf().constData(), target.parentFd(), target.leaf().constData()) != 0)
        return sim::codeForErrno(errno);
    return kBackendOk;
}

// -- Media-library host connection ------------------------------------------------------------------------------

AtHostConnection SimulatedBackend::atHostConnectionCreateWithLibrary(const QString &libraryId, const QString &udid)
{
    // Matches the phone by UDID only and does not pass enter, so no operation is counted. A device
    // without AssetMetrics, or with this call scripted to fail, gives 0, as does no match at all.
    Q_UNUSED(libraryId);
    std::lock_guard lock(m_mutex);
    for (const auto &[handle, device] : m_devices) {
        const QString deviceUdid =
            device->values.value(QString(QLatin1String(""))).toMap().value(QStringLiteral("UniqueDeviceID")).toString();
        if (deviceUdid.isEmpty() || deviceUdid != udid)
            continue;
        if (device->gone || !device->assetMetrics
            || device->faults.failingCalls.contains(QStringLiteral("atHostConnectionCreateWithLibrary")))
            return 0;
        auto connection = std::make_shared<HostConnection>();
        connection->device = device;
        const AtHostConnection id = m_nextHandle++;
        m_hostConnections.emplace(id, std::move(connection));
        return id;
    }
    return 0;
}

std::optional<QVariantMap> SimulatedBackend::atHostConnectionReadMessage(AtHostConnection connection)
{
    std::unique_lock lock(m_mutex);
    auto it = m_hostConnections.find(connection);
    if (it == m_hostConnections.end())
        return std::nullopt;
    const std::shared_ptr<HostConnection> host = it->second;
    // The first read of a connection returns the AssetMetrics command with the scenario's
    // parameters, and only once.
    if (!host->delivered && !host->device->gone && !m_stopping) {
        host->delivered = true;
        return QVariantMap{{QStringLiteral("Command"), QStringLiteral("AssetMetrics")},
                           {QStringLiteral("Params"), host->device->assetMetrics.value_or(QVariantMap())}};
    }
    // The device has nothing more to say; the read lasts until the end.
    m_changed.wait(lock, [&] {
        // The wait ends on stop, on departure, or when atHostConnectionDestroy removes this
        // connection.
        return m_stopping || host->device->gone || m_hostConnections.find(connection) == m_hostConnections.end();
    });
    return std::nullopt;
}

void SimulatedBackend::atHostConnectionDestroy(AtHostConnection connection)
{
    {
        std::lock_guard lock(m_mutex);
        m_hostConnections.erase(connection);
    }
    // Wakes a read blocked on this connection, so it returns nothing.
    m_changed.notify_all();
}

std::shared_ptr<DeviceBackend> makeSimulatedBackendFromEnvironment()
{
    // Without this variable no simulated backend is made. With it, the named scenario is plugged
    // when the first notificationSubscribe arrives.
    const QString scenario = qEnvironmentVariable("OSTRA_SIMULATED_DEVICE");
    if (scenario.isEmpty())
        return nullptr;
    auto backend = std::make_shared<SimulatedBackend>();
    backend->plugOnSubscribe(scenario);
    return backend;
}

} // namespace amd
