/*
 * Copies one file that a clean scan found from the phone into a private scratch folder so it can
 * be previewed, and keeps those copies for one phone until they are cleared.
 * CacheFilePreivewOnThread runs on a job thread: it checks that the job still belongs to the
 * device, opens the media area or the app's container, and checks that the file is a regular one
 * within kMaxPreviewBytes. It then reads the file whole, writes it as preview-N, and records it in
 * m_copies under keyOf. m_mutex guards m_device, m_copies and m_generation; the read and write run
 * outside the lock, and a changed generation tells a finished copy that a clear happened
 * meanwhile.
 */
#include "maintenance/clean/prcleanpreview.h"

#include "filesafety/previewpicture.h"
#include "platform/textformat.h"
#include "device/amd/appdirservice.h"
#include "device/amd/devicemanager.h"
#include "device/devicebackend.h"
#include "maintenance/clean/prcleanexport.h"
#include "maintenance/clean/prcleanphone.h"
#include "pathtree/prpathtreecontroller.h"
#include "platform/scratchfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("PRCleanPreview", text);
}

QString shownName(const QString &devicePath)
{
    // The label is made from the last path segment only: "/tmp/a/b.jpg" is shown as the plain
    // label of "b.jpg".
    return PRPathTreeController::plainLabel(devicePath.section(QLatin1Char('/'), -1));
}

// The extension our copy is named with: the row's own when it is a plain one
// (so that a reader knows the type), else none.
QString localExtension(const QString &devicePath)
{
    // At most eight lowercase letters or digits, so an extension read from the phone cannot put
    // odd characters into the local file name.
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9]{1,8}$"));
    const QString name = devicePath.section(QLatin1Char('/'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // dot > 0 means a name that starts with a dot has no extension: ".hidden" gives none,
    // "Photo.JPG" gives "jpg", and "x.tar-gz" gives "tar-gz", which the pattern then rejects.
    const QString extension = dot > 0 ? name.mid(dot + 1).toLower() : QString();
    return plain.match(extension).hasMatch() ? extension : QString();
}

// The result is taken by value, so the fileType set before the failure stays in what is returned.
PRCleanPreview::Result failure(PRCleanPreview::Result result, PRCleanPreview::Status status, const QString &message)
{
    result.status = status;
    result.message = message;
    return result;
}

} // namespace

PRCleanPreview::PRCleanPreview() = default;

PRCleanPreview::~PRCleanPreview()
{
    // Deleting the object also deletes every copied file from the scratch folder.
    clear();
}

QString PRCleanPreview::keyOf(const PRCleanFileRef &ref)
{
    // The key joins kind, bundle id and device path with newlines. For example, a kind whose int
    // is 1, "com.x" and "/tmp/a" give "1\ncom.x\n/tmp/a", so the same path in two apps makes two
    // keys.
    return QString::number(int(ref.kind)) + QLatin1Char('\n') + ref.bundleId + QLatin1Char('\n') + ref.filePath;
}

QString PRCleanPreview::fileTypeOf(const QString &devicePath)
{
    return PRPathTreeController::typeOfName(devicePath.section(QLatin1Char('/'), -1));
}

bool PRCleanPreview::isPictureType(const QString &fileType)
{
    static const QStringList types{QStringLiteral("jpg"),  QStringLiteral("png"),  QStringLiteral("jpeg"),
                                   QStringLiteral("gif"),  QStringLiteral("heic"), QStringLiteral("heif")};
    // The comparison ignores case, so "JPG" and "HEIC" count as pictures.
    return types.contains(fileType, Qt::CaseInsensitive);
}

QImage PRCleanPreview::pictureOf(const QString &localPath, const QString &fileType, int side)
{
    // A type that is not a picture gives a null image, which CacheFilePreivewOnThread turns into
    // Status::NoPicture.
    if (!isPictureType(fileType))
        return {};
    // Any file this class accepts for preview stays within the size the picture reader takes.
    static_assert(kMaxPreviewBytes <= kPreviewPictureFileLimit);
    return readPreviewPicture(localPath, QSize(side, side));
}

QString PRCleanPreview::transferPath(const PRCleanDevice &device, const PRCleanFileRef &ref) const
{
    std::lock_guard lock(m_mutex);
    // Copies belong to the one device recorded in m_device; any other device gets an empty path.
    if (!(device == m_device))
        return {};
    return m_copies.value(keyOf(ref));
}

int PRCleanPreview::copyCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_copies.size());
}

void PRCleanPreview::clear()
{
    std::lock_guard lock(m_mutex);
    // clearLocked expects m_mutex to be held by the caller.
    clearLocked();
}

void PRCleanPreview::clearLocked()
{
    for (const QString &path : std::as_const(m_copies))
        QFile::remove(path);
    m_copies.clear();
    m_device = {};
    // The bump makes any copy still being written on another thread find at its end that it is
    // stale, and delete its file.
    ++m_generation;
}

PRCleanPreview::Result PRCleanPreview::CacheFilePreivewOnThread(const PRCleanDevice &device,
                                                                const PRCleanFileRef &ref, devjobs::JobControl &job)
{
    Result result;
    result.fileType = fileTypeOf(ref.filePath);
    const QString name = shownName(ref.filePath);
    const auto gone = [&job](amd::AfcService *service) {
        // With a null service only the job's own flag is checked; with a service, the service is
        // also asked whether the phone has left.
        return job.phoneLeft() || (service && PRCleanPhone::hasLeft(*service));
    };

    // The job runs for another phone, so this device's copies are dropped together with its
    // results.
    if (!PRCleanExport::isJobOf(device, job)) {
        std::lock_guard lock(m_mutex);
        if (device == m_device)
            clearLocked(); // the copies of a phone that left go with its results
        return failure(result, Status::DeviceGone, PRCleanExport::deviceGoneText());
    }

    // The folder and the generation this copy belongs to; the copies of
    // another phone are forgotten first.
    QString folder;
    quint64 generation = 0;
    {
        std::lock_guard lock(m_mutex);
        // Copies from a different phone are deleted before this phone is adopted, so m_copies
        // never mixes devices.
        if (!(device == m_device)) {
            clearLocked();
            m_device = device;
        }
        // The scratch folder is made once and kept across clears; an invalid one is not kept, so
        // the next call tries again.
        if (!m_scratch) {
            auto scratch = std::make_unique<ScratchFolder>();
            if (scratch->isValid())
                m_scratch = std::move(scratch);
        }
        folder = m_scratch ? m_scratch->path() : QString();
        // The generation is taken under the same lock as the device switch, so a clear made after
        // this point is seen at the end.
        generation = m_generation;
    }
    if (folder.isEmpty())
        return failure(result, Status::Failed, tr("No private folder could be made for the preview."));

    std::unique_ptr<amd::AfcService> service;
    amd::ServiceError opened;
    // Failed-sync files live in the media area; every other kind is read inside the app's
    // container by bundle id. An empty bundle id fails as an invalid argument without asking the
    // phone.
    if (ref.kind == PRCleanFileRef::Kind::SyncFailed) {
        service = std::make_unique<amd::AfcService>();
        opened = service->open(device.deviceId);
    } else {
        auto app = std::make_unique<amd::AppDirService>();
        opened = ref.bundleId.isEmpty() ? amd::ServiceError::fromBackend(amd::kBackendInvalidArgument)
                                        : app->open(device.deviceId, ref.bundleId);
        service = std::move(app);
    }
    const int code = opened.code();
    if (code != 0) {
        // A no-device code, or a phone the job knows has left, is reported as gone; any other
        // failure is a refusal naming the app's display name or, failing that, its bundle id.
        if (gone(nullptr) || code == amd::kBackendNoDevice)
            return failure(result, Status::DeviceGone, PRCleanExport::deviceGoneText());
        return failure(result, Status::Refused,
                       tr("The iPhone refused to open \u201C%1\u201D: %2.")
                           .arg(PRPathTreeController::plainLabel(ref.displayName.isEmpty() ? ref.bundleId
                                                                                           : ref.displayName),
                                opened.reason()));
    }
    if (job.cancelled())
        return job.phoneLeft() ? failure(result, Status::DeviceGone, PRCleanExport::deviceGoneText())
                          : failure(result, Status::Cancelled, {});

    // A missing answer is a departure only if the phone has left; otherwise the file is taken to
    // be gone.
    const auto info = service->fileInfo(ref.filePath);
    if (!info) {
        if (gone(service.get()))
            return failure(result, Status::DeviceGone, PRCleanExport::deviceGoneText());
        return failure(result, Status::Unreadable, tr("%1 is no longer on the iPhone.").arg(name));
    }
    // Folders, links and any other non-regular entry are not copied.
    if (info->value(QStringLiteral("st_ifmt")) != QLatin1String("S_IFREG"))
        return failure(result, Status::NotAFile, tr("%1 is not a regular file.").arg(name));
    bool sizeOk = false;
    const qint64 size = info->value(QStringLiteral("st_size")).toLongLong(&sizeOk);
    // A size that does not parse, or is negative, also ends as TooLarge, since nothing under the
    // cap can be shown for it.
    if (!sizeOk || size < 0 || size > kMaxPreviewBytes)
        return failure(result, Status::TooLarge,
                       tr("%1 is larger than %2 and is not previewed.")
                           .arg(name, TextFormat::sizeText(quint64(kMaxPreviewBytes))));

    // Read whole into memory under the cap: the phone's size is a claim, the
    // cap counts what really arrives.
    const QByteArray bytes =
        service->readWholeFile(ref.filePath, kMaxPreviewBytes, [&job] { return job.cancelled(); }).valueOr({});
    // An empty read is accepted only for a file the phone reports as zero bytes; otherwise it is a
    // failed read.
    if (bytes.isEmpty() && size > 0) {
        if (gone(service.get()))
            return failure(result, Status::DeviceGone, PRCleanExport::deviceGoneText());
        return failure(result, Status::Unreadable, tr("%1 could not be read from the iPhone.").arg(name));
    }
    // Cancellation is checked again because the read may have taken long enough for the user to
    // stop the job.
    if (job.cancelled())
        return job.phoneLeft() ? failure(result, Status::DeviceGone, PRCleanExport::deviceGoneText())
                          : failure(result, Status::Cancelled, {});

    const QString extension = localExtension(ref.filePath);
    // For example, a serial that becomes 3 with extension "jpg" gives "preview-3.jpg"; with no
    // extension it gives "preview-3".
    const QString local = QDir(folder).filePath(
        QStringLiteral("preview-%1%2").arg(++m_serial).arg(extension.isEmpty() ? QString() : QLatin1Char('.') + extension));
    {
        QFile out(local);
        // NewOnly refuses to overwrite an existing file; a failed open or a short write removes
        // whatever was written.
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly) || out.write(bytes) != bytes.size()) {
            out.close();
            QFile::remove(local);
            return failure(result, Status::Failed, tr("%1 could not be copied to this computer.").arg(name));
        }
    }
    {
        std::lock_guard lock(m_mutex);
        // A clear ran while the copy was made, so the file would not be tracked; it is deleted
        // here.
        if (generation != m_generation) {
            // Cleared while the copy was made (the phone left, a rescan).
            QFile::remove(local);
            return failure(result, Status::Cancelled, {});
        }
        const QString key = keyOf(ref);
        // A second copy of the same row replaces the first, and the older file is deleted, so each
        // key has at most one file on disk.
        const QString earlier = m_copies.value(key);
        if (!earlier.isEmpty())
            QFile::remove(earlier);
        m_copies.insert(key, local);
    }
    result.localPath = local;
    result.image = pictureOf(local, result.fileType);
    // A non-picture, or a picture that could not be decoded, still returns its local path with
    // NoPicture.
    result.status = result.image.isNull() ? Status::NoPicture : Status::Shown;
    return result;
}
