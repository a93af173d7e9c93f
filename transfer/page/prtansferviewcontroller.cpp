/*
 * Drives the transfer page: it builds a stack of eight pane widgets on first use, wires each pane
 * and the export sheet to this controller, and runs one load per kind of content for the phone
 * being shown. Each Load kind has a loader function plus started and finished flags indexed by the
 * enumeration; startLoad sets started and calls the loader, and loadFinished or loadFailed clear
 * it, but only when the reported device id matches m_tranferDevice. Asking for a different phone
 * first forgets the old one, clearing panes, tables and flags, so late results for it fail that
 * check. Music and video share one library load, whose outcome applyMusicState maps to a
 * LibraryState on both media panes.
 */
#include "transfer/page/prtansferviewcontroller.h"

#include "platform/paths.h"
#include "platform/plaintext.h"

#include "filesafety/exportpaths.h"
#include "filesafety/prreveal.h"
#include "platform/notificationcenter.h"
#include "transfer/itunesscripthandler.h"
#include "transfer/page/prtransferapppane.h"
#include "transfer/page/prtransferexportsheet.h"
#include "transfer/page/prtransfermediapane.h"
#include "transfer/page/prtransfermusiccontroller.h"
#include "transfer/page/prtransferpersonalpane.h"
#include "transfer/page/prtransferphotopane.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QHeaderView>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

// The page's view, its panes' widgets, and the panes.
struct PRTansferViewController::Ui
{
    QWidget *view = nullptr; // "TransfView"
    QStackedWidget *panes = nullptr;
    QLabel *welcome = nullptr; // the main pane's words: what to choose, or to connect a phone
    // Indexed by Pane: entry i is the i-th page of the stack in the order buildPanes adds them,
    // which currentPane and showPane rely on to convert between a widget and its Pane.
    std::array<QWidget *, 8> paneWidgets{};

    // The music and video panes' rows.
    PRTransferMusicController *musicController = nullptr;
    PRTransferMusicController *videoController = nullptr;
    // Null until buildPanes, while the two controllers exist from construction, so a finished
    // library load can fill them before any pane is shown.
    QTableView *musicTableView = nullptr;
    QTableView *videoTableView = nullptr;
    // Made with the view, on the first showView or switch.
    PRTransferMediaPane *musicPane = nullptr;
    PRTransferMediaPane *videoPane = nullptr;
    // The contacts, messages and notes panes, filled from a backup of the
    // phone.
    PRTransferPersonalPane *contactPane = nullptr;
    PRTransferPersonalPane *messagePane = nullptr;
    PRTransferPersonalPane *notePane = nullptr;
    // The apps pane: the phone's apps, their archives and documents.
    PRTransferAppPane *appPane = nullptr;
    // The photos pane: the camera roll and synced photos.
    PRTransferPhotoPane *photoPane = nullptr;
    // Kept so panes made later by buildPanes get the same notice callback that setNotice was given
    // earlier.
    std::function<void(const PhoneNotice &notice)> notice;
};

PRTansferViewController::PRTansferViewController(QObject *parent)
    : QObject(parent)
    , ui(std::make_unique<Ui>())
    , m_sheet(new PRTransferExportSheet(this))
{
    m_sheet->setObjectName(QStringLiteral("exportSheet"));
    // The parts tests and tools find by name; as members they go before
    // the page does.
    m_music.setParent(this);
    m_music.setObjectName(QStringLiteral("musicLibrary"));
    m_records.setParent(this);
    m_records.setObjectName(QStringLiteral("recordLoad"));
    // A guarded pointer: the handler can outlive this controller, and an alert arriving after it
    // is gone is dropped.
    QPointer<PRTansferViewController> self(this);
    m_iTunesHander = std::make_shared<iTunesScriptHandler>();
    // The handler calls from the runs' workers too; it hands the alert to
    // the GUI thread.
    m_iTunesHander->setAlertHandler([self](const QString &title, const QString &message) {
        if (self)
            self->showScriptAlert(title, message);
    });
    // Both models are made before any pane, so the library's finished callback can fill them even
    // if the page was never shown.
    ui->musicController = new PRTransferMusicController(this);
    ui->musicController->setObjectName(QStringLiteral("musicController"));
    ui->videoController = new PRTransferMusicController(this);
    ui->videoController->setObjectName(QStringLiteral("videoController"));
    // The library's load says how it ended on this object's thread.
    m_music.setFinishedCallback([this](int deviceId) {
        // A result for a phone other than the one the library now serves is ignored; this compares
        // with the library's own device, while the failure callback compares with the page's.
        if (m_music.tranferDevice() != deviceId)
            return;
        ui->musicController->setTracks(m_music.musicArray());
        ui->videoController->setTracks(m_music.videoArray());
        loadFinished(Load::Music, deviceId);
    });
    m_music.setFailedCallback([this](int deviceId, MusicLibraryLoad::Result result) {
        if (m_tranferDevice.load() != deviceId)
            return;
        // Kept as the wording the media panes show; applyMusicState reports Failed only while it
        // is non-empty and no music load runs or finished.
        m_musicFailure = result == MusicLibraryLoad::Result::NoFileService ? tr("the phone refused its file service")
                         : result == MusicLibraryLoad::Result::Unreadable
                             ? tr("it is damaged or of a kind this application cannot read")
                             : tr("the phone stopped answering");
        loadFailed(Load::Music, deviceId);
    });
    setLoader(Load::Music, [this](int deviceId) { m_music.ShowMusic(deviceId); });
    using Kind = PRTransferRecordLoad::Kind;
    // Makes one loader per record kind; each copies the current node's udid, iOS version and name
    // into the request, or leaves them at their defaults when no node is set.
    auto recordLoader = [this](Kind kind) {
        return [this, kind](int deviceId) {
            PRTransferRecordLoad::Device device;
            device.id = deviceId;
            if (m_currentDevice) {
                device.udid = m_currentDevice->udidNumber;
                device.iosVersion = m_currentDevice->iOSVersion;
                device.name = m_currentDevice->deviceName;
            }
            // The personal panes are null before buildPanes; only built ones get the name.
            for (PRTransferPersonalPane *p : {ui->contactPane, ui->messagePane, ui->notePane})
                if (p)
                    p->setDeviceName(device.name);
            m_records.request(kind, device);
        };
    };
    // The photos and apps panes are made by buildPanes, so a load asked for before the page was
    // shown builds the page first.
    setLoader(Load::Photo, [this](int deviceId) {
        if (!ui->view)
            buildPanes();
        ui->photoPane->ShowPhoto(deviceId);
    });
    setLoader(Load::App, [this](int deviceId) {
        if (!ui->view)
            buildPanes();
        ui->appPane->ShowApp(deviceId);
    });
    setLoader(Load::Contact, recordLoader(Kind::Contact));
    setLoader(Load::Message, recordLoader(Kind::Message));
    setLoader(Load::Note, recordLoader(Kind::Note));
    PRTransferRecordLoad::Callbacks callbacks;
    // The load calls back on this object's thread.
    callbacks.progress = [this](int deviceId, const QString &line) {
        if (m_tranferDevice.load() != deviceId)
            return;
        // One backup serves all three personal kinds, so its progress goes to every built pane
        // that is not busy, cut to 120 characters.
        for (PRTransferPersonalPane *p : {ui->contactPane, ui->messagePane, ui->notePane})
            if (p && !p->isBusy())
                p->setStatus(tr("Backing up the phone: %1").arg(line.left(120)));
    };
    callbacks.finished = [this](int deviceId, Kind kind, const PRTransferRecordLoad::Lists &lists) {
        if (m_tranferDevice.load() != deviceId)
            return;
        // Any kind other than Contact or Message falls to the notes pane.
        PRTransferPersonalPane *p = kind == Kind::Contact   ? ui->contactPane
                                    : kind == Kind::Message ? ui->messagePane
                                                            : ui->notePane;
        if (p) {
            p->setStatus({});
            p->setContent(lists);
        }
        const Load load = kind == Kind::Contact ? Load::Contact : kind == Kind::Message ? Load::Message : Load::Note;
        // Contacts read for the messages' names fill their pane too.
        if (!isLoadStarted(load))
            m_started[std::size_t(load)] = true;
        // Marking the kind started just before lets loadFinished accept a result nobody asked for,
        // such as contacts read along with messages, since loadFinished ignores kinds not marked
        // started.
        loadFinished(load, deviceId);
    };
    callbacks.failed = [this](int deviceId, const QList<Kind> &kinds, PRTransferRecordLoad::Failure failure,
                              const QString &message) {
        if (m_tranferDevice.load() != deviceId)
            return;
        // One backup failure can cover several kinds; each is ended on its own.
        for (Kind kind : kinds)
            loadFailed(kind == Kind::Contact ? Load::Contact : kind == Kind::Message ? Load::Message : Load::Note,
                       deviceId);
        for (PRTransferPersonalPane *p : {ui->contactPane, ui->messagePane, ui->notePane})
            if (p)
                p->setStatus({});
        // Before the view is built the box has no parent window.
        QWidget *window = ui->view ? ui->view->window() : nullptr;
        QMessageBox *box = nullptr;
        QString informative;
        // Only the Encrypted and BackupFailed failures raise an alert; any other failure just ends
        // the loads and clears the statuses.
        if (failure == PRTransferRecordLoad::Failure::Encrypted) {
            box = new QMessageBox(QMessageBox::Warning, QString(), PRTransferRecordLoad::kEncryptedMessage,
                                  QMessageBox::NoButton, window);
            informative = PRTransferRecordLoad::kEncryptedInformative;
            box->addButton(tr(" Ok "), QMessageBox::AcceptRole);
        } else if (failure == PRTransferRecordLoad::Failure::BackupFailed) {
            box = new QMessageBox(QMessageBox::Warning, QString(), tr("The phone could not be backed up."),
                                  QMessageBox::Ok, window);
            // The backup tool's words, which quote the phone's.
            informative = message;
        }
        if (box) {
            box->setObjectName(QStringLiteral("transferBackupAlert"));
            box->setTextFormat(Qt::PlainText);
            // The main text is shown as plain text, and the informative text, which may quote the
            // phone, goes through PlainText::markup.
            box->setInformativeText(PlainText::markup(informative));
            // Deleted when closed, and shown with open so the call returns at once, modal only to
            // its window.
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setWindowModality(Qt::WindowModal);
            // Emitted before the box is opened, with the same words it shows.
            Q_EMIT backupAlert(box->text(), informative);
            box->open();
        }
    };
    m_records.setCallbacks(std::move(callbacks));
    // The photo and app exporters are registered in buildPanes, next to their panes.
    m_sheet->setExporter(TransferExport::MusicSelected,
                         [this](const QString &path) { ui->musicPane->exportToFolder(path, true); });
    m_sheet->setExporter(TransferExport::MusicAll,
                         [this](const QString &path) { ui->musicPane->exportToFolder(path, false); });
    m_sheet->setExporter(TransferExport::VideoAll,
                         [this](const QString &path) { ui->videoPane->exportToFolder(path, false); });
}

PRTansferViewController::~PRTansferViewController()
{
    // The panes' runs end before the library they work on goes.
    delete ui->musicPane;
    delete ui->videoPane;
    // Members are destroyed only after this body returns, so every pane is gone before the music
    // library and record load it may use.
    delete ui->contactPane;
    delete ui->messagePane;
    delete ui->notePane;
    delete ui->appPane;
    delete ui->photoPane;
}

void PRTansferViewController::setNotice(const Notice &notice)
{
    // Stored first so buildPanes can hand it to panes not yet made; panes that exist get it now.
    ui->notice = notice;
    for (PRTransferMediaPane *pane : {ui->musicPane, ui->videoPane})
        if (pane)
            pane->setNotice(notice);
    for (PRTransferPersonalPane *pane : {ui->contactPane, ui->messagePane, ui->notePane})
        if (pane)
            pane->setNotice(notice);
    if (ui->photoPane)
        ui->photoPane->setNotice(notice);
    if (ui->appPane)
        ui->appPane->setNotice(notice);
}

void PRTansferViewController::openExportSheet(TransferExport which)
{
    // The export kind is chosen before the sheet's panel action runs.
    m_sheet->chooseExport(which);
    m_sheet->ExportOpenpanelAction();
}

void PRTansferViewController::setCurrentIDevicenode(const std::optional<PRiDeviceNode> &node)
{
    // Only records the node and refreshes the welcome words; m_tranferDevice is left alone, since
    // it follows load requests.
    m_currentDevice = node;
    showWelcome();
}

void PRTansferViewController::showWelcome()
{
    // Before buildPanes there is no label; buildPanes calls this itself once the label exists.
    if (!ui->welcome)
        return;
    // Without a phone the sidebar has none of the rows to choose from.
    ui->welcome->setText(m_currentDevice ? tr("Choose what to transfer in the sidebar: photos, music, videos, apps, "
                                              "contacts, messages or notes.")
                                         : tr("No phone is connected. Connect an iPhone to transfer its photos, music, "
                                              "videos, apps, contacts, messages and notes."));
}

void PRTansferViewController::loadFailed(Load which, int deviceId)
{
    if (deviceId != m_tranferDevice.load())
        return;
    // exchange clears started and says whether it was set, so a failure for a load never started,
    // or already ended, emits nothing.
    if (m_started[std::size_t(which)].exchange(false)) {
        Q_EMIT loadEnded(which);
        Q_EMIT loadEndedUnannounced(which);
    }
    // Music is refreshed even when nothing was running, so the failure wording set by the
    // library's callback reaches the panes.
    if (which == Load::Music)
        applyMusicState();
}

void PRTansferViewController::showScriptAlert(const QString &title, const QString &message)
{
    // While one alert is open, later failures only update its count: the third extra failure shows
    // "3 more call(s) failed."
    if (m_scriptAlert) {
        m_scriptAlert->setInformativeText(tr("%n more call(s) failed.", nullptr, ++m_moreScriptAlerts));
        return;
    }
    m_moreScriptAlerts = 0;
    // The message names the track's file: plain text.
    auto *box = new QMessageBox(QMessageBox::Warning, title, message, QMessageBox::NoButton,
                                ui->view ? ui->view->window() : nullptr);
    box->setObjectName(QStringLiteral("scriptAlert"));
    box->addButton(tr("ok"), QMessageBox::AcceptRole);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    // Remembered so further failures update this box instead of opening more.
    m_scriptAlert = box;
}

void PRTansferViewController::applyMusicState()
{
    using State = PRTransferMediaPane::LibraryState;
    // Checked in order: no shown phone (an id below zero), a load running, a load finished, a
    // recorded failure, else not read; after a failure, startLoad clears the wording and sets
    // started, giving Reading.
    const State state = m_tranferDevice.load() < 0  ? State::NoPhone
                        : isLoadStarted(Load::Music)  ? State::Reading
                        : isLoadFinished(Load::Music) ? State::Read
                        : !m_musicFailure.isEmpty()   ? State::Failed
                                                      : State::NotRead;
    for (PRTransferMediaPane *mediaPane : {ui->musicPane, ui->videoPane})
        if (mediaPane)
            mediaPane->setLibraryState(state, m_musicFailure);
}

void PRTansferViewController::buildPanes()
{
    // Runs once, from whichever of showView, showPane or the photos and apps loaders comes first;
    // each checks ui->view.
    ui->view = new QWidget;
    ui->view->setObjectName(QStringLiteral("TransfView"));
    m_sheet->setView(ui->view);
    auto *layout = new QVBoxLayout(ui->view);
    layout->setContentsMargins(0, 0, 0, 0);
    ui->panes = new QStackedWidget(ui->view);
    layout->addWidget(ui->panes);
    // Index i here becomes Pane(i) elsewhere, so the names follow the Pane enumeration's order,
    // with the main pane first.
    const char *names[] = {"tranMainView", "photoView",   "musicView",   "videoView",
                           "appView",      "contactView", "messageView", "noteView"};
    for (std::size_t i = 0; i < ui->paneWidgets.size(); ++i) {
        auto *w = new QWidget(ui->panes);
        w->setObjectName(QLatin1String(names[i]));
        new QVBoxLayout(w);
        ui->paneWidgets[i] = w;
        ui->panes->addWidget(w);
    }
    // The welcome label lives in the main pane, the stack's first page.
    ui->welcome = new QLabel(ui->paneWidgets[0]);
    ui->welcome->setWordWrap(true);
    ui->welcome->setAlignment(Qt::AlignCenter);
    ui->paneWidgets[0]->layout()->addWidget(ui->welcome);
    showWelcome();

    // Both media tables share these settings: whole-row, multiple selection, a stretched last
    // column and no row numbers.
    auto table = [this](QWidget *pane, PRTransferMusicController *model, const char *name) {
        auto *view = new QTableView(pane);
        view->setObjectName(QLatin1String(name));
        view->setModel(model);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        view->horizontalHeader()->setStretchLastSection(true);
        view->verticalHeader()->hide();
        view->setAlternatingRowColors(true);
        return view;
    };
    ui->musicTableView = table(ui->paneWidgets[std::size_t(Pane::Music)], ui->musicController, "musicTableView");
    ui->videoTableView = table(ui->paneWidgets[std::size_t(Pane::Video)], ui->videoController, "videoTableView");
    // Both media panes work on the one music library and share the script handler.
    ui->musicPane =
        new PRTransferMediaPane(PRTransferMediaPane::Kind::Music, m_music, ui->musicController, ui->musicTableView,
                                ui->paneWidgets[std::size_t(Pane::Music)], m_iTunesHander, this);
    ui->videoPane =
        new PRTransferMediaPane(PRTransferMediaPane::Kind::Video, m_music, ui->videoController, ui->videoTableView,
                                ui->paneWidgets[std::size_t(Pane::Video)], m_iTunesHander, this);
    ui->contactPane = new PRTransferPersonalPane(PRTransferPersonalPane::Kind::Contact,
                                                 ui->paneWidgets[std::size_t(Pane::Contact)], this);
    ui->messagePane = new PRTransferPersonalPane(PRTransferPersonalPane::Kind::Message,
                                                 ui->paneWidgets[std::size_t(Pane::Message)], this);
    ui->notePane =
        new PRTransferPersonalPane(PRTransferPersonalPane::Kind::Note, ui->paneWidgets[std::size_t(Pane::Note)], this);
    ui->photoPane = new PRTransferPhotoPane(ui->paneWidgets[std::size_t(Pane::Photo)], this);
    connect(ui->photoPane, &PRTransferPhotoPane::loadFinished, this,
            [this](int deviceId) { loadFinished(Load::Photo, deviceId); });
    connect(ui->photoPane, &PRTransferPhotoPane::loadFailed, this,
            [this](int deviceId) { loadFailed(Load::Photo, deviceId); });
    connect(ui->photoPane, &PRTransferPhotoPane::exportSheetRequested, this, [this](bool selectedOnly) {
        openExportSheet(selectedOnly ? TransferExport::PhotoSelected : TransferExport::PhotoAll);
    });
    // Every pane is connected to the sheet's cancel signal, so each hears a cancel whatever kind
    // was being exported.
    connect(m_sheet, &PRTransferExportSheet::exportCancelled, ui->photoPane,
            &PRTransferPhotoPane::exportSheetCancelled);
    m_sheet->setExporter(TransferExport::PhotoSelected,
                         [this](const QString &path) { ui->photoPane->exportToFolder(path, true); });
    m_sheet->setExporter(TransferExport::PhotoAll,
                         [this](const QString &path) { ui->photoPane->exportToFolder(path, false); });
    ui->appPane = new PRTransferAppPane(ui->paneWidgets[std::size_t(Pane::App)], this);
    connect(ui->appPane, &PRTransferAppPane::loadFinished, this,
            [this](int deviceId) { loadFinished(Load::App, deviceId); });
    connect(ui->appPane, &PRTransferAppPane::loadFailed, this,
            [this](int deviceId, const QString &) { loadFailed(Load::App, deviceId); });
    connect(ui->appPane, &PRTransferAppPane::exportSheetRequested, this,
            [this](TransferExport which) { openExportSheet(which); });
    connect(m_sheet, &PRTransferExportSheet::exportCancelled, ui->appPane, &PRTransferAppPane::exportSheetCancelled);
    // One exporter per app export kind, each passing its own kind on to the pane.
    for (TransferExport which : {TransferExport::AppSelected, TransferExport::AppAll, TransferExport::AppDir})
        m_sheet->setExporter(which, [this, which](const QString &path) { ui->appPane->exportToFolder(path, which); });
    const std::pair<QObject *, const char *> panes[] = {
        {ui->musicPane, "musicPane"},     {ui->videoPane, "videoPane"}, {ui->contactPane, "contactPane"},
        {ui->messagePane, "messagePane"}, {ui->notePane, "notePane"},   {ui->photoPane, "photoPane"},
        {ui->appPane, "appPane"},
    };
    for (const auto &[part, name] : panes)
        part->setObjectName(QLatin1String(name));
    // A notice given before the panes existed is passed on now.
    if (ui->notice)
        setNotice(ui->notice);
    // Brings the new media panes up to the current library state, Reading if a music load started
    // before the page was shown.
    applyMusicState();
    for (PRTransferMediaPane *mediaPane : {ui->musicPane, ui->videoPane}) {
        // Unlike openExportSheet, this also tells the pane the sheet is open; the video pane
        // always exports its whole library.
        connect(mediaPane, &PRTransferMediaPane::exportSheetRequested, this, [this, mediaPane](bool selectedOnly) {
            const bool music = mediaPane == ui->musicPane;
            m_sheet->chooseExport(music ? (selectedOnly ? TransferExport::MusicSelected : TransferExport::MusicAll)
                                        : TransferExport::VideoAll);
            mediaPane->exportSheetOpened();
            m_sheet->ExportOpenpanelAction();
        });
        connect(m_sheet, &PRTransferExportSheet::exportCancelled, mediaPane,
                &PRTransferMediaPane::exportSheetCancelled);
    }
}

void PRTansferViewController::showView(QWidget *hostView)
{
    if (!ui->view)
        buildPanes();
    // A null host leaves the view where it is; a host without a layout gets a vertical one with no
    // margins.
    if (hostView && ui->view->parentWidget() != hostView) {
        QLayout *hostLayout = hostView->layout();
        if (!hostLayout) {
            hostLayout = new QVBoxLayout(hostView);
            hostLayout->setContentsMargins(0, 0, 0, 0);
        }
        hostLayout->addWidget(ui->view);
    }
    ui->view->show();
    // Every call lands on the main pane, whichever pane was shown before.
    showMianView();
}

PRTansferViewController::Pane PRTansferViewController::currentPane() const
{
    // Falls back to Main before the panes exist or when the current widget is none of the eight.
    for (std::size_t i = 0; i < ui->paneWidgets.size(); ++i)
        if (ui->panes && ui->panes->currentWidget() == ui->paneWidgets[i])
            return Pane(i);
    return Pane::Main;
}

void PRTansferViewController::showPane(Pane which)
{
    if (!ui->view)
        buildPanes();
    ui->panes->setCurrentWidget(ui->paneWidgets[std::size_t(which)]);
}

void PRTansferViewController::showMianView() { showPane(Pane::Main); }
void PRTansferViewController::showPhotoView() { showPane(Pane::Photo); }
void PRTansferViewController::showMusicView() { showPane(Pane::Music); }
void PRTansferViewController::showVideoView() { showPane(Pane::Video); }
void PRTansferViewController::showAppView() { showPane(Pane::App); }
void PRTansferViewController::showContactView() { showPane(Pane::Contact); }
void PRTansferViewController::showMessageView() { showPane(Pane::Message); }
void PRTansferViewController::showNoteView() { showPane(Pane::Note); }

// These only start a load; showing its pane is a separate call.
void PRTansferViewController::ShowMusic(int deviceId) { startLoad(Load::Music, deviceId); }
void PRTansferViewController::ShowPhoto(int deviceId) { startLoad(Load::Photo, deviceId); }
void PRTansferViewController::ShowApp(int deviceId) { startLoad(Load::App, deviceId); }
void PRTansferViewController::showContact(int deviceId) { startLoad(Load::Contact, deviceId); }
void PRTansferViewController::showMessage(int deviceId) { startLoad(Load::Message, deviceId); }
void PRTansferViewController::showNote(int deviceId) { startLoad(Load::Note, deviceId); }

void PRTansferViewController::setLoader(Load which, Loader loader)
{
    m_loaders[std::size_t(which)] = std::move(loader);
}

bool PRTansferViewController::isLoadStarted(Load which) const
{
    return m_started[std::size_t(which)].load();
}

bool PRTansferViewController::isLoadFinished(Load which) const
{
    return m_finished[std::size_t(which)].load();
}

void PRTansferViewController::startLoad(Load which, int deviceId)
{
    const std::size_t i = std::size_t(which);
    // Asked for another phone than its own, the page follows it.
    deviceShown(deviceId);
    // Once per phone: a load that runs or ran for this phone is not repeated;
    // a load of a phone that left was forgotten with it.
    if (deviceId < 0 || m_started[i] || m_finished[i])
        return;
    m_started[i] = true;
    if (which == Load::Music) {
        m_musicFailure.clear();
        applyMusicState();
    }
    Q_EMIT loadStarted(which);
    // A kind without a loader finishes at once, so listeners still see loadStarted followed by
    // loadEnded.
    if (m_loaders[i])
        m_loaders[i](deviceId);
    else
        loadFinished(which, deviceId);
}

void PRTansferViewController::loadFinished(Load which, int deviceId)
{
    const std::size_t i = std::size_t(which);
    // The end of a load for a phone that has since left changes nothing.
    if (deviceId != m_tranferDevice.load() || !m_started[i])
        return;
    m_started[i] = false;
    m_finished[i] = true;
    Q_EMIT loadEnded(which);
    // Only the personal kinds get loadEndedUnannounced here, while loadFailed and forgetPhone emit
    // it for every kind.
    if (which == Load::Contact || which == Load::Message || which == Load::Note)
        Q_EMIT loadEndedUnannounced(which);
    // The sidebar's spinners of these loads stop on their notifications.
    if (which == Load::Music) {
        applyMusicState();
        NotificationCenter::defaultCenter().post(QStringLiteral("musicScanFinished"));
    } else if (which == Load::App) {
        NotificationCenter::defaultCenter().post(QStringLiteral("AppScanFinished"));
    }
}

void PRTansferViewController::deviceShown(int deviceId)
{
    // Showing the same phone again keeps its loads and content.
    if (deviceId == m_tranferDevice.load())
        return;
    // forgetPhone runs before the new id is stored, since it reads the old id to tell the library
    // and record load which phone to drop.
    forgetPhone();
    m_tranferDevice = deviceId;
    applyMusicState();
}

void PRTansferViewController::forgetPhone()
{
    const int old = m_tranferDevice.load();
    if (old < 0)
        return;
    m_music.deviceRemoved(old);
    m_records.deviceRemoved(old);
    for (PRTransferPersonalPane *p : {ui->contactPane, ui->messagePane, ui->notePane})
        if (p)
            p->clear();
    // The models exist from construction, so they are cleared without a null check, unlike the
    // panes.
    ui->musicController->setTracks({});
    ui->videoController->setTracks({});
    for (PRTransferMediaPane *mediaPane : {ui->musicPane, ui->videoPane})
        if (mediaPane)
            mediaPane->clearShown();
    m_musicFailure.clear();
    // The apps and photos panes replace their phone's content as soon as
    // they load for the next one, which their rows do when chosen.
    m_tranferDevice = -1;
    for (std::size_t i = 0; i < m_started.size(); ++i) {
        // Each running load is reported ended so waiting listeners stop, and every finished flag
        // is reset so the next phone loads afresh.
        const bool wasRunning = m_started[i].exchange(false);
        m_finished[i] = false;
        if (wasRunning) {
            Q_EMIT loadEnded(Load(i));
            Q_EMIT loadEndedUnannounced(Load(i));
        }
    }
}

void PRTansferViewController::deviceRemoved(int deviceId)
{
    // Forwarded to the loads and panes for any phone, shown or not.
    m_music.deviceRemoved(deviceId);
    m_records.deviceRemoved(deviceId);
    // The panes check whose content they hold: a phone no longer shown may
    // still have left something there.
    if (ui->appPane)
        ui->appPane->deviceRemoved(deviceId);
    if (ui->photoPane)
        ui->photoPane->deviceRemoved(deviceId);
    for (PRTransferMediaPane *mediaPane : {ui->musicPane, ui->videoPane})
        if (mediaPane)
            mediaPane->deviceRemoved(deviceId);
    // Only for the shown phone does the page drop to no phone; deviceShown(-1) forgets it and sets
    // the media panes to NoPhone.
    if (deviceId == m_tranferDevice.load())
        deviceShown(-1);
}
