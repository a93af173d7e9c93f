/*
 * Drives the simulated backend's app handling: lookup with and without chosen attributes,
 * uninstall, archiving on a pre-9 phone and its refusal on a current one, package installation,
 * and StoredZip's reading and writing. AppPhone plugs a fresh scenario and opens one installation
 * proxy socket for the whole test; each lookup opens and closes its own connection and session,
 * while uninstall, archive and install requests go through that proxy. Every status map the
 * backend reports through status() lands in statuses in arrival order, so tests read the last one
 * as the outcome.
 */
#include "tests/device/simulated/simulatedscenario.h"

#include "device/simulated/storedzip.h"

using namespace amd;
using namespace simtest;

namespace {

// Members are destroyed in reverse order, so the backend goes away before the scenario it plugged.
struct AppPhone
{
    Scenario scenario;
    SimulatedBackend backend;
    DeviceHandle device = 0;
    ServiceSocket proxy = 0;
    // Appended to by every callback made by status(); tests clear it when they need one try's maps
    // alone.
    QList<QVariantMap> statuses;

    // versionBefore9: an iPhone that still archives apps.
    explicit AppPhone(bool versionBefore9 = false)
    {
        // Set on the scenario before it is plugged.
        if (versionBefore9)
            scenario.setProductVersion(QStringLiteral("8.4.1"));
        device = backend.plug(scenario.path());
        EXPECT_EQ(startService(backend, device, QStringLiteral("com.apple.mobile.installation_proxy"), &proxy), 0);
    }
    StatusCallback status()
    {
        // The callback appends to this object's statuses, so it must not be used after the
        // AppPhone is gone.
        return [this](const QVariantMap &map) { statuses.append(map); };
    }
    // An empty attribute list returns every attribute, as the first lookup in the lookup test
    // shows.
    QVariantMap lookup(const QStringList &attributes = {})
    {
        QVariantMap result;
        EXPECT_EQ(backend.deviceConnect(device), 0);
        EXPECT_EQ(backend.deviceStartSession(device), 0);
        EXPECT_EQ(backend.deviceLookupApplications(
                      device, {{QStringLiteral("ReturnAttributes"), attributes}}, &result),
                  0);
        backend.deviceStopSession(device);
        backend.deviceDisconnect(device);
        return result;
    }
    // Transfers and installs a package file with these bytes.
    int install(const QString &fileName, const QByteArray &package)
    {
        // The local folder lives until return, so the path stays valid for both the transfer and
        // the install that names it.
        QTemporaryDir local;
        const QString path = local.filePath(fileName);
        EXPECT_TRUE(writeBytes(path, package));
        ServiceSocket afc = 0;
        EXPECT_EQ(startService(backend, device, QStringLiteral("com.apple.afc"), &afc), 0);
        // A nonzero transfer code is returned as is and no install is attempted.
        if (int rc = backend.deviceTransferApplication(afc, path, status()))
            return rc;
        backend.serviceClose(afc);
        // The install names the same local path the transfer used; a path never transferred
        // returns kBackendNotFound, as the last check of the install test shows.
        return backend.deviceInstallApplication(proxy, path, {{QStringLiteral("PackageType"), QStringLiteral("Developer")}},
                                                status());
    }
};

} // namespace

TEST(SimulatedApps, LookupReturnsTheAskedAttributes)
{
    AppPhone phone;
    const QVariantMap all = phone.lookup();
    // QVariantMap keys come out sorted, so the expected order is alphabetical.
    EXPECT_EQ(all.keys(), (QStringList{QStringLiteral("com.apple.mobilesafari"), QStringLiteral("com.example.notes")}));
    EXPECT_EQ(all.value(QStringLiteral("com.example.notes")).toMap().value(QStringLiteral("CFBundleVersion")).toString(),
              QStringLiteral("12"));
    const QVariantMap some = phone.lookup({QStringLiteral("CFBundleIdentifier"), QStringLiteral("ApplicationType")});
    // Sorted again: ApplicationType comes before CFBundleIdentifier whatever order was asked.
    EXPECT_EQ(some.value(QStringLiteral("com.example.notes")).toMap().keys(),
              (QStringList{QStringLiteral("ApplicationType"), QStringLiteral("CFBundleIdentifier")}));

    QVariantMap result;
    // lookup() disconnected the device when it returned, so a direct lookup fails.
    EXPECT_EQ(phone.backend.deviceLookupApplications(phone.device, {}, &result), kBackendNotConnected);
}

TEST(SimulatedApps, UninstallRemovesTheAppAndItsContainer)
{
    AppPhone phone;
    // The container is in the backend's work folder, the phone's own copy; the scenario folder
    // keeps its copy, checked below.
    const QString container = phone.backend.workFolder(phone.device) + QStringLiteral("/containers/com.example.notes");
    ASSERT_TRUE(QFileInfo(container).isDir());
    EXPECT_EQ(phone.backend.deviceUninstallApplication(phone.proxy, QStringLiteral("com.example.notes"), phone.status()),
              0);
    EXPECT_FALSE(phone.lookup().contains(QStringLiteral("com.example.notes")));
    EXPECT_FALSE(QFileInfo::exists(container));
    EXPECT_TRUE(QFileInfo(phone.scenario.path() + QStringLiteral("/containers/com.example.notes")).isDir());
    ASSERT_FALSE(phone.statuses.isEmpty());
    EXPECT_TRUE(phone.statuses.last().contains(QStringLiteral("Status")));
    // A second uninstall of the same app finds nothing; an empty callback is accepted.
    EXPECT_EQ(phone.backend.deviceUninstallApplication(phone.proxy, QStringLiteral("com.example.notes"), {}),
              kBackendNotFound);

    // Only an installation-proxy socket takes app requests.
    ServiceSocket afc = 0;
    ASSERT_EQ(startService(phone.backend, phone.device, QStringLiteral("com.apple.afc"), &afc), 0);
    // The installation proxy is the only socket that takes app requests; an AFC socket gets
    // kBackendInvalidArgument.
    EXPECT_EQ(phone.backend.deviceUninstallApplication(afc, QStringLiteral("com.apple.mobilesafari"), {}),
              kBackendInvalidArgument);
}

TEST(SimulatedApps, ArchivesAreZipsInTheMediaArea)
{
    // true makes the phone report 8.4.1, a version that still archives apps.
    AppPhone phone(true);
    // SkipUninstall keeps the app installed, as the lookup after the archive checks.
    ASSERT_EQ(phone.backend.deviceArchiveApplication(
                  phone.proxy, QStringLiteral("com.example.notes"),
                  {{QStringLiteral("ArchiveType"), QStringLiteral("All")}, {QStringLiteral("SkipUninstall"), true}},
                  phone.status()),
              0);
    const AfcConnection afc = openAfc(phone.backend, phone.device);
    EXPECT_EQ(list(phone.backend, afc, "/ApplicationArchives"),
              (QList<QByteArray>{".", "..", "com.example.notes.zip"}));
    QByteArray archive;
    ASSERT_EQ(readAll(phone.backend, afc, "/ApplicationArchives/com.example.notes.zip", &archive), 0);
    // Every ZIP begins with the local file header signature PK 03 04.
    EXPECT_TRUE(archive.startsWith("PK\x03\x04"));
    const auto document = sim::StoredZip::find(archive, QStringLiteral("Container/Documents/list.txt"));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->data, "milk\n");
    // The '*' stands for the .app folder's name, which the test does not spell out.
    const auto plist = sim::StoredZip::find(archive, QStringLiteral("Payload/*.app/Info.plist"));
    ASSERT_TRUE(plist);
    EXPECT_EQ(PropertyList::fromData(plist->data)
                  .value_or(QVariant())
                  .toMap()
                  .value(QStringLiteral("CFBundleIdentifier"))
                  .toString(),
              QStringLiteral("com.example.notes"));
    EXPECT_TRUE(phone.lookup().contains(QStringLiteral("com.example.notes")));

    // Documents only: no app inside.
    ASSERT_EQ(phone.backend.deviceArchiveApplication(phone.proxy, QStringLiteral("com.example.notes"),
                                                     {{QStringLiteral("ArchiveType"), QStringLiteral("DocumentsOnly")}},
                                                     {}),
              0);
    // The second archive replaced the first at the same path, now without a Payload.
    ASSERT_EQ(readAll(phone.backend, afc, "/ApplicationArchives/com.example.notes.zip", &archive), 0);
    EXPECT_FALSE(sim::StoredZip::find(archive, QStringLiteral("Payload/*.app/Info.plist")));
    EXPECT_TRUE(sim::StoredZip::find(archive, QStringLiteral("Container/Documents/list.txt")));

    EXPECT_EQ(phone.backend.deviceRemoveApplicationArchive(phone.proxy, QStringLiteral("com.example.notes"), {}), 0);
    EXPECT_EQ(list(phone.backend, afc, "/ApplicationArchives"), (QList<QByteArray>{".", ".."}));
    // Once removed, the archive is gone: a second removal and an archive of an unknown app both
    // return kBackendNotFound.
    EXPECT_EQ(phone.backend.deviceRemoveApplicationArchive(phone.proxy, QStringLiteral("com.example.notes"), {}),
              kBackendNotFound);
    EXPECT_EQ(phone.backend.deviceArchiveApplication(phone.proxy, QStringLiteral("com.example.none"), {}, {}),
              kBackendNotFound);
}

TEST(SimulatedApps, ACurrentPhoneRefusesArchivesInItsOwnWords)
{
    // The default scenario's version answers both archive requests with kBackendServiceFailed and
    // one UnknownCommand status each, and writes no archive.
    AppPhone phone;
    EXPECT_EQ(phone.backend.deviceArchiveApplication(phone.proxy, QStringLiteral("com.example.notes"),
                                                     {{QStringLiteral("ArchiveType"), QStringLiteral("All")}},
                                                     phone.status()),
              kBackendServiceFailed);
    EXPECT_EQ(phone.backend.deviceRemoveApplicationArchive(phone.proxy, QStringLiteral("com.example.notes"),
                                                           phone.status()),
              kBackendServiceFailed);
    ASSERT_EQ(phone.statuses.size(), 2);
    for (const QVariantMap &status : phone.statuses)
        EXPECT_EQ(status.value(QStringLiteral("Error")), QStringLiteral("UnknownCommand"));
    const AfcConnection afc = openAfc(phone.backend, phone.device);
    QByteArray archive;
    EXPECT_EQ(readAll(phone.backend, afc, "/ApplicationArchives/com.example.notes.zip", &archive), kBackendNotFound);
}

TEST(SimulatedApps, InstalledPackagesBecomeAppsOrAreRecorded)
{
    AppPhone phone;
    const QVariantMap info{{QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.example.weather")},
                           {QStringLiteral("CFBundleName"), QStringLiteral("Weather")}};
    // Builds a stored zip with a Payload folder and a binary Info.plist, adding a provisioning
    // profile for the given UDID unless it is empty; the writer's limit is 1 << 20 = 1,048,576
    // bytes, and a refused write gives an empty package.
    const auto package = [&](const QString &udid) {
        QList<sim::StoredZip::Entry> entries{
            {QStringLiteral("Payload/"), {}},
            {QStringLiteral("Payload/Weather.app/Info.plist"), PropertyList::toData(info, PropertyList::Format::Binary)}};
        if (!udid.isEmpty())
            entries.append({QStringLiteral("Payload/Weather.app/embedded.mobileprovision"), profileFor(udid)});
        return sim::StoredZip::write(entries, 1 << 20).value_or(QByteArray());
    };
    // Unsigned, or signed for another phone: refused in the phone's words,
    // nothing installed.
    for (const QString &udid : {QString(), QStringLiteral("00008030-00000000000000FF")}) {
        // Cleared each try so last() is this try's final status.
        phone.statuses.clear();
        EXPECT_EQ(phone.install(QStringLiteral("Weather.ipa"), package(udid)), kBackendServiceFailed);
        ASSERT_FALSE(phone.statuses.isEmpty());
        EXPECT_EQ(phone.statuses.last().value(QStringLiteral("Error")), QStringLiteral("ApplicationVerificationFailed"));
        EXPECT_TRUE(phone.statuses.last().value(QStringLiteral("ErrorDescription")).toString().contains(
            QStringLiteral("Weather.app")));
        EXPECT_FALSE(phone.lookup().contains(QStringLiteral("com.example.weather")));
    }
    // A profile made for kUdid is accepted: the app appears as a User app with a Documents folder
    // in the work folder, and progress maps carry PercentComplete.
    ASSERT_EQ(phone.install(QStringLiteral("Weather.ipa"), package(kUdid)), 0);
    const QVariantMap apps = phone.lookup();
    ASSERT_TRUE(apps.contains(QStringLiteral("com.example.weather")));
    EXPECT_EQ(apps.value(QStringLiteral("com.example.weather")).toMap().value(QStringLiteral("ApplicationType")),
              QStringLiteral("User"));
    EXPECT_TRUE(QFileInfo(phone.backend.workFolder(phone.device)
                          + QStringLiteral("/containers/com.example.weather/Documents"))
                    .isDir());
    EXPECT_TRUE(std::any_of(phone.statuses.begin(), phone.statuses.end(), [](const QVariantMap &status) {
        return status.contains(QStringLiteral("PercentComplete"));
    }));

    // 300 bytes of 'z' are no zip: the install still returns 0, and the package is only recorded
    // by its file name.
    ASSERT_EQ(phone.install(QStringLiteral("Opaque.ipa"), QByteArray(300, 'z')), 0);
    EXPECT_EQ(phone.backend.recordedPackages(phone.device), QStringList{QStringLiteral("Opaque.ipa")});

    // A package that was never transferred is not there to install.
    EXPECT_EQ(phone.backend.deviceInstallApplication(phone.proxy, QStringLiteral("/tmp/Missing.ipa"), {}, {}),
              kBackendNotFound);
}

TEST(StoredZip, RefusesWhatItCannotTrust)
{
    // A single 5-byte entry well under the 1 MiB limit.
    const auto archive = sim::StoredZip::write({{QStringLiteral("a/b.txt"), "hello"}}, 1 << 20);
    ASSERT_TRUE(archive);
    EXPECT_EQ(sim::StoredZip::find(*archive, QStringLiteral("a/b.txt"))->data, "hello");
    // '*' matches a folder, but no c.txt exists, so nothing is found.
    EXPECT_FALSE(sim::StoredZip::find(*archive, QStringLiteral("*/c.txt")));
    // An entry of 2000 bytes cannot fit the 1000-byte limit, so no archive is written.
    EXPECT_FALSE(sim::StoredZip::write({{QStringLiteral("big"), QByteArray(2000, 'x')}}, 1000));

    QByteArray damaged = *archive;
    // Entries are stored uncompressed, so "hello" appears verbatim; changing its 'h' to 'j' leaves
    // the length but breaks the checksum.
    damaged[damaged.indexOf("hello")] = 'j';
    EXPECT_FALSE(sim::StoredZip::find(damaged, QStringLiteral("a/b.txt"))) << "the checksum no longer matches";
    // An archive cut short by 3 bytes, and one of just "PK", are both refused rather than partly
    // read.
    EXPECT_FALSE(sim::StoredZip::find(archive->left(archive->size() - 3), QStringLiteral("a/b.txt")));
    EXPECT_FALSE(sim::StoredZip::find(QByteArray("PK"), QStringLiteral("a/b.txt")));
}
