/*
 * Base for device service clients. open() copies the device's handle from the manager, and
 * startService opens a service socket inside a session; that socket stays open after the session
 * ends. sendPlist and receivePlist exchange XML property lists framed by a 4-byte big-endian
 * length. They move the bytes in loops that accept partial transfers. One receive timeout is
 * shared by every client in the process.
 */
#include "device/amd/baseservice.h"

#include "device/amd/devicemanager.h"
#include "platform/propertylist.h"

#include <QtEndian>

#include <atomic>
#include <climits>

namespace amd {

namespace {

// Atomic, because tests may set it while clients on other threads read it.
std::atomic<int> s_receiveTimeoutMs{BaseService::kDefaultReceiveTimeoutMs};

} // namespace

BaseService::~BaseService()
{
    if (m_serviceSocket != 0)
        deviceBackend().serviceClose(m_serviceSocket);
}

ServiceError BaseService::open(int deviceId)
{
    const std::optional<BaseDevice> device = DeviceManager::instance().findDevice(deviceId);
    // Ids are never reused: one that is not listed names a phone that left.
    if (!device)
        return ServiceError(ServiceError::Kind::PhoneGone, kBackendNoDevice);
    m_deviceId = deviceId;
    // The holder keeps a copy of the handle, so later calls still reach this phone even after the
    // manager drops it.
    m_device = std::make_unique<BaseDevice>(*device);
    return {};
}

ServiceError BaseService::withSession(const std::function<ServiceError()> &call)
{
    if (!m_device)
        return notOpen();
    return m_device->withSession(call);
}

ServiceError BaseService::startService(const QString &serviceName)
{
    if (!m_device)
        return notOpen();
    const DeviceHandle handle = m_device->handle();
    // Only a successful start replaces, and closes, the previous socket; a failed start leaves the
    // old one in place.
    return withSession([&] {
        ServiceSocket socket = 0;
        const int rc = deviceBackend().deviceStartService(handle, serviceName, &socket);
        if (rc == 0) {
            if (m_serviceSocket != 0)
                deviceBackend().serviceClose(m_serviceSocket);
            m_serviceSocket = socket;
        }
        return ServiceError::fromBackend(rc);
    });
}

void BaseService::setReceiveTimeout(int milliseconds)
{
    s_receiveTimeoutMs = milliseconds;
}

int BaseService::receiveTimeout()
{
    return s_receiveTimeoutMs;
}

namespace {

// A send or receive that did not move a byte: the backend's code, or (for 0
// or a count past what was asked) a connection that no longer works.
ServiceError transferError(qint64 n)
{
    // A negative count that fits in an int is the backend's code, so -5 becomes fromBackend(-5). A
    // count of 0, a count larger than asked, or a negative below INT_MIN is a broken connection.
    if (n < 0 && n >= qint64(INT_MIN))
        return ServiceError::fromBackend(int(n));
    return ServiceError(ServiceError::Kind::BrokenConnection, kBackendIoError);
}

} // namespace

ServiceError BaseService::sendAll(const char *data, qint64 size)
{
    DeviceBackend &backend = deviceBackend();
    qint64 sent = 0;
    // Each round sends at least one byte or ends the loop.
    while (sent < size) {
        const qint64 n = backend.serviceSend(m_serviceSocket, data + sent, size - sent);
        // Refusing a count larger than what remains keeps the data pointer from moving past the
        // buffer.
        if (n <= 0 || n > size - sent)
            return transferError(n);
        sent += n;
    }
    return {};
}

ServiceError BaseService::receiveAll(char *buffer, qint64 size, int timeout)
{
    DeviceBackend &backend = deviceBackend();
    qint64 received = 0;
    // Each round receives at least one byte or ends the loop; a peer that goes
    // quiet ends it after the timeout.
    while (received < size) {
        const qint64 n = backend.serviceReceive(m_serviceSocket, buffer + received, size - received, timeout);
        if (n <= 0 || n > size - received)
            return transferError(n);
        received += n;
    }
    return {};
}

ServiceError BaseService::sendPlist(const QVariant &plist)
{
    if (m_serviceSocket == 0)
        return notOpen();
    const QByteArray body = PropertyList::toData(plist, PropertyList::Format::Xml);
    // An empty body means serialisation failed. The same 16 MiB cap that receivePlist checks
    // applies here.
    if (body.isEmpty() || quint64(body.size()) > kMaxFrameBytes)
        return ServiceError(ServiceError::Kind::InvalidArgument, kBackendInvalidArgument);
    char header[4];
    // A 300-byte body gives the header bytes 00 00 01 2C.
    qToBigEndian(quint32(body.size()), header);
    if (ServiceError error = sendAll(header, sizeof header); error.failed())
        return error;
    return sendAll(body.constData(), body.size());
}

Result<QVariantMap> BaseService::receivePlist()
{
    return receivePlist(receiveTimeout());
}

Result<QVariantMap> BaseService::receivePlist(int timeoutMs)
{
    if (m_serviceSocket == 0)
        return notOpen();
    const ServiceError badReply(ServiceError::Kind::BadReply);
    char header[4];
    if (ServiceError error = receiveAll(header, sizeof header, timeoutMs); error.failed())
        return error;
    const quint32 length = qFromBigEndian<quint32>(header);
    // The length is checked before the body buffer is allocated, so a bad header never causes a
    // large allocation.
    if (length == 0 || length > kMaxFrameBytes)
        return badReply;
    QByteArray body(qsizetype(length), Qt::Uninitialized);
    if (ServiceError error = receiveAll(body.data(), body.size(), timeoutMs); error.failed())
        return error;
    const std::optional<QVariant> root = PropertyList::fromData(body);
    // The top level must be a dictionary; an array or a string is BadReply.
    if (!root || root->metaType().id() != QMetaType::QVariantMap)
        return badReply;
    return root->toMap();
}

} // namespace amd
