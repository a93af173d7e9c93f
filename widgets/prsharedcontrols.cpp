/*
 * Implements the shared small controls: an item delegate that draws a cell's icon in a left strip
 * before the standard text, read-only and placeholder-clearing text edits, painted backgrounds and
 * a progress bar, buttons that post hover and press notifications through the notification center,
 * and a label that elides to one line. The delegate's geometry helpers are static, so paint and
 * sizeHint measure with the same rules. Every delegate instance shares one check-icon flag, which
 * editorEvent writes on each mouse press and checkIconHit reads.
 */
#include "widgets/prsharedcontrols.h"

#include "platform/notificationcenter.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDebug>
#include <QHelpEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTextDocument>
#include <QToolTip>

#include <atomic>
#include <cmath>

namespace {

// The space to the left of the image, and the extra width the image strip adds to a cell.
constexpr int kImageGap = 3;
// One flag for all delegate instances; being atomic, a read never sees a torn value.
std::atomic<bool> s_checkIconHit{false};

// Cells whose frame starts this far from the window's left edge hold the
// check icon of the backup file tree's outline.
constexpr int kOutlineOffset = 264;

// PRFeedBackView compares the field's whole text against these, so a placeholder with anything
// typed after it is not cleared.
const QString kPlaceholderTexts[] = {QStringLiteral("Provide any suggestions or problems to us."),
                                     QStringLiteral("write something.")};

// The sender travels as the notification's object, so an observer can tell which button posted.
void postFrom(QObject *sender, const QString &name)
{
    NotificationCenter::defaultCenter().post(name, QVariant::fromValue(sender));
}

// A cell without an image yields a null QImage, whose empty size the helpers below read as no
// image.
QImage imageOf(const QModelIndex &index)
{
    return index.data(PRImageAndTextCell::ImageRole).value<QImage>();
}

} // namespace

PRImageAndTextCell::PRImageAndTextCell(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

QRect PRImageAndTextCell::imageRectForBounds(const QRect &bounds, const QSize &imageSize)
{
    if (imageSize.isEmpty())
        return {};
    // Centred, with the odd point going below: bounds 20 high and an image 15 high give ceil(2.5)
    // = 3 points down.
    const int down = int(std::ceil((bounds.height() - imageSize.height()) / 2.0));
    return QRect(bounds.topLeft() + QPoint(kImageGap, down), imageSize);
}

QRect PRImageAndTextCell::titleRectForBounds(const QRect &bounds, const QSize &imageSize)
{
    if (imageSize.isEmpty())
        return {};
    // A 16-wide image makes the title rect start 19 points right of the bounds' left edge.
    return bounds.adjusted(imageSize.width() + kImageGap, 0, 0, 0);
}

QSize PRImageAndTextCell::cellSize(const QSize &textSize, const QSize &imageSize)
{
    // The gap is added even without an image: a text 100 wide gives a cell 103 wide, or 119 with a
    // 16-wide image.
    return textSize + QSize((imageSize.isEmpty() ? 0 : imageSize.width()) + kImageGap, 0);
}

QRect PRImageAndTextCell::textRectWithoutImage(const QRect &frame)
{
    return frame.adjusted(0, 5, 0, 0);
}

bool PRImageAndTextCell::checkIconHit()
{
    return s_checkIconHit.load();
}

void PRImageAndTextCell::trackMouse(int windowX, int cellX, int imageWidth)
{
    // A hit is any press at or left of the icon's centre, measured from the cell's frame plus
    // kOutlineOffset: with a 16-wide image and cellX 0, window x 272 gives 272 - 8 - 0 - 264 = 0,
    // a hit, while 273 is not.
    s_checkIconHit = windowX - imageWidth / 2.0 - cellX - kOutlineOffset <= 0;
}

QImage PRImageAndTextCell::fittedImage(const QImage &image, int rowHeight)
{
    // A row 20 high leaves room 18: a 32-high image is scaled to 18, a 16-high one is kept, and a
    // row of 2 or less keeps every image as is.
    const int room = rowHeight - 2;
    if (image.isNull() || room <= 0 || image.height() <= room)
        return image;
    return image.scaledToHeight(room, Qt::SmoothTransformation);
}

void PRImageAndTextCell::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The image is scaled before any geometry is taken, so the strip and the title rect follow the
    // drawn size rather than the model's.
    const QImage image = fittedImage(imageOf(index), option.rect.height());
    QStyleOptionViewItem textOption = option;
    if (image.isNull()) {
        textOption.rect = textRectWithoutImage(option.rect);
        QStyledItemDelegate::paint(painter, textOption, index);
        return;
    }
    const QRect part(option.rect.topLeft(), QSize(image.width() + kImageGap, option.rect.height()));
    // The base class paints the background only inside textOption.rect, so the strip under the
    // image is filled here with the row's brush.
    if (option.backgroundBrush.style() != Qt::NoBrush)
        painter->fillRect(part, option.backgroundBrush);
    // One point above imageRectForBounds' placement: a row 20 high with an image 18 high puts the
    // image at the row's top.
    const int top = part.y() + int(std::ceil((option.rect.height() - image.height()) / 2.0)) - 1;
    painter->drawImage(QPoint(part.x() + kImageGap, top), image);
    textOption.rect = titleRectForBounds(option.rect, image.size());
    QStyledItemDelegate::paint(painter, textOption, index);
}

QSize PRImageAndTextCell::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Measured with the unscaled image size from the model, not the fitted one paint draws.
    return cellSize(QStyledItemDelegate::sizeHint(option, index), imageOf(index).size());
}

bool PRImageAndTextCell::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                     const QModelIndex &index)
{
    if (event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QWidget *view = option.widget;
        // Both x values are mapped into the top-level window, the frame kOutlineOffset is counted
        // in; with no view they stay in the cell's own coordinates.
        const int windowX = view ? view->mapTo(view->window(), mouse->position().toPoint()).x()
                                 : mouse->position().toPoint().x();
        const int cellX = view ? view->mapTo(view->window(), option.rect.topLeft()).x() : option.rect.x();
        trackMouse(windowX, cellX, imageOf(index).width());
    }
    // The base class still gets the event, so a checkable item toggles as usual.
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

PRTextView::PRTextView(QWidget *parent)
    : QTextEdit(parent)
{
    setReadOnly(true);
    setContextMenuPolicy(Qt::NoContextMenu);
}

void PRTextView::setPreviewText(const QString &text)
{
    // The wrap mode is chosen from the bounded text, after previewText has cut it.
    const QString shown = previewText(text);
    setWordWrapMode(previewWrapMode(shown));
    setPlainText(shown);
}

void PRTextView::mousePressEvent(QMouseEvent *event)
{
    // Accepted without calling the base class, so a click neither moves the caret nor selects.
    event->accept();
}

void PRTextView::keyPressEvent(QKeyEvent *event)
{
    event->accept();
}

void PRTextView::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
}

PRFeedBackView::PRFeedBackView(QWidget *parent)
    : QTextEdit(parent)
{
}

void PRFeedBackView::mousePressEvent(QMouseEvent *event)
{
    // On a placeholder the font is reset to 11 points and black, so typed text loses the
    // placeholder's look, and the click is consumed instead of placing the caret.
    for (const QString &placeholder : kPlaceholderTexts) {
        if (toPlainText() == placeholder) {
            clear();
            QFont font = this->font();
            font.setPointSize(11);
            setFont(font);
            setTextColor(Qt::black);
            event->accept();
            return;
        }
    }
    QTextEdit::mousePressEvent(event);
}

void PRView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), QColor(85, 85, 85));
}

void PRBackView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The image is loaded from the resources on every paint and stretched over the whole widget,
    // aspect ratio not kept.
    painter.drawImage(rect(), QImage(QStringLiteral(":/images/cutImage.png")));
}

void PRButton::enterEvent(QEnterEvent *)
{
    postFrom(this, QStringLiteral("PRbuttonMouseEntered"));
}

void PRButton::leaveEvent(QEvent *)
{
    postFrom(this, QStringLiteral("PRbuttonMouseExited"));
}

void PRViewButton::enterEvent(QEnterEvent *)
{
    postFrom(this, QStringLiteral("PRViewbuttonMouseEntered"));
}

void PRViewButton::leaveEvent(QEvent *)
{
    postFrom(this, QStringLiteral("PRViewbuttonMouseExited"));
}

void PRViewButton::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    // The base press handler is never called, so the button is never pressed down and emits no
    // clicked; the release is swallowed as well.
    postFrom(this, QStringLiteral("MyViewbuttonMouseDown"));
}

void PRViewButton::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void PRProgressView::setProgressValue(float value)
{
    m_value = value;
    update();
}

double PRProgressView::barWidth(float value, double w)
{
    // A bar 4 points wide or less becomes a 2-point sliver: value 0.03 on w 100 gives 3 - 4 = -1,
    // hence 2, while 0.5 gives 46.
    if (value == 0.0f || value > 1.0f)
        return 0.0;
    const double width = double(value) * w - 4.0;
    return width > 0.0 ? width : 2.0;
}

void PRProgressView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();

    painter.save();
    QPainterPath bezel;
    bezel.addRoundedRect(QRectF(0.5, 0, w - 1, h - 1), 8, 8);
    // Clipped to the lower half, so the faint white outline shows only along the bezel's bottom.
    painter.setClipRect(QRectF(0, h / 2, w, h / 2));
    painter.setPen(QColor(255, 255, 255, 51));
    painter.drawPath(bezel);
    painter.restore();
    QPainterPath well;
    well.addRoundedRect(QRectF(1, -0.5, w, h - 1), 8, 8);
    painter.fillPath(well, QColor(168, 168, 168));

    const double bar = barWidth(m_value, w);
    if (bar <= 0.0)
        return;
    QPainterPath path;
    // The bar starts 2 in and 1 down, inside the grey well.
    const QRectF rect(2, 1, bar, h - 4 + 0.5);
    path.addRoundedRect(rect, 4, 4);
    QLinearGradient gradient(rect.bottomLeft(), rect.topLeft());
    gradient.setColorAt(0, QColor(230, 231, 232));
    gradient.setColorAt(1, QColor(233, 234, 234));
    painter.fillPath(path, gradient);
}

QFont lucidaGrande(int points, bool bold)
{
    QFont font(QStringLiteral("Lucida Grande"));
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

QMessageBox *openSheetAlert(QWidget *parent, const QString &objectName, const QString &message,
                            const QString &informative, const QString &button)
{
    // No title and no standard buttons; the one button has AcceptRole, so pressing it closes the
    // alert, and WA_DeleteOnClose then deletes it, making the returned pointer usable only until
    // then.
    auto *alert = new QMessageBox(QMessageBox::Warning, QString(), message, QMessageBox::NoButton, parent);
    alert->setObjectName(objectName);
    alert->setInformativeText(informative);
    alert->addButton(button, QMessageBox::AcceptRole);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->open();
    return alert;
}

PRElidedLabel::PRElidedLabel(QWidget *parent)
    : QLabel(parent)
{
    // A device name or a count is never markup, whatever it looks like.
    setTextFormat(Qt::PlainText);
}

QString PRElidedLabel::oneLineText() const
{
    // Bounded first: a label is measured on every layout pass.
    QString line = previewText(text(), kPreviewFieldLimit);
    // Each break character becomes one space, so "a\r\nb" reads "a  b" with two spaces.
    for (QChar &c : line)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return line;
}

QSize PRElidedLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    const QFontMetrics fm = fontMetrics();
    return QSize(fm.horizontalAdvance(oneLineText()) + m.left() + m.right() + 2 * margin() + 1,
                 fm.height() + m.top() + m.bottom() + 2 * margin());
}

QSize PRElidedLabel::minimumSizeHint() const
{
    // Room for a letter or two and the ellipsis: the layout gives the rest.
    const QMargins m = contentsMargins();
    const QFontMetrics fm = fontMetrics();
    // Taking the smaller with sizeHint keeps a short text from asking more room than its whole
    // width.
    const int least = fm.horizontalAdvance(QStringLiteral("Ww\u2026"));
    return QSize(std::min(least, sizeHint().width()) + m.left() + m.right() + 2 * margin(),
                 fm.height() + m.top() + m.bottom() + 2 * margin());
}

QString PRElidedLabel::shownText() const
{
    // The margin is taken off both sides as in paintEvent's box, so the elision matches what is
    // painted; a negative room is treated as 0.
    const int room = contentsRect().width() - 2 * margin();
    return fontMetrics().elidedText(oneLineText(), Qt::ElideRight, std::max(room, 0));
}

void PRElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawFrame(&painter);
    const QRect box = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, box, int(QStyle::visualAlignment(layoutDirection(), alignment())), palette(),
                          isEnabled(), shownText(), foregroundRole());
}

bool PRElidedLabel::event(QEvent *event)
{
    // Only when the caller set no tooltip: the full text is shown when cut, any tooltip already up
    // is hidden otherwise, and returning true keeps QLabel from handling the event.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        const auto *help = static_cast<QHelpEvent *>(event);
        if (isElided())
            QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(oneLineText(), Qt::WhiteSpaceNormal), this,
                               rect());
        else
            QToolTip::hideText();
        return true;
    }
    return QLabel::event(event);
}

void setPreviewLabel(QLabel *label, const QString &format, const QString &value)
{
    label->setTextFormat(Qt::PlainText);
    // The value is bounded before substitution, so only the record's value is cut and the format's
    // own text stays whole.
    label->setText(format.arg(previewText(value, kPreviewFieldLimit)));
}
