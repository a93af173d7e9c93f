/*
 * Tests ImobiledeviceBackend's device notifications and calls in three settings: no daemon at all,
 * a daemon whose socket appears only after subscribing, and a StandInUsbmuxd listening on a
 * private socket. A process-wide object built before any test runs points libusbmuxd at a fresh
 * temporary directory, so every backend in the process uses that path. EventLog gathers what a
 * subscription delivers, lets a test wait for a count until a deadline, and counts deliveries made
 * after close(). The late-daemon check runs this binary again as a child under unshare(1), where a
 * disabled test mounts an empty tmpfs on /var/run before starting a daemon there.
 */
#include "tests/support/eventwait.h"
#include "device/imobiledevice/imobiledevicebackend.h"

#include "standinusbmuxd.h"

#include <gtest/gtest.h>

#include <libimobiledevice/libimobiledevice.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

using namespace amd;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// libusbmuxd ends its event thread by cancelling it; cancelled while it
// receives a message, it loses that message's buffer (a few hundred bytes per
// unsubscribe, inside the library, out of our reach).
extern "C" const char *__lsan_default_suppressions()
{
    // LeakSanitizer reads this string at start; a "leak:" line drops every leak report whose stack
    // passes through a module matching the pattern, so the library's lost buffers do not fail the
    // run.
    return "leak:libusbmuxd-2.0.so\n";
}

namespace {

// libusbmuxd reads the daemon's address from the environment: every test of
// this process talks to a private socket, never to a daemon of the machine.
struct PrivateDaemonAddress
{
    PrivateDaemonAddress()
    {
        char pattern[] = "/tmp/ostra-mux-XXXXXX";
        // mkdtemp replaces the trailing XXXXXX in place, so each process gets its own directory
        // and parallel runs never share a socket.
        if (const char *made = ::mkdtemp(pattern))
            dir = made;
        socketPath = dir + "/usbmuxd";
        ::setenv("USBMUXD_SOCKET_ADDRESS", ("UNIX:" + socketPath).constData(), 1);
    }
    ~PrivateDaemonAddress()
    {
        ::unlink(socketPath.constData());
        ::rmdir(dir.constData());
    }
    QByteArray dir;
    QByteArray socketPath;
};

// A namespace-scope const is built before main and destroyed after it, so the variable is set
// before any backend or libusbmuxd call and the directory outlives every test.
const PrivateDaemonAddress s_daemonAddress;

// What a subscriber received, with waits that end at a deadline.
class EventLog
{
public:
    DeviceEventCallback callback()
    {
        // Runs on the library's event thread while tests read from theirs; each delivery appends
        // under the mutex and wakes waiters.
        return [this](const DeviceEvent &event) {
            std::lock_guard lock(m_mutex);
            // After close() any delivery counts as a violation, which lets a test prove that no
            // callback runs once unsubscribe has returned.
            if (m_inCallback || m_closed)
                m_violations++;
            m_inCallback = true;
            m_events.push_back(event);
            m_inCallback = false;
            m_changed.notify_all();
        };
    }

    bool waitForCount(size_t count, std::chrono::milliseconds timeout = std::chrono::milliseconds(testsupport::kEventWaitMs))
    {
        std::unique_lock lock(m_mutex);
        // The predicate form survives spurious wakeups and returns false only when the deadline
        // passes with fewer than count events recorded.
        return m_changed.wait_for(lock, timeout, [&] { return m_events.size() >= count; });
    }

    std::vector<DeviceEvent> events()
    {
        std::lock_guard lock(m_mutex);
        // Returns a copy taken under the lock, so the caller may index it while deliveries go on.
        return m_events;
    }

    // From here on a delivery is a fault.
    void close()
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }

    int violations()
    {
        std::lock_guard lock(m_mutex);
        return m_violations;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<DeviceEvent> m_events;
    bool m_inCallback = false;
    bool m_closed = false;
    int m_violations = 0;
};

template<typename F>
std::chrono::milliseconds timed(F &&call)
{
    // A steady clock is used because wall-clock changes must not shorten or stretch the measured
    // time; the result is truncated to whole milliseconds.
    const auto start = Clock::now();
    call();
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

constexpr const char *kUdidA = "00008030-000A1B2C3D4E5F60";
// Two distinct identifiers, so tests can tell two phones apart by what udidOf returns.
constexpr const char *kUdidB = "00008030-000B1B2C3D4E5F61";

} // namespace

// -- Without any daemon ----------------------------------------------------------------

TEST(ImobiledeviceWithoutDaemon, SubscriptionEndsPromptlyAndReportsNothing)
{
    // No socket file exists at the private address, so nothing listens there and libusbmuxd can
    // only keep retrying.
    ASSERT_NE(::access(s_daemonAddress.socketPath.constData(), F_OK), 0);
    auto backend = std::make_unique<ImobiledeviceBackend>();
    EventLog log;
    ASSERT_EQ(backend->notificationSubscribe(log.callback()), kBackendOk);
    // A second subscribe on the same backend is refused while the first is active.
    EXPECT_NE(backend->notificationSubscribe(log.callback()), kBackendOk) << "one subscription at a time";
    EXPECT_FALSE(log.waitForCount(1, 300ms));

    int rc = -1;
    // Unsubscribing must not wait out the library's retry loop; one second is the bound for ending
    // it.
    EXPECT_LT(timed([&] { rc = backend->notificationUnsubscribe(); }), 1000ms);
    EXPECT_EQ(rc, kBackendOk);
    EXPECT_EQ(backend->notificationUnsubscribe(), kBackendOk) << "a second unsubscribe has nothing to end";

    // Subscribed again, the destructor has to end it.
    ASSERT_EQ(backend->notificationSubscribe(log.callback()), kBackendOk);
    // The destructor ends a subscription still active, under the same bound.
    EXPECT_LT(timed([&] { backend.reset(); }), 1000ms);
    EXPECT_TRUE(log.events().empty());
}

TEST(ImobiledeviceWithoutDaemon, OnlyOneBackendHoldsTheLibrarySubscription)
{
    ImobiledeviceBackend first;
    ImobiledeviceBackend second;
    EventLog log;
    EXPECT_EQ(first.notificationSubscribe(log.callback()), kBackendOk);
    // The library holds one event subscription per process, so a second backend is refused while
    // the first holds it and accepted once it is released.
    EXPECT_EQ(second.notificationSubscribe(log.callback()), kBackendUnsupported);
    EXPECT_EQ(first.notificationUnsubscribe(), kBackendOk);
    EXPECT_EQ(second.notificationSubscribe(log.callback()), kBackendOk);
    EXPECT_EQ(second.notificationUnsubscribe(), kBackendOk);
    // An empty callback is refused as an invalid argument even though no subscription is held.
    EXPECT_EQ(first.notificationSubscribe({}), kBackendInvalidArgument);
}

// The library writes to a phone's socket with plain send(): once a backend
// exists, a write to a phone that has just gone is an error, not the end of
// the process.
TEST(ImobiledeviceWithoutDaemon, AWriteToAPhoneThatLeftIsAnErrorNotTheEnd)
{
    ImobiledeviceBackend backend;
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    ::close(fds[1]);
    const char byte = 'x';
    // Without a backend, send() to a closed peer raises SIGPIPE, whose default action ends the
    // process; the test only reaches the errno check because constructing the backend changed
    // that.
    EXPECT_EQ(::send(fds[0], &byte, 1, 0), -1);
    EXPECT_EQ(errno, EPIPE);
    ::close(fds[0]);
}

TEST(ImobiledeviceWithoutDaemon, EveryCallOnAnUnknownHandleFailsCleanly)
{
    ImobiledeviceBackend backend;
    // No daemon ever ran in this test, so handle 42 was never issued.
    const DeviceHandle device = 42;
    EXPECT_EQ(backend.deviceConnect(device), kBackendNoDevice);
    EXPECT_EQ(backend.deviceDisconnect(device), kBackendNoDevice);
    EXPECT_EQ(backend.deviceValidatePairing(device), kBackendNoDevice);
    EXPECT_EQ(backend.devicePair(device), kBackendNoDevice);
    EXPECT_EQ(backend.deviceIsPaired(device), 0);
    EXPECT_EQ(backend.deviceStartSession(device), kBackendNoDevice);
    EXPECT_EQ(backend.deviceStopSession(device), kBackendNoDevice);
    EXPECT_FALSE(backend.deviceCopyValue(device, {}, QStringLiteral("UniqueDeviceID")).has_value());

    // Out values are preset to nonzero or "stale" so each call is seen to clear them on failure,
    // not leave them as they were.
    ServiceSocket socket = 7;
    EXPECT_EQ(backend.deviceStartService(device, QStringLiteral("com.apple.afc"), &socket), kBackendNoDevice);
    EXPECT_EQ(socket, 0);
    socket = 7;
    EXPECT_EQ(backend.deviceStartHouseArrestService(device, QStringLiteral("com.example.app"), &socket),
              kBackendNoDevice);
    EXPECT_EQ(socket, 0);
    // With a null out pointer the result is invalid argument rather than no device, so arguments
    // are checked before the handle is looked up.
    EXPECT_EQ(backend.deviceStartService(device, QStringLiteral("com.apple.afc"), nullptr), kBackendInvalidArgument);
    QVariantMap apps{{QStringLiteral("stale"), 1}};
    EXPECT_EQ(backend.deviceLookupApplications(device, {}, &apps), kBackendNoDevice);
    EXPECT_TRUE(apps.isEmpty());

    const ServiceSocket unknownSocket = 3;
    backend.serviceClose(unknownSocket);
    char buffer[16] = {};
    EXPECT_LT(backend.serviceSend(unknownSocket, "ping", 4), 0);
    EXPECT_LT(backend.serviceReceive(unknownSocket, buffer, sizeof buffer, 10), 0);
    // None of the application calls may report status for a socket that was never opened.
    int statusCalls = 0;
    const StatusCallback status = [&](const QVariantMap &) { ++statusCalls; };
    EXPECT_NE(backend.deviceTransferApplication(unknownSocket, QStringLiteral("/nonexistent.ipa"), status), 0);
    EXPECT_NE(backend.deviceInstallApplication(unknownSocket, QStringLiteral("/x/app.ipa"), {}, status), 0);
    EXPECT_NE(backend.deviceUninstallApplication(unknownSocket, QStringLiteral("com.example.app"), status), 0);
    EXPECT_NE(backend.deviceArchiveApplication(unknownSocket, QStringLiteral("com.example.app"), {}, status), 0);
    EXPECT_NE(backend.deviceRemoveApplicationArchive(unknownSocket, QStringLiteral("com.example.app"), status), 0);
    EXPECT_EQ(statusCalls, 0) << "nothing ran, so nothing is reported";

    AfcConnection connection = 9;
    EXPECT_NE(backend.afcConnectionOpen(unknownSocket, &connection), 0);
    EXPECT_EQ(connection, 0u);
    const AfcConnection unknownConnection = 5;
    AfcDirectory directory = 1;
    AfcFileInfo info = 1;
    AfcFileRef file = 1;
    QByteArray name = "stale";
    QByteArray key = "stale";
    QByteArray value = "stale";
    // Preset to 16, the buffer size; a failed read must set it to 0, not leave the size in place.
    quint32 length = sizeof buffer;
    quint32 written = 3;
    EXPECT_NE(backend.afcConnectionClose(unknownConnection), 0);
    EXPECT_NE(backend.afcDirectoryOpen(unknownConnection, "/", &directory), 0);
    EXPECT_EQ(directory, 0u);
    EXPECT_NE(backend.afcDirectoryRead(unknownConnection, 1, &name), 0);
    EXPECT_TRUE(name.isEmpty());
    EXPECT_NE(backend.afcDirectoryClose(unknownConnection, 1), 0);
    EXPECT_NE(backend.afcFileInfoOpen(unknownConnection, "/", &info), 0);
    EXPECT_EQ(info, 0u);
    // afcKeyValueRead and afcKeyValueClose take only an info id, with no connection.
    EXPECT_NE(backend.afcKeyValueRead(1, &key, &value), 0);
    EXPECT_TRUE(key.isEmpty());
    EXPECT_NE(backend.afcKeyValueClose(1), 0);
    EXPECT_NE(backend.afcFileRefOpen(unknownConnection, "/a", AfcMode::Read, &file), 0);
    EXPECT_EQ(file, 0u);
    EXPECT_NE(backend.afcFileRefRead(unknownConnection, 1, buffer, &length), 0);
    EXPECT_EQ(length, 0u);
    EXPECT_NE(backend.afcFileRefWrite(unknownConnection, 1, "abc", 3, &written), 0);
    EXPECT_EQ(written, 0u);
    EXPECT_NE(backend.afcFileRefClose(unknownConnection, 1), 0);
    EXPECT_NE(backend.afcRemovePath(unknownConnection, "/a"), 0);
    EXPECT_NE(backend.afcRenamePath(unknownConnection, "/a", "/b"), 0);

    // A failed create returns 0; reading and destroying an id that was never created must fail or
    // return without effect.
    EXPECT_EQ(backend.atHostConnectionCreateWithLibrary(QStringLiteral("library"), QString::fromLatin1(kUdidA)), 0u);
    EXPECT_FALSE(backend.atHostConnectionReadMessage(1).has_value());
    backend.atHostConnectionDestroy(1);
}

// -- A daemon that starts after the application --------------------------------------------

// On Debian usbmuxd is started when a phone is plugged in, so its socket often
// appears after Ostra subscribed. libusbmuxd then waits on inotify for
// /var/run/usbmuxd (its default address only) and connects once it appears.
// The check runs in a child with a mount namespace of its own, where /var/run
// is an empty tmpfs: the machine's own daemon, if any, is never touched.

constexpr int kLateChildCannotMount = 77;

// True once some inotify descriptor of this process watches something:
// libusbmuxd's monitor is then waiting for the daemon's socket.
bool inotifyWatching()
{
    // Linux writes an "inotify wd:" line into an inotify descriptor's fdinfo for each watch, so
    // one such line shows at least one active watch.
    const QDir fds(QStringLiteral("/proc/self/fdinfo"));
    for (const QString &name : fds.entryList(QDir::Files)) {
        QFile info(fds.filePath(name));
        if (info.open(QIODevice::ReadOnly) && info.readAll().contains("inotify wd:"))
            return true;
    }
    return false;
}

// The DISABLED_ prefix keeps ordinary runs from mounting anything; only the child launched below
// runs it, with --gtest_also_run_disabled_tests.
TEST(ImobiledeviceLateDaemon, DISABLED_ChildSeesTheDaemonOnTheDefaultSocket)
{
    // Mounting needs the private mount namespace; without it the child exits with 77 and the
    // parent treats that as a skip, not a failure.
    if (::mount("none", "/var/run", "tmpfs", 0, "mode=0755") != 0)
        std::exit(kLateChildCannotMount);
    ::unsetenv("USBMUXD_SOCKET_ADDRESS");
    ImobiledeviceBackend backend;
    EventLog log;
    ASSERT_EQ(backend.notificationSubscribe(log.callback()), kBackendOk);
    // Waits until the library is watching before the daemon starts, so the socket really appears
    // after subscribing rather than before.
    ASSERT_TRUE(QTest::qWaitFor(inotifyWatching, testsupport::kEventWaitMs)) << "libusbmuxd never waited for the socket";
    EXPECT_FALSE(log.waitForCount(1, 100ms));

    StandInUsbmuxd daemon("/var/run/usbmuxd");
    ASSERT_TRUE(daemon.isListening());
    daemon.attach(1, kUdidA);
    ASSERT_TRUE(log.waitForCount(1));
    EXPECT_EQ(log.events()[0].message, DeviceMessage::Arrived);
    EXPECT_EQ(backend.udidOf(log.events()[0].device), QByteArray(kUdidA));
    EXPECT_EQ(backend.notificationUnsubscribe(), kBackendOk);
}

TEST(ImobiledeviceLateDaemon, ADaemonStartedAfterSubscribingIsSeen)
{
    // The child needs unshare(1) for its namespace; without it there is nothing to check.
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty())
        GTEST_SKIP() << "no unshare(1) to give the check a mount namespace";
    QStringList arguments;
    // Without root, --map-root-user makes the child root inside a new user namespace, which is
    // enough to mount there.
    if (::geteuid() != 0)
        arguments << QStringLiteral("--map-root-user");
    // Private propagation keeps the tmpfs from reaching the parent's mounts; the child is this
    // same binary, resolved from /proc/self/exe.
    arguments << QStringLiteral("--mount") << QStringLiteral("--propagation") << QStringLiteral("private")
              << QFile::symLinkTarget(QStringLiteral("/proc/self/exe")) << QStringLiteral("--gtest_also_run_disabled_tests")
              << QStringLiteral("--gtest_filter=ImobiledeviceLateDaemon.DISABLED_*");
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(unshare, arguments);
    // The child waits up to several event deadlines itself, so the parent allows four times the
    // usual wait.
    ASSERT_TRUE(child.waitForFinished(4 * testsupport::kEventWaitMs));
    const QByteArray output = child.readAll();
    if (child.exitCode() == kLateChildCannotMount || output.contains("unshare failed"))
        GTEST_SKIP() << "this machine gives no mount namespace: " << output.constData();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    // Requires gtest's summary for exactly one passed test, so a filter that matched nothing does
    // not count as success.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}

// -- Against the stand-in daemon ---------------------------------------------------------

class ImobiledeviceStandIn : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The daemon listens before the backend exists, so the backend's first connection finds
        // it.
        m_daemon = std::make_unique<StandInUsbmuxd>(s_daemonAddress.socketPath);
        ASSERT_TRUE(m_daemon->isListening());
        m_backend = std::make_unique<ImobiledeviceBackend>();
    }
    void TearDown() override
    {
        if (m_backend) {
            // The backend goes first, under a one-second bound, while the daemon it talks to still
            // listens; a test that reset m_backend itself skips this.
            EXPECT_LT(timed([&] { m_backend.reset(); }), 1000ms);
        }
        m_daemon.reset();
    }

    // Attaches a USB device and returns the handle its arrival carried.
    DeviceHandle plug(EventLog &log, quint32 id, const char *udid)
    {
        // The event at index before is the first one after this attach; a timeout or a non-arrival
        // there yields handle 0, which callers treat as failure.
        const size_t before = log.events().size();
        m_daemon->attach(id, udid);
        if (!log.waitForCount(before + 1))
            return 0;
        const DeviceEvent event = log.events().at(before);
        return event.message == DeviceMessage::Arrived ? event.device : 0;
    }

    std::unique_ptr<StandInUsbmuxd> m_daemon;
    std::unique_ptr<ImobiledeviceBackend> m_backend;
};

// The stand-in's messages reach libimobiledevice as what they claim to be, so
// that the backend's filtering below is tested against real input.
TEST_F(ImobiledeviceStandIn, LibrarySeesUsbAndNetworkArrivals)
{
    struct Seen
    {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::pair<int, int>> events; // event, connection type
    } seen;
    // A lambda without captures converts to the plain function pointer the C API expects; Seen
    // reaches it through the data pointer.
    const auto record = [](const idevice_event_t *event, void *data) {
        auto *target = static_cast<Seen *>(data);
        std::lock_guard lock(target->mutex);
        target->events.emplace_back(event->event, event->conn_type);
        target->changed.notify_all();
    };
    ASSERT_EQ(idevice_event_subscribe(record, &seen), IDEVICE_E_SUCCESS);
    // Attaching only once the library listens makes all three changes arrive as notifications, in
    // the order sent.
    ASSERT_TRUE(m_daemon->waitForListeners(1, 5s));
    // The last argument chooses USB (true) or network (false), as the connection types expected
    // below show.
    m_daemon->attach(1, kUdidA, true);
    m_daemon->attach(2, kUdidA, false);
    m_daemon->detach(2);
    {
        std::unique_lock lock(seen.mutex);
        EXPECT_TRUE(seen.changed.wait_for(lock, 5s, [&] { return seen.events.size() >= 3; }));
    }
    // The wait's lock is released first; the vector is then read under the mutex, with no further
    // events expected.
    idevice_event_unsubscribe();
    std::lock_guard lock(seen.mutex);
    ASSERT_GE(seen.events.size(), 3u);
    EXPECT_EQ(seen.events[0], std::make_pair(int(IDEVICE_DEVICE_ADD), int(CONNECTION_USBMUXD)));
    EXPECT_EQ(seen.events[1], std::make_pair(int(IDEVICE_DEVICE_ADD), int(CONNECTION_NETWORK)));
    EXPECT_EQ(seen.events[2], std::make_pair(int(IDEVICE_DEVICE_REMOVE), int(CONNECTION_NETWORK)));
}

TEST_F(ImobiledeviceStandIn, ArrivalAndRemovalCarryOneHandleAndNetworkEventsAreDropped)
{
    EventLog log;
    ASSERT_EQ(m_backend->notificationSubscribe(log.callback()), kBackendOk);

    const DeviceHandle first = plug(log, 1, kUdidA);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(m_backend->udidOf(first), QByteArray(kUdidA));

    // The phone's network twin comes and goes, a network-only phone comes;
    // the daemon's messages arrive in order, so once the next USB arrival is
    // through, all of them have been handled.
    m_daemon->attach(2, kUdidA, false);
    m_daemon->detach(2);
    m_daemon->attach(3, kUdidB, false);
    const DeviceHandle second = plug(log, 4, "00008030-000C1B2C3D4E5F62");
    ASSERT_NE(second, 0u);
    // Only the two USB arrivals were delivered; the network messages produced nothing.
    EXPECT_EQ(log.events().size(), 2u) << "no event for a network connection";
    EXPECT_EQ(m_backend->udidOf(first), QByteArray(kUdidA)) << "the twin's removal is not the phone's";

    m_daemon->detach(1);
    ASSERT_TRUE(log.waitForCount(3));
    const DeviceEvent left = log.events().at(2);
    EXPECT_EQ(left.message, DeviceMessage::Left);
    EXPECT_EQ(left.device, first);
    // After removal the handle no longer maps to a UDID, and calls using it report no device.
    EXPECT_TRUE(m_backend->udidOf(first).isEmpty());
    EXPECT_EQ(m_backend->deviceConnect(first), kBackendNoDevice) << "a handle of a device that left";

    // The same phone again is a new arrival with a new handle.
    const DeviceHandle again = plug(log, 5, kUdidA);
    EXPECT_NE(again, 0u);
    EXPECT_NE(again, first);
    EXPECT_NE(again, second);
    EXPECT_EQ(log.violations(), 0);
}

TEST_F(ImobiledeviceStandIn, DevicesAttachedBeforeSubscribingArrive)
{
    m_daemon->attach(1, kUdidA);
    m_daemon->attach(2, kUdidB);
    EventLog log;
    ASSERT_EQ(m_backend->notificationSubscribe(log.callback()), kBackendOk);
    ASSERT_TRUE(log.waitForCount(2));
    const auto events = log.events();
    EXPECT_EQ(events[0].message, DeviceMessage::Arrived);
    EXPECT_EQ(events[1].message, DeviceMessage::Arrived);
    EXPECT_NE(events[0].device, events[1].device);
    QList<QByteArray> udids{m_backend->udidOf(events[0].device), m_backend->udidOf(events[1].device)};
    // The two arrivals may come in either order, so the UDIDs are sorted before comparing.
    std::sort(udids.begin(), udids.end());
    EXPECT_EQ(udids, (QList<QByteArray>{kUdidA, kUdidB}));

    // Unsubscribing forgets them; subscribing again reports them anew.
    ASSERT_EQ(m_backend->notificationUnsubscribe(), kBackendOk);
    EXPECT_TRUE(m_backend->udidOf(events[0].device).isEmpty());
    ASSERT_EQ(m_backend->notificationSubscribe(log.callback()), kBackendOk);
    ASSERT_TRUE(log.waitForCount(4));
    // Handles from the new subscription are greater than the earlier ones, so a handle from before
    // unsubscribing cannot name a device reported after it.
    EXPECT_GT(log.events()[2].device, events[1].device);
}

TEST_F(ImobiledeviceStandIn, NoCallbackRunsOnceUnsubscribeReturned)
{
    EventLog log;
    ASSERT_EQ(m_backend->notificationSubscribe(log.callback()), kBackendOk);
    ASSERT_NE(plug(log, 1, kUdidA), 0u);
    // Thirty attach and detach pairs queue sixty messages, so unsubscribe runs while deliveries
    // are likely still pending.
    for (quint32 id = 10; id < 40; ++id) {
        m_daemon->attach(id, "udid-" + QByteArray::number(id));
        m_daemon->detach(id);
    }
    int rc = -1;
    EXPECT_LT(timed([&] { rc = m_backend->notificationUnsubscribe(); }), 1000ms);
    EXPECT_EQ(rc, kBackendOk);
    log.close();
    // This arrival reaches the log only if some delivery outlived unsubscribe, and after close()
    // it counts as a violation.
    m_daemon->attach(50, kUdidB);
    // The backend is destroyed in TearDown; a late delivery would count.
    m_backend.reset();
    EXPECT_EQ(log.violations(), 0);
}

TEST_F(ImobiledeviceStandIn, ConnectAndLockdownStepsFailCleanly)
{
    EventLog log;
    ASSERT_EQ(m_backend->notificationSubscribe(log.callback()), kBackendOk);
    const DeviceHandle device = plug(log, 1, kUdidA);
    ASSERT_NE(device, 0u);

    int rc = 0;
    // The lookup finds the device and asks for a connection, yet the connect fails within five
    // seconds.
    EXPECT_LT(timed([&] { rc = m_backend->deviceConnect(device); }), 5000ms);
    EXPECT_NE(rc, kBackendOk);
    EXPECT_GE(m_daemon->connectRequests(), 1) << "the lookup found the device and tried its lockdown port";

    // After a failed connect the handle is still known, so lockdown steps report not connected
    // rather than no device.
    EXPECT_EQ(m_backend->deviceValidatePairing(device), kBackendNotConnected);
    EXPECT_EQ(m_backend->devicePair(device), kBackendNotConnected);
    EXPECT_EQ(m_backend->deviceIsPaired(device), 0) << "the daemon has no pair record";
    EXPECT_GE(m_daemon->pairRecordRequests(), 1) << "the pair record is asked of the daemon";
    EXPECT_EQ(m_backend->deviceStartSession(device), kBackendNotConnected);
    EXPECT_EQ(m_backend->deviceStopSession(device), kBackendNotConnected);
    ServiceSocket socket = 5;
    EXPECT_EQ(m_backend->deviceStartService(device, QStringLiteral("com.apple.afc"), &socket), kBackendNotConnected);
    // Even when the device is known, a refused service start clears the out socket.
    EXPECT_EQ(socket, 0);
    EXPECT_EQ(m_backend->deviceStartHouseArrestService(device, QStringLiteral("com.example.app"), &socket),
              kBackendNotConnected);
    QVariantMap apps;
    EXPECT_EQ(m_backend->deviceLookupApplications(device, {}, &apps), kBackendNotConnected);
    EXPECT_FALSE(m_backend->deviceCopyValue(device, {}, QStringLiteral("DeviceName")).has_value());
    EXPECT_EQ(m_backend->deviceDisconnect(device), kBackendNotConnected);

    // A phone the daemon no longer lists cannot be connected either.
    m_daemon->detach(1);
    // The second event is the departure; once it is handled the handle is unknown and connect
    // reports no device.
    ASSERT_TRUE(log.waitForCount(2));
    EXPECT_EQ(m_backend->deviceConnect(device), kBackendNoDevice);
}
