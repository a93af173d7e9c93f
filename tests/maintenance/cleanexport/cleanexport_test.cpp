// The cleaner's previews and exports on a simulated phone: private copies
// under names of our own, exports that stay inside the chosen folder and
// never replace a file, and results that act only on the phone they belong to.

#include "device/amd/devicemanager.h"
#include "device/amd/devicenotify.h"
#include "device/devicebackend.h"
#include "device/simulated/simulatedbackend.h"
#include "maintenance/clean/prcleanexport.h"
#include "maintenance/clean/prcleanpreview.h"
#include "platform/propertylist.h"
#include "platform/scratchfolder.h"
#include "tests/support/devicejobtesting.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <unistd.h>

namespace {

using Kind = PRCleanFileRef::Kind;

// The same UDID goes into the scenario's device.plist and the fixture's PRCleanDevice, so the rows
// and the plugged phone agree; the swap test changes only this field.
const QString kUdid = QStringLiteral("00008101-CLEANEXPORT01");

// Encodes a 1000 by 500 solid blue image as JPEG in memory. The export test compares a second
// call's bytes with what the phone served, and the preview test expects it shown at 512 by 256,
// the same 2 to 1 shape.
QByteArray jpegBytes()
{
    QImage image(1000, 500, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

// SetUp swaps in a simulated backend, subscribes the device manager with this fixture's notifier,
// plugs a phone built from the scenario folder and waits for its arrival id. TearDown undoes these
// in reverse order once the job registry is idle.
class CleanExportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        writeScenario();
        backend = std::make_shared<amd::SimulatedBackend>();
        // The previous backend is kept so TearDown can restore it for the tests that follow.
        m_previous = amd::setDeviceBackend(backend);
        DeviceManager::instance().setNotify(&arrivals);
        // Zero means the subscription succeeded.
        ASSERT_EQ(DeviceManager::instance().subscribe(), 0);
        handle = backend->plug(scenario());
        ASSERT_NE(handle, 0u) << qPrintable(backend->errorString());
        // m_arrivals counts the arrivals seen, so each wait asks for the next one; a timeout gives
        // -1, which the next assertion rejects.
        device.deviceId = arrivals.waitForArrival(++m_arrivals).value_or(-1);
        ASSERT_GE(device.deviceId, 0);
        device.udid = kUdid;
    }
    void TearDown() override
    {
        // Jobs are waited for before unsubscribing, so none still runs against the backend being
        // restored.
        EXPECT_TRUE(devjobs::JobRegistry::instance().waitForIdle(std::chrono::milliseconds(testsupport::kEventWaitMs)));
        DeviceManager::instance().unsubscribe();
        DeviceManager::instance().setNotify(nullptr);
        amd::setDeviceBackend(m_previous);
    }

    // The folder the backend plugs from, filled by writeScenario before plug.
    QString scenario() const { return m_dir.filePath(QStringLiteral("phone")); }
    // The export destination; some tests create it beforehand and one checks that it never comes
    // to exist.
    QString chosen() const { return m_dir.filePath(QStringLiteral("chosen")); }
    // The phone's own copy of its files.
    QString onPhone(const QString &relative) const { return backend->workFolder(handle) + QLatin1Char('/') + relative; }

    // Creates any missing parent folders, then writes the bytes whole, asserting each step so a
    // short write stops the test.
    void put(const QString &relative, const QByteArray &bytes)
    {
        const QString path = scenario() + QLatin1Char('/') + relative;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    // Lays out the identity plist, three user apps and their container files, a failed-sync song
    // and a symlink, all under the scenario folder.
    void writeScenario()
    {
        const QVariantMap identity{{QStringLiteral("DeviceName"), QStringLiteral("Cleaner Phone")},
                                   {QStringLiteral("UniqueDeviceID"), kUdid},
                                   {QStringLiteral("ProductVersion"), QStringLiteral("15.4")}};
        // The identity dictionary sits one level below Values.
        put(QStringLiteral("device.plist"),
            PropertyList::toData(QVariantMap{{QStringLiteral("Values"), QVariantMap{{QString(), identity}}}},
                                 PropertyList::Format::Xml));
        QVariantMap apps;
        for (const QString &id : {QStringLiteral("com.x"), QStringLiteral("com.y"), QStringLiteral("com.refuse")}) {
            // Developer builds: a current phone opens their containers.
            QVariantMap app{{QStringLiteral("CFBundleIdentifier"), id},
                            {QStringLiteral("CFBundleDisplayName"), id.section(QLatin1Char('.'), -1)},
                            {QStringLiteral("ApplicationType"), QStringLiteral("User")},
                            {QStringLiteral("Entitlements"), QVariantMap{{QStringLiteral("get-task-allow"), true}}}};
            // Only com.refuse is marked for the simulated container service to refuse, which the
            // preview test sees as Status::Refused.
            if (id == QLatin1String("com.refuse"))
                app.insert(QStringLiteral("SimulatedHouseArrest"), QStringLiteral("Refused"));
            apps.insert(id, app);
        }
        put(QStringLiteral("apps.plist"), PropertyList::toData(apps, PropertyList::Format::Xml));
        // The files cover a hidden folder, a real JPEG, one cookie name in two apps, a dot file in
        // tmp, a refused app's cache and a failed-sync song; each test picks the ones it needs.
        put(QStringLiteral("containers/com.x/Library/Caches/com.x/.hidden/a"), "hidden a");
        put(QStringLiteral("containers/com.x/Library/Caches/photo.JPG"), jpegBytes());
        put(QStringLiteral("containers/com.x/Library/Cookies/Cookies.binarycookies"), "cookie X");
        put(QStringLiteral("containers/com.y/Library/Cookies/Cookies.binarycookies"), "cookie Y");
        put(QStringLiteral("containers/com.x/tmp/.scratch"), "dot file");
        put(QStringLiteral("containers/com.refuse/Library/Caches/r.txt"), "refused");
        put(QStringLiteral("media/iTunes_Control/Sync/Media/song.mp3"), "song bytes");
        // link.JPG is a relative symlink to photo.JPG beside it, used to check that previews
        // refuse anything that is not a regular file.
        ASSERT_EQ(::symlink("photo.JPG", QFile::encodeName(scenario() + QStringLiteral(
                                                                 "/containers/com.x/Library/Caches/link.JPG"))
                                             .constData()),
                  0);
    }

    static PRCleanFileRef ref(Kind kind, const QString &bundleId, const QString &path)
    {
        // Builds a row as the results would; displayName is the last dot section of the bundle id,
        // so com.x gives x.
        PRCleanFileRef r;
        r.kind = kind;
        r.bundleId = bundleId;
        r.displayName = bundleId.section(QLatin1Char('.'), -1);
        r.filePath = path;
        return r;
    }
    // The previews and exports as the page runs them: jobs of the row's phone.
    static PRCleanPreview::Result previewed(PRCleanPreview &preview, const PRCleanDevice &on,
                                            const PRCleanFileRef &row, devjobs::JobError *error = nullptr)
    {
        // Runs the preview as a job of the row's phone id, so the registry can decline it once
        // that phone is gone; error, when given, receives why the job did not run.
        return testsupport::runJob(
            on.deviceId, [&](devjobs::JobControl &job) { return preview.CacheFilePreivewOnThread(on, row, job); },
            error);
    }
    static PRCleanExportReport exportedFlat(const PRCleanExport &exporter, const PRCleanDevice &on,
                                            const PRCleanFileRefs &rows, const QString &exportPath)
    {
        // The flat export writes every row straight into exportPath, numbering clashing names.
        return testsupport::runJob(on.deviceId, [&](devjobs::JobControl &job) {
            return exporter.ExportTheCacheFileToMacThread(on, rows, exportPath, job);
        });
    }
    static PRCleanExportReport exportedMirrored(const PRCleanExport &exporter, const PRCleanDevice &on,
                                                const PRCleanFileRefs &rows, const QString &exportPath)
    {
        // The mirrored export rebuilds each row's phone path below exportPath.
        return testsupport::runJob(on.deviceId, [&](devjobs::JobControl &job) {
            return exporter.ExportCacheFilesToMacThread(on, rows, exportPath, job);
        });
    }

    // An unopenable file reads as empty bytes, which no expected content here equals.
    static QByteArray read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Walks the folders with an explicit stack, listing hidden and system entries. Paths are made
    // relative to folder and sorted for comparison.
    static QStringList filesBelow(const QString &folder)
    {
        QStringList files;
        QDir root(folder);
        std::vector<QString> stack{folder};
        while (!stack.empty()) {
            const QString current = stack.back();
            stack.pop_back();
            for (const QFileInfo &info :
                 QDir(current).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
                // isSymLink is checked because isDir is also true for a link to a folder; the link
                // is listed, not followed, so the walk never leaves the tree.
                if (info.isDir() && !info.isSymLink())
                    stack.push_back(info.filePath());
                else
                    files.append(root.relativeFilePath(info.filePath()));
            }
        }
        files.sort();
        return files;
    }

    // Both cookie rows share one phone path in different apps, the case that previews and flat
    // exports must keep apart.
    const PRCleanFileRef cookieX = ref(Kind::Cookie, QStringLiteral("com.x"), QStringLiteral("/Library/Cookies/Cookies.binarycookies"));
    const PRCleanFileRef cookieY = ref(Kind::Cookie, QStringLiteral("com.y"), QStringLiteral("/Library/Cookies/Cookies.binarycookies"));
    const PRCleanFileRef photo = ref(Kind::Cache, QStringLiteral("com.x"), QStringLiteral("/Library/Caches/photo.JPG"));
    // The .hidden component comes out without its dot in a mirrored export.
    const PRCleanFileRef hidden = ref(Kind::Cache, QStringLiteral("com.x"), QStringLiteral("/Library/Caches/com.x/.hidden/a"));
    const PRCleanFileRef dotFile = ref(Kind::Junk, QStringLiteral("com.x"), QStringLiteral("/tmp/.scratch"));
    // The song has no bundle id: it lives in the media area, not in an app container.
    const PRCleanFileRef song = ref(Kind::SyncFailed, QString(), QStringLiteral("/iTunes_Control/Sync/Media/song.mp3"));

    std::shared_ptr<amd::SimulatedBackend> backend;
    testsupport::JobsNotify arrivals;
    amd::DeviceHandle handle = 0;
    // deviceId and udid are filled in SetUp; together they name the phone the rows belong to.
    PRCleanDevice device;

private:
    QTemporaryDir m_dir;
    std::shared_ptr<amd::DeviceBackend> m_previous;
    size_t m_arrivals = 0;
};

} // namespace

// -- Previews ----------------------------------------------------------------------------

TEST_F(CleanExportTest, PreviewsCopyIntoAPrivateFolderUnderNamesOfTheirOwn)
{
    PRCleanPreview preview;
    const PRCleanPreview::Result x = previewed(preview, device, cookieX);
    const PRCleanPreview::Result y = previewed(preview, device, cookieY);
    // Cookies are no picture, so the status is NoPicture, yet a local copy is still made.
    ASSERT_EQ(x.status, PRCleanPreview::Status::NoPicture) << qPrintable(x.message);
    ASSERT_EQ(y.status, PRCleanPreview::Status::NoPicture) << qPrintable(y.message);
    // One name on the phone, two apps: two copies, each its own app's file.
    EXPECT_NE(x.localPath, y.localPath);
    EXPECT_EQ(read(x.localPath), QByteArray("cookie X"));
    EXPECT_EQ(read(y.localPath), QByteArray("cookie Y"));
    EXPECT_EQ(x.fileType, QStringLiteral("binarycookies"));
    // Copies are named preview- under the scratch root, not after the phone's file name, which two
    // apps may share.
    EXPECT_TRUE(QFileInfo(x.localPath).fileName().startsWith(QStringLiteral("preview-")));
    EXPECT_TRUE(x.localPath.startsWith(ScratchFolder::root() + QLatin1Char('/')));
    // transferPath finds a copy by device and row, giving each cookie its own copy.
    EXPECT_EQ(preview.transferPath(device, cookieX), x.localPath);
    EXPECT_EQ(preview.transferPath(device, cookieY), y.localPath);
    EXPECT_EQ(preview.copyCount(), 2);

    // A second preview of a row replaces its own earlier copy only.
    const PRCleanPreview::Result again = previewed(preview, device, cookieX);
    ASSERT_TRUE(again.copied());
    // The earlier copy's file is removed, and the count stays at two.
    EXPECT_FALSE(QFile::exists(x.localPath));
    EXPECT_EQ(preview.copyCount(), 2);

    // The failed-sync media come through the media area's service.
    const PRCleanPreview::Result media = previewed(preview, device, song);
    ASSERT_TRUE(media.copied()) << qPrintable(media.message);
    EXPECT_EQ(read(media.localPath), QByteArray("song bytes"));
    EXPECT_TRUE(media.localPath.endsWith(QStringLiteral(".mp3")));

    // clear removes every copy and forgets its path.
    preview.clear();
    EXPECT_FALSE(QFile::exists(again.localPath));
    EXPECT_TRUE(preview.transferPath(device, cookieX).isEmpty());
}

TEST_F(CleanExportTest, PicturesDecodeWhateverTheCaseOfTheirType)
{
    PRCleanPreview preview;
    const PRCleanPreview::Result result = previewed(preview, device, photo);
    // The 1000 by 500 image arrives scaled to 512 by 256, and the type keeps the upper case of the
    // file's suffix.
    ASSERT_EQ(result.status, PRCleanPreview::Status::Shown) << qPrintable(result.message);
    EXPECT_EQ(result.fileType, QStringLiteral("JPG"));
    EXPECT_EQ(result.image.size(), QSize(512, 256));
    // isPictureType ignores case.
    EXPECT_TRUE(PRCleanPreview::isPictureType(QStringLiteral("HeIc")));
    EXPECT_FALSE(PRCleanPreview::isPictureType(QStringLiteral("txt")));
    // A text file named as a picture gives no picture, and no failure.
    const QString fake = QDir(ScratchFolder::root()).filePath(QStringLiteral("not-a-picture.png"));
    // pictureOf gives a null image, not an error, for this png-named path.
    EXPECT_TRUE(PRCleanPreview::pictureOf(fake, QStringLiteral("png")).isNull());
}

TEST_F(CleanExportTest, PreviewsCopyNothingTooLargeOrNotARegularFile)
{
    // A sparse file beyond the cap, made on the phone's own copy.
    const QString big = onPhone(QStringLiteral("containers/com.x/tmp/big.bin"));
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Resizing to one byte past kMaxPreviewBytes makes a sparse file without writing that much
        // data; it goes in the phone's working copy so the phone serves it.
        ASSERT_TRUE(file.resize(PRCleanPreview::kMaxPreviewBytes + 1));
    }
    PRCleanPreview preview;
    const auto large = previewed(preview, device, ref(Kind::Junk, QStringLiteral("com.x"), QStringLiteral("/tmp/big.bin")));
    // Too large gives TooLarge with a message but no copy.
    EXPECT_EQ(large.status, PRCleanPreview::Status::TooLarge);
    EXPECT_FALSE(large.copied());
    EXPECT_FALSE(large.message.isEmpty());

    // Each uncopied case has its own status: the symlink NotAFile, a missing path Unreadable, the
    // refused app Refused; none leaves a copy behind.
    const auto link = previewed(preview, device, ref(Kind::Cache, QStringLiteral("com.x"), QStringLiteral("/Library/Caches/link.JPG")));
    EXPECT_EQ(link.status, PRCleanPreview::Status::NotAFile);
    const auto missing = previewed(preview, device, ref(Kind::Cache, QStringLiteral("com.x"), QStringLiteral("/Library/Caches/none")));
    EXPECT_EQ(missing.status, PRCleanPreview::Status::Unreadable);
    const auto refused = previewed(preview, device, ref(Kind::Cache, QStringLiteral("com.refuse"), QStringLiteral("/Library/Caches/r.txt")));
    EXPECT_EQ(refused.status, PRCleanPreview::Status::Refused);
    EXPECT_EQ(preview.copyCount(), 0);
}

// -- Exports -----------------------------------------------------------------------------

TEST_F(CleanExportTest, FolderExportMirrorsThePathsInsideTheChosenFolderAndReplacesNothing)
{
    // A file of the user's already sits where photo.JPG would be mirrored to.
    ASSERT_TRUE(QDir().mkpath(chosen() + QStringLiteral("/Library/Caches")));
    {
        QFile mine(chosen() + QStringLiteral("/Library/Caches/photo.JPG"));
        ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
        mine.write("the user's own");
    }
    PRCleanFileRef escaping = hidden;
    // This path climbs four levels above Library/Caches.
    escaping.filePath = QStringLiteral("/Library/Caches/../../../../escape/a");
    const PRCleanExport exporter;
    const PRCleanExportReport report =
        exportedMirrored(exporter, device, {hidden, photo, escaping}, chosen());
    // Of three rows, hidden and photo are written and escaping fails.
    EXPECT_EQ(report.written, 2) << qPrintable(report.message);
    EXPECT_EQ(report.failed, 1); // the phone refuses a path that climbs out
    EXPECT_FALSE(report.deviceGone);
    // A refusal is told as one: only a file the phone no longer knows is gone.
    EXPECT_TRUE(report.message.contains(QStringLiteral("refused to read it (invalid argument)")))
        << qPrintable(report.message);
    EXPECT_FALSE(report.message.contains(QStringLiteral("no longer on the iPhone"))) << qPrintable(report.message);
    EXPECT_EQ(read(chosen() + QStringLiteral("/Library/Caches/com.x/hidden/a")), QByteArray("hidden a"));
    EXPECT_EQ(read(chosen() + QStringLiteral("/Library/Caches/photo.JPG")), QByteArray("the user's own"));
    // The phone's photo goes to photo 2.JPG beside the user's file, its number placed before the
    // suffix.
    EXPECT_EQ(read(chosen() + QStringLiteral("/Library/Caches/photo 2.JPG")), jpegBytes());
    EXPECT_EQ(filesBelow(chosen()), (QStringList{QStringLiteral("Library/Caches/com.x/hidden/a"),
                                                 QStringLiteral("Library/Caches/photo 2.JPG"),
                                                 QStringLiteral("Library/Caches/photo.JPG")}));
    // Nothing appears beside chosen, where the climbing path would have led.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(chosen()).path() + QStringLiteral("/escape")));
    // Worked example: ../../x/.y/..z under Library/Caches loses the leading slash, drops each ..
    // component and strips the leading dots of .y and ..z, giving Library/Caches/x/y/z.
    EXPECT_EQ(PRCleanExport::mirroredRelativePath(QStringLiteral("/Library/Caches/../../x/.y/..z")),
              QStringLiteral("Library/Caches/x/y/z"));
}

TEST_F(CleanExportTest, ALinkInTheChosenFolderLeadsNothingOutside)
{
    const QString outside = chosen() + QStringLiteral("-outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(QDir().mkpath(chosen()));
    // chosen/Library becomes a link to a sibling folder outside chosen, so a mirrored cache row
    // would pass through it.
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(),
                        QFile::encodeName(chosen() + QStringLiteral("/Library")).constData()),
              0);
    const PRCleanExportReport report = exportedMirrored(PRCleanExport(), device, {hidden, song}, chosen());
    EXPECT_EQ(report.written, 1); // the song; the cache file would have gone through the link
    EXPECT_EQ(report.failed, 1);
    EXPECT_TRUE(QDir(outside).isEmpty());
    // The song mirrors to its media-area path, iTunes_Control/Sync/Media, below chosen.
    EXPECT_EQ(read(chosen() + QStringLiteral("/iTunes_Control/Sync/Media/song.mp3")), QByteArray("song bytes"));
}

TEST_F(CleanExportTest, OneFileExportsKeepBothOfTwoEqualNamesAndShowHiddenNames)
{
    const PRCleanExportReport report =
        exportedFlat(PRCleanExport(), device, {cookieX, cookieY, dotFile, song}, chosen());
    EXPECT_TRUE(report.ok()) << qPrintable(report.message);
    EXPECT_EQ(report.written, 4);
    EXPECT_EQ(read(chosen() + QStringLiteral("/Cookies.binarycookies")), QByteArray("cookie X"));
    EXPECT_EQ(read(chosen() + QStringLiteral("/Cookies 2.binarycookies")), QByteArray("cookie Y"));
    EXPECT_EQ(read(chosen() + QStringLiteral("/scratch")), QByteArray("dot file"));
    EXPECT_EQ(read(chosen() + QStringLiteral("/song.mp3")), QByteArray("song bytes"));
    // writtenPaths has one entry per written file.
    EXPECT_EQ(report.writtenPaths.size(), 4);
}

TEST_F(CleanExportTest, APreviewedRowIsExportedFromItsLocalCopy)
{
    PRCleanPreview preview;
    ASSERT_TRUE(previewed(preview, device, cookieX).copied());
    // The phone now refuses every file read: the export must not need it.
    amd::SimulatedFaults faults;
    // Every afcFileRefOpen call now fails with an I/O error.
    faults.failingCalls.insert(QStringLiteral("afcFileRefOpen"), amd::kBackendIoError);
    backend->setFaults(handle, faults);

    const PRCleanExportReport report =
        exportedFlat(PRCleanExport(&preview), device, {cookieX, cookieY}, chosen());
    EXPECT_EQ(report.written, 1);
    EXPECT_EQ(report.failed, 1); // cookieY was never previewed
    EXPECT_EQ(read(chosen() + QStringLiteral("/Cookies.binarycookies")), QByteArray("cookie X"));
    EXPECT_FALSE(QFile::exists(chosen() + QStringLiteral("/Cookies 2.binarycookies")));
}

TEST_F(CleanExportTest, NothingIsReadOnceThePhoneLeftOrIsAnotherOne)
{
    PRCleanPreview preview;
    ASSERT_TRUE(previewed(preview, device, cookieX).copied());

    // The same id with another UDID is not the phone the results belong to.
    PRCleanDevice other = device;
    // Same deviceId, other UDID: the export reports deviceGone and writes nothing, and a preview
    // reports DeviceGone.
    other.udid = QStringLiteral("SOMEONE-ELSE");
    PRCleanExportReport report = exportedFlat(PRCleanExport(&preview), other, {cookieX}, chosen());
    EXPECT_TRUE(report.deviceGone);
    EXPECT_EQ(report.written, 0);
    EXPECT_EQ(previewed(preview, other, cookieY).status, PRCleanPreview::Status::DeviceGone);

    // Once the registry heard of the removal, a job of that phone reads
    // nothing: its work does not run.
    backend->unplug(handle);
    ASSERT_TRUE(arrivals.waitForRemoval(device.deviceId));
    devjobs::JobError error;
    const PRCleanPreview::Result after = previewed(preview, device, cookieY, &error);
    // The job itself reports PhoneGone, nothing is copied, and chosen is never created.
    EXPECT_EQ(error.kind(), devjobs::JobError::Kind::PhoneGone);
    EXPECT_FALSE(after.copied());
    EXPECT_FALSE(QFileInfo::exists(chosen()));
}

TEST_F(CleanExportTest, APhoneLeavingMidwayGivesAPartialReport)
{
    PRCleanFileRefs rows;
    // Twenty rows alternate, cookieY at even i and cookieX at odd i.
    for (int i = 0; i < 20; ++i)
        rows.append(i % 2 ? cookieX : cookieY);
    amd::SimulatedFaults faults;
    // The phone leaves after 40 backend operations, which the test expects to fall partway through
    // the twenty rows.
    faults.leavesAfterOperations = 40;
    backend->setFaults(handle, faults);
    const PRCleanExportReport report = exportedFlat(PRCleanExport(), device, rows, chosen());
    EXPECT_TRUE(report.deviceGone);
    EXPECT_GT(report.written, 0);
    EXPECT_LT(report.written, 20);
    // Every row is counted once, as either written or failed.
    EXPECT_EQ(report.written + report.failed, 20);
    // Comparing the files in chosen with written means a row that failed leaves no file behind.
    EXPECT_EQ(QDir(chosen()).entryList(QDir::Files).size(), report.written); // no empty claims left
    EXPECT_FALSE(report.message.isEmpty());
}
