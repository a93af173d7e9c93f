// The stand-in phone's backup service against libimobiledevice's own
// idevicebackup2, and the backup it writes read back by the application's
// scanner. The notification proxy is watched in process, as a computer
// waiting for the passcode prompt would.

#include "tools/standin/standinphone.h"
#include "tests/standin/standintest.h"

#include "tools/devicegen/devicescenario.h"

#include "backup/backupscanner.h"
#include "backup/notificationnames.h"
#include "backup/scancontext.h"
#include "platform/notificationcenter.h"
#include "platform/propertylist.h"
#include "platform/scratchfolder.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/lockdown.h>
#include <libimobiledevice/notification_proxy.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>

using standin::PhoneOptions;
using namespace standintest;

namespace {

// Counts of the scan's record notifications; the defaulted == lets EXPECT_EQ compare all three
// fields at once.
struct RecordCounts
{
    int contacts = 0, messages = 0, notes = 0;
    bool operator==(const RecordCounts &) const = default;
};

// googletest finds this PrintTo by argument-dependent lookup and uses it in failure messages
// instead of printing raw bytes.
void PrintTo(const RecordCounts &counts, std::ostream *out)
{
    *out << counts.contacts << " contacts, " << counts.messages << " messages, " << counts.notes << " notes";
}

// The records the application's scan of a backup folder reports.
RecordCounts scan(const QString &folder)
{
    // Each scan gets its own center, so the counts start at zero and no observer outlives the
    // call.
    NotificationCenter center;
    RecordCounts counts;
    int owner = 0;
    // Only three notification names are counted; all others are ignored.
    center.addObserver(&owner, QString(), [&](const Notification &n) {
        if (n.name == Notifications::ScanContactInfo)
            ++counts.contacts;
        else if (n.name == Notifications::ScanMessageInfo)
            ++counts.messages;
        else if (n.name == Notifications::ScanNoteInfo)
            ++counts.notes;
    });
    // A missing or unreadable Info.plist gives an empty map, so the version passed below is empty
    // rather than the call failing.
    const QVariantMap info = PropertyList::readDictionary(folder + QStringLiteral("/Info.plist")).value_or(QVariantMap());
    ScanContext context(center);
    context.IOSVersionIOS6(info.value(QStringLiteral("Product Version")).toString());
    BackupScanner scanner(center);
    scanner.ScanIOSBackUpFilehand(context, folder);
    // Removed before returning, because the lambda captures the local counts by reference.
    center.removeObserver(&owner);
    return counts;
}

// What the tool says it received.
int receivedFiles(const ToolRun &run)
{
    // Gives -1 when the tool printed no "Received N files" line, which makes the EXPECT_GT(..., 0)
    // below fail; for the other check, a full run of 400 files sets the limit at 100.
    const auto match = QRegularExpression(QStringLiteral("Received (\\d+) files")).match(run.output);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// Observes a notification on the phone and waits for it to be relayed.
// The watch is ready once a notification it posted itself came back: the
// phone has then taken its observations too.
class NotificationWatch
{
public:
    explicit NotificationWatch(const QString &name)
    {
        // Each step must succeed in turn; on the first failure m_client stays null, and ready()
        // then returns false without waiting.
        if (idevice_new(&m_device, nullptr) != IDEVICE_E_SUCCESS)
            return;
        lockdownd_client_t lockdown = nullptr;
        lockdownd_service_descriptor_t service = nullptr;
        if (lockdownd_client_new_with_handshake(m_device, &lockdown, "backup_test") == LOCKDOWN_E_SUCCESS
            && lockdownd_start_service(lockdown, NP_SERVICE_NAME, &service) == LOCKDOWN_E_SUCCESS
            && np_client_new(m_device, service, &m_client) == NP_E_SUCCESS) {
            // The callback is set before observing, so nothing posted after
            // np_observe_notifications is missed.
            np_set_notify_callback(m_client, &NotificationWatch::notified, this);
            const QByteArray text = name.toUtf8();
            // The list ends with nullptr, as np_observe_notifications expects.
            const char *names[] = {text.constData(), kReady, nullptr};
            np_observe_notifications(m_client, names);
            np_post_notification(m_client, kReady);
        }
        // The descriptor and the lockdown client are only needed to open the notification client,
        // and they are freed whether or not that succeeded.
        if (service)
            lockdownd_service_descriptor_free(service);
        if (lockdown)
            lockdownd_client_free(lockdown);
    }
    ~NotificationWatch()
    {
        // The client is freed before the device it was opened on.
        if (m_client)
            np_client_free(m_client);
        if (m_device)
            idevice_free(m_device);
    }

    bool ready() { return m_client && wait(QString::fromLatin1(kReady)); }

    bool wait(const QString &name)
    {
        std::unique_lock lock(m_mutex);
        // Waits up to 60 seconds; m_names is never cleared, so a name that arrived before the call
        // returns at once.
        return m_seen.wait_for(lock, std::chrono::seconds(60), [&] { return m_names.contains(name); });
    }

private:
    static constexpr const char *kReady = "com.ostra.test.watch-ready";

    // Can be called on a thread other than the waiter's, so the name is added under the mutex and
    // waiters are woken after it is released; null or empty names are ignored.
    static void notified(const char *name, void *self)
    {
        auto *watch = static_cast<NotificationWatch *>(self);
        if (!name || !*name)
            return;
        {
            std::lock_guard lock(watch->m_mutex);
            watch->m_names.append(QString::fromUtf8(name));
        }
        watch->m_seen.notify_all();
    }

    idevice_t m_device = nullptr;
    np_client_t m_client = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_seen;
    QStringList m_names;
};

class StandInBackup : public StandInTest
{
protected:
    void SetUp() override
    {
        // The base SetUp runs first because m_dir comes from it; the backup folder must exist
        // before any tool run.
        StandInTest::SetUp();
        backupFolder = m_dir.filePath(QStringLiteral("backups"));
        ASSERT_TRUE(QDir().mkpath(backupFolder));
    }

    void plug(QVariantMap serviceOptions = {})
    {
        PhoneOptions options;
        // Plugged in as already paired, so the tool needn't pair; each test's serviceOptions set
        // how the phone's backup service behaves.
        options.alreadyPaired = true;
        options.serviceOptions = std::move(serviceOptions);
        StandInTest::plug(options);
    }

    void startBackup(QProcess *process, const QStringList &extra = {})
    {
        // For example, extra {"--full"} runs idevicebackup2 backup --full followed by
        // backupFolder.
        start(process, QStringLiteral("idevicebackup2"),
              QStringList{QStringLiteral("backup")} + extra + QStringList{backupFolder});
    }

    ToolRun backup(const QStringList &extra = {})
    {
        QProcess process;
        startBackup(&process, extra);
        return finish(&process);
    }

    // The tool writes into a subfolder named by the device's udid.
    QString written() const { return backupFolder + QLatin1Char('/') + udid; }

    QString backupFolder;
};

TEST_F(StandInBackup, FullThenIncrementalBackupsReadAsTheScenario)
{
    // The expected counts come from scanning the scenario's own backup, and each must be above
    // zero so that the equality checks below mean something.
    const RecordCounts expected = scan(scenario() + QStringLiteral("/backup"));
    ASSERT_GT(expected.contacts, 0);
    ASSERT_GT(expected.messages, 0);
    ASSERT_GT(expected.notes, 0);
    plug();

    const ToolRun full = backup({QStringLiteral("--full")});
    ASSERT_EQ(full.exitCode, 0) << qPrintable(full.output);
    EXPECT_TRUE(full.output.contains(QStringLiteral("Backup Successful"))) << qPrintable(full.output);
    EXPECT_EQ(scan(written()), expected);
    // Status.plist marks the first run as a full backup.
    EXPECT_TRUE(PropertyList::readDictionary(written() + QStringLiteral("/Status.plist"))
                    .value_or(QVariantMap()).value(QStringLiteral("IsFullBackup")).toBool());

    // The second asks for no full backup: the computer sends back what it
    // holds and only the index and the status come again.
    const ToolRun incremental = backup();
    ASSERT_EQ(incremental.exitCode, 0) << qPrintable(incremental.output);
    // The tool's "Sending" line shows the computer handed back the Status.plist it held.
    EXPECT_TRUE(incremental.output.contains(QStringLiteral("Sending '%1/Status.plist'").arg(standIn.udid(device))))
        << qPrintable(incremental.output);
    EXPECT_GT(receivedFiles(incremental), 0);
    // The incremental run must receive some files, but fewer than a quarter of the full run's.
    EXPECT_LT(receivedFiles(incremental), receivedFiles(full) / 4);
    const QVariantMap status =
        PropertyList::readDictionary(written() + QStringLiteral("/Status.plist")).value_or(QVariantMap());
    EXPECT_EQ(status.value(QStringLiteral("SnapshotState")).toString(), QStringLiteral("finished"));
    EXPECT_FALSE(status.value(QStringLiteral("IsFullBackup")).toBool());
    EXPECT_EQ(scan(written()), expected);
}

TEST_F(StandInBackup, BackupWaitsForThePasscodeThePhoneAsksFor)
{
    // The phone asks for a passcode, and its service reports that the backup will be encrypted.
    plug({{QStringLiteral("BackupPasscode"), true}, {QStringLiteral("BackupWillEncrypt"), QStringLiteral("true")}});
    // enterPasscode fails while no backup is waiting on it.
    EXPECT_FALSE(standIn.enterPasscode(device)); // nothing asks yet

    const QString prompt = QStringLiteral("com.apple.LocalAuthentication.ui.presented");
    // The watch is made ready before the tool starts, so the prompt cannot be posted before it is
    // observed.
    NotificationWatch watch(prompt);
    ASSERT_TRUE(watch.ready());
    QProcess process;
    startBackup(&process, {QStringLiteral("--full")});
    // Entering the passcode only after the prompt was seen lets the tool finish successfully.
    ASSERT_TRUE(watch.wait(prompt));
    EXPECT_TRUE(standIn.enterPasscode(device));
    const ToolRun run = finish(&process);
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.output);
    EXPECT_TRUE(run.output.contains(QStringLiteral("Backup will be encrypted."))) << qPrintable(run.output);
    EXPECT_TRUE(run.output.contains(QStringLiteral("Backup Successful"))) << qPrintable(run.output);
}

// What the phone answers instead of a backup reaches the tool, which fails.
TEST_F(StandInBackup, RefusedBackupsFailTheTool)
{
    // With a 500 ms passcode timeout and no passcode entered, the phone answers with error code
    // 208 and the tool fails.
    plug({{QStringLiteral("BackupPasscode"), true}, {QStringLiteral("BackupPasscodeTimeoutMs"), 500}});
    const ToolRun locked = backup({QStringLiteral("--full")});
    EXPECT_NE(locked.exitCode, 0);
    EXPECT_TRUE(locked.output.contains(QStringLiteral("ErrorCode 208: Device locked (MBErrorDomain/208)")))
        << qPrintable(locked.output);
    // Each case unplugs, so the next plug starts with its own service options.
    standIn.unplug(device);

    // With this free-space option the tool must fail and report error code 105.
    plug({{QStringLiteral("BackupFreeSpace"), Q_INT64_C(1) << 60}});
    const ToolRun full = backup({QStringLiteral("--full")});
    EXPECT_NE(full.exitCode, 0);
    EXPECT_TRUE(full.output.contains(QStringLiteral("ErrorCode 105:"))) << qPrintable(full.output);
    standIn.unplug(device);

    // The phone leaves after five files, so the tool fails and never reports success.
    plug({{QStringLiteral("BackupLeaveAfterFiles"), 5}});
    const ToolRun cut = backup({QStringLiteral("--full")});
    EXPECT_NE(cut.exitCode, 0) << qPrintable(cut.output);
    EXPECT_FALSE(cut.output.contains(QStringLiteral("Backup Successful"))) << qPrintable(cut.output);
}

} // namespace
