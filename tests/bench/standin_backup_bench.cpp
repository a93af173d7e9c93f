// A full device backup of about 1 GB from the stand-in iPhone (in process,
// libimobiledevice backend): libimobiledevice's own idevicebackup2, started
// directly, beside the application's backup path (makeDeviceBackupRunner()
// and runExclusiveBackup() on a worker thread, the phone watched as the app
// watches it, which runs the same tool under its watchdog and passcode
// watch). The two take turns in paired rounds, each into a fresh folder, so
// that neither gains from its place while the machine does other work.
//
// While the application's backup runs, a 10 ms timer ticks on the main thread
// and the longest gap between two ticks is kept: the window must go on
// answering during a backup.
//
//   build/tests/bench/ostra-standin-backup-bench [rounds] [megabytes]
//
// The scenario's own backup is a few megabytes at every scale, so the phone's
// private copy is given megabytes of payload files first, each stored under
// its hash and listed in Manifest.db as a phone lists its files.

#include "device/amd/devicemanager.h"
#include "device/backup/devicebackuprunner.h"
#include "device/imobiledevice/imobiledevicebackend.h"
#include "tools/devicegen/devicescenario.h"
#include "tools/samplegen/manifestdbwriter.h"
#include "tools/standin/standinphone.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

class Arrivals : public amd::DeviceNotify
{
public:
    void deviceAdded(int id) override
    {
        std::lock_guard lock(m_mutex);
        m_ids.push_back(id);
        m_changed.notify_all();
    }
    void deviceRemoved(int) override {}
    int waitForFirst()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return !m_ids.empty(); });
        return m_ids.empty() ? -1 : m_ids.front();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<int> m_ids;
};

const QString kPayloadDomain = QStringLiteral("AppDomain-com.ostra.bench");

// Payload files of the sizes a camera roll mixes (a movie, photos, their
// thumbnails), so that the per-file steps are timed too, not only the bytes.
constexpr qint64 kPayloadSizes[] = {4 << 20, 1 << 20, 256 << 10, 64 << 10};

double mbPerSecond(qint64 bytes, qint64 ms)
{
    return ms > 0 ? double(bytes) / (1 << 20) / (double(ms) / 1000.0) : 0.0;
}

qint64 folderBytes(const QString &folder)
{
    qint64 bytes = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext())
        bytes += it.nextFileInfo().size();
    return bytes;
}

samplegen::WrittenEntry payloadEntry(const QString &path, samplegen::EntryKind kind, qint64 size, quint64 inode)
{
    samplegen::WrittenEntry entry;
    entry.domain = kPayloadDomain;
    entry.relativePath = path;
    entry.kind = kind;
    entry.attributes.mode = kind == samplegen::EntryKind::File ? 0100644 : 040755;
    entry.attributes.birth = entry.attributes.modified = entry.attributes.statusChanged = 1700000000;
    entry.attributes.protectionClass = kind == samplegen::EntryKind::File ? 3 : 0;
    entry.inode = inode;
    entry.size = size;
    const QByteArray name = (kPayloadDomain + QLatin1Char('-') + path).toUtf8();
    entry.storedName = QString::fromLatin1(QCryptographicHash::hash(name, QCryptographicHash::Sha1).toHex());
    return entry;
}

// Adds about bytes of payload to the backup folder: stored files under their
// hashes and their rows in Manifest.db, in one transaction.
bool addPayload(const QString &backupFolder, qint64 bytes, QString *error)
{
    sqlite3 *db = nullptr;
    const QByteArray manifest = QFile::encodeName(backupFolder + QStringLiteral("/Manifest.db"));
    if (sqlite3_open_v2(manifest.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        *error = QStringLiteral("Manifest.db cannot be opened");
        sqlite3_close(db);
        return false;
    }
    sqlite3_stmt *insert = nullptr;
    const auto add = [&](const samplegen::WrittenEntry &entry) {
        const QByteArray id = entry.storedName.toLatin1();
        const QByteArray domain = entry.domain.toUtf8();
        const QByteArray path = entry.relativePath.toUtf8();
        const QByteArray blob = samplegen::ManifestDbWriter::archivedFile(entry);
        sqlite3_bind_text(insert, 1, id.constData(), int(id.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 2, domain.constData(), int(domain.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, path.constData(), int(path.size()), SQLITE_STATIC);
        sqlite3_bind_int(insert, 4, samplegen::ManifestDbWriter::flagsFor(entry.kind));
        sqlite3_bind_blob(insert, 5, blob.constData(), int(blob.size()), SQLITE_STATIC);
        const bool done = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
        sqlite3_clear_bindings(insert);
        return done;
    };
    const char *const sql = "INSERT INTO Files (fileID, domain, relativePath, flags, file) VALUES (?,?,?,?,?)";
    bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK
              && sqlite3_prepare_v2(db, sql, -1, &insert, nullptr) == SQLITE_OK;
    quint64 inode = 900000;
    ok = ok && add(payloadEntry({}, samplegen::EntryKind::Directory, 0, inode++))
         && add(payloadEntry(QStringLiteral("Documents"), samplegen::EntryKind::Directory, 0, inode++));

    // Incompressible bytes, each file's own by its first word.
    QByteArray block(kPayloadSizes[0], Qt::Uninitialized);
    quint64 state = 0x9e3779b97f4a7c15ULL;
    for (qsizetype i = 0; i + 8 <= block.size(); i += 8) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        std::memcpy(block.data() + i, &state, 8);
    }
    qint64 written = 0;
    for (int n = 0; ok && written < bytes; ++n) {
        const qint64 size = std::min(kPayloadSizes[n % std::size(kPayloadSizes)], bytes - written);
        const QString path = QStringLiteral("Documents/payload-%1.bin").arg(n, 6, 10, QLatin1Char('0'));
        const samplegen::WrittenEntry entry = payloadEntry(path, samplegen::EntryKind::File, size, inode++);
        const QString folder = backupFolder + QLatin1Char('/') + entry.storedName.left(2);
        std::memcpy(block.data(), &n, sizeof n);
        QFile file(folder + QLatin1Char('/') + entry.storedName);
        ok = QDir().mkpath(folder) && file.open(QIODevice::WriteOnly) && file.write(block.constData(), size) == size
             && add(entry);
        written += size;
    }
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok)
        *error = QStringLiteral("the payload cannot be written: %1").arg(QString::fromUtf8(sqlite3_errmsg(db)));
    sqlite3_finalize(insert);
    sqlite3_close(db);
    return ok;
}

struct Run
{
    qint64 ms = -1;
    qint64 bytes = 0;       // what landed in the backup folder
    qint64 longestGapMs = 0; // between two heartbeat ticks (the app's run only)
    QString failure;
};

// idevicebackup2 as a user runs it, against the stand-in's socket.
Run toolBackup(const QString &socket, const QString &udid, const QString &root)
{
    Run run;
    QDir().mkpath(root);
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("USBMUXD_SOCKET_ADDRESS"), QStringLiteral("UNIX:") + socket);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral("idevicebackup2"), {QStringLiteral("--udid"), udid, QStringLiteral("backup"), root});
    const bool finished = process.waitForFinished(-1);
    const qint64 ms = timer.elapsed();
    const QString folder = root + QLatin1Char('/') + udid;
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0
        || !amd::DeviceBackupRunner::backupFinished(folder)) {
        run.failure = QStringLiteral("idevicebackup2 failed (%1): %2")
                          .arg(process.exitCode())
                          .arg(QString::fromLocal8Bit(process.readAll().right(2000)));
        return run;
    }
    run.ms = ms;
    run.bytes = folderBytes(folder);
    return run;
}

// The application's backup on a worker thread, the main thread's event loop
// turning meanwhile as the window's would: output lines reach it coalesced,
// as they reach the backup page.
Run ostraBackup(int deviceId, const QString &udid, const QString &root)
{
    Run run;
    std::mutex mutex;
    QString latestLine;
    std::atomic<bool> linePending{false};
    std::atomic<bool> cancel{false};
    QString shownLine;
    QObject receiver;
    const auto lineArrived = [&] {
        QMetaObject::invokeMethod(&receiver, [&] {
            linePending = false;
            std::lock_guard lock(mutex);
            shownLine = latestLine;
        }, Qt::QueuedConnection);
    };
    const auto progress = [&](const QString &line) {
        {
            std::lock_guard lock(mutex);
            latestLine = line;
        }
        if (!linePending.exchange(true))
            lineArrived();
    };
    const auto notice = [&](amd::DeviceBackupNotice) {
        if (!linePending.exchange(true))
            lineArrived();
    };

    QEventLoop loop;
    QElapsedTimer sinceTick;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(10);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        run.longestGapMs = std::max(run.longestGapMs, sinceTick.restart());
    });

    amd::DeviceBackupOutcome outcome;
    QElapsedTimer timer;
    timer.start();
    QThread *worker = QThread::create([&] {
        const std::unique_ptr<amd::DeviceBackupRunner> runner = amd::makeDeviceBackupRunner();
        runner->watchDevice(deviceId, notice);
        outcome = amd::runExclusiveBackup(*runner, udid, root, progress, cancel);
    });
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    sinceTick.start();
    heartbeat.start();
    worker->start();
    loop.exec();
    const qint64 ms = timer.elapsed();
    heartbeat.stop();
    worker->wait();
    delete worker;
    QCoreApplication::processEvents();
    if (!outcome.ok()) {
        run.failure =
            QStringLiteral("the application's backup failed (%1): %2").arg(int(outcome.status)).arg(outcome.message);
        return run;
    }
    run.ms = ms;
    run.bytes = folderBytes(outcome.folder);
    return run;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const qint64 megabytes = argc > 2 ? std::clamp(atoll(argv[2]), 1LL, 16384LL) : 1024;
    QTemporaryDir dir;
    const QString scenario = dir.filePath(QStringLiteral("phone"));
    QString error;
    if (!devicegen::writeScenario({scenario, 1}, nullptr, &error)) {
        std::fprintf(stderr, "scenario: %s\n", qPrintable(error));
        return 1;
    }

    standin::StandIn standIn;
    const QString socket = dir.filePath(QStringLiteral("usbmuxd.sock"));
    if (!standIn.start(socket)) {
        std::fprintf(stderr, "stand-in: %s\n", qPrintable(standIn.errorString()));
        return 1;
    }
    qputenv("USBMUXD_SOCKET_ADDRESS", "UNIX:" + socket.toUtf8());
    amd::setDeviceBackend(std::make_shared<amd::ImobiledeviceBackend>());
    Arrivals arrivals;
    DeviceManager::instance().setNotify(&arrivals);
    DeviceManager::instance().subscribe();

    standin::PhoneOptions options;
    options.alreadyPaired = true;
    const quint32 phone = standIn.plug(scenario, options);
    const int id = phone ? arrivals.waitForFirst() : -1;
    if (id < 0) {
        std::fprintf(stderr, "the phone did not arrive\n");
        return 1;
    }
    const QString udid = standIn.udid(phone);
    // In the phone's private copy, which the backup service reads afresh at
    // every request: the scenario stays small, and nothing is copied twice.
    const QString phoneBackup = standIn.workFolder(phone) + QStringLiteral("/backup");
    if (!addPayload(phoneBackup, megabytes << 20, &error)) {
        std::fprintf(stderr, "payload: %s\n", qPrintable(error));
        return 1;
    }
    // What the phone sends: its stored files and index. Info.plist is the
    // computer's to write, and the phone makes its Status.plist anew.
    const qint64 phoneBytes = folderBytes(phoneBackup) - QFileInfo(phoneBackup + QStringLiteral("/Info.plist")).size()
                              - QFileInfo(phoneBackup + QStringLiteral("/Status.plist")).size();
    std::printf("backup of %.1f MB (payload %lld MB), %d paired rounds\n", double(phoneBytes) / (1 << 20),
                static_cast<long long>(megabytes), rounds);
    std::fflush(stdout);

    std::vector<double> toolRates, ostraRates, ratios, extraMs;
    qint64 longestGapMs = 0;
    for (int round = 1; round <= rounds; ++round) {
        Run tool, ostra;
        const QString toolRoot = dir.filePath(QStringLiteral("tool-%1").arg(round));
        const QString ostraRoot = dir.filePath(QStringLiteral("ostra-%1").arg(round));
        for (int turn = 0; turn < 2; ++turn) {
            // Alternating which goes first; the last backup's writeback is
            // done before the next starts, and its folder gone.
            ::sync();
            const bool toolTurn = (turn == 0) == (round % 2 == 1);
            Run &run = toolTurn ? tool : ostra;
            run = toolTurn ? toolBackup(socket, udid, toolRoot) : ostraBackup(id, udid, ostraRoot);
            QDir(toolTurn ? toolRoot : ostraRoot).removeRecursively();
            if (run.ms < 0) {
                std::fprintf(stderr, "round %d: %s\n", round, qPrintable(run.failure));
                return 1;
            }
            // Every byte the phone sent, and the computer's own plists.
            if (run.bytes < phoneBytes) {
                std::fprintf(stderr, "round %d: %s backup holds %lld of %lld bytes\n", round,
                             toolTurn ? "the tool's" : "the application's", static_cast<long long>(run.bytes),
                             static_cast<long long>(phoneBytes));
                return 1;
            }
        }
        toolRates.push_back(mbPerSecond(phoneBytes, tool.ms));
        ostraRates.push_back(mbPerSecond(phoneBytes, ostra.ms));
        ratios.push_back(ostraRates.back() / toolRates.back());
        extraMs.push_back(double(ostra.ms - tool.ms));
        longestGapMs = std::max(longestGapMs, ostra.longestGapMs);
        std::printf("round %d (%s first): idevicebackup2 %6lld ms %7.1f MB/s | Ostra %6lld ms %7.1f MB/s | "
                    "ratio %.2f | GUI stall %lld ms\n",
                    round, round % 2 == 1 ? "tool" : "Ostra", static_cast<long long>(tool.ms), toolRates.back(),
                    static_cast<long long>(ostra.ms), ostraRates.back(), ratios.back(),
                    static_cast<long long>(ostra.longestGapMs));
        std::fflush(stdout);
    }
    const double ratio = median(ratios);
    // The runner's own steps (the encryption question, the passcode watch)
    // cost about the same time at every size: hence the difference too.
    std::printf("median: idevicebackup2 %.1f MB/s, Ostra %.1f MB/s, Ostra/tool %.2f (target 0.80: %s), "
                "Ostra's extra time %+.0f ms; longest GUI stall %lld ms\n",
                median(toolRates), median(ostraRates), ratio, ratio >= 0.8 ? "met" : "MISSED", median(extraMs),
                static_cast<long long>(longestGapMs));

    DeviceManager::instance().unsubscribe();
    standIn.stop();
    return 0;
}
