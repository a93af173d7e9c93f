/*
 * Drives the sidebar's busy spinners and row buttons from the loads of the device pages. A load
 * starts by the transfer page's loadStarted or the system page's walkStarted, which starts that
 * row's spinner. It ends either by a notification from the NotificationCenter or by
 * loadEndedUnannounced or walkCutShort, which stops the spinner and enables the row's button.
 * Widgets are looked up by object name under the window on every call, so a name the window lacks
 * is skipped without effect. The observers are removed on destruction.
 */
#include "app/prloadprogress.h"

#include "maintenance/system/prphonesystemviewcontroller.h"
#include "platform/notificationcenter.h"
#include "transfer/page/prtansferviewcontroller.h"

#include <QProgressBar>
#include <QPushButton>

PRLoadProgress::PRLoadProgress(NotificationCenter &nc, QWidget *window, PRTansferViewController &transfer,
                               PRPhoneSystemViewController &system, QObject *parent)
    : QObject(parent)
    , m_nc(nc)
    , m_window(window)
{
    setObjectName(QStringLiteral("loadProgress"));
    m_nc.addObserver(this, QStringLiteral("SystemlibhasFinished"),
                     [this](const Notification &) { SystemlibhasFinishedHandle(); });
    m_nc.addObserver(this, QStringLiteral("AppScanFinished"), [this](const Notification &) { AppScanFinishedHandle(); });
    m_nc.addObserver(this, QStringLiteral("photoScanFinished"),
                     [this](const Notification &) { photoScanFinishedHandle(); });
    m_nc.addObserver(this, QStringLiteral("musicScanFinished"),
                     [this](const Notification &) { musicScanFinishedHandle(); });
    // A finished cleaner scan lets every row of the phone be used.
    m_nc.addObserver(this, QStringLiteral("CleanFilehasFinished"), [this](const Notification &) {
        // No spinner is stopped here; the eight buttons are only enabled, so a spinner that is
        // running keeps running.
        finishRows({}, {"systemlibBtn", "appBtn", "photoBtn", "musicBtn", "videoBtn", "transContactBtn",
                        "transMessageBtn", "transNoteBtn"});
    });

    using L = PRTansferViewController::Load;
    // Each Load value starts its own spinner; Music starts both the music and the video spinners.
    connect(&transfer, &PRTansferViewController::loadStarted, this, [this](L load) {
        switch (load) {
        case L::Music: musicScanhasStartHandle(); break;
        case L::Photo: photoScanhasStartHandle(); break;
        case L::App: AppScanhasStartHandle(); break;
        case L::Contact: contactScanhasStartHandle(); break;
        case L::Message: messageScanhasStartHandle(); break;
        case L::Note: noteScanhasStartHandle(); break;
        }
    });
    // A music, apps or photos load that finished says so with its
    // notification; the rest of the ends (the personal data's loads, a load
    // that failed or whose phone went) come by this signal.
    connect(&transfer, &PRTansferViewController::loadEndedUnannounced, this, [this](L load) {
        switch (load) {
        case L::Contact: contactScanFinishedHandle(); break;
        case L::Message: messageScanFinishedHandle(); break;
        case L::Note: noteScanFinishedHandle(); break;
        case L::App: AppScanFinishedHandle(); break;
        case L::Photo: photoScanFinishedHandle(); break;
        case L::Music: musicScanFinishedHandle(); break;
        }
    });
    // A walk's start comes by this signal; its normal end comes by the SystemlibhasFinished
    // notification.
    connect(&system, &PRPhoneSystemViewController::walkStarted, this, &PRLoadProgress::SystemlibhasStartHandle);
    // A walk cut short posts no finish: its spinner stops here, and the row
    // may start a new walk.
    connect(&system, &PRPhoneSystemViewController::walkCutShort, this, &PRLoadProgress::SystemlibhasFinishedHandle);
}

PRLoadProgress::~PRLoadProgress()
{
    m_nc.removeObserver(this);
}

// Each name is searched recursively among the window's children, and the first QProgressBar with
// that object name is used.
void PRLoadProgress::startSpinners(std::initializer_list<const char *> spinners)
{
    for (const char *name : spinners) {
        auto *bar = m_window->findChild<QProgressBar *>(QLatin1String(name));
        if (!bar)
            continue;
        // An empty range is the busy animation.
        bar->setRange(0, 0);
        bar->show();
    }
}

// A stopped spinner is hidden, given the range 0 to 1 and reset, so it leaves the busy state until
// startSpinners sets the empty range again. Buttons are only ever enabled here, never disabled.
void PRLoadProgress::finishRows(std::initializer_list<const char *> spinners,
                                std::initializer_list<const char *> buttons)
{
    for (const char *name : spinners) {
        auto *bar = m_window->findChild<QProgressBar *>(QLatin1String(name));
        if (!bar)
            continue;
        bar->hide();
        bar->setRange(0, 1);
        bar->reset();
    }
    for (const char *name : buttons)
        if (auto *b = m_window->findChild<QPushButton *>(QLatin1String(name)))
            b->setEnabled(true);
}

void PRLoadProgress::SystemlibhasStartHandle()
{
    startSpinners({"circleSystemProgress"});
}

void PRLoadProgress::AppScanhasStartHandle()
{
    startSpinners({"circleAppProgress"});
}

void PRLoadProgress::photoScanhasStartHandle()
{
    startSpinners({"circlePhotoProgress"});
}

void PRLoadProgress::musicScanhasStartHandle()
{
    // One load brings the music and the videos.
    startSpinners({"circleMusicProgress", "circleVideoProgress"});
}

// Reached both by the notification and by walkCutShort, so either end frees the row for a new
// walk.
void PRLoadProgress::SystemlibhasFinishedHandle()
{
    finishRows({"circleSystemProgress"}, {"systemlibBtn"});
}

void PRLoadProgress::AppScanFinishedHandle()
{
    finishRows({"circleAppProgress"}, {"appBtn"});
}

void PRLoadProgress::photoScanFinishedHandle()
{
    finishRows({"circlePhotoProgress"}, {"photoBtn"});
}

// Stops both spinners and enables both buttons, matching the single load that started them.
void PRLoadProgress::musicScanFinishedHandle()
{
    finishRows({"circleMusicProgress", "circleVideoProgress"}, {"musicBtn", "videoBtn"});
}

void PRLoadProgress::contactScanhasStartHandle()
{
    startSpinners({"circleContactProgress"});
}

void PRLoadProgress::contactScanFinishedHandle()
{
    finishRows({"circleContactProgress"}, {"transContactBtn"});
}

void PRLoadProgress::messageScanhasStartHandle()
{
    startSpinners({"circleMessageProgress"});
}

void PRLoadProgress::messageScanFinishedHandle()
{
    finishRows({"circleMessageProgress"}, {"transMessageBtn"});
}

void PRLoadProgress::noteScanhasStartHandle()
{
    startSpinners({"circleNoteProgress"});
}

void PRLoadProgress::noteScanFinishedHandle()
{
    finishRows({"circleNoteProgress"}, {"transNoteBtn"});
}
