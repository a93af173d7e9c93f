/*
 * Tests a controller that files path entries into a tree of folders holding rows under one
 * "System" root and serves that tree as a Qt item model. Entries come one at a time through
 * addTreeNode, with a carrier object, or in batches through fileEntries, which returns counts of
 * filed, refused, added and updated rows. The fixture sets a fixed sort locale before each test so
 * that folder order is the same on every machine. The tests check the tree's shape and order, the
 * typing and display of names, the refusal of malformed paths, the signals views see (reloads,
 * inserts, no resets), the lookup list of folders that hold rows, and what happens when a view
 * reacts in the middle of a batch.
 */
#include "tests/pathtree/pathtreetesthelpers.h"

#include "pathtree/prsystemlibtreecontroller.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>

#include <algorithm>
#include <memory>

using namespace pathtreetest;

namespace {

// Builds one entry for addTreeNode. isFile defaults to true, so a bare path becomes a row. Callers
// dereference the returned temporary, so the entry lives only for that call.
std::unique_ptr<PRPhoneSystemDirNode> carrier(const QString &path, bool isFile = true)
{
    auto entry = std::make_unique<PRPhoneSystemDirNode>();
    entry->setFilePath(path);
    entry->setIsFile(isFile);
    return entry;
}

// The whole tree as text: each folder with its rows (sorted, since rows
// keep arrival order) and its subfolders in order.
QString dump(const PRPathDirNode *folder)
{
    QStringList rows;
    for (const PRPathFileNode *row : folder->fileChildren())
        rows << row->fileName() + u'=' + row->filePath();
    rows.sort();
    // A folder "mobile" holding a.txt with no subfolders renders as
    // "mobile[a.txt=/var/mobile/a.txt]{}". Subfolders are appended in tree order unsorted, so a
    // wrong folder order changes the text.
    QString text = folder->fileDirName() + u'[' + rows.join(u',') + u']' + u'{';
    for (const PRPathDirNode *child : folder->children())
        text += dump(child);
    return text + u'}';
}

class SystemTreeTest : public ::testing::Test
{
protected:
    // Runs before any entry is filed, so every level is sorted with the same collation in every
    // test.
    void SetUp() override { tree.setSortLocale(testLocale()); }

    // Resolves from the system root and gives nullptr when no folder has that path, which the
    // tests check with ASSERT_NE.
    PRPathDirNode *at(const QString &path) const { return tree.folderAtPath(tree.systemRoot(), path); }

    PRSystemLibTreeController tree;
};

} // namespace

TEST_F(SystemTreeTest, AFileMakesTheFoldersAlongItsPath)
{
    // One file entry alone creates the "System" root at "/" and every folder along its path.
    ASSERT_TRUE(tree.addTreeNode(*carrier(QStringLiteral("/var/mobile/a.txt"))));

    ASSERT_EQ(tree.rootNodes().size(), 1);
    const PRPathDirNode *root = tree.rootNodes().at(0);
    EXPECT_EQ(root->fileDirName(), QStringLiteral("System"));
    EXPECT_EQ(root->filePath(), QStringLiteral("/"));
    ASSERT_EQ(folderNames(root->children()), QStringList{QStringLiteral("var")});
    const PRPathDirNode *var = root->children().at(0);
    ASSERT_EQ(folderNames(var->children()), QStringList{QStringLiteral("mobile")});
    const PRPathDirNode *mobile = var->children().at(0);
    // A folder is a leaf only while it has no subfolders: root and var each have one, mobile has
    // only a row.
    EXPECT_FALSE(root->isLeaf());
    EXPECT_FALSE(var->isLeaf());
    EXPECT_TRUE(mobile->isLeaf());
    EXPECT_EQ(var->filePath(), QStringLiteral("/var"));
    EXPECT_EQ(mobile->filePath(), QStringLiteral("/var/mobile"));
    EXPECT_EQ(mobile->parent(), var);
    EXPECT_EQ(var->parent(), root);
    EXPECT_EQ(root->parent(), nullptr);

    ASSERT_EQ(mobile->fileChildren().size(), 1);
    const PRPathFileNode *row = mobile->fileChildren().at(0);
    EXPECT_EQ(row->fileName(), QStringLiteral("a.txt"));
    // The type is the text after the last dot.
    EXPECT_EQ(row->fileType(), QStringLiteral("txt"));
    EXPECT_EQ(row->filePath(), QStringLiteral("/var/mobile/a.txt"));
    EXPECT_EQ(row->parent(), mobile);
    EXPECT_TRUE(row->isFile());
    EXPECT_NE(row->as<PRPhoneSystemFileNode>(), nullptr);
    // The controller keeps the last filed path. The lookup list holds only mobile, because var and
    // the root hold no rows.
    EXPECT_EQ(tree.nodeFullPath(), QStringLiteral("/var/mobile/a.txt"));
    EXPECT_EQ(tree.fileDirArray(), QList<PRPathDirNode *>{const_cast<PRPathDirNode *>(mobile)});

    // A deeper entry passes through mobile: it no longer only holds rows.
    ASSERT_TRUE(tree.addTreeNode(*carrier(QStringLiteral("/var/mobile/Media/b.jpg"))));
    EXPECT_FALSE(mobile->isLeaf());
    EXPECT_TRUE(at(QStringLiteral("/var/mobile/Media"))->isLeaf());
}

TEST_F(SystemTreeTest, RowsKeepArrivalOrderWhileFoldersAreSorted)
{
    // Rows b then a stay in that order.
    tree.fileEntries(systemBatch({QStringLiteral("/b"), QStringLiteral("/a")}));
    EXPECT_EQ(rowNames(tree.systemRoot()), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));

    // Folders z then a arrive but are listed a, z.
    tree.fileEntries(systemBatch({QStringLiteral("/z/x"), QStringLiteral("/a/x")}));
    EXPECT_EQ(folderNames(tree.systemRoot()->children()), (QStringList{QStringLiteral("a"), QStringLiteral("z")}));
}

TEST_F(SystemTreeTest, ARowIsTypedByItsExtensionOrItsWholeName)
{
    // Expected types: no dot gives the whole name ("hosts"); several dots give the last extension
    // ("gz"); a trailing dot leaves nothing after it, so the whole name "trailing." is used; a
    // leading dot is dropped first, so ".profile" types as "profile".
    tree.fileEntries(systemBatch({QStringLiteral("/etc/hosts"), QStringLiteral("/etc/archive.tar.gz"),
                                  QStringLiteral("/etc/trailing."), QStringLiteral("/etc/.profile")}));
    const PRPathDirNode *etc = at(QStringLiteral("/etc"));
    ASSERT_NE(etc, nullptr);
    QStringList types;
    for (const PRPathFileNode *row : etc->fileChildren())
        types << row->fileType();
    EXPECT_EQ(types, (QStringList{QStringLiteral("hosts"), QStringLiteral("gz"), QStringLiteral("trailing."),
                                  QStringLiteral("profile")}));
}

TEST_F(SystemTreeTest, AHiddenNameIsShownWithoutItsDotsButKeptApart)
{
    tree.fileEntries(systemBatch({QStringLiteral("/var/.hidden/f"), QStringLiteral("/var/hidden/g"),
                                  QStringLiteral("/var/.profile"), QStringLiteral("/var/..IMG_0007.JPG")}));
    const PRPathDirNode *var = at(QStringLiteral("/var"));
    ASSERT_NE(var, nullptr);
    // ".hidden" and "hidden" both show as "hidden" yet stay two folders.
    EXPECT_EQ(folderNames(var->children()), (QStringList{QStringLiteral("hidden"), QStringLiteral("hidden")}));
    const PRPathDirNode *hidden = at(QStringLiteral("/var/.hidden"));
    ASSERT_NE(hidden, nullptr);
    // The model's display data is the shown name, while deviceName keeps the raw ".hidden" and
    // filePath the real path.
    EXPECT_EQ(tree.indexOfNode(hidden).data().toString(), QStringLiteral("hidden"));
    EXPECT_EQ(hidden->deviceName(), QStringLiteral(".hidden"));
    EXPECT_EQ(hidden->filePath(), QStringLiteral("/var/.hidden"));
    EXPECT_EQ(rowNames(hidden), QStringList{QStringLiteral("f")});
    EXPECT_EQ(hidden->fileChildren().at(0)->filePath(), QStringLiteral("/var/.hidden/f"));
    EXPECT_EQ(rowNames(at(QStringLiteral("/var/hidden"))), QStringList{QStringLiteral("g")});
    // Every leading dot goes, as in a copy: "..IMG_0007.JPG" is no hidden ".IMG_0007.JPG".
    EXPECT_EQ(rowNames(var), (QStringList{QStringLiteral("profile"), QStringLiteral("IMG_0007.JPG")}));
    EXPECT_EQ(var->fileChildren().at(0)->filePath(), QStringLiteral("/var/.profile"));
    EXPECT_EQ(var->fileChildren().at(1)->filePath(), QStringLiteral("/var/..IMG_0007.JPG"));
    EXPECT_EQ(var->fileChildren().at(1)->fileType(), QStringLiteral("JPG"));
    // The dotted one sorts first among equal labels: the order is total.
    EXPECT_EQ(var->children().at(0), hidden);
}

TEST_F(SystemTreeTest, OnlyANewHoldingFolderReloadsTheOutline)
{
    // refreshOutlineView fires when a folder first gets a row: /var/a makes var one (1), /var/b
    // reuses var (still 1), /var/log/c makes log one (2).
    QSignalSpy reloads(&tree, &PRPathTreeController::refreshOutlineView);
    tree.addTreeNode(*carrier(QStringLiteral("/var/a")));
    EXPECT_EQ(reloads.count(), 1);
    tree.addTreeNode(*carrier(QStringLiteral("/var/b")));
    EXPECT_EQ(reloads.count(), 1);
    tree.addTreeNode(*carrier(QStringLiteral("/var/log/c")));
    EXPECT_EQ(reloads.count(), 2);

    // A whole batch reloads once, however many folders it makes.
    const PRPathFilingResult result = tree.fileEntries(
        systemBatch({QStringLiteral("/x/1"), QStringLiteral("/y/2"), QStringLiteral("/z/q/3")}));
    EXPECT_TRUE(result.reloaded);
    EXPECT_EQ(reloads.count(), 3);
    // A batch into the existing holding folder x makes no new one, so nothing reloads and reloaded
    // is false.
    EXPECT_FALSE(tree.fileEntries(systemBatch({QStringLiteral("/x/4")})).reloaded);
    EXPECT_EQ(reloads.count(), 3);
}

TEST_F(SystemTreeTest, LevelsAreSortedByCollationThenCase)
{
    const QStringList names{QStringLiteral("b"),  QStringLiteral("B"), QStringLiteral("a"), QStringLiteral("A"),
                            QStringLiteral("ä"),  QStringLiteral("10"), QStringLiteral("9"), QStringLiteral("Zed"),
                            QStringLiteral("zed"), QStringLiteral("apple")};
    QStringList paths;
    for (const QString &name : names)
        paths << QStringLiteral("/") + name + QStringLiteral("/f");
    tree.fileEntries(systemBatch(paths));
    // Lower case precedes upper case among names equal under collation ("a" before "A", "zed"
    // before "Zed"). "ä" falls between "A" and "apple". "10" precedes "9", so digits compare as
    // text, not as numbers.
    EXPECT_EQ(folderNames(tree.systemRoot()->children()),
              (QStringList{QStringLiteral("10"), QStringLiteral("9"), QStringLiteral("a"), QStringLiteral("A"),
                           QStringLiteral("ä"), QStringLiteral("apple"), QStringLiteral("b"), QStringLiteral("B"),
                           QStringLiteral("zed"), QStringLiteral("Zed")}));
}

TEST_F(SystemTreeTest, AnyArrivalOrderGivesTheSameTree)
{
    QStringList paths;
    // 300 rounds give 600 file entries; i % 7, i % 13 and i % 5 make many entries share folders,
    // so later entries mostly land in folders that already exist.
    for (int i = 0; i < 300; ++i) {
        paths << QStringLiteral("/d%1/e%2/f%3.txt").arg(i % 7).arg(i % 13).arg(i)
              << QStringLiteral("/d%1/g%2.dat").arg(i % 5).arg(i);
    }
    // The system walker hands a folder's entries before the folder itself.
    paths << QStringLiteral("/d1") << QStringLiteral("/d1/e1");
    tree.fileEntries(systemBatch(paths));
    // The reference is one batch in the original order; each shuffled run below must render to
    // exactly this text.
    const QString expected = dump(tree.systemRoot());

    for (quint32 seed : {1u, 2u, 3u}) {
        QRandomGenerator random(seed);
        QStringList shuffled = paths;
        // QRandomGenerator works as a standard random bit generator, so std::shuffle accepts it,
        // and the fixed seed makes each run repeatable.
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        PRSystemLibTreeController other;
        other.setSortLocale(testLocale());
        // In small batches, as a walker hands them over.
        for (qsizetype at = 0; at < shuffled.size(); at += 37)
            other.fileEntries(systemBatch(shuffled.mid(at, 37)));
        EXPECT_EQ(dump(other.systemRoot()), expected) << "seed " << seed;
        // The helper also checks the model's structure, beyond the rendered text.
        expectConsistent(other);
    }
}

TEST_F(SystemTreeTest, TheSameEntryTwiceIsOneRow)
{
    PRPathFilingResult first = tree.fileEntries(
        systemBatch({QStringLiteral("/var/a.txt"), QStringLiteral("/var/a.txt"), QStringLiteral("/var/b.txt")}));
    // All three are filed: the first a.txt adds a row, the second updates that row instead of
    // adding one, and b.txt adds a second row.
    EXPECT_EQ(first.filed, 3);
    EXPECT_EQ(first.rowsAdded, 2);
    EXPECT_EQ(first.rowsUpdated, 1);

    PRPathBatchBuilder again(PRPathTreeMember::System);
    // The third argument is the size; refiling the same path replaces the stored size on the
    // existing row.
    again.add(QStringLiteral("/var/a.txt"), true, QStringLiteral("42"));
    const PRPathFilingResult second = tree.fileEntries(again.take());
    EXPECT_EQ(second.rowsAdded, 0);
    EXPECT_EQ(second.rowsUpdated, 1);
    const PRPathDirNode *var = at(QStringLiteral("/var"));
    EXPECT_EQ(rowNames(var), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
    EXPECT_EQ(var->fileChildNamed(QStringLiteral("a.txt"))->fileSize(), QStringLiteral("42"));
    // Refiling made no second var folder.
    EXPECT_EQ(tree.systemRoot()->children().size(), 1);
}

TEST_F(SystemTreeTest, AFolderEntryIsARowOfItsParentAndAFolderOfTheOutlineEvenEmpty)
{
    // The false argument files the path as a folder, not a file.
    tree.fileEntries(systemBatch({QStringLiteral("/var/empty.d")}, false));
    const PRPathDirNode *var = at(QStringLiteral("/var"));
    ASSERT_NE(var, nullptr);
    ASSERT_EQ(var->fileChildren().size(), 1);
    EXPECT_FALSE(var->fileChildren().at(0)->isFile());
    // A folder row is typed by its extension too: "empty.d" gives "d".
    EXPECT_EQ(var->fileChildren().at(0)->fileType(), QStringLiteral("d"));
    // Nothing is in it, yet it is in the outline, where files are added.
    const PRPathDirNode *empty = at(QStringLiteral("/var/empty.d"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(folderNames(var->children()), QStringList{QStringLiteral("empty.d")});
    EXPECT_TRUE(empty->children().isEmpty() && empty->fileChildren().isEmpty());
    // Its contents arriving later (a walk handing a folder first) file into it.
    tree.fileEntries(systemBatch({QStringLiteral("/var/empty.d/late.txt")}));
    // The later file lands in the same folder object, with no duplicate folder.
    EXPECT_EQ(at(QStringLiteral("/var/empty.d")), empty);
    EXPECT_EQ(rowNames(empty), QStringList{QStringLiteral("late.txt")});
    EXPECT_EQ(var->children().size(), 1);
}

TEST_F(SystemTreeTest, HostilePathsFileNothingOutsideTheirNames)
{
    PRPathBatchBuilder builder(PRPathTreeMember::System);
    // Seven paths to refuse: "." and ".." parts, an empty part from a doubled or trailing slash, a
    // path without a leading slash, and an empty path.
    for (const char *path : {"/a/../b", "/../../etc/passwd", "/a/./b", "//a", "/a/", "relative/x", ""})
        builder.add(QString::fromUtf8(path), true);
    const PRPathFilingResult refused = tree.fileEntries(builder.take());
    EXPECT_EQ(refused.filed, 0);
    EXPECT_EQ(refused.refused, 7);
    EXPECT_TRUE(tree.rootNodes().isEmpty());

    // An entry made by hand, past the builder, is checked again.
    PRPathEntryBatch byHand;
    byHand.member = PRPathTreeMember::System;
    PRPathEntry sneaky;
    sneaky.filePath = QStringLiteral("/ok");
    // The names list is checked on its own: a ".." name, a name with a slash, an empty list, and
    // valid names that do not match "/ok" are each refused, four in all.
    sneaky.names = QStringList{QStringLiteral(".."), QStringLiteral("x")};
    byHand.entries << sneaky;
    sneaky.names = QStringList{QStringLiteral("a/b")};
    byHand.entries << sneaky;
    sneaky.names = QStringList{};
    byHand.entries << sneaky;
    // Names that are fine but are not the path's own.
    sneaky.names = QStringList{QStringLiteral("etc"), QStringLiteral("passwd")};
    byHand.entries << sneaky;
    EXPECT_EQ(tree.fileEntries(byHand).refused, 4);
    EXPECT_TRUE(tree.rootNodes().isEmpty());

    // Control characters are names like any other, shown as plain text.
    tree.fileEntries(systemBatch({QStringLiteral("/bad\nname\u202E/<b>x</b>\x01")}));
    const PRPathDirNode *bad = at(QStringLiteral("/bad\nname\u202E"));
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(bad->fileDirName(), QStringLiteral("bad\nname\u202E"));
    const QModelIndex shown = tree.indexOfNode(bad);
    // In the shown text, the newline and U+202E become U+FFFD, while deviceName and the path keep
    // them.
    EXPECT_EQ(shown.data().toString(), QStringLiteral("bad\uFFFDname\uFFFD"));
    // shownName drops the leading dot and replaces \x01 with U+FFFD, but keeps "<b>" as literal
    // text.
    EXPECT_EQ(PRPathTreeController::shownName(QStringLiteral(".<b>x</b>\x01")), QStringLiteral("<b>x</b>\uFFFD"));

    // The deepest accepted path is filed whole; one more level is refused.
    QString deep;
    // The path has kMaxDepth parts: kMaxDepth - 1 folders and a final row, so filing it needs
    // every folder level the builder accepts.
    for (int i = 0; i < PRPathBatchBuilder::kMaxDepth; ++i)
        deep += QStringLiteral("/l%1").arg(i);
    EXPECT_EQ(tree.fileEntries(systemBatch({deep})).filed, 1);
    EXPECT_EQ(tree.fileEntries(systemBatch({deep + QStringLiteral("/more")})).filed, 0);
    const PRPathDirNode *folder = tree.systemRoot();
    int depth = 0;
    // Walks down the l0, l1, ... chain from the root while the next folder exists, counting the
    // levels.
    while (folder->childNamed(QStringLiteral("l%1").arg(depth))) {
        folder = folder->childNamed(QStringLiteral("l%1").arg(depth));
        ++depth;
    }
    EXPECT_EQ(depth, PRPathBatchBuilder::kMaxDepth - 1);
    // The deepest part became a row of the deepest folder, not another folder.
    EXPECT_EQ(rowNames(folder), QStringList{QStringLiteral("l%1").arg(PRPathBatchBuilder::kMaxDepth - 1)});

    // A very long name is one name.
    const QString longName(PRPathBatchBuilder::kMaxNameLength, u'x');
    EXPECT_EQ(tree.fileEntries(systemBatch({QStringLiteral("/long/") + longName})).filed, 1);
    EXPECT_EQ(rowNames(at(QStringLiteral("/long"))), QStringList{longName});
    expectConsistent(tree);
}

TEST_F(SystemTreeTest, ABatchInsertsRowsAndNeverResets)
{
    // Warning mode reports model faults as messages, which ModelTestMessages gathers and the test
    // checks at its end, rather than aborting.
    QAbstractItemModelTester tester(&tree, QAbstractItemModelTester::FailureReportingMode::Warning);
    ModelTestMessages messages;
    QSignalSpy resets(&tree, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy layouts(&tree, &QAbstractItemModel::layoutAboutToBeChanged);
    QSignalSpy inserted(&tree, &QAbstractItemModel::rowsInserted);

    // c, m and x are filed first, so the second batch must insert around rows that views already
    // have.
    tree.fileEntries(systemBatch({QStringLiteral("/m/1"), QStringLiteral("/c/1"), QStringLiteral("/x/1")}));
    const int afterFirst = int(inserted.count());
    EXPECT_GE(afterFirst, 1);

    // New neighbours between and around the old ones: one insertion per run.
    inserted.clear();
    tree.fileEntries(systemBatch({QStringLiteral("/a/1"), QStringLiteral("/b/1"), QStringLiteral("/d/1"),
                                  QStringLiteral("/e/1"), QStringLiteral("/y/1"), QStringLiteral("/z/1"),
                                  QStringLiteral("/m/n/1"), QStringLiteral("/m/o/p/q/1")}));
    const QModelIndex root = tree.indexOfNode(tree.systemRoot());
    QList<std::pair<int, int>> rootRuns;
    int underM = 0;
    // Each rowsInserted record carries the parent index, the first row and the last row.
    for (const QList<QVariant> &signal : std::as_const(inserted)) {
        const QModelIndex parent = signal.at(0).value<QModelIndex>();
        if (parent == root)
            rootRuns << std::pair{signal.at(1).toInt(), signal.at(2).toInt()};
        else if (tree.dirNodeAt(parent) && tree.dirNodeAt(parent)->deviceName() == QStringLiteral("m"))
            ++underM;
    }
    // Final root order is a b c d e m x y z, so a and b go in at rows 0–1, d and e at 3–4, and y
    // and z at 7–8: three runs, not six single inserts.
    EXPECT_EQ(rootRuns, (QList<std::pair<int, int>>{{0, 1}, {3, 4}, {7, 8}}));
    // n and o arrive under the shown folder m in one run; p and q come
    // inside o.
    EXPECT_EQ(underM, 1);
    // Four in all, three runs at the root and one under m, so p and q add no signal of their own
    // inside the new folder o.
    EXPECT_EQ(inserted.count(), 4);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(layouts.count(), 0);
    EXPECT_EQ(shownNames(tree, root),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                           QStringLiteral("e"), QStringLiteral("m"), QStringLiteral("x"), QStringLiteral("y"),
                           QStringLiteral("z")}));
    // The count is 14: the root, nine first-level folders, and n, o, p, q.
    EXPECT_EQ(expectConsistent(tree), 1 + 9 + 4);
    EXPECT_TRUE(messages.messages().isEmpty()) << qPrintable(messages.messages().join(u'\n'));
}

TEST_F(SystemTreeTest, StaysConsistentUnderTheModelTesterWhileGrowing)
{
    QAbstractItemModelTester tester(&tree, QAbstractItemModelTester::FailureReportingMode::Warning);
    ModelTestMessages messages;
    // Fixed seed for a repeatable run: 20 batches of 60 paths, each 1 to 5 folders deep with names
    // n0 to n5, so batches often extend folders that earlier batches made.
    QRandomGenerator random(7);
    for (int batch = 0; batch < 20; ++batch) {
        QStringList paths;
        for (int i = 0; i < 60; ++i) {
            QString path;
            const int depth = 1 + int(random.bounded(5));
            for (int d = 0; d < depth; ++d)
                path += QStringLiteral("/n%1").arg(random.bounded(6));
            paths << path + QStringLiteral("/f%1").arg(i);
        }
        tree.fileEntries(systemBatch(paths));
        expectConsistent(tree);
    }
    // Shows only the first five messages so a failure stays readable.
    EXPECT_TRUE(messages.messages().isEmpty()) << qPrintable(messages.messages().mid(0, 5).join(u'\n'));
}

TEST_F(SystemTreeTest, FoldersAndRowsCanBeMadeByPath)
{
    // Creates every missing folder along the path and returns the deepest, still without rows.
    PRPhoneSystemDirNode *folder = tree.addPathToTreeFolder(QStringLiteral("/private/var/mobile"));
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->filePath(), QStringLiteral("/private/var/mobile"));
    EXPECT_TRUE(folder->fileChildren().isEmpty());
    // The same path returns the same folder, not a new one.
    EXPECT_EQ(tree.addPathToTreeFolder(QStringLiteral("/private/var/mobile")), folder);
    EXPECT_EQ(tree.addPathToTreeFolder(QStringLiteral("/private/../etc")), nullptr);
    EXPECT_EQ(tree.addPathToTreeFolder(QStringLiteral("/")), tree.systemRoot());

    // addFileNode takes the row's filePath from this stored full path and its name from the
    // argument.
    tree.setNodeFullPath(QStringLiteral("/private/var/mobile/notes.db"));
    PRPhoneSystemFileNode *row = tree.addFileNode(folder, QStringLiteral("notes.db"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->filePath(), QStringLiteral("/private/var/mobile/notes.db"));
    EXPECT_EQ(row->fileType(), QStringLiteral("db"));
    // The same name in the same folder returns the existing row.
    EXPECT_EQ(tree.addFileNode(folder, QStringLiteral("notes.db")), row);
    EXPECT_EQ(tree.addFileNode(folder, QStringLiteral("..")), nullptr);
    EXPECT_EQ(tree.addFileNode(folder, QStringLiteral("a/b")), nullptr);

    // A folder of another tree is not this tree's to change.
    PRSystemLibTreeController other;
    PRPhoneSystemDirNode *foreign = other.addPathToTreeFolder(QStringLiteral("/x"));
    // A folder from another controller is refused, and this model has no index for it.
    EXPECT_EQ(tree.addFileNode(foreign, QStringLiteral("y")), nullptr);
    EXPECT_FALSE(tree.indexOfNode(foreign).isValid());
    PRPhoneSystemDirNode loose;
    // A folder that belongs to no tree is refused too.
    EXPECT_EQ(tree.addFileNode(&loose, QStringLiteral("y")), nullptr);
    expectConsistent(tree);
}

TEST_F(SystemTreeTest, TheLookupListFindsAHoldingFolderByItsPath)
{
    tree.fileEntries(systemBatch({QStringLiteral("/var/mobile/a.txt")}));
    // Finds the folder holding rows whose path is the given path's parent; /var holds no rows, so
    // the second lookup gives nullptr.
    EXPECT_EQ(tree.IsThisDirOrFileFatherHasCreate(QStringLiteral("/var/mobile/b.txt")),
              at(QStringLiteral("/var/mobile")));
    EXPECT_EQ(tree.IsThisDirOrFileFatherHasCreate(QStringLiteral("/var/b.txt")), nullptr);
    // initData empties the lookup list, so the same lookup now fails, while the folders stay.
    tree.initData();
    EXPECT_TRUE(tree.fileDirArray().isEmpty());
    EXPECT_EQ(tree.IsThisDirOrFileFatherHasCreate(QStringLiteral("/var/mobile/b.txt")), nullptr);
    // The tree itself stays.
    EXPECT_NE(at(QStringLiteral("/var/mobile")), nullptr);
}

TEST_F(SystemTreeTest, SplittersFollowTheWalk)
{
    const QChar slash(u'/');
    // A null input gives a null result.
    EXPECT_TRUE(PRPathTreeController::SubstringToCh(QString(), slash).isNull());
    // SubstringToCh returns the text before the first slash.
    EXPECT_EQ(PRPathTreeController::SubstringToCh(QStringLiteral("System/var/a"), slash), QStringLiteral("System"));
    const QString leading = PRPathTreeController::SubstringToCh(QStringLiteral("/var"), slash);
    // A leading slash gives an empty, non-null string, so a caller can tell "/var" from "name",
    // which has no slash and gives null.
    EXPECT_TRUE(leading.isEmpty());
    EXPECT_FALSE(leading.isNull());
    EXPECT_TRUE(PRPathTreeController::SubstringToCh(QStringLiteral("name"), slash).isNull());

    // SubstringFromCh returns the text after the first slash. Nothing after it, or no slash at
    // all, gives null.
    EXPECT_EQ(PRPathTreeController::SubstringFromCh(QStringLiteral("System/var/a"), slash), QStringLiteral("var/a"));
    EXPECT_TRUE(PRPathTreeController::SubstringFromCh(QStringLiteral("System/"), slash).isNull());
    EXPECT_TRUE(PRPathTreeController::SubstringFromCh(QStringLiteral("System"), slash).isNull());
    EXPECT_TRUE(PRPathTreeController::SubstringFromCh(QString(), slash).isNull());
}

TEST_F(SystemTreeTest, ClearingResetsTheModelAndStartsEmpty)
{
    tree.fileEntries(systemBatch({QStringLiteral("/a/b")}));
    QSignalSpy resets(&tree, &QAbstractItemModel::modelReset);
    // Clearing outside a batch succeeds and emits exactly one modelReset.
    EXPECT_TRUE(tree.clearTree());
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(tree.rowCount(), 0);
    // The root itself is gone, not just emptied; the next filing creates it again.
    EXPECT_EQ(tree.systemRoot(), nullptr);
    EXPECT_TRUE(tree.fileDirArray().isEmpty());
    tree.fileEntries(systemBatch({QStringLiteral("/a/b")}));
    EXPECT_EQ(tree.rowCount(), 1);
    expectConsistent(tree);
}

TEST_F(SystemTreeTest, RefusesBatchesOfAnotherTree)
{
    const PRPathFilingResult result =
        tree.fileEntries(appBatch(QStringLiteral("com.example.a"), QStringLiteral("A"), {QStringLiteral("/x")}));
    EXPECT_EQ(result.filed, 0);
    EXPECT_EQ(result.refused, 1);
    EXPECT_TRUE(tree.rootNodes().isEmpty());
}

TEST_F(SystemTreeTest, AViewThatReactsDuringABatchCannotPullTheTreeAway)
{
    QAbstractItemModelTester tester(&tree, QAbstractItemModelTester::FailureReportingMode::Warning);
    ModelTestMessages messages;
    tree.fileEntries(systemBatch({QStringLiteral("/var/a")}));

    QList<bool> clears;
    int nested = 0;
    // During a batch, clearTree returns false from any slot connected to the model's signals, and
    // the tree stays.
    const auto connection = QObject::connect(&tree, &QAbstractItemModel::rowsInserted, &tree, [&] {
        clears << tree.clearTree();
        // A view that files more from the signal gets a batch of its own.
        if (nested++ == 0)
            tree.fileEntries(systemBatch({QStringLiteral("/var/nested/x"), QStringLiteral("/other/y")}));
    });
    const auto rowsConnection = QObject::connect(&tree, &PRPathTreeController::fileRowsAppended, &tree,
                                        [&] { clears << tree.clearTree(); });
    tree.fileEntries(systemBatch({QStringLiteral("/var/b/c"), QStringLiteral("/var/d")}));
    QObject::disconnect(connection);
    QObject::disconnect(rowsConnection);

    ASSERT_FALSE(clears.isEmpty());
    EXPECT_FALSE(clears.contains(true));
    EXPECT_NE(at(QStringLiteral("/var/nested")), nullptr);
    EXPECT_NE(at(QStringLiteral("/other")), nullptr);
    // var holds rows a and d only; b became a folder, and the nested batch added the folder
    // nested, not a row.
    EXPECT_EQ(rowNames(at(QStringLiteral("/var"))), (QStringList{QStringLiteral("a"), QStringLiteral("d")}));
    expectConsistent(tree);
    EXPECT_TRUE(messages.messages().isEmpty()) << qPrintable(messages.messages().join(u'\n'));
    // Outside a batch, clearing works.
    EXPECT_TRUE(tree.clearTree());
}
