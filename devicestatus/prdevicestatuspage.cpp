/*
 * Builds the status page's widgets in code and fills them from a device node and its media
 * metrics. The constructor lays out the name, a grid of title/value rows, the storage bar, the
 * used and free texts, a legend that stays hidden, and a hidden busy bar, then names the widgets.
 * clearDevice() empties every label and resets the bar. showDevice() fills the identity labels and
 * the used/free bar. showBoard() then switches the bar to five segments and shows the legend.
 */
#include "devicestatus/prdevicestatuspage.h"

#include "devicestatus/prcolorprogressview.h"
#include "widgets/prflowlayout.h"
#include "device/status/storageboard.h"
#include "platform/plaintext.h"
#include "widgets/prsharedcontrols.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {

// Labels are plain-text, so markup in a phone's value shows as characters. They are also
// mouse-selectable, so a value can be copied.
QLabel *plainLabel(QWidget *parent, const QString &text = QString())
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setText(text);
    return label;
}

// A value label keeps one line; a phone's long text is elided by the layout
// instead of widening the window.
QLabel *valueLabel(QWidget *parent)
{
    QLabel *label = plainLabel(parent);
    // With the Ignored policy the text's width is no size hint, so 40 is the only floor on the
    // label's width.
    label->setMinimumWidth(40);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

QWidget *swatch(QWidget *parent, const QColor &colour)
{
    auto *w = new QWidget(parent);
    w->setFixedSize(12, 12);
    // The colour's name() is a #rrggbb form the style sheet accepts; the radius rounds the
    // 12-pixel square's corners.
    w->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(colour.name()));
    return w;
}

// The most characters of a phone's value a label shows; the whole value is
// in its tool tip. A phone names itself as long as it likes.
constexpr qsizetype kShownValueLimit = 64;

void setIfPresent(QLabel *label, const QString &value)
{
    // An empty value leaves the label's previous text in place; only clearDevice() empties a
    // label.
    if (value.isEmpty())
        return;
    label->setText(PlainText::elided(value, kShownValueLimit));
    // The tool tip is set only when the text was cut, and is cleared otherwise, so an earlier long
    // value's tip does not stay on a shorter one.
    label->setToolTip(value.size() > kShownValueLimit ? PlainText::markup(value) : QString());
}

} // namespace

// Pointers to widgets owned through Qt's parent chain. Each is set once in the constructor and
// kept so the methods can reach it.
struct PRDeviceStatusPage::Ui
{
    QLabel *iDeviceNamelab = nullptr;
    QLabel *iDeviceCapacityValuelab = nullptr;
    QLabel *iDeviceSoftwareVersionValuelab = nullptr;
    QLabel *iDeviceFirmValuelab = nullptr;
    QLabel *iDeviceIDValuelab = nullptr;
    QLabel *iDeviceSerialValuelab = nullptr;
    QLabel *iDevicepPhoneValuelab = nullptr;
    PRColorProgressView *iDeviceColorView = nullptr;
    QLabel *usedSpaceLab = nullptr;
    QLabel *freeSpacelab = nullptr;
    QLabel *photoSizelab = nullptr;
    QLabel *musicSizelab = nullptr;
    QLabel *movieSizelab = nullptr;
    QLabel *appSizelab = nullptr;
    QLabel *otherSizelab = nullptr;
    QProgressBar *cleanprogressor = nullptr;
    QWidget *legend = nullptr;
};

PRDeviceStatusPage::PRDeviceStatusPage(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui>())
{
    setObjectName(QStringLiteral("PRDeviceStatusPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(40, 30, 40, 30);
    outer->setSpacing(14);

    ui->iDeviceNamelab = plainLabel(this);
    ui->iDeviceNamelab->setFont(lucidaGrande(20, true));
    ui->iDeviceNamelab->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    outer->addWidget(ui->iDeviceNamelab);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(6);
    // Each row pairs a translated title with the Ui field its value label is stored in, so the
    // grid and those fields are filled in one loop; array order is display order.
    const struct
    {
        const char *title;
        QLabel **value;
    } rows[] = {
        {"Capacity:", &ui->iDeviceCapacityValuelab},
        {"Software Version:", &ui->iDeviceSoftwareVersionValuelab},
        {"Firmware Version:", &ui->iDeviceFirmValuelab},
        {"Identifier:", &ui->iDeviceIDValuelab},
        {"Serial Number:", &ui->iDeviceSerialValuelab},
        {"Phone Number:", &ui->iDevicepPhoneValuelab},
    };
    int row = 0;
    for (const auto &r : rows) {
        QLabel *title = plainLabel(this, tr(r.title));
        title->setStyleSheet(QStringLiteral("color: #555;"));
        *r.value = valueLabel(this);
        grid->addWidget(title, row, 0, Qt::AlignRight);
        grid->addWidget(*r.value, row, 1);
        ++row;
    }
    // Only the value column stretches, so the titles keep their width and right alignment.
    grid->setColumnStretch(1, 1);
    outer->addLayout(grid);

    ui->iDeviceColorView = new PRColorProgressView(this);
    ui->iDeviceColorView->setFixedHeight(24);
    outer->addWidget(ui->iDeviceColorView);

    auto *spaceRow = new QHBoxLayout;
    ui->usedSpaceLab = plainLabel(this);
    ui->freeSpacelab = plainLabel(this);
    spaceRow->addWidget(ui->usedSpaceLab);
    spaceRow->addStretch(1);
    spaceRow->addWidget(ui->freeSpacelab);
    outer->addLayout(spaceRow);

    ui->legend = new QWidget(this);
    // The legend wraps at a narrow window; each colour stays beside its size.
    auto *legend = new PRFlowLayout(ui->legend, 3);
    legend->setContentsMargins(0, 0, 0, 0);
    legend->setSpacing(10);
    // These colours and their order equal those of PRColorProgressView::pieces(); the legend only
    // matches the bar while they stay the same.
    const struct
    {
        QColor colour;
        QLabel **label;
    } segments[] = {
        {QColor(132, 113, 177), &ui->musicSizelab}, {QColor(238, 126, 129), &ui->photoSizelab},
        {QColor(90, 152, 215), &ui->movieSizelab},   {QColor(90, 215, 189), &ui->appSizelab},
        {QColor(252, 196, 77), &ui->otherSizelab},
    };
    for (const auto &s : segments) {
        auto *entry = new QWidget(ui->legend);
        auto *pair = new QHBoxLayout(entry);
        pair->setContentsMargins(0, 0, 0, 0);
        pair->addWidget(swatch(entry, s.colour));
        *s.label = plainLabel(entry);
        pair->addWidget(*s.label);
        legend->addWidget(entry);
    }
    // Shown by showBoard() once metrics arrive, and hidden again by clearDevice().
    ui->legend->hide();
    outer->addWidget(ui->legend);

    ui->cleanprogressor = new QProgressBar(this);
    // A 0..0 range makes this an indeterminate busy bar; it starts hidden.
    ui->cleanprogressor->setRange(0, 0);
    ui->cleanprogressor->setTextVisible(false);
    ui->cleanprogressor->setFixedHeight(6);
    ui->cleanprogressor->hide();
    outer->addWidget(ui->cleanprogressor);
    outer->addStretch(1);

    const struct
    {
        QObject *object;
        const char *name;
    } named[] = {
        {ui->iDeviceNamelab, "iDeviceNamelab"},
        {ui->iDeviceCapacityValuelab, "iDeviceCapacityValuelab"},
        {ui->iDeviceSoftwareVersionValuelab, "iDeviceSoftwareVersionValuelab"},
        {ui->iDeviceFirmValuelab, "iDeviceFirmValuelab"},
        {ui->iDeviceIDValuelab, "iDeviceIDValuelab"},
        {ui->iDeviceSerialValuelab, "iDeviceSerialValuelab"},
        {ui->iDevicepPhoneValuelab, "iDevicepPhoneValuelab"},
        {ui->iDeviceColorView, "iDeviceColorView"},
        {ui->usedSpaceLab, "usedSpaceLab"},
        {ui->freeSpacelab, "freeSpacelab"},
        {ui->photoSizelab, "photoSizelab"},
        {ui->musicSizelab, "musicSizelab"},
        {ui->movieSizelab, "movieSizelab"},
        {ui->appSizelab, "appSizelab"},
        {ui->otherSizelab, "otherSizelab"},
        {ui->cleanprogressor, "cleanprogressor"},
    };
    // Gives each listed widget the name of its Ui field; the legend container is the one Ui field
    // not named.
    for (const auto &[object, name] : named)
        object->setObjectName(QLatin1String(name));
}

PRDeviceStatusPage::~PRDeviceStatusPage() = default;

void PRDeviceStatusPage::clearDevice()
{
    for (QLabel *label : {ui->iDeviceNamelab, ui->iDeviceCapacityValuelab, ui->iDeviceSoftwareVersionValuelab,
                          ui->iDeviceFirmValuelab, ui->iDeviceIDValuelab, ui->iDeviceSerialValuelab,
                          ui->iDevicepPhoneValuelab, ui->usedSpaceLab, ui->freeSpacelab, ui->photoSizelab,
                          ui->musicSizelab, ui->movieSizelab, ui->appSizelab, ui->otherSizelab}) {
        // The legend's size labels are cleared too, since setIfPresent never empties a label for a
        // missing value.
        label->clear();
        label->setToolTip(QString());
    }
    // Used 0 makes pieces() draw nothing. This setter does not repaint, hence the explicit
    // update().
    ui->iDeviceColorView->setProgressValueWithusedValue(0, 0);
    ui->iDeviceColorView->update();
    ui->legend->hide();
}

void PRDeviceStatusPage::showDevice(const PRiDeviceNode &node)
{
    setIfPresent(ui->iDeviceNamelab, node.deviceName);
    setIfPresent(ui->iDeviceCapacityValuelab, node.deviceSize);
    setIfPresent(ui->iDeviceSoftwareVersionValuelab, node.iOSVersion);
    setIfPresent(ui->iDeviceFirmValuelab, node.firemVersion);
    setIfPresent(ui->iDeviceIDValuelab, node.udidNumber);
    setIfPresent(ui->iDeviceSerialValuelab, node.seriNumber);
    setIfPresent(ui->iDevicepPhoneValuelab, node.PhoneNumber);

    // Example: 128 GB total and 32 GB free give used 0.75 and a used text of 96 GB. The capacity
    // and free texts are the node's own strings, not bar.freeText.
    const StorageBoard::UsedFree bar = StorageBoard::usedFree(node.totalDeviceSize, node.freeDeviceSize);
    ui->iDeviceColorView->setProgressValueWithusedValue(bar.used, bar.free);
    ui->iDeviceColorView->update();
    ui->usedSpaceLab->setText(tr("%1 of %2").arg(bar.usedText, node.deviceSize));
    ui->freeSpacelab->setText(tr("%1 free").arg(node.freeSize));
}

void PRDeviceStatusPage::showBoard(const QVariantMap &metrics, const PRiDeviceNode &node)
{
    // Expects the same node showDevice() had, because the segments are fractions of its
    // totalDeviceSize and freeDeviceSize. The segment setter repaints the bar itself, so no
    // update() follows.
    const StorageBoard::Segments s =
        StorageBoard::segments(StorageBoard::readMetrics(metrics), node.totalDeviceSize, node.freeDeviceSize);
    ui->photoSizelab->setText(s.photoText);
    ui->musicSizelab->setText(s.musicText);
    ui->movieSizelab->setText(s.movieText);
    ui->appSizelab->setText(s.appText);
    ui->otherSizelab->setText(s.otherText);
    ui->legend->show();
    ui->iDeviceColorView->setProgressValueWithMusicValue(s.music, s.photo, s.video, s.app, s.others);
}
