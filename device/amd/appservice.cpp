/*
 * Drives the installation service for listing, installing, uninstalling and archiving apps. open
 * must start the service before any command: checkService refuses commands without a device or
 * service socket. Lookups instead run through the device handle inside a session, with a fixed
 * attribute request. Commands pass their statuses through PhoneWords, which forwards each one to
 * the caller's callback, or to a printer when none is given. It also keeps the phone's first
 * refusal text for the returned error. Installing first copies the package over a separate
 * file-service connection on the media area.
 */
#include "device/amd/appservice.h"

#include "device/amd/afcservice.h"
#include "device/amd/cfconversions.h"
#include "device/amd/devicelog.h"

#include <QFileInfo>

namespace amd {

namespace {

// An empty callback is replaced by defaultStatusCallback, so every status is always delivered
// somewhere.
StatusCallback orDefault(const StatusCallback &callback)
{
    return callback ? callback : StatusCallback(&AppService::defaultStatusCallback);
}

// A command's statuses passed on, and the phone's own words kept from the
// first that says why it refused ({Error, ErrorDescription}; the backend's
// own closing status carries a number there and is not the phone's).
// Statuses come on the caller's thread, during the call.
class PhoneWords
{
public:
    // The returned callback captures this, so the PhoneWords object must outlive the command. A
    // local object in the calling method is enough, because statuses arrive during the call.
    StatusCallback watch(const StatusCallback &callback)
    {
        return [this, inner = orDefault(callback)](const QVariantMap &status) {
            if (m_error.isEmpty()) {
                const QVariant error = status.value(QStringLiteral("Error"));
                // Only a string Error counts; a status whose Error is a number is passed on but
                // not kept. Once a text is kept, later statuses cannot replace it, and each text
                // is cut to 4096 characters.
                if (error.metaType().id() == QMetaType::QString) {
                    m_error = error.toString().left(4096);
                    m_description = status.value(QStringLiteral("ErrorDescription")).toString().left(4096);
                }
            }
            inner(status);
        };
    }
    ServiceError error(int code) const { return ServiceError::fromPhone(code, m_error, m_description); }

private:
    QString m_error;
    QString m_description;
};

} // namespace

ServiceError AppService::open(int deviceId)
{
    if (ServiceError error = BaseService::open(deviceId); error.failed())
        return error;
    return startService(QStringLiteral("com.apple.mobile.installation_proxy"));
}

const QStringList &AppService::attributeNames()
{
    // Built once and shared by every lookup as the list of attributes to return.
    static const QStringList s_names{
        QStringLiteral("CFBundleIdentifier"),
        QStringLiteral("ApplicationType"),
        QStringLiteral("CFBundleExecutable"),
        QStringLiteral("CFBundleDisplayName"),
        QStringLiteral("CFBundleIconFile"),
        QStringLiteral("CFBundleName"),
        QStringLiteral("CFBundleShortVersionString"),
        QStringLiteral("CFBundleVersion"),
        QStringLiteral("Entitlements"),
        QStringLiteral("Path"),
        QStringLiteral("UIFileSharingEnabled"),
        QStringLiteral("DynamicDiskUsage"),
        QStringLiteral("StaticDiskUsage"),
    };
    return s_names;
}

const QVariantMap &AppService::attributeRequest()
{
    static const QVariantMap s_request{{QStringLiteral("ReturnAttributes"), QVariant(attributeNames())}};
    return s_request;
}

ServiceError AppService::checkService() const
{
    // The device is checked before the socket, so a service never opened reports notOpen rather
    // than a broken connection.
    if (!m_device)
        return notOpen();
    if (m_serviceSocket == 0)
        return ServiceError(ServiceError::Kind::BrokenConnection, kBackendNotConnected);
    return {};
}

Result<QVariantMap> AppService::lookupApplications(qsizetype limit, qsizetype *total)
{
    // The handle is taken outside the session lambda, which then runs the lookup. limit and total
    // go to the backend unchanged.
    const DeviceHandle handle = deviceHandle();
    QVariantMap result;
    const ServiceError error = withSession([&] {
        return ServiceError::fromBackend(
            deviceBackend().deviceLookupApplicationsUpTo(handle, attributeRequest(), limit, &result, total));
    });
    if (error.failed())
        return error;
    return result;
}

Result<QVariantMap> AppService::lookupApplications()
{
    const DeviceHandle handle = deviceHandle();
    QVariantMap result;
    const ServiceError error = withSession([&] {
        return ServiceError::fromBackend(deviceBackend().deviceLookupApplications(handle, attributeRequest(), &result));
    });
    if (error.failed())
        return error;
    return result;
}

ServiceError AppService::installApplication(const QString &packagePath, const StatusCallback &transferCallback,
                                            const StatusCallback &installCallback)
{
    if (ServiceError error = checkService(); error.failed())
        return error;
    // A second connection, the media-area file service, carries the package to the phone. Its
    // destructor closes it when this method returns.
    AfcService afc;
    if (ServiceError error = afc.open(m_deviceId); error.failed())
        return error;
    if (ServiceError error = afc.transferApplication(packagePath, orDefault(transferCallback)); error.failed())
        return error;
    PhoneWords words;
    // The package path is passed again to the install command, along with the options
    // installOptions builds for it.
    return words.error(deviceBackend().deviceInstallApplication(m_serviceSocket, packagePath,
                                                                installOptions(packagePath), words.watch(installCallback)));
}

QVariantMap AppService::installOptions(const QString &packagePath)
{
    // As libimobiledevice's installer asks: a "Developer" package is an app
    // bundle folder; a packed archive (.ipa) is installed as the phone's
    // default kind, without the key.
    if (QFileInfo(packagePath).isDir())
        return {{QStringLiteral("PackageType"), QStringLiteral("Developer")}};
    return {};
}

ServiceError AppService::uninstallApplication(const QString &bundleId, const StatusCallback &callback)
{
    // An empty bundle id is refused before the connection is checked, so it fails the same way
    // whether or not the service is open.
    if (bundleId.isEmpty())
        return ServiceError(ServiceError::Kind::InvalidArgument);
    if (ServiceError error = checkService(); error.failed())
        return error;
    PhoneWords words;
    return words.error(deviceBackend().deviceUninstallApplication(m_serviceSocket, bundleId, words.watch(callback)));
}

ServiceError AppService::archiveApplication(const QString &bundleId, bool withDocuments, bool withApplication)
{
    QString type;
    // Both flags give "All" and either one alone gives its own type. With neither, nothing is
    // asked of the phone and no error is returned.
    if (withDocuments && withApplication)
        type = QStringLiteral("All");
    else if (withDocuments)
        type = QStringLiteral("DocumentsOnly");
    else if (withApplication)
        type = QStringLiteral("ApplicationOnly");
    else
        return {};
    if (bundleId.isEmpty())
        return ServiceError(ServiceError::Kind::InvalidArgument);
    if (ServiceError error = checkService(); error.failed())
        return error;
    const QVariantMap options{{QStringLiteral("ArchiveType"), type}, {QStringLiteral("SkipUninstall"), true}};
    PhoneWords words;
    // words.watch({}) sends statuses to the default printer while still catching the phone's
    // refusal text.
    return words.error(deviceBackend().deviceArchiveApplication(m_serviceSocket, bundleId, options, words.watch({})));
}

ServiceError AppService::removeApplicationArchive(const QString &bundleId)
{
    if (bundleId.isEmpty())
        return ServiceError(ServiceError::Kind::InvalidArgument);
    if (ServiceError error = checkService(); error.failed())
        return error;
    PhoneWords words;
    return words.error(deviceBackend().deviceRemoveApplicationArchive(m_serviceSocket, bundleId, words.watch({})));
}

void AppService::defaultStatusCallback(const QVariantMap &status)
{
    // An empty status prints nothing; any other status prints as one line through the device log.
    if (status.isEmpty())
        return;
    printDeviceLine("%s\n", cfTypeToStdString(QVariant(status)).c_str());
}

} // namespace amd
