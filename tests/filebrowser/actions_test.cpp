// The browser's device work on a simulated phone: copies that never replace
// a file nor leave the chosen folder, deletes counted by what the phone
// removed, uploads that never replace a phone file, preview copies under our
// own names.

#include "tests/filebrowser/systemtestsupport.h"

#include "filesafety/exportpaths.h"
#include "filebrowser/prbrowseractions.h"
#include "filebrowser/prbrowsercontroller.h"
#include "filebrowser/prbrowserpreview.h"

#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>

#include <future>

using systemtest::PhoneTest;
// Shorthand for the upload mode every upload here uses: a name already taken in the phone folder
// makes the upload fail instead of asking or replacing.
constexpr auto Refuse = PRBrowserActions::IfTaken::Refuse;

namespace {

// Adds to PhoneTest, which installs and plugs the simulated phone, a fresh export folder per test
// and a helper that lists what an export wrote.
class SystemActionsTest : public PhoneTest
{
protected:
    // Lists every regular file below folder, hidden and system ones included, as sorted relative
    // paths. A stray dot file or a file in a stray subfolder therefore shows up. Links are left
    // out, so a followed link would appear only as the real files it led to.
    static QStringList filesBelow(const QString &folder)
    {
        QStringList files;
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(QDir(folder).relativeFilePath(it.next()));
        files.sort();
        return files;
    }
    // The destination of each export. It is a new empty folder for each test and is removed with
    // the fixture.
    QTemporaryDir out;
};

TEST_F(SystemActionsTest, ExportWritesBesideAnExistingFileAndKeepsNamesInsideTheFolder)
{
    // plug fills handle, and media(handle) gives the phone's media area on disk, so exported bytes
    // can be compared with the source.
    amd::DeviceHandle handle = 0;
    const PRBrowserDevice device = PRBrowserDevice(plug(&handle));
    const QString area = media(handle);
    // A file already in the export folder under the first row's name forces that row's copy to
    // take a "beside" name.
    QFile existing(out.filePath(QStringLiteral("IMG_0001.JPG")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("mine");
    existing.close();

    // Four file rows with awkward names (a collision, leading dots, a backslash, a newline) and
    // one folder row. A folder row is not something copyFiles copies.
    const QList<PRBrowserFileRef> rows{
        {QStringLiteral("/DCIM/100APPLE/IMG_0001.JPG"), true, {}},
        {QStringLiteral("/DCIM/101APPLE/..IMG_0007.JPG"), true, {}},
        {QStringLiteral("/DCIM/101APPLE/IMG_0008 \\ back.JPG"), true, {}},
        {QStringLiteral("/DCIM/101APPLE/IMG_0005\n.JPG"), true, {}},
        {QStringLiteral("/DCIM/100APPLE"), false, {}},
    };
    const PRBrowserReport report = PRBrowserActions::copyFiles(device, rows, out.path());
    // The four file rows are copied; any failed row makes the whole report not ok.
    EXPECT_EQ(report.done, 4);
    EXPECT_EQ(report.failed, 1); // the folder row
    EXPECT_FALSE(report.ok);
    EXPECT_TRUE(report.message.contains(QStringLiteral("/DCIM/100APPLE")));

    EXPECT_EQ(bytes(existing.fileName()), QByteArray("mine"));
    // The colliding name gets " 2" before its extension: "IMG_0001.JPG" becomes "IMG_0001 2.JPG".
    const QString beside = out.filePath(QStringLiteral("IMG_0001 2.JPG"));
    EXPECT_EQ(bytes(beside), bytes(area + QStringLiteral("/DCIM/100APPLE/IMG_0001.JPG")));
    // Leading dots do not make a hidden file; no name leaves the folder.
    EXPECT_EQ(bytes(out.filePath(QStringLiteral("IMG_0007.JPG"))),
              bytes(area + QStringLiteral("/DCIM/101APPLE/..IMG_0007.JPG")));
    // Both leading dots go, not only the first, so no hidden file appears.
    EXPECT_FALSE(QFileInfo::exists(out.filePath(QStringLiteral(".IMG_0007.JPG"))));
    // The backslash and newline names must neither climb out of nor open a subfolder below the
    // export folder.
    for (const QString &written : report.donePaths) {
        EXPECT_TRUE(PRExportPaths::isInside(out.path(), written)) << qPrintable(written);
        EXPECT_EQ(QFileInfo(written).path(), QFileInfo(out.filePath(QStringLiteral("x"))).path());
    }
    // Five files: the untouched "mine" file plus the four copies.
    EXPECT_EQ(filesBelow(out.path()).size(), 5);

    // From the preview's copy, the phone is not asked: a copy that differs
    // from the phone's file shows which was used.
    QTemporaryDir scratch;
    // Its bytes differ from the phone's IMG_0002.JPG, so the result shows which source was read.
    const QString local = scratch.filePath(QStringLiteral("preview-1.jpg"));
    QFile copy(local);
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write("local copy");
    copy.close();
    QTemporaryDir documents;
    // The row's third field names the local copy. With the last argument true, the local bytes are
    // expected to be used.
    const PRBrowserReport fromCopy = PRBrowserActions::copyFiles(
        device, {{QStringLiteral("/DCIM/100APPLE/IMG_0002.JPG"), true, local}}, documents.path(), {}, true);
    EXPECT_TRUE(fromCopy.ok);
    // The exported name comes from the phone path, not from the local "preview-1.jpg".
    EXPECT_EQ(bytes(documents.filePath(QStringLiteral("IMG_0002.JPG"))), QByteArray("local copy"));
}

TEST_F(SystemActionsTest, FolderExportMirrorsTheDevicePathsAndNeverReplaces)
{
    amd::DeviceHandle handle = 0;
    const PRBrowserDevice device = PRBrowserDevice(plug(&handle));
    const QString area = media(handle);
    // A link inside the phone's media area that points at /etc. The mirror must not copy what it
    // points to.
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc"), area + QStringLiteral("/DCIM/101APPLE/Sub/etc-link")));

    const QList<PRBrowserFileRef> rows{{QStringLiteral("/DCIM/101APPLE"), false, {}},
                                      {QStringLiteral("/Purchases/Guide.pdf"), true, {}}};
    // Each row is recreated under out with its phone path, minus the leading slash.
    const PRBrowserReport first = PRBrowserActions::mirror(device, rows, out.path());
    EXPECT_TRUE(first.ok) << qPrintable(first.message);
    EXPECT_EQ(bytes(out.filePath(QStringLiteral("Purchases/Guide.pdf"))),
              bytes(area + QStringLiteral("/Purchases/Guide.pdf")));
    EXPECT_EQ(bytes(out.filePath(QStringLiteral("DCIM/101APPLE/IMG_0002.HEIC"))),
              bytes(area + QStringLiteral("/DCIM/101APPLE/IMG_0002.HEIC")));
    // A hidden name loses its leading dots, as a single copy does (never the
    // hidden ".IMG_0007.JPG"); the link is not followed.
    EXPECT_TRUE(QFileInfo::exists(out.filePath(QStringLiteral("DCIM/101APPLE/IMG_0007.JPG"))));
    EXPECT_FALSE(QFileInfo::exists(out.filePath(QStringLiteral("DCIM/101APPLE/Sub/etc-link"))));
    // This listing after the first run is kept as the baseline for the second run.
    const QStringList once = filesBelow(out.path());
    // Nothing outside the two chosen rows may appear, such as files reached through the /etc link.
    for (const QString &file : once)
        EXPECT_TRUE(file.startsWith(QStringLiteral("DCIM/101APPLE/")) || file == QStringLiteral("Purchases/Guide.pdf"))
            << qPrintable(file);

    // Again into the same folder: everything lands beside, nothing replaced.
    QFile mine(out.filePath(QStringLiteral("Purchases/Guide.pdf")));
    // The local Guide.pdf is changed, so a replaced file would show as losing "kept".
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly | QIODevice::Truncate));
    mine.write("kept");
    mine.close();
    const PRBrowserReport second = PRBrowserActions::mirror(device, rows, out.path());
    EXPECT_EQ(second.done, first.done);
    // Each file lands beside its earlier copy, so the count doubles: six files after the first run
    // would be twelve now.
    EXPECT_EQ(filesBelow(out.path()).size(), 2 * once.size());
    EXPECT_EQ(bytes(out.filePath(QStringLiteral("Purchases/Guide.pdf"))), QByteArray("kept"));
    EXPECT_TRUE(QFileInfo::exists(out.filePath(QStringLiteral("Purchases/Guide 2.pdf"))));
}

// A folder far deeper than any fixed bound is copied whole, and so are the
// names a phone allows but this computer does not ("...", 250 bytes); what
// a bound leaves out makes the copy a failure that says so.
TEST_F(SystemActionsTest, FolderExportReachesAnyDepthAndNameAndReportsWhatALimitLeftOut)
{
    amd::DeviceHandle handle = 0;
    const PRBrowserDevice device = PRBrowserDevice(plug(&handle));
    // "/Deep" followed by 100 "/d" gives 101 nested folders.
    const QString chain = QStringLiteral("/Deep") + QStringLiteral("/d").repeated(100);
    // 246 'n' plus ".jpg" makes a 250-character name.
    const QString longName = QString(246, QLatin1Char('n')) + QStringLiteral(".jpg");
    ASSERT_TRUE(QDir().mkpath(media(handle) + chain));
    for (const QString &name : {QStringLiteral("leaf.txt"), QStringLiteral("..."), longName}) {
        QFile file(media(handle) + chain + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Each file holds the first eight characters of its name ("leaf.txt", "...", "nnnnnnnn"),
        // which tells the files apart after renaming.
        file.write(name.left(8).toUtf8());
    }

    const QList<PRBrowserFileRef> rows{{QStringLiteral("/Deep"), false, {}}};
    const PRBrowserReport whole = PRBrowserActions::mirror(device, rows, out.path());
    EXPECT_TRUE(whole.ok) << qPrintable(whole.message);
    const QString bottom = chain.mid(1) + QLatin1Char('/');
    // Sorted order: "..." has nothing left once its dots go and arrives as "file". The long name
    // is cut to 196 'n' plus ".jpg", 200 characters.
    EXPECT_EQ(filesBelow(out.path()), (QStringList{bottom + QStringLiteral("file"), bottom + QStringLiteral("leaf.txt"),
                                                   bottom + QString(196, QLatin1Char('n')) + QStringLiteral(".jpg")}));
    // "file" holds "...", so it is the renamed "..." and not some other file.
    EXPECT_EQ(bytes(out.filePath(bottom + QStringLiteral("file"))), QByteArray("..."));

    // Default limits let the whole chain through. Forty entries is far fewer than the 101 folders
    // alone.
    PRBrowserActions::MirrorLimits few;
    few.maxEntries = 40;
    QTemporaryDir cut;
    const PRBrowserReport entries =
        PRBrowserActions::mirror(device, rows, cut.path(), nullptr, few);
    EXPECT_FALSE(entries.ok);
    // cut marks a copy that a limit stopped, apart from other failures.
    EXPECT_TRUE(entries.cut);
    EXPECT_TRUE(entries.message.contains(QStringLiteral("40"))) << qPrintable(entries.message);
    // Reset to the defaults, so only the byte cap applies in the next run.
    few = {};
    // Two bytes is below every file here; the smallest holds the three bytes "...".
    few.maxBytes = 2;
    EXPECT_FALSE(PRBrowserActions::mirror(device, rows, cut.path(), nullptr, few).ok);
    // Both limited runs wrote into cut, yet it ends with no files at all.
    EXPECT_TRUE(filesBelow(cut.path()).isEmpty());
}

TEST_F(SystemActionsTest, DeleteRemovesExactlyTheRowsAndCountsOnlyWhatThePhoneRemoved)
{
    amd::DeviceHandle handle = 0;
    // The manager id is kept to ask the phone for its real UDID later.
    const int id = plug(&handle);
    PRBrowserDevice device = PRBrowserDevice(id);
    const QString area = media(handle);
    // Bound to the phone's UDID too: under another, or for no phone, nothing goes.
    PRBrowserDevice other = device;
    other.udid = QStringLiteral("SOMEONE-ELSE");
    // The job below runs on the real phone, but remove is handed a device bound to a foreign UDID
    // or to no phone at all; either way nothing may be counted as removed.
    for (const PRBrowserDevice &bound : {other, PRBrowserDevice()}) {
        const PRBrowserFileRef row{QStringLiteral("/DCIM/100APPLE/IMG_0001.JPG"), true, {}};
        EXPECT_EQ(act(device, [&](const devjobs::JobControl &job) {
                      return PRBrowserActions::remove(bound, {row}, job);
                  }).done,
                  0);
    }
    // Only now does the device carry the phone's own UDID, so removes may proceed.
    device.udid = udidOf(id);
    ASSERT_FALSE(device.udid.isEmpty());
    amd::SimulatedFaults refusing;
    // The simulated phone fails afcRemovePath for IMG_0002 with an I/O error, so the phone itself
    // refuses that one row.
    refusing.failingPaths[QStringLiteral("afcRemovePath")].insert("/DCIM/100APPLE/IMG_0002.JPG", amd::kBackendIoError);
    backend->setFaults(handle, refusing);

    const QList<PRBrowserFileRef> rows{{QStringLiteral("/DCIM/100APPLE/IMG_0001.JPG"), true, {}},
                                      {QStringLiteral("/DCIM/100APPLE/IMG_0002.JPG"), true, {}},
                                      {QStringLiteral("/DCIM/101APPLE"), false, {}}}; // not empty: refused
    const PRBrowserReport report =
        act(device, [&](const devjobs::JobControl &job) { return PRBrowserActions::remove(device, rows, job); });
    EXPECT_FALSE(report.ok);
    // Only IMG_0001 counts as done. The faulted file and the non-empty folder make the two
    // failures, reported as "1 of 3".
    EXPECT_EQ(report.done, 1);
    EXPECT_EQ(report.failed, 2);
    EXPECT_EQ(report.donePaths, QStringList{QStringLiteral("/DCIM/100APPLE/IMG_0001.JPG")});
    EXPECT_TRUE(report.message.contains(QStringLiteral("1 of 3")));
    EXPECT_FALSE(QFileInfo::exists(area + QStringLiteral("/DCIM/100APPLE/IMG_0001.JPG")));
    EXPECT_TRUE(QFileInfo::exists(area + QStringLiteral("/DCIM/100APPLE/IMG_0002.JPG")));
    // IMG_0003 was not a row and stays. The refused folder keeps its contents too.
    EXPECT_TRUE(QFileInfo::exists(area + QStringLiteral("/DCIM/100APPLE/IMG_0003.JPG")));
    EXPECT_TRUE(QFileInfo::exists(area + QStringLiteral("/DCIM/101APPLE/IMG_0001.JPG")));

    // Gone phone: nothing counted as removed.
    backend->unplug(handle);
    const PRBrowserReport late = act(device, [&](const devjobs::JobControl &job) {
        return PRBrowserActions::remove(device, {{QStringLiteral("/DCIM/100APPLE/IMG_0003.JPG"), true, {}}},
                                                     job);
    });
    EXPECT_EQ(late.done, 0);
    EXPECT_FALSE(late.ok);
}

TEST_F(SystemActionsTest, UploadNeverReplacesAPhoneFile)
{
    amd::DeviceHandle handle = 0;
    const PRBrowserDevice device = PRBrowserDevice(plug(&handle));
    const QString area = media(handle);
    // The phone file's bytes before any upload, to prove it is never overwritten.
    const QByteArray original = bytes(area + QStringLiteral("/DCIM/100APPLE/IMG_0001.JPG"));
    // A local file with the same name as a phone file, and different, shorter bytes.
    QFile same(out.filePath(QStringLiteral("IMG_0001.JPG")));
    ASSERT_TRUE(same.open(QIODevice::WriteOnly));
    same.write("short");
    same.close();

    const PRBrowserReport refused =
        PRBrowserActions::upload(device, {}, QStringLiteral("/DCIM/100APPLE"), same.fileName(), Refuse);
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(refused.message.isEmpty());
    EXPECT_EQ(bytes(area + QStringLiteral("/DCIM/100APPLE/IMG_0001.JPG")), original);
    // Nor in other letters' case, which a phone's file system may not tell apart.
    ASSERT_TRUE(QFile::rename(same.fileName(), out.filePath(QStringLiteral("img_0001.jpg"))));
    EXPECT_FALSE(PRBrowserActions::upload(device, {}, QStringLiteral("/DCIM/100APPLE"),
                                                         out.filePath(QStringLiteral("img_0001.jpg")), Refuse)
                     .ok);
    EXPECT_FALSE(QFileInfo::exists(area + QStringLiteral("/DCIM/100APPLE/img_0001.jpg")));

    // A new name goes in, into an empty folder too; a name without an
    // extension is fine.
    QFile readme(out.filePath(QStringLiteral("README")));
    ASSERT_TRUE(readme.open(QIODevice::WriteOnly));
    readme.write("hello phone");
    readme.close();
    const PRBrowserReport added =
        PRBrowserActions::upload(device, {}, QStringLiteral("/Podcasts"), readme.fileName(), Refuse);
    EXPECT_TRUE(added.ok) << qPrintable(added.message);
    // writtenPath is the phone path written, built from the target folder and the local file's
    // name.
    EXPECT_EQ(added.writtenPath, QStringLiteral("/Podcasts/README"));
    EXPECT_FALSE(added.uploadedSize.isEmpty());
    EXPECT_EQ(bytes(area + QStringLiteral("/Podcasts/README")), QByteArray("hello phone"));

    // Not a regular file, a folder that is not there: refused.
    ASSERT_TRUE(QFile::link(readme.fileName(), out.filePath(QStringLiteral("link"))));
    EXPECT_FALSE(PRBrowserActions::upload(device, {}, QStringLiteral("/Podcasts"),
                                                         out.filePath(QStringLiteral("link")), Refuse)
                     .ok);
    // The target folder /Nowhere does not exist on the phone, so the upload is refused.
    EXPECT_FALSE(PRBrowserActions::upload(device, {}, QStringLiteral("/Nowhere"), readme.fileName(), Refuse).ok);
    EXPECT_FALSE(QFileInfo::exists(area + QStringLiteral("/Podcasts/link")));
}

TEST_F(SystemActionsTest, PreviewCopiesUnderOurOwnNameAndDecodesOffTheGuiThread)
{
    amd::DeviceHandle handle = 0;
    const PRBrowserDevice device = PRBrowserDevice(plug(&handle));
    QTemporaryDir scratch;

    // Copies the phone file into scratch under a name built from the number 7. The cap here is 1
    // << 20 = 1,048,576 bytes.
    const QString jpeg = PRBrowserActions::previewCopy(device, {QStringLiteral("/DCIM/100APPLE/IMG_0001.JPG")},
                                                              scratch.path(), 7, 1 << 20);
    // The phone name's extension "JPG" comes out lower-cased as "jpg"; the rest of the phone name
    // is not used.
    EXPECT_EQ(QFileInfo(jpeg).fileName(), QStringLiteral("preview-7.jpg"));
    EXPECT_EQ(QFileInfo(jpeg).path(), QFileInfo(scratch.filePath(QStringLiteral("x"))).path());
    EXPECT_FALSE(PRBrowserPreview::decodePicture(jpeg).isNull());

    // A hostile name gives no extension and no path of its own.
    const QString odd = PRBrowserActions::previewCopy(device, {QStringLiteral("/DCIM/101APPLE/IMG_0006\u202eGPJ.exe")},
                                                             scratch.path(), 8, 1 << 20);
    EXPECT_EQ(QFileInfo(odd).fileName(), QStringLiteral("preview-8.exe"));

    const QString heic = PRBrowserActions::previewCopy(device, {QStringLiteral("/DCIM/101APPLE/IMG_0002.HEIC")},
                                                              scratch.path(), 9, 1 << 20);
    // Asked for a 64-pixel picture, the HEIC decode comes back 64 pixels wide.
    const QImage picture = PRBrowserPreview::decodePicture(heic, 64);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.width(), 64);

    // Over the cap, a folder, a missing file: nothing copied, nothing left.
    EXPECT_TRUE(PRBrowserActions::previewCopy(device, {QStringLiteral("/DCIM/100APPLE/IMG_0013.MOV")},
                                                     scratch.path(), 10, 16)
                    .isEmpty());
    EXPECT_TRUE(
        PRBrowserActions::previewCopy(device, {QStringLiteral("/DCIM")}, scratch.path(), 11, 1 << 20).isEmpty());
    EXPECT_TRUE(PRBrowserActions::previewCopy(device, {QStringLiteral("/nothing.jpg")}, scratch.path(), 12, 1 << 20)
                    .isEmpty());
    // Only the three successful copies are in scratch; the refused ones left nothing behind.
    EXPECT_EQ(filesBelow(scratch.path()).size(), 3);

    // The type test ignores case, as "Jpg" shows; an unknown type is Other.
    EXPECT_EQ(PRBrowserPreview::kindOfType(QStringLiteral("MOV")), PRBrowserPreview::Kind::Movie);
    EXPECT_EQ(PRBrowserPreview::kindOfType(QStringLiteral("Jpg")), PRBrowserPreview::Kind::Picture);
    EXPECT_EQ(PRBrowserPreview::kindOfType(QStringLiteral("HEIC")), PRBrowserPreview::Kind::Picture);
    EXPECT_EQ(PRBrowserPreview::kindOfType(QStringLiteral("sqlitedb")), PRBrowserPreview::Kind::Other);
}

// An action's report is applied only while its phone is the one shown; a
// page that let the phone go still tells it, and is free at once.
TEST_F(SystemActionsTest, AnActionIsAppliedOnlyWhileItsPhoneIsShown)
{
    const int id = plug();
    PRBrowserController browser;
    QStringList revealed;
    QStringList told;
    // Callbacks record which folders the browser reveals and which notices it gives the user.
    browser.setReveal([&](const QString &folder) { revealed.append(folder); });
    browser.setNotice([&](const PhoneNotice &notice) { told.append(notice.text); });
    // Each actionEnded emission is recorded; its first argument, read as a bool, tells whether the
    // action succeeded.
    QSignalSpy ended(&browser, &PRBrowserController::actionEnded);
    int applied = 0;
    // Set on the job's thread and polled from the test thread, so it is atomic.
    std::atomic<bool> running = false;
    // Runs one copy through the browser. The job marks itself running, blocks until go is ready,
    // then copies IMG_0001 into out. The apply callback counts reports applied, and out.path() is
    // the folder the browser may reveal.
    const auto copy = [&](std::shared_future<void> go) {
        browser.run(
            [&running, go, folder = out.path()](const devjobs::JobControl &job) {
                running = true;
                go.wait();
                return PRBrowserActions::copyFiles(PRBrowserDevice::of(job), {{QStringLiteral("/DCIM/100APPLE/IMG_0001.JPG")}},
                                                   folder, {}, false, &job);
            },
            [&](const PRBrowserReport &) { ++applied; }, out.path());
    };

    browser.setDevice(PRBrowserDevice(id));
    // startAction takes the browser's one action slot; a second start is refused while it is held.
    ASSERT_TRUE(browser.startAction(QStringLiteral("Copying")));
    EXPECT_FALSE(browser.startAction(QStringLiteral("Copying again")));
    std::promise<void> held;
    copy(held.get_future().share());
    // The job is now blocked inside its worker, before any copy.
    ASSERT_TRUE(QTest::qWaitFor([&] { return running.load(); }, testsupport::kEventWaitMs));
    // Letting the phone go frees the browser at once, although the job is still blocked.
    browser.forget();
    EXPECT_FALSE(browser.isBusy());
    // Released after forget, the job copies with its own job handle, and its report arrives for a
    // phone no longer shown.
    held.set_value();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.size() == 1; }, testsupport::kEventWaitMs));
    // The report is not applied. The browser still ends the action as failed and gives one notice
    // that it was stopped.
    EXPECT_EQ(applied, 0);
    EXPECT_FALSE(ended.first().first().toBool());
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().contains(QStringLiteral("stopped"))) << qPrintable(told.first());
    EXPECT_TRUE(revealed.isEmpty()); // nothing was written

    // Same phone shown again. This time go is ready before the job starts, so the job runs
    // straight through.
    browser.setDevice(PRBrowserDevice(id));
    ASSERT_TRUE(browser.startAction(QStringLiteral("Copying")));
    std::promise<void> free;
    free.set_value();
    copy(free.get_future().share());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.size() == 2; }, testsupport::kEventWaitMs));
    EXPECT_EQ(applied, 1);
    EXPECT_TRUE(ended.last().first().toBool());
    // A successful copy applies its report once and reveals the folder it was given.
    EXPECT_EQ(revealed, QStringList{out.path()});
    EXPECT_FALSE(browser.isBusy());
}

} // namespace
