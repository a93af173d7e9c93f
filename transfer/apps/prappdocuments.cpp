/*
 * Puts app containers into the file browser's walk and copy machinery and words its results for
 * the user. plan describes one app's walk, and ExpandItemThread runs it, turning the access level,
 * left-out entries, cut-off and phone loss into one message. ExportSelectedAppToMacThreadHandle
 * copies chosen rows, optionally under a per-app folder. ExportDirAppToMacThread works in two
 * phases over one session: it lists the files of every app into a single row list, with a map from
 * bundle id to that app's folder, and then makes a single copyFiles call. Listing problems are
 * merged into the copy's report afterwards.
 */
#include "transfer/apps/prappdocuments.h"

#include "filesafety/exportpaths.h"
#include "platform/plaintext.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>

namespace {

// Takes a disambiguation and a count as well, so "%n" texts get their plural forms.
QString tr(const char *text, const char *disambiguation = nullptr, int n = -1)
{
    return QCoreApplication::translate("PRAppDocuments", text, disambiguation, n);
}

// A whole-app copy lists at most this many entries of one app.
constexpr qint64 kMaxWalkEntries = 1000000;

} // namespace

QString PRAppDocuments::refusedText(const QString &shownName, const amd::ServiceError &why)
{
    return tr("The iPhone refused to open \u201C%1\u201D: %2. An iPhone lets a computer read the files of "
              "developer builds only, and the Documents of apps that share them.")
        .arg(PlainText::oneLine(shownName), why.reason());
}

QString PRAppDocuments::documentsOnlyText(const QString &shownName)
{
    return tr("The iPhone opens only the Documents folder of \"%1\" (iOS 8.3 and later keep the rest of an App "
              "Store app's container closed).")
        .arg(shownName);
}

// The shown name is preferred; when it yields nothing usable, the path-safe bundle id is used,
// then "app". Two apps with one shown name get the same base, which ExportDirAppToMacThread makes
// unique.
QString PRAppDocuments::appFolderName(const QString &shownName, const QString &bundleId)
{
    const QString byId = PRExportPaths::safeComponent(bundleId, QStringLiteral("app"));
    return PRExportPaths::safeComponent(shownName, byId);
}

// Folders come first in the walk, listing stops after 1,000,000 entries, and entries reach the
// sink in batches of 400; the carrier puts the app's id, name and icon on what the walk reports.
PRBrowserWalk::Plan PRAppDocuments::plan(const QString &bundleId, const QString &displayName, const QImage &appIcon)
{
    PRBrowserWalk::Plan plan;
    plan.bundleId = bundleId;
    plan.member = PRPathTreeMember::AppDocuments;
    plan.order = PRBrowserWalk::Order::FolderFirst;
    plan.carrier.appBundleName = bundleId;
    plan.carrier.appDisplayName = displayName;
    plan.carrier.appIcon = appIcon;
    plan.limits.maxEntries = kMaxWalkEntries;
    plan.limits.batchEntries = 400;
    // Sizes read as everywhere else on the device pages (the walk's own).
    return plan;
}

PRBrowserWalk::Report PRAppDocuments::ExpandItemThread(const PRBrowserDevice &device, const QString &bundleId,
                                                       const QString &displayName, const QImage &appIcon,
                                                       const PRBrowserWalk::BatchSink &sink,
                                                       const devjobs::JobControl *job)
{
    PRBrowserWalk::Report report = PRBrowserWalk::walk(device, plan(bundleId, displayName, appIcon), sink, job);
    // No access means nothing was walked; the refusal text is set only while the phone is still
    // there, so a lost phone keeps whatever message the walk set.
    if (report.access == PRBrowserAccess::None) {
        if (!report.phoneGone())
            report.message = refusedText(displayName, report.error);
        return report;
    }
    QStringList notes;
    if (report.access == PRBrowserAccess::DocumentsOnly)
        notes.append(documentsOnlyText(displayName));
    // The count picks the plural form, for example 1 gives the singular text and 7 the plural.
    if (report.leftOut() > 0)
        notes.append(tr("%n of the entries of \"%1\" are not shown (unreadable, or deeper or longer than the "
                        "outline holds).", nullptr, int(report.leftOut())).arg(displayName));
    if (report.cut)
        notes.append(tr("\"%1\" holds more than %2 entries; the rest is not shown.").arg(displayName).arg(kMaxWalkEntries));
    // A lost or silent phone replaces every other note with a single line, because the partial
    // listing matters more than the notes.
    if (report.phoneGone() || report.unanswered())
        notes = {tr("%1 while \"%2\" was read; what was read is shown.")
                     .arg(PRBrowserSession::lostText(report.error), displayName)};
    // Notes are joined with newlines; with no notes the message is empty.
    report.message = notes.join(QLatin1Char('\n'));
    return report;
}

PRBrowserReport PRAppDocuments::ExportSelectedAppToMacThreadHandle(const PRBrowserDevice &device,
                                                                   const PRBrowserActions::Rows &rows,
                                                                   const QString &exportPath, bool keepPaths,
                                                                   const devjobs::JobControl *job,
                                                                   const PRCopyCounter &count)
{
    // For an app shown as "Notes", a row becomes "Notes/" followed by its local relative path, so
    // keepPaths copies land under the app's folder; without keepPaths the default Naming is
    // passed.
    const auto inAppFolder = [](const PRBrowserFileRef &row) {
        return appFolderName(row.displayName, row.bundleId) + QLatin1Char('/')
               + PRBrowserActions::localRelativePath(row.filePath);
    };
    PRBrowserSession session(device, job);
    // The counter is set before copyFiles, so progress covers the whole copy.
    session.setCounter(count);
    return PRBrowserActions::copyFiles(session, rows, exportPath, keepPaths ? inAppFolder : PRBrowserActions::Naming());
}

PRBrowserReport PRAppDocuments::ExportDirAppToMacThread(const PRBrowserDevice &device, const QList<PRAppRef> &apps,
                                                        const QString &exportPath, const devjobs::JobControl *job,
                                                        const PRCopyCounter &count)
{
    PRBrowserReport report;
    report.writtenPath = exportPath;
    report.ok = true;
    // An empty app list gives an ok report that names exportPath and copies nothing.
    if (apps.isEmpty())
        return report;
    PRBrowserSession session(device, job);
    QStringList failed;
    QStringList notes;
    PRBrowserActions::Rows files;
    QHash<QString, QString> folders; // bundle id: the app's folder in exportPath
    // Why the listing ended early: the phone left or stopped answering.
    amd::ServiceError listingLost;
    for (const PRAppRef &app : apps) {
        // Checked before each app, so a disconnect between apps ends the listing and is recorded
        // as the reason.
        if (session.gone())
            listingLost = amd::ServiceError(amd::ServiceError::Kind::PhoneGone);
        if (session.cancelled() || listingLost.failed())
            break;
        const PRBrowserAccess access = session.access(app.bundleId);
        if (access == PRBrowserAccess::None) {
            // A refusal is named only while the phone is connected; after a disconnect the loop
            // ends on its next check.
            if (!session.gone())
                failed.append(refusedText(app.shownName, session.openError(app.bundleId)));
            continue;
        }
        if (access == PRBrowserAccess::DocumentsOnly)
            notes.append(documentsOnlyText(app.shownName));
        // One folder per app: two apps' files never meet. An app folder of
        // that name from an earlier export gets a fresh name beside it.
        const QString folder =
            PRExportPaths::uniquePath(QDir(exportPath).filePath(appFolderName(app.shownName, app.bundleId)));
        // The folder must exist and lie inside exportPath; otherwise the app is named as failed
        // and skipped.
        if (!QDir().mkpath(folder) || !PRExportPaths::isInside(exportPath, folder)) {
            failed.append(tr("%1: %2 could not be made").arg(app.shownName, folder));
            continue;
        }
        // The map keeps the folder relative to exportPath, for example "Notes 2", for the naming
        // lambda of the copy.
        folders.insert(app.bundleId, QDir(exportPath).relativeFilePath(folder));
        // The container is listed first, then copied: a copy never races
        // the listing of the folder it writes into.
        const PRBrowserWalk::Plan listed = plan(app.bundleId, app.shownName);
        PRBrowserWalk::Report walked;
        // A Documents-only app is walked from "/Documents", since the phone refuses its root.
        const QString start =
            access == PRBrowserAccess::DocumentsOnly ? QStringLiteral("/Documents") : QStringLiteral("/");
        PRBrowserWalk::traverseDirWithpath(start, session, listed, [&](PRPathEntryBatch batch) {
            for (const PRPathEntry &entry : batch.entries) {
                // Only files become rows; each row carries the app's id and name, so the copy can
                // find the app's folder.
                if (entry.isFile)
                    files.append({entry.filePath, true, {}, app.bundleId, app.shownName});
            }
        }, walked);
        // Only a lost or silent phone is kept as the listing's reason; any other walk error also
        // ends the loop without one.
        if (walked.phoneGone() || walked.unanswered())
            listingLost = walked.error;
        // Breaking here stops listing further apps, but the files already listed are still copied
        // below.
        if (walked.error.failed())
            break;
        if (walked.leftOut() > 0)
            failed.append(tr("%1: %n of its entries could not be read; they were not copied", nullptr,
                             int(walked.leftOut())).arg(app.shownName));
        if (walked.cut)
            failed.append(tr("%1: more than %2 entries; the rest was not copied").arg(app.shownName).arg(kMaxWalkEntries));
    }
    session.setCounter(count);
    report = PRBrowserActions::copyFiles(session, files, exportPath, [&folders](const PRBrowserFileRef &row) {
        return folders.value(row.bundleId) + QLatin1Char('/') + PRBrowserActions::localRelativePath(row.filePath);
    });
    // A listing loss or a cancel is reported only when the copy itself had no error, so the copy's
    // own error is never overwritten.
    if (report.error.ok() && (listingLost.failed() || session.cancelled())) {
        report.error = listingLost.failed() ? listingLost : session.stopError();
        report.ok = false;
        report.message = listingLost.failed()
                             ? tr("%1 while the apps were listed.").arg(PRBrowserSession::lostText(listingLost))
                             : tr("The copy was stopped.");
    }
    // Each listing problem counts as one failure on top of the copy's failures.
    report.failed += int(failed.size());
    if (!failed.isEmpty()) {
        report.ok = false;
        // The copy's message, or a generic heading, goes first, followed by one line for each
        // problem.
        failed.prepend(report.message.isEmpty() ? tr("Not everything could be copied:") : report.message);
        report.message = failed.join(QLatin1Char('\n'));
    } else if (report.ok && !notes.isEmpty()) {
        report.message = notes.join(QLatin1Char('\n'));
    }
    return report;
}
