/*
 * One load walks the phone's photo folders in kSources order through one file service, makes an
 * item for each listed file, and copies each file within the copy cap into the scratch folder.
 * Items are appended under m_mutex, and the changed callback fires once per takeFrom round.
 * PRPhotoLibrary runs one load as a device job on its lane for the phone shown and starts a new
 * generation on each new phone or removal. Its changed and ended callbacks carry a generation that
 * callers check with isCurrent. A load that ends other than Loaded is dropped so the same phone
 * can be tried again.
 */
#include "transfer/photos/prphotolibrary.h"

#include "device/amd/afcservice.h"
#include "device/devicebackend.h"
#include "platform/guithread.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/statvfs.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <utility>

namespace {

// Compared ignoring case in fileTypeOf, so the case written here does not matter.
const QStringList kMovieExtensions{QStringLiteral("MOV"), QStringLiteral("mp4"), QStringLiteral("m4v"),
                                   QStringLiteral("MPEG")};

} // namespace

QString PRPhotoItem::fileTypeOf(const QString &name)
{
    // Only the text after the last dot counts: "clip.tar.MOV" gives "MOV" and so "Movie"; a name
    // with no dot gets an empty extension and is an "Image".
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1);
    for (const QString &movie : kMovieExtensions)
        if (extension.compare(movie, Qt::CaseInsensitive) == 0)
            return QStringLiteral("Movie");
    return QStringLiteral("Image");
}

// -- PhotoLibraryLoad ------------------------------------------------------------

const std::array<PhotoLibraryLoad::Source, 3> PhotoLibraryLoad::kSources{{
    {"/DCIM", "APPLE"},
    {"/PhotoData/Sync", "SYNCD"},
    {"/Photos/Sync", "SYNCD"},
}};

PhotoLibraryLoad::PhotoLibraryLoad(int deviceId)
    : m_deviceId(deviceId)
{
}

PhotoLibraryLoad::~PhotoLibraryLoad()
{
    // The last holder is mostly the GUI thread (the grid emptied as the phone
    // leaves), and a large camera roll's copies took it 150 ms to remove.
    if (isGuiThread())
        ScratchFolder::removeLater(std::move(m_scratch));
}

QString PhotoLibraryLoad::extensionOf(const QString &name)
{
    // One to ten ASCII letters or digits, so an extension never carries a path character or phone
    // text a decoder would choke on.
    static const QRegularExpression kPlain(QStringLiteral("^[A-Za-z0-9]{1,10}$"));
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    // A dot at position 0 is a hidden name, not an extension: ".heic" gives empty, as do "name."
    // and "a.jp-g".
    if (dot <= 0)
        return {};
    const QString extension = name.mid(dot + 1);
    return kPlain.match(extension).hasMatch() ? extension : QString();
}

QString PhotoLibraryLoad::copyName(int index, const QString &deviceName)
{
    const QString extension = extensionOf(deviceName);
    // Index 12 with "IMG_0001.HEIC" gives "photo-000012.HEIC"; six digits cover every index below
    // kMaxItems.
    return QStringLiteral("photo-%1").arg(index, 6, 10, QLatin1Char('0'))
           + (extension.isEmpty() ? QString() : QLatin1Char('.') + extension);
}

bool PhotoLibraryLoad::isEntryName(const QString &name)
{
    // The length bound counts UTF-16 units, not characters.
    return !name.isEmpty() && name.size() <= kMaxNameChars && name != QLatin1String(".")
           && name != QLatin1String("..") && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

bool PhotoLibraryLoad::answers(amd::AfcService &afc) const
{
    // A phone that left fails its calls before the device list hears of it:
    // it is there only while it still answers.
    return !m_phoneLeft && afc.fileInfo(QStringLiteral("/")).has_value();
}

qint64 PhotoLibraryLoad::sizeOf(const QMap<QString, QString> &info)
{
    bool ok = false;
    // A record without "st_size" yields an empty string, which fails the conversion, so the result
    // is -1, as it is for a negative size.
    const qint64 size = info.value(QStringLiteral("st_size")).toLongLong(&ok);
    return ok && size >= 0 ? size : -1;
}

bool PhotoLibraryLoad::hasRoomFor(const QString &folder, qint64 bytes)
{
    struct statvfs st{};
    if (bytes < 0 || ::statvfs(QFile::encodeName(folder).constData(), &st) != 0)
        return false;
    // Blocks free to an unprivileged writer times the fragment size; with 1 GiB available, 800 MiB
    // plus the 256 MiB reserve needs 1056 MiB and is refused.
    const unsigned long long available = static_cast<unsigned long long>(st.f_bavail) * st.f_frsize;
    return available >= static_cast<unsigned long long>(bytes) + static_cast<unsigned long long>(kFreeSpaceReserve);
}

PhotoLibraryLoad::CopyResult PhotoLibraryLoad::copyFromPhone(amd::AfcService &afc, const QString &devicePath,
                                                             const QString &localPath, qint64 maxBytes,
                                                             const std::atomic<bool> &cancel,
                                                             std::atomic<qint64> *received, qint64 statedBytes)
{
    amd::AfcService::CopyLimit limit;
    limit.maxBytes = maxBytes;
    limit.statedBytes = statedBytes;
    // Holds cancel by reference, which lives only for this call; downloadFile is done with the
    // limit when it returns.
    limit.stop = [&cancel] { return cancel.load(); };
    if (received)
        limit.received = [received](qint64 bytes) { *received += bytes; };
    const amd::ServiceError error = afc.downloadFile(devicePath, localPath, limit);
    if (error.ok())
        return CopyResult::Copied;
    if (error.is(amd::ServiceError::Kind::Cancelled))
        return CopyResult::Cancelled;
    // The phone's word on the size is not taken: what it sends is counted.
    if (error.code() == amd::kBackendFileTooLarge || error.code() == amd::kBackendSentTooMuch)
        return CopyResult::TooLarge;
    return CopyResult::Failed;
}

void PhotoLibraryLoad::add(const PRPhotoItemPtr &item)
{
    bool tell = false;
    {
        std::lock_guard lock(m_mutex);
        m_items.append(item);
        // Only the first add since the last takeFrom sets tell; later ones find m_told already
        // true.
        tell = !std::exchange(m_told, true);
    }
    // Called after the lock is released, because m_mutex is not recursive and a callback reaching
    // takeFrom or itemCount would otherwise deadlock.
    if (tell && m_changed)
        m_changed();
}

PhotoLibraryLoad::Result PhotoLibraryLoad::StartPhotoThread()
{
    // phoneLeft also sets the cancel flag, so a Cancelled result after a departure is reported as
    // DeviceGone.
    const Result result = readSources();
    // A load that its phone's departure stopped says so.
    return m_phoneLeft && result != Result::NoFileService ? Result::DeviceGone : result;
}

PhotoLibraryLoad::Result PhotoLibraryLoad::readSources()
{
    amd::AfcService afc;
    if (const amd::ServiceError opened = afc.open(m_deviceId); opened.failed())
        return opened.is(amd::ServiceError::Kind::PhoneGone) ? Result::DeviceGone : Result::NoFileService;
    // Even with the file service open, a scratch folder that could not be made leaves nowhere to
    // copy to.
    if (!m_scratch.isValid())
        return Result::NoFileService;

    // Each item's index and the kMaxItems bound; only files that became items raise it.
    int count = 0;
    for (const Source &source : kSources) {
        if (m_cancelled)
            return Result::Cancelled;
        const QString folder = QLatin1String(source.folder);
        const std::optional<QStringList> entries = afc.listDirectory(folder);
        if (!entries) {
            // A missing source is simply not read; a phone that left ends the load.
            if (!answers(afc))
                return Result::DeviceGone;
            continue;
        }
        for (const QString &entry : *entries) {
            // For example "100APPLE" under "/DCIM" is read; a subfolder whose name lacks the
            // source's word is passed over.
            if (!isEntryName(entry) || !entry.contains(QLatin1String(source.word), Qt::CaseInsensitive))
                continue;
            const QString subfolder = folder + QLatin1Char('/') + entry;
            const std::optional<QStringList> names = afc.listDirectory(subfolder);
            if (!names) {
                if (!answers(afc))
                    return Result::DeviceGone;
                continue;
            }
            for (const QString &name : *names) {
                if (m_cancelled)
                    return Result::Cancelled;
                // Past kMaxItems the remaining names are still walked, so cancel is still seen,
                // but none becomes an item.
                if (!isEntryName(name) || count >= kMaxItems)
                    continue;
                auto item = std::make_shared<PRPhotoItem>();
                item->index = count;
                item->devicePath = subfolder + QLatin1Char('/') + name;
                item->fileName = name;
                item->fileType = PRPhotoItem::fileTypeOf(name);
                // The size decides before a byte is read whether the file is
                // copied at all.
                const auto info = afc.fileInfo(item->devicePath);
                if (!info && !answers(afc))
                    return Result::DeviceGone;
                // A folder among the files is no picture.
                if (info && info->value(QStringLiteral("st_ifmt")) == QLatin1String("S_IFDIR"))
                    continue;
                if (info)
                    item->deviceBytes = sizeOf(*info);
                // A size the phone did not give is taken as the whole cap for the room check.
                const qint64 expected = item->deviceBytes >= 0 ? item->deviceBytes : m_copyCap;
                // A 20 MiB file against the 16 MiB cap is marked too large without reading a byte;
                // a 5 MiB one needs 5 MiB plus the reserve free in the scratch folder.
                if (item->deviceBytes > m_copyCap || !hasRoomFor(m_scratch.path(), std::min(expected, m_copyCap))) {
                    item->tooLargeToCopy = true;
                } else {
                    const QString target = m_scratch.filePath(copyName(count, name));
                    // Marked copied only once the whole file arrived.
                    switch (copyFromPhone(afc, item->devicePath, target, m_copyCap, m_cancelled, &m_received,
                                          item->deviceBytes)) {
                    case CopyResult::Copied:
                        item->bhasCopy = true;
                        item->hasCopy = target;
                        // The size of what actually arrived, not the phone's figure.
                        item->bytes = QFileInfo(target).size();
                        break;
                    case CopyResult::TooLarge: item->tooLargeToCopy = true; break;
                    case CopyResult::Cancelled: return Result::Cancelled;
                    // A failure while the phone still answers keeps the item, with neither a copy
                    // nor tooLargeToCopy set.
                    case CopyResult::Failed:
                        if (!answers(afc))
                            return Result::DeviceGone;
                        break;
                    }
                }
                ++count;
                add(item);
            }
        }
    }
    // A cancel arriving after the last file still reports Cancelled.
    return m_cancelled ? Result::Cancelled : Result::Loaded;
}

PRPhotoItemList PhotoLibraryLoad::imageArray() const
{
    std::lock_guard lock(m_mutex);
    // Returns the list by value under the lock, so the caller may walk it while the load keeps
    // appending.
    return m_items;
}

int PhotoLibraryLoad::itemCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_items.size());
}

PRPhotoItemList PhotoLibraryLoad::takeFrom(int first)
{
    std::lock_guard lock(m_mutex);
    // Reset under the same lock as add's exchange, so the next item made after this call is always
    // announced.
    m_told = false;
    // A negative first counts as 0; a first past the end gives an empty list.
    return m_items.mid(std::max(0, first));
}

// -- PRPhotoLibrary -------------------------------------------------------------------

int PRPhotoLibrary::workersLeftBehind()
{
    return devjobs::JobRegistry::instance().activeCount();
}

bool PRPhotoLibrary::waitForWorkersLeftBehind(int ms)
{
    return devjobs::JobRegistry::instance().waitForIdle(std::chrono::milliseconds(ms));
}

void PRPhotoLibrary::setCallbacks(Changed changed, Ended ended)
{
    m_changed = std::move(changed);
    m_ended = std::move(ended);
}

quint64 PRPhotoLibrary::ShowPhoto(int deviceId)
{
    // A load still running or finished for this phone is not started again; after one that failed,
    // loadEnded has cleared both flags, so the same phone passes.
    if (deviceId < 0 || (deviceId == m_device && (m_started || m_finished)))
        return 0;
    // Another phone, or a retry after a load that failed: what was there goes.
    m_lane.newGeneration();
    m_device = deviceId;
    m_started = true;
    m_finished = false;
    const quint64 generation = m_lane.generation();
    auto load = std::make_shared<PhotoLibraryLoad>(deviceId);
    load->setCopyCap(m_copyCap);
    m_load = load;
    // The job body runs on a worker and holds the load by value, so the load outlives the library
    // if the job is left behind.
    m_lane.start<bool>(
        deviceId,
        [load](devjobs::JobContext<bool> &job) {
            job.onCancel([load](devjobs::JobError::Kind why) {
                if (why == devjobs::JobError::Kind::PhoneGone)
                    load->phoneLeft();
                else
                    load->cancel();
            });
            // The callback holds job by reference, so it is cleared below before the body returns
            // and job goes away.
            load->setChangedCallback([&job] { job.progress(true); });
            const PhotoLibraryLoad::Result result = load->StartPhotoThread();
            load->setChangedCallback({});
            return result;
        },
        [this, load](PhotoLibraryLoad::Result result, const devjobs::JobError &error) {
            loadEnded(load, result, error);
        },
        [this, deviceId, generation](bool) {
            if (m_changed)
                m_changed(deviceId, generation);
        });
    return generation;
}

void PRPhotoLibrary::loadEnded(const std::shared_ptr<PhotoLibraryLoad> &load, PhotoLibraryLoad::Result result,
                               const devjobs::JobError &error)
{
    // A job that failed because the phone left is reported as DeviceGone whatever the load itself
    // returned.
    if (error.is(devjobs::JobError::Kind::PhoneGone))
        result = PhotoLibraryLoad::Result::DeviceGone;
    m_started = false;
    if (result == PhotoLibraryLoad::Result::Loaded) {
        m_finished = true;
    } else {
        // Bound to a phone that left or never answered: the next choice
        // starts over.
        m_load.reset();
    }
    if (m_ended)
        m_ended(load->deviceId(), m_lane.generation(), result);
}

bool PRPhotoLibrary::deviceRemoved(int deviceId)
{
    // Removing any other phone leaves the shown load alone.
    if (deviceId != m_device)
        return false;
    // The new generation comes before the load is released, so callbacks bound to the removed load
    // carry a generation that no longer matches isCurrent.
    m_lane.newGeneration();
    m_load.reset();
    m_started = false;
    m_finished = false;
    m_device = -1;
    return true;
}
