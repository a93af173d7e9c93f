#include "device/amd/basedevice.h"

#include "device/amd/devicelog.h"

#include <atomic>
#include <map>

namespace amd {

namespace {

std::atomic<int> g_openSessions{0};

// The session lock of each phone with a session open or waiting. Handles are
// never reused within a run, so an entry can go once nobody holds it.
std::shared_ptr<std::timed_mutex> sessionLockOf(DeviceHandle handle)
{
    static std::mutex tableMutex;
    static std::map<DeviceHandle, std::weak_ptr<std::timed_mutex>> table;
    std::lock_guard lock(tableMutex);
    for (auto it = table.begin(); it != table.end();)
        it = it->second.expired() ? table.erase(it) : std::next(it);
    auto &slot = table[handle];
    std::shared_ptr<std::timed_mutex> found = slot.lock();
    if (!found) {
        found = std::make_shared<std::timed_mutex>();
        slot = found;
    }
    return found;
}

std::mutex g_daemonMutex;
std::map<DeviceHandle, std::chrono::steady_clock::time_point> g_daemonPairs; // guarded by g_daemonMutex

bool isLeftToDaemon(DeviceHandle handle)
{
    std::lock_guard lock(g_daemonMutex);
    const auto it = g_daemonPairs.find(handle);
    if (it == g_daemonPairs.end())
        return false;
    if (std::chrono::steady_clock::now() < it->second)
        return true;
    g_daemonPairs.erase(it);
    return false;
}

// The session this thread holds, if any: the mutex is not recursive, so a
// second open on the same thread would wait for itself.
thread_local bool t_inSession = false;

} // namespace

DeviceSession::DeviceSession(DeviceHandle handle) : m_handle(handle)
{
    if (!m_handle) {
        m_error = ServiceError(ServiceError::Kind::PhoneGone, kBackendNoDevice);
        return;
    }
    if (t_inSession) {
        printDeviceLine("* A session inside a session\n");
        m_error = ServiceError(ServiceError::Kind::InvalidArgument);
        return;
    }
    m_phoneLock = sessionLockOf(m_handle);
    m_lock = std::unique_lock(*m_phoneLock, std::defer_lock);
    if (!m_lock.try_lock_for(kSessionWait)) {
        printDeviceLine("* The phone's previous session did not end\n");
        m_error = ServiceError(ServiceError::Kind::Stalled, kBackendTimeout);
        return;
    }
    ++g_openSessions;
    t_inSession = true;
    // A destructor does not run for a constructor that throws.
    try {
        open();
    } catch (...) {
        close();
        throw;
    }
}

void DeviceSession::open()
{
    DeviceBackend &backend = deviceBackend();
    if (const int rc = backend.deviceConnect(m_handle); rc != 0) {
        printDeviceLine("* Can't connect (%d)\n", rc);
        m_error = ServiceError::fromBackend(rc);
        return;
    }
    m_connected = true;
    if (m_error = validatePairing(); m_error.failed())
        return;
    if (const int rc = backend.deviceStartSession(m_handle); rc != 0) {
        printDeviceLine("* Can't start session (%d)\n", rc);
        m_error = ServiceError::fromBackend(rc);
        return;
    }
    m_started = true;
}

DeviceSession::~DeviceSession()
{
    close();
}

void DeviceSession::close() noexcept
{
    if (!m_lock.owns_lock())
        return;
    DeviceBackend &backend = deviceBackend();
    if (m_started) {
        if (const int rc = backend.deviceStopSession(m_handle); rc != 0)
            printDeviceLine("* Can't stop session (%d)\n", rc);
    }
    if (m_connected) {
        if (const int rc = backend.deviceDisconnect(m_handle); rc != 0)
            printDeviceLine("* Can't disconnect (%d)\n", rc);
    }
    m_started = false;
    m_connected = false;
    t_inSession = false;
    --g_openSessions;
    m_lock.unlock();
}

int openSessionCount()
{
    return g_openSessions.load();
}

void leavePairingToDaemon(DeviceHandle handle, std::chrono::steady_clock::time_point until)
{
    std::lock_guard lock(g_daemonMutex);
    if (until > std::chrono::steady_clock::now())
        g_daemonPairs[handle] = until;
    else
        g_daemonPairs.erase(handle);
}

ServiceError DeviceSession::validatePairing()
{
    DeviceBackend &backend = deviceBackend();
    if (backend.deviceValidatePairing(m_handle) == 0)
        return {};
    if (isLeftToDaemon(m_handle))
        return ServiceError::fromBackend(kBackendTrustPending);
    const int paired = backend.devicePair(m_handle);
    if (paired == 0 && backend.deviceIsPaired(m_handle) != 0)
        return {};
    printDeviceLine("* Invalid pair\n");
    // What the user has to do (tap Trust, unlock) goes up as it is, and so
    // does a phone that left meanwhile.
    if (isTrustQuestion(paired) || paired == kBackendNoDevice)
        return ServiceError::fromBackend(paired);
    return ServiceError(ServiceError::Kind::NotTrusted, paired != 0 ? paired : int(kBackendPairingFailed));
}

} // namespace amd

amd::ServiceError BaseDevice::withSession(const std::function<amd::ServiceError()> &call) const
{
    const amd::DeviceSession session(m_handle);
    if (!session.isOpen())
        return session.error();
    return call();
}
