/*
 * Tests PRTreeController, which files backup entries (a domain, a relative path and an optional
 * stored-file key) into a folder tree under one device folder, and the outline and file-table
 * models built on it. Helpers make entries, find folders by a path of names, and check that each
 * folder's tick state (0 none, 1 all, 2 some), its icon and the controller's ticked-file count all
 * agree with the files below. Fixtures build a small tree, tick it through clickFolder,
 * setFilesSelected or a model's setData, and compare the resulting states. Other tests feed
 * hostile paths, very deep paths, half a million entries and names with reordering characters
 * through the same filing path, and initData empties the tree between scans.
 */
#include "tests/support/qtprinters.h"

#include "results/prtreecontroller.h"
#include "results/prtreemodels.h"

#include "platform/textformat.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QSignalSpy>
#include <QSplitter>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeView>

#include <iostream>
#include <thread>
#include "tests/support/plaintextwalk.h"

namespace {

using DirRef = PRTreeController::DirRef;
using FileRef = PRTreeController::FileRef;

// Builds one entry in the form addTreeNode takes; a null key leaves the key unset, which the tests
// use for entries that have no stored file.
DirRef entry(const QString &domain, const QString &path, const QString &key = QString())
{
    auto e = std::make_shared<PRTreeDirNode>();
    e->setFileDomain(domain);
    e->setFilePath(path);
    if (!key.isNull())
        e->setFileKey(key);
    return e;
}

// Keeps the names in tree order, so tests check sibling order and duplicates as well as
// membership.
QStringList names(const QList<DirRef> &folders)
{
    QStringList out;
    for (const DirRef &f : folders)
        out << f->fileName();
    return out;
}

QStringList names(const QList<FileRef> &files)
{
    QStringList out;
    for (const FileRef &f : files)
        out << f->treefileName();
    return out;
}

// The folder at a "/"-separated path of names from the top, or null.
DirRef folderAt(const PRTreeController &tree, const QString &path)
{
    // Each name must match a child at its own level exactly, so "Phone/HomeDomain" finds the
    // device folder and then its domain folder; if siblings shared a name, the last one would win.
    const QList<DirRef> *level = &tree.topLevel();
    DirRef found;
    for (const QString &name : path.split(QLatin1Char('/'))) {
        // Reset at each level, so a miss returns null rather than the folder found one level up.
        found.reset();
        for (const DirRef &f : *level)
            if (f->fileName() == name)
                found = f;
        if (!found)
            return nullptr;
        level = &found->children();
    }
    return found;
}

// Every folder and file state agrees with what lies below it, and every
// icon with its folder's state.
void expectConsistent(const PRTreeController &tree)
{
    // An explicit stack rather than recursion, so this check also copes with deep trees.
    QList<DirRef> pending = tree.topLevel();
    while (!pending.isEmpty()) {
        const DirRef d = pending.takeLast();
        // Only direct children count: ticked files and full folders are on, "some" folders are
        // some, and everything else is off.
        int on = 0, off = 0, some = 0;
        for (const FileRef &f : d->fileChildren())
            ++(f->bSelected() ? on : off);
        for (const DirRef &c : d->children()) {
            ++(c->isSelected() == 1 ? on : c->isSelected() == 2 ? some : off);
            pending.append(c);
        }
        // Example: Preferences with a.plist ticked and b.plist not gives on=1 and off=1, so 2;
        // with both ticked it gives on=2 and off=0, so 1.
        const int expected = some || (on && off) ? 2 : on ? 1 : 0;
        // A folder with no children has no state to derive from, so only its icon is checked.
        if (on + off + some > 0) {
            EXPECT_EQ(d->isSelected(), expected) << d->fileName().toStdString();
        }
        EXPECT_EQ(d->nodeIcon(), PRTreeController::iconForState(d->isSelected()));
    }
    // getNumSelectedItem takes a running count and returns it increased, so chaining it over every
    // top folder sums the ticked files; that sum must match the controller's own counter.
    int counted = 0;
    for (const DirRef &top : tree.topLevel())
        counted = PRTreeController::getNumSelectedItem(*top, counted);
    EXPECT_EQ(tree.getTreeSelectedItemNum(), counted);
}

class TreeControllerTest : public ::testing::Test
{
protected:
    // Every fixture tree gets "Phone" as its top folder, which the folderAt paths below start
    // from.
    void SetUp() override { tree.setDeviceName(QStringLiteral("Phone")); }
    void add(const QString &domain, const QString &path, const QString &key = QString())
    {
        tree.addTreeNode(entry(domain, path, key));
    }
    // Writes a stored file of size bytes and returns its path.
    QString stored(const QString &name, int size)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function that
        // returns a value.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'x'));
        return path;
    }

    PRTreeController tree;
    // The temporary folder and every stored file in it are removed when the fixture ends.
    QTemporaryDir dir;
};

TEST_F(TreeControllerTest, FilesEntriesUnderDeviceDomainAndFolders)
{
    // Each entry lands under the device folder, then its domain folder, then one folder per path
    // part before the file name.
    add(QStringLiteral("HomeDomain"), QStringLiteral("Library/Preferences/a.plist"));
    add(QStringLiteral("HomeDomain"), QStringLiteral("Library/b.plist"));

    EXPECT_EQ(names(tree.topLevel()), QStringList{QStringLiteral("Phone")});
    const DirRef library = folderAt(tree, QStringLiteral("Phone/HomeDomain/Library"));
    const DirRef prefs = folderAt(tree, QStringLiteral("Phone/HomeDomain/Library/Preferences"));
    ASSERT_TRUE(library && prefs);
    EXPECT_EQ(names(library->children()), QStringList{QStringLiteral("Preferences")});
    EXPECT_EQ(names(library->fileChildren()), QStringList{QStringLiteral("b.plist")});
    EXPECT_EQ(names(prefs->fileChildren()), QStringList{QStringLiteral("a.plist")});

    const FileRef a = prefs->fileChildren().first();
    // dirFilePath keeps the domain and the full path as entered, without the device folder.
    EXPECT_EQ(a->dirFilePath(), QStringLiteral("HomeDomain/Library/Preferences/a.plist"));
    EXPECT_EQ(a->treefileType(), QStringLiteral("plist"));
    // Only folders made as the last folder of a path are in the lookup list.
    EXPECT_EQ(names(tree.fileDirArray()), QStringList{QStringLiteral("Preferences")});
    // Preferences holds only files, so it is a leaf; Library holds Preferences, so it is not.
    EXPECT_TRUE(prefs->isLeaf());
    EXPECT_FALSE(library->isLeaf());
}

TEST_F(TreeControllerTest, SiblingsSortedSharedAndFilesInArrivalOrder)
{
    // Eight entries go into seven folder names: only the two exact "Beta" parts match, so matching
    // is case-sensitive and "beta", "alpha" and "Alpha" each get a folder of their own.
    for (const char *path : {"Media/zeta/1", "Media/Beta/2", "Media/alpha/3", "Media/beta/4", "Media/Beta/5",
                             "Media/Alpha/6", "Media/10/7", "Media/9/8"})
        add(QStringLiteral("MediaDomain"), QString::fromLatin1(path));

    const DirRef media = folderAt(tree, QStringLiteral("Phone/MediaDomain/Media"));
    ASSERT_TRUE(media);
    // The expected list is the same names re-sorted with a locale-aware compare, so any other
    // sibling order fails.
    QStringList expected = names(media->children());
    std::sort(expected.begin(), expected.end(),
              [](const QString &a, const QString &b) { return QString::localeAwareCompare(a, b) < 0; });
    EXPECT_EQ(names(media->children()), expected);
    EXPECT_EQ(media->children().size(), 7) << "Beta is shared, beta and Alpha are not merged into others";
    // Beta's files stay in arrival order, 2 then 5, rather than being sorted.
    EXPECT_EQ(names(folderAt(tree, QStringLiteral("Phone/MediaDomain/Media/Beta"))->fileChildren()),
              (QStringList{QStringLiteral("2"), QStringLiteral("5")}));
}

TEST_F(TreeControllerTest, DotDomainLosesItsDotButDotNamesBelowStay)
{
    add(QStringLiteral(".Hidden"), QStringLiteral("Library/.config/.rc"));
    add(QStringLiteral("HomeDomain"), QStringLiteral("Library/.GlobalPreferences.plist"));
    add(QStringLiteral("HomeDomain"), QStringLiteral("Library/GlobalPreferences.plist"));

    // The domain ".Hidden" is shown as "Hidden", while dot names inside the path, ".config" and
    // ".rc", keep their dot.
    const DirRef config = folderAt(tree, QStringLiteral("Phone/Hidden/Library/.config"));
    ASSERT_TRUE(config);
    EXPECT_EQ(names(config->fileChildren()), QStringList{QStringLiteral(".rc")});
    // dirFilePath still carries the domain exactly as entered, dot included.
    EXPECT_EQ(config->fileChildren().first()->dirFilePath(), QStringLiteral(".Hidden/Library/.config/.rc"));
    // Two different files stay two different names.
    EXPECT_EQ(names(folderAt(tree, QStringLiteral("Phone/HomeDomain/Library"))->fileChildren()),
              (QStringList{QStringLiteral(".GlobalPreferences.plist"), QStringLiteral("GlobalPreferences.plist")}));
}

TEST_F(TreeControllerTest, StoredFileGivesSizeAndMissingOneIsStillShown)
{
    // The key is the stored file's path; its 1500 bytes are expected as realFileSize and, through
    // sizeText, as fileSize.
    const QString key = stored(QStringLiteral("abc"), 1500);
    add(QStringLiteral("CameraRollDomain"), QStringLiteral("Media/DCIM/100APPLE/IMG_0001.JPG"), key);
    // A key to a missing file and a key to a folder: neither is a file, yet both entries are still
    // listed, with size 0.
    add(QStringLiteral("CameraRollDomain"), QStringLiteral("Media/DCIM/100APPLE/Makefile"),
        dir.filePath(QStringLiteral("gone")));
    add(QStringLiteral("CameraRollDomain"), QStringLiteral("Media/DCIM/100APPLE/dir"), dir.path());

    const QList<FileRef> files = folderAt(tree, QStringLiteral("Phone/CameraRollDomain/Media/DCIM/100APPLE"))
                                     ->fileChildren();
    ASSERT_EQ(files.size(), 3);
    EXPECT_TRUE(files[0]->isFile());
    EXPECT_EQ(files[0]->realFileSize(), 1500u);
    EXPECT_EQ(files[0]->fileSize(), TextFormat::sizeText(1500));
    EXPECT_EQ(files[0]->filePath(), key);
    // The type is the text after the dot of the shown name.
    EXPECT_EQ(files[0]->treefileType(), QStringLiteral("JPG"));
    for (int i : {1, 2}) {
        EXPECT_FALSE(files[i]->isFile()) << i;
        EXPECT_EQ(files[i]->realFileSize(), 0u);
        EXPECT_EQ(files[i]->fileSize(), TextFormat::sizeText(0));
    }
    EXPECT_EQ(files[1]->treefileType(), QStringLiteral("Makefile")) << "no extension: the whole name";
}

TEST_F(TreeControllerTest, TopOfDomainShortcutFindsTheDomainNotADeepNamesake)
{
    // A deep folder named like a domain enters the lookup list first.
    add(QStringLiteral("AppDomain-x"), QStringLiteral("Library/HomeDomain/inner.txt"));
    add(QStringLiteral("HomeDomain"), QStringLiteral("Library/a.txt"));
    const QString key = stored(QStringLiteral("top"), 3);
    // Both entries share the one stored file; what matters is placement: a path with no folder
    // part must go into the HomeDomain domain folder, not into the deeper folder of the same name
    // that fileDirArray already holds.
    add(QStringLiteral("HomeDomain"), QStringLiteral("top.txt"), key);
    add(QStringLiteral("HomeDomain"), QStringLiteral("second.txt"), key);

    const DirRef home = folderAt(tree, QStringLiteral("Phone/HomeDomain"));
    ASSERT_TRUE(home);
    EXPECT_EQ(names(home->fileChildren()), (QStringList{QStringLiteral("top.txt"), QStringLiteral("second.txt")}));
    EXPECT_EQ(home->fileChildren().last()->dirFilePath(), QStringLiteral("HomeDomain/second.txt"));
    EXPECT_EQ(names(folderAt(tree, QStringLiteral("Phone/AppDomain-x/Library/HomeDomain"))->fileChildren()),
              QStringList{QStringLiteral("inner.txt")});
}

TEST_F(TreeControllerTest, HostilePathsStayInsideTheDeviceFolder)
{
    const QString key = stored(QStringLiteral("k"), 1);
    // Nine path forms, each filed once with a key and once without. Those whose last part is a
    // real name make a file (x, b, y, z and w); "a/c/" makes a folder c but no file; the empty
    // path, "." and ".." make nothing.
    const QStringList paths{QStringLiteral("../../x"), QStringLiteral("a//b"), QStringLiteral("a/c/"),
                            QString(), QStringLiteral("./y"), QStringLiteral("/abs/z"), QStringLiteral(".."),
                            QStringLiteral("."), QStringLiteral("a/../../../w")};
    for (const QString &p : paths) {
        add(QStringLiteral("HomeDomain"), p, key);
        add(QStringLiteral("HomeDomain"), p);
    }
    // A domain made only of dot parts is dropped, so etc lands directly under Phone, as the
    // Phone/etc check below expects.
    add(QStringLiteral("../.."), QStringLiteral("etc/passwd"));
    add(QStringLiteral("/"), QStringLiteral("v"));
    // An empty entry and a null entry must add nothing; the top level still holds only Phone.
    add(QString(), QString());
    tree.addTreeNode(nullptr);

    ASSERT_EQ(names(tree.topLevel()), QStringList{QStringLiteral("Phone")});
    QList<DirRef> pending = tree.topLevel();
    int files = 0;
    while (!pending.isEmpty()) {
        const DirRef d = pending.takeLast();
        // No folder anywhere may be named empty, "." or "..".
        EXPECT_FALSE(d->fileName().isEmpty() || d->fileName() == QStringLiteral(".") ||
                     d->fileName() == QStringLiteral(".."));
        for (const FileRef &f : d->fileChildren()) {
            ++files;
            EXPECT_FALSE(f->treefileName().isEmpty() || f->treefileName().contains(QLatin1Char('/')));
            // Every part of each stored path must be a real name, so no entry can point outside
            // its domain.
            for (const QString &part : f->dirFilePath().split(QLatin1Char('/'))) {
                EXPECT_TRUE(!part.isEmpty() && part != QStringLiteral(".") && part != QStringLiteral(".."))
                    << f->dirFilePath().toStdString();
            }
        }
        pending.append(d->children());
    }
    // Worked count: five names filed twice give 10, plus passwd and v once each, makes 12.
    EXPECT_EQ(files, 2 * 5 + 2) << "x, b, y, z and w twice, passwd and v once";
    EXPECT_TRUE(folderAt(tree, QStringLiteral("Phone/HomeDomain/a/c"))) << "a path ending in / is a folder";
    EXPECT_TRUE(folderAt(tree, QStringLiteral("Phone/etc")));

    // A backup without a device name is still shown.
    PRTreeController unnamed;
    unnamed.addTreeNode(entry(QStringLiteral("HomeDomain"), QStringLiteral("a.txt")));
    ASSERT_EQ(unnamed.topLevel().size(), 1);
    EXPECT_FALSE(unnamed.topLevel().first()->fileName().isEmpty());
}

TEST_F(TreeControllerTest, DeepPathsAreFiledTickedAndFreedWithoutRecursion)
{
    // 50000 levels of "d" plus a file. The same path is filed twice, giving one folder chain and
    // two leaf.txt files in its last folder. One nested call per level at this depth could exhaust
    // the stack, so filing, ticking, counting and initData must all work without per-level
    // recursion.
    QStringList parts(50000, QStringLiteral("d"));
    parts << QStringLiteral("leaf.txt");
    add(QStringLiteral("HomeDomain"), parts.join(QLatin1Char('/')));
    add(QStringLiteral("HomeDomain"), parts.join(QLatin1Char('/')));
    // Ticking Phone reaches both files, and the count is 2, so the repeated entry is a second file
    // rather than being merged.
    tree.clickFolder(tree.topLevel().first());
    EXPECT_EQ(tree.getTreeSelectedItemNum(), 2);
    EXPECT_EQ(PRTreeController::getNumSelectedItem(*tree.topLevel().first(), 0), 2);
    // initData frees the whole chain and empties the top level.
    tree.initData();
    EXPECT_TRUE(tree.topLevel().isEmpty());
}

class TreeTicksTest : public TreeControllerTest
{
protected:
    void SetUp() override
    {
        TreeControllerTest::SetUp();
        // Library holds Preferences (a, b) and c.db, and Documents holds d.txt and Inbox (e.txt);
        // with f.jpg under MediaDomain the tree has six files in all.
        for (const char *p : {"Library/Preferences/a.plist", "Library/Preferences/b.plist", "Library/c.db",
                              "Documents/d.txt", "Documents/Inbox/e.txt"})
            add(QStringLiteral("HomeDomain"), QString::fromLatin1(p));
        add(QStringLiteral("MediaDomain"), QStringLiteral("Media/f.jpg"));
        phone = folderAt(tree, QStringLiteral("Phone"));
        home = folderAt(tree, QStringLiteral("Phone/HomeDomain"));
        library = folderAt(tree, QStringLiteral("Phone/HomeDomain/Library"));
        prefs = folderAt(tree, QStringLiteral("Phone/HomeDomain/Library/Preferences"));
        // An ASSERT in SetUp stops the test before its body runs on a null folder.
        ASSERT_TRUE(phone && home && library && prefs);
    }
    DirRef phone, home, library, prefs;
};

TEST_F(TreeTicksTest, FolderClicksTickDownAndMarkAncestors)
{
    // Clicking an unticked folder ticks every file below it (a, b and c.db: count 3); ancestors
    // that still have unticked files below them become 2.
    tree.clickFolder(library);
    EXPECT_EQ(library->isSelected(), 1);
    EXPECT_EQ(prefs->isSelected(), 1);
    EXPECT_EQ(prefs->nodeIcon(), QStringLiteral("selected"));
    EXPECT_TRUE(prefs->fileChildren().first()->bSelected());
    EXPECT_EQ(home->isSelected(), 2);
    EXPECT_EQ(phone->isSelected(), 2);
    EXPECT_EQ(phone->nodeIcon(), QStringLiteral("selectedSome"));
    EXPECT_EQ(tree.getTreeSelectedItemNum(), 3);
    expectConsistent(tree);

    // Unticking one file of a full folder: it and every ancestor are "some".
    tree.setFilesSelected({prefs->fileChildren().first()}, false);
    EXPECT_EQ(prefs->isSelected(), 2);
    EXPECT_EQ(library->isSelected(), 2);
    EXPECT_EQ(home->isSelected(), 2);
    EXPECT_EQ(tree.getTreeSelectedItemNum(), 2);
    expectConsistent(tree);

    // A "some" folder clicked becomes all.
    tree.clickFolder(library);
    EXPECT_EQ(library->isSelected(), 1);
    EXPECT_EQ(prefs->isSelected(), 1);
    EXPECT_EQ(tree.getTreeSelectedItemNum(), 3);

    // All of the device, then none.
    tree.clickFolder(phone);
    EXPECT_EQ(home->isSelected(), 1);
    EXPECT_EQ(tree.getTreeSelectedItemNum(), 6);
    expectConsistent(tree);
    // Clicking a full folder unticks everything below it.
    tree.clickFolder(phone);
    EXPECT_EQ(tree.getTreeSelectedItemNum(), 0);
    EXPECT_EQ(library->isSelected(), 0);
    EXPECT_EQ(library->nodeIcon(), QStringLiteral("unselected"));
    expectConsistent(tree);
}

TEST_F(TreeTicksTest, FileTicksCompleteAndEmptyFolders)
{
    // Ticking every file of a folder ticks the folder; others stay "some".
    tree.setFilesSelected(prefs->fileChildren(), true);
    EXPECT_EQ(prefs->isSelected(), 1);
    EXPECT_EQ(library->isSelected(), 2);
    // c.db is Library's only direct file; with Preferences already full, Library becomes 1, while
    // Documents keeps HomeDomain at 2.
    tree.setFilesSelected(library->fileChildren(), true);
    EXPECT_EQ(library->isSelected(), 1);
    EXPECT_EQ(home->isSelected(), 2);
    // Files of several folders at once, already ticked ones included.
    const DirRef docs = folderAt(tree, QStringLiteral("Phone/HomeDomain/Documents"));
    const DirRef inbox = folderAt(tree, QStringLiteral("Phone/HomeDomain/Documents/Inbox"));
    // a is already ticked; adding d and e makes all five HomeDomain files ticked, for a count of
    // 5, while the unticked f.jpg keeps Phone at 2.
    tree.setFilesSelected({prefs->fileChildren().first(), docs->fileChildren().first(),
                           inbox->fileChildren().first()},
                          true);
    EXPECT_EQ(home->isSelected(), 1);
    EXPECT_EQ(tree.getTreeSelectedItemNum(), 5);
    expectConsistent(tree);
    // The null entry is skipped; with e unticked, Inbox is 0 and d is ticked, so Documents is 2.
    tree.setFilesSelected({inbox->fileChildren().first(), nullptr}, false);
    EXPECT_EQ(docs->isSelected(), 2);
    EXPECT_EQ(phone->isSelected(), 2);
    expectConsistent(tree);
}

TEST_F(TreeTicksTest, FilesOfAnotherOrEmptiedTreeChangeNothing)
{
    PRTreeController other;
    other.addTreeNode(entry(QStringLiteral("HomeDomain"), QStringLiteral("x/y.txt")));
    const FileRef foreign = folderAt(other, QStringLiteral("Unknown Device/HomeDomain/x"))->fileChildren().first();
    // A file from another controller is neither ticked nor counted, and clicking another
    // controller's folder changes nothing here either.
    tree.setFilesSelected({foreign}, true);
    EXPECT_FALSE(foreign->bSelected());
    EXPECT_EQ(tree.getTreeSelectedItemNum(), 0);
    tree.clickFolder(folderAt(other, QStringLiteral("Unknown Device")));
    EXPECT_EQ(tree.getTreeSelectedItemNum(), 0);

    // old still refers to a file filed before initData; unticking it afterwards must leave the
    // emptied tree's count alone.
    const FileRef old = prefs->fileChildren().first();
    tree.clickFolder(phone);
    tree.initData();
    EXPECT_EQ(tree.getTreeSelectedItemNum(), 0);
    EXPECT_TRUE(tree.fileDirArray().isEmpty());
    tree.setFilesSelected({old}, false);
    EXPECT_EQ(tree.getTreeSelectedItemNum(), 0);
    // A new scan builds a new tree, not into the old folders.
    add(QStringLiteral("HomeDomain"), QStringLiteral("Library/Preferences/z.plist"));
    EXPECT_EQ(folderAt(tree, QStringLiteral("Phone/HomeDomain/Library/Preferences"))->fileChildren().size(), 1);
}

TEST_F(TreeTicksTest, EntriesFiledAfterTicksMakeFullFoldersPartial)
{
    tree.clickFolder(phone);
    // A new, unticked file under a full Preferences makes it and every ancestor 2.
    add(QStringLiteral("HomeDomain"), QStringLiteral("Library/Preferences/new.plist"));
    EXPECT_EQ(prefs->isSelected(), 2);
    EXPECT_EQ(phone->isSelected(), 2);
    expectConsistent(tree);

    // Phone is "some", so clicking it ticks everything again, new.plist included.
    tree.clickFolder(phone);
    ASSERT_EQ(prefs->isSelected(), 1);
    // A new folder in a folder whose only other children are files.
    add(QStringLiteral("HomeDomain"), QStringLiteral("Library/Preferences/Sub/s.plist"));
    EXPECT_EQ(prefs->isSelected(), 2);
    EXPECT_EQ(library->isSelected(), 2);
    expectConsistent(tree);
}

TEST(TreeControllerText, SubstringsAroundACharacter)
{
    const QChar slash(QLatin1Char('/'));
    // SubstringToCh gives the text before the first ch and SubstringFromCh the text after it:
    // "a/b/c" gives "a" and "b/c".
    EXPECT_EQ(PRTreeController::SubstringToCh(QStringLiteral("a/b/c"), slash), QStringLiteral("a"));
    EXPECT_EQ(PRTreeController::SubstringFromCh(QStringLiteral("a/b/c"), slash), QStringLiteral("b/c"));
    // A leading ch gives an empty but non-null string, while an absent ch or a null input gives
    // null; for SubstringFromCh, nothing after ch also gives null, so "abc/" and "abc" both give
    // null.
    const QString leading = PRTreeController::SubstringToCh(QStringLiteral("/b"), slash);
    EXPECT_TRUE(leading.isEmpty() && !leading.isNull());
    EXPECT_TRUE(PRTreeController::SubstringToCh(QString(), slash).isNull());
    EXPECT_TRUE(PRTreeController::SubstringToCh(QStringLiteral("abc"), slash).isNull());
    EXPECT_TRUE(PRTreeController::SubstringFromCh(QStringLiteral("abc/"), slash).isNull());
    EXPECT_TRUE(PRTreeController::SubstringFromCh(QStringLiteral("abc"), slash).isNull());
}

// Half a million entries across a few domains, filed on a worker thread as
// the page does, then all ticked.
TEST(TreeControllerScale, FilesHalfAMillionEntries)
{
    const QStringList domains{QStringLiteral("CameraRollDomain"), QStringLiteral("MediaDomain"),
                              QStringLiteral("HomeDomain"), QStringLiteral("AppDomain-com.example.app")};
    QList<DirRef> entries;
    constexpr int total = 500000;
    entries.reserve(total);
    // Example: i=0 gives CameraRollDomain, n=0 and case 0, so Media/DCIM/100APPLE/IMG_0000.JPG;
    // i=13 gives MediaDomain, n=3 and the default case, so Documents/f3.txt; n=30 in the default
    // case gives top30.plist at the top of its domain.
    for (int i = 0; i < total; ++i) {
        const QString &domain = domains[i % domains.size()];
        const int n = i / int(domains.size());
        QString path;
        switch (n % 4) {
        case 0: path = QStringLiteral("Media/DCIM/%1APPLE/IMG_%2.JPG").arg(100 + n % 40).arg(n, 4, 10, QLatin1Char('0')); break;
        case 1: path = QStringLiteral("Media/Recordings/%1/rec_%2.m4a").arg(n % 300).arg(n); break;
        case 2: path = QStringLiteral("Library/Caches/com.apple.%1/fs/%2/%3.db").arg(n % 50).arg(n % 97).arg(n); break;
        default: path = n % 10 ? QStringLiteral("Documents/f%1.txt").arg(n) : QStringLiteral("top%1.plist").arg(n);
        }
        // Every entry gets a distinct key from i, all pointing under one folder path.
        entries.append(entry(domain, path, QStringLiteral("/nonexistent/ab/%1").arg(i)));
    }

    PRTreeController tree;
    tree.setDeviceName(QStringLiteral("Phone"));
    QElapsedTimer timer;
    timer.start();
    // Filing runs on one other thread, and join returns before the main thread reads the tree, so
    // the two threads never touch it at the same time.
    std::thread worker([&] {
        for (const DirRef &e : std::as_const(entries))
            tree.addTreeNode(e);
    });
    worker.join();
    const qint64 filing = timer.elapsed();

    timer.restart();
    tree.clickFolder(tree.topLevel().first());
    const qint64 ticking = timer.elapsed();
    // The timings are only printed; nothing here asserts on them.
    std::cout << "[ timing ] filed " << total << " entries in " << filing << " ms; ticked all in " << ticking
              << " ms" << std::endl;

    // Every entry is counted after one click on Phone: 500000.
    EXPECT_EQ(tree.getTreeSelectedItemNum(), total);
    EXPECT_EQ(PRTreeController::getNumSelectedItem(*tree.topLevel().first(), 0), total);
    const DirRef documents = folderAt(tree, QStringLiteral("Phone/HomeDomain/Documents"));
    ASSERT_TRUE(documents);
    // Unticking HomeDomain's Documents files must keep both counts in agreement and turn the top
    // folder to 2.
    tree.setFilesSelected(documents->fileChildren(), false);
    EXPECT_EQ(tree.getTreeSelectedItemNum(), PRTreeController::getNumSelectedItem(*tree.topLevel().first(), 0));
    EXPECT_EQ(tree.topLevel().first()->isSelected(), 2);
}

class TreeModelTest : public TreeTicksTest
{
protected:
    // The model looks folders up by their raw pointer.
    QModelIndex indexFor(const DirRef &folder) { return model.indexOf(folder.get()); }
    // The model is given &tree; base-class members, tree included, are constructed first, so the
    // pointer is valid when the model is built.
    PRTreeOutlineModel model{&tree};
};

TEST_F(TreeModelTest, OutlineShowsFoldersOnlyWithTheirTicks)
{
    // In fatal mode the tester checks the model's structure after every change and aborts at the
    // first broken rule.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.rowCount(), 0) << "nothing before the first reload";
    model.reload();
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name"));
    EXPECT_EQ(PRTreeOutlineModel::columnIdentifier(0), QStringLiteral("nodeName"));
    ASSERT_EQ(model.rowCount(), 1);
    const QModelIndex home = indexFor(this->home);
    EXPECT_EQ(home.data().toString(), QStringLiteral("HomeDomain"));
    // HomeDomain has two subfolders, Documents and Library, and its files are never rows.
    EXPECT_EQ(model.rowCount(home), 2) << "folders only";
    EXPECT_EQ(home.parent(), model.index(0, 0));
    EXPECT_EQ(model.index(0, 0, home).data().toString(), QStringLiteral("Documents"));
    EXPECT_EQ(home.data(Qt::FontRole).value<QFont>().family(), QStringLiteral("Lucida Grande"));

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy ticks(&model, &PRTreeOutlineModel::selectionChanged);
    const QModelIndex lib = indexFor(library);
    // Checking Library in the outline ticks its three files, as a click would through clickFolder.
    EXPECT_TRUE(model.setData(lib, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(lib.data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(home.data(Qt::CheckStateRole).toInt(), Qt::PartiallyChecked);
    // One selectionChanged for the one setData, and dataChanged at least for Library, Preferences
    // below it and the ancestors above.
    EXPECT_EQ(ticks.size(), 1);
    EXPECT_GE(changed.size(), 3) << "the folder, the one below and the ancestors";
    EXPECT_EQ(tree.getTreeSelectedItemNum(), 3);

    // What a view sends for a click on a "some" box: all.
    EXPECT_TRUE(model.setData(home, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(this->home->isSelected(), 1);
    // A request for PartiallyChecked is refused and returns false.
    EXPECT_FALSE(model.setData(home, Qt::PartiallyChecked, Qt::CheckStateRole));
    // index(0, 0) is Phone; unchecking it clears every tick.
    EXPECT_TRUE(model.setData(model.index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(tree.getTreeSelectedItemNum(), 0);
    expectConsistent(tree);

    // Clearing first leaves no rows for the folders initData drops; after the rebuild, reload
    // shows Phone with one child, HomeDomain.
    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
    tree.initData();
    add(QStringLiteral("HomeDomain"), QStringLiteral("x/y"));
    model.reload();
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 1);
}

TEST_F(TreeModelTest, FileTableTicksReachTheFolders)
{
    model.reload();
    PRTreeFileController files(&tree);
    // Columns are identified by position here, while the checks below find them with columnOf, so
    // they don't depend on the order.
    EXPECT_EQ(files.columnIdentifier(1), QStringLiteral("Name"));
    EXPECT_EQ(files.columnIdentifier(4), QStringLiteral("Path"));
    files.showFolder(prefs.get());
    ASSERT_EQ(files.rowCount(), 2);
    EXPECT_EQ(files.index(0, files.columnOf(QStringLiteral("Path"))).data().toString(),
              QStringLiteral("HomeDomain/Library/Preferences/a.plist"));
    EXPECT_EQ(files.index(1, files.columnOf(QStringLiteral("Type"))).data().toString(), QStringLiteral("plist"));

    QSignalSpy filesTicked(&files, &PRTreeFileController::filesTicked);
    // filesTicked drives refreshStates, so a tick in the table also updates the outline's check
    // states.
    QObject::connect(&files, &PRTreeFileController::filesTicked, &model, &PRTreeOutlineModel::refreshStates);
    QSignalSpy outlineChanged(&model, &QAbstractItemModel::dataChanged);
    // Ticking a alone leaves b unticked, so Preferences becomes 2.
    EXPECT_TRUE(files.setData(files.index(0, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(prefs->isSelected(), 2);
    EXPECT_EQ(filesTicked.size(), 1);
    EXPECT_FALSE(outlineChanged.isEmpty());
    EXPECT_EQ(indexFor(prefs).data(Qt::CheckStateRole).toInt(), Qt::PartiallyChecked);

    // The table has two rows, so row 7 is skipped; both files get ticked, Preferences becomes 1,
    // and filesTicked fires a second time.
    files.setRowsSelected({0, 1, 7}, true);
    EXPECT_EQ(prefs->isSelected(), 1);
    EXPECT_EQ(tree.getTreeSelectedItemNum(), 2);
    EXPECT_EQ(filesTicked.size(), 2);
    // Both rows are already ticked, so no signal is sent.
    files.setRowsSelected({0, 1}, true);
    EXPECT_EQ(filesTicked.size(), 2) << "nothing changed";
    expectConsistent(tree);
    // A null folder empties the table.
    files.showFolder(nullptr);
    EXPECT_EQ(files.rowCount(), 0);
}

TEST_F(TreeModelTest, NamesShowWithoutTheCharactersThatReorderThem)
{
    // Shown as "Dcoument" beside "fdp.exe" and "exe.PDF" without the care below.
    const QString folder = QStringLiteral("Do\u200bc\u202eum\u202cent");
    const QString file = QStringLiteral("\u202eFDP.exe\u2066x\u2069\ufeff\u061c\u200e");
    const QString tag = QString::fromUcs4(U"\U000E0001y");
    add(QStringLiteral("AppDomain"), folder + QLatin1Char('/') + file + tag);
    model.reload();

    const DirRef stored = folderAt(tree, QStringLiteral("Phone/AppDomain/") + folder);
    ASSERT_TRUE(stored) << "the tree keeps the names as stored";
    const QModelIndex shown = indexFor(stored);
    // The outline shows the folder name without them, and its tooltip, read through shownText,
    // reads the same.
    EXPECT_EQ(shown.data().toString(), QStringLiteral("Document"));
    EXPECT_EQ(testsupport::shownText(shown.data(Qt::ToolTipRole).toString()), QStringLiteral("Document"));

    PRTreeFileController files(&tree);
    files.showFolder(stored.get());
    ASSERT_EQ(files.rowCount(), 1);
    const auto column = [&files](const char *name) {
        return files.index(0, files.columnOf(QLatin1String(name))).data().toString();
    };
    // Name, Path and Type show the cleaned text, so the type is taken from the cleaned name.
    EXPECT_EQ(column("Name"), QStringLiteral("FDP.exexy"));
    EXPECT_EQ(column("Type"), QStringLiteral("exexy"));
    EXPECT_EQ(column("Path"), QStringLiteral("AppDomain/Document/FDP.exexy"));
    // Found by the stored path, not the shown one.
    EXPECT_EQ(stored->fileChildren().first()->dirFilePath(),
              QStringLiteral("AppDomain/") + folder + QLatin1Char('/') + file + tag);
}

// Writes a screenshot when OSTRA_SCREENSHOT_DIR is set.
TEST_F(TreeModelTest, OutlineAndFileTableOnScreen)
{
    // 2345678 bytes; IMG_0001 and IMG_0002 share this key, while IMG_0003 has no key and so shows
    // size 0.
    const QString key = stored(QStringLiteral("photo"), 2345678);
    add(QStringLiteral("CameraRollDomain"), QStringLiteral("Media/DCIM/100APPLE/IMG_0001.JPG"), key);
    add(QStringLiteral("CameraRollDomain"), QStringLiteral("Media/DCIM/100APPLE/IMG_0002.MOV"), key);
    add(QStringLiteral("CameraRollDomain"), QStringLiteral("Media/DCIM/100APPLE/IMG_0003.JPG"));
    model.reload();
    PRTreeFileController files(&tree);
    // Ticks sync both ways: table ticks refresh the outline's states, and outline ticks refresh
    // the table's boxes.
    QObject::connect(&files, &PRTreeFileController::filesTicked, &model, &PRTreeOutlineModel::refreshStates);
    QObject::connect(&model, &PRTreeOutlineModel::selectionChanged, &files, &PRTreeFileController::refreshTicks);

    QSplitter window;
    window.resize(1000, 360);
    auto *outline = new QTreeView(&window);
    outline->setModel(&model);
    auto *table = new QTableView(&window);
    table->setModel(&files);
    table->verticalHeader()->hide();
    table->setShowGrid(false);
    table->horizontalHeader()->setStretchLastSection(true);
    for (int c = 0; c < files.columnCount(); ++c)
        table->setColumnWidth(c, files.columns()[size_t(c)].width);
    window.setSizes({260, 740});
    // Selecting a folder in the outline shows its files in the table through folderAt.
    QObject::connect(outline->selectionModel(), &QItemSelectionModel::currentChanged, &files,
                     [&](const QModelIndex &current) { files.showFolder(model.folderAt(current)); });

    const DirRef dcim = folderAt(tree, QStringLiteral("Phone/CameraRollDomain/Media/DCIM/100APPLE"));
    ASSERT_TRUE(dcim);
    outline->expandAll();
    // Setting the current index fires currentChanged, so the table holds 3 rows without a direct
    // call to showFolder.
    outline->setCurrentIndex(model.indexOf(dcim.get()));
    EXPECT_EQ(files.rowCount(), 3);
    files.setData(files.index(0, 0), Qt::Checked, Qt::CheckStateRole);
    // Ticking Preferences in the outline sends selectionChanged to refreshTicks, and row 0 must
    // stay checked afterwards.
    model.setData(indexFor(prefs), Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(indexFor(phone).data(Qt::CheckStateRole).toInt(), Qt::PartiallyChecked);
    EXPECT_EQ(files.index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);

    // The screenshot is written only when the variable is set; the test passes either way.
    const QString shots = qEnvironmentVariable("OSTRA_SCREENSHOT_DIR");
    if (!shots.isEmpty())
        window.grab().save(shots + QStringLiteral("/backup-file-tree.png"));
}

} // namespace
