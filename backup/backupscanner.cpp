#include "backup/backupscanner.h"

#include "backup/backupfileindex.h"
#include "backup/bookmarkextractor.h"
#include "backup/calendarextractor.h"
#include "backup/callhistoryextractor.h"
#include "backup/contactextractor.h"
#include "backup/messageextractor.h"
#include "backup/noteextractor.h"
#include "platform/queryinterrupt.h"

#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <deque>
#include <malloc.h>

namespace {

using Clock = std::chrono::steady_clock;

// A log line a step wrote on its worker, written again when the scan
// thread comes to it, so that the log reads as when the steps ran in turn.
struct LogLine
{
    QtMsgType type;
    int line;
    // The texts of a message's place are literals or live as long as their
    // category; only the pointers are kept.
    const char *file;
    const char *function;
    const char *category;
    QString text;
};

// Notifications of one name in a row, as a step posted them, or a log line.
struct Run
{
    QString name;
    std::vector<QVariant> objects;
    std::unique_ptr<LogLine> log;
};

// What one step posts, in order: the step fills it on a worker thread, the
// scan thread takes it as it comes and posts it.
class StepOutput
{
public:
    void record(const Notification &notification)
    {
        if (m_filling.empty() || m_filling.back().log || m_filling.back().objects.size() >= kRunLimit
            || m_filling.back().name != notification.name) {
            if (m_filled >= kChunk)
                flush();
            m_filling.push_back({notification.name, {}, nullptr});
        }
        m_filling.back().objects.push_back(notification.object);
        ++m_filled;
    }

    void log(QtMsgType type, const QMessageLogContext &where, const QString &text)
    {
        m_filling.push_back({QString(), {}, std::make_unique<LogLine>(LogLine{type, where.line, where.file,
                                                                              where.function, where.category, text})});
        ++m_filled;
    }

    void close()
    {
        flush();
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_changed.notify_all();
    }

    // The runs recorded since the last call, waiting for some; false once
    // the step has ended and everything was taken, or once stop() is true
    // (asked at least every few milliseconds while the step works).
    template<typename Stop>
    bool take(std::vector<Run> &out, Stop stop)
    {
        out.clear();
        for (;;) {
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait_for(lock, std::chrono::milliseconds(5), [this] { return !m_ready.empty() || m_closed; });
                if (!m_ready.empty()) {
                    out.swap(m_ready);
                    return true;
                }
                if (m_closed)
                    return false;
            }
            if (stop())
                return false;
        }
    }

private:
    // Runs are posted at most this long at once, so a cancel set by an
    // observer stops the posting soon; chunks are handed over at this size.
    static constexpr std::size_t kRunLimit = 256;
    static constexpr std::size_t kChunk = 2048;

    void flush()
    {
        if (m_filling.empty())
            return;
        {
            std::lock_guard lock(m_mutex);
            if (m_ready.empty())
                m_ready.swap(m_filling);
            else
                std::move(m_filling.begin(), m_filling.end(), std::back_inserter(m_ready));
            m_changed.notify_all();
        }
        m_filling.clear();
        m_filled = 0;
    }

    std::vector<Run> m_filling;
    std::size_t m_filled = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Run> m_ready;
    bool m_closed = false;
};

// Frees what a scan is done with on a thread of its own, beside the
// posting: the records and index entries of a large backup take about as
// long to free as to post.
class Releaser
{
public:
    Releaser()
    {
        for (auto &thread : m_threads)
            thread = std::thread([this] { run(); });
    }
    ~Releaser()
    {
        finish();
        for (auto &thread : m_threads)
            thread.join();
    }
    Releaser(const Releaser &) = delete;
    Releaser &operator=(const Releaser &) = delete;

    template<typename T>
    void release(T &&garbage)
    {
        auto held = std::make_shared<std::decay_t<T>>(std::forward<T>(garbage));
        std::lock_guard lock(m_mutex);
        m_waiting.push_back(std::move(held));
        m_changed.notify_all();
    }

    // Frees on the calling thread too, until finish() has been called and
    // nothing is left.
    void help() { run(); }
    // Nothing more comes: the threads end once all is freed.
    void finish()
    {
        {
            std::lock_guard lock(m_mutex);
            m_ending = true;
        }
        m_changed.notify_all();
    }

private:
    void run()
    {
        for (;;) {
            std::vector<std::shared_ptr<void>> batch;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return !m_waiting.empty() || m_ending; });
                if (m_waiting.empty())
                    return;
                batch.push_back(std::move(m_waiting.back()));
                m_waiting.pop_back();
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::shared_ptr<void>> m_waiting;
    bool m_ending = false;
    std::thread m_threads[2];
};

// The log of the step the calling worker thread runs; none elsewhere.
thread_local StepOutput *t_stepLog = nullptr;
// The handler the log goes on to.
std::atomic<QtMessageHandler> s_logHandler{nullptr};

void logOrKeep(QtMsgType type, const QMessageLogContext &where, const QString &text)
{
    if (t_stepLog)
        t_stepLog->log(type, where, text);
    else if (const QtMessageHandler next = s_logHandler.load())
        next(type, where, text);
}

// In front of whichever handler is installed when a scan starts (one
// installed since the last scan included).
void keepStepLogs()
{
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    const QtMessageHandler previous = qInstallMessageHandler(logOrKeep);
    if (previous != logOrKeep)
        s_logHandler = previous;
}

void writeLog(const LogLine &line)
{
    const QMessageLogContext where(line.file, line.line, line.function, line.category);
    if (const QtMessageHandler next = s_logHandler.load())
        next(line.type, where, line.text);
}

// A scan makes its records in small pieces by the hundred thousand, on two
// threads at once. Growing the heap in large steps keeps those threads from
// queueing on the address-space lock that every small growth takes (a third
// of the index reader's time otherwise). Pages are still only taken as they
// are touched.
void growHeapInLargeSteps()
{
    static std::once_flag once;
    std::call_once(once, [] { mallopt(M_TOP_PAD, 32 << 20); });
}

} // namespace

BackupScanner::BackupScanner(NotificationCenter &center)
    : m_nc(center)
{
    growHeapInLargeSteps();
}

BackupScanner::~BackupScanner()
{
    cancel();
}

void BackupScanner::setDeletedRecordSteps(std::vector<Step> steps)
{
    m_deletedSteps = std::move(steps);
}

void BackupScanner::setStepTimer(StepTimer timer)
{
    m_stepTimer = std::move(timer);
}

void BackupScanner::setFinishListener(ScanFinishListener *listener)
{
    std::lock_guard lock(m_mutex);
    m_listener = listener;
}

bool BackupScanner::ScanIOSBackFile(const QString &folder, const QString &iosVersion)
{
    std::lock_guard lock(m_mutex);
    if (m_active.load())
        return false;
    // The last scan has handed its end over; all it may still do is empty
    // its arrays, so the join is short and cannot wait on this thread.
    releaseHold();
    if (m_thread.joinable())
        m_thread.join();
    auto context = std::make_shared<ScanContext>(m_nc);
    context->IOSVersionIOS6(iosVersion);
    m_running = context;
    const quint64 generation = ++m_generation;
    ScanFinishListener *listener = m_listener;
    if (listener)
        listener->scanStarted(generation);
    m_active = true;
    m_thread = std::thread([this, context, folder, listener, generation] {
        runSteps(*context, folder);
        passStage(Stage::Ending, *context);
        // Running ends before the end is handed over: whoever shows the end
        // may start the next scan at once.
        m_active = false;
        if (listener)
            listener->ScanThreadFinish(generation);
        passStage(Stage::Ended, *context);
        context->removeSomeArray();
    });
    return true;
}

void BackupScanner::ScanIOSBackUpFilehand(ScanContext &context, const QString &folder)
{
    runSteps(context, folder);
    ScanFinishListener *listener = nullptr;
    {
        std::lock_guard lock(m_mutex);
        listener = m_listener;
    }
    if (listener)
        listener->ScanThreadFinish(0);
    context.removeSomeArray();
}

void BackupScanner::setStepsInParallel(bool parallel)
{
    m_parallel = parallel;
}

void BackupScanner::runSteps(ScanContext &context, const QString &folder)
{
    // The first lookup of a scan hands over an empty photo, not none.
    context.messageContactData = QByteArray("", 0);
    // A cancel stops the query that runs, not only the loop around it.
    const QueryInterrupt::CancelScope cancelScope(context.cancelled);
    if (m_parallel)
        runStepsSideBySide(context, folder);
    else
        runStepsInTurn(context, folder);
}

// One step of a scan run beside the others: a context of its own whose
// notifications are recorded, not delivered.
struct BackupScanner::Job
{
    Stage stage;
    std::function<void(ScanContext &)> run;
    // Looks up numbers in the contacts read by the contact step.
    bool needsContacts = false;
    StepOutput output;
    NotificationCenter center{[this](const Notification &n) { output.record(n); }};
    std::unique_ptr<ScanContext> context;
    Clock::duration took{};
    bool done = false; // under the pipeline's mutex
};

struct BackupScanner::Pipeline
{
    std::vector<std::unique_ptr<Job>> jobs;
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable changed;
    Job *index = nullptr;
    Job *contacts = nullptr;

    void waitUntilDone(const Job &job)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return job.done; });
    }
    void cancelAll()
    {
        std::lock_guard lock(mutex);
        for (const auto &job : jobs) {
            if (job->context)
                job->context->cancelled = true;
        }
        changed.notify_all();
    }
};

void BackupScanner::runStepsSideBySide(ScanContext &context, const QString &folder)
{
    keepStepLogs();
    {
        std::lock_guard lock(m_holdMutex);
        m_passedStage.reset();
    }
    // Joined last: whatever the scan frees goes before it returns.
    Releaser releaser;
    Pipeline pipeline;
    const auto add = [&](Stage stage, std::function<void(ScanContext &)> run, bool needsContacts = false) {
        auto job = std::make_unique<Job>();
        job->stage = stage;
        job->run = std::move(run);
        job->needsContacts = needsContacts;
        job->context = context.forStep(job->center);
        pipeline.jobs.push_back(std::move(job));
        return pipeline.jobs.back().get();
    };
    // In the order they are posted, which is also the order the workers
    // take them in: a step is always taken after the steps it waits for.
    pipeline.index = add(Stage::Index, [&](ScanContext &c) { BackupFileIndex(c).scanDirAnalyThread(folder); });
    pipeline.contacts = add(Stage::Contacts, [&](ScanContext &c) { ContactExtractor(c).scanContactThread(folder); });
    Job *messages = add(Stage::Messages, [&](ScanContext &c) { MessageExtractor(c).scanMessageThread(folder); });
    // The message rows are read while the index and the contacts still are;
    // the lookups wait for them.
    messages->context->contactsPending = [&pipeline](ScanContext &c) {
        pipeline.waitUntilDone(*pipeline.contacts);
        c.contactArray = pipeline.contacts->context->contactArray;
    };
    messages->context->treeFilesPending = [&pipeline](ScanContext &c) {
        pipeline.waitUntilDone(*pipeline.index);
        c.shareTreeFilesOf(*pipeline.index->context);
    };
    add(Stage::Notes, [&](ScanContext &c) { NoteExtractor(c).scanNoteThread(folder); });
    add(Stage::CallHistory, [&](ScanContext &c) { CallHistoryExtractor(c).scanCallHistoryThread(folder); }, true);
    add(Stage::BookMarks, [&](ScanContext &c) { BookmarkExtractor(c).scanBookMarkThread(folder); });
    add(Stage::Calendar, [&](ScanContext &c) { CalendarExtractor(c).scanCalenderThread(folder); });
    for (const Step &step : m_deletedSteps)
        add(Stage::DeletedRecords, [&step, &folder](ScanContext &c) { step(c, folder); }, true);

    const unsigned cores = std::max(2u, std::min(std::thread::hardware_concurrency(), 4u));
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < cores; ++i) {
        workers.emplace_back([&] {
            for (std::size_t k; (k = pipeline.next++) < pipeline.jobs.size();)
                runJob(pipeline, *pipeline.jobs[k], context);
            // Out of steps: what the scan is done with is freed sooner.
            releaser.help();
        });
    }

    const auto stop = [&] {
        if (!context.cancelled.load())
            return false;
        pipeline.cancelAll();
        return true;
    };
    const auto timed = [&](Stage stage, Clock::duration took) {
        if (m_stepTimer)
            m_stepTimer(stage, took);
    };
    Clock::duration deletedTook{};
    bool deletedPassed = false;
    std::vector<Run> runs;
    for (const auto &job : pipeline.jobs) {
        if (job->stage != Stage::DeletedRecords) {
            passStage(job->stage, context);
            if (stop())
                break;
        } else if (!deletedPassed) {
            passStage(Stage::DeletedRecords, context);
            deletedPassed = true;
        }
        if (stop())
            break;
        while (job->output.take(runs, stop)) {
            for (const Run &run : runs) {
                if (stop())
                    break;
                if (run.log)
                    writeLog(*run.log);
                else
                    context.nc.postEach(run.name, run.objects);
            }
            releaser.release(std::exchange(runs, {}));
        }
        if (stop())
            break;
        pipeline.waitUntilDone(*job);
        if (job.get() == pipeline.index)
            context.takeProgressOf(*job->context);
        if (job->stage != Stage::DeletedRecords)
            timed(job->stage, job->took);
        else
            deletedTook += job->took;
        // Nothing reads a later step's records: they go as soon as posted,
        // and the index entries once the messages have been looked up.
        std::lock_guard lock(pipeline.mutex);
        if (job.get() != pipeline.index && job.get() != pipeline.contacts)
            releaser.release(std::move(job->context));
        if (job.get() == messages)
            releaser.release(std::move(pipeline.index->context));
    }
    if (!deletedPassed) {
        passStage(Stage::DeletedRecords, context);
        deletedPassed = true;
    }
    if (stop()) {
        pipeline.cancelAll();
        // Steps waiting for a hold this scan no longer reaches see the cancel.
        std::lock_guard lock(m_holdMutex);
        m_holdChanged.notify_all();
    }
    releaser.finish();
    for (std::thread &worker : workers)
        worker.join();
    timed(Stage::DeletedRecords, deletedTook);
}

void BackupScanner::runJob(Pipeline &pipeline, Job &job, const ScanContext &context)
{
    waitForHoldsBefore(job.stage, context);
    ScanContext &own = *job.context;
    if (!context.cancelled.load() && !own.cancelled.load()) {
        if (job.needsContacts) {
            pipeline.waitUntilDone(*pipeline.contacts);
            own.contactArray = pipeline.contacts->context->contactArray;
        }
        const QueryInterrupt::CancelScope cancelScope(own.cancelled);
        t_stepLog = &job.output;
        const auto start = Clock::now();
        job.run(own);
        job.took = Clock::now() - start;
        t_stepLog = nullptr;
    }
    job.output.close();
    std::lock_guard lock(pipeline.mutex);
    job.done = true;
    pipeline.changed.notify_all();
}

void BackupScanner::waitForHoldsBefore(Stage stage, const ScanContext &context)
{
    std::unique_lock lock(m_holdMutex);
    // A hold armed at a stage this scan has passed is the next scan's.
    const auto ahead = [&] {
        return m_holdAt && *m_holdAt <= stage && (!m_passedStage || *m_holdAt > *m_passedStage);
    };
    const auto held = [&] { return m_heldAt && *m_heldAt <= stage; };
    m_holdChanged.wait(lock, [&] { return context.cancelled.load() || !(ahead() || held()); });
}

void BackupScanner::runStepsInTurn(ScanContext &context, const QString &folder)
{
    const auto timed = [&](Stage stage, const std::function<void()> &step) {
        const auto start = std::chrono::steady_clock::now();
        step();
        if (m_stepTimer)
            m_stepTimer(stage, std::chrono::steady_clock::now() - start);
    };
    const auto live = [&](Stage stage, const std::function<void()> &step) {
        passStage(stage, context);
        if (!context.cancelled.load())
            timed(stage, step);
    };
    live(Stage::Index, [&] { BackupFileIndex(context).scanDirAnalyThread(folder); });
    live(Stage::Contacts, [&] { ContactExtractor(context).scanContactThread(folder); });
    live(Stage::Messages, [&] { MessageExtractor(context).scanMessageThread(folder); });
    live(Stage::Notes, [&] { NoteExtractor(context).scanNoteThread(folder); });
    live(Stage::CallHistory, [&] { CallHistoryExtractor(context).scanCallHistoryThread(folder); });
    live(Stage::BookMarks, [&] { BookmarkExtractor(context).scanBookMarkThread(folder); });
    live(Stage::Calendar, [&] { CalendarExtractor(context).scanCalenderThread(folder); });
    passStage(Stage::DeletedRecords, context);
    timed(Stage::DeletedRecords, [&] {
        for (const Step &step : m_deletedSteps) {
            if (context.cancelled.load())
                break;
            step(context, folder);
        }
    });
}

bool BackupScanner::isRunning() const
{
    return m_active.load();
}

quint64 BackupScanner::generation() const
{
    std::lock_guard lock(m_mutex);
    return m_generation;
}

void BackupScanner::cancel()
{
    requestCancel();
    wait();
}

void BackupScanner::requestCancel()
{
    {
        std::lock_guard lock(m_mutex);
        if (const auto running = m_running.lock())
            running->cancelled = true;
    }
    // A held scan wakes to see the cancel.
    std::lock_guard hold(m_holdMutex);
    m_holdChanged.notify_all();
}

void BackupScanner::wait()
{
    std::lock_guard lock(m_mutex);
    if (m_thread.joinable())
        m_thread.join();
    m_running.reset();
}

void BackupScanner::holdAt(Stage stage)
{
    std::lock_guard lock(m_holdMutex);
    m_holdAt = stage;
}

bool BackupScanner::waitUntilHeld(int timeoutMs)
{
    std::unique_lock lock(m_holdMutex);
    return m_holdChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_held; });
}

void BackupScanner::releaseHold()
{
    std::lock_guard lock(m_holdMutex);
    if (m_held)
        m_holdReleased = true;
    m_holdChanged.notify_all();
}

void BackupScanner::passStage(Stage stage, const ScanContext &context)
{
    std::unique_lock lock(m_holdMutex);
    m_passedStage = stage;
    if (m_holdAt != stage) {
        m_holdChanged.notify_all();
        return;
    }
    m_holdAt.reset();
    m_held = true;
    m_heldAt = stage;
    m_holdReleased = false;
    m_holdChanged.notify_all();
    m_holdChanged.wait(lock, [&] { return m_holdReleased || context.cancelled.load(); });
    m_held = false;
    m_heldAt.reset();
    m_holdReleased = false;
    m_holdChanged.notify_all();
}
