/*
 * Tracks the phones the device manager reports and keeps the window in step with the one shown.
 * Connect, disconnect and pairing notifications arrive on the manager's thread; each handler reads
 * what it needs there and queues the window's work onto this object's thread behind a QPointer, so
 * nothing runs once the object is gone. showConnectedDevice and showDisconnectedDevice keep
 * m_connectedNodes, m_theDevice, the status page, the board and the page controllers in step,
 * while m_deviceNode is shared across threads under m_deviceMutex. shutdown() has to run before
 * the object goes, so that the manager stops notifying it.
 */
#include "app/prdevicepresence.h"

#include "app/prmainwindowlayout.h"
#include "app/prnavigation.h"
#include "platform/textformat.h"
#include "device/amd/baseinfo.h"
#include "device/amd/deviceitem.h"
#include "device/amd/devicemanager.h"
#include "device/jobs/phonenotice.h"
#include "device/status/prdeviceboard.h"
#include "devicestatus/prdevicestatuspage.h"
#include "device/status/storageboard.h"
#include "maintenance/backup/prbackupviewcontroller.h"
#include "maintenance/page/prcleanviewcontroller.h"
#include "maintenance/system/prphonesystemviewcontroller.h"
#include "platform/notificationcenter.h"
#include "transfer/page/prtansferviewcontroller.h"

#include <QMessageBox>
#include <QPointer>

using Page = PRMainWindowLayout::Page;

// The observers are registered before the notify object is handed over and subscribe() is called;
// shutdown() undoes the last two steps and clears m_manager.
PRDevicePresence::PRDevicePresence(NotificationCenter &nc, PRMainWindowLayout &layout, PRNavigation &navigation,
                                   PRTansferViewController &transfer, PRCleanViewController &clean,
                                   PRPhoneSystemViewController &system, PRBackUpViewController &backup,
                                   QObject *parent)
    : QObject(parent)
    , m_nc(nc)
    , m_layout(layout)
    , m_navigation(navigation)
    , m_transfer(transfer)
    , m_clean(clean)
    , m_system(system)
    , m_backup(backup)
{
    setObjectName(QStringLiteral("devicePresence"));
    m_nc.addObserver(this, QStringLiteral("DeviceConnect"), [this](const Notification &n) { DeviceConnectHandle(n); });
    m_nc.addObserver(this, QStringLiteral("DeviceDisConnect"),
                     [this](const Notification &n) { DeviceDisConnectHandle(n); });
    // Posted on the device manager's thread: the window's part waits its turn
    // on the GUI thread, and the device thread never waits for it.
    m_nc.addObserver(this, QStringLiteral("DevicePairingState"), [this](const Notification &n) {
        // The map carries the phone's UDID and its pairing state as an int, converted here on the
        // posting thread so that the queued call holds only copied values.
        const QVariantMap state = n.object.toMap();
        const QString udid = state.value(QStringLiteral("UDID")).toString();
        const auto pairing = amd::PairingState(state.value(QStringLiteral("State")).toInt());
        // If this object is destroyed before the queued call runs, self is null and the call does
        // nothing.
        QPointer<PRDevicePresence> self(this);
        QMetaObject::invokeMethod(
            this,
            [self, udid, pairing] {
                if (self)
                    self->showPairingState(udid, pairing);
            },
            Qt::QueuedConnection);
    });
    m_manager = &DeviceManager::instance();
    m_manager->setNotify(&m_deviceNotify);
    m_manager->subscribe();
}

// shutdown() comes first, so the manager stops posting to this object before its observers are
// removed and its members are destroyed.
PRDevicePresence::~PRDevicePresence()
{
    shutdown();
    m_nc.removeObserver(this);
}

// A second call does nothing more: m_manager is null after the first, and deleting the null board
// has no effect.
void PRDevicePresence::shutdown()
{
    if (m_manager) {
        m_manager->unsubscribe();
        m_manager->setNotify(nullptr);
        m_manager = nullptr;
    }
    delete m_board;
    m_board = nullptr;
}

// A name kept in m_phoneNames is passed even after its phone has left; an unknown deviceId gets an
// empty name. open() shows the box window-modal without blocking, it deletes itself when closed,
// and plain text keeps a phone's name from being read as markup.
void PRDevicePresence::showPhoneNotice(const PhoneNotice &notice)
{
    const auto name = m_phoneNames.find(notice.deviceId);
    const QString text =
        phoneNoticeText(notice, m_theDevice, name == m_phoneNames.end() ? QString() : name->second);
    auto *box = new QMessageBox(notice.ok ? QMessageBox::Information : QMessageBox::Warning, notice.title, text,
                                QMessageBox::Ok, m_layout.page(Page::Home)->window());
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void PRDevicePresence::showPairingState(const QString &udid, amd::PairingState state)
{
    m_pairing.setState(udid, state);
    refreshHomeNote();
}

// The pairing question comes first. Without one, a connected phone with a record is named, or gets
// the generic text when its name is empty; otherwise the note asks for a phone. For example, a
// phone named Work gives “Work” is connected. Only a non-empty question turns on the asking style.
// A connection whose values were never read has no record, so it still gets the call to connect.
void PRDevicePresence::refreshHomeNote()
{
    const QString ask = m_pairing.text();
    const std::optional<PRiDeviceNode> shown = currentIDevicenode();
    QString note = ask;
    if (note.isEmpty() && m_hasDeviceConnect && shown)
        note = shown->deviceName.isEmpty()
                   ? tr("An iPhone is connected: choose a device page in the sidebar.")
                   : tr("\u201C%1\u201D is connected: choose a device page in the sidebar.").arg(shown->deviceName);
    else if (note.isEmpty())
        note = tr("Connect your iOS device to use the device pages.");
    m_layout.setHomeNote(note, !ask.isEmpty());
}

// value_or fills each value the phone did not report with an empty string. When the item or its
// base info is missing, the node stays empty and the window is told id -1, so it only shows the
// device rows.
void PRDevicePresence::DeviceConnectHandle(const Notification &notification)
{
    // The phone's values are read here, on the device manager's thread; the
    // window learns of them on its own thread, without this one waiting for
    // it (quitting joins this thread from there).
    const int id = notification.object.toInt();
    PRiDeviceNode node;
    const auto item = DeviceManager::instance().findItem(id);
    const std::shared_ptr<amd::BaseInfo> info = item ? item->baseInfo() : nullptr;
    if (info) {
        node.deviceName = info->deviceName().value_or(QString());
        node.iOSVersion = info->productVersion().value_or(QString());
        node.udidNumber = info->uniqueDeviceID().value_or(QString());
        node.PhoneNumber = info->phoneNumber().value_or(QString());
        node.firemVersion = info->buildVersion().value_or(QString());
        node.seriNumber = info->serialNumber().value_or(QString());
        const amd::DiskUsage usage = info->diskUsage();
        node.totalDeviceSize = usage.totalDataCapacity;
        node.freeDeviceSize = usage.freeForUser();
        node.deviceSize = TextFormat::sizeText(node.totalDeviceSize);
        node.freeSize = StorageBoard::usedFree(node.totalDeviceSize, node.freeDeviceSize).freeText;
    }
    QPointer<PRDevicePresence> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, id, node, known = bool(info)] {
            if (self)
                self->showConnectedDevice(known ? id : -1, node);
        },
        Qt::QueuedConnection);
}

void PRDevicePresence::DeviceDisConnectHandle(const Notification &notification)
{
    const int id = notification.object.toInt();
    QPointer<PRDevicePresence> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, id] {
            if (self)
                self->showDisconnectedDevice(id);
        },
        Qt::QueuedConnection);
}

// For id -1, only the connected flag, the device rows and the navigation calls take effect; a
// known id also replaces the shown phone. m_theDevice is set before startBoardMessage and
// setCurrentIDevicenode, because both read it.
void PRDevicePresence::showConnectedDevice(int id, const PRiDeviceNode &node)
{
    m_hasDeviceConnect = true;
    m_navigation.ClickMainStatu();
    m_layout.showDeviceRows(true);
    if (id >= 0) {
        m_connectedNodes[id] = node;
        m_phoneNames[id] = node.deviceName;
        m_theDevice = id;
        // A new phone: its page starts empty, its board anew.
        delete m_board;
        m_board = nullptr;
        m_layout.statusPage()->clearDevice();
        m_layout.statusPage()->showDevice(node);
        startBoardMessage(node);
        setCurrentIDevicenode(node);
        // The transfer page follows the phone shown.
        m_transfer.deviceShown(id);
    }
    m_navigation.ClickMainStatu();
    refreshHomeNote();
}

void PRDevicePresence::showDisconnectedDevice(int id)
{
    // What the transfer page holds of a phone goes with it, shown or not.
    m_transfer.deviceRemoved(id);
    m_connectedNodes.erase(id);
    // Only the phone shown leaves the page; a phone that was never shown (or
    // was replaced) changes nothing else here.
    if (id != m_theDevice)
        return;
    // Cleared before the controllers hear of the removal; showConnectedDevice sets it again if
    // another phone takes its place.
    m_theDevice = -1;
    m_clean.deviceRemoved(id);
    m_system.deviceRemoved(id);
    // Another phone still plugged in is shown in its place: the latest one.
    if (!m_connectedNodes.empty()) {
        // std::map keeps its ids in ascending order, so the last entry is the highest id still
        // plugged in. With phones 2, 5 and 9, when the shown phone 5 leaves, 9 is shown next.
        const auto next = std::prev(m_connectedNodes.end());
        showConnectedDevice(next->first, next->second);
        return;
    }
    // The last phone is gone: the home page, the rows without a device, no board and no record.
    m_hasDeviceConnect = false;
    m_layout.showPage(Page::Home);
    m_layout.showDeviceRows(false);
    delete m_board;
    m_board = nullptr;
    setCurrentIDevicenode(std::nullopt);
    refreshHomeNote();
}

void PRDevicePresence::startBoardMessage(const PRiDeviceNode &node)
{
    // The board is a child of this object, so it is destroyed with it at the latest; it takes
    // m_theDevice as the caller has just set it.
    m_board = new PRDeviceBoard(m_theDevice, node.udidNumber, this);
    QPointer<PRDeviceBoard> board(m_board);
    // Metrics from a board that is no longer m_board are dropped, and nothing is drawn while no
    // phone record is current.
    connect(m_board, &PRDeviceBoard::metricsArrived, this, [this, board](const QVariantMap &metrics) {
        if (board != m_board)
            return;
        if (const auto current = currentIDevicenode())
            m_layout.statusPage()->showBoard(metrics, *current);
    });
    m_board->startBoardMessage();
}

std::optional<PRiDeviceNode> PRDevicePresence::currentIDevicenode() const
{
    // The copy is made while the lock is held, so a writer on another thread never changes the
    // record mid-copy.
    std::lock_guard lock(m_deviceMutex);
    return m_deviceNode;
}

void PRDevicePresence::setCurrentIDevicenode(const std::optional<PRiDeviceNode> &node)
{
    {
        std::lock_guard lock(m_deviceMutex);
        m_deviceNode = node;
    }
    m_transfer.setCurrentIDevicenode(node);
    // The backup controller gets the shown id when there is a record, and -1 when there is none.
    m_backup.setCurrentIDevicenode(node, node ? int(m_theDevice) : -1);
}
