#include "device/backup/idevicebackup2runner.h"

#include "platform/unfinishedbackup.h"
#include "device/amd/baseinfo.h"
#include "device/amd/notificationproxyservice.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <sys/prctl.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

namespace amd {

namespace {

constexpr int kStartTimeoutMs = 10000;
// How long one wait for output lasts before the cancel flag is looked at again.
constexpr int kPollMs = 100;
constexpr int kKillWaitMs = 5000;
// A line cut off here is at most kMaxLineChars characters of UTF-8.
constexpr qsizetype kMaxPendingBytes = 4 * Idevicebackup2Runner::kMaxLineChars;

const QString kToolName = QStringLiteral("idevicebackup2");

// What the phone posts while it waits for its passcode (iOS 16.1 and later
// ask for it after the backup request when one is set).
const QString kPasscodePresented = QStringLiteral("com.apple.LocalAuthentication.ui.presented");
const QString kPasscodeDismissed = QStringLiteral("com.apple.LocalAuthentication.ui.dismissed");
// How long one wait for a notification lasts before the stop flag is looked at.
constexpr int kNoticePollMs = 200;
// How long the tool waits for the watch to be listening: the phone asks for
// its passcode only once the tool has asked for the backup, seconds later.
constexpr auto kWatchReadyWait = std::chrono::seconds(5);

// Listens to the phone's notification proxy for the passcode prompt while the
// tool runs, on a thread of its own; the destructor stops and joins it (within
// one poll, or the end of a service start under way).
class PasscodeWatch
{
public:
    PasscodeWatch(int deviceId, DeviceBackupRunner::Notice notice)
    {
        if (deviceId < 0 || !notice)
            return;
        m_thread = std::thread([this, deviceId, notice = std::move(notice)] { listen(deviceId, notice); });
        // Observing before the tool starts: a prompt posted before the phone
        // took the observation would never be relayed.
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, kWatchReadyWait, [this] { return m_ready; });
    }
    ~PasscodeWatch()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    PasscodeWatch(const PasscodeWatch &) = delete;
    PasscodeWatch &operator=(const PasscodeWatch &) = delete;

private:
    void listen(int deviceId, const DeviceBackupRunner::Notice &notice)
    {
        NotificationProxyService proxy;
        const bool observing = proxy.open(deviceId).ok() && proxy.observe(kPasscodePresented).ok()
                               && proxy.observe(kPasscodeDismissed).ok();
        {
            std::lock_guard lock(m_mutex);
            m_ready = true;
        }
        m_changed.notify_all();
        // Without the proxy the backup runs all the same, only without the
        // hint to type the passcode.
        bool asked = false;
        while (observing && !m_stop) {
            const Result<QString> name = proxy.nextNotification(kNoticePollMs);
            if (!name) {
                if (name.error().is(ServiceError::Kind::Stalled))
                    continue;
                break;
            }
            if (*name == kPasscodePresented && !asked) {
                asked = true;
                notice(DeviceBackupNotice::PasscodeAsked);
            } else if (*name == kPasscodeDismissed && asked) {
                asked = false;
                notice(DeviceBackupNotice::PasscodeAnswered);
            }
        }
        // Whoever heard the prompt hears it went, however the watch ended.
        if (asked)
            notice(DeviceBackupNotice::PasscodeAnswered);
    }

    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_ready = false;
};

// The phone's reasons the tool prints as "ErrorCode <n>: <the phone's text>",
// in words of ours for those a user can act on.
QString phoneReason(int errorCode)
{
    switch (errorCode) {
    case 105: return QStringLiteral("This computer does not have enough free space for the backup.");
    case 208: return QStringLiteral("The iPhone was locked: the passcode was not entered in time.");
    default: return {};
    }
}

// Reaps the tool on every way out of run(), a throwing progress callback
// included: no backup tool keeps talking to the phone after we stopped
// listening.
class ReapOnExit
{
public:
    explicit ReapOnExit(QProcess &process) : m_process(process) {}
    ~ReapOnExit()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(kKillWaitMs);
        }
    }
    ReapOnExit(const ReapOnExit &) = delete;
    ReapOnExit &operator=(const ReapOnExit &) = delete;

private:
    QProcess &m_process;
};

// The line the user is shown when the backup fails: the phone's reason in
// words when it gave one we know, else the last line that looks like an
// error, else the last one at all.
class ReportedLine
{
public:
    void see(const QString &line)
    {
        m_last = line;
        if (line.contains(QLatin1String("error"), Qt::CaseInsensitive))
            m_lastError = line;
        static const QRegularExpression errorCode(QStringLiteral("\\bErrorCode (\\d{1,9})\\b"));
        if (const QRegularExpressionMatch match = errorCode.match(line); match.hasMatch()) {
            m_phoneError = match.captured(1).toInt();
            if (const QString reason = phoneReason(m_phoneError); !reason.isEmpty())
                m_reason = reason;
        }
        static const QRegularExpression received(QStringLiteral("^Received (\\d{1,9}) files? from device"));
        if (const QRegularExpressionMatch match = received.match(line); match.hasMatch())
            m_receivedFiles = match.captured(1).toInt();
    }
    // The phone turned the backup down before sending a file (no space on
    // this computer, its passcode not typed): what the folder held is as it
    // was.
    bool refusedBeforeAnyFile() const { return m_receivedFiles == 0 && (m_phoneError == 105 || m_phoneError == 208); }
    QString text() const
    {
        if (!m_reason.isEmpty())
            return m_reason;
        return m_lastError.isEmpty() ? m_last : m_lastError;
    }

private:
    QString m_last;
    QString m_lastError;
    QString m_reason;
    int m_phoneError = -1;
    int m_receivedFiles = -1;
};

// True when lockdown says the phone's backups come encrypted. A phone that
// cannot be asked is left to the tool, which tells its own reason.
bool phoneWillEncrypt(int deviceId)
{
    if (deviceId < 0)
        return false;
    BaseInfo info;
    if (!info.open(deviceId).ok())
        return false;
    const Result<QVariant> value =
        info.copyValue(QStringLiteral("com.apple.mobile.backup"), QStringLiteral("WillEncrypt"));
    return value && value->typeId() == QMetaType::Bool && value->toBool();
}

DeviceBackupOutcome outcomeOf(DeviceBackupOutcome::Status status, const QString &message, const QString &folder = {})
{
    DeviceBackupOutcome outcome;
    outcome.status = status;
    outcome.message = message;
    outcome.folder = folder;
    return outcome;
}

} // namespace

QStringList ToolOutputLines::add(const QByteArray &bytes)
{
    QStringList lines;
    for (const char c : bytes) {
        if (c == '\n' || c == '\r')
            takeLine(&lines);
        else if (m_pending.size() < kMaxPendingBytes)
            m_pending.append(c);
    }
    return lines;
}

QStringList ToolOutputLines::finish()
{
    QStringList lines;
    takeLine(&lines);
    return lines;
}

void ToolOutputLines::takeLine(QStringList *lines)
{
    QString line = QString::fromUtf8(m_pending);
    m_pending.clear();
    // The tool echoes what the phone says (its name, its errors); control
    // characters of it have no business in the window.
    for (QChar &c : line) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char(' ');
    }
    line = line.trimmed().left(Idevicebackup2Runner::kMaxLineChars);
    if (!line.isEmpty())
        lines->append(line);
}

DeviceBackupOutcome Idevicebackup2Runner::run(const QString &udid, const QString &root, const Progress &progress,
                                              const std::atomic<bool> &cancel)
{
    using Status = DeviceBackupOutcome::Status;
    if (!isUsableUdid(udid))
        return outcomeOf(Status::BadDevice, QStringLiteral("The phone's identifier cannot name a backup folder."));
    const QString folder = root + QLatin1Char('/') + udid;

    const QString tool = QStandardPaths::findExecutable(kToolName);
    if (tool.isEmpty())
        return outcomeOf(Status::ToolMissing,
                         QStringLiteral("The backup tool idevicebackup2 is not installed (package "
                                        "libimobiledevice-utils)."),
                         folder);
    if (cancel.load())
        return outcomeOf(Status::Cancelled, QStringLiteral("The backup was cancelled."), folder);

    // Nothing here can read an encrypted backup, and the tool would write one
    // all the same: the phone says beforehand, and is refused before a byte.
    if (phoneWillEncrypt(watchedDevice()))
        return outcomeOf(Status::Encrypted,
                         QStringLiteral("Your iPhone private data has been encrypted by iTunes, please decrypt with "
                                        "iTunes."),
                         folder);

    // The tool writes the phone's whole content there, unencrypted unless the
    // phone asks otherwise: nobody else on this computer may read it.
    if (!makePrivateFolder(root) || !makePrivateFolder(folder))
        return outcomeOf(Status::ToolFailed, QStringLiteral("The backup folder %1 cannot be made.").arg(folder), folder);
    // Until the tool says it finished, the backup there is not the complete
    // one the last run may have left.
    const bool wasUnfinished = UnfinishedBackup::isMarked(folder);
    if (!markUnfinished(folder))
        return outcomeOf(Status::ToolFailed, QStringLiteral("The backup folder %1 cannot be written.").arg(folder),
                         folder);

    QProcess process;
    process.setProgram(tool);
    process.setArguments({QStringLiteral("--udid"), udid, QStringLiteral("backup"), root});
    process.setProcessChannelMode(QProcess::MergedChannels);
    // A tool that asks for a password must not wait for one.
    process.setStandardInputFile(QProcess::nullDevice());
    ReapOnExit reap(process);
    const PasscodeWatch passcodeWatch(watchedDevice(), notice());
    // Should this process end without reaping it (a quit that could not
    // wait), the tool is told to stop rather than left talking to the phone.
    process.setChildProcessModifier([] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(kStartTimeoutMs)) {
        // Nothing was written: the folder is as it was.
        if (!wasUnfinished)
            clearUnfinished(folder);
        return outcomeOf(Status::ToolFailed,
                         QStringLiteral("The backup tool could not be started: %1.").arg(process.errorString()), folder);
    }

    ToolOutputLines splitter;
    ReportedLine reported;
    const auto pass = [&](const QStringList &lines) {
        for (const QString &line : lines) {
            reported.see(line);
            if (progress)
                progress(line);
        }
    };

    while (process.state() != QProcess::NotRunning) {
        // Before the cancel: the phone's leaving cancels the run's job too.
        // The tool is not asked to stop: with its phone gone it has nobody to
        // finish with, and one whose phone left between two files never ends.
        if (watchedDeviceLeft()) {
            process.kill();
            process.waitForFinished(kKillWaitMs);
            pass(splitter.add(process.readAll()));
            pass(splitter.finish());
            return outcomeOf(Status::PhoneLeft, QStringLiteral("The iPhone was disconnected during the backup."),
                             folder);
        }
        if (cancel.load()) {
            process.terminate();
            if (!process.waitForFinished(kTerminateGraceMs)) {
                process.kill();
                process.waitForFinished(kKillWaitMs);
            }
            return outcomeOf(Status::Cancelled, QStringLiteral("The backup was cancelled."), folder);
        }
        // A tool that closed its output but runs on must not make this spin.
        if (!process.waitForReadyRead(kPollMs) && process.state() != QProcess::NotRunning)
            process.waitForFinished(kPollMs);
        pass(splitter.add(process.readAll()));
    }
    pass(splitter.add(process.readAll()));
    pass(splitter.finish());
    // Should the tool have made the folder anew, it is still nobody else's.
    if (QFileInfo(folder).isDir())
        makePrivateFolder(folder);

    DeviceBackupOutcome outcome = outcomeOf(Status::ToolFailed, {}, folder);
    const bool exitedWell = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    // A tool that noticed first ("Backup Aborted.") failed because its phone left.
    if (!exitedWell && watchedDeviceLeft()) {
        outcome.status = Status::PhoneLeft;
        outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        outcome.message = QStringLiteral("The iPhone was disconnected during the backup.");
        return outcome;
    }
    if (process.exitStatus() != QProcess::NormalExit) {
        outcome.message = reported.text().isEmpty() ? QStringLiteral("The backup tool crashed.") : reported.text();
        return outcome;
    }
    outcome.exitCode = process.exitCode();
    if (outcome.exitCode != 0) {
        // A backup the last run finished is still whole: the phone wrote
        // nothing of this one.
        if (reported.refusedBeforeAnyFile() && !wasUnfinished && backupFinished(folder))
            clearUnfinished(folder);
        outcome.message = reported.text().isEmpty()
                              ? QStringLiteral("The backup tool stopped with status %1.").arg(outcome.exitCode)
                              : reported.text();
        return outcome;
    }
    if (!backupFinished(folder)) {
        outcome.status = Status::NotFinished;
        outcome.message = QStringLiteral("The backup did not finish.");
        if (!reported.text().isEmpty())
            outcome.message += QLatin1Char(' ') + reported.text();
        return outcome;
    }
    outcome.status = Status::Finished;
    outcome.message.clear();
    clearUnfinished(folder);
    return outcome;
}

} // namespace amd
