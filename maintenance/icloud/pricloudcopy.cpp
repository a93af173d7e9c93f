/*
 * Copies iCloud file nodes from their local paths into a target folder and reports the outcome;
 * endText turns that report into the text shown at the end. Each node name is made into a safe
 * component, claimed as a new file inside the folder and filled from the source. A claimed file
 * that could not be filled is removed. A cancel flag is checked before each file. The report
 * counts copies and failures and lists the written paths, the renamed files and the failed names.
 */
#include "maintenance/icloud/pricloudcopy.h"

#include "filesafety/exportpaths.h"
#include "platform/paths.h"
#include "platform/plaintext.h"
#include "platform/regularfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// Uses the "PRiCloudCopy" translation context; n selects the plural form.
QString tr(const char *text, int n = -1)
{
    return QCoreApplication::translate("PRiCloudCopy", text, nullptr, n);
}

} // namespace

QString PRiCloudCopy::documentsPath()
{
    return Paths::userPath(QStringLiteral("/Users/%@/Documents"));
}

PRiCloudCopyReport PRiCloudCopy::ExportiCloudFileToDocumentAction(const QList<PRiCloudFileNode> &nodes,
                                                                  const QString &targetFolder,
                                                                  const std::atomic<bool> *cancelled)
{
    PRiCloudCopyReport report;
    report.targetFolder = targetFolder;
    // No nodes gives an empty report, and no folder is made.
    if (nodes.isEmpty())
        return report;
    // If the folder cannot be made, every node counts as failed and no copy is tried.
    if (!QDir().mkpath(targetFolder)) {
        report.failed = int(nodes.size());
        report.message = tr("%1 could not be made.").arg(targetFolder);
        return report;
    }
    for (const PRiCloudFileNode &node : nodes) {
        // Cancelling stops before the next file; files already copied stay and remain counted.
        if (cancelled && cancelled->load()) {
            report.cancelled = true;
            break;
        }
        // The node name becomes a single safe file name, with "file" as the fallback.
        const QString name = PRExportPaths::safeComponent(node.nodeName, QStringLiteral("file"));
        const QString target = QDir(targetFolder).filePath(name);
        QString claimed;
        // The source is checked before a name is claimed, so that a file
        // gone since the scan leaves no empty file behind.
        if (RegularFile::isRegular(node.nodeFullPath) && PRExportPaths::isInside(targetFolder, target))
            claimed = PRExportPaths::claimNewFile(target);
        if (!claimed.isEmpty() && PRExportPaths::fillClaimedFileFrom(claimed, node.nodeFullPath)) {
            ++report.copied;
            report.writtenPaths.append(claimed);
            // claimNewFile can return a different name than the one asked for; a saved name that
            // differs from the node's own name is recorded as a rename.
            const QString saved = QFileInfo(claimed).fileName();
            if (saved != node.nodeName)
                report.renamed.append({node.nodeName, saved});
            continue;
        }
        if (!claimed.isEmpty())
            QFile::remove(claimed);
        ++report.failed;
        report.failedNames.append(node.nodeName);
    }
    if (report.failed > 0) {
        // The message lists at most 8 failed names; with 11 failures it shows 8 and then "and 3
        // more".
        const int shown = 8;
        report.message = tr("%1 of %2 files were copied to %3. These could not be copied:")
                             .arg(report.copied)
                             .arg(nodes.size())
                             .arg(targetFolder)
                         + QLatin1Char('\n') + report.failedNames.mid(0, shown).join(QLatin1Char('\n'));
        if (report.failedNames.size() > shown)
            report.message += QLatin1Char('\n') + tr("and %1 more").arg(report.failedNames.size() - shown);
    }
    return report;
}

QString PRiCloudCopy::endText(const PRiCloudCopyReport &report)
{
    // The report's message takes priority; otherwise the text is a plural count of copies. Renames
    // follow, at most kRenamedShown of them, each name made into one line; any others are counted
    // together in a final line.
    QString text = report.message.isEmpty() ? tr("%n file(s) copied to Documents.", report.copied) : report.message;
    const qsizetype shown = std::min<qsizetype>(report.renamed.size(), kRenamedShown);
    for (qsizetype i = 0; i < shown; ++i) {
        const auto &[own, saved] = report.renamed.at(i);
        text += QLatin1Char('\n')
                + tr("\u201c%1\u201d was saved as \u201c%2\u201d.")
                      .arg(PlainText::oneLine(own), PlainText::oneLine(saved));
    }
    if (report.renamed.size() > shown)
        text += QLatin1Char('\n')
                + tr("%n more file(s) were saved under another name.", int(report.renamed.size() - shown));
    return text;
}
