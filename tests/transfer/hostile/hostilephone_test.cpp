// What the pages' device work does with a phone that lies, through
// libimobiledevice and the stand-in iPhone: files whose reads never end while
// the phone states them small, and a springboard that never answers.

#include "tests/device/shared/phonerig.h"

#include "device/amd/afcservice.h"
#include "filebrowser/prbrowseractions.h"
#include "filebrowser/prbrowserdevice.h"
#include "platform/propertylist.h"
#include "tests/support/qtprinters.h"
#include "transfer/apps/prapplistload.h"
#include "device/media/musiclibrary.h"

#include <QDirIterator>

#include <future>

using namespace simtest;

namespace {

const QString kEndless = QStringLiteral("/Downloads/endless.bin");
const QString kEndlessPhoto = QStringLiteral("/DCIM/100APPLE/IMG_0001.JPG");

// Every regular file below folder, and their bytes.
std::pair<QStringList, qint64> filesBelow(const QString &folder)
{
    QStringList names;
    qint64 bytes = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        names.append(info.fileName());
        bytes += info.size();
    }
    return {names, bytes};
}

class HostilePages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The endless files' folders (the files themselves need not exist).
        for (const QString &folder : {MusicLibraryLoad::kLibraryPath, kEndless, kEndlessPhoto})
            ASSERT_TRUE(QDir().mkpath(m_scenario.media(folder.section(QLatin1Char('/'), 1, -2))));
        ASSERT_TRUE(m_rig.install());
        m_subscription = std::make_unique<rig::Subscription>(m_events);
        ASSERT_TRUE(m_subscription->ok());
    }
    void TearDown() override { m_subscription.reset(); }

    // A phone with these faults, arrived; its device id.
    int plug(const QVariantMap &faults)
    {
        standin::PhoneOptions options;
        options.alreadyPaired = true;
        options.workFolder = m_work.filePath(QStringLiteral("phone%1").arg(++m_plugged));
        options.serviceOptions = faults;
        EXPECT_NE(m_rig.standIn().plug(m_scenario.path(), options), 0u);
        return m_events.waitForArrival(size_t(m_plugged)).value_or(-1);
    }

    Scenario m_scenario;
    QTemporaryDir m_work;
    rig::PhoneRig m_rig{rig::Backend::StandIn};
    rig::PhoneEvents m_events;
    std::unique_ptr<rig::Subscription> m_subscription;
    int m_plugged = 0;
};

} // namespace

TEST_F(HostilePages, AFileThatNeverEndsStopsPastItsStatedSizeAndLeavesNothing)
{
    // Each stated as 305 bytes, each sending for ever.
    const int id = plug({{QStringLiteral("EndlessReads"), QStringList{MusicLibraryLoad::kLibraryPath, kEndlessPhoto,
                                                                      kEndless}}});
    ASSERT_GE(id, 0);
    const qint64 bound = amd::AfcService::statedBound(305);

    {
        SCOPED_TRACE("opening Music");
        MusicLibraryLoad load(id);
        EXPECT_EQ(load.StartMusicThread(), MusicLibraryLoad::Result::Loaded);
        EXPECT_TRUE(load.musicArray().isEmpty());
        EXPECT_TRUE(load.message().contains(QStringLiteral("the iPhone sent more than the file's size")))
            << qPrintable(load.message());
        // The empty database the load reads in place of the library, no more.
        EXPECT_LT(filesBelow(load.scratchPath()).second, bound);
    }
    {
        SCOPED_TRACE("a preview of the file-system page");
        QTemporaryDir scratch;
        EXPECT_TRUE(PRBrowserActions::previewCopy(PRBrowserDevice(id), {kEndlessPhoto}, scratch.path(), 1,
                                                  PRBrowserActions::kMaxPreviewPictureBytes)
                        .isEmpty());
        EXPECT_EQ(filesBelow(scratch.path()).first, QStringList());
    }
    {
        SCOPED_TRACE("the file service's own copies");
        amd::AfcService afc;
        ASSERT_TRUE(afc.open(id).ok());
        QTemporaryDir local;
        const QString target = local.filePath(QStringLiteral("copy"));
        const amd::ServiceError copied = afc.downloadFile(kEndless, target, {qint64(1) << 30});
        EXPECT_EQ(copied.code(), amd::kBackendSentTooMuch);
        EXPECT_EQ(amd::backendErrorText(copied.code()), QStringLiteral("the iPhone sent more than the file's size"));
        const auto read = afc.readWholeFile(kEndless, qint64(64) << 20);
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().code(), amd::kBackendSentTooMuch);

        // A stop asked between pieces ends the copy there.
        qint64 received = 0;
        amd::AfcService::CopyLimit limit{qint64(1) << 30};
        limit.received = [&](qint64 bytes) { received += bytes; };
        limit.stop = [&] { return received > 0; };
        EXPECT_TRUE(afc.downloadFile(kEndless, target, limit).is(amd::ServiceError::Kind::Cancelled));
        EXPECT_GT(received, 0);
        EXPECT_LE(received, qint64(amd::AfcService::kCopyPiece));

        // A file stated larger than its use allows is not read at all.
        limit = {300};
        EXPECT_EQ(afc.downloadFile(kEndless, target, limit).code(), amd::kBackendFileTooLarge);
        EXPECT_EQ(filesBelow(local.path()).first, QStringList());
        // The phone still answers.
        EXPECT_TRUE(afc.listDirectory(QStringLiteral("/")));
    }
}

TEST_F(HostilePages, ACancelledLibraryCopyStopsWritingAtOnce)
{
    // Stated as 1.5 GB: within the library's bound, so only the cancel ends it.
    const int id = plug({{QStringLiteral("EndlessReads"), MusicLibraryLoad::kLibraryPath},
                         {QStringLiteral("EndlessReadsStatedSize"), qint64(1536) << 20}});
    ASSERT_GE(id, 0);
    MusicLibraryLoad load(id);
    auto result = std::async(std::launch::async, [&] { return load.StartMusicThread(); });
    ASSERT_TRUE(rig::eventually([&] {
        return filesBelow(load.scratchPath()).second > (qint64(4) << 20)
               || result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    ASSERT_EQ(result.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "the copy ended by itself";
    load.cancel();
    ASSERT_EQ(result.wait_for(std::chrono::milliseconds(testsupport::kEventWaitMs)), std::future_status::ready);
    EXPECT_EQ(result.get(), MusicLibraryLoad::Result::Cancelled);
    EXPECT_EQ(filesBelow(load.scratchPath()).first, QStringList()) << "the part copy goes with the cancel";
}

TEST_F(HostilePages, ASilentSpringboardCostsOneWaitAndOneConnection)
{
    // Twelve more user apps, each with an icon the springboard would give.
    const QString appsFile = m_scenario.path() + QStringLiteral("/apps.plist");
    QVariantMap apps = PropertyList::readDictionary(appsFile).value_or(QVariantMap());
    for (int i = 0; i < 12; ++i) {
        const QString bundleId = QStringLiteral("com.example.app%1").arg(i);
        apps.insert(bundleId, app(bundleId, QStringLiteral("App%1").arg(i), QStringLiteral("User")));
        ASSERT_TRUE(writeBytes(m_scenario.path() + QStringLiteral("/icons/") + bundleId + QStringLiteral(".png"),
                               Scenario::iconBytes()));
    }
    ASSERT_TRUE(PropertyList::writeFile(appsFile, apps, PropertyList::Format::Binary));
    // Long enough for any honest call on a loaded machine; waited out once.
    m_rig.imobiledevice()->setCallTimeout(std::chrono::seconds(6));
    const int id =
        plug({{QStringLiteral("SilentServices"), QStringList{QStringLiteral("com.apple.springboardservices")}}});
    ASSERT_GE(id, 0);

    PRAppListLoad load(id);
    QList<PRAppListItem> items;
    EXPECT_EQ(load.StartAppThread([&](const QList<PRAppListItem> &batch) { items += batch; }),
              PRAppListLoad::Result::Loaded);
    EXPECT_EQ(items.size(), 13);
    for (const PRAppListItem &item : std::as_const(items))
        EXPECT_FALSE(item.hasDeviceIcon) << qPrintable(item.bundleId);
    EXPECT_EQ(load.springboardOpens(), 1) << "a springboard that never answered is not opened again";
}
