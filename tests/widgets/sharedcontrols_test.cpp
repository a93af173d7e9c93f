/*
 * Checks the shared widget helpers in isolation: the cell's image and text geometry, how it scales
 * a tall image, its static icon-hit flag, the notifications buttons post on hover and press, the
 * read-only and placeholder text views, the progress bar, image resizing and the eliding label.
 * Most checks call static geometry functions with fixed numbers. The rest paint into an image or
 * grab a widget and compare pixels. main picks the offscreen platform unless one is already set,
 * so the tests run without a display.
 */
#include "tests/support/qtprinters.h"
#include "filesafety/prthumbnailer.h"

#include "platform/notificationcenter.h"
#include "widgets/prsharedcontrols.h"
#include "tests/widgets/layoutchecks.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QSignalSpy>
#include <QTest>

TEST(PRImageAndTextCell, GeometryWithAndWithoutAnImage)
{
    const QRect bounds(10, 20, 200, 24);
    const QSize icon(16, 16);
    // The image rect sits 3 right of the bounds and is centred in height: 20 + (24 − 16) / 2 = 24.
    // The title starts after the image at 13 + 16 = 29 and runs to the bounds' right edge at 210,
    // so it is 181 wide.
    EXPECT_EQ(PRImageAndTextCell::imageRectForBounds(bounds, icon), QRect(13, 24, 16, 16));
    EXPECT_EQ(PRImageAndTextCell::titleRectForBounds(bounds, icon), QRect(29, 20, 181, 24));
    // The width grows by the icon plus 3: 50 + 16 + 3 = 69. With no image only the 3 is added,
    // which gives 53.
    EXPECT_EQ(PRImageAndTextCell::cellSize(QSize(50, 18), icon), QSize(69, 18));
    EXPECT_EQ(PRImageAndTextCell::cellSize(QSize(50, 18), QSize()), QSize(53, 18));
    // A null icon size gives null rects, not zero-width ones.
    EXPECT_TRUE(PRImageAndTextCell::imageRectForBounds(bounds, QSize()).isNull());
    EXPECT_TRUE(PRImageAndTextCell::titleRectForBounds(bounds, QSize()).isNull());
    // Without an image the text sits 5 points lower.
    EXPECT_EQ(PRImageAndTextCell::textRectWithoutImage(bounds), QRect(10, 25, 200, 19));
}

TEST(PRImageAndTextCell, AnImageTallerThanItsRowIsShownWholeAndSmaller)
{
    QStandardItemModel model(1, 1);
    QImage red(32, 32, QImage::Format_ARGB32);
    red.fill(Qt::red);
    // A 32-pixel image stored under ImageRole and painted into a 26-pixel row, so the cell has to
    // shrink it.
    model.setData(model.index(0, 0), red, PRImageAndTextCell::ImageRole);
    PRImageAndTextCell cell;
    QImage row(200, 26, QImage::Format_ARGB32);
    row.fill(Qt::white);
    {
        QPainter painter(&row);
        QStyleOptionViewItem option;
        option.rect = row.rect();
        cell.paint(&painter, option, model.index(0, 0));
    }
    // The bounding box of every pure red pixel measures what the cell actually drew, whatever rect
    // it used.
    QRect drawn;
    for (int y = 0; y < row.height(); ++y)
        for (int x = 0; x < row.width(); ++x)
            if (row.pixelColor(x, y) == QColor(Qt::red))
                drawn |= QRect(x, y, 1, 1);
    // Square, inside the row with a point to spare: not cut at the row's edges.
    EXPECT_EQ(drawn.width(), drawn.height());
    EXPECT_LE(drawn.height(), 24);
    EXPECT_GE(drawn.top(), 0);
    EXPECT_LT(drawn.bottom(), row.height() - 1);
    // A small one keeps its size.
    EXPECT_EQ(PRImageAndTextCell::fittedImage(QImage(16, 16, QImage::Format_ARGB32), 26).size(), QSize(16, 16));
}

TEST(PRImageAndTextCell, CheckIconHitFlag)
{
    // A cell frame at x 10 with a 16-point icon: window x 282 is on it, 283 past it.
    PRImageAndTextCell::trackMouse(282, 10, 16);
    // trackMouse leaves its result in class-level state that checkIconHit reads back, so each pair
    // of calls must stay in this order.
    EXPECT_TRUE(PRImageAndTextCell::checkIconHit());
    PRImageAndTextCell::trackMouse(283, 10, 16);
    EXPECT_FALSE(PRImageAndTextCell::checkIconHit());
}

TEST(PRButtons, HoverAndPressAreAnnounced)
{
    QStringList seen;
    QObject *sender = nullptr;
    int owner = 0;
    // Every observer is keyed by the address of owner, so the single removeObserver call at the
    // end drops all five.
    for (const char *name : {"PRbuttonMouseEntered", "PRbuttonMouseExited", "PRViewbuttonMouseEntered",
                             "PRViewbuttonMouseExited", "MyViewbuttonMouseDown"})
        NotificationCenter::defaultCenter().addObserver(&owner, QString::fromLatin1(name), [&](const Notification &n) {
            seen << n.name;
            // The notification carries its sender as a QObject pointer inside a QVariant.
            sender = n.object.value<QObject *>();
        });

    PRButton button;
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    // sendEvent delivers enter and leave straight to the widget, so no real pointer movement is
    // needed.
    QApplication::sendEvent(&button, &enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_EQ(sender, &button);

    PRViewButton tile;
    QSignalSpy clicked(&tile, &QPushButton::clicked);
    QApplication::sendEvent(&tile, &enter);
    QApplication::sendEvent(&tile, &leave);
    // mouseClick aims at the widget's centre by default; the resize gives the press a known spot
    // at (20, 20).
    tile.resize(40, 40);
    QTest::mouseClick(&tile, Qt::LeftButton);
    EXPECT_EQ(sender, &tile);
    EXPECT_EQ(clicked.count(), 0) << "the press goes to the observers, not to the button's own action";
    EXPECT_EQ(seen, (QStringList{QStringLiteral("PRbuttonMouseEntered"), QStringLiteral("PRbuttonMouseExited"),
                                 QStringLiteral("PRViewbuttonMouseEntered"), QStringLiteral("PRViewbuttonMouseExited"),
                                 QStringLiteral("MyViewbuttonMouseDown")}));
    // The lambdas capture seen and sender by reference while the default center outlives the test,
    // so the observers must go before those locals do.
    NotificationCenter::defaultCenter().removeObserver(&owner);
}

TEST(PRTextViews, ReadOnlyPreviewAndFeedbackPlaceholder)
{
    PRTextView preview;
    preview.setPlainText(QStringLiteral("message"));
    // keyClicks sends real key events, so the unchanged text shows that the view takes no typing.
    QTest::keyClicks(&preview, QStringLiteral("typed"));
    EXPECT_EQ(preview.toPlainText(), QStringLiteral("message"));
    EXPECT_EQ(preview.contextMenuPolicy(), Qt::NoContextMenu);

    PRFeedBackView feedback;
    feedback.resize(200, 100);
    feedback.setPlainText(QStringLiteral("Provide any suggestions or problems to us."));
    // A click clears the text only while it still equals the placeholder sentence.
    QTest::mouseClick(feedback.viewport(), Qt::LeftButton);
    EXPECT_EQ(feedback.toPlainText(), QString());
    feedback.setPlainText(QStringLiteral("my idea"));
    QTest::mouseClick(feedback.viewport(), Qt::LeftButton);
    EXPECT_EQ(feedback.toPlainText(), QStringLiteral("my idea")) << "typed text is kept";
}

TEST(PRProgressView, BarWidthAndDrawing)
{
    // Expected widths: 0, and anything above 1, give 0. A tiny fraction gives at least 2. In
    // between the values fit 200 × v − 4, so 0.5 gives 96 and 1.0 gives 196.
    EXPECT_EQ(PRProgressView::barWidth(0.0f, 200), 0.0);
    EXPECT_EQ(PRProgressView::barWidth(1.5f, 200), 0.0);
    EXPECT_EQ(PRProgressView::barWidth(0.001f, 200), 2.0);
    EXPECT_DOUBLE_EQ(PRProgressView::barWidth(0.5f, 200), 96.0);
    EXPECT_DOUBLE_EQ(PRProgressView::barWidth(1.0f, 200), 196.0);

    PRProgressView bar;
    bar.resize(200, 20);
    bar.setProgressValue(0.5f);
    const QImage half = bar.grab().toImage();
    bar.setProgressValue(0.0f);
    const QImage empty = bar.grab().toImage();
    EXPECT_NE(half, empty);
    // At x 50 the half bar is drawn. At x 150, past its 96-pixel width, both images still show the
    // empty track.
    EXPECT_NE(half.pixelColor(50, 10), empty.pixelColor(50, 10));
    EXPECT_EQ(half.pixelColor(150, 10), empty.pixelColor(150, 10));
}

TEST(ImageResize, WhiteBackgroundAndInvalidImages)
{
    QImage red(10, 10, QImage::Format_ARGB32);
    red.fill(QColor(255, 0, 0, 128));
    // Over white, red at alpha 128 keeps about 255 × (1 − 128/255) = 127 of green, hence the check
    // for more than 100.
    const QImage resized = resizeTo(red, QSize(20, 30));
    EXPECT_EQ(resized.size(), QSize(20, 30));
    EXPECT_GT(resized.pixelColor(5, 5).green(), 100) << "drawn over white";
    EXPECT_EQ(thumbnailImage(red, QSize(4, 4)).size(), QSize(4, 4));
    // A null image thumbnails to a null image, not to a blank one of the requested size.
    EXPECT_TRUE(thumbnailImage(QImage(), QSize(4, 4)).isNull());
}

TEST(PRElidedLabel, CutWithAnEllipsisAndWholeInItsTooltip)
{
    QWidget window;
    PRElidedLabel label(&window);
    // Markup and line breaks as a backup may hold them: shown as text, on one line.
    label.setText(QStringLiteral("<b>Anna's</b>\niPhone"));
    // Plain text format keeps the tags from being read as markup. The newline becomes a space, as
    // the expected line shows.
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    const QString line = QStringLiteral("<b>Anna's</b> iPhone");
    label.resize(label.sizeHint());
    EXPECT_EQ(label.shownText(), line);
    EXPECT_FALSE(label.isElided());
    EXPECT_TRUE(LayoutChecks::toolTipShown(&label).isEmpty()) << "a whole text needs no tooltip";

    // The least it asks for is a letter or two, however long the text.
    label.setText(QStringLiteral("x").repeated(100000));
    // A 100000-letter text sets the test: the minimum width stays under 80, and the short line
    // gives the same value, so it does not follow the text's length.
    const int least = label.minimumSizeHint().width();
    EXPECT_LT(least, 80);
    label.setText(line);
    EXPECT_EQ(label.minimumSizeHint().width(), least);

    // Twenty pixels above the minimum is narrower than the whole line, which forces eliding once
    // the window is shown.
    label.resize(least + 20, label.sizeHint().height());
    window.show();
    EXPECT_TRUE(label.isElided());
    EXPECT_TRUE(label.shownText().endsWith(QChar(0x2026)));
    // The elided text, ellipsis included, fits within the label's width.
    EXPECT_LE(label.fontMetrics().horizontalAdvance(label.shownText()), label.width());
    // Shown escaped: the tooltip is the text, not markup made of it.
    EXPECT_EQ(LayoutChecks::toolTipShown(&label), Qt::convertFromPlainText(line, Qt::WhiteSpaceNormal));
    EXPECT_FALSE(label.grab().isNull());
}

int main(int argc, char **argv)
{
    // Widget tests never need a display, also when listed by CTest.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    preferFFmpegBackend();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
