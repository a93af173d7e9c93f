#pragma once

// The GUI thread's longest hold in each step a bench takes the window
// through, measured from inside the event loop as a user's click meets it.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string_view>
#include <vector>

namespace guihold {

using Clock = std::chrono::steady_clock;

inline double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

template<typename T>
T median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? T{} : values[values.size() / 2];
}

// The GUI thread's holds: a tick later than due is time the thread spent
// elsewhere, and the longest such gap since start() is the step's hold.
class HoldMeter
{
public:
    HoldMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kTickMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { note(); });
    }
    void start()
    {
        m_longest = 0;
        m_longestRunning = 0;
        m_last = Clock::now();
        m_lastRunning = threadTime();
        m_timer.start();
    }
    // The longest hold so far, the one running up to now included.
    double longest()
    {
        note();
        return m_longest;
    }
    // How much of the longest hold the GUI thread itself ran (the rest it
    // waited: for a lock, a disk, or a processor on a busy machine).
    double longestRunning() const { return m_longestRunning; }
    void stop() { m_timer.stop(); }

private:
    static double threadTime()
    {
        timespec t{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
    }
    void note()
    {
        const auto now = Clock::now();
        const double running = threadTime();
        const double gap = ms(now - m_last) - kTickMs;
        if (gap > m_longest) {
            m_longest = gap;
            m_longestRunning = running - m_lastRunning;
        }
        m_last = now;
        m_lastRunning = running;
    }

    static constexpr int kTickMs = 5;
    QTimer m_timer;
    Clock::time_point m_last;
    double m_lastRunning = 0;
    double m_longest = 0;
    double m_longestRunning = 0;
};

// Serves events until done() holds (at most half an hour). The meter must
// run: its ticks are what wakes the loop to look again.
inline bool serveUntil(const std::function<bool()> &done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > 30 * 60 * 1000)
            return false;
        // Sleeps until an event comes: the meter's ticks wake it.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The longest hold of a step, and how much of it the GUI thread ran.
struct Hold
{
    double longest = 0;
    double running = 0;
    // The step's end came (false: it gave up after half an hour).
    bool ended = true;
};

// Runs action from the event loop, then serves events until done() holds
// and settleMs more; the longest hold of the GUI thread in all of it.
inline Hold holdOf(HoldMeter &meter, const std::function<void()> &action, const std::function<bool()> &done = {},
                   int settleMs = 300)
{
    meter.start();
    bool ran = false;
    QTimer::singleShot(0, [&] {
        action();
        ran = true;
    });
    const bool ended = serveUntil([&] { return ran && (!done || done()); });
    if (!ended)
        std::fprintf(stderr, "%s: a step did not end\n", qPrintable(QCoreApplication::applicationName()));
    QElapsedTimer settling;
    settling.start();
    serveUntil([&] { return settling.elapsed() >= settleMs; });
    const Hold hold{meter.longest(), meter.longestRunning(), ended};
    meter.stop();
    return hold;
}

// The holds of one named step over the runs.
struct Holds
{
    struct Step
    {
        const char *name;
        std::vector<double> holds;
        // The GUI thread's own time in the longest one.
        double runningInLongest = 0;
    };
    std::vector<Step> steps;
    void add(const char *name, Hold hold)
    {
        auto step = std::find_if(steps.begin(), steps.end(),
                                 [&](const Step &s) { return std::string_view(s.name) == name; });
        if (step == steps.end())
            step = steps.insert(steps.end(), Step{name, {}, 0});
        if (step->holds.empty() || hold.longest > *std::max_element(step->holds.begin(), step->holds.end()))
            step->runningInLongest = hold.running;
        step->holds.push_back(hold.longest);
    }
};

} // namespace guihold
