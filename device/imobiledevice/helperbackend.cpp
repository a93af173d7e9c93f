/*
 * Runs each phone's calls in a separate helper process, one per device handle, over a Unix socket
 * pair that carries framed requests and replies. Arrival and departure events, daemonPairs and
 * error texts come from an in-process ImobiledeviceBackend; a helper is started on the first call
 * for an attached phone whose UDID is known. Each call takes an id, registers a pending Call,
 * writes its frame and waits while a reader thread hands it status frames and then its reply. A
 * timeout or unreadable reply stops the helper, and every later call on that phone fails with that
 * code. Sockets, connections and files get local handles mapped by routes to the helper's own
 * numbers, while listings are fetched whole and read out locally.
 */
#include "device/imobiledevice/helperbackend.h"

#include "device/amd/devicelog.h"
#include "device/imobiledevice/imobiledevicebackend.h"

#include <QDir>
#include <libimobiledevice/lockdown.h>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <thread>

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawn so the helper inherits this process's environment.
extern char **environ;

namespace amd {

using helper::FrameReader;
using helper::FrameWriter;
using helper::Kind;
using helper::Op;

namespace {

// Calls that report progress (install, archive) may take long on a real
// phone; the bound runs from the last report.
constexpr std::chrono::minutes kProgressTimeout{10};
// Caps one receive request, e.g. a 20 MiB buffer is asked for at most 16 MiB per call.
constexpr qint64 kMaxReceiveBytes = 16 * 1024 * 1024;
// Caps one file read, one send and each write frame at 64 MiB.
constexpr quint32 kMaxReadBytes = 64 * 1024 * 1024;
// The helper gets this descriptor for its end of the socket pair.
constexpr int kHelperFd = 3;

// Codes that mean a value could not be read off the lockdown connection: the I/O error and
// lockdown's plist, SSL, dictionary, invalid-response and unknown errors, shifted by
// kLockdownCodeBase. deviceCopyValue stops the helper on any of them.
bool isUnreadableReply(int code)
{
    switch (code) {
    case kBackendIoError:
    case kLockdownCodeBase + LOCKDOWN_E_PLIST_ERROR:
    case kLockdownCodeBase + LOCKDOWN_E_SSL_ERROR:
    case kLockdownCodeBase + LOCKDOWN_E_DICT_ERROR:
    case kLockdownCodeBase + LOCKDOWN_E_INVALID_RESPONSE:
    case kLockdownCodeBase + LOCKDOWN_E_UNKNOWN_ERROR: return true;
    default: return false;
    }
}

// Looks in this order: the path named by the environment variable when not empty, then a file
// beside the running executable, then the path fixed at build time. Only the middle one is checked
// for being executable.
QByteArray helperExecutable()
{
    const QByteArray named = qgetenv("OSTRA_DEVICE_HELPER");
    if (!named.isEmpty())
        return named;
    // Installed next to the application (or the test) that starts it...
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    // Resolves /proc/self/exe (a Linux path) to the real executable and looks in its folder.
    const QString beside = QFileInfo(self.canonicalFilePath()).dir().filePath(QStringLiteral("ostra-device-helper"));
    if (QFileInfo(beside).isExecutable())
        return beside.toLocal8Bit();
    // ...or where the build put it.
    return QByteArrayLiteral(OSTRA_DEVICE_HELPER_BUILD_PATH);
}

// Starts the helpers from one thread that lives as long as the process: a
// helper asks to be killed when its parent goes, and on Linux its parent is
// the thread that started it, which may be a short-lived worker.
int spawnFromLastingThread(const std::function<int()> &spawn)
{
    // A queue of spawn tasks guarded by mutex, with wake telling the spawning thread that a task
    // was queued.
    struct Spawner
    {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::packaged_task<int()>> tasks;
    };
    // Runs once, on the first spawn; initialising a function-local static is thread-safe, so
    // concurrent first callers share one thread.
    static Spawner *const s_spawner = [] {
        auto *spawner = new Spawner; // never destroyed: its thread may still run at exit
        std::thread([spawner] {
            // Takes one task at a time, so spawns run in the order they were queued.
            for (;;) {
                std::packaged_task<int()> task;
                {
                    std::unique_lock lock(spawner->mutex);
                    spawner->wake.wait(lock, [spawner] { return !spawner->tasks.empty(); });
                    task = std::move(spawner->tasks.front());
                    spawner->tasks.pop_front();
                }
                // Runs outside the lock, so other threads can queue spawns while this one is under
                // way.
                task();
            }
        }).detach();
        return spawner;
    }();
    // The callback may refer to the caller's locals because the caller does not return until
    // done.get() has its result.
    std::packaged_task<int()> task(spawn);
    std::future<int> done = task.get_future();
    {
        std::lock_guard lock(s_spawner->mutex);
        s_spawner->tasks.push_back(std::move(task));
    }
    s_spawner->wake.notify_one();
    // Returns posix_spawn's result, 0 on success or an error number.
    return done.get();
}

} // namespace

// One outstanding request: the reader appends the frames carrying its id and wakes the waiter.
struct HelperBackend::Call
{
    std::condition_variable wake;
    std::deque<QByteArray> frames; // status reports, then the reply
};

// One helper process for one device handle. Its pending calls, failure code and socket are shared
// by the calling threads and the reader thread.
struct HelperBackend::Helper
{
    DeviceHandle device = 0;
    QByteArray udid;
    // Lets only one thread start the process. A start that failed also counts as done, so the
    // failure stays and later calls fail fast.
    std::once_flag started;
    // -1 until started; end() kills only a positive pid.
    pid_t pid = -1;
    // The parent's end of the socket pair; the child sees its end as descriptor 3.
    int fd = -1;
    std::thread reader;
    // request() pre-increments it, so call ids start at 1 and never repeat within one helper.
    std::atomic<quint64> lastCall{0};
    // Keeps frames written by concurrent calls from interleaving on the socket.
    std::mutex writeMutex;

    std::mutex mutex; // what follows
    std::map<quint64, std::shared_ptr<Call>> pending;
    int failure = 0; // once set, the code of every call

    // Runs when the last shared_ptr goes. The map entry, routes, callers inside call() and the
    // reader thread's own copy each hold one.
    ~Helper()
    {
        if (reader.joinable()) {
            // The reader holds the helper too: when it lets go last, it is
            // the one running this.
            if (reader.get_id() == std::this_thread::get_id())
                reader.detach();
            else
                reader.join();
        }
        // Closed only after the reader was joined or detached, so a joined reader never reads a
        // closed descriptor.
        if (fd >= 0)
            ::close(fd);
    }

    // The first code wins: fail(kBackendNotAnswering) followed by fail(kBackendNoDevice) keeps
    // kBackendNotAnswering. Every waiter is woken to see it.
    void fail(int code)
    {
        std::lock_guard lock(mutex);
        if (failure == 0)
            failure = code;
        for (auto &[id, call] : pending)
            call->wake.notify_all();
    }

    // Ends the process (if it runs) and wakes the reader.
    void end(int code)
    {
        // Records the failure first, so a waiter woken by the shutdown below finds a code rather
        // than waiting again.
        fail(code);
        if (pid > 0)
            ::kill(pid, SIGKILL);
        // Shutting the socket down makes the reader's blocked read return, which ends its loop.
        if (fd >= 0)
            ::shutdown(fd, SHUT_RDWR);
    }

    // Reads frames until end of stream or a frame that cannot be parsed. A Request frame from the
    // helper ends the loop too, since only the parent sends requests.
    static void readLoop(const std::shared_ptr<Helper> &self)
    {
        int code = kBackendBadReply; // a helper that ends by itself crashed
        for (;;) {
            std::optional<QByteArray> payload = helper::readFrame(self->fd);
            if (!payload)
                break;
            const FrameReader header(*payload);
            if (!header.ok() || header.kind() == Kind::Request)
                break;
            std::lock_guard lock(self->mutex);
            // Frames whose caller already gave up (timeout, failure) find no pending entry and are
            // dropped.
            if (const auto it = self->pending.find(header.call()); it != self->pending.end()) {
                it->second->frames.push_back(std::move(*payload));
                it->second->wake.notify_all();
            }
        }
        // A failure set before the loop ended means this side ended the helper (end, stopHelper),
        // so only an unexpected end is logged.
        bool ours = false;
        {
            std::lock_guard lock(self->mutex);
            ours = self->failure != 0;
        }
        // Sets kBackendBadReply only when no failure was recorded, wakes all waiters and kills the
        // process if it still runs.
        self->end(code);
        int status = 0;
        // Reaps the child, retrying on EINTR, so no zombie is left.
        while (::waitpid(self->pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (!ours && WIFSIGNALED(status))
            printDeviceLine("* The device helper ended with signal %d\n", WTERMSIG(status));
        else if (!ours)
            printDeviceLine("* The device helper ended (%d)\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }

    // 0, or the code of why the process could not be started.
    int start(long memoryMb)
    {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            return kBackendUnsupported;
        const QByteArray path = helperExecutable();
        const QByteArray fdText = QByteArray::number(kHelperFd);
        const QByteArray parent = QByteArray::number(qint64(::getpid()));
        const QByteArray memory = QByteArray::number(qint64(memoryMb));
        std::vector<char *> argv;
        // The helper gets its socket descriptor, the phone's UDID, this process's pid and its
        // memory limit in megabytes.
        const QByteArray args[] = {path,         "--fd",  fdText,       "--udid",   udid,
                                   "--parent",   parent,  "--memory-mb", memory};
        for (const QByteArray &arg : args)
            argv.push_back(const_cast<char *>(arg.constData()));
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // dup2 clears close-on-exec on the copy (also when the numbers match).
        posix_spawn_file_actions_adddup2(&actions, pair[1], kHelperFd);
        pid_t child = -1;
        // Spawned on the lasting thread, for the reason given above spawnFromLastingThread.
        const int error = spawnFromLastingThread(
            [&] { return posix_spawn(&child, path.constData(), &actions, nullptr, argv.data(), environ); });
        posix_spawn_file_actions_destroy(&actions);
        ::close(pair[1]);
        // posix_spawn returns an error number rather than setting errno, hence strerror(error).
        if (error != 0) {
            ::close(pair[0]);
            printDeviceLine("* The device helper could not be started (%s)\n", std::strerror(error));
            return kBackendUnsupported;
        }
        pid = child;
        fd = pair[0];
        return kBackendOk;
    }
};

// A handle of ours and what it names in the helper. A file's parent is its
// connection's number in the helper.
struct HelperBackend::Route
{
    // Keeps the helper alive as long as any handle still names it.
    std::shared_ptr<Helper> helper;
    quint64 remote = 0;
    // For a file, the helper's number of the connection it was opened on; 0 for sockets and
    // connections.
    quint64 parent = 0;
};

// A directory listing or file info, fetched whole in one call; next is the index of the next entry
// handed out. File info entries alternate key and value.
struct HelperBackend::Listing
{
    AfcConnection connection = 0; // 0 for a file info
    QList<QByteArray> entries;
    qsizetype next = 0;
};

// The in-process backend here supplies device events, daemonPairs and error texts; the device
// calls themselves go to helpers.
HelperBackend::HelperBackend() : m_events(std::make_unique<ImobiledeviceBackend>()) {}

// Unsubscribing first means no event callback runs during teardown. The maps are swapped out under
// the lock and the helpers ended outside it. The swapped routes are dropped at the end of scope,
// releasing their hold on the helpers.
HelperBackend::~HelperBackend()
{
    notificationUnsubscribe();
    std::map<DeviceHandle, std::shared_ptr<Helper>> helpers;
    std::map<quint64, std::shared_ptr<Route>> routes;
    {
        std::lock_guard lock(m_mutex);
        helpers.swap(m_helpers);
        routes.swap(m_routes);
    }
    for (auto &[device, helper] : helpers)
        helper->end(kBackendNoDevice);
}

std::shared_ptr<DeviceBackend> makeHelperBackend()
{
    return std::make_shared<HelperBackend>();
}

// The bound for ordinary calls; receives add their own timeout to it, and progress calls wait at
// least kProgressTimeout.
void HelperBackend::setCallTimeout(std::chrono::milliseconds timeout)
{
    std::lock_guard lock(m_mutex);
    m_callTimeout = timeout;
}

// Read when a helper starts, so helpers already running keep their limit.
void HelperBackend::setHelperMemoryLimitMb(long megabytes)
{
    std::lock_guard lock(m_mutex);
    m_memoryMb = megabytes;
}

// Counts successful process starts over the backend's life, not the helpers alive now.
int HelperBackend::helpersStarted() const
{
    std::lock_guard lock(m_mutex);
    return m_helpersStarted;
}

// Counts helpers that started and have no failure recorded.
int HelperBackend::helpersRunning() const
{
    std::lock_guard lock(m_mutex);
    int running = 0;
    for (const auto &[device, helper] : m_helpers) {
        std::lock_guard helperLock(helper->mutex);
        running += helper->failure == 0 && helper->pid > 0 ? 1 : 0;
    }
    return running;
}

// -- Events -------------------------------------------------------------------------------

int HelperBackend::notificationSubscribe(DeviceEventCallback callback)
{
    // An empty callback is refused before anything is subscribed.
    if (!callback)
        return kBackendInvalidArgument;
    // Each event updates this backend's view of attached phones before the caller's callback sees
    // it.
    return m_events->notificationSubscribe([this, callback = std::move(callback)](const DeviceEvent &event) {
        if (event.message == DeviceMessage::Arrived) {
            std::lock_guard lock(m_mutex);
            // A repeated arrival overwrites the UDID; an empty one makes helperFor() refuse the
            // device with kBackendNoDevice.
            m_attached[event.device] = event.udid.toUtf8();
        } else if (event.message == DeviceMessage::Left) {
            // Before the layer hears of it: whatever it asks from now on finds
            // the phone gone.
            forgetDevice(event.device, kBackendNoDevice);
        }
        callback(event);
    });
}

int HelperBackend::notificationUnsubscribe()
{
    // Only kBackendInvalidArgument stops here; any other result still forgets the devices and is
    // returned.
    const int rc = m_events->notificationUnsubscribe();
    if (rc == kBackendInvalidArgument)
        return rc;
    // Handles are collected under the lock and forgotten outside it, because forgetDevice() takes
    // m_mutex itself.
    std::vector<DeviceHandle> devices;
    {
        std::lock_guard lock(m_mutex);
        for (const auto &[device, udid] : m_attached)
            devices.push_back(device);
    }
    // A new subscription announces the phones again under new handles.
    for (DeviceHandle device : devices)
        forgetDevice(device, kBackendNoDevice);
    return rc;
}

// Drops the attachment and the map's hold on the helper, then ends it outside the lock. Routes
// still naming that helper remain, but route() now answers kBackendNoDevice for them.
void HelperBackend::forgetDevice(DeviceHandle device, int code)
{
    std::shared_ptr<Helper> helper;
    {
        std::lock_guard lock(m_mutex);
        m_attached.erase(device);
        if (const auto it = m_helpers.find(device); it != m_helpers.end()) {
            helper = std::move(it->second);
            m_helpers.erase(it);
        }
    }
    if (helper)
        helper->end(code);
}

// The helper stays in m_helpers with its failure recorded, so later calls and deviceFailure()
// report the same code until the phone is announced again under a new handle.
void HelperBackend::stopHelper(const std::shared_ptr<Helper> &helper, int code)
{
    printDeviceLine("* The device stopped answering or broke its replies (%d)\n", code);
    helper->end(code);
}

// A phone that left outranks the helper's own reason. Example: a call that timed out after the
// cable was pulled returns kBackendNoDevice, not kBackendNotAnswering.
int HelperBackend::failureCode(const Helper &helper, int code) const
{
    std::lock_guard lock(m_mutex);
    return m_attached.count(helper.device) ? code : int(kBackendNoDevice);
}

// -- Calls ----------------------------------------------------------------------------------

int HelperBackend::helperFor(DeviceHandle device, std::shared_ptr<Helper> *helper)
{
    long memoryMb = 0;
    {
        std::lock_guard lock(m_mutex);
        const auto attached = m_attached.find(device);
        if (attached == m_attached.end() || attached->second.isEmpty())
            return kBackendNoDevice;
        auto &slot = m_helpers[device];
        if (!slot) {
            slot = std::make_shared<Helper>();
            slot->device = device;
            slot->udid = attached->second;
        }
        *helper = slot;
        memoryMb = m_memoryMb;
    }
    Helper &found = **helper;
    // Concurrent first calls wait here until the one start has finished.
    std::call_once(found.started, [&] {
        // A failed start records its code, so this and later calls return it from call() without
        // writing anything.
        if (const int rc = found.start(memoryMb); rc != kBackendOk) {
            found.fail(rc);
            return;
        }
        {
            std::lock_guard lock(m_mutex);
            ++m_helpersStarted;
        }
        // The thread keeps its own copy of the shared_ptr, so the Helper lives while the reader
        // runs.
        found.reader = std::thread(&Helper::readLoop, *helper);
    });
    return kBackendOk;
}

// The id set here keys the pending map and ties each reply to its request.
FrameWriter HelperBackend::request(Helper &helper, Op op)
{
    return FrameWriter(++helper.lastCall, Kind::Request, op);
}

// Sends one request and waits for its reply, passing status frames to *status on the way. reply
// must not be null. Status frames restart the deadline, and a timeout or a reply for a different
// op stops the helper.
int HelperBackend::call(const std::shared_ptr<Helper> &helper, const FrameWriter &request, Wait wait,
                        std::optional<FrameReader> *reply, const StatusCallback *status, int receiveTimeoutMs)
{
    const QByteArray frame = request.frame();
    // An empty frame means the request could not be encoded.
    if (frame.isEmpty())
        return kBackendInvalidArgument;
    const quint64 id = request.call();
    auto pending = std::make_shared<Call>();
    {
        // Checking the failure and registering the call under the same lock means fail() either
        // finds this call to wake or the call sees the failure.
        std::lock_guard lock(helper->mutex);
        if (helper->failure != 0) {
            const int code = helper->failure;
            return failureCode(*helper, code);
        }
        helper->pending.emplace(id, pending);
    }
    bool written = false;
    {
        std::lock_guard lock(helper->writeMutex);
        written = helper::writeAll(helper->fd, frame);
    }
    // A failed write ends the helper; the loop below then finds the failure and returns its code.
    if (!written)
        helper->end(kBackendBadReply);

    std::chrono::milliseconds bound;
    {
        std::lock_guard lock(m_mutex);
        bound = m_callTimeout;
    }
    // Example: with a 5 s bound, a receive with a 2000 ms timeout waits 7 s and a negative timeout
    // adds nothing; a progress call waits at least 10 minutes.
    if (wait == Wait::Progress)
        bound = std::max<std::chrono::milliseconds>(bound, kProgressTimeout);
    else if (wait == Wait::Receive)
        bound += std::chrono::milliseconds(std::max(receiveTimeoutMs, 0));

    std::unique_lock lock(helper->mutex);
    auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        if (!pending->frames.empty()) {
            FrameReader in(std::move(pending->frames.front()));
            pending->frames.pop_front();
            // A reply for another op means the helper is out of step with its requests, so nothing
            // further from it is used.
            if (in.op() != request.op()) {
                helper->pending.erase(id);
                lock.unlock();
                stopHelper(helper, kBackendBadReply);
                return failureCode(*helper, kBackendBadReply);
            }
            // The status callback runs without the helper lock, so the reader can keep queuing
            // frames meanwhile. Each report restarts the deadline.
            if (in.kind() == Kind::Status) {
                lock.unlock();
                const QVariantMap map = in.variant().toMap();
                // A status frame that failed to parse is skipped but still counts as a sign of
                // life.
                if (status && *status && in.ok())
                    (*status)(map);
                lock.lock();
                deadline = std::chrono::steady_clock::now() + bound;
                continue;
            }
            helper->pending.erase(id);
            reply->emplace(std::move(in));
            return kBackendOk;
        }
        // Frames already queued are taken before a failure is looked at, so a reply that arrived
        // just before the helper ended is still returned.
        if (helper->failure != 0) {
            helper->pending.erase(id);
            const int code = helper->failure;
            lock.unlock();
            return failureCode(*helper, code);
        }
        // Only a real timeout with nothing queued and no failure is treated as a phone not
        // answering; spurious wakeups and late frames just go round the loop again.
        if (pending->wake.wait_until(lock, deadline) == std::cv_status::timeout && pending->frames.empty()
            && helper->failure == 0) {
            helper->pending.erase(id);
            lock.unlock();
            stopHelper(helper, kBackendNotAnswering);
            return failureCode(*helper, kBackendNotAnswering);
        }
    }
}

// Reads the reply's first integer as the result, so callers read any further fields after this in
// frame order. A value that does not parse or does not fit an int stops the helper.
int HelperBackend::replyCode(const std::shared_ptr<Helper> &helper, FrameReader &reply)
{
    const qint64 code = reply.integer();
    if (!reply.ok() || code < INT_MIN || code > INT_MAX) {
        stopHelper(helper, kBackendBadReply);
        return failureCode(*helper, kBackendBadReply);
    }
    // A code the helper has no business sending for a phone it serves.
    if (code == kBackendNoDevice)
        return failureCode(*helper, kBackendNoDevice);
    return int(code);
}

// Copies the route under the lock so the caller uses it without holding m_mutex. An unknown handle
// gives kBackendInvalidArgument; a known one whose phone left gives kBackendNoDevice.
int HelperBackend::route(quint64 handle, Route *route) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_routes.find(handle);
    if (it == m_routes.end())
        return kBackendInvalidArgument;
    *route = *it->second;
    if (!m_attached.count(route->helper->device))
        return kBackendNoDevice;
    return kBackendOk;
}

// Draws from the same counter as listings, so route and listing handles never collide; the first
// handle is 1.
quint64 HelperBackend::addRoute(const std::shared_ptr<Helper> &helper, quint64 remote, quint64 parent)
{
    auto entry = std::make_shared<Route>();
    entry->helper = helper;
    entry->remote = remote;
    entry->parent = parent;
    std::lock_guard lock(m_mutex);
    const quint64 handle = ++m_lastHandle;
    m_routes.emplace(handle, std::move(entry));
    return handle;
}

// -- Connection, pairing, session -------------------------------------------------------------

int HelperBackend::simpleDeviceCall(DeviceHandle device, Op op)
{
    std::shared_ptr<Helper> helper;
    if (const int rc = helperFor(device, &helper); rc != kBackendOk)
        return rc;
    std::optional<FrameReader> reply;
    if (const int rc = call(helper, request(*helper, op), Wait::Short, &reply); rc != kBackendOk)
        return rc;
    return replyCode(helper, *reply);
}

int HelperBackend::deviceConnect(DeviceHandle device)
{
    return simpleDeviceCall(device, Op::Connect);
}

int HelperBackend::deviceDisconnect(DeviceHandle device)
{
    return simpleDeviceCall(device, Op::Disconnect);
}

int HelperBackend::deviceValidatePairing(DeviceHandle device)
{
    return simpleDeviceCall(device, Op::ValidatePairing);
}

int HelperBackend::devicePair(DeviceHandle device)
{
    return simpleDeviceCall(device, Op::Pair);
}

bool HelperBackend::daemonPairs(DeviceHandle device)
{
    // The phones are the event backend's, announced by its usbmuxd.
    return m_events->daemonPairs(device);
}

int HelperBackend::deviceIsPaired(DeviceHandle device)
{
    const int rc = simpleDeviceCall(device, Op::IsPaired);
    // Failures of the call itself say "not paired", as the library's would.
    return rc > 0 ? rc : 0;
}

int HelperBackend::deviceStartSession(DeviceHandle device)
{
    return simpleDeviceCall(device, Op::StartSession);
}

int HelperBackend::deviceStopSession(DeviceHandle device)
{
    return simpleDeviceCall(device, Op::StopSession);
}

namespace {

// The phone's words of a refusal as they crossed from the helper: text
// "Error" and "ErrorDescription" only, bounded.
QVariantMap refusalTexts(const QVariant &words)
{
    QVariantMap texts;
    const QVariantMap map = words.toMap();
    for (const char *key : {"Error", "ErrorDescription"}) {
        const QVariant value = map.value(QLatin1String(key));
        if (value.metaType().id() == QMetaType::QString)
            texts.insert(QLatin1String(key), value.toString().left(4096));
    }
    return texts;
}

} // namespace

// -- Services ----------------------------------------------------------------------------------

int HelperBackend::startService(DeviceHandle device, Op op, const QString &name, ServiceSocket *socket,
                                QVariantMap *refusal)
{
    if (refusal)
        refusal->clear();
    if (!socket)
        return kBackendInvalidArgument;
    *socket = 0;
    std::shared_ptr<Helper> helper;
    if (const int rc = helperFor(device, &helper); rc != kBackendOk)
        return rc;
    std::optional<FrameReader> reply;
    if (const int rc = call(helper, request(*helper, op).text(name), Wait::Short, &reply); rc != kBackendOk)
        return rc;
    const int rc = replyCode(helper, *reply);
    // The reply carries the code, the helper's socket number and, for house arrest, the refusal
    // words, read in that order.
    const qint64 remote = reply->integer();
    // House arrest's replies end with the phone's words of a refusal.
    const QVariant words = op == Op::StartService ? QVariant() : reply->variant();
    if (rc != kBackendOk) {
        // The words are kept only when the whole reply parsed.
        if (refusal && reply->ok())
            *refusal = refusalTexts(words);
        return rc;
    }
    // A success without a positive socket number cannot be used, so it counts as a broken reply.
    if (!reply->ok() || remote <= 0) {
        stopHelper(helper, kBackendBadReply);
        return failureCode(*helper, kBackendBadReply);
    }
    const quint64 handle = addRoute(helper, quint64(remote));
    // ServiceSocket is an int, so a handle above INT_MAX cannot be returned to the caller.
    if (handle > quint64(INT_MAX))
        return kBackendUnsupported;
    *socket = ServiceSocket(handle);
    return kBackendOk;
}

int HelperBackend::deviceStartService(DeviceHandle device, const QString &serviceName, ServiceSocket *socket)
{
    return startService(device, Op::StartService, serviceName, socket);
}

int HelperBackend::deviceStartHouseArrestService(DeviceHandle device, const QString &bundleId, ServiceSocket *socket,
                                                 QVariantMap *refusal)
{
    return startService(device, Op::StartHouseArrest, bundleId, socket, refusal);
}

int HelperBackend::deviceStartHouseArrestDocuments(DeviceHandle device, const QString &bundleId,
                                                   ServiceSocket *socket, QVariantMap *refusal)
{
    return startService(device, Op::StartHouseArrestDocuments, bundleId, socket, refusal);
}

// The handle is removed before the helper is asked, so it is gone even if that call fails; the
// result is not used.
void HelperBackend::serviceClose(ServiceSocket socket)
{
    std::shared_ptr<Route> found;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_routes.find(quint64(socket));
        if (it == m_routes.end())
            return;
        found = std::move(it->second);
        m_routes.erase(it);
    }
    std::optional<FrameReader> reply;
    call(found->helper, request(*found->helper, Op::ServiceClose).integer(qint64(found->remote)), Wait::Short,
         &reply);
}

// The handle is checked before the arguments. At most 64 MiB go per call: a 100 MiB send returns
// 64 MiB, and the caller sends the rest. A helper claiming more than the chunk counts as a broken
// reply.
qint64 HelperBackend::serviceSend(ServiceSocket socket, const char *data, qint64 size)
{
    Route found;
    if (const int rc = route(quint64(socket), &found); rc != kBackendOk)
        return rc;
    if (!data || size < 0)
        return kBackendInvalidArgument;
    // One frame at most: the rest goes with the caller's next send.
    const qint64 chunk = std::min<qint64>(size, kMaxReadBytes);
    std::optional<FrameReader> reply;
    const FrameWriter out =
        request(*found.helper, Op::ServiceSend).integer(qint64(found.remote)).bytes(QByteArray(data, chunk));
    if (const int rc = call(found.helper, out, Wait::Short, &reply); rc != kBackendOk)
        return rc;
    const qint64 sent = reply->integer();
    if (!reply->ok() || sent > chunk) {
        stopHelper(found.helper, kBackendBadReply);
        return failureCode(*found.helper, kBackendBadReply);
    }
    return sent;
}

// Asks the helper for at most 16 MiB and waits the receive timeout on top of the call bound. A
// positive count must equal the bytes carried, and the bytes copied never exceed asked, which is
// at most size.
qint64 HelperBackend::serviceReceive(ServiceSocket socket, char *buffer, qint64 size, int timeoutMs)
{
    Route found;
    if (const int rc = route(quint64(socket), &found); rc != kBackendOk)
        return rc;
    if (!buffer || size < 0)
        return kBackendInvalidArgument;
    const qint64 asked = std::min(size, kMaxReceiveBytes);
    std::optional<FrameReader> reply;
    const FrameWriter out =
        request(*found.helper, Op::ServiceReceive).integer(qint64(found.remote)).integer(asked).integer(timeoutMs);
    if (const int rc = call(found.helper, out, Wait::Receive, &reply, nullptr, timeoutMs); rc != kBackendOk)
        return rc;
    const qint64 rc = reply->integer();
    const QByteArray data = reply->bytes();
    if (!reply->ok() || data.size() > asked || (rc > 0 && rc != data.size())) {
        stopHelper(found.helper, kBackendBadReply);
        return failureCode(*found.helper, kBackendBadReply);
    }
    if (rc == kBackendNoDevice)
        return failureCode(*found.helper, kBackendNoDevice);
    std::memcpy(buffer, data.constData(), size_t(data.size()));
    return rc;
}

// -- Apps -----------------------------------------------------------------------------------------

int HelperBackend::deviceLookupApplications(DeviceHandle device, const QVariantMap &options, QVariantMap *result)
{
    // The full lookup is held to kMaxApps.
    return deviceLookupApplicationsUpTo(device, options, kMaxApps, result, nullptr);
}

// The helper is asked for at most min(limit, kMaxApps) apps. It must send no more than limit and
// report a total no smaller than what it sent. Example: a phone listing 300 apps with limit 100
// gives 100 apps and *total 300. *result is filled only on success.
int HelperBackend::deviceLookupApplicationsUpTo(DeviceHandle device, const QVariantMap &options, qsizetype limit,
                                                QVariantMap *result, qsizetype *total)
{
    if (total)
        *total = 0;
    if (!result || limit < 0)
        return kBackendInvalidArgument;
    result->clear();
    std::shared_ptr<Helper> helper;
    if (const int rc = helperFor(device, &helper); rc != kBackendOk)
        return rc;
    std::optional<FrameReader> reply;
    const FrameWriter out =
        request(*helper, Op::LookupApplications).variant(options).integer(std::min(limit, kMaxApps));
    if (const int rc = call(helper, out, Wait::Short, &reply); rc != kBackendOk)
        return rc;
    const int rc = replyCode(helper, *reply);
    const QVariant apps = reply->variant();
    const qint64 listed = reply->integer();
    if (!reply->ok() || apps.toMap().size() > limit || listed < apps.toMap().size()) {
        stopHelper(helper, kBackendBadReply);
        return failureCode(*helper, kBackendBadReply);
    }
    if (rc == kBackendOk) {
        *result = apps.toMap();
        if (total)
            *total = qsizetype(listed);
    }
    return rc;
}

// Shared by the install-proxy calls: the text is a package path or bundle id, options follow only
// when given, and the wait runs from the last progress report.
int HelperBackend::proxyCall(ServiceSocket socket, Op op, const QString &text, const QVariantMap *options,
                             const StatusCallback &status)
{
    Route found;
    if (const int rc = route(quint64(socket), &found); rc != kBackendOk)
        return rc;
    FrameWriter out = request(*found.helper, op);
    out.integer(qint64(found.remote)).text(text);
    if (options)
        out.variant(*options);
    std::optional<FrameReader> reply;
    if (const int rc = call(found.helper, out, Wait::Progress, &reply, &status); rc != kBackendOk)
        return rc;
    return replyCode(found.helper, *reply);
}

// Goes over the file-service socket, but takes the same progress path as the proxy calls.
int HelperBackend::deviceTransferApplication(ServiceSocket afcSocket, const QString &packagePath,
                                             const StatusCallback &status)
{
    return proxyCall(afcSocket, Op::TransferApplication, packagePath, nullptr, status);
}

int HelperBackend::deviceInstallApplication(ServiceSocket proxySocket, const QString &packagePath,
                                            const QVariantMap &options, const StatusCallback &status)
{
    return proxyCall(proxySocket, Op::InstallApplication, packagePath, &options, status);
}

int HelperBackend::deviceUninstallApplication(ServiceSocket proxySocket, const QString &bundleId,
                                              const StatusCallback &status)
{
    return proxyCall(proxySocket, Op::UninstallApplication, bundleId, nullptr, status);
}

int HelperBackend::deviceArchiveApplication(ServiceSocket proxySocket, const QString &bundleId,
                                            const QVariantMap &options, const StatusCallback &status)
{
    return proxyCall(proxySocket, Op::ArchiveApplication, bundleId, &options, status);
}

int HelperBackend::deviceRemoveApplicationArchive(ServiceSocket proxySocket, const QString &bundleId,
                                                  const StatusCallback &status)
{
    return proxyCall(proxySocket, Op::RemoveApplicationArchive, bundleId, nullptr, status);
}

// -- Values -----------------------------------------------------------------------------------------

std::optional<QVariant> HelperBackend::deviceCopyValue(DeviceHandle device, const QString &domain,
                                                       const QString &key)
{
    std::shared_ptr<Helper> helper;
    if (helperFor(device, &helper) != kBackendOk)
        return std::nullopt;
    std::optional<FrameReader> reply;
    if (call(helper, request(*helper, Op::CopyValue).text(domain).text(key), Wait::Short, &reply) != kBackendOk)
        return std::nullopt;
    // The reply carries a found flag, the value and the library's code, read in that order.
    const qint64 found = reply->integer();
    QVariant value = reply->variant();
    const qint64 why = reply->integer();
    // A value the library could not read off the connection (its length, its
    // property list, the connection itself) leaves the lockdown conversation
    // out of step: nothing later on it could be trusted.
    if (!reply->ok() || isUnreadableReply(int(why))) {
        stopHelper(helper, kBackendBadReply);
        return std::nullopt;
    }
    // Only found == 1 with a valid value counts as a value.
    if (found != 1 || !value.isValid())
        return std::nullopt;
    return value;
}

// -- File service -------------------------------------------------------------------------------------

int HelperBackend::afcConnectionOpen(ServiceSocket socket, AfcConnection *connection)
{
    if (!connection)
        return kBackendInvalidArgument;
    *connection = 0;
    Route found;
    if (const int rc = route(quint64(socket), &found); rc != kBackendOk)
        return rc;
    std::optional<FrameReader> reply;
    if (const int rc = call(found.helper, request(*found.helper, Op::AfcOpen).integer(qint64(found.remote)),
                            Wait::Short, &reply);
        rc != kBackendOk)
        return rc;
    const int rc = replyCode(found.helper, *reply);
    const qint64 remote = reply->integer();
    if (rc != kBackendOk)
        return rc;
    if (!reply->ok() || remote <= 0) {
        stopHelper(found.helper, kBackendBadReply);
        return failureCode(*found.helper, kBackendBadReply);
    }
    *connection = addRoute(found.helper, quint64(remote));
    return kBackendOk;
}

// The route is removed before the helper is asked, so the handle is dead whatever the outcome.
int HelperBackend::afcConnectionClose(AfcConnection connection)
{
    std::shared_ptr<Route> found;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_routes.find(connection);
        if (it == m_routes.end())
            return kBackendInvalidArgument;
        found = std::move(it->second);
        m_routes.erase(it);
    }
    std::optional<FrameReader> reply;
    if (const int rc = call(found->helper, request(*found->helper, Op::AfcClose).integer(qint64(found->remote)),
                            Wait::Short, &reply);
        rc != kBackendOk)
        return rc == kBackendNoDevice ? int(kBackendOk) : rc; // a phone that left closed it with itself
    return replyCode(found->helper, *reply);
}

// Fetches a directory listing or file info whole and stores it under a local handle. Reads and
// closes then never go to the helper.
int HelperBackend::listing(AfcConnection connection, const QByteArray &path, Op op, quint64 *handle)
{
    if (!handle)
        return kBackendInvalidArgument;
    *handle = 0;
    Route found;
    if (const int rc = route(connection, &found); rc != kBackendOk)
        return rc;
    std::optional<FrameReader> reply;
    if (const int rc = call(found.helper, request(*found.helper, op).integer(qint64(found.remote)).bytes(path),
                            Wait::Short, &reply);
        rc != kBackendOk)
        return rc;
    const int rc = replyCode(found.helper, *reply);
    const qint64 count = reply->integer();
    auto entries = std::make_shared<Listing>();
    // A directory remembers its connection so reads and closes can check it; file info uses 0,
    // which keeps the two kinds of handle from being mixed.
    entries->connection = op == Op::AfcList ? connection : 0;
    // Each entry costs at least its length field, so a count beyond the
    // frame's bytes fails at the first missing one.
    for (qint64 i = 0; reply->ok() && i < count; ++i)
        entries->entries.append(reply->bytes());
    // A negative count, or an odd count for key-value info, is a broken reply even if every entry
    // parsed.
    if (!reply->ok() || count < 0 || (op == Op::AfcInfo && count % 2 != 0)) {
        stopHelper(found.helper, kBackendBadReply);
        return failureCode(*found.helper, kBackendBadReply);
    }
    if (rc != kBackendOk)
        return rc;
    std::lock_guard lock(m_mutex);
    *handle = ++m_lastHandle;
    m_listings.emplace(*handle, std::move(entries));
    return kBackendOk;
}

int HelperBackend::afcDirectoryOpen(AfcConnection connection, const QByteArray &path, AfcDirectory *directory)
{
    return listing(connection, path, Op::AfcList, directory);
}

// Past the last entry the name comes back empty with kBackendOk, which ends the listing.
int HelperBackend::afcDirectoryRead(AfcConnection connection, AfcDirectory directory, QByteArray *name)
{
    if (!name)
        return kBackendInvalidArgument;
    name->clear();
    std::lock_guard lock(m_mutex);
    const auto it = m_listings.find(directory);
    if (it == m_listings.end() || it->second->connection != connection)
        return kBackendInvalidArgument;
    Listing &entries = *it->second;
    if (entries.next < entries.entries.size())
        *name = entries.entries.at(entries.next++);
    return kBackendOk;
}

// Local only; the helper kept nothing open for a listing.
int HelperBackend::afcDirectoryClose(AfcConnection connection, AfcDirectory directory)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_listings.find(directory);
    if (it == m_listings.end() || it->second->connection != connection)
        return kBackendInvalidArgument;
    m_listings.erase(it);
    return kBackendOk;
}

int HelperBackend::afcFileInfoOpen(AfcConnection connection, const QByteArray &path, AfcFileInfo *info)
{
    return listing(connection, path, Op::AfcInfo, info);
}

// Hands out entries in pairs; with an odd leftover or none left, the key comes back empty, which
// ends the reading. Example: 4 entries give two pairs, then an empty key.
int HelperBackend::afcKeyValueRead(AfcFileInfo info, QByteArray *key, QByteArray *value)
{
    if (!key || !value)
        return kBackendInvalidArgument;
    key->clear();
    value->clear();
    std::lock_guard lock(m_mutex);
    const auto it = m_listings.find(info);
    if (it == m_listings.end() || it->second->connection != 0)
        return kBackendInvalidArgument;
    Listing &entries = *it->second;
    if (entries.next + 1 < entries.entries.size()) {
        *key = entries.entries.at(entries.next++);
        *value = entries.entries.at(entries.next++);
    }
    return kBackendOk;
}

int HelperBackend::afcKeyValueClose(AfcFileInfo info)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_listings.find(info);
    if (it == m_listings.end() || it->second->connection != 0)
        return kBackendInvalidArgument;
    m_listings.erase(it);
    return kBackendOk;
}

// The file's route keeps the connection's helper number as its parent, which is how later calls
// check that file and connection belong together.
int HelperBackend::afcFileRefOpen(AfcConnection connection, const QByteArray &path, AfcMode mode, AfcFileRef *file)
{
    if (!file)
        return kBackendInvalidArgument;
    *file = 0;
    Route found;
    if (const int rc = route(connection, &found); rc != kBackendOk)
        return rc;
    std::optional<FrameReader> reply;
    const FrameWriter out =
        request(*found.helper, Op::FileOpen).integer(qint64(found.remote)).bytes(path).integer(qint64(mode));
    if (const int rc = call(found.helper, out, Wait::Short, &reply); rc != kBackendOk)
        return rc;
    const int rc = replyCode(found.helper, *reply);
    const qint64 remote = reply->integer();
    if (rc != kBackendOk)
        return rc;
    if (!reply->ok() || remote <= 0) {
        stopHelper(found.helper, kBackendBadReply);
        return failureCode(*found.helper, kBackendBadReply);
    }
    *file = addRoute(found.helper, quint64(remote), found.remote);
    return kBackendOk;
}

// *length is clamped to 64 MiB and zeroed before any check can fail. The file must belong to the
// given connection on the same helper. A reply larger than asked stops the helper; bytes are
// copied only on success.
int HelperBackend::afcFileRefRead(AfcConnection connection, AfcFileRef file, char *buffer, quint32 *length)
{
    if (!buffer || !length)
        return kBackendInvalidArgument;
    const quint32 asked = std::min(*length, kMaxReadBytes);
    *length = 0;
    Route conn;
    Route found;
    if (const int rc = route(connection, &conn); rc != kBackendOk)
        return rc;
    if (const int rc = route(file, &found); rc != kBackendOk)
        return rc;
    if (found.parent != conn.remote || found.helper != conn.helper)
        return kBackendInvalidArgument;
    std::optional<FrameReader> reply;
    const FrameWriter out = request(*found.helper, Op::FileRead)
                                .integer(qint64(found.parent))
                                .integer(qint64(found.remote))
                                .integer(asked);
    if (const int rc = call(found.helper, out, Wait::Short, &reply); rc != kBackendOk)
        return rc;
    const int rc = replyCode(found.helper, *reply);
    const QByteArray data = reply->bytes();
    if (!reply->ok() || data.size() > qsizetype(asked)) {
        stopHelper(found.helper, kBackendBadReply);
        return failureCode(*found.helper, kBackendBadReply);
    }
    if (rc != kBackendOk)
        return rc;
    std::memcpy(buffer, data.constData(), size_t(data.size()));
    *length = quint32(data.size());
    return kBackendOk;
}

// Writes in frames of at most 64 MiB, in order. Example: 100 MiB goes as 64 MiB then 36 MiB; if
// the helper writes only 10 MiB of the first, the call returns with *written 10 MiB. A length of 0
// still sends one empty frame.
int HelperBackend::afcFileRefWrite(AfcConnection connection, AfcFileRef file, const char *data, quint32 length,
                                   quint32 *written)
{
    if (written)
        *written = 0;
    if (!data && length > 0)
        return kBackendInvalidArgument;
    Route conn;
    Route found;
    if (const int rc = route(connection, &conn); rc != kBackendOk)
        return rc;
    if (const int rc = route(file, &found); rc != kBackendOk)
        return rc;
    if (found.parent != conn.remote || found.helper != conn.helper)
        return kBackendInvalidArgument;
    // Large writes go in frames of a bounded size, in order.
    quint32 done = 0;
    while (done < length || length == 0) {
        const quint32 chunk = std::min(length - done, kMaxReadBytes);
        std::optional<FrameReader> reply;
        const FrameWriter out = request(*found.helper, Op::FileWrite)
                                    .integer(qint64(found.parent))
                                    .integer(qint64(found.remote))
                                    .bytes(QByteArray(data + done, qsizetype(chunk)));
        if (const int rc = call(found.helper, out, Wait::Short, &reply); rc != kBackendOk)
            return rc;
        const int rc = replyCode(found.helper, *reply);
        const qint64 wrote = reply->integer();
        if (!reply->ok() || wrote < 0 || wrote > chunk) {
            stopHelper(found.helper, kBackendBadReply);
            return failureCode(*found.helper, kBackendBadReply);
        }
        done += quint32(wrote);
        if (written)
            *written = done;
        // Stops at the first error, after the single frame for a length of 0, or at a short write,
        // so *written is what actually reached the phone.
        if (rc != kBackendOk || length == 0 || wrote < chunk)
            return rc;
    }
    return kBackendOk;
}

// The file and connection are matched and the file's route removed under one lock, before the
// helper is asked.
int HelperBackend::afcFileRefClose(AfcConnection connection, AfcFileRef file)
{
    std::shared_ptr<Route> found;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_routes.find(file);
        const auto conn = m_routes.find(connection);
        if (it == m_routes.end() || conn == m_routes.end() || it->second->parent != conn->second->remote
            || it->second->helper != conn->second->helper)
            return kBackendInvalidArgument;
        found = std::move(it->second);
        m_routes.erase(it);
    }
    std::optional<FrameReader> reply;
    const FrameWriter out =
        request(*found->helper, Op::FileClose).integer(qint64(found->parent)).integer(qint64(found->remote));
    if (const int rc = call(found->helper, out, Wait::Short, &reply); rc != kBackendOk)
        return rc;
    return replyCode(found->helper, *reply);
}

// For path operations on a connection: one path, or two for a rename.
int HelperBackend::pathCall(AfcConnection connection, Op op, const QByteArray &first, const QByteArray *second)
{
    Route found;
    if (const int rc = route(connection, &found); rc != kBackendOk)
        return rc;
    FrameWriter out = request(*found.helper, op);
    out.integer(qint64(found.remote)).bytes(first);
    if (second)
        out.bytes(*second);
    std::optional<FrameReader> reply;
    if (const int rc = call(found.helper, out, Wait::Short, &reply); rc != kBackendOk)
        return rc;
    return replyCode(found.helper, *reply);
}

int HelperBackend::afcRemovePath(AfcConnection connection, const QByteArray &path)
{
    return pathCall(connection, Op::RemovePath, path, nullptr);
}

int HelperBackend::afcRenamePath(AfcConnection connection, const QByteArray &from, const QByteArray &to)
{
    return pathCall(connection, Op::RenamePath, from, &to);
}

// -- What this backend does not have ------------------------------------------------------------------

AtHostConnection HelperBackend::atHostConnectionCreateWithLibrary(const QString &, const QString &)
{
    return 0;
}

std::optional<QVariantMap> HelperBackend::atHostConnectionReadMessage(AtHostConnection)
{
    return std::nullopt;
}

void HelperBackend::atHostConnectionDestroy(AtHostConnection) {}

QString HelperBackend::errorText(int code) const
{
    return m_events->errorText(code);
}

// A phone not attached gives kBackendNoDevice; one with no helper yet gives 0; otherwise it is the
// helper's recorded failure, which stays once set.
int HelperBackend::deviceFailure(DeviceHandle device) const
{
    std::shared_ptr<Helper> helper;
    {
        std::lock_guard lock(m_mutex);
        if (!m_attached.count(device))
            return kBackendNoDevice;
        const auto it = m_helpers.find(device);
        if (it == m_helpers.end())
            return kBackendOk;
        helper = it->second;
    }
    std::lock_guard lock(helper->mutex);
    return helper->failure;
}

// Asks each helper how many pair records it made and sums them; failed calls and negative counts
// add 0. The helper list is copied under the lock and asked outside it.
int HelperBackend::pairRecordsMade()
{
    std::vector<std::shared_ptr<Helper>> helpers;
    {
        std::lock_guard lock(m_mutex);
        for (const auto &[device, helper] : m_helpers)
            helpers.push_back(helper);
    }
    int made = 0;
    for (const auto &helper : helpers) {
        std::optional<FrameReader> reply;
        if (call(helper, request(*helper, Op::PairRecordsMade), Wait::Short, &reply) == kBackendOk)
            made += int(std::max<qint64>(reply->integer(), 0));
    }
    return made;
}

} // namespace amd
