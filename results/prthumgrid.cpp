/*
 * Shows photo and video records as a grid of thumbnails, each with a tick box and title under it.
 * PRThumModel holds the records, one tick bit per row and one highlighted row (-1 for none); a
 * toggled tick is copied into the row's node. Thumbnails come from its range base model through
 * thumbnailSource. PRThumDelegate paints highlight, picture, tick and title, and its static
 * checkBoxRect is also the view's hit test, so a press lands where the box is drawn.
 * PRSrollThumView routes each left press to toggleTick or clickRow, and its destructor cancels and
 * waits for thumbnail loading.
 */
#include "results/prthumgrid.h"

#include "platform/plaintext.h"

#include "filesafety/primages.h"

#include <QApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <cmath>

namespace {

QPixmap placeholderPixmap()
{
    // The icon of a picture file, until the thumbnail comes.
    return imageNamed(QStringLiteral("Image"));
}

bool isAscii(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

// PRThumModel

PRThumModel::PRThumModel(QObject *parent)
    : PRRangeThumbnailModel(DefaultCacheBytes, QStringLiteral("music.png"), parent)
{
}

QString PRThumModel::thumTitle(const QString &name)
{
    // Counts UTF-8 bytes, not characters: "IMG_12345678.JPG" is 16 bytes and becomes
    // "IMG_1...8.JPG", while a 13-byte name is kept whole.
    if (name.toUtf8().size() < 14)
        return name;
    QString head = name.left(5);
    // A head holding any non-ASCII character is cut to four characters instead of five.
    if (!isAscii(head))
        head = name.left(4);
    QString tail = name.right(5);
    // A character outside the BMP is not cut in half.
    if (!head.isEmpty() && head.back().isHighSurrogate())
        head.chop(1);
    if (!tail.isEmpty() && tail.front().isLowSurrogate())
        tail.remove(0, 1);
    return head + QStringLiteral("...") + tail;
}

void PRThumModel::setRecords(const PRPhotoAndVideoRecords &records)
{
    beginResetModel();
    // Inside the reset, so no view asks for a row while the old thumbnails and records are swapped
    // out.
    forgetThumbnails();
    m_records = records;
    // Ticks start from each node's bSelected; a row without a node starts unticked.
    m_ticks = QBitArray(int(m_records.size()));
    for (int row = 0; row < m_records.size(); ++row)
        m_ticks.setBit(row, m_records.at(row) && m_records.at(row)->bSelected());
    m_highlighted = -1;
    endResetModel();
}

std::shared_ptr<PRPhotoAndVideoNode> PRThumModel::record(int row) const
{
    // Out-of-range rows give null, the same as a row that holds no record.
    return row >= 0 && row < m_records.size() ? m_records.at(row) : nullptr;
}

std::optional<PRRangeThumbnailModel::Source> PRThumModel::thumbnailSource(int row) const
{
    // A row without a record still asks, and shows what an unreadable file shows.
    const auto &node = m_records.at(row);
    return node ? Source{node->filePath(), node->bmov()} : Source{};
}

QPixmap PRThumModel::placeholder(int) const
{
    return placeholderPixmap();
}

bool PRThumModel::toggleTick(int row)
{
    // Returns the tick's new state; an out-of-range row changes nothing and returns false.
    if (row < 0 || row >= m_records.size())
        return false;
    const bool on = !m_ticks.testBit(row);
    m_ticks.setBit(row, on);
    if (const auto &node = m_records.at(row))
        node->setBSelected(on);
    // The ticked item flips its highlight, and no other keeps one.
    clickRow(row);
    rowChanged(row);
    Q_EMIT tickChanged(row, on);
    return on;
}

bool PRThumModel::isTicked(int row) const
{
    return row >= 0 && row < m_ticks.size() && m_ticks.testBit(row);
}

void PRThumModel::setAllTicks(bool on)
{
    // With no rows, index(-1) would make an invalid range.
    if (m_records.isEmpty())
        return;
    // Only the bits change and all rows repaint in one dataChanged; nodes are not updated and
    // tickChanged is not emitted.
    m_ticks.fill(on);
    Q_EMIT dataChanged(index(0), index(int(m_records.size()) - 1), {Qt::CheckStateRole});
}

void PRThumModel::clickRow(int row)
{
    // A row past the end counts as a click on empty space. Trace with row 3 highlighted:
    // clickRow(3) clears it and repaints 3; clickRow(5) repaints 3 and 5; clickRow(-1) clears it.
    if (row >= m_records.size())
        row = -1;
    const int old = m_highlighted;
    m_highlighted = (row == old) ? -1 : row;
    rowChanged(old);
    if (row != old)
        rowChanged(row);
}

int PRThumModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_records.size());
}

QVariant PRThumModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_records.size())
        return {};
    const int row = index.row();
    const auto &node = m_records.at(row);
    switch (role) {
    // The delegate may elide this shortened title further to fit its box.
    case Qt::DisplayRole: return node ? thumTitle(node->fileNodeName()) : QString();
    case Qt::ToolTipRole:
        if (!node)
            return QString();
        return PlainText::markup(node->fileNodeSize().isEmpty()
                                     ? node->fileNodeName()
                                     : node->fileNodeName() + QLatin1Char('\n') + node->fileNodeSize());
    // Tick state comes from the bits, not from the node.
    case Qt::CheckStateRole: return m_ticks.testBit(row) ? Qt::Checked : Qt::Unchecked;
    case HighlightRole: return row == m_highlighted;
    // The picture (DecorationRole) and KindRole come from the base model.
    default: return PRRangeThumbnailModel::data(index, role);
    }
}

Qt::ItemFlags PRThumModel::flags(const QModelIndex &index) const
{
    // Items are neither selectable nor checkable by the view; ticks and highlight are handled in
    // mousePressEvent.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

void PRThumModel::rowChanged(int row)
{
    // Rows out of range, -1 included, are ignored, so callers can pass "no row".
    if (row >= 0 && row < m_records.size())
        Q_EMIT dataChanged(index(row), index(row), {Qt::CheckStateRole, HighlightRole});
}

// PRThumDelegate

namespace {
constexpr int TickSize = 16;
constexpr int TickSpacing = 3;
} // namespace

QFont PRThumDelegate::titleFont()
{
    QFont font = QApplication::font();
    // Lucida Grande, with the application's font family as the fallback.
    font.setFamilies({QStringLiteral("Lucida Grande"), QApplication::font().family()});
    font.setPixelSize(11);
    return font;
}

QRect PRThumDelegate::pictureRect(const QRect &item)
{
    // Margins of 8 at each side and 6 on top; the 28 left at the bottom hold the 20-high tick row
    // that checkBoxRect places.
    return QRect(item.x() + 8, item.y() + 6, item.width() - 16, item.height() - 34);
}

QRect PRThumDelegate::checkBoxRect(const QRect &item, const QString &title)
{
    // The title's real advance, rounded up: a box a fraction of a pixel
    // narrower than its title would have it elided although it fits.
    const int titleWidth = int(std::ceil(QFontMetricsF(titleFont()).horizontalAdvance(title)));
    // With a 100-wide item and a 60-wide title: min(92, 16+3+60) = 79, centred at x+10. A 90-wide
    // title gets 92, and shownTitle elides it.
    const int width = qMin(item.width() - 8, TickSize + TickSpacing + titleWidth);
    return QRect(item.x() + (item.width() - width) / 2, item.bottom() - 24, width, 20);
}

QString PRThumDelegate::shownTitle(const QRect &item, const QString &title)
{
    const QRect box = checkBoxRect(item, title);
    // Uses the box's width minus the tick, the same box paint draws and the press tests.
    return QFontMetricsF(titleFont()).elidedText(title, Qt::ElideMiddle, box.width() - TickSize - TickSpacing);
}

void PRThumDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect item = option.rect;
    painter->save();
    painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);

    // The rounded highlight is filled first so the picture and tick draw over it.
    if (index.data(PRThumModel::HighlightRole).toBool()) {
        QLinearGradient gradient(item.bottomLeft(), item.topLeft());
        gradient.setColorAt(0, QColor(195, 195, 195));
        gradient.setColorAt(1, QColor(204, 204, 204));
        QPainterPath path;
        path.addRoundedRect(QRectF(item), 8, 8);
        painter->fillPath(path, gradient);
    }

    const QPixmap pixmap = index.data(Qt::DecorationRole).value<QPixmap>();
    if (!pixmap.isNull()) {
        const QRect area = pictureRect(item);
        QSize size = pixmap.deviceIndependentSize().toSize();
        // Only larger pictures are scaled down, keeping their aspect; smaller ones are drawn at
        // their own size, centred in the area.
        if (size.width() > area.width() || size.height() > area.height())
            size.scale(area.size(), Qt::KeepAspectRatio);
        QRect target(QPoint(), size);
        target.moveCenter(area.center());
        const int kind = index.data(PRThumModel::KindRole).toInt();
        // Other kinds, such as icons, get no frame or shadow.
        const bool photo = kind == int(PRThumbnail::Kind::Picture) || kind == int(PRThumbnail::Kind::MovieFrame);
        if (photo) {
            // A thin frame and shadow set a photo off the white.
            painter->fillRect(target.translated(1, 1).adjusted(-1, -1, 1, 1), QColor(0, 0, 0, 40));
            painter->fillRect(target.adjusted(-1, -1, 1, 1), QColor(255, 255, 255));
        }
        painter->drawPixmap(target, pixmap);
        if (photo) {
            painter->setPen(QColor(0, 0, 0, 50));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(QRectF(target).adjusted(-0.5, -0.5, 0.5, 0.5));
        }
    }

    const QString title = index.data(Qt::DisplayRole).toString();
    const QRect box = checkBoxRect(item, title);
    const bool ticked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    const QPixmap tick = imageNamed(ticked ? QStringLiteral("selected") : QStringLiteral("unselected"));
    // The tick is centred vertically in the 20-high box.
    painter->drawPixmap(QRect(box.x(), box.y() + (box.height() - TickSize) / 2, TickSize, TickSize), tick);
    painter->setFont(titleFont());
    painter->setPen(QColor(40, 40, 40));
    const QRect text = box.adjusted(TickSize + TickSpacing, 0, 0, 0);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, shownTitle(item, title));
    painter->restore();
}

QSize PRThumDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // Every item is the same fixed square.
    return QSize(PRSrollThumView::ItemSize, PRSrollThumView::ItemSize);
}

// PRSrollThumView

PRSrollThumView::PRSrollThumView(QWidget *parent)
    : PRThumGridView(parent)
    , m_model(new PRThumModel(this))
{
    setSpacing(Gap);
    setSelectionMode(QAbstractItemView::NoSelection);
    // One arrow step on the scroll bar moves by the gap.
    verticalScrollBar()->setSingleStep(Gap);
    setFrameShape(QFrame::NoFrame);
    QPalette white = palette();
    white.setColor(QPalette::Base, Qt::white);
    setPalette(white);
    setItemDelegate(new PRThumDelegate(this));
    setThumbnailModel(m_model);
    connect(m_model, &PRThumModel::tickChanged, this, [this](int, bool on) { Q_EMIT tickChanged(on); });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &current) {
        if (!current.isValid())
            return;
        // The arrow keys carry the highlight along; a click has set it already.
        if (!m_pressing && m_model->highlightedRow() != current.row())
            m_model->clickRow(current.row());
        Q_EMIT currentRowChanged(current.row());
    });
}

PRSrollThumView::~PRSrollThumView()
{
    cancelAndWait();
}

void PRSrollThumView::showPreivewNodeView(const PRPhotoAndVideoRecords &records)
{
    // Reset, back to the top, then thumbnails load for the rows now in view.
    m_model->setRecords(records);
    scrollToTop();
    scheduleLoad();
}

void PRSrollThumView::RefreshNodeSelectView(bool on)
{
    m_model->setAllTicks(on);
}

void PRSrollThumView::cancelAndWait()
{
    stopLoading();
    m_model->cancelAndWait();
}

void PRSrollThumView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const QPoint pos = event->position().toPoint();
        const QModelIndex index = indexAt(pos);
        // Tests the box from the same title text paint uses, so the hit area matches the box
        // drawn.
        if (index.isValid() && PRThumDelegate::checkBoxRect(visualRect(index), index.data().toString()).contains(pos))
            m_model->toggleTick(index.row());
        else
            m_model->clickRow(index.isValid() ? index.row() : -1);
        // The view makes the pressed item the current one and reports the click.
        m_pressing = true;
        // While set, the currentChanged handler skips clickRow; calling it again would flip the
        // highlight just set back off.
        PRThumGridView::mousePressEvent(event);
        m_pressing = false;
    }
    // For every button, so the arrow keys work after any click.
    setFocus(Qt::MouseFocusReason);
    event->accept();
}

void PRSrollThumView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A quick second click counts as a click of its own, on a tick as elsewhere.
    mousePressEvent(event);
}
