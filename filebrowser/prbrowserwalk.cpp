/*
 * Walks one file-service root depth first with an explicit stack and hands its entries to a sink
 * in batches. walk checks the job still runs on the device, opens the root through a
 * PRBrowserSession, hands over the /Documents entry itself when only Documents opened, then calls
 * traverseDirWithpath. That lists each folder once into a Frame, describes each child with
 * fileInfo and passes files and folders to a Batcher, which fills a PRPathBatchBuilder and flushes
 * by count or age. Counters and the final error all land in the shared Report, which walk turns
 * into the user's message.
 */
#include "filebrowser/prbrowserwalk.h"

#include "platform/textformat.h"
#include "device/amd/afcservice.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <array>
#include <vector>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("PRBrowserWalk", text);
}

// The batch being filled, handed over by count or by age.
class Batcher
{
public:
    Batcher(const PRBrowserWalk::Plan &plan, const PRBrowserWalk::BatchSink &sink, PRBrowserWalk::Report &report)
        : m_builder(plan.member)
        , m_plan(plan)
        , m_sink(sink)
        , m_report(report)
    {
    }

    void add(const QString &path, bool isFile, qint64 size)
    {
        // The age timer starts with a batch's first entry, so batchMs measures how long that entry
        // has waited.
        if (m_builder.isEmpty())
            m_age.start();
        // Each entry starts as a copy of the plan's carrier (an app's bundle fields), then gets
        // its own path, kind and size.
        PRPathEntry entry = m_plan.carrier;
        entry.filePath = path;
        entry.isFile = isFile;
        if (isFile)
            entry.fileSize = m_plan.sizeText(size);
        if (!entry.appBundleName.isEmpty())
            entry.fileType = isFile ? QStringLiteral("FILE") : QStringLiteral("DIR");
        // A refused entry counts only as refused, never as an entry or a file, and does not fill
        // the batch.
        if (m_builder.add(std::move(entry)) != PRPathCheck::Ok) {
            ++m_report.refused;
            return;
        }
        ++m_report.entries;
        if (isFile)
            ++m_report.files;
        if (m_builder.size() >= m_plan.limits.batchEntries)
            flush();
    }
    // A batch waiting too long goes now, even while the next call is slow.
    void flushIfOld()
    {
        if (!m_builder.isEmpty() && m_age.elapsed() >= m_plan.limits.batchMs)
            flush();
    }
    void flush()
    {
        if (m_builder.isEmpty())
            return;
        PRPathEntryBatch batch = m_builder.take();
        // The builder counts what it refused; the report has those already.
        batch.refused = 0;
        ++m_report.batches;
        m_report.largestBatch = qMax(m_report.largestBatch, int(batch.entries.size()));
        if (m_sink)
            m_sink(std::move(batch));
    }

private:
    PRPathBatchBuilder m_builder;
    const PRBrowserWalk::Plan &m_plan;
    const PRBrowserWalk::BatchSink &m_sink;
    PRBrowserWalk::Report &m_report;
    QElapsedTimer m_age;
};

// One open folder of the walk.
struct Frame
{
    QString path;
    QStringList names;
    qsizetype next = 0;
};

} // namespace

PRBrowserWalk::Report PRBrowserWalk::settled(Report report, const devjobs::JobError &error)
{
    // Only a report that did not finish and has no message yet is rewritten, so an earlier, more
    // specific message survives.
    if (error.is(devjobs::JobError::Kind::PhoneGone) && !report.finished && report.message.isEmpty()) {
        report.error = error;
        report.message = tr("The iPhone was disconnected.");
    }
    return report;
}

QString PRBrowserWalk::sizeText(qint64 bytes)
{
    return TextFormat::sizeText(std::uint64_t(qMax<qint64>(bytes, 0)));
}

bool PRBrowserWalk::traverseDirWithpath(const QString &path, PRBrowserSession &session, const Plan &plan,
                                        const BatchSink &sink, Report &report)
{
    // Dereferenced unchecked: the caller must have opened the root first, as walk does.
    amd::AfcService &service = *session.get(plan.bundleId);
    Batcher batcher(plan, sink, report);
    // Every early exit flushes what is batched, so entries already read still reach the sink; an
    // empty error (the limit case) leaves report.error unset.
    const auto stop = [&](amd::ServiceError why) {
        batcher.flush();
        if (why.failed())
            report.error = why;
        return false;
    };

    std::vector<Frame> stack;
    // Opens a folder; false when the phone went with it.
    const auto open = [&](const QString &folder) {
        std::optional<QStringList> names = service.listDirectory(folder);
        if (!names) {
            ++report.unlisted;
            // An unlistable folder is walked as empty unless the phone itself is lost, in which
            // case the walk ends.
            if (session.lost(&service))
                return false;
            names = QStringList();
        }
        stack.push_back({folder, std::move(*names), 0});
        return true;
    };
    if (!open(path))
        return stop(session.lostError());

    while (!stack.empty()) {
        if (session.cancelled())
            return stop(session.stopError());
        Frame &top = stack.back();
        // All names handled: the frame is popped and, in ContentsFirst, the folder's entry goes
        // out after everything below it.
        if (top.next >= top.names.size()) {
            // The walked folder's own entry is its caller's.
            const Frame done = std::move(top);
            stack.pop_back();
            if (!stack.empty() && plan.order == Order::ContentsFirst)
                batcher.add(done.path, false, 0);
            batcher.flushIfOld();
            continue;
        }
        // Every name looked at counts toward maxEntries, including refused, skipped and unreadable
        // ones; reaching it stops with cut set and no error, so walk still reports finished.
        if (report.entries + report.refused + report.skipped + report.unreadable >= plan.limits.maxEntries) {
            report.cut = true;
            return stop({});
        }
        const QString name = top.names.at(top.next++);
        const QString entryPath = PRPathBatchBuilder::childPath(top.path, name);
        // An empty child path means a name that is not joined (such as "..", or one holding a
        // slash), counted as refused.
        if (entryPath.isEmpty()) {
            ++report.refused;
            continue;
        }
        const std::optional<QMap<QString, QString>> info = service.fileInfo(entryPath);
        if (!info) {
            // A failed describe is checked against the whole connection first; only if the root
            // still answers is it one unreadable entry.
            if (session.lost(&service))
                return stop(session.lostError());
            ++report.unreadable;
            continue;
        }
        const QString kind = info->value(QStringLiteral("st_ifmt"));
        if (kind == QLatin1String("S_IFREG")) {
            batcher.add(entryPath, true, info->value(QStringLiteral("st_size")).toLongLong());
        } else if (kind == QLatin1String("S_IFDIR")) {
            // FolderFirst hands the folder over before its frame is pushed, so its contents follow
            // it.
            if (plan.order == Order::FolderFirst)
                batcher.add(entryPath, false, 0);
            if (!open(entryPath)) // `top` is not used after this
                return stop(session.lostError());
        } else {
            // Links are never followed, and devices, sockets and the like
            // are not files to browse.
            ++report.skipped;
        }
        batcher.flushIfOld();
    }
    batcher.flush();
    return true;
}

PRBrowserWalk::Report PRBrowserWalk::walk(const PRBrowserDevice &device, const Plan &plan, const BatchSink &sink,
                                          const devjobs::JobControl *job)
{
    Report report;
    // A job now bound to a different phone ends at once as a disconnection, without opening
    // anything.
    if (job && !device.ranBy(*job)) {
        report.error = amd::ServiceError(amd::ServiceError::Kind::PhoneGone);
        report.message = tr("The iPhone was disconnected.");
        return report;
    }
    // What later deletes are bound to besides the id: the UDID the phone
    // gave when the job began.
    report.udid = job ? job->udid() : QString();
    report.handle = job ? job->handle() : 0;
    PRBrowserSession session(device, job);
    report.access = session.access(plan.bundleId);
    report.code = session.code(plan.bundleId);
    if (report.access == PRBrowserAccess::None) {
        report.error = session.gone() ? amd::ServiceError(amd::ServiceError::Kind::PhoneGone)
                                      : session.openError(plan.bundleId);
        report.message = session.gone() ? tr("The iPhone was disconnected.")
                                        : tr("The iPhone's file service could not be opened (%1).")
                                              .arg(report.error.reason());
        return report;
    }
    Plan from = plan;
    if (report.access == PRBrowserAccess::DocumentsOnly) {
        // Only Documents can be reached: its own entry, then its contents.
        from.start = QStringLiteral("/Documents");
        Batcher documents(from, sink, report);
        documents.add(from.start, false, 0);
        documents.flush();
    }
    // The outcome is read from report, not from the return value: cut, cancelled and lost all show
    // there.
    traverseDirWithpath(from.start, session, from, sink, report);
    if (report.phoneGone() || report.unanswered())
        report.message = tr("%1 while its files were read.").arg(PRBrowserSession::lostText(report.error));
    else if (report.error.is(amd::ServiceError::Kind::Cancelled))
        report.message = tr("The reading of the iPhone's files was stopped.");
    else
        report.finished = true;
    // A cut walk counts as finished yet still gets a message, telling how many entries were read.
    if (report.finished && report.cut)
        report.message = tr("The iPhone holds more files than are shown: %1 entries were read.").arg(report.entries);
    return report;
}
