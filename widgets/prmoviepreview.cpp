#include "widgets/prmoviepreview.h"

#include "filesafety/prthumbnailer.h"
#include "platform/regularfile.h"

#include <QAudioOutput>
#include <QAudioDevice>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPushButton>
#include <QSlider>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

#include <algorithm>
#include <limits>

#include <utility>

PRMoviePreview::PRMoviePreview(QWidget *parent)
    : QWidget(parent)
{
    preferFFmpegBackend();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("movieMessage"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->hide();
    layout->addWidget(m_message, 1);

    auto *controls = new QHBoxLayout;
    m_play = new QPushButton(tr("Play"), this);
    m_play->setObjectName(QStringLiteral("moviePlayButton"));
    m_seek = new QSlider(Qt::Horizontal, this);
    m_seek->setObjectName(QStringLiteral("movieSeekBar"));
    m_time = new QLabel(timeText(0, 0), this);
    m_time->setObjectName(QStringLiteral("movieTime"));
    m_time->setTextFormat(Qt::PlainText);
    controls->addWidget(m_play);
    controls->addWidget(m_seek, 1);
    controls->addWidget(m_time);
    layout->addLayout(controls);
    m_play->setEnabled(false);
    m_seek->setEnabled(false);
    m_seek->setRange(0, 0);
    connect(m_play, &QPushButton::clicked, this, &PRMoviePreview::togglePlaying);
    // Every move the user makes (a drag, a click beside the handle, a key)
    // goes to the player; the player's own progress moves the bar without
    // coming back here.
    connect(m_seek, &QSlider::actionTriggered, this, [this] {
        if (m_player)
            m_player->setPosition(m_seek->sliderPosition());
    });
}

PRMoviePreview::~PRMoviePreview()
{
    stop();
}

void PRMoviePreview::ensurePlayer()
{
    if (m_player)
        return;
    // Qt Multimedia loads its libraries with the first video widget: not
    // before the first movie is shown.
    m_player = new QMediaPlayer(this);
    if (m_pictureShown) {
        m_video = new QVideoWidget(this);
        m_video->setMinimumSize(240, 180);
        static_cast<QVBoxLayout *>(layout())->insertWidget(0, m_video, 1);
        m_player->setVideoOutput(m_video);
    }
    // Without an output a track or a movie's sound would play silently; a
    // machine without any sound device gets none (the media backend's audio
    // renderer crashes on a missing device).
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (!device.isNull()) {
        m_audio = new QAudioOutput(device, this);
        m_player->setAudioOutput(m_audio);
    }
    connect(m_player, &QMediaPlayer::errorOccurred, this, &PRMoviePreview::fail);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        m_play->setText(state == QMediaPlayer::PlayingState ? tr("Pause") : tr("Play"));
    });
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::LoadedMedia && !m_failed) {
            m_play->setEnabled(true);
            m_seek->setEnabled(m_player->isSeekable());
            if (std::exchange(m_playWhenLoaded, false))
                m_player->play();
        }
        else if (status == QMediaPlayer::InvalidMedia)
            fail();
    });
    connect(m_player, &QMediaPlayer::durationChanged, this, &PRMoviePreview::showPosition);
    connect(m_player, &QMediaPlayer::positionChanged, this, &PRMoviePreview::showPosition);
    connect(m_player, &QMediaPlayer::seekableChanged, this, [this](bool seekable) {
        m_seek->setEnabled(seekable && !m_failed && m_play->isEnabled());
    });
}

void PRMoviePreview::fail()
{
    // Told once per movie, however many ways the player finds it broken.
    if (m_failed)
        return;
    m_failed = true;
    m_playWhenLoaded = false;
    if (m_player)
        m_player->stop();
    if (m_video)
        m_video->hide();
    m_message->setText(m_pictureShown ? tr("This movie cannot be played.") : tr("This file cannot be played."));
    m_message->show();
    m_play->setText(tr("Play"));
    m_play->setEnabled(false);
    m_seek->setEnabled(false);
    m_seek->setRange(0, 0);
    m_time->setText(timeText(0, 0));
    Q_EMIT failed();
}

void PRMoviePreview::showPosition()
{
    if (!m_player || m_failed)
        return;
    const qint64 duration = std::max<qint64>(m_player->duration(), 0);
    const qint64 position = std::clamp<qint64>(m_player->position(), 0, duration);
    // The bar counts milliseconds: an int holds more than three weeks.
    constexpr qint64 kLongest = std::numeric_limits<int>::max();
    m_seek->setRange(0, int(std::min(duration, kLongest)));
    if (!m_seek->isSliderDown())
        m_seek->setValue(int(std::min(position, kLongest)));
    m_time->setText(timeText(position, duration));
}

QString PRMoviePreview::timeText(qint64 positionMs, qint64 durationMs)
{
    const auto text = [hours = durationMs >= 3600 * 1000](qint64 ms) {
        const qint64 seconds = std::max<qint64>(ms, 0) / 1000;
        const QString minutesAndSeconds = QStringLiteral("%1:%2").arg(hours ? seconds / 60 % 60 : seconds / 60)
                                              .arg(seconds % 60, 2, 10, QLatin1Char('0'));
        if (!hours)
            return minutesAndSeconds;
        return QStringLiteral("%1:%2").arg(seconds / 3600).arg(minutesAndSeconds.rightJustified(5, QLatin1Char('0')));
    };
    return text(positionMs) + QStringLiteral(" / ") + text(durationMs);
}

void PRMoviePreview::setMovie(const QString &path)
{
    // The player is handed the descriptor of the checked file: a link, FIFO
    // or device in the backup never reaches the media framework.
    auto source = std::make_unique<QFile>();
    if (!RegularFile::openFile(*source, path)) {
        stop();
        fail();
        return;
    }
    ensurePlayer();
    m_player->stop();
    reset();
    m_player->setSource(QUrl::fromLocalFile(RegularFile::descriptorPath(*source)));
    m_source = std::move(source);
}

void PRMoviePreview::play()
{
    // A player told to play what it could not load still says it plays.
    if (!m_player || m_failed)
        return;
    if (m_player->mediaStatus() == QMediaPlayer::LoadedMedia || m_player->mediaStatus() == QMediaPlayer::BufferedMedia)
        m_player->play();
    else
        m_playWhenLoaded = true;
}

void PRMoviePreview::stop()
{
    if (!m_player) {
        reset();
        return;
    }
    m_player->stop();
    m_player->setSource(QUrl());
    m_source.reset();
    reset();
}

void PRMoviePreview::reset()
{
    m_playWhenLoaded = false;
    m_failed = false;
    m_message->hide();
    if (m_video)
        m_video->show();
    m_play->setText(tr("Play"));
    m_play->setEnabled(false);
    m_seek->setEnabled(false);
    m_seek->setRange(0, 0);
    m_time->setText(timeText(0, 0));
}

bool PRMoviePreview::isPlaying() const
{
    return m_player && m_player->playbackState() == QMediaPlayer::PlayingState;
}

void PRMoviePreview::togglePlaying()
{
    if (!m_player || m_failed)
        return;
    if (m_player->playbackState() == QMediaPlayer::PlayingState)
        m_player->pause();
    else
        m_player->play();
}
