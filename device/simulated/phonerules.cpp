/*
 * Answers the simulated phone's rules from property-list dictionaries. An app's lookup attributes
 * decide what house arrest opens, a ProductVersion decides whether the archive commands exist, and
 * a package's profile decides whether an install is refused. containerAccess builds on
 * isDeveloperBuild, and vends builds on containerAccess. On install, a profile read with
 * profileFromData is handed both to installRefusal and to entitlementsOf.
 */
#include "device/simulated/phonerules.h"

#include "platform/propertylist.h"

#include <QStringList>

namespace amd::sim {

bool isDeveloperBuild(const QVariantMap &app)
{
    return app.value(QStringLiteral("Entitlements")).toMap().value(QStringLiteral("get-task-allow")).toBool();
}

ContainerAccess containerAccess(const QVariantMap &app)
{
    // A scenario's SimulatedHouseArrest value wins over the signing test. Any other text, or none,
    // falls through to the entitlements and then to UIFileSharingEnabled.
    const QString forced = app.value(QStringLiteral("SimulatedHouseArrest")).toString();
    if (forced == QLatin1String("Refused"))
        return ContainerAccess::None;
    if (forced == QLatin1String("DocumentsOnly"))
        return ContainerAccess::DocumentsOnly;
    if (isDeveloperBuild(app))
        return ContainerAccess::Whole;
    return app.value(QStringLiteral("UIFileSharingEnabled")).toBool() ? ContainerAccess::DocumentsOnly
                                                                       : ContainerAccess::None;
}

bool vends(const QVariantMap &app, bool documents)
{
    const ContainerAccess access = containerAccess(app);
    return access == ContainerAccess::Whole || (documents && access == ContainerAccess::DocumentsOnly);
}

bool archivesApps(const QString &productVersion)
{
    bool ok = false;
    // The text before the first dot is the major version. "8.4.1" gives 8 and still archives,
    // while "17.0" gives 17 and does not. An empty or unreadable version fails toInt and so counts
    // as a current phone.
    const int major = productVersion.section(QLatin1Char('.'), 0, 0).toInt(&ok);
    return ok && major > 0 && major < 9;
}

std::optional<Refusal> installRefusal(const std::optional<QVariantMap> &profile, const QString &udid,
                                     const QString &appFolder)
{
    if (profile) {
        const bool allDevices = profile->value(QStringLiteral("ProvisionsAllDevices")).toBool();
        const QStringList devices = profile->value(QStringLiteral("ProvisionedDevices")).toStringList();
        // Without a profile this test is skipped and the refusal below follows. The UDID match
        // ignores case, and an empty udid never matches a listed device.
        if (allDevices || (!udid.isEmpty() && devices.contains(udid, Qt::CaseInsensitive)))
            return std::nullopt;
    }
    // The words installd uses, for a package without a profile as for one
    // that does not name this phone.
    return Refusal{QStringLiteral("ApplicationVerificationFailed"),
                   QStringLiteral("Failed to verify code signature of /private/var/installd/Library/Caches/"
                                  "com.apple.mobile.installd.staging/temp.7H2Kq1/extracted/Payload/%1 : 0xe8008015 "
                                  "(A valid provisioning profile for this executable was not found.)")
                       .arg(appFolder.left(255))};
}

QVariantMap entitlementsOf(const std::optional<QVariantMap> &profile)
{
    return profile ? profile->value(QStringLiteral("Entitlements")).toMap() : QVariantMap();
}

std::optional<QVariantMap> profileFromData(const QByteArray &data)
{
    const std::optional<QVariant> root = PropertyList::fromData(data);
    // A list whose root is an array or a string yields nothing, just as unreadable data does.
    if (!root || root->metaType().id() != QMetaType::QVariantMap)
        return std::nullopt;
    return root->toMap();
}

Refusal unknownCommand(const QString &command)
{
    return {QStringLiteral("UnknownCommand"), QStringLiteral("Unknown command %1").arg(command.left(64))};
}

} // namespace amd::sim
