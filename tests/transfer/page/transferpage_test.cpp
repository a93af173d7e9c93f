/*
 * Tests for the transfer page: the export flags keep one chosen action and a fixed dispatch order,
 * the export sheet proposes a name that changes each second, the view controller switches panes
 * and starts each kind of load at most once per phone, and the sheet hands the chosen folder to
 * the exporter set for the chosen action. Loads run through loaders the test installs with
 * setLoader; a loader's job reports its end through loadFinished, which the controller answers
 * with loadEnded. main runs every test on the offscreen platform under a QApplication, which the
 * widgets need.
 */
#include "transfer/page/prtansferviewcontroller.h"
#include "transfer/page/prtransferexportsheet.h"

#include "tests/support/windowtesting.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <QTimer>

namespace {

using Load = PRTansferViewController::Load;
using Pane = PRTansferViewController::Pane;

TEST(TransferExportFlags, EachActionClearsTheOthersAndTableOrderWins)
{
    TransferExportFlags f;
    // A fresh flag set has nothing chosen, so first() gives -1.
    EXPECT_EQ(f.first(), -1);
    f.choose(TransferExport::VideoAll);
    // Choosing MusicAll clears the VideoAll chosen just before, so only one action is set.
    f.choose(TransferExport::MusicAll);
    EXPECT_FALSE(f.isSet(TransferExport::VideoAll));
    EXPECT_EQ(f.first(), int(TransferExport::MusicAll));
    // Set by other means: music comes before video in the dispatch order.
    f.flags[std::size_t(TransferExport::VideoAll)] = true;
    // With both flags true, first() still gives MusicAll because it goes by table order, not by
    // which was set last.
    EXPECT_EQ(f.first(), int(TransferExport::MusicAll));
}

TEST(PRTransferExportSheet, ProposedNameChangesEverySecond)
{
    const QDateTime at(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::UTC);
    // The name takes the time down to the second, with dots between hours, minutes and seconds.
    EXPECT_EQ(PRTransferExportSheet::proposedExportName(at), QStringLiteral("Ostra 2024-03-05 - 14.07.09"));
    // 14:07:09.500 is still in the same second, so the proposed name does not change.
    EXPECT_EQ(PRTransferExportSheet::proposedExportName(at.addMSecs(500)),
              PRTransferExportSheet::proposedExportName(at));
}

TEST(PRTansferViewController, PanesSwitchAndKeepTheirLoads)
{
    QWidget host;
    PRTansferViewController page;
    // showView puts the page's views into the host, and the main pane is shown first.
    page.showView(&host);
    EXPECT_EQ(page.currentPane(), Pane::Main);
    page.showMusicView();
    EXPECT_EQ(page.currentPane(), Pane::Music);
    EXPECT_TRUE(testsupport::child<QWidget>(&host, "tranMainView")->isHidden());

    // A load finishes later, where its job hands its end over; a second
    // choice of the pane while it runs or after it finished starts nothing.
    int started = 0;
    // The loader counts its starts and ends the load on a later turn of the event loop, so the
    // second ShowMusic below comes while the load still runs.
    page.setLoader(Load::Music, [&](int device) {
        ++started;
        QTimer::singleShot(0, &page, [&page, device] { page.loadFinished(Load::Music, device); });
    });
    QSignalSpy ended(&page, &PRTansferViewController::loadEnded);
    page.ShowMusic(3);
    page.ShowMusic(3);
    // Two requests for phone 3 before the load ends start the loader once.
    EXPECT_EQ(started, 1);
    // wait spins the event loop, which lets the queued loadFinished run and emit loadEnded.
    ASSERT_TRUE(ended.wait(5000));
    EXPECT_TRUE(page.isLoadFinished(Load::Music));
    page.showMianView();
    page.ShowMusic(3);
    // Coming back to the music pane after the load finished starts nothing either.
    EXPECT_EQ(started, 1);
    EXPECT_EQ(page.tranferDevice(), 3);

    // The phone leaves: its loads are forgotten and the next phone loads anew.
    page.deviceRemoved(2);
    EXPECT_TRUE(page.isLoadFinished(Load::Music)) << "another phone's removal changes nothing";
    // Only the removal of the phone being shown, here 3, clears its loads.
    page.deviceRemoved(3);
    EXPECT_FALSE(page.isLoadFinished(Load::Music));
    page.ShowMusic(4);
    ASSERT_TRUE(ended.wait(5000));
    // A new phone starts a fresh load, so the loader has run twice.
    EXPECT_EQ(started, 2);
}

TEST(PRTansferViewController, ALoadOfAPhoneThatLeftEndsNothingForTheNext)
{
    PRTansferViewController page;
    // This loader never finishes, so the photo load is still running when its phone leaves.
    page.setLoader(Load::Photo, [](int) {});
    page.ShowPhoto(1);
    QSignalSpy ended(&page, &PRTansferViewController::loadEnded);
    page.deviceRemoved(1);
    EXPECT_EQ(ended.size(), 1) << "the spinner of the running load stops";
    page.ShowPhoto(2);
    // This end belongs to phone 1, which already left; phone 2's load has to stay started and
    // unfinished.
    page.loadFinished(Load::Photo, 1); // the old phone's worker ends late
    // Lets any queued handling of that late end run before the checks.
    QCoreApplication::processEvents();
    EXPECT_FALSE(page.isLoadFinished(Load::Photo));
    EXPECT_TRUE(page.isLoadStarted(Load::Photo));
}

TEST(PRTansferViewController, TheSheetRunsTheChosenExportOnTheFolderAsChosen)
{
    QWidget host;
    PRTansferViewController page;
    page.showView(&host);
    QTemporaryDir dir;
    QString musicTo, videoTo;
    // The sheet is found by object name among the page's children.
    auto *sheet = testsupport::child<PRTransferExportSheet>(&page, "exportSheet");
    ASSERT_NE(sheet, nullptr);
    sheet->setExporter(TransferExport::MusicAll, [&](const QString &path) { musicTo = path; });
    sheet->setExporter(TransferExport::VideoAll, [&](const QString &path) { videoTo = path; });

    sheet->chooseExport(TransferExport::VideoAll);
    sheet->ExportOpenpanelAction();
    // sp() is the dialog opened by ExportOpenpanelAction; rejecting it stands for the user
    // cancelling.
    ASSERT_NE(sheet->sp(), nullptr);
    sheet->sp()->reject();
    EXPECT_TRUE(videoTo.isEmpty()) << "a cancelled sheet starts nothing";

    // A folder under a hidden one keeps its "/." exactly.
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral(".local"))));
    // The chosen folder lies under ".local"; the exporter has to get the path unchanged, with its
    // "/." intact.
    const QString chosen = dir.filePath(QStringLiteral(".local/Ostra export"));
    sheet->chooseExport(TransferExport::VideoAll);
    sheet->ExportOpenpanelAction();
    sheet->sp()->selectFile(chosen);
    // accept is called through the meta-object so the dialog's own accept slot runs, as a click
    // would.
    QMetaObject::invokeMethod(sheet->sp(), "accept");
    EXPECT_EQ(videoTo, chosen);
    // Only the exporter of the chosen action runs.
    EXPECT_TRUE(musicTo.isEmpty());
}

} // namespace

int main(int argc, char **argv)
{
    // Setting the platform before QApplication starts lets the widgets be made with no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
