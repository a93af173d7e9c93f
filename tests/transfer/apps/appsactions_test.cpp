// The device work of the apps pane without its widgets: the list and its
// icons, archive, install and the container walks, copies and deletes.

#include "tests/transfer/apps/appstestsupport.h"

#include "device/amd/afcservice.h"
#include "device/amd/appdirservice.h"
#include "device/amd/appservice.h"
#include "transfer/apps/prappdocuments.h"
#include "transfer/apps/prappinstall.h"
#include "transfer/apps/prapplistload.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

using namespace transfertest;
using namespace appstest;

namespace {

// Drives the apps pane's device work against a simulated phone and checks what it returns and
// writes: loading the app list, archiving an app to a zip, checking and installing archives, and
// walking and copying app containers. AppsTest, built on PhoneTest, adds three helpers the tests
// share: loadAll gathers every batch a PRAppListLoad hands out, find looks an app up by bundle id,
// and container builds the host path of an app's container in the simulated backend's work folder.
// Each test plugs a scenario with plug, which returns the device id the actions take and can fill
// in the backend handle. The test then calls the actions with that id and compares their reports
// with the files that stand behind the simulated phone.
class AppsTest : public PhoneTest
{
protected:
    // Runs one load to its end and appends the batches in the order the callback receives them.
    // The result is checked with EXPECT, not ASSERT, so a wrong result still returns what was
    // gathered and the test goes on.
    QList<PRAppListItem> loadAll(int id, PRAppListLoad::Result expected = PRAppListLoad::Result::Loaded)
    {
        PRAppListLoad load(id);
        QList<PRAppListItem> items;
        EXPECT_EQ(load.StartAppThread([&](const QList<PRAppListItem> &batch) { items += batch; }), expected);
        return items;
    }
    // Returns a pointer into items, valid only while that list lives unchanged. The first match
    // wins, and nullptr means the bundle id is absent, which tests turn into a false check.
    static const PRAppListItem *find(const QList<PRAppListItem> &items, const QString &bundleId)
    {
        for (const auto &item : items) {
            if (item.bundleId == bundleId)
                return &item;
        }
        return nullptr;
    }
    // Host folder of one app's container: work folder W and bundle id b give W/containers/b. Tests
    // write into it, or compare its files with what a walk or copy reports.
    QString container(amd::DeviceHandle handle, const QString &bundleId) const
    {
        return backend->workFolder(handle) + QStringLiteral("/containers/") + bundleId;
    }
};

} // namespace

// -- The list ------------------------------------------------------------------------

TEST_F(AppsTest, ListsUserAppsOnlyWithTheirOwnIconsAndTitles)
{
    const int id = plug(scenario());
    const QList<PRAppListItem> items = loadAll(id);
    EXPECT_EQ(items.size(), 11); // five demo apps and six extras; no system app
    // The phone's system bundles must not appear among the user apps.
    EXPECT_FALSE(find(items, QStringLiteral("com.apple.mobilesafari")));
    const PRAppListItem *one = find(items, QStringLiteral("com.ostra.extra.twin.one"));
    const PRAppListItem *two = find(items, QStringLiteral("com.ostra.extra.twin.two"));
    ASSERT_TRUE(one && two);
    // One executable name, two icons: each app keeps its own.
    EXPECT_EQ(one->executable, two->executable);
    EXPECT_TRUE(one->hasDeviceIcon && two->hasDeviceIcon);
    EXPECT_NE(one->icon, two->icon);
    // fileName is the bundle folder's name, not the bundle id.
    EXPECT_EQ(one->fileName, QStringLiteral("Twin.app"));
    // An app without a display name keeps displayName empty, and shownName supplies the title
    // instead, here Nameless.
    const PRAppListItem *nameless = find(items, QStringLiteral("com.ostra.extra.nameless"));
    ASSERT_TRUE(nameless);
    EXPECT_TRUE(nameless->displayName.isEmpty());
    EXPECT_EQ(nameless->shownName(), QStringLiteral("Nameless"));
    // titleFor is checked directly, with no device, and an empty second argument.
    EXPECT_EQ(PRAppListLoad::titleFor(QStringLiteral("ApngB"), {}), QStringLiteral("AappB.app"));

    // A list longer than is read is cut, and the load says so.
    PRAppListLoad cut(id, 4);
    // The second constructor argument above caps how many apps are read. With a cap of 4 against
    // 11 user apps, at most 4 arrive and listCut is set. appsListed must still exceed the 11 of
    // the full load, so it counts what the phone listed, not what was kept.
    QList<PRAppListItem> few;
    EXPECT_EQ(cut.StartAppThread([&](const QList<PRAppListItem> &batch) { few += batch; }),
              PRAppListLoad::Result::Loaded);
    EXPECT_LE(few.size(), 4);
    EXPECT_TRUE(cut.listCut());
    EXPECT_GT(cut.appsListed(), qsizetype(items.size()));
    // A load with no cap on the same phone must not report a cut.
    PRAppListLoad whole(id);
    whole.StartAppThread([](const QList<PRAppListItem> &) {});
    EXPECT_FALSE(whole.listCut());
}

// Builds a scenario with 300 extra apps, each copied from the notebook entry and given its own
// icon file, then times one load of it.
TEST_F(AppsTest, ThreeHundredAppsAreListedQuickly)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("many"));
    // The generated scenario's apps.plist is read back, extended and rewritten in binary form
    // before the folder is plugged.
    ASSERT_TRUE(devicegen::writeScenario({folder, 1}, nullptr, nullptr));
    QVariantMap apps = *PropertyList::readDictionary(folder + QStringLiteral("/apps.plist"));
    const QVariantMap model = apps.value(QString::fromLatin1(kNotebook)).toMap();
    const QByteArray icon = bytes(folder + QStringLiteral("/icons/") + QString::fromLatin1(kNotebook) + ".png");
    for (int i = 0; i < 300; ++i) {
        // Each copy differs from the model only in CFBundleIdentifier, which is also its key in
        // apps.plist and the name of its icon file.
        QVariantMap app = model;
        const QString bundleId = QStringLiteral("com.ostra.bulk.app%1").arg(i);
        app.insert(QStringLiteral("CFBundleIdentifier"), bundleId);
        apps.insert(bundleId, app);
        QFile out(folder + QStringLiteral("/icons/") + bundleId + ".png");
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(icon);
    }
    ASSERT_TRUE(PropertyList::writeFile(folder + QStringLiteral("/apps.plist"), apps, PropertyList::Format::Binary));
    const int id = plug(folder);
    QElapsedTimer timer;
    // The timer starts after plugging, so the figure covers only the load.
    timer.start();
    PRAppListLoad load(id);
    int listed = 0;
    int batches = 0;
    EXPECT_EQ(load.StartAppThread([&](const QList<PRAppListItem> &items) {
        listed += int(items.size());
        ++batches;
    }),
              PRAppListLoad::Result::Loaded);
    const qint64 ms = timer.elapsed();
    std::printf("[ figures  ] 311 apps with icons listed in %lld ms in %d batches, %d springboard connection(s)\n",
                static_cast<long long>(ms), batches, load.springboardOpens());
    // 311 is the 300 added apps plus the 11 user apps of the base scenario.
    EXPECT_EQ(listed, 311);
    // The time is a figure to read, not a bound: a busy machine is not a
    // fault. What keeps it short is one springboard connection for all.
    EXPECT_EQ(load.springboardOpens(), 1);
}

TEST_F(AppsTest, APhoneThatLeavesMidLoadEndsTheLoadAsGone)
{
    amd::SimulatedBackend::PlugOptions options;
    amd::SimulatedFaults faults;
    // Past the arrival's reads (a phone leaving during them never arrives),
    // well inside the load's.
    faults.leavesAfterOperations = 40;
    // The count is taken from the plug on, so the arrival's reads use up part of the 40
    // operations.
    options.faults = faults;
    const int id = plug(scenario(), nullptr, options);
    PRAppListLoad load(id);
    const auto result = load.StartAppThread([](const QList<PRAppListItem> &) {});
    // Where the departure lands decides how it shows: as DeviceGone, or as the app service failing
    // to open. The int cast prints which one came back when the check fails.
    EXPECT_TRUE(result == PRAppListLoad::Result::DeviceGone || result == PRAppListLoad::Result::NoAppService)
        << int(result);
    // Once the removal is notified, a fresh load on the same id must answer DeviceGone.
    ASSERT_TRUE(notify.waitForRemoval(id));
    EXPECT_EQ(PRAppListLoad(id).StartAppThread([](const QList<PRAppListItem> &) {}),
              PRAppListLoad::Result::DeviceGone);
}

// -- Archive -----------------------------------------------------------------------------

TEST_F(AppsTest, ArchiveCopiesThePhonesArchiveAndRemovesOnlyItsOwn)
{
    amd::DeviceHandle handle = 0;
    // archivingPhone gives a phone that carries out the archive command, unlike scenario(), whose
    // phone refuses it in the next test.
    const int id = plug(archivingPhone(), &handle);
    QTemporaryDir out;
    // A folder that does not exist yet and has a space in its name. The expected writtenPath shows
    // the zip lands inside it, named after the bundle id.
    const QString folder = out.filePath(QStringLiteral("new folder"));
    const PRAppActionReport report =
        PRAppArchive::AppArchiveThreader(id, QString::fromLatin1(kNotebook), QStringLiteral("Notebook"), folder);
    ASSERT_TRUE(report.ok) << qPrintable(report.message);
    EXPECT_EQ(report.writtenPath, folder + QStringLiteral("/com.ostra.demo.notebook.zip"));
    // After copying, the action deletes the archive it made from the phone's ApplicationArchives
    // folder.
    const QString media = backend->workFolder(handle) + QStringLiteral("/media");
    EXPECT_FALSE(QFile::exists(media + QStringLiteral("/ApplicationArchives/com.ostra.demo.notebook.zip")));

    // The phone makes the same archive again: the copy holds its bytes.
    amd::AppService apps;
    ASSERT_TRUE(apps.open(id).ok());
    // The archive is made again through AppService directly, bypassing the action. It is read back
    // whole over AFC at the path deviceArchivePath gives, and valueOr({}) turns a failed read into
    // empty bytes, which the next check rejects.
    ASSERT_TRUE(apps.archiveApplication(QString::fromLatin1(kNotebook), true, true).ok());
    amd::AfcService afc;
    ASSERT_TRUE(afc.open(id).ok());
    const QByteArray onPhone =
        afc.readWholeFile(PRAppArchive::deviceArchivePath(QString::fromLatin1(kNotebook))).valueOr({});
    EXPECT_FALSE(onPhone.isEmpty());
    EXPECT_EQ(bytes(report.writtenPath), onPhone);

    // That archive is not this run's: a second archive leaves it alone and
    // writes nothing.
    const PRAppActionReport second =
        PRAppArchive::AppArchiveThreader(id, QString::fromLatin1(kNotebook), QStringLiteral("Notebook"), folder);
    // The action finds an archive already at the device path, so it refuses instead of making its
    // own. That file stays on the phone, and the host folder still holds just the first zip.
    EXPECT_FALSE(second.ok);
    EXPECT_TRUE(second.message.contains(QStringLiteral("left alone")));
    EXPECT_TRUE(afc.fileInfo(PRAppArchive::deviceArchivePath(QString::fromLatin1(kNotebook))).has_value());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);
}

TEST_F(AppsTest, ArchiveRefusedByThePhoneIsReportedAndLeavesNoZip)
{
    // A current phone: it answers the archive with its UnknownCommand.
    amd::DeviceHandle handle = 0;
    const int id = plug(scenario(), &handle);
    QTemporaryDir out;
    const PRAppActionReport report =
        PRAppArchive::AppArchiveThreader(id, QString::fromLatin1(kNotebook), QStringLiteral("Notebook"), out.path());
    EXPECT_FALSE(report.ok);
    // The message must carry the phone's error name and text and mention iOS 9, with no raw
    // negative error number.
    EXPECT_TRUE(report.message.contains(QStringLiteral(": UnknownCommand (Unknown command Archive)."))
                && report.message.contains(QStringLiteral("iOS 9")))
        << qPrintable(report.message);
    EXPECT_FALSE(report.message.contains(QStringLiteral("error -")));
    // A refused archive leaves the output folder empty and writtenPath blank.
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(report.writtenPath.isEmpty());
    // A bundle id that is not one plain name never becomes a path.
    const PRAppActionReport odd =
        PRAppArchive::AppArchiveThreader(id, QStringLiteral("../../x"), QStringLiteral("x"), out.path());
    // A bundle id holding .. and slashes is refused, and nothing lands in the output folder.
    EXPECT_FALSE(odd.ok);
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// -- Install -----------------------------------------------------------------------------

TEST_F(AppsTest, InstallOfAnArchiveKeepsTheAppsDocumentsAndSurvivesAnOddPath)
{
    amd::DeviceHandle handle = 0;
    const int id = plug(archivingPhone(), &handle);
    QTemporaryDir out;
    const PRAppActionReport archived =
        PRAppArchive::AppArchiveThreader(id, QString::fromLatin1(kNotebook), QStringLiteral("Notebook"), out.path());
    ASSERT_TRUE(archived.ok) << qPrintable(archived.message);
    // A name the shell would have taken apart.
    const QString odd = out.filePath(QStringLiteral("it's \"quoted\" $(touch pwned) `id`.zip"));
    // The zip is renamed to that name, so the install has to hand the path on without a shell. The
    // pwned checks at the end would find a file if the name's command had run.
    ASSERT_TRUE(QFile::rename(archived.writtenPath, odd));

    // checkArchive reads the zip on the host, reports the bundle id and the .app folder under
    // Payload, and prepares a staging package inside a scratch folder the check holds.
    const PRAppPackageCheck check = PRAppInstall::checkArchive(odd);
    ASSERT_TRUE(check.ok) << qPrintable(check.message);
    EXPECT_EQ(check.bundleId, QString::fromLatin1(kNotebook));
    EXPECT_EQ(check.appFolder, QStringLiteral("Notebook.app"));
    const QString scratch = check.scratch->path();
    EXPECT_TRUE(check.stagingPackage.startsWith(scratch + QLatin1Char('/')));

    // The app's Documents are recorded here to show that neither the refused install nor the
    // accepted one touches them.
    const QString documents = container(handle, QString::fromLatin1(kNotebook)) + QStringLiteral("/Documents");
    const QStringList before = filesBelow(documents);
    ASSERT_FALSE(before.isEmpty());
    // Not signed for this phone: refused in the phone's words, the app as it was.
    const PRAppActionReport refused = PRAppInstall::installChecked(id, check);
    // phoneAsked shows the refusal came from the phone, not from the host check. The message names
    // the app, gives the phone's error name and its code in hex.
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.phoneAsked);
    EXPECT_TRUE(refused.message.startsWith(QString::fromUtf8("The iPhone refused to install \u201CNotebook\u201D: "
                                                             "ApplicationVerificationFailed (")))
        << qPrintable(refused.message);
    EXPECT_TRUE(refused.message.contains(QStringLiteral("0xe8008015"))) << qPrintable(refused.message);
    EXPECT_EQ(filesBelow(documents), before);

    // signForPhone rewrites the zip so its app is signed for this device's unique id. The check
    // runs again because the earlier one describes the unsigned file.
    ASSERT_TRUE(signForPhone(odd, check.appFolder, devicegen::kUniqueDeviceId));
    const PRAppPackageCheck signedCheck = PRAppInstall::checkArchive(odd);
    ASSERT_TRUE(signedCheck.ok) << qPrintable(signedCheck.message);
    const PRAppActionReport installed = PRAppInstall::installChecked(id, signedCheck);
    EXPECT_TRUE(installed.ok) << qPrintable(installed.message);
    // Installed over the app: nothing was uninstalled, the documents stay.
    EXPECT_EQ(filesBelow(documents), before);
    EXPECT_TRUE(backend->recordedPackages(handle).isEmpty());
    // The staged package stays in the phone's PublicStaging folder under the staging file's name.
    EXPECT_TRUE(QFile::exists(backend->workFolder(handle) + QStringLiteral("/media/PublicStaging/")
                              + QFileInfo(signedCheck.stagingPackage).fileName()));
    // Neither the output folder nor the working directory has a pwned file, so the name's command
    // never ran.
    EXPECT_FALSE(QFile::exists(out.filePath(QStringLiteral("pwned"))));
    EXPECT_FALSE(QFile::exists(QDir::current().filePath(QStringLiteral("pwned"))));
}

TEST_F(AppsTest, HostileArchivesAreRefusedBeforeThePhoneIsTouched)
{
    amd::DeviceHandle handle = 0;
    const int id = plug(scenario(), &handle);
    QTemporaryDir out;
    const QByteArray info = infoPlist(QStringLiteral("com.example.hand"));
    const QString app = QStringLiteral("Payload/Hand.app/");
    // Each case gives a zip's entries as path and bytes, the entries to store as symbolic links,
    // and text the refusal message must contain.
    struct Case
    {
        const char *name;
        QList<QPair<QString, QByteArray>> entries;
        QStringList links;
        const char *expected;
    };
    // The cases cover entries that climb out with .., an absolute path, a link entry pointing at a
    // host file, two app folders, no app folder, and an app with a binary but no Info.plist.
    const QList<Case> cases{
        {"dotdot", {{app + "Info.plist", info}, {"../evil.txt", "x"}}, {}, "outside"},
        {"nested-dotdot", {{app + "Info.plist", info}, {app + "../../../evil.txt", "x"}}, {}, "outside"},
        {"absolute", {{app + "Info.plist", info}, {"/tmp/evil.txt", "x"}}, {}, "outside"},
        {"link", {{app + "Info.plist", info}, {app + "evil", "/etc/passwd"}}, {app + "evil"}, "link"},
        {"two-apps", {{app + "Info.plist", info}, {"Payload/Other.app/Info.plist", info}}, {}, "2 apps"},
        {"no-app", {{"Payload/readme.txt", "x"}, {"iTunesMetadata.plist", info}}, {}, "no app"},
        {"no-id", {{app + "Hand", "binary"}}, {}, "not the archived file"},
    };
    for (const Case &c : cases) {
        // Labels any failure inside the loop with the case's name.
        SCOPED_TRACE(c.name);
        const QString path = out.filePath(QString::fromLatin1(c.name) + ".zip");
        ASSERT_TRUE(writeZip(path, c.entries, c.links));
        const PRAppPackageCheck check = PRAppInstall::checkArchive(path);
        EXPECT_FALSE(check.ok);
        EXPECT_TRUE(check.message.contains(QLatin1String(c.expected))) << qPrintable(check.message);
        // Nothing reaches the phone.
        EXPECT_FALSE(PRAppInstall::installChecked(id, check).ok);
    }
    // A damaged entry: one stored byte flipped, so its checksum fails.
    const QString damaged = out.filePath(QStringLiteral("crc.zip"));
    // The damaged archive is first written whole and valid, metadata included, so the checksum is
    // its only fault.
    ASSERT_TRUE(writeZip(damaged, {{app + "Info.plist", info},
                                  {"iTunesMetadata.plist", metadataPlist(QStringLiteral("com.example.hand"))},
                                  {app + "Hand", "the app's own binary bytes"}}));
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray content = file.readAll();
    // The text is found as is in the zip bytes, so the entry is stored, not compressed. Changing
    // one letter there keeps the length but breaks the entry's CRC.
    const qsizetype at = content.indexOf("own binary");
    ASSERT_GT(at, 0);
    content[at] = 'O';
    file.seek(0);
    file.write(content);
    file.close();
    const PRAppPackageCheck crc = PRAppInstall::checkArchive(damaged);
    EXPECT_FALSE(crc.ok);
    EXPECT_TRUE(crc.message.contains(QStringLiteral("checksum"))) << qPrintable(crc.message);

    // Bounds: total size and free space.
    const QString good = out.filePath(QStringLiteral("good.zip"));
    // A 5000-byte binary makes an archive that passes with the default limits. A 1000-byte total
    // cap refuses it, and so does 2000 bytes of free space, each with its own message.
    ASSERT_TRUE(writeZip(good, {{app + "Info.plist", info},
                               {"iTunesMetadata.plist", metadataPlist(QStringLiteral("com.example.hand"))},
                               {app + "Hand", QByteArray(5000, 'b')}}));
    EXPECT_TRUE(PRAppInstall::checkArchive(good).ok);
    PRAppInstall::Limits small;
    small.maxTotalBytes = 1000;
    EXPECT_TRUE(PRAppInstall::checkArchive(good, small).message.contains(QStringLiteral("more than")));
    PRAppInstall::Limits full;
    full.freeBytes = 2000;
    EXPECT_TRUE(PRAppInstall::checkArchive(good, full).message.contains(QStringLiteral("free space")));

    // The phone was never asked, and nothing was written outside the
    // scratch folders, which are gone.
    EXPECT_FALSE(QFile::exists(backend->workFolder(handle) + QStringLiteral("/media/PublicStaging")));
    // evil.txt is looked for wherever the climbing and absolute entries could have reached: the
    // output folder, /tmp, the scratch root and the scratch root's parent.
    EXPECT_FALSE(QFile::exists(out.filePath(QStringLiteral("evil.txt"))));
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/evil.txt")));
    EXPECT_FALSE(QFile::exists(QFileInfo(ScratchFolder::root()).path() + QStringLiteral("/evil.txt")));
    EXPECT_FALSE(QFile::exists(ScratchFolder::root() + QStringLiteral("/evil.txt")));
}

// Both refused before one byte is written: the scratch folder stays empty.
TEST_F(AppsTest, ZipBombsAndArchivesWithoutMetadataAreRefusedUnwritten)
{
    QTemporaryDir out;
    const QString app = QStringLiteral("Payload/Hand.app/");
    const QString bundleId = QStringLiteral("com.example.hand");
    // Writes a zip of Info.plist and the binary, plus iTunesMetadata.plist when asked. The fourth
    // writeZip argument is true, and the bomb's size check below shows its bytes end up
    // compressed.
    const auto archive = [&](const char *name, const QByteArray &payload, bool withMetadata) {
        QList<QPair<QString, QByteArray>> entries{{app + "Info.plist", infoPlist(bundleId)}, {app + "Hand", payload}};
        if (withMetadata)
            entries.append({QStringLiteral("iTunesMetadata.plist"), metadataPlist(bundleId)});
        const QString path = out.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(writeZip(path, entries, {}, true));
        return path;
    };
    // True only when the check kept a scratch folder and nothing was unpacked into it. A check
    // without a scratch folder counts as false.
    const auto nothingWritten = [](const PRAppPackageCheck &check) {
        return check.scratch && filesBelow(check.scratch->path()).isEmpty();
    };
    PRAppInstall::Limits limits;
    // Every check below runs with a ratioFloorBytes of 1 MiB.
    limits.ratioFloorBytes = 1024 * 1024;

    // Six megabytes of zeros in a few kilobytes.
    const QString bomb = archive("bomb.zip", QByteArray(6 * 1024 * 1024, '\0'), true);
    // The bomb must stay below 64 KiB, so the 6 MiB payload expands to about 96 times the file.
    ASSERT_LT(QFileInfo(bomb).size(), 64 * 1024);
    const PRAppPackageCheck expanded = PRAppInstall::checkArchive(bomb, limits);
    EXPECT_TRUE(expanded.message.contains(QStringLiteral("times its own size"))) << qPrintable(expanded.message);
    EXPECT_TRUE(nothingWritten(expanded));

    // An app's own bytes barely compress: the same size passes.
    QByteArray binary(6 * 1024 * 1024, Qt::Uninitialized);
    // Seed 7 gives the same bytes on every run: 6 MiB / 4 = 1572864 random words. Random bytes
    // barely compress, so stored and expanded sizes stay close and the ratio check passes.
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(binary.data()), binary.size() / 4);
    const PRAppPackageCheck plausible = PRAppInstall::checkArchive(archive("app.zip", binary, true), limits);
    EXPECT_TRUE(plausible.ok) << qPrintable(plausible.message);
    EXPECT_EQ(plausible.bundleId, bundleId);

    // Without iTunesMetadata.plist the bundle id of Info.plist is not taken.
    const PRAppPackageCheck bare = PRAppInstall::checkArchive(archive("bare.zip", binary, false), limits);
    // Without metadata the zip is called not an archive, with the fixed kNotArchiveText, and again
    // nothing is unpacked.
    EXPECT_TRUE(bare.notArchive && !bare.ok);
    EXPECT_EQ(bare.message, PRAppInstall::kNotArchiveText);
    EXPECT_TRUE(nothingWritten(bare));
}

// -- Containers ------------------------------------------------------------------------------

TEST_F(AppsTest, AWalkFilesEveryEntryOfTheContainerOnce)
{
    amd::DeviceHandle handle = 0;
    const int id = plug(scenario(), &handle);
    const QString bundleId = QStringLiteral("com.ostra.extra.deepfiles");
    int batches = 0;
    QStringList files;
    // ExpandItemThread walks the container and hands entries out in batches. Each entry carries
    // the bundle id and a path that starts with a slash, which mid(1) drops so the paths compare
    // with filesBelow's.
    const auto report = PRAppDocuments::ExpandItemThread(PRBrowserDevice(id), bundleId, QStringLiteral("Deep Files"), {},
                                                         [&](PRPathEntryBatch batch) {
                                                             ++batches;
                                                             for (const auto &entry : batch.entries) {
                                                                 EXPECT_EQ(entry.appBundleName, bundleId);
                                                                 if (entry.isFile)
                                                                     files.append(entry.filePath.mid(1));
                                                             }
                                                         });
    EXPECT_EQ(report.access, PRBrowserAccess::Whole);
    files.sort();
    // Sorted, the list must equal every file below the container on the host, hidden folders
    // included, so each file is reported once and none is missed.
    EXPECT_EQ(files, filesBelow(container(handle, bundleId)));
    EXPECT_TRUE(files.contains(QStringLiteral("Documents/.config/settings.json")));
    // report.files counts the same files the batches delivered.
    EXPECT_EQ(report.files, files.size());

    // Refused containers: only Documents, or nothing, and the user is told.
    const auto documents = PRAppDocuments::ExpandItemThread(PRBrowserDevice(id), QStringLiteral("com.ostra.extra.storebought"),
                                                            QStringLiteral("Store Bought"), {},
                                                            [](PRPathEntryBatch) {});
    // A container the phone will not open whole falls back to Documents alone, one file here, and
    // the message mentions 8.3.
    EXPECT_EQ(documents.access, PRBrowserAccess::DocumentsOnly);
    EXPECT_EQ(documents.files, 1);
    EXPECT_TRUE(documents.message.contains(QStringLiteral("8.3")));
    const auto refused = PRAppDocuments::ExpandItemThread(PRBrowserDevice(id), QStringLiteral("com.ostra.extra.vault"),
                                                          QStringLiteral("Vault"), {}, [](PRPathEntryBatch) {});
    // A container refused outright gives access None and no entries.
    EXPECT_EQ(refused.access, PRBrowserAccess::None);
    EXPECT_EQ(refused.entries, 0);
    // In the phone's own words, never a bare code.
    EXPECT_TRUE(refused.message.startsWith(
        QString::fromUtf8("The iPhone refused to open \u201CVault\u201D: InstallationLookupFailed.")))
        << qPrintable(refused.message);
    EXPECT_TRUE(refused.message.contains(QStringLiteral("developer builds")));
}

TEST_F(AppsTest, FiveThousandFilesAreWalkedAtScaleTwo)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("big"));
    QElapsedTimer timer;
    timer.start();
    // Scale 2 makes the generated scenario larger. The timer restarts after writing and after
    // plugging, so each figure covers one stage.
    ASSERT_TRUE(devicegen::writeScenario({folder, 2}, nullptr, nullptr));
    const qint64 writeMs = timer.restart();
    amd::DeviceHandle handle = 0;
    const int id = plug(folder, &handle);
    const qint64 plugMs = timer.restart();
    int files = 0;
    const auto report = PRAppDocuments::ExpandItemThread(PRBrowserDevice(id), QStringLiteral("com.ostra.extra.deepfiles"), QStringLiteral("Deep"),
                                                         {}, [&](PRPathEntryBatch batch) {
                                                             for (const auto &entry : batch.entries)
                                                                 files += entry.isFile ? 1 : 0;
                                                         });
    const qint64 walkMs = timer.elapsed();
    std::printf("[ figures  ] scale 2: scenario written in %lld ms, plugged in %lld ms, %d files walked in %lld ms\n",
                static_cast<long long>(writeMs), static_cast<long long>(plugMs), files,
                static_cast<long long>(walkMs));
    EXPECT_GT(files, 5000);
    // The walk's own count must match the files the batches delivered.
    EXPECT_EQ(files, report.files);
}

TEST_F(AppsTest, ContainerCopiesKeepOneFolderPerAppAndReplaceNothing)
{
    amd::DeviceHandle handle = 0;
    const int id = plug(scenario(), &handle);
    QTemporaryDir out;
    // The twins hold files of the same name. Each app's copy must therefore go into a folder named
    // for its display name, or one would overwrite the other.
    const QList<PRAppRef> twins{{QStringLiteral("com.ostra.extra.twin.one"), QStringLiteral("Twin One")},
                                {QStringLiteral("com.ostra.extra.twin.two"), QStringLiteral("Twin Two")}};
    const PRBrowserReport first = PRAppDocuments::ExportDirAppToMacThread(PRBrowserDevice(id), twins, out.path());
    EXPECT_TRUE(first.ok) << qPrintable(first.message);
    EXPECT_EQ(bytes(out.filePath(QStringLiteral("Twin One/Documents/Same Name.txt"))),
              QByteArray("written by com.ostra.extra.twin.one\n"));
    EXPECT_EQ(bytes(out.filePath(QStringLiteral("Twin Two/Documents/Same Name.txt"))),
              QByteArray("written by com.ostra.extra.twin.two\n"));
    // A second copy goes beside the first.
    EXPECT_TRUE(PRAppDocuments::ExportDirAppToMacThread(PRBrowserDevice(id), twins.mid(0, 1), out.path()).ok);
    // Copying Twin One again finds its folder taken, so a Twin One 2 is made with the same files
    // and the first copy is left as it was.
    EXPECT_TRUE(QFile::exists(out.filePath(QStringLiteral("Twin One 2/Documents/Same Name.txt"))));
    EXPECT_EQ(filesBelow(out.filePath(QStringLiteral("Twin One"))), filesBelow(out.filePath(QStringLiteral("Twin One 2"))));

    // Hidden names lose their dots; a refused app is reported, the rest copied.
    const QList<PRAppRef> mixed{{QStringLiteral("com.ostra.extra.vault"), QStringLiteral("Vault")},
                                {QStringLiteral("com.ostra.extra.deepfiles"), QStringLiteral("../Deep/..")}};
    // Vault is refused as in the walk test. The copy names it in the message and still copies
    // deepfiles, whose display name ../Deep/.. must not become a path.
    const PRBrowserReport second = PRAppDocuments::ExportDirAppToMacThread(PRBrowserDevice(id), mixed, out.path());
    EXPECT_FALSE(second.ok);
    EXPECT_TRUE(second.message.contains(QStringLiteral("Vault")));
    // appFolderName turns that display name into a single folder name with no slash. In the copy,
    // .config arrives as config.
    const QString deepFolder = PRAppDocuments::appFolderName(QStringLiteral("../Deep/.."), mixed[1].bundleId);
    EXPECT_FALSE(deepFolder.contains(QLatin1Char('/')));
    EXPECT_TRUE(QFile::exists(out.filePath(deepFolder + QStringLiteral("/Documents/config/settings.json"))))
        << qPrintable(filesBelow(out.path()).join(QLatin1Char('\n')));

    // Selected rows: into the app's folder, never over an existing file.
    const PRBrowserActions::Rows rows{
        {QStringLiteral("/Documents/Note 1.txt"), true, {}, QString::fromLatin1(kNotebook), QStringLiteral("Notebook")},
        {QStringLiteral("/Documents/missing.txt"), true, {}, QString::fromLatin1(kNotebook), QStringLiteral("Notebook")}};
    // Rows go into a folder named for the app, with each row's path below it. One row exists and
    // one is missing: the copy fails and names the missing file, yet still copies the other.
    const PRBrowserReport some = PRAppDocuments::ExportSelectedAppToMacThreadHandle(PRBrowserDevice(id), rows, out.path());
    EXPECT_FALSE(some.ok);
    EXPECT_TRUE(some.message.contains(QStringLiteral("missing.txt")));
    EXPECT_TRUE(QFile::exists(out.filePath(QStringLiteral("Notebook/Documents/Note 1.txt"))));
    // A failed download leaves no empty file.
    EXPECT_FALSE(QFile::exists(out.filePath(QStringLiteral("Notebook/Documents/missing.txt"))));
    // Copying the existing row again gives Note 1 2.txt. The number goes before the extension, and
    // the first file stays.
    EXPECT_TRUE(PRAppDocuments::ExportSelectedAppToMacThreadHandle(PRBrowserDevice(id), rows.mid(0, 1), out.path()).ok);
    EXPECT_TRUE(QFile::exists(out.filePath(QStringLiteral("Notebook/Documents/Note 1 2.txt"))));
}

// A whole-app copy reaches every document however deep, and names what it
// could not read instead of passing over it.
TEST_F(AppsTest, ContainerCopiesReachAnyDepthAndCountWhatTheyCouldNotRead)
{
    amd::DeviceHandle handle = 0;
    const int id = plug(scenario(), &handle);
    const QString bundleId = QStringLiteral("com.ostra.extra.nameless");
    const QString root = container(handle, bundleId);
    const QString deep = QStringLiteral("/Documents") + QStringLiteral("/d").repeated(100); // beyond the old 64
    // deep is /Documents followed by 100 levels of /d, 210 characters in all.
    ASSERT_TRUE(QDir().mkpath(root + deep));
    // "..." is a name a phone holds, not a step up.
    for (const QString &path : {deep + QStringLiteral("/deep.txt"), QStringLiteral("/Documents/unreadable.txt"),
                                QStringLiteral("/Documents/...")}) {
        // Each of the three files gets the six bytes of bottom, and write's returned count is
        // checked against 6.
        QFile file(root + path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("bottom") == 6);
    }
    amd::SimulatedFaults faults;
    // The fault is keyed by the name afcFileInfoOpen and one path, so the simulated backend
    // answers that file with kBackendIoError and leaves every other file readable.
    faults.failingPaths[QStringLiteral("afcFileInfoOpen")].insert("/Documents/unreadable.txt", amd::kBackendIoError);
    backend->setFaults(handle, faults);

    QTemporaryDir out;
    const PRBrowserReport report =
        PRAppDocuments::ExportDirAppToMacThread(PRBrowserDevice(id), {{bundleId, QStringLiteral("Nameless")}}, out.path());
    // The deep file arrives at the same depth, under a folder named for the app's display name.
    EXPECT_EQ(bytes(out.filePath(QStringLiteral("Nameless") + deep + QStringLiteral("/deep.txt"))), QByteArray("bottom"));
    // The entry named ... is copied as file, a plain host name.
    EXPECT_EQ(bytes(out.filePath(QStringLiteral("Nameless/Documents/file"))), QByteArray("bottom"));
    // One unreadable entry marks the whole copy as not ok, and the message counts such entries per
    // app.
    EXPECT_FALSE(report.ok);
    EXPECT_TRUE(report.message.contains(QStringLiteral("Nameless: 1 of its entries could not be read")))
        << qPrintable(report.message);
}
