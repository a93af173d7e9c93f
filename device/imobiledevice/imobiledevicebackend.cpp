/*
 * Implements DeviceBackend over libimobiledevice and usbmuxd. Devices, services, file connections,
 * listings and open files sit in maps under m_mutex, keyed by handles from counters that only
 * grow. A call looks its object up, copies the shared_ptr and releases the map lock before it
 * talks to the phone, so an entry removed meanwhile lives until the call returns. A phone needs
 * deviceConnect before lockdown calls and a session before services start. Library errors become
 * backend codes, and orGone turns a failure into NoDevice once the phone has left.
 */
#include "device/imobiledevice/imobiledevicebackend.h"

#include "device/imobiledevice/pairrecord.h"
#include "device/imobiledevice/plistvariant.h"

#include <QFile>
#include <QFileInfo>

#include <libimobiledevice/afc.h>
#include <libimobiledevice/house_arrest.h>
#include <libimobiledevice/installation_proxy.h>
#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/lockdown.h>
#include <libimobiledevice/service.h>
#include <usbmuxd.h>


#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace amd {

namespace imd {

struct RawEvent
{
    // ADD only as a default; onLibraryEvent queues nothing but ADD, REMOVE and PAIRED.
    idevice_event_type event = IDEVICE_DEVICE_ADD;
    QByteArray udid;
};

// What the library's event thread shares with ours: it only ever appends here.
struct EventQueue
{
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<RawEvent> events;
    // Set by stopDelivery; from then on onLibraryEvent drops new events and deliverEvents returns.
    bool stop = false;
};

} // namespace imd

namespace {

constexpr const char *kLabel = "ostra";
constexpr const char *kHouseArrestService = "com.apple.mobile.house_arrest";
constexpr const char *kInstallationProxyService = "com.apple.mobile.installation_proxy";
// What libimobiledevice's own file tool moves per round trip.
constexpr qint64 kTransferPiece = 1024 * 1024;
// One send or receive moves at most this much; callers loop.
constexpr qint64 kMaxServiceChunk = 16 * 1024 * 1024;
// Entries taken from one directory listing or file-info answer.
constexpr int kMaxListingEntries = 1'000'000;
// A pair record is a few kilobytes.
constexpr uint32_t kMaxPairRecordBytes = 1024 * 1024;
// A UDID is 40 or 25 characters; the library's field holds 44.
constexpr size_t kMaxUdidLength = 64;
// A phone's "DevicePublicKey" and "WiFiAddress" are short texts.
constexpr qsizetype kMaxValueText = 64 * 1024;

// libimobiledevice keeps one device subscription per process.
std::atomic<bool> s_librarySubscribed{false};

// Runs on libimobiledevice's event thread, with the queue given at subscription as userData.
void onLibraryEvent(const idevice_event_t *event, void *userData)
{
    // The library's thread: queue and return, nothing else.
    if (!event || !userData || !event->udid)
        return;
    if (event->conn_type != CONNECTION_USBMUXD)
        return; // connections are made over USB only; the network twin is noise
    if (event->event != IDEVICE_DEVICE_ADD && event->event != IDEVICE_DEVICE_REMOVE
        && event->event != IDEVICE_DEVICE_PAIRED)
        return;
    auto *queue = static_cast<imd::EventQueue *>(userData);
    imd::RawEvent raw;
    raw.event = event->event;
    // strnlen bounds the copy to kMaxUdidLength bytes.
    raw.udid = QByteArray(event->udid, static_cast<qsizetype>(strnlen(event->udid, kMaxUdidLength)));
    if (raw.udid.isEmpty())
        return;
    {
        std::lock_guard lock(queue->mutex);
        // After stop, events are dropped, so nothing piles up once delivery has ended.
        if (queue->stop)
            return;
        queue->events.push_back(std::move(raw));
    }
    // Notified after the lock is released, so the woken thread does not block on it at once.
    queue->wake.notify_one();
}

// Known errors map to shared codes; any other becomes kLockdownCodeBase plus the library's
// negative value, the range errorText recognizes.
int lockdownCode(lockdownd_error_t error)
{
    switch (error) {
    case LOCKDOWN_E_SUCCESS: return kBackendOk;
    case LOCKDOWN_E_RECEIVE_TIMEOUT: return kBackendTimeout;
    case LOCKDOWN_E_MUX_ERROR: return kBackendIoError;
    case LOCKDOWN_E_PAIRING_DIALOG_RESPONSE_PENDING: return kBackendTrustPending;
    case LOCKDOWN_E_PASSWORD_PROTECTED: return kBackendPasscodeLocked;
    case LOCKDOWN_E_USER_DENIED_PAIRING: return kBackendTrustDenied;
    default: return kLockdownCodeBase + int(error);
    }
}

// An AFC error without its own code becomes kAfcCodeBase minus the library's positive value, and
// errorText recovers the value as kAfcCodeBase minus the code.
int afcCode(afc_error_t error)
{
    switch (error) {
    case AFC_E_SUCCESS: return kBackendOk;
    case AFC_E_OBJECT_NOT_FOUND: return kBackendNotFound;
    case AFC_E_OP_TIMEOUT: return kBackendTimeout;
    case AFC_E_INVALID_ARG: return kBackendInvalidArgument;
    case AFC_E_OP_NOT_SUPPORTED:
    case AFC_E_DIR_NOT_EMPTY: return kBackendUnsupported;
    case AFC_E_MUX_ERROR:
    case AFC_E_SERVICE_NOT_CONNECTED:
    case AFC_E_NOT_ENOUGH_DATA: // what a read says when its request could not be sent
    case AFC_E_IO_ERROR: return kBackendIoError;
    default: return kAfcCodeBase - static_cast<int>(error);
    }
}

// Any other error becomes kInstproxyCodeBase plus the library's value, which errorText accepts in
// the 512 codes from the base down.
int instproxyCode(instproxy_error_t error)
{
    switch (error) {
    case INSTPROXY_E_SUCCESS: return kBackendOk;
    case INSTPROXY_E_RECEIVE_TIMEOUT: return kBackendTimeout;
    case INSTPROXY_E_INVALID_ARG: return kBackendInvalidArgument;
    case INSTPROXY_E_CONN_FAILED: return kBackendIoError;
    default: return kInstproxyCodeBase + int(error);
    }
}

// Any error without its own code counts as an I/O failure.
int serviceCode(service_error_t error)
{
    switch (error) {
    case SERVICE_E_SUCCESS: return kBackendOk;
    case SERVICE_E_TIMEOUT: return kBackendTimeout;
    case SERVICE_E_INVALID_ARG: return kBackendInvalidArgument;
    default: return kBackendIoError;
    }
}

// Any error without its own code counts as an I/O failure.
int ideviceCode(idevice_error_t error)
{
    switch (error) {
    case IDEVICE_E_SUCCESS: return kBackendOk;
    case IDEVICE_E_NO_DEVICE: return kBackendNoDevice;
    case IDEVICE_E_INVALID_ARG: return kBackendInvalidArgument;
    case IDEVICE_E_TIMEOUT: return kBackendTimeout;
    default: return kBackendIoError;
    }
}

// The most of a refusal's texts that go up; far above any real one.
constexpr qsizetype kMaxRefusalChars = 4096;

int houseArrestCode(house_arrest_error_t error)
{
    switch (error) {
    case HOUSE_ARREST_E_SUCCESS: return kBackendOk;
    case HOUSE_ARREST_E_INVALID_ARG: return kBackendInvalidArgument;
    default: return kBackendIoError;
    }
}

// A path holding a NUL would be cut short when passed on as a C string, so such paths are refused.
bool isUsablePath(const QByteArray &path)
{
    return !path.isEmpty() && !path.contains('\0');
}

// The pair record usbmuxd keeps for the phone, or nothing.
imd::PlistPtr readPairRecord(const QByteArray &udid)
{
    char *data = nullptr;
    uint32_t size = 0;
    const int rc = usbmuxd_read_pair_record(udid.constData(), &data, &size);
    plist_t record = nullptr;
    // Parsed only when usbmuxd answered with 1 to 1 MiB of data.
    if (rc == 0 && data && size > 0 && size <= kMaxPairRecordBytes)
        plist_from_memory(data, size, &record);
    // Freed in every case, whether it was parsed or not.
    std::free(data);
    imd::PlistPtr owned(record);
    // Anything but a dictionary counts as no record.
    if (!record || plist_get_node_type(record) != PLIST_DICT)
        owned.reset();
    return owned;
}

// The host id this computer uses with the phone, from the pair record usbmuxd
// keeps. libimobiledevice reads it the same way but does not export the call.
std::optional<QByteArray> pairRecordHostId(const QByteArray &udid)
{
    const imd::PlistPtr record = readPairRecord(udid);
    plist_t node = record ? plist_dict_get_item(record.get(), "HostID") : nullptr;
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return std::nullopt;
    uint64_t length = 0;
    const char *text = plist_get_string_ptr(node, &length);
    // An empty HostID, or one of 256 bytes or more, counts as absent.
    if (!text || length == 0 || length >= 256)
        return std::nullopt;
    return QByteArray(text, static_cast<qsizetype>(length));
}

// A short text or data value of the root domain, asked outside a session.
QByteArray publicValue(lockdownd_client_t client, const char *key)
{
    plist_t value = nullptr;
    // A null domain asks the root domain.
    if (lockdownd_get_value(client, nullptr, key, &value) != LOCKDOWN_E_SUCCESS)
        return {};
    const imd::PlistPtr owned(value);
    const QVariant converted = imd::toVariant(value);
    QByteArray bytes;
    if (converted.typeId() == QMetaType::QByteArray)
        bytes = converted.toByteArray();
    else if (converted.typeId() == QMetaType::QString)
        bytes = converted.toString().toUtf8();
    // Other types, and texts over 64 KiB, give an empty result, which callers treat as missing.
    return bytes.size() <= kMaxValueText ? bytes : QByteArray();
}

void report(const StatusCallback &status, const QVariantMap &dictionary)
{
    if (status)
        status(dictionary);
}

// Success reports Complete at 100 percent; failure reports Failed, with the code under Error.
void reportOutcome(const StatusCallback &status, int rc)
{
    if (rc == kBackendOk)
        report(status, {{QStringLiteral("Status"), QStringLiteral("Complete")},
                        {QStringLiteral("PercentComplete"), 100}});
    else
        report(status, {{QStringLiteral("Status"), QStringLiteral("Failed")}, {QStringLiteral("Error"), rc}});
}

// The device's name for an uploaded package: where the transfer puts it and
// the install takes it from.
QByteArray stagingPath(const QString &packagePath, bool absolute)
{
    // Only the file name is kept: a package at /a/b/app.ipa goes to /PublicStaging/app.ipa, or to
    // PublicStaging/app.ipa when absolute is false.
    const QByteArray name = QFileInfo(packagePath).fileName().toUtf8();
    return (absolute ? QByteArrayLiteral("/PublicStaging/") : QByteArrayLiteral("PublicStaging/")) + name;
}

} // namespace

// -- Library objects ------------------------------------------------------------

namespace {

// Owns one idevice_t and frees it with the last owner. It is held by shared_ptr, so a Device and
// every Service started on it share it.
struct Idevice
{
    explicit Idevice(idevice_t device) : handle(device) {}
    ~Idevice() { idevice_free(handle); }
    Idevice(const Idevice &) = delete;
    Idevice &operator=(const Idevice &) = delete;
    idevice_t handle;
};

} // namespace

struct ImobiledeviceBackend::Device
{
    DeviceHandle handle = 0;
    QByteArray udid;
    std::mutex mutex; // one lockdown conversation at a time
    std::shared_ptr<Idevice> idevice;
    lockdownd_client_t lockdown = nullptr;
    // The lockdown connection holds a session (the handshake opened it).
    bool inSession = false;
    // The phone refused the record usbmuxd holds (it forgot this computer):
    // pairing offers a new one.
    bool recordRefused = false;
    // Written by deviceCopyValue and read by lastValueError without the device mutex, hence
    // atomic.
    std::atomic<int> lastValueError{0};

    // Dropping the last shared_ptr closes lockdown and lets go of this device's reference to the
    // idevice.
    ~Device() { disconnect(); }

    // Ends the session too: the library stops it before it lets go.
    void closeLockdown()
    {
        if (lockdown)
            lockdownd_client_free(lockdown);
        // inSession is cleared too, so every session check sees the connection as gone.
        lockdown = nullptr;
        inSession = false;
    }

    void disconnect()
    {
        closeLockdown();
        // Services hold their own references to the idevice, so it can outlive this reset.
        idevice.reset();
    }

    // Asks usbmuxd on every call, so a record saved meanwhile is seen at once; recordRefused
    // overrides it once the phone has rejected the host id.
    bool holdsRecord() const { return !recordRefused && pairRecordHostId(udid).has_value(); }
};

struct ImobiledeviceBackend::Service
{
    DeviceHandle device = 0;
    std::shared_ptr<Idevice> idevice; // outlives the lockdown connection that started the service
    lockdownd_service_descriptor_t descriptor = nullptr;
    house_arrest_client_t houseArrest = nullptr; // owns the connection an app container's AFC runs on

    // A phone's service port takes one connection, so a started service has
    // one client, of the kind its first use asks for.
    std::mutex mutex; // guards making the clients below
    // At most one of raw, proxy and afc is made per service: each maker refuses while another is
    // set.
    service_client_t raw = nullptr;
    instproxy_client_t proxy = nullptr;
    afc_client_t afc = nullptr;
    // What the library's status threads report into; freed after the proxy
    // client, which joins them.
    std::vector<std::shared_ptr<void>> proxyRuns;

    // The file client goes first: a container's runs on the house-arrest
    // connection.
    ~Service()
    {
        if (afc)
            afc_client_free(afc);
        if (raw)
            service_client_free(raw);
        if (proxy)
            instproxy_client_free(proxy);
        if (houseArrest)
            house_arrest_client_free(houseArrest);
        if (descriptor)
            lockdownd_service_descriptor_free(descriptor);
    }
};

// A file connection as the layer above numbers it: the service's one client.
struct ImobiledeviceBackend::AfcLink
{
    DeviceHandle device = 0;
    std::shared_ptr<Service> service;
    afc_client_t afc = nullptr; // owned by the service
};

struct ImobiledeviceBackend::Listing
{
    AfcConnection connection = 0;
    DeviceHandle device = 0;
    // Whether entries alternate keys and values (file info) or hold names (directory); each read
    // checks it, so one kind is never read as the other.
    bool keyValues = false;
    QList<QByteArray> entries; // names, or keys and values alternating
    // Index of the next entry to hand out: reads move it on by 1 for names, by 2 for pairs.
    qsizetype next = 0;
};

// -- Construction ---------------------------------------------------------------------

namespace {

// libimobiledevice and OpenSSL write to the phone's socket with plain
// send()/write(): a phone pulled out between two writes would raise SIGPIPE
// and end the whole application. Ignored, the write fails with EPIPE and the
// call reports the phone gone, as every other lost connection.
void ignoreBrokenPipes()
{
    // Set once per process, however many backends are made.
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

} // namespace

// The queue is owned through shared_ptr; onLibraryEvent reaches it through the raw pointer handed
// to the library at subscription.
ImobiledeviceBackend::ImobiledeviceBackend() : m_queue(std::make_shared<imd::EventQueue>())
{
    ignoreBrokenPipes();
}

ImobiledeviceBackend::~ImobiledeviceBackend()
{
    // Unsubscribing first ends the library's and the delivery thread, so neither touches the
    // tables torn down below.
    notificationUnsubscribe();
    std::map<AfcFileRef, std::pair<AfcConnection, uint64_t>> files;
    std::map<quint64, std::shared_ptr<Listing>> listings;
    std::map<AfcConnection, std::shared_ptr<AfcLink>> links;
    std::map<ServiceSocket, std::shared_ptr<Service>> services;
    std::map<DeviceHandle, std::shared_ptr<Device>> devices;
    {
        std::lock_guard lock(m_mutex);
        // The tables are moved out under the lock and destroyed after it, so the library calls
        // made while freeing run without m_mutex held.
        files.swap(m_files);
        listings.swap(m_listings);
        links.swap(m_afcLinks);
        services.swap(m_services);
        devices.swap(m_devices);
    }
    // Open files end with their client; clients before the services they run on.
    links.clear();
    services.clear();
    devices.clear();
}

std::shared_ptr<DeviceBackend> makeImobiledeviceBackend()
{
    return std::make_shared<ImobiledeviceBackend>();
}

// -- Notifications ------------------------------------------------------------------------

int ImobiledeviceBackend::notificationSubscribe(DeviceEventCallback callback)
{
    // An empty callback is refused.
    if (!callback)
        return kBackendInvalidArgument;
    std::lock_guard subscribeLock(m_subscribeMutex);
    // A second subscription from the same backend is refused.
    if (m_subscribed)
        return kBackendInvalidArgument;
    // exchange sets the flag and tells whether another backend held it, in one step.
    if (s_librarySubscribed.exchange(true))
        return kBackendUnsupported; // another backend of this process holds the library's subscription

    {
        std::lock_guard lock(m_queue->mutex);
        // Events left from an earlier subscription are dropped.
        m_queue->events.clear();
        m_queue->stop = false;
    }
    m_callback = std::move(callback);
    // The delivery thread starts before the library subscription, so an event never waits without
    // a reader.
    m_eventThread = std::thread([this] { deliverEvents(); });

    const idevice_error_t error = idevice_event_subscribe(onLibraryEvent, m_queue.get());
    if (error != IDEVICE_E_SUCCESS) {
        stopDelivery();
        m_callback = {};
        s_librarySubscribed = false;
        return error;
    }
    m_subscribed = true;
    return kBackendOk;
}

int ImobiledeviceBackend::notificationUnsubscribe()
{
    if (std::this_thread::get_id() == m_deliveryThread.load())
        return kBackendInvalidArgument; // from inside a callback: it would wait for itself
    std::lock_guard subscribeLock(m_subscribeMutex);
    if (!m_subscribed)
        return kBackendOk;
    // Returns once the library's thread is gone, so nothing is queued after it.
    const idevice_error_t error = idevice_event_unsubscribe();
    s_librarySubscribed = false;
    m_subscribed = false;
    stopDelivery();
    m_callback = {};
    // Without a subscription no removal would ever come for these; a new
    // subscription reports the attached phones again under new handles.
    std::map<DeviceHandle, std::shared_ptr<Device>> forgotten;
    {
        std::lock_guard lock(m_mutex);
        // The devices are dropped when forgotten goes out of scope, after m_mutex is released.
        forgotten.swap(m_devices);
    }
    return error == IDEVICE_E_SUCCESS ? int(kBackendOk) : int(error);
}

void ImobiledeviceBackend::stopDelivery()
{
    {
        std::lock_guard lock(m_queue->mutex);
        // Queued events are thrown away, not delivered.
        m_queue->stop = true;
        m_queue->events.clear();
    }
    m_queue->wake.notify_all();
    // The delivery thread sees stop and returns. This join is why an unsubscribe from inside a
    // callback is refused.
    if (m_eventThread.joinable())
        m_eventThread.join();
    // Cleared, so a later thread with a reused id is not taken for the delivery thread.
    m_deliveryThread = std::thread::id();
}

void ImobiledeviceBackend::deliverEvents()
{
    // Recorded so notificationUnsubscribe can tell a call from inside the callback.
    m_deliveryThread = std::this_thread::get_id();
    for (;;) {
        imd::RawEvent raw;
        {
            std::unique_lock lock(m_queue->mutex);
            // stop wins over events still queued.
            m_queue->wake.wait(lock, [this] { return m_queue->stop || !m_queue->events.empty(); });
            if (m_queue->stop)
                return;
            raw = std::move(m_queue->events.front());
            m_queue->events.pop_front();
        }

        DeviceEvent event;
        event.udid = QString::fromUtf8(raw.udid);
        std::shared_ptr<Device> departed; // its connection is freed outside the table lock
        {
            std::lock_guard lock(m_mutex);
            // Devices are matched by UDID, since the library's events carry no handle.
            const auto attached = std::find_if(m_devices.begin(), m_devices.end(),
                                               [&](const auto &entry) { return entry.second->udid == raw.udid; });
            if (raw.event == IDEVICE_DEVICE_ADD) {
                // A repeated arrival for an attached phone is ignored, which keeps one handle per
                // UDID.
                if (attached != m_devices.end())
                    continue;
                auto device = std::make_shared<Device>();
                // Handles only grow, so a phone that leaves and comes back gets a new one: with
                // the counter at 4 the arrival gets 5, and the same phone returning after its
                // removal gets 6.
                device->handle = ++m_lastDevice;
                device->udid = raw.udid;
                m_devices.emplace(device->handle, device);
                event.message = DeviceMessage::Arrived;
                event.device = device->handle;
            } else if (raw.event == IDEVICE_DEVICE_PAIRED) {
                // A pairing or removal for an unknown UDID is dropped.
                if (attached == m_devices.end())
                    continue;
                event.message = DeviceMessage::Paired;
                event.device = attached->first;
            } else {
                if (attached == m_devices.end())
                    continue;
                event.message = DeviceMessage::Left;
                event.device = attached->first;
                // The device's connection ends once no running call holds it.
                departed = std::move(attached->second);
                m_devices.erase(attached);
            }
        }
        // The callback runs on this thread with no lock held; a departed device is freed after it,
        // at the end of the iteration.
        m_callback(event);
    }
}

// -- Tables ------------------------------------------------------------------------------------

std::shared_ptr<ImobiledeviceBackend::Device> ImobiledeviceBackend::findDevice(DeviceHandle device) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_devices.find(device);
    return it == m_devices.end() ? nullptr : it->second;
}

bool ImobiledeviceBackend::isAttached(DeviceHandle device) const
{
    std::lock_guard lock(m_mutex);
    return m_devices.count(device) != 0;
}

// Registers a phone without any event, the way the helper takes the one UDID it was started for.
DeviceHandle ImobiledeviceBackend::adoptDevice(const QByteArray &udid)
{
    auto device = std::make_shared<Device>();
    device->udid = udid;
    std::lock_guard lock(m_mutex);
    device->handle = ++m_lastDevice;
    m_devices.emplace(device->handle, device);
    return device->handle;
}

QByteArray ImobiledeviceBackend::udidOf(DeviceHandle device) const
{
    const auto found = findDevice(device);
    // An unknown handle gives an empty UDID.
    return found ? found->udid : QByteArray();
}

int ImobiledeviceBackend::findService(ServiceSocket socket, std::shared_ptr<Service> *service) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_services.find(socket);
    if (it == m_services.end())
        return kBackendInvalidArgument;
    // A service whose phone has left gives NoDevice, and its client is not handed out.
    if (m_devices.count(it->second->device) == 0)
        return kBackendNoDevice;
    *service = it->second;
    return kBackendOk;
}

int ImobiledeviceBackend::findAfc(AfcConnection connection, std::shared_ptr<AfcLink> *link) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_afcLinks.find(connection);
    if (it == m_afcLinks.end())
        return kBackendInvalidArgument;
    if (m_devices.count(it->second->device) == 0)
        return kBackendNoDevice;
    *link = it->second;
    return kBackendOk;
}

// The file must belong to the connection given; a file handle paired with another connection is
// refused.
int ImobiledeviceBackend::findFile(AfcConnection connection, AfcFileRef file, std::shared_ptr<AfcLink> *link,
                                   uint64_t *handle) const
{
    const int rc = findAfc(connection, link);
    if (rc != kBackendOk)
        return rc;
    // m_mutex is taken again after findAfc released it; the link is already held by then.
    std::lock_guard lock(m_mutex);
    const auto it = m_files.find(file);
    if (it == m_files.end() || it->second.first != connection)
        return kBackendInvalidArgument;
    *handle = it->second.second;
    return kBackendOk;
}

int ImobiledeviceBackend::addService(std::shared_ptr<Service> service, ServiceSocket *socket)
{
    std::lock_guard lock(m_mutex);
    // The device is checked under the same lock as the insert, so a phone that left during the
    // start gets no socket.
    if (m_devices.count(service->device) == 0)
        return kBackendNoDevice;
    *socket = ++m_lastSocket;
    m_services.emplace(*socket, std::move(service));
    return kBackendOk;
}

// Any failure after the phone has left becomes NoDevice, the cause the caller can act on; success
// passes through unchanged.
int ImobiledeviceBackend::orGone(DeviceHandle device, int rc) const
{
    return rc != kBackendOk && !isAttached(device) ? int(kBackendNoDevice) : rc;
}

int ImobiledeviceBackend::pairRecordsMade() const
{
    std::lock_guard lock(m_mutex);
    return m_pairRecordsMade;
}

// Turns the codes built by the mapping functions back into words. Lockdown codes run from
// kLockdownCodeBase down to kLockdownCodeBase plus LOCKDOWN_E_UNKNOWN_ERROR; AFC codes are the 255
// values below kAfcCodeBase; installation-proxy codes are the 512 values from kInstproxyCodeBase
// down. Anything else gives an empty string.
QString ImobiledeviceBackend::errorText(int code) const
{
    if (code <= kLockdownCodeBase && code >= kLockdownCodeBase + int(LOCKDOWN_E_UNKNOWN_ERROR)) {
        const char *words = lockdownd_strerror(lockdownd_error_t(code - kLockdownCodeBase));
        return QStringLiteral("lockdown: %1").arg(QString::fromUtf8(words ? words : "unknown error"));
    }
    if (code < kAfcCodeBase && code > kAfcCodeBase - 0x100)
        return QStringLiteral("file service error %1").arg(kAfcCodeBase - code);
    if (code <= kInstproxyCodeBase && code > kInstproxyCodeBase - 0x200)
        return QStringLiteral("installation proxy error %1").arg(code - kInstproxyCodeBase);
    return {};
}

// -- Connection, pairing, session ------------------------------------------------------------

int ImobiledeviceBackend::deviceConnect(DeviceHandle device)
{
    const auto found = findDevice(device);
    if (!found)
        return kBackendNoDevice;
    std::lock_guard lock(found->mutex);
    // Reconnecting starts from scratch: the earlier lockdown connection and idevice are released
    // first.
    found->disconnect();

    idevice_t handle = nullptr;
    // USB lookup only, matching the USB-only filter on device events.
    const idevice_error_t error = idevice_new_with_options(&handle, found->udid.constData(), IDEVICE_LOOKUP_USBMUX);
    if (error != IDEVICE_E_SUCCESS || !handle)
        return orGone(device, error ? ideviceCode(error) : int(kBackendIoError));
    auto idevice = std::make_shared<Idevice>(handle);

    lockdownd_client_t client = nullptr;
    if (found->holdsRecord()) {
        // As the library's tools do: the handshake learns the phone's version
        // (which decides the TLS it speaks) and opens the session with the
        // record usbmuxd holds.
        const lockdownd_error_t handshake = lockdownd_client_new_with_handshake(handle, &client, kLabel);
        if (handshake == LOCKDOWN_E_SUCCESS && client) {
            found->idevice = std::move(idevice);
            found->lockdown = client;
            found->inSession = true;
            return kBackendOk;
        }
        // Any other handshake failure is returned as it is; only an unknown host id falls through
        // to the plain connection below.
        if (handshake != LOCKDOWN_E_INVALID_HOST_ID)
            return orGone(device, handshake ? lockdownCode(handshake) : int(kBackendSessionFailed));
        // The phone no longer knows this computer: it has to be asked again.
        found->recordRefused = true;
    }
    // A connection without a session, which is enough for public values and for pairing.
    const lockdownd_error_t plain = lockdownd_client_new(handle, &client, kLabel);
    if (plain != LOCKDOWN_E_SUCCESS || !client)
        return orGone(device, plain ? lockdownCode(plain) : int(kBackendIoError));
    found->idevice = std::move(idevice);
    found->lockdown = client;
    // inSession stays false, which deviceValidatePairing and startLockdownService check.
    return kBackendOk;
}

int ImobiledeviceBackend::withLockdown(DeviceHandle device, const std::function<int(Device &)> &call)
{
    const auto found = findDevice(device);
    if (!found)
        return kBackendNoDevice;
    std::lock_guard lock(found->mutex);
    if (!found->idevice)
        return kBackendNotConnected;
    // The device mutex is held for the whole call, so lockdown conversations with one phone never
    // overlap.
    return orGone(device, call(*found));
}

int ImobiledeviceBackend::deviceDisconnect(DeviceHandle device)
{
    const auto found = findDevice(device);
    if (!found)
        return kBackendNoDevice;
    std::lock_guard lock(found->mutex);
    if (!found->idevice)
        return kBackendNotConnected;
    found->disconnect();
    return kBackendOk;
}

// Asks nothing of the phone: ValidatePair is gone from current phones (the
// handshake still sends it to those older than iOS 7), and the session the
// handshake opened is the proof of a pairing.
int ImobiledeviceBackend::deviceValidatePairing(DeviceHandle device)
{
    return withLockdown(device, [](Device &found) -> int {
        return found.inSession ? int(kBackendOk) : int(kBackendPairingFailed);
    });
}

// A record made for a UDID stays in m_offeredRecords and is offered at every attempt until pairing
// succeeds, so the phone sees the same host each time.
int ImobiledeviceBackend::offeredRecord(Device &device, std::shared_ptr<imd::PairRecord> *record)
{
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_offeredRecords.find(device.udid);
        if (it != m_offeredRecords.end()) {
            *record = it->second;
            return kBackendOk;
        }
    }
    // Asked over the current lockdown connection, outside a session.
    const QByteArray publicKey = publicValue(device.lockdown, "DevicePublicKey");
    if (publicKey.isEmpty())
        return kBackendPairingFailed;
    char *buid = nullptr;
    // usbmuxd's system BUID goes into the record.
    const int rc = usbmuxd_read_buid(&buid);
    const QByteArray systemBuid = rc == 0 && buid ? QByteArray(buid) : QByteArray();
    std::free(buid);
    if (systemBuid.isEmpty())
        return kBackendPairingFailed;
    QString why;
    std::optional<imd::PairRecord> made = imd::makePairRecord(publicKey, systemBuid, &why);
    if (!made)
        return kBackendPairingFailed;
    auto shared = std::make_shared<imd::PairRecord>(std::move(*made));
    std::lock_guard lock(m_mutex);
    // Counted for pairRecordsMade.
    ++m_pairRecordsMade;
    *record = m_offeredRecords.emplace(device.udid, std::move(shared)).first->second;
    return kBackendOk;
}

int ImobiledeviceBackend::devicePair(DeviceHandle device)
{
    return withLockdown(device, [&](Device &found) -> int {
        if (found.inSession || found.holdsRecord())
            return kBackendOk; // trusted already, or paired by usbmuxd meanwhile
        // A fresh connection without a session is opened for the pairing.
        found.closeLockdown();
        const lockdownd_error_t opened = lockdownd_client_new(found.idevice->handle, &found.lockdown, kLabel);
        if (opened != LOCKDOWN_E_SUCCESS || !found.lockdown) {
            // Reset on failure, so the device is left with no lockdown connection at all.
            found.lockdown = nullptr;
            return opened ? lockdownCode(opened) : int(kBackendIoError);
        }
        std::shared_ptr<imd::PairRecord> record;
        if (const int rc = offeredRecord(found, &record); rc != kBackendOk)
            return rc;
        // Read before pairing; empty when the phone gives none.
        const QByteArray wifiAddress = publicValue(found.lockdown, "WiFiAddress");

        // Offered as it is: the library's own pairing would make a new record
        // (a new computer to the phone) at every attempt.
        lockdownd_pair_record offered{record->deviceCertificate.data(), record->hostCertificate.data(),
                                      record->rootCertificate.data(), record->hostId.data(),
                                      record->systemBuid.data()};
        const imd::PlistPtr options(plist_new_dict());
        // Asks the phone for extended pairing errors.
        plist_dict_set_item(options.get(), "ExtendedPairingErrors", plist_new_bool(1));
        plist_t answer = nullptr;
        const lockdownd_error_t error = lockdownd_pair_with_options(found.lockdown, &offered, options.get(), &answer);
        const imd::PlistPtr ownedAnswer(answer);
        if (error != LOCKDOWN_E_SUCCESS)
            return lockdownCode(error);

        const QVariantMap reply = imd::toVariant(answer).toMap();
        const QByteArray data =
            imd::pairRecordData(*record, reply.value(QStringLiteral("EscrowBag")).toByteArray(), wifiAddress);
        uint32_t muxId = 0;
        // The usbmux device id; it stays 0 when the call fails.
        idevice_get_handle(found.idevice->handle, &muxId);
        // usbmuxd keeps it from now on, and tells its listeners the phone is paired.
        if (data.isEmpty()
            || usbmuxd_save_pair_record_with_device_id(found.udid.constData(), muxId, data.constData(),
                                                       uint32_t(data.size()))
                   != 0)
            return kBackendPairingFailed;
        // The phone accepted this host, so holdsRecord trusts usbmuxd's record again.
        found.recordRefused = false;
        std::lock_guard lock(m_mutex);
        // The offered record is forgotten once usbmuxd holds it.
        m_offeredRecords.erase(found.udid);
        return kBackendOk;
    });
}

int ImobiledeviceBackend::deviceIsPaired(DeviceHandle device)
{
    const auto found = findDevice(device);
    if (!found)
        return 0;
    std::lock_guard lock(found->mutex);
    // Answers 1 or 0, not a backend code; an unknown device gives 0.
    return found->inSession || found->holdsRecord() ? 1 : 0;
}

bool ImobiledeviceBackend::daemonPairs(DeviceHandle device)
{
    // Only phones over USB get a handle, and usbmuxd pairs those.
    return isAttached(device);
}

int ImobiledeviceBackend::deviceStartSession(DeviceHandle device)
{
    return withLockdown(device, [&](Device &found) -> int {
        if (found.inSession)
            return kBackendOk; // the handshake opened it
        // Without a record a handshake cannot succeed, so none is tried.
        if (!found.holdsRecord())
            return kBackendPairingFailed;
        found.closeLockdown();
        lockdownd_client_t client = nullptr;
        const lockdownd_error_t error = lockdownd_client_new_with_handshake(found.idevice->handle, &client, kLabel);
        if (error != LOCKDOWN_E_SUCCESS || !client) {
            // The phone has forgotten this host: holdsRecord returns false until a pairing
            // succeeds.
            if (error == LOCKDOWN_E_INVALID_HOST_ID)
                found.recordRefused = true;
            return error ? lockdownCode(error) : int(kBackendSessionFailed);
        }
        found.lockdown = client;
        found.inSession = true;
        return kBackendOk;
    });
}

int ImobiledeviceBackend::deviceStopSession(DeviceHandle device)
{
    return withLockdown(device, [&](Device &found) -> int {
        // Without a session, the answer is the lockdown code for no running session.
        if (!found.inSession)
            return lockdownCode(LOCKDOWN_E_NO_RUNNING_SESSION);
        // The library knows the session's id; freeing its client stops it.
        found.closeLockdown();
        return kBackendOk;
    });
}

// -- Services -------------------------------------------------------------------------------------

int ImobiledeviceBackend::startLockdownService(DeviceHandle device, const char *name,
                                               std::shared_ptr<Service> *service)
{
    return withLockdown(device, [&](Device &found) -> int {
        // Services need a session; a connection without one gives SessionFailed.
        if (!found.inSession)
            return kBackendSessionFailed;
        lockdownd_service_descriptor_t descriptor = nullptr;
        const lockdownd_error_t error = lockdownd_start_service(found.lockdown, name, &descriptor);
        if (error != LOCKDOWN_E_SUCCESS || !descriptor) {
            if (descriptor)
                lockdownd_service_descriptor_free(descriptor);
            // A success that brings no descriptor counts as ServiceFailed.
            return error ? lockdownCode(error) : kBackendServiceFailed;
        }
        auto started = std::make_shared<Service>();
        started->device = device;
        // The service shares the idevice, so it stays allocated after the device's lockdown
        // connection is closed or replaced.
        started->idevice = found.idevice;
        started->descriptor = descriptor;
        *service = std::move(started);
        return kBackendOk;
    });
}

int ImobiledeviceBackend::deviceStartService(DeviceHandle device, const QString &serviceName, ServiceSocket *socket)
{
    if (!socket)
        return kBackendInvalidArgument;
    *socket = 0;
    if (serviceName.isEmpty())
        return kBackendInvalidArgument;
    std::shared_ptr<Service> service;
    // The service name goes to the library as UTF-8.
    const int rc = startLockdownService(device, serviceName.toUtf8().constData(), &service);
    if (rc != kBackendOk)
        return rc;
    // Registered only here; a service that never gets a socket is freed on return, with its
    // descriptor.
    return addService(std::move(service), socket);
}

int ImobiledeviceBackend::deviceStartHouseArrestService(DeviceHandle device, const QString &bundleId,
                                                        ServiceSocket *socket, QVariantMap *refusal)
{
    // Differs from the documents variant only in the command it sends.
    return startHouseArrest(device, bundleId, "VendContainer", socket, refusal);
}

int ImobiledeviceBackend::deviceStartHouseArrestDocuments(DeviceHandle device, const QString &bundleId,
                                                          ServiceSocket *socket, QVariantMap *refusal)
{
    return startHouseArrest(device, bundleId, "VendDocuments", socket, refusal);
}

int ImobiledeviceBackend::startHouseArrest(DeviceHandle device, const QString &bundleId, const char *command,
                                           ServiceSocket *socket, QVariantMap *refusal)
{
    // Cleared at the start, so a stale map never goes back.
    if (refusal)
        refusal->clear();
    if (!socket)
        return kBackendInvalidArgument;
    *socket = 0;
    if (bundleId.isEmpty())
        return kBackendInvalidArgument;
    std::shared_ptr<Service> service;
    int rc = startLockdownService(device, kHouseArrestService, &service);
    if (rc != kBackendOk)
        return rc;

    house_arrest_client_t client = nullptr;
    // Made on the service's connection; from then on that connection belongs to house arrest, and
    // serviceSend and serviceReceive refuse the service.
    house_arrest_error_t error = house_arrest_client_new(service->idevice->handle, service->descriptor, &client);
    if (error != HOUSE_ARREST_E_SUCCESS || !client)
        return orGone(device, error ? houseArrestCode(error) : int(kBackendServiceFailed));
    // Stored before the command is sent, so the service's destructor frees it however the steps
    // below end.
    service->houseArrest = client;

    error = house_arrest_send_command(client, command, bundleId.toUtf8().constData());
    if (error != HOUSE_ARREST_E_SUCCESS)
        return orGone(device, houseArrestCode(error));
    plist_t answer = nullptr;
    error = house_arrest_get_result(client, &answer);
    const imd::PlistPtr ownedAnswer(answer);
    if (error != HOUSE_ARREST_E_SUCCESS)
        return orGone(device, houseArrestCode(error));
    const QVariantMap result = imd::toVariant(answer).toMap();
    if (result.contains(QStringLiteral("Error"))) {
        // "InstallationLookupFailed": no such app, or an App Store app's
        // container. Only the phone's texts go up, bounded.
        if (refusal) {
            for (const char *key : {"Error", "ErrorDescription"}) {
                const QVariant value = result.value(QLatin1String(key));
                // Only string values are kept, each cut to 4096 characters.
                if (value.metaType().id() == QMetaType::QString)
                    refusal->insert(QLatin1String(key), value.toString().left(kMaxRefusalChars));
            }
        }
        return kBackendNotFound;
    }
    // Without an Error, anything but Status Complete is a service failure.
    if (result.value(QStringLiteral("Status")).toString() != QStringLiteral("Complete"))
        return kBackendServiceFailed;
    return addService(std::move(service), socket);
}

void ImobiledeviceBackend::serviceClose(ServiceSocket socket)
{
    std::shared_ptr<Service> closed;
    std::lock_guard lock(m_mutex);
    const auto it = m_services.find(socket);
    if (it == m_services.end())
        return;
    closed = std::move(it->second); // freed after the lock is released
    m_services.erase(it);
}

namespace {

// The service's connection as raw bytes; a service already used as a file
// service or installation proxy has no second connection to give.
int rawClient(service_client_t *raw, bool otherUse, idevice_t device, lockdownd_service_descriptor_t descriptor,
              service_client_t *client)
{
    // Made on first use, then reused by every send and receive on the service.
    if (!*raw) {
        if (otherUse)
            return kBackendUnsupported;
        const service_error_t error = service_client_new(device, descriptor, raw);
        if (error != SERVICE_E_SUCCESS || !*raw) {
            *raw = nullptr;
            return error ? serviceCode(error) : kBackendIoError;
        }
    }
    *client = *raw;
    return kBackendOk;
}

} // namespace

qint64 ImobiledeviceBackend::serviceSend(ServiceSocket socket, const char *data, qint64 size)
{
    std::shared_ptr<Service> service;
    const int rc = findService(socket, &service);
    if (rc != kBackendOk)
        return rc;
    // A negative size, or no data for a positive size, is refused.
    if (size < 0 || (size > 0 && !data))
        return kBackendInvalidArgument;
    if (service->houseArrest)
        return kBackendUnsupported; // a container's connection belongs to its file service
    // Zero bytes return 0 without making a client.
    if (size == 0)
        return 0;
    service_client_t client = nullptr;
    {
        // Only the making of the client is guarded; the send itself runs without the service
        // mutex.
        std::lock_guard lock(service->mutex);
        const int made = rawClient(&service->raw, service->proxy || service->afc, service->idevice->handle,
                                   service->descriptor, &client);
        if (made != kBackendOk)
            return orGone(service->device, made);
    }
    uint32_t sent = 0;
    const service_error_t error =
        service_send(client, data, static_cast<uint32_t>(std::min(size, kMaxServiceChunk)), &sent);
    // Bytes that went out are reported even when an error came with them.
    if (sent > 0)
        return sent;
    // Nothing sent, and no error, gives 0.
    return error == SERVICE_E_SUCCESS ? 0 : orGone(service->device, serviceCode(error));
}

qint64 ImobiledeviceBackend::serviceReceive(ServiceSocket socket, char *buffer, qint64 size, int timeoutMs)
{
    std::shared_ptr<Service> service;
    const int rc = findService(socket, &service);
    if (rc != kBackendOk)
        return rc;
    if (size < 0 || (size > 0 && !buffer))
        return kBackendInvalidArgument;
    if (service->houseArrest)
        return kBackendUnsupported;
    if (size == 0)
        return 0;
    service_client_t client = nullptr;
    {
        std::lock_guard lock(service->mutex);
        const int made = rawClient(&service->raw, service->proxy || service->afc, service->idevice->handle,
                                   service->descriptor, &client);
        if (made != kBackendOk)
            return orGone(service->device, made);
    }
    // A zero timeout would make the library wait without end.
    const unsigned int timeout = static_cast<unsigned int>(std::max(timeoutMs, 1));
    uint32_t received = 0;
    const service_error_t error = service_receive_with_timeout(
        client, buffer, static_cast<uint32_t>(std::min(size, kMaxServiceChunk)), &received, timeout);
    // Bytes that arrived are returned even when an error came with them.
    if (received > 0)
        return received;
    return error == SERVICE_E_SUCCESS ? 0 : orGone(service->device, serviceCode(error));
}

int ImobiledeviceBackend::serviceAfc(const std::shared_ptr<Service> &service, void **afc)
{
    std::lock_guard lock(service->mutex);
    if (!service->afc) {
        // A service already in use raw or as installation proxy cannot also serve files.
        if (service->raw || service->proxy)
            return kBackendUnsupported;
        afc_client_t client = nullptr;
        // A house-arrest service gets its file client over the house-arrest connection; any other
        // connects from the descriptor.
        const afc_error_t error = service->houseArrest
                                      ? afc_client_new_from_house_arrest_client(service->houseArrest, &client)
                                      : afc_client_new(service->idevice->handle, service->descriptor, &client);
        if (error != AFC_E_SUCCESS || !client)
            return orGone(service->device, error ? afcCode(error) : int(kBackendServiceFailed));
        service->afc = client;
    }
    *afc = service->afc;
    return kBackendOk;
}

// -- Apps ------------------------------------------------------------------------------------------

int ImobiledeviceBackend::deviceLookupApplications(DeviceHandle device, const QVariantMap &options,
                                                   QVariantMap *result)
{
    if (!result)
        return kBackendInvalidArgument;
    result->clear();
    std::shared_ptr<Service> service;
    // Each lookup starts its own installation-proxy service, which is freed on return and never
    // gets a socket.
    const int rc = startLockdownService(device, kInstallationProxyService, &service);
    if (rc != kBackendOk)
        return rc;
    instproxy_client_t client = nullptr;
    instproxy_error_t error = instproxy_client_new(service->idevice->handle, service->descriptor, &client);
    if (error != INSTPROXY_E_SUCCESS || !client)
        return orGone(device, error ? instproxyCode(error) : int(kBackendServiceFailed));

    // The answer is keyed by bundle id, so the id has to come back whatever
    // the caller asked for.
    QVariantMap browseOptions = options;
    const QString bundleIdKey = QStringLiteral("CFBundleIdentifier");
    const QString attributesKey = QStringLiteral("ReturnAttributes");
    if (browseOptions.contains(attributesKey)) {
        QVariantList attributes = browseOptions.value(attributesKey).toList();
        if (!attributes.contains(QVariant(bundleIdKey)))
            attributes.append(bundleIdKey);
        browseOptions.insert(attributesKey, attributes);
    }
    const imd::PlistPtr plistOptions = imd::fromVariant(browseOptions);
    plist_t answer = nullptr;
    error = instproxy_browse(client, plistOptions.get(), &answer);
    // Freed right after browsing, before the answer is looked at.
    instproxy_client_free(client);
    const imd::PlistPtr ownedAnswer(answer);
    if (error != INSTPROXY_E_SUCCESS)
        return orGone(device, instproxyCode(error));

    const QVariantList apps = imd::toVariant(answer).toList();
    // Apps without a bundle id are skipped; for a repeated id the last entry wins.
    for (const QVariant &app : apps) {
        const QVariantMap attributes = app.toMap();
        const QString bundleId = attributes.value(bundleIdKey).toString();
        if (!bundleId.isEmpty())
            result->insert(bundleId, attributes);
    }
    return kBackendOk;
}

int ImobiledeviceBackend::deviceTransferApplication(ServiceSocket afcSocket, const QString &packagePath,
                                                    const StatusCallback &status)
{
    std::shared_ptr<Service> service;
    int rc = findService(afcSocket, &service);
    if (rc != kBackendOk)
        return rc;
    // Transfers need a plain file service, not an app container.
    if (service->houseArrest)
        return kBackendInvalidArgument;
    const QFileInfo info(packagePath);
    // A package that is a directory is refused.
    if (info.isDir())
        return kBackendUnsupported;
    QFile package(packagePath);
    if (!info.isFile() || !package.open(QIODevice::ReadOnly))
        return kBackendNotFound;

    // The file connection the caller opened on this service, or one made
    // now: the phone's port takes one connection.
    void *client = nullptr;
    rc = serviceAfc(service, &client);
    if (rc != kBackendOk)
        return rc;
    auto *afc = static_cast<afc_client_t>(client);

    afc_make_directory(afc, "/PublicStaging"); // usually there already
    uint64_t remote = 0;
    // Opened write-only, which creates the staging file or truncates an existing one.
    afc_error_t error = afc_file_open(afc, stagingPath(packagePath, true).constData(), AFC_FOPEN_WRONLY, &remote);
    if (error != AFC_E_SUCCESS)
        return orGone(service->device, afcCode(error));

    const qint64 total = package.size();
    qint64 copied = 0;
    int lastPercent = -1;
    // One 1 MiB buffer is reused for every piece.
    QByteArray piece(kTransferPiece, Qt::Uninitialized);
    rc = kBackendOk;
    while (rc == kBackendOk) {
        const qint64 got = package.read(piece.data(), kTransferPiece);
        // A read error ends the copy with IoError; the end of the file ends it with Ok.
        if (got < 0)
            rc = kBackendIoError;
        if (got <= 0)
            break;
        qint64 offset = 0;
        while (offset < got) {
            uint32_t written = 0;
            // Written again until the whole piece is through, since one write may take less.
            error = afc_file_write(afc, remote, piece.constData() + offset, static_cast<uint32_t>(got - offset),
                                   &written);
            // A count of 0, or one above what was asked, is an I/O error.
            if (error != AFC_E_SUCCESS || written == 0 || written > uint32_t(got - offset)) {
                rc = error != AFC_E_SUCCESS ? afcCode(error) : kBackendIoError;
                break;
            }
            offset += written;
        }
        copied += offset;
        // With a 3 MiB package the pieces give 33, 66 and 100 percent; a percent already reported
        // is not sent again, and a total of 0 avoids a division by zero.
        const int percent = total > 0 ? static_cast<int>(copied * 100 / total) : 100;
        if (rc == kBackendOk && percent != lastPercent) {
            lastPercent = percent;
            report(status, {{QStringLiteral("Status"), QStringLiteral("CopyingFile")},
                            {QStringLiteral("Path"), QString::fromUtf8(stagingPath(packagePath, true))},
                            {QStringLiteral("PercentComplete"), percent}});
        }
    }
    // Closed in every case; a close error counts only when the copy itself succeeded.
    const afc_error_t closeError = afc_file_close(afc, remote);
    if (rc == kBackendOk && closeError != AFC_E_SUCCESS)
        rc = afcCode(closeError);
    rc = orGone(service->device, rc);
    // Every transfer ends with a final Complete or Failed status.
    reportOutcome(status, rc);
    return rc;
}

namespace {

// An installation-proxy command in progress: the library runs every command
// but the lookups on a thread of its own and returns at once, so its
// statuses come here and the caller waits for the last.
struct ProxyRun
{
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<QVariantMap> statuses;
    bool finished = false;
    // The code of the error status that ended the run; it stays Ok when the run ends with
    // Complete.
    int outcome = kBackendOk;
};

// A phone sends a status at least every few seconds while it works.
constexpr auto kProxyQuietLimit = std::chrono::minutes(5);
constexpr auto kProxyPoll = std::chrono::milliseconds(250);
constexpr auto kProxyBusyLimit = std::chrono::seconds(5);

// Runs on the library's thread, once for each status.
void onProxyStatus(plist_t, plist_t status, void *userData)
{
    auto *run = static_cast<ProxyRun *>(userData);
    char *errorName = nullptr;
    char *errorDescription = nullptr;
    uint64_t errorCode = 0;
    // An error status ends the run with that error's code.
    const instproxy_error_t error = instproxy_status_get_error(status, &errorName, &errorDescription, &errorCode);
    std::free(errorName);
    std::free(errorDescription);
    char *name = nullptr;
    instproxy_status_get_name(status, &name);
    const bool complete = name && std::strcmp(name, "Complete") == 0;
    std::free(name);
    {
        std::lock_guard lock(run->mutex);
        // Every status is queued whole for the waiting caller.
        run->statuses.push_back(imd::toVariant(status).toMap());
        if (error != INSTPROXY_E_SUCCESS) {
            run->finished = true;
            run->outcome = instproxyCode(error);
        } else if (complete) {
            run->finished = true;
        }
    }
    run->changed.notify_all();
}

} // namespace

int ImobiledeviceBackend::runProxyCommand(ServiceSocket proxySocket, const StatusCallback &status,
                                          const std::function<int(void *client, ProxyStatus callback, void *run)> &command)
{
    std::shared_ptr<Service> service;
    const int rc = findService(proxySocket, &service);
    if (rc != kBackendOk)
        return rc;
    if (service->houseArrest)
        return kBackendInvalidArgument;
    instproxy_client_t client = nullptr;
    auto run = std::make_shared<ProxyRun>();
    {
        std::lock_guard lock(service->mutex);
        // The proxy client is made once per service, and later commands on it reuse it.
        if (!service->proxy) {
            if (service->raw || service->afc)
                return kBackendUnsupported; // the service's one connection is in other use
            const instproxy_error_t error =
                instproxy_client_new(service->idevice->handle, service->descriptor, &service->proxy);
            if (error != INSTPROXY_E_SUCCESS || !service->proxy) {
                service->proxy = nullptr;
                return orGone(service->device, error ? instproxyCode(error) : int(kBackendServiceFailed));
            }
        }
        client = service->proxy;
        // Kept by the service until its client (which joins the library's
        // thread) is gone, however the wait below ends.
        service->proxyRuns.push_back(run);
    }
    // The library's thread of the command before ends just after its last
    // status; until then the client refuses a new command.
    const int inProgress = instproxyCode(INSTPROXY_E_OP_IN_PROGRESS);
    // Retried every 2 ms, for up to 5 s, while the previous command's thread still holds the
    // client.
    const auto busyUntil = std::chrono::steady_clock::now() + kProxyBusyLimit;
    int outcome = command(client, &onProxyStatus, run.get());
    while (outcome == inProgress && std::chrono::steady_clock::now() < busyUntil) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        outcome = command(client, &onProxyStatus, run.get());
    }
    // The command returned at once; its outcome comes from the statuses.
    if (outcome == kBackendOk) {
        auto lastNews = std::chrono::steady_clock::now();
        for (;;) {
            std::deque<QVariantMap> news;
            bool finished = false;
            {
                std::unique_lock lock(run->mutex);
                // Wakes at least every 250 ms, so the device and the quiet limit are checked even
                // when the phone says nothing.
                run->changed.wait_for(lock, kProxyPoll, [&] { return run->finished || !run->statuses.empty(); });
                news.swap(run->statuses);
                finished = run->finished;
                outcome = run->outcome;
            }
            // Statuses reach the caller on its own thread.
            for (const QVariantMap &dictionary : news)
                report(status, dictionary);
            if (finished)
                break;
            const auto now = std::chrono::steady_clock::now();
            if (!news.empty())
                lastNews = now;
            // A phone that left ends the wait with NoDevice.
            if (!isAttached(service->device)) {
                outcome = kBackendNoDevice;
                break;
            }
            // Five minutes without any status end the wait with Timeout; the run stays with the
            // service until its client is freed.
            if (now - lastNews > kProxyQuietLimit) {
                outcome = kBackendTimeout;
                break;
            }
        }
    }
    outcome = orGone(service->device, outcome);
    // A successful run has already passed on the phone's Complete status, so only a failure gets a
    // Failed status made here.
    if (outcome != kBackendOk)
        reportOutcome(status, outcome);
    return outcome;
}

int ImobiledeviceBackend::deviceInstallApplication(ServiceSocket proxySocket, const QString &packagePath,
                                                   const QVariantMap &options, const StatusCallback &status)
{
    // A path with no file name has no staging name.
    if (QFileInfo(packagePath).fileName().isEmpty())
        return kBackendInvalidArgument;
    // The staging name the transfer wrote, without the leading slash.
    const QByteArray path = stagingPath(packagePath, false);
    const imd::PlistPtr plistOptions = imd::fromVariant(options);
    // The lambda captures by reference; it runs only inside runProxyCommand, while these locals
    // still live.
    return runProxyCommand(proxySocket, status, [&](void *client, ProxyStatus callback, void *run) {
        return instproxyCode(instproxy_install(static_cast<instproxy_client_t>(client), path.constData(),
                                               plistOptions.get(), callback, run));
    });
}

int ImobiledeviceBackend::deviceUninstallApplication(ServiceSocket proxySocket, const QString &bundleId,
                                                     const StatusCallback &status)
{
    if (bundleId.isEmpty())
        return kBackendInvalidArgument;
    const QByteArray id = bundleId.toUtf8();
    return runProxyCommand(proxySocket, status, [&](void *client, ProxyStatus callback, void *run) {
        return instproxyCode(
            instproxy_uninstall(static_cast<instproxy_client_t>(client), id.constData(), nullptr, callback, run));
    });
}

int ImobiledeviceBackend::deviceArchiveApplication(ServiceSocket proxySocket, const QString &bundleId,
                                                   const QVariantMap &options, const StatusCallback &status)
{
    if (bundleId.isEmpty())
        return kBackendInvalidArgument;
    const QByteArray id = bundleId.toUtf8();
    // Empty options are sent as no options at all.
    const imd::PlistPtr plistOptions = options.isEmpty() ? imd::PlistPtr() : imd::fromVariant(options);
    return runProxyCommand(proxySocket, status, [&](void *client, ProxyStatus callback, void *run) {
        return instproxyCode(instproxy_archive(static_cast<instproxy_client_t>(client), id.constData(),
                                               plistOptions.get(), callback, run));
    });
}

int ImobiledeviceBackend::deviceRemoveApplicationArchive(ServiceSocket proxySocket, const QString &bundleId,
                                                         const StatusCallback &status)
{
    if (bundleId.isEmpty())
        return kBackendInvalidArgument;
    const QByteArray id = bundleId.toUtf8();
    return runProxyCommand(proxySocket, status, [&](void *client, ProxyStatus callback, void *run) {
        return instproxyCode(instproxy_remove_archive(static_cast<instproxy_client_t>(client), id.constData(),
                                                      nullptr, callback, run));
    });
}

// -- Values ---------------------------------------------------------------------------------------------

std::optional<QVariant> ImobiledeviceBackend::deviceCopyValue(DeviceHandle device, const QString &domain,
                                                              const QString &key)
{
    const auto found = findDevice(device);
    if (!found)
        return std::nullopt;
    std::lock_guard lock(found->mutex);
    // Works with or without a session; with no lockdown connection there is no value.
    if (!found->lockdown)
        return std::nullopt;
    const QByteArray domainBytes = domain.toUtf8();
    const QByteArray keyBytes = key.toUtf8();
    plist_t value = nullptr;
    const lockdownd_error_t error =
        lockdownd_get_value(found->lockdown, domain.isEmpty() ? nullptr : domainBytes.constData(),
                            key.isEmpty() ? nullptr : keyBytes.constData(), &value);
    const imd::PlistPtr owned(value);
    if (error != LOCKDOWN_E_SUCCESS || !value) {
        // A success with no value counts as NotFound.
        found->lastValueError = error != LOCKDOWN_E_SUCCESS ? lockdownCode(error) : int(kBackendNotFound);
        return std::nullopt;
    }
    QVariant converted = imd::toVariant(value);
    // A value that toVariant cannot convert also counts as NotFound.
    if (!converted.isValid()) {
        found->lastValueError = kBackendNotFound;
        return std::nullopt;
    }
    found->lastValueError = kBackendOk;
    return converted;
}

int ImobiledeviceBackend::lastValueError(DeviceHandle device) const
{
    const auto found = findDevice(device);
    return found ? found->lastValueError.load() : int(kBackendNoDevice);
}

// -- File service -----------------------------------------------------------------------------------------

int ImobiledeviceBackend::afcConnectionOpen(ServiceSocket socket, AfcConnection *connection)
{
    if (!connection)
        return kBackendInvalidArgument;
    *connection = 0;
    std::shared_ptr<Service> service;
    const int rc = findService(socket, &service);
    if (rc != kBackendOk)
        return rc;
    void *afc = nullptr;
    // Makes the service's file client or reuses it, so several connections on one service share
    // one client.
    if (const int made = serviceAfc(service, &afc); made != kBackendOk)
        return made;
    auto link = std::make_shared<AfcLink>();
    link->device = service->device;
    link->service = std::move(service);
    link->afc = static_cast<afc_client_t>(afc);

    std::lock_guard lock(m_mutex);
    // Checked under the same lock as the insert, as addService does.
    if (m_devices.count(link->device) == 0)
        return kBackendNoDevice;
    *connection = ++m_lastAfcHandle;
    m_afcLinks.emplace(*connection, std::move(link));
    return kBackendOk;
}

int ImobiledeviceBackend::afcConnectionClose(AfcConnection connection)
{
    std::shared_ptr<AfcLink> closed;
    std::lock_guard lock(m_mutex);
    const auto it = m_afcLinks.find(connection);
    if (it == m_afcLinks.end())
        return kBackendInvalidArgument;
    closed = std::move(it->second);
    m_afcLinks.erase(it);
    // Its open files and listings end with it.
    std::erase_if(m_files, [&](const auto &entry) { return entry.second.first == connection; });
    std::erase_if(m_listings, [&](const auto &entry) { return entry.second->connection == connection; });
    return kBackendOk;
}

int ImobiledeviceBackend::afcDirectoryOpen(AfcConnection connection, const QByteArray &path,
                                           AfcDirectory *directory)
{
    if (!directory)
        return kBackendInvalidArgument;
    *directory = 0;
    std::shared_ptr<AfcLink> link;
    const int rc = findAfc(connection, &link);
    if (rc != kBackendOk)
        return rc;
    if (!isUsablePath(path))
        return kBackendInvalidArgument;
    char **names = nullptr;
    // The whole directory is read in one call; its names are then served from memory.
    const afc_error_t error = afc_read_directory(link->afc, path.constData(), &names);
    if (error != AFC_E_SUCCESS) {
        if (names)
            afc_dictionary_free(names);
        return orGone(link->device, afcCode(error));
    }
    auto listing = std::make_shared<Listing>();
    listing->connection = connection;
    listing->device = link->device;
    // At most a million names are kept; any beyond them are dropped.
    for (int i = 0; names && names[i] && i < kMaxListingEntries; ++i)
        listing->entries.append(QByteArray(names[i]));
    if (names)
        afc_dictionary_free(names);

    std::lock_guard lock(m_mutex);
    *directory = ++m_lastAfcHandle;
    // The listing belongs to its connection and goes away when that connection closes.
    m_listings.emplace(*directory, std::move(listing));
    return kBackendOk;
}

int ImobiledeviceBackend::afcDirectoryRead(AfcConnection connection, AfcDirectory directory, QByteArray *name)
{
    if (!name)
        return kBackendInvalidArgument;
    name->clear();
    std::lock_guard lock(m_mutex);
    const auto it = m_listings.find(directory);
    // A file-info handle, or a listing of another connection, is refused.
    if (it == m_listings.end() || it->second->keyValues || it->second->connection != connection)
        return kBackendInvalidArgument;
    Listing &listing = *it->second;
    if (m_devices.count(listing.device) == 0)
        return kBackendNoDevice;
    // Past the end the name stays empty and the answer is Ok, which callers take as the end of the
    // listing.
    if (listing.next < listing.entries.size())
        *name = listing.entries.at(listing.next++);
    return kBackendOk;
}

int ImobiledeviceBackend::afcDirectoryClose(AfcConnection connection, AfcDirectory directory)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_listings.find(directory);
    if (it == m_listings.end() || it->second->keyValues || it->second->connection != connection)
        return kBackendInvalidArgument;
    m_listings.erase(it);
    return kBackendOk;
}

int ImobiledeviceBackend::afcFileInfoOpen(AfcConnection connection, const QByteArray &path, AfcFileInfo *info)
{
    if (!info)
        return kBackendInvalidArgument;
    *info = 0;
    std::shared_ptr<AfcLink> link;
    const int rc = findAfc(connection, &link);
    if (rc != kBackendOk)
        return rc;
    if (!isUsablePath(path))
        return kBackendInvalidArgument;
    char **pairs = nullptr;
    const afc_error_t error = afc_get_file_info(link->afc, path.constData(), &pairs);
    // No pairs on success counts as nothing found.
    if (error != AFC_E_SUCCESS || !pairs) {
        if (pairs)
            afc_dictionary_free(pairs);
        return error != AFC_E_SUCCESS ? orGone(link->device, afcCode(error)) : int(kBackendNotFound);
    }
    auto listing = std::make_shared<Listing>();
    listing->connection = connection;
    listing->device = link->device;
    listing->keyValues = true;
    // Pairs are taken while both key and value are there, so a key without a value ends it; i
    // counts strings, so the cap is 2 million strings.
    for (int i = 0; pairs[i] && pairs[i + 1] && i < 2 * kMaxListingEntries; i += 2) {
        listing->entries.append(QByteArray(pairs[i]));
        listing->entries.append(QByteArray(pairs[i + 1]));
    }
    afc_dictionary_free(pairs);

    std::lock_guard lock(m_mutex);
    *info = ++m_lastAfcHandle;
    m_listings.emplace(*info, std::move(listing));
    return kBackendOk;
}

int ImobiledeviceBackend::afcKeyValueRead(AfcFileInfo info, QByteArray *key, QByteArray *value)
{
    if (!key || !value)
        return kBackendInvalidArgument;
    key->clear();
    value->clear();
    std::lock_guard lock(m_mutex);
    const auto it = m_listings.find(info);
    if (it == m_listings.end() || !it->second->keyValues)
        return kBackendInvalidArgument;
    Listing &listing = *it->second;
    if (m_devices.count(listing.device) == 0)
        return kBackendNoDevice;
    // Needs two entries left; after the last pair, key and value stay empty with Ok.
    if (listing.next + 1 < listing.entries.size()) {
        *key = listing.entries.at(listing.next);
        *value = listing.entries.at(listing.next + 1);
        listing.next += 2;
    }
    return kBackendOk;
}

int ImobiledeviceBackend::afcKeyValueClose(AfcFileInfo info)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_listings.find(info);
    if (it == m_listings.end() || !it->second->keyValues)
        return kBackendInvalidArgument;
    m_listings.erase(it);
    return kBackendOk;
}

int ImobiledeviceBackend::afcFileRefOpen(AfcConnection connection, const QByteArray &path, AfcMode mode,
                                         AfcFileRef *file)
{
    if (!file)
        return kBackendInvalidArgument;
    *file = 0;
    std::shared_ptr<AfcLink> link;
    const int rc = findAfc(connection, &link);
    if (rc != kBackendOk)
        return rc;
    if (!isUsablePath(path))
        return kBackendInvalidArgument;
    afc_file_mode_t afcMode = AFC_FOPEN_RDONLY;
    switch (mode) {
    case AfcMode::Read: afcMode = AFC_FOPEN_RDONLY; break;
    case AfcMode::ReadWrite: afcMode = AFC_FOPEN_RW; break;
    case AfcMode::WriteTruncate: afcMode = AFC_FOPEN_WRONLY; break;
    // Any other mode value is refused.
    default: return kBackendInvalidArgument;
    }
    uint64_t handle = 0;
    const afc_error_t error = afc_file_open(link->afc, path.constData(), afcMode, &handle);
    if (error != AFC_E_SUCCESS)
        return orGone(link->device, afcCode(error));

    std::lock_guard lock(m_mutex);
    if (m_afcLinks.count(connection) == 0) {
        // Closed meanwhile: the handle went with the client.
        return kBackendInvalidArgument;
    }
    *file = ++m_lastAfcHandle;
    // Stored with its connection, so findFile can check that the two belong together.
    m_files.emplace(*file, std::make_pair(connection, handle));
    return kBackendOk;
}

int ImobiledeviceBackend::afcFileRefRead(AfcConnection connection, AfcFileRef file, char *buffer, quint32 *length)
{
    if (!length)
        return kBackendInvalidArgument;
    // length is the size asked for on entry and the count read on return.
    const quint32 wanted = *length;
    *length = 0;
    if (!buffer && wanted > 0)
        return kBackendInvalidArgument;
    std::shared_ptr<AfcLink> link;
    uint64_t handle = 0;
    const int rc = findFile(connection, file, &link, &handle);
    if (rc != kBackendOk)
        return rc;
    // A read of 0 bytes returns Ok once the handles have been checked.
    if (wanted == 0)
        return kBackendOk;
    uint32_t got = 0;
    const afc_error_t error = afc_file_read(link->afc, handle, buffer, wanted, &got);
    // The end of the data is Ok with a length of 0.
    if (error == AFC_E_END_OF_DATA)
        return kBackendOk;
    if (error != AFC_E_SUCCESS)
        return orGone(link->device, afcCode(error));
    *length = std::min(got, wanted);
    return kBackendOk;
}

int ImobiledeviceBackend::afcFileRefWrite(AfcConnection connection, AfcFileRef file, const char *data,
                                          quint32 length, quint32 *written)
{
    // written may be null.
    if (written)
        *written = 0;
    if (!data && length > 0)
        return kBackendInvalidArgument;
    std::shared_ptr<AfcLink> link;
    uint64_t handle = 0;
    const int rc = findFile(connection, file, &link, &handle);
    if (rc != kBackendOk)
        return rc;
    if (length == 0)
        return kBackendOk;
    uint32_t done = 0;
    const afc_error_t error = afc_file_write(link->afc, handle, data, length, &done);
    // A write that could not be sent says success in libimobiledevice 1.3.0,
    // with a count below zero that wraps round past what was asked.
    if (error == AFC_E_SUCCESS && done > length)
        return orGone(link->device, kBackendIoError);
    if (written)
        *written = done;
    // The count is passed back even when the write failed part way.
    return orGone(link->device, afcCode(error));
}

int ImobiledeviceBackend::afcFileRefClose(AfcConnection connection, AfcFileRef file)
{
    std::shared_ptr<AfcLink> link;
    uint64_t handle = 0;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_files.find(file);
        if (it == m_files.end() || it->second.first != connection)
            return kBackendInvalidArgument;
        handle = it->second.second;
        // The entry is removed first, so the handle cannot be used again even when closing it on
        // the phone fails.
        m_files.erase(it);
        const auto linkIt = m_afcLinks.find(connection);
        if (linkIt == m_afcLinks.end() || m_devices.count(linkIt->second->device) == 0)
            return kBackendOk; // the handle went with the client or the device
        link = linkIt->second;
    }
    return orGone(link->device, afcCode(afc_file_close(link->afc, handle)));
}

int ImobiledeviceBackend::afcRemovePath(AfcConnection connection, const QByteArray &path)
{
    std::shared_ptr<AfcLink> link;
    const int rc = findAfc(connection, &link);
    if (rc != kBackendOk)
        return rc;
    if (!isUsablePath(path))
        return kBackendInvalidArgument;
    return orGone(link->device, afcCode(afc_remove_path(link->afc, path.constData())));
}

int ImobiledeviceBackend::afcRenamePath(AfcConnection connection, const QByteArray &from, const QByteArray &to)
{
    std::shared_ptr<AfcLink> link;
    const int rc = findAfc(connection, &link);
    if (rc != kBackendOk)
        return rc;
    if (!isUsablePath(from) || !isUsablePath(to))
        return kBackendInvalidArgument;
    return orGone(link->device, afcCode(afc_rename_path(link->afc, from.constData(), to.constData())));
}

// -- Media-library host ------------------------------------------------------------------------------------
// There is no open implementation of the media-library host protocol
// (hasMediaLibraryHost() says so); the storage board makes its figures from
// the phone's other services instead.

AtHostConnection ImobiledeviceBackend::atHostConnectionCreateWithLibrary(const QString &, const QString &)
{
    // 0 stands for no connection.
    return 0;
}

std::optional<QVariantMap> ImobiledeviceBackend::atHostConnectionReadMessage(AtHostConnection)
{
    return std::nullopt;
}

void ImobiledeviceBackend::atHostConnectionDestroy(AtHostConnection) {}

} // namespace amd
