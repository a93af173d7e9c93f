/*
 * Drives the head of the clean page. It switches among the scan, finish and fix-result views that
 * the summary panel owns, and writes its labels and progress bar. It listens to Qt signals of the
 * page and its fix, and to named notifications from the notification center. Those notifications
 * give the progress percent, the three kinds' sizes during the scan, the scan's end, and the bytes
 * removed per kind. The three stored per-kind totals are set by the size notification, lowered by
 * the removal notifications and zeroed by startScan. The destructor removes the head's observers
 * from the center.
 */
#include "maintenance/page/prcleanhead.h"

#include "platform/textformat.h"
#include "maintenance/clean/prcleanfix.h"
#include "maintenance/clean/prcleanremoval.h"
#include "maintenance/clean/prcleanresults.h"
#include "maintenance/clean/prcleanscan.h"
#include "maintenance/page/prcleansummarypanel.h"
#include "maintenance/page/prcleanviewcontroller.h"
#include "platform/notificationcenter.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <array>

namespace {

quint64 bytesOf(const Notification &notification)
{
    // value<quint64> converts what it can and gives 0 for a payload that is not a number.
    return notification.object.value<quint64>();
}

// The kind's stored total goes down by what the phone removed (never below
// 0); the label shows what is left, or the kind's plain name once nothing is.
void moveLabel(quint64 &total, quint64 removed, QLabel *label, const QString &plain, const QString &withSize)
{
    // With a total of 300 MB, removing 500 MB gives 0 and the plain name. Removing 100 MB leaves
    // 200 MB, which the label shows.
    total = removed >= total ? 0 : total - removed;
    label->setText(total == 0 ? plain : withSize.arg(TextFormat::sizeText(total)));
}

} // namespace

// The head's widgets, which the summary panel lays out.
struct PRCleanHead::Ui
{
    // Precondition: the summary panel holds a child of each name and type, because these pointers
    // are used directly.
    QWidget *cleanScanView = nullptr, *cleanFinishView = nullptr, *fixResultView = nullptr;
    QLabel *tempJunkFileTextlab = nullptr, *cacheTextlab = nullptr, *cookieTextlab = nullptr,
           *cleanFilelab = nullptr, *topInfoAnytlab = nullptr, *fixInfolab = nullptr;
    QProgressBar *cleanprogressor = nullptr;
};

PRCleanHead::PRCleanHead(PRCleanViewController &page, NotificationCenter &nc, QObject *parent)
    : QObject(parent)
    , ui(std::make_unique<Ui>())
    , m_page(page)
    , m_nc(nc)
{
    setObjectName(QStringLiteral("cleanHead"));
    PRCleanSummaryPanel *head = page.summary();
    // The summary panel lays these out and names them.
    ui->cleanScanView = head->findChild<QWidget *>(QStringLiteral("cleanScanView"));
    ui->cleanFinishView = head->findChild<QWidget *>(QStringLiteral("cleanFinishView"));
    ui->fixResultView = head->findChild<QWidget *>(QStringLiteral("fixResultView"));
    ui->tempJunkFileTextlab = head->findChild<QLabel *>(QStringLiteral("tempJunkFileTextlab"));
    ui->cacheTextlab = head->findChild<QLabel *>(QStringLiteral("cacheTextlab"));
    ui->cookieTextlab = head->findChild<QLabel *>(QStringLiteral("cookieTextlab"));
    ui->cleanFilelab = head->findChild<QLabel *>(QStringLiteral("cleanFilelab"));
    ui->topInfoAnytlab = head->findChild<QLabel *>(QStringLiteral("topInfoAnytlab"));
    ui->fixInfolab = head->findChild<QLabel *>(QStringLiteral("fixInfolab"));
    ui->cleanprogressor = head->findChild<QProgressBar *>(QStringLiteral("cleanprogressor"));
    // A fix request from the panel goes through CleanAlliPhoneFiles, which proceeds only when the
    // page agrees to start.
    connect(head, &PRCleanSummaryPanel::fixRequested, this, &PRCleanHead::CleanAlliPhoneFiles);
    // A finished scan is told by "CleanFilehasFinished"; one cut short by this.
    connect(&page, &PRCleanViewController::scanCutShort, this, &PRCleanHead::cleanScanCutShort);
    // The summary follows the rows the phone really let go (the fix tells
    // its own result).
    connect(&page, &PRCleanViewController::removalEnded, this, [this] {
        // The summary is rewritten from the results' totals, so the finish view shows what is left
        // after the removal.
        const PRCleanResults *results = m_page.results();
        writeCleanSummary(results->totalFileNumber(), results->totalFileSize());
    });
    connect(page.fix(), &PRCleanFix::fixEnded, this,
            [this](const PRCleanFixResult &result) { CleanAlliPhoneFilesThreader(result.text); });

    m_nc.addObserver(this, QStringLiteral("CleanFileProgressInfo"),
                     [this](const Notification &n) { CleanFileProgressInfoHandle(n.object.toInt()); });
    // The payload must be a list of exactly three sizes, in the order junk, cache, cookie. A list
    // of any other length is ignored.
    m_nc.addObserver(this, QStringLiteral("AddCleanFileSizeThreadProgressInfo"), [this](const Notification &n) {
        const QVariantList sizes = n.object.toList();
        if (sizes.size() == 3)
            AddCleanFileSizeThreadProgressInfoHandle(sizes.at(0).value<quint64>(), sizes.at(1).value<quint64>(),
                                                     sizes.at(2).value<quint64>());
    });
    m_nc.addObserver(this, QStringLiteral("CleanFilehasFinished"),
                     [this](const Notification &n) { CleanFilehasFinishedHandle(bytesOf(n)); });
    m_nc.addObserver(this, QStringLiteral("CleanJunkFilesSize"), [this](const Notification &n) {
        moveLabel(allJunkFileNumber, bytesOf(n), ui->tempJunkFileTextlab, tr("Temp Files Cleaner"),
                  tr("Temp Files Cleaner (%1)"));
    });
    m_nc.addObserver(this, QStringLiteral("CleanCacheFilesSize"), [this](const Notification &n) {
        moveLabel(allCacheFileNumber, bytesOf(n), ui->cacheTextlab, tr("Cache Cleaner"), tr("Cache Cleaner (%1)"));
    });
    m_nc.addObserver(this, QStringLiteral("CleanCookFilesSize"), [this](const Notification &n) {
        moveLabel(allCookFileNumber, bytesOf(n), ui->cookieTextlab, tr("Cookie Cleaner"), tr("Cookie Cleaner (%1)"));
    });

    ui->cleanScanView->show();
    ui->cleanFinishView->hide();
    ui->fixResultView->hide();
}

PRCleanHead::~PRCleanHead()
{
    m_nc.removeObserver(this);
}

void PRCleanHead::startScan()
{
    // Zeroes the per-kind totals so that removal notifications from an earlier scan cannot lower
    // the new totals.
    allJunkFileNumber = allCacheFileNumber = allCookFileNumber = 0;
    ui->tempJunkFileTextlab->setText(tr("Temp Files Cleaner"));
    ui->cacheTextlab->setText(tr("Cache Cleaner"));
    ui->cookieTextlab->setText(tr("Cookie Cleaner"));
    ui->topInfoAnytlab->setText(tr("Analyzing your iDevice. Please waiting...."));
    ui->cleanprogressor->setValue(0);
    ui->cleanScanView->show();
    ui->cleanFinishView->hide();
    ui->fixResultView->hide();
}

// The finish view's summary: what the results hold now (the scan's finds,
// less what the phone really removed since).
void PRCleanHead::writeCleanSummary(quint64 count, quint64 bytes)
{
    // Stores the count both as a double and as text, and stores the size as text.
    FileNumber = double(count);
    allCleanFileNumber = QString::number(count);
    allCleanFileSize = TextFormat::sizeText(bytes);
    // The counts in yellow, the rest in white; the texts are numbers and
    // sizes of our own, so the rich text carries nothing of the phone's.
    const QString yellow = QStringLiteral("<span style=\"color:#fdf009\">%1</span>");
    ui->cleanFilelab->setTextFormat(Qt::RichText);
    // The four-argument arg fills %1 to %4 in one pass, so a "%" inside a translated sentence is
    // not taken as a placeholder.
    ui->cleanFilelab->setText(
        QStringLiteral("<span style=\"color:white\">%1 %2 %3 %4</span>")
            .arg(yellow.arg(allCleanFileNumber.toHtmlEscaped()),
                 tr("app issues are affecting your iDevice system performance and wasting"),
                 yellow.arg(allCleanFileSize.toHtmlEscaped()),
                 tr("disk space on your iDevice, Fix now to speed up and revive your iDevice.")));
}

void PRCleanHead::CleanFileProgressInfoHandle(int percent)
{
    // The range is set on every update. Values outside 0..100 are clamped, so 130 shows as 100 and
    // -5 shows as 0.
    ui->cleanprogressor->setRange(0, 100);
    ui->cleanprogressor->setValue(qBound(0, percent, 100));
}

void PRCleanHead::AddCleanFileSizeThreadProgressInfoHandle(quint64 junk, quint64 cache, quint64 cookie)
{
    // A size of 0 leaves its label unchanged, but the stored total is still set to 0. Later
    // removal notifications for that kind then show the plain name.
    if (junk > 0)
        ui->tempJunkFileTextlab->setText(tr("Temp Files Cleaner (%1)").arg(TextFormat::sizeText(junk)));
    if (cache > 0)
        ui->cacheTextlab->setText(tr("Cache Cleaner (%1)").arg(TextFormat::sizeText(cache)));
    if (cookie > 0)
        ui->cookieTextlab->setText(tr("Cookie Cleaner (%1)").arg(TextFormat::sizeText(cookie)));
    allCacheFileNumber = cache;
    allJunkFileNumber = junk;
    allCookFileNumber = cookie;
}

void PRCleanHead::CleanFilehasFinishedHandle(quint64 totalBytes)
{
    ui->cleanprogressor->setValue(100);
    // The count comes from the results, while the byte total comes from the notification.
    writeCleanSummary(m_page.results()->GetCleanTaotalFileNumber(), totalBytes);
    QFont font(QStringLiteral("Lucida Grande"));
    font.setPointSize(11);
    ui->cleanFilelab->setFont(font);
    ui->cleanScanView->hide();
    ui->cleanFinishView->show();
    ui->fixResultView->hide();
}

void PRCleanHead::cleanScanCutShort(const QString &why)
{
    // No finish view: the bar stops where it was and the head says why.
    ui->topInfoAnytlab->setText(why.isEmpty() ? tr("The scan stopped before its end.") : why);
}

void PRCleanHead::CleanAlliPhoneFiles()
{
    // If the page refuses to start the fix, nothing in the head changes.
    if (!m_page.startFix())
        return;
    ui->topInfoAnytlab->setText(tr("Cleaning issues, Please waiting..."));
    ui->cleanprogressor->setValue(0);
    ui->cleanScanView->show();
    ui->cleanFinishView->hide();
    ui->fixResultView->hide();
    // totalTime is read from the fix only after it has started.
    totalTime = m_page.fix()->totalTime();
}

void PRCleanHead::CleanAlliPhoneFilesThreader(const QString &text)
{
    // Shows only the result view with the fix's text, fills the bar, and zeroes cleanTimeCount and
    // FileNumber.
    ui->topInfoAnytlab->setText(tr("Analyzing your iDevice. Please waiting...."));
    ui->cleanprogressor->setValue(100);
    ui->cleanScanView->hide();
    ui->cleanFinishView->hide();
    ui->fixResultView->show();
    cleanTimeCount = 0;
    FileNumber = 0;
    ui->fixInfolab->setText(text);
}
