// The local iCloud folder: the walk, the copy into Documents and the pane.

#include "device/jobs/devicejob.h"
#include "filesafety/prreveal.h"
#include "maintenance/icloud/pricloudcopy.h"
#include "maintenance/icloud/pricloudfilecontroller.h"
#include "maintenance/icloud/pricloudpane.h"
#include "maintenance/icloud/pricloudscan.h"
#include "platform/paths.h"
#include "tests/support/eventwait.h"
#include "tests/support/windowtesting.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folders the pane revealed; no file manager opens.
std::mutex s_revealMutex;
// Paths handed to the reveal strategy that SetUp installs. The pane may reveal from a thread-pool
// thread, so every access takes s_revealMutex.
QStringList s_revealed;

// Returns a copy taken under the lock, so a test can compare it while another thread may still
// append.
QStringList revealed()
{
    std::lock_guard lock(s_revealMutex);
    return s_revealed;
}

// Gives each test a fresh temporary home with Paths pointed at it, so scan, copy and pane all work
// inside it. It swaps the reveal strategies for a recorder; TearDown restores both.
class ICloudTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // If the temporary folder could not be made, the test stops here before anything writes
        // under a bad home.
        ASSERT_TRUE(m_home.isValid());
        Paths::setHomeFolder(m_home.path());
        // Emptied before the new recorder goes in, so each test sees only its own reveals.
        s_revealed.clear();
        // setStrategies hands back the strategies in force, which m_reveal keeps for TearDown. The
        // recorder returns true, which the pane takes as a successful reveal.
        m_reveal = PRReveal::setStrategies({[](const QString &path) {
                                                std::lock_guard lock(s_revealMutex);
                                                s_revealed.append(path);
                                                return true;
                                            },
                                            {}});
    }
    void TearDown() override
    {
        // Waited on before the strategies are restored, so a late reveal still reaches this test's
        // recorder rather than the real one.
        QThreadPool::globalInstance()->waitForDone(); // a reveal on its way
        // A pane's jobs end on their own after it went.
        EXPECT_TRUE(devjobs::JobRegistry::instance().waitForIdle(std::chrono::milliseconds(testsupport::kEventWaitMs)));
        // Restored only after both waits, so no job or reveal still running can use the temporary
        // home or the recorder once they are gone.
        PRReveal::setStrategies(m_reveal);
        Paths::setHomeFolder({});
    }

    QString home() const { return m_home.path(); }
    // The folder the scan reads its containers from; most tests build their fixtures under it.
    QString mobileDocuments() const { return home() + QStringLiteral("/Library/Mobile Documents"); }
    QString documents() const { return home() + QStringLiteral("/Documents"); }

    // Creates the parent folders first. An ASSERT here ends only this helper, though the failure
    // is still recorded on the test.
    static void write(const QString &path, const QByteArray &bytes)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    static QByteArray read(const QString &path)
    {
        QFile file(path);
        // A missing or unreadable file gives an empty array, so it never equals expected contents.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Keeps list order, so comparisons against these lists also check the walk's order.
    static QStringList names(const QList<PRiCloudFileNode> &nodes)
    {
        QStringList list;
        for (const auto &node : nodes)
            list.append(node.nodeName);
        return list;
    }
    static QStringList dirNames(const QList<PRiCloudDirNode> &nodes)
    {
        QStringList list;
        for (const auto &node : nodes)
            list.append(node.iCloudDirName);
        return list;
    }

private:
    QTemporaryDir m_home;
    PRReveal::Strategies m_reveal;
};

} // namespace

// -- The walk ------------------------------------------------------------------------

TEST_F(ICloudTest, ContainersAreNamedByTheirLastPartAndTheSystemOnesAreLeftOut)
{
    // Of these seven folders only three survive: the Preview, TextInput, finder and .Trash folders
    // are dropped, while com~apple~Numbers is kept.
    for (const char *name : {"iCloud~com~example~App", "com~apple~Numbers", "com~apple~Preview", "com~apple~TextInput",
                             "com~apple~finder", ".Trash", "trailing~"})
        write(mobileDocuments() + QLatin1Char('/') + QLatin1String(name) + QStringLiteral("/f.txt"), "x");
    // A loose file at the top level is not a container and yields no entry.
    write(mobileDocuments() + QStringLiteral("/loose.txt"), "not a container");

    const PRiCloudScan::Result result = PRiCloudScan::ScaniCloudDocumentAndData();
    EXPECT_TRUE(result.libraryFound);
    EXPECT_TRUE(result.folderFound);
    // A shown name is the text after the last '~': "iCloud~com~example~App" gives "App".
    // "trailing~" has nothing after its '~' and keeps its whole name. The order follows the folder
    // names ("com~…" < "iCloud~…" < "trailing~"), not the shown names.
    EXPECT_EQ(dirNames(result.iCloudDirDataArray),
              (QStringList{QStringLiteral("Numbers"), QStringLiteral("App"), QStringLiteral("trailing~")}));
    EXPECT_EQ(result.iCloudDirDataArray.first().iCloudDirIcon, QStringLiteral("folder"));
    EXPECT_FALSE(result.truncated);
}

// a.txt, then everything under sub/ (sub/deeper/d.txt included), then z.txt: depth-first in name
// order. .hidden and all of .hiddenDir are skipped.
TEST_F(ICloudTest, FilesOfEveryDepthFormOneFlatListInWalkOrderAndHiddenNamesNeverShow)
{
    const QString app = mobileDocuments() + QStringLiteral("/iCloud~com~example~App");
    write(app + QStringLiteral("/a.txt"), "aaa");
    write(app + QStringLiteral("/sub/b.txt"), QByteArray(1500, 'b'));
    write(app + QStringLiteral("/sub/.hidden"), "h");
    write(app + QStringLiteral("/sub/deeper/d.txt"), "d");
    write(app + QStringLiteral("/.hiddenDir/c.txt"), "c");
    write(app + QStringLiteral("/z.txt"), "z");
    // Set in UTC, so the expected text below does not depend on the machine's time zone.
    const QDateTime stamp(QDate(2026, 12, 8), QTime(2, 14, 23), QTimeZone::utc());
    {
        QFile stamped(app + QStringLiteral("/a.txt"));
        // Opened for Append so that setting the time leaves the three bytes unchanged.
        ASSERT_TRUE(stamped.open(QIODevice::Append));
        ASSERT_TRUE(stamped.setFileTime(stamp, QFileDevice::FileModificationTime));
    }

    const PRiCloudScan::Result result = PRiCloudScan::ScaniCloudDocumentAndData();
    ASSERT_EQ(result.iCloudDirDataArray.size(), 1);
    const QList<PRiCloudFileNode> &files = result.iCloudDirDataArray.first().iCloudFileChildArray;
    EXPECT_EQ(names(files), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("d.txt"),
                                         QStringLiteral("z.txt")}));
    EXPECT_EQ(files[0].nodeFullPath, app + QStringLiteral("/a.txt"));
    EXPECT_EQ(files[0].nodeLastModifyDate, QStringLiteral("2026-12-08 02:14:23 +0000"));
    // 3 bytes shows as "3.00bytes". b.txt's 1500 bytes show as "1.50KB", so the scan divides by
    // 1000 here.
    EXPECT_EQ(files[0].nodeFileSize, QStringLiteral("3.00bytes"));
    EXPECT_EQ(files[1].nodeBytes, 1500u);
    EXPECT_EQ(files[1].nodeFileSize, QStringLiteral("1.50KB"));
    // Counts only listed files: four, with the hidden ones left out.
    EXPECT_EQ(result.files, 4);
}

TEST_F(ICloudTest, LinksAreNeverFollowedSoALoopEnds)
{
    const QString app = mobileDocuments() + QStringLiteral("/iCloud~com~example~App");
    write(app + QStringLiteral("/a.txt"), "a");
    // A link back to the container itself would make a following walk endless. The link to a file
    // and the named pipe are also left out, so only a.txt remains.
    ASSERT_EQ(::symlink(QFile::encodeName(app).constData(), QFile::encodeName(app + QStringLiteral("/loop")).constData()), 0);
    ASSERT_EQ(::symlink("a.txt", QFile::encodeName(app + QStringLiteral("/alias.txt")).constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(app + QStringLiteral("/pipe")).constData(), 0600), 0);
    // A container that is itself a link to a folder elsewhere is not read.
    write(home() + QStringLiteral("/elsewhere/secret.txt"), "s");
    // The container itself is a link, so the walk reads none of it.
    ASSERT_EQ(::symlink(QFile::encodeName(home() + QStringLiteral("/elsewhere")).constData(),
                        QFile::encodeName(mobileDocuments() + QStringLiteral("/iCloud~com~linked~Other")).constData()),
              0);

    const PRiCloudScan::Result result = PRiCloudScan::ScaniCloudDocumentAndData();
    ASSERT_EQ(dirNames(result.iCloudDirDataArray), QStringList{QStringLiteral("App")});
    EXPECT_EQ(names(result.iCloudDirDataArray.first().iCloudFileChildArray), QStringList{QStringLiteral("a.txt")});
}

TEST_F(ICloudTest, DeepAndLargeFoldersStopAtTheCaps)
{
    // A name with no '~' is used whole, so this container shows as "App".
    const QString app = mobileDocuments() + QStringLiteral("/App");
    QString deep = app;
    for (int i = 0; i < 100; ++i)
        deep += QStringLiteral("/d");
    write(deep + QStringLiteral("/bottom.txt"), "b");
    write(app + QStringLiteral("/top.txt"), "t");

    // The default depth cap keeps the walk off the bottom, without recursion.
    PRiCloudScan::Result result = PRiCloudScan::ScaniCloudDocumentAndData();
    ASSERT_EQ(result.iCloudDirDataArray.size(), 1);
    EXPECT_EQ(names(result.iCloudDirDataArray.first().iCloudFileChildArray), QStringList{QStringLiteral("top.txt")});
    // The cap lies below the 101 levels down to bottom.txt. Reaching it marks both the whole
    // result and this container as truncated.
    EXPECT_TRUE(result.truncated);
    EXPECT_TRUE(result.iCloudDirDataArray.first().truncated);

    for (int i = 0; i < 10; ++i)
        write(app + QStringLiteral("/many/f%1").arg(i), "x");
    // With maxFiles 3, exactly three of the files are listed even though many/ alone holds ten.
    PRiCloudScan::Limits limits;
    limits.maxFiles = 3;
    result = PRiCloudScan::ScaniCloudDocumentAndData(PRiCloudScan::libraryPath(), limits, nullptr);
    EXPECT_EQ(result.files, 3);
    EXPECT_EQ(result.iCloudDirDataArray.first().iCloudFileChildArray.size(), 3);
    EXPECT_TRUE(result.truncated);

    // Set before the call, so the walk stops before listing any file and reports itself as
    // cancelled.
    std::atomic<bool> cancelled{true};
    result = PRiCloudScan::ScaniCloudDocumentAndData(PRiCloudScan::libraryPath(), {}, &cancelled);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.files, 0);
}

TEST_F(ICloudTest, AMissingFolderGivesAnEmptyList)
{
    // With no Library folder at all, libraryFound is false.
    PRiCloudScan::Result result = PRiCloudScan::ScaniCloudDocumentAndData();
    EXPECT_FALSE(result.libraryFound);
    EXPECT_TRUE(result.iCloudDirDataArray.isEmpty());

    // Library exists but Mobile Documents does not: the two flags tell these cases apart, and both
    // give an empty list.
    ASSERT_TRUE(QDir().mkpath(home() + QStringLiteral("/Library")));
    result = PRiCloudScan::ScaniCloudDocumentAndData();
    EXPECT_TRUE(result.libraryFound);
    EXPECT_FALSE(result.folderFound);
    EXPECT_TRUE(result.iCloudDirDataArray.isEmpty());
}

TEST_F(ICloudTest, TwentyThousandFilesAreAllListed)
{
    // 20 containers x 10 folders x 100 files.
    for (int c = 0; c < 20; ++c) {
        for (int f = 0; f < 10; ++f) {
            const QString folder = mobileDocuments() + QStringLiteral("/iCloud~com~bulk~App%1/folder%2").arg(c).arg(f);
            ASSERT_TRUE(QDir().mkpath(folder));
            for (int i = 0; i < 100; ++i) {
                // Opening for writing creates an empty file, which closes when the QFile goes out
                // of scope.
                QFile file(folder + QStringLiteral("/file%1.txt").arg(i));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            }
        }
    }
    PRiCloudPane pane;
    QSignalSpy finished(&pane, &PRiCloudPane::scanFinished);
    QElapsedTimer timer;
    timer.start();
    // The pane scans in the background and signals scanFinished when the list and the table are
    // ready. The 30 s wait is a bound on the wait, not on the speed.
    pane.ScaniCloudDocumentAndData();
    ASSERT_TRUE(finished.wait(30000));
    const qint64 elapsed = timer.elapsed();
    std::printf("[ figure ] 20,000 iCloud files listed (scan and table) in %lld ms\n", static_cast<long long>(elapsed));
    // The second scanFinished argument is the file count: 20 × 10 × 100 = 20000. The dir table
    // below has one row per container.
    EXPECT_EQ(finished.first().at(1).toInt(), 20000);
    EXPECT_EQ(testsupport::child<PRiCloudDirController>(&pane, "icloudDirController")->rowCount(), 20);
}

// -- The copy ------------------------------------------------------------------------

TEST_F(ICloudTest, CopiesNeverReplaceAFileAndTakeFreeNames)
{
    const QString app = mobileDocuments() + QStringLiteral("/App");
    // Two files of the same name from different subfolders. Documents already holds a third
    // report.pdf.
    write(app + QStringLiteral("/one/report.pdf"), "first");
    write(app + QStringLiteral("/two/report.pdf"), "second");
    write(documents() + QStringLiteral("/report.pdf"), "the user's own");
    write(app + QStringLiteral("/gone.txt"), "g");
    write(home() + QStringLiteral("/private.txt"), "p");
    // A scan skips this link, so it is not among the scanned nodes. A row for it is added by hand
    // below.
    ASSERT_EQ(::symlink(QFile::encodeName(home() + QStringLiteral("/private.txt")).constData(),
                        QFile::encodeName(app + QStringLiteral("/swapped.txt")).constData()),
              0);

    const PRiCloudScan::Result result = PRiCloudScan::ScaniCloudDocumentAndData();
    QList<PRiCloudFileNode> nodes = result.iCloudDirDataArray.first().iCloudFileChildArray;
    ASSERT_EQ(names(nodes), (QStringList{QStringLiteral("gone.txt"), QStringLiteral("report.pdf"),
                                         QStringLiteral("report.pdf")}));
    // Deleted after the scan, so the copy meets a row whose file no longer exists and counts it as
    // failed.
    ASSERT_TRUE(QFile::remove(app + QStringLiteral("/gone.txt"))); // gone since the scan
    // A row whose file became a link since the scan.
    PRiCloudFileNode swapped = nodes.first();
    swapped.nodeName = QStringLiteral("swapped.txt");
    swapped.nodeFullPath = app + QStringLiteral("/swapped.txt");
    nodes.append(swapped);

    const PRiCloudCopyReport report =
        PRiCloudCopy::ExportiCloudFileToDocumentAction(nodes, PRiCloudCopy::documentsPath());
    // Two copied, two refused; failedNames keeps the order the rows were given in.
    EXPECT_EQ(report.copied, 2);
    EXPECT_EQ(report.failed, 2);
    EXPECT_EQ(report.failedNames, (QStringList{QStringLiteral("gone.txt"), QStringLiteral("swapped.txt")}));
    EXPECT_FALSE(report.message.isEmpty());
    EXPECT_EQ(read(documents() + QStringLiteral("/report.pdf")), QByteArray("the user's own"));
    // Free names count up from 2 and skip names already taken, including copies made earlier in
    // the same call. The first report.pdf gets "report 2.pdf" and the second gets "report 3.pdf".
    EXPECT_EQ(read(documents() + QStringLiteral("/report 2.pdf")), QByteArray("first"));
    EXPECT_EQ(read(documents() + QStringLiteral("/report 3.pdf")), QByteArray("second"));
    EXPECT_FALSE(QFile::exists(documents() + QStringLiteral("/gone.txt")));
    EXPECT_FALSE(QFile::exists(documents() + QStringLiteral("/swapped.txt")));
    // Hidden files are counted too, so any leftover partial or temporary file would push this past
    // 3.
    EXPECT_EQ(QDir(documents()).entryList(QDir::Files | QDir::Hidden).size(), 3);
    // Both were saved under another name: the user is told which, by name.
    using Renamed = QList<std::pair<QString, QString>>;
    // Each pair is the original name and the name saved under, in copy order.
    EXPECT_EQ(report.renamed, (Renamed{{QStringLiteral("report.pdf"), QStringLiteral("report 2.pdf")},
                                       {QStringLiteral("report.pdf"), QStringLiteral("report 3.pdf")}}));
    EXPECT_TRUE(PRiCloudCopy::endText(report).endsWith(
        QStringLiteral("\u201creport.pdf\u201d was saved as \u201creport 3.pdf\u201d.")));

    // A long list is cut, and what was left out is counted.
    PRiCloudCopyReport many;
    // Built by hand. Twelve renames and "4 more" mean kRenamedShown is 8. The line count holds
    // only because the newline in each name is shown as U+FFFD, keeping every rename on one line.
    many.copied = 12;
    for (int i = 0; i < 12; ++i)
        many.renamed.append({QStringLiteral("f%1\n.txt").arg(i), QStringLiteral("f%1 2.txt").arg(i)});
    const QStringList lines = PRiCloudCopy::endText(many).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 1 + PRiCloudCopy::kRenamedShown + 1);
    EXPECT_EQ(lines.first(), QStringLiteral("12 file(s) copied to Documents."));
    EXPECT_EQ(lines.at(1), QStringLiteral("\u201cf0\uFFFD.txt\u201d was saved as \u201cf0 2.txt\u201d."));
    EXPECT_EQ(lines.last(), QStringLiteral("4 more file(s) were saved under another name."));
}

// -- The pane ------------------------------------------------------------------------

TEST_F(ICloudTest, PaneCopiesExactlyTheRowsSelectedInTheSortedTable)
{
    // The Numbers container comes first by folder name, so "App" is row 1 in the dir table.
    const QString app = mobileDocuments() + QStringLiteral("/iCloud~com~example~App");
    for (int i = 0; i < 10; ++i)
        write(app + QStringLiteral("/f%1.txt").arg(i), QByteArray("content ") + QByteArray::number(i));
    write(mobileDocuments() + QStringLiteral("/com~apple~Numbers/n.numbers"), "n");

    PRiCloudPane pane;
    pane.resize(900, 500);
    QSignalSpy finished(&pane, &PRiCloudPane::scanFinished);
    pane.ScaniCloudDocumentAndData();
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_TRUE(pane.bHasScanFinish());
    ASSERT_EQ(testsupport::child<PRiCloudDirController>(&pane, "icloudDirController")->rowCount(), 2);
    // Returns false when there is nothing to copy. When it returns true, the copy runs in the
    // background and copyFinished carries a PRiCloudCopyReport.
    EXPECT_FALSE(pane.ExportiCloudFileToDocumentAction()); // nothing selected: nothing happens

    testsupport::child<QTableView>(&pane, "icloudDirTableView")->selectRow(1); // "App"
    ASSERT_EQ(testsupport::child<QTableView>(&pane, "icloudFileTableView")->model()->rowCount(), 10);

    // The table sorted by name, descending: row 5 shows f4.txt, row 7 f2.txt.
    testsupport::child<QTableView>(&pane, "icloudFileTableView")
        ->sortByColumn(PRiCloudFileController::NameColumn, Qt::DescendingOrder);
    // Sorted descending, the rows read f9…f0, so sorted rows 5 and 7 are f4 and f2. The copy must
    // map these view rows back to the model's rows.
    QItemSelectionModel *selection = testsupport::child<QTableView>(&pane, "icloudFileTableView")->selectionModel();
    QAbstractItemModel *shown = testsupport::child<QTableView>(&pane, "icloudFileTableView")->model();
    selection->select(shown->index(5, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->select(shown->index(7, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);

    QSignalSpy copied(&pane, &PRiCloudPane::copyFinished);
    ASSERT_TRUE(pane.ExportiCloudFileToDocumentAction());
    ASSERT_TRUE(copied.wait(10000));
    const auto report = copied.first().first().value<PRiCloudCopyReport>();
    EXPECT_EQ(report.copied, 2);
    // entryList sorts by name, giving f2 before f4.
    EXPECT_EQ(QDir(documents()).entryList(QDir::Files), (QStringList{QStringLiteral("f2.txt"), QStringLiteral("f4.txt")}));
    EXPECT_EQ(read(documents() + QStringLiteral("/f4.txt")), QByteArray("content 4"));
    // As every export ends: the folder shown.
    EXPECT_TRUE(QTest::qWaitFor([] { return !revealed().isEmpty(); }, 10000));
    EXPECT_EQ(revealed(), QStringList{documents()});

    pane.SelectAlliCloudFileAction();
    EXPECT_EQ(selection->selectedRows().size(), 10);
    pane.UnSelectAlliCloudFileAction();
    EXPECT_FALSE(selection->hasSelection());

    // Choosing another container empties the selection and shows its files.
    pane.SelectAlliCloudFileAction();
    testsupport::child<QTableView>(&pane, "icloudDirTableView")->selectRow(0);
    EXPECT_EQ(shown->rowCount(), 1);
    EXPECT_FALSE(selection->hasSelection());
}

TEST_F(ICloudTest, PanePreviewShowsPicturesAndTheDocumentImageOtherwise)
{
    const QString app = mobileDocuments() + QStringLiteral("/App");
    QImage picture(800, 400, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(QDir().mkpath(app));
    ASSERT_TRUE(picture.save(app + QStringLiteral("/a.png")));
    write(app + QStringLiteral("/b.txt"), "text");

    // 800×400 comes back as 512×256: the same 2:1 shape with the longer side at 512.
    EXPECT_EQ(PRiCloudPane::previewImageOf(app + QStringLiteral("/a.png")).size(), QSize(512, 256));
    // A file that is not a picture gives a null image; the pane then shows its document image
    // (checked at the end).
    EXPECT_TRUE(PRiCloudPane::previewImageOf(app + QStringLiteral("/b.txt")).isNull());

    PRiCloudPane pane;
    QSignalSpy finished(&pane, &PRiCloudPane::scanFinished);
    pane.ScaniCloudDocumentAndData();
    ASSERT_TRUE(finished.wait(10000));
    testsupport::child<QTableView>(&pane, "icloudDirTableView")->selectRow(0);

    QSignalSpy shown(&pane, &PRiCloudPane::previewShown);
    // Rows are in name order: a.png, then b.txt. previewShown carries the path and whether a
    // picture was shown.
    testsupport::child<QTableView>(&pane, "icloudFileTableView")->selectRow(0);
    ASSERT_TRUE(shown.wait(10000));
    EXPECT_EQ(shown.last().at(0).toString(), app + QStringLiteral("/a.png"));
    EXPECT_TRUE(shown.last().at(1).toBool());
    testsupport::child<QTableView>(&pane, "icloudFileTableView")->selectRow(1);
    ASSERT_TRUE(shown.wait(10000));
    EXPECT_EQ(shown.last().at(0).toString(), app + QStringLiteral("/b.txt"));
    EXPECT_FALSE(shown.last().at(1).toBool());
    EXPECT_FALSE(testsupport::child<QLabel>(&pane, "previewImageView")->pixmap().isNull()); // the "document" image
}

// Uses the table model directly, without a pane.
TEST(ICloudFileTable, SizesAndDatesSortByValueAndNamesShowAsPlainText)
{
    const auto node = [](const QString &name, const QString &size, quint64 bytes, qint64 seconds) {
        PRiCloudFileNode file;
        file.nodeName = name;
        file.nodeFileSize = size;
        file.nodeBytes = bytes;
        file.nodeFullPath = QStringLiteral("/home/u/") + name;
        file.modified = QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
        // The d.M.yyyy text makes text order differ from time order. 2000000000 s is 18.5.2033 and
        // 900000000 s is 9.7.2001.
        file.nodeLastModifyDate = file.modified.toString(QStringLiteral("d.M.yyyy"));
        return file;
    };
    PRiCloudFileController table;
    table.setContent({node(QStringLiteral("a<b>\u202Egpj.exe"), QStringLiteral("9.00KB"), 9216, 2000000000),
                      node(QStringLiteral("b\nc"), QStringLiteral("10.00KB"), 10240, 900000000)});
    // The right-to-left override character is dropped from the shown name. The newline below
    // becomes U+FFFD.
    EXPECT_EQ(table.index(0, PRiCloudFileController::NameColumn).data().toString(), QStringLiteral("a<b>gpj.exe"));
    EXPECT_EQ(table.index(1, PRiCloudFileController::NameColumn).data().toString(), QStringLiteral("b\uFFFDc"));
    const QString tip = table.index(0, PRiCloudFileController::DateColumn).data(Qt::ToolTipRole).toString();
    // The name in the tooltip is HTML-escaped, so "<b>" shows as text instead of turning on bold.
    EXPECT_TRUE(tip.contains(QStringLiteral("a&lt;b&gt;"))) << tip.toStdString();
    EXPECT_EQ(table.index(0, PRiCloudFileController::SizeColumn).data(Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_EQ(table.headerData(PRiCloudFileController::DateColumn, Qt::Horizontal).toString(),
              QStringLiteral("Date Modified"));

    // "10.00KB" is below "9.00KB" as text, above it as bytes; "9.7.2001" is older than "18.5.2033".
    QSortFilterProxyModel sorted;
    sorted.setSourceModel(&table);
    // With SortRole the proxy compares bytes and times rather than the shown text.
    sorted.setSortRole(PRiCloudFileController::SortRole);
    sorted.sort(PRiCloudFileController::SizeColumn, Qt::AscendingOrder);
    EXPECT_EQ(sorted.index(0, PRiCloudFileController::SizeColumn).data().toString(), QStringLiteral("9.00KB"));
    sorted.sort(PRiCloudFileController::DateColumn, Qt::AscendingOrder);
    // FullPathRole gives the path unaltered, real newline included, unlike the shown name. The
    // 2001 file sorts first.
    EXPECT_EQ(sorted.index(0, 0).data(PRiCloudFileController::FullPathRole).toString(), QStringLiteral("/home/u/b\nc"));
}
