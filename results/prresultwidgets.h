#pragma once

// The pieces the results page and its parts build their widgets from: one
// look for every label, button and row background of the page.

#include <QLabel>
#include <QString>

class PRButton;
class PRElidedLabel;
class QVBoxLayout;
class QWidget;

// A picture behind a row of controls. A QLabel sizes itself by its picture
// and knows nothing of the layout set on it, so the page would squeeze the
// controls over one another; this one asks its layout.
class PRBackdrop : public QLabel
{
public:
    PRBackdrop(const QString &image, QWidget *parent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};

namespace PRResultWidgets {

// A plain-text label: some show what a backup says of itself (the device's
// name), never markup.
QLabel *label(QWidget *parent, const QString &text = {}, int points = 12, bool bold = false);
PRElidedLabel *elidedLabel(QWidget *parent, int points = 12, bool bold = false);
PRButton *categoryButton(QWidget *parent, const QString &title, const QString &image);
PRButton *linkButton(QWidget *parent, const QString &title);
// A record's field in a preview: plain text, selectable, added to column.
QLabel *field(QWidget *parent, QVBoxLayout *column, int points = 12, bool bold = false);
// A preview panel and its column of fields.
QWidget *panel(QWidget *parent, QVBoxLayout **column);

} // namespace PRResultWidgets
