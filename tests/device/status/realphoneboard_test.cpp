// The storage board of a phone reached through libimobiledevice, which has
// no media-library host: its figures are made from the stand-in iPhone's
// media library, photo folders and app list, and must match what the
// scenario holds.

#include "tests/device/shared/phonerig.h"

#include "platform/textformat.h"
#include "device/amd/baseinfo.h"
#include "device/amd/deviceitem.h"
#include "device/jobs/devicejob.h"
#include "device/status/prdeviceboard.h"
#include "device/status/storageboard.h"
#include "tests/support/qtprinters.h"
#include "tools/devicegen/devicescenario.h"

#include <QSignalSpy>
#include <QTest>

#include <sqlite3.h>

namespace {

struct Figures
{
    quint64 apps = 0, music = 0, movie = 0, photo = 0, cameraRoll = 0;
};

// The regular files directly inside each subfolder of folder whose name holds word.
quint64 folderBytes(const QString &folder, const QString &word)
{
    quint64 bytes = 0;
    const QDir dir(folder);
    for (const QString &sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!sub.contains(word, Qt::CaseInsensitive))
            continue;
        for (const QFileInfo &file :
             QDir(dir.filePath(sub)).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks))
            bytes += quint64(file.size());
    }
    return bytes;
}

// What the scenario holds, read from its files rather than through the phone.
Figures scenarioFigures(const QString &scenario)
{
    Figures f;
    // A copy of the library with its log: the scenario itself stays as written.
    QTemporaryDir copy;
    const QString library = scenario + QStringLiteral("/media/iTunes_Control/iTunes/MediaLibrary.sqlitedb");
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::copy(library + QLatin1String(suffix), copy.filePath(QStringLiteral("library")) + QLatin1String(suffix));
    sqlite3 *db = nullptr;
    EXPECT_EQ(sqlite3_open(QFile::encodeName(copy.filePath(QStringLiteral("library"))).constData(), &db), SQLITE_OK);
    sqlite3_stmt *rows = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "select media_kind, file_size from item_extra", -1, &rows, nullptr), SQLITE_OK);
    while (sqlite3_step(rows) == SQLITE_ROW)
        (sqlite3_column_int(rows, 0) == 2 ? f.movie : f.music) += quint64(sqlite3_column_int64(rows, 1));
    sqlite3_finalize(rows);
    sqlite3_close(db);

    f.cameraRoll = folderBytes(scenario + QStringLiteral("/media/DCIM"), QStringLiteral("APPLE"));
    f.photo = folderBytes(scenario + QStringLiteral("/media/PhotoData/Sync"), QStringLiteral("SYNCD"));

    const QVariantMap apps = PropertyList::readFile(scenario + QStringLiteral("/apps.plist"))->toMap();
    for (const QVariant &entry : apps) {
        const QVariantMap app = entry.toMap();
        if (app.value(QStringLiteral("ApplicationType")) == QStringLiteral("User"))
            f.apps += app.value(QStringLiteral("StaticDiskUsage")).toULongLong()
                      + app.value(QStringLiteral("DynamicDiskUsage")).toULongLong();
    }
    return f;
}

class RealPhoneBoard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(devicegen::writeScenario({scenario(), 1}, nullptr, &error)) << qPrintable(error);
        ASSERT_TRUE(m_rig.install());
        m_subscription = std::make_unique<rig::Subscription>(m_events);
        ASSERT_TRUE(m_subscription->ok());
        PRDeviceBoard::setStartDelayMs(0);
    }
    void TearDown() override
    {
        PRDeviceBoard::setStartDelayMs(5000);
        m_subscription.reset();
    }

    QString scenario() const { return m_dir.filePath(QStringLiteral("phone")); }
    int plug(const rig::Faults &faults = {})
    {
        if (!m_rig.plug(scenario(), m_dir.filePath(QStringLiteral("work-%1").arg(++m_plugs)), faults))
            return -1;
        return m_events.waitForArrival(m_plugs).value_or(-1);
    }

    QTemporaryDir m_dir;
    size_t m_plugs = 0;
    rig::PhoneRig m_rig{rig::Backend::StandIn};
    rig::PhoneEvents m_events;
    std::unique_ptr<rig::Subscription> m_subscription;
};

} // namespace

TEST_F(RealPhoneBoard, FiveSegmentsFromThePhonesOwnFilesAndApps)
{
    const Figures expected = scenarioFigures(scenario());
    ASSERT_TRUE(expected.music && expected.movie && expected.photo && expected.cameraRoll && expected.apps);

    const int id = plug();
    ASSERT_GE(id, 0);
    PRDeviceBoard board(id, devicegen::kUniqueDeviceId);
    QSignalSpy arrived(&board, &PRDeviceBoard::metricsArrived);
    board.startBoardMessage();
    ASSERT_TRUE(arrived.wait(testsupport::kEventWaitMs));
    const StorageBoard::Metrics m = StorageBoard::readMetrics(arrived.at(0).at(0).toMap());
    EXPECT_EQ(m.music, expected.music);
    EXPECT_EQ(m.movie, expected.movie);
    EXPECT_EQ(m.photo, expected.photo);
    EXPECT_EQ(m.cameraRoll, expected.cameraRoll);
    EXPECT_EQ(m.apps, expected.apps);

    // Others is what is left of the space the phone says is used.
    const auto item = DeviceManager::instance().findItem(id);
    ASSERT_TRUE(item && item->baseInfo());
    const amd::DiskUsage usage = item->baseInfo()->diskUsage();
    const quint64 used = usage.totalDataCapacity - usage.freeForUser();
    const quint64 counted = expected.music + expected.movie + expected.photo + expected.cameraRoll + expected.apps;
    ASSERT_GT(used, counted);
    EXPECT_EQ(StorageBoard::segments(m, usage.totalDataCapacity, usage.freeForUser()).otherText,
              QStringLiteral("Others: ") + TextFormat::sizeText(used - counted));

    m_rig.unplug();
    ASSERT_TRUE(m_events.waitForRemoval(id));
}

TEST_F(RealPhoneBoard, APhoneThatLeavesWhileItsFiguresAreMadeGivesNoneAndEndsTheJob)
{
    // The phone goes part way through the copy of its media library.
    rig::Faults faults;
    faults.leaveAfterBytes = 20000;
    const int id = plug(faults);
    ASSERT_GE(id, 0);
    PRDeviceBoard board(id, devicegen::kUniqueDeviceId);
    QSignalSpy arrived(&board, &PRDeviceBoard::metricsArrived);
    board.startBoardMessage();
    // The board's job runs from this thread's event loop.
    ASSERT_TRUE(QTest::qWaitFor([id] { return !DeviceManager::instance().findDevice(id); }, testsupport::kEventWaitMs));
    ASSERT_TRUE(m_events.waitForRemoval(id));
    devjobs::JobRegistry::instance().deviceRemoved(id);
    ASSERT_TRUE(QTest::qWaitFor([] { return devjobs::JobRegistry::instance().activeCount() == 0; },
                                testsupport::kEventWaitMs));
    // The figures reach the board only through its job: with the job ended
    // and nothing stored for the timer to take, none can come.
    QCoreApplication::processEvents();
    EXPECT_EQ(arrived.count(), 0);
    const auto item = DeviceManager::instance().findItem(id);
    EXPECT_FALSE(item && item->baseInfo() && item->baseInfo()->boardInfo());
}
