#pragma once

#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <optional>

class MusicLibraryLoad;

namespace amd {
class AfcService;
}

// The storage board's figures of a phone whose backend has no media-library
// host to send them, made from what the phone's own services give, in the
// shape the host sends ("Application", "Media" → "Music" / "Movie", "Photo"
// → "Photo" / "CameraRoll", each with "_PhysicalSize"), so the status page
// reads them the one way it reads the host's:
//   - music and movies: the file sizes the phone's media library gives its
//     tracks (the library the music pane reads, copied the same way);
//   - the camera roll: the files of the DCIM folders; synced photos: the
//     files of the photo sync folders (sizes as the file service states them);
//   - apps: the user apps' StaticDiskUsage plus DynamicDiskUsage, as the
//     installation proxy lists them.
// What is left of the used space is the page's "others". A source the phone
// does not give counts 0; a phone that gives none of them gives no figures.
//
// Runs on a device job's thread; every walk and list is bounded, and cancel()
// (from any thread) ends the reading at its next step.
class AssetMetricsReader
{
public:
    // The most entries read of the photo folders: folders, then files.
    static constexpr int kMaxPhotoFolders = 2000;
    static constexpr int kMaxPhotoFiles = 500000;
    // The most apps of the phone's list that are counted.
    static constexpr int kMaxApps = 10000;

    explicit AssetMetricsReader(int deviceId);
    ~AssetMetricsReader();
    AssetMetricsReader(const AssetMetricsReader &) = delete;
    AssetMetricsReader &operator=(const AssetMetricsReader &) = delete;

    // The figures, or nothing when no source could be read (or cancelled).
    std::optional<QVariantMap> read();
    void cancel();

private:
    // Byte counts of the parts, nothing where the phone gave no answer.
    struct Media
    {
        quint64 music = 0;
        quint64 movie = 0;
    };
    struct Photos
    {
        quint64 photo = 0;      // synced photos
        quint64 cameraRoll = 0; // taken on the phone
    };
    std::optional<Media> mediaBytes();
    std::optional<Photos> photoBytes();
    std::optional<quint64> appBytes();
    // Sums the regular files of every subfolder of folder whose name holds
    // word; false when the phone no longer answers.
    bool addFolder(amd::AfcService &afc, const QString &folder, const char *word, quint64 *bytes, int *folders,
                   int *files);

    const int m_deviceId;
    std::atomic<bool> m_cancelled{false};
    const std::unique_ptr<MusicLibraryLoad> m_library;
};
