// House arrest: one plist request {Command: VendContainer | VendDocuments,
// Identifier: bundleId}, answered {Status: Complete} or {Error: ...}; after
// Complete the same connection is the file service on that app's container.
//
// What is vended follows a current phone (device/simulated/phonerules.h):
// the whole container of developer builds only, the Documents of apps that
// share them, InstallationLookupFailed for the rest as for an app that is
// not there.

#include "tools/standin/services.h"

#include "device/simulated/phonerules.h"

namespace standin {

void serveHouseArrest(ServiceConnection &connection)
{
    const std::optional<QVariantMap> request = connection.readPlist();
    if (!request)
        return;
    const QString command = request->value(QStringLiteral("Command")).toString();
    const QString bundleId = request->value(QStringLiteral("Identifier")).toString();
    const bool documents = command == QLatin1String("VendDocuments");
    if (!documents && command != QLatin1String("VendContainer")) {
        connection.writePlist(QVariantMap{{QStringLiteral("Error"), QStringLiteral("UnknownCommand")}});
        return;
    }

    const ServiceContext &context = connection.context();
    std::optional<QString> folder;
    {
        const auto lock = lockApps(context);
        const QVariantMap apps = loadApps(context);
        if (isPlainName(bundleId) && apps.contains(bundleId)) {
            if (amd::sim::vends(apps.value(bundleId).toMap(), documents))
                folder = containerFolder(context, bundleId);
        }
    }
    if (!folder) {
        connection.writePlist(QVariantMap{{QStringLiteral("Error"), QStringLiteral("InstallationLookupFailed")}});
        return;
    }
    if (!connection.writePlist(QVariantMap{{QStringLiteral("Status"), QStringLiteral("Complete")}}))
        return;
    serveAfc(connection, AfcRoot{*folder, documents});
}

} // namespace standin
