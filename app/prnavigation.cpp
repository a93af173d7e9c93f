/*
 * Turns clicks on sidebar rows, home tiles, footer links and home-page buttons into page changes.
 * Each Click method shows a layout page, has the delegate's matching controller fill it for the
 * delegate's device, and lights the sidebar row that rowShowing works out from the page and pane
 * now visible. Buttons are found by object name and connected once in wireWidgets; tile hover and
 * press arrive as notifications. Pane clicks such as ClickApp or ClickCleanJunk first run their
 * page's click, then switch pane and light the row again, because the row depends on the pane.
 */
#include "app/prnavigation.h"

#include "app/navigation.h"
#include "app/prmainwindowlayout.h"
#include "app/veldruneappdelegate.h"
#include "backup/priosdevicecontroller.h"
#include "filesafety/primages.h"
#include "maintenance/page/prcleanhead.h"
#include "maintenance/page/prcleanviewcontroller.h"
#include "maintenance/system/prphonesystemviewcontroller.h"
#include "maintenance/backup/prbackupviewcontroller.h"
#include "platform/notificationcenter.h"
#include "widgets/prsharedcontrols.h"
#include "transfer/page/prtansferviewcontroller.h"

#include <QDialog>
#include <QPushButton>

using Page = PRMainWindowLayout::Page;

// The delegate is the QObject parent, so this object is destroyed with it; the layout's widgets
// must already exist, since wiring happens here.
PRNavigation::PRNavigation(VeldruneAppDelegate &delegate, PRMainWindowLayout &layout, PRCleanHead &cleanHead,
                           NotificationCenter &nc)
    : QObject(&delegate)
    , m_delegate(delegate)
    , m_layout(layout)
    , m_cleanHead(cleanHead)
    , m_nc(nc)
{
    setObjectName(QStringLiteral("navigation"));
    // A button whose object name is not found in the main window stays unwired, with no error.
    wireWidgets();
    // The tiles' hover and press; a tile posts them on the GUI thread.
    m_nc.addObserver(this, QStringLiteral("PRViewbuttonMouseEntered"), [](const Notification &n) {
        // qobject_cast yields null when the notification's object is not a widget, and then the
        // cursor is left alone.
        if (auto *w = qobject_cast<QWidget *>(n.object.value<QObject *>()))
            w->setCursor(Qt::PointingHandCursor);
    });
    m_nc.addObserver(this, QStringLiteral("PRViewbuttonMouseExited"), [](const Notification &n) {
        if (auto *w = qobject_cast<QWidget *>(n.object.value<QObject *>()))
            w->setCursor(Qt::ArrowCursor);
    });
    // The pressed object is matched against the layout's tiles in tilePressed; anything else is
    // ignored there.
    m_nc.addObserver(this, QStringLiteral("MyViewbuttonMouseDown"),
                     [this](const Notification &n) { tilePressed(n.object.value<QObject *>()); });
    // Starts with no row lit, whatever page the layout shows first.
    highlightRow(0);
}

PRNavigation::~PRNavigation()
{
    // Without this, the observers' lambdas, which capture this, could run after destruction.
    m_nc.removeObserver(this);
}

void PRNavigation::wireWidgets()
{
    QWidget *window = m_delegate.mainWindow();
    // The action may be a member-function pointer or a lambda; connect takes either, with this as
    // context so the connection ends with this object.
    const auto wire = [this, window](const char *name, auto action) {
        if (auto *b = window->findChild<QPushButton *>(QLatin1String(name)))
            connect(b, &QPushButton::clicked, this, action);
    };
    for (const PRSidebarRow &row : sidebarRows()) {
        const PRShellAction action = row.action;
        // The row's member pointer is copied by value, so each button calls its own row's method
        // on this object.
        wire(row.button, [this, action] { (this->*action)(); });
    }
    wire("connectDeviceBtn", [this] {
        // Going home clears the highlight directly rather than through rowShowing.
        m_layout.showPage(Page::Home);
        highlightRow(0);
    });
    // Three browse buttons lead to the same backup scan with no path chosen.
    wire("disConnectBroswerBtn", &PRNavigation::ClickScaniTunesBackup);
    wire("broswerMainBtn", &PRNavigation::ClickScaniTunesBackup);
    wire("disConnectBroswerMainBtn", &PRNavigation::ClickScaniTunesBackup);
    wire("button", &PRNavigation::ClickScanSelectedBackup);
    wire("helpBtn", &PRNavigation::ClickAbout);
    wire("guideOkBtn", &PRNavigation::QuiteTheGuideWindow);
    wire("transferBtn", &PRNavigation::ClickTansfer);
    wire("cleanBtn", &PRNavigation::ClickClean);
    wire("backupDeviceBtn", &PRNavigation::ClickBackupAction);
    // The cleaner head's scan again, after a scan and after a fix.
    wire("rescanButton", &PRNavigation::ClickCleanAction);
    wire("scanAgainButton", &PRNavigation::ClickCleanAction);
}

QWidget *PRNavigation::visiblePage() const
{
    return m_layout.visiblePage();
}

// The sidebar row that stands for the page shown (its pane or view), or 0
// when none does: the highlight follows what the user sees, however the page
// was reached.
int PRNavigation::rowShowing() const
{
    using Pane = PRTansferViewController::Pane;
    // Example: the Transfer page in its Photo pane gives 4, in its Main pane 0; the Clean page in
    // its Cache view gives 8. Any page not tested here gives 0.
    const QWidget *page = visiblePage();
    if (page == m_layout.page(Page::Status))
        return 1;
    if (page == m_layout.page(Page::SystemLib))
        return 2;
    if (page == m_layout.page(Page::Transfer)) {
        switch (m_delegate.GetTansferViewController()->currentPane()) {
        case Pane::App: return 3;
        case Pane::Photo: return 4;
        case Pane::Music: return 5;
        case Pane::Video: return 6;
        case Pane::Contact: return 13;
        case Pane::Message: return 14;
        case Pane::Note: return 15;
        case Pane::Main: return 0;
        }
    }
    if (page == m_layout.page(Page::Clean)) {
        using View = PRCleanViewController::View;
        switch (m_delegate.GetCleanViewController()->currentView()) {
        case View::Junk: return 7;
        case View::Cache: return 8;
        case View::Cookie: return 9;
        case View::Media: return 10;
        case View::Main: return 0;
        }
        // Reached only for a view value the switch does not list.
        return 0;
    }
    if (page == m_layout.page(Page::Backup))
        return 11;
    if (page == m_layout.page(Page::BackupBrowser))
        return 12;
    return 0;
}

void PRNavigation::highlightRow(int row)
{
    // Kept so highlightedRow reports the row without asking the layout.
    m_highlightedRow = row;
    m_layout.styleRows(row);
}

void PRNavigation::ClickMainStatu()
{
    m_layout.showPage(Page::Status);
    // The row is derived, not fixed at 1, so the highlight always matches the page the layout
    // actually shows.
    highlightRow(rowShowing());
}

void PRNavigation::ClickSystemLib()
{
    m_layout.showPage(Page::SystemLib);
    PRPhoneSystemViewController *system = m_delegate.GetSystemViewController();
    // The view is attached to the page before the tree lookup starts, and the row is lit before
    // the lookup, so it shows even while the tree loads.
    system->showPhoneSystemView(m_layout.page(Page::SystemLib));
    highlightRow(rowShowing());
    system->LookupSystemTree(m_delegate.theDevice());
}

void PRNavigation::ClickTansfer()
{
    m_layout.showPage(Page::Transfer);
    m_delegate.GetTansferViewController()->showView(m_layout.page(Page::Transfer));
    highlightRow(rowShowing());
}

void PRNavigation::ClickApp()
{
    // ClickTansfer lights the row for the pane that was open; after showAppView the row is
    // recomputed, e.g. from 0 (Main) to 3 (App).
    ClickTansfer();
    PRTansferViewController *transfer = m_delegate.GetTansferViewController();
    transfer->showAppView();
    highlightRow(rowShowing());
    transfer->ShowApp(m_delegate.theDevice());
    // Refreshes the sidebar once the app load has been started.
    m_layout.updateSidebar();
}

void PRNavigation::ClickPhoto()
{
    ClickTansfer();
    PRTansferViewController *transfer = m_delegate.GetTansferViewController();
    transfer->showPhotoView();
    highlightRow(rowShowing());
    transfer->ShowPhoto(m_delegate.theDevice());
}

void PRNavigation::ClickMusic()
{
    ClickTansfer();
    PRTansferViewController *transfer = m_delegate.GetTansferViewController();
    transfer->showMusicView();
    highlightRow(rowShowing());
    transfer->ShowMusic(m_delegate.theDevice());
}

void PRNavigation::ClickVideo()
{
    ClickTansfer();
    // Only switches the pane; unlike its neighbours it starts no device load.
    m_delegate.GetTansferViewController()->showVideoView();
    highlightRow(rowShowing());
}

void PRNavigation::ClickContact()
{
    ClickTansfer();
    PRTansferViewController *transfer = m_delegate.GetTansferViewController();
    transfer->showContactView();
    // Here the load starts before the highlight, the reverse of the app, photo and music rows.
    transfer->showContact(m_delegate.theDevice());
    highlightRow(rowShowing());
}

void PRNavigation::CilckMessage()
{
    ClickTansfer();
    PRTansferViewController *transfer = m_delegate.GetTansferViewController();
    transfer->showMessageView();
    transfer->showMessage(m_delegate.theDevice());
    highlightRow(rowShowing());
}

void PRNavigation::ClickNote()
{
    ClickTansfer();
    PRTansferViewController *transfer = m_delegate.GetTansferViewController();
    transfer->showNoteView();
    transfer->showNote(m_delegate.theDevice());
    highlightRow(rowShowing());
}

void PRNavigation::ClickClean()
{
    m_layout.showPage(Page::Clean);
    PRCleanViewController *clean = m_delegate.GetCleanViewController();
    clean->showView(m_layout.page(Page::Clean));
    // Every way into the cleaner (its rows, the home tile, the footer link)
    // comes here: a phone the cleaner has not scanned yet is scanned, as
    // ClickCleanAction does; without a phone the page says so.
    if (clean->openFor(m_delegate.theDevice()))
        m_cleanHead.startScan();
    highlightRow(rowShowing());
}

void PRNavigation::ClickCleanAction()
{
    m_layout.showPage(Page::Clean);
    PRCleanViewController *clean = m_delegate.GetCleanViewController();
    clean->showView(m_layout.page(Page::Clean));
    // A refused start (a scan or removal runs, no phone) leaves the head to
    // the page, which says why.
    if (clean->showPhoneClean(m_delegate.theDevice()))
        m_cleanHead.startScan();
    highlightRow(rowShowing());
}

void PRNavigation::ClickCleanJunk()
{
    // ClickClean may start a scan before the sub-view is chosen; the row is then recomputed for
    // that sub-view.
    ClickClean();
    m_delegate.GetCleanViewController()->showCleanJunkView();
    highlightRow(rowShowing());
}

void PRNavigation::ClickCleanCache()
{
    ClickClean();
    m_delegate.GetCleanViewController()->showCleanCacheview();
    highlightRow(rowShowing());
}

void PRNavigation::ClickCleanCook()
{
    ClickClean();
    m_delegate.GetCleanViewController()->showCleanCookView();
    highlightRow(rowShowing());
}

void PRNavigation::ClickCleanMedia()
{
    ClickClean();
    m_delegate.GetCleanViewController()->showCleanMediaView();
    highlightRow(rowShowing());
}

void PRNavigation::ClickBackup()
{
    m_layout.showPage(Page::Backup);
    m_delegate.GetBackupDeviceController()->showView(m_layout.page(Page::Backup));
    highlightRow(rowShowing());
}

void PRNavigation::ClickBackupAction()
{
    // ClickBackup already lights row 11; the second highlight re-derives it before the backup view
    // is shown.
    ClickBackup();
    highlightRow(rowShowing());
    m_delegate.GetBackupDeviceController()->ShowbackupView();
    m_layout.updateSidebar();
}

void PRNavigation::ClickiTunesBackupBroswer()
{
    m_layout.showPage(Page::BackupBrowser);
    highlightRow(rowShowing());
}

void PRNavigation::ClickScaniTunesBackup()
{
    // An empty path is passed; when the browser does not open, neither the highlight nor the
    // sidebar changes.
    if (m_delegate.openBackupBrowser(QString())) {
        highlightRow(rowShowing());
        m_layout.updateSidebar();
    }
}

void PRNavigation::ClickScanSelectedBackup()
{
    const int row = m_layout.selectedBackupRow();
    // A negative row means nothing is selected; a missing node also falls back to the empty path,
    // the same as ClickScaniTunesBackup.
    const auto node = row < 0 ? nullptr : m_delegate.GetPRIOSDeviceController()->nodeAt(row);
    if (m_delegate.openBackupBrowser(node ? node->backUpFilePath() : QString())) {
        highlightRow(rowShowing());
        m_layout.updateSidebar();
    }
}

void PRNavigation::QuiteTheGuideWindow()
{
    m_layout.closeGuide();
}

void PRNavigation::ClickAbout()
{
    QWidget *about = m_layout.aboutWindow();
    // A click while the window is already visible does nothing.
    if (!about->isVisible())
        about->show();
}

void PRNavigation::showMainView()
{
    // Going home forgets the results shown: the shell's to say.
    m_delegate.showMainView();
}

void PRNavigation::hideMainView()
{
    // Only the home controls are hidden; the page shown and the highlight stay.
    m_layout.setHomeControlsVisible(false);
}

void PRNavigation::tilePressed(QObject *tile)
{
    // Tile i in the layout matches entry i of homeTiles, so a tile is found by pointer identity in
    // a linear scan.
    const auto &table = homeTiles();
    for (size_t i = 0; i < table.size(); ++i) {
        PRViewButton *own = m_layout.tile(i);
        if (own != tile)
            continue;
        // The pressed icon stays for the whole call of the action, which runs synchronously, then
        // gives way to the table's after image; only the first match is handled.
        own->setIcon(iconNamed(QLatin1String(table[i].pressedImage)));
        (this->*table[i].action)();
        own->setIcon(iconNamed(QLatin1String(table[i].imageAfter)));
        return;
    }
}
