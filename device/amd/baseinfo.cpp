/*
 * Reads a device's lockdown values and keeps what one arrival read for later. readArrivalValues
 * reads the whole root domain and the "com.apple.disk_usage" domain in a single session and stores
 * both under m_valuesMutex. The text getters answer from that stored root domain while the device
 * is still listed; otherwise each reads its key in a session of its own. The stored disk usage is
 * handed out once and then dropped, so later calls read free space anew. Board info sits apart,
 * under its own mutex.
 */
#include "device/amd/baseinfo.h"

#include "device/amd/cfconversions.h"
#include "device/amd/devicemanager.h"

namespace amd {

namespace {

const QString kDiskUsageDomain = QStringLiteral("com.apple.disk_usage");

// What the delegate and the status page show; asked one by one of a phone
// that does not give its root domain whole.
const QStringList &identityKeys()
{
    static const QStringList s_keys{QStringLiteral("DeviceName"),   QStringLiteral("UniqueDeviceID"),
                                    QStringLiteral("ProductVersion"), QStringLiteral("PhoneNumber"),
                                    QStringLiteral("BuildVersion"),   QStringLiteral("SerialNumber")};
    return s_keys;
}

// hasAmountDataAvailable records whether the key was present, so freeForUser can tell a missing
// key from one that holds 0.
DiskUsage usageFrom(const QVariantMap &values)
{
    DiskUsage usage;
    usage.totalDiskCapacity = cfNumberToUInt64(values.value(QStringLiteral("TotalDiskCapacity")));
    usage.totalDataCapacity = cfNumberToUInt64(values.value(QStringLiteral("TotalDataCapacity")));
    usage.totalSystemCapacity = cfNumberToUInt64(values.value(QStringLiteral("TotalSystemCapacity")));
    usage.amountDataAvailable = cfNumberToUInt64(values.value(QStringLiteral("AmountDataAvailable")));
    usage.hasAmountDataAvailable = values.contains(QStringLiteral("AmountDataAvailable"));
    usage.totalSystemAvailable = cfNumberToUInt64(values.value(QStringLiteral("TotalSystemAvailable")));
    usage.totalDataAvailable = cfNumberToUInt64(values.value(QStringLiteral("TotalDataAvailable")));
    return usage;
}

} // namespace

ServiceError BaseInfo::readArrivalValues()
{
    const DeviceHandle handle = deviceHandle();
    QVariantMap identity;
    QVariantMap usage;
    const ServiceError error = withSession([&] {
        DeviceBackend &backend = deviceBackend();
        // An empty domain and an empty key ask for the whole root domain. The copy returns no
        // error code, so deviceFailure is asked right after it.
        const std::optional<QVariant> root = backend.deviceCopyValue(handle, QString(), QString());
        // A phone that can no longer be reached answers no key either.
        if (const int rc = backend.deviceFailure(handle); rc != kBackendOk)
            return ServiceError::fromBackend(rc);
        // A root that is missing or is not a dictionary falls back to the identity keys one by
        // one; a key the phone lacks is left out, not failed.
        if (root && root->metaType().id() == QMetaType::QVariantMap) {
            identity = root->toMap();
        } else {
            for (const QString &key : identityKeys()) {
                if (const std::optional<QVariant> value = backend.deviceCopyValue(handle, QString(), key))
                    identity.insert(key, *value);
            }
        }
        const std::optional<QVariant> disk = backend.deviceCopyValue(handle, kDiskUsageDomain, QString());
        if (disk && disk->metaType().id() == QMetaType::QVariantMap)
            usage = disk->toMap();
        // This last check covers the per-key reads and the disk read. A disk domain that is not a
        // dictionary only leaves usage empty.
        return ServiceError::fromBackend(backend.deviceFailure(handle));
    });
    if (error.failed())
        return error;
    // Only a reading without errors is stored, so a failed session leaves the earlier cache, or
    // none, as it was.
    std::lock_guard lock(m_valuesMutex);
    m_arrivalValues = identity;
    m_arrivalUsage = usage;
    return {};
}

bool BaseInfo::arrivalReadingHolds() const
{
    // A negative id means open() never succeeded. An id the manager no longer lists means the
    // device left and the cached reading is stale.
    return m_deviceId >= 0 && DeviceManager::instance().findDevice(m_deviceId).has_value();
}

Result<QVariant> BaseInfo::copyValue(const QString &domain, const QString &key)
{
    const DeviceHandle handle = deviceHandle();
    std::optional<QVariant> value;
    const ServiceError error = withSession([&] {
        value = deviceBackend().deviceCopyValue(handle, domain, key);
        // A missing value with no backend failure gives an empty error here, and it becomes
        // NotFound below.
        return value ? ServiceError() : ServiceError::fromBackend(deviceBackend().deviceFailure(handle));
    });
    if (error.failed())
        return error;
    if (!value)
        return ServiceError(ServiceError::Kind::NotFound);
    return *value;
}

std::optional<QString> BaseInfo::copyText(const QString &key)
{
    std::optional<QVariant> value;
    bool read = false;
    {
        std::lock_guard lock(m_valuesMutex);
        // A key absent from the cached root domain leaves value empty. While the reading holds,
        // that absence is the answer and the device is not asked again.
        if (m_arrivalValues) {
            read = true;
            if (m_arrivalValues->contains(key))
                value = m_arrivalValues->value(key);
        }
    }
    if (!read || !arrivalReadingHolds())
        value = copyValue(QString(), key);
    // Anything but a string, such as a number, gives nothing.
    if (!value || value->metaType().id() != QMetaType::QString)
        return std::nullopt;
    return value->toString();
}

std::optional<QString> BaseInfo::deviceName()
{
    return copyText(QStringLiteral("DeviceName"));
}

std::optional<QString> BaseInfo::uniqueDeviceID()
{
    return copyText(QStringLiteral("UniqueDeviceID"));
}

std::optional<QString> BaseInfo::productVersion()
{
    return copyText(QStringLiteral("ProductVersion"));
}

std::optional<QString> BaseInfo::phoneNumber()
{
    return copyText(QStringLiteral("PhoneNumber"));
}

std::optional<QString> BaseInfo::buildVersion()
{
    return copyText(QStringLiteral("BuildVersion"));
}

std::optional<QString> BaseInfo::serialNumber()
{
    return copyText(QStringLiteral("SerialNumber"));
}

DiskUsage BaseInfo::diskUsage()
{
    std::optional<QVariantMap> arrival;
    {
        std::lock_guard lock(m_valuesMutex);
        // The swap empties the cache even when the reading no longer holds, so only the first call
        // after the arrival can answer from it.
        arrival.swap(m_arrivalUsage);
    }
    if (arrival && arrivalReadingHolds())
        return usageFrom(*arrival);
    const std::optional<QVariant> domain = copyValue(kDiskUsageDomain, QString());
    // A missing domain, an error or a non-dictionary gives all zeros.
    if (!domain || domain->metaType().id() != QMetaType::QVariantMap)
        return {};
    return usageFrom(domain->toMap());
}

void BaseInfo::setBoardInfo(const QVariantMap &params)
{
    std::lock_guard lock(m_boardMutex);
    m_boardInfo = params;
}

std::optional<QVariantMap> BaseInfo::boardInfo() const
{
    std::lock_guard lock(m_boardMutex);
    return m_boardInfo;
}

} // namespace amd
