/*
 * Copies the files of chosen clean rows from the phone into a folder on the Mac and reports how
 * many were written, how many failed and whether the run was stopped. Rows go flat (the file's own
 * name) or mirrored (the phone's folders rebuilt below the export folder). For each row, run()
 * first uses a copy the preview already transferred. Otherwise it opens the row's file service
 * through Services, checks that the path is a regular file and downloads it under a size limit
 * that the job's cancel can end. Each target is checked to stay inside the export folder and is
 * claimed as a new file; the report's message lists at most eight failures.
 */
#include "maintenance/clean/prcleanexport.h"

#include "device/amd/appdirservice.h"
#include "device/devicebackend.h"
#include "filesafety/exportpaths.h"
#include "maintenance/clean/prcleanphone.h"
#include "maintenance/clean/prcleanpreview.h"
#include "pathtree/prpathtreecontroller.h"
#include "platform/regularfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <map>
#include <memory>

namespace {

// The largest file an export copies from the phone.
constexpr qint64 kMaxExportFileBytes = qint64(16) << 30;

// The helpers here belong to no QObject, so their texts are translated under the "PRCleanExport"
// context by hand.
QString tr(const char *text)
{
    return QCoreApplication::translate("PRCleanExport", text);
}

// Device paths reach the user's messages only through the path tree's plain label.
QString shown(const QString &devicePath)
{
    return PRPathTreeController::plainLabel(devicePath);
}

// Strips every leading dot, so an exported name is neither hidden nor "..": "..cache.db" gives
// "cache.db", and "..." gives an empty name, which is left to safeComponent's fallback.
QString withoutLeadingDots(QString name)
{
    qsizetype dots = 0;
    while (dots < name.size() && name.at(dots) == QLatin1Char('.'))
        ++dots;
    return name.mid(dots);
}

// The file services of one run: each app's container and the media area,
// opened when first needed and kept to the end of the run.
class Services
{
public:
    explicit Services(int deviceId)
        : m_deviceId(deviceId)
    {
    }
    // The open service for row, or null with *code set.
    amd::AfcService *get(const PRCleanFileRef &row, int *code)
    {
        // Media rows share one entry under the empty key; app rows get one entry per bundle id.
        const bool media = row.kind == PRCleanFileRef::Kind::SyncFailed;
        const QString key = media ? QString() : row.bundleId;
        auto it = m_services.find(key);
        // The first row of a key opens its service. A failed open is cached with its code too, so
        // later rows of that app get the same code without asking the phone again.
        if (it == m_services.end()) {
            Entry entry;
            if (media) {
                auto service = std::make_unique<amd::AfcService>();
                entry.code = service->open(m_deviceId).code();
                entry.service = std::move(service);
            } else if (key.isEmpty()) {
                entry.code = amd::kBackendInvalidArgument; // an app row without its app
            } else {
                auto service = std::make_unique<amd::AppDirService>();
                entry.code = service->open(m_deviceId, key).code();
                entry.service = std::move(service);
            }
            // A failed open keeps only its code, and get() then returns null for that key.
            if (entry.code != 0)
                entry.service.reset();
            it = m_services.emplace(key, std::move(entry)).first;
        }
        *code = it->second.code;
        return it->second.service.get();
    }

private:
    struct Entry
    {
        std::unique_ptr<amd::AfcService> service;
        int code = 0;
    };
    int m_deviceId;
    std::map<QString, Entry> m_services;
};

// A target that stays inside root: checked before any folder is made (an
// existing link inside root cannot lead the folders out) and after.
bool prepareTarget(const QString &root, const QString &target)
{
    const QString folder = QFileInfo(target).path();
    // mkpath runs only after the target passed the first check. The second check then looks at the
    // folder as it now exists.
    return PRExportPaths::isInside(root, target) && QDir().mkpath(folder) && PRExportPaths::isInside(root, folder);
}

QString joinFailures(const QString &lead, const QStringList &failed)
{
    // At most eight failure lines are shown: 11 failures show 8, then "and 3 more".
    const int shownLines = 8;
    QString text = lead + QLatin1Char('\n') + failed.mid(0, shownLines).join(QLatin1Char('\n'));
    if (failed.size() > shownLines)
        text += QLatin1Char('\n') + tr("and %1 more").arg(failed.size() - shownLines);
    return text;
}

} // namespace

PRCleanExport::PRCleanExport(const PRCleanPreview *previews)
    : m_previews(previews)
{
}

bool PRCleanExport::isJobOf(const PRCleanDevice &device, const devjobs::JobControl &job)
{
    // The job must belong to this very phone: both the manager's id and the UDID must match, so a
    // different phone that now holds the same id is refused.
    return device.isValid() && job.deviceId() == device.deviceId && job.udid() == device.udid;
}


QString PRCleanExport::deviceGoneText()
{
    return tr("The iPhone was disconnected.");
}

// Empty, "." and ".." pieces are dropped, so the path cannot climb out of the export folder:
// "a/../b" keeps "a" and "b" and joins them as a/b after safeComponent. A path with no pieces left
// becomes "file".
QString PRCleanExport::mirroredRelativePath(const QString &devicePath)
{
    QStringList pieces;
    for (const QString &piece : devicePath.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (piece == QLatin1String(".") || piece == QLatin1String(".."))
            continue;
        pieces.append(PRExportPaths::safeComponent(withoutLeadingDots(piece), QStringLiteral("_")));
    }
    return pieces.isEmpty() ? QStringLiteral("file") : pieces.join(QLatin1Char('/'));
}

// Keeps only the last path piece: "Library/Caches/.db" gives "db". An empty last piece, as after a
// trailing slash, falls back to "file".
QString PRCleanExport::exportName(const QString &devicePath)
{
    return PRExportPaths::safeComponent(withoutLeadingDots(devicePath.section(QLatin1Char('/'), -1)),
                                        QStringLiteral("file"));
}

PRCleanExportReport PRCleanExport::ExportTheCacheFileToMacThread(const PRCleanDevice &device,
                                                                 const PRCleanFileRefs &rows,
                                                                 const QString &exportPath,
                                                                 devjobs::JobControl &job) const
{
    // Flat: every file lands directly in exportPath under its own name.
    return run(device, rows, exportPath, Layout::Flat, job);
}

PRCleanExportReport PRCleanExport::ExportCacheFilesToMacThread(const PRCleanDevice &device,
                                                               const PRCleanFileRefs &rows,
                                                               const QString &exportPath,
                                                               devjobs::JobControl &job) const
{
    // Mirrored: the phone's folder structure is rebuilt below exportPath.
    return run(device, rows, exportPath, Layout::Mirrored, job);
}

PRCleanExportReport PRCleanExport::run(const PRCleanDevice &device, const PRCleanFileRefs &rows,
                                       const QString &exportPath, Layout layout, devjobs::JobControl &job) const
{
    PRCleanExportReport report;
    report.exportPath = exportPath;
    // No rows: an empty report, and no folder is made.
    if (rows.isEmpty())
        return report;
    // Checked before anything is made on disk, so a job of another phone leaves no folder behind.
    if (!isJobOf(device, job)) {
        report.deviceGone = true;
        report.message = deviceGoneText();
        return report;
    }
    // Without its folder no row can be written, so every row counts as failed.
    if (exportPath.isEmpty() || !QDir().mkpath(exportPath)) {
        report.failed = int(rows.size());
        report.message = tr("%1 could not be made.").arg(exportPath);
        return report;
    }
    Services services(device.deviceId);
    QStringList failed;
    for (const PRCleanFileRef &row : rows) {
        // Cancellation is checked before each row. A cancel during a download is seen through
        // limit.stop, and the phone's departure is reported as deviceGone rather than cancelled.
        if (job.cancelled()) {
            (job.phoneLeft() ? report.deviceGone : report.cancelled) = true;
            break;
        }
        const QString relative = layout == Layout::Flat ? exportName(row.filePath) : mirroredRelativePath(row.filePath);
        const QString target = QDir(exportPath).filePath(relative);
        auto noPlace = [&] {
            ++report.failed;
            failed.append(tr("%1: no place for it in %2").arg(shown(row.filePath), exportPath));
        };

        // A row the preview copied comes from that copy: the phone is not asked.
        const QString local = m_previews ? m_previews->transferPath(device, row) : QString();
        // The preview's copy is used only while it is still a regular file; otherwise the row is
        // read from the phone.
        if (!local.isEmpty() && RegularFile::isRegular(local)) {
            if (!prepareTarget(exportPath, target)) {
                noPlace();
                continue;
            }
            // An empty claim means no new file could be made for the target, and the row counts as
            // not copied.
            const QString claimed = PRExportPaths::claimNewFile(target);
            if (!claimed.isEmpty() && PRExportPaths::fillClaimedFileFrom(claimed, local)) {
                ++report.written;
                report.writtenPaths.append(claimed);
            } else {
                // A claimed file that was not filled is removed, so no half-written file stays in
                // the export.
                if (!claimed.isEmpty())
                    QFile::remove(claimed);
                ++report.failed;
                failed.append(tr("%1: not copied").arg(shown(row.filePath)));
            }
            continue;
        }

        int code = 0;
        amd::AfcService *service = services.get(row, &code);
        if (!service) {
            // A phone that left ends the whole run instead of failing each remaining row one by
            // one.
            if (job.phoneLeft() || code == amd::kBackendNoDevice) {
                report.deviceGone = true;
                break;
            }
            ++report.failed;
            failed.append(tr("%1: the iPhone does not let it be opened (%2)")
                              .arg(shown(row.filePath), amd::backendErrorText(code)));
            continue;
        }
        const auto info = service->fileInfo(row.filePath);
        // Anything whose st_ifmt is not S_IFREG, such as a folder or a link, is not copied.
        if (!info || info->value(QStringLiteral("st_ifmt")) != QLatin1String("S_IFREG")) {
            // The phone's departure is checked first: a lookup that failed because the phone went
            // stops the run and is not counted as a failure of this row.
            if (job.phoneLeft() || PRCleanPhone::hasLeft(*service)) {
                report.deviceGone = true;
                break;
            }
            ++report.failed;
            // Only a path the phone no longer knows is gone; any other
            // failure is the phone refusing it.
            if (info)
                failed.append(tr("%1: not a regular file").arg(shown(row.filePath)));
            else if (info.error().is(amd::ServiceError::Kind::NotFound))
                failed.append(tr("%1: no longer on the iPhone").arg(shown(row.filePath)));
            else
                failed.append(tr("%1: the iPhone refused to read it (%2)")
                                  .arg(shown(row.filePath), amd::backendErrorText(info.error().code())));
            continue;
        }
        if (!prepareTarget(exportPath, target)) {
            noPlace();
            continue;
        }
        const QString claimed = PRExportPaths::claimNewFile(target);
        // No more than the phone states for the file, nor than any export
        // takes; the job's cancel ends it.
        amd::AfcService::CopyLimit limit;
        limit.maxBytes = kMaxExportFileBytes;
        bool stated = false;
        // An unreadable st_size is passed as -1, meaning no size was stated.
        limit.statedBytes = info->value(QStringLiteral("st_size")).toLongLong(&stated);
        if (!stated)
            limit.statedBytes = -1;
        // The download checks the job's cancel while it runs, not only between rows.
        limit.stop = [&job] { return job.cancelled(); };
        if (!claimed.isEmpty() && service->downloadFile(row.filePath, claimed, limit).ok()) {
            ++report.written;
            report.writtenPaths.append(claimed);
            continue;
        }
        if (!claimed.isEmpty())
            QFile::remove(claimed);
        // A failed download caused by the phone leaving stops the run; any other failure counts
        // for this row only.
        if (job.phoneLeft() || PRCleanPhone::hasLeft(*service)) {
            report.deviceGone = true;
            break;
        }
        ++report.failed;
        failed.append(tr("%1: not copied").arg(shown(row.filePath)));
    }
    if (report.deviceGone) {
        // Rows never reached count as failed. Example: with 10 rows, 3 written and 2 failed, left
        // is 5, the message says 3 of 10 were copied and 7 were not, and failed becomes 7, so
        // written plus failed equals the row count.
        const int left = int(rows.size()) - report.written - report.failed;
        report.message = tr("The iPhone was disconnected: %1 of %2 files were copied, %3 were not.")
                             .arg(report.written)
                             .arg(rows.size())
                             .arg(rows.size() - report.written);
        report.failed += left;
        if (!failed.isEmpty())
            report.message = joinFailures(report.message, failed);
    } else if (!failed.isEmpty()) {
        report.message = joinFailures(
            tr("%1 of %2 files were copied. These could not be copied:").arg(report.written).arg(rows.size()), failed);
    }
    return report;
}
