/*
 * Scans one phone for app junk (tmp), caches and cookies and for failed-sync media on a device
 * job, and hands what it finds to PRCleanResults on the GUI thread in batches. Worker::run first
 * sends the device binding, then lists the user apps, scans each container through scanApp,
 * kindPath and walk, and finally walks the media area's sync folder. Files go into builders that
 * are flushed as a HandOver every kBatchEntries entries and after each app with a percent. Each
 * HandOver carries the generation beginScan returned, and handOver drops any whose generation no
 * longer matches the results; finish releases the Scanning claim and writes the report's reason
 * text.
 */
#include "maintenance/clean/prcleanscan.h"

#include "filesafety/previewpicture.h"
#include "maintenance/clean/prcleanphone.h"

#include "platform/textformat.h"
#include "device/amd/afcservice.h"
#include "device/amd/appdirservice.h"
#include "device/amd/appservice.h"
#include "device/amd/baseinfo.h"
#include "device/amd/deviceitem.h"
#include "device/amd/devicemanager.h"
#include "device/devicebackend.h"
#include "platform/notificationcenter.h"

#include <QLocale>

#include <optional>
#include <vector>

namespace {

using Kind = PRCleanFileRef::Kind;

const QString kSyncFolder = QStringLiteral("/iTunes_Control/Sync");

// A bundle id the phone gave that can be asked for and filed under.
bool usableBundleId(const QString &bundleId)
{
    // A bundle id is used as a path component and as a key, so an empty one, one over 255
    // characters, one with a slash, or one with any control character is skipped.
    if (bundleId.isEmpty() || bundleId.size() > 255 || bundleId.contains(QLatin1Char('/')))
        return false;
    for (const QChar c : bundleId) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

quint64 sizeOf(const QMap<QString, QString> &info)
{
    bool ok = false;
    const quint64 bytes = info.value(QStringLiteral("st_size")).toULongLong(&ok);
    // A size that does not parse counts as 0 bytes instead of dropping the file.
    return ok ? bytes : 0;
}

} // namespace

// One hand-over to the GUI thread, in the order the worker made them.
struct PRCleanScan::HandOver
{
    PRCleanScanBatch batch;
    // Set only on the first hand-over of a run, which carries an empty batch.
    std::optional<PRCleanDevice> bind;
    // -1 means the hand-over carries entries only and no progress.
    int progress = -1; // after an app: its percent
    int appsDone = 0;  // with it: the apps scanned of apps
    int apps = 0;
};

// The job's state: one per scan, on the job's thread only.
struct PRCleanScan::Worker
{
    using Job = devjobs::JobContext<std::shared_ptr<HandOver>>;

    explicit Worker(Job &job)
        : job(job)
        , deviceId(job.deviceId())
    {
    }

    Job &job;
    const int deviceId;
    // Copied from beginScan before run, so every hand-over can be matched against the results'
    // current generation.
    quint64 generation = 0;

    PRCleanScanReport report;
    PRPathBatchBuilder junk{PRPathTreeMember::Cleaner};
    PRPathBatchBuilder cache{PRPathTreeMember::Cleaner};
    PRPathBatchBuilder cookie{PRPathTreeMember::Cleaner};
    PRCleanFileRefs sync;
    // Entries added to the four builders since the last flush, counted together against
    // kBatchEntries.
    int pending = 0;
    // Names seen over the whole scan, across every app and the media area, counted against
    // kMaxEntries.
    int visited = 0;
    bool stopped = false; // the phone left or cancel: nothing more is walked

    struct Dir
    {
        QString path;
        int depth = 0;
    };

    void queue(std::shared_ptr<HandOver> handOver) { job.progress(std::move(handOver)); }

    void flush(int progress = -1, int appsDone = 0, int apps = 0)
    {
        // An empty hand-over is never sent, but a per-app progress tick is sent even when no
        // entries came in.
        if (pending == 0 && progress < 0)
            return;
        auto handOver = std::make_shared<HandOver>();
        handOver->batch.generation = generation;
        handOver->batch.junk = junk.take();
        handOver->batch.cache = cache.take();
        handOver->batch.cookie = cookie.take();
        // After the move, clear gives sync a known empty state for the next batch.
        handOver->batch.syncFailed = std::move(sync);
        sync.clear();
        handOver->progress = progress;
        handOver->appsDone = appsDone;
        handOver->apps = apps;
        pending = 0;
        queue(std::move(handOver));
    }

    // After a failed call the phone is asked whether it left: the registry
    // hears of a departure a moment after the phone's calls start to fail.
    bool mustStop(amd::AfcService *service = nullptr)
    {
        // Once stopped, the flag stays set, so every later call returns true without asking again.
        if (stopped)
            return true;
        // A cancel caused by the phone leaving is recorded as gone, not as cancelled.
        if (job.cancelled()) {
            (job.phoneLeft() ? report.deviceGone : report.cancelled) = true;
            stopped = true;
        } else if (service && PRCleanPhone::hasLeft(*service)) {
            report.deviceGone = true;
            stopped = true;
        }
        return stopped;
    }

    PRPathBatchBuilder &builderOf(Kind kind)
    {
        // Any kind other than Junk or Cache goes to the cookie builder; failed-sync files take
        // addSyncFile instead.
        return kind == Kind::Junk ? junk : kind == Kind::Cache ? cache : cookie;
    }

    void addAppFile(Kind kind, const QString &path, quint64 bytes, const PRPathEntry &carrier, const QString &type)
    {
        // The carrier brings the app's bundle id, name and icon to each file row of that app.
        PRPathEntry entry = carrier;
        entry.filePath = path;
        entry.isFile = true;
        entry.fileBytes = bytes;
        entry.fileSize = TextFormat::sizeText(bytes);
        entry.fileType = type;
        // A path the builder rejects is counted as skipped and does not count toward the batch.
        if (builderOf(kind).add(std::move(entry)) != PRPathCheck::Ok) {
            ++report.skippedEntries;
            return;
        }
        if (++pending >= kBatchEntries)
            flush();
    }

    void addSyncFile(const QString &path, quint64 bytes)
    {
        // The failed-sync path must pass the same device-path check the removal uses later.
        if (PRPathBatchBuilder::splitDevicePath(path) != PRPathCheck::Ok) {
            ++report.skippedEntries;
            return;
        }
        PRCleanFileRef ref;
        ref.kind = Kind::SyncFailed;
        ref.filePath = path;
        ref.bytes = bytes;
        sync.append(ref);
        if (++pending >= kBatchEntries)
            flush();
    }

    // traverseDirWithpath / traverseSyncDirWithpath: the folder at start and
    // everything below it, depth first with an explicit stack. onFile gets
    // each regular file. False once the scan must stop.
    template <typename OnFile>
    bool walk(amd::AfcService &service, const QString &start, OnFile onFile)
    {
        // The start folder is at depth 0 and its subfolders are at depth 1.
        std::vector<Dir> stack{{start, 0}};
        // first marks only the start folder, whose absence is allowed for the sync walk.
        bool first = true;
        while (!stack.empty()) {
            const Dir dir = std::move(stack.back());
            stack.pop_back();
            if (mustStop())
                return false;
            const std::optional<QStringList> names = service.listDirectory(dir.path);
            if (!names) {
                if (mustStop(&service))
                    return false;
                // The start of the failed-sync walk is missing on most phones.
                if (!first || start != kSyncFolder)
                    ++report.unreadableFolders;
                first = false;
                continue;
            }
            first = false;
            std::vector<Dir> subfolders;
            for (const QString &name : *names) {
                if (mustStop())
                    return false;
                // Once the cap is reached, every later name is skipped without a call. For
                // example, with visited at kMaxEntries, the next name makes it kMaxEntries + 1,
                // sets capped, and is skipped.
                if (report.capped || ++visited > kMaxEntries) {
                    report.capped = true;
                    ++report.skippedEntries;
                    continue;
                }
                const QString path = PRPathBatchBuilder::childPath(dir.path, name);
                // An empty child path means the phone's name could not be joined safely into a
                // path; it is skipped.
                if (path.isEmpty()) {
                    ++report.skippedEntries;
                    continue;
                }
                const std::optional<QMap<QString, QString>> info = service.fileInfo(path);
                if (!info) {
                    if (mustStop(&service))
                        return false;
                    ++report.skippedEntries;
                    continue;
                }
                const QString type = info->value(QStringLiteral("st_ifmt"));
                if (type == QLatin1String("S_IFDIR")) {
                    // A folder that would sit at depth kMaxDepth + 1 is not walked and marks the
                    // scan as capped.
                    if (dir.depth + 1 > kMaxDepth) {
                        report.capped = true;
                        ++report.skippedEntries;
                    } else {
                        subfolders.push_back({path, dir.depth + 1});
                    }
                } else if (type == QLatin1String("S_IFREG")) {
                    onFile(path, sizeOf(*info));
                } else {
                    // Links are neither followed nor counted; nor is anything
                    // that is not a plain file.
                    ++report.skippedEntries;
                }
            }
            // Subfolders are walked in listing order.
            for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it)
                stack.push_back(std::move(*it));
        }
        return true;
    }

    // One kind path of a container ("/tmp", "/Library/Caches",
    // "/Library/Cookies"): a folder is walked, a regular file of that name
    // is one file of the kind.
    bool kindPath(amd::AfcService &service, const QString &path, Kind kind, const QString &type,
                  const PRPathEntry &carrier)
    {
        const std::optional<QMap<QString, QString>> info = service.fileInfo(path);
        // A kind path that was listed but cannot be stat'ed is passed over unless the phone has
        // left.
        if (!info)
            return !mustStop(&service);
        const QString format = info->value(QStringLiteral("st_ifmt"));
        if (format == QLatin1String("S_IFDIR"))
            return walk(service, path, [&](const QString &file, quint64 bytes) {
                addAppFile(kind, file, bytes, carrier, type);
            });
        if (format == QLatin1String("S_IFREG"))
            addAppFile(kind, path, sizeOf(*info), carrier, QStringLiteral("FILE"));
        else
            ++report.skippedEntries;
        // Links and other entries under a kind's name are skipped, and cancellation is checked
        // before the caller continues.
        return !mustStop();
    }

    // One app: its container's "tmp" and "Library"'s "Caches" and
    // "Cookies". False once the scan must stop.
    bool scanApp(const QString &bundleId, const QVariantMap &attributes)
    {
        const QString shown = PRCleanScan::shownAppName(attributes, bundleId);
        amd::AppDirService service;
        // A failed open stops the scan only when the phone left or the job was cancelled;
        // otherwise the app is counted as refusing and the scan goes on.
        if (const amd::ServiceError opened = service.open(deviceId, bundleId); opened.failed()) {
            const int rc = opened.code();
            // A no-device code while not cancelled marks the phone as gone; mustStop then reports
            // it.
            if (rc == amd::kBackendNoDevice && !job.cancelled()) {
                report.deviceGone = true;
                stopped = true;
            }
            if (mustStop())
                return false;
            // Since iOS 8.3 most App Store apps keep their containers closed
            // to computers: counted and told, never hidden.
            ++report.appsRefused;
            report.refusedApps.append(shown);
            // Only the first refusal's words are kept, for the report's single quoted answer.
            if (report.refusalWords.isEmpty())
                report.refusalWords = opened.reason();
            return true;
        }
        ++report.appsScanned;
        PRPathEntry carrier;
        carrier.appBundleName = bundleId;
        carrier.appDisplayName = shown;
        carrier.appIcon = PRCleanScan::getIPhoneAppIconwith(service);

        // Only the container's top level is listed; of its names, only "tmp" and "Library" are
        // followed.
        const std::optional<QStringList> top = service.listDirectory(QStringLiteral("/"));
        if (!top) {
            if (mustStop(&service))
                return false;
            ++report.unreadableFolders;
            return true;
        }
        for (const QString &name : *top) {
            if (mustStop())
                return false;
            if (name == QLatin1String("tmp")) {
                if (!kindPath(service, QStringLiteral("/tmp"), Kind::Junk, QStringLiteral("tmp"), carrier))
                    return false;
            } else if (name == QLatin1String("Library")) {
                const std::optional<QMap<QString, QString>> info = service.fileInfo(QStringLiteral("/Library"));
                // A Library that is missing or is not a folder is passed over without being
                // counted as unreadable.
                if (!info || info->value(QStringLiteral("st_ifmt")) != QLatin1String("S_IFDIR")) {
                    if (mustStop(&service))
                        return false;
                    continue;
                }
                const std::optional<QStringList> library = service.listDirectory(QStringLiteral("/Library"));
                if (!library) {
                    if (mustStop(&service))
                        return false;
                    ++report.unreadableFolders;
                    continue;
                }
                for (const QString &entry : *library) {
                    if (mustStop())
                        return false;
                    if (entry == QLatin1String("Caches")) {
                        if (!kindPath(service, QStringLiteral("/Library/Caches"), Kind::Cache, QStringLiteral("Caches"),
                                      carrier))
                            return false;
                    } else if (entry == QLatin1String("Cookies")) {
                        if (!kindPath(service, QStringLiteral("/Library/Cookies"), Kind::Cookie,
                                      QStringLiteral("Cookies"), carrier))
                            return false;
                    }
                }
            }
        }
        return true;
    }

    // StartPhoneCleanThread.
    void run()
    {
        // Without a UDID nothing is handed over, and showPhoneClean sends no final flush because
        // deviceGone is set.
        if (job.udid().isEmpty()) {
            report.deviceGone = true;
            return;
        }
        // The name the removal's question calls the phone by.
        const std::shared_ptr<amd::DeviceItem> item = DeviceManager::instance().findItem(deviceId);
        const std::shared_ptr<amd::BaseInfo> info = item ? item->baseInfo() : nullptr;
        auto bind = std::make_shared<HandOver>();
        bind->batch.generation = generation;
        bind->bind = PRCleanDevice{deviceId, job.udid(), info ? info->deviceName().value_or(QString()) : QString()};
        queue(std::move(bind));

        // The apps.
        QVariantMap apps;
        {
            amd::AppService proxy;
            std::optional<QVariantMap> lookup;
            qsizetype listed = 0;
            // A proxy that does not open leaves lookup empty, which marks the app list as refused.
            if (proxy.open(deviceId).ok())
                lookup = proxy.lookupApplications(PRCleanScan::kMaxApps, &listed);
            // When the phone lists more than kMaxApps, the full count is kept so finish can say
            // how many were left out.
            if (listed > PRCleanScan::kMaxApps)
                report.appsListed = listed;
            if (lookup)
                apps = *lookup;
            else
                report.appListRefused = true;
        }
        if (mustStop())
            return;
        QList<QPair<QString, QVariantMap>> userApps;
        for (auto it = apps.cbegin(); it != apps.cend(); ++it) {
            const QVariantMap attributes = it.value().toMap();
            const QString type = attributes.value(QStringLiteral("ApplicationType")).toString();
            // An app with no ApplicationType is kept; only a type other than "User" is skipped.
            if (!type.isEmpty() && type != QLatin1String("User"))
                continue;
            userApps.append({it.key(), attributes});
        }
        report.apps = int(userApps.size());
        int processed = 0;
        for (const auto &[bundleId, attributes] : std::as_const(userApps)) {
            // An unusable id is skipped but still counts as processed, so the percent keeps
            // moving.
            if (usableBundleId(bundleId)) {
                if (!scanApp(bundleId, attributes))
                    break;
            } else {
                ++report.skippedEntries;
            }
            ++processed;
            // Apps fill the first 90 percent: 3 of 10 apps gives 27. finish sends the final 100.
            // report.apps is above zero whenever this loop runs.
            flush(int(qint64(processed) * 90 / report.apps), processed, report.apps);
        }
        // A stopped scan does not walk the media area.
        if (stopped)
            return;

        // The failed-sync media, over the media area's own service.
        amd::AfcService media;
        if (media.open(deviceId).failed()) {
            // A failed media open is a refusal only when the scan is not stopping.
            if (!mustStop())
                report.mediaRefused = true;
            return;
        }
        // A false return from walk needs no handling here, since the stop is already in the
        // report.
        walk(media, kSyncFolder, [this](const QString &path, quint64 bytes) { addSyncFile(path, bytes); });
    }
};

// An empty line is not commented.
PRCleanScan::PRCleanScan(PRCleanResults *results, QObject *parent)
    : QObject(parent)
    , m_results(results)
{
    qRegisterMetaType<PRCleanScanReport>();
}

PRCleanScan::~PRCleanScan()
{
    if (m_running && m_results)
        m_results->release(PRCleanResults::Activity::Scanning);
}

QString PRCleanScan::shownAppName(const QVariantMap &attributes, const QString &bundleId)
{
    for (const char *key : {"CFBundleDisplayName", "CFBundleName"}) {
        const QString name = attributes.value(QLatin1String(key)).toString().trimmed();
        if (!name.isEmpty() && name != QLatin1String("(null)"))
            return name;
    }
    return bundleId;
}

QImage PRCleanScan::getIPhoneAppIconwith(amd::AfcService &service)
{
    const QByteArray bytes = service.readWholeFile(QStringLiteral("/iTunesArtwork"), kMaxIconBytes).valueOr({});
    if (bytes.isEmpty())
        return {};
    return decodePreviewPicture(bytes, QSize(16, 16));
}

bool PRCleanScan::showPhoneClean(int deviceId)
{
    // A scan already running, a missing results object, a negative id or a departed phone is
    // refused before anything is claimed.
    if (m_running || !m_results || deviceId < 0 || devjobs::phoneGone(deviceId))
        return false;
    if (!m_results->claim(PRCleanResults::Activity::Scanning))
        return false;
    m_cleanDevice = deviceId;
    // beginScan gives the generation that tags every hand-over and the finish of this run.
    const quint64 generation = m_results->beginScan(deviceId);
    m_running = true;
    Q_EMIT scanStarted(deviceId);

    m_job = m_lane.start<std::shared_ptr<HandOver>>(
        deviceId,
        [generation](Worker::Job &job) {
            Worker worker(job);
            worker.generation = generation;
            worker.run();
            // The last partial batch is sent without progress; a departed phone's entries are not
            // sent.
            if (!worker.report.deviceGone)
                worker.flush();
            return worker.report;
        },
        [this, generation](PRCleanScanReport report, const devjobs::JobError &error) {
            finish(std::move(report), error, generation);
        },
        [this](const std::shared_ptr<HandOver> &batch) { handOver(batch); });
    return true;
}

void PRCleanScan::cancel()
{
    m_job.cancel();
}

void PRCleanScan::handOver(const std::shared_ptr<HandOver> &handOver)
{
    // A hand-over from an earlier scan, or from one whose results were cleared, is dropped.
    if (handOver->batch.generation != m_results->generation())
        return;
    if (handOver->bind)
        m_results->bindDevice(*handOver->bind, handOver->batch.generation);
    // Nothing is signalled when the results do not accept the batch.
    if (!m_results->fileScanBatch(handOver->batch))
        return;
    if (!handOver->batch.isEmpty())
        Q_EMIT entriesFiled(m_results->totalFileNumber(), m_results->totalFileSize());
    // Only the per-app hand-overs carry progress, so the size labels and percent move once per
    // app.
    if (handOver->progress >= 0) {
        NotificationCenter &centre = NotificationCenter::defaultCenter();
        centre.post(QStringLiteral("CleanFileProgressInfo"), QVariant(handOver->progress));
        centre.post(QStringLiteral("AddCleanFileSizeThreadProgressInfo"),
                    QVariantList{QVariant::fromValue<quint64>(m_results->junkFileSize()),
                                 QVariant::fromValue<quint64>(m_results->cacheFileSize()),
                                 QVariant::fromValue<quint64>(m_results->cookieFileSize())});
        Q_EMIT scanProgress(handOver->progress);
        Q_EMIT appsScanned(handOver->appsDone, handOver->apps);
    }
}

void PRCleanScan::finish(PRCleanScanReport report, const devjobs::JobError &error, quint64 generation)
{
    // The claim is released first, so the results are free again whatever the outcome.
    m_running = false;
    m_results->release(PRCleanResults::Activity::Scanning);

    // A job its phone never reached has no report of its own.
    if (error.is(devjobs::JobError::Kind::PhoneGone))
        report.deviceGone = true;
    // Results cleared meanwhile (the phone's removal was heard first): what
    // this scan found is gone with them.
    if (generation != m_results->generation() && !report.cancelled)
        report.deviceGone = true;
    // The results are cleared only while they still belong to this scan; a newer scan's results
    // are left alone.
    if (report.deviceGone && generation == m_results->generation())
        m_results->clear();
    // A scan that was stopped, or that could read nothing, is not finished.
    report.finished = !report.deviceGone && !report.cancelled && !report.readNothing();
    // A departed phone reports zero files and zero bytes, since its results were cleared.
    report.files = report.deviceGone ? 0 : m_results->totalFileNumber();
    report.bytes = report.deviceGone ? 0 : m_results->totalFileSize();

    QStringList reasons;
    // Only one headline is written: disconnection comes before cancellation, which comes before a
    // refusal to read anything.
    if (report.deviceGone)
        reasons.append(tr("The iPhone was disconnected during the scan."));
    else if (report.cancelled)
        reasons.append(tr("The scan was stopped before its end."));
    else if (report.readNothing())
        reasons.append(tr("The iPhone refused the scan: nothing could be read."));
    // The partial-coverage notes are added only for a scan that was neither cut off nor stopped.
    if (!report.deviceGone && !report.cancelled) {
        if (report.appListRefused)
            reasons.append(tr("The iPhone did not give the list of its apps: no app was scanned."));
        if (report.appsListed > 0)
            reasons.append(tr("The iPhone lists %1 apps: only the first %2 were scanned.")
                               .arg(QLocale().toString(qint64(report.appsListed)), QLocale().toString(kMaxApps)));
        if (report.mediaRefused)
            reasons.append(tr("The iPhone did not open its media area: its failed-sync media were not looked for."));
    }
    if (report.appsRefused > 0) {
        QStringList names;
        // At most five app names are listed: with 7 refusing apps, five names are followed by "
        // and 2 more".
        for (const QString &name : report.refusedApps.mid(0, 5))
            names.append(PRPathTreeController::plainLabel(name));
        QString list = names.join(QStringLiteral(", "));
        if (report.refusedApps.size() > 5)
            list += tr(" and %1 more").arg(report.refusedApps.size() - 5);
        QString line = tr("%1 of %2 apps do not let their files be read (an iPhone opens to a computer only the "
                          "containers of developer builds; App Store apps keep theirs closed): %3.")
                           .arg(report.appsRefused)
                           .arg(report.apps)
                           .arg(list);
        if (!report.refusalWords.isEmpty())
            line += QLatin1Char(' ') + tr("The iPhone answered: %1.").arg(report.refusalWords);
        reasons.append(line);
    }
    // capped covers both the depth limit and the entry limit, so one line names both.
    if (report.capped)
        reasons.append(tr("Some folders were not read: they lie deeper than %1 folders or past %2 entries.")
                           .arg(kMaxDepth)
                           .arg(kMaxEntries));
    if (report.unreadableFolders > 0)
        reasons.append(tr("%1 folders could not be read.").arg(report.unreadableFolders));
    report.reason = reasons.join(QLatin1Char('\n'));

    // Only a finished scan posts its total and the final 100 percent.
    if (report.finished) {
        NotificationCenter::defaultCenter().post(QStringLiteral("CleanFilehasFinished"),
                                                 QVariant::fromValue<quint64>(report.bytes));
        Q_EMIT scanProgress(100);
    }
    Q_EMIT scanEnded(report);
}
