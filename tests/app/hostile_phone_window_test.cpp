// The real window over a phone whose names are markup: a photo named
// `<img src="&#47;...">.JPG`, an app whose display name is `<img src="/...">`
// and a device name of four thousand characters. Every view that shows them
// must show the text itself (Qt would load what a markup name points at), and
// the window keeps its size.

#include "tests/support/eventwait.h"
#include "app/veldruneappdelegate.h"
#include "device/devicebackend.h"
#include "device/simulated/simulatedbackend.h"
#include "device/status/prdeviceboard.h"
#include "devicestatus/prdevicestatuspage.h"
#include "maintenance/system/prphonesystemviewcontroller.h"
#include "pathtree/prapptreecontroller.h"
#include "pathtree/prsystemlibtreecontroller.h"
#include "platform/notificationcenter.h"
#include "platform/paths.h"
#include "platform/propertylist.h"
#include "tools/devicegen/devicescenario.h"
#include "transfer/page/prtansferviewcontroller.h"
#include "transfer/page/prtransferapppane.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include "tests/support/plaintextwalk.h"
#include "tests/support/lsanmedia.h"
#include "tests/support/windowtesting.h"

namespace {

// Builds a demo phone scenario in a temporary folder and rewrites it so that the device name, one
// app's display name and a copy of one photo carry markup-looking text. The fixture points Paths
// at a temporary home, installs a SimulatedBackend as the device backend and opens the real main
// window at 1142x700. TearDown destroys the window before it restores the previous backend and
// clears the home. The single test plugs the phone, checks the status page's name label and the
// window width, then visits the apps pane, the photos pane and the file-system page, raising the
// minimum count of shown places at each step.
constexpr int kWaitMs = testsupport::kEventWaitMs;
// The text common to both markup names; walkShownText looks for it to find every place of the
// window that mentions one of them.
const QString kMarker = QStringLiteral("ostra-zero");
// Starts with a literal `<img src="/`, so a view that renders its text as rich text would read it
// as an image tag.
const QString kAppName = QStringLiteral("<img src=\"/nonexistent/ostra-zero\">");
// A file name cannot hold '/', so the slashes are spelled as `&#47;` entities, which markup would
// still turn into a path.
const QString kFileName = QStringLiteral("<img src=\"&#47;nonexistent&#47;ostra-zero\">.JPG");
// The scenario app whose display name is replaced and whose Documents folder receives the photo
// copy; that folder must already exist under containers/ or the copy fails.
const QString kApp = QStringLiteral("com.ostra.demo.notebook");

QString deviceName()
{
    // Pads the app name with 'x' up to 4000 characters: kAppName is 35 characters long, so 3965
    // 'x' follow it and the name still begins with the tag.
    return kAppName + QString(4000 - kAppName.size(), QLatin1Char('x'));
}

// The demo phone with the hostile names written into its folder.
bool writeHostilePhone(const QString &folder, QString *error)
{
    // Only this step fills *error; every later failure returns false with the error text left as
    // it was.
    if (!devicegen::writeScenario({folder, 1}, nullptr, error))
        return false;
    // An unreadable device.plist gives an empty map, and the rewrite then writes a plist that
    // holds only the new name.
    QVariantMap device = PropertyList::readDictionary(folder + QStringLiteral("/device.plist")).value_or(QVariantMap());
    QVariantMap values = device.value(QStringLiteral("Values")).toMap();
    // The identity values sit under the QString() key of "Values"; each nested QVariantMap is a
    // copy, so it is changed and then stored back level by level.
    QVariantMap identity = values.value(QString()).toMap();
    identity[QStringLiteral("DeviceName")] = deviceName();
    values[QString()] = identity;
    device[QStringLiteral("Values")] = values;
    QVariantMap apps = PropertyList::readDictionary(folder + QStringLiteral("/apps.plist")).value_or(QVariantMap());
    QVariantMap app = apps.value(kApp).toMap();
    app[QStringLiteral("CFBundleDisplayName")] = kAppName;
    apps[kApp] = app;
    // Searches media/DCIM and its subfolders for the first .JPG; without one there is nothing to
    // copy, so the function fails.
    QDirIterator photos(folder + QStringLiteral("/media/DCIM"), {QStringLiteral("*.JPG")}, QDir::Files,
                        QDirIterator::Subdirectories);
    if (!photos.hasNext())
        return false;
    const QString photo = photos.next();
    // Writes device.plist as XML and apps.plist as binary, then copies the found photo under
    // kFileName twice: beside itself and into the app's Documents. The && chain stops at the first
    // failure, and QFile::copy refuses an existing target, so the folder must be freshly written.
    return PropertyList::writeFile(folder + QStringLiteral("/device.plist"), device, PropertyList::Format::Xml)
           && PropertyList::writeFile(folder + QStringLiteral("/apps.plist"), apps, PropertyList::Format::Binary)
           && QFile::copy(photo, QFileInfo(photo).path() + QLatin1Char('/') + kFileName)
           && QFile::copy(photo, folder + QStringLiteral("/containers/") + kApp + QStringLiteral("/Documents/")
                                     + kFileName);
}

class HostilePhoneWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        // The phone folder is complete before the window exists, so the first plug in the test
        // sees every markup name.
        ASSERT_TRUE(writeHostilePhone(m_scenario.filePath(QStringLiteral("phone")), &error)) << qPrintable(error);
        Paths::setHomeFolder(m_home.path());
        // No start delay, so the device board starts as soon as the phone is plugged and the
        // test's waits stay within kWaitMs.
        PRDeviceBoard::setStartDelayMs(0);
        backend = std::make_shared<amd::SimulatedBackend>();
        // setDeviceBackend returns the backend it replaces; TearDown puts it back.
        m_previous = amd::setDeviceBackend(backend);
        delegate = std::make_unique<VeldruneAppDelegate>(NotificationCenter::defaultCenter());
        // A known starting width, so the width checks in the test measure growth against 1142 and
        // the screenshots keep one size.
        delegate->mainWindow()->resize(1142, 700);
        delegate->mainWindow()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(delegate->mainWindow()));
    }

    void TearDown() override
    {
        // The window is destroyed while the simulated backend is still installed; only then is the
        // previous backend restored and the home cleared.
        delegate.reset();
        amd::setDeviceBackend(m_previous);
        backend.reset();
        Paths::setHomeFolder(QString());
    }

    // Every place of the window that mentions a hostile name reads as the
    // name: its tag shows instead of being taken for markup.
    void expectShownAsWritten(int atLeast)
    {
        // Passes the marker and the opening of the tag; shown.places counts the places that
        // mention the marker and shown.wrong names each place that fails, printed one per line.
        const testsupport::ShownPlaces shown =
            testsupport::walkShownText(delegate->mainWindow(), kMarker, QStringLiteral("<img src=\""));
        // A lower bound on places keeps the check from passing merely because a view shows nothing
        // at all.
        EXPECT_GE(shown.places, atLeast);
        EXPECT_TRUE(shown.wrong.isEmpty()) << qPrintable(shown.wrong.join(QLatin1Char('\n')));
    }

    QTemporaryDir m_scenario;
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
};

} // namespace

TEST_F(HostilePhoneWindow, MarkupNamesReadAsTextAndALongNameKeepsTheWindowsSize)
{
    // plug returns 0 when the scenario cannot be plugged, with the reason in errorString.
    const amd::DeviceHandle phone = backend->plug(m_scenario.filePath(QStringLiteral("phone")));
    ASSERT_NE(phone, 0u) << qPrintable(backend->errorString());
    // The name label is looked up by object name inside the status page, not anywhere in the
    // window.
    const QLabel *name = testsupport::child<QLabel>(delegate->mainWindow()->findChild<PRDeviceStatusPage *>(), "iDeviceNamelab");
    ASSERT_TRUE(name);
    // Waits until the label has text, then one processEvents pass lets pending layout settle
    // before sizes are read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !name->text().isEmpty(); }, kWaitMs));
    QCoreApplication::processEvents();
    // The label shows at most 64 characters of the 4000-character name, while its tool tip, read
    // as shown text, must start with the name's first 1000 characters.
    EXPECT_LE(name->text().size(), 64);
    EXPECT_TRUE(testsupport::shownText(name->toolTip()).startsWith(deviceName().left(1000)));
    // The window was resized to 1142 wide; staying under 1600 means the long name neither widened
    // the window nor asks for a label that wide.
    EXPECT_LT(delegate->mainWindow()->width(), 1600);
    EXPECT_LT(name->minimumSizeHint().width(), 1600);
    testsupport::screenshot(delegate->mainWindow(), QStringLiteral("hostile-phone-status"));

    // The apps pane: the list, and the app's documents in the file table.
    PRTansferViewController *transfer = delegate->GetTansferViewController();
    delegate->navigation()->ClickApp();
    ASSERT_TRUE(QTest::qWaitFor([&] { return transfer->isLoadFinished(PRTansferViewController::Load::App); }, kWaitMs));
    PRTransferAppPane *apps = testsupport::child<PRTransferAppPane>(transfer, "appPane");
    // The spy exists before expandApp, so a walkEnded emitted during the call is still recorded;
    // the assertion accepts it or one arriving within kWaitMs.
    QSignalSpy walked(apps, &PRTransferAppPane::walkEnded);
    apps->expandApp(kApp);
    ASSERT_TRUE(!walked.isEmpty() || walked.wait(kWaitMs));
    PRAppTreeController *tree = testsupport::child<PRAppTreeController>(apps, "appTreeController");
    // folderAtPath returns null when the walk did not reach the app's Documents folder.
    PRPathDirNode *documents = tree->folderAtPath(tree->appRoot(kApp), QStringLiteral("/Documents"));
    ASSERT_NE(documents, nullptr);
    // Selecting Documents in the outline fills the file table with the copied photo's row.
    inWindow<QTreeView>("appOutlineView")->setCurrentIndex(tree->indexOfNode(documents));
    QCoreApplication::processEvents();
    expectShownAsWritten(4); // the name's label, the app, the document's folder and row

    // The photos pane.
    delegate->navigation()->ClickPhoto();
    // Waits until the photo load has finished before counting, so the grid holds the markup-named
    // photo.
    ASSERT_TRUE(QTest::qWaitFor([&] { return transfer->isLoadFinished(PRTansferViewController::Load::Photo); }, kWaitMs));
    expectShownAsWritten(5);

    // The file-system page, on the camera folder.
    PRPhoneSystemViewController *system = delegate->GetSystemViewController();
    delegate->navigation()->ClickSystemLib();
    ASSERT_TRUE(QTest::qWaitFor([&] { return system->bLoadFinished(); }, kWaitMs));
    PRSystemLibTreeController *lib = system->GetLibTreeController();
    // The markup-named copy was written beside the first photo found, which this folder must hold
    // for its row to be listed here.
    PRPathDirNode *camera = lib->folderAtPath(lib->systemRoot(), QStringLiteral("/DCIM/100APPLE"));
    ASSERT_NE(camera, nullptr);
    // The outline is nested inside systemlibView, so it is looked up within that page.
    testsupport::child<QTreeView>(inWindow<QWidget>("systemlibView"), "theOutlineView")->setCurrentIndex(lib->indexOfNode(camera));
    QCoreApplication::processEvents();
    expectShownAsWritten(7);
    testsupport::screenshot(delegate->mainWindow(), QStringLiteral("hostile-phone-files"));

    // Unplugs and waits for the disconnected state, so TearDown destroys a window with no phone.
    backend->unplug(phone);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate->getDeviceConnected(); }, kWaitMs));
}

int main(int argc, char **argv)
{
    // QApplication reads QT_QPA_PLATFORM when it is constructed, so the offscreen platform is set
    // before it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Keeps the application alive when the main window closes, since the window is destroyed at
    // the end of each test.
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
