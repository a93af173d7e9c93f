// The real window on libimobiledevice, with the stand-in iPhone behind a
// private usbmuxd socket: a phone that waits for Trust is announced on the
// home page with what to do, then arrives on the status page once the user
// taps Trust, without being plugged in again and with one pair record.

#include "tests/support/eventwait.h"
#include "app/veldruneappdelegate.h"
#include "platform/textformat.h"
#include "device/amd/devicemanager.h"
#include "device/devicebackend.h"
#include "device/imobiledevice/imobiledevicebackend.h"
#include "device/jobs/devicejob.h"
#include "devicestatus/prcolorprogressview.h"
#include "device/status/prdeviceboard.h"
#include "devicestatus/prdevicestatuspage.h"
#include "platform/notificationcenter.h"
#include "platform/paths.h"
#include "platform/propertylist.h"
#include "tools/devicegen/devicescenario.h"
#include "tools/standin/standinphone.h"
#include "transfer/page/prtansferviewcontroller.h"
#include "transfer/page/prtransfermediapane.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "tests/support/windowtesting.h"

namespace {

constexpr int kWaitMs = testsupport::kEventWaitMs;

class RealPhoneWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(devicegen::writeScenario({m_dir.filePath(QStringLiteral("phone")), 1}, nullptr, &error))
            << qPrintable(error);
        const QString socket = m_dir.filePath(QStringLiteral("usbmuxd.sock"));
        ASSERT_TRUE(m_standIn.start(socket, m_dir.filePath(QStringLiteral("records"))));
        qputenv("USBMUXD_SOCKET_ADDRESS", "UNIX:" + socket.toUtf8());
        m_previous = amd::setDeviceBackend(std::make_shared<amd::ImobiledeviceBackend>());
        DeviceManager::instance().setPairingRetryInterval(std::chrono::milliseconds(200));
        // The stand-in's usbmuxd pairs only phones plugged with daemonPairs;
        // for the others the window pairs at once.
        DeviceManager::instance().setDaemonPairingWait(std::chrono::milliseconds(0));
        Paths::setHomeFolder(m_home.path());
        PRDeviceBoard::setStartDelayMs(0);
        delegate = std::make_unique<VeldruneAppDelegate>(NotificationCenter::defaultCenter());
        delegate->mainWindow()->resize(1142, 700);
        delegate->mainWindow()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(delegate->mainWindow()));
    }

    void TearDown() override
    {
        delegate.reset();
        // The window's device jobs (the board's figures among them) end
        // before the phone and the backend they use go.
        EXPECT_TRUE(devjobs::JobRegistry::instance().waitForIdle(std::chrono::milliseconds(kWaitMs)));
        m_standIn.stop();
        amd::setDeviceBackend(m_previous);
        DeviceManager::instance().setPairingRetryInterval(DeviceManager::kDefaultPairingRetry);
        DeviceManager::instance().setDaemonPairingWait(DeviceManager::kDefaultDaemonPairingWait);
        qunsetenv("USBMUXD_SOCKET_ADDRESS");
        Paths::setHomeFolder(QString());
    }

    QString scenario() const { return m_dir.filePath(QStringLiteral("phone")); }
    // A second phone of its own identity, named "Second iPhone".
    QString otherScenario() const
    {
        const QString other = m_dir.filePath(QStringLiteral("other"));
        if (QFileInfo::exists(other))
            return other;
        QString error;
        EXPECT_TRUE(devicegen::writeScenario({other, 1}, nullptr, &error)) << qPrintable(error);
        QVariantMap device =
            PropertyList::readDictionary(other + QStringLiteral("/device.plist")).value_or(QVariantMap());
        QVariantMap values = device.value(QStringLiteral("Values")).toMap();
        QVariantMap root = values.value(QString()).toMap();
        root.insert(QStringLiteral("UniqueDeviceID"), QStringLiteral("00008020-0000BEEF0000CAFE"));
        root.insert(QStringLiteral("DeviceName"), QStringLiteral("Second iPhone"));
        values.insert(QString(), root);
        device.insert(QStringLiteral("Values"), values);
        EXPECT_TRUE(
            PropertyList::writeFile(other + QStringLiteral("/device.plist"), device, PropertyList::Format::Xml));
        return other;
    }

    QTemporaryDir m_dir;
    QTemporaryDir m_home;
    standin::StandIn m_standIn;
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

TEST_F(RealPhoneWindow, APhoneWaitingForTrustIsAskedForThenArrivesAfterTheTap)
{
    standin::PhoneOptions options;
    options.trustDelayMs = -1; // only the test's tap trusts
    options.daemonPairs = true; // as usbmuxd does: the window leaves pairing to it
    DeviceManager::instance().setDaemonPairingWait(DeviceManager::kDefaultDaemonPairingWait);
    const quint32 phone = m_standIn.plug(scenario(), options);
    ASSERT_NE(phone, 0u);

    ASSERT_TRUE(QTest::qWaitFor([&] { return inWindow<QLabel>("notelab")->text().startsWith(QStringLiteral("Tap Trust")); },
                                kWaitMs))
        << qPrintable(inWindow<QLabel>("notelab")->text());
    EXPECT_FALSE(delegate->getDeviceConnected());
    EXPECT_TRUE(m_standIn.isDialogShowing(phone));
    testsupport::screenshot(delegate->mainWindow(), QStringLiteral("real-phone-trust"));

    ASSERT_TRUE(m_standIn.tapTrust(phone));
    PRDeviceStatusPage *status = delegate->mainWindow()->findChild<PRDeviceStatusPage *>();
    auto *name = testsupport::child<QLabel>(status, "iDeviceNamelab");
    ASSERT_TRUE(name);
    ASSERT_TRUE(QTest::qWaitFor([&] { return name->text() == devicegen::kDeviceName; }, kWaitMs));
    EXPECT_EQ(testsupport::child<QLabel>(status, "iDeviceIDValuelab")->text(), devicegen::kUniqueDeviceId);
    // The question is gone; the note names the phone now connected.
    EXPECT_EQ(inWindow<QLabel>("notelab")->text(),
              QStringLiteral("\u201C%1\u201D is connected: choose a device page in the sidebar.").arg(devicegen::kDeviceName));
    EXPECT_EQ(m_standIn.trustedHosts(m_standIn.udid(phone)).size(), 1);
    EXPECT_EQ(m_standIn.stats(phone).dialogsShown, 1);
    EXPECT_EQ(m_standIn.pairRecordSaves(m_standIn.udid(phone)), 1); // usbmuxd's own
    QCoreApplication::processEvents(); // the page laid out for the picture
    testsupport::screenshot(delegate->mainWindow(), QStringLiteral("real-phone-status"));

    m_standIn.unplug(phone);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate->getDeviceConnected(); }, kWaitMs));
}

TEST_F(RealPhoneWindow, ALockedPhoneIsAskedToBeUnlockedAndADeniedOneToBePluggedAgain)
{
    standin::PhoneOptions locked;
    locked.locked = true;
    const quint32 phone = m_standIn.plug(scenario(), locked);
    ASSERT_NE(phone, 0u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return inWindow<QLabel>("notelab")->text().startsWith(QStringLiteral("Unlock")); },
                                kWaitMs))
        << qPrintable(inWindow<QLabel>("notelab")->text());
    m_standIn.unplug(phone);
    ASSERT_TRUE(QTest::qWaitFor([&] { return inWindow<QLabel>("notelab")->text().startsWith(QStringLiteral("Connect")); },
                                kWaitMs))
        << qPrintable(inWindow<QLabel>("notelab")->text());

    standin::PhoneOptions denied;
    denied.denied = true;
    const quint32 second = m_standIn.plug(scenario(), denied);
    ASSERT_TRUE(QTest::qWaitFor([&] { return inWindow<QLabel>("notelab")->text().contains(QStringLiteral("does not trust")); },
                                kWaitMs))
        << qPrintable(inWindow<QLabel>("notelab")->text());
    EXPECT_FALSE(delegate->getDeviceConnected());
    m_standIn.unplug(second);
}

TEST_F(RealPhoneWindow, TheStatusPageShowsTheFiveStorageSegmentsOfAPhoneWithoutAMediaHost)
{
    standin::PhoneOptions options;
    options.alreadyPaired = true;
    const quint32 phone = m_standIn.plug(scenario(), options);
    ASSERT_NE(phone, 0u);
    PRDeviceStatusPage *status = delegate->mainWindow()->findChild<PRDeviceStatusPage *>();
    auto *bar = testsupport::child<PRColorProgressView>(status, "iDeviceColorView");
    ASSERT_TRUE(bar);
    // Made from the phone's files and apps by a device job, then taken by
    // the board's timer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->showsMore(); }, kWaitMs));
    EXPECT_EQ(bar->pieces(1000, 24).size(), 5);
    for (const char *segment : {"musicSizelab", "photoSizelab", "movieSizelab", "appSizelab", "otherSizelab"}) {
        const QLabel *label = testsupport::child<QLabel>(status, segment);
        ASSERT_TRUE(label) << segment;
        EXPECT_TRUE(label->isVisibleTo(delegate->mainWindow())) << qPrintable(label->text());
        EXPECT_FALSE(label->text().endsWith(TextFormat::sizeText(0))) << qPrintable(label->text());
    }
    // What is free for the user's data (AmountDataAvailable), not the
    // larger TotalDataAvailable of an iOS 17 phone.
    EXPECT_EQ(testsupport::child<QLabel>(status, "freeSpacelab")->text(), TextFormat::sizeText(30700000000ull) + QStringLiteral(" free"));
    QCoreApplication::processEvents(); // the page laid out for the picture
    testsupport::screenshot(delegate->mainWindow(), QStringLiteral("status-board-real"));

    m_standIn.unplug(phone);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate->getDeviceConnected(); }, kWaitMs));
}

// Two phones over the real backend: the one shown leaves, the other still
// plugged in is shown.
TEST_F(RealPhoneWindow, ThePhoneStillPluggedInIsShownWhenTheShownOneLeaves)
{
    const QString other = otherScenario();
    standin::PhoneOptions options;
    options.alreadyPaired = true;
    const quint32 first = m_standIn.plug(scenario(), options);
    ASSERT_NE(first, 0u);
    const QLabel *name = testsupport::child<QLabel>(delegate->mainWindow()->findChild<PRDeviceStatusPage *>(), "iDeviceNamelab");
    ASSERT_TRUE(name);
    ASSERT_TRUE(QTest::qWaitFor([&] { return name->text() == devicegen::kDeviceName; }, kWaitMs));
    const int firstId = delegate->theDevice();
    const quint32 second = m_standIn.plug(other, options);
    ASSERT_NE(second, 0u) << qPrintable(m_standIn.errorString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return name->text() == QStringLiteral("Second iPhone"); },
                                kWaitMs));
    m_standIn.unplug(second);
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->theDevice() == firstId; }, kWaitMs));
    EXPECT_EQ(name->text(), devicegen::kDeviceName);
    EXPECT_TRUE(delegate->getDeviceConnected());
    EXPECT_EQ(delegate->navigation()->visiblePage(), inWindow<QWidget>("StatuView"));
    m_standIn.unplug(first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate->getDeviceConnected(); }, kWaitMs));
}

// A job of a phone that is no longer shown names its phone in its notice.
TEST_F(RealPhoneWindow, AJobsNoticeNamesItsPhoneWhenAnotherIsShown)
{
    QTemporaryDir out;
    standin::PhoneOptions options;
    options.alreadyPaired = true;
    // The library's read fits; the export holds within the long track until
    // the phone is unplugged.
    options.serviceOptions.insert(QStringLiteral("StallAfterBytes"), 1 << 20);
    const quint32 first = m_standIn.plug(scenario(), options);
    ASSERT_NE(first, 0u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->getDeviceConnected(); }, kWaitMs));
    PRTansferViewController *page = delegate->GetTansferViewController();
    delegate->navigation()->ClickMusic();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->isLoadFinished(PRTansferViewController::Load::Music); }, kWaitMs));
    testsupport::child<PRTransferMediaPane>(page, "musicPane")->exportToFolder(out.path(), false);
    const int shownFirst = delegate->theDevice();
    options.serviceOptions.clear();
    const quint32 second = m_standIn.plug(otherScenario(), options);
    ASSERT_NE(second, 0u) << qPrintable(m_standIn.errorString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->theDevice() != shownFirst; }, kWaitMs));
    m_standIn.unplug(first);
    QMessageBox *told = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (told = delegate->mainWindow()->findChild<QMessageBox *>()) != nullptr; },
                                kWaitMs));
    EXPECT_EQ(told->windowTitle(), QStringLiteral("Not Everything Was Exported"));
    EXPECT_TRUE(told->text().startsWith(QStringLiteral("On \u201C%1\u201D: ").arg(devicegen::kDeviceName)))
        << qPrintable(told->text());
    testsupport::screenshot(told, QStringLiteral("cut-export-notice"));
    told->close();
    m_standIn.unplug(second);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate->getDeviceConnected(); }, kWaitMs));
}

// The media framework's leftovers (FFmpeg, glib, the sound server client, the
// loader's error strings), and libusbmuxd's: it ends its event thread by
// cancelling it and loses the buffer of a message it was receiving. Some
// runs also end with OpenSSL objects of libimobiledevice's in-process
// sessions unfreed (the stacks end in libcrypto; the stand-in's own use of
// it is checked, unsuppressed, by the stand-in's tests).
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libavutil.so\nleak:libavcodec.so\nleak:libavformat.so\nleak:libglib-2.0.so\nleak:libpulse.so\n"
           "leak:_dlerror_run\nleak:_dl_exception_create\nleak:libusbmuxd-2.0.so\nleak:libcrypto.so\n";
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
