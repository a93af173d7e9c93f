/*
 * Drives PRMoviePreview through its failure and playback paths against files made on the fly.
 * writeFile puts generated bytes in a temporary directory. Controls finds the preview's message
 * label, play button, seek slider and time label by object name, so every check reads what a user
 * would see. The first test expects a missing path to fail at once and a truncated or non-movie
 * file to fail later through the event loop, one failed signal each. The second loads a short
 * Motion JPEG clip after a failed one and checks its time text, dragging, playing to the end and
 * stopping.
 */
#include "tests/support/lsanmedia.h"
#include "tests/support/eventwait.h"
#include "filesafety/prthumbnailer.h"
#include "widgets/prmoviepreview.h"
#include "tools/samplegen/samplefiles.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// If the file cannot be opened the test is marked failed, but the path is still returned so the
// later steps run and report their own failures.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
}

struct Controls
{
    // A child that is not found leaves its pointer null, so found() must be asserted before any
    // pointer is used.
    explicit Controls(const PRMoviePreview &preview)
        : message(preview.findChild<QLabel *>(QStringLiteral("movieMessage")))
        , play(preview.findChild<QPushButton *>(QStringLiteral("moviePlayButton")))
        , seek(preview.findChild<QSlider *>(QStringLiteral("movieSeekBar")))
        , time(preview.findChild<QLabel *>(QStringLiteral("movieTime")))
    {
    }
    bool found() const { return message && play && seek && time; }

    QLabel *message;
    QPushButton *play;
    QSlider *seek;
    QLabel *time;
};

} // namespace

TEST(PRMoviePreview, AMovieThatCannotPlaySaysSoInPlaceOfItsPicture)
{
    PRThumbnailer backendChoice;  // picks the media backend that works headless
    PRMoviePreview preview;
    preview.resize(320, 300);
    const Controls controls(preview);
    ASSERT_TRUE(controls.found());
    QSignalSpy failed(&preview, &PRMoviePreview::failed);
    preview.setMovie(QStringLiteral("/nonexistent/IMG_0001.MOV"));
    // A count of 1 straight after setMovie means the signal came synchronously, before any event
    // was processed.
    EXPECT_EQ(failed.count(), 1) << "a missing file fails at once, without a player";
    EXPECT_TRUE(!controls.message->isHidden());

    QTemporaryDir dir;
    // A movie cut off before its index (no "moov" box), played as soon as
    // it is loaded: it must neither pose as playing nor stay black.
    const QString noIndex =
        writeFile(dir, QStringLiteral("IMG_0002.MP4"), samplegen::SampleFiles::mpeg4Video(64 * 1024, 2));
    preview.setMovie(noIndex);
    preview.play();
    QTRY_VERIFY_WITH_TIMEOUT(preview.hasFailed(), testsupport::kEventWaitMs);
    // Still 2 after both loading and play() shows one failure per movie, not one per attempt to
    // play it.
    EXPECT_EQ(failed.count(), 2) << "told once";
    EXPECT_TRUE(!controls.message->isHidden());
    EXPECT_EQ(controls.message->text(), QStringLiteral("This movie cannot be played."));
    EXPECT_EQ(controls.message->textFormat(), Qt::PlainText);
    EXPECT_FALSE(controls.play->isEnabled());
    EXPECT_EQ(controls.play->text(), QStringLiteral("Play"));
    EXPECT_FALSE(controls.seek->isEnabled());
    EXPECT_FALSE(preview.isPlaying());

    // Bytes that are no movie at all fail the same way.
    preview.setMovie(writeFile(dir, QStringLiteral("IMG_0003.MOV"), QByteArray(4096, 'x')));
    QTRY_VERIFY_WITH_TIMEOUT(preview.hasFailed(), testsupport::kEventWaitMs);
    EXPECT_EQ(failed.count(), 3);
    EXPECT_TRUE(!controls.message->isHidden());
}

TEST(PRMoviePreview, APlayableMovieShowsItsTimeAndSeeksWhereTheUserDrags)
{
    // Times are in milliseconds: 65000 is 1:05 and 200000 is 3:20. Once the total reaches an hour
    // (3725000 is 1:02:05), the elapsed part gains an hours field as well.
    EXPECT_EQ(PRMoviePreview::timeText(65'000, 200'000), QStringLiteral("1:05 / 3:20"));
    EXPECT_EQ(PRMoviePreview::timeText(65'000, 3'725'000), QStringLiteral("0:01:05 / 1:02:05"));

    PRThumbnailer backendChoice;
    QTemporaryDir dir;
    // Three seconds at 25 frames a second.
    const QString movie =
        writeFile(dir, QStringLiteral("clip.avi"), samplegen::SampleFiles::motionJpegMovie(160, 120, 75));
    PRMoviePreview preview;
    preview.resize(320, 300);
    const Controls controls(preview);
    ASSERT_TRUE(controls.found());
    // Starting from a failed movie lets the checks below show that loading a good one clears both
    // the failure and its message.
    preview.setMovie(QStringLiteral("/nonexistent/IMG_0001.MOV"));
    ASSERT_TRUE(preview.hasFailed());
    preview.setMovie(movie);
    QTRY_VERIFY_WITH_TIMEOUT(controls.play->isEnabled(), testsupport::kEventWaitMs);
    // The slider counts milliseconds, so 75 frames at 25 frames a second give a maximum of 3000.
    QTRY_COMPARE_WITH_TIMEOUT(controls.seek->maximum(), 3000, testsupport::kEventWaitMs);
    EXPECT_FALSE(preview.hasFailed());
    EXPECT_FALSE(!controls.message->isHidden()) << "a new movie is not told of the one before";
    EXPECT_TRUE(controls.seek->isEnabled());
    EXPECT_EQ(controls.time->text(), QStringLiteral("0:00 / 0:03"));

    // The user drags the handle to two seconds: the movie goes there.
    controls.seek->setSliderDown(true);
    // The slider is pressed, moved and then released, as in a drag, and the test expects the time
    // to reach 0:02 after the release.
    controls.seek->setSliderPosition(2000);
    controls.seek->setSliderDown(false);
    QTRY_COMPARE_WITH_TIMEOUT(controls.time->text(), QStringLiteral("0:02 / 0:03"), testsupport::kEventWaitMs);
    EXPECT_GE(controls.seek->value(), 2000);

    // Playing to the end moves the bar along with it.
    int furthest = 0;
    // Slider updates can skip values, so the largest one seen is kept. Reaching 2900 counts as
    // reaching the end of the 3000 ms clip.
    QObject::connect(controls.seek, &QSlider::valueChanged, &preview,
                     [&furthest](int value) { furthest = std::max(furthest, value); });
    controls.play->click();
    QTRY_VERIFY_WITH_TIMEOUT(furthest >= 2900, testsupport::kEventWaitMs);
    preview.stop();
    // After stop() the test expects the movie to be unloaded: play is disabled and both times read
    // zero.
    EXPECT_FALSE(controls.play->isEnabled());
    EXPECT_EQ(controls.time->text(), QStringLiteral("0:00 / 0:00"));
}
