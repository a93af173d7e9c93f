/*
 * Implements table models whose rows are record nodes and whose columns are each an identifier, a
 * title, a function that turns a node into text, and a width. The base constructor adds the tick
 * column first, so it is column 0 in every table; each kind's constructor then appends its own
 * text columns through field, which casts the node to its kind and cuts the getter's result with
 * cellText. data and setData answer Qt's roles from those columns plus the per-kind isSelected,
 * setSelected and isDeleted that PR_FLAGS defines.
 */
#include "widgets/recordmodels.h"

#include "platform/plaintext.h"

#include "backup/nodes/prbookmarknode.h"
#include "backup/nodes/prcalendernode.h"
#include "backup/nodes/prcallhistorynode.h"
#include "backup/nodes/prcontactnode.h"
#include "backup/nodes/prmessagenode.h"
#include "backup/nodes/prnotenode.h"
#include "backup/nodes/prphotoandvideonode.h"

#include "widgets/prsharedcontrols.h"

#include <QColor>
#include <QFont>

namespace {

// A cell shows one line: long texts (message bodies, notes) are cut so that
// a table of many thousand rows still lays out quickly.
QString cellText(const QString &text)
{
    // Only maxLength + 1 characters are copied and scanned, and the one extra character shows
    // whether the text was longer: a 500-character note becomes 200 characters plus "...", while a
    // text of exactly 200 characters is kept whole with no ellipsis.
    constexpr qsizetype maxLength = 200;
    QString line = text.left(maxLength + 1);
    // Both line breaks become spaces so the cell keeps to one line; a "\r\n" pair turns into two
    // spaces.
    line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    if (line.size() > maxLength)
        line = line.left(maxLength) + QStringLiteral("...");
    return line;
}

// Wraps a member getter of node kind T as a column text function; the node handed to it must
// really be a T, since static_cast does no check.
template<typename T, typename Getter>
std::function<QString(const PRNode &)> field(Getter getter)
{
    return [getter](const PRNode &node) { return cellText((static_cast<const T &>(node).*getter)()); };
}

// Identifier of the tick column; data, setData and flags recognise that column by comparing
// against it rather than by its index.
const QString selectedId = QStringLiteral("bSelected");

} // namespace

QColor PRArrayController::deletedColor()
{
    return QColor(217, 81, 30);
}

PRArrayController::PRArrayController(QObject *parent)
    : QAbstractTableModel(parent)
{
    // No text function, so this column gives no display text or tooltip, only a check state.
    addColumn(selectedId, QString(), nullptr, 28);
}

void PRArrayController::addColumn(const QString &identifier, const QString &title,
                                  std::function<QString(const PRNode &)> text, int width)
{
    // Columns keep the order of the calls, and that order is their index in the model.
    m_columns.push_back({identifier, title, std::move(text), width});
}

PRNodeRef PRArrayController::nodeAt(int row) const
{
    // Rows out of range give a null reference, which data and setData turn into an empty answer or
    // false.
    return row >= 0 && row < m_content.size() ? m_content.at(row) : nullptr;
}

void PRArrayController::setContent(const QList<PRNodeRef> &content)
{
    // A reset rather than row signals, so attached views drop their selection and rebuild from the
    // new list.
    beginResetModel();
    m_content = content;
    endResetModel();
}

QList<PRNodeRef> PRArrayController::takeContent()
{
    beginResetModel();
    // The list is swapped out between begin and end of the reset, so views see zero rows when
    // endResetModel runs, and the caller holds the only copy.
    QList<PRNodeRef> taken = std::exchange(m_content, {});
    endResetModel();
    return taken;
}

void PRArrayController::addObjects(const QList<PRNodeRef> &objects)
{
    // An empty list would give a last row one below the first, which beginInsertRows does not
    // accept.
    if (objects.isEmpty())
        return;
    // With 3 rows and 2 added, the new rows are announced as 3 to 4 before the append.
    beginInsertRows({}, int(m_content.size()), int(m_content.size() + objects.size() - 1));
    m_content.append(objects);
    endInsertRows();
}

int PRArrayController::columnOf(const QString &identifier) const
{
    // Linear scan returning the first match, or -1 when no column has that identifier.
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].identifier == identifier)
            return int(i);
    return -1;
}

QString PRArrayController::columnIdentifier(int column) const
{
    return column >= 0 && size_t(column) < m_columns.size() ? m_columns[size_t(column)].identifier : QString();
}

int PRArrayController::rowCount(const QModelIndex &parent) const
{
    // Flat table: any valid parent has no rows or columns below it.
    return parent.isValid() ? 0 : int(m_content.size());
}

int PRArrayController::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant PRArrayController::data(const QModelIndex &index, int role) const
{
    const PRNodeRef node = index.isValid() ? nodeAt(index.row()) : nullptr;
    // The cast to size_t turns a negative column into a huge value, so it fails this test as well.
    if (!node || size_t(index.column()) >= m_columns.size())
        return {};
    const Column &column = m_columns[size_t(index.column())];
    switch (role) {
    case Qt::DisplayRole:
        // The text function runs on every request; nothing is cached.
        return column.text ? column.text(*node) : QVariant();
    case Qt::ToolTipRole:
        // The tooltip shows the same cut text as the cell, passed through PlainText::markup.
        return column.text ? PlainText::markup(column.text(*node)) : QVariant();
    case Qt::CheckStateRole:
        if (column.identifier == selectedId)
            return isSelected(*node) ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::ForegroundRole:
        // The red applies to every cell of a deleted row, the tick column included.
        if (isDeleted(*node))
            return deletedColor();
        return {};
    case Qt::FontRole: {
        // Asked for every cell painted: made once.
        static const QFont font = lucidaGrande(11);
        return font;
    }
    // Gives views the node itself, wrapped in a QVariant.
    case NodeRole:
        return QVariant::fromValue(node);
    default:
        return {};
    }
}

bool PRArrayController::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const PRNodeRef node = index.isValid() ? nodeAt(index.row()) : nullptr;
    // Only a check-state write to the tick column of an existing row is accepted.
    if (!node || role != Qt::CheckStateRole || columnIdentifier(index.column()) != selectedId)
        return false;
    // Any value other than Qt::Checked, PartiallyChecked included, clears the tick.
    const bool on = value.toInt() == Qt::Checked;
    // Reports success without signals when the tick already matches, so tickChanged fires only
    // when the tick really changes.
    if (isSelected(*node) == on)
        return true;
    setSelected(*node, on);
    // Views repaint the box first; the tickChanged listener then sees the node already updated.
    Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
    Q_EMIT tickChanged(index.row(), on);
    return true;
}

Qt::ItemFlags PRArrayController::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Only the tick column is made checkable; the others keep the base flags.
    if (columnIdentifier(index.column()) == selectedId)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant PRArrayController::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Column titles answer only horizontal display requests; vertical headers and other roles fall
    // back to the base class. The tick column's title is empty.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && size_t(section) < m_columns.size())
        return m_columns[size_t(section)].title;
    return QAbstractTableModel::headerData(section, orientation, role);
}

// Each kind's flags live under names of their own.
#define PR_FLAGS(Name, Node, selectedGetter, selectedSetter, deletedExpr)                                      \
    bool Name::isSelected(const PRNode &node) const { return static_cast<const Node &>(node).selectedGetter(); } \
    void Name::setSelected(PRNode &node, bool on) const { static_cast<Node &>(node).selectedSetter(on); }     \
    bool Name::isDeleted([[maybe_unused]] const PRNode &node) const { return deletedExpr; }

// Photo and video and face twitter records are never reported as deleted; every other kind reads
// its node's own deleted flag, under whatever name that kind gives it.
PR_FLAGS(PRPhotoAndVideoController, PRPhotoAndVideoNode, bSelected, setBSelected, false)
PR_FLAGS(PRContactController, PRContactNode, bSelected, setBSelected,
         static_cast<const PRContactNode &>(node).bDeleted())
PR_FLAGS(PRMessageController, PRMessageNode, bSelected, setBSelected,
         static_cast<const PRMessageNode &>(node).bDeleted())
PR_FLAGS(PRMessageTreeController, PRMessageTreeNode, bSelected, setBSelected,
         static_cast<const PRMessageTreeNode &>(node).bdeleted())
PR_FLAGS(PRCallHistoryController, PRCallHistoryNode, bSelected, setBSelected,
         static_cast<const PRCallHistoryNode &>(node).bDeleted())
PR_FLAGS(PRNoteController, PRNoteNode, bSelected, setBSelected, static_cast<const PRNoteNode &>(node).bDeleted())
PR_FLAGS(PRBookMarkController, PRBookMarkNode, bSelected, setBSelected,
         static_cast<const PRBookMarkNode &>(node).bDeleted())
PR_FLAGS(PRCalendarController, PRCalenderNode, bSelected, setBSelected,
         static_cast<const PRCalenderNode &>(node).bDeleted())
PR_FLAGS(PRFaceTwitterController, PRFaceTwitterNode, bSelected, setBSelected, false)

#undef PR_FLAGS

PRPhotoAndVideoController::PRPhotoAndVideoController(QObject *parent)
    : PRArrayController(parent)
{
    // The object name is set to the class name, one string per table kind.
    setObjectName(QStringLiteral("PRPhotoAndVideoController"));
    // The Size column takes the default width of 120.
    addColumn(QStringLiteral("Name"), tr("Name"), field<PRPhotoAndVideoNode>(&PRPhotoAndVideoNode::fileNodeName), 260);
    addColumn(QStringLiteral("Size"), tr("Size"), field<PRPhotoAndVideoNode>(&PRPhotoAndVideoNode::fileNodeSize));
}

PRContactController::PRContactController(QObject *parent)
    : PRArrayController(parent)
{
    setObjectName(QStringLiteral("PRContactController"));
    addColumn(QStringLiteral("Name"), tr("Name"), field<PRContactNode>(&PRContactNode::contactName), 200);
    addColumn(QStringLiteral("Phone"), tr("Phone"), field<PRContactNode>(&PRContactNode::contactPhone), 200);
}

PRMessageController::PRMessageController(QObject *parent)
    : PRArrayController(parent)
{
    setObjectName(QStringLiteral("PRMessageController"));
    addColumn(QStringLiteral("Name"), tr("Name"), field<PRMessageNode>(&PRMessageNode::messageName), 140);
    addColumn(QStringLiteral("Phone"), tr("Phone"), field<PRMessageNode>(&PRMessageNode::messagePhone), 140);
    addColumn(QStringLiteral("Content"), tr("Content"), field<PRMessageNode>(&PRMessageNode::messageContent), 240);
    addColumn(QStringLiteral("Date"), tr("Date"), field<PRMessageNode>(&PRMessageNode::messageDate), 130);
}

PRMessageTreeController::PRMessageTreeController(QObject *parent)
    : PRArrayController(parent)
{
    setObjectName(QStringLiteral("PRMessageTreeController"));
    addColumn(QStringLiteral("Name"), tr("Name"), field<PRMessageTreeNode>(&PRMessageTreeNode::messageTreeNodeName),
              160);
    addColumn(QStringLiteral("Phone"), tr("Phone"),
              field<PRMessageTreeNode>(&PRMessageTreeNode::messageTreeNodeAdress), 160);
    addColumn(QStringLiteral("Count"), tr("Messages"),
              [](const PRNode &node) {
                  // Counts the node's MessageNodeArray entries; this text skips cellText, as a
                  // number needs no cutting.
                  return QString::number(static_cast<const PRMessageTreeNode &>(node).MessageNodeArray().size());
              },
              80);
}

PRCallHistoryController::PRCallHistoryController(QObject *parent)
    : PRArrayController(parent)
{
    setObjectName(QStringLiteral("PRCallHistoryController"));
    addColumn(QStringLiteral("Name"), tr("Name"), field<PRCallHistoryNode>(&PRCallHistoryNode::callName), 150);
    addColumn(QStringLiteral("Phone"), tr("Phone"), field<PRCallHistoryNode>(&PRCallHistoryNode::callPhone), 174);
    addColumn(QStringLiteral("Date"), tr("Date"), field<PRCallHistoryNode>(&PRCallHistoryNode::callDate), 130);
    addColumn(QStringLiteral("Type"), tr("Type"), field<PRCallHistoryNode>(&PRCallHistoryNode::callType), 90);
}

PRNoteController::PRNoteController(QObject *parent)
    : PRArrayController(parent)
{
    setObjectName(QStringLiteral("PRNoteController"));
    addColumn(QStringLiteral("Title"), tr("Title"), field<PRNoteNode>(&PRNoteNode::noteTitle), 160);
    addColumn(QStringLiteral("Content"), tr("Content"), field<PRNoteNode>(&PRNoteNode::noteContent), 307);
    addColumn(QStringLiteral("Date"), tr("Date"), field<PRNoteNode>(&PRNoteNode::noteDate), 130);
}

PRBookMarkController::PRBookMarkController(QObject *parent)
    : PRArrayController(parent)
{
    setObjectName(QStringLiteral("PRBookMarkController"));
    addColumn(QStringLiteral("Title"), tr("Title"), field<PRBookMarkNode>(&PRBookMarkNode::bookMarkTitle), 200);
    addColumn(QStringLiteral("URL"), tr("URL"), field<PRBookMarkNode>(&PRBookMarkNode::bookMarkURL), 300);
}

PRCalendarController::PRCalendarController(QObject *parent)
    : PRArrayController(parent)
{
    setObjectName(QStringLiteral("PRCalendarController"));
    addColumn(QStringLiteral("Title"), tr("Title"), field<PRCalenderNode>(&PRCalenderNode::calTitle), 200);
    addColumn(QStringLiteral("Start"), tr("Start"), field<PRCalenderNode>(&PRCalenderNode::startDate), 130);
    addColumn(QStringLiteral("End"), tr("End"), field<PRCalenderNode>(&PRCalenderNode::endDate), 130);
}

PRFaceTwitterController::PRFaceTwitterController(QObject *parent)
    : PRArrayController(parent)
{
    setObjectName(QStringLiteral("PRFaceTwitterController"));
    // The name column is the widest of any table, at 300.
    addColumn(QStringLiteral("Name"), tr("Name"), field<PRFaceTwitterNode>(&PRFaceTwitterNode::faceTwitterFileName),
              300);
    addColumn(QStringLiteral("Size"), tr("Size"), field<PRFaceTwitterNode>(&PRFaceTwitterNode::fileSize));
}
