/*
 * Holds the app browser's rows. append takes each batch from a load, drops bundle ids already
 * listed, scales oversized icons once and records each row in m_rows. m_titles and
 * m_titlesAndNames count each title and each title-with-display-name pair, and titleOf reads these
 * counts at display time to decide whether a title needs a suffix. When a batch makes an older
 * row's title shared, that row is repainted. clear empties all four containers together, so no
 * count outlives its row.
 */
#include "transfer/apps/prapplistmodel.h"

#include "platform/plaintext.h"

#include <QSet>

namespace {

QString titleAndName(const PRAppListItem &app)
{
    return app.fileName + QLatin1Char('\n') + app.displayName;
}

} // namespace

PRAppListModel::PRAppListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void PRAppListModel::append(const QList<PRAppListItem> &items)
{
    QList<PRAppListItem> fresh;
    for (const PRAppListItem &item : items) {
        // A bundle id is listed once even if a load hands it over twice.
        if (!item.bundleId.isEmpty() && !m_rows.contains(item.bundleId)) {
            fresh.append(item);
            m_rows.insert(item.bundleId, -1);
        }
    }
    if (fresh.isEmpty())
        return;
    const int before = int(m_items.size());
    QSet<QString> shared;
    for (const PRAppListItem &item : std::as_const(fresh)) {
        // A count above one marks the title shared, whether its other holder is new or an older
        // row.
        if (++m_titles[item.fileName] > 1)
            shared.insert(item.fileName);
        ++m_titlesAndNames[titleAndName(item)];
    }
    beginInsertRows({}, before, int(m_items.size() + fresh.size() - 1));
    for (PRAppListItem &item : fresh) {
        // Scaled once here, not in every paint.
        if (!item.icon.isNull() && (item.icon.width() > kIconSize || item.icon.height() > kIconSize))
            item.icon = item.icon.scaled(kIconSize, kIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        m_rows.insert(item.bundleId, int(m_items.size()));
        m_items.append(std::move(item));
    }
    endInsertRows();
    // Rows listed before may now share their title with a new one.
    for (int row = 0; row < before; ++row) {
        if (shared.contains(m_items.at(row).fileName))
            Q_EMIT dataChanged(index(row), index(row), {Qt::DisplayRole});
    }
}

QString PRAppListModel::titleOf(const PRAppListItem &app) const
{
    if (m_titles.value(app.fileName) < 2)
        return app.fileName;
    // Example: two "Twin.app" apps named A and B show "Twin.app (A)" and "Twin.app (B)"; if both
    // were named A, each falls back to its bundle id.
    const bool nameTellsApart = !app.displayName.isEmpty() && m_titlesAndNames.value(titleAndName(app)) < 2;
    return QStringLiteral("%1 (%2)").arg(app.fileName, nameTellsApart ? app.displayName : app.bundleId);
}

void PRAppListModel::clear()
{
    if (m_items.isEmpty())
        return;
    beginResetModel();
    m_items.clear();
    m_rows.clear();
    m_titles.clear();
    m_titlesAndNames.clear();
    endResetModel();
}

int PRAppListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

const PRAppListItem *PRAppListModel::item(int row) const
{
    // Out of range gives null, which data turns into an empty QVariant.
    return row >= 0 && row < m_items.size() ? &m_items[row] : nullptr;
}

int PRAppListModel::rowOf(const QString &bundleId) const
{
    return m_rows.value(bundleId, -1);
}

QVariant PRAppListModel::data(const QModelIndex &index, int role) const
{
    const PRAppListItem *app = index.isValid() ? item(index.row()) : nullptr;
    if (!app)
        return {};
    switch (role) {
    case Qt::DisplayRole: return titleOf(*app);
    case Qt::DecorationRole: return app->icon;
    case Qt::ToolTipRole:
        return PlainText::markup(QStringLiteral("%1\n%2%3").arg(
            app->shownName(), app->bundleId, app->version.isEmpty() ? QString() : QStringLiteral("\n") + app->version));
    case BundleIdRole: return app->bundleId;
    case DisplayNameRole: return app->displayName;
    default: return {};
    }
}
