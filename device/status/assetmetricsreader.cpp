#include "device/status/assetmetricsreader.h"

#include "device/amd/afcservice.h"
#include "device/amd/appservice.h"
#include "device/media/musiclibrary.h"

#include <algorithm>
#include <limits>

namespace {

// Every count comes from the phone: sums saturate instead of wrapping.
void addBytes(quint64 *sum, qint64 bytes)
{
    if (bytes <= 0)
        return;
    const quint64 room = std::numeric_limits<quint64>::max() - *sum;
    *sum += std::min(room, quint64(bytes));
}

QVariantMap physical(quint64 bytes)
{
    return {{QStringLiteral("_PhysicalSize"), qint64(std::min<quint64>(bytes, std::numeric_limits<qint64>::max()))}};
}

qint64 number(const QVariant &value)
{
    bool ok = false;
    const qint64 n = value.toLongLong(&ok);
    return ok ? n : 0;
}

bool isEntryName(const QString &name)
{
    return !name.isEmpty() && name.size() <= 1024 && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

} // namespace

AssetMetricsReader::AssetMetricsReader(int deviceId)
    : m_deviceId(deviceId)
    , m_library(std::make_unique<MusicLibraryLoad>(deviceId))
{
}

AssetMetricsReader::~AssetMetricsReader() = default;

void AssetMetricsReader::cancel()
{
    m_cancelled = true;
    m_library->cancel();
}

std::optional<QVariantMap> AssetMetricsReader::read()
{
    const std::optional<Media> media = mediaBytes();
    const std::optional<Photos> photos = m_cancelled ? std::nullopt : photoBytes();
    const std::optional<quint64> apps = m_cancelled ? std::nullopt : appBytes();
    if (m_cancelled || (!media && !photos && !apps))
        return std::nullopt;
    QVariantMap metrics;
    if (apps)
        metrics.insert(QStringLiteral("Application"), physical(*apps));
    if (media)
        metrics.insert(QStringLiteral("Media"), QVariantMap{{QStringLiteral("Music"), physical(media->music)},
                                                            {QStringLiteral("Movie"), physical(media->movie)}});
    if (photos)
        metrics.insert(QStringLiteral("Photo"), QVariantMap{{QStringLiteral("Photo"), physical(photos->photo)},
                                                            {QStringLiteral("CameraRoll"), physical(photos->cameraRoll)}});
    return metrics;
}

std::optional<AssetMetricsReader::Media> AssetMetricsReader::mediaBytes()
{
    // The sizes the library records for its tracks: what the phone counts as
    // its music and videos, files the library lost included.
    const MusicLibraryLoad::Result result = m_library->StartMusicThread();
    if (result != MusicLibraryLoad::Result::Loaded && result != MusicLibraryLoad::Result::Stalled)
        return std::nullopt;
    Media media;
    for (const PRTranMusicNodePtr &track : m_library->musicArray())
        addBytes(&media.music, track->fileBytes);
    for (const PRTranMusicNodePtr &track : m_library->videoArray())
        addBytes(&media.movie, track->fileBytes);
    return media;
}

std::optional<AssetMetricsReader::Photos> AssetMetricsReader::photoBytes()
{
    amd::AfcService afc;
    if (afc.open(m_deviceId).failed())
        return std::nullopt;
    Photos photos;
    int folders = 0;
    int files = 0;
    // Pictures and videos taken on the phone sit in numbered DCIM folders
    // ("100APPLE"); those synced from a computer in the sync folders.
    if (!addFolder(afc, QStringLiteral("/DCIM"), "APPLE", &photos.cameraRoll, &folders, &files)
        || !addFolder(afc, QStringLiteral("/PhotoData/Sync"), "SYNCD", &photos.photo, &folders, &files)
        || !addFolder(afc, QStringLiteral("/Photos/Sync"), "SYNCD", &photos.photo, &folders, &files))
        return std::nullopt;
    return photos;
}

bool AssetMetricsReader::addFolder(amd::AfcService &afc, const QString &folder, const char *word, quint64 *bytes,
                                   int *folders, int *files)
{
    // A phone that left fails its calls before the device list hears of it:
    // a folder that cannot be listed is missing only while the phone answers.
    const auto answers = [&afc] { return afc.fileInfo(QStringLiteral("/")).has_value(); };
    const auto entries = afc.listDirectory(folder);
    if (!entries)
        return answers();
    for (const QString &entry : *entries) {
        if (m_cancelled)
            return false;
        if (!isEntryName(entry) || !entry.contains(QLatin1String(word), Qt::CaseInsensitive))
            continue;
        if (++*folders > kMaxPhotoFolders)
            return true;
        const QString subfolder = folder + QLatin1Char('/') + entry;
        const auto names = afc.listDirectory(subfolder);
        if (!names) {
            if (!answers())
                return false;
            continue;
        }
        for (const QString &name : *names) {
            if (m_cancelled)
                return false;
            if (!isEntryName(name))
                continue;
            if (++*files > kMaxPhotoFiles)
                return true;
            const auto info = afc.fileInfo(subfolder + QLatin1Char('/') + name);
            if (!info) {
                if (!answers())
                    return false;
                continue;
            }
            // Links and folders among the pictures hold none of their bytes.
            if (info->value(QStringLiteral("st_ifmt")) == QLatin1String("S_IFREG"))
                addBytes(bytes, number(info->value(QStringLiteral("st_size")).left(20)));
        }
    }
    return true;
}

std::optional<quint64> AssetMetricsReader::appBytes()
{
    amd::AppService apps;
    if (apps.open(m_deviceId).failed())
        return std::nullopt;
    const amd::Result<QVariantMap> list = apps.lookupApplications(kMaxApps, nullptr);
    if (!list)
        return std::nullopt;
    // The user's apps: the system's own live on the system volume, outside
    // the space the bar shows. Each counts its bundle and its data.
    quint64 bytes = 0;
    for (const QVariant &entry : *list) {
        const QVariantMap app = entry.toMap();
        if (app.value(QStringLiteral("ApplicationType")).toString() != QLatin1String("User"))
            continue;
        addBytes(&bytes, number(app.value(QStringLiteral("StaticDiskUsage"))));
        addBytes(&bytes, number(app.value(QStringLiteral("DynamicDiskUsage"))));
    }
    return bytes;
}
