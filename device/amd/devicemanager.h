#pragma once

#include "device/amd/basedevice.h"
#include "device/amd/devicenotify.h"

#include <QList>
#include <QMap>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace amd {
class AirTrafficHostHelper;
class BaseInfo;
class DeviceItem;
}

// The list of connected devices, fed by the backend's device events.
//
// The backend delivers events on a thread of its own, where they are only
// queued. The manager's worker thread takes them one at a time; an arrival's
// reads, which talk to the device, run on a reader thread of their own and
// come back to the worker, so one slow or silent phone never holds up another
// phone's arrival or leaving. The sink is called on the worker. The list is guarded by a lock of the manager (not a phone's
// session lock, which an arrival's own value reads take), held only for the
// list operations.
//
// Ids count up from 0 and are never reused within a run, so an operation bound
// to an id never reaches a device that arrived later.
//
// An arrival reads the values the window needs in one session. A phone that
// does not trust this computer yet (waiting for the user to tap Trust,
// locked, or refused) does not arrive: the sink hears devicePairingChanged
// with its state, and the arrival is tried again while it stays attached:
// at once when the backend says it is paired, and every pairingRetryInterval
// otherwise (not after a refusal, which the phone asks again only once it is
// plugged in anew). So a phone arrives when the user taps Trust, without
// being plugged in again.
//
// Where the backend's daemon pairs a phone by itself (usbmuxd does), the
// tries send no Pair of their own for daemonPairingWait after the phone was
// announced: they only look whether it is trusted, and the Paired event
// brings the arrival at once. A Pair of ours between the user's tap and the
// daemon's would put a second "Trust This Computer?" on the phone. A phone
// still not trusted after the wait is paired as before (a daemon that does
// not pair, or a user who took longer).
class DeviceManager
{
public:
    static constexpr std::chrono::milliseconds kDefaultPairingRetry{2000};
    // usbmuxd 1.1.1 waits for the tap as long as the phone stays plugged in,
    // and announces the phone right after its first Pair: the wait counts
    // from there. Reports have the dialog show 5 to 30 s after the plug on
    // current phones, and since iOS 11 the tap asks for the passcode too;
    // a minute covers that. Only a daemon that does not pair makes the user
    // wait this long for the dialog.
    static constexpr std::chrono::milliseconds kDefaultDaemonPairingWait{60000};

    static DeviceManager &instance();

    DeviceManager(const DeviceManager &) = delete;
    DeviceManager &operator=(const DeviceManager &) = delete;

    // A copy of the holder of the device with that id, or nothing.
    std::optional<BaseDevice> findDevice(int id) const;
    // The device with that id once its arrival is complete, or null.
    std::shared_ptr<amd::DeviceItem> findItem(int id) const;
    // Ids of the devices whose arrival is complete, in arrival order.
    QList<int> deviceIds() const;
    // The phones attached but not trusted yet: UDID -> state (never None).
    QMap<QString, amd::PairingState> pairingStates() const;

    // How long a phone that waits for Trust or is locked waits between two
    // tries (tests shorten or lengthen it).
    void setPairingRetryInterval(std::chrono::milliseconds interval);
    // How long a phone the daemon pairs is left to it (tests shorten it; 0
    // pairs at once). Counts for phones announced from then on.
    void setDaemonPairingWait(std::chrono::milliseconds wait);

    // The sink is not owned; it must outlive the subscription.
    void setNotify(amd::DeviceNotify *sink);
    // Starts the worker and subscribes to the backend's device events.
    int subscribe();
    // Ends the subscription, removes the devices still listed (the sink hears
    // of each) and joins the worker. Not to be called from a sink.
    int unsubscribe();

private:
    DeviceManager() = default;

    // A phone attached whose arrival waits for its user (worker thread only).
    struct Waiting
    {
        int id = -1;
        QString udid;
        amd::PairingState state = amd::PairingState::None;
        std::chrono::steady_clock::time_point nextTry;
    };

    // One phone's arrival: what the manager knew when it began, and what
    // its reader thread brought back.
    struct Arrival
    {
        quint64 token = 0;
        amd::DeviceHandle handle = 0;
        int id = -1;
        QString knownUdid;
        amd::PairingState previous = amd::PairingState::None;
        std::shared_ptr<amd::DeviceItem> item;
        amd::ServiceError error;
        std::optional<QString> udid;
        std::shared_ptr<amd::BaseInfo> info; // set once the values were read
        std::unique_ptr<amd::AirTrafficHostHelper> helper;
    };

    void queueEvent(const amd::DeviceEvent &event);
    // Leaves a phone just announced to the daemon's pairing, where it pairs.
    void leaveToDaemon(amd::DeviceHandle handle);
    void forgetDaemonPairing(amd::DeviceHandle handle);
    void run();
    void addDevice(amd::DeviceHandle handle, const QString &udid);
    void readArrival(Arrival &arrival); // on the arrival's reader thread
    void finishArrival(const std::shared_ptr<Arrival> &arrival);
    void removeDevice(amd::DeviceHandle handle);
    void retryDue();
    std::optional<std::chrono::steady_clock::time_point> nextRetry() const;
    // Reports the phone's new state when it changed and records it.
    void setPairingState(const QString &udid, amd::PairingState state, amd::PairingState previous);

    mutable std::mutex m_listMutex;
    std::list<std::shared_ptr<amd::DeviceItem>> m_items;

    std::atomic<amd::DeviceNotify *> m_notify{nullptr};

    // The worker's queue.
    std::mutex m_queueMutex;
    std::condition_variable m_queueChanged;
    std::deque<amd::DeviceEvent> m_events;
    bool m_stopping = false;

    std::mutex m_subscriptionMutex;
    bool m_subscribed = false;
    std::thread m_worker;
    int m_nextId = 0; // worker thread only
    std::map<amd::DeviceHandle, Waiting> m_waiting; // worker thread only
    std::map<amd::DeviceHandle, quint64> m_arriving; // worker thread only: the token of the read under way
    std::map<quint64, std::thread> m_readers;        // worker thread only
    quint64 m_nextToken = 0;                         // worker thread only
    std::deque<std::shared_ptr<Arrival>> m_arrivalsRead; // guarded by m_queueMutex
    std::atomic<std::chrono::milliseconds::rep> m_retryMs{kDefaultPairingRetry.count()};
    std::atomic<std::chrono::milliseconds::rep> m_daemonWaitMs{kDefaultDaemonPairingWait.count()};
    // Phones left to the daemon's pairing, until when (worker thread only).
    std::map<amd::DeviceHandle, std::chrono::steady_clock::time_point> m_daemonPairing;
    // Phones the daemon said are paired while their arrival was read (worker
    // thread only): tried again at once.
    std::set<amd::DeviceHandle> m_pairedWhileRead;
    QMap<QString, amd::PairingState> m_pairingStates; // guarded by m_listMutex
};
