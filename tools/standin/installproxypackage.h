#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace standin {

// What an install reads of an app: its Info.plist, the name of its folder
// ("Notes.app") and its provisioning profile (embedded.mobileprovision as a
// property list), when it has one.
struct AppPackage
{
    QVariantMap info;
    QString appFolder;
    std::optional<QVariantMap> profile;
};

// The app of the package open on fd (a zip holding Payload/<name>.app/);
// the descriptor is closed. Nothing when it is no zip or holds no Info.plist.
std::optional<AppPackage> readPackage(int fd);
// The app of an app bundle folder.
std::optional<AppPackage> readBundle(const QString &bundleFolder);

// The Info.plist of the package open on fd (a zip holding
// Payload/<name>.app/Info.plist); the descriptor is closed. Nothing when it
// is no zip or holds no such list.
std::optional<QVariantMap> packageInfo(int fd);

// The Info.plist of an app bundle folder.
std::optional<QVariantMap> bundleInfo(const QString &bundleFolder);

} // namespace standin
