#pragma once

#include "app/navigation.h"
#include "app/prnavigation.h"
#include "app/prquitwatchdog.h"
#include "backup/backupscanner.h"
#include "backup/priosdevicecontroller.h"
#include "maintenance/backup/prbackupviewcontroller.h"
#include "maintenance/page/prcleanviewcontroller.h"
#include "maintenance/system/prphonesystemviewcontroller.h"
#include "results/prresultviewcontroller.h"
#include "transfer/page/prtansferviewcontroller.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

class NotificationCenter;
class PRBackUpViewController;
class PRCleanHead;
class PRCleanViewController;
class PRDevicePresence;
class PRIOSDeviceController;
class PRLoadProgress;
class PRMainWindow;
class PRMainWindowLayout;
class PRNavigation;
class PRPhoneSystemViewController;
class PRSecondaryWindows;
class PRTansferViewController;

// The application shell: the one main window and the parts that run it (its
// layout, the navigation, the sidebar's load spinners, the phones plugged in,
// the cleaner's head, the small windows), the page controllers, the backup
// list and the start of a backup scan. The scan itself is the scanner's.
class VeldruneAppDelegate : public QObject, public PRResultPageHost
{
    Q_OBJECT

public:
    // Start-up as the application runs it: the window ("nib") with its
    // pages, device management, then the launch step.
    explicit VeldruneAppDelegate(NotificationCenter &nc);
    ~VeldruneAppDelegate() override;

    static VeldruneAppDelegate *GetAppControllor();

    // The exit confirmation; true lets the window close (and the application end).
    bool windowShouldClose();
    // Cancels and joins the running scan (it never waits for the GUI
    // thread, so no event is served meanwhile).
    void shutdown();
    // The whole of a quit, from the user's choice to the end of the
    // teardown, gets this long before the watchdog ends the process.
    static constexpr std::chrono::milliseconds kQuitGrace{2000};
    // Armed when the user chooses to quit, before anything is cancelled.
    void setQuitWatchdog(PRQuitWatchdog *watchdog) { m_quitWatchdog = watchdog; }
    // The user chose to quit: the watchdog (if any) is armed, then shutdown().
    void startQuit();
    // Workers of the window's panes left running by the teardown, stuck in
    // a call to a phone: the process must then end without its destructors.
    static bool workersLeftBehind();

    PRResultViewController *GetresultViewController() const { return resultViewController; }
    PRPhoneSystemViewController *GetSystemViewController() const { return phonesystemViewController; }
    PRTansferViewController *GetTansferViewController() const { return transferViewController; }
    PRCleanViewController *GetCleanViewController() const { return cleanViewController; }
    PRBackUpViewController *GetBackupDeviceController() const { return backupViewController; }
    PRNavigation *navigation() const { return m_navigation; }

    // PRResultPageHost (the rest of it is the results page's alone).
    std::shared_ptr<PRIOSDeviceNode> currentNode() const override;
    PRIOSDeviceController *GetPRIOSDeviceController() override { return deviceController; }
    bool getDeviceConnected() const override;
    void showMainView() override;
    QWidget *mainWindow() override;
    // The id of the phone shown in the device manager, -1 for none.
    int theDevice() const;

    // Backup list and scan start. The list is read again each time the
    // browser opens and when a device backup ends; the row selected on the
    // home page stays selected across a reading.
    void showIphoneDiskView();
    // Scans wanted (a backup folder of the list), or with none given the
    // first backup of the list that is not encrypted. An encrypted one is
    // refused with an alert and nothing else changes.
    void actScanIOSBackupFile(const QString &wanted = QString());
    // Shows the backup browser for wanted (or the first backup), scanning it
    // unless its results are shown; false when the guide to the unreadable
    // folder or the refusal of an encrypted backup was shown instead.
    bool openBackupBrowser(const QString &wanted);
    // The backup scanner (tests hold a scan at a known step through it).
    BackupScanner &scanner() { return m_scanner; }

    // The results shown are of the backup last scanned, and its version.
    bool biTunesScanFinish() const { return m_biTunesScanFinish; }
    bool currentNodeIsiOS6Version() const { return m_currentNodeIsiOS6Version; }
    bool bIOS7DeviceNode() const { return m_bIOS7DeviceNode; }
    bool biOS10Version() const { return m_biOS10Version; }

private:
    // PRResultPageHost.
    void setCurrentNode(const std::shared_ptr<PRIOSDeviceNode> &node) override;
    bool IOSVersionIOS6(const QString &version) override;
    bool ScanIOSBackFile(const QString &folder) override;
    void showResultView() override;
    void ClickBackup() override;
    void ClickBackupAction() override;

    void awakeFromNib();
    void applicationDidFinishLaunching();
    QString selectedBackupFolder() const;
    std::shared_ptr<PRIOSDeviceNode> backupToScan(const QString &wanted) const;
    void refuseEncryptedBackup();

    NotificationCenter &m_nc;
    PRQuitWatchdog *m_quitWatchdog = nullptr;
    BackupScanner m_scanner;
    mutable std::mutex m_nodeMutex;
    std::shared_ptr<PRIOSDeviceNode> m_currentNode;
    std::atomic<bool> m_currentNodeIsiOS6Version{false};
    std::atomic<bool> m_bIOS7DeviceNode{false};
    std::atomic<bool> m_biOS10Version{false};
    std::atomic<bool> m_biTunesScanFinish{false};

    PRMainWindow *window = nullptr;
    PRMainWindowLayout *m_layout = nullptr;
    PRIOSDeviceController *deviceController = nullptr;
    PRResultViewController *resultViewController = nullptr;
    PRTansferViewController *transferViewController = nullptr;
    PRCleanViewController *cleanViewController = nullptr;
    PRBackUpViewController *backupViewController = nullptr;
    PRPhoneSystemViewController *phonesystemViewController = nullptr;
    PRCleanHead *m_cleanHead = nullptr;
    PRNavigation *m_navigation = nullptr;
    PRLoadProgress *m_loadProgress = nullptr;
    PRDevicePresence *m_presence = nullptr;
    // Welcome and exit-feedback sheets, web links, the companion step.
    PRSecondaryWindows *secondaryWindows = nullptr;
};
