/*
 * Opens the file service on one app's container through house arrest. Both bundle forms run
 * BaseService::open, then, inside one session, start either the full-container or the
 * Documents-only service. They replace any service socket already held and open the file
 * connection on the new socket. open with only a device id keeps AfcService's media area.
 */
#include "device/amd/appdirservice.h"

namespace amd {

ServiceError AppDirService::open(int deviceId)
{
    return AfcService::open(deviceId);
}

ServiceError AppDirService::open(int deviceId, const QString &bundleId)
{
    return openHouseArrest(deviceId, bundleId, false);
}

ServiceError AppDirService::openDocuments(int deviceId, const QString &bundleId)
{
    return openHouseArrest(deviceId, bundleId, true);
}

ServiceError AppDirService::openHouseArrest(int deviceId, const QString &bundleId, bool documentsOnly)
{
    if (ServiceError error = BaseService::open(deviceId); error.failed())
        return error;
    // The bundle id is checked only after the device is open, so an empty id still leaves the
    // device open.
    if (bundleId.isEmpty())
        return ServiceError(ServiceError::Kind::InvalidArgument, kBackendInvalidArgument);
    const DeviceHandle handle = deviceHandle();
    return withSession([&] {
        ServiceSocket socket = 0;
        QVariantMap refusal;
        const int started = documentsOnly
                                ? deviceBackend().deviceStartHouseArrestDocuments(handle, bundleId, &socket, &refusal)
                                : deviceBackend().deviceStartHouseArrestService(handle, bundleId, &socket, &refusal);
        // The phone's Error and ErrorDescription from the refusal map go into the error, so the
        // caller sees why the app was refused.
        if (started != 0)
            return ServiceError::fromPhone(started, refusal.value(QStringLiteral("Error")).toString(),
                                           refusal.value(QStringLiteral("ErrorDescription")).toString());
        // An earlier service socket is closed before it is replaced, so opening again on the same
        // object does not leave it open.
        if (m_serviceSocket != 0)
            deviceBackend().serviceClose(m_serviceSocket);
        m_serviceSocket = socket;
        return openConnection();
    });
}

} // namespace amd
