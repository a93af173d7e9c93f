/*
 * Builds the cleaner's summary head as three child views (scanning, finished, fix result), and the
 * show methods keep exactly one of them visible. The constructor creates every label, the bar and
 * the three buttons, names them so outside code can find and fill them, wires the buttons to
 * fixRequested and scanRequested, and ends in the scan view. After construction, showScanMessage
 * is the only method here that changes a label's text.
 */
#include "maintenance/page/prcleansummarypanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel *label(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    // Texts here carry the phone's name and counts: never markup.
    l->setTextFormat(Qt::PlainText);
    // Word wrap lets long names and counts break across lines instead of widening the head.
    l->setWordWrap(true);
    return l;
}

} // namespace

// Pointers to children of the panel's views; their Qt parents own them.
struct PRCleanSummaryPanel::Ui
{
    QWidget *cleanScanView = nullptr;
    QWidget *cleanFinishView = nullptr;
    QWidget *fixResultView = nullptr;
    QLabel *topInfoAnytlab = nullptr;
    QProgressBar *cleanprogressor = nullptr;
    QLabel *tempJunkFileTextlab = nullptr;
    QLabel *cacheTextlab = nullptr;
    QLabel *cookieTextlab = nullptr;
    QLabel *cleanFilelab = nullptr;
    QPushButton *fixButton = nullptr;
    QPushButton *rescanButton = nullptr;
    QLabel *fixInfolab = nullptr;
    // On the scan view, after a scan that did not finish.
    QPushButton *scanAgainButton = nullptr;
};

PRCleanSummaryPanel::PRCleanSummaryPanel(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui>())
{
    setObjectName(QStringLiteral("cleanShowView"));
    setAutoFillBackground(true);
    // Dark window color with white text. setAutoFillBackground above makes the Window color paint
    // behind the children.
    QPalette dark = palette();
    dark.setColor(QPalette::Window, QColor(52, 73, 104));
    dark.setColor(QPalette::WindowText, Qt::white);
    setPalette(dark);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 10);

    ui->cleanScanView = new QWidget(this);
    auto *scan = new QVBoxLayout(ui->cleanScanView);
    scan->setContentsMargins(0, 0, 0, 0);
    ui->topInfoAnytlab = label(tr("Analyzing your iDevice. Please waiting...."), ui->cleanScanView);
    ui->cleanprogressor = new QProgressBar(ui->cleanScanView);
    // Percent range, starting empty.
    ui->cleanprogressor->setRange(0, 100);
    ui->cleanprogressor->setValue(0);
    auto *kinds = new QHBoxLayout;
    ui->tempJunkFileTextlab = label(tr("Temp Files Cleaner"), ui->cleanScanView);
    ui->cacheTextlab = label(tr("Cache Cleaner"), ui->cleanScanView);
    ui->cookieTextlab = label(tr("Cookie Cleaner"), ui->cleanScanView);
    kinds->addWidget(ui->tempJunkFileTextlab);
    kinds->addWidget(ui->cacheTextlab);
    kinds->addWidget(ui->cookieTextlab);
    // Hidden by showScanView; only showScanMessage can show it.
    ui->scanAgainButton = new QPushButton(tr("Scan Again"), ui->cleanScanView);
    ui->scanAgainButton->setObjectName(QStringLiteral("scanAgainButton"));
    auto *top = new QHBoxLayout;
    top->addWidget(ui->topInfoAnytlab, 1);
    top->addWidget(ui->scanAgainButton);
    scan->addLayout(top);
    scan->addWidget(ui->cleanprogressor);
    scan->addLayout(kinds);

    ui->cleanFinishView = new QWidget(this);
    auto *finish = new QHBoxLayout(ui->cleanFinishView);
    finish->setContentsMargins(0, 0, 0, 0);
    ui->cleanFilelab = new QLabel(ui->cleanFinishView);
    ui->cleanFilelab->setWordWrap(true);
    ui->fixButton = new QPushButton(tr("Fix Now"), ui->cleanFinishView);
    ui->fixButton->setObjectName(QStringLiteral("fixButton"));
    finish->addWidget(ui->cleanFilelab, 1);
    finish->addWidget(ui->fixButton);

    ui->fixResultView = new QWidget(this);
    auto *fixed = new QHBoxLayout(ui->fixResultView);
    fixed->setContentsMargins(0, 0, 0, 0);
    ui->fixInfolab = label(QString(), ui->fixResultView);
    ui->rescanButton = new QPushButton(tr("Scan Again"), ui->fixResultView);
    ui->rescanButton->setObjectName(QStringLiteral("rescanButton"));
    fixed->addWidget(ui->fixInfolab, 1);
    fixed->addWidget(ui->rescanButton);

    layout->addWidget(ui->cleanScanView);
    layout->addWidget(ui->cleanFinishView);
    layout->addWidget(ui->fixResultView);

    const struct
    {
        QObject *object;
        const char *name;
    } named[] = {
        {ui->cleanScanView, "cleanScanView"},
        {ui->cleanFinishView, "cleanFinishView"},
        {ui->fixResultView, "fixResultView"},
        {ui->topInfoAnytlab, "topInfoAnytlab"},
        {ui->cleanprogressor, "cleanprogressor"},
        {ui->tempJunkFileTextlab, "tempJunkFileTextlab"},
        {ui->cacheTextlab, "cacheTextlab"},
        {ui->cookieTextlab, "cookieTextlab"},
        {ui->cleanFilelab, "cleanFilelab"},
        {ui->fixInfolab, "fixInfolab"},
    };
    for (const auto &[object, name] : named)
        object->setObjectName(QLatin1String(name));
    // Both Scan Again buttons emit the same scanRequested, so a listener cannot tell which view
    // asked.
    connect(ui->fixButton, &QPushButton::clicked, this, &PRCleanSummaryPanel::fixRequested);
    connect(ui->rescanButton, &QPushButton::clicked, this, &PRCleanSummaryPanel::scanRequested);
    connect(ui->scanAgainButton, &QPushButton::clicked, this, &PRCleanSummaryPanel::scanRequested);
    // Starts in the scan view: bar at 0, totals shown, Scan Again hidden.
    showScanView();
}

PRCleanSummaryPanel::~PRCleanSummaryPanel() = default;

void PRCleanSummaryPanel::setFixEnabled(bool enabled)
{
    ui->fixButton->setEnabled(enabled);
}

void PRCleanSummaryPanel::showScanView()
{
    ui->cleanScanView->show();
    ui->cleanFinishView->hide();
    ui->fixResultView->hide();
    // Undoes what showScanMessage hid: the bar and totals come back and Scan Again is hidden.
    ui->cleanprogressor->show();
    for (QLabel *kind : {ui->tempJunkFileTextlab, ui->cacheTextlab, ui->cookieTextlab})
        kind->show();
    ui->scanAgainButton->hide();
}

void PRCleanSummaryPanel::showScanMessage(const QString &text, bool offerScan, bool withTotals)
{
    // Resets through showScanView first, so the result does not depend on the previous state. For
    // example, withTotals false and offerScan true shows only the text and Scan Again.
    showScanView();
    ui->topInfoAnytlab->setText(text);
    // A bar that does not move would say a scan runs.
    ui->cleanprogressor->hide();
    for (QLabel *kind : {ui->tempJunkFileTextlab, ui->cacheTextlab, ui->cookieTextlab})
        kind->setVisible(withTotals);
    ui->scanAgainButton->setVisible(offerScan);
}

void PRCleanSummaryPanel::showFinishView()
{
    ui->cleanScanView->hide();
    ui->cleanFinishView->show();
    ui->fixResultView->hide();
}

void PRCleanSummaryPanel::showFixResultView()
{
    ui->cleanScanView->hide();
    ui->cleanFinishView->hide();
    ui->fixResultView->show();
}
