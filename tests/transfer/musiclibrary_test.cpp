// The device's media library over the simulated phone: the load into a
// private scratch folder, every column of the generated library (a row only
// the -wal holds included), the music/video split, local copies named by
// item id, and a new phone replacing the old one while it loads.

#include "tests/support/eventwait.h"
#include "tests/support/queryclock.h"
#include "tests/transfer/transferfixture.h"

#include "tests/device/simulated/simulatedscenario.h"

#include "platform/queryinterrupt.h"
#include "transfer/musictransfer.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>

#include <sqlite3.h>

#include <set>
#include <tuple>

using namespace transfertest;

namespace {

// These are bases for the expected ids below. Each expected id is compared as one of these bases
// plus an offset.
constexpr qint64 kPidBase = 0x1F3A000000000000ll;
constexpr qint64 kArtistBase = 0x100000000ll;
constexpr qint64 kAlbumBase = 0x200000000ll;

// Keeps the list's order, so comparisons also check the order of the load, and failure messages
// can print the list.
QStringList titles(const PRTranMusicList &list)
{
    QStringList result;
    for (const auto &node : list)
        result.append(node->musicTitle);
    return result;
}

// Adds nothing to PhoneTest; it only gives these tests their own suite name.
class MusicLibraryTest : public PhoneTest
{
};

TEST_F(MusicLibraryTest, LoadSplitsMusicAndVideosAndFillsEveryColumn)
{
    const int phone = plug(scenario());
    const auto library = load(phone);
    const PRTranMusicList music = library->musicArray();
    const PRTranMusicList video = library->videoArray();
    // Videos are split into their own list, and the two movies must come in this order.
    EXPECT_EQ(titles(video), (QStringList{QStringLiteral("Movie 1"), QStringLiteral("Movie 2")}));
    // On failure, the message prints every loaded title joined with "|".
    ASSERT_EQ(music.size(), 11) << titles(music).join(QLatin1Char('|')).toStdString();

    // The row that exists only in the write-ahead log, every column.
    const auto late = byTitle(music, QStringLiteral("Late Addition"));
    ASSERT_TRUE(late);
    EXPECT_EQ(late->musicArtist, QStringLiteral("Late Band"));
    EXPECT_EQ(late->musicAlbm, QStringLiteral("Late Album"));
    // musicTime is hh:mm:ss with the fraction dropped: 200123.5 ms is 200 whole seconds, which is
    // 3 minutes 20.
    EXPECT_EQ(late->musicTime, QStringLiteral("00:03:20"));
    EXPECT_DOUBLE_EQ(late->durationMs, 200123.5);
    EXPECT_EQ(late->musicType, QStringLiteral("Music"));
    // itemPid keeps the 64-bit number, and musicPid is the same number as decimal text.
    EXPECT_EQ(late->itemPid, kPidBase + 7919 * 12);
    EXPECT_EQ(late->musicPid, QString::number(kPidBase + 7919 * 12));
    EXPECT_EQ(late->artistPid, QString::number(kArtistBase + 5));
    EXPECT_EQ(late->albumPid, QString::number(kAlbumBase + 5));
    EXPECT_EQ(late->musicLoctionpath, QStringLiteral("iTunes_Control/Music/F02/LATE.mp3"));
    EXPECT_FALSE(late->bhasCopy);

    const auto large = byTitle(music, QStringLiteral("Long Mix"));
    ASSERT_TRUE(large);
    // musicFileSize is text in decimal megabytes to two places: 20 << 20 is 20971520 bytes, and
    // 20971520 / 1000000 gives 20.97. fileBytes keeps the exact count.
    EXPECT_EQ(large->musicFileSize, QStringLiteral("20.97MB"));
    EXPECT_EQ(large->fileBytes, qint64(20) << 20);
    EXPECT_EQ(large->musicTime, QStringLiteral("01:00:00"));
    EXPECT_EQ(large->musicArtist, QStringLiteral("Ada & Co"));
    EXPECT_EQ(large->musicAlbm, QStringLiteral("Album 2"));

    // Without album: the absent value's text; without artist: no artist.
    const auto first = byTitle(music, QStringLiteral("Song 1"));
    ASSERT_TRUE(first);
    // A track with no album gets albumPid "0".
    EXPECT_EQ(first->musicAlbm, QStringLiteral("(null)"));
    EXPECT_EQ(first->albumPid, QStringLiteral("0"));
    EXPECT_EQ(first->musicArtist, QStringLiteral("The Testers"));
    EXPECT_EQ(first->musicTime, QStringLiteral("00:00:30"));
    EXPECT_TRUE(first->musicLoctionpath.startsWith(QStringLiteral("iTunes_Control/Music/F00/")));
    const auto kindEight = byTitle(music, QStringLiteral("Song 6"));
    ASSERT_TRUE(kindEight);
    // This track has an album but an empty artist name.
    EXPECT_TRUE(kindEight->musicArtist.isEmpty());
    EXPECT_EQ(kindEight->musicAlbm, QStringLiteral("Album 1"));
    // Two tracks share this title. byTitle returns one node, which appears once in the list, while
    // titles() counts both.
    EXPECT_EQ(music.count(byTitle(music, QStringLiteral("Same Title"))), 1);
    EXPECT_EQ(titles(music).count(QStringLiteral("Same Title")), 2);
    EXPECT_EQ(titles(music).count(QStringLiteral(" ")), 1); // the empty title keeps the blank
    EXPECT_EQ(byTitle(music, QStringLiteral("Same Title"))->musicArtist, QString()) << "the first has no artist";
    // This track is found by its artist, since its title is not fixed here.
    const auto unicode = std::find_if(music.begin(), music.end(),
                                      [](const auto &n) { return n->musicArtist == QStringLiteral("Ünïcode Ärtist"); });
    EXPECT_NE(unicode, music.end());
    EXPECT_EQ(byTitle(video, QStringLiteral("Movie 1"))->musicArtist, QStringLiteral("Studio Nine"));
    EXPECT_EQ(byTitle(video, QStringLiteral("Movie 2"))->musicTime, QStringLiteral("00:01:35"));
    EXPECT_EQ(byTitle(video, QStringLiteral("Movie 2"))->musicType, QStringLiteral("Video"));
}

TEST_F(MusicLibraryTest, EveryLoadHasAFreshPrivateFolderThatGoesWithIt)
{
    const int phone = plug(scenario());
    QString firstFolder;
    {
        // The scratch folder lives only as long as this load object.
        const auto first = load(phone);
        firstFolder = first->scratchPath();
        ASSERT_FALSE(firstFolder.isEmpty());
        // A stale log left beside an earlier copy must never meet a later one.
        ASSERT_TRUE(simtest::writeBytes(firstFolder + QStringLiteral("/MediaLibrary.sqlitedb-wal"), "garbage"));
        // The second load runs while the first still exists. It needs its own folder and all 11
        // tracks, which shows the planted log did not reach it.
        const auto second = load(phone);
        EXPECT_NE(second->scratchPath(), firstFolder);
        EXPECT_EQ(second->musicArray().size(), 11);
        // Neither group nor others may read the scratch folder.
        EXPECT_EQ(QFileInfo(second->scratchPath()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    }
    // Destroying the first load at the end of the scope removed its folder.
    EXPECT_FALSE(QFileInfo::exists(firstFolder));
}

TEST_F(MusicLibraryTest, APhoneWithoutLibraryLoadsEmptyLists)
{
    // A fresh scenario with no media library on the phone.
    simtest::Scenario bare;
    const int phone = plug(bare.path());
    const auto library = load(phone);
    EXPECT_TRUE(library->musicArray().isEmpty());
    EXPECT_TRUE(library->videoArray().isEmpty());
}

TEST_F(MusicLibraryTest, LocalCopiesAreNamedByIdInsideTheScratchFolder)
{
    // plug fills in the handle, so the backend can be inspected and given faults below.
    amd::DeviceHandle handle = 0;
    const int phone = plug(scenario(), &handle);
    const auto library = load(phone);
    const PRTranMusicList music = library->musicArray();
    PRTranMusicList same;
    for (const auto &node : music) {
        if (node->musicTitle == QStringLiteral("Same Title"))
            same.append(node);
    }
    // Two same-titled tracks must still get two separate local copies.
    ASSERT_EQ(same.size(), 2);
    // A title shaped like a relative path checks that copy names never come from titles.
    const auto hostile = byTitle(music, QStringLiteral("../../.config/autostart/x"));
    ASSERT_TRUE(hostile);

    std::set<QString> copies;
    // The phone's media folder, read directly, to compare each copy byte for byte.
    const QString device = backend->workFolder(handle) + QStringLiteral("/media/");
    for (const auto &track : {same[0], same[1], hostile}) {
        ASSERT_TRUE(library->CopyMusictoMacThread(track));
        const QString copy = library->localCopy(*track);
        // Each copy sits directly in the scratch folder, not in any subfolder.
        EXPECT_EQ(QFileInfo(copy).absolutePath(), QFileInfo(library->scratchPath()).absoluteFilePath());
        EXPECT_EQ(bytes(copy), bytes(device + track->musicLoctionpath));
        EXPECT_FALSE(bytes(copy).isEmpty());
        copies.insert(copy);
    }
    // Three distinct paths show that naming by item id keeps duplicate titles and the path-like
    // title apart.
    EXPECT_EQ(copies.size(), 3u);
    // Nothing was written outside the scratch folder on the way.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(library->scratchPath()).absolutePath() + QStringLiteral("/.config")));

    // A failed download is not a copy.
    const auto missing = byTitle(music, QStringLiteral("Missing Song"));
    ASSERT_TRUE(missing);
    // The download fails; bhasCopy stays false and localCopy returns an empty path.
    EXPECT_FALSE(library->CopyMusictoMacThread(missing));
    EXPECT_FALSE(missing->bhasCopy);
    EXPECT_TRUE(library->localCopy(*missing).isEmpty());

    const auto large = byTitle(music, QStringLiteral("Long Mix"));
    ASSERT_TRUE(library->CopyMusictoMacThread(large));
    // The 20 MiB track arrives whole.
    EXPECT_EQ(QFileInfo(library->localCopy(*large)).size(), qint64(20) << 20);

    // A download cut off by the device leaves no copy behind.
    amd::SimulatedFaults faults;
    // From now on, device reads fail once 1000 bytes have been read, so Song 7 breaks off
    // mid-download.
    faults.readFailsAfterBytes = 1000;
    backend->setFaults(handle, faults);
    const auto cut = byTitle(music, QStringLiteral("Song 7"));
    EXPECT_FALSE(library->CopyMusictoMacThread(cut));
    EXPECT_FALSE(cut->bhasCopy);
}

// A copy of the scenario with sql run on its media library.
QString editedScenario(const QString &source, const QString &target, const char *sql)
{
    // Copies every file, hidden ones included, and keeps each file's relative path:
    // path.mid(source.size()) strips the source prefix, so source/media/x becomes target/media/x.
    QDirIterator it(source, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString copy = target + path.mid(source.size());
        QDir().mkpath(QFileInfo(copy).path());
        QFile::copy(path, copy);
    }
    sqlite3 *db = nullptr;
    // The library file inside the copy: target's media folder followed by kLibraryPath.
    const QByteArray file = QFile::encodeName(target + QStringLiteral("/media") + MusicLibraryLoad::kLibraryPath);
    EXPECT_EQ(sqlite3_open(file.constData(), &db), SQLITE_OK);
    // Failures are only EXPECTed, so target is returned even when the edit failed. sqlite3_exec
    // runs every statement in sql in turn.
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
    return target;
}

TEST_F(MusicLibraryTest, ANewPhoneNeverSeesTheOldPhonesTracks)
{
    // Holds the edited copy that phone B is plugged from.
    QTemporaryDir work;
    // Every title marked, so that its tracks tell apart from the generated phone's.
    const QString other = editedScenario(scenario(), work.filePath(QStringLiteral("b")),
                                         "UPDATE item_extra SET title = 'B ' || title");

    // Phone A stalls inside the library's download.
    amd::DeviceHandle handleA = 0;
    // A is plugged first and B second, each from a different scenario.
    const int phoneA = plug(scenario(), &handleA);
    const int phoneB = plug(other);
    amd::SimulatedFaults stall;
    // A's reads stall after 100 bytes, so its load is still running when B is shown.
    stall.readStallsAfterBytes = 100;
    backend->setFaults(handleA, stall);

    std::vector<int> finished;
    {
        PRMusicLibrary library;
        // Records every device whose load reported finished; the end of the test expects B alone.
        library.setFinishedCallback([&](int id) { finished.push_back(id); });
        library.ShowMusic(phoneA);
        EXPECT_TRUE(library.bMusiceStartTransfer());
        // Showing B while A is stalled switches the library to B.
        library.ShowMusic(phoneB);
        EXPECT_EQ(library.tranferDevice(), phoneB);
        // Waits up to 30 seconds for any load to finish.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.empty(); }, 30000));
        EXPECT_TRUE(library.bMusicLoadFinished());
        EXPECT_FALSE(library.bMusiceStartTransfer());
        const PRTranMusicList music = library.musicArray();
        // All 11 tracks carry B's prefix, so none of A's rows leaked in.
        ASSERT_EQ(music.size(), 11);
        for (const auto &node : music)
            EXPECT_TRUE(node->musicTitle.startsWith(QStringLiteral("B "))) << node->musicTitle.toStdString();
        EXPECT_EQ(library.currentLoad()->deviceId(), phoneB);

        // A's stalled load ends when A leaves, and shows nothing.
        backend->unplug(handleA);
        // The removal is waited for before the library is told, so deviceRemoved sees A already
        // gone.
        ASSERT_TRUE(notify.waitForRemoval(phoneA));
        library.deviceRemoved(phoneA);
        library.ShowMusic(phoneB); // finished for B: nothing starts again
        EXPECT_FALSE(library.bMusiceStartTransfer());

        // B leaving drops its lists.
        library.deviceRemoved(phoneB);
        // Once B leaves, both the lists and the finished flag are cleared.
        EXPECT_TRUE(library.musicArray().isEmpty());
        EXPECT_FALSE(library.bMusicLoadFinished());
    }
    // Only B finished; A's stalled load never reported, even after A was unplugged.
    EXPECT_EQ(finished, std::vector<int>{phoneB});
}

TEST_F(MusicLibraryTest, APhoneRemovedDuringTheLoadShowsNothing)
{
    amd::DeviceHandle handle = 0;
    const int phone = plug(scenario(), &handle);
    amd::SimulatedFaults stall;
    // A stall that keeps the load inside its download until the phone is unplugged.
    stall.readStallsAfterBytes = 100;
    backend->setFaults(handle, stall);
    auto library = std::make_shared<MusicLibraryLoad>(phone);
    Signal signal;
    bool downloading = false;
    // The first step report sets downloading through Signal, so the waiting thread sees the
    // change.
    library->setStepCallback([&](const QString &) { signal.notify([&] { downloading = true; }); });
    MusicLibraryLoad::Result result = MusicLibraryLoad::Result::Loaded;
    // result is read only after join, so the worker's write is complete by then.
    std::thread worker([&] { result = library->StartMusicThread(); });
    // Pulled out once the file service is open and the download begins.
    EXPECT_TRUE(signal.waitFor([&] { return downloading; }));
    backend->unplug(handle);
    // join returns because unplugging ends the stalled read.
    worker.join();
    EXPECT_EQ(result, MusicLibraryLoad::Result::DeviceGone);
}

// A phone whose library has, in place of one of its tables, a view that
// counts for ever without handing out a row. Each count calls counted(), which
// every connection of the process has during the test; it cancels s_load.
class EndlessLibraryTest : public MusicLibraryTest
{
protected:
    // The load that counted() cancels. It is null outside the test body, so counted() calls made
    // then cancel nothing.
    static inline MusicLibraryLoad *s_load = nullptr;
    // Has the auto-extension entry-point signature, so sqlite runs it for each new connection and
    // defines counted() there.
    static int defineCounted(sqlite3 *db, char **, const sqlite3_api_routines *)
    {
        // Cancels s_load and returns 0. The view's WHERE therefore never passes, and the view
        // never yields a row.
        const auto counted = [](sqlite3_context *context, int, sqlite3_value **) {
            if (s_load)
                s_load->cancel();
            sqlite3_result_int(context, 0);
        };
        // A scalar function of one argument, UTF-8 text, with no user data.
        return sqlite3_create_function(db, "counted", 1, SQLITE_UTF8, nullptr, counted, nullptr, nullptr);
    }
    void SetUp() override
    {
        MusicLibraryTest::SetUp();
        // The auto extension applies to every connection opened afterwards in this process, the
        // load's own connection included.
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&defineCounted));
    }
    void TearDown() override
    {
        // Unregistered and the stall limit restored, so later tests see neither change.
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&defineCounted));
        QueryInterrupt::setStallLimit(m_limit);
        MusicLibraryTest::TearDown();
    }
    int plugEndless(const QString &table, const char *columns)
    {
        // Replaces the table with a view of the same name. The view counts n up from 0 without
        // end, and each row is filtered by counted(n), which is always false.
        const QString sql = QStringLiteral("DROP TABLE %1; CREATE VIEW %1 AS WITH RECURSIVE c(n) AS (SELECT 0 UNION ALL "
                                           "SELECT n + 1 FROM c) SELECT %2 FROM c WHERE counted(n);");
        const QByteArray edit = sql.arg(table, QLatin1String(columns)).toUtf8();
        // Each table gets its own copy folder under m_work, so each edit starts from a fresh copy
        // of the scenario.
        return plug(editedScenario(scenario(), m_work.filePath(table), edit.constData()));
    }
    // The columns the load reads from item_extra, each filled with a constant except item_pid,
    // which takes n.
    static constexpr const char *kTrackColumns = "n AS item_pid, 'T' AS title, 1 AS file_size, 1 AS media_kind, "
                                                 "1.0 AS total_time_ms, 'f.mp3' AS location";

private:
    QTemporaryDir m_work;
    // Saved when the fixture is built and restored in TearDown.
    const std::chrono::milliseconds m_limit = QueryInterrupt::stallLimit();
};

// As quitting cancels the load that runs.
TEST_F(EndlessLibraryTest, ACancelStopsTheReadThatRuns)
{
    MusicLibraryLoad load(plugEndless(QStringLiteral("item_extra"), kTrackColumns));
    // Set only for the duration of the read, so counted() cancels this load and no other.
    s_load = &load;
    // The result must be Cancelled, which rules out the stall limit having ended the read.
    EXPECT_EQ(load.StartMusicThread(), MusicLibraryLoad::Result::Cancelled) << "not the stall limit, a minute";
    s_load = nullptr;
    // Even a cancelled load explains itself.
    EXPECT_FALSE(load.message().isEmpty());
}

TEST_F(EndlessLibraryTest, AReadThatStallsShowsWhatItReadAndSaysWhy)
{
    // Thirty looks at the test's clock without a row: the view's count, never
    // a loaded machine's pause in a read that makes progress.
    const testsupport::QueryClock clock;
    QueryInterrupt::setStallLimit(std::chrono::seconds(30));
    // The tracks never come; then the album of the first track never comes.
    for (const auto &[table, columns, tracks] : {std::tuple(QStringLiteral("item_extra"), kTrackColumns, 0),
                                                 std::tuple(QStringLiteral("album"), "n AS album_pid, 'A' AS album", 1)}) {
        // Each pass plugs a new phone with a different table made endless.
        const int phone = plugEndless(table, columns);
        bool finished = false;
        PRMusicLibrary library;
        library.setFinishedCallback([&](int) { finished = true; });
        library.ShowMusic(phone);
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, testsupport::kEventWaitMs)) << qPrintable(table);
        // Counts the rows read before the stall: 0 when item_extra is endless, 1 when album is.
        EXPECT_EQ(library.musicArray().size() + library.videoArray().size(), tracks) << qPrintable(table);
        const QString message = library.currentLoad()->message();
        // Both stalls must produce a message that says the library could not be read.
        EXPECT_TRUE(message.contains(QStringLiteral("could not be read"))) << qPrintable(table);
    }
}

TEST_F(MusicLibraryTest, ARefusedDeleteSaysWhyInWords)
{
    amd::DeviceHandle handle = 0;
    const auto library = load(plug(scenario(), &handle));
    // Song 1 is the track each pass tries to delete.
    const auto track = byTitle(library->musicArray(), QStringLiteral("Song 1"));
    // A code the device layer has words for, and one it has none for.
    const QString refused = QStringLiteral("Song 1: the device refused the removal");
    const QString inWords = refused + QStringLiteral(": the connection to the device broke off");
    // Each pass makes afcRemovePath fail with the given code and runs a fresh delete. It expects
    // one failure line: the refusal, plus the code's words when the device layer has any.
    for (const auto &[code, why] : {std::pair(int(amd::kBackendIoError), inWords), std::pair(-0x20A, refused)}) {
        amd::SimulatedFaults refuse;
        refuse.failingCalls.insert(QStringLiteral("afcRemovePath"), code);
        backend->setFaults(handle, refuse);
        MusicDeleteRun run(library, {track});
        const MusicTransferReport report =
            runJob(library->deviceId(), [&run](devjobs::JobControl &job) { return run.run(job); });
        EXPECT_EQ(report.failed, QStringList{why});
    }
}

// Ten thousand tracks in one library, read as the load reads them.
TEST(MusicLibraryFigures, TenThousandTracksAreListedQuickly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("MediaLibrary.sqlitedb"));
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    // Builds 10000 items spread over 50 artists, 200 albums and 50 base folders by i modulo those
    // counts. Items whose pid is a multiple of 10 get media_kind 2.
    const char *schema =
        "CREATE TABLE item (item_pid INTEGER PRIMARY KEY, item_artist_pid INTEGER NOT NULL DEFAULT 0, album_pid INTEGER "
        "NOT NULL DEFAULT 0, base_location_id INTEGER NOT NULL DEFAULT 0);"
        "CREATE TABLE item_extra (item_pid INTEGER PRIMARY KEY, title TEXT NOT NULL DEFAULT '', total_time_ms REAL NOT "
        "NULL DEFAULT 0, location TEXT NOT NULL DEFAULT '', file_size INTEGER NOT NULL DEFAULT 0, media_kind INTEGER NOT "
        "NULL DEFAULT 0);"
        "CREATE TABLE item_artist (item_artist_pid INTEGER PRIMARY KEY, item_artist TEXT NOT NULL DEFAULT '', "
        "representative_item_pid INTEGER NOT NULL DEFAULT 0);"
        "CREATE TABLE album (album_pid INTEGER PRIMARY KEY, album TEXT NOT NULL DEFAULT '');"
        "CREATE TABLE base_location (base_location_id INTEGER PRIMARY KEY, path TEXT NOT NULL);"
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9999) "
        "INSERT INTO item SELECT 4611686018427387904 + i, 1 + i % 50, 1 + i % 200, 1 + i % 50 FROM n;"
        "INSERT INTO item_extra SELECT item_pid, 'Track ' || item_pid, 180000.5, 'ABCD.mp3', 4000000, "
        "CASE WHEN item_pid % 10 = 0 THEN 2 ELSE 1 END FROM item;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
        "INSERT INTO album SELECT i, 'Album ' || i FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50) "
        "INSERT INTO item_artist SELECT i, 'Artist ' || i, 4611686018427387904 + i - 1 FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50) "
        "INSERT INTO base_location SELECT i, printf('iTunes_Control/Music/F%02d', i - 1) FROM n;";
    ASSERT_EQ(sqlite3_exec(db, schema, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);

    // Device id 0, since the method below reads a local file given by path.
    MusicLibraryLoad library(0);
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(library.ReadMusicInfoFromHandleTablewithSqlitePath(path));
    const qint64 ms = timer.elapsed();
    // Prints the timing, so it shows in the test output even when the test passes.
    std::printf("10,000 tracks listed in %lld ms\n", static_cast<long long>(ms));
    EXPECT_EQ(library.musicArray().size() + library.videoArray().size(), 10000);
    // Among 10000 consecutive pids, exactly 1000 are multiples of 10; those are the media_kind 2
    // rows, which the load puts in videoArray.
    EXPECT_EQ(library.videoArray().size(), 1000);
    const auto last = library.musicArray().constLast();
    // The album is recomputed from the pid exactly as the insert set it: album_pid = 1 + i % 200,
    // where i is the pid minus the offset. For example, i = 9999 gives Album 200.
    EXPECT_EQ(last->musicAlbm, QStringLiteral("Album %1").arg((last->itemPid - 4611686018427387904) % 200 + 1));
    // The location comes out joined to its base folder path.
    EXPECT_TRUE(last->musicLoctionpath.endsWith(QStringLiteral("/ABCD.mp3")));
    // A sanity bound only, generous enough for a sanitizer build.
    EXPECT_LT(ms, 20000);
}

} // namespace
