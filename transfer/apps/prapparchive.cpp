/*
 * Archives one app from a phone and hands the copy to the user, and gates the feature on the
 * phone's iOS version. AppArchiveThreader checks the bundle id and opens the file service. It
 * stops if an archive already sits at the device path, then asks the app service to archive. The
 * archive is downloaded into a scratch folder under a size cap and a cancel flag, and finally
 * written into a newly claimed file of the export folder. The phone's archive is removed only once
 * this run's archive call has succeeded. Every failure first checks the connection, so a
 * disconnect is reported as deviceGone rather than as a refusal.
 */
#include "transfer/apps/prapparchive.h"

#include "device/amd/afcservice.h"
#include "device/amd/appservice.h"
#include "device/jobs/devicejob.h"
#include "device/devicebackend.h"
#include "filesafety/exportpaths.h"
#include "platform/plaintext.h"
#include "platform/scratchfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The most an app's archive copied from the phone may take.
constexpr qint64 kMaxArchiveBytes = qint64(8) << 30;

// Looks texts up under the "PRAppArchive" context, so every message of this file is translated as
// one group.
QString tr(const char *text)
{
    return QCoreApplication::translate("PRAppArchive", text);
}

bool connected(int deviceId)
{
    return !devjobs::phoneGone(deviceId);
}

} // namespace

// For "com.example.notes" this gives "/ApplicationArchives/com.example.notes.zip"; the id is not
// checked here, and AppArchiveThreader runs isPlainBundleId before calling it.
QString PRAppArchive::deviceArchivePath(const QString &bundleId)
{
    return QStringLiteral("/ApplicationArchives/%1.zip").arg(bundleId);
}

bool PRAppArchive::isPlainBundleId(const QString &bundleId)
{
    // Refuses empty, "." and "..", any slash or backslash, a NUL and more than 255 UTF-16 units,
    // so the id is a single path component.
    return !bundleId.isEmpty() && bundleId != QLatin1String(".") && bundleId != QLatin1String("..")
           && !bundleId.contains(QLatin1Char('/')) && !bundleId.contains(QLatin1Char('\\'))
           && !bundleId.contains(QChar(0)) && bundleId.size() <= 255;
}

QString PRAppArchive::refusalText(const QString &shownName, const amd::ServiceError &why)
{
    return tr("The iPhone refused to archive \u201C%1\u201D: %2. iOS 9 and later no longer let apps be archived; "
              "nothing was copied and the iPhone was left as it was.")
        .arg(PlainText::oneLine(shownName), why.reason());
}

bool PRAppArchive::canArchive(const QString &productVersion)
{
    bool ok = false;
    // Only the text before the first dot is read: "8.4.1" gives 8 and archiving is allowed,
    // "17.1.2" gives 17 and it is not, and "" or "beta" fail toInt, so the phone counts as
    // current.
    const int major = productVersion.section(QLatin1Char('.'), 0, 0).toInt(&ok);
    return ok && major > 0 && major < 9;
}

QString PRAppArchive::cannotArchiveText(const QString &productVersion)
{
    // The version is cut to 32 characters for display; an empty version picks the text without the
    // parenthesis.
    const QString version = PlainText::elided(productVersion, 32);
    return version.isEmpty()
               ? tr("This iPhone cannot archive apps: iOS 9 and later no longer let apps be archived.")
               : tr("This iPhone (iOS %1) cannot archive apps: iOS 9 and later no longer let apps be archived.")
                     .arg(version);
}

PRAppActionReport PRAppArchive::AppArchiveThreader(int deviceId, const QString &bundleId, const QString &shownName,
                                                   const QString &exportPath, const std::atomic<bool> *cancelled)
{
    PRAppActionReport report;
    // Returns a copy of report with deviceGone and the disconnect text; each failure path calls it
    // only after connected() says the phone left.
    const auto gone = [&] {
        report.deviceGone = true;
        report.message = tr("The iPhone was disconnected: \"%1\" was not archived.").arg(shownName);
        return report;
    };
    if (!isPlainBundleId(bundleId)) {
        report.message = tr("\"%1\" cannot be archived: the iPhone gave it an unusable identifier.").arg(shownName);
        return report;
    }
    const QString devicePath = deviceArchivePath(bundleId);

    amd::AfcService afc;
    if (afc.open(deviceId).failed()) {
        if (!connected(deviceId))
            return gone();
        report.message = tr("The iPhone's file service could not be opened: \"%1\" was not archived.").arg(shownName);
        return report;
    }
    // An archive already there was made by someone else (another computer,
    // an earlier run that failed): it is neither overwritten nor removed.
    if (afc.fileInfo(devicePath)) {
        report.message = tr("The iPhone already holds an archive of \"%1\" that was not made here; it was left "
                            "alone and nothing was archived.")
                             .arg(shownName);
        return report;
    }

    amd::AppService apps;
    if (const int rc = apps.open(deviceId).code(); rc != 0) {
        if (!connected(deviceId))
            return gone();
        report.message = tr("The iPhone's app service could not be opened (%1): \"%2\" was not archived.")
                             .arg(amd::backendErrorText(rc), shownName);
        return report;
    }
    if (const amd::ServiceError error = apps.archiveApplication(bundleId, true, true); error.failed()) {
        if (!connected(deviceId))
            return gone();
        // Whatever the phone may have left there is not known to be ours.
        report.message = refusalText(shownName, error);
        return report;
    }

    // From here the phone's archive is this run's: it goes at the end.
    const auto removeOurs = [&]() -> bool { return apps.removeApplicationArchive(bundleId).ok(); };

    ScratchFolder scratch;
    const QString local = scratch.filePath(QStringLiteral("archive.zip"));
    bool copied = false;
    amd::AfcService::CopyLimit limit;
    limit.maxBytes = kMaxArchiveBytes;
    // Reads the same flag as the check on the next line; it goes to downloadFile together with the
    // 8 GiB cap (8 << 30 bytes).
    limit.stop = [cancelled] { return cancelled && *cancelled; };
    if (scratch.isValid() && !(cancelled && *cancelled) && afc.downloadFile(devicePath, local, limit).ok())
        copied = QFileInfo(local).size() > 0;
    if (!copied) {
        // While the phone is still there its archive is removed before reporting; once it is gone
        // no removal is tried.
        const bool deviceLeft = !connected(deviceId);
        if (!deviceLeft)
            removeOurs();
        if (deviceLeft)
            return gone();
        // The flag is read again here, so a cancel and a failed copy get different texts.
        report.message = cancelled && *cancelled
                             ? tr("The archive of \"%1\" was cancelled.").arg(shownName)
                             : tr("The archive of \"%1\" could not be copied from the iPhone.").arg(shownName);
        return report;
    }

    QString written;
    if (QDir().mkpath(exportPath)) {
        // The file is named after the bundle id made path-safe, with "app" as the fallback name.
        const QString name = PRExportPaths::safeComponent(bundleId, QStringLiteral("app")) + QStringLiteral(".zip");
        const QString target = QDir(exportPath).filePath(name);
        if (PRExportPaths::isInside(exportPath, target)) {
            // An empty result means no new file could be claimed, and written stays empty.
            const QString claimed = PRExportPaths::claimNewFile(target);
            if (!claimed.isEmpty()) {
                if (PRExportPaths::fillClaimedFileFrom(claimed, local))
                    written = claimed;
                else
                    QFile::remove(claimed); // never an empty zip left behind
            }
        }
    }
    // Runs whether or not the export worked, because the local copy is no longer needed from the
    // phone at this point.
    const bool removed = removeOurs();
    if (written.isEmpty()) {
        report.message = tr("The archive of \"%1\" could not be written into %2.").arg(shownName, exportPath);
        return report;
    }
    report.ok = true;
    report.writtenPath = written;
    // The run still counts as ok; the message only adds that the phone kept its copy.
    if (!removed)
        report.message = tr("\"%1\" was archived to %2, but its archive could not be removed from the iPhone.")
                             .arg(shownName, written);
    return report;
}
