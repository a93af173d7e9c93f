// The idevicebackup2 runner against the fake tool (tests/tools/fakebackup),
// put first on PATH under the real tool's name.

#include "tests/support/eventwait.h"
#include "tests/support/recordingnotify.h"
#include "platform/unfinishedbackup.h"
#include "device/amd/devicemanager.h"
#include "device/backup/idevicebackup2runner.h"
#include "device/simulated/simulatedbackend.h"
#include "tools/devicegen/devicescenario.h"
#include "platform/propertylist.h"
#include "tests/device/backup/backuptestsupport.h"
#include "tests/device/backup/fakebackuptool.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <signal.h>
#include <thread>

using namespace amd;
using backuptest::Lines;
using backuptest::modeOf;
using Status = DeviceBackupOutcome::Status;

namespace {

// A well-formed udid; the backup folder is root()/kUdid.
const QString kUdid = QStringLiteral("00008030-001A2B3C4D5E802E");

class Idevicebackup2RunnerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both the fake tool and the temporary directory must be usable, or every test below would
        // fail for an unrelated reason.
        ASSERT_TRUE(tool.isValid());
        ASSERT_TRUE(dir.isValid());
    }
    // Not made beforehand: the runner makes it.
    QString root() const { return dir.filePath(QStringLiteral("backups")); }
    QString folder() const { return root() + QLatin1Char('/') + kUdid; }
    // Each call makes a new runner but shares lines and cancel, so lines gathers the output of
    // every run in a test.
    DeviceBackupOutcome run(const QString &udid = kUdid)
    {
        Idevicebackup2Runner runner;
        return runner.run(udid, root(), lines.callback(), cancel);
    }

    // The fake tool comes from the path the build supplies, and each test steers it with tool.set.
    FakeBackupTool tool{QStringLiteral(OSTRA_FAKE_BACKUP_TOOL)};
    QTemporaryDir dir;
    Lines lines;
    std::atomic<bool> cancel{false};
};

TEST_F(Idevicebackup2RunnerTest, AFinishedBackupLandsInAPrivateFolderNamedByTheUdid)
{
    const DeviceBackupOutcome outcome = run();
    ASSERT_EQ(outcome.status, Status::Finished) << outcome.message.toStdString();
    EXPECT_TRUE(outcome.ok());
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.folder, folder());
    // There was one invocation, and it was given root() rather than the udid folder; the folder
    // named by the udid appears inside root.
    EXPECT_EQ(tool.invocations(), QStringList{QStringLiteral("--udid %1 backup %2").arg(kUdid, root())});
    EXPECT_TRUE(QFileInfo(folder() + QStringLiteral("/Manifest.plist")).isFile());
    EXPECT_TRUE(QFileInfo(folder() + QStringLiteral("/Manifest.db")).isFile());
    // The runner's own check accepts what the fake wrote as a finished backup.
    EXPECT_TRUE(DeviceBackupRunner::backupFinished(folder()));
    // The runner made both root and the udid folder owner-only.
    EXPECT_EQ(modeOf(root()), 0700);
    EXPECT_EQ(modeOf(folder()), 0700);
    // The tool's lines came through as they are, one by one.
    EXPECT_TRUE(lines.lines().contains(QStringLiteral("Backup Service started")));
    // A progress bar line arrives whole, as the tool printed it.
    EXPECT_TRUE(lines.lines().contains(QStringLiteral("[===       ] 30% Finished")));
    EXPECT_EQ(lines.lines().last(), QStringLiteral("Backup Successful."));
}

TEST_F(Idevicebackup2RunnerTest, ASecondRunUpdatesTheSameFolderAndAWideOpenOneIsClosedAgain)
{
    ASSERT_EQ(run().status, Status::Finished);
    // The folder is opened to 0705 and root to 0750 before the second run.
    ASSERT_TRUE(QFile::setPermissions(folder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                    | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                                    | QFileDevice::ExeOther));
    ASSERT_TRUE(QFile::setPermissions(root(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                  | QFileDevice::ReadGroup | QFileDevice::ExeGroup));
    // The second run writes an encrypted backup into the same folder.
    tool.set("OSTRA_FAKE_BACKUP_ENCRYPTED", "1");
    ASSERT_EQ(run().status, Status::Finished);
    // The fake logs every invocation, so two means one per run.
    EXPECT_EQ(tool.invocations().size(), 2);
    // Both are back to 0700 after the second run.
    EXPECT_EQ(modeOf(root()), 0700);
    EXPECT_EQ(modeOf(folder()), 0700);
    const auto manifest = PropertyList::readDictionary(folder() + QStringLiteral("/Manifest.plist"));
    ASSERT_TRUE(manifest);
    // The manifest read here is the second run's, so the folder was updated in place.
    EXPECT_TRUE(manifest->value(QStringLiteral("IsEncrypted")).toBool());
}

TEST_F(Idevicebackup2RunnerTest, AFailingToolReportsItsOwnErrorLine)
{
    tool.set("OSTRA_FAKE_BACKUP_EXIT", "1");
    const DeviceBackupOutcome outcome = run();
    EXPECT_EQ(outcome.status, Status::ToolFailed);
    // The tool's exit code is kept.
    EXPECT_EQ(outcome.exitCode, 1);
    // The error line, not the progress lines printed after it or before it.
    EXPECT_EQ(outcome.message, QStringLiteral("ERROR: Could not start backup: the device said no"));
    // The folder is still reported for a failed run.
    EXPECT_EQ(outcome.folder, folder());

    tool.set("OSTRA_FAKE_BACKUP_EXIT", "7");
    // Any nonzero exit code is passed through, here 7.
    EXPECT_EQ(run().exitCode, 7);
}

// The phone's refusals the tool prints by their code are told in words; the
// code's own line stays in the output.
TEST_F(Idevicebackup2RunnerTest, ThePhonesKnownRefusalsAreToldInWords)
{
    tool.set("OSTRA_FAKE_BACKUP_EXIT", "1");
    // The fake prints this line as its error.
    tool.set("OSTRA_FAKE_BACKUP_ERROR", "ErrorCode 208: Device locked (MBErrorDomain/208)");
    // Code 208 gets a sentence in words instead of the tool's line.
    EXPECT_EQ(run().message, QStringLiteral("The iPhone was locked: the passcode was not entered in time."));
    // The raw line still reached the progress lines.
    EXPECT_TRUE(lines.lines().contains(QStringLiteral("ErrorCode 208: Device locked (MBErrorDomain/208)")));
    tool.set("OSTRA_FAKE_BACKUP_ERROR", "ErrorCode 105: Insufficient free disk space on drive to back up");
    // Code 105 has its own words as well.
    EXPECT_EQ(run().message, QStringLiteral("This computer does not have enough free space for the backup."));
    // A code that merely begins like a known one is the tool's own line.
    tool.set("OSTRA_FAKE_BACKUP_ERROR", "ErrorCode 2081: Something else");
    // 2081 is not 208 followed by more text, so it is not recognised and the tool's line is kept.
    EXPECT_EQ(run().message, QStringLiteral("ErrorCode 2081: Something else"));
}

TEST_F(Idevicebackup2RunnerTest, ExitZeroWithoutAFinishedSnapshotIsNotFinished)
{
    // The fake exits 0 but leaves its snapshot unfinished.
    tool.set("OSTRA_FAKE_BACKUP_UNFINISHED", "1");
    const DeviceBackupOutcome outcome = run();
    // Exit 0 alone is not success: the snapshot state decides, and ok() agrees.
    EXPECT_EQ(outcome.status, Status::NotFinished);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_TRUE(outcome.message.startsWith(QStringLiteral("The backup did not finish.")));
    EXPECT_TRUE(outcome.message.contains(QStringLiteral("interrupted"))) << outcome.message.toStdString();
    EXPECT_FALSE(outcome.ok());
}

TEST_F(Idevicebackup2RunnerTest, CancelTerminatesAHangingToolAndReapsIt)
{
    // The fake prints its pid and then hangs until it is stopped.
    tool.set("OSTRA_FAKE_BACKUP_HANG", "1");
    std::atomic<qint64> pid{0};
    const auto progress = [&pid](const QString &line) {
        // Matches the fake's line that gives its pid.
        static const QRegularExpression pattern(QStringLiteral("^Fake backup tool pid (\\d+)$"));
        if (const auto match = pattern.match(line); match.hasMatch())
            pid = match.captured(1).toLongLong();
    };
    // The cancel comes once the tool runs and has said who it is (or after a
    // generous deadline, which the pid check below then reports).
    std::thread canceller([this, &pid] {
        // Waits at most kEventWaitMs for the pid, so a tool that never starts cannot hang the
        // test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kEventWaitMs);
        while (pid == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        cancel = true;
    });
    Idevicebackup2Runner runner;
    // run blocks on this thread until the tool is gone.
    const DeviceBackupOutcome outcome = runner.run(kUdid, root(), progress, cancel);
    canceller.join();
    EXPECT_EQ(outcome.status, Status::Cancelled);
    // A pid of 0 means the cancel came from the deadline, not after the tool started.
    ASSERT_GT(pid.load(), 0) << "the tool never said who it was";
    errno = 0;
    // Signal 0 only probes, and the probe still succeeds on an unreaped zombie, so ESRCH shows the
    // runner both ended the tool and waited for it.
    EXPECT_EQ(::kill(pid_t(pid.load()), 0), -1);
    EXPECT_EQ(errno, ESRCH) << "the tool still runs";
}

// The watched phone leaves while its tool runs on (as idevicebackup2 does when
// the phone left between two files): the tool is killed at once, without the
// terminate-and-wait a cancel gives, and the backup stays marked unfinished.
TEST_F(Idevicebackup2RunnerTest, AWatchedPhoneThatLeavesHasItsToolKilledAtOnce)
{
    QTemporaryDir scenario;
    QString error;
    // A generated scenario for a simulated phone; its arrival gives the id that the runner
    // watches.
    ASSERT_TRUE(devicegen::writeScenario({scenario.filePath(QStringLiteral("phone")), 1}, nullptr, &error))
        << error.toStdString();
    const auto backend = std::make_shared<SimulatedBackend>();
    // The previous backend comes back at the end, so other tests keep it.
    const std::shared_ptr<DeviceBackend> previous = setDeviceBackend(backend);
    testsupport::RecordingNotify events;
    DeviceManager::instance().setNotify(&events);
    // Subscribing makes the manager report the plugged phone to events.
    ASSERT_EQ(DeviceManager::instance().subscribe(), 0);
    const DeviceHandle handle = backend->plug(scenario.filePath(QStringLiteral("phone")));
    // Empty if the phone never arrived; the check is made only after the cleanup.
    const std::optional<int> id = events.waitForArrival(1);

    const QString signalLog = dir.filePath(QStringLiteral("signals.log"));
    tool.set("OSTRA_FAKE_BACKUP_HANG", "1");
    // The fake writes this log when it receives a stop signal that it can catch.
    tool.set("OSTRA_FAKE_BACKUP_SIGNAL_LOG", QFile::encodeName(signalLog));
    std::atomic<qint64> pid{0};
    const auto progress = [&](const QString &line) {
        static const QRegularExpression pattern(QStringLiteral("^Fake backup tool pid (\\d+)$"));
        const auto match = pattern.match(line);
        // exchange makes only the first pid line unplug the phone, because later matches see a
        // nonzero old value.
        if (match.hasMatch() && pid.exchange(match.captured(1).toLongLong()) == 0)
            backend->unplug(handle);
    };
    DeviceBackupOutcome outcome;
    // The run happens only if the phone arrived, and the cleanup below runs either way before any
    // ASSERT can return early.
    if (id) {
        Idevicebackup2Runner runner;
        // The runner is told which phone's departure should end the tool.
        runner.watchDevice(*id);
        outcome = runner.run(kUdid, root(), progress, cancel);
    }
    DeviceManager::instance().unsubscribe();
    DeviceManager::instance().setNotify(nullptr);
    setDeviceBackend(previous);

    ASSERT_TRUE(id) << "the simulated phone never arrived";
    EXPECT_EQ(outcome.status, Status::PhoneLeft) << outcome.message.toStdString();
    EXPECT_EQ(outcome.message, QStringLiteral("The iPhone was disconnected during the backup."));
    // Cancel was never set: PhoneLeft came from the departure alone.
    EXPECT_FALSE(cancel.load());
    ASSERT_GT(pid.load(), 0);
    errno = 0;
    EXPECT_EQ(::kill(pid_t(pid.load()), 0), -1);
    EXPECT_EQ(errno, ESRCH) << "the tool still runs";
    // No log means the tool was killed without a stop request it could catch.
    EXPECT_FALSE(QFileInfo::exists(signalLog)) << "the tool was asked to stop rather than ended";
    // The folder is left marked as an unfinished backup.
    EXPECT_TRUE(UnfinishedBackup::isMarked(folder()));
}

TEST_F(Idevicebackup2RunnerTest, ACancelSetBeforehandStartsNothing)
{
    cancel = true;
    EXPECT_EQ(run().status, Status::Cancelled);
    // No log file means the tool was never started.
    EXPECT_FALSE(QFileInfo::exists(tool.logPath()));
}

TEST_F(Idevicebackup2RunnerTest, NoToolOnPathSaysWhichPackageToInstall)
{
    QTemporaryDir empty;
    // A PATH holding only an empty folder hides the tool.
    tool.set("PATH", QFile::encodeName(empty.path()));
    const DeviceBackupOutcome outcome = run();
    EXPECT_EQ(outcome.status, Status::ToolMissing);
    // The message names the tool and the package that provides it.
    EXPECT_EQ(outcome.message,
              QStringLiteral("The backup tool idevicebackup2 is not installed (package libimobiledevice-utils)."));
}

TEST_F(Idevicebackup2RunnerTest, AnIdentifierThatIsNoPlainNameNeverReachesTheTool)
{
    // Path tricks, an empty name, a slash, 65 characters, a space, a dot and a newline are each
    // refused.
    for (const QString &udid : {QStringLiteral("../x"), QString(), QStringLiteral("a/b"), QString(65, QLatin1Char('A')),
                                QStringLiteral(".."), QStringLiteral("abc def"), QStringLiteral("ab.cd"),
                                QStringLiteral("abc\n")}) {
        SCOPED_TRACE(udid.toStdString());
        const DeviceBackupOutcome outcome = run(udid);
        EXPECT_EQ(outcome.status, Status::BadDevice);
        EXPECT_EQ(outcome.message, QStringLiteral("The phone's identifier cannot name a backup folder."));
        // No folder is reported for a refused identifier.
        EXPECT_TRUE(outcome.folder.isEmpty());
    }
    // Neither the tool nor the backup root was touched for any of them.
    EXPECT_FALSE(QFileInfo::exists(tool.logPath()));
    EXPECT_FALSE(QFileInfo::exists(root()));
}

TEST(ToolOutputLines, SplitsAtBothLineEndsTrimsCapsAndCleans)
{
    ToolOutputLines splitter;
    // A line arriving in pieces, a progress bar redrawn with '\r', blank lines.
    EXPECT_TRUE(splitter.add("Backup Serv").isEmpty());
    // "Backup Serv" was held until its rest came. "\n" and "\r" both end a line, the blank line is
    // dropped and leading spaces are trimmed. In the next add, ESC and BEL each become a space and
    // the trailing space is trimmed, so "Name \x1b[31mred\x07" turns into "Name  [31mred".
    EXPECT_EQ(splitter.add("ice started\n\n  [==  ] 20%\r[===  ] 30%\r\n"),
              (QStringList{QStringLiteral("Backup Service started"), QStringLiteral("[==  ] 20%"),
                           QStringLiteral("[===  ] 30%")}));
    // Escape sequences of the phone's own text become plain spaces.
    EXPECT_EQ(splitter.add("Name \x1b[31mred\x07\n"), QStringList{QStringLiteral("Name  [31mred")});
    // A tool that never ends its line keeps only the cap in memory.
    const QByteArray flood(1 << 20, 'x');
    // A megabyte without a line end gives no line yet.
    EXPECT_TRUE(splitter.add(flood).isEmpty());
    const QStringList last = splitter.finish();
    ASSERT_EQ(last.size(), 1);
    // finish emits the held text, cut to kMaxLineChars.
    EXPECT_EQ(last[0].size(), Idevicebackup2Runner::kMaxLineChars);
    // finish empties the buffer, so a second finish gives nothing.
    EXPECT_TRUE(splitter.finish().isEmpty());
    // UTF-8 split between two reads is decoded whole.
    const QByteArray word = QStringLiteral("Grüße\n").toUtf8();
    // word.left(3) is "Gr" plus the first byte of the two-byte "ü", and that byte waits for its
    // partner in the next read.
    splitter.add(word.left(3));
    EXPECT_EQ(splitter.add(word.mid(3)), QStringList{QStringLiteral("Grüße")});
}

} // namespace
