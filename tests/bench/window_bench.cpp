// A timed run of the real window scanning a large generated backup, beside
// the same scan without a window on the same backup in the same process.
//
//   ostra-window-bench [--scale N] [--ios X.Y] [--backup DIR] [--runs N]
//                      [--window-only] [--rescans N]
//
// Generates the backup into a temporary home folder (or links the backup
// folder given), starts the window offscreen, and then, once per run, scans
// the backup headless (the scan's steps with an observer that only counts,
// as ostra-scan --summary) and in the window (the backup tile pressed, to
// the scan's end shown). Each run reports both times and their ratio, the
// scan's own steps in both, where the page's time went (intake, tree filing,
// table models, category counts; on the GUI thread and on workers), and the
// longest hold of the GUI thread in each step a user goes through: the
// tile's press, the scan, the emptying of the earlier scan's records. The
// last run then opens every category, the largest conversation and the
// photo grid, and goes home (the results page left), each step with its
// longest hold.
//
// --window-only leaves the headless scans out, so that the peak memory
// reported is the window's own; --rescans N then scans the same backup N
// more times in the window, going home after each, and reports the memory
// after each one.
//
// A hold is measured by a 5 ms timer on the GUI thread: a tick that comes
// later than due is time the thread spent elsewhere. Every step starts from
// the event loop, as a user's click does, and is followed for a while after
// it ends, so that work it leaves queued on the thread counts too.

#include "app/veldruneappdelegate.h"
#include "backup/backupscanner.h"
#include "backup/priosdevicecontroller.h"
#include "filesafety/prthumbnailer.h"
#include "platform/guithread.h"
#include "platform/notificationcenter.h"
#include "platform/paths.h"
#include "recovery/deletedrecordscanner.h"
#include "widgets/prsharedcontrols.h"
#include "results/prthumgrid.h"
#include "tools/samplegen/samplebackup.h"
#include "tests/bench/guihold.h"
#include "tests/support/windowtesting.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace guihold;

const char *stageName(BackupScanner::Stage stage)
{
    switch (stage) {
    case BackupScanner::Stage::Index: return "index";
    case BackupScanner::Stage::Contacts: return "contacts";
    case BackupScanner::Stage::Messages: return "messages";
    case BackupScanner::Stage::Notes: return "notes";
    case BackupScanner::Stage::CallHistory: return "calls";
    case BackupScanner::Stage::BookMarks: return "bookmarks";
    case BackupScanner::Stage::Calendar: return "calendar";
    case BackupScanner::Stage::DeletedRecords: return "deleted";
    default: return "?";
    }
}

// The steps of one scan as the scanner timed them, and when the last ended.
struct StepTimes
{
    std::mutex mutex;
    std::vector<std::pair<BackupScanner::Stage, Clock::duration>> steps;
    Clock::time_point lastEnd;

    BackupScanner::StepTimer timer()
    {
        return [this](BackupScanner::Stage stage, Clock::duration took) {
            std::lock_guard lock(mutex);
            steps.push_back({stage, took});
            lastEnd = Clock::now();
        };
    }
    void clear()
    {
        std::lock_guard lock(mutex);
        steps.clear();
    }
    Clock::duration sum()
    {
        std::lock_guard lock(mutex);
        Clock::duration total{};
        for (const auto &s : steps)
            total += s.second;
        return total;
    }
    QByteArray line()
    {
        std::lock_guard lock(mutex);
        QByteArray out;
        for (const auto &[stage, took] : steps)
            out += QByteArray(stageName(stage)) + ' ' + QByteArray::number(ms(took), 'f', 0) + "  ";
        return out;
    }
};

// The scan without a window: the scanner's steps on this thread, every
// notification counted by name and nothing else done with it.
Clock::duration headlessScan(const QString &folder, const QString &iosVersion, StepTimes &times, qint64 &posted)
{
    NotificationCenter center;
    std::map<QString, qint64> counts;
    center.addObserver(&counts, QString(), [&](const Notification &n) { ++counts[n.name]; });
    ScanContext context(center);
    context.IOSVersionIOS6(iosVersion);
    BackupScanner scanner(center);
    scanner.setDeletedRecordSteps(DeletedRecordScanner::steps());
    times.clear();
    scanner.setStepTimer(times.timer());
    const auto start = Clock::now();
    scanner.ScanIOSBackUpFilehand(context, folder);
    const auto took = Clock::now() - start;
    center.removeObserver(&counts);
    posted = 0;
    for (const auto &[name, n] : counts)
        posted += n;
    return took;
}

// Presses the button of that title on the next message box shown.
void answerNextBox(const QString &title)
{
    QTimer::singleShot(0, [title] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            answerNextBox(title);
            return;
        }
        for (QAbstractButton *b : box->buttons())
            if (b->text() == title) {
                b->click();
                return;
            }
    });
}

// A field of /proc/self/status in MB (VmRSS, VmHWM).
double statusMb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the application starts.
    preferFFmpegBackend();
    preferPlainEventDispatcher();
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("scale"), QStringLiteral("Content multiplier."), QStringLiteral("N"),
                      QStringLiteral("2100")});
    parser.addOption({QStringLiteral("ios"), QStringLiteral("iOS version."), QStringLiteral("X.Y"),
                      QStringLiteral("14.2")});
    parser.addOption({QStringLiteral("backup"), QStringLiteral("Scan this backup folder instead of a generated one."),
                      QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("runs"), QStringLiteral("Headless and window scans, in turn."),
                      QStringLiteral("N"), QStringLiteral("1")});
    parser.addOption(
        {QStringLiteral("window-only"), QStringLiteral("No headless scans: the peak memory is the window's.")});
    parser.addOption({QStringLiteral("rescans"), QStringLiteral("Scans of the same backup in the window afterwards."),
                      QStringLiteral("N"), QStringLiteral("0")});
    parser.process(app);
    const bool windowOnly = parser.isSet(QStringLiteral("window-only"));
    const int rescans = std::max(0, parser.value(QStringLiteral("rescans")).toInt());
    const int runs = std::max(1, parser.value(QStringLiteral("runs")).toInt());

    QTemporaryDir home;
    const QString backupRoot = home.path() + QStringLiteral("/Library/Application Support/MobileSync/Backup");
    QString folder = backupRoot + QStringLiteral("/00008030-BENCH");
    if (parser.isSet(QStringLiteral("backup"))) {
        // A backup of the user's own, or one written earlier: linked, as a
        // backup moved to another disk is.
        const QString given = QFileInfo(parser.value(QStringLiteral("backup"))).absoluteFilePath();
        if (!QDir().mkpath(backupRoot) || !QFile::link(given, folder)) {
            std::fprintf(stderr, "ostra-window-bench: cannot link %s\n", qPrintable(given));
            return 1;
        }
    } else {
        samplegen::SampleBackupOptions options;
        options.outDir = folder;
        options.iosVersion = parser.value(QStringLiteral("ios"));
        options.scale = parser.value(QStringLiteral("scale")).toInt();
        options.deleted = true;
        options.keepEntries = false;
        QElapsedTimer generating;
        generating.start();
        samplegen::SampleBackup backup(options);
        backup.addStandardContent();
        if (!backup.write()) {
            std::fprintf(stderr, "ostra-window-bench: %s\n", qPrintable(backup.errorString()));
            return 1;
        }
        std::printf("generated %lld index entries in %.1f s\n", static_cast<long long>(backup.entryCount()),
                    generating.elapsed() / 1000.0);
    }
    const auto entry = PRIOSDeviceController::readBackupFolder(folder);
    if (!entry) {
        std::fprintf(stderr, "ostra-window-bench: %s is no readable backup\n", qPrintable(folder));
        return 1;
    }

    Paths::setHomeFolder(home.path());
    VeldruneAppDelegate delegate(NotificationCenter::defaultCenter());
    delegate.mainWindow()->show();
    if (!QTest::qWaitForWindowExposed(delegate.mainWindow()))
        return 1;
    auto *tile = delegate.mainWindow()->findChild<PRViewButton *>(QStringLiteral("iTunesBackupButton"));
    StepTimes windowSteps;
    delegate.scanner().setStepTimer(windowSteps.timer());
    HoldMeter meter;
    Holds holds;

    // The tile pressed, then the scan to its end shown: the press's hold and
    // the scan's, and the scan's time from the press.
    PRResultViewController *page = nullptr;
    auto scanInWindow = [&](Hold &pressHold, Hold &scanHold) {
        windowSteps.clear();
        const auto start = Clock::now();
        pressHold = holdOf(meter, [&] { QTest::mouseClick(tile, Qt::LeftButton); }, {}, 0);
        page = delegate.GetresultViewController();
        QSignalSpy ended(page, &PRResultViewController::scanEnded);
        Clock::time_point end;
        scanHold = holdOf(
            meter, [] {},
            [&] {
                if (ended.isEmpty() && !page->scanFinished())
                    return false;
                if (end == Clock::time_point())
                    end = Clock::now();
                return true;
            });
        return end - start;
    };
    // Home, through the page's button and its confirmation.
    auto leavePage = [&] {
        answerNextBox(QStringLiteral(" Back "));
        page->actHome();
    };

    std::vector<double> headlessTimes, windowTimes, ratios;
    for (int run = 1; run <= runs; ++run) {
        StepTimes headlessSteps;
        qint64 posted = 0;
        // On a thread of its own, as the window's scan runs: what it
        // allocates and frees stays out of the GUI thread's allocator.
        double headless = 0;
        if (!windowOnly)
            std::thread([&] { headless = ms(headlessScan(folder, entry->strIOSVersion(), headlessSteps, posted)); })
                .join();

        Hold emptyingHold;
        if (page) {
            // Home and the tile again: the page empties and scans anew.
            emptyingHold = holdOf(meter, [&] {
                page->releaseUIMemory();
                delegate.showMainView();
            });
            holds.add("emptying", emptyingHold);
        }
        Hold pressHold, scanHold;
        const double window = ms(scanInWindow(pressHold, scanHold));
        holds.add("press", pressHold);
        holds.add("scan", scanHold);
        headlessTimes.push_back(headless);
        windowTimes.push_back(window);
        ratios.push_back(headless > 0 ? window / headless : 0);

        std::printf("run %d: headless scan %.0f ms (%lld notifications); window scan to its end %.0f ms; "
                    "ratio %.2f\n",
                    run, headless, static_cast<long long>(posted), window, ratios.back());
        std::printf("  longest GUI hold: press %.0f ms, scan %.0f ms", pressHold.longest, scanHold.longest);
        if (run > 1)
            std::printf(", emptying %.0f ms", emptyingHold.longest);
        std::printf("\n");
        if (!windowOnly)
            std::printf("  headless steps: %s\n", headlessSteps.line().constData());
        std::printf("  window steps:   %s\n", windowSteps.line().constData());
        const PRPageTimings &t = page->timings();
        const std::array<std::pair<PRPageTimings::Part, const char *>, 4> parts{
            {{PRPageTimings::Intake, "intake"},
             {PRPageTimings::Tree, "tree filing"},
             {PRPageTimings::Models, "table models"},
             {PRPageTimings::Counts, "category counts"}}};
        std::printf("  page (ms)        GUI thread   workers\n");
        for (const auto &[part, name] : parts)
            std::printf("  %-16s %10.1f %9.1f\n", name, ms(t.total(part, true)), ms(t.total(part, false)));
    }
    std::printf("median of %d: headless %.0f ms, window %.0f ms, ratio %.2f\n", runs, median(headlessTimes),
                median(windowTimes), median(ratios));
    std::printf("index entries handed to the page: %llu; messages %lld, conversations %lld, contacts %lld, "
                "photos and videos %lld\n",
                static_cast<unsigned long long>(page->backupfiles()),
                static_cast<long long>(page->intake().messageArray.size()),
                static_cast<long long>(page->intake().messageTreeArray.size()),
                static_cast<long long>(page->intake().contactArray.size()),
                static_cast<long long>(page->intake().photoAndVideoArray.size()));
    std::printf("memory with the results shown: %.0f MB\n", statusMb("VmRSS"));

    // Every category in turn, as a user clicks through them.
    const std::array<std::pair<const char *, void (PRResultCategories::*)()>, 9> categories{
        {{"photos", &PRResultCategories::actPhoto},
         {"contacts", &PRResultCategories::actContact},
         {"calls", &PRResultCategories::actCallHistory},
         {"notes", &PRResultCategories::actNote},
         {"bookmarks", &PRResultCategories::actBookMark},
         {"calendar", &PRResultCategories::actCalender},
         {"social", &PRResultCategories::actFaceTwitter},
         {"backup files", &PRResultCategories::actBackUpBoswer},
         {"messages", &PRResultCategories::actMessage}}};
    for (const auto &[name, act] : categories)
        holds.add(name, holdOf(meter, [&, act = act] { (page->categories().*act)(); }));
    int longest = 0;
    auto *conversations = testsupport::child<PRMessageTreeController>(page, "messageTreeController");
    auto *conversationTable = testsupport::child<QTableView>(page, "messageTreeTableView");
    auto messagesOf = [&](int row) {
        return std::static_pointer_cast<PRMessageTreeNode>(conversations->nodeAt(row))->MessageNodeArray().size();
    };
    for (int row = 0; row < conversations->rowCount(); ++row)
        if (messagesOf(row) > messagesOf(longest))
            longest = row;
    const qsizetype longestSize = conversations->rowCount() > 0 ? messagesOf(longest) : 0;
    holds.add("largest conversation", holdOf(meter, [&] { conversationTable->selectRow(longest); }));
    holds.add("photo grid",
              holdOf(
                  meter, [&] { page->categories().actPhoto(); }, {}, 1000));
    std::printf("largest conversation: %lld messages; photo grid: %lld items\n", static_cast<long long>(longestSize),
                static_cast<long long>(testsupport::child<PRSrollThumView>(page, "thumView")->model()->rowCount()));
    holds.add("leaving the page", holdOf(meter, leavePage));

    std::printf("longest GUI hold per step (ms): median and max of the runs, and how much of the max the GUI "
                "thread ran\n");
    double worst = 0;
    for (const Holds::Step &step : holds.steps) {
        const double top = *std::max_element(step.holds.begin(), step.holds.end());
        worst = std::max(worst, top);
        std::printf("  %-22s %6.0f %6.0f %6.0f\n", step.name, median(step.holds), top, step.runningInLongest);
    }
    std::printf("longest GUI hold of all steps: %.0f ms\n", worst);

    if (rescans > 0) {
        // The same backup again and again in one window: what each scan
        // leaves behind adds up here.
        std::printf("memory after each further scan (results shown / after going home), MB:\n");
        for (int scan = 1; scan <= rescans; ++scan) {
            Hold pressHold, scanHold;
            scanInWindow(pressHold, scanHold);
            const double shown = statusMb("VmRSS");
            holdOf(meter, leavePage, {}, 1000);
            std::printf("  scan %2d: %6.0f / %6.0f\n", scan, shown, statusMb("VmRSS"));
        }
    }
    std::printf("peak memory of the process (VmHWM): %.0f MB%s\n", statusMb("VmHWM"),
                windowOnly ? " (the window alone)" : " (headless scans included)");
    delegate.shutdown();
    return 0;
}
