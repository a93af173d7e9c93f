// The real window with a large simulated phone plugged in, taken through the
// device pages as a user goes through them, with the GUI thread's longest
// hold in each step.
//
//   ostra-device-window-bench [--scale N] [--scenario DIR] [--runs N]
//
// Writes a phone of that scale (1000 unless told; or uses the scenario folder
// given), then, once per run, starts a window of its own on a home folder of
// its own, plugs the phone in and clicks through the pages: the status page
// to the phone's metrics shown, the file system to its walk's end, the camera
// folder opened, the apps and the largest app container opened, the photos to
// the end of their load and their grid scrolled to its end, music, videos,
// contacts, messages (the largest conversation opened) and notes (a backup of
// the phone read), and the cleaner's scan with each kind's pane. Each step
// starts from the event loop, as a click does, and is followed until its load
// ended and 300 ms more (the grid 1 s), so that work it leaves queued on the
// thread counts too. A hold is a 5 ms timer's tick coming later than due.
//
// The table gives, per step, the median and the max of the runs' longest
// holds, how much of that max the GUI thread itself ran, and the median time
// the step took to its end.

#include "app/veldruneappdelegate.h"
#include "device/devicebackend.h"
#include "device/simulated/simulatedbackend.h"
#include "devicestatus/prcolorprogressview.h"
#include "device/status/prdeviceboard.h"
#include "devicestatus/prdevicestatuspage.h"
#include "filesafety/prthumbnailer.h"
#include "maintenance/page/prcleanviewcontroller.h"
#include "maintenance/system/prphonesystemviewcontroller.h"
#include "pathtree/prsystemlibtreecontroller.h"
#include "platform/guithread.h"
#include "platform/notificationcenter.h"
#include "platform/paths.h"
#include "backup/nodes/prmessagenode.h"
#include "widgets/recordmodels.h"
#include "tests/bench/guihold.h"
#include "tools/devicegen/devicescenario.h"
#include "transfer/page/prphotobrowserview.h"
#include "transfer/page/prtansferviewcontroller.h"
#include "transfer/page/prtransferapppane.h"
#include "transfer/page/prtransfermusiccontroller.h"
#include "transfer/page/prtransferpersonalpane.h"
#include "transfer/page/prtransferphotopane.h"
#include "tests/support/windowtesting.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMessageBox>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

using namespace guihold;

namespace {

using Load = PRTansferViewController::Load;

// The step's longest hold and the time from the click to the step's end.
struct Timed
{
    Hold hold;
    double tookMs = 0;
};

Timed timedStep(HoldMeter &meter, const std::function<void()> &action, const std::function<bool()> &done = {},
                int settleMs = 300)
{
    QElapsedTimer took;
    took.start();
    double endMs = -1;
    const Hold hold = holdOf(meter, action, [&] {
        if (done && !done())
            return false;
        if (endMs < 0)
            endMs = double(took.nsecsElapsed()) / 1e6;
        return true;
    }, settleMs);
    return {hold, endMs};
}

// The conversation of most messages in a messages list, or -1.
int largestConversation(PRArrayController *list)
{
    int largest = -1;
    qsizetype most = -1;
    for (int row = 0; row < list->rowCount(); ++row) {
        const auto c = std::dynamic_pointer_cast<PRMessageTreeNode>(list->nodeAt(row));
        if (c && c->MessageNodeArray().size() > most) {
            most = c->MessageNodeArray().size();
            largest = row;
        }
    }
    return largest;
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
    QApplication::setQuitOnLastWindowClosed(false);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("scale"), QStringLiteral("The generated phone's content multiplier."),
                      QStringLiteral("N"), QString::number(devicegen::kMaxScale)});
    parser.addOption({QStringLiteral("scenario"), QStringLiteral("Plug this scenario folder instead of a new one."),
                      QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("runs"), QStringLiteral("Windows taken through the pages, in turn."),
                      QStringLiteral("N"), QStringLiteral("3")});
    parser.process(app);
    const int runs = std::max(1, parser.value(QStringLiteral("runs")).toInt());

    QTemporaryDir scratch;
    QString scenario = scratch.filePath(QStringLiteral("phone"));
    if (parser.isSet(QStringLiteral("scenario"))) {
        scenario = QFileInfo(parser.value(QStringLiteral("scenario"))).absoluteFilePath();
    } else {
        QElapsedTimer writing;
        writing.start();
        devicegen::ScenarioSummary summary;
        QString error;
        if (!devicegen::writeScenario({scenario, parser.value(QStringLiteral("scale")).toInt()}, &summary, &error)) {
            std::fprintf(stderr, "ostra-device-window-bench: %s\n", qPrintable(error));
            return 1;
        }
        std::printf("wrote a phone of %d files, %.0f MB in %.1f s\n", summary.files, double(summary.bytes) / 1e6,
                    writing.elapsed() / 1000.0);
    }

    // No dialog may wait for an answer nobody gives; each one is told.
    QTimer decline;
    QObject::connect(&decline, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            const auto *message = qobject_cast<QMessageBox *>(box);
            std::fprintf(stderr, "ostra-device-window-bench: declined \"%s\" (%s)\n", qPrintable(box->windowTitle()),
                         message ? qPrintable(message->text() + QLatin1Char(' ') + message->informativeText()) : "");
            box->reject();
        }
    });
    decline.start(50);

    PRDeviceBoard::setStartDelayMs(0);
    auto backend = std::make_shared<amd::SimulatedBackend>();
    const auto previous = amd::setDeviceBackend(backend);
    HoldMeter meter;
    Holds holds;
    std::map<std::string, std::vector<double>> took;
    bool allEnded = true;
    const auto add = [&](const char *name, const Timed &step) {
        holds.add(name, step.hold);
        took[name].push_back(step.tookMs);
        allEnded = allEnded && step.hold.ended;
    };

    for (int run = 1; run <= runs; ++run) {
        QTemporaryDir home;
        Paths::setHomeFolder(home.path());
        auto delegate = std::make_unique<VeldruneAppDelegate>(NotificationCenter::defaultCenter());
        VeldruneAppDelegate *d = delegate.get();
        d->mainWindow()->resize(1142, 700);
        d->mainWindow()->show();
        if (!QTest::qWaitForWindowExposed(d->mainWindow()))
            return 1;
        PRTansferViewController *transfer = d->GetTansferViewController();
        const auto loaded = [&](Load load) { return [=] { return transfer->isLoadFinished(load); }; };

        // The plug copies the scenario on this thread: a test's doing, not
        // the window's, so it stays out of the steps.
        QElapsedTimer plugging;
        plugging.start();
        // Its copy is kept past the unplug and removed after the step: the
        // removal of a scratch copy is the backend's, on this thread too.
        const QString copy = home.filePath(QStringLiteral("phone-copy"));
        const amd::DeviceHandle phone = backend->plug(scenario, {copy, std::nullopt});
        if (phone == 0) {
            std::fprintf(stderr, "ostra-device-window-bench: %s\n", qPrintable(backend->errorString()));
            return 1;
        }
        std::printf("run %d: the scenario copied in %.1f s\n", run, plugging.elapsed() / 1000.0);

        // The phone arrives: the status page, then its metrics on the bar.
        add("status: phone shown", timedStep(meter, [] {}, [&] { return d->getDeviceConnected(); }));
        add("status: metrics", timedStep(meter, [&] { d->navigation()->ClickMainStatu(); },
                                         [&] {
                                             const auto *bar = d->mainWindow()->findChild<PRDeviceStatusPage *>()->findChild<PRColorProgressView *>(
                                                 QStringLiteral("iDeviceColorView"));
                                             return bar && bar->showsMore();
                                         }));

        // The file system: its walk, the camera folder's parent opened, the
        // camera folder's rows.
        PRPhoneSystemViewController *files = d->GetSystemViewController();
        add("files: walk", timedStep(meter, [&] { d->navigation()->ClickSystemLib(); }, [&] { return files->bLoadFinished(); }));
        PRSystemLibTreeController *tree = files->GetLibTreeController();
        auto *filesOutline = testsupport::child<QWidget>(d->mainWindow(), "systemlibView")->findChild<QTreeView *>(QStringLiteral("theOutlineView"));
        add("files: DCIM expanded", timedStep(meter, [&] {
                filesOutline->expand(tree->indexOfNode(tree->folderAtPath(tree->systemRoot(), QStringLiteral("/DCIM"))));
            }));
        add("files: 100APPLE rows", timedStep(meter, [&] {
                filesOutline->setCurrentIndex(
                    tree->indexOfNode(tree->folderAtPath(tree->systemRoot(), QStringLiteral("/DCIM/100APPLE"))));
            }));
        const int cameraRows =
            testsupport::child<QWidget>(d->mainWindow(), "systemlibView")->findChild<QTableView *>(QStringLiteral("theTableView"))->model()->rowCount();

        // The apps, the largest container walked and every folder of it opened.
        add("apps: list", timedStep(meter, [&] { d->navigation()->ClickApp(); }, loaded(Load::App)));
        PRTransferAppPane *apps = testsupport::child<PRTransferAppPane>(transfer, "appPane");
        QSignalSpy walked(apps, &PRTransferAppPane::walkEnded);
        add("apps: container walk",
            timedStep(meter, [&] { apps->expandApp(QStringLiteral("com.ostra.extra.deepfiles")); },
                      [&] { return !walked.isEmpty(); }));
        const int containerEntries = walked.isEmpty() ? 0 : walked.first().at(1).toInt();
        add("apps: folders opened",
            timedStep(meter, [&] { testsupport::child<QTreeView>(d->mainWindow(), "appOutlineView")->expandAll(); }));

        // The photos to the end of their load, then the grid paged through to
        // its end as a user scrolls it, its pictures drawn.
        add("photos: load", timedStep(meter, [&] { d->navigation()->ClickPhoto(); }, loaded(Load::Photo)));
        PRPhotoBrowserView *grid = testsupport::child<PRPhotoBrowserView>(d->mainWindow(), "imageBroswerView");
        add("photos: grid scrolled", timedStep(meter, [&] {
                QScrollBar *bar = grid->verticalScrollBar();
                const int pages = 20;
                for (int page = 1; page <= pages; ++page)
                    QTimer::singleShot(page * 50, grid, [bar, page] { bar->setValue(bar->maximum() * page / pages); });
            }, [&] {
                QScrollBar *bar = grid->verticalScrollBar();
                return bar->value() == bar->maximum();
            }, 1000));
        const int photos = grid->model() ? grid->model()->rowCount() : 0;

        add("music: list", timedStep(meter, [&] { d->navigation()->ClickMusic(); }, loaded(Load::Music)));
        const int songs = testsupport::child<PRTransferMusicController>(transfer, "musicController")->rowCount();
        add("videos: list", timedStep(meter, [&] { d->navigation()->ClickVideo(); }));

        // Contacts, messages and notes come from a backup of the phone.
        add("contacts: backup+list", timedStep(meter, [&] { d->navigation()->ClickContact(); }, loaded(Load::Contact)));
        add("messages: list", timedStep(meter, [&] { d->navigation()->CilckMessage(); }, loaded(Load::Message)));
        PRTransferPersonalPane *messages = testsupport::child<PRTransferPersonalPane>(transfer, "messagePane");
        add("messages: largest open", timedStep(meter, [&] {
                testsupport::child<QTableView>(d->mainWindow(), "messageTableView")->clearSelection();
                testsupport::child<QTableView>(d->mainWindow(), "messageTableView")
                    ->selectRow(largestConversation(testsupport::child<PRArrayController>(messages, "controller")));
            }));
        add("notes: list", timedStep(meter, [&] { d->navigation()->ClickNote(); }, loaded(Load::Note)));

        // The cleaner: its scan from the first kind's row, then each kind.
        PRCleanViewController *cleaner = d->GetCleanViewController();
        QSignalSpy scanned(cleaner, &PRCleanViewController::scanEnded);
        add("cleaner: scan (junk)", timedStep(meter, [&] { d->navigation()->ClickCleanJunk(); }, [&] { return !scanned.isEmpty(); }));
        add("cleaner: cache pane", timedStep(meter, [&] { d->navigation()->ClickCleanCache(); }));
        add("cleaner: cookies pane", timedStep(meter, [&] { d->navigation()->ClickCleanCook(); }));
        add("cleaner: synced pane", timedStep(meter, [&] { d->navigation()->ClickCleanMedia(); }));

        std::printf("  shown: %d camera rows, %d container entries, %d photos, %d songs\n", cameraRows,
                    containerEntries, photos, songs);

        add("phone pulled out", timedStep(meter, [&] { backend->unplug(phone); },
                                          [&] { return !d->getDeviceConnected(); }));
        delegate.reset();
        QDir(copy).removeRecursively();
        Paths::setHomeFolder(QString());
    }
    amd::setDeviceBackend(previous);

    std::printf("longest GUI hold per step over %d runs (ms): median, max, the GUI thread's own time in the max; "
                "and the median time to the step's end\n",
                runs);
    std::printf("  %-24s %7s %7s %7s %9s\n", "step", "median", "max", "ran", "took");
    double worst = 0;
    for (const Holds::Step &step : holds.steps) {
        const double top = *std::max_element(step.holds.begin(), step.holds.end());
        worst = std::max(worst, top);
        std::printf("  %-24s %7.0f %7.0f %7.0f %9.0f\n", step.name, median(step.holds), top, step.runningInLongest,
                    median(took[step.name]));
    }
    std::printf("longest GUI hold of all steps: %.0f ms\n", worst);
    return allEnded ? 0 : 2;
}
