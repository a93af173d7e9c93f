#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Bounds a quit. Once armed, it waits for the quit to end (disarm); should
// the grace run out first (a teardown waiting on a worker stuck in a call to
// a phone that stopped answering), it runs its expiry on its own thread; the
// application's is endProcessNow. Disarmed, or destroyed, it does nothing.
class PRQuitWatchdog
{
public:
    using Expired = std::function<void()>;
    explicit PRQuitWatchdog(Expired expired);
    ~PRQuitWatchdog();
    PRQuitWatchdog(const PRQuitWatchdog &) = delete;
    PRQuitWatchdog &operator=(const PRQuitWatchdog &) = delete;

    // Starts the countdown; arming again keeps the first deadline.
    void arm(std::chrono::milliseconds grace);
    // The quit ended in time: the expiry never runs. Waits for an expiry
    // already running.
    void disarm();
    bool hasExpired() const;

    // Ends the process now: this process's scratch folders are removed (as
    // much of them as kRemovalBudget allows; the next start removes the
    // rest), the standard streams flushed, and it exits with status without
    // running a destructor, so nothing is pulled from under a worker still
    // running.
    [[noreturn]] static void endProcessNow(int status);
    static constexpr std::chrono::milliseconds kRemovalBudget{1000};

private:
    void watch(std::chrono::steady_clock::time_point deadline);

    Expired m_expired;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_armed = false;
    bool m_disarmed = false;
    bool m_expiredRan = false;
    std::thread m_thread;
};
