// The device layer on both backends: the simulated phone, and
// libimobiledevice talking to the stand-in iPhone. One phone, one scenario,
// the same expectations.

#include "tests/device/shared/phonerig.h"

#include "device/amd/afc2service.h"
#include "device/amd/afcservice.h"
#include "device/amd/appdirservice.h"
#include "device/amd/appservice.h"
#include "device/amd/baseinfo.h"
#include "device/amd/deviceitem.h"
#include "device/amd/sbservice.h"
#include "device/simulated/storedzip.h"
#include "tests/support/qtprinters.h"

#include <QRandomGenerator>

#include <thread>

using Kind = amd::ServiceError::Kind;

using namespace simtest;
using rig::Backend;

namespace {

// What a copy of these tests may take: more than any of their files.
constexpr qint64 kCopyLimit = qint64(1) << 32;

// The copy piece size of AfcService; the sizes in the copy test sit on both sides of it, so each
// piece boundary of a copy gets exercised.
constexpr qint64 kPiece = amd::AfcService::kCopyPiece;
const QString kNotes = QStringLiteral("com.example.notes");
const QString kStoreApp = QStringLiteral("com.example.store");

// Returns size bytes fixed by seed. Whole 32-bit words are filled at once, then the 0 to 3 tail
// bytes one at a time. For size 5, one word fills bytes 0–3 and the loop sets byte 4. For size 0
// neither step writes anything.
QByteArray randomBytes(qint64 size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    for (qint64 i = bytes.size() / 4 * 4; i < size; ++i)
        bytes[i] = char(generator.bounded(256));
    return bytes;
}

// An unreadable file yields "<missing>" rather than an empty array. Otherwise a copy that never
// arrived would compare equal to the expected bytes of the size-0 case.
QByteArray readLocal(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

// Fixture run once per backend. SetUp edits the shared scenario, installs the rig as the process
// backend, then subscribes the device manager. Each test plugs the phone through plug().
class DeviceLayer : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        // An App Store app that shares its documents, besides the
        // scenario's developer build: its container stays closed, its
        // documents open.
        QVariantMap apps = PropertyList::readFile(m_scenario.path() + QStringLiteral("/apps.plist"))->toMap();
        // The scenario is edited before any plug, so every phone this fixture plugs lists the
        // store app and has its a.txt.
        apps.insert(kStoreApp, app(kStoreApp, QStringLiteral("Store"), QStringLiteral("User")));
        ASSERT_TRUE(PropertyList::writeFile(m_scenario.path() + QStringLiteral("/apps.plist"), apps,
                                            PropertyList::Format::Xml));
        ASSERT_TRUE(writeBytes(m_scenario.path() + QStringLiteral("/containers/com.example.store/Documents/a.txt"),
                               "shared"));

        // The rig is created and installed before the subscription, so the manager subscribes to
        // this rig's backend rather than the previous one.
        m_rig = std::make_unique<rig::PhoneRig>(GetParam());
        ASSERT_TRUE(m_rig->install());
        m_subscription = std::make_unique<rig::Subscription>(m_events);
        ASSERT_TRUE(m_subscription->ok());
    }
    // The subscription goes first: the manager unsubscribes while the rig's backend is still
    // installed, and only then does the rig put back the previous backend.
    void TearDown() override
    {
        m_subscription.reset();
        m_rig.reset();
    }

    // Plugs the phone and returns its id once it has arrived.
    int plug(const rig::Faults &faults = {})
    {
        // Each plug gets its own folder (phone-1, phone-2, …). waitForArrival counts arrivals from
        // 1, so m_plugs must match them one to one. The result is -1 on a failed plug or a missed
        // arrival.
        ++m_plugs;
        m_phoneFolder = m_work.filePath(QStringLiteral("phone-%1").arg(m_plugs));
        if (!m_rig->plug(m_scenario.path(), m_phoneFolder, faults))
            return -1;
        return m_events.waitForArrival(m_plugs).value_or(-1);
    }
    // A path in the media area of the phone's private copy.
    QString onPhone(const QString &relative) const { return m_phoneFolder + QStringLiteral("/media/") + relative; }
    QString local(const QString &name) const { return m_local.filePath(name); }
    // Hidden files are included, so a leftover temporary file whose name starts with a dot still
    // shows up.
    QStringList localNames() const { return QDir(m_local.path()).entryList(QDir::Files | QDir::Hidden); }

    Scenario m_scenario;
    QTemporaryDir m_work;
    QTemporaryDir m_local;
    QString m_phoneFolder;
    size_t m_plugs = 0;
    rig::PhoneEvents m_events;
    std::unique_ptr<rig::PhoneRig> m_rig;
    std::unique_ptr<rig::Subscription> m_subscription;
};

// Names each instance after its backend, e.g.
// DeviceLayer.ArrivalReadsTheValuesAndRemovalEndsThem/StandIn.
INSTANTIATE_TEST_SUITE_P(Backends, DeviceLayer, ::testing::Values(Backend::Simulated, Backend::StandIn),
                         [](const auto &info) {
                             return std::string(info.param == Backend::Simulated ? "Simulated" : "StandIn");
                         });

TEST_P(DeviceLayer, ArrivalReadsTheValuesAndRemovalEndsThem)
{
    const int id = plug();
    ASSERT_GE(id, 0);
    const auto item = DeviceManager::instance().findItem(id);
    ASSERT_TRUE(item && item->baseInfo());
    const std::shared_ptr<amd::BaseInfo> info = item->baseInfo();
    EXPECT_EQ(info->deviceName(), QStringLiteral("Test Phone"));
    EXPECT_EQ(info->uniqueDeviceID(), kUdid);
    EXPECT_EQ(info->productVersion(), QStringLiteral("16.7.2"));
    EXPECT_FALSE(info->phoneNumber());
    // The arrival's reading, then the phone's own answer: the same here.
    for (int round = 0; round < 2; ++round) {
        const amd::DiskUsage usage = info->diskUsage();
        EXPECT_EQ(usage.totalDataCapacity, 64000000000u);
        EXPECT_EQ(usage.totalDataAvailable, 16000000000u);
    }

    m_rig->unplug();
    ASSERT_TRUE(m_events.waitForRemoval(id));
    // Told after the phone left the list, never before.
    EXPECT_FALSE(DeviceManager::instance().findDevice(id));
    // The BaseInfo kept from before the removal now answers nothing, and its disk usage is the
    // default-constructed value.
    EXPECT_FALSE(info->deviceName()); // nothing answers for a phone that left
    EXPECT_EQ(info->diskUsage(), amd::DiskUsage{});
    amd::AfcService afc;
    EXPECT_TRUE(afc.open(id).failed());

    // The same phone again is a new device to the layer.
    const int again = plug();
    // Ids grow with each arrival, so the same phone plugged again gets a larger id.
    EXPECT_GT(again, id);
}

TEST_P(DeviceLayer, SessionsFromManyThreadsEachGetTheirTurnAndARefusedServiceSaysWhy)
{
    // Faults: the phone never leaves (-1), refuses com.apple.afc, and sends whole icon replies.
    const int id = plug({-1, {QStringLiteral("com.apple.afc")}, false});
    ASSERT_GE(id, 0);
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            // Each thread opens its own BaseInfo on the same phone. Four threads of five reads
            // each make the 20 good answers expected below.
            amd::BaseInfo info; // reads each value in a session of its own
            if (info.open(id).failed())
                return;
            for (int i = 0; i < 5; ++i)
                good += info.productVersion() == QStringLiteral("16.7.2");
        });
    }
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(good, 20);

    amd::Afc2Service whole; // offered by no phone that is not jailbroken
    EXPECT_TRUE(whole.open(id).failed());
    amd::AfcService afc;
    const int rc = afc.open(id).code();
    EXPECT_NE(rc, 0);
    // The text for a refused service must be a real description, not a generic "error <code>"
    // form.
    EXPECT_FALSE(amd::backendErrorText(rc).startsWith(QStringLiteral("error "))) << amd::backendErrorText(rc).toStdString();
    // A service whose open failed lists nothing.
    EXPECT_FALSE(afc.listDirectory(QStringLiteral("/")));
    // Neither the refused opens nor the threads' sessions leave a session open.
    EXPECT_EQ(amd::openSessionCount(), 0);
}

TEST_P(DeviceLayer, CopiesAreByteIdenticalBothWaysAtEverySize)
{
    const int id = plug();
    ASSERT_GE(id, 0);
    amd::AfcService afc;
    ASSERT_TRUE(afc.open(id).ok());
    // Six sizes: empty, one byte, one short of a piece, exactly a piece, one over, and three
    // pieces plus 17. Seeding with the size makes each file's content different.
    for (const qint64 size : {qint64(0), qint64(1), kPiece - 1, kPiece, kPiece + 1, 3 * kPiece + 17}) {
        SCOPED_TRACE(size);
        const QByteArray bytes = randomBytes(size, quint32(size));
        const QString name = QStringLiteral("copy-%1").arg(size);
        ASSERT_TRUE(writeBytes(onPhone(QStringLiteral("Downloads/") + name), bytes));

        // {kCopyLimit} allows up to 2^32 bytes, far above the largest file here.
        ASSERT_TRUE(afc.downloadFile(QStringLiteral("/Downloads/") + name, local(name), {kCopyLimit}).ok());
        // The first download lands in the local folder, then is uploaded to /DCIM under the same
        // name. Each size thus goes phone → computer → phone.
        EXPECT_TRUE(readLocal(local(name)) == bytes);
        ASSERT_TRUE(afc.uploadFile(local(name), QStringLiteral("/DCIM/") + name).ok());
        EXPECT_TRUE(readLocal(onPhone(QStringLiteral("DCIM/") + name)) == bytes);
    }
    // An upload replaces a longer file whole, and nothing is left under a
    // temporary name on either side.
    ASSERT_TRUE(afc.uploadFile(local(QStringLiteral("copy-1")), QStringLiteral("/DCIM/copy-1048576")).ok());
    EXPECT_EQ(readLocal(onPhone(QStringLiteral("DCIM/copy-1048576"))).size(), 1);
    // No name containing "part" may remain in /DCIM after the uploads.
    EXPECT_EQ(afc.listDirectory(QStringLiteral("/DCIM"))->filter(QStringLiteral("part")), QStringList());
    // Exactly the six downloaded files, with no extra copy-* temporaries.
    EXPECT_EQ(localNames().filter(QStringLiteral("copy-")).size(), 6);
}

TEST_P(DeviceLayer, ListingInformationRemovalAndWholeFiles)
{
    const int id = plug();
    ASSERT_GE(id, 0);
    // The folder is made directly in the phone's media area, bypassing the service, so the listing
    // has to see outside changes.
    ASSERT_TRUE(QDir().mkpath(onPhone(QStringLiteral("DCIM/Empty"))));
    amd::AfcService afc;
    ASSERT_TRUE(afc.open(id).ok());

    EXPECT_EQ(afc.listDirectory(QStringLiteral("/DCIM")),
              (QStringList{QStringLiteral("100APPLE"), QStringLiteral("Empty")}));
    // An existing empty folder gives an empty list; a missing path at the next line gives no list
    // at all.
    EXPECT_EQ(afc.listDirectory(QStringLiteral("/DCIM/Empty")), QStringList{});
    EXPECT_FALSE(afc.listDirectory(QStringLiteral("/Nowhere")));
    EXPECT_EQ(afc.fileInfo(QStringLiteral("/DCIM"))->value(QStringLiteral("st_ifmt")), QStringLiteral("S_IFDIR"));
    const auto photo = afc.fileInfo(QStringLiteral("/DCIM/100APPLE/IMG_0001.JPG"));
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->value(QStringLiteral("st_ifmt")), QStringLiteral("S_IFREG"));
    EXPECT_EQ(photo->value(QStringLiteral("st_size")), QStringLiteral("5000"));
    EXPECT_FALSE(afc.fileInfo(QStringLiteral("/DCIM/none")));

    // The size bound equals the file's 5000 bytes and succeeds. One byte less (4999) refuses the
    // whole read.
    EXPECT_EQ(afc.readWholeFile(QStringLiteral("/DCIM/100APPLE/IMG_0001.JPG"), 5000).toOptional(),
              QByteArray(5000, 'j'));
    EXPECT_FALSE(afc.readWholeFile(QStringLiteral("/DCIM/100APPLE/IMG_0001.JPG"), 4999));
    EXPECT_TRUE(afc.removePath(QStringLiteral("/DCIM/100APPLE/IMG_0001.JPG")).ok());
    // A second removal of the same file is reported as NotFound, not as a generic failure.
    EXPECT_EQ(afc.removePath(QStringLiteral("/DCIM/100APPLE/IMG_0001.JPG")).kind(), Kind::NotFound);
    // A folder that still holds entries is not removed.
    EXPECT_TRUE(afc.removePath(QStringLiteral("/iTunes_Control")).failed()); // not empty
    EXPECT_FALSE(QFile::exists(onPhone(QStringLiteral("DCIM/100APPLE/IMG_0001.JPG"))));
}

TEST_P(DeviceLayer, ThePhoneLeavingMidCopyFailsTheCopyAndLeavesNothingBehind)
{
    // Three pieces of data. The phone leaves after kPiece + 1000 bytes, partway through the second
    // piece.
    const QByteArray big = randomBytes(3 * kPiece, 7);
    int id = plug({kPiece + 1000, {}, false});
    ASSERT_GE(id, 0);
    ASSERT_TRUE(writeBytes(onPhone(QStringLiteral("Downloads/big")), big));
    {
        amd::AfcService afc;
        ASSERT_TRUE(afc.open(id).ok());
        EXPECT_TRUE(
            afc.downloadFile(QStringLiteral("/Downloads/big"), local(QStringLiteral("big")), {kCopyLimit}).failed());
        // The cut-off download leaves nothing in the local folder, neither the target nor a
        // temporary.
        EXPECT_TRUE(localNames().isEmpty()) << localNames().join(u' ').toStdString();
        ASSERT_TRUE(m_events.waitForRemoval(id));
        // The service opened before the removal fails from then on.
        EXPECT_FALSE(afc.readWholeFile(QStringLiteral("/Downloads/big")));
    }

    // An upload cut off leaves the phone's old file as it was.
    id = plug({kPiece + 1000, {}, false});
    ASSERT_GE(id, 0);
    ASSERT_TRUE(writeBytes(local(QStringLiteral("up")), big));
    amd::AfcService afc;
    ASSERT_TRUE(afc.open(id).ok());
    EXPECT_TRUE(afc.uploadFile(local(QStringLiteral("up")), QStringLiteral("/DCIM/100APPLE/IMG_0001.JPG")).failed());
    ASSERT_TRUE(m_events.waitForRemoval(id));
    // The upload stopped partway, and the phone's original 5000-byte photo is unchanged.
    EXPECT_EQ(readLocal(onPhone(QStringLiteral("DCIM/100APPLE/IMG_0001.JPG"))), QByteArray(5000, 'j'));
}

TEST_P(DeviceLayer, AppsAreListedUninstalledAndInstalledAndRefusalsComeInThePhonesWords)
{
    const int id = plug();
    ASSERT_GE(id, 0);
    {
        // Its services end before the phone leaves.
        amd::AppService apps;
        ASSERT_TRUE(apps.open(id).ok());
        const auto before = apps.lookupApplications();
        ASSERT_TRUE(before);
        // The scenario's apps plus the store app added in SetUp.
        EXPECT_EQ(before->keys(), (QStringList{QStringLiteral("com.apple.mobilesafari"), kNotes, kStoreApp}));
        EXPECT_EQ(before->value(kNotes).toMap().value(QStringLiteral("CFBundleDisplayName")), QStringLiteral("Notes"));

        // A phone of iOS 9 and later has no archive command any more: it says
        // so in its own words, which come up whole.
        const amd::ServiceError archive = apps.archiveApplication(kNotes, true, false);
        EXPECT_TRUE(archive.is(Kind::Refused));
        EXPECT_TRUE(archive.detail().startsWith(QStringLiteral("UnknownCommand"))) << qPrintable(archive.detail());
        // The refused archive leaves no archive file on the phone.
        EXPECT_FALSE(QFileInfo(onPhone(QStringLiteral("ApplicationArchives/com.example.notes.zip"))).exists());
        EXPECT_TRUE(apps.uninstallApplication(kNotes).ok());

        // A packed archive goes over the installer's one file connection; only
        // one signed for this phone installs.
        const QVariantMap info{{QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.example.weather")},
                               {QStringLiteral("CFBundleExecutable"), QStringLiteral("Weather")}};
        // Builds an .ipa as a stored zip holding Payload/Weather.app/Info.plist. Only the signed
        // variant adds an embedded.mobileprovision made for kUdid.
        const auto package = [&](const QString &name, bool signedForThisPhone) {
            QList<amd::sim::StoredZip::Entry> entries{
                {QStringLiteral("Payload/"), {}},
                {QStringLiteral("Payload/Weather.app/Info.plist"),
                 PropertyList::toData(info, PropertyList::Format::Xml)}};
            if (signedForThisPhone)
                entries.append({QStringLiteral("Payload/Weather.app/embedded.mobileprovision"), profileFor(kUdid)});
            const auto ipa = amd::sim::StoredZip::write(entries, 1 << 20);
            return ipa && writeBytes(local(name), *ipa);
        };
        ASSERT_TRUE(package(QStringLiteral("Unsigned.ipa"), false));
        const amd::ServiceError unsignedInstall = apps.installApplication(local(QStringLiteral("Unsigned.ipa")));
        EXPECT_TRUE(unsignedInstall.is(Kind::Refused));
        EXPECT_TRUE(unsignedInstall.detail().startsWith(QStringLiteral("ApplicationVerificationFailed (")))
            << qPrintable(unsignedInstall.detail());
        // The verification failure names the app bundle it rejected.
        EXPECT_TRUE(unsignedInstall.detail().contains(QStringLiteral("Weather.app")));
        // A refused install adds no app to the list.
        EXPECT_FALSE(apps.lookupApplications()->contains(QStringLiteral("com.example.weather")));
        ASSERT_TRUE(package(QStringLiteral("Weather.ipa"), true));
        EXPECT_TRUE(apps.installApplication(local(QStringLiteral("Weather.ipa"))).ok());

        const auto after = apps.lookupApplications();
        ASSERT_TRUE(after);
        EXPECT_FALSE(after->contains(kNotes));
        EXPECT_TRUE(after->contains(QStringLiteral("com.example.weather")));
    }

    // The same phone before iOS 9 still archives. (The stand-in does not
    // speak the older TLS such a phone offers: its rule is shown on the
    // service itself.)
    if (GetParam() != Backend::Simulated)
        return;
    m_rig->unplug();
    ASSERT_TRUE(m_events.waitForRemoval(id));
    // The scenario's version is changed before the next plug, so that phone reads 8.4.1.
    m_scenario.setProductVersion(QStringLiteral("8.4.1"));
    const int older = plug();
    ASSERT_GE(older, 0);
    amd::AppService oldApps;
    ASSERT_TRUE(oldApps.open(older).ok());
    // The same archive command that was refused above succeeds on the older phone and writes the
    // zip.
    EXPECT_TRUE(oldApps.archiveApplication(kNotes, true, false).ok());
    EXPECT_TRUE(QFileInfo(onPhone(QStringLiteral("ApplicationArchives/com.example.notes.zip"))).isFile());
}

TEST_P(DeviceLayer, IconsComeWholeOrNotAtAll)
{
    int id = plug();
    ASSERT_GE(id, 0);
    {
        amd::SBService springboard;
        ASSERT_TRUE(springboard.open(id).ok());
        QByteArray png;
        EXPECT_TRUE(springboard.getIconPNGData(kNotes, &png).ok());
        EXPECT_EQ(png, Scenario::iconBytes());
        // A failed icon request leaves png empty, even though the call before filled it.
        EXPECT_TRUE(springboard.getIconPNGData(QStringLiteral("com.apple.mobilesafari"), &png).failed());
        EXPECT_TRUE(png.isEmpty());
    }
    m_rig->unplug();
    ASSERT_TRUE(m_events.waitForRemoval(id));

    // A shorter receive timeout lets the cut-off icon reply fail within 2000 ms. The default is
    // set back at the end of the test.
    amd::BaseService::setReceiveTimeout(2000);
    // Faults: the phone never leaves, refuses nothing, and cuts its springboard reply halfway.
    id = plug({-1, {}, true});
    ASSERT_GE(id, 0);
    amd::SBService springboard;
    ASSERT_TRUE(springboard.open(id).ok());
    QByteArray png;
    EXPECT_TRUE(springboard.getIconPNGData(kNotes, &png).failed());
    EXPECT_TRUE(png.isEmpty());
    amd::BaseService::setReceiveTimeout(amd::BaseService::kDefaultReceiveTimeoutMs);
}

TEST_P(DeviceLayer, HouseArrestOpensContainersAsThePhoneAllows)
{
    int id = plug();
    ASSERT_GE(id, 0);
    {
        amd::AppDirService container;
        // The developer build's container opens, and its Documents folder can be read.
        ASSERT_TRUE(container.open(id, kNotes).ok());
        EXPECT_EQ(container.listDirectory(QStringLiteral("/Documents")), QStringList{QStringLiteral("list.txt")});
        EXPECT_EQ(container.readWholeFile(QStringLiteral("/Documents/list.txt")), QByteArray("milk\n"));

        amd::AppDirService closed;
        // The store app's full container is refused with the phone's own detail text. Its
        // Documents alone open at the next step.
        const amd::ServiceError refused = closed.open(id, kStoreApp);
        EXPECT_EQ(refused.code(), amd::kBackendNotFound);
        EXPECT_EQ(refused.detail(), QStringLiteral("InstallationLookupFailed"));
        amd::AppDirService documents;
        ASSERT_TRUE(documents.openDocuments(id, kStoreApp).ok());
        EXPECT_EQ(documents.readWholeFile(QStringLiteral("/Documents/a.txt")), QByteArray("shared"));
        amd::AppDirService missing;
        // An unknown bundle id gets the same not-found code as the closed container.
        EXPECT_EQ(missing.open(id, QStringLiteral("com.example.none")).code(), amd::kBackendNotFound);
    }
    m_rig->unplug();
    ASSERT_TRUE(m_events.waitForRemoval(id));

    // The phone refuses house_arrest. On the simulated backend this fails
    // deviceStartHouseArrestService rather than deviceStartService.
    id = plug({-1, {QStringLiteral("com.apple.mobile.house_arrest")}, false});
    ASSERT_GE(id, 0);
    amd::AppDirService refused;
    EXPECT_TRUE(refused.open(id, kNotes).failed());
    // A service that failed to open lists nothing.
    EXPECT_FALSE(refused.listDirectory(QStringLiteral("/Documents")));
}
