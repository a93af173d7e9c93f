#pragma once

#include "device/jobs/phonenotice.h"
#include "device/pridevicenode.h"
#include "device/media/musiclibrary.h"
#include "transfer/personal/transferrecordload.h"
#include "transfer/page/transferexportflags.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class PRTransferExportSheet;
class QMessageBox;
class iTunesScriptHandler;
class QWidget;

// The transfer page of a connected phone: a main pane and seven panes
// (photos, music, video, apps, contacts, messages, notes), each filled once
// from the phone on first demand, and the one export-to-folder sheet whose
// end starts the export the page's last export action chose. The page only
// switches its panes and tracks their loads; each pane owns its widgets.
//
// The page works on one phone, the one the window shows: what a pane loads
// is bound to the phone it was loaded from, and when another phone is shown
// or that phone leaves, the page forgets it, so a phone never sees another
// one's lists.
class PRTansferViewController : public QObject
{
    Q_OBJECT

public:
    enum class Pane { Main, Photo, Music, Video, App, Contact, Message, Note };
    // The panes whose content is loaded from the phone, each once.
    enum class Load { Music, Photo, App, Contact, Message, Note };
    Q_ENUM(Pane)
    Q_ENUM(Load)

    // The page's parts are its children, named after their roles: the panes
    // ("musicPane", "videoPane", "photoPane", "appPane", "contactPane",
    // "messagePane", "notePane"), the export sheet ("exportSheet"), the
    // music library ("musicLibrary") and the personal records' load
    // ("recordLoad"); its widgets are the view's ("TransfView", with a
    // widget per pane: "musicView", ...).
    explicit PRTansferViewController(QObject *parent = nullptr);
    ~PRTansferViewController() override;

    // Puts the page into hostView (once) and shows the main pane.
    void showView(QWidget *hostView);

    void showMianView();
    void showPhotoView();
    void showMusicView();
    void showVideoView();
    void showAppView();
    void showContactView();
    void showMessageView();
    void showNoteView();
    Pane currentPane() const;

    // Pane loads with the phone's id: each runs once per phone (while it
    // runs or after it finished, a second call does nothing). Another phone
    // than the page's replaces it (as deviceShown); -1 says no phone.
    void ShowMusic(int deviceId);
    void ShowPhoto(int deviceId);
    void ShowApp(int deviceId);
    void showContact(int deviceId);
    void showMessage(int deviceId);
    void showNote(int deviceId);

    // What starts a pane's load as a job. It is handed the phone's id and
    // calls loadFinished() on this object's thread (where the job delivers
    // its end) when it ends. A pane without a loader finishes at once.
    using Loader = std::function<void(int deviceId)>;
    void setLoader(Load which, Loader loader);
    void loadFinished(Load which, int deviceId);
    bool isLoadStarted(Load which) const;
    bool isLoadFinished(Load which) const;

    // The phone the window shows, -1 for none: what was loaded for another
    // phone is forgotten.
    void deviceShown(int deviceId);
    // A phone left: everything loaded from it is forgotten, whichever phone
    // it was.
    void deviceRemoved(int deviceId);
    int tranferDevice() const { return m_tranferDevice.load(); }
    // The phone shown (its UDID names its backup, its version the layout).
    void setCurrentIDevicenode(const std::optional<PRiDeviceNode> &node);

    // Where every pane tells what went wrong on a phone.
    using Notice = std::function<void(const PhoneNotice &notice)>;
    void setNotice(const Notice &notice);

Q_SIGNALS:
    // A pane's load started (the sidebar's spinner turns).
    void loadStarted(PRTansferViewController::Load which);
    // A pane's load ended (on the GUI thread); the sidebar's spinner stops.
    void loadEnded(PRTansferViewController::Load which);
    // The ends that post no finish notification ("musicScanFinished",
    // "AppScanFinished", "photoScanFinished"): the personal data's loads,
    // and any load that failed or whose phone went.
    void loadEndedUnannounced(PRTansferViewController::Load which);
    // The phone's backup failed or was encrypted: the alert shown.
    void backupAlert(const QString &text, const QString &informativeText);

private:
    struct Ui;
    void showPane(Pane which);
    void startLoad(Load which, int deviceId);
    // A load that ended without its content: the pane may be chosen again.
    void loadFailed(Load which, int deviceId);
    void buildPanes();
    // Drops everything loaded for the page's phone; loads that ran end.
    void forgetPhone();
    // The music and video panes say what their list stands for.
    void applyMusicState();
    // The main pane's words follow whether a phone is shown.
    void showWelcome();
    // "AttachAScript Error": one alert at a time; later failures are counted in it.
    void showScriptAlert(const QString &title, const QString &message);
    // The export sheet opened for an export action.
    void openExportSheet(TransferExport which);

    std::unique_ptr<Ui> ui;
    PRTransferExportSheet *m_sheet = nullptr;
    std::atomic<int> m_tranferDevice{-1};
    std::array<std::atomic<bool>, 6> m_started{};
    std::array<std::atomic<bool>, 6> m_finished{};
    std::array<Loader, 6> m_loaders;
    PRMusicLibrary m_music;
    std::shared_ptr<iTunesScriptHandler> m_iTunesHander;
    std::optional<PRiDeviceNode> m_currentDevice;
    // Why the last music load of the page's phone failed (empty: it did not).
    QString m_musicFailure;
    QPointer<QMessageBox> m_scriptAlert;
    int m_moreScriptAlerts = 0;
    // Last: its worker calls back into the page until it is joined.
    PRTransferRecordLoad m_records;
};
