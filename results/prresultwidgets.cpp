/*
 * Builds the results page's widgets with one font and one look. Each factory creates its widget as
 * a child of the given parent, styles it and returns it for the caller to place. The exception is
 * field, which also adds its label to the column that panel created. PRBackdrop paints its picture
 * stretched to its own size, but takes its size from any layout set on it.
 */
#include "results/prresultwidgets.h"

#include "filesafety/primages.h"
#include "widgets/prsharedcontrols.h"

#include <QLayout>
#include <QVBoxLayout>

PRBackdrop::PRBackdrop(const QString &image, QWidget *parent)
    : QLabel(parent)
{
    setPixmap(imageNamed(image));
    setScaledContents(true);
}

QSize PRBackdrop::sizeHint() const
{
    // With a layout the hint is what the controls in it need; without one it falls back to
    // QLabel's hint, which follows the picture.
    return layout() ? layout()->sizeHint() : QLabel::sizeHint();
}

QSize PRBackdrop::minimumSizeHint() const
{
    return layout() ? layout()->minimumSize() : QLabel::minimumSizeHint();
}

namespace PRResultWidgets {

QLabel *label(QWidget *parent, const QString &text, int points, bool bold)
{
    auto *l = new QLabel(parent);
    l->setFont(lucidaGrande(points, bold));
    // Set before the text, so a text holding angle brackets shows them as written.
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    return l;
}

PRElidedLabel *elidedLabel(QWidget *parent, int points, bool bold)
{
    auto *l = new PRElidedLabel(parent);
    l->setFont(lucidaGrande(points, bold));
    return l;
}

PRButton *categoryButton(QWidget *parent, const QString &title, const QString &image)
{
    auto *b = new PRButton(title, parent);
    b->setIcon(iconNamed(image));
    b->setIconSize(QSize(28, 28));
    b->setFlat(true);
    b->setFont(lucidaGrande(12));
    b->setMinimumHeight(40);
    // The selectors name the PRButton type, so the style reaches these buttons only; disabled
    // categories turn grey, and hover tints the row.
    b->setStyleSheet(QStringLiteral("PRButton { text-align: left; padding-left: 10px; border: none; }"
                                    "PRButton:hover { background: rgb(227, 234, 239); }"
                                    "PRButton:disabled { color: rgb(160, 160, 160); }"));
    return b;
}

PRButton *linkButton(QWidget *parent, const QString &title)
{
    auto *b = new PRButton(title, parent);
    b->setFlat(true);
    b->setFont(lucidaGrande(11));
    b->setStyleSheet(QStringLiteral("PRButton { border: none; color: rgb(121, 139, 167); }"
                                    "PRButton:disabled { color: rgb(190, 190, 190); }"));
    return b;
}

QLabel *field(QWidget *parent, QVBoxLayout *column, int points, bool bold)
{
    auto *l = new QLabel(parent);
    l->setFont(lucidaGrande(points, bold));
    // Every field shows record text: never markup.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(l);
    return l;
}

QWidget *panel(QWidget *parent, QVBoxLayout **column)
{
    auto *w = new QWidget(parent);
    w->setMinimumWidth(240);
    *column = new QVBoxLayout(w);
    (*column)->setContentsMargins(12, 8, 8, 8);
    (*column)->setSpacing(6);
    return w;
}

} // namespace PRResultWidgets
