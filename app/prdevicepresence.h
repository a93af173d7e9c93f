#pragma once

#include "device/amd/pairingprompt.h"
#include "device/amd/prdevicenotify.h"
#include "device/pridevicenode.h"

#include <QObject>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>

class DeviceManager;
class NotificationCenter;
class PRBackUpViewController;
class PRCleanViewController;
class PRDeviceBoard;
class PRMainWindowLayout;
class PRNavigation;
class PRPhoneSystemViewController;
class PRTansferViewController;
struct Notification;
struct PhoneNotice;

// The phones plugged in: their arrival and removal ("DeviceConnect",
// "DeviceDisConnect", posted on the device manager's thread, where the
// phone's values are read), the pairing question, the phone shown by the
// status page and the pages, and the end notices of the pages' device jobs.
class PRDevicePresence : public QObject
{
    Q_OBJECT

public:
    PRDevicePresence(NotificationCenter &nc, PRMainWindowLayout &layout, PRNavigation &navigation,
                     PRTansferViewController &transfer, PRCleanViewController &clean,
                     PRPhoneSystemViewController &system, PRBackUpViewController &backup, QObject *parent = nullptr);
    ~PRDevicePresence() override;

    bool hasDeviceConnect() const { return m_hasDeviceConnect; }
    // The id of the phone shown in the device manager, -1 for none.
    int theDevice() const { return m_theDevice; }
    // The connected phone's record; empty when none.
    std::optional<PRiDeviceNode> currentIDevicenode() const;
    // The end notices of every page's device jobs, shown over the window;
    // a notice of a phone other than the one shown names its phone.
    void showPhoneNotice(const PhoneNotice &notice);
    // Ends the device thread (it may post to this object) and the board.
    void shutdown();

private:
    void DeviceConnectHandle(const Notification &notification);
    void DeviceDisConnectHandle(const Notification &notification);
    void showConnectedDevice(int id, const PRiDeviceNode &node);
    void showDisconnectedDevice(int id);
    // A phone attached but not trusted yet: the home page says what to do.
    void showPairingState(const QString &udid, amd::PairingState state);
    // The home page's note: the pairing question, the phone shown, or the call to connect one.
    void refreshHomeNote();
    void startBoardMessage(const PRiDeviceNode &node);
    void setCurrentIDevicenode(const std::optional<PRiDeviceNode> &node);

    NotificationCenter &m_nc;
    PRMainWindowLayout &m_layout;
    PRNavigation &m_navigation;
    PRTansferViewController &m_transfer;
    PRCleanViewController &m_clean;
    PRPhoneSystemViewController &m_system;
    PRBackUpViewController &m_backup;
    DeviceManager *m_manager = nullptr;
    std::atomic<bool> m_hasDeviceConnect{false};
    std::atomic<int> m_theDevice{-1};
    amd::PRDeviceNotify m_deviceNotify;
    amd::PairingPrompt m_pairing;
    PRDeviceBoard *m_board = nullptr;
    mutable std::mutex m_deviceMutex;
    std::optional<PRiDeviceNode> m_deviceNode;
    // Every phone plugged in now whose values were read, by the manager's id
    // (the GUI thread's own): the one shown next when the shown one leaves.
    std::map<int, PRiDeviceNode> m_connectedNodes;
    // The name of every phone shown this run (ids are never reused): a job's
    // notice may come after its phone left.
    std::map<int, QString> m_phoneNames;
};
