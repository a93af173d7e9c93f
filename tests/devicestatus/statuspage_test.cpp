/*
 * Checks the storage arithmetic of StorageBoard, the piece layout of PRColorProgressView and the
 * labels of PRDeviceStatusPage. usedFree is driven by a table of normal, zero, inverted, negative
 * and largest figures; segments is checked against hand-added metrics, and again with more in use
 * than the phone holds. The bar is checked in both its used/free and its many-segment modes, and
 * the page is checked both showing a phone and being cleared for the next one.
 */
#include "platform/textformat.h"
#include "device/amd/cfconversions.h"
#include "devicestatus/prcolorprogressview.h"
#include "devicestatus/prdevicestatuspage.h"
#include "device/status/storageboard.h"
#include "tests/support/windowtesting.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include <limits>

namespace {

QLabel *label(const PRDeviceStatusPage &page, const char *name)
{
    return testsupport::child<QLabel>(&page, name);
}

PRColorProgressView *bar(const PRDeviceStatusPage &page)
{
    return testsupport::child<PRColorProgressView>(&page, "iDeviceColorView");
}

// Decimal gigabytes, so 64 * GB is 64e9 bytes.
constexpr quint64 GB = 1000ull * 1000 * 1000;

QVariantMap physical(quint64 bytes)
{
    return {{QStringLiteral("_PhysicalSize"), qint64(bytes)}};
}

TEST(StorageBoard, UsedAndFreeStayWithinTheBarWhateverThePhoneSays)
{
    constexpr quint64 kMax = std::numeric_limits<quint64>::max();
    const QString zero = TextFormat::sizeText(0);
    // A phone's figures reach the board through the plist number conversion:
    // a negative count is no count.
    const quint64 negative = amd::cfNumberToUInt64(QVariant(qint64(-5 * GB)));
    struct Case
    {
        const char *what;
        quint64 capacity, available;
        float used, free;
        QString usedText, freeText;
    };
    const Case cases[] = {
        {"a plain phone", 64 * GB, 16 * GB, 0.75f, 0.25f, TextFormat::sizeText(48 * GB), TextFormat::sizeText(16 * GB)},
        {"all free", 64 * GB, 64 * GB, 0, 1, zero, TextFormat::sizeText(64 * GB)},
        {"free above capacity", 10 * GB, 11 * GB, 0, 0, zero, TextFormat::sizeText(10 * GB)},
        {"no capacity", 0, 5 * GB, 0, 0, zero, TextFormat::sizeText(5 * GB)},
        {"nothing at all", 0, 0, 0, 0, zero, zero},
        {"negative free", 64 * GB, negative, 1, 0, TextFormat::sizeText(64 * GB), zero},
        {"negative capacity", negative, 5 * GB, 0, 0, zero, TextFormat::sizeText(5 * GB)},
        {"largest free", 64 * GB, kMax, 0, 0, zero, TextFormat::sizeText(64 * GB)},
        {"largest capacity", kMax, 1, 1, 0, TextFormat::sizeText(quint64(std::numeric_limits<qint64>::max() - 1)),
         TextFormat::sizeText(1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const StorageBoard::UsedFree bar = StorageBoard::usedFree(c.capacity, c.available);
        EXPECT_NEAR(bar.used, c.used, 1e-6);
        EXPECT_NEAR(bar.free, c.free, 1e-6);
        EXPECT_EQ(bar.usedText, c.usedText);
        EXPECT_EQ(bar.freeText, c.freeText);
    }
}

TEST(StorageBoard, SegmentsFromMetricsWithOthersNeverNegative)
{
    const QVariantMap metrics{
        {QStringLiteral("Application"), physical(8 * GB)},
        {QStringLiteral("Media"), QVariantMap{{QStringLiteral("Music"), physical(4 * GB)},
                                              {QStringLiteral("Movie"), physical(2 * GB)}}},
        {QStringLiteral("Photo"), QVariantMap{{QStringLiteral("Photo"), physical(1 * GB)},
                                              {QStringLiteral("CameraRoll"), physical(3 * GB)}}},
    };
    // Used is 64 - 16 = 48 GB; counted is 8 apps + 4 music + 2 movie + 1 photo + 3 camera roll =
    // 18 GB, so others is 30 GB, and photo sums Photo and CameraRoll to 4 of 64.
    auto s = StorageBoard::segments(StorageBoard::readMetrics(metrics), 64 * GB, 16 * GB);
    EXPECT_FLOAT_EQ(s.app, 0.125f);
    EXPECT_FLOAT_EQ(s.photo, 4.0f / 64);
    EXPECT_FLOAT_EQ(s.others, 30.0f / 64);
    EXPECT_EQ(s.photoText, QStringLiteral("Photo: ") + TextFormat::sizeText(4 * GB));
    EXPECT_EQ(s.otherText, QStringLiteral("Others: ") + TextFormat::sizeText(30 * GB));

    // No "Media": music and movie are 0; more in use than the phone holds:
    // others is 0, not a wrapped number.
    QVariantMap noMedia = metrics;
    noMedia.remove(QStringLiteral("Media"));
    // 100 GB of apps against 48 GB used: others is held at 0 and the app share at most 1.
    noMedia[QStringLiteral("Application")] = physical(100 * GB);
    s = StorageBoard::segments(StorageBoard::readMetrics(noMedia), 64 * GB, 16 * GB);
    EXPECT_EQ(s.musicText, QStringLiteral("Music: ") + TextFormat::sizeText(0));
    EXPECT_EQ(s.music, 0.0f);
    EXPECT_EQ(s.others, 0.0f);
    EXPECT_LE(s.app, 1.0f);
    // A capacity of 0 yields an app share of 0.
    EXPECT_EQ(StorageBoard::segments(StorageBoard::readMetrics(metrics), 0, 0).app, 0.0f);
}

TEST(PRColorProgressView, PiecesOfBothModes)
{
    PRColorProgressView bar;
    bar.setProgressValueWithusedValue(0.75f, 0.25f);
    auto pieces = bar.pieces(400, 24);
    ASSERT_EQ(pieces.size(), 1);
    // At 400 by 24 the used piece starts at x 2, y 1, and is 0.75 * 400 = 300 wide and 20.5 high.
    EXPECT_EQ(pieces[0].rect, QRectF(2, 1, 300, 20.5));
    EXPECT_EQ(pieces[0].from, QColor(252, 61, 45));
    bar.setProgressValueWithusedValue(0.25f, 0.75f);
    // The first piece's colour follows the used share, as 0.75 and 0.25 show.
    EXPECT_EQ(bar.pieces(400, 24)[0].from, QColor(139, 234, 254));
    bar.setProgressValueWithusedValue(0, 1);
    EXPECT_TRUE(bar.pieces(400, 24).isEmpty());

    // A tiny share is 2 wide; a share of 0 takes no room.
    bar.setProgressValueWithMusicValue(0.001f, 0, 0.5f, 0, 0.25f);
    pieces = bar.pieces(400, 24);
    ASSERT_EQ(pieces.size(), 3);
    // 0.001 * 400 = 0.4 is widened to 2, so the 0.5 piece starts at x 2 and is 200 wide and the
    // 0.25 piece starts at 202; unlike the other mode, this one starts at x 0.
    EXPECT_EQ(pieces[0].rect, QRectF(0, 1, 2, 20.5));
    EXPECT_EQ(pieces[1].rect, QRectF(2, 1, 200, 20.5));
    EXPECT_EQ(pieces[1].from, QColor(90, 152, 215));
    EXPECT_EQ(pieces[2].rect.x(), 202);
    // A NaN share yields no pieces at all.
    bar.setProgressValueWithMusicValue(std::numeric_limits<float>::quiet_NaN(), 0, 0, 0, 0);
    EXPECT_TRUE(bar.pieces(400, 24).isEmpty());
}

TEST(PRDeviceStatusPage, ShowsThePhonePlainAndForgetsThePreviousOne)
{
    PRDeviceStatusPage page;
    PRiDeviceNode node;
    // Markup in the name must show as literal text in a plain-text label.
    node.deviceName = QStringLiteral("<img src=\"/dev/zero\">Phone");
    node.iOSVersion = QStringLiteral("16.7.2");
    node.totalDeviceSize = 64 * GB;
    node.freeDeviceSize = 16 * GB;
    node.deviceSize = TextFormat::sizeText(64 * GB);
    node.freeSize = TextFormat::sizeText(16 * GB);
    node.seriNumber = QStringLiteral("F2LX");
    page.showDevice(node);
    EXPECT_EQ(label(page, "iDeviceNamelab")->text(), node.deviceName);
    EXPECT_EQ(label(page, "iDeviceNamelab")->textFormat(), Qt::PlainText);
    EXPECT_EQ(label(page, "freeSpacelab")->text(), node.freeSize + QStringLiteral(" free"));
    // The used figure is worked out from the node's byte counts, 64 - 16 = 48 GB, not taken from a
    // string.
    EXPECT_EQ(label(page, "usedSpaceLab")->text(), TextFormat::sizeText(48 * GB) + QStringLiteral(" of ") + node.deviceSize);
    EXPECT_FALSE(bar(page)->showsMore());

    page.showBoard({{QStringLiteral("Application"), physical(8 * GB)}}, node);
    // Board metrics switch the bar into its many-segment mode.
    EXPECT_TRUE(bar(page)->showsMore());
    EXPECT_EQ(label(page, "appSizelab")->text(), QStringLiteral("Apps: ") + TextFormat::sizeText(8 * GB));

    // The next phone gives no serial number: the old one must not stay.
    page.clearDevice();
    PRiDeviceNode next;
    next.deviceName = QStringLiteral("Second");
    page.showDevice(next);
    EXPECT_TRUE(label(page, "iDeviceSerialValuelab")->text().isEmpty());
    EXPECT_TRUE(label(page, "appSizelab")->text().isEmpty());
    EXPECT_FALSE(bar(page)->showsMore());
    EXPECT_TRUE(bar(page)->pieces(400, 24).isEmpty());
}

} // namespace
