// The cleaner's head on the main view: the scan's bar and running totals per
// kind, the finished scan's summary, the labels that move by what a removal
// really removed, and the one-click fix with its timed bar and result.

#include "app/veldruneappdelegate.h"

#include "platform/textformat.h"
#include "maintenance/clean/prcleanfix.h"
#include "maintenance/clean/prcleanremoval.h"
#include "maintenance/clean/prcleanresults.h"
#include "maintenance/page/prcleansummarypanel.h"
#include "platform/guithread.h"
#include "platform/notificationcenter.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <array>

namespace {

// Formats a byte count through TextFormat::size_to_unit into a zeroed 100-byte stack buffer;
// QString::fromLatin1 copies the text out, so the buffer may end with the call.
QString sizeText(quint64 bytes)
{
    std::array<char, 100> buffer{};
    return QString::fromLatin1(TextFormat::size_to_unit(bytes, buffer.data()));
}

// Runs fn at once when already on the GUI thread, otherwise posts it as a queued call to context,
// so it runs later in context's thread's event loop; a call made on the GUI thread may therefore
// run ahead of calls still queued from workers.
void onGui(QObject *context, std::function<void()> fn)
{
    if (isGuiThread())
        fn();
    else
        QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

// The notification's object is read as an unsigned byte count; a payload that QVariant cannot
// convert reads as 0.
quint64 bytesOf(const Notification &notification)
{
    return notification.object.value<quint64>();
}

// The finish view's summary: what the results hold now (the scan's finds,
// less what the phone really removed since).
void writeCleanSummary(VeldruneAppDelegate &d, quint64 count, quint64 bytes)
{
    // FileNumber keeps the count as a double, and the fix's end sets it back to 0.
    d.FileNumber = double(count);
    d.allCleanFileNumber = QString::number(count);
    d.allCleanFileSize = sizeText(bytes);
    // The counts in yellow, the rest in white; the texts are numbers and
    // sizes of our own, so the rich text carries nothing of the phone's.
    const QString yellow = QStringLiteral("<span style=\"color:#fdf009\">%1</span>");
    // Rich text is set explicitly so the spans are read as markup; the count and size are
    // HTML-escaped before they go in. For a count of 12 the first yellow span holds 12, followed
    // by the first sentence, then the size text in yellow and the second sentence.
    d.cleanFilelab->setTextFormat(Qt::RichText);
    d.cleanFilelab->setText(
        QStringLiteral("<span style=\"color:white\">%1 %2 %3 %4</span>")
            .arg(yellow.arg(d.allCleanFileNumber.toHtmlEscaped()),
                 VeldruneAppDelegate::tr("app issues are affecting your iDevice system performance and wasting"),
                 yellow.arg(d.allCleanFileSize.toHtmlEscaped()),
                 VeldruneAppDelegate::tr("disk space on your iDevice, Fix now to speed up and revive your iDevice.")));
}

} // namespace

// Builds the cleaner page into ClearnView, so ClearnView must already exist. The widgets are then
// looked up by object name in the summary panel; findChild gives null for a name the panel lacks,
// and the handlers below use these pointers without a check, so each name must exist in the panel.
void VeldruneAppDelegate::buildCleanHead()
{
    cleanViewController->buildView(ClearnView);
    PRCleanSummaryPanel *head = cleanViewController->summary();
    cleanShowView = head;
    cleanScanView = head->findChild<QWidget *>(QStringLiteral("cleanScanView"));
    cleanFinishView = head->findChild<QWidget *>(QStringLiteral("cleanFinishView"));
    fixResultView = head->findChild<QWidget *>(QStringLiteral("fixResultView"));
    tempJunkFileTextlab = head->findChild<QLabel *>(QStringLiteral("tempJunkFileTextlab"));
    cacheTextlab = head->findChild<QLabel *>(QStringLiteral("cacheTextlab"));
    cookieTextlab = head->findChild<QLabel *>(QStringLiteral("cookieTextlab"));
    cleanFilelab = head->findChild<QLabel *>(QStringLiteral("cleanFilelab"));
    topInfoAnytlab = head->findChild<QLabel *>(QStringLiteral("topInfoAnytlab"));
    fixInfolab = head->findChild<QLabel *>(QStringLiteral("fixInfolab"));
    cleanprogressor = head->findChild<QProgressBar *>(QStringLiteral("cleanprogressor"));
    // The panel's fix button starts the fix and its scan button a scan, both through the
    // delegate's own slots.
    connect(head, &PRCleanSummaryPanel::fixRequested, this, &VeldruneAppDelegate::CleanAlliPhoneFiles);
    connect(head, &PRCleanSummaryPanel::scanRequested, this, &VeldruneAppDelegate::ClickCleanAction);
    // Only the report's finished flag and reason are passed on.
    connect(cleanViewController, &PRCleanViewController::scanEnded, this,
            [this](const PRCleanScanReport &report) { cleanScanEnded(report.finished, report.reason); });
    // The summary follows the rows the phone really let go (the fix tells
    // its own result).
    connect(cleanViewController, &PRCleanViewController::removalEnded, this, [this] {
        // After a removal the summary is rewritten from the results' current totals, not from the
        // byte counts the removal notifications carry.
        const PRCleanResults *results = cleanViewController->results();
        writeCleanSummary(*this, results->totalFileNumber(), results->totalFileSize());
    });
    // The fix's end puts its result text into the result view.
    connect(cleanViewController->fix(), &PRCleanFix::fixEnded, this,
            [this](const PRCleanFixResult &result) { CleanAlliPhoneFilesThreaderOnMain(result.text); });
}

// Registers six notification names; each handler reads its payload where the notification is
// delivered and hands the plain values to an OnMain or Main method through onGui, so the widgets
// are touched from the GUI thread.
void VeldruneAppDelegate::registerCleanObservers()
{
    m_nc.addObserver(this, QStringLiteral("CleanFileProgressInfo"),
                     [this](const Notification &n) { CleanFileProgressInfoHandle(n); });
    m_nc.addObserver(this, QStringLiteral("AddCleanFileSizeThreadProgressInfo"),
                     [this](const Notification &n) { AddCleanFileSizeThreadProgressInfoHandle(n); });
    m_nc.addObserver(this, QStringLiteral("CleanFilehasFinished"),
                     [this](const Notification &n) { CleanFilehasFinishedHandle(n); });
    m_nc.addObserver(this, QStringLiteral("CleanJunkFilesSize"),
                     [this](const Notification &n) { CleanJunkFilesSizeHandle(n); });
    m_nc.addObserver(this, QStringLiteral("CleanCacheFilesSize"),
                     [this](const Notification &n) { CleanCacheFilesSizeHandle(n); });
    m_nc.addObserver(this, QStringLiteral("CleanCookFilesSize"),
                     [this](const Notification &n) { CleanCookFilesSizeHandle(n); });
}

// ------------------------------------------------------------------- scan

void VeldruneAppDelegate::CleanFileProgressInfoHandle(const Notification &notification)
{
    // A non-numeric payload reads as 0; values out of range are clamped on the GUI side.
    const int percent = notification.object.toInt();
    onGui(this, [this, percent] { CleanFileProgressInfoHandleOnMain(percent); });
}

void VeldruneAppDelegate::CleanFileProgressInfoHandleOnMain(int percent)
{
    // The range is set on every update so the value reads as a percentage; qBound holds 130 at 100
    // and -5 at 0.
    cleanprogressor->setRange(0, 100);
    cleanprogressor->setValue(qBound(0, percent, 100));
}

void VeldruneAppDelegate::AddCleanFileSizeThreadProgressInfoHandle(const Notification &notification)
{
    const QVariantList sizes = notification.object.toList();
    // The payload must be a list of exactly three sizes in the order junk, cache, cookie; any
    // other length drops the update.
    if (sizes.size() != 3)
        return;
    const quint64 junk = sizes.at(0).value<quint64>();
    const quint64 cache = sizes.at(1).value<quint64>();
    const quint64 cookie = sizes.at(2).value<quint64>();
    onGui(this, [this, junk, cache, cookie] { AddCleanFileSizeThreadProgressInfoHandleOnMain(junk, cache, cookie); });
}

void VeldruneAppDelegate::AddCleanFileSizeThreadProgressInfoHandleOnMain(quint64 junk, quint64 cache, quint64 cookie)
{
    // A zero size leaves that label's text as it was, but the stored totals below take the new
    // values even when they are zero.
    if (junk > 0)
        tempJunkFileTextlab->setText(tr("Temp Files Cleaner (%1)").arg(sizeText(junk)));
    if (cache > 0)
        cacheTextlab->setText(tr("Cache Cleaner (%1)").arg(sizeText(cache)));
    if (cookie > 0)
        cookieTextlab->setText(tr("Cookie Cleaner (%1)").arg(sizeText(cookie)));
    // These stored totals are the amounts that moveLabel later counts down as removals report.
    allCacheFileNumber = cache;
    allJunkFileNumber = junk;
    allCookFileNumber = cookie;
}

void VeldruneAppDelegate::CleanFilehasFinishedHandle(const Notification &notification)
{
    const quint64 total = bytesOf(notification);
    onGui(this, [this, total] { CleanFilehasFinishedOnMainThreadHanld(total); });
}

void VeldruneAppDelegate::CleanFilehasFinishedOnMainThreadHanld(quint64 totalBytes)
{
    cleanprogressor->setValue(100);
    // The count comes from the results while the bytes come from the notification, so the two
    // figures are read from different sources.
    writeCleanSummary(*this, cleanViewController->results()->GetCleanTaotalFileNumber(), totalBytes);
    // The font is set only here, after the summary text; the removal path's later rewrite changes
    // the text but keeps this font.
    QFont font(QStringLiteral("Lucida Grande"));
    font.setPointSize(11);
    cleanFilelab->setFont(font);
    // Of the three head views only the finish view stays visible.
    cleanScanView->hide();
    cleanFinishView->show();
    fixResultView->hide();
    for (const char *name : {"systemlibBtn", "appBtn", "photoBtn", "musicBtn", "videoBtn", "transContactBtn",
                             "transMessageBtn", "transNoteBtn"}) {
        // A name that rowButton does not find is skipped; the others are enabled again.
        if (QPushButton *row = rowButton(name))
            row->setEnabled(true);
    }
}

void VeldruneAppDelegate::cleanScanEnded(bool finished, const QString &why)
{
    // A finished scan is left to the CleanFilehasFinished notification; this path handles only a
    // stop, with a stock text when no reason is given.
    if (finished)
        return;
    // No finish view: the bar stops where it was and the head says why.
    topInfoAnytlab->setText(why.isEmpty() ? tr("The scan stopped before its end.") : why);
}

// ----------------------------------------------------------- removal labels

void VeldruneAppDelegate::CleanJunkFilesSizeHandle(const Notification &notification)
{
    const quint64 removed = bytesOf(notification);
    onGui(this, [this, removed] { CleanJunkFilesSizeHandleMain(removed); });
}

void VeldruneAppDelegate::CleanCacheFilesSizeHandle(const Notification &notification)
{
    const quint64 removed = bytesOf(notification);
    onGui(this, [this, removed] { CleanCacheFilesSizeHandleOnMain(removed); });
}

void VeldruneAppDelegate::CleanCookFilesSizeHandle(const Notification &notification)
{
    const quint64 removed = bytesOf(notification);
    onGui(this, [this, removed] { CleanCookFilesSizeHandleMain(removed); });
}

namespace {

// The kind's stored total goes down by what the phone removed (never below
// 0); the label shows what is left, or the kind's plain name once nothing is.
void moveLabel(quint64 &total, quint64 removed, QLabel *label, const QString &plain, const QString &withSize)
{
    // The comparison keeps the unsigned subtraction from wrapping: a total of 500 with 200 removed
    // leaves 300 and a label with the size, while 600 removed leaves 0 and the plain name.
    total = removed >= total ? 0 : total - removed;
    label->setText(total == 0 ? plain : withSize.arg(sizeText(total)));
}

} // namespace

void VeldruneAppDelegate::CleanJunkFilesSizeHandleMain(quint64 removed)
{
    moveLabel(allJunkFileNumber, removed, tempJunkFileTextlab, tr("Temp Files Cleaner"),
              tr("Temp Files Cleaner (%1)"));
}

void VeldruneAppDelegate::CleanCacheFilesSizeHandleOnMain(quint64 removed)
{
    moveLabel(allCacheFileNumber, removed, cacheTextlab, tr("Cache Cleaner"), tr("Cache Cleaner (%1)"));
}

void VeldruneAppDelegate::CleanCookFilesSizeHandleMain(quint64 removed)
{
    moveLabel(allCookFileNumber, removed, cookieTextlab, tr("Cookie Cleaner"), tr("Cookie Cleaner (%1)"));
}

// --------------------------------------------------------------------- fix

void VeldruneAppDelegate::CleanAlliPhoneFiles()
{
    // When startFix refuses, nothing on the head changes.
    if (!cleanViewController->startFix())
        return;
    topInfoAnytlab->setText(tr("Cleaning issues, Please waiting..."));
    cleanprogressor->setValue(0);
    // The scan view with its bar doubles as the fix's progress view while it runs.
    cleanScanView->show();
    cleanFinishView->hide();
    fixResultView->hide();
    // totalTime is read from the fix only after it has started.
    totalTime = cleanViewController->fix()->totalTime();
}

void VeldruneAppDelegate::CleanAlliPhoneFilesThreaderOnMain(const QString &text)
{
    // Once the fix ends only the result view shows, and the time count and file count go back to 0
    // for the next run.
    topInfoAnytlab->setText(tr("Analyzing your iDevice. Please waiting...."));
    cleanprogressor->setValue(100);
    cleanScanView->hide();
    cleanFinishView->hide();
    fixResultView->show();
    cleanTimeCount = 0;
    FileNumber = 0;
    fixInfolab->setText(text);
}
