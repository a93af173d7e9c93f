// The contacts, messages and notes panes of the transfer page over
// libimobiledevice's own idevicebackup2 and the stand-in iPhone: the records
// of a full backup, those of the incremental one a second arrival makes, and
// a phone that waits for its passcode before it gives anything.

#include "tests/transfer/page/personalparts.h"
#include "tests/device/shared/phonerig.h"

#include "platform/unfinishedbackup.h"
#include "filesafety/prthumbnailer.h"
#include "platform/paths.h"
#include "platform/propertylist.h"
#include "widgets/recordmodels.h"
#include "tests/support/qtprinters.h"
#include "tests/support/windowtesting.h"
#include "tools/devicegen/devicescenario.h"
#include "transfer/page/prtansferviewcontroller.h"
#include "transfer/page/prtransferexportsheet.h"
#include "transfer/itunesscripthandler.h"
#include "transfer/page/prtransfermediapane.h"
#include "transfer/page/prtransfermusiccontroller.h"
#include "transfer/page/prtransferpersonalpane.h"
#include "transfer/page/prtransferphotopane.h"
#include "transfer/photos/prphotoexport.h"
#include "transfer/musictransfer.h"
#include "transfer/photos/prphotobrowsermodel.h"

#include <QApplication>
#include <QAction>
#include <QDirIterator>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QTableView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr int kWaitMs = testsupport::kEventWaitMs;
using Load = PRTansferViewController::Load;

// What the pane's rows of type Node show, value(row) for each.
template<typename Node, typename Value>
QStringList shown(const PRTransferPersonalPane *pane, Value value)
{
    // Keeps row order and skips rows of any other node type. For a contact pane holding Ann and
    // Bo, with value returning contactName, the result is {"Ann", "Bo"}.
    QStringList out;
    const auto *rows = testsupport::child<PRArrayController>(pane, "controller");
    for (int row = 0; row < rows->rowCount(); ++row) {
        if (const auto node = std::dynamic_pointer_cast<Node>(rows->nodeAt(row)))
            out << value(*node);
    }
    return out;
}

// Joins gtest with the name lookups, which reach `page` and `host` through a static_cast to this
// class.
class StandInPanes : public ::testing::Test, public PersonalParts<StandInPanes>
{
    // Lets PersonalParts read the protected `page` and `host` members.
    friend class PersonalParts<StandInPanes>;

protected:
    void SetUp() override
    {
        // An invalid temporary folder stops SetUp here, before the home folder is set.
        ASSERT_TRUE(m_home.isValid());
        Paths::setHomeFolder(m_home.path());
        ASSERT_TRUE(m_phones.start());
        page = std::make_unique<PRTansferViewController>();
        page->showView(&host);
        host.resize(1100, 700);
        recordLoad().setBackupRoot(m_home.filePath(QStringLiteral("Backup")));
        // The page is the context, so this lambda is disconnected when the page is destroyed in
        // TearDown.
        QObject::connect(page.get(), &PRTansferViewController::backupAlert, page.get(),
                         [this](const QString &text, const QString &) { alerts.append(text); });
        PRTransferMediaPane *music = musicPane();
        // Every confirmation the music pane asks for is answered yes.
        music->setConfirm([](const QString &) { return true; });
        // Each notice is stored as title, newline, text, which is the form the music test compares
        // against.
        music->setNotice([this](const PhoneNotice &notice) { notices.append(notice.title + '\n' + notice.text); });
        music->setDocumentsFolder(m_home.filePath(QStringLiteral("Documents")));
        music->setReveal([this](const QString &folder) { revealed.append(folder); });
        photoPane()->setNotice(
            [this](const PhoneNotice &notice) { notices.append(notice.title + '\n' + notice.text); });
        photoPane()->setReveal([this](const QString &folder) { revealed.append(folder); });
        musicPane()->iTunesHander()->setMusicFolder(m_home.filePath(QStringLiteral("Music")));
    }
    // The page goes first. Then the job registry must go idle, then the rig stops, and finally the
    // home folder is cleared.
    void TearDown() override
    {
        page.reset();
        // Waits for background jobs to finish before the phones they talk to are stopped.
        EXPECT_TRUE(devjobs::JobRegistry::instance().waitForIdle(std::chrono::milliseconds(kWaitMs)));
        m_phones.stop();
        Paths::setHomeFolder({});
    }

    // The page's parts by their names.
    PRTransferMediaPane *musicPane() const { return testsupport::child<PRTransferMediaPane>(page.get(), "musicPane"); }
    PRTransferPhotoPane *photoPane() const { return testsupport::child<PRTransferPhotoPane>(page.get(), "photoPane"); }
    PRTransferExportSheet *sheet() const
    {
        return testsupport::child<PRTransferExportSheet>(page.get(), "exportSheet");
    }

    // A phone that trusts this computer, arrived and shown on the page; its
    // device id.
    int plug(const QVariantMap &serviceOptions = {})
    {
        const rig::TrustedStandIns::Plugged plugged = m_phones.plug(m_home.path(), serviceOptions);
        EXPECT_NE(plugged.phone, 0u) << qPrintable(m_phones.standIn().errorString());
        phone = plugged.phone;
        udid = plugged.udid;
        PRiDeviceNode node;
        node.udidNumber = udid;
        node.iOSVersion = QStringLiteral("17.1.2");
        node.deviceName = devicegen::kDeviceName;
        page->setCurrentIDevicenode(node);
        // The page's device id, which is different from `phone`.
        return plugged.id;
    }

    // Messages then notes, as the sidebar chooses them; the contacts come
    // with the messages.
    void choose(int id)
    {
        // The message view is shown first, then messages and notes are requested.
        page->showMessageView();
        page->showMessage(id);
        page->showNote(id);
    }
    bool loaded()
    {
        // Only messages and notes are waited on. Contacts are then checked once, so they must be
        // finished by the time the other two are.
        const auto done = [&] { return page->isLoadFinished(Load::Message) && page->isLoadFinished(Load::Note); };
        return QTest::qWaitFor(done, kWaitMs) && page->isLoadFinished(Load::Contact);
    }

    // Records the scenario's backup carries, as the panes list them.
    void expectScenarioRecords()
    {
        // Each kind must include one record the scenario is known to carry.
        EXPECT_TRUE(alerts.isEmpty()) << qPrintable(alerts.join(';'));
        const QStringList names =
            shown<PRContactNode>(paneNamed("contactPane"), [](auto &c) { return c.contactName(); });
        EXPECT_TRUE(names.contains(QStringLiteral("Daniel James Okafor"))) << qPrintable(names.join(';'));
        // Flattens every conversation into the texts of its messages.
        const QStringList texts = shown<PRMessageTreeNode>(paneNamed("messagePane"), [](auto &t) {
            QStringList out;
            for (const auto &m : t.MessageNodeArray())
                out << m->messageContent();
            return out;
        });
        EXPECT_TRUE(texts.contains(QStringLiteral("Hey, are we still on for Thursday?")))
            << qPrintable(texts.join(';'));
        const QStringList titles = shown<PRNoteNode>(paneNamed("notePane"), [](auto &n) { return n.noteTitle(); });
        EXPECT_TRUE(titles.contains(QStringLiteral("Groceries"))) << qPrintable(titles.join(';'));
    }

    // This phone's backup folder: backupRoot/<udid>.
    QString folder() const { return recordLoad().backupRoot() + QLatin1Char('/') + udid; }
    // The phone finished the backup, and the runner took its mark away.
    void expectFinishedBackup(bool full) const
    {
        // A missing or unreadable Status.plist gives an empty map, so the checks below fail
        // instead of crashing.
        const QVariantMap status =
            PropertyList::readDictionary(folder() + QStringLiteral("/Status.plist")).value_or(QVariantMap());
        EXPECT_EQ(status.value(QStringLiteral("SnapshotState")).toString(), QStringLiteral("finished"));
        EXPECT_EQ(status.value(QStringLiteral("IsFullBackup")).toBool(), full);
        // The unfinished mark must be gone once the backup ends.
        EXPECT_FALSE(UnfinishedBackup::isMarked(folder()));
    }
    // The backup's stored files (those in its hash folders), each with when
    // it was last written.
    QStringList storedFiles() const
    {
        QStringList files;
        // Walks subfolders, hidden files included, and skips the files that sit directly in the
        // backup folder, such as Status.plist, so only the hash-folder files count.
        for (QDirIterator it(folder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
            const QFileInfo info = it.nextFileInfo();
            if (info.path() != folder())
                files << info.filePath() + QStringLiteral(" at %1").arg(info.lastModified().toMSecsSinceEpoch());
        }
        // Sorted, so two walks compare without depending on the order of the walk.
        files.sort();
        return files;
    }

    // Replaces a file of the phone's media area, as its own user might.
    bool replaceOnPhone(const QString &path, const QByteArray &bytes)
    {
        // Paths are given relative to the phone's media area.
        return m_phones.standIn().changeFile(phone, QStringLiteral("media") + path,
                                             standin::StandIn::FileChange::Replace, bytes);
    }

    // Triggers a music action and waits for the run it starts.
    MusicTransferReport runMusic(QAction *action)
    {
        // The spy is made before the trigger, so an end that comes during trigger() is not missed.
        QSignalSpy ended(musicPane(), &PRTransferMediaPane::runEnded);
        EXPECT_TRUE(action->isEnabled()) << qPrintable(action->text());
        action->trigger();
        EXPECT_TRUE(ended.size() == 1 || ended.wait(kWaitMs));
        // An empty report if the run never ended.
        return ended.isEmpty() ? MusicTransferReport() : ended.first().first().value<MusicTransferReport>();
    }

    QTemporaryDir m_home;
    rig::TrustedStandIns m_phones;
    QWidget host;
    std::unique_ptr<PRTansferViewController> page;
    QStringList alerts;
    QStringList notices;
    QStringList revealed;
    quint32 phone = 0;
    QString udid;
};

TEST_F(StandInPanes, OneFullBackupFillsThePanesThenANewArrivalBacksUpOnlyWhatChanged)
{
    const int first = plug();
    choose(first);
    ASSERT_TRUE(loaded()) << qPrintable(alerts.join(';'));
    expectScenarioRecords();
    EXPECT_TRUE(recordLoad().bBackup());
    expectFinishedBackup(true);
    // A snapshot of the full backup's files and times, for comparison after the second arrival.
    const QStringList stored = storedFiles();
    ASSERT_GT(stored.size(), 3);

    // The phone leaves, as the window hands it on: its lists go with it.
    m_phones.standIn().unplug(phone);
    ASSERT_TRUE(m_phones.events().waitForRemoval(first));
    page->deviceRemoved(first);
    EXPECT_EQ(rows(paneNamed("messagePane"))->rowCount(), 0);
    EXPECT_FALSE(part<QLabel>(paneNamed("notePane"), "noPhoneLab")->isHidden());

    // Back again: a new backup over the one kept, which the phone sends only
    // its index and status for.
    const int second = plug();
    // A second arrival gets a new page id.
    ASSERT_NE(second, first);
    choose(second);
    ASSERT_TRUE(loaded()) << qPrintable(alerts.join(';'));
    expectScenarioRecords();
    // The second backup is incremental, not full.
    expectFinishedBackup(false);
    // Identical paths and times: no stored file was rewritten.
    EXPECT_EQ(storedFiles(), stored) << "a stored file was sent again";
}

TEST_F(StandInPanes, ThePanesSayThePhoneWaitsForItsPasscodeThenFill)
{
    const int id = plug({{QStringLiteral("BackupPasscode"), true}});
    choose(id);
    const QString prompt =
        QStringLiteral("Backing up the phone: Enter the passcode on the iPhone to let the backup begin.");
    // The message pane shows the prompt while the backup waits.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return part<QLabel>(paneNamed("messagePane"), "statusLab")->text() == prompt; }, kWaitMs))
        << qPrintable(part<QLabel>(paneNamed("messagePane"), "statusLab")->text());
    // The contact and note panes show the same prompt.
    for (const PRTransferPersonalPane *pane : {paneNamed("contactPane"), paneNamed("notePane")})
        EXPECT_EQ(part<QLabel>(pane, "statusLab")->text(), prompt);
    EXPECT_FALSE(page->isLoadFinished(Load::Message));
    // When the environment variable names a file, the waiting panes are saved there as an image.
    if (const QByteArray shot = qgetenv("OSTRA_TRANSFER_PANE_SHOT"); !shot.isEmpty())
        host.grab().save(QString::fromLocal8Bit(shot));

    // Entering the passcode lets the backup go on, and the loads then finish.
    ASSERT_TRUE(m_phones.standIn().enterPasscode(phone));
    ASSERT_TRUE(loaded()) << qPrintable(alerts.join(';'));
    expectScenarioRecords();
    // The status line is cleared once the records are shown.
    EXPECT_TRUE(part<QLabel>(paneNamed("messagePane"), "statusLab")->text().isEmpty());
    expectFinishedBackup(true);
}

// A library that cannot be read, a file service the phone refuses and an
// export the phone cuts short by leaving: each is told for what it is.
TEST_F(StandInPanes, TheMusicPaneTellsAnUnreadableLibraryARefusalAndACutExportForWhatTheyAre)
{
    // The phone leaves once a copy moved a megabyte: the library's read
    // fits, the twenty-megabyte track does not.
    const int id = plug({{QStringLiteral("LeaveAfterBytes"), 1 << 20}});
    const QString library = MusicLibraryLoad::kLibraryPath;
    QMap<QString, QByteArray> good;
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        QFile file(m_phones.standIn().workFolder(phone) + QStringLiteral("/media") + library + suffix);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(file.fileName());
        good.insert(suffix, file.readAll());
    }
    // 8192 bytes of 'x' replace the library and its companions are removed, so the library cannot
    // be read.
    ASSERT_TRUE(replaceOnPhone(library, QByteArray(8192, 'x')));
    for (const char *companion : {"-wal", "-shm"})
        ASSERT_TRUE(m_phones.standIn().changeFile(phone, QStringLiteral("media") + library + QLatin1String(companion),
                                                  standin::StandIn::FileChange::Remove));
    page->showMusicView();
    page->ShowMusic(id);
    // The load is over once it is no longer started; not being finished marks it as failed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isLoadStarted(Load::Music); }, kWaitMs));
    EXPECT_FALSE(page->isLoadFinished(Load::Music));
    EXPECT_EQ(testsupport::child<QLabel>(&host, "scanMusicInfolab")->text(),
              QStringLiteral("The phone's media library could not be read: it is damaged or of a kind this "
                             "application cannot read. Choose Music again to try again."));
    testsupport::screenshot(testsupport::child<QWidget>(&host, "TransfView"), QStringLiteral("unreadable-library"));

    // Restores the three saved files, after which the retry reads the library.
    for (auto it = good.cbegin(); it != good.cend(); ++it)
        ASSERT_TRUE(replaceOnPhone(library + it.key(), it.value()));
    page->ShowMusic(id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->isLoadFinished(Load::Music); }, kWaitMs));
    EXPECT_GT(testsupport::child<PRTransferMusicController>(page.get(), "musicController")->rowCount(), 3);

    // The file service refused ("ServiceProhibited"): not a phone that left.
    m_phones.standIn().setRefusedServices(phone, {QStringLiteral("com.apple.afc")});
    MusicTransferReport report = runMusic(testsupport::child<QAction>(musicPane(), "copyAllAction"));
    EXPECT_FALSE(report.deviceGone);
    EXPECT_TRUE(report.written.isEmpty());
    EXPECT_EQ(notices, QStringList{QStringLiteral("Nothing Was Copied\nThe phone refused its file service.")});

    // The export of every track: the phone leaves within the long one.
    notices.clear();
    m_phones.standIn().setRefusedServices(phone, {});
    testsupport::child<QAction>(musicPane(), "exportAllAction")->trigger();
    // The export asks for a folder through the sheet's dialog; the test picks the folder and
    // accepts in its place.
    ASSERT_NE(sheet()->sp(), nullptr);
    const QString folder = m_home.filePath(QStringLiteral("Music out"));
    sheet()->sp()->selectFile(folder);
    QSignalSpy ended(musicPane(), &PRTransferMediaPane::runEnded);
    QMetaObject::invokeMethod(sheet()->sp(), "accept");
    // The rig sees the phone leave during the copy, and the page is then told, as it is in the
    // departure test above.
    ASSERT_TRUE(m_phones.events().waitForRemoval(id));
    page->deviceRemoved(id);
    ASSERT_TRUE(ended.size() == 1 || ended.wait(kWaitMs));
    report = ended.first().first().value<MusicTransferReport>();
    EXPECT_TRUE(report.deviceGone);
    // The phone left before every file was written.
    EXPECT_LT(report.written.size(), report.total);
    EXPECT_EQ(notices, QStringList{QStringLiteral("Not Everything Was Exported\nThe iPhone was disconnected during the "
                                                  "copy: %1 of %2 files were written to %3.")
                                       .arg(report.written.size())
                                       .arg(report.total)
                                       .arg(folder)});
    // The reveal list stays empty when the export is cut short.
    EXPECT_TRUE(revealed.isEmpty()) << "a folder cut short is not shown as done";
}

// "All" means the whole camera roll: nothing is exported while it is read.
TEST_F(StandInPanes, ThePhotosExportAllWaitsForTheWholeLoad)
{
    const int id = plug();
    PRTransferPhotoPane *photos = photoPane();
    QSignalSpy finished(photos, &PRTransferPhotoPane::loadFinished);
    // The photo load starts here and runs on a worker.
    page->ShowPhoto(id);
    // The load runs on a worker; what it found reaches this thread later.
    ASSERT_TRUE(photos->isLoading());
    // Export All stays off while the load runs.
    EXPECT_FALSE(testsupport::child<QAction>(photos, "exportAllAction")->isEnabled());
    QTemporaryDir early;
    // An export asked for during the load starts nothing and writes nothing.
    photos->exportToFolder(early.path(), false);
    EXPECT_FALSE(photos->isExporting());
    EXPECT_TRUE(QDir(early.path()).isEmpty());

    // Only after loadFinished does Export All turn on.
    ASSERT_TRUE(finished.wait(kWaitMs));
    ASSERT_TRUE(testsupport::child<QAction>(photos, "exportAllAction")->isEnabled());
    const int rows = photos->model()->rowCount();
    ASSERT_GT(rows, 20);
    QSignalSpy exported(photos, &PRTransferPhotoPane::exportEnded);
    const QString folder = m_home.filePath(QStringLiteral("Photos out"));
    // With the whole roll loaded, every row is exported.
    photos->exportToFolder(folder, false);
    ASSERT_TRUE(exported.wait(kWaitMs));
    const auto report = exported.first().first().value<PhotoExportReport>();
    EXPECT_TRUE(report.failed.isEmpty()) << qPrintable(report.failed.join('\n'));
    // One written file for each model row, and the same count in the folder.
    EXPECT_EQ(report.written.size(), rows);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), rows);
    EXPECT_EQ(revealed, QStringList{folder});
}

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is built, so no window reaches a screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    preferFFmpegBackend();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
