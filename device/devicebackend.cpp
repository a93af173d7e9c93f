/*
 * Holds the one backend of the process behind a mutex, created on first use and replaceable, and
 * gives the base class its defaults. These defaults are English texts for the shared codes, an app
 * lookup cut to a limit on top of the full lookup, no per-device failure, and refusals for what a
 * backend need not offer.
 */
#include "device/devicebackend.h"

#include "device/backup/idevicebackup2runner.h"
#include "device/defaultbackend.h"

#include <mutex>

namespace amd {

namespace {

// Guards s_backend for both deviceBackend() and setDeviceBackend().
std::mutex s_backendMutex;
std::shared_ptr<DeviceBackend> s_backend;

} // namespace

// Codes outside the shared list go to the current backend's errorText(), which creates the default
// backend if none exists yet; a code the backend has no words for, such as 42, becomes "error 42".
QString backendErrorText(int code)
{
    switch (code) {
    case kBackendOk: return QStringLiteral("no error");
    case kBackendNoDevice: return QStringLiteral("the device is no longer connected");
    case kBackendNotConnected: return QStringLiteral("no connection to the device");
    case kBackendInvalidArgument: return QStringLiteral("invalid argument");
    case kBackendUnsupported: return QStringLiteral("not supported by this device or computer");
    case kBackendIoError: return QStringLiteral("the connection to the device broke off");
    case kBackendTimeout: return QStringLiteral("the device did not answer in time");
    case kBackendNotFound: return QStringLiteral("not found on the device");
    case kBackendPairingFailed: return QStringLiteral("the device does not trust this computer");
    case kBackendSessionFailed: return QStringLiteral("no session could be started on the device");
    case kBackendServiceFailed: return QStringLiteral("the device service could not be started");
    case kBackendTrustPending: return QStringLiteral("the iPhone is waiting for the user to tap Trust");
    case kBackendPasscodeLocked: return QStringLiteral("the iPhone is locked with a passcode");
    case kBackendTrustDenied: return QStringLiteral("the user chose not to trust this computer");
    case kBackendNotAnswering: return QStringLiteral("the iPhone stopped answering");
    case kBackendBadReply: return QStringLiteral("the iPhone sent a reply that cannot be read");
    case kBackendSentTooMuch: return QStringLiteral("the iPhone sent more than the file's size");
    case kBackendFileTooLarge: return QStringLiteral("the file is larger than this copy allows");
    default: break;
    }
    const QString words = deviceBackend().errorText(code);
    return words.isEmpty() ? QStringLiteral("error %1").arg(code) : words;
}

QString DeviceBackend::errorText(int) const
{
    return {};
}

// Fetches the whole list and then trims it. *total is the full count, set even when the lookup
// failed. Because QVariantMap is ordered by key, erasing from the end keeps the first limit bundle
// ids. Example: 5 apps with limit 2 give *total 5 and keep the 2 smallest ids. A limit of 0
// empties the result.
int DeviceBackend::deviceLookupApplicationsUpTo(DeviceHandle device, const QVariantMap &options, qsizetype limit,
                                                QVariantMap *result, qsizetype *total)
{
    if (total)
        *total = 0;
    if (!result || limit < 0)
        return kBackendInvalidArgument;
    const int rc = deviceLookupApplications(device, options, result);
    if (total)
        *total = result->size();
    while (result->size() > limit)
        result->erase(std::prev(result->end()));
    return rc;
}

// The default never reports a phone as out of reach.
int DeviceBackend::deviceFailure(DeviceHandle) const
{
    return kBackendOk;
}

// Refused by default; *socket becomes 0 so callers never see a stale number.
int DeviceBackend::deviceStartHouseArrestDocuments(DeviceHandle, const QString &, ServiceSocket *socket, QVariantMap *)
{
    if (socket)
        *socket = 0;
    return kBackendUnsupported;
}

std::unique_ptr<DeviceBackupRunner> DeviceBackend::makeBackupRunner()
{
    return std::make_unique<Idevicebackup2Runner>();
}

// The reference outlives the lock. It stays valid only while its backend is still held, by
// s_backend or by whoever setDeviceBackend() handed it back to.
DeviceBackend &deviceBackend()
{
    std::lock_guard lock(s_backendMutex);
    if (!s_backend)
        s_backend = makeDefaultDeviceBackend();
    return *s_backend;
}

// Passing null makes the next deviceBackend() build the default backend again.
std::shared_ptr<DeviceBackend> setDeviceBackend(std::shared_ptr<DeviceBackend> backend)
{
    std::lock_guard lock(s_backendMutex);
    return std::exchange(s_backend, std::move(backend));
}

} // namespace amd
