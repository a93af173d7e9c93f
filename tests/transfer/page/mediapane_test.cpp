// The music and video panes' actions on the transfer page over the simulated
// phone: delete after the question, export to the sheet's folder and to
// Documents, copy into the music library, play, and a phone that leaves
// while a run goes.

#include "tests/support/eventwait.h"
#include "tests/support/windowtesting.h"
#include "tests/transfer/transferfixture.h"

#include "filesafety/primages.h"
#include "filesafety/prreveal.h"
#include "filesafety/prthumbnailer.h"
#include "widgets/prmoviepreview.h"
#include "tools/samplegen/samplefiles.h"
#include "transfer/itunesscripthandler.h"
#include "transfer/page/prmusicartwork.h"
#include "transfer/page/prtansferviewcontroller.h"
#include "transfer/page/prtransferexportsheet.h"
#include "transfer/page/prtransfermediapane.h"
#include "transfer/page/prtransfermusiccontroller.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QtEndian>
#include <QFileDialog>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QLayout>

#include <functional>
#include <utility>

using namespace transfertest;

namespace {

// The wait limit shared by every qWaitFor and spy wait below.
constexpr int kWaitMs = testsupport::kEventWaitMs;

// File names directly in folder, hidden and system ones included, sorted by name; subfolders are
// not searched.
QStringList fileNames(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Encodes a size as four 7-bit bytes, high bit clear, most significant first, as ID3v2 size fields
// require. For example, 200 = 1*128 + 72 gives 00 00 01 48. Values of 2^28 or more lose their top
// bits.
QByteArray syncsafe(qsizetype value)
{
    QByteArray bytes;
    for (int shift : {21, 14, 7, 0})
        bytes += char((value >> shift) & 0x7F);
    return bytes;
}

// An ID3v2.4 tag of two pictures, a logo and the front cover, before the song's frames.
QByteArray taggedSong(const QByteArray &cover)
{
    // One APIC frame: a text encoding byte, the MIME type ending in a zero byte, the picture type
    // byte, the description "x" ending in a zero byte, then the picture. The header is "APIC", the
    // body's size and two zero flag bytes.
    const auto frame = [](char type, const QByteArray &picture) {
        const QByteArray body = QByteArray("\0image/jpeg\0", 12) + type + QByteArray("x\0", 2) + picture;
        return "APIC" + syncsafe(body.size()) + QByteArray(2, 0) + body;
    };
    const QByteArray frames = frame(19, "logo") + frame(3, cover);
    // The tag header is "ID3", version byte 4, a zero revision and zero flags, then the frames'
    // size, followed by an MP3 body.
    return "ID3\x04" + QByteArray(2, 0) + syncsafe(frames.size()) + frames + samplegen::SampleFiles::mp3(8);
}

// An MP4 file whose metadata holds the cover.
QByteArray mp4Song(const QByteArray &cover)
{
    // An MP4 box: a 4-byte big-endian size that counts its own 8-byte header, the 4-character
    // type, then the payload. For example, ftyp holding "M4A " has size 12.
    const auto box = [](const char *type, const QByteArray &payload) {
        QByteArray size(4, 0);
        qToBigEndian(quint32(payload.size() + 8), size.data());
        return size + type + payload;
    };
    const QByteArray item = box("covr", box("data", QByteArray(8, 0) + cover));
    // The meta box carries 4 zero bytes before its children; the cover sits at
    // moov/udta/meta/ilst/covr/data, after 8 zero bytes inside data.
    return box("ftyp", "M4A ") + box("moov", box("udta", box("meta", QByteArray(4, 0) + box("ilst", item))));
}

// The ID3 cover is found even though the logo comes first, the MP4 cover is found, a cover frame
// with a size reaching past the file yields only the logo, and a song with no tag yields an empty
// picture.
TEST(PRMusicArtwork, TheCoverIsFoundAndALyingSizeFindsNothing)
{
    const QByteArray cover = samplegen::SampleFiles::jpeg(60, 40, Qt::red);
    QByteArray lying = taggedSong(cover);
    // The tag header takes 10 bytes, so the first APIC starts at 10 and the search from 20 finds
    // the cover frame. Its size field, 4 bytes after the name, is set to 2^27, far larger than the
    // file.
    lying.replace(lying.indexOf("APIC", 20) + 4, 4, syncsafe(1 << 27));
    for (const auto &[file, picture] : {std::pair(taggedSong(cover), cover), std::pair(mp4Song(cover), cover),
                                        std::pair(lying, QByteArray("logo")),
                                        std::pair(samplegen::SampleFiles::mp3(8), QByteArray())}) {
        QBuffer buffer;
        buffer.setData(file);
        buffer.open(QIODevice::ReadOnly);
        EXPECT_EQ(PRMusicArtwork::embeddedPicture(buffer), picture);
    }
}

// Shows the transfer page inside a host widget and replaces each pane's question, notice and
// reveal hooks with recorders. Exports to Documents and copies to the library go to temporary
// folders.
class MediaPaneTest : public PhoneTest
{
protected:
    void SetUp() override
    {
        PhoneTest::SetUp();
        page = std::make_unique<PRTansferViewController>();
        page->showView(&host);
        host.resize(1000, 600);
        for (PRTransferMediaPane *pane : {music(), video()}) {
            // The question hook records each question, runs whileAsked once, and answers with
            // answer.
            pane->setConfirm([this](const QString &question) {
                questions.append(question);
                // What happens while the question is up (its event loop runs).
                if (auto during = std::exchange(whileAsked, {}))
                    during();
                return answer;
            });
            pane->setNotice([this](const PhoneNotice &notice) { notices.append(notice.title + '\n' + notice.text); });
            pane->setDocumentsFolder(m_documents.path());
            pane->setReveal([this](const QString &folder) { revealed.append(folder); });
        }
        music()->iTunesHander()->setMusicFolder(m_library.filePath(QStringLiteral("Music")));
        music()->iTunesHander()->setVideosFolder(m_library.filePath(QStringLiteral("Videos")));
    }
    void TearDown() override
    {
        // The page goes first, while the phone setup that PhoneTest::TearDown removes is still
        // there.
        page.reset();
        PhoneTest::TearDown();
    }

    // Plugs the phone and shows its music pane, loaded.
    int plugAndLoad(amd::DeviceHandle *handle = nullptr)
    {
        // Loading runs in the background, so the wait is on the controller's finished flag; a
        // timeout fails the calling test but still returns the phone.
        const int phone = plug(scenario(), handle);
        page->showMusicView();
        page->ShowMusic(phone);
        EXPECT_TRUE(QTest::qWaitFor([&] { return page->isLoadFinished(PRTansferViewController::Load::Music); }, kWaitMs));
        return phone;
    }

    PRTransferMediaPane *music() const { return testsupport::child<PRTransferMediaPane>(page.get(), "musicPane"); }
    PRTransferMediaPane *video() const { return testsupport::child<PRTransferMediaPane>(page.get(), "videoPane"); }
    QTableView *musicTable() const { return testsupport::child<QTableView>(&host, "musicTableView"); }
    PRTransferMusicController *musicRows() const
    {
        return testsupport::child<PRTransferMusicController>(page.get(), "musicController");
    }
    PRTransferMusicController *videoRows() const
    {
        return testsupport::child<PRTransferMusicController>(page.get(), "videoController");
    }
    PRMusicLibrary &library() const { return *testsupport::child<PRMusicLibrary>(page.get(), "musicLibrary"); }
    PRTransferExportSheet *sheet() const
    {
        return testsupport::child<PRTransferExportSheet>(page.get(), "exportSheet");
    }
    // A pane's action, or a widget of the music pane by its name.
    static QAction *action(PRTransferMediaPane *pane, const char *name)
    {
        return testsupport::child<QAction>(pane, name);
    }
    template <typename T>
    T *musicWidget(const char *name) const
    {
        // Music widgets are looked up inside the "musicView" widget, and video ones inside
        // "videoView".
        return testsupport::child<T>(testsupport::child<QWidget>(&host, "musicView"), name);
    }
    template <typename T>
    T *videoWidget(const char *name) const
    {
        return testsupport::child<T>(testsupport::child<QWidget>(&host, "videoView"), name);
    }
    // musicPlay: as the user asks for it, with a double-click on the row.
    void play(int row) const { Q_EMIT musicTable()->doubleClicked(musicTable()->model()->index(row, 0)); }

    // Waits until the pane's run and downloads have reported back, then
    // takes what applying their reports posted.
    void waitForWork(PRTransferMediaPane *pane)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->hasPendingWork(); }, kWaitMs));
        // Delivers events posted while reports were applied, so checks made after this see them.
        QCoreApplication::processEvents();
    }
    const PRTranMusicList &rows() const { return musicRows()->tracks(); }

    // Clears the selection, then selects whole rows; each select is a separate selection change
    // the pane may react to.
    void select(QTableView *table, const QList<int> &which)
    {
        table->clearSelection();
        for (int row : which)
            table->selectionModel()->select(table->model()->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // Triggers an action and waits for the run it starts.
    MusicTransferReport runAction(PRTransferMediaPane *pane, QAction *action)
    {
        // The spy is created before the trigger because a run may end during trigger(). That is
        // why a count of one is accepted without waiting, and a default report is returned if
        // nothing ended.
        QSignalSpy ended(pane, &PRTransferMediaPane::runEnded);
        EXPECT_TRUE(action->isEnabled()) << qPrintable(action->text());
        action->trigger();
        EXPECT_TRUE(ended.size() == 1 || ended.wait(kWaitMs));
        return ended.isEmpty() ? MusicTransferReport() : ended.first().first().value<MusicTransferReport>();
    }

    // The row of a title, -1 without.
    int rowOf(const QString &title) const
    {
        for (int i = 0; i < rows().size(); ++i)
            if (rows()[i]->musicTitle == title)
                return i;
        return -1;
    }

    QWidget host;
    std::unique_ptr<PRTansferViewController> page;
    QStringList questions;
    QStringList notices;
    QStringList revealed;
    bool answer = true;
    std::function<void()> whileAsked;
    QTemporaryDir m_documents;
    QTemporaryDir m_library;
};

// Tries a cancelled question, a phone that refuses, and a delete that succeeds, on rows 1 and 2 of
// the first five. It counts the questions and notices and checks which rows and files are left.
TEST_F(MediaPaneTest, DeleteAsksOnceAndDropsOnlyWhatThePhoneRemoved)
{
    amd::DeviceHandle handle = 0;
    plugAndLoad(&handle);
    const QString device = backend->workFolder(handle) + QStringLiteral("/media/");
    const PRTranMusicList before = rows().mid(0, 5);
    ASSERT_EQ(before.size(), 5);
    for (const auto &track : before)
        ASSERT_TRUE(QFileInfo::exists(device + track->musicLoctionpath)) << qPrintable(track->musicTitle);
    select(musicTable(), {1, 2});

    // "Cancel": nothing goes, and nothing asks again.
    answer = false;
    // With answer false the pane stops after the one question: no run starts and the rows stay.
    action(music(), "deleteAction")->trigger();
    EXPECT_EQ(questions, QStringList{PRTransferMediaPane::kDeleteQuestion});
    EXPECT_FALSE(music()->isBusy());
    EXPECT_EQ(rows().mid(0, 5), before);

    // The phone refuses: the rows stay and the user is told which.
    answer = true;
    amd::SimulatedFaults refuse;
    refuse.failingCalls.insert(QStringLiteral("afcRemovePath"), amd::kBackendIoError);
    backend->setFaults(handle, refuse);
    MusicTransferReport report = runAction(music(), action(music(), "deleteAction"));
    EXPECT_TRUE(report.done.isEmpty());
    EXPECT_EQ(rows().mid(0, 5), before);
    ASSERT_EQ(notices.size(), 1);
    // The notice names a refused track by its title, or by "Track" when the title is empty.
    EXPECT_TRUE(notices[0].contains(before[1]->musicTitle.isEmpty() ? QStringLiteral("Track") : before[1]->musicTitle));

    // Rows 2 and 3 of five go; 1, 4 and 5 stay, and the row before the
    // first deleted one is selected.
    backend->setFaults(handle, {});
    select(musicTable(), {1, 2});
    report = runAction(music(), action(music(), "deleteAction"));
    EXPECT_EQ(report.done.size(), 2);
    EXPECT_EQ(rows().mid(0, 3), (PRTranMusicList{before[0], before[3], before[4]}));
    EXPECT_FALSE(QFileInfo::exists(device + before[1]->musicLoctionpath));
    EXPECT_FALSE(QFileInfo::exists(device + before[2]->musicLoctionpath));
    EXPECT_TRUE(QFileInfo::exists(device + before[3]->musicLoctionpath));
    EXPECT_EQ(musicTable()->selectionModel()->selectedRows().size(), 1);
    // After the delete the rows left are former rows 0, 3 and 4, and row 0, the one before the
    // first deleted, is selected.
    EXPECT_EQ(musicTable()->selectionModel()->selectedRows().value(0).row(), 0);
    // One question per trigger: the cancel, the refusal and the success.
    EXPECT_EQ(questions.size(), 3);
    // The successful delete adds no notice.
    EXPECT_EQ(notices.size(), 1);
}

TEST_F(MediaPaneTest, ExportsWriteTheChosenTracksBesideWhatIsThere)
{
    plugAndLoad();
    // Three of ten to Documents, one of them beside a file of its name.
    QList<int> chosen;
    // The first three rows whose titles start with "Song".
    for (int i = 0; i < rows().size() && chosen.size() < 3; ++i)
        if (rows()[i]->musicTitle.startsWith(QStringLiteral("Song")))
            chosen.append(i);
    ASSERT_EQ(chosen.size(), 3);
    // exportName gives the file name the export would use, so a "keep" file there forces a
    // numbered name.
    const QString taken = MusicExportRun::exportName(*rows()[chosen[0]]);
    QFile existing(m_documents.filePath(taken));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep");
    existing.close();
    select(musicTable(), chosen);
    MusicTransferReport report = runAction(music(), action(music(), "exportDocumentsAction"));
    EXPECT_EQ(report.done.size(), 3);
    EXPECT_TRUE(report.failed.isEmpty()) << qPrintable(report.failed.join(';'));
    QStringList expected{taken, MusicExportRun::exportName(*rows()[chosen[1]]),
                         MusicExportRun::exportName(*rows()[chosen[2]])};
    // The numbered name puts " 2" before the suffix, for example "Song 1.mp3" becomes "Song 1
    // 2.mp3".
    const QString second = QFileInfo(taken).completeBaseName() + QStringLiteral(" 2.") + QFileInfo(taken).suffix();
    expected.append(second);
    expected.sort();
    // Four names: the kept file, its numbered copy and the two other tracks.
    EXPECT_EQ(fileNames(m_documents.path()), expected);
    EXPECT_EQ(bytes(m_documents.filePath(taken)), QByteArray("keep"));
    // More than 1000 bytes shows that real track data was written, not a placeholder.
    EXPECT_GT(QFileInfo(m_documents.filePath(second)).size(), 1000);
    EXPECT_TRUE(revealed.isEmpty()) << "the music form does not reveal Documents";

    // All videos through the sheet, into a folder under a hidden one, which
    // is made as chosen.
    page->showVideoView();
    PRTransferMediaPane *video = this->video();
    action(video, "exportAllAction")->trigger();
    // sp() is the sheet's file dialog, which exists once the sheet is open.
    ASSERT_NE(sheet()->sp(), nullptr);
    EXPECT_TRUE(sheet()->isChosen(TransferExport::VideoAll));
    EXPECT_FALSE(videoWidget<QProgressBar>("videoExportProgressor")->isHidden());
    // Only the hidden parent is made; the run has to create "Movies out" itself.
    ASSERT_TRUE(QDir().mkpath(m_documents.filePath(QStringLiteral(".hidden"))));
    const QString folder = m_documents.filePath(QStringLiteral(".hidden/Movies out"));
    sheet()->sp()->selectFile(folder);
    QSignalSpy ended(video, &PRTransferMediaPane::runEnded);
    // accept is called by name as a slot, as the dialog's own button would.
    QMetaObject::invokeMethod(sheet()->sp(), "accept");
    ASSERT_TRUE(ended.size() == 1 || ended.wait(kWaitMs));
    report = ended.first().first().value<MusicTransferReport>();
    EXPECT_EQ(sheet()->exportPath(), folder);
    // Every video row is exported, one file each.
    EXPECT_EQ(report.done.size(), videoRows()->rowCount());
    EXPECT_EQ(fileNames(folder).size(), videoRows()->rowCount());
    EXPECT_TRUE(videoWidget<QProgressBar>("videoExportProgressor")->isHidden());
    // Shown once, when its files are there.
    EXPECT_EQ(revealed, QStringList{folder});

    // A cancelled sheet starts nothing and stops the indicator.
    action(music(), "exportAllAction")->trigger();
    // Cancelling the sheet must hide the progress indicator that opening it showed, and leave the
    // pane idle.
    EXPECT_TRUE(sheet()->isChosen(TransferExport::MusicAll));
    EXPECT_FALSE(musicWidget<QProgressBar>("musicExportProgressor")->isHidden());
    sheet()->sp()->reject();
    EXPECT_TRUE(musicWidget<QProgressBar>("musicExportProgressor")->isHidden());
    EXPECT_FALSE(music()->isBusy());
}

// Copies every row to the library, expects the one track with no phone file to be the single named
// failure, and then uses the copies for the playlist action.
TEST_F(MediaPaneTest, CopyAllFillsTheMusicLibraryAndNamesWhatFailed)
{
    plugAndLoad();
    const int total = musicRows()->rowCount();
    const MusicTransferReport report = runAction(music(), action(music(), "copyAllAction"));
    EXPECT_EQ(report.total, total);
    // The one song whose file the phone lacks is the one failure, named.
    EXPECT_EQ(report.done.size(), total - 1);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].contains(QStringLiteral("Missing Song")));
    const QString folder = music()->iTunesHander()->musicFolder();
    const QStringList files = fileNames(folder);
    // One file per copied track, plus the playlist file.
    EXPECT_EQ(files.size(), total - 1 + 1) << qPrintable(files.join(';')); // and the playlist
    QFile playlist(music()->iTunesHander()->playlistPath(MusicCopyToLibraryRun::kPlaylist));
    ASSERT_TRUE(playlist.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = playlist.readAll().split('\n');
    EXPECT_EQ(lines.first(), QByteArray("#EXTM3U"));
    // Every copy is named in the playlist; nothing left the folder, not
    // even the song titled "../../.config/autostart/x".
    EXPECT_GE(lines.size(), total - 1);
    // Only "Music" exists in the library folder: no videos folder was needed, and no title led a
    // file above it.
    EXPECT_EQ(QDir(m_library.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Music")});
    for (const QString &file : files)
        EXPECT_TRUE(QFileInfo(folder + '/' + file).isFile()) << qPrintable(file);

    // Each track now has its local copy: the playlist action takes the
    // selected one without a second download.
    select(musicTable(), {rowOf(QStringLiteral("Same Title"))});
    EXPECT_TRUE(action(music(), "playlistAction")->isEnabled());
    // The local copy made by the copy-all run is used, so one track is done.
    EXPECT_EQ(runAction(music(), action(music(), "playlistAction")).done.size(), 1);
}

// Plays a track, checks its copy in the load's scratch folder, plays it again and gets the copy at
// once, and then plays the track with no phone file, which gives a notice and stops the player.
TEST_F(MediaPaneTest, PlayCopiesTheTrackOnceAndHandsItToThePlayer)
{
    plugAndLoad();
    const int row = rowOf(QStringLiteral("Song 1"));
    ASSERT_GE(row, 0);
    // Taken before playing so the copy's place can be checked against this load.
    const auto load = library().currentLoad();
    QSignalSpy started(music(), &PRTransferMediaPane::playStarted);
    play(row);
    ASSERT_TRUE(started.size() == 1 || started.wait(kWaitMs));
    const QString copy = started.first().first().toString();
    EXPECT_TRUE(copy.startsWith(load->scratchPath() + '/')) << qPrintable(copy);
    // The load remembers the copy for the row, and later plays and previews reuse it.
    EXPECT_EQ(load->localCopy(*rows()[row]), copy);
    EXPECT_EQ(musicWidget<QLabel>("musicTitlelab")->text(), QStringLiteral("Song 1"));
    EXPECT_FALSE(musicWidget<PRMoviePreview>("musicPlayView")->isHidden());
    EXPECT_TRUE(musicWidget<QProgressBar>("musicProgress")->isHidden());
    // The second play takes the copy at once.
    play(row);
    // The second play starts during play() itself, so the count is two without waiting.
    EXPECT_EQ(started.size(), 2);

    // A track the phone lacks cannot play: the user is told.
    play(rowOf(QStringLiteral("Missing Song")));
    waitForWork(music());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.isEmpty(); }, kWaitMs));
    EXPECT_TRUE(notices[0].contains(QStringLiteral("Missing Song")));
    // The missing track never starts, so the count stays at two.
    EXPECT_EQ(started.size(), 2);
    // The song before is let go: nothing plays, nothing can be played.
    EXPECT_FALSE(musicWidget<PRMoviePreview>("musicPlayView")->isPlaying());
    EXPECT_TRUE(musicWidget<PRMoviePreview>("musicPlayView")->isHidden());
    EXPECT_EQ(musicWidget<QLabel>("musicTitlelab")->text(), QStringLiteral("Missing Song"));
}

// Covers the preview a selection shows: rapid selections, reusing one copy, reading the cover from
// the file, a track with no tags, and Select All and Deselect All.
TEST_F(MediaPaneTest, ASelectedTrackIsShownPausedFromItsOneCopy)
{
    amd::DeviceHandle handle = 0;
    plugAndLoad(&handle);
    QSignalSpy shown(music(), &PRTransferMediaPane::previewShown);
    QSignalSpy started(music(), &PRTransferMediaPane::playStarted);
    // Rows chosen one after another: only the last one is shown.
    for (int row = 0; row < 4; ++row)
        select(musicTable(), {row});
    const int last = 3;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, kWaitMs));
    waitForWork(music());
    ASSERT_EQ(shown.size(), 1);
    const auto load = library().currentLoad();
    EXPECT_EQ(shown.first().first().toString(), load->localCopy(*rows()[last]));
    EXPECT_TRUE(started.isEmpty());
    EXPECT_FALSE(musicWidget<PRMoviePreview>("musicPlayView")->isPlaying());
    EXPECT_EQ(musicWidget<QLabel>("musicTitlelab")->text(), rows()[last]->musicTitle);
    // Chosen again, the copy is shown without a second download.
    const QString copy = shown.first().first().toString();
    // An unchanged modification time shows the copy was not downloaded again.
    const QDateTime made = QFileInfo(copy).lastModified();
    select(musicTable(), {0});
    select(musicTable(), {last});
    EXPECT_EQ(shown.last().first().toString(), copy);
    EXPECT_EQ(QFileInfo(copy).lastModified(), made);

    // A track's cover is shown; one without title, artist or cover shows
    // none of the track before it.
    const int song = rowOf(QStringLiteral("Song 7"));
    // Overwrites Song 7's file on the phone with a tag holding a red 60×40 cover, before its first
    // preview downloads it.
    QFile file(backend->workFolder(handle) + QStringLiteral("/media/") + rows()[song]->musicLoctionpath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(taggedSong(samplegen::SampleFiles::jpeg(60, 40, Qt::red)));
    file.close();
    // Reads the pixel at (30, 20), the middle of the 60×40 cover.
    const auto pixel = [&] { return musicWidget<QLabel>("musicImageView")->pixmap().toImage().pixelColor(30, 20); };
    select(musicTable(), {song});
    ASSERT_TRUE(QTest::qWaitFor([&] { return pixel().red() > 150 && pixel().green() + pixel().blue() < 60; }, kWaitMs));
    // The row titled " " has no title, artist or cover, so the title label is emptied and the
    // default artwork comes back.
    select(musicTable(), {rowOf(QStringLiteral(" "))});
    waitForWork(music());
    EXPECT_EQ(musicWidget<QLabel>("musicTitlelab")->text(), QString());
    EXPECT_EQ(musicWidget<QLabel>("musicImageView")->pixmap().toImage(),
              imageNamed(PRTransferMediaPane::kDefaultArtwork).toImage());
    select(musicTable(), {rowOf(QStringLiteral("Same Title"))});
    EXPECT_EQ(musicWidget<QLabel>("musicArtistlab")->text(), QString());

    // Select All shows the first of the tracks; Deselect All shows none.
    select(musicTable(), {last});
    action(music(), "selectAllAction")->trigger();
    EXPECT_EQ(musicWidget<QLabel>("musicTitlelab")->text(), rows()[0]->musicTitle);
    action(music(), "unselectAllAction")->trigger();
    waitForWork(music());
    EXPECT_EQ(musicWidget<QLabel>("musicTitlelab")->text(), QString());
    EXPECT_TRUE(music()->playingPath().isEmpty());
}

// Unplugs a phone while a copy-all stalls. The run must end marked deviceGone, the rows must be
// cleared, the notice must say the copy was cut short, and the actions must be disabled.
TEST_F(MediaPaneTest, APhoneThatLeavesEndsTheRunAndClearsThePane)
{
    amd::DeviceHandle handle = 0;
    const int phone = plugAndLoad(&handle);
    amd::SimulatedFaults stall;
    // Reads stop after 4096 bytes, so the run is still going when the phone leaves.
    stall.readStallsAfterBytes = 4096;
    backend->setFaults(handle, stall);
    QSignalSpy ended(music(), &PRTransferMediaPane::runEnded);
    action(music(), "copyAllAction")->trigger();
    EXPECT_TRUE(music()->isBusy());
    // While a run is busy, delete is disabled.
    EXPECT_FALSE(action(music(), "deleteAction")->isEnabled());
    backend->unplug(handle);
    ASSERT_TRUE(notify.waitForRemoval(phone));
    // The page learns of the removal only from this call, made after the notifier has seen the
    // phone go.
    page->deviceRemoved(phone);
    ASSERT_TRUE(ended.size() == 1 || ended.wait(kWaitMs));
    const auto report = ended.first().first().value<MusicTransferReport>();
    EXPECT_TRUE(report.deviceGone);
    EXPECT_EQ(musicRows()->rowCount(), 0);
    // Told as cut short, not as a list of failures.
    EXPECT_EQ(notices, QStringList{QStringLiteral("Not Everything Was Copied\nThe iPhone was disconnected during the "
                                                  "copy: %1 of %2 files were copied.")
                                       .arg(report.written.size())
                                       .arg(report.total)});
    EXPECT_TRUE(musicWidget<QProgressBar>("musicExportProgressor")->isHidden());
    // With the phone gone and its rows cleared, copy-all can't be triggered.
    EXPECT_FALSE(action(music(), "copyAllAction")->isEnabled());
}

// A phone that keeps its file service closed refused; one that leaves
// during an export cut it short: neither is told as done.
TEST_F(MediaPaneTest, ARefusalAndAnExportCutShortAreToldForWhatTheyAre)
{
    amd::DeviceHandle handle = 0;
    const int phone = plugAndLoad(&handle);
    amd::SimulatedFaults refuse;
    // Opening the phone's file service fails on every try, so the copy can't start at all.
    refuse.failingCalls.insert(QStringLiteral("afcConnectionOpen"), amd::kBackendIoError);
    backend->setFaults(handle, refuse);
    MusicTransferReport report = runAction(music(), action(music(), "copyAllAction"));
    // A refusal is not marked deviceGone, and nothing was written.
    EXPECT_FALSE(report.deviceGone);
    EXPECT_TRUE(report.written.isEmpty());
    EXPECT_EQ(notices, QStringList{QStringLiteral("Nothing Was Copied\nThe phone refused its file service.")});
    EXPECT_EQ(musicWidget<QLabel>("statusLab")->text(), QStringLiteral("The phone refused its file service"));

    notices.clear();
    amd::SimulatedFaults stall;
    stall.readStallsAfterBytes = 4096;
    backend->setFaults(handle, stall);
    page->showVideoView();
    action(video(), "exportAllAction")->trigger();
    ASSERT_NE(sheet()->sp(), nullptr);
    const QString folder = m_documents.filePath(QStringLiteral("Movies out"));
    sheet()->sp()->selectFile(folder);
    QSignalSpy ended(video(), &PRTransferMediaPane::runEnded);
    QMetaObject::invokeMethod(sheet()->sp(), "accept");
    // Unplugged right after accept, while reads stall, so the export can't finish.
    backend->unplug(handle);
    ASSERT_TRUE(notify.waitForRemoval(phone));
    page->deviceRemoved(phone);
    ASSERT_TRUE(ended.size() == 1 || ended.wait(kWaitMs));
    report = ended.first().first().value<MusicTransferReport>();
    EXPECT_TRUE(report.deviceGone);
    EXPECT_LT(report.written.size(), report.total);
    EXPECT_EQ(notices, QStringList{QStringLiteral("Not Everything Was Exported\nThe iPhone was disconnected during the "
                                                  "copy: %1 of %2 files were written to %3.")
                                       .arg(report.written.size())
                                       .arg(report.total)
                                       .arg(folder)});
    // revealed stays empty because the folder is not shown when the export was cut short.
    EXPECT_TRUE(revealed.isEmpty()) << "a folder cut short is not shown as done";
}

// Replaces the phone's library with junk, checks that the load fails and the message shown, then
// restores the library and checks that choosing Music again loads it.
TEST_F(MediaPaneTest, AnUnreadableLibraryIsSaidAndReadAgainWhenChosenAgain)
{
    amd::DeviceHandle handle = 0;
    const int phone = plug(scenario(), &handle);
    // The library file lies under the phone's media folder at MusicLibraryLoad::kLibraryPath.
    const QString library = backend->workFolder(handle) + QStringLiteral("/media") + MusicLibraryLoad::kLibraryPath;
    const QString good = library + QStringLiteral(".good");
    ASSERT_TRUE(QFile::rename(library, good));
    {
        QFile junk(library);
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        // 8192 bytes of 'x', which can't be a readable library.
        junk.write(QByteArray(8192, 'x'));
    }
    for (const char *companion : {"-wal", "-shm"})
        QFile::remove(library + QLatin1String(companion));
    page->showMusicView();
    page->ShowMusic(phone);
    // Waits for the load to stop running; since it did not finish, it failed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isLoadStarted(PRTansferViewController::Load::Music); }, kWaitMs));
    EXPECT_FALSE(page->isLoadFinished(PRTansferViewController::Load::Music));
    EXPECT_EQ(musicWidget<QLabel>("scanMusicInfolab")->text(),
              QStringLiteral("The phone's media library could not be read: it is damaged or of a kind this "
                             "application cannot read. Choose Music again to try again."));

    // Puts the good library back so the next ShowMusic can read it.
    ASSERT_TRUE(QFile::remove(library) && QFile::rename(good, library));
    page->ShowMusic(phone);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->isLoadFinished(PRTansferViewController::Load::Music); }, kWaitMs));
    EXPECT_GT(musicRows()->rowCount(), 0);
    EXPECT_TRUE(musicWidget<QLabel>("scanMusicInfolab")->isHidden());
}

// Answers a delete question after the phone was swapped for another with the same library, and
// then answers one on the same phone after the selection changed. Only rows of the phone and
// selection the question was asked about may be deleted.
TEST_F(MediaPaneTest, ADeleteActsOnlyOnTheRowsAndPhoneItWasAskedAbout)
{
    // The phone leaves while the question is up: nothing is deleted from
    // the phone shown when it is answered, though its rows (the same
    // library, the same track ids) are selected by then.
    amd::DeviceHandle first = 0;
    const int phone = plugAndLoad(&first);
    select(musicTable(), {0});
    amd::DeviceHandle second = 0;
    // Runs while the question is up: unplugs the first phone, tells the page, plugs a second phone
    // with the same scenario, loads it and selects two rows.
    whileAsked = [&] {
        backend->unplug(first);
        ASSERT_TRUE(notify.waitForRemoval(phone));
        page->deviceRemoved(phone);
        const int other = plug(scenario(), &second);
        page->ShowMusic(other);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return page->isLoadFinished(PRTansferViewController::Load::Music); }, kWaitMs));
        ASSERT_GT(rows().size(), 1);
        select(musicTable(), {0, 1});
    };
    action(music(), "deleteAction")->trigger();
    // A non-zero handle shows that the swap ran inside the question.
    ASSERT_NE(second, 0u);
    EXPECT_FALSE(music()->isBusy());
    const QString device = backend->workFolder(second) + QStringLiteral("/media/");
    for (const PRTranMusicNodePtr &track : rows().mid(0, 2))
        EXPECT_TRUE(QFileInfo::exists(device + track->musicLoctionpath)) << qPrintable(track->musicTitle);
    // The rows selected on the new phone stay selected and their files stay.
    EXPECT_EQ(musicTable()->selectionModel()->selectedRows().size(), 2);
    EXPECT_TRUE(musicWidget<QLabel>("statusLab")->text().contains(QStringLiteral("nothing was deleted")))
        << qPrintable(musicWidget<QLabel>("statusLab")->text());

    // A delete of the phone shown, answered while it is still there, goes
    // ahead on the rows it was asked about.
    const PRTranMusicList asked = rows().mid(0, 2);
    const PRTranMusicNodePtr third = rows().value(2);
    ASSERT_TRUE(third);
    // Moves the selection to row 2 while the question is up; the delete still takes the two rows
    // asked about.
    whileAsked = [&] { select(musicTable(), {2}); };
    QSignalSpy ended(music(), &PRTransferMediaPane::runEnded);
    action(music(), "deleteAction")->trigger();
    ASSERT_TRUE(ended.size() == 1 || ended.wait(kWaitMs));
    EXPECT_EQ(ended.first().first().value<MusicTransferReport>().done.size(), 2);
    for (const PRTranMusicNodePtr &track : asked)
        EXPECT_FALSE(QFileInfo::exists(device + track->musicLoctionpath)) << qPrintable(track->musicTitle);
    EXPECT_FALSE(rows().contains(asked[0]) || rows().contains(asked[1]));
    EXPECT_TRUE(QFileInfo::exists(device + third->musicLoctionpath));
    EXPECT_TRUE(rows().contains(third));
}

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is created so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    preferFFmpegBackend();
    QApplication app(argc, argv);
    // Registered so the spies can carry MusicTransferReport and value<MusicTransferReport>() can
    // extract it.
    qRegisterMetaType<MusicTransferReport>();
    // Both strategies accept any folder path or URL and return true without acting.
    PRReveal::setStrategies({[](const QString &) { return true; }, [](const QUrl &) { return true; }});
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// However long the status text grows, the buttons stay where they were and
// the pane asks for no more width.
TEST_F(MediaPaneTest, AStatusTextNeverMovesTheButtons)
{
    page->showMusicView();
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    const QToolButton *button = nullptr;
    // Picks the tool button whose default action is the delete action; if several match, the last
    // one is kept.
    for (const QToolButton *b : musicTable()->parentWidget()->findChildren<QToolButton *>())
        button = b->defaultAction() == action(music(), "deleteAction") ? b : button;
    ASSERT_TRUE(button);
    const QRect before = button->geometry();
    const int widthBefore = host.minimumSizeHint().width();
    // Twenty copies of the sentence, far wider than the pane.
    musicWidget<QLabel>("statusLab")->setText(QStringLiteral("The phone was disconnected; ").repeated(20));
    // Lays out at once, so the geometry and size hint below reflect the long text.
    host.layout()->activate();
    EXPECT_EQ(button->geometry(), before);
    EXPECT_EQ(host.minimumSizeHint().width(), widthBefore);
}
