// The backup page over libimobiledevice's own idevicebackup2 and the stand-in
// iPhone: a phone that waits for its passcode, one whose user never types it,
// and one that leaves in the middle of the backup.

#include "tests/device/shared/phonerig.h"

#include "backup/priosdevicecontroller.h"
#include "platform/unfinishedbackup.h"
#include "maintenance/backup/prbackupviewcontroller.h"
#include "platform/paths.h"
#include "platform/propertylist.h"
#include "tests/support/windowtesting.h"
#include "tools/devicegen/devicescenario.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Result = PRDeviceBackupJob::Result;
using State = PRBackUpViewController::State;

// Every wait in these tests, whether for a label, a signal or the job registry going idle, is
// bounded by this one timeout, so a hung backup fails the test instead of stalling it.
constexpr int kWaitMs = testsupport::kEventWaitMs;

// The page's widget of that object name, as a user's tools find it.
template<typename Widget>
Widget *widget(const PRBackUpViewController &page, const char *name)
{
    // The lookup goes through the page's view rather than the host widget, by the object name the
    // view gives the child.
    return testsupport::child<Widget>(page.view(), name);
}

class StandInBackupPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        // The home folder is set before the rig starts and before the page is built, so both use
        // the temporary home.
        Paths::setHomeFolder(m_home.path());
        ASSERT_TRUE(m_phones.start());
        // The page is built, placed in host and switched to its backup view; plug later gives it
        // the device to back up.
        page = std::make_unique<PRBackUpViewController>();
        page->showView(&host);
        page->ShowbackupView();
        // A fixed size for the host, which the optional screenshot in the first test captures.
        host.resize(800, 600);
    }
    void TearDown() override
    {
        // The page goes first, then the job registry must go idle within the bound, so no backup
        // job still runs when the phones stop and the home folder is cleared.
        page.reset();
        EXPECT_TRUE(devjobs::JobRegistry::instance().waitForIdle(std::chrono::milliseconds(kWaitMs)));
        m_phones.stop();
        Paths::setHomeFolder({});
    }

    // Plugs a phone that trusts this computer and shows it on the page.
    void plug(const QVariantMap &serviceOptions)
    {
        const rig::TrustedStandIns::Plugged plugged = m_phones.plug(m_home.path(), serviceOptions);
        ASSERT_NE(plugged.phone, 0u) << qPrintable(m_phones.standIn().errorString());
        ASSERT_GE(plugged.id, 0);
        phone = plugged.phone;
        deviceId = plugged.id;
        udid = plugged.udid;
        // The node carries only the UDID and a display name; that name is the one the finish label
        // quotes in the disconnect and encrypted tests.
        PRiDeviceNode node;
        node.udidNumber = udid;
        node.deviceName = QStringLiteral("Ada's iPhone");
        page->setCurrentIDevicenode(node, deviceId);
    }
    // A phone's backup is a folder named by its UDID directly under the backup root.
    QString folder() const { return Paths::backupRoot() + QLatin1Char('/') + udid; }
    QVariantMap status() const
    {
        // A missing or unreadable Status.plist reads as an empty map, so its keys then read false
        // or empty rather than failing.
        return PropertyList::readDictionary(folder() + QStringLiteral("/Status.plist")).value_or(QVariantMap());
    }
    // The count is checked first because the signal may already have fired, as when a timeout or
    // refusal ends the backup quickly; a plain wait would then time out.
    bool waitForEnd(QSignalSpy &ended) { return ended.count() > 0 || ended.wait(kWaitMs); }

    QTemporaryDir m_home;
    rig::TrustedStandIns m_phones;
    QWidget host;
    std::unique_ptr<PRBackUpViewController> page;
    quint32 phone = 0;
    int deviceId = -1;
    QString udid;
};

TEST_F(StandInBackupPage, ThePageAsksForThePasscodeThenListsAndUpdatesTheBackup)
{
    plug({{QStringLiteral("BackupPasscode"), true}});
    QSignalSpy ended(page.get(), &PRBackUpViewController::backupEnded);
    widget<QPushButton>(*page, "backupButton")->click();
    // The prompt label turning visible is the sign the phone is waiting, and the page must stay
    // Busy meanwhile.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !widget<QLabel>(*page, "backupPhoneLabel")->isHidden(); }, kWaitMs));
    EXPECT_EQ(widget<QLabel>(*page, "backupPhoneLabel")->text(),
              QStringLiteral("Enter the passcode on the iPhone to let the backup begin."));
    EXPECT_EQ(page->state(), State::Busy);
    // Setting OSTRA_BACKUP_PAGE_SHOT to a file path saves an image of the host while the prompt
    // shows; unset or empty, nothing is saved.
    if (const QByteArray shot = qgetenv("OSTRA_BACKUP_PAGE_SHOT"); !shot.isEmpty())
        host.grab().save(QString::fromLocal8Bit(shot));

    ASSERT_TRUE(m_phones.standIn().enterPasscode(phone));
    ASSERT_TRUE(waitForEnd(ended));
    EXPECT_EQ(page->lastReport().result, Result::Succeeded) << qPrintable(page->lastReport().outputTail);
    // The prompt's going took the words away before the backup ended.
    EXPECT_TRUE(widget<QLabel>(*page, "backupPhoneLabel")->isHidden());
    // A succeeded backup leaves no unfinished mark, and its folder grants no read permission to
    // group or others.
    EXPECT_FALSE(UnfinishedBackup::isMarked(folder()));
    EXPECT_EQ(QFileInfo(folder()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    EXPECT_TRUE(status().value(QStringLiteral("IsFullBackup")).toBool());
    // A fresh controller reading the backup root finds exactly one backup, whose path, once links
    // are resolved, is this phone's folder.
    PRIOSDeviceController list;
    list.showIphoneDisk(Paths::backupRoot());
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_EQ(QFileInfo(list.nodeAt(0)->backUpFilePath()).canonicalFilePath(), QFileInfo(folder()).canonicalFilePath());

    // The second backup brings the first up to date.
    ended.clear();
    // The backup view is shown again before the second click.
    page->ShowbackupView();
    widget<QPushButton>(*page, "backupButton")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !widget<QLabel>(*page, "backupPhoneLabel")->isHidden(); }, kWaitMs));
    ASSERT_TRUE(m_phones.standIn().enterPasscode(phone));
    ASSERT_TRUE(waitForEnd(ended));
    EXPECT_EQ(page->lastReport().result, Result::Succeeded) << qPrintable(page->lastReport().outputTail);
    // The second run over the same folder reads as finished but not full, which is how the update
    // is told apart from the first, full backup.
    EXPECT_EQ(status().value(QStringLiteral("SnapshotState")).toString(), QStringLiteral("finished"));
    EXPECT_FALSE(status().value(QStringLiteral("IsFullBackup")).toBool());
}

TEST_F(StandInBackupPage, APasscodeNotTypedInTimeIsToldInWords)
{
    plug({{QStringLiteral("BackupPasscode"), true}, {QStringLiteral("BackupPasscodeTimeoutMs"), 1500}});
    QSignalSpy ended(page.get(), &PRBackUpViewController::backupEnded);
    widget<QPushButton>(*page, "backupButton")->click();
    ASSERT_TRUE(waitForEnd(ended));
    EXPECT_EQ(page->lastReport().result, Result::Failed);
    EXPECT_EQ(widget<QLabel>(*page, "backupReasonLabel")->text(),
              QStringLiteral("The iPhone was locked: the passcode was not entered in time."));
    // Beside the worded reason, the raw tool output must still carry the error code it printed.
    EXPECT_TRUE(
        widget<QPlainTextEdit>(*page, "backupOutputView")->toPlainText().contains(QStringLiteral("ErrorCode 208")))
        << qPrintable(widget<QPlainTextEdit>(*page, "backupOutputView")->toPlainText());
}

TEST_F(StandInBackupPage, AComputerShortOfSpaceIsToldBeforeAFileAndKeepsTheLastBackup)
{
    // The backup the last run finished.
    plug({{QStringLiteral("BackupFreeSpace"), qint64(1) << 60}});
    // The phone asks for 2 to the 60th bytes of free space, far beyond any disk. A finished
    // Status.plist written beforehand makes the folder look like a complete earlier backup.
    ASSERT_TRUE(QDir().mkpath(folder()));
    const QVariantMap status{{QStringLiteral("SnapshotState"), QStringLiteral("finished")}};
    ASSERT_TRUE(PropertyList::writeFile(folder() + QStringLiteral("/Status.plist"), status, PropertyList::Format::Xml));

    QSignalSpy ended(page.get(), &PRBackUpViewController::backupEnded);
    widget<QPushButton>(*page, "backupButton")->click();
    ASSERT_TRUE(waitForEnd(ended));
    EXPECT_EQ(page->lastReport().result, Result::Failed);
    EXPECT_EQ(widget<QLabel>(*page, "backupReasonLabel")->text(),
              QStringLiteral("This computer does not have enough free space for the backup."));
    // The phone sent nothing: the finished backup still reads as whole.
    EXPECT_FALSE(UnfinishedBackup::isMarked(folder()));
}

TEST_F(StandInBackupPage, APhoneThatLeavesMidBackupEndsItAtOnce)
{
    plug({{QStringLiteral("BackupLeaveAfterFiles"), 5}});
    QSignalSpy ended(page.get(), &PRBackUpViewController::backupEnded);
    widget<QPushButton>(*page, "backupButton")->click();
    // The rig's removal event confirms the device manager saw the phone go before the page is
    // checked.
    ASSERT_TRUE(m_phones.events().waitForRemoval(deviceId));
    // The window is not told here: the device manager's removal alone ends it.
    ASSERT_TRUE(waitForEnd(ended));
    // DeviceLeft is its own result, distinct from Failed, and the folder keeps its unfinished
    // mark.
    EXPECT_EQ(page->lastReport().result, Result::DeviceLeft) << qPrintable(page->lastReport().outputTail);
    EXPECT_EQ(widget<QLabel>(*page, "backupfinishlab")->text(),
              QStringLiteral("The backup of \u201CAda's iPhone\u201D failed: the device was disconnected."));
    EXPECT_TRUE(UnfinishedBackup::isMarked(folder()));
}

TEST_F(StandInBackupPage, APhoneWhoseBackupsAreEncryptedIsRefusedBeforeAnythingIsWritten)
{
    // BackupWillEncrypt makes the phone report that its backups are encrypted.
    plug({{QStringLiteral("BackupWillEncrypt"), true}});
    QSignalSpy ended(page.get(), &PRBackUpViewController::backupEnded);
    widget<QPushButton>(*page, "backupButton")->click();
    ASSERT_TRUE(waitForEnd(ended));
    EXPECT_EQ(page->lastReport().result, Result::Encrypted) << qPrintable(page->lastReport().outputTail);
    EXPECT_EQ(widget<QLabel>(*page, "backupfinishlab")->text(),
              QStringLiteral("The backup of \u201CAda's iPhone\u201D was refused: its backups are encrypted."));
    EXPECT_EQ(widget<QLabel>(*page, "backupReasonLabel")->text(),
              QStringLiteral("Your iPhone private data has been encrypted by iTunes, please decrypt with iTunes."));
    // The tool never ran: no folder, not even the unfinished mark.
    EXPECT_FALSE(QFileInfo::exists(folder()));
    // The backup root may exist, but only if it is empty.
    EXPECT_FALSE(QFileInfo::exists(Paths::backupRoot()) && !QDir(Paths::backupRoot()).isEmpty());
}

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform lets widgets be created and grabbed without a display; it must be set
    // before QApplication is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
