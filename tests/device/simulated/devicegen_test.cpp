// The generated scenario through the simulated backend. Built in once the
// test links ostra_devicegen (which defines OSTRA_HAVE_DEVICEGEN).
#ifdef OSTRA_HAVE_DEVICEGEN

#include "tests/device/simulated/simulatedscenario.h"

#include "tools/devicegen/devicescenario.h"

#include <QImage>
#include <QtEndian>

using namespace amd;
using namespace simtest;

// Generates a scenario into a temporary folder, plugs it into a SimulatedBackend and checks what a
// client would read from it: device values, disk usage, the app list, house arrest per app, each
// app's icon, media files and the first metrics message.
TEST(DeviceScenario, TheGeneratedPhoneLoadsWithAppsIconsContainersAndMetrics)
{
    QTemporaryDir dir;
    devicegen::ScenarioOptions options;
    options.outDir = dir.filePath(QStringLiteral("phone"));
    devicegen::ScenarioSummary summary;
    QString error;
    // On success the summary carries the generated user apps' bundle ids and a file count; on
    // failure the error text is streamed into the assertion message.
    ASSERT_TRUE(devicegen::writeScenario(options, &summary, &error)) << error.toStdString();
    EXPECT_GE(summary.userApps.size(), 3);
    // Never over an existing scenario.
    EXPECT_FALSE(devicegen::writeScenario(options, nullptr, &error));

    SimulatedBackend backend;
    const DeviceHandle device = backend.plug(options.outDir);
    ASSERT_NE(device, 0u) << backend.errorString().toStdString();
    // The value and app lookups below run inside one connected session, opened in the order a
    // client uses: connect, validate pairing, start session.
    ASSERT_EQ(backend.deviceConnect(device), 0);
    ASSERT_EQ(backend.deviceValidatePairing(device), 0);
    ASSERT_EQ(backend.deviceStartSession(device), 0);
    EXPECT_EQ(backend.deviceCopyValue(device, {}, QStringLiteral("DeviceName")).value_or(QVariant()).toString(),
              devicegen::kDeviceName);
    // An empty key with the disk_usage domain returns that domain's whole dictionary, while
    // DeviceName above is read with no domain.
    const QVariantMap usage =
        backend.deviceCopyValue(device, QStringLiteral("com.apple.disk_usage"), {}).value_or(QVariant()).toMap();
    const qint64 capacity = usage.value(QStringLiteral("TotalDataCapacity")).toLongLong();
    const qint64 available = usage.value(QStringLiteral("TotalDataAvailable")).toLongLong();
    EXPECT_TRUE(available > 0 && available < capacity);
    // As iOS 17 fills it: what is free for the user's data lies tens of
    // gigabytes below TotalDataAvailable, beside the keys it adds.
    const qint64 amount = usage.value(QStringLiteral("AmountDataAvailable")).toLongLong();
    EXPECT_GT(amount, 0);
    // For example, 50 GB in TotalDataAvailable and 38 GB in AmountDataAvailable leave 12 GB
    // between them and pass.
    EXPECT_GE(available - amount, qint64(10000000000));
    for (const char *key : {"AmountDataReserved", "TotalDiskCapacity", "TotalSystemCapacity", "TotalSystemAvailable"})
        EXPECT_TRUE(usage.contains(QLatin1String(key))) << key;
    QVariantMap apps;
    // Read once while the session is open; the loop below works from this map after the session is
    // stopped.
    ASSERT_EQ(backend.deviceLookupApplications(device, {}, &apps), 0);
    backend.deviceStopSession(device);
    backend.deviceDisconnect(device);

    ServiceSocket springboard = 0;
    // One springboard socket serves every app's icon request in the loop.
    ASSERT_EQ(startService(backend, device, QStringLiteral("com.apple.springboardservices"), &springboard), 0);
    int developers = 0;
    for (const QString &bundleId : summary.userApps) {
        SCOPED_TRACE(bundleId.toStdString());
        const QVariantMap app = apps.value(bundleId).toMap();
        EXPECT_EQ(app.value(QStringLiteral("ApplicationType")).toString(), QStringLiteral("User"));
        // Each user app entry carries exactly 13 keys.
        EXPECT_EQ(app.size(), 13);
        EXPECT_GT(app.value(QStringLiteral("DynamicDiskUsage")).toLongLong(), 0);

        // As a current phone: the whole container of a developer build, the
        // Documents of an App Store app that shares them, else nothing.
        ServiceSocket arrest = 0;
        AfcConnection container = 0;
        // Every app gets its own connection and session for its house arrest requests; the test
        // disconnects before using the returned socket.
        ASSERT_EQ(backend.deviceConnect(device), 0);
        ASSERT_EQ(backend.deviceStartSession(device), 0);
        const bool developer =
            app.value(QStringLiteral("Entitlements")).toMap().value(QStringLiteral("get-task-allow")).toBool();
        const bool sharing = app.value(QStringLiteral("UIFileSharingEnabled")).toBool();
        // The bool adds 0 or 1, so this counts apps with get-task-allow.
        developers += developer;
        QVariantMap refusal;
        const int vended = backend.deviceStartHouseArrestService(device, bundleId, &arrest, &refusal);
        const int documents = backend.deviceStartHouseArrestDocuments(device, bundleId, &arrest);
        backend.deviceDisconnect(device);
        // Developer build: both requests succeed; App Store app with file sharing: only the
        // Documents request succeeds; neither: both return kBackendNotFound, and the refusal map
        // names InstallationLookupFailed.
        EXPECT_EQ(vended, developer ? 0 : int(kBackendNotFound));
        EXPECT_EQ(documents, developer || sharing ? 0 : int(kBackendNotFound));
        if (!developer) {
            EXPECT_EQ(refusal.value(QStringLiteral("Error")), QStringLiteral("InstallationLookupFailed"));
        }
        if (developer) {
            ASSERT_EQ(backend.afcConnectionOpen(arrest, &container), 0);
            // A listing includes "." and "..", so more than 2 entries means each folder holds at
            // least one real entry.
            for (const QByteArray &folder : {QByteArray("/Documents"), QByteArray("/Library/Caches"),
                                             QByteArray("/Library/Cookies"), QByteArray("/tmp")})
                EXPECT_GT(list(backend, container, folder).size(), 2) << folder.toStdString();
        }

        const QByteArray body = PropertyList::toData(
            QVariantMap{{QStringLiteral("command"), QStringLiteral("getIconPNGData")},
                        {QStringLiteral("bundleId"), bundleId}},
            PropertyList::Format::Xml);
        QByteArray request;
        // The request is a 4-byte big-endian length followed by the XML body; a 300-byte body
        // gives the bytes 00 00 01 2C.
        for (int shift = 24; shift >= 0; shift -= 8)
            request.append(char((quint32(body.size()) >> shift) & 0xFF));
        request += body;
        ASSERT_EQ(backend.serviceSend(springboard, request.constData(), request.size()), request.size());
        QByteArray reply;
        char buffer[4096];
        // Until the declared length has come (or nothing more does).
        for (qint64 n = 0; (reply.size() < 4 || reply.size() < 4 + qint64(qFromBigEndian<quint32>(reply.constData())))
                           && (n = backend.serviceReceive(springboard, buffer, sizeof buffer, 2000)) > 0;)
            reply.append(buffer, n);
        // The first 4 bytes are the reply's length; the rest is a property list whose pngData must
        // decode as a PNG.
        const QByteArray png =
            PropertyList::fromData(reply.mid(4)).value_or(QVariant()).toMap().value(QStringLiteral("pngData")).toByteArray();
        EXPECT_FALSE(QImage::fromData(png, "PNG").isNull());
    }

    const AfcConnection media = openAfc(backend, device);
    QByteArray prefs;
    ASSERT_EQ(readAll(backend, media, "/iTunes_Control/iTunes/iTunesPrefs", &prefs), 0);
    EXPECT_GE(prefs.size(), 104);
    // Again more than "." and "..": at least one file in the music folder.
    EXPECT_GT(list(backend, media, "/iTunes_Control/Music/F00").size(), 2);
    QByteArray photo;
    ASSERT_EQ(readAll(backend, media, "/DCIM/100APPLE/IMG_0001.JPG", &photo), 0);
    EXPECT_FALSE(QImage::fromData(photo, "JPG").isNull());

    // The demo keeps developer builds for the cleaner, beside App Store apps.
    EXPECT_GT(developers, 0);
    // Together with the check above, the generated apps include both developer builds and apps
    // without get-task-allow.
    EXPECT_LT(developers, summary.userApps.size());

    const AtHostConnection host = backend.atHostConnectionCreateWithLibrary(QStringLiteral("1F"), devicegen::kUniqueDeviceId);
    ASSERT_NE(host, 0u);
    // The first message read after the connection is created must carry a Params dictionary with a
    // Media key.
    const auto metrics = backend.atHostConnectionReadMessage(host);
    ASSERT_TRUE(metrics);
    EXPECT_TRUE(metrics->value(QStringLiteral("Params")).toMap().contains(QStringLiteral("Media")));
    backend.atHostConnectionDestroy(host);
}

// The second ScenarioOptions value scales the generated files: 3 yields more than twice the files
// of 1, and 0 is refused.
TEST(DeviceScenario, ScaleMultipliesTheFiles)
{
    QTemporaryDir dir;
    devicegen::ScenarioSummary small;
    devicegen::ScenarioSummary large;
    ASSERT_TRUE(devicegen::writeScenario({dir.filePath(QStringLiteral("one")), 1}, &small, nullptr));
    ASSERT_TRUE(devicegen::writeScenario({dir.filePath(QStringLiteral("three")), 3}, &large, nullptr));
    EXPECT_GT(large.files, 2 * small.files);
    EXPECT_FALSE(devicegen::writeScenario({dir.filePath(QStringLiteral("zero")), 0}, nullptr, nullptr));
}

#endif
