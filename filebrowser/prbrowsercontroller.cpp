/*
 * Runs a browser page's actions and previews as device jobs of the phone shown, and tells how each
 * one ended. startAction and endAction let only one action at a time claim the page. start queues
 * the work on the action lane and tags it with the generation current at launch. When the job
 * ends, the generation still matching means its report is applied to the page; otherwise, after
 * forget, it is only told as a notice for the phone it ran on. Previews use a second lane and a
 * scratch folder that is shared with their jobs.
 */
#include "filebrowser/prbrowsercontroller.h"

#include "filebrowser/prbrowseractions.h"
#include "pathtree/prpathtreecontroller.h"
#include "platform/regularfile.h"
#include "platform/scratchfolder.h"

PRBrowserController::PRBrowserController(QObject *parent)
    : QObject(parent)
{
}

PRBrowserController::~PRBrowserController() = default;

void PRBrowserController::forget()
{
    // Bumping the generation before cancelling makes every job already started find a mismatch
    // when it ends, so its report is told but never applied.
    ++m_generation;
    // std::exchange empties m_jobs, so each handle is cancelled once and the list starts empty.
    for (const devjobs::JobHandle &job : std::exchange(m_jobs, {}))
        job.cancel();
    m_previewLane.newGeneration();
    m_previewPending = 0;
    // This only drops the controller's hold on the folder; a preview job still running keeps it
    // through its own captured copy.
    m_previewFolder.reset();
    m_device = PRBrowserDevice();
    setBusy(false);
}

void PRBrowserController::setBusy(bool busy)
{
    // busyChanged fires only on a real change, so repeated endAction or release calls emit
    // nothing.
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged(busy);
}

bool PRBrowserController::startAction(const QString &text)
{
    // A second action is refused while one runs, and so is any action when there is no phone.
    if (m_busy || !m_device.isValid())
        return false;
    setBusy(true);
    Q_EMIT statusChanged(text);
    return true;
}

void PRBrowserController::tell(const QString &title, const QString &text)
{
    tell(title, text, m_device.isValid() ? m_device.deviceId : devjobs::kNoPhone);
}

void PRBrowserController::tell(const QString &title, const QString &text, int deviceId)
{
    Q_EMIT statusChanged(text);
    if (m_notice && !text.isEmpty())
        m_notice({title, text, deviceId});
}

void PRBrowserController::tellEnd(bool ok, const QString &text, int deviceId)
{
    Q_EMIT statusChanged(text);
    if (m_notice && !text.isEmpty())
        m_notice({ok ? tr("Done") : tr("Not done"), text, deviceId, ok});
}

void PRBrowserController::endAction(bool ok, const QString &message, const QString &reveal)
{
    setBusy(false);
    if (!reveal.isEmpty() && m_reveal)
        m_reveal(reveal);
    if (!message.isEmpty())
        tellEnd(ok, message, m_device.isValid() ? m_device.deviceId : devjobs::kNoPhone);
    else
        Q_EMIT statusChanged(tr("Done."));
    Q_EMIT actionEnded(ok, message);
}

void PRBrowserController::run(Work work, Applied applied, const QString &reveal)
{
    start([work = std::move(work)](const devjobs::JobControl &job, const PRCopyCounter &) { return work(job); },
          std::move(applied), reveal);
}

void PRBrowserController::runCounted(CountedWork work, const QString &reveal)
{
    start(std::move(work), {}, reveal);
}

void PRBrowserController::start(CountedWork work, Applied applied, const QString &reveal)
{
    // The generation and phone are captured now because forget may change both before the job
    // ends; phone lets a late notice name the phone it ran on.
    const quint64 generation = m_generation;
    const int phone = m_device.deviceId;
    ++m_pending;
    // Handles of ended jobs are pruned here, so m_jobs does not grow across many actions.
    std::erase_if(m_jobs, [](const devjobs::JobHandle &job) { return job.ended(); });
    m_jobs.push_back(m_lane.start<PRCopyCount>(
        m_device.deviceId,
        [work = std::move(work)](devjobs::JobContext<PRCopyCount> &job) {
            return work(job, [&job](const PRCopyCount &count) { job.progress(count); });
        },
        [=, this](const PRBrowserReport &ended, const devjobs::JobError &error) {
            --m_pending;
            const PRBrowserReport report = PRBrowserActions::settled(ended, error);
            // The folder is revealed only if something was written: a copy with done == 0 opens
            // nothing, even when it succeeded.
            const QString shown = report.done > 0 ? reveal : QString();
            if (generation == m_generation) {
                if (applied)
                    applied(report);
                endAction(report.ok, report.message, shown);
                return;
            }
            // The page let the phone go meanwhile (it left, or another one
            // is shown): what was written is on this computer all the same,
            // and the user is told how far the action came.
            if (!shown.isEmpty() && m_reveal)
                m_reveal(shown);
            if (!report.message.isEmpty())
                tellEnd(report.ok, report.message, phone);
            Q_EMIT actionEnded(report.ok, report.message);
        },
        [this, generation](const PRCopyCount &count) {
            // Progress stops once the page lets the phone go or is no longer busy.
            if (generation == m_generation && m_busy)
                Q_EMIT copyCounted(count);
        }));
}

void PRBrowserController::preview(const PRBrowserFileRef &row, qint64 maxBytes, Decode decode, Shown shown)
{
    if (!m_device.isValid())
        return;
    if (!m_previewFolder)
        m_previewFolder = std::make_shared<ScratchFolder>();
    // An invalid scratch folder yields an empty folder path, which goes to previewCopy as is.
    const QString folder = m_previewFolder->isValid() ? m_previewFolder->path() : QString();
    // Every request takes a new serial, so each copy's name "preview-<serial>" differs from
    // earlier ones still in the folder.
    const int serial = ++m_previewSerial;
    struct Copied
    {
        QString local;
        QImage image;
    };
    m_previewLane.newGeneration();
    m_previewPending = 1;
    m_previewLane.start(
        m_device.deviceId,
        [=](devjobs::JobControl &job) {
            Copied result;
            if (job.cancelled())
                return result;
            // A local copy that is still a regular file is reused as is, with nothing read from
            // the phone.
            result.local = RegularFile::isRegular(row.localCopy)
                               ? row.localCopy
                               : PRBrowserActions::previewCopy(PRBrowserDevice::of(job), row, folder, serial, maxBytes,
                                                               &job);
            if (decode && !result.local.isEmpty())
                result.image = decode(result.local);
            return result;
        },
        [=, this, keep = m_previewFolder](const Copied &result, const devjobs::JobError &) {
            --m_previewPending;
            (void)keep;
            if (!result.local.isEmpty())
                shown(result.local, result.image);
            else
                Q_EMIT statusChanged(tr("%1 could not be copied from the iPhone.")
                                         .arg(PRPathTreeController::plainLabel(row.filePath.section(QLatin1Char('/'), -1))));
        });
}
