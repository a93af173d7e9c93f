/*
 * Removes chosen files from the phone on a device job and reports, for each file, what happened.
 * removeFiles groups the request's files by app, with failed-sync files under one media key, and
 * opens one service per group in the order the groups first appear. For each file it checks that
 * the path lies under its kind's folder and is still a regular file, then removes it; after a
 * failed call, phoneLost decides whether the whole run stops. A tally recounts the items into the
 * report's totals, and problemsOf turns them into text. start claims the Removing activity on
 * PRCleanResults, and finish applies the report, releases the claim, posts the removed sizes and
 * emits removalEnded.
 */
#include "maintenance/clean/prcleanremoval.h"

#include "platform/textformat.h"
#include "device/amd/afcservice.h"
#include "device/amd/appdirservice.h"
#include "device/devicebackend.h"
#include "maintenance/clean/prcleanphone.h"
#include "maintenance/clean/prcleanresults.h"
#include "pathtree/pathentrybatch.h"
#include "pathtree/prpathtreecontroller.h"
#include "platform/notificationcenter.h"

#include <QCoreApplication>
#include <QHash>

#include <memory>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("PRCleanRemoval", text);
}

using Kind = PRCleanFileRef::Kind;
using Outcome = PRCleanRemovalReport::Outcome;

QString deviceLabel(const PRCleanDevice &device)
{
    // A device with no name is called "the iPhone".
    return PRPathTreeController::plainLabel(device.deviceName.isEmpty() ? tr("the iPhone") : device.deviceName);
}

// What the path holds now: 0 with *regular set, or the backend's code (a
// read that fails half way is a failed call, not a file of another kind).
int statPath(amd::AfcService &service, const QString &path, bool *regular)
{
    // fileInfo is asked once; *regular is true only when an answer came back and it says S_IFREG.
    const auto info = service.fileInfo(path);
    *regular = info && info->value(QStringLiteral("st_ifmt")) == QLatin1String("S_IFREG");
    // The code is 0 when the answer came back, so the caller tells "is regular" from "call failed"
    // by the code alone.
    return info.error().code();
}

// No: the phone answers. Gone: it or its connection left. NotAnswering: it is still plugged in but
// its calls stall or come back malformed.
enum class Lost { No, Gone, NotAnswering };

// After a failed call: has the phone, or the connection to it, gone, or has
// it stopped answering? The registry hears of a phone that left a little
// after its calls fail, and a real phone's calls then fail as I/O errors, not
// as "no device": so the phone is asked for its root, on the service's own
// connection or, when none opened, on a fresh one of the media area. Only a
// phone that still answers can have refused something; one that stopped
// answering is still plugged in, and is not told as gone.
Lost phoneLost(int deviceId, amd::AfcService *service)
{
    // The service's own knowledge of a departure is checked first, before any call is made.
    if (service && PRCleanPhone::hasLeft(*service))
        return Lost::Gone;
    amd::ServiceError why;
    // An open service is probed on its own connection; without one, a fresh media-area service is
    // opened and its root is asked for.
    if (service && service->connection() != 0) {
        why = service->fileInfo(QStringLiteral("/")).error();
    } else {
        amd::AfcService probe;
        why = probe.open(deviceId);
        if (why.ok())
            why = probe.fileInfo(QStringLiteral("/")).error();
    }
    if (why.ok())
        return Lost::No;
    using K = amd::ServiceError::Kind;
    // Only Stalled and BadReply count as not answering; every other error, including a failed open
    // of the probe, counts as gone.
    return why.is(K::Stalled) || why.is(K::BadReply) ? Lost::NotAnswering : Lost::Gone;
}

// Why a run stopped early and what stayed; empty when everything went.
QString problemsOf(const PRCleanRemovalReport &report)
{
    // total counts every item, including those refused before any service was opened.
    const int total = int(report.items.size());
    QStringList lines;
    // What had been removed when the run stopped: a size only of something.
    const QString removed =
        report.removedFiles == 0
            ? tr("none had been removed")
            : tr("%1 files (%2) had been removed").arg(report.removedFiles).arg(TextFormat::sizeText(report.removedBytes));
    // reached counts files that got an answer. For example, with 10 items of which 3 were removed,
    // 1 was already gone and none refused, a stop reads "after 4 of 10 files".
    const int reached = report.removedFiles + report.alreadyGone + report.refused;
    // Only one stop line is written, in the order not answering, gone, then cancelled; a gone
    // phone that reached nothing gets its own wording.
    if (report.notAnswering)
        lines.append(tr("The iPhone stopped answering after %1 of %2 files; %3.").arg(reached).arg(total).arg(removed));
    else if (report.deviceGone && reached == 0)
        lines.append(tr("Nothing was removed: \"%1\" is no longer connected.").arg(deviceLabel(report.device)));
    else if (report.deviceGone)
        lines.append(tr("The iPhone was disconnected after %1 of %2 files; %3.").arg(reached).arg(total).arg(removed));
    else if (report.cancelled)
        lines.append(tr("The removal was stopped after %1 of %2 files; %3.").arg(reached).arg(total).arg(removed));
    if (report.alreadyGone > 0)
        lines.append(tr("%1 files were no longer on the iPhone.").arg(report.alreadyGone));
    // A refusal line is written even for a complete run, so the reason is not empty whenever
    // something stayed.
    if (report.refused > 0) {
        QString line = tr("The iPhone refused to remove %1 files; they stay.").arg(report.refused);
        if (report.appsRefused > 0)
            line += QLatin1Char(' ') + tr("%1 apps did not open their containers.").arg(report.appsRefused);
        lines.append(line);
    }
    return lines.join(QLatin1Char('\n'));
}


} // namespace

bool PRCleanRemoval::pathFitsKind(const QString &path, Kind kind)
{
    // The path must first pass the same device-path check the scan used when filing it.
    if (PRPathBatchBuilder::splitDevicePath(path) != PRPathCheck::Ok)
        return false;
    // A folder followed by "/" keeps "/tmpx" out of "/tmp". fileOfThatName also accepts the kind's
    // folder path itself when it is a single file, as the scan files it. Failed-sync files must
    // lie inside their folder.
    const auto within = [&path](const QString &folder, bool fileOfThatName) {
        return path.startsWith(folder + QLatin1Char('/')) || (fileOfThatName && path == folder);
    };
    switch (kind) {
    case Kind::Junk: return within(QStringLiteral("/tmp"), true);
    case Kind::Cache: return within(QStringLiteral("/Library/Caches"), true);
    case Kind::Cookie: return within(QStringLiteral("/Library/Cookies"), true);
    case Kind::SyncFailed: return within(QStringLiteral("/iTunes_Control/Sync"), false);
    }
    return false;
}

// Builds the report for a job that never reached the phone: every file is NotTried, marked as gone
// when the error says the phone left, and as cancelled otherwise.
PRCleanRemovalReport PRCleanRemoval::unreached(const PRCleanRemovalRequest &request, const devjobs::JobError &error)
{
    PRCleanRemovalReport report;
    report.scope = request.scope;
    report.device = request.device;
    report.items.reserve(request.files.size());
    for (const PRCleanFileRef &file : request.files)
        report.items.append({file, Outcome::NotTried, 0});
    report.notTried = int(report.items.size());
    report.deviceGone = error.is(devjobs::JobError::Kind::PhoneGone);
    report.cancelled = !report.deviceGone;
    report.reason = problemsOf(report);
    return report;
}

PRCleanRemovalReport PRCleanRemoval::removeFiles(const PRCleanRemovalRequest &request, devjobs::JobControl &job,
                                                 const std::function<void(int)> &progress)
{
    PRCleanRemovalReport report;
    report.scope = request.scope;
    report.device = request.device;
    report.items.reserve(request.files.size());
    for (const PRCleanFileRef &file : request.files)
        report.items.append({file, Outcome::NotTried, 0});

    const int deviceId = request.device.deviceId;
    // The tally recounts everything from the items each time it is called. Removed bytes saturate
    // at the largest quint64 instead of wrapping when a sum would overflow.
    const auto tally = [&report] {
        report.removedFiles = report.alreadyGone = report.refused = report.notTried = 0;
        report.removedBytes = 0;
        for (const PRCleanRemovalReport::Item &item : std::as_const(report.items)) {
            switch (item.outcome) {
            case Outcome::Removed:
                ++report.removedFiles;
                report.removedBytes = report.removedBytes + item.file.bytes < report.removedBytes
                                          ? ~quint64(0)
                                          : report.removedBytes + item.file.bytes;
                break;
            case Outcome::AlreadyGone: ++report.alreadyGone; break;
            case Outcome::Refused: ++report.refused; break;
            case Outcome::NotTried: ++report.notTried; break;
            }
        }
        report.reason = problemsOf(report);
        return report;
    };
    // An empty request returns all zeros and an empty reason without touching the phone.
    if (request.files.isEmpty())
        return tally();

    // The job's phone must be the one the files were found on: the same id,
    // and still the same UDID.
    if (!request.device.isValid() || job.deviceId() != deviceId || job.udid() != request.device.udid) {
        report.deviceGone = true;
        return tally();
    }

    // One service per app (and one for the media area), each opened once,
    // the apps in the order they first come.
    QList<QString> order;
    QHash<QString, QList<int>> groups;
    // This key groups every SyncFailed file under one media-area service, apart from the bundle-id
    // groups.
    const QString mediaKey = QStringLiteral("\x01media");
    for (int i = 0; i < request.files.size(); ++i) {
        const PRCleanFileRef &file = request.files.at(i);
        const QString key = file.kind == Kind::SyncFailed ? mediaKey : file.bundleId;
        // An app file with no bundle id is refused with an invalid-argument code before any call;
        // these items are not ticked in the progress count.
        if (key.isEmpty()) {
            report.items[i].outcome = Outcome::Refused;
            report.items[i].code = amd::kBackendInvalidArgument;
            continue;
        }
        // For example, files from apps A, B, A give order [A, B] with A holding indexes 0 and 2
        // and B holding 1, so A's container is opened once.
        auto it = groups.find(key);
        if (it == groups.end()) {
            order.append(key);
            it = groups.insert(key, {});
        }
        it->append(i);
    }

    int done = 0;
    const auto tick = [&] {
        ++done;
        if (progress)
            progress(done);
    };
    bool stop = false;
    for (const QString &key : std::as_const(order)) {
        // stop is set inside the inner loop, and here it ends the walk over the remaining groups.
        if (stop)
            break;
        const QList<int> &indexes = groups[key];
        std::unique_ptr<amd::AfcService> service;
        int rc = 0;
        if (key == mediaKey) {
            service = std::make_unique<amd::AfcService>();
            rc = service->open(deviceId).code();
        } else {
            auto app = std::make_unique<amd::AppDirService>();
            rc = app->open(deviceId, key).code();
            service = std::move(app);
        }
        // Every open attempt is counted, including those that fail.
        ++report.servicesOpened;
        if (rc != 0) {
            // A no-device code means the phone is gone at once; any other failed open is checked
            // on a fresh media connection before it is taken as a refusal.
            const Lost lost = rc == amd::kBackendNoDevice ? Lost::Gone : phoneLost(deviceId, nullptr);
            if (lost != Lost::No) {
                (lost == Lost::Gone ? report.deviceGone : report.notAnswering) = true;
                // Leaving here keeps this group and every later one NotTried.
                break;
            }
            // A refused media area is not counted among the refusing apps.
            if (key != mediaKey)
                ++report.appsRefused;
            for (int index : indexes) {
                report.items[index].outcome = Outcome::Refused;
                report.items[index].code = rc;
                tick();
            }
            continue;
        }
        for (int index : indexes) {
            // Cancellation is checked before each file; a cancel that comes because the phone left
            // is reported as gone.
            if (job.cancelled()) {
                (job.phoneLeft() ? report.deviceGone : report.cancelled) = true;
                stop = true;
                break;
            }
            PRCleanRemovalReport::Item &entry = report.items[index];
            // The path is checked again at removal time, so a request can never delete outside its
            // kind's folder.
            if (!pathFitsKind(entry.file.filePath, entry.file.kind)) {
                entry.outcome = Outcome::Refused;
                entry.code = amd::kBackendInvalidArgument;
                tick();
                continue;
            }
            // Only a regular file is removed: what became a folder or a link
            // since the scan stays.
            bool regular = false;
            // A stat failure goes on to the same checks a failed remove gets below; only a
            // successful stat leads to a remove.
            rc = statPath(*service, entry.file.filePath, &regular);
            if (rc == 0 && !regular) {
                entry.outcome = Outcome::Refused;
                entry.code = amd::kBackendUnsupported;
                tick();
                continue;
            }
            if (rc == 0)
                rc = service->removePath(entry.file.filePath).code();
            if (rc == 0) {
                entry.outcome = Outcome::Removed;
            } else if (rc == amd::kBackendNotFound) {
                entry.outcome = Outcome::AlreadyGone;
            } else if (const Lost lost = phoneLost(deviceId, service.get()); lost != Lost::No) {
                // Whether this one went is unknown: it stays listed.
                (lost == Lost::Gone ? report.deviceGone : report.notAnswering) = true;
                stop = true;
                break;
            } else {
                entry.outcome = Outcome::Refused;
                entry.code = rc;
            }
            tick();
        }
    }
    // Items never reached keep NotTried, which the tally counts into notTried.
    return tally();
}

// For example, a File scope with one row is removed at once, while a File scope with two rows, or
// any Folder, Kind or whole-scan request, is asked about first.
bool PRCleanRemoval::needsConfirmation(const PRCleanRemovalRequest &request)
{
    // A file row is removed as it is chosen; more than one is asked about,
    // as a folder is.
    return request.scope != PRCleanRemovalRequest::Scope::File || request.files.size() > 1;
}

QString PRCleanRemoval::confirmationText(const PRCleanRemovalRequest &request)
{
    const int count = int(request.files.size());
    // The size shown is the request's saturating sum of the scanned sizes, not what the phone will
    // report.
    const QString size = TextFormat::sizeText(request.bytes());
    const QString phone = deviceLabel(request.device);
    switch (request.scope) {
    case PRCleanRemovalRequest::Scope::File:
        return tr("Remove %1 file(s) (%2) from \"%3\"?").arg(count).arg(size, phone);
    case PRCleanRemovalRequest::Scope::Folder:
        return tr("Remove the %1 file(s) of this folder (%2) from \"%3\"? The folders stay.").arg(count).arg(size, phone);
    case PRCleanRemovalRequest::Scope::Kind:
        return tr("Remove all %1 file(s) of this list (%2) from \"%3\"?").arg(count).arg(size, phone);
    case PRCleanRemovalRequest::Scope::Fix:
        return tr("Fix %1 app issues: remove %1 file(s) (%2) from \"%3\"?").arg(count).arg(size, phone);
    }
    return {};
}

QString PRCleanRemoval::reportText(const PRCleanRemovalReport &report)
{
    QString text;
    // The summary line is written only for a run that reached its end; a stopped run shows only
    // its reason.
    if (!report.deviceGone && !report.cancelled && !report.notAnswering)
        text = report.removedFiles == 0 ? tr("No file was removed from \"%1\".").arg(deviceLabel(report.device))
                                        : tr("%1 files (%2) were removed from \"%3\".")
                                              .arg(report.removedFiles)
                                              .arg(TextFormat::sizeText(report.removedBytes), deviceLabel(report.device));
    // The reason follows on its own line when there is a summary before it.
    if (!report.reason.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + report.reason;
    return text;
}

// ------------------------------------------------------------ the worker

PRCleanRemoval::PRCleanRemoval(PRCleanResults *results, QObject *parent)
    : QObject(parent)
    , m_results(results)
{
    // The request and report travel between threads through queued signals, which need registered
    // metatypes.
    qRegisterMetaType<PRCleanRemovalRequest>();
    qRegisterMetaType<PRCleanRemovalReport>();
}

PRCleanRemoval::~PRCleanRemoval()
{
    // A removal still running when the object is destroyed gives its claim on the results back.
    if (m_running && m_results)
        m_results->release(PRCleanResults::Activity::Removing);
}

bool PRCleanRemoval::start(const PRCleanRemovalRequest &request)
{
    // A second run, an empty request, or a device other than the one the results hold is refused
    // before anything is claimed.
    if (m_running || !m_results || request.isEmpty() || !request.device.isValid()
        || !(request.device == m_results->cleanDevice()))
        return false;
    // The claim fails while another activity, such as a scan, holds the results.
    if (!m_results->claim(PRCleanResults::Activity::Removing))
        return false;
    m_running = true;
    Q_EMIT removalStarted(request);
    const int total = int(request.files.size());
    // The request is copied into the job, so the worker uses a snapshot. Progress is sent only
    // when the whole percent changes: with 400 files, done 1 sends (percent 0 after -1), 2 and 3
    // are skipped, and 4 sends at 1 percent. total is above zero because empty requests were
    // refused.
    m_job = m_lane.start<int>(
        request.device.deviceId,
        [request, total](devjobs::JobContext<int> &job) {
            int lastPercent = -1;
            return removeFiles(request, job, [&](int done) {
                const int percent = int(qint64(done) * 100 / total);
                if (percent == lastPercent)
                    return;
                lastPercent = percent;
                job.progress(done);
            });
        },
        [this, request](const PRCleanRemovalReport &report, const devjobs::JobError &error) {
            // A job its phone never reached has no report of its own.
            finish(report.items.isEmpty() && error.failed() ? unreached(request, error) : report);
        },
        [this, total](const int &done) {
            // Progress that arrives after finish has run is dropped.
            if (m_running)
                Q_EMIT removalProgress(done, total);
        });
    return true;
}

void PRCleanRemoval::cancel()
{
    m_job.cancel();
}

void PRCleanRemoval::finish(const PRCleanRemovalReport &report)
{
    // m_running is cleared first, so a late progress signal no longer reaches the view.
    m_running = false;
    // The results remove the rows by the report, and return the bytes removed per kind.
    const PRCleanApplied applied = m_results->applyRemovalReport(report);
    m_results->release(PRCleanResults::Activity::Removing);
    // The delegate's labels move by what the phone really removed.
    NotificationCenter &centre = NotificationCenter::defaultCenter();
    // Only kinds that actually lost bytes post a size.
    if (applied.junkBytes > 0)
        centre.post(QStringLiteral("CleanJunkFilesSize"), QVariant::fromValue<quint64>(applied.junkBytes));
    if (applied.cacheBytes > 0)
        centre.post(QStringLiteral("CleanCacheFilesSize"), QVariant::fromValue<quint64>(applied.cacheBytes));
    if (applied.cookieBytes > 0)
        centre.post(QStringLiteral("CleanCookFilesSize"), QVariant::fromValue<quint64>(applied.cookieBytes));
    Q_EMIT removalEnded(report);
}
