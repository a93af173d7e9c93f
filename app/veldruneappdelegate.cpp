#include "app/veldruneappdelegate.h"

#include "app/navigation.h"
#include "app/prdevicepresence.h"
#include "app/prloadprogress.h"
#include "app/prmainwindow.h"
#include "app/prmainwindowlayout.h"
#include "app/prnavigation.h"
#include "app/secondarywindows.h"
#include "backup/priosdevicecontroller.h"
#include "device/jobs/devicejob.h"
#include "device/jobs/phonenotice.h"
#include "maintenance/backup/prbackupviewcontroller.h"
#include "maintenance/page/prcleanhead.h"
#include "maintenance/page/prcleanviewcontroller.h"
#include "maintenance/system/prphonesystemviewcontroller.h"
#include "platform/notificationcenter.h"
#include "platform/paths.h"
#include "recovery/deletedrecordscanner.h"
#include "widgets/prsharedcontrols.h"
#include "transfer/page/prtansferviewcontroller.h"
#include "transfer/photos/prphotolibrary.h"

#include <QMessageBox>
#include <QPushButton>

namespace {
VeldruneAppDelegate *sharedDelegate = nullptr;
}

VeldruneAppDelegate::VeldruneAppDelegate(NotificationCenter &nc)
    : m_nc(nc)
    , m_scanner(nc)
{
    sharedDelegate = this;
    m_scanner.setDeletedRecordSteps(DeletedRecordScanner::steps());

    deviceController = new PRIOSDeviceController(this);
    transferViewController = new PRTansferViewController(this);
    cleanViewController = new PRCleanViewController(this);
    backupViewController = new PRBackUpViewController(this);
    connect(backupViewController, &PRBackUpViewController::browseBackups, this,
            [this] { m_navigation->ClickScaniTunesBackup(); });
    // A device backup adds or completes a backup: the list shows it at once.
    connect(backupViewController, &PRBackUpViewController::backupEnded, this,
            &VeldruneAppDelegate::showIphoneDiskView);
    phonesystemViewController = new PRPhoneSystemViewController(this);
    awakeFromNib();
    // Every pane's job notices reach the one place that knows the phone shown.
    const auto notice = [this](const PhoneNotice &n) { m_presence->showPhoneNotice(n); };
    transferViewController->setNotice(notice);
    phonesystemViewController->setNotice(notice);
    applicationDidFinishLaunching();
}

VeldruneAppDelegate::~VeldruneAppDelegate()
{
    shutdown();
    // The parts that observe the centre go first; the pages observe it too
    // and go with the window, before the scanner they serve.
    delete m_presence;
    delete m_loadProgress;
    delete m_navigation;
    delete m_cleanHead;
    delete window;
    window = nullptr;
    if (sharedDelegate == this)
        sharedDelegate = nullptr;
}

VeldruneAppDelegate *VeldruneAppDelegate::GetAppControllor()
{
    return sharedDelegate;
}

void VeldruneAppDelegate::awakeFromNib()
{
    window = new PRMainWindow(*this);
    m_layout = new PRMainWindowLayout(window, deviceController);
    transferViewController->showView(m_layout->page(PRMainWindowLayout::Page::Transfer));
    // The cleaner page, with the head above its kinds.
    cleanViewController->buildView(m_layout->page(PRMainWindowLayout::Page::Clean));
    m_layout->fitWindow();
    m_cleanHead = new PRCleanHead(*cleanViewController, m_nc, this);
    m_navigation = new PRNavigation(*this, *m_layout, *m_cleanHead, m_nc);
    m_loadProgress = new PRLoadProgress(m_nc, window, *transferViewController, *phonesystemViewController, this);
    m_presence = new PRDevicePresence(m_nc, *m_layout, *m_navigation, *transferViewController, *cleanViewController,
                                      *phonesystemViewController, *backupViewController, this);
    secondaryWindows = new PRSecondaryWindows(*window, this);
}

void VeldruneAppDelegate::applicationDidFinishLaunching()
{
    m_layout->showDeviceRows(m_presence->hasDeviceConnect());
    showIphoneDiskView();
}

bool VeldruneAppDelegate::getDeviceConnected() const
{
    return m_presence->hasDeviceConnect();
}

int VeldruneAppDelegate::theDevice() const
{
    return m_presence->theDevice();
}

void VeldruneAppDelegate::showMainView()
{
    m_layout->setHomeControlsVisible(true);
    // The home controls live on the home page: going home shows it.
    m_layout->showPage(PRMainWindowLayout::Page::Home);
    m_navigation->highlightRow(0);
    m_biTunesScanFinish = false;
}

void VeldruneAppDelegate::ClickBackup()
{
    m_navigation->ClickBackup();
}

void VeldruneAppDelegate::ClickBackupAction()
{
    m_navigation->ClickBackupAction();
}

bool VeldruneAppDelegate::windowShouldClose()
{
    QMessageBox box(QMessageBox::Question, QString(), tr("Are you sure you want to Exit ?"), QMessageBox::NoButton,
                    window);
    box.setObjectName(QStringLiteral("exitConfirmation"));
    box.setInformativeText(QString());
    QPushButton *exit = box.addButton(tr(" Exit "), QMessageBox::AcceptRole);
    box.addButton(tr("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(exit);
    box.exec();
    return box.clickedButton() == exit;
}

void VeldruneAppDelegate::startQuit()
{
    if (m_quitWatchdog)
        m_quitWatchdog->arm(kQuitGrace);
    shutdown();
}

bool VeldruneAppDelegate::workersLeftBehind()
{
    return PRPhotoLibrary::workersLeftBehind() > 0;
}

void VeldruneAppDelegate::shutdown()
{
    // Every device job stops where it stands; none is waited for.
    devjobs::JobRegistry::instance().cancelAll();
    // The device thread ends first: it may post to the shell.
    if (m_presence)
        m_presence->shutdown();
    // A running device backup stops its tool before the window goes.
    backupViewController->shutdown();
    // The scan thread never waits for this one (its end is posted), so the
    // scan is cancelled and joined here; an end already posted is dropped.
    if (resultViewController)
        resultViewController->setShuttingDown();
    m_scanner.cancel();
}

std::shared_ptr<PRIOSDeviceNode> VeldruneAppDelegate::currentNode() const
{
    std::lock_guard lock(m_nodeMutex);
    return m_currentNode;
}

void VeldruneAppDelegate::setCurrentNode(const std::shared_ptr<PRIOSDeviceNode> &node)
{
    std::lock_guard lock(m_nodeMutex);
    m_currentNode = node;
}

bool VeldruneAppDelegate::IOSVersionIOS6(const QString &version)
{
    ScanContext flags(m_nc);
    const bool ios6 = flags.IOSVersionIOS6(version);
    m_currentNodeIsiOS6Version = ios6;
    m_bIOS7DeviceNode = flags.bIOS7DeviceNode;
    m_biOS10Version = flags.biOS10Version;
    return ios6;
}

QWidget *VeldruneAppDelegate::mainWindow()
{
    return window;
}

void VeldruneAppDelegate::showIphoneDiskView()
{
    const QString selected = selectedBackupFolder();
    deviceController->removeAllObjects();
    deviceController->showIphoneDisk(Paths::backupRoot());
    if (!selected.isEmpty()) {
        for (int row = 0; row < deviceController->rowCount(); ++row)
            if (deviceController->nodeAt(row)->backUpFilePath() == selected)
                m_layout->selectBackupRow(row);
    }
    // The list's reset drops the selection without a word.
    m_layout->updateScanButton();
    if (resultViewController)
        resultViewController->backupListChanged();
}

QString VeldruneAppDelegate::selectedBackupFolder() const
{
    const int row = m_layout->selectedBackupRow();
    const auto node = row < 0 ? nullptr : deviceController->nodeAt(row);
    return node ? node->backUpFilePath() : QString();
}

std::shared_ptr<PRIOSDeviceNode> VeldruneAppDelegate::backupToScan(const QString &wanted) const
{
    const auto &entries = deviceController->arrangedObjects();
    if (!wanted.isEmpty())
        for (const auto &entry : entries)
            if (entry->backUpFilePath() == wanted)
                return entry;
    // The list is sorted by name, so an encrypted backup may well come
    // first; it must not stand in the way of the others.
    for (const auto &entry : entries)
        if (!entry->beEncrypted())
            return entry;
    return entries.isEmpty() ? nullptr : entries.first();
}

void VeldruneAppDelegate::refuseEncryptedBackup()
{
    openSheetAlert(window, QStringLiteral("encryptedBackupAlert"),
                   tr("Your iPhone private data has been encrypted by iTunes, please decrypt with iTunes."),
                   tr("Open the iTunes and access your device summary setting, check Encrypt iPhone backup "
                      "button to unlock your iPhone private data. Then go back and scan again."),
                   tr(" Ok "));
}

bool VeldruneAppDelegate::ScanIOSBackFile(const QString &folder)
{
    const auto node = currentNode();
    return m_scanner.ScanIOSBackFile(folder, node ? node->strIOSVersion() : QString());
}

void VeldruneAppDelegate::showResultView()
{
    if (!resultViewController) {
        resultViewController = new PRResultViewController(*this, m_nc, m_layout->page(PRMainWindowLayout::Page::BackupBrowser));
        m_scanner.setFinishListener(resultViewController);
    }
    // The window keeps the size the user gave it: the page's minimum, which
    // the window's layout counts, is all it may ask for.
    resultViewController->showView(m_layout->page(PRMainWindowLayout::Page::BackupBrowser));
}

void VeldruneAppDelegate::actScanIOSBackupFile(const QString &wanted)
{
    // A scan still running owns the page: it stays as it is, showing that
    // scan's progress, and that scan's end makes it usable. Starts come from
    // this thread only, so the scan cannot start running after this check.
    if (m_scanner.isRunning()) {
        m_biTunesScanFinish = true;
        return;
    }
    const auto &entries = deviceController->arrangedObjects();
    if (entries.isEmpty()) {
        setCurrentNode(nullptr);
        showResultView();
        return;
    }
    const auto entry = backupToScan(wanted);
    if (entry->beEncrypted()) {
        refuseEncryptedBackup();
        return;
    }
    setCurrentNode(entry);
    IOSVersionIOS6(entry->strIOSVersion());
    showResultView();
    if (!ScanIOSBackFile(entry->backUpFilePath()))
        resultViewController->scanRefused();
    m_biTunesScanFinish = true;
}

bool VeldruneAppDelegate::openBackupBrowser(const QString &wanted)
{
    showIphoneDiskView();
    if (backupFolderNeedsAccess(Paths::backupRoot())) {
        m_layout->openGuide();
        return false;
    }
    // The results shown stay, unless the user asked for another backup.
    const auto shown = currentNode();
    const bool scan = !m_biTunesScanFinish || (!wanted.isEmpty() && (!shown || shown->backUpFilePath() != wanted));
    // An encrypted backup is refused where the user is: the browser would
    // stand empty, and the list holds the other backups.
    if (scan && !m_scanner.isRunning()) {
        const auto entry = backupToScan(wanted);
        if (entry && entry->beEncrypted()) {
            refuseEncryptedBackup();
            return false;
        }
    }
    m_navigation->ClickiTunesBackupBroswer();
    if (scan)
        actScanIOSBackupFile(wanted);
    return true;
}
