/*
 * Keeps, as a Qt item model, one tree of folders per accepted member, each folder also holding
 * file rows, and files checked path entries into it. fileEntries checks each entry, finds or makes
 * its root, walks or creates the folders down to the entry's parent and files or updates a row
 * there. While a batch is open, changes to levels a view already shows wait in BatchState and in
 * the nodes' pending lists; the outermost endBatch tells the views, inserting folders through the
 * model's row signals and file rows through separate signals. Only folders are model rows, and
 * clearing, taking or removing is refused while a batch is open or views are being told.
 */
#include "pathtree/prpathtreecontroller.h"

#include "platform/plaintext.h"

#include <QSet>

#include <QFile>
#include <QPixmap>
#include <QThread>

#include <algorithm>
#include <utility>

// What one batch collects until its end, when the views hear of it.
struct PRPathTreeController::BatchState
{
    // New roots, not shown yet.
    QList<PRPathDirNode *> pendingRoots;
    // Shown folders with new subfolders waiting in m_pendingChildren.
    QList<PRPathDirNode *> parentsWithNewFolders;
    // Shown folders with new rows waiting in m_pendingFiles.
    QList<PRPathDirNode *> foldersWithNewRows;
    // Shown folders whose shown rows took new values: first and last row.
    QList<PRPathDirNode *> foldersWithChangedRows;
    // Keyed by folder and widened with min and max in fileRow: rows 4, then 2, then 7 give (2, 7),
    // so one fileRowsChanged spans rows 2 to 7 whether or not those between changed.
    QHash<PRPathDirNode *, std::pair<int, int>> changedRows;
    // A folder was made to hold an entry: the page refreshes its outline.
    bool madeHolder = false;
};

// The collator starts with the default locale and orders every level through lessThan; the member
// list fixes which trees accept entries.
PRPathTreeController::PRPathTreeController(QList<PRPathTreeMember> members, QObject *parent)
    : QAbstractItemModel(parent)
    , m_members(std::move(members))
    , m_collator(QLocale())
{
}

// Defined here, where BatchState is complete, which the unique_ptr holding it needs in order to
// delete it.
PRPathTreeController::~PRPathTreeController() = default;

bool PRPathTreeController::accepts(PRPathTreeMember member) const
{
    // A linear search of the member list given at construction.
    return m_members.contains(member);
}

// ---------------------------------------------------------------- filing

void PRPathTreeController::beginBatch()
{
    // Models belong to the GUI thread; workers build PRPathEntryBatch.
    Q_ASSERT(QThread::currentThread() == thread());
    // Only the outermost call makes a state; nested calls, such as addRoot or makeRow inside
    // fileEntries, add to the same one.
    if (m_batchDepth++ == 0)
        m_batch = std::make_unique<BatchState>();
}

bool PRPathTreeController::endBatch()
{
    // An end with no open batch does nothing; an inner end only lowers the depth, so views are
    // told once, at the outermost end.
    if (m_batchDepth == 0 || --m_batchDepth > 0)
        return false;
    // Taken out first: a view that files more from one of the signals below
    // opens a batch of its own instead of changing this one under the loop.
    const std::unique_ptr<BatchState> state = std::move(m_batch);
    // While this count is above zero, clearTree, takeTree and the row removals refuse, since the
    // nodes named in the state are in use.
    ++m_telling;

    m_refreshing = true;
    // Roots go first; showing a folder also marks everything made below it while hidden as shown.
    if (!state->pendingRoots.isEmpty())
        showPendingFolders(nullptr, state->pendingRoots);
    for (PRPathDirNode *parent : std::as_const(state->parentsWithNewFolders)) {
        QList<PRPathDirNode *> pending;
        // Swapping empties the pending list and the flag is cleared, so a folder created by a
        // view's handler is queued afresh instead of being lost.
        pending.swap(parent->m_pendingChildren);
        parent->m_queuedForChildren = false;
        showPendingFolders(parent, std::move(pending));
    }
    m_refreshing = false;

    // Rows are announced after the folders, so any view handling them already sees each new folder
    // in its level.
    for (PRPathDirNode *folder : std::as_const(state->foldersWithNewRows))
        showPendingRows(folder);
    for (PRPathDirNode *folder : std::as_const(state->foldersWithChangedRows)) {
        // Every folder in this list was entered in changedRows when it was appended, so the value
        // is always a real range.
        const auto range = state->changedRows.value(folder);
        Q_EMIT fileRowsChanged(folder, range.first, range.second);
    }
    --m_telling;
    // A reload is the last signal, after the fine-grained ones; its true result becomes
    // result.reloaded.
    if (state->madeHolder) {
        reloadOutLineData();
        return true;
    }
    return false;
}

PRPathFilingResult PRPathTreeController::fileEntries(const PRPathEntryBatch &batch)
{
    PRPathFilingResult result;
    // Entries the builder refused already count; this call only adds to them.
    result.refused = batch.refused;
    // A member this tree does not accept refuses every entry and opens no batch.
    if (!accepts(batch.member)) {
        result.refused += int(batch.entries.size());
        return result;
    }
    // Counters are read before and after, so the result also counts work done by nested calls,
    // such as a root made by addRoot.
    const qint64 rowsAdded = m_rowsAdded;
    const qint64 rowsUpdated = m_rowsUpdated;
    const qint64 foldersCreated = m_foldersCreated;

    beginBatch();
    for (const PRPathEntry &entry : batch.entries) {
        // The builder checked the names; an entry made by hand is checked
        // here, so no path reaches the tree unchecked, and its names must be
        // its path's.
        if (!namesAcceptable(entry.names) || !namesSpellPath(entry.names, entry.filePath)) {
            ++result.refused;
            continue;
        }
        // Records the entry's path in m_nodeFullPath before its root is looked up.
        takeCurrentEntry(batch.member, entry);
        // Cleared so the test below can tell whether rootForEntry made a new root through addRoot,
        // which sets it.
        m_madeRoot = nullptr;
        PRPathDirNode *root = rootForEntry(batch.member, entry);
        if (!root) {
            ++result.refused;
            continue;
        }
        // For an entry directly under its root, the holder is new only if the root is; otherwise
        // walk overwrites this flag.
        bool madeHolder = root == m_madeRoot;
        // All names but the last are folders: [DCIM, 100APPLE, IMG.JPG] gives 2, and IMG.JPG
        // becomes a row of 100APPLE.
        const qsizetype folderCount = entry.names.size() - 1;
        PRPathDirNode *holder = root;
        if (folderCount > 0)
            holder = walk(root, entry.names, folderCount, batch.member, entry, &madeHolder);
        // A newly made holder starts as a leaf, is kept in the lookup list used by
        // IsThisDirOrFileFatherHasCreate, and makes the batch end in an outline reload.
        if (madeHolder) {
            holder->m_isLeaf = true;
            SaveDirArray(holder);
            m_batch->madeHolder = true;
        }
        // Directory entries are filed as rows too; they get a folder only by the test below.
        fileRow(holder, entry.names.constLast(), batch.member, entry);
        if (!entry.isFile && outlinesEveryFolder(batch.member) && !holder->childNamed(entry.names.constLast()))
            createFolder(holder, entry.names.constLast(), entry.filePath, batch.member, entry);
        // Counts the entry whether its row was new or updated.
        ++result.filed;
    }
    // Inside an outer batch this is false and any reload waits for the outer end.
    result.reloaded = endBatch();

    result.rowsAdded = int(m_rowsAdded - rowsAdded);
    result.rowsUpdated = int(m_rowsUpdated - rowsUpdated);
    result.foldersCreated = int(m_foldersCreated - foldersCreated);
    return result;
}

bool PRPathTreeController::fileOne(PRPathTreeMember member, PRPathEntry entry)
{
    // The builder checks the entry as a batch would; a refused entry returns false with nothing
    // filed.
    PRPathBatchBuilder builder(member);
    m_nodeFullPath = entry.filePath;
    if (builder.add(std::move(entry)) != PRPathCheck::Ok)
        return false;
    // True only if the one entry passed the controller's own checks too.
    return fileEntries(builder.take()).filed == 1;
}

bool PRPathTreeController::namesAcceptable(const QStringList &names)
{
    // Neither an empty list nor one deeper than the builder's limit may reach the tree.
    if (names.isEmpty() || names.size() > PRPathBatchBuilder::kMaxDepth)
        return false;
    return std::all_of(names.cbegin(), names.cend(),
                       [](const QString &name) { return PRPathBatchBuilder::checkName(name) == PRPathCheck::Ok; });
}

// Each name must follow exactly one '/' and the path must end with the last name: [DCIM, a.jpg]
// with "/DCIM/a.jpg" moves at to 1, 5, 6 and 11, the size; "/DCIM/" with [DCIM] stops at 5 of 6
// and fails.
bool PRPathTreeController::namesSpellPath(const QStringList &names, const QString &devicePath)
{
    qsizetype at = 0;
    for (const QString &name : names) {
        if (at >= devicePath.size() || devicePath.at(at) != QLatin1Char('/'))
            return false;
        ++at;
        if (QStringView(devicePath).mid(at, name.size()) != name)
            return false;
        at += name.size();
    }
    return at == devicePath.size();
}

void PRPathTreeController::takeCurrentEntry(PRPathTreeMember, const PRPathEntry &entry)
{
    m_nodeFullPath = entry.filePath;
}

// Does nothing here: fileRow has already set the row's path, kind and size when it calls this.
void PRPathTreeController::updateFile(PRPathFileNode &, const PRPathEntry &) const
{
}

// False here, so directory entries are filed as rows only.
bool PRPathTreeController::outlinesEveryFolder(PRPathTreeMember) const
{
    return false;
}

PRPathDirNode *PRPathTreeController::walk(PRPathDirNode *folder, const QStringList &names, qsizetype folderCount,
                                          PRPathTreeMember member, const PRPathEntry &entry, bool *madeLast)
{
    *madeLast = false;
    // The end of the i-th name in the entry's path (the names spell it).
    qsizetype end = 0;
    // Only the holder and the folders above it are walked; the last name is left to fileRow.
    for (qsizetype i = 0; i < folderCount; ++i) {
        // The prefix of the path that ends with this name: "/DCIM" gives 5, then "/DCIM/100APPLE"
        // gives 14.
        end += 1 + names.at(i).size();
        // An entry passes through this folder to a deeper one: it no longer
        // only holds entries directly.
        folder->m_isLeaf = false;
        PRPathDirNode *child = folder->childNamed(names.at(i));
        *madeLast = child == nullptr;
        if (!child)
            child = createFolder(folder, names.at(i), entry.filePath.left(end), member, entry);
        folder = child;
    }
    return folder;
}

PRPathDirNode *PRPathTreeController::createFolder(PRPathDirNode *parent, const QString &deviceName,
                                                  const QString &devicePath, PRPathTreeMember member,
                                                  const PRPathEntry &entry)
{
    // The node is owned by the parent's m_ownedChildren; m_children and the pending lists hold
    // only pointers in shown order.
    std::unique_ptr<PRPathDirNode> node = makeFolder(member, entry);
    PRPathDirNode *folder = node.get();
    folder->m_parent = parent;
    folder->m_deviceName = deviceName;
    // The shown name loses its leading dots; lookups go by the device name.
    folder->m_fileDirName = stripDots(deviceName);
    folder->m_filePath = devicePath;
    parent->m_ownedChildren.push_back(std::move(node));
    // The link may already hold a row of the same name; the folder is added beside it, not in its
    // place.
    parent->m_byName[deviceName].folder = folder;
    ++m_foldersCreated;

    // A shown parent needs an open batch: the new folder waits and is not in m_children until
    // endBatch.
    if (parent->m_shown) {
        // Shown at the end of the batch, together with its neighbours.
        Q_ASSERT(m_batch);
        parent->m_pendingChildren.append(folder);
        if (!parent->m_queuedForChildren) {
            parent->m_queuedForChildren = true;
            m_batch->parentsWithNewFolders.append(parent);
        }
    } else {
        // No view sees this level yet: the folder goes straight to its place.
        parent->m_children.insert(insertPosition(parent->m_children, *folder), folder);
        parent->m_rowsStale = true;
    }
    return folder;
}

PRPathFileNode *PRPathTreeController::fileRow(PRPathDirNode *folder, const QString &deviceName,
                                              PRPathTreeMember member, const PRPathEntry &entry)
{
    // Creates an empty link when the name is new.
    PRPathDirNode::Link &link = folder->m_byName[deviceName];
    if (PRPathFileNode *row = link.row) {
        // The same name again (a listing filed twice, an entry sent again):
        // the row takes the new values instead of being doubled.
        row->m_filePath = entry.filePath;
        row->m_isFile = entry.isFile;
        row->m_fileSize = entry.fileSize;
        updateFile(*row, entry);
        ++m_rowsUpdated;
        // Only a row already numbered in a shown folder is reported; a row still waiting is
        // announced by its append.
        if (folder->m_shown && row->m_row >= 0 && m_batch) {
            auto it = m_batch->changedRows.find(folder);
            if (it == m_batch->changedRows.end()) {
                m_batch->changedRows.insert(folder, {row->m_row, row->m_row});
                m_batch->foldersWithChangedRows.append(folder);
            } else {
                it->first = std::min(it->first, row->m_row);
                it->second = std::max(it->second, row->m_row);
            }
        }
        return row;
    }

    std::unique_ptr<PRPathFileNode> node = makeFile(member, entry);
    PRPathFileNode *row = node.get();
    row->m_parent = folder;
    row->m_deviceName = deviceName;
    row->m_fileName = stripDots(deviceName);
    row->m_filePath = entry.filePath;
    row->m_isFile = entry.isFile;
    row->m_fileSize = entry.fileSize;
    // The type comes from the shown name, after its leading dots are gone.
    row->m_fileType = typeOfName(row->m_fileName);
    folder->m_ownedFiles.push_back(std::move(node));
    link.row = row;
    ++m_rowsAdded;

    // Waits for the batch end only when the folder is shown and a batch is open; otherwise it is
    // numbered and placed at once, unannounced.
    if (folder->m_shown && m_batch) {
        folder->m_pendingFiles.append(row);
        if (!folder->m_queuedForFiles) {
            folder->m_queuedForFiles = true;
            m_batch->foldersWithNewRows.append(folder);
        }
    } else {
        row->m_row = int(folder->m_fileChildren.size());
        folder->m_fileChildren.append(row);
    }
    return row;
}

PRPathDirNode *PRPathTreeController::makeFolders(PRPathDirNode *root, PRPathTreeMember member,
                                                 const QString &devicePath, const PRPathEntry &carrier)
{
    // Only a root this tree owns may be walked from.
    if (!root || !ownsFolder(root) || root->m_parent)
        return nullptr;
    // The root itself stands for "/".
    if (devicePath == QStringLiteral("/"))
        return root;
    QStringList names;
    if (PRPathBatchBuilder::splitDevicePath(devicePath, &names) != PRPathCheck::Ok)
        return nullptr;
    // The folders record their own paths, cut from the one walked.
    PRPathEntry walked = carrier;
    walked.filePath = devicePath;
    // Its own batch lets views be told of the folders made; inside an outer batch it joins that
    // one. Unlike fileEntries, the last folder is neither marked a leaf nor saved in the lookup
    // list.
    beginBatch();
    bool made = false;
    PRPathDirNode *folder = walk(root, names, names.size(), member, walked, &made);
    endBatch();
    // The folder at the path, whether it was found or made.
    return folder;
}

PRPathFileNode *PRPathTreeController::makeRow(PRPathDirNode *folder, const QString &deviceName,
                                              const PRPathEntry &carrier)
{
    // The name gets the builder's name check, since no path is checked here.
    if (!folder || !ownsFolder(folder) || PRPathBatchBuilder::checkName(deviceName) != PRPathCheck::Ok)
        return nullptr;
    beginBatch();
    // Takes its path, kind and size from the carrier; a name already filed updates the existing
    // row.
    PRPathFileNode *row = fileRow(folder, deviceName, folder->member(), carrier);
    endBatch();
    return row;
}

bool PRPathTreeController::ownsFolder(const PRPathDirNode *folder) const
{
    if (!folder || !accepts(folder->member()))
        return false;
    const PRPathDirNode *top = folder;
    // Climbs to the top, a cost of one step per level on every call.
    while (top->m_parent)
        top = top->m_parent;
    // Nodes of a cleared or taken tree, or of another controller, fail here, since their root is
    // no longer found under its key.
    return m_rootByKey.value(rootKey(top->member(), top->m_deviceName)) == top;
}

// ---------------------------------------------------------------- roots

PRPathDirNode *PRPathTreeController::rootWithKey(PRPathTreeMember member, const QString &key) const
{
    return m_rootByKey.value(rootKey(member, key));
}

PRPathDirNode *PRPathTreeController::addRoot(std::unique_ptr<PRPathDirNode> root, const QString &key,
                                             const QString &name)
{
    PRPathDirNode *folder = root.get();
    folder->m_parent = nullptr;
    // A root is found by its key, shows the given name and has the path "/".
    folder->m_deviceName = key;
    folder->m_fileDirName = name;
    folder->m_filePath = QStringLiteral("/");
    m_ownedRoots.push_back(std::move(root));
    m_rootByKey.insert(rootKey(folder->member(), key), folder);
    // Lets fileEntries see that rootForEntry made this root.
    m_madeRoot = folder;
    ++m_foldersCreated;

    // Roots are always announced through a batch; inside fileEntries this joins the open one.
    beginBatch();
    m_batch->pendingRoots.append(folder);
    endBatch();
    return folder;
}

void PRPathTreeController::rootChanged(PRPathDirNode *root)
{
    const QModelIndex at = indexOfNode(root);
    // A root not yet shown has no index, so nothing is signalled.
    if (at.isValid())
        Q_EMIT dataChanged(at, at, {Qt::DisplayRole, Qt::DecorationRole});
}

// ------------------------------------------------- telling the views

void PRPathTreeController::showPendingFolders(PRPathDirNode *parent, QList<PRPathDirNode *> pending)
{
    if (pending.isEmpty())
        return;
    // Sorted so that each run below lands in one gap of the level.
    std::sort(pending.begin(), pending.end(),
              [this](const PRPathDirNode *a, const PRPathDirNode *b) { return lessThan(*a, *b); });
    QList<PRPathDirNode *> &level = parent ? parent->m_children : m_roots;
    bool &stale = parent ? parent->m_rowsStale : m_rootRowsStale;

    // One insertion per run of new folders that land between the same two
    // old neighbours: the views see the level grow in sorted order.
    qsizetype i = 0;
    while (i < pending.size()) {
        const qsizetype at = insertPosition(level, *pending.at(i));
        qsizetype end = i + 1;
        // A run grows while the next new folder still falls before the old neighbour at the
        // insertion point: level [A, D] with new [B, C, E] gives run [B, C] at row 1, then [E] at
        // row 4, two insertions.
        while (end < pending.size() && (at == level.size() || lessThan(*pending.at(end), *level.at(at))))
            ++end;
        const qsizetype count = end - i;
        const QModelIndex parentIndex = indexOfNode(parent);
        beginInsertRows(parentIndex, int(at), int(at + count - 1));
        // One insertion of empty slots, then filled, instead of one list insertion per folder.
        level.insert(at, count, nullptr);
        for (qsizetype k = 0; k < count; ++k) {
            level[at + k] = pending.at(i + k);
            markShown(pending.at(i + k));
        }
        // Shifted folders keep their old m_row until rowOf renumbers the level on its next
        // question.
        stale = true;
        endInsertRows();
        i = end;
    }
}

void PRPathTreeController::showPendingRows(PRPathDirNode *folder)
{
    // Taken first and the flag cleared, so rows filed by a signal's handler are queued again.
    QList<PRPathFileNode *> rows;
    rows.swap(folder->m_pendingFiles);
    folder->m_queuedForFiles = false;
    if (rows.isEmpty())
        return;
    // Rows are appended in the order they were filed, not sorted; the range is first to first plus
    // count minus one.
    const int first = int(folder->m_fileChildren.size());
    Q_EMIT fileRowsAboutToBeAppended(folder, first, first + int(rows.size()) - 1);
    for (PRPathFileNode *row : std::as_const(rows)) {
        row->m_row = int(folder->m_fileChildren.size());
        folder->m_fileChildren.append(row);
    }
    Q_EMIT fileRowsAppended(folder);
}

void PRPathTreeController::markShown(PRPathDirNode *folder)
{
    // A folder made in this batch comes with everything made below it.
    QList<PRPathDirNode *> stack{folder};
    // Iterative, so a deep hidden subtree needs no recursion; only folders carry the shown flag.
    while (!stack.isEmpty()) {
        PRPathDirNode *next = stack.takeLast();
        next->m_shown = true;
        stack.append(next->m_children);
    }
}

void PRPathTreeController::reloadOutLineData()
{
    // Raised while views reload, so they cannot clear or remove during it.
    m_refreshing = true;
    Q_EMIT refreshOutlineView();
    m_refreshing = false;
}

// ------------------------------------------------------- lookup lists

void PRPathTreeController::initData()
{
    // Clears only the lookup list; nodes and roots stay.
    m_fileDirArray.clear();
}

void PRPathTreeController::SaveDirArray(PRPathDirNode *folder)
{
    if (folder)
        m_fileDirArray.append(folder);
}

PRPathDirNode *PRPathTreeController::IsThisDirOrFileFatherHasCreate(const QString &devicePath) const
{
    // The parent path is everything before the last '/': "/DCIM/a.jpg" gives "/DCIM", while
    // "/a.jpg" gives an empty path that no folder has.
    const qsizetype cut = devicePath.lastIndexOf(QLatin1Char('/'));
    if (cut < 0)
        return nullptr;
    const QString parentPath = devicePath.left(cut);
    // A linear search of saved holders; the first match wins, whatever its tree.
    for (PRPathDirNode *folder : m_fileDirArray) {
        if (folder->m_filePath == parentPath)
            return folder;
    }
    return nullptr;
}

bool PRPathTreeController::clearTree()
{
    // The nodes of an open batch, or of one whose views are being told,
    // are still in use.
    if (m_batchDepth > 0 || m_telling > 0 || m_refreshing)
        return false;
    // A full reset, since every index into the tree becomes invalid; dropping m_ownedRoots
    // destroys all nodes.
    beginResetModel();
    m_roots.clear();
    m_rootByKey.clear();
    m_fileDirArray.clear();
    // Picture icons go with the nodes; named icons depend only on names and are kept.
    m_pictureIcons.clear();
    m_rootRowsStale = false;
    m_ownedRoots.clear();
    endResetModel();
    return true;
}

std::vector<std::unique_ptr<PRPathDirNode>> PRPathTreeController::takeTree()
{
    std::vector<std::unique_ptr<PRPathDirNode>> taken;
    // A refusal returns an empty vector, the same as an empty tree.
    if (m_batchDepth > 0 || m_telling > 0 || m_refreshing)
        return taken;
    beginResetModel();
    m_roots.clear();
    m_rootByKey.clear();
    m_fileDirArray.clear();
    m_pictureIcons.clear();
    m_rootRowsStale = false;
    // The nodes go to the caller; with m_rootByKey cleared they no longer pass ownsFolder here.
    taken.swap(m_ownedRoots);
    endResetModel();
    return taken;
}

void PRPathTreeController::forgetRowName(PRPathDirNode *folder, const PRPathFileNode *row)
{
    // A name may stand for a subfolder and a row at once: the folder stays.
    const auto link = folder->m_byName.find(row->m_deviceName);
    if (link == folder->m_byName.end())
        return;
    // With no folder of the name left, the link is removed, so the name can be filed afresh.
    if (link->second.folder)
        link->second.row = nullptr;
    else
        folder->m_byName.erase(link);
}

bool PRPathTreeController::removeFileRow(PRPathFileNode *row)
{
    if (!row || m_batchDepth > 0 || m_telling > 0 || m_refreshing)
        return false;
    PRPathDirNode *folder = row->m_parent;
    // The row must be at its recorded place in a folder this tree owns; a row still waiting for
    // its batch end is refused.
    if (!folder || !ownsFolder(folder) || row->m_row < 0 || row->m_row >= folder->m_fileChildren.size()
        || folder->m_fileChildren.at(row->m_row) != row)
        return false;
    const int at = row->m_row;
    Q_EMIT fileRowAboutToBeRemoved(folder, at);
    folder->m_fileChildren.removeAt(at);
    // Later rows move up by one and are renumbered at once.
    for (qsizetype i = at; i < folder->m_fileChildren.size(); ++i)
        folder->m_fileChildren.at(i)->m_row = int(i);
    // The name is forgotten before the node is destroyed, since this reads the row's device name.
    forgetRowName(folder, row);
    std::erase_if(folder->m_ownedFiles, [row](const std::unique_ptr<PRPathFileNode> &owned) {
        return owned.get() == row;
    });
    Q_EMIT fileRowRemoved(folder);
    return true;
}

int PRPathTreeController::removeFileRows(const QList<PRPathFileNode *> &rows)
{
    if (m_batchDepth > 0 || m_telling > 0 || m_refreshing)
        return 0;
    // Group by folder, keeping only shown rows of this tree.
    QHash<PRPathDirNode *, QSet<PRPathFileNode *>> byFolder;
    for (PRPathFileNode *row : rows) {
        PRPathDirNode *folder = row ? row->m_parent : nullptr;
        // Rows not at their recorded place, waiting rows among them, are skipped.
        if (!folder || row->m_row < 0 || row->m_row >= folder->m_fileChildren.size()
            || folder->m_fileChildren.at(row->m_row) != row)
            continue;
        byFolder[folder].insert(row);
    }
    int removed = 0;
    for (auto it = byFolder.begin(); it != byFolder.end(); ++it) {
        PRPathDirNode *folder = it.key();
        // A folder of another tree is skipped with all its rows.
        if (!ownsFolder(folder))
            continue;
        const QSet<PRPathFileNode *> &gone = it.value();
        // One replacement pair per folder, not one removal per row; folders are handled in hash
        // order.
        Q_EMIT fileRowsAboutToBeReplaced(folder);
        QList<PRPathFileNode *> kept;
        kept.reserve(folder->m_fileChildren.size() - gone.size());
        for (PRPathFileNode *row : std::as_const(folder->m_fileChildren)) {
            if (!gone.contains(row)) {
                // Kept rows are renumbered in their new order as the list is rebuilt.
                row->m_row = int(kept.size());
                kept.append(row);
                continue;
            }
            forgetRowName(folder, row);
        }
        folder->m_fileChildren = std::move(kept);
        std::erase_if(folder->m_ownedFiles, [&gone](const std::unique_ptr<PRPathFileNode> &owned) {
            return gone.contains(owned.get());
        });
        // The count is taken from the set, which the erase above does not change.
        removed += int(gone.size());
        Q_EMIT fileRowsReplaced(folder);
    }
    return removed;
}

// ------------------------------------------------------- names, order

void PRPathTreeController::setSortLocale(const QLocale &locale)
{
    // The change affects only comparisons made after it, as folders are later inserted.
    m_collator.setLocale(locale);
}

bool PRPathTreeController::lessThan(const PRPathDirNode &a, const PRPathDirNode &b) const
{
    // Locale order first; the steps below give names the collation treats as equal a fixed order.
    if (const int c = m_collator.compare(a.m_fileDirName, b.m_fileDirName))
        return c < 0;
    // Names the collation finds equal still have one order: by their code
    // units, then by what they are found by, then by tree.
    if (const int c = QString::compare(a.m_fileDirName, b.m_fileDirName, Qt::CaseSensitive))
        return c < 0;
    // ".photo" and "photo" both show as "photo" and are told apart here, by their device names.
    if (const int c = QString::compare(a.m_deviceName, b.m_deviceName, Qt::CaseSensitive))
        return c < 0;
    // Roots of different members under the same key still differ here.
    return int(a.member()) < int(b.member());
}

qsizetype PRPathTreeController::insertPosition(const QList<PRPathDirNode *> &level, const PRPathDirNode &node) const
{
    // The level must be sorted by lessThan; upper_bound places the node after any it is not less
    // than.
    const auto at = std::upper_bound(level.cbegin(), level.cend(), &node,
                                     [this](const PRPathDirNode *a, const PRPathDirNode *b) { return lessThan(*a, *b); });
    return at - level.cbegin();
}

QString PRPathTreeController::stripDots(const QString &deviceName)
{
    // A hidden name is shown without its leading dots (".hidden" as
    // "hidden", "..IMG_0007.JPG" as "IMG_0007.JPG"), as it is copied: a copy
    // is never a hidden file. The node keeps the device's name to be found
    // by, so ".hidden" and "hidden" stay two. A name of dots only stays.
    qsizetype dots = 0;
    while (dots < deviceName.size() && deviceName.at(dots) == QLatin1Char('.'))
        ++dots;
    return dots < deviceName.size() ? deviceName.mid(dots) : deviceName;
}

// Dots stripped first, then made a single plain line.
QString PRPathTreeController::shownName(const QString &deviceName)
{
    return plainLabel(stripDots(deviceName));
}

QString PRPathTreeController::plainLabel(const QString &text)
{
    return PlainText::oneLine(text);
}

// The text after the last dot: "IMG.JPG" gives "JPG"; a name with no dot, one whose only dot
// leads, or one ending in a dot, such as "file.", is its own type.
QString PRPathTreeController::typeOfName(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot + 1 >= name.size())
        return name;
    return name.mid(dot + 1);
}

// Empty text gives a null string and text starting with ch an empty one; otherwise the text up to
// the next ch after the first character: ("DCIM/a", '/') gives "DCIM", and no such ch gives a null
// string.
QString PRPathTreeController::SubstringToCh(const QString &text, QChar ch)
{
    if (text.isEmpty())
        return {};
    if (text.front() == ch)
        return QStringLiteral("");
    const qsizetype at = text.indexOf(ch, 1);
    if (at < 0)
        return {};
    return text.left(at);
}

// The text after the first ch: ("a.b.c", '.') gives "b.c"; no ch, or ch as the last character,
// gives a null string.
QString PRPathTreeController::SubstringFromCh(const QString &text, QChar ch)
{
    const qsizetype at = text.indexOf(ch);
    if (at < 0 || at + 1 >= text.size())
        return {};
    return text.mid(at + 1);
}

// ---------------------------------------------------------------- model

const QList<PRPathDirNode *> &PRPathTreeController::levelOf(const PRPathDirNode *parent) const
{
    // A null parent stands for the roots.
    return parent ? parent->m_children : m_roots;
}

int PRPathTreeController::rowOf(const PRPathDirNode *folder) const
{
    // Rows are renumbered lazily: a batch that inserts many runs into one
    // level pays for one renumbering, at the first question after it.
    const PRPathDirNode *owner = folder->m_parent;
    // Written from a const method, so these flags and m_row are mutable.
    bool &stale = owner ? owner->m_rowsStale : m_rootRowsStale;
    if (stale) {
        const QList<PRPathDirNode *> &level = levelOf(owner);
        for (qsizetype i = 0; i < level.size(); ++i)
            level.at(i)->m_row = int(i);
        stale = false;
    }
    return folder->m_row;
}

PRPathDirNode *PRPathTreeController::dirNodeAt(const QModelIndex &index) const
{
    // An index of another model is never taken as a node.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<PRPathDirNode *>(index.internalPointer());
}

QModelIndex PRPathTreeController::indexOfNode(const PRPathDirNode *folder) const
{
    // Null for a folder still waiting in a batch or owned by no root of this tree; a null folder
    // gives the invalid index that stands for the top level.
    if (!folder || !folder->m_shown || !ownsFolder(folder))
        return {};
    return createIndex(rowOf(folder), 0, const_cast<PRPathDirNode *>(folder));
}

// Looks folders up only; makeFolders is the call that creates them.
PRPathDirNode *PRPathTreeController::folderAtPath(const PRPathDirNode *root, const QString &devicePath) const
{
    if (!root || root->m_parent || !ownsFolder(root))
        return nullptr;
    if (devicePath == QStringLiteral("/"))
        return const_cast<PRPathDirNode *>(root);
    QStringList names;
    if (PRPathBatchBuilder::splitDevicePath(devicePath, &names) != PRPathCheck::Ok)
        return nullptr;
    const PRPathDirNode *folder = root;
    for (const QString &name : std::as_const(names)) {
        folder = folder->childNamed(name);
        if (!folder)
            return nullptr;
    }
    return const_cast<PRPathDirNode *>(folder);
}

QModelIndex PRPathTreeController::index(int row, int column, const QModelIndex &parent) const
{
    // The model has one column; file rows are not model rows.
    if (column != 0 || row < 0 || (parent.isValid() && parent.column() != 0))
        return {};
    const PRPathDirNode *folder = dirNodeAt(parent);
    if (parent.isValid() && !folder)
        return {};
    const QList<PRPathDirNode *> &level = levelOf(folder);
    if (row >= level.size())
        return {};
    return createIndex(row, 0, level.at(row));
}

QModelIndex PRPathTreeController::parent(const QModelIndex &child) const
{
    const PRPathDirNode *folder = dirNodeAt(child);
    if (!folder || !folder->m_parent)
        return {};
    // The parent's row is found through rowOf, so a stale level is renumbered first.
    return createIndex(rowOf(folder->m_parent), 0, folder->m_parent);
}

int PRPathTreeController::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    const PRPathDirNode *folder = dirNodeAt(parent);
    if (parent.isValid() && !folder)
        return 0;
    // Counts only subfolders; a folder holding only file rows has no children here.
    return int(levelOf(folder).size());
}

int PRPathTreeController::columnCount(const QModelIndex &) const
{
    return 1;
}

bool PRPathTreeController::hasChildren(const QModelIndex &parent) const
{
    return rowCount(parent) > 0;
}

QVariant PRPathTreeController::data(const QModelIndex &index, int role) const
{
    const PRPathDirNode *folder = dirNodeAt(index);
    if (!folder)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return plainLabel(folder->m_fileDirName);
    case Qt::DecorationRole:
        return iconOf(*folder);
    case Qt::ToolTipRole:
        return PlainText::markup(folder->m_filePath);
    case FilePathRole:
        return folder->m_filePath;
    case DeviceNameRole:
        return folder->m_deviceName;
    case NodeRole:
        // The node's address as an integer, valid only while the tree that owns it lives.
        return QVariant::fromValue(quintptr(folder));
    default:
        return {};
    }
}

QVariant PRPathTreeController::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return tr("Name");
    return {};
}

QIcon PRPathTreeController::iconOf(const PRPathDirNode &folder) const
{
    const PRTreeImage &image = folder.m_nodeIcon;
    if (!image.image.isNull()) {
        // Picture icons are cached by the image's cache key, so one image makes one icon;
        // clearTree and takeTree empty the cache.
        const qint64 key = image.image.cacheKey();
        auto it = m_pictureIcons.constFind(key);
        if (it == m_pictureIcons.cend())
            it = m_pictureIcons.insert(key, QIcon(QPixmap::fromImage(image.image)));
        return *it;
    }
    if (image.imageName.isEmpty())
        return {};
    auto it = m_namedIcons.constFind(image.imageName);
    if (it == m_namedIcons.cend()) {
        // The application's own images: a theme may have no icon of the name.
        const QString resource = QStringLiteral(":/images/%1.png").arg(image.imageName);
        it = m_namedIcons.insert(image.imageName, QFile::exists(resource) ? QIcon(resource) : QIcon());
    }
    return *it;
}
