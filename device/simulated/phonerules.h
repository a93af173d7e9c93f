#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// What a current iPhone (iOS 17) allows a computer, as the simulated phone
// and the stand-in phone both answer it from one scenario.
//
// House arrest: since iOS 8.3 a phone vends the whole container of an app
// only when the app is a developer build (signed with a development profile:
// its entitlements hold "get-task-allow"); an App Store app answers
// VendContainer with InstallationLookupFailed, as for an app that is not
// there, and VendDocuments only when it shares its documents
// (UIFileSharingEnabled). A scenario may still close an app on purpose with
// "SimulatedHouseArrest": "Refused" (both refused) or "DocumentsOnly".
//
// Installation proxy: iOS 9 and later answer Archive, RemoveArchive,
// LookupArchives and Restore with UnknownCommand; an install succeeds only
// for a package signed for this phone (ApplicationVerificationFailed
// otherwise).
//
// The signature stands in as a provisioning profile: the app folder's
// "embedded.mobileprovision" read as a property list (a real one is signed
// CMS around the same list) with "ProvisionedDevices" naming this phone's
// UDID, or "ProvisionsAllDevices" true, and its "Entitlements" (which the
// installed app carries: "get-task-allow" true makes it a developer build).
namespace amd::sim {

enum class ContainerAccess { Whole, DocumentsOnly, None };

// The app's entitlements say it was signed for development.
bool isDeveloperBuild(const QVariantMap &app);
// What house arrest opens of the app with these lookup attributes.
ContainerAccess containerAccess(const QVariantMap &app);
// VendContainer (documents false) or VendDocuments is answered.
bool vends(const QVariantMap &app, bool documents);

// The phone of that ProductVersion still archives apps (before iOS 9). A
// version that cannot be read counts as a current phone.
bool archivesApps(const QString &productVersion);

// The name of a profile inside an app folder.
inline constexpr const char *kProfileName = "embedded.mobileprovision";
// The refusal of an install of a package with that profile (none when the
// package holds none) on the phone of udid; nothing when it installs.
// appFolder ("Notes.app") is named in the phone's description.
struct Refusal
{
    QString error;
    QString description;
};
std::optional<Refusal> installRefusal(const std::optional<QVariantMap> &profile, const QString &udid,
                                     const QString &appFolder);
// The entitlements an installed app gets from its profile.
QVariantMap entitlementsOf(const std::optional<QVariantMap> &profile);

// The profile as a property list, or nothing (not a dictionary).
std::optional<QVariantMap> profileFromData(const QByteArray &data);

// The refusal of an archive-family command by a phone that no longer has it.
Refusal unknownCommand(const QString &command);

} // namespace amd::sim
