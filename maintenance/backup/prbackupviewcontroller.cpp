/*
 * Runs the backup page. buildView makes three stacked views (start, busy, finish), and setState
 * shows one of them at a time. BackupAction starts one PRDeviceBackupJob on m_lane; the job's
 * progress and finish callbacks come back to showLatestLine and FinisdBackupDeviceThread.
 * setCurrentIDevicenode tracks the connected device and stops a running backup when its phone is
 * no longer the one connected. shutdown starts a new lane generation so a job still running
 * reports nothing to the page, and the destructor calls it before deleting the view.
 */
#include "maintenance/backup/prbackupviewcontroller.h"

#include "platform/paths.h"
#include "platform/plaintext.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

using Result = PRDeviceBackupJob::Result;

// The font for the page's texts, set on chosen widgets at the end of buildView and made bold for
// the phone's prompt.
QFont pageFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("Lucida Grande")});
    font.setPointSize(11);
    return font;
}

// Every text label of the three views comes from here: named, word-wrapped and plain text only.
QLabel *plainLabel(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    // The device's name and the tool's lines are the phone's texts: never
    // rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// The strip at the foot of each of the three views.
QLabel *groundImage(QWidget *parent, const char *name)
{
    auto *image = new QLabel(parent);
    image->setObjectName(QLatin1String(name));
    image->setPixmap(QPixmap(QStringLiteral(":/images/bottomGroundImage.png")));
    // Stretched to the label's width at a fixed height of 34.
    image->setScaledContents(true);
    image->setFixedHeight(34);
    return image;
}

// The trimmed device name in curly quotes, elided to 64, or the translated "the device" when the
// name is blank or only spaces.
QString deviceText(const PRDeviceBackupJob::Device &device)
{
    // A phone names itself as long as it likes; the page keeps its width.
    return device.name.trimmed().isEmpty()
               ? PRBackUpViewController::tr("the device")
               : QStringLiteral("\u201C%1\u201D").arg(PlainText::elided(device.name.trimmed(), 64));
}

} // namespace

// Pointers to the page's widgets, filled by buildView; each widget is created with a parent below
// m_view, which owns it.
struct PRBackUpViewController::Ui
{
    QWidget *mainShowView = nullptr;
    QWidget *startBackupView = nullptr;
    QWidget *BackupingView = nullptr;
    QWidget *finishBackupView = nullptr;
    QProgressBar *backupProgresser = nullptr;
    QLineEdit *backupLocationlab = nullptr;
    QLabel *backupinfolab1 = nullptr;
    QLabel *backupinfolab2 = nullptr;
    QWidget *backupMatrix = nullptr;
    QRadioButton *defaultLocationButton = nullptr;
    QRadioButton *changeLocationButton = nullptr;
    QPushButton *backupButton = nullptr;
    // The busy view's texts: which device, and the tool's latest line.
    QLabel *backupingLabel = nullptr;
    QLabel *backupLineLabel = nullptr;
    // What the phone waits for from its user (its passcode), hidden when
    // nothing.
    QLabel *backupPhoneLabel = nullptr;
    // The finish view: the outcome, the reason, the tool's last output.
    QLabel *backupfinishlab = nullptr;
    QLabel *backupReasonLabel = nullptr;
    QPlainTextEdit *backupOutputView = nullptr;
    QPushButton *browseButton = nullptr;
};

PRBackUpViewController::PRBackUpViewController(QObject *parent)
    : QObject(parent)
    , ui(std::make_unique<Ui>())
{
    // The view exists from construction on, so every ui pointer is set before any other method
    // runs.
    buildView();
}

PRBackUpViewController::~PRBackUpViewController()
{
    // shutdown first, so a job still running can no longer reach ui; delete does nothing when
    // m_view is already null.
    shutdown();
    delete m_view.data();
}

QString PRBackUpViewController::backupLocation()
{
    // The location line only shows this folder, and the job is given the same one.
    return Paths::backupRoot();
}

void PRBackUpViewController::buildView()
{
    // Created without a parent; showView puts it into a host's layout.
    m_view = new QWidget;
    m_view->setObjectName(QStringLiteral("BackupPageView"));
    auto *pageLayout = new QVBoxLayout(m_view);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    ui->mainShowView = new QWidget(m_view);
    ui->mainShowView->setObjectName(QStringLiteral("mainShowView"));
    pageLayout->addWidget(ui->mainShowView);
    auto *mainLayout = new QVBoxLayout(ui->mainShowView);
    mainLayout->setContentsMargins(0, 0, 0, 0);

    // The start view.
    ui->startBackupView = new QWidget(ui->mainShowView);
    ui->startBackupView->setObjectName(QStringLiteral("startBackupView"));
    auto *start = new QVBoxLayout(ui->startBackupView);
    ui->backupinfolab1 = plainLabel(ui->startBackupView, "backupinfolab1");
    ui->backupinfolab1->setText(tr("Back up the connected device to this computer. The backup keeps the device's "
                                   "messages, contacts, notes, photos and settings; a later backup of the same "
                                   "device only adds what changed."));
    ui->backupinfolab2 = plainLabel(ui->startBackupView, "backupinfolab2");
    ui->backupinfolab2->setText(tr("Backups are kept in this folder, where the backup browser finds them:"));
    ui->backupMatrix = new QWidget(ui->startBackupView);
    ui->backupMatrix->setObjectName(QStringLiteral("backupMatrix"));
    auto *matrix = new QVBoxLayout(ui->backupMatrix);
    matrix->setContentsMargins(0, 0, 0, 0);
    ui->defaultLocationButton = new QRadioButton(tr("Default location"), ui->backupMatrix);
    ui->defaultLocationButton->setObjectName(QStringLiteral("defaultLocationButton"));
    ui->changeLocationButton = new QRadioButton(tr("Show the location"), ui->backupMatrix);
    ui->changeLocationButton->setObjectName(QStringLiteral("changeLocationButton"));
    auto *choices = new QButtonGroup(ui->backupMatrix);
    choices->addButton(ui->defaultLocationButton);
    choices->addButton(ui->changeLocationButton);
    // The radio buttons only disable or enable the read-only location line (defaultBackupLocation,
    // ChangeBackupLocation).
    ui->defaultLocationButton->setChecked(true);
    matrix->addWidget(ui->defaultLocationButton);
    matrix->addWidget(ui->changeLocationButton);
    ui->backupLocationlab = new QLineEdit(ui->startBackupView);
    ui->backupLocationlab->setObjectName(QStringLiteral("backupLocationlab"));
    // Display only: the backups go where the backup browser reads them.
    ui->backupLocationlab->setReadOnly(true);
    ui->backupButton = new QPushButton(tr("Back Up Now"), ui->startBackupView);
    ui->backupButton->setObjectName(QStringLiteral("backupButton"));
    start->addWidget(ui->backupinfolab1);
    start->addWidget(ui->backupinfolab2);
    start->addWidget(ui->backupMatrix);
    start->addWidget(ui->backupLocationlab);
    start->addWidget(ui->backupButton, 0, Qt::AlignLeft);
    start->addStretch(1);
    start->addWidget(groundImage(ui->startBackupView, "startGroundImage"));

    // The busy view.
    ui->BackupingView = new QWidget(ui->mainShowView);
    ui->BackupingView->setObjectName(QStringLiteral("BackupingView"));
    auto *busy = new QVBoxLayout(ui->BackupingView);
    ui->backupingLabel = plainLabel(ui->BackupingView, "backupingLabel");
    ui->backupProgresser = new QProgressBar(ui->BackupingView);
    ui->backupProgresser->setObjectName(QStringLiteral("backupProgresser"));
    ui->backupProgresser->setTextVisible(false);
    ui->backupLineLabel = plainLabel(ui->BackupingView, "backupLineLabel");
    // A tool line may be long: it must not widen the window.
    ui->backupLineLabel->setWordWrap(false);
    // An ignored horizontal policy lets the label be narrower than its text, so a long line is
    // clipped.
    ui->backupLineLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    ui->backupPhoneLabel = plainLabel(ui->BackupingView, "backupPhoneLabel");
    QFont phoneFont = pageFont();
    phoneFont.setBold(true);
    ui->backupPhoneLabel->setFont(phoneFont);
    // Shown by showLatestLine only while the job reports a phone status.
    ui->backupPhoneLabel->hide();
    busy->addWidget(ui->backupingLabel);
    busy->addWidget(ui->backupPhoneLabel);
    busy->addWidget(ui->backupProgresser);
    busy->addWidget(ui->backupLineLabel);
    busy->addStretch(1);
    busy->addWidget(groundImage(ui->BackupingView, "busyGroundImage"));

    // The finish view.
    ui->finishBackupView = new QWidget(ui->mainShowView);
    ui->finishBackupView->setObjectName(QStringLiteral("finishBackupView"));
    auto *finish = new QVBoxLayout(ui->finishBackupView);
    ui->backupfinishlab = plainLabel(ui->finishBackupView, "backupfinishlab");
    QPalette palette = ui->backupfinishlab->palette();
    palette.setColor(QPalette::WindowText, QColor(121, 139, 167));
    ui->backupfinishlab->setPalette(palette);
    ui->backupReasonLabel = plainLabel(ui->finishBackupView, "backupReasonLabel");
    // Selectable so that a failure message can be copied.
    ui->backupReasonLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ui->backupOutputView = new QPlainTextEdit(ui->finishBackupView);
    ui->backupOutputView->setObjectName(QStringLiteral("backupOutputView"));
    ui->backupOutputView->setReadOnly(true);
    // NoWrap keeps the tool's output lines as they were written.
    ui->backupOutputView->setLineWrapMode(QPlainTextEdit::NoWrap);
    ui->browseButton = new QPushButton(tr("Browse Backups"), ui->finishBackupView);
    ui->browseButton->setObjectName(QStringLiteral("browseButton"));
    finish->addWidget(ui->backupfinishlab);
    finish->addWidget(ui->backupReasonLabel);
    finish->addWidget(ui->backupOutputView, 1);
    finish->addWidget(ui->browseButton, 0, Qt::AlignLeft);
    // Without the output view (a backup that succeeded) the texts stay at the top.
    finish->addStretch(0);
    finish->addWidget(groundImage(ui->finishBackupView, "finishGroundImage"));

    // All three views sit in one layout; setState keeps exactly one of them visible.
    for (QWidget *state : {ui->startBackupView, ui->BackupingView, ui->finishBackupView})
        mainLayout->addWidget(state);
    for (QWidget *w : std::initializer_list<QWidget *>{ui->backupinfolab1, ui->backupinfolab2, ui->backupMatrix,
                                                       ui->defaultLocationButton, ui->changeLocationButton,
                                                       ui->backupLocationlab, ui->backupfinishlab})
        w->setFont(pageFont());

    connect(ui->defaultLocationButton, &QRadioButton::clicked, this, &PRBackUpViewController::defaultBackupLocation);
    connect(ui->changeLocationButton, &QRadioButton::clicked, this, &PRBackUpViewController::ChangeBackupLocation);
    connect(ui->backupButton, &QPushButton::clicked, this, &PRBackUpViewController::BackupAction);
    connect(ui->browseButton, &QPushButton::clicked, this, &PRBackUpViewController::BroswerBackupAction);

    // Starts on the start view; the button stays off until a device is set.
    setState(State::Start);
    updateBackupButton();
}

void PRBackUpViewController::showView(QWidget *hostView)
{
    if (!m_view || !hostView)
        return;
    // Added once per host: the same host does not get the view again, and a host without a layout
    // gets one first.
    if (m_view->parentWidget() != hostView) {
        if (!hostView->layout()) {
            auto *layout = new QVBoxLayout(hostView);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        hostView->layout()->addWidget(m_view);
    }
    m_view->show();
    // A running backup keeps its busy view when the page is shown again; otherwise the page goes
    // back to the start view.
    if (m_state != State::Busy)
        setState(State::Start);
    // mainShowView stays hidden until ShowbackupView, BackupAction or a finished backup shows it.
    ui->mainShowView->hide();
    ui->backupLocationlab->setText(backupLocation());
    ui->defaultLocationButton->setChecked(true);
    // Resets the location choice, which disables the line again.
    defaultBackupLocation();
    updateBackupButton();
}

void PRBackUpViewController::ShowbackupView()
{
    if (ui->mainShowView)
        ui->mainShowView->show();
}

void PRBackUpViewController::defaultBackupLocation()
{
    ui->backupLocationlab->setEnabled(false);
}

void PRBackUpViewController::ChangeBackupLocation()
{
    ui->backupLocationlab->setEnabled(true);
}

bool PRBackUpViewController::BackupAction()
{
    // One run of the page at a time: the button is off meanwhile, and a
    // start that still comes (a queued click, a second caller) is refused.
    if (!m_device || m_state == State::Busy || m_job || m_shutDown)
        return false;
    // The job gets the device's id, UDID and name; m_running keeps the same values so
    // setCurrentIDevicenode can tell whether the connected phone is still this one.
    PRDeviceBackupJob::Device device;
    device.id = m_deviceId;
    device.udid = m_device->udidNumber;
    device.name = m_device->deviceName;
    auto job = std::make_shared<PRDeviceBackupJob>(device, backupLocation());
    m_job = job;
    m_running = device;
    // The lambdas hold the job by shared_ptr, so it lives on after m_job is reset. Each progress
    // call carries nothing and only prompts showLatestLine to read the job's newest line and phone
    // status.
    m_handle = m_lane.start<devjobs::NoProgress>(
        job->phone(),
        [job](devjobs::JobContext<devjobs::NoProgress> &context) {
            return job->run(context, [&context] { context.progress({}); });
        },
        [this, job](const PRDeviceBackupJob::Report &report, const devjobs::JobError &error) {
            // m_job is cleared before the outcome is shown, so a new BackupAction is accepted
            // afterwards; settle is given both the report and the lane's error.
            m_job.reset();
            FinisdBackupDeviceThread(job->settle(report, error));
        },
        [this](const devjobs::NoProgress &) { showLatestLine(); });
    ui->backupingLabel->setText(tr("Backing up %1. Keep it connected until the backup has finished.")
                                    .arg(deviceText(device)));
    ui->backupLineLabel->clear();
    ui->backupPhoneLabel->clear();
    ui->backupPhoneLabel->hide();
    // A range of 0..0 shows a busy bar while the backup runs; setState gives it a fixed range
    // again once the page leaves Busy.
    ui->backupProgresser->setRange(0, 0);
    ui->mainShowView->show();
    setState(State::Busy);
    updateBackupButton();
    Q_EMIT backupStarted();
    return true;
}

void PRBackUpViewController::BroswerBackupAction()
{
    Q_EMIT browseBackups();
}

void PRBackUpViewController::setCurrentIDevicenode(const std::optional<PRiDeviceNode> &node, int deviceId)
{
    m_device = node;
    // Without a node the id becomes -1.
    m_deviceId = node ? deviceId : -1;
    if (m_state == State::Busy) {
        // It is the same phone when the UDID matches and either id is unknown (negative) or both
        // ids are equal. For example, running id 3 and new id 5 with the same UDID count as
        // another connection, and the backup is stopped.
        const bool same = node && node->udidNumber == m_running.udid
                          && (m_running.id < 0 || deviceId < 0 || deviceId == m_running.id);
        if (!same && m_job) {
            // The job is told the device left before the lane handle is cancelled.
            m_job->deviceLeft();
            m_handle.cancel();
        }
    }
    updateBackupButton();
}

void PRBackUpViewController::shutdown()
{
    // From here on, BackupAction always returns false.
    m_shutDown = true;
    // The job ends on its own; nothing of it reaches the page any more.
    m_lane.newGeneration();
    m_job.reset();
    // Only a busy page goes back to the start view; a finished page keeps its outcome.
    if (m_state == State::Busy && ui->startBackupView)
        setState(State::Start);
}

void PRBackUpViewController::setState(State state)
{
    m_state = state;
    ui->startBackupView->setVisible(state == State::Start);
    ui->BackupingView->setVisible(state == State::Busy);
    ui->finishBackupView->setVisible(state == State::Finish);
    // Leaving Busy replaces the busy bar with a real range.
    if (state != State::Busy)
        ui->backupProgresser->setRange(0, 1);
}

void PRBackUpViewController::updateBackupButton()
{
    // On only while a device is connected and no backup runs.
    ui->backupButton->setEnabled(m_device.has_value() && m_state != State::Busy);
}

void PRBackUpViewController::showLatestLine()
{
    // Progress that arrives after the finish or after shutdown, when m_job is gone, is ignored.
    if (m_state != State::Busy || !m_job)
        return;
    // Only the newest line is shown; earlier lines taken meanwhile are not kept here.
    ui->backupLineLabel->setText(m_job->takeLatestLine());
    const QString phone = m_job->phoneStatus();
    ui->backupPhoneLabel->setText(phone);
    ui->backupPhoneLabel->setVisible(!phone.isEmpty());
}

void PRBackUpViewController::FinisdBackupDeviceThread(const PRDeviceBackupJob::Report &report)
{
    m_lastReport = report;
    const QString device = deviceText(report.device);
    QString headline;
    QString reason;
    // Only Succeeded, Failed and Encrypted give a reason line; the Busy and BadDevice headlines
    // name no device.
    switch (report.result) {
    case Result::Succeeded:
        headline = tr("The backup of %1 is complete.").arg(device);
        reason = tr("It is kept in %1.").arg(report.folder);
        break;
    case Result::Failed:
        headline = tr("The backup of %1 failed.").arg(device);
        reason = report.message;
        break;
    case Result::Cancelled:
        headline = tr("The backup of %1 was stopped before it finished.").arg(device);
        break;
    case Result::DeviceLeft:
        headline = tr("The backup of %1 failed: the device was disconnected.").arg(device);
        break;
    case Result::Busy:
        headline = tr("The backup did not start: another backup is running. Try again when it has ended.");
        break;
    case Result::BadDevice:
        headline = tr("The backup did not start: the device's identifier is not valid.");
        break;
    case Result::Encrypted:
        headline = tr("The backup of %1 was refused: its backups are encrypted.").arg(device);
        reason = report.message;
        break;
    }
    ui->backupfinishlab->setText(headline);
    ui->backupReasonLabel->setText(reason);
    ui->backupReasonLabel->setVisible(!reason.isEmpty());
    ui->backupOutputView->setPlainText(report.outputTail);
    // The tool's output is shown only for a run that did not succeed and printed something.
    ui->backupOutputView->setVisible(report.result != Result::Succeeded && !report.outputTail.isEmpty());
    ui->mainShowView->show();
    setState(State::Finish);
    updateBackupButton();
    // The signal carries success and the headline, with the reason on a second line when there is
    // one.
    Q_EMIT backupEnded(report.result == Result::Succeeded, reason.isEmpty() ? headline : headline + u'\n' + reason);
}
