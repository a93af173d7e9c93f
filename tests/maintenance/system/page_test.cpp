// The file browser's page offscreen on a simulated phone: the walk into the
// outline, deletes on the confirmed rows, uploads into the selected folder,
// exports beside existing files, previews, menus, and a phone that leaves.

#include "tests/support/eventwait.h"
#include "tests/filebrowser/systemtestsupport.h"
#include "tests/support/windowtesting.h"

#include "filesafety/exportpaths.h"
#include "maintenance/system/prphonesystemviewcontroller.h"
#include "pathtree/prpathfiletablemodel.h"
#include "pathtree/prsystemlibtreecontroller.h"
#include "platform/notificationcenter.h"
#include "platform/paths.h"
#include "widgets/prmoviepreview.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

using systemtest::PhoneTest;

namespace {

// The wait bound shared by every qWaitFor below, taken from the test support so that all waits
// time out alike.
constexpr int kWaitMs = testsupport::kEventWaitMs;

// Each test gets a fresh controller shown in a 1000x700 window, with its confirm, notice, reveal
// and movie-opener hooks replaced by recorders, so a test steers the answer and reads what the
// page asked or said.
class SystemPageTest : public PhoneTest
{
protected:
    void SetUp() override
    {
        PhoneTest::SetUp();
        page = std::make_unique<PRPhoneSystemViewController>();
        // The hook appends the question and then the informative text as two consecutive entries,
        // runs onConfirm if set so a test can act while the question is pending, and returns the
        // test's chosen answer.
        page->setConfirm([this](const QString &question, const QString &informative) {
            questions.append(question);
            questions.append(informative);
            if (onConfirm)
                onConfirm();
            return answer;
        });
        page->setNotice([this](const PhoneNotice &notice) { notices.append(notice.text); });
        page->setReveal([this](const QString &folder) { reveals.append(folder); });
        page->setMovieOpener([this](const QString &path) { movies.append(path); });
        window.resize(1000, 700);
        page->showPhoneSystemView(&window);
        window.show();
        // Counts posts of the finished notification: tests expect one per completed walk and none
        // for a walk cut short.
        m_observer = NotificationCenter::defaultCenter().addObserver(
            this, QStringLiteral("SystemlibhasFinished"), [this](const Notification &) { ++finishedPosts; });
    }
    void TearDown() override
    {
        // The observer goes before the page so its lambda, which captures this, cannot run against
        // a fixture being torn down.
        NotificationCenter::defaultCenter().removeObserver(m_observer);
        page.reset();
        PhoneTest::TearDown();
    }

    // A whole walk of the phone; true when it finished.
    bool walkTo(int deviceId)
    {
        // The spy is attached before LookupSystemTree so a walkEnded emitted at once is not
        // missed; the first emission's argument is the walk's success flag.
        QSignalSpy ended(page.get(), &PRPhoneSystemViewController::walkEnded);
        page->LookupSystemTree(deviceId);
        // A timeout returns false just like a failed walk, so callers cannot tell the two apart.
        if (!QTest::qWaitFor([&] { return ended.count() > 0; }, kWaitMs))
            return false;
        return ended.first().at(0).toBool();
    }
    bool idle()
    {
        // True once the controller reports no pending background work; false on timeout.
        return QTest::qWaitFor([&] { return page->pendingWork() == 0; }, kWaitMs);
    }

    PRPathDirNode *folder(const QString &devicePath) const
    {
        PRSystemLibTreeController *tree = page->GetLibTreeController();
        // nullptr when no walk has produced a root yet, as well as for an unknown path.
        return tree->systemRoot() ? tree->folderAtPath(tree->systemRoot(), devicePath) : nullptr;
    }
    void selectFolder(const QString &devicePath)
    {
        const QModelIndex index = page->GetLibTreeController()->indexOfNode(folder(devicePath));
        // An invalid index, from an unknown path or a missing root, fails the test here with the
        // path printed.
        ASSERT_TRUE(index.isValid()) << qPrintable(devicePath);
        // ClearAndSelect replaces any earlier folder selection; the table then shows this folder's
        // rows.
        widget<QTreeView>("theOutlineView")->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    }
    // Selects the table rows of these names (as shown).
    void selectRows(const QStringList &names)
    {
        // Names are read through the view's own model, so whatever sort the view applies, rows are
        // matched by name and not by position.
        QAbstractItemModel *model = widget<QTableView>("theTableView")->model();
        widget<QTableView>("theTableView")->clearSelection();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (names.contains(model->index(row, PRPathFileTableModel::NameColumn).data().toString()))
                widget<QTableView>("theTableView")->selectionModel()->select(
                    model->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        // A name absent from the table makes the counts differ and fails the test.
        ASSERT_EQ(widget<QTableView>("theTableView")->selectionModel()->selectedRows().size(), names.size());
    }
    int tableRows() const { return widget<QTableView>("theTableView")->model()->rowCount(); }
    // The page's widget of that object name, as a user's tools find it.
    template<typename Widget>
    Widget *widget(const char *name) const
    {
        // Found by object name under the window, so a renamed widget fails the lookup.
        return testsupport::child<Widget>(&window, name);
    }
    // Chooses the table's context menu item named after the call it makes.
    void trigger(const char *item) const
    {
        // ASSERT here returns only from this helper, and the calling test goes on; an absent or
        // disabled action is not triggered.
        QAction *action = testsupport::child<QAction>(widget<QMenu>("rightDownMenu"), item);
        ASSERT_TRUE(action && action->isEnabled()) << item;
        action->trigger();
    }

    QWidget window;
    std::unique_ptr<PRPhoneSystemViewController> page;
    // Two entries per confirm call: question, then informative text.
    QStringList questions;
    QStringList notices;
    QStringList reveals;
    QStringList movies;
    // The confirm hook's return value; true means the user agreed.
    bool answer = true;
    // Optional action run inside the confirm hook, that is, while the question is up.
    std::function<void()> onConfirm;
    int finishedPosts = 0;

private:
    // Handle from addObserver, removed in TearDown.
    NotificationCenter::ObserverId m_observer = 0;
};

TEST_F(SystemPageTest, WalksOnceIntoTheOutlineAndTellsTheShell)
{
    const int id = plug();
    // Attached before walkTo so this walk's walkStarted is counted.
    QSignalSpy started(page.get(), &PRPhoneSystemViewController::walkStarted);
    ASSERT_TRUE(walkTo(id));
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(finishedPosts, 1);
    EXPECT_TRUE(page->bLoadFinished());
    EXPECT_FALSE(page->bScanStart());
    EXPECT_FALSE(widget<QProgressBar>("progressor")->isVisible());
    // No batch delivered during the walk held more than 500 entries.
    EXPECT_LE(page->lastWalk().largestBatch, 500);

    // One root, "System", opened; its folders sorted; DCIM's pictures.
    PRSystemLibTreeController *tree = page->GetLibTreeController();
    ASSERT_EQ(tree->rowCount(), 1);
    EXPECT_EQ(tree->index(0, 0).data().toString(), QStringLiteral("System"));
    EXPECT_TRUE(widget<QTreeView>("theOutlineView")->isExpanded(tree->index(0, 0)));
    selectFolder(QStringLiteral("/DCIM/100APPLE"));
    // 14 rows: the twelve JPGs and two MOVs the delete test checks file by file.
    EXPECT_EQ(tableRows(), 14);
    // A name with a newline shows as one line.
    selectFolder(QStringLiteral("/DCIM/101APPLE"));
    bool plain = false;
    // Every row of 101APPLE must be free of newlines, and at least one must start with IMG_0005.
    for (int row = 0; row < tableRows(); ++row) {
        const QString name = widget<QTableView>("theTableView")->model()->index(row, 0).data().toString();
        EXPECT_FALSE(name.contains(QLatin1Char('\n')));
        plain = plain || name.startsWith(QStringLiteral("IMG_0005"));
    }
    EXPECT_TRUE(plain);

    // Once per phone: no second walk, nothing rebuilt.
    page->LookupSystemTree(id);
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(page->pendingWork(), 0);
    EXPECT_EQ(tree->rowCount(), 1);

    // Shown again: the view is not added twice.
    page->showPhoneSystemView(&window);
    EXPECT_EQ(window.layout()->count(), 1);
    // Walk statistics printed for the log only; nothing is asserted on them.
    std::printf("walk: %lld entries, %d batches\n", static_cast<long long>(page->lastWalk().entries),
                page->lastWalk().batches);
}

TEST_F(SystemPageTest, DeletesOnlyTheConfirmedRowsAndKeepsARefusedRow)
{
    amd::DeviceHandle handle = 0;
    const int id = plug(&handle);
    ASSERT_TRUE(walkTo(id));
    const QString apple = media(handle) + QStringLiteral("/DCIM/100APPLE/");
    selectFolder(QStringLiteral("/DCIM/100APPLE"));
    // The view sorted against the rows' order: its rows are not the model's.
    widget<QTableView>("theTableView")->sortByColumn(PRPathFileTableModel::NameColumn, Qt::DescendingOrder);
    selectRows({QStringLiteral("IMG_0014.MOV"), QStringLiteral("IMG_0013.MOV")});

    // First pass refuses: the question's texts are checked and nothing may be removed.
    answer = false;
    trigger("RemoveTheFiles");
    EXPECT_EQ(questions.value(0), PRPhoneSystemViewController::kDeleteQuestion);
    EXPECT_EQ(questions.value(1), PRPhoneSystemViewController::kDeleteInformative);
    // The window's box: Enter and Escape keep the files.
    const auto box = PRPhoneSystemViewController::deleteQuestionBox(nullptr, questions.value(0), questions.value(1));
    ASSERT_TRUE(box->defaultButton());
    // The default button has RejectRole, and it is also the Escape button, so both keys keep the
    // files.
    EXPECT_EQ(box->buttonRole(box->defaultButton()), QMessageBox::RejectRole);
    EXPECT_EQ(box->escapeButton(), static_cast<QAbstractButton *>(box->defaultButton()));
    EXPECT_FALSE(page->isBusy());
    ASSERT_TRUE(idle());
    EXPECT_TRUE(QFileInfo::exists(apple + QStringLiteral("IMG_0014.MOV")));

    amd::SimulatedFaults refusing;
    // Only the removal of IMG_0013.MOV fails, with an I/O error; IMG_0014.MOV is removed normally.
    refusing.failingPaths[QStringLiteral("afcRemovePath")].insert("/DCIM/100APPLE/IMG_0013.MOV", amd::kBackendIoError);
    backend->setFaults(handle, refusing);
    answer = true;
    // While the alert is up the selection grows to every row: the answer is
    // about the two rows it was asked for.
    onConfirm = [this] { trigger("SelecteAllFile"); };
    QSignalSpy ended(page.get(), &PRPhoneSystemViewController::actionEnded);
    trigger("RemoveTheFiles");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() == 1; }, kWaitMs));
    // false: at least one of the two removals failed.
    EXPECT_FALSE(ended.first().at(0).toBool());
    EXPECT_FALSE(QFileInfo::exists(apple + QStringLiteral("IMG_0014.MOV")));
    EXPECT_TRUE(QFileInfo::exists(apple + QStringLiteral("IMG_0013.MOV")));
    for (int i = 1; i <= 12; ++i)
        EXPECT_TRUE(QFileInfo::exists(apple + QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')))) << i;
    // The removed row left; the refused one stays, and the user is told.
    EXPECT_EQ(tableRows(), 13);
    EXPECT_NE(folder(QStringLiteral("/DCIM/100APPLE"))->fileChildNamed(QStringLiteral("IMG_0013.MOV")), nullptr);
    EXPECT_EQ(folder(QStringLiteral("/DCIM/100APPLE"))->fileChildNamed(QStringLiteral("IMG_0014.MOV")), nullptr);
    ASSERT_EQ(notices.size(), 1);
    // The notice counts the failures against the request: one of two files was not removed.
    EXPECT_TRUE(notices.first().contains(QStringLiteral("1 of 2")));
}

// The rows and their phone are taken together, before the question: a
// phone shown (or gone) meanwhile has nothing deleted, and the user is told.
TEST_F(SystemPageTest, ADeleteIsBoundToThePhoneItsRowsWereChosenOn)
{
    amd::DeviceHandle first = 0, second = 0;
    // Two phones; only the first is walked.
    const int a = plug(&first), b = plug(&second);
    ASSERT_TRUE(walkTo(a));
    const QString name = QStringLiteral("/DCIM/100APPLE/IMG_0001.JPG");
    selectFolder(QStringLiteral("/DCIM/100APPLE"));
    selectRows({QStringLiteral("IMG_0001.JPG")});

    QSignalSpy ended(page.get(), &PRPhoneSystemViewController::actionEnded);
    QSignalSpy walked(page.get(), &PRPhoneSystemViewController::walkEnded);
    // The page switches to the second phone while the question is up, so the answer arrives on a
    // page showing other rows.
    onConfirm = [&] { page->LookupSystemTree(b); };
    trigger("RemoveTheFiles");
    // Waits for the delete to end, the second phone's walk to end, and all work to drain.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return ended.count() == 1 && walked.count() == 1 && page->pendingWork() == 0; }, kWaitMs));
    // The file still exists on both phones: nothing was deleted on either.
    EXPECT_TRUE(QFileInfo::exists(media(first) + name) && QFileInfo::exists(media(second) + name));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.first().contains(QStringLiteral("Nothing was deleted")));

    // The second phone's rows, and that phone leaves while the question is up.
    selectFolder(QStringLiteral("/DCIM/100APPLE"));
    selectRows({QStringLiteral("IMG_0001.JPG")});
    onConfirm = [&] {
        backend->unplug(second);
        // ASSERT inside the lambda returns only from the lambda.
        ASSERT_TRUE(notify.waitForRemoval(b));
        page->deviceRemoved(b);
    };
    trigger("RemoveTheFiles");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() == 2 && page->pendingWork() == 0; }, kWaitMs));
    // Both delete attempts ended unsuccessful.
    EXPECT_FALSE(ended.first().at(0).toBool() || ended.last().at(0).toBool());
    // One notice per delete that did nothing.
    EXPECT_EQ(notices.size(), 2);
    EXPECT_TRUE(QFileInfo::exists(media(first) + name));
}

// A copy the phone's leaving cuts short is told as such, with what it wrote.
TEST_F(SystemPageTest, AnExportCutByThePhoneLeavingSaysSoAndHowMuchWasWritten)
{
    amd::DeviceHandle handle = 0;
    amd::SimulatedBackend::PlugOptions stalling;
    stalling.faults = amd::SimulatedFaults();
    // With the stall threshold at 1000 bytes, the two 10-byte files can be read whole and the
    // 100000-byte c.bin cannot.
    stalling.faults->readStallsAfterBytes = 1000;
    const int id = plug(&handle, stalling);
    const QString cut = media(handle) + QStringLiteral("/Cut");
    ASSERT_TRUE(QDir().mkpath(cut));
    // Written on the simulated phone's media before the walk, so the walk lists them.
    for (const auto &[file, size] : {std::pair{"a.txt", 10}, std::pair{"b.txt", 10}, std::pair{"c.bin", 100000}}) {
        QFile f(cut + QLatin1Char('/') + QLatin1String(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'x'));
    }
    ASSERT_TRUE(walkTo(id));
    QTemporaryDir out;
    // Every export sheet answers with the temporary folder, whatever name is proposed.
    page->setChooseExportPath([&](const QString &) { return out.path(); });
    QSignalSpy ended(page.get(), &PRPhoneSystemViewController::actionEnded);
    selectFolder(QStringLiteral("/Cut"));
    trigger("ExportDirFileToMac");
    // a.txt and b.txt are whole; c.bin stalls until the phone leaves.
    const QString written = out.filePath(QStringLiteral("Cut/"));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return QFileInfo(written + QStringLiteral("a.txt")).size() == 10
               && QFileInfo(written + QStringLiteral("b.txt")).size() == 10;
    }, kWaitMs));
    // The phone leaves only after both small files are complete, so the message's file count is
    // fixed at 2.
    backend->unplug(handle);
    ASSERT_TRUE(notify.waitForRemoval(id));
    page->deviceRemoved(id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() == 1; }, kWaitMs));
    // actionEnded's second argument is the message; the same text must be among the notices.
    const QString told = ended.first().at(1).toString();
    EXPECT_FALSE(ended.first().at(0).toBool());
    EXPECT_TRUE(told.contains(QStringLiteral("disconnected")) && told.contains(QStringLiteral("2 file")))
        << qPrintable(told);
    EXPECT_TRUE(notices.contains(told));
    // Only the two complete files remain; the partial c.bin is not left in the target.
    EXPECT_EQ(QDir(written).entryList(QDir::Files), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
}

TEST_F(SystemPageTest, UploadsIntoTheSelectedFolderWithoutReplacing)
{
    amd::DeviceHandle handle = 0;
    const int id = plug(&handle);
    ASSERT_TRUE(walkTo(id));
    const QString apple = media(handle) + QStringLiteral("/DCIM/100APPLE/");
    // The phone's own bytes, to show a same-named upload leaves them unchanged.
    const QByteArray original = bytes(apple + QStringLiteral("IMG_0001.JPG"));
    QTemporaryDir local;
    const auto write = [&](const QString &name, const QByteArray &content) {
        QFile file(local.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    };
    QString chosen;
    int asked = 0;
    // Counts chooser openings and returns whatever chosen holds at the time.
    page->setChooseFile([&] {
        ++asked;
        return chosen;
    });

    // No folder selected: nothing asked.
    trigger("addFilesToSystem");
    EXPECT_EQ(asked, 0);

    selectFolder(QStringLiteral("/DCIM/100APPLE"));
    ASSERT_EQ(tableRows(), 14);
    QSignalSpy ended(page.get(), &PRPhoneSystemViewController::actionEnded);
    // A local file named like an existing row: the upload ends false, the phone's file keeps its
    // bytes and the table stays at 14.
    chosen = write(QStringLiteral("IMG_0001.JPG"), "other");
    trigger("addFilesToSystem");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() == 1 && page->pendingWork() == 0; }, kWaitMs));
    EXPECT_FALSE(ended.last().at(0).toBool());
    EXPECT_EQ(bytes(apple + QStringLiteral("IMG_0001.JPG")), original);
    EXPECT_EQ(tableRows(), 14);

    // A new name is uploaded into the selected folder and a row is added: 14 becomes 15.
    chosen = write(QStringLiteral("README"), "read me");
    trigger("addFilesToSystem");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() == 2; }, kWaitMs));
    EXPECT_TRUE(ended.last().at(0).toBool());
    EXPECT_EQ(bytes(apple + QStringLiteral("README")), QByteArray("read me"));
    EXPECT_EQ(tableRows(), 15);
    const PRPathFileNode *row = folder(QStringLiteral("/DCIM/100APPLE"))->fileChildNamed(QStringLiteral("README"));
    ASSERT_NE(row, nullptr);
    // For a name with no extension the row's type is the whole name.
    EXPECT_EQ(row->fileType(), QStringLiteral("README"));
    EXPECT_EQ(row->filePath(), QStringLiteral("/DCIM/100APPLE/README"));

    // A name the phone has but the table does not (it came after the
    // walk): the phone's file stays, no row is added.
    QFile late(apple + QStringLiteral("late.txt"));
    ASSERT_TRUE(late.open(QIODevice::WriteOnly));
    late.write("phone's");
    late.close();
    chosen = write(QStringLiteral("late.txt"), "mine");
    trigger("addFilesToSystem");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() == 3; }, kWaitMs));
    // Refused because the phone already holds that name, though the table never showed it.
    EXPECT_FALSE(ended.last().at(0).toBool());
    EXPECT_EQ(bytes(apple + QStringLiteral("late.txt")), QByteArray("phone's"));
    EXPECT_EQ(tableRows(), 15);
    // The last chosen path is remembered even when the upload was refused.
    EXPECT_EQ(page->addFilePath(), chosen);
}

TEST_F(SystemPageTest, ExportsBesideExistingFilesAndRevealsOncePerRun)
{
    amd::DeviceHandle handle = 0;
    const int id = plug(&handle);
    ASSERT_TRUE(walkTo(id));
    QTemporaryDir out;
    // A local file with the exported row's name, to show the export does not overwrite it.
    QFile existing(out.filePath(QStringLiteral("IMG_0001.JPG")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("mine");
    existing.close();
    QString proposed;
    QString target = out.path();
    // Records the name the page proposes and returns the current target; an empty target acts as a
    // cancelled sheet.
    page->setChooseExportPath([&](const QString &name) {
        proposed = name;
        return target;
    });

    selectFolder(QStringLiteral("/DCIM/100APPLE"));
    selectRows({QStringLiteral("IMG_0001.JPG")});
    QSignalSpy ended(page.get(), &PRPhoneSystemViewController::actionEnded);
    trigger("ExportTheFileToMac");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() == 1; }, kWaitMs));
    EXPECT_TRUE(ended.last().at(0).toBool());
    EXPECT_TRUE(proposed.startsWith(QStringLiteral("Ostra ")));
    EXPECT_EQ(page->exportPath(), out.path());
    EXPECT_EQ(bytes(existing.fileName()), QByteArray("mine"));
    // The clash is resolved by inserting " 2" before the extension: IMG_0001.JPG arrives as
    // IMG_0001 2.JPG with the phone's bytes.
    EXPECT_EQ(bytes(out.filePath(QStringLiteral("IMG_0001 2.JPG"))),
              bytes(media(handle) + QStringLiteral("/DCIM/100APPLE/IMG_0001.JPG")));
    EXPECT_EQ(reveals, QStringList{out.path()});

    // Three rows to Documents: one reveal for the run.
    QTemporaryDir home;
    // Home is redirected so the Documents export lands in a temporary folder; it is reset after
    // the wait.
    Paths::setHomeFolder(home.path());
    selectRows({QStringLiteral("IMG_0002.JPG"), QStringLiteral("IMG_0003.JPG"), QStringLiteral("IMG_0004.JPG")});
    trigger("ExportTheFileToDocument");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() == 2; }, kWaitMs));
    Paths::setHomeFolder(QString());
    const QString documents = home.filePath(QStringLiteral("Documents"));
    EXPECT_EQ(QDir(documents).entryList(QDir::Files).size(), 3);
    // Three files exported, but reveals grows by one, not three.
    EXPECT_EQ(reveals.size(), 2);
    EXPECT_EQ(reveals.last(), documents);

    // The folder's files, under their device paths; a cancelled sheet does
    // nothing. The preview the first of the three rows started on its
    // selection may still be copying: it ends first, so that what is
    // pending after the sheet is only what the sheet started.
    ASSERT_TRUE(idle());
    // Empty target: the sheet counts as cancelled and nothing is queued.
    target.clear();
    trigger("ExportDirFileToMac");
    EXPECT_EQ(page->pendingWork(), 0);
    QTemporaryDir mirror;
    target = mirror.path();
    trigger("ExportDirFileToMac");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() == 3; }, kWaitMs));
    // The folder export keeps device paths: DCIM/100APPLE under the target, with all 14 files.
    EXPECT_EQ(QDir(mirror.filePath(QStringLiteral("DCIM/100APPLE"))).entryList(QDir::Files).size(), 14);

    // The proposed name is the fixed prefix, then the date as yyyy-MM-dd, " - ", and the time as
    // hh.mm.ss.
    EXPECT_EQ(PRExportPaths::proposedExportName(QDateTime(QDate(2026, 12, 8), QTime(2, 14, 23))),
              QStringLiteral("Ostra 2026-12-08 - 02.14.23"));
}

TEST_F(SystemPageTest, PreviewsPicturesMoviesAndOtherFilesByType)
{
    const int id = plug();
    ASSERT_TRUE(walkTo(id));
    QSignalSpy shown(page.get(), &PRPhoneSystemViewController::previewShown);

    selectFolder(QStringLiteral("/DCIM/100APPLE"));
    selectRows({QStringLiteral("IMG_0001.JPG")});
    // Selecting a picture row copies it to a local file named preview-...; previewShown carries
    // that path.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.count() == 1; }, kWaitMs));
    const QString jpeg = shown.last().at(0).toString();
    EXPECT_TRUE(QFileInfo(jpeg).fileName().startsWith(QStringLiteral("preview-")));
    EXPECT_FALSE(widget<QLabel>("showImageView")->pixmap().isNull());
    const PRPathFileNode *row = folder(QStringLiteral("/DCIM/100APPLE"))->fileChildNamed(QStringLiteral("IMG_0001.JPG"));
    // The row records that it was transferred and where, so the copy can be reused.
    EXPECT_TRUE(row->btransfer());
    EXPECT_EQ(row->transferPath(), jpeg);

    // The camera's HEIC: an orange picture with a blue disc in its middle.
    selectFolder(QStringLiteral("/DCIM/101APPLE"));
    selectRows({QStringLiteral("IMG_0002.HEIC")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.count() == 2; }, kWaitMs));
    const QImage heic = widget<QLabel>("showImageView")->pixmap().toImage();
    ASSERT_FALSE(heic.isNull());
    // Shows the HEIC really decoded: the middle is bluer than red, a pixel near the bottom-left
    // corner redder than blue.
    const QColor middle = heic.pixelColor(heic.width() / 2, heic.height() / 2);
    EXPECT_GT(middle.blue(), middle.red());
    const QColor corner = heic.pixelColor(2, heic.height() - 3);
    EXPECT_GT(corner.red(), corner.blue());

    // A movie, its type in capitals: the movie view, never the picture.
    selectFolder(QStringLiteral("/DCIM/100APPLE"));
    // An upper-case MOV still goes to the movie opener.
    selectRows({QStringLiteral("IMG_0013.MOV")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.count() == 3; }, kWaitMs));
    ASSERT_EQ(movies.size(), 1);
    EXPECT_EQ(movies.first(), shown.last().at(0).toString());
    EXPECT_TRUE(widget<PRMoviePreview>("showMovView")->isVisibleTo(&window));
    EXPECT_FALSE(widget<QLabel>("showImageView")->isVisibleTo(&window));
    // Selected again, the copy serves.
    selectRows({QStringLiteral("IMG_0012.JPG")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.count() == 4; }, kWaitMs));
    selectRows({QStringLiteral("IMG_0013.MOV")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.count() == 5; }, kWaitMs));
    EXPECT_EQ(movies.size(), 2);
    EXPECT_EQ(movies.last(), movies.first());

    // Anything else: its type's icon, at once, without a copy.
    selectFolder(QStringLiteral("/Downloads"));
    // A type with no preview: previewShown fires without any wait, with an empty path, and the
    // image view shows the type's icon.
    selectRows({QStringLiteral("downloads.28.sqlitedb")});
    ASSERT_EQ(shown.count(), 6);
    EXPECT_TRUE(shown.last().at(0).toString().isEmpty());
    EXPECT_TRUE(widget<QLabel>("showImageView")->isVisibleTo(&window));
    EXPECT_FALSE(widget<QLabel>("showImageView")->pixmap().isNull());
    // No copy was made, so the row is not marked transferred and no work remains.
    EXPECT_FALSE(folder(QStringLiteral("/Downloads"))->fileChildNamed(QStringLiteral("downloads.28.sqlitedb"))->btransfer());
    EXPECT_TRUE(idle());
}

TEST_F(SystemPageTest, MenusFollowTheClickedRow)
{
    // The expected enabled state of each of the 16 table menu items, in menu order, with table row
    // 0 clicked and no outline row.
    const QList<bool> pattern{true, true, false, true, true, false, true, true,
                              true, true, true, true, true, true, false, true};
    page->setClickedRows(-1, 0);
    page->menuNeedsUpdate(widget<QMenu>("rightDownMenu"));
    const QList<QAction *> items = widget<QMenu>("rightDownMenu")->actions();
    ASSERT_EQ(items.size(), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(items.at(i)->isEnabled(), pattern.at(i)) << i;

    // Nothing clicked: every table item is disabled.
    page->setClickedRows(-1, -1);
    page->menuNeedsUpdate(widget<QMenu>("rightDownMenu"));
    for (QAction *item : items)
        EXPECT_FALSE(item->isEnabled());

    // The outline menu with no outline row clicked has every item disabled; with row 0 clicked,
    // every item is enabled.
    page->menuNeedsUpdate(widget<QMenu>("outlineViewMenu"));
    for (QAction *item : widget<QMenu>("outlineViewMenu")->actions())
        EXPECT_FALSE(item->isEnabled());
    page->setClickedRows(0, -1);
    page->menuNeedsUpdate(widget<QMenu>("outlineViewMenu"));
    for (QAction *item : widget<QMenu>("outlineViewMenu")->actions())
        EXPECT_TRUE(item->isEnabled());
}

TEST_F(SystemPageTest, APhoneLeavingMidWalkClearsThePageAndAWalkCanStartAgain)
{
    amd::DeviceHandle handle = 0;
    amd::SimulatedBackend::PlugOptions slow;
    slow.faults = amd::SimulatedFaults();
    // A 3 ms delay per call and batches of 4 entries stretch the walk, so the unplug lands while
    // it is still running.
    slow.faults->callDelayMs = 3;
    const int id = plug(&handle, slow);
    PRBrowserWalk::Limits small;
    small.batchEntries = 4;
    page->setWalkLimits(small);
    QSignalSpy ended(page.get(), &PRPhoneSystemViewController::walkEnded);
    // The no-phone label shows before any lookup and hides as soon as one starts.
    EXPECT_TRUE(widget<QLabel>("noPhoneLab")->isVisible());
    page->LookupSystemTree(id);
    EXPECT_FALSE(widget<QLabel>("noPhoneLab")->isVisible());
    PRSystemLibTreeController *tree = page->GetLibTreeController();
    // The first batch reaching the tree proves the walk is under way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree->rowCount() > 0; }, kWaitMs));
    ASSERT_TRUE(page->bScanStart());

    backend->unplug(handle);
    ASSERT_TRUE(notify.waitForRemoval(id));
    // deviceRemoved clears at once: tree, table, scan flag and device (-1), and it ends the walk
    // with false.
    page->deviceRemoved(id);
    EXPECT_EQ(tree->rowCount(), 0);
    EXPECT_EQ(tableRows(), 0);
    EXPECT_FALSE(page->bScanStart());
    EXPECT_EQ(page->theDevice(), -1);
    EXPECT_TRUE(widget<QLabel>("noPhoneLab")->isVisible());
    ASSERT_EQ(ended.count(), 1);
    EXPECT_FALSE(ended.first().at(0).toBool());
    // What the walk still had on its way is dropped.
    ASSERT_TRUE(idle());
    QCoreApplication::processEvents();
    EXPECT_EQ(tree->rowCount(), 0);
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(finishedPosts, 0);

    // The phone again (a new id): a new walk.
    page->setWalkLimits({});
    // A replug gets a new id, so the once-per-phone rule does not block this walk.
    const int again = plug();
    ASSERT_TRUE(walkTo(again));
    EXPECT_EQ(tree->rowCount(), 1);
    EXPECT_EQ(finishedPosts, 1);

    // Another phone whose file service fails at first: the walk ends short,
    // and the same phone may be walked again.
    amd::DeviceHandle third = 0;
    amd::SimulatedBackend::PlugOptions refusing;
    refusing.faults = amd::SimulatedFaults();
    // Opening the file connection fails, so the walk ends false with no root and a status message.
    refusing.faults->failingCalls.insert(QStringLiteral("afcConnectionOpen"), amd::kBackendServiceFailed);
    const int other = plug(&third, refusing);
    EXPECT_FALSE(walkTo(other));
    EXPECT_EQ(tree->rowCount(), 0);
    EXPECT_FALSE(widget<QLabel>("statusLab")->text().isEmpty());
    // With the faults cleared, the failed walk does not count as this phone's walk, and a lookup
    // starts a new one.
    backend->setFaults(third, {});
    QSignalSpy started(page.get(), &PRPhoneSystemViewController::walkStarted);
    ASSERT_TRUE(walkTo(other));
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(tree->rowCount(), 1);
}

TEST_F(SystemPageTest, ALargeWalkKeepsTheGuiThreadResponsive)
{
    amd::DeviceHandle handle = 0;
    const int id = plug(&handle);
    const QString big = media(handle) + QStringLiteral("/Big");
    // 20000 empty files in 40 folders of 500 (d0 to d39); each folder is made at a multiple of
    // 500.
    constexpr int kFiles = 20000;
    for (int i = 0; i < kFiles; ++i) {
        const QString folder = big + QStringLiteral("/d%1").arg(i / 500);
        if (i % 500 == 0) {
            ASSERT_TRUE(QDir().mkpath(folder));
        }
        QFile f(folder + QStringLiteral("/f%1.jpg").arg(i));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The GUI thread's longest stall, seen by a timer that should tick every
    // 5 ms.
    QElapsedTimer clock;
    clock.start();
    // The probe measures the longest gap between its 5 ms ticks on the GUI thread during the walk.
    testsupport::GuiProbe probe(5);
    ASSERT_TRUE(walkTo(id));
    const qint64 took = clock.elapsed();
    probe.stop();
    EXPECT_GE(page->lastWalk().entries, kFiles);
    EXPECT_LE(page->lastWalk().largestBatch, 500);
    // The walk may never block the GUI thread for a second or more.
    EXPECT_LT(probe.worst(), 1000);
    selectFolder(QStringLiteral("/Big/d7"));
    // d7 holds files 3500 to 3999: 500 rows.
    EXPECT_EQ(tableRows(), 500);
    std::printf("walk of %lld entries: %lld ms, %d batches, longest GUI stall %lld ms\n",
                static_cast<long long>(page->lastWalk().entries), static_cast<long long>(took),
                page->lastWalk().batches, static_cast<long long>(probe.worst()));
}

} // namespace
