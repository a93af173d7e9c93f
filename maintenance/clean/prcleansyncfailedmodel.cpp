/*
 * A flat table of sync-failed media files that keeps its rows in one vector plus two indexes, from
 * path to row and from node to row. appendFiles adds rows for new paths in one insert at the end,
 * while removePaths, clear and takeRows reset the model. Both indexes must match the vector after
 * every change; reindex rebuilds them after a removal shifts rows. refAt and refs turn rows back
 * into PRCleanFileRefs of kind SyncFailed, and data adds the node's address under NodeRole on top
 * of the base table's columns.
 */
#include "maintenance/clean/prcleansyncfailedmodel.h"

#include "platform/textformat.h"
#include "pathtree/prpathtreecontroller.h"

PRCleanSyncFailedModel::PRCleanSyncFailedModel(QObject *parent)
    : PRFlatFileTableModel({{Field::Name, Field::Name, tr("Name")},
                            {Field::Size, Field::Size, tr("Size")},
                            {Field::Path, Field::Path, tr("Path")}},
                           parent)
{
}

PRCleanSyncFailedModel::~PRCleanSyncFailedModel() = default;

int PRCleanSyncFailedModel::appendFiles(const PRCleanFileRefs &files)
{
    // All rows are built first and then inserted in one beginInsertRows block, so views see a
    // single contiguous insert. Empty paths are skipped, as are paths already in the model or seen
    // earlier in this call. For example, files a, b, a with a already present add only b and
    // return 1.
    std::vector<std::unique_ptr<PRCleanFileNode>> fresh;
    QSet<QString> seen;
    for (const PRCleanFileRef &file : files) {
        if (file.filePath.isEmpty() || m_rowOfPath.contains(file.filePath) || seen.contains(file.filePath))
            continue;
        seen.insert(file.filePath);
        auto node = std::make_unique<PRCleanFileNode>();
        // The name is the text after the last slash: "/x/y.mov" gives "y.mov", and a path without
        // a slash gives itself.
        const QString name = file.filePath.section(QLatin1Char('/'), -1);
        node->setFilePath(file.filePath);
        node->setFileName(name);
        node->setFileType(PRPathTreeController::typeOfName(name));
        node->setFileSize(TextFormat::sizeText(file.bytes));
        node->setFileBytes(file.bytes);
        node->setIsFile(true);
        fresh.push_back(std::move(node));
    }
    if (fresh.empty())
        return 0;
    // New rows take indexes first to first+n-1; with 3 existing rows and 2 fresh ones, rows 3 and
    // 4 are inserted.
    const int first = int(m_rows.size());
    beginInsertRows({}, first, first + int(fresh.size()) - 1);
    for (auto &node : fresh) {
        m_rowOfPath.insert(node->filePath(), int(m_rows.size()));
        m_rowOfNode.insert(node.get(), int(m_rows.size()));
        m_rows.push_back(std::move(node));
    }
    endInsertRows();
    return int(fresh.size());
}

quint64 PRCleanSyncFailedModel::removePaths(const QSet<QString> &paths, int *rows)
{
    // Returns the bytes of the removed rows and writes their count to rows when it is given. The
    // first pass only checks for a match, so a call that matches nothing signals no reset and
    // yields 0 and 0.
    quint64 bytes = 0;
    int count = 0;
    bool any = false;
    for (const QString &path : paths) {
        if (m_rowOfPath.contains(path)) {
            any = true;
            break;
        }
    }
    if (any) {
        beginResetModel();
        std::vector<std::unique_ptr<PRCleanFileNode>> kept;
        kept.reserve(m_rows.size());
        // Kept rows keep their order, but their positions shift, so both indexes are stale until
        // reindex.
        for (auto &node : m_rows) {
            if (paths.contains(node->filePath())) {
                bytes += node->fileBytes();
                ++count;
            } else {
                kept.push_back(std::move(node));
            }
        }
        m_rows = std::move(kept);
        reindex();
        endResetModel();
    }
    if (rows)
        *rows = count;
    return bytes;
}

void PRCleanSyncFailedModel::clear()
{
    // An empty model returns early, so no reset is signalled.
    if (m_rows.empty())
        return;
    beginResetModel();
    m_rows.clear();
    m_rowOfPath.clear();
    m_rowOfNode.clear();
    endResetModel();
}

std::vector<std::unique_ptr<PRCleanFileNode>> PRCleanSyncFailedModel::takeRows()
{
    // Hands ownership of every row to the caller and empties both indexes; an empty model returns
    // an empty vector without a reset.
    std::vector<std::unique_ptr<PRCleanFileNode>> taken;
    if (m_rows.empty())
        return taken;
    beginResetModel();
    taken.swap(m_rows);
    m_rowOfPath.clear();
    m_rowOfNode.clear();
    endResetModel();
    return taken;
}

void PRCleanSyncFailedModel::reindex()
{
    m_rowOfPath.clear();
    m_rowOfNode.clear();
    for (int i = 0; i < int(m_rows.size()); ++i) {
        m_rowOfPath.insert(m_rows[size_t(i)]->filePath(), i);
        m_rowOfNode.insert(m_rows[size_t(i)].get(), i);
    }
}

PRCleanFileNode *PRCleanSyncFailedModel::nodeAt(int row) const
{
    // A row out of range gives null instead of failing.
    return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)].get() : nullptr;
}

int PRCleanSyncFailedModel::rowOfNode(const PRPathFileNode *node) const
{
    return m_rowOfNode.value(node, -1);
}

PRCleanFileRef PRCleanSyncFailedModel::refAt(int row) const
{
    // A row out of range gives a default ref.
    PRCleanFileRef ref;
    if (const PRCleanFileNode *node = nodeAt(row)) {
        ref.kind = PRCleanFileRef::Kind::SyncFailed;
        ref.filePath = node->filePath();
        ref.bytes = node->fileBytes();
    }
    return ref;
}

PRCleanFileRefs PRCleanSyncFailedModel::refs() const
{
    PRCleanFileRefs out;
    out.reserve(qsizetype(m_rows.size()));
    for (int i = 0; i < int(m_rows.size()); ++i)
        out.append(refAt(i));
    return out;
}

int PRCleanSyncFailedModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

PRFlatFileTableModel::FileRow PRCleanSyncFailedModel::fileRow(int row) const
{
    // Unlike nodeAt, this does no range check, so the row must be valid.
    const PRCleanFileNode &node = *m_rows[size_t(row)];
    return {node.fileName(), node.fileSize(), node.fileType(), node.filePath(), {}, node.fileBytes(), {}};
}

QVariant PRCleanSyncFailedModel::data(const QModelIndex &index, int role) const
{
    const PRCleanFileNode *node = index.isValid() ? nodeAt(index.row()) : nullptr;
    // NodeRole carries the node's address as a quintptr; rowOfNode maps that node back to its row.
    if (node && role == NodeRole)
        return QVariant::fromValue<quintptr>(quintptr(node));
    return PRFlatFileTableModel::data(index, role);
}
