// The real window's maintenance pages with a simulated phone plugged in: the
// device backup run to its finish view and on to the backup browser, the
// device file browser, and the cleaner: opened from each of its ways in,
// its scan, removals, questions, fix and preview.

#include "tests/support/eventwait.h"
#include "app/veldruneappdelegate.h"
#include "platform/textformat.h"
#include "device/amd/devicemanager.h"
#include "device/devicebackend.h"
#include "device/simulated/simulatedbackend.h"
#include "device/status/prdeviceboard.h"
#include "filesafety/prreveal.h"
#include "maintenance/backup/prbackupviewcontroller.h"
#include "maintenance/icloud/pricloudpane.h"
#include "maintenance/clean/prcleanfix.h"
#include "maintenance/clean/prcleanresults.h"
#include "maintenance/page/prcleankindpane.h"
#include "maintenance/page/prcleansummarypanel.h"
#include "maintenance/page/prcleanviewcontroller.h"
#include "maintenance/system/prphonesystemviewcontroller.h"
#include "pathtree/prapptreecontroller.h"
#include "pathtree/prpathfiletablemodel.h"
#include "pathtree/prsystemlibtreecontroller.h"
#include "platform/notificationcenter.h"
#include "platform/paths.h"
#include "widgets/prmoviepreview.h"
#include "widgets/prsharedcontrols.h"
#include "tools/devicegen/devicescenario.h"
#include "tools/samplegen/samplebackup.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QPushButton>
#include <QTableView>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include "tests/support/windowtesting.h"

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

namespace {

using testsupport::GuiProbe;
using testsupport::screenshot;

// Plugs a simulated phone, written once per suite from the demo scenario, into the real main
// window and drives the backup page, the backup browser, the cleaner, the device file browser, the
// movie preview and the iCloud pane through named widgets. SetUpTestSuite writes the scenario
// folder that every test plugs; each SetUp points Paths at a fresh temporary home, zeroes the
// board's start delay, swaps PRReveal's strategies, installs a SimulatedBackend and opens the
// window at 1142x700. TearDown destroys the window first, then restores the strategies, the
// backend and the home. plugPhone and unplugPhone wait for the window's connected state, and
// scanEnd reads the report of the cleaner's next scanEnded. Tests replace the cleaner's question
// with a function to answer it without a dialog and watch GUI thread stalls with GuiProbe.
constexpr int kWaitMs = testsupport::kEventWaitMs;

class MaintenanceWindow : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Allocated in the static setup and deleted in TearDownTestSuite, so the scenario folder
        // lives exactly as long as the suite.
        scenarioDir = new QTemporaryDir;
        QString error;
        ASSERT_TRUE(devicegen::writeScenario({scenarioDir->filePath(QStringLiteral("phone")), 1}, nullptr, &error))
            << qPrintable(error);
    }
    static void TearDownTestSuite()
    {
        delete scenarioDir;
        scenarioDir = nullptr;
    }

    void SetUp() override
    {
        Paths::setHomeFolder(m_home.path());
        PRDeviceBoard::setStartDelayMs(0);
        // Two strategies that accept any path or URL and return true without acting; the previous
        // set is restored in TearDown.
        m_strategies = PRReveal::setStrategies({[](const QString &) { return true; }, [](const QUrl &) { return true; }});
        backend = std::make_shared<amd::SimulatedBackend>();
        m_previous = amd::setDeviceBackend(backend);
        delegate = std::make_unique<VeldruneAppDelegate>(NotificationCenter::defaultCenter());
        // A fixed size so screenshots of different runs match.
        delegate->mainWindow()->resize(1142, 700);
        delegate->mainWindow()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(delegate->mainWindow()));
    }

    void TearDown() override
    {
        delegate.reset();
        PRReveal::setStrategies(m_strategies);
        amd::setDeviceBackend(m_previous);
        backend.reset();
        Paths::setHomeFolder(QString());
    }

    // Plugs the phone and waits until the window shows it.
    amd::DeviceHandle plugPhone(const amd::SimulatedBackend::PlugOptions &options = {})
    {
        // plug returns 0 on failure with the reason in errorString; the handle is returned even
        // after a failed expectation.
        const amd::DeviceHandle phone = backend->plug(scenario(), options);
        EXPECT_NE(phone, 0u) << qPrintable(backend->errorString());
        EXPECT_TRUE(QTest::qWaitFor([&] { return delegate->getDeviceConnected(); }, kWaitMs));
        return phone;
    }

    void unplugPhone(amd::DeviceHandle phone)
    {
        // Waits until the window shows no phone, so the next plug in a loop starts from the
        // disconnected state.
        backend->unplug(phone);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !delegate->getDeviceConnected(); }, kWaitMs));
    }

    // Waits for the end of the cleaner's next scan; its report.
    static PRCleanScanReport scanEnd(QSignalSpy &ended)
    {
        // Waits only when no scanEnded is recorded yet, and returns a default report on timeout.
        if (ended.isEmpty() && !ended.wait(kWaitMs))
            return {};
        // takeFirst removes the emission it reads, so the next call on the same spy waits for the
        // following scan rather than rereading this one.
        return ended.takeFirst().first().value<PRCleanScanReport>();
    }

    static QString scenario() { return scenarioDir->filePath(QStringLiteral("phone")); }

    static QTemporaryDir *scenarioDir;
    QTemporaryDir m_home;
    std::shared_ptr<amd::SimulatedBackend> backend;
    std::shared_ptr<amd::DeviceBackend> m_previous;
    std::unique_ptr<VeldruneAppDelegate> delegate;
    // A widget of the main window, found by its name as a user's tools find it.
    template<typename W>
    W *inWindow(const char *name) const
    {
        return testsupport::child<W>(delegate->mainWindow(), name);
    }
    PRReveal::Strategies m_strategies;
};

// Stays null outside the suite, between TearDownTestSuite and the next SetUpTestSuite.
QTemporaryDir *MaintenanceWindow::scenarioDir = nullptr;

} // namespace

TEST_F(MaintenanceWindow, TheBackupPageBacksThePhoneUpAndLeadsToTheBackupBrowser)
{
    PRBackUpViewController *page = delegate->GetBackupDeviceController();
    // The buttons are found in the page's view before any navigation, so the same pointers are
    // checked with and without a phone.
    auto *backupButton = testsupport::child<QPushButton>(page->view(), "backupButton");
    auto *browseButton = testsupport::child<QPushButton>(page->view(), "browseButton");
    ASSERT_TRUE(backupButton && browseButton);
    delegate->navigation()->ClickBackupAction();
    EXPECT_EQ(delegate->navigation()->visiblePage(), inWindow<QWidget>("BackupView"));
    EXPECT_FALSE(backupButton->isEnabled()); // no phone yet

    plugPhone();
    // Navigated to again once the phone is plugged; the backup button is then expected enabled.
    delegate->navigation()->ClickBackupAction();
    ASSERT_TRUE(backupButton->isEnabled());
    // The location field shows Paths::backupRoot(), which depends on the home folder set in SetUp.
    EXPECT_EQ(testsupport::child<QLineEdit>(page->view(), "backupLocationlab")->text(), Paths::backupRoot());
    screenshot(delegate->mainWindow(), QStringLiteral("backup-start"));

    // The probe covers the whole backup, from the click to the finish view.
    GuiProbe probe;
    backupButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->state() == PRBackUpViewController::State::Finish; }, kWaitMs));
    // On failure the backupReasonLabel text is printed beside the result.
    EXPECT_EQ(page->lastReport().result, PRDeviceBackupJob::Result::Succeeded)
        << qPrintable(testsupport::child<QLabel>(page->view(), "backupReasonLabel")->text());
    EXPECT_TRUE(browseButton->isVisible());
    screenshot(delegate->mainWindow(), QStringLiteral("backup-finished"));
    std::printf("GUI thread held at most %lld ms during the backup\n", static_cast<long long>(probe.worst()));
    EXPECT_LT(probe.worst(), 1000);

    browseButton->click();
    // The browse button leads to the backup browser page, whose list must come to one row, the
    // backup just made.
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->navigation()->visiblePage() == inWindow<QWidget>("iTunesBackupBroswerView"); }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->GetPRIOSDeviceController()->rowCount() == 1; }, kWaitMs));
    screenshot(delegate->mainWindow(), QStringLiteral("backup-browser"));
}

// A backup of the phone shows in the browser as soon as it ends, without
// going home; the pop-up's rows stay the list's, the backup shown current.
TEST_F(MaintenanceWindow, ADeviceBackupShowsInTheBrowserAtOnce)
{
    samplegen::SampleBackupOptions options;
    // Written before the phone is plugged, so the browser lists it when it first opens.
    options.outDir = Paths::backupRoot() + QStringLiteral("/zzzz-earlier"); // after the phone's by name
    samplegen::SampleBackup earlier(options);
    earlier.addStandardContent();
    ASSERT_TRUE(earlier.write()) << qPrintable(earlier.errorString());
    plugPhone();
    QTest::mouseClick(inWindow<QPushButton>("broswerBtn"), Qt::LeftButton);
    PRResultViewController *results = delegate->GetresultViewController();
    ASSERT_NE(results, nullptr);
    QSignalSpy ended(results, &PRResultViewController::scanEnded);
    // The spy exists before the check, so a scan that ends between scanFinished and wait is still
    // caught.
    ASSERT_TRUE(results->scanFinished() || ended.wait(kWaitMs));

    PRBackUpViewController *page = delegate->GetBackupDeviceController();
    QTest::mouseClick(inWindow<QPushButton>("backupBtn"), Qt::LeftButton);
    QTest::mouseClick(testsupport::child<QPushButton>(page->view(), "backupButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->state() == PRBackUpViewController::State::Finish; }, kWaitMs));
    ASSERT_EQ(page->lastReport().result, PRDeviceBackupJob::Result::Succeeded);
    // The new backup joins the list at once, giving two rows without a return to the home view.
    EXPECT_EQ(delegate->GetPRIOSDeviceController()->rowCount(), 2);
    QTest::mouseClick(testsupport::child<QPushButton>(page->view(), "browseButton"), Qt::LeftButton);
    EXPECT_TRUE(results->scanFinished()) << "the results shown stay";
    ASSERT_EQ(testsupport::child<QComboBox>(results, "backupPopBtn")->count(), 2);
    // The phone's backup sorts before zzzz-earlier, so index 1 is the earlier backup, still the
    // one shown.
    EXPECT_EQ(testsupport::child<QComboBox>(results, "backupPopBtn")->currentIndex(), 1);

    // Clearing the spy leaves only the scan that picking a row starts; Key_Up moves from row 1 to
    // row 0 and Return picks it.
    ended.clear();
    testsupport::child<QComboBox>(results, "backupPopBtn")->showPopup();
    QTest::keyClick(testsupport::child<QComboBox>(results, "backupPopBtn")->view(), Qt::Key_Up);
    QTest::keyClick(testsupport::child<QComboBox>(results, "backupPopBtn")->view(), Qt::Key_Return);
    ASSERT_TRUE(ended.wait(kWaitMs));
    // After that scan the current node must be the folder the phone's backup wrote.
    EXPECT_EQ(QDir(delegate->currentNode()->backUpFilePath()), QDir(page->lastReport().folder));
}

TEST_F(MaintenanceWindow, TheCleanerScansPreviewsAndFixesWithTheRealCounts)
{
    plugPhone();
    PRCleanViewController *page = delegate->GetCleanViewController();
    PRCleanResults *results = page->results();
    QStringList questions;
    // Replaces the question dialog: each question is recorded and answered yes, so the run needs
    // no modal box.
    page->setConfirm([&](const QString &question) {
        questions << question;
        return true;
    });

    GuiProbe probe;
    delegate->navigation()->ClickCleanAction();
    EXPECT_EQ(delegate->navigation()->visiblePage(), inWindow<QWidget>("ClearnView"));
    // The summary view appears once the scan ends; on timeout the header text is printed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return inWindow<QWidget>("cleanFinishView")->isVisible(); }, kWaitMs))
        << qPrintable(inWindow<QLabel>("topInfoAnytlab")->text());
    // The scan's file count, checked below in the summary label, the question and the result line.
    const quint64 found = results->totalFileNumber();
    ASSERT_GT(found, 0u);
    EXPECT_EQ(testsupport::child<QProgressBar>(inWindow<QWidget>("ClearnView"), "cleanprogressor")->value(), 100);
    EXPECT_TRUE(inWindow<QLabel>("cleanFilelab")->text().contains(QString::number(found)));
    // Each kind row's label gains a count in parentheses after the scan.
    EXPECT_TRUE(inWindow<QLabel>("tempJunkFileTextlab")->text().startsWith(QStringLiteral("Temp Files Cleaner (")));
    EXPECT_TRUE(inWindow<QLabel>("cacheTextlab")->text().startsWith(QStringLiteral("Cache Cleaner (")));
    EXPECT_TRUE(inWindow<QLabel>("cookieTextlab")->text().startsWith(QStringLiteral("Cookie Cleaner (")));
    screenshot(delegate->mainWindow(), QStringLiteral("cleaner-summary"));

    // A cache file of the trail app, previewed from its own folder.
    delegate->navigation()->ClickCleanCache();
    EXPECT_EQ(page->currentView(), PRCleanViewController::View::Cache);
    PRAppTreeController *cache = results->CacheTreeController();
    // The cache tree holds one root per app, found by bundle identifier; the folder path is
    // relative to that app.
    PRCleanDirNode *trail = cache->cleanRoot(QStringLiteral("com.ostra.demo.trailmap"));
    ASSERT_NE(trail, nullptr);
    PRPathDirNode *tiles = cache->folderAtPath(trail, QStringLiteral("/Library/Caches/tiles/12/2200"));
    ASSERT_NE(tiles, nullptr);
    PRCleanKindPane *pane = testsupport::child<PRCleanKindPane>(page, "cachePane");
    testsupport::child<QTreeView>(pane->view(), "outlineView")->setCurrentIndex(cache->indexOfNode(tiles));
    // The sorter shows exactly one file for that folder, so row 0 is that file.
    ASSERT_EQ(testsupport::child<QSortFilterProxyModel>(pane, "fileSorter")->rowCount(), 1);
    // The spy exists before the row is selected; previewShown's first argument must name a
    // non-empty preview.
    QSignalSpy previews(page, &PRCleanViewController::previewShown);
    testsupport::child<QTableView>(pane->view(), "fileTableView")->selectRow(0);
    ASSERT_TRUE(previews.wait(kWaitMs));
    EXPECT_FALSE(previews.first().first().toString().isEmpty());
    screenshot(delegate->mainWindow(), QStringLiteral("cleaner-cache"));

    // The fix, confirmed with the count, the size and the phone's name,
    // tells what the phone really removed.
    delegate->navigation()->ClickClean();
    // The fix object's timer is turned off before fixButton is clicked.
    page->fix()->setTimerEnabled(false);
    testsupport::child<QPushButton>(page->summary(), "fixButton")->click();
    // Exactly one question, naming the phone and the count found.
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions.first().contains(devicegen::kDeviceName)) << qPrintable(questions.first());
    EXPECT_TRUE(questions.first().contains(QString::number(found))) << qPrintable(questions.first());
    ASSERT_TRUE(QTest::qWaitFor([&] { return inWindow<QWidget>("fixResultView")->isVisible(); }, kWaitMs));
    EXPECT_EQ(results->totalFileNumber(), 0u);
    // The result line starts with the count and a space, for example "12 " when 12 files were
    // found and removed.
    EXPECT_TRUE(inWindow<QLabel>("fixInfolab")->text().startsWith(QString::number(found) + QLatin1Char(' ')))
        << qPrintable(inWindow<QLabel>("fixInfolab")->text());
    // With nothing left, the kind label loses its parenthesised count.
    EXPECT_EQ(inWindow<QLabel>("tempJunkFileTextlab")->text(), QStringLiteral("Temp Files Cleaner"));
    screenshot(delegate->mainWindow(), QStringLiteral("cleaner-fixed"));
    // The kind view shows neither the removed file's preview nor what was
    // said before the fix.
    delegate->navigation()->ClickCleanCache();
    // The removed file's preview picture is cleared from the kind view.
    EXPECT_TRUE(testsupport::child<QLabel>(pane->view(), "imageView")->pixmap().isNull());
    const QLabel *statusLab = testsupport::child<QLabel>(inWindow<QWidget>("ClearnView"), "statusLab");
    ASSERT_TRUE(statusLab);
    // The status now starts with the count removed followed by " files (", for example "12 files
    // (" when 12 were found.
    EXPECT_TRUE(statusLab->text().startsWith(QString::number(found) + QStringLiteral(" files (")))
        << qPrintable(statusLab->text());
    EXPECT_TRUE(statusLab->isVisible());
    std::printf("GUI thread held at most %lld ms during the cleaner's scan and fix\n",
                static_cast<long long>(probe.worst()));
    // The probe covers the scan, the preview and fixButton's run.
    EXPECT_LT(probe.worst(), 1000);
}

// A slow phone's scan says on the kind views how far it came.
TEST_F(MaintenanceWindow, TheCleanersKindViewsCountWhatTheScanRead)
{
    amd::SimulatedFaults slow;
    // Every backend call takes 15 ms longer, so the scan is still running when the label is read.
    slow.callDelayMs = 15;
    plugPhone({QString(), slow});
    PRCleanViewController *page = delegate->GetCleanViewController();
    QSignalSpy ended(page, &PRCleanViewController::scanEnded);
    delegate->navigation()->ClickCleanCache();
    // Requires nonzero app counts and a file count with a size, for example "Analyzing your
    // iDevice: 2 of 5 app(s) read; 14 file(s) (3.2MB) found so far."
    const QRegularExpression counted(QStringLiteral("^Analyzing your iDevice: [1-9]\\d* of [1-9]\\d* app\\(s\\) read; "
                                                    "\\d+ file\\(s\\) \\([0-9.]+\\w+\\) found so far\\.$"));
    const QLabel *statusLab = testsupport::child<QLabel>(inWindow<QWidget>("ClearnView"), "statusLab");
    ASSERT_TRUE(statusLab);
    ASSERT_TRUE(QTest::qWaitFor([&] { return counted.match(statusLab->text()).hasMatch(); }, kWaitMs))
        << qPrintable(statusLab->text());
    // The label must be visible while the page's PRCleanScan is still running, not only after it
    // ends.
    EXPECT_TRUE(statusLab->isVisible() && page->findChild<PRCleanScan *>()->isRunning());
    screenshot(delegate->mainWindow(), QStringLiteral("cleaner-scan-count"));
    // The test ends only after the scan has finished.
    EXPECT_TRUE(scanEnd(ended).finished);
}

TEST_F(MaintenanceWindow, EveryWayIntoTheCleanerScansAPhoneNotScannedYetOrSaysThatNoneIsConnected)
{
    PRCleanViewController *page = delegate->GetCleanViewController();
    // Six ways into the cleaner, each a label for failure messages and the action that opens the
    // page that way.
    const std::vector<std::pair<const char *, std::function<void()>>> ways = {
        {"temporary files row", [&] { inWindow<QPushButton>("tempJunkFileBtn")->click(); }},
        {"cache files row", [&] { inWindow<QPushButton>("cacheBtn")->click(); }},
        {"cookie files row", [&] { inWindow<QPushButton>("cookieBtn")->click(); }},
        {"failed-sync media row", [&] { inWindow<QPushButton>("syncBtn")->click(); }},
        {"home tile",
         [&] {
             // The home tile lies on the main view, so that view is shown first.
             delegate->showMainView();
             QTest::mouseClick(inWindow<PRViewButton>("iCloudBackupButton"), Qt::LeftButton);
         }},
        {"footer link", [&] { inWindow<QPushButton>("cleanBtn")->click(); }},
    };
    // First pass without a phone: every way must show the cleaner page, say that no phone is
    // connected in both the header and lastMessage, and hide the progress bar.
    for (const auto &[way, open] : ways) {
        open();
        EXPECT_EQ(delegate->navigation()->visiblePage(), inWindow<QWidget>("ClearnView")) << way;
        EXPECT_TRUE(inWindow<QLabel>("topInfoAnytlab")->text().startsWith(QStringLiteral("No iPhone is connected."))) << way;
        EXPECT_TRUE(page->lastMessage().startsWith(QStringLiteral("No iPhone is connected."))) << way;
        EXPECT_FALSE(testsupport::child<QProgressBar>(inWindow<QWidget>("ClearnView"), "cleanprogressor")->isVisible()) << way;
    }
    screenshot(delegate->mainWindow(), QStringLiteral("cleaner-start-no-phone"));

    // Second pass: a phone is plugged for each way, and the spy exists before opening so a scan
    // that ends during open() is caught.
    for (const auto &[way, open] : ways) {
        const amd::DeviceHandle phone = plugPhone();
        QSignalSpy ended(page, &PRCleanViewController::scanEnded);
        open();
        if (ended.isEmpty() && page->currentView() == PRCleanViewController::View::Main)
            screenshot(delegate->mainWindow(), QStringLiteral("cleaner-start-phone"));
        EXPECT_TRUE(scanEnd(ended).finished) << way;
        // The scan must belong to the phone the window knows now.
        EXPECT_EQ(page->scannedDevice(), delegate->theDevice()) << way;
        // Opened again, the phone's finished scan is what the page shows.
        QSignalSpy started(page->findChild<PRCleanScan *>(), &PRCleanScan::scanStarted);
        open();
        // Opening the page again must not start another scan of the phone already scanned.
        EXPECT_EQ(started.count(), 0) << way;
        // Unplugging makes the next way meet a newly plugged phone that has not been scanned yet.
        unplugPhone(phone);
    }
}

TEST_F(MaintenanceWindow, ACleanerScanThePhoneRefusesSaysWhatFailedAndOffersTheScanAgain)
{
    // PlugOptions with an empty first field and a fault set; both service calls fail with
    // kBackendServiceFailed.
    amd::SimulatedBackend::PlugOptions refusing{{}, amd::SimulatedFaults{}};
    for (const char *call : {"deviceStartService", "deviceStartHouseArrestService"})
        refusing.faults->failingCalls.insert(QLatin1String(call), amd::kBackendServiceFailed);
    const amd::DeviceHandle phone = plugPhone(refusing);
    PRCleanViewController *page = delegate->GetCleanViewController();
    QSignalSpy ended(page, &PRCleanViewController::scanEnded);
    inWindow<QPushButton>("cleanBtn")->click();
    // The refused scan ends unfinished and no summary view appears.
    EXPECT_FALSE(scanEnd(ended).finished);
    EXPECT_FALSE(inWindow<QWidget>("cleanFinishView")->isVisible());
    const QString head = inWindow<QLabel>("topInfoAnytlab")->text();
    // The header names both things that failed, the app list and the media area.
    EXPECT_TRUE(head.contains(QStringLiteral("list of its apps")) && head.contains(QStringLiteral("media area")))
        << qPrintable(head);
    QPushButton *again = testsupport::child<QPushButton>(page->summary(), "scanAgainButton");
    ASSERT_TRUE(again->isVisible());
    screenshot(delegate->mainWindow(), QStringLiteral("cleaner-refused"));

    // Clearing the faults lets the scan offered by scanAgainButton finish and show the summary.
    backend->setFaults(phone, {});
    again->click();
    EXPECT_TRUE(scanEnd(ended).finished);
    EXPECT_TRUE(inWindow<QWidget>("cleanFinishView")->isVisible());
}

TEST_F(MaintenanceWindow, CleanerRemovalsAreAskedAboutAsTheyShouldAndTheSummaryAndButtonsFollowThem)
{
    plugPhone();
    PRCleanViewController *page = delegate->GetCleanViewController();
    PRCleanResults *results = page->results();
    QSignalSpy ended(page, &PRCleanViewController::scanEnded);
    delegate->navigation()->ClickCleanCache();
    ASSERT_TRUE(scanEnd(ended).finished);
    const quint64 found = results->totalFileNumber();
    PRCleanKindPane *pane = testsupport::child<PRCleanKindPane>(page, "cachePane");
    PRAppTreeController *cache = results->CacheTreeController();
    const auto showFolder = [&](const char *path) {
        PRPathDirNode *folder = cache->folderAtPath(cache->cleanRoot(QStringLiteral("com.ostra.demo.trailmap")),
                                                    QLatin1String(path));
        ASSERT_NE(folder, nullptr) << path;
        testsupport::child<QTreeView>(pane->view(), "outlineView")->setCurrentIndex(cache->indexOfNode(folder));
    };
    // This folder of the trail app holds two files.
    showFolder("/Library/Caches/com.ostra.demo.trailmap");
    ASSERT_EQ(testsupport::child<QSortFilterProxyModel>(pane, "fileSorter")->rowCount(), 2);

    // Enter on a question keeps the files.
    QString defaultButton;
    // The trigger below waits in the message box's own event loop, so a timer polls every 20 ms
    // for the modal box, records its default button's text and presses Return, then stops.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            answer.stop();
            defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
            QTest::keyClick(box, Qt::Key_Return);
        }
    });
    answer.start(20);
    testsupport::child<QAction>(pane, "cleanDirAction")->trigger();
    // Cancel is the default, so Return keeps the files and no removal starts.
    EXPECT_EQ(defaultButton, QStringLiteral("Cancel"));
    EXPECT_FALSE(page->findChild<PRCleanRemoval *>()->isRunning());

    // Two rows are asked about; one goes as it is chosen.
    QStringList questions;
    page->setConfirm([&](const QString &question) {
        questions << question;
        // questions holds the new question when this runs: the first is answered no (size 1), each
        // later one yes.
        return questions.size() > 1; // no, then yes
    });
    QSignalSpy removed(page, &PRCleanViewController::removalEnded);
    testsupport::child<QTableView>(pane->view(), "fileTableView")->selectAll();
    // First trigger on both rows: asked, answered no, the count stays found; the second trigger is
    // asked again and removes 2.
    testsupport::child<QAction>(pane, "cleanFileAction")->trigger();
    EXPECT_EQ(results->totalFileNumber(), found);
    testsupport::child<QAction>(pane, "cleanFileAction")->trigger();
    ASSERT_TRUE(removed.wait(kWaitMs));
    showFolder("/Library/Caches/tiles/12/2200");
    testsupport::child<QTableView>(pane->view(), "fileTableView")->selectRow(0);
    // A single selected file is removed without a question, so questions still holds two and found
    // - 3 files are left (2 + 1).
    testsupport::child<QAction>(pane, "cleanFileAction")->trigger();
    ASSERT_TRUE(removed.wait(kWaitMs));
    ASSERT_EQ(questions.size(), 2);
    EXPECT_TRUE(questions.first().startsWith(QStringLiteral("Remove 2 file(s)"))) << qPrintable(questions.first());
    ASSERT_EQ(results->totalFileNumber(), found - 3);

    // The summary tells what is left, as the fix's question does.
    std::array<char, 100> size{};
    // Formats the remaining size into a 100-character buffer the way the labels do.
    TextFormat::size_to_unit(results->totalFileSize(), size.data());
    const QString summary = inWindow<QLabel>("cleanFilelab")->text();
    // Count and size appear between '>' and '<', as element text of the summary's rich label, for
    // example ">9<" when 12 were found.
    EXPECT_TRUE(summary.contains(QStringLiteral(">%1<").arg(found - 3))) << qPrintable(summary);
    EXPECT_TRUE(summary.contains(QStringLiteral(">%1<").arg(QLatin1String(size.data())))) << qPrintable(summary);

    // Fixed, then scanned again: nothing is found, and no button offers to
    // act on what went.
    showFolder("/Library/Caches/Snapshots");
    delegate->navigation()->ClickClean();
    page->fix()->setTimerEnabled(false);
    testsupport::child<QPushButton>(page->summary(), "fixButton")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return inWindow<QWidget>("fixResultView")->isVisible(); }, kWaitMs));
    // The rescan must find nothing, with scanEnd reading its report from the same spy.
    testsupport::child<QPushButton>(page->summary(), "rescanButton")->click();
    ASSERT_TRUE(scanEnd(ended).finished);
    ASSERT_EQ(results->totalFileNumber(), 0u);
    // Every action of the three kind panes' folder and file menus is disabled, the pane's title
    // and action text printed on failure.
    for (const char *kindName : {"junkPane", "cachePane", "cookiePane"}) {
        const QWidget *kind = testsupport::child<PRCleanKindPane>(page, kindName)->view();
        for (QAction *action : testsupport::child<QMenu>(kind, "dirMenu")->actions()
                                   + testsupport::child<QMenu>(kind, "fileMenu")->actions())
            EXPECT_FALSE(action->isEnabled()) << qPrintable(testsupport::child<QLabel>(kind, "titleLabel")->text()
                                                            + QLatin1Char(' ') + action->text());
    }
    // The synced-media actions and fixButton are disabled too.
    for (const char *name :
         {"cleanSyncedAction", "cleanAllSyncedAction", "exportSyncedAction", "exportAllSyncedAction"}) {
        const QAction *action = testsupport::child<QAction>(page, name);
        ASSERT_TRUE(action) << name;
        EXPECT_FALSE(action->isEnabled()) << qPrintable(action->text());
    }
    EXPECT_FALSE(testsupport::child<QPushButton>(page->summary(), "fixButton")->isEnabled());
}

TEST_F(MaintenanceWindow, TheFileBrowserShowsTheMediaAreaAndAPicture)
{
    plugPhone();
    PRPhoneSystemViewController *page = delegate->GetSystemViewController();
    delegate->navigation()->ClickSystemLib();
    EXPECT_EQ(delegate->navigation()->visiblePage(), inWindow<QWidget>("systemlibView"));
    // The page loads the phone's file tree asynchronously; bLoadFinished is polled until it is
    // done.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->bLoadFinished(); }, kWaitMs));
    PRSystemLibTreeController *tree = page->GetLibTreeController();
    PRPathDirNode *camera = tree->folderAtPath(tree->systemRoot(), QStringLiteral("/DCIM/100APPLE"));
    ASSERT_NE(camera, nullptr);
    auto *outline = testsupport::child<QTreeView>(inWindow<QWidget>("systemlibView"), "theOutlineView");
    auto *table = testsupport::child<QTableView>(inWindow<QWidget>("systemlibView"), "theTableView");
    ASSERT_TRUE(outline && table);
    // Selecting the camera folder fills the table, which must list at least one file.
    outline->setCurrentIndex(tree->indexOfNode(camera));
    ASSERT_GT(table->model()->rowCount(), 0);
    // The spy exists before the row is selected; the preview's first argument must be non-empty.
    QSignalSpy previews(page, &PRPhoneSystemViewController::previewShown);
    table->selectRow(0);
    ASSERT_TRUE(previews.wait(kWaitMs));
    EXPECT_FALSE(previews.first().first().toString().isEmpty());
    screenshot(delegate->mainWindow(), QStringLiteral("file-browser"));
}

TEST_F(MaintenanceWindow, TheFileBrowserOutlinesEveryFolderWithItsImageAndHidesNoCopy)
{
    const amd::DeviceHandle phone = plugPhone();
    // The simulated phone's files live in the backend's work folder for this handle, under media.
    const QString media = backend->workFolder(phone) + QStringLiteral("/media");
    PRPhoneSystemViewController *page = delegate->GetSystemViewController();
    delegate->navigation()->ClickSystemLib();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->bLoadFinished(); }, kWaitMs));
    PRSystemLibTreeController *tree = page->GetLibTreeController();
    const auto folder = [&](const QString &path) { return tree->folderAtPath(tree->systemRoot(), path); };
    auto *outline = testsupport::child<QTreeView>(inWindow<QWidget>("systemlibView"), "theOutlineView");
    auto *menu = testsupport::child<QMenu>(inWindow<QWidget>("systemlibView"), "rightDownMenu");
    ASSERT_TRUE(outline && menu);

    // Folders the phone keeps empty are in the outline, with the folder image.
    for (const QString &path : {QStringLiteral("/Books"), QStringLiteral("/Podcasts"), QStringLiteral("/DCIM/.MISC"),
                                QStringLiteral("/DCIM/100APPLE")}) {
        PRPathDirNode *node = folder(path);
        ASSERT_NE(node, nullptr) << qPrintable(path);
        const QModelIndex index = tree->indexOfNode(node);
        ASSERT_TRUE(index.isValid()) << qPrintable(path);
        // The shown name is the last path section without leading dots, so "/DCIM/.MISC" shows as
        // "MISC".
        EXPECT_EQ(index.data().toString(), path.section(QLatin1Char('/'), -1).remove(QRegularExpression(QStringLiteral("^\\.+"))));
        EXPECT_FALSE(index.data(Qt::DecorationRole).value<QIcon>().pixmap(16, 16).isNull()) << qPrintable(path);
    }
    // DCIM is expanded and 101APPLE selected only for the screenshot.
    outline->expand(tree->indexOfNode(folder(QStringLiteral("/DCIM"))));
    outline->setCurrentIndex(tree->indexOfNode(folder(QStringLiteral("/DCIM/101APPLE"))));
    QCoreApplication::processEvents();
    screenshot(delegate->mainWindow(), QStringLiteral("file-browser-folders"));

    // A file added to an empty folder lands in it.
    QTemporaryDir local;
    const QString book = local.filePath(QStringLiteral("Novel.epub"));
    {
        QFile file(book);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("a novel");
    }
    // The file chooser is replaced, so adding a file opens no dialog and picks the written book.
    page->setChooseFile([&] { return book; });
    QSignalSpy ended(page, &PRPhoneSystemViewController::actionEnded);
    outline->setCurrentIndex(tree->indexOfNode(folder(QStringLiteral("/Books"))));
    testsupport::child<QAction>(menu, "addFilesToSystem")->trigger();
    ASSERT_TRUE(ended.wait(kWaitMs));
    // actionEnded carries success first and a message second, printed on failure.
    EXPECT_TRUE(ended.last().at(0).toBool()) << qPrintable(ended.last().at(1).toString());
    // The added file must land in the phone's media/Books with the same bytes.
    QFile added(media + QStringLiteral("/Books/Novel.epub"));
    ASSERT_TRUE(added.open(QIODevice::ReadOnly));
    EXPECT_EQ(added.readAll(), QByteArray("a novel"));

    // "..IMG_0007.JPG" is listed and copied without its dots: never as the
    // hidden ".IMG_0007.JPG".
    outline->setCurrentIndex(tree->indexOfNode(folder(QStringLiteral("/DCIM/101APPLE"))));
    auto *table = testsupport::child<QTableView>(inWindow<QWidget>("systemlibView"), "theTableView");
    QAbstractItemModel *rows = table->model();
    int dotted = -1;
    // Searches for the row named IMG_0007.JPG, the listed name of "..IMG_0007.JPG"; the last
    // matching row is kept.
    for (int row = 0; row < rows->rowCount(); ++row) {
        if (rows->index(row, PRPathFileTableModel::NameColumn).data().toString() == QStringLiteral("IMG_0007.JPG"))
            dotted = row;
    }
    ASSERT_GE(dotted, 0);
    table->selectRow(dotted);
    QTemporaryDir out;
    // The export chooser is replaced to return the temporary folder, and the spy is cleared to
    // wait for this export only.
    page->setChooseExportPath([&](const QString &) { return out.path(); });
    ended.clear();
    testsupport::child<QAction>(menu, "ExportTheFileToMac")->trigger();
    ASSERT_TRUE(ended.wait(kWaitMs));
    EXPECT_TRUE(ended.last().at(0).toBool()) << qPrintable(ended.last().at(1).toString());
    // The copy is saved under the name without dots and must hold the original's bytes.
    QFile copied(out.filePath(QStringLiteral("IMG_0007.JPG")));
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    QFile original(media + QStringLiteral("/DCIM/101APPLE/..IMG_0007.JPG"));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), original.readAll());
}

TEST_F(MaintenanceWindow, AMovieOfThePhoneThatCannotPlaySaysSoInThePreview)
{
    plugPhone();
    PRPhoneSystemViewController *page = delegate->GetSystemViewController();
    delegate->navigation()->ClickSystemLib();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->bLoadFinished(); }, kWaitMs));
    PRSystemLibTreeController *tree = page->GetLibTreeController();
    auto *table = testsupport::child<QTableView>(inWindow<QWidget>("systemlibView"), "theTableView");
    auto *movieView = testsupport::child<PRMoviePreview>(inWindow<QWidget>("systemlibView"), "showMovView");
    ASSERT_TRUE(table && movieView);
    // The camera folder's movies have no index ("moov" box): they cannot play.
    testsupport::child<QTreeView>(inWindow<QWidget>("systemlibView"), "theOutlineView")
        ->setCurrentIndex(tree->indexOfNode(tree->folderAtPath(tree->systemRoot(), QStringLiteral("/DCIM/100APPLE"))));
    QAbstractItemModel *rows = table->model();
    int movie = -1;
    // Stops at the first row whose name ends in ".MOV".
    for (int row = 0; row < rows->rowCount() && movie < 0; ++row) {
        if (rows->index(row, PRPathFileTableModel::NameColumn).data().toString().endsWith(QStringLiteral(".MOV")))
            movie = row;
    }
    ASSERT_GE(movie, 0);
    // The spy exists before the row is selected, so a failure reported during selection is caught.
    QSignalSpy failed(movieView, &PRMoviePreview::failed);
    table->selectRow(movie);
    ASSERT_TRUE(failed.wait(kWaitMs));
    auto *message = movieView->findChild<QLabel *>(QStringLiteral("movieMessage"));
    auto *play = movieView->findChild<QPushButton *>(QStringLiteral("moviePlayButton"));
    ASSERT_TRUE(message && play);
    EXPECT_TRUE(movieView->isVisible());
    EXPECT_TRUE(message->isVisible());
    // The preview stays visible with the message shown, the play button disabled and nothing
    // playing.
    EXPECT_EQ(message->text(), QStringLiteral("This movie cannot be played."));
    EXPECT_FALSE(play->isEnabled());
    EXPECT_FALSE(movieView->isPlaying());
    screenshot(delegate->mainWindow(), QStringLiteral("file-browser-movie-cannot-play"));
}

TEST_F(MaintenanceWindow, TheICloudListIsReadAtEachOpeningAndACopyNamesWhatItSavedUnderAnotherName)
{
    const QString icloud = m_home.filePath(QStringLiteral("Library/Mobile Documents"));
    const QString documents = m_home.filePath(QStringLiteral("Documents"));
    // Creates the parent folders and succeeds only if every byte was written.
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    // Three notes in one container, two of whose names also exist in Documents with the user's own
    // text.
    ASSERT_TRUE(write(icloud + QStringLiteral("/iCloud~com~example~Notes/one.txt"), "one from iCloud"));
    ASSERT_TRUE(write(icloud + QStringLiteral("/iCloud~com~example~Notes/two.txt"), "two from iCloud"));
    ASSERT_TRUE(write(icloud + QStringLiteral("/iCloud~com~example~Notes/three.txt"), "three"));
    ASSERT_TRUE(write(documents + QStringLiteral("/one.txt"), "the user's own one"));
    ASSERT_TRUE(write(documents + QStringLiteral("/two.txt"), "the user's own two"));

    auto *pane = testsupport::child<PRiCloudPane>(inWindow<QWidget>("ClearnView"), "iCloudPane");
    ASSERT_NE(pane, nullptr);
    // The pane is found before its page opens, so the spy catches the scan the click starts.
    QSignalSpy scanned(pane, &PRiCloudPane::scanFinished);
    inWindow<QPushButton>("cleanBtn")->click();
    ASSERT_TRUE(scanned.wait(kWaitMs));
    EXPECT_EQ(testsupport::child<PRiCloudDirController>(pane, "icloudDirController")->rowCount(), 1);

    // A folder made while the application runs is there the next time the
    // page opens.
    ASSERT_TRUE(write(icloud + QStringLiteral("/iCloud~com~example~Later/later.txt"), "later"));
    delegate->showMainView();
    inWindow<QPushButton>("cleanBtn")->click();
    EXPECT_TRUE(pane->isScanning());
    // Polls until the second scanFinished has arrived, then two containers are listed.
    QTRY_COMPARE_WITH_TIMEOUT(scanned.count(), 2, kWaitMs);
    EXPECT_EQ(testsupport::child<PRiCloudDirController>(pane, "icloudDirController")->rowCount(), 2);

    // Finds the container row whose first column reads "Notes".
    int notes = -1;
    const QAbstractItemModel *containers = testsupport::child<QTableView>(pane, "icloudDirTableView")->model();
    for (int row = 0; row < containers->rowCount(); ++row) {
        if (containers->index(row, 0).data().toString() == QStringLiteral("Notes"))
            notes = row;
    }
    ASSERT_GE(notes, 0);
    testsupport::child<QTableView>(pane, "icloudDirTableView")->selectRow(notes);
    pane->SelectAlliCloudFileAction();
    QSignalSpy copied(pane, &PRiCloudPane::copyFinished);
    testsupport::child<QPushButton>(pane, "copyButton")->click();
    ASSERT_TRUE(copied.wait(kWaitMs));
    const QString told = testsupport::child<QLabel>(pane, "statusLabel")->text();
    // Three files copied; each renamed file gets its own line, as one.txt saved as "one 2.txt".
    EXPECT_TRUE(told.startsWith(QStringLiteral("3 file(s) copied to Documents."))) << qPrintable(told);
    for (const QString &line : {QStringLiteral("\u201cone.txt\u201d was saved as \u201cone 2.txt\u201d."),
                                QStringLiteral("\u201ctwo.txt\u201d was saved as \u201ctwo 2.txt\u201d.")})
        EXPECT_TRUE(told.split(QLatin1Char('\n')).contains(line)) << qPrintable(told);
    EXPECT_FALSE(told.contains(QStringLiteral("three"))) << "a file saved under its own name is not listed";
    QFile one(documents + QStringLiteral("/one.txt"));
    ASSERT_TRUE(one.open(QIODevice::ReadOnly));
    // The user's existing file is left with its own text.
    EXPECT_EQ(one.readAll(), QByteArray("the user's own one"));
    QCoreApplication::processEvents(); // the label's new height laid out
    screenshot(delegate->mainWindow(), QStringLiteral("cleaner-icloud-copied"));
}

// The media framework's own leftovers (FFmpeg's option dictionaries, the
// sound server client's few bytes) are not ours to mend.
extern "C" const char *__lsan_default_suppressions()
{
    // One "leak:" pattern per line; LeakSanitizer skips any leak whose stack has a frame matching
    // a pattern.
    return "leak:libavutil.so\nleak:libavcodec.so\nleak:libavformat.so\nleak:libglib-2.0.so\nleak:libpulse.so\n"
           "leak:_dlerror_run\nleak:_dl_exception_create\n";
}

int main(int argc, char **argv)
{
    // QApplication reads QT_QPA_PLATFORM when it is constructed, so the offscreen platform is set
    // before it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Keeps the application alive when the main window closes, since each test destroys its
    // window.
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
