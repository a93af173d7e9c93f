#pragma once

#include <QFile>
#include <QWidget>

#include <memory>

class QAudioOutput;
class QLabel;
class QMediaPlayer;
class QPushButton;
class QSlider;
class QVideoWidget;

// A movie of the backup, played where the user looks at it: a picture area,
// a play/pause button, a seek bar and the time played of the whole. The
// player is made on the first movie shown, so a user who never opens one
// pays nothing for it.
//
// A movie that cannot be played says so itself, in place of its picture,
// with its controls off: every page that shows one tells the user alike.
class PRMoviePreview : public QWidget
{
    Q_OBJECT

public:
    explicit PRMoviePreview(QWidget *parent = nullptr);
    ~PRMoviePreview() override;

    // Loads path, paused on its first frame; a new call replaces the movie.
    void setMovie(const QString &path);
    // Sound only: no picture area is made (set before the first movie).
    void setPictureShown(bool shown) { m_pictureShown = shown; }
    // Plays the movie shown, as soon as it is loaded.
    void play();
    // Stops and forgets the movie.
    void stop();
    bool isPlaying() const;
    // The movie shown could not be played (until the next one is set).
    bool hasFailed() const { return m_failed; }

    // "1:05 / 3:20"; hours are shown when the whole has any.
    static QString timeText(qint64 positionMs, qint64 durationMs);

Q_SIGNALS:
    // The movie cannot be played (missing file, unknown format).
    void failed();

private:
    void ensurePlayer();
    void togglePlaying();
    void fail();
    void showPosition();
    // No movie, nothing told: the controls off at the start.
    void reset();

    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_audio = nullptr;
    QVideoWidget *m_video = nullptr;
    bool m_playWhenLoaded = false;
    bool m_pictureShown = true;
    bool m_failed = false;
    QLabel *m_message = nullptr;
    QPushButton *m_play = nullptr;
    QSlider *m_seek = nullptr;
    QLabel *m_time = nullptr;
    // The movie's file, open while the player may read it.
    std::unique_ptr<QFile> m_source;
};
