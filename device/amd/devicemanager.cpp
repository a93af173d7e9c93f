#include "device/amd/devicemanager.h"

#include "device/amd/airtraffichosthelper.h"
#include "device/amd/baseinfo.h"
#include "device/amd/deviceitem.h"
#include "device/amd/devicelog.h"

#include <vector>

using amd::printDeviceLine;

namespace {

// Real UDIDs are 25 to 40 characters; anything far longer is not an identity.
constexpr qsizetype kMaxUdidLength = 256;

amd::PairingState pairingStateOf(const amd::ServiceError &error)
{
    using Kind = amd::ServiceError::Kind;
    switch (error.kind()) {
    case Kind::TrustPending: return amd::PairingState::WaitingForTrust;
    case Kind::Locked: return amd::PairingState::Locked;
    case Kind::TrustDenied: return amd::PairingState::Denied;
    // Nothing more is asked of such a phone until it is plugged in again.
    case Kind::Stalled:
    case Kind::BadReply: return amd::PairingState::Unresponsive;
    default: return amd::PairingState::None;
    }
}

// A refusal, or a phone that cannot be talked to, waits for the phone to be
// plugged in again; the others are tried again while the user acts.
bool retries(amd::PairingState state)
{
    return state != amd::PairingState::Denied && state != amd::PairingState::Unresponsive;
}

const char *pairingLine(amd::PairingState state)
{
    switch (state) {
    case amd::PairingState::WaitingForTrust: return "* The device waits for the user to trust this computer\n";
    case amd::PairingState::Locked: return "* The device is locked\n";
    case amd::PairingState::Denied: return "* The user did not trust this computer\n";
    case amd::PairingState::Unresponsive: return "* The device stopped answering or sent replies that cannot be read\n";
    case amd::PairingState::None: break;
    }
    return "";
}

} // namespace

DeviceManager &DeviceManager::instance()
{
    // Lives for the whole process: worker threads and pages may still reach it
    // while static objects are destroyed at exit.
    static DeviceManager *s_instance = new DeviceManager;
    return *s_instance;
}

std::optional<BaseDevice> DeviceManager::findDevice(int id) const
{
    std::lock_guard lock(m_listMutex);
    for (const auto &item : m_items) {
        if (item->id() == id)
            return item->device();
    }
    return std::nullopt;
}

std::shared_ptr<amd::DeviceItem> DeviceManager::findItem(int id) const
{
    std::lock_guard lock(m_listMutex);
    for (const auto &item : m_items) {
        if (item->id() == id)
            return item->m_info ? item : nullptr;
    }
    return nullptr;
}

QList<int> DeviceManager::deviceIds() const
{
    std::lock_guard lock(m_listMutex);
    QList<int> ids;
    for (const auto &item : m_items) {
        if (item->m_info)
            ids.append(item->id());
    }
    return ids;
}

QMap<QString, amd::PairingState> DeviceManager::pairingStates() const
{
    std::lock_guard lock(m_listMutex);
    return m_pairingStates;
}

void DeviceManager::setPairingRetryInterval(std::chrono::milliseconds interval)
{
    m_retryMs = std::max<std::chrono::milliseconds::rep>(interval.count(), 1);
    m_queueChanged.notify_all();
}

void DeviceManager::setDaemonPairingWait(std::chrono::milliseconds wait)
{
    m_daemonWaitMs = std::max<std::chrono::milliseconds::rep>(wait.count(), 0);
}

void DeviceManager::setNotify(amd::DeviceNotify *sink)
{
    m_notify = sink;
}

int DeviceManager::subscribe()
{
    std::lock_guard lock(m_subscriptionMutex);
    if (m_subscribed)
        return 0;
    if (!m_notify)
        printDeviceLine("* Subscibe without notify set\n");
    {
        std::lock_guard queueLock(m_queueMutex);
        m_stopping = false;
        m_events.clear();
    }
    m_worker = std::thread([this] { run(); });
    const int rc = amd::deviceBackend().notificationSubscribe([this](const amd::DeviceEvent &event) {
        queueEvent(event);
    });
    if (rc != 0) {
        {
            std::lock_guard queueLock(m_queueMutex);
            m_stopping = true;
        }
        m_queueChanged.notify_all();
        m_worker.join();
        return rc;
    }
    m_subscribed = true;
    return 0;
}

int DeviceManager::unsubscribe()
{
    std::lock_guard lock(m_subscriptionMutex);
    if (!m_subscribed)
        return 0;
    if (std::this_thread::get_id() == m_worker.get_id())
        return -1;
    // Returns once no backend callback runs, so nothing is queued after this.
    const int rc = amd::deviceBackend().notificationUnsubscribe();
    {
        std::lock_guard queueLock(m_queueMutex);
        m_stopping = true;
    }
    m_queueChanged.notify_all();
    m_worker.join();
    m_subscribed = false;
    return rc;
}

void DeviceManager::queueEvent(const amd::DeviceEvent &event)
{
    {
        std::lock_guard lock(m_queueMutex);
        m_events.push_back(event);
    }
    m_queueChanged.notify_one();
}

void DeviceManager::run()
{
    for (;;) {
        std::optional<amd::DeviceEvent> event;
        std::shared_ptr<Arrival> read;
        {
            std::unique_lock lock(m_queueMutex);
            const auto ready = [this] { return m_stopping || !m_events.empty() || !m_arrivalsRead.empty(); };
            if (const auto due = nextRetry())
                m_queueChanged.wait_until(lock, *due, ready);
            else
                m_queueChanged.wait(lock, ready);
            if (m_stopping) {
                m_events.clear();
                break;
            }
            if (!m_arrivalsRead.empty()) {
                read = m_arrivalsRead.front();
                m_arrivalsRead.pop_front();
            } else if (!m_events.empty()) {
                event = m_events.front();
                m_events.pop_front();
            }
        }
        if (read) {
            finishArrival(read);
            continue;
        }
        if (!event) {
            retryDue();
            continue;
        }
        switch (event->message) {
        case amd::DeviceMessage::Arrived:
            leaveToDaemon(event->device);
            addDevice(event->device, event->udid);
            break;
        case amd::DeviceMessage::Left:
            forgetDaemonPairing(event->device);
            m_pairedWhileRead.erase(event->device);
            removeDevice(event->device);
            break;
        case amd::DeviceMessage::Paired:
            // Trusted now: the phone that waited for it arrives at once.
            forgetDaemonPairing(event->device);
            if (m_arriving.count(event->device))
                m_pairedWhileRead.insert(event->device);
            else if (m_waiting.count(event->device))
                addDevice(event->device, event->udid);
            break;
        }
    }

    // The reads under way end within their calls' bounds; none is announced.
    for (auto &[token, reader] : m_readers)
        reader.join();
    m_readers.clear();
    {
        std::lock_guard lock(m_queueMutex);
        m_arrivalsRead.clear();
    }
    for (const auto &[handle, token] : m_arriving) {
        std::lock_guard lock(m_listMutex);
        m_items.remove_if([handle = handle](const auto &item) { return item->device().handle() == handle; });
    }
    m_arriving.clear();
    for (const auto &[handle, waiting] : m_waiting)
        setPairingState(waiting.udid, amd::PairingState::None, waiting.state);
    m_waiting.clear();
    for (const auto &[handle, until] : m_daemonPairing)
        amd::leavePairingToDaemon(handle, {});
    m_daemonPairing.clear();
    m_pairedWhileRead.clear();
    // Without a subscription nobody would tell us when these leave.
    for (;;) {
        amd::DeviceHandle handle = 0;
        {
            std::lock_guard lock(m_listMutex);
            if (m_items.empty())
                break;
            handle = m_items.front()->device().handle();
        }
        removeDevice(handle);
    }
}

std::optional<std::chrono::steady_clock::time_point> DeviceManager::nextRetry() const
{
    std::optional<std::chrono::steady_clock::time_point> next;
    for (const auto &[handle, waiting] : m_waiting) {
        if (m_arriving.count(handle))
            continue;
        if (retries(waiting.state) && (!next || waiting.nextTry < *next))
            next = waiting.nextTry;
    }
    return next;
}

void DeviceManager::retryDue()
{
    const auto now = std::chrono::steady_clock::now();
    std::vector<std::pair<amd::DeviceHandle, QString>> due;
    for (const auto &[handle, waiting] : m_waiting) {
        if (retries(waiting.state) && waiting.nextTry <= now && !m_arriving.count(handle))
            due.emplace_back(handle, waiting.udid);
    }
    for (const auto &[handle, udid] : due)
        addDevice(handle, udid);
}

void DeviceManager::leaveToDaemon(amd::DeviceHandle handle)
{
    const auto wait = std::chrono::milliseconds(m_daemonWaitMs.load());
    if (handle == 0 || wait.count() == 0 || m_daemonPairing.count(handle) || m_arriving.count(handle)
        || m_waiting.count(handle) || !amd::deviceBackend().daemonPairs(handle))
        return;
    const auto until = std::chrono::steady_clock::now() + wait;
    m_daemonPairing[handle] = until;
    amd::leavePairingToDaemon(handle, until);
}

void DeviceManager::forgetDaemonPairing(amd::DeviceHandle handle)
{
    if (m_daemonPairing.erase(handle))
        amd::leavePairingToDaemon(handle, {});
}

void DeviceManager::setPairingState(const QString &udid, amd::PairingState state, amd::PairingState previous)
{
    {
        std::lock_guard lock(m_listMutex);
        if (state == amd::PairingState::None)
            m_pairingStates.remove(udid);
        else
            m_pairingStates.insert(udid, state);
    }
    if (state == previous)
        return;
    if (amd::DeviceNotify *sink = m_notify)
        sink->devicePairingChanged(udid, state);
}

void DeviceManager::addDevice(amd::DeviceHandle handle, const QString &eventUdid)
{
    if (handle == 0 || m_arriving.count(handle))
        return;
    {
        std::lock_guard lock(m_listMutex);
        for (const auto &item : m_items) {
            if (item->device().handle() == handle)
                return; // announced twice; the first arrival stands
        }
    }

    // A phone that waited for its user keeps its id across the tries.
    auto arrival = std::make_shared<Arrival>();
    const auto waited = m_waiting.find(handle);
    arrival->token = ++m_nextToken;
    arrival->handle = handle;
    arrival->id = waited != m_waiting.end() ? waited->second.id : m_nextId++;
    arrival->previous = waited != m_waiting.end() ? waited->second.state : amd::PairingState::None;
    arrival->knownUdid = eventUdid.isEmpty() && waited != m_waiting.end() ? waited->second.udid : eventUdid;
    arrival->item = std::make_shared<amd::DeviceItem>(arrival->id, BaseDevice(handle));
    {
        std::lock_guard lock(m_listMutex);
        m_items.push_back(arrival->item);
    }
    m_arriving[handle] = arrival->token;

    // The reads talk to the phone, which may take as long as its calls are
    // let wait: each arrival reads on a thread of its own, so that a phone
    // that answers slowly or not at all never holds up another phone's
    // arrival or leaving.
    m_readers.emplace(arrival->token, std::thread([this, arrival] {
                          readArrival(*arrival);
                          {
                              std::lock_guard lock(m_queueMutex);
                              m_arrivalsRead.push_back(arrival);
                          }
                          m_queueChanged.notify_one();
                      }));
}

void DeviceManager::readArrival(Arrival &arrival)
{
    // The device counts as arrived once its identity can be read: that needs
    // a trusted pairing and a working session. The one session of the
    // arrival reads what the window shows too.
    auto info = std::make_shared<amd::BaseInfo>();
    arrival.error = info->open(arrival.id);
    if (arrival.error.ok())
        arrival.error = info->readArrivalValues();
    if (arrival.error.ok())
        arrival.udid = info->uniqueDeviceID();
    if (arrival.error.failed() || !arrival.udid || arrival.udid->isEmpty() || arrival.udid->size() > kMaxUdidLength)
        return;
    arrival.info = info;
    {
        std::lock_guard lock(m_listMutex);
        arrival.item->setBaseInfo(info);
    }
    // Only the storage board's media sizes come over this connection; a device
    // (or a platform) without it is still a device.
    auto helper = std::make_unique<amd::AirTrafficHostHelper>();
    if (helper->connect(*arrival.udid, arrival.id) == 0)
        arrival.helper = std::move(helper);
}

void DeviceManager::finishArrival(const std::shared_ptr<Arrival> &arrival)
{
    if (auto reader = m_readers.find(arrival->token); reader != m_readers.end()) {
        reader->second.join();
        m_readers.erase(reader);
    }
    const auto arriving = m_arriving.find(arrival->handle);
    if (arriving == m_arriving.end() || arriving->second != arrival->token)
        return; // it left while it was read; nobody heard of it
    m_arriving.erase(arriving);

    const amd::DeviceHandle handle = arrival->handle;
    if (!arrival->info) {
        {
            std::lock_guard lock(m_listMutex);
            m_items.remove(arrival->item);
        }
        const amd::PairingState state = pairingStateOf(arrival->error);
        if (state != amd::PairingState::None) {
            Waiting &waiting = m_waiting[handle];
            waiting.id = arrival->id;
            waiting.udid = arrival->knownUdid;
            waiting.state = state;
            const auto now = std::chrono::steady_clock::now();
            waiting.nextTry = now + std::chrono::milliseconds(m_retryMs.load());
            // Paired while this read was under way: at once. Left to the
            // daemon: the first try after its time is ours to pair.
            if (m_pairedWhileRead.erase(handle))
                waiting.nextTry = now;
            else if (const auto daemon = m_daemonPairing.find(handle);
                     daemon != m_daemonPairing.end() && daemon->second > now)
                waiting.nextTry = std::min(waiting.nextTry, daemon->second);
            if (state != arrival->previous)
                printDeviceLine(pairingLine(state));
            setPairingState(arrival->knownUdid, state, arrival->previous);
            return;
        }
        m_waiting.erase(handle);
        forgetDaemonPairing(handle);
        m_pairedWhileRead.erase(handle);
        setPairingState(arrival->knownUdid, amd::PairingState::None, arrival->previous);
        printDeviceLine("New device add failed\n");
        return;
    }
    m_waiting.erase(handle);
    forgetDaemonPairing(handle);
    m_pairedWhileRead.erase(handle);
    // Under the name the question went out with: a backend that names no
    // UDID in its events had it reported under none.
    setPairingState(arrival->knownUdid, amd::PairingState::None, arrival->previous);
    if (arrival->helper) {
        arrival->helper->startReader();
        arrival->item->setHelper(std::move(arrival->helper));
    }
    if (amd::DeviceNotify *sink = m_notify)
        sink->deviceAdded(arrival->id);
    printDeviceLine("A device added\n");
}

void DeviceManager::removeDevice(amd::DeviceHandle handle)
{
    // Still being read: it leaves before anyone heard of it, and what its
    // reader brings back is dropped.
    if (const auto arriving = m_arriving.find(handle); arriving != m_arriving.end()) {
        m_arriving.erase(arriving);
        {
            std::lock_guard lock(m_listMutex);
            m_items.remove_if([handle](const auto &item) { return item->device().handle() == handle; });
        }
        if (const auto waited = m_waiting.find(handle); waited != m_waiting.end()) {
            const Waiting waiting = waited->second;
            m_waiting.erase(waited);
            setPairingState(waiting.udid, amd::PairingState::None, waiting.state);
        }
        return;
    }
    // A phone that never arrived leaves quietly; its question goes with it.
    if (const auto waited = m_waiting.find(handle); waited != m_waiting.end()) {
        const Waiting waiting = waited->second;
        m_waiting.erase(waited);
        setPairingState(waiting.udid, amd::PairingState::None, waiting.state);
        return;
    }
    std::shared_ptr<amd::DeviceItem> item;
    {
        std::lock_guard lock(m_listMutex);
        for (const auto &candidate : m_items) {
            if (candidate->device().handle() == handle) {
                item = candidate;
                break;
            }
        }
    }
    if (!item) {
        printDeviceLine("* Remove an unknown device\n");
        return;
    }
    // Announced once the phone has left the list, so that whoever hears of
    // it and asks finds it gone.
    {
        std::lock_guard lock(m_listMutex);
        m_items.remove(item);
    }
    if (amd::DeviceNotify *sink = m_notify)
        sink->deviceRemoved(item->id());
    // Ends the connection and joins the reader, outside the list lock (the
    // reader takes it to store metrics).
    item->takeHelper().reset();
}
