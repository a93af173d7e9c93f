/*
 * Tests for the chat bubble widget PRChatView, the per-message layout PRChatBubbleLayout and the
 * scrolling PRConversationView, which stacks bubbles under a name header and pages them with a
 * more button. Helpers in the anonymous namespace build messages, attachments and conversations
 * whose sides alternate. Tests then check measured text rects, the nine-slice bubble frames, the
 * choice of side and caption, paging, document height and the scroll bar rule, and the header
 * avatar. The picture test relies on the global QThreadPool and on posted events to watch reads
 * arrive off the GUI thread.
 */
#include "tests/support/eventwait.h"
#include "tests/support/bytesread.h"
#include "tests/support/qtprinters.h"

#include "filesafety/primages.h"
#include "widgets/prchatview.h"
#include "widgets/prconversationview.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <cmath>
#include <sys/stat.h>

namespace {

// Fixed name, phone and date keep captions predictable. Type picks the side: the layout test
// expects "Received" to go left (x 0, type 1) and anything else right (x 167, type 0).
std::shared_ptr<PRMessageNode> textMessage(const QString &text, const QString &type = QStringLiteral("Send"))
{
    auto m = std::make_shared<PRMessageNode>();
    m->setMessageName(QStringLiteral("Ann"));
    m->setMessagePhone(QStringLiteral("+1 555 0100"));
    m->setMessageDate(QStringLiteral("2013-05-02 10:15:00"));
    m->setMessageType(type);
    m->setMessageContent(text);
    return m;
}

// The content stays "unused" so a test can tell when the layout fell back to the message text
// instead of an attachment label. Flagged sets the has-attachment flag, though the layout test
// shows the flag is not the only trigger.
std::shared_ptr<PRMessageNode> attachment(const QString &kind, const QString &path, bool flagged = true)
{
    auto m = textMessage(QStringLiteral("unused"));
    m->setIsHasAttach(flagged);
    m->setAttachType(kind);
    m->setAttachmentPath(path);
    return m;
}

// Messages alternate starting with a sent one at index 0. Even indices therefore land right (x
// 167) and odd ones left (x 0), which the stacking test checks through i % 2.
std::shared_ptr<PRMessageTreeNode> conversation(int count)
{
    auto node = std::make_shared<PRMessageTreeNode>();
    node->setMessageTreeNodeName(QStringLiteral("Ann Example"));
    for (int i = 0; i < count; ++i)
        node->messages().append(textMessage(QStringLiteral("message %1").arg(i),
                                            i % 2 ? QStringLiteral("Received") : QStringLiteral("Send")));
    return node;
}

struct ConversationFixture
{
    ConversationFixture()
    {
        // The header and document height expectations are computed for this 425 by 500 size. With
        // a 500 high viewport, two messages fit without a scroll bar.
        view.resize(425, 500);
    }
    PRConversationView view;
};

// Both pixmaps are converted to ARGB32 first, so equal content in different native formats still
// compares equal.
bool samePixels(const QPixmap &a, const QPixmap &b)
{
    return a.toImage().convertToFormat(QImage::Format_ARGB32) == b.toImage().convertToFormat(QImage::Format_ARGB32);
}

// A failed save is reported as a test failure, but the path is still returned.
QString writeJpeg(const QString &dir, const QString &name, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    const QString path = dir + QLatin1Char('/') + name;
    EXPECT_TRUE(image.save(path, "JPEG"));
    return path;
}

} // namespace

TEST(PRChatView, CalculateChatRect)
{
    // A null string, a lone line break and a lone blank all give an empty rect, while the empty
    // but non-null string below is measured. The word case expects width ceil(advance)+36 and
    // height at least floor(line height)+33.
    EXPECT_EQ(PRChatView::calculateChatRect(QString()), QRectF());
    EXPECT_EQ(PRChatView::calculateChatRect(QStringLiteral("\n")), QRectF());
    EXPECT_EQ(PRChatView::calculateChatRect(QStringLiteral(" ")), QRectF());

    // An empty text is measured: no width, at least 15 high.
    const QRectF empty = PRChatView::calculateChatRect(QStringLiteral(""));
    EXPECT_EQ(empty.width(), 0);
    EXPECT_GE(empty.height(), 15);

    QFont font(QStringLiteral("Lucida Grande"));
    font.setPointSize(11);
    const QFontMetricsF metrics(font);
    const QRectF word = PRChatView::calculateChatRect(QStringLiteral("Hello"));
    EXPECT_EQ(word.width(), std::ceil(metrics.horizontalAdvance(QStringLiteral("Hello"))) + 36);
    EXPECT_GE(word.height(), std::floor(metrics.height()) + 33);

    // Long texts wrap at 140, also a word longer than a line.
    const QRectF wrapped = PRChatView::calculateChatRect(QStringLiteral("word ").repeated(40));
    // Forty repetitions of "word " (200 characters) must wrap. The width stays within 140 of text
    // plus 36 padding, and the height exceeds five lines.
    EXPECT_LE(wrapped.width(), 140 + 36);
    EXPECT_GT(wrapped.height(), 5 * metrics.height());
    // Four hundred x's form one unbroken word, which must also be cut at 140 rather than widen the
    // bubble.
    EXPECT_LE(PRChatView::calculateChatRect(QStringLiteral("x").repeated(400)).width(), 140 + 36);
    // A line break adds about one line: the height must exceed the one-word height plus a line,
    // less one pixel of rounding slack.
    EXPECT_GT(PRChatView::calculateChatRect(QStringLiteral("a\nb")).height(), word.height() + metrics.height() - 1);

    // Whole points, so bubbles stack on whole pixels.
    for (const QRectF &r : {word, wrapped, empty}) {
        EXPECT_EQ(r.width(), std::floor(r.width()));
        EXPECT_EQ(r.height(), std::floor(r.height()));
    }
}

TEST(PRChatView, SlicesTileTheBubbleFromTheirImages)
{
    using S = PRChatView;
    // Both bubble types are checked: 1 takes the images with prefix Gry, 0 those with prefix
    // Green, as the prefix below chooses.
    for (int type : {1, 0}) {
        // The frame is 240 by 70 while the text rect is 60 by 35, so the nine slices must stretch
        // to cover the whole frame.
        PRChatView bubble(QRectF(0, 0, 240, 70));
        bubble.initWithName(QString(), QRectF(0, 0, 60, 35), QString(), QStringLiteral("t"), type);
        const auto &f = bubble.contentMatrix();
        // Column by column the rows meet, from the top to the bottom edge.
        for (auto [top, middle, bottom] : {std::tuple{S::TopLeft, S::CenterLeft, S::BottomLeft},
                                           {S::Top, S::Center, S::Bottom},
                                           {S::TopRight, S::CenterRight, S::BottomRight}}) {
            EXPECT_EQ(f[top].top(), 0);
            EXPECT_EQ(f[top].bottom(), f[middle].top());
            EXPECT_EQ(f[middle].bottom(), f[bottom].top());
            EXPECT_EQ(f[bottom].bottom(), 70);
        }
        for (auto [left, middle, right] : {std::tuple{S::TopLeft, S::Top, S::TopRight},
                                           {S::CenterLeft, S::Center, S::CenterRight},
                                           {S::BottomLeft, S::Bottom, S::BottomRight}}) {
            // Neighbouring columns may overlap (GE, not EQ) but must leave no gap, and the right
            // column must end exactly at the 240 edge.
            EXPECT_GE(f[left].right(), f[middle].left());
            EXPECT_GE(f[middle].right(), f[right].left());
            EXPECT_EQ(f[right].right(), 240);
        }
        const QString prefix = type == 1 ? QStringLiteral("Gry") : QStringLiteral("Green");
        // There is one image per slice; only the first and last, the top-left and bottom-right
        // corners, are compared.
        ASSERT_EQ(bubble.imageArray().size(), 9);
        EXPECT_TRUE(samePixels(bubble.imageArray().first(), imageNamed(prefix + QStringLiteral("topl"))));
        EXPECT_TRUE(samePixels(bubble.imageArray().last(), imageNamed(prefix + QStringLiteral("bottomr"))));
    }
}

TEST(PRChatView, TextAndPictureBubbles)
{
    const QRectF r = PRChatView::calculateChatRect(QStringLiteral("Hello"));
    // The frame height is the measured text height plus 35, the margin PRChatBubbleLayout also
    // adds. x 167 is the position sent bubbles get.
    PRChatView text(QRectF(167, 0, 240, r.height() + 35));
    text.initWithName(QStringLiteral("+1"), r, QStringLiteral("date"), QStringLiteral("Hello"), 0);
    EXPECT_EQ(text.geometry(), QRect(167, 0, 240, int(r.height()) + 35));
    // The date line sits 15 in and 5 down, 15 high and as wide as the whole 240 frame.
    EXPECT_EQ(text.dateFrame(), QRectF(15, 5, 240, 15));
    // 7 above the bubble's bottom edge.
    EXPECT_EQ(text.textFrame(), QRectF(25, 28, r.width() + 20, r.height()));
    EXPECT_EQ(text.textColor(), QColor(Qt::black));
    EXPECT_EQ(text.dateColor(), QColor(52, 106, 82));

    const QRectF e = PRChatView::calculateChatRect(QStringLiteral(""));
    PRChatView unsaved(QRectF(0, 0, 240, e.height() + 35));
    unsaved.initWithName(QString(), e, QStringLiteral("date"), QStringLiteral(""), 1);
    // Empty text in a received bubble shows as "Unsaved File" in the attachment colour. Its text
    // frame is e.width()+40, twenty wider than the +20 a normal text gets.
    EXPECT_EQ(unsaved.shownText(), QStringLiteral("Unsaved File"));
    EXPECT_EQ(unsaved.textColor(), QColor(217, 81, 30));
    EXPECT_EQ(unsaved.textFrame().width(), e.width() + 40);
    EXPECT_EQ(unsaved.dateColor(), QColor(17, 11, 137));

    // These three labels come from the layout for attachments and take the same colour as the
    // unsaved label, even on a sent bubble.
    for (const char *file : {"Video File", "Contact File", "Location File"}) {
        PRChatView bubble(QRectF(0, 0, 240, 60));
        bubble.initWithName(QString(), QRectF(0, 0, 80, 25), QString(), QString::fromLatin1(file), 0);
        EXPECT_EQ(bubble.textColor(), QColor(217, 81, 30)) << file;
    }

    PRChatView picture(QRectF(0, 0, 240, 130));
    QPixmap big(400, 200);
    big.fill(Qt::red);
    // A 400 by 200 picture is fitted into an 80 by 80 frame keeping its aspect ratio, giving 80 by
    // 40. The picture variant puts its date 10 down instead of 5.
    picture.initWithName(QStringLiteral("unused"), QStringLiteral("caption"), big, 1);
    EXPECT_EQ(picture.dateFrame(), QRectF(15, 10, 240, 15));
    EXPECT_EQ(picture.imageFrame(), QRectF(30, 27.5, 80, 80));
    EXPECT_EQ(picture.picture().size(), QSize(80, 40));

    PRChatNameView name;
    name.initwithNameString(QStringLiteral("<b>Ann</b>"));
    // The name view renders markup literally: the bold tags stay as visible text because the
    // format is plain.
    EXPECT_EQ(name.textFormat(), Qt::PlainText);
}

TEST(PRChatView, MessagesChooseSideCaptionAndContent)
{
    using Content = PRChatBubbleLayout::Content;
    auto received = textMessage(QStringLiteral("hi"), QStringLiteral("Received"));
    auto layout = PRChatBubbleLayout::forMessage(*received);
    // A received caption joins the name and date with five spaces; a sent one shows only the date.
    EXPECT_EQ(layout.caption, QStringLiteral("Ann     2013-05-02 10:15:00"));
    EXPECT_EQ(layout.type, 1);
    EXPECT_EQ(layout.x, 0);

    // An unknown or empty type falls to the sent side, so only the exact "Received" string chooses
    // the left.
    for (const char *type : {"Send", "unknown", ""}) {
        layout = PRChatBubbleLayout::forMessage(*textMessage(QStringLiteral("hi"), QString::fromLatin1(type)));
        EXPECT_EQ(layout.caption, QStringLiteral("2013-05-02 10:15:00")) << type;
        EXPECT_EQ(layout.type, 0) << type;
        EXPECT_EQ(layout.x, 167) << type;
    }

    // A single blank or line break makes the smallest bubble.
    for (const QString &blank : {QStringLiteral(" "), QStringLiteral("\n"), QString()})
        EXPECT_EQ(PRChatBubbleLayout::forMessage(*textMessage(blank)).height, 35);

    // A path of two characters is an attachment even unflagged; of one it is not.
    layout = PRChatBubbleLayout::forMessage(*attachment(QStringLiteral("Mov"), QStringLiteral("ab"), false));
    // A Mov attachment becomes a text bubble labelled Video File, sized like any text bubble:
    // measured height plus 35.
    EXPECT_EQ(layout.content, Content::Text);
    EXPECT_EQ(layout.text, QStringLiteral("Video File"));
    EXPECT_EQ(layout.height, PRChatView::calculateChatRect(QStringLiteral("Video File")).height() + 35);
    layout = PRChatBubbleLayout::forMessage(*attachment(QStringLiteral("Mov"), QStringLiteral("a"), false));
    EXPECT_EQ(layout.text, QStringLiteral("unused"));

    // Contact and Location are labelled even with an empty path, because the flag is set.
    EXPECT_EQ(PRChatBubbleLayout::forMessage(*attachment(QStringLiteral("Contact"), QString())).text,
              QStringLiteral("Contact File"));
    EXPECT_EQ(PRChatBubbleLayout::forMessage(*attachment(QStringLiteral("Location"), QString())).text,
              QStringLiteral("Location File"));
    // An Image attachment becomes a picture bubble of fixed height 130 that carries its path for
    // the later read.
    layout = PRChatBubbleLayout::forMessage(*attachment(QStringLiteral("Image"), QStringLiteral("/p/IMG_1.JPG")));
    EXPECT_EQ(layout.content, Content::Picture);
    EXPECT_EQ(layout.picturePath, QStringLiteral("/p/IMG_1.JPG"));
    EXPECT_EQ(layout.height, 130);
    // Audio and an empty kind both fall to a placeholder, also 130 high.
    for (const QString &kind : {QStringLiteral("Audio"), QString()}) {
        layout = PRChatBubbleLayout::forMessage(*attachment(kind, QStringLiteral("/p/x.caf")));
        EXPECT_EQ(layout.content, Content::Placeholder);
        EXPECT_EQ(layout.height, 130);
    }
}

TEST(PRConversationView, PagesOfFifty)
{
    // Each case lists the bubble count before any click and after each click, and the more button
    // must exist until the last entry. 49 fits in one page. 50 still shows a button, and the click
    // adds nothing. 51 needs one click and 101 needs two.
    struct Case
    {
        int messages;
        QList<int> bubblesAfterEachClick; // the first entry: before any click
    };
    for (const Case &c : {Case{49, {49}}, Case{50, {50, 50}}, Case{51, {50, 51}}, Case{101, {50, 100, 101}}}) {
        ConversationFixture f;
        f.view.showConversation(conversation(c.messages));
        for (int i = 0; i < c.bubblesAfterEachClick.size(); ++i) {
            const bool last = i == c.bubblesAfterEachClick.size() - 1;
            EXPECT_EQ(f.view.chatViews().size(), c.bubblesAfterEachClick[i]) << c.messages << " click " << i;
            EXPECT_EQ(f.view.haveAddChatNum(), c.bubblesAfterEachClick[i]);
            ASSERT_EQ(f.view.moreButton() != nullptr, !last) << c.messages << " click " << i;
            if (!last)
                QTest::mouseClick(f.view.moreButton(), Qt::LeftButton);
        }
        // Clicks past the end change nothing.
        f.view.ClickMoreBtn();
        EXPECT_EQ(f.view.chatViews().size(), c.messages);
        EXPECT_EQ(f.view.moreButton(), nullptr);
    }
}

TEST(PRConversationView, BubblesStackUnderTheHeaderAndTheButton)
{
    ConversationFixture f;
    auto node = conversation(60);
    // A long received text at index 3 checks that a taller bubble pushes every later one down
    // while keeping the left side of an odd index.
    node->messages()[3] = textMessage(QStringLiteral("a longer text that wraps over several lines of the bubble"),
                                      QStringLiteral("Received"));
    f.view.showConversation(node);
    const auto &bubbles = f.view.chatViews();
    ASSERT_EQ(bubbles.size(), 50);
    // The first bubble starts at y 90, below the name header. Each later one starts where the
    // previous one ends, so frames stack without gaps.
    EXPECT_EQ(bubbles[0]->frame().y(), 90);
    for (int i = 1; i < bubbles.size(); ++i) {
        EXPECT_EQ(bubbles[i]->frame().y(), bubbles[i - 1]->frame().bottom()) << i;
        EXPECT_EQ(bubbles[i]->geometry(), bubbles[i]->frame().toRect()) << i;
        EXPECT_EQ(bubbles[i]->frame().width(), 240);
        EXPECT_EQ(bubbles[i]->frame().x(), i % 2 ? 0 : 167);
        EXPECT_EQ(bubbles[i]->messageType(), i % 2 ? 1 : 0);
    }
    EXPECT_GT(bubbles[3]->frame().height(), bubbles[2]->frame().height());

    const qreal lastBottom = bubbles.last()->frame().bottom();
    ASSERT_NE(f.view.moreButton(), nullptr);
    // The button is 80 by 30 at x 150, ten below the last bubble. After a click the next bubble
    // starts at lastBottom+40, that gap of 10 plus the button's 30.
    EXPECT_EQ(f.view.moreButton()->geometry(), QRect(150, int(lastBottom) + 10, 80, 30));
    EXPECT_EQ(f.view.previousMessageBubbleFrame(), QRectF(150, int(lastBottom) + 10, 80, 30));
    f.view.ClickMoreBtn();
    EXPECT_EQ(f.view.chatViews()[50]->frame().y(), lastBottom + 40);

    // A second conversation replaces the first, from the top.
    f.view.showConversation(conversation(2));
    // Only the two new bubbles remain as children of the document view, so the old ones are
    // deleted, not merely hidden.
    EXPECT_EQ(f.view.documentView()->findChildren<PRChatView *>().size(), 2);
    EXPECT_EQ(f.view.chatViews()[0]->frame().y(), 90);

    f.view.RemoveAllMessageChatView();
    // Removing everything also takes the header widgets, leaving the document view with no widget
    // children.
    EXPECT_TRUE(f.view.documentView()->findChildren<QWidget *>().isEmpty());
    EXPECT_TRUE(f.view.chatViews().isEmpty());
}

TEST(PRConversationView, DocumentHeightFollowsTheLastView)
{
    bool scroller = true;
    // The result is the truncated content bottom or the viewport height, whichever is larger.
    // 300.7 and 500.9 both give 500 with no scroller. 501.5 gives 501 and turns the scroller on.
    EXPECT_EQ(PRConversationView::documentHeight(300.7, 500, &scroller), 500);
    EXPECT_FALSE(scroller);
    EXPECT_EQ(PRConversationView::documentHeight(500.9, 500, &scroller), 500);
    EXPECT_FALSE(scroller);
    EXPECT_EQ(PRConversationView::documentHeight(501.5, 500, &scroller), 501);
    EXPECT_TRUE(scroller);

    ConversationFixture f;
    f.view.show();
    f.view.showConversation(conversation(2));
    // With two messages the document fills the 425 by 500 viewport and the bar is kept off.
    EXPECT_EQ(f.view.documentView()->size(), QSize(425, 500));
    EXPECT_EQ(f.view.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    f.view.showConversation(conversation(30));
    const qreal bottom = f.view.chatViews().last()->frame().bottom();
    // Thirty messages overflow, so the document is as tall as the truncated bottom of the last
    // bubble and the bar is always on.
    EXPECT_EQ(f.view.documentView()->height(), int(bottom));
    EXPECT_EQ(f.view.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // Resizing the view keeps the rule.
    f.view.resize(425, int(bottom) + 100);
    EXPECT_EQ(f.view.documentView()->height(), int(bottom) + 100);
    EXPECT_EQ(f.view.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST(PRConversationView, HeaderAvatar)
{
    auto node = conversation(1);
    const QImage contact = imageNamed(QStringLiteral("contact")).toImage();
    // Without contact image data the avatar is the bundled contact image.
    EXPECT_EQ(PRConversationView::avatarImage(*node), contact);

    QImage face(400, 300, QImage::Format_RGB32);
    face.fill(Qt::green);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    face.save(&buffer, "PNG");
    node->messages()[0]->setContactImageData(png);
    // A 400 by 300 PNG comes back at 80 by 60, keeping 4:3 within an 80 square.
    EXPECT_EQ(PRConversationView::avatarImage(*node).size(), QSize(80, 60));

    // Undecodable bytes fall back to the bundled image, and a node without messages gives a null
    // image.
    node->messages()[0]->setContactImageData(QByteArray("not a picture"));
    EXPECT_EQ(PRConversationView::avatarImage(*node), contact);
    EXPECT_TRUE(PRConversationView::avatarImage(PRMessageTreeNode()).isNull());

    // The header of a conversation without messages: no avatar, the name.
    ConversationFixture f;
    f.view.showConversation(conversation(0));
    auto *avatarLabel = f.view.documentView()->findChild<QLabel *>(QStringLiteral("chatAvatar"));
    auto *name = f.view.documentView()->findChild<PRChatNameView *>();
    ASSERT_TRUE(avatarLabel && name);
    EXPECT_TRUE(avatarLabel->pixmap().isNull());
    EXPECT_EQ(name->geometry(), QRect(72, 25, 260, 20));
    // Even with no messages, previousMessageBubbleFrame reports the 260 by 20 frame at y 70, below
    // the name.
    EXPECT_EQ(f.view.previousMessageBubbleFrame(), QRectF(72, 70, 260, 20));
}

TEST(PRConversationView, PicturesAreReadSmallAndNeverBlock)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString photo = writeJpeg(dir.path(), QStringLiteral("IMG_0001.JPG"), QSize(4000, 3000));
    const QImage small = PRConversationView::readChatPicture(photo);
    // A 4000 by 3000 JPEG comes back at 80 by 60, so readChatPicture fits pictures into an 80
    // square.
    EXPECT_EQ(small.size(), QSize(80, 60));

    // A huge file that is no picture, a directory, a pipe: no picture, at once.
    const QString huge = dir.filePath(QStringLiteral("huge.jpg"));
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Four shifted left by thirty makes a 4 GiB file of zeros, created by resizing rather than
        // by writing.
        ASSERT_TRUE(file.resize(qint64(4) << 30));
    }
    const QString pipe = dir.filePath(QStringLiteral("pipe.png"));
    // A named pipe with mode 0600 and no writer.
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // Refused before a byte is read (a FIFO without writer would not even
    // return from its open).
    const qint64 before = bytesReadByProcess();
    for (const QString &path : {huge, dir.path(), pipe, dir.filePath(QStringLiteral("missing.png")), QString()})
        EXPECT_TRUE(PRConversationView::readChatPicture(path).isNull()) << path.toStdString();
    // All five paths together may cost the process less than 64 KiB of reads, measured by
    // bytesReadByProcess before and after.
    EXPECT_LT(bytesReadByProcess() - before, 64 * 1024);

    auto node = conversation(0);
    for (const QString &path : {photo, huge, pipe})
        node->messages().append(attachment(QStringLiteral("Image"), path));
    ConversationFixture f;
    QSignalSpy loaded(&f.view, &PRConversationView::picturesLoaded);
    f.view.showConversation(node);
    // The pictures come by queued calls: none is read while the bubbles are
    // placed, so none is shown before the GUI thread's events run.
    ASSERT_EQ(f.view.chatViews().size(), 3);
    // Straight after showConversation all three reads are pending, and no bubble yet holds an 80
    // by 60 picture.
    EXPECT_EQ(f.view.pendingPictureCount(), 3) << "pictures are read off the GUI thread";
    for (int i : {0, 1, 2})
        EXPECT_FALSE(f.view.chatViews()[i]->picture().size() == QSize(80, 60)) << i;
    // Once every read has finished, picturesLoaded has fired once for the whole batch, not once
    // per picture.
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.view.pendingPictureCount() == 0; }, 10000));
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_EQ(f.view.chatViews()[0]->picture().size(), QSize(80, 60));
    for (int i : {1, 2})
        EXPECT_TRUE(samePixels(f.view.chatViews()[i]->picture(), imageNamed(QStringLiteral("Contact")))) << i;

    // Bubbles removed, or a view gone, before their pictures arrive: every
    // read ended and every queued call run, nothing reaches the bubbles
    // removed, and the view says no more pictures were loaded.
    f.view.showConversation(node);
    f.view.RemoveAllMessageChatView();
    // Removing the bubbles drops the pending count to zero at once, even while reads may still run
    // in the pool.
    EXPECT_EQ(f.view.pendingPictureCount(), 0);
    {
        // This view is destroyed with three reads pending, and its queued results must reach
        // nothing once it is gone.
        PRConversationView gone;
        gone.showConversation(node);
        EXPECT_EQ(gone.pendingPictureCount(), 3);
    }
    // Waiting for the global pool and then flushing posted events runs every queued delivery. The
    // spy staying at 1 shows none was delivered.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(loaded.count(), 1) << "a read for removed bubbles was delivered";
    EXPECT_TRUE(f.view.chatViews().isEmpty());

    // The view still works after all that: a fresh conversation's pictures arrive.
    f.view.showConversation(node);
    // A new conversation after all the removals still gets its signal within the event wait limit.
    EXPECT_TRUE(loaded.wait(testsupport::kEventWaitMs));
    EXPECT_EQ(f.view.chatViews()[0]->picture().size(), QSize(80, 60));
}

// What keeps a long conversation quick to open: only a page of bubbles is
// laid out at a time, however many messages there are. The times are
// measured by ostra-results-bench.
TEST(PRConversationView, LongConversationsOpenQuickly)
{
    auto node = std::make_shared<PRMessageTreeNode>();
    node->setMessageTreeNodeName(QStringLiteral("Ann Example"));
    const QString sentence = QStringLiteral("Are we still on for dinner tonight? I can bring dessert. ");
    // There are 20000 messages of one to four sentences each, ending in their index, with two of
    // every three received.
    for (int i = 0; i < 20000; ++i)
        node->messages().append(textMessage(sentence.repeated(1 + i % 4) + QString::number(i),
                                            i % 3 ? QStringLiteral("Received") : QStringLiteral("Send")));
    ConversationFixture f;
    f.view.show();
    f.view.showConversation(node);
    // Only kPreviewCount bubbles are built at first. After ten clicks there are 550, consistent
    // with the pages of fifty the paging test shows.
    ASSERT_EQ(f.view.chatViews().size(), PRConversationView::kPreviewCount);
    for (int i = 0; i < 10; ++i)
        f.view.ClickMoreBtn();
    const auto &bubbles = f.view.chatViews();
    ASSERT_EQ(bubbles.size(), 550);
    // In order, the last one the 550th message.
    EXPECT_TRUE(bubbles.first()->shownText().endsWith(QStringLiteral(" 0")));
    EXPECT_TRUE(bubbles.last()->shownText().endsWith(QStringLiteral(" 549")));
    // Still more to show: the button is there, and the bubbles stack downwards.
    EXPECT_TRUE(f.view.documentView()->findChild<QPushButton *>());
    // Every y must be strictly greater than the one before, across all 550 bubbles.
    for (qsizetype i = 1; i < bubbles.size(); ++i)
        ASSERT_GT(bubbles[i]->frame().y(), bubbles[i - 1]->frame().y()) << i;
}

// OSTRA_CHAT_SCREENSHOT=/tmp/chat.png saves a conversation of every kind of
// bubble to look at.
TEST(PRConversationView, Screenshot)
{
    const QString shot = qEnvironmentVariable("OSTRA_CHAT_SCREENSHOT");
    // The test is skipped unless the environment variable names an output file.
    if (shot.isEmpty())
        GTEST_SKIP();
    QTemporaryDir dir;
    auto sample = std::make_shared<PRMessageTreeNode>();
    sample->setMessageTreeNodeName(QStringLiteral("Ann Example"));
    sample->messages() << textMessage(QStringLiteral("Hi! Are we still on for dinner tonight?"),
                                      QStringLiteral("Received"))
                       << textMessage(QStringLiteral("Yes, 7 pm at the usual place. I can bring dessert."))
                       << attachment(QStringLiteral("Image"),
                                     writeJpeg(dir.path(), QStringLiteral("a.jpg"), QSize(1200, 900)))
                       << attachment(QStringLiteral("Mov"), QStringLiteral("/nowhere/IMG_2.MOV"))
                       << textMessage(QStringLiteral("Great, see you then"), QStringLiteral("Received"))
                       << textMessage(QStringLiteral(""), QStringLiteral("Received"))
                       << attachment(QStringLiteral("Location"), QStringLiteral("/nowhere/loc.vcf"));
    // The picture attachment is switched to received, so pictures appear on both sides.
    sample->messages()[2]->setMessageType(QStringLiteral("Received"));
    PRConversationView view;
    view.resize(425, 760);
    view.showConversation(sample);
    // The wait of up to five seconds lets the saved image show the loaded picture rather than the
    // bubble before it arrives.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.pendingPictureCount() == 0; }, 5000));
    view.grab().save(shot);
}
