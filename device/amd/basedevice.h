#pragma once

#include "device/amd/serviceerror.h"
#include "device/devicebackend.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace amd {

// Sessions of one phone wait for each other, never for another phone's: a
// phone that hangs holds up only itself.
//
// How long a session waits for the phone's previous one before it gives up
// (Stalled): each call of that one is bounded, so only a phone that keeps
// answering slowly gets here.
constexpr std::chrono::seconds kSessionWait{120};

// Sessions open right now, on every phone (tests check that none is left).
int openSessionCount();

// Until then, sessions of that phone send no Pair of their own: the daemon
// pairs it, and a Pair of ours landing between the user's tap and the
// daemon's would take the answer, so that the daemon's Pair puts a second
// "Trust This Computer?" up. A session that finds the phone not trusted
// meanwhile answers TrustPending (the daemon's dialog is up). A time in the
// past lifts it.
void leavePairingToDaemon(DeviceHandle handle, std::chrono::steady_clock::time_point until);

// One session on one phone: connected, pairing validated, session started
// while it lives; the session stopped and the phone disconnected when it
// goes, whatever path leaves the scope (an early return, an exception). It
// holds its phone's session lock from its opening to its end, so sessions of
// one phone never overlap.
//
// An open on a thread that holds a session already fails with
// InvalidArgument instead of waiting for itself.
class DeviceSession
{
public:
    explicit DeviceSession(DeviceHandle handle);
    ~DeviceSession();

    DeviceSession(const DeviceSession &) = delete;
    DeviceSession &operator=(const DeviceSession &) = delete;
    DeviceSession(DeviceSession &&) = delete;
    DeviceSession &operator=(DeviceSession &&) = delete;

    bool isOpen() const { return m_started; }
    // Why the session did not open; none when it did.
    const ServiceError &error() const { return m_error; }
    DeviceHandle handle() const { return m_handle; }

private:
    void open();
    // Stops and disconnects what open() started and frees the mutex.
    void close() noexcept;
    ServiceError validatePairing();

    DeviceHandle m_handle = 0;
    std::shared_ptr<std::timed_mutex> m_phoneLock;
    std::unique_lock<std::timed_mutex> m_lock;
    bool m_connected = false;
    bool m_started = false;
    ServiceError m_error;
};

} // namespace amd

// A plain holder of one device handle. Copying copies the handle; the backend
// owns what the handle names, so destroying a holder does nothing to it.
class BaseDevice
{
public:
    BaseDevice() = default;
    explicit BaseDevice(amd::DeviceHandle handle) : m_handle(handle) {}

    amd::DeviceHandle handle() const { return m_handle; }

    // Runs call inside a DeviceSession. The error of the opening when it
    // failed (PhoneGone without a handle), else call's. call must not open
    // another session.
    amd::ServiceError withSession(const std::function<amd::ServiceError()> &call) const;

private:
    amd::DeviceHandle m_handle = 0;
};
