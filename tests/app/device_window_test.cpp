// The real window with a simulated phone plugged in and pulled out: the
// status page with the phone's name, version, capacity and bar, then the five
// segments once its metrics arrive, and the no-device page after it leaves;
// the GUI thread stays free while a slow session runs.

#include "tests/support/eventwait.h"
#include "app/veldruneappdelegate.h"
#include "device/amd/devicemanager.h"
#include "device/devicebackend.h"
#include "device/simulated/simulatedbackend.h"
#include "devicestatus/prcolorprogressview.h"
#include "device/status/prdeviceboard.h"
#include "devicestatus/prdevicestatuspage.h"
#include "filesafety/prreveal.h"
#include "filesafety/prthumbnailer.h"
#include "platform/notificationcenter.h"
#include "platform/paths.h"
#include "widgets/prconversationview.h"
#include "widgets/recordmodels.h"
#include "tools/devicegen/devicescenario.h"
#include "transfer/itunesscripthandler.h"
#include "transfer/page/prtansferviewcontroller.h"
#include "transfer/page/prtransferapppane.h"
#include "transfer/page/prtransfermediapane.h"
#include "transfer/page/prtransfermusiccontroller.h"
#include "transfer/page/prtransferpersonalpane.h"
#include "transfer/page/prtransferphotopane.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QSignalSpy>
#include <QListView>
#include <QTableView>
#include <QTreeView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "tests/widgets/layoutchecks.h"
#include "tests/support/windowtesting.h"

#include <algorithm>

namespace {

using testsupport::GuiProbe;
using testsupport::screenshot;

// One upper bound for every qWaitFor and signal wait in this file, taken from the shared test
// support so that all window tests time out alike.
constexpr int kWaitMs = testsupport::kEventWaitMs;

// Each test gets a fresh home folder, a simulated backend put in place of whatever backend was
// active, and a shown main window. The generated phone scenario is written once for the whole
// suite and every plug in every test starts from it.
class DeviceWindow : public ::testing::Test
{
protected:
    // An ASSERT in a static suite setup fails the suite's tests when the scenario can't be
    // written, and the generator's reason, collected in error, is printed with the failure.
    static void SetUpTestSuite()
    {
        // Allocated here rather than held by value so that the directory exists exactly from suite
        // setup to suite teardown; deleting it removes the scenario from disk.
        scenarioDir = new QTemporaryDir;
        QString error;
        ASSERT_TRUE(devicegen::writeScenario({scenarioDir->filePath(QStringLiteral("phone")), 1}, nullptr, &error))
            << qPrintable(error);
    }
    static void TearDownTestSuite()
    {
        // Deleting the directory removes the scenario; the pointer is reset so it never points at
        // the freed object.
        delete scenarioDir;
        scenarioDir = nullptr;
    }

    // The order matters. The home folder is set first so that what the window writes under home
    // lands in this test's temporary folder. The simulated backend is installed before the
    // delegate exists, so the window is built while it is the active backend.
    void SetUp() override
    {
        Paths::setHomeFolder(m_home.path());
        // A start delay of zero lets the status board begin its work at once, so the waits below
        // are not spent sitting out a delay.
        PRDeviceBoard::setStartDelayMs(0);
        backend = std::make_shared<amd::SimulatedBackend>();
        // The backend that was active before is kept so that TearDown can put it back.
        m_previous = amd::setDeviceBackend(backend);
        delegate = std::make_unique<VeldruneAppDelegate>(NotificationCenter::defaultCenter());
        // 1142 by 700 is the size the layout test later treats as the size a user gave the window.
        delegate->mainWindow()->resize(1142, 700);
        delegate->mainWindow()->show();
        // Later visibility checks and screenshots need a window that has been exposed on the
        // offscreen platform; the test stops here if it never is.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(delegate->mainWindow()));
    }

    // This runs in the reverse order of SetUp. The window goes first, while the simulated backend
    // is still installed, then the previous backend is restored, our backend released and the home
    // folder cleared.
    void TearDown() override
    {
        delegate.reset();
        amd::setDeviceBackend(m_previous);
        backend.reset();
        Paths::setHomeFolder(QString());
    }

    // This is the path each test hands to plug; the phone's content comes from what SetUpTestSuite
    // wrote there.
    static QString scenario() { return scenarioDir->filePath(QStringLiteral("phone")); }

    static QTemporaryDir *scenarioDir;
    // This folder is per test and is removed when the fixture is destroyed, after TearDown has
    // cleared the home setting.
    QTemporaryDir m_home;
    std::shared_ptr<amd::SimulatedBackend> backend;
    std::shared_ptr<amd::DeviceBackend> m_previous;
    // Held by unique_ptr so that TearDown decides when the window and everything it owns are
    // destroyed.
    std::unique_ptr<VeldruneAppDelegate> delegate;
    // A widget of the main window, found by its name as a user's tools find it.
    template<typename W>
    W *inWindow(const char *name) const
    {
        // The lookup is by object name among the main window's descendants, so a renamed widget
        // breaks every test that looks for it.
        return testsupport::child<W>(delegate->mainWindow(), name);
    }
};

// The suite's scenario folder exists only between SetUpTestSuite and TearDownTestSuite.
QTemporaryDir *DeviceWindow::scenarioDir = nullptr;

TEST_F(DeviceWindow, StatusPageFollowsThePhoneInAndOut)
{
    // Before any plug the window shows the page that asks for a phone.
    EXPECT_EQ(delegate->navigation()->visiblePage(), inWindow<QWidget>("noDeviceView"));
    // Without a phone, Connect Device is lit only on the page asking for
    // one, and the transfer page names no row the sidebar lacks.
    const QString lit = QStringLiteral("color: white;");
    // The style sheet text is compared exactly: this string is what marks the Connect Device entry
    // as lit.
    EXPECT_EQ(inWindow<QLabel>("connectDevicelab")->styleSheet(), lit);
    // Opening the transfer page with no phone must move the highlight off Connect Device and show
    // the page's own no-phone text.
    inWindow<QPushButton>("transferBtn")->click();
    EXPECT_EQ(delegate->navigation()->visiblePage(), inWindow<QWidget>("TansferView"));
    EXPECT_NE(inWindow<QLabel>("connectDevicelab")->styleSheet(), lit);
    // Only visible labels are gathered, so text sitting in a hidden pane can't satisfy the check.
    // The joined list is printed if the check fails.
    QStringList texts;
    for (const QLabel *label : inWindow<QWidget>("TansferView")->findChildren<QLabel *>())
        if (label->isVisible())
            texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("No phone is connected. Connect an iPhone to transfer its photos, music, "
                                              "videos, apps, contacts, messages and notes.")))
        << qPrintable(texts.join('|'));
    // The Connect Device button leads back to the asking page and lights its entry again.
    inWindow<QPushButton>("connectDeviceBtn")->click();
    EXPECT_EQ(delegate->navigation()->visiblePage(), inWindow<QWidget>("noDeviceView"));
    EXPECT_EQ(inWindow<QLabel>("connectDevicelab")->styleSheet(), lit);

    // plug returns 0 on failure, and errorString then holds the reason printed below.
    const amd::DeviceHandle phone = backend->plug(scenario());
    ASSERT_NE(phone, 0u) << qPrintable(backend->errorString());

    // The status page is found by its type, and the name label and bar are looked up inside it.
    PRDeviceStatusPage *page = delegate->mainWindow()->findChild<PRDeviceStatusPage *>();
    auto *name = testsupport::child<QLabel>(page, "iDeviceNamelab");
    auto *bar = testsupport::child<PRColorProgressView>(page, "iDeviceColorView");
    ASSERT_TRUE(name && bar);
    // The name label showing the generated device name is the sign that the page has been filled.
    // The test waits for it instead of sleeping a fixed time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return name->text() == devicegen::kDeviceName; }, kWaitMs));
    EXPECT_TRUE(delegate->getDeviceConnected());
    EXPECT_EQ(delegate->navigation()->visiblePage(), inWindow<QWidget>("StatuView"));
    // The first phone shown in a test is numbered 0. Later arrivals get 1 and 2 below, even after
    // an earlier phone has left.
    EXPECT_EQ(delegate->theDevice(), 0);
    EXPECT_EQ(testsupport::child<QLabel>(page, "iDeviceSoftwareVersionValuelab")->text(), QStringLiteral("17.1.2"));
    EXPECT_FALSE(testsupport::child<QLabel>(page, "iDeviceCapacityValuelab")->text().isEmpty());
    EXPECT_TRUE(testsupport::child<QLabel>(page, "freeSpacelab")->text().endsWith(QStringLiteral(" free")));
    EXPECT_EQ(testsupport::child<QLabel>(page, "iDeviceIDValuelab")->text(), devicegen::kUniqueDeviceId);
    // The bar already has segments at 400 by 24 before the phone's metrics arrive.
    EXPECT_FALSE(bar->pieces(400, 24).isEmpty());
    EXPECT_TRUE(inWindow<QWidget>("manageHasDeviceView")->isVisible());
    // The device name sits between curly quotation marks (U+201C and U+201D) in the footer note.
    EXPECT_EQ(inWindow<QLabel>("notelab")->text(),
              QStringLiteral("\u201C%1\u201D is connected: choose a device page in the sidebar.").arg(devicegen::kDeviceName));
    // The footer's link opens the backup page as the sidebar's row does.
    inWindow<QPushButton>("backupDeviceBtn")->click();
    // The backup page opens on its start view, as it would from the sidebar row.
    EXPECT_EQ(delegate->navigation()->visiblePage(), inWindow<QWidget>("BackupView"));
    EXPECT_TRUE(testsupport::child<QWidget>(delegate->GetBackupDeviceController()->view(), "startBackupView")->isVisible());
    // The test returns to the status page so that the metrics arriving next are checked where they
    // are drawn.
    delegate->navigation()->ClickMainStatu();

    // The phone's metrics arrive: five segments and their labels.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->showsMore(); }, kWaitMs));
    EXPECT_TRUE(testsupport::child<QLabel>(page, "musicSizelab")->text().startsWith(QStringLiteral("Music: ")));
    // Once the metrics are in, at least three of the segments get drawn at this size.
    EXPECT_GE(bar->pieces(400, 24).size(), 3);
    screenshot(delegate->mainWindow(), QStringLiteral("device-status"));

    // Unplugging the only phone must bring back the asking page, hide the status page and switch
    // the footer to its no-device view and note.
    backend->unplug(phone);
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->navigation()->visiblePage() == inWindow<QWidget>("noDeviceView"); }, kWaitMs));
    EXPECT_FALSE(delegate->getDeviceConnected());
    EXPECT_FALSE(inWindow<QWidget>("StatuView")->isVisible());
    EXPECT_TRUE(inWindow<QWidget>("manageNoDeviceView")->isVisible());
    EXPECT_EQ(inWindow<QLabel>("notelab")->text(), QStringLiteral("Connect your iOS device to use the device pages."));

    // The next phone gets a new id and a page of its own.
    const amd::DeviceHandle second = backend->plug(scenario());
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->getDeviceConnected(); }, kWaitMs));
    // The phone plugged after the first one left is numbered 1, not 0 again.
    EXPECT_EQ(delegate->theDevice(), 1);
    // A third is shown and leaves: the second, still plugged in, is shown again.
    const amd::DeviceHandle third = backend->plug(scenario());
    // The third phone takes over the page as number 2 while the second is still plugged in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->theDevice() == 2; }, kWaitMs));
    // The label is emptied so that the equality check below proves the page was refilled for the
    // second phone, not left as it was.
    name->clear();
    backend->unplug(third);
    // When the shown phone leaves and another is still plugged in, the window falls back to that
    // one instead of the asking page.
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->theDevice() == 1; }, kWaitMs));
    EXPECT_TRUE(delegate->getDeviceConnected());
    EXPECT_EQ(delegate->navigation()->visiblePage(), inWindow<QWidget>("StatuView"));
    EXPECT_EQ(name->text(), devicegen::kDeviceName);
    EXPECT_TRUE(inWindow<QWidget>("manageHasDeviceView")->isVisible());
    // With the last phone gone the window returns to the asking page.
    backend->unplug(second);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate->getDeviceConnected(); }, kWaitMs));
    EXPECT_EQ(delegate->navigation()->visiblePage(), inWindow<QWidget>("noDeviceView"));
}

TEST_F(DeviceWindow, TheTransferPageListsThePhonesMusicAndVideos)
{
    const amd::DeviceHandle phone = backend->plug(scenario());
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->getDeviceConnected(); }, kWaitMs));
    delegate->navigation()->ClickMusic();
    PRTansferViewController *page = delegate->GetTansferViewController();
    EXPECT_EQ(page->currentPane(), PRTansferViewController::Pane::Music);
    // A fast load can end before this line runs, so a finished load is accepted in place of a
    // visible spinner.
    EXPECT_TRUE(inWindow<QProgressBar>("circleMusicProgress")->isVisible() || page->isLoadFinished(PRTansferViewController::Load::Music));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->isLoadFinished(PRTansferViewController::Load::Music); }, kWaitMs));
    // The one music load fills both the music and the video lists.
    EXPECT_GT(testsupport::child<PRTransferMusicController>(page, "musicController")->rowCount(), 0);
    EXPECT_GT(testsupport::child<PRTransferMusicController>(page, "videoController")->rowCount(), 0);
    EXPECT_FALSE(inWindow<QProgressBar>("circleMusicProgress")->isVisible());
    screenshot(delegate->mainWindow(), QStringLiteral("transfer-music"));

    // The phone leaves: its tracks go with it.
    backend->unplug(phone);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate->getDeviceConnected(); }, kWaitMs));
    // Unplugging empties the music list even though the pane stays open.
    EXPECT_EQ(testsupport::child<PRTransferMusicController>(page, "musicController")->rowCount(), 0);
}

TEST_F(DeviceWindow, TheTransferPageRetriesAFailedLoadAndFollowsThePhoneShown)
{
    using Load = PRTansferViewController::Load;
    PRTansferViewController *page = delegate->GetTansferViewController();
    // Waits until the given load has finished and the transfer page is bound to the given phone
    // number. Checking both keeps a load that finished for the previous phone from passing.
    const auto loaded = [&](Load load, int phone) {
        return QTest::qWaitFor([&] { return page->isLoadFinished(load) && page->tranferDevice() == phone; }, kWaitMs);
    };
    // The first phone refuses its file service: the music load ends, says
    // why, and the next choice of Music loads.
    amd::SimulatedFaults refuse;
    // failingCalls maps a backend call's name to the error that call returns. Here opening the
    // phone's file service fails with an I/O error.
    refuse.failingCalls.insert(QStringLiteral("afcConnectionOpen"), amd::kBackendIoError);
    // The faults apply only to this handle, so the second phone plugged later loads normally.
    const amd::DeviceHandle first = backend->plug(scenario(), {QString(), refuse});
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->getDeviceConnected(); }, kWaitMs));
    const int a = delegate->theDevice();
    delegate->navigation()->ClickMusic();
    // A failed load ends without ever counting as finished, so the wait is for it to stop being
    // started.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isLoadStarted(Load::Music); }, kWaitMs));
    EXPECT_FALSE(inWindow<QProgressBar>("circleMusicProgress")->isVisible() || inWindow<QProgressBar>("circleVideoProgress")->isVisible());
    // The reason is shown in the pane's info label, and neither spinner stays up.
    EXPECT_TRUE(inWindow<QLabel>("scanMusicInfolab")
                    ->text()
                    .contains(QStringLiteral("refused its file service")));
    screenshot(delegate->mainWindow(), QStringLiteral("transfer-music-failed"));
    // Clearing the faults on the same handle makes the retry below run against the same phone,
    // number a.
    backend->setFaults(first, {});
    delegate->navigation()->ClickMusic();
    ASSERT_TRUE(loaded(Load::Music, a));
    EXPECT_FALSE(inWindow<QProgressBar>("circleMusicProgress")->isVisible()
                 || inWindow<QLabel>("scanMusicInfolab")->isVisible());
    screenshot(delegate->mainWindow(), QStringLiteral("transfer-music-retried"));
    delegate->navigation()->ClickApp();
    // The apps are loaded for phone a so that their removal can be watched when it leaves.
    ASSERT_TRUE(loaded(Load::App, a));

    // The second phone is shown: the first one's tracks go at once; its apps
    // go when it leaves. The second phone's lists load when chosen.
    const amd::DeviceHandle second = backend->plug(scenario());
    // A newer phone is shown once the number moves past a.
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->theDevice() > a; }, kWaitMs));
    const int b = delegate->theDevice();
    // Music and video are both emptied the moment phone b is shown, before phone a has left.
    EXPECT_EQ(testsupport::child<PRTransferMusicController>(page, "musicController")->rowCount()
                  + testsupport::child<PRTransferMusicController>(page, "videoController")->rowCount(),
              0);
    backend->unplug(first);
    // The app list, by contrast, empties only once the first phone is unplugged.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return inWindow<QAbstractItemView>("appBroswerView")->model()->rowCount() == 0;
        },
        kWaitMs));
    delegate->navigation()->ClickApp();
    ASSERT_TRUE(loaded(Load::App, b));
    delegate->navigation()->ClickMusic();
    ASSERT_TRUE(loaded(Load::Music, b));
    EXPECT_GT(testsupport::child<PRTransferMusicController>(page, "musicController")->rowCount(), 0);
    EXPECT_FALSE(inWindow<QProgressBar>("circleMusicProgress")->isVisible() || inWindow<QProgressBar>("circleAppProgress")->isVisible());
    screenshot(delegate->mainWindow(), QStringLiteral("transfer-two-phones"));

    backend->unplug(second);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate->getDeviceConnected(); }, kWaitMs));
    // Opening Video with no phone shows an empty list and the no-phone text.
    delegate->navigation()->ClickVideo();
    EXPECT_EQ(testsupport::child<PRTransferMusicController>(page, "videoController")->rowCount(), 0);
    EXPECT_TRUE(inWindow<QLabel>("scanVideoInfolab")
                    ->text()
                    .startsWith(QStringLiteral("No phone is connected")));
    screenshot(delegate->mainWindow(), QStringLiteral("transfer-no-phone"));
}

TEST_F(DeviceWindow, TheMusicPanePlaysExportsCopiesAndDeletesWithoutHoldingTheWindow)
{
    // The export target for this test; it is removed when the test ends.
    QTemporaryDir out;
    const amd::DeviceHandle phone = backend->plug(scenario());
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->getDeviceConnected(); }, kWaitMs));
    delegate->navigation()->ClickMusic();
    PRTansferViewController *page = delegate->GetTansferViewController();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->isLoadFinished(PRTansferViewController::Load::Music); }, kWaitMs));
    PRTransferMediaPane *music = testsupport::child<PRTransferMediaPane>(page, "musicPane");
    QStringList notices;
    // Notices the pane raises are collected so that a failed export count can print them.
    music->setNotice([&](const PhoneNotice &notice) { notices.append(notice.text); });
    // Exports go to a temporary Documents folder and never to the real home.
    music->setDocumentsFolder(out.filePath(QStringLiteral("Documents")));
    // The probe records the worst GUI thread delay while it exists, and this whole test runs under
    // it.
    GuiProbe probe;

    // Play the first song: its copy comes off the phone on a worker.
    QSignalSpy playing(music, &PRTransferMediaPane::playStarted);
    // Playing row 0 must emit playStarted once the song's copy is off the phone.
    inWindow<QTableView>("musicTableView")->selectRow(0);
    testsupport::child<QAction>(music, "playAction")->trigger();
    // The spy is checked first because the signal may already have been emitted; wait would then
    // sit out the whole timeout.
    ASSERT_TRUE(playing.size() == 1 || playing.wait(kWaitMs));
    // A short pause lets playback draw before the screenshot is taken.
    QTest::qWait(200);
    screenshot(delegate->mainWindow(), QStringLiteral("transfer-music-playing"));

    // The spy is made before the trigger so that a runEnded emitted during the trigger itself
    // still counts. The action's text names the run that timed out.
    auto runToEnd = [&](QAction *action) {
        QSignalSpy ended(music, &PRTransferMediaPane::runEnded);
        action->trigger();
        EXPECT_TRUE(ended.size() == 1 || ended.wait(kWaitMs)) << qPrintable(action->text());
    };
    // Three rows into the music library of the home folder read, again, and
    // into the playlist: three copies, each listed once. Then everything (the
    // 20 MiB song among it), all selected rows to Documents, a row off the phone.
    const auto libraryCounts = [&] {
        QFile list(m_home.filePath(QStringLiteral("Music/iPhoneMusic.m3u8")));
        return std::pair(QDir(m_home.filePath(QStringLiteral("Music"))).entryList(QDir::Files).size() - 1,
                         list.open(QIODevice::ReadOnly) ? list.readAll().count('\n') - 1 : -1);
    };
    inWindow<QTableView>("musicTableView")->clearSelection();
    // Rows | Select adds each row to the selection, so rows 0, 3 and 6 end up selected together.
    for (int row : {0, 3, 6})
        inWindow<QTableView>("musicTableView")
            ->selectionModel()
            ->select(inWindow<QTableView>("musicTableView")->model()->index(row, 0),
                     QItemSelectionModel::Rows | QItemSelectionModel::Select);
    runToEnd(testsupport::child<QAction>(music, "copyAction"));
    // Copying the same rows a second time must not add files or playlist lines.
    runToEnd(testsupport::child<QAction>(music, "copyAction"));
    runToEnd(testsupport::child<QAction>(music, "playlistAction"));
    EXPECT_EQ(libraryCounts(), std::pair(qsizetype(3), qsizetype(3)));
    runToEnd(testsupport::child<QAction>(music, "copyAllAction"));
    // One row has no song on the phone, so copying everything gives one fewer copy than rows.
    const qsizetype copies =
        testsupport::child<PRTransferMusicController>(page, "musicController")->rowCount() - 1; // but the missing song
    EXPECT_EQ(libraryCounts(), std::pair(copies, copies));
    testsupport::child<QAction>(music, "selectAllAction")->trigger();
    runToEnd(testsupport::child<QAction>(music, "exportDocumentsAction"));
    const int rows = testsupport::child<PRTransferMusicController>(page, "musicController")->rowCount();
    // The export also yields one file fewer than rows. On failure the names of the files written
    // and the notices are printed.
    EXPECT_EQ(QDir(out.filePath(QStringLiteral("Documents"))).entryList(QDir::Files).size(), rows - 1)
        << qPrintable(QDir(out.filePath(QStringLiteral("Documents"))).entryList(QDir::Files).join(QLatin1Char(';')))
        << qPrintable(notices.join(QLatin1Char(';')));
    // Enter on the delete question keeps the file; "Deleted" removes it.
    inWindow<QTableView>("musicTableView")->clearSelection();
    // Row 2 is the one offered for deletion.
    inWindow<QTableView>("musicTableView")->selectRow(2);
    QString defaultButton;
    // The single shot runs inside the event loop the modal question spins, finds the box as the
    // active modal widget, records its default button and presses Return. trigger returns only
    // after the box closes.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        defaultButton = box->defaultButton()->text();
        QTest::keyClick(box, Qt::Key_Return);
    });
    testsupport::child<QAction>(music, "deleteAction")->trigger();
    // Return chose Cancel, so nothing was deleted and the pane is idle.
    EXPECT_EQ(defaultButton, QStringLiteral("Cancel"));
    EXPECT_FALSE(music->isBusy());
    // Confirmation is replaced by one that always agrees, so the next delete runs without a
    // dialog.
    music->setConfirm([](const QString &) { return true; });
    runToEnd(testsupport::child<QAction>(music, "deleteAction"));
    // The confirmed delete removes exactly one row.
    EXPECT_EQ(testsupport::child<PRTransferMusicController>(page, "musicController")->rowCount(), rows - 1);
    std::printf("GUI thread delay while the music pane plays, copies, exports and deletes: max %lld ms\n",
                static_cast<long long>(probe.worst()));
    // 100 ms is the aim; the bound leaves room for a loaded, sanitized run,
    // where the media framework's first start alone takes half a second.
    EXPECT_LT(probe.worst(), 1500);
    screenshot(delegate->mainWindow(), QStringLiteral("transfer-music-after"));
    // A library call that fails on the run's worker shows its alert.
    ASSERT_TRUE(QFile(out.filePath(QStringLiteral("file"))).open(QIODevice::WriteOnly));
    music->iTunesHander()->setMusicFolder(out.filePath(QStringLiteral("file/Music")));
    testsupport::child<QAction>(music, "copyAction")->trigger();
    // Held as a QPointer because the box may be deleted once it closes.
    QPointer<QMessageBox> alert;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // The script handler's alert is found by its object name, and it carries kAlertTitle as
        // its window title.
        alert = delegate->mainWindow()->findChild<QMessageBox *>(QStringLiteral("scriptAlert"));
        return alert && alert->isVisible();
    }, kWaitMs));
    EXPECT_EQ(alert->windowTitle(), iTunesScriptHandler::kAlertTitle);
    // Clicking its first button closes the alert before the test moves on to Video.
    alert->buttons().first()->click();

    delegate->navigation()->ClickVideo();
    EXPECT_EQ(page->currentPane(), PRTansferViewController::Pane::Video);
    inWindow<QTableView>("videoTableView")->selectRow(0);
    screenshot(delegate->mainWindow(), QStringLiteral("transfer-video"));
    backend->unplug(phone);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate->getDeviceConnected(); }, kWaitMs));
}

// A job that ends after the window turned to another phone names its phone.
TEST_F(DeviceWindow, AJobsNoticeNamesItsPhoneWhenAnotherIsShown)
{
    QTemporaryDir out, other;
    // A second phone from another generated scenario, so that the window can turn to a different
    // phone.
    ASSERT_TRUE(devicegen::writeCleanerScenario({other.path() + QStringLiteral("/p"), 0, 0, false}, nullptr, nullptr));
    const amd::DeviceHandle first = backend->plug(scenario());
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->getDeviceConnected(); }, kWaitMs));
    PRTansferViewController *page = delegate->GetTansferViewController();
    delegate->navigation()->ClickMusic();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->isLoadFinished(PRTansferViewController::Load::Music); }, kWaitMs));
    // The export holds in its first read until its phone leaves.
    amd::SimulatedFaults stall;
    // Reads from the first phone stall after 100 bytes, so the export started next stays in its
    // first read.
    stall.readStallsAfterBytes = 100;
    backend->setFaults(first, stall);
    testsupport::child<PRTransferMediaPane>(page, "musicPane")->exportToFolder(out.path(), false);
    const int a = delegate->theDevice();
    // While the export is stuck, the window turns to the second phone.
    const amd::DeviceHandle second = backend->plug(other.path() + QStringLiteral("/p"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->theDevice() > a; }, kWaitMs));
    // Unplugging the first phone ends the stalled export. Its notice then concerns a phone that is
    // no longer shown.
    backend->unplug(first);
    QMessageBox *told = nullptr;
    // The assignment inside the predicate keeps the box the wait found.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (told = delegate->mainWindow()->findChild<QMessageBox *>()) != nullptr; },
                                kWaitMs));
    EXPECT_EQ(told->windowTitle(), QStringLiteral("Not Everything Was Exported"));
    // The notice opens with On, the first phone's name in curly quotes, and a colon.
    EXPECT_TRUE(told->text().startsWith(QStringLiteral("On \u201C%1\u201D: ").arg(devicegen::kDeviceName)))
        << qPrintable(told->text());
    screenshot(told, QStringLiteral("notice-names-its-phone"));
    backend->unplug(second);
}

TEST_F(DeviceWindow, ContactsMessagesAndNotesComeFromABackupOfThePhone)
{
    const amd::DeviceHandle phone = backend->plug(scenario());
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->getDeviceConnected(); }, kWaitMs));
    PRTansferViewController *page = delegate->GetTansferViewController();
    using Load = PRTansferViewController::Load;
    QStringList revealed;
    // The three panes' reveal hooks only record the folder, so an export opens nothing on the
    // desktop.
    for (PRTransferPersonalPane *pane : {testsupport::child<PRTransferPersonalPane>(page, "contactPane"),
                                         testsupport::child<PRTransferPersonalPane>(page, "messagePane"),
                                         testsupport::child<PRTransferPersonalPane>(page, "notePane")})
        pane->setReveal([&](const QString &folder) { revealed.append(folder); });
    // The worst GUI delay is measured over the backup, the reading and the export.
    GuiProbe probe;

    delegate->navigation()->ClickContact();
    EXPECT_EQ(page->currentPane(), PRTansferViewController::Pane::Contact);
    // A load that ends quickly is accepted in place of a visible spinner.
    EXPECT_TRUE(inWindow<QProgressBar>("circleContactProgress")->isVisible() || page->isLoadFinished(Load::Contact));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->isLoadFinished(Load::Contact); }, kWaitMs));
    EXPECT_FALSE(inWindow<QProgressBar>("circleContactProgress")->isVisible());
    inWindow<QTableView>("contactTableView")->clearSelection();
    inWindow<QTableView>("contactTableView")->selectRow(1);
    screenshot(delegate->mainWindow(), QStringLiteral("transfer-contacts"));

    delegate->navigation()->CilckMessage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->isLoadFinished(Load::Message); }, kWaitMs));
    PRTransferPersonalPane *messages = testsupport::child<PRTransferPersonalPane>(page, "messagePane");
    // Finds the conversation with the most messages, starting from row 0 and moving only when a
    // row holds strictly more, so the first of equal rows wins.
    int longest = 0;
    for (int i = 0; i < testsupport::child<PRArrayController>(messages, "controller")->rowCount(); ++i) {
        const auto c = std::dynamic_pointer_cast<PRMessageTreeNode>(
            testsupport::child<PRArrayController>(messages, "controller")->nodeAt(i));
        if (c
            && c->MessageNodeArray().size()
                   > std::dynamic_pointer_cast<PRMessageTreeNode>(
                         testsupport::child<PRArrayController>(messages, "controller")->nodeAt(longest))
                         ->MessageNodeArray()
                         .size())
            longest = i;
    }
    inWindow<QTableView>("messageTableView")->clearSelection();
    inWindow<QTableView>("messageTableView")->selectRow(longest);
    EXPECT_FALSE(
        inWindow<PRConversationView>("messageTreeScrollView")->chatViews().isEmpty());
    // A short pause lets the conversation draw before the screenshot.
    QTest::qWait(300);
    screenshot(delegate->mainWindow(), QStringLiteral("transfer-messages"));

    delegate->navigation()->ClickNote();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->isLoadFinished(Load::Note); }, kWaitMs));
    inWindow<QTableView>("noteTableView")->clearSelection();
    inWindow<QTableView>("noteTableView")->selectRow(0);
    screenshot(delegate->mainWindow(), QStringLiteral("transfer-notes"));

    // All conversations as PDFs into Documents/Message, off the GUI thread.
    QSignalSpy ended(messages, &PRTransferPersonalPane::exportEnded);
    testsupport::child<QAction>(messages, "exportAllPdfAction")->trigger();
    ASSERT_TRUE(ended.size() == 1 || ended.wait(kWaitMs));
    // The folder the PDF export is expected to fill, as Paths resolves it.
    const QString folder = Paths::userPath(QStringLiteral("/Users/%@/Documents/Message"));
    // One PDF per conversation row.
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files).size(),
              testsupport::child<PRArrayController>(messages, "controller")->rowCount());
    // The folder is revealed exactly once and is the export's folder.
    EXPECT_EQ(revealed, QStringList{folder});
    std::printf("GUI thread delay while the phone is backed up, read and its messages exported: max %lld ms\n",
                static_cast<long long>(probe.worst()));
    EXPECT_LT(probe.worst(), 1000);
    backend->unplug(phone);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate->getDeviceConnected(); }, kWaitMs));
    // Unplugging empties the message list.
    EXPECT_EQ(testsupport::child<PRArrayController>(messages, "controller")->rowCount(), 0);
}

TEST_F(DeviceWindow, TheAppsPaneShowsTheAppsAndAContainer)
{
    const amd::DeviceHandle phone = backend->plug(scenario());
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->getDeviceConnected(); }, kWaitMs));
    PRTansferViewController *page = delegate->GetTansferViewController();
    GuiProbe probe;
    delegate->navigation()->ClickApp();
    EXPECT_EQ(page->currentPane(), PRTansferViewController::Pane::App);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->isLoadFinished(PRTansferViewController::Load::App); }, kWaitMs));
    PRTransferAppPane *apps = testsupport::child<PRTransferAppPane>(page, "appPane");
    // More than three apps must be listed before one is expanded.
    ASSERT_GT(inWindow<QAbstractItemView>("appBroswerView")->model()->rowCount(), 3);
    QSignalSpy walked(apps, &PRTransferAppPane::walkEnded);
    apps->expandApp(QStringLiteral("com.ostra.demo.notebook"));
    // The spy is checked first in case the walk has already ended.
    ASSERT_TRUE(!walked.isEmpty() || walked.wait(kWaitMs));
    // The second argument of the first walkEnded emission must be positive.
    EXPECT_GT(walked.first().at(1).toInt(), 0);
    // Everything is expanded so that the screenshot shows the walked container.
    inWindow<QTreeView>("appOutlineView")->expandAll();
    QTest::qWait(100);
    screenshot(delegate->mainWindow(), QStringLiteral("transfer-apps"));
    std::printf("GUI thread delay while the apps load and a container is walked: max %lld ms\n",
                static_cast<long long>(probe.worst()));
    EXPECT_LT(probe.worst(), 1000);
    backend->unplug(phone);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate->getDeviceConnected(); }, kWaitMs));
}

TEST_F(DeviceWindow, ThePhotosPaneShowsTheCameraRoll)
{
    const amd::DeviceHandle phone = backend->plug(scenario());
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->getDeviceConnected(); }, kWaitMs));
    PRTansferViewController *page = delegate->GetTansferViewController();
    GuiProbe probe;
    delegate->navigation()->ClickPhoto();
    EXPECT_EQ(page->currentPane(), PRTansferViewController::Pane::Photo);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->isLoadFinished(PRTansferViewController::Load::Photo); }, kWaitMs));
    // With the load finished the photo spinner is hidden.
    EXPECT_FALSE(inWindow<QProgressBar>("circlePhotoProgress")->isVisible());
    // Half a second for thumbnails to draw before the screenshot.
    QTest::qWait(500);
    screenshot(delegate->mainWindow(), QStringLiteral("transfer-photos"));
    std::printf("GUI thread delay while the photos load: max %lld ms\n", static_cast<long long>(probe.worst()));
    EXPECT_LT(probe.worst(), 1000);
    backend->unplug(phone);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate->getDeviceConnected(); }, kWaitMs));
}

// Every page with the phone's content, at the size a user gave the window
// and at its smallest: the window keeps its size from page to page, nothing
// on a page is cut or lies over something else, and the sidebar shows the
// page shown.
TEST_F(DeviceWindow, EveryPageFitsTheWindowTheUserSizedAndTheSidebarFollows)
{
    const amd::DeviceHandle phone = backend->plug(scenario());
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->getDeviceConnected(); }, kWaitMs));
    // Used to wait for the loads listed in the table below.
    PRTansferViewController *transfer = delegate->GetTansferViewController();
    using D = PRNavigation;
    using Load = PRTansferViewController::Load;
    // Each entry gives a screenshot name, the navigation member that opens the page, the sidebar
    // row expected to be highlighted (0 where none is), and a load to wait for on the first round
    // only.
    const struct { const char *name; void (D::*open)(); int row; std::optional<Load> load; } pages[] = {{"status", &D::ClickMainStatu, 1, {}}, {"files", &D::ClickSystemLib, 2, {}},
                 {"apps", &D::ClickApp, 3, Load::App}, {"photos", &D::ClickPhoto, 4, Load::Photo},
                 {"music", &D::ClickMusic, 5, Load::Music}, {"videos", &D::ClickVideo, 6, {}},
                 {"junk", &D::ClickCleanJunk, 7, {}}, {"cache", &D::ClickCleanCache, 8, {}},
                 {"cookies", &D::ClickCleanCook, 9, {}}, {"synced", &D::ClickCleanMedia, 10, {}},
                 {"backup", &D::ClickBackupAction, 11, {}}, {"browser", &D::ClickScaniTunesBackup, 12, {}},
                 {"contacts", &D::ClickContact, 13, Load::Contact}, {"messages", &D::CilckMessage, 14, Load::Message},
                 {"notes", &D::ClickNote, 15, Load::Note}, {"home", &D::showMainView, 0, {}},
                 // The footer's links after a row's page: the cleaner's main view has no row.
                 {"contacts-again", &D::ClickContact, 13, {}}, {"footer-cleaner", &D::ClickClean, 0, {}},
                 {"footer-transfer", &D::ClickTansfer, 0, {}}, {"footer-backup", &D::ClickBackup, 11, {}}};
    // With no backup here the browser offers to back the phone up: not now.
    QTimer decline;
    // Every 20 ms any modal box is rejected. The browser page can offer a backup each time it
    // opens, and this declines it.
    QObject::connect(&decline, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->reject();
    });
    decline.start(20);
    // Handling a layout request can post further ones for parent widgets; three passes let those
    // be handled too before sizes are read.
    const auto settle = [] {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    };
    // Once round with the content loaded, so that every page is built.
    for (const auto &page : pages) {
        (delegate->navigation()->*page.open)();
        // Pages without a load skip the wait, since the optional is empty.
        ASSERT_TRUE(!page.load || QTest::qWaitFor([&] { return transfer->isLoadFinished(*page.load); }, kWaitMs));
    }
    // Resizing to 1 by 1 clamps the window to its minimum size. The list in the next line is built
    // once, after this, so its second size is that minimum and the second round checks the
    // smallest window.
    delegate->mainWindow()->resize(1, 1);
    settle();
    for (const QSize size : {QSize(1142, 700), delegate->mainWindow()->size()}) {
        delegate->mainWindow()->resize(size);
        for (const auto &page : pages) {
            const QString name = QStringLiteral("%1-%2x%3").arg(page.name).arg(size.width()).arg(size.height());
            SCOPED_TRACE(qPrintable(name));
            (delegate->navigation()->*page.open)();
            settle();
            // Opening a page must not grow or shrink the window.
            EXPECT_EQ(delegate->mainWindow()->size(), size);
            EXPECT_EQ(delegate->navigation()->highlightedRow(), page.row);
            LayoutChecks::expectPageClean(delegate->navigation()->visiblePage());
            // The device footer's parent is checked as well as the page itself.
            LayoutChecks::expectPageClean(inWindow<QWidget>("manageDeviceView")->parentWidget());
            screenshot(delegate->mainWindow(), name);
        }
    }
    backend->unplug(phone);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate->getDeviceConnected(); }, kWaitMs));
}

TEST_F(DeviceWindow, AnUntrustedPhoneNeverReachesThePage)
{
    amd::SimulatedFaults faults;
    // Both pairing calls fail, so the phone can be plugged but never trusted.
    faults.failingCalls.insert(QStringLiteral("deviceValidatePairing"), amd::kBackendPairingFailed);
    faults.failingCalls.insert(QStringLiteral("devicePair"), amd::kBackendPairingFailed);
    const amd::DeviceHandle phone = backend->plug(scenario(), {QString(), faults});
    // The plug itself succeeds; only pairing is refused.
    ASSERT_NE(phone, 0u);
    // A trusted second phone arrives after it: once it shows, the first was
    // handled (and refused) before it.
    const amd::DeviceHandle trusted = backend->plug(scenario());
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->getDeviceConnected(); }, kWaitMs));
    // Only the trusted phone is in the device manager.
    EXPECT_EQ(DeviceManager::instance().deviceIds().size(), 1);
    backend->unplug(phone);
    backend->unplug(trusted);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate->getDeviceConnected(); }, kWaitMs));
}

TEST_F(DeviceWindow, ASlowSessionNeverHoldsTheGuiThread)
{
    amd::SimulatedFaults slow;
    // Every session with this phone takes 2000 ms.
    slow.sessionDelayMs = 2000;
    qint64 worst = 0;
    QElapsedTimer tick;
    QTimer probe;
    probe.setInterval(10);
    // The timer fires every 10 ms; each firing adds the time since the last firing minus 10 as
    // lateness. A firing 60 ms after the previous counts as 50 ms.
    QObject::connect(&probe, &QTimer::timeout, [&] { worst = std::max(worst, tick.restart() - 10); });
    // The test's own plug copies the scenario on this thread: the probe
    // starts once the phone is in and its first session runs.
    const amd::DeviceHandle phone = backend->plug(scenario(), {QString(), slow});
    ASSERT_NE(phone, 0u);
    tick.start();
    probe.start();
    // 2500 ms spans the whole 2 s session.
    QTest::qWait(2500);
    probe.stop();
    std::printf("GUI thread delay while a 2 s session runs: max %lld ms\n", static_cast<long long>(worst));
    // 50 ms is the aim; the bound leaves room for a loaded, sanitized run.
    EXPECT_LT(worst, 250);
    backend->unplug(phone);
}

} // namespace

// The media framework's own leftovers (FFmpeg's option dictionaries, the
// sound server client's few bytes) are not ours to mend. On a loaded machine
// the player's video window is left to one of them as the test ends: its
// backing store and format are then reachable only from those leftovers.
extern "C" const char *__lsan_default_suppressions()
{
    // Newline-separated leak: patterns matched against library and function names in leak stack
    // traces. LeakSanitizer reads this function's result at startup.
    return "leak:libavutil.so\nleak:libavcodec.so\nleak:libavformat.so\nleak:libglib-2.0.so\nleak:libpulse.so\n"
           "leak:_dlerror_run\nleak:_dl_exception_create\nleak:libQt6Multimedia.so\nleak:libqoffscreen.so\n"
           "leak:QPlatformBackingStore::QPlatformBackingStore\nleak:QBackingStore::QBackingStore\n"
           "leak:QSurfaceFormat::QSurfaceFormat\n";
}

int main(int argc, char **argv)
{
    // The platform plugin is chosen when QApplication is built, so offscreen must be set before
    // it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The media backend preference is set before the application exists.
    preferFFmpegBackend();
    QApplication app(argc, argv);
    // Both reveal strategies, for a folder and for a URL, report success without opening anything.
    PRReveal::setStrategies({[](const QString &) { return true; }, [](const QUrl &) { return true; }});
    // Each test destroys the main window in TearDown; without this, closing the last window would
    // quit the application between tests.
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
