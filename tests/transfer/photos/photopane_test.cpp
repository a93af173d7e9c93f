// The photos pane over the simulated phone: the browser fills once per
// phone with a thumbnail per device file (equal names, HEIC, a movie, an
// empty file), the exports go through the page's sheet to a folder with one
// reveal, and a phone that leaves ends the load visibly so that the next
// phone loads.

#include "tests/support/eventwait.h"
#include "tests/transfer/photos/photostestsupport.h"

#include "filesafety/prthumbnailer.h"
#include "platform/notificationcenter.h"
#include "transfer/page/prphotobrowserview.h"
#include "transfer/page/prtransferphotopane.h"
#include "tests/support/windowtesting.h"
#include "transfer/photos/prphotobrowsermodel.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>
#include "tests/support/plaintextwalk.h"

using namespace phototest;
using namespace transfertest;

namespace {

// Every signal wait and polling wait in this file shares this one timeout, so a stalled load fails
// the test instead of hanging it.
constexpr int kWaitMs = testsupport::kEventWaitMs;

// The fixture puts the pane on a visible host widget. It records notices and folder reveals in
// lists instead of showing them, and counts the "photoScanFinished" notifications, so tests can
// check what the user would have been told.
class PhotoPaneTest : public PhotoPhoneTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up before the pane exists and torn down after it is gone, so the
        // pane never sees a half-built or half-removed base.
        PhotoPhoneTest::SetUp();
        host = std::make_unique<QWidget>();
        new QVBoxLayout(host.get());
        pane = std::make_unique<PRTransferPhotoPane>(host.get());
        // Each notice is stored as title, newline, text; the tests mostly check that the list
        // stays empty, so a failure to list shows up without any dialog.
        pane->setNotice([this](const PhoneNotice &notice) { notices.append(notice.title + '\n' + notice.text); });
        // Reveals are recorded, not performed: the export test expects one entry per export,
        // however many files it wrote.
        pane->setReveal([this](const QString &folder) { revealed.append(folder); });
        // The host is shown at this size so the browser has real geometry; waitForThumbnails
        // relies on every row being in sight.
        host->resize(1100, 800);
        host->show();
        // The counter is zeroed before the observer is added, so only posts made during this test
        // are counted.
        finishedPosts = 0;
        // The observer is keyed by this fixture and its lambda captures this, which is why
        // TearDown must remove it.
        NotificationCenter::defaultCenter().addObserver(this, QStringLiteral("photoScanFinished"),
                                                        [this](const Notification &) { ++finishedPosts; });
    }
    void TearDown() override
    {
        // Removed first, so no post made while the pane and the base are torn down can reach the
        // counter of a fixture being destroyed.
        NotificationCenter::defaultCenter().removeObserver(this);
        // The pane is built on the host, so it is reset before the host, never after it.
        pane.reset();
        host.reset();
        PhotoPhoneTest::TearDown();
    }

    // The model belongs to the pane; the pointer is good only while the pane lives.
    PRPhotoBrowserModel *model() const { return pane->model(); }
    // A part of the pane by its name: its widgets are the host's, its
    // actions the pane's.
    template <typename T>
    T *part(const char *name) const
    {
        // Widgets are looked for under the host, actions under the pane. If neither has the name
        // the result is null and the tests dereference it directly, so a misspelt name crashes
        // rather than fails.
        T *found = testsupport::child<T>(host.get(), name);
        return found ? found : testsupport::child<T>(pane.get(), name);
    }
    int rows() const { return model()->rowCount(); }

    // Plugs the phone and loads its photos through the pane.
    int plugAndLoad(amd::DeviceHandle *handle = nullptr)
    {
        const int phone = plug(scenario(), handle);
        // The spy exists before ShowPhoto, so an end signalled during the call itself is caught.
        QSignalSpy finished(pane.get(), &PRTransferPhotoPane::loadFinished);
        pane->ShowPhoto(phone);
        // The count is checked before waiting because QSignalSpy::wait waits for a new emission:
        // if the load already ended inside ShowPhoto, waiting alone would time out.
        EXPECT_TRUE(finished.size() == 1 || finished.wait(kWaitMs));
        return phone;
    }

    int rowOf(const QString &devicePath) const
    {
        // Linear search over the model's rows; -1 means no row has that device path.
        for (int row = 0; row < rows(); ++row)
            if (model()->item(row)->devicePath == devicePath)
                return row;
        return -1;
    }

    // Waits until every row with a copy has its thumbnail (all are in sight).
    bool waitForThumbnails()
    {
        return QTest::qWaitFor(
            [&] {
                // Rows without a copy (a failed or too-large file) never get a thumbnail, so they
                // are skipped. Returns false if some copied row is still unloaded when kWaitMs
                // runs out.
                for (int row = 0; row < rows(); ++row)
                    if (model()->item(row)->bhasCopy && !model()->isLoaded(row))
                        return false;
                return true;
            },
            kWaitMs);
    }

    void select(const QList<int> &which)
    {
        // Cleared first, then each row added with Select rather than ClearAndSelect, so the given
        // rows accumulate into exactly the new selection.
        part<PRPhotoBrowserView>("imageBroswerView")->clearSelection();
        for (int row : which)
            part<PRPhotoBrowserView>("imageBroswerView")
                ->selectionModel()
                ->select(model()->index(row), QItemSelectionModel::Select);
    }

    PhotoExportReport exportTo(const QString &folder, bool selectedOnly)
    {
        QSignalSpy ended(pane.get(), &PRTransferPhotoPane::exportEnded);
        pane->exportToFolder(folder, selectedOnly);
        // The export runs in the background: right after the call it is still running, and its end
        // comes by signal.
        EXPECT_TRUE(pane->isExporting());
        EXPECT_TRUE(ended.size() == 1 || ended.wait(kWaitMs));
        // With no end signal the caller gets an empty report, so its size checks fail instead of
        // reading past an empty spy.
        return ended.isEmpty() ? PhotoExportReport() : ended.first().first().value<PhotoExportReport>();
    }

    std::unique_ptr<QWidget> host;
    std::unique_ptr<PRTransferPhotoPane> pane;
    QStringList notices;
    QStringList revealed;
    int finishedPosts = 0;
    // Exports go inside this temporary folder, which goes with the fixture.
    QTemporaryDir out;
};

} // namespace

TEST_F(PhotoPaneTest, TheBrowserShowsEveryPhotoWithItsOwnThumbnailOncePerPhone)
{
    amd::DeviceHandle handle = 0;
    const int phone = plug(scenario(), &handle);
    QSignalSpy started(pane.get(), &PRTransferPhotoPane::loadStarted);
    QSignalSpy finished(pane.get(), &PRTransferPhotoPane::loadFinished);
    pane->ShowPhoto(phone);
    // Checked without waiting: loadStarted is emitted inside ShowPhoto, with the phone id as its
    // argument.
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started.first().first().toInt(), phone);
    EXPECT_TRUE(pane->isLoading());
    EXPECT_FALSE(part<QLabel>("scanPhotoInfolab")->isHidden());
    EXPECT_FALSE(part<QProgressBar>("photoProgress")->isHidden());
    ASSERT_TRUE(finished.wait(kWaitMs));
    EXPECT_EQ(finished.first().first().toInt(), phone);
    EXPECT_TRUE(pane->isLoaded());
    EXPECT_TRUE(part<QLabel>("scanPhotoInfolab")->isHidden());
    EXPECT_TRUE(part<QProgressBar>("photoProgress")->isHidden());
    // One finished load, one notification.
    EXPECT_EQ(finishedPosts, 1);

    const QStringList expected = expectedDevicePaths(media(handle));
    EXPECT_EQ(devicePaths(pane->imageArray()), expected);
    ASSERT_TRUE(waitForThumbnails());
    // Thumbnails are requested at most once per row, even while rows keep arriving.
    EXPECT_LE(model()->requestedCount(), rows()) << "one request per row at most";

    // The five IMG_0001.JPG: five thumbnails, each the picture of its own
    // device file.
    QList<QImage> equal;
    // Each shown IMG_0001.JPG thumbnail must equal one made straight from its own device file and
    // differ from every earlier one, so five equal names can't share a picture.
    for (int row = 0; row < rows(); ++row) {
        const auto item = model()->item(row);
        if (item->fileName != QLatin1String("IMG_0001.JPG"))
            continue;
        EXPECT_EQ(model()->data(model()->index(row), PRPhotoBrowserModel::KindRole).toInt(),
                  int(PRThumbnail::Kind::Picture));
        const QImage shown = rgb(model()->thumbnail(row).toImage());
        const PRThumbnail own = PRThumbnailer::makeThumbnail(deviceFile(handle, item->devicePath), false);
        EXPECT_EQ(shown, rgb(own.image)) << qPrintable(item->devicePath);
        for (const QImage &other : std::as_const(equal))
            EXPECT_NE(shown, other) << qPrintable(item->devicePath);
        equal.append(shown);
    }
    EXPECT_EQ(equal.size(), 5);

    // HEIC decoded; the movie shows a frame; the empty file its icon.
    const int heic = rowOf(extra(pane->imageArray(), QStringLiteral("IMG_0002.HEIC"))->devicePath);
    EXPECT_EQ(model()->data(model()->index(heic), PRPhotoBrowserModel::KindRole).toInt(),
              int(PRThumbnail::Kind::Picture));
    // A HEIC picture and a movie frame are both scaled to 128 by 96.
    EXPECT_EQ(model()->thumbnail(heic).size(), QSize(128, 96));
    const int movie = rowOf(extra(pane->imageArray(), QStringLiteral("IMG_0003.MOV"))->devicePath);
    EXPECT_TRUE(model()->data(model()->index(movie), PRPhotoBrowserModel::MovieRole).toBool());
    EXPECT_EQ(model()->data(model()->index(movie), PRPhotoBrowserModel::KindRole).toInt(),
              int(PRThumbnail::Kind::MovieFrame));
    EXPECT_EQ(model()->thumbnail(movie).size(), QSize(128, 96));
    const int empty = rowOf(extra(pane->imageArray(), QStringLiteral("IMG_0004.JPG"))->devicePath);
    EXPECT_EQ(model()->data(model()->index(empty), PRPhotoBrowserModel::KindRole).toInt(),
              int(PRThumbnail::Kind::NoThumbnail));
    // An empty file has no thumbnail but its row still carries an icon.
    EXPECT_FALSE(model()->data(model()->index(empty), Qt::DecorationRole).value<QPixmap>().isNull());

    // Hostile names are shown without their tricks.
    const auto shown = [&](const QString &name, int role) {
        const auto item = extra(pane->imageArray(), name);
        return item ? model()->data(model()->index(rowOf(item->devicePath)), role).toString() : QStringLiteral("?");
    };
    // The right-to-left override character is dropped from the shown name, the newline shown as
    // "?", and a tooltip starting with markup is shown as literal text.
    EXPECT_EQ(shown(QStringLiteral("IMG_0006\u202EGPJ.exe"), PRPhotoBrowserModel::NameRole),
              QStringLiteral("IMG_0006GPJ.exe"));
    EXPECT_EQ(shown(QStringLiteral("IMG_0005\n.JPG"), PRPhotoBrowserModel::NameRole), QStringLiteral("IMG_0005?.JPG"));
    EXPECT_EQ(testsupport::shownText(shown(QStringLiteral("<b>IMG_0009.JPG"), Qt::ToolTipRole)),
              QStringLiteral("<b>IMG_0009.JPG"));

    // Zoom changes the cells, not what is shown.
    part<QSlider>("zoomSlider")->setValue(PRPhotoBrowserView::MinZoom);
    EXPECT_EQ(part<PRPhotoBrowserView>("imageBroswerView")->iconSize(),
              QSize(PRPhotoBrowserView::MinZoom, PRPhotoBrowserView::MinZoom));
    part<QSlider>("zoomSlider")->setValue(PRPhotoBrowserView::DefaultZoom);
    // With rows selected, "export selected" turns on.
    select({0, 2, heic});
    EXPECT_TRUE(part<QAction>("exportSelectedAction")->isEnabled());
    // The short wait lets pending paints run before the host is grabbed.
    QTest::qWait(50);
    const QImage screenshot = host->grab().toImage();
    EXPECT_FALSE(screenshot.isNull());
    screenshot.save(QStringLiteral("/tmp/photos-pane.png"));

    // Chosen again: nothing new starts, the list stays, the end is told again.
    pane->ShowPhoto(phone);
    EXPECT_EQ(started.size(), 1);
    EXPECT_EQ(finished.size(), 2);
    EXPECT_EQ(rows(), expected.size());
    ASSERT_TRUE(devjobs::JobRegistry::instance().waitForIdle(kDeadline));
    QCoreApplication::processEvents();
    EXPECT_EQ(finishedPosts, 1);
}

TEST_F(PhotoPaneTest, ExportsGoThroughTheSheetToTheFolderWithOneReveal)
{
    amd::DeviceHandle handle = 0;
    plugAndLoad(&handle);
    ASSERT_GT(rows(), 20);
    // "Export selected" needs a selection; "export all" is on once the list is whole.
    EXPECT_FALSE(part<QAction>("exportSelectedAction")->isEnabled()) << "nothing selected yet";
    EXPECT_TRUE(part<QAction>("exportAllAction")->isEnabled());
    ASSERT_TRUE(part<QMenu>("photoMenu")->actions().contains(part<QAction>("exportSelectedAction")));
    ASSERT_TRUE(part<QMenu>("photoMenu")->actions().contains(part<QAction>("exportAllAction")));

    // The five IMG_0001.JPG, selected; the action asks for the sheet.
    QList<int> chosen;
    for (int row = 0; row < rows(); ++row)
        if (model()->item(row)->fileName == QLatin1String("IMG_0001.JPG"))
            chosen.append(row);
    ASSERT_EQ(chosen.size(), 5);
    select(chosen);
    ASSERT_TRUE(part<QAction>("exportSelectedAction")->isEnabled());
    QSignalSpy sheet(pane.get(), &PRTransferPhotoPane::exportSheetRequested);
    // Triggering asks for the sheet; its argument is true for "selected only". The progress bar
    // shows while the sheet is open.
    part<QAction>("exportSelectedAction")->trigger();
    ASSERT_EQ(sheet.size(), 1);
    EXPECT_TRUE(sheet.first().first().toBool());
    EXPECT_FALSE(part<QProgressBar>("photoExportProgressor")->isHidden());

    const QString folder = out.filePath(QStringLiteral("Ostra export"));
    // The test then does what the sheet would: exports the selection to a folder that does not
    // exist yet.
    PhotoExportReport report = exportTo(folder, true);
    EXPECT_TRUE(report.failed.isEmpty()) << qPrintable(report.failed.join('\n'));
    ASSERT_EQ(report.written.size(), 5);
    // Files are written in the order of the selected rows, each byte-equal to its device file.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(bytes(report.written[i]), bytes(deviceFile(handle, model()->item(chosen[i])->devicePath)));
    EXPECT_EQ(filesIn(folder).size(), 5);
    EXPECT_EQ(revealed, QStringList{folder}) << "one reveal for five files";
    EXPECT_TRUE(part<QProgressBar>("photoExportProgressor")->isHidden());
    EXPECT_FALSE(pane->isExporting());
    EXPECT_TRUE(notices.isEmpty());

    // "All", then the sheet is cancelled: nothing happens, the indicator goes.
    part<QAction>("exportAllAction")->trigger();
    ASSERT_EQ(sheet.size(), 2);
    EXPECT_FALSE(sheet.last().first().toBool());
    EXPECT_FALSE(part<QProgressBar>("photoExportProgressor")->isHidden());
    // Cancelling the sheet hides the indicator and writes nothing.
    pane->exportSheetCancelled();
    EXPECT_TRUE(part<QProgressBar>("photoExportProgressor")->isHidden());
    EXPECT_EQ(filesIn(folder).size(), 5);

    // All into the same folder: every file arrives beside the first five,
    // which stay as they were.
    QHash<QString, QByteArray> before;
    for (const QString &name : filesIn(folder))
        before.insert(name, bytes(folder + '/' + name));
    report = exportTo(folder, false);
    EXPECT_TRUE(report.failed.isEmpty()) << qPrintable(report.failed.join('\n'));
    ASSERT_EQ(report.written.size(), rows());
    for (int row = 0; row < rows(); ++row)
        EXPECT_EQ(bytes(report.written[row]), bytes(deviceFile(handle, model()->item(row)->devicePath)));
    // Equal names get new file names: with 28 rows the folder would hold 5 + 28 = 33 files, and
    // the first five keep their bytes.
    EXPECT_EQ(filesIn(folder).size(), 5 + rows());
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        EXPECT_EQ(bytes(folder + '/' + it.key()), it.value()) << qPrintable(it.key());
    // Nothing but the export folder appears in the temporary folder: no scratch or part files
    // beside it.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Ostra export")})
        << "nothing beside the folder";
    // The second export reveals the same folder once more.
    EXPECT_EQ(revealed, (QStringList{folder, folder}));
}

TEST_F(PhotoPaneTest, APhoneThatLeavesMidLoadEndsItVisiblyAndTheNextPhoneLoads)
{
    // The first movie's read stalls: the pictures before it show.
    // (Set once the phone arrived: its arrival reads too.)
    amd::DeviceHandle handle = 0;
    amd::SimulatedFaults stalls;
    // After 4096 bytes a read stalls, so small files arrive and the load waits on the first larger
    // one.
    stalls.readStallsAfterBytes = 4096;
    const int first = plug(scenario(), &handle);
    backend->setFaults(handle, stalls);
    QSignalSpy failed(pane.get(), &PRTransferPhotoPane::loadFailed);
    QSignalSpy finished(pane.get(), &PRTransferPhotoPane::loadFinished);
    pane->ShowPhoto(first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows() >= 12; }, kWaitMs));
    EXPECT_TRUE(pane->isLoading());
    EXPECT_FALSE(part<QLabel>("scanPhotoInfolab")->isHidden());
    // "All" waits for the whole list: nothing of it is exported meanwhile.
    EXPECT_FALSE(part<QAction>("exportAllAction")->isEnabled());
    EXPECT_FALSE(part<QAction>("exportAllAction")->toolTip().isEmpty());
    QTemporaryDir early;
    pane->exportToFolder(early.path(), false);
    EXPECT_FALSE(pane->isExporting());
    EXPECT_TRUE(QDir(early.path()).isEmpty());

    backend->unplug(handle);
    // Unplugging ends the load with loadFailed carrying the phone id, empties the rows and shows a
    // disconnected status.
    ASSERT_TRUE(failed.wait(kWaitMs));
    EXPECT_EQ(failed.first().first().toInt(), first);
    EXPECT_FALSE(pane->isLoading());
    EXPECT_FALSE(pane->isLoaded());
    EXPECT_EQ(rows(), 0) << "the photos of a phone that left are not shown";
    EXPECT_TRUE(part<QLabel>("scanPhotoInfolab")->isHidden());
    EXPECT_TRUE(part<QProgressBar>("photoProgress")->isHidden());
    EXPECT_TRUE(part<QLabel>("photoStatuslab")->text().contains(QStringLiteral("disconnected")));
    EXPECT_FALSE(part<QAction>("exportAllAction")->isEnabled());
    // The page hears of the removal too: nothing more is said.
    pane->deviceRemoved(first);
    ASSERT_TRUE(devjobs::JobRegistry::instance().waitForIdle(kDeadline));
    QCoreApplication::processEvents();
    EXPECT_EQ(failed.size(), 1);
    EXPECT_EQ(finishedPosts, 0);

    // The next phone loads whole.
    amd::DeviceHandle next = 0;
    const int second = plug(scenario(), &next);
    pane->ShowPhoto(second);
    ASSERT_TRUE(finished.wait(kWaitMs));
    EXPECT_EQ(devicePaths(pane->imageArray()), expectedDevicePaths(media(next)));
    EXPECT_EQ(finishedPosts, 1);

    // A removal the page reports while a load runs ends it at once, once.
    QSignalSpy startedAgain(pane.get(), &PRTransferPhotoPane::loadStarted);
    amd::DeviceHandle third = 0;
    const int stalled = plug(scenario(), &third);
    backend->setFaults(third, stalls);
    pane->ShowPhoto(stalled);
    ASSERT_EQ(startedAgain.size(), 1);
    // Choosing another phone clears the previous phone's rows inside the call.
    EXPECT_EQ(rows(), 0) << "another phone's photos go at once";
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows() >= 12; }, kWaitMs));
    // A removal reported during a load fails it at once, without waiting: failed grows to 2 and
    // the rows go.
    pane->deviceRemoved(stalled);
    EXPECT_EQ(failed.size(), 2);
    EXPECT_EQ(rows(), 0);
    // The unplug only afterwards releases the stalled read, so the load's own late end still
    // arrives.
    backend->unplug(third);
    ASSERT_TRUE(devjobs::JobRegistry::instance().waitForIdle(kDeadline));
    // The jobs have ended: whatever they posted is taken now.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(failed.size(), 2) << "the stale end of the load is dropped";
    EXPECT_EQ(rows(), 0);
}

TEST_F(PhotoPaneTest, WhatIsShownBelongsToItsPhone)
{
    // With no phone chosen the placeholder label shows.
    EXPECT_TRUE(part<QLabel>("noPhoneLab")->isVisible());
    amd::DeviceHandle handle = 0;
    const int phone = plugAndLoad(&handle);
    const int count = rows();
    ASSERT_GT(count, 0);
    EXPECT_FALSE(part<QLabel>("noPhoneLab")->isVisible());
    // Another phone's removal leaves the list.
    pane->deviceRemoved(phone + 1000);
    EXPECT_EQ(rows(), count);
    EXPECT_TRUE(pane->isLoaded());

    // An export running when the phone leaves stops and says so; the list goes.
    QSignalSpy ended(pane.get(), &PRTransferPhotoPane::exportEnded);
    // The removal comes right after the export starts, so the report either says the device left
    // or, if the export already finished, lists every row.
    pane->exportToFolder(out.filePath(QStringLiteral("gone")), false);
    pane->deviceRemoved(phone);
    EXPECT_EQ(rows(), 0);
    EXPECT_FALSE(pane->isLoaded());
    ASSERT_TRUE(ended.size() == 1 || ended.wait(kWaitMs));
    const auto report = ended.first().first().value<PhotoExportReport>();
    EXPECT_TRUE(report.deviceGone || report.written.size() == count);
    EXPECT_TRUE(notices.isEmpty()) << "a phone that left is no failure to list";
    EXPECT_FALSE(part<QAction>("exportAllAction")->isEnabled());
    EXPECT_TRUE(part<QLabel>("noPhoneLab")->isVisible());

    // Chosen again after the removal, the same phone id does not come back;
    // a new plug loads.
    const int again = plug(scenario());
    QSignalSpy finished(pane.get(), &PRTransferPhotoPane::loadFinished);
    pane->ShowPhoto(again);
    ASSERT_TRUE(finished.wait(kWaitMs));
    EXPECT_EQ(rows(), count);
}

// Opening the pane copies what thumbnails need and no more: a file larger
// than the copy cap is never read whole (its row keeps an icon, the scratch
// folder never holds it), and only an export fetches it, byte-equal.
TEST_F(PhotoPaneTest, AHugeFileIsCopiedOnlyWhenItIsExported)
{
    amd::DeviceHandle handle = 0;
    const int phone = plug(scenario(), &handle);
    // One mebibyte over the copy cap, so the file can only be fetched by an export.
    const qint64 huge = PhotoLibraryLoad::kDefaultCopyCap + 1024 * 1024;
    const QString hugePath = QStringLiteral("/DCIM/999APPLE/IMG_9999.JPG");
    ASSERT_TRUE(QDir().mkpath(media(handle) + QStringLiteral("/DCIM/999APPLE")));
    {
        QFile file(deviceFile(handle, hugePath));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("\xFF\xD8\xFF\xE0");
        // Resizing extends the file to the full size without writing its bytes one by one.
        ASSERT_TRUE(file.resize(huge));
    }
    QSignalSpy finished(pane.get(), &PRTransferPhotoPane::loadFinished);
    pane->ShowPhoto(phone);
    ASSERT_TRUE(finished.size() == 1 || finished.wait(kWaitMs));
    const auto load = model()->load();
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(rows(), expectedDevicePaths(media(handle)).size());

    const int row = rowOf(hugePath);
    ASSERT_GE(row, 0);
    const PRPhotoItemPtr item = model()->item(row);
    EXPECT_FALSE(item->bhasCopy);
    EXPECT_TRUE(item->tooLargeToCopy);
    EXPECT_EQ(item->deviceBytes, huge);
    qint64 copied = 0;
    // Every scratch copy is within the cap and their sizes add up to bytesReceived, so the size of
    // the huge file was learned without reading it.
    for (const QString &name : filesIn(load->scratchPath())) {
        const qint64 size = QFileInfo(load->scratchPath() + '/' + name).size();
        EXPECT_LE(size, PhotoLibraryLoad::kDefaultCopyCap) << qPrintable(name);
        copied += size;
    }
    EXPECT_LT(load->bytesReceived(), huge) << "the huge file was not read to learn its size";
    EXPECT_EQ(load->bytesReceived(), copied);
    ASSERT_TRUE(waitForThumbnails());
    // Its row keeps an icon: no copy, so no thumbnail.
    EXPECT_FALSE(model()->isLoaded(row)) << "an icon, not a thumbnail";

    select({row});
    // Exporting the selected row fetches the whole file, byte-equal to the device file.
    const PhotoExportReport report = exportTo(out.filePath(QStringLiteral("big")), true);
    ASSERT_EQ(report.written.size(), 1) << qPrintable(report.failed.join('\n'));
    EXPECT_EQ(QFileInfo(report.written[0]).size(), huge);
    EXPECT_EQ(bytes(report.written[0]), bytes(deviceFile(handle, hugePath)));
}
