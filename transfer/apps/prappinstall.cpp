/*
 * Checks an app archive chosen by the user, repacks its app and installs it on a phone.
 * checkArchive refuses the archive as a whole before writing anything when an entry name, type,
 * size, encryption or expansion ratio is unacceptable, or when free space is too short. It then
 * requires exactly one ".app" folder under "Payload" and a root iTunesMetadata.plist. It extracts
 * into a fresh scratch folder, verifying sizes and checksums, takes the bundle id from the
 * metadata, and packs the app folder into an uncompressed package beside the extraction. The check
 * owns that scratch folder through a shared pointer, so the package lives as long as the check.
 * installChecked sends only a check that succeeded.
 */
#include "transfer/apps/prappinstall.h"

#include "device/amd/appservice.h"
#include "device/jobs/devicejob.h"
#include "device/devicebackend.h"
#include "platform/plaintext.h"
#include "platform/propertylist.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>

#include <zip.h>

#include <sys/stat.h>

#include <algorithm>
#include <memory>

namespace {

// Looks texts up under the "PRAppInstall" context.
QString tr(const char *text)
{
    return QCoreApplication::translate("PRAppInstall", text);
}

struct ZipCloser
{
    // zip_discard closes without writing, so an archive dropped on an early return never writes a
    // partial package.
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
struct ZipFileCloser
{
    void operator()(zip_file_t *file) const { zip_fclose(file); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipFileCloser>;

// An entry name that stays inside the folder it is extracted to: relative,
// no "..", ".", empty or drive pieces, no backslashes (which another system
// would take for separators).
bool isContainedName(const QString &name)
{
    // Absolute names, backslashes and NULs are refused before the pieces are looked at.
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.contains(QChar(0)))
        return false;
    QString body = name;
    // A folder entry's trailing slash is dropped first, so "Payload/" passes while "Payload//x"
    // leaves an empty piece and fails.
    if (body.endsWith(QLatin1Char('/')))
        body.chop(1);
    const QStringList pieces = body.split(QLatin1Char('/'));
    for (const QString &piece : pieces) {
        if (piece.isEmpty() || piece == QLatin1String(".") || piece == QLatin1String(".."))
            return false;
    }
    // A first piece such as "C:" is a drive, so "C:/x" is refused.
    return !(pieces.first().size() == 2 && pieces.first().at(1) == QLatin1Char(':'));
}

// The phone's staging folder takes one plain name.
QString packageNameFor(const QString &bundleId)
{
    // Each character outside a-z, A-Z, 0-9, '.', '-' and '_' becomes '_'. Leading dots are then
    // dropped, an empty result becomes "app", and at most 120 characters are kept before ".ipa".
    // For example "com.my app" gives "com.my_app.ipa".
    QString name;
    for (const QChar c : bundleId) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                           || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.')
                           || c == QLatin1Char('-') || c == QLatin1Char('_');
        name.append(plain ? c : QLatin1Char('_'));
    }
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    return (name.isEmpty() ? QStringLiteral("app") : name.left(120)) + QStringLiteral(".ipa");
}

// Only marked for translation here; checkArchive translates it at use with tr(kNotArchiveSource).
constexpr const char *kNotArchiveSource = QT_TRANSLATE_NOOP(
    "PRAppInstall", "This file is not the archived file of Voskary, please choose again.");

// Takes the check by value, so fields set before the refusal (scratch, appFolder, notArchive) come
// back with the message.
PRAppPackageCheck refuse(PRAppPackageCheck check, const QString &message)
{
    check.ok = false;
    check.message = message;
    return check;
}

// Writes the package the phone installs: the one app folder, stored
// uncompressed (the phone and the simulated one both read it directly).
bool writePackage(const QString &appRoot, const QString &appFolder, const QString &packagePath)
{
    int error = 0;
    // ZIP_EXCL makes the open fail when packagePath already exists.
    zip_t *raw = zip_open(QFile::encodeName(packagePath).constData(), ZIP_CREATE | ZIP_EXCL, &error);
    if (!raw)
        return false;
    ZipPtr archive(raw);
    const QString prefix = QStringLiteral("Payload/") + appFolder + QLatin1Char('/');
    if (zip_dir_add(archive.get(), "Payload/", ZIP_FL_ENC_UTF_8) < 0
        || zip_dir_add(archive.get(), prefix.toUtf8().constData(), ZIP_FL_ENC_UTF_8) < 0)
        return false;
    QDirIterator it(appRoot, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    const QDir root(appRoot);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        // For appRoot ".../Payload/My.app", the file "Frameworks/a" is stored as
        // "Payload/My.app/Frameworks/a".
        const QString name = prefix + root.relativeFilePath(path);
        if (info.isSymLink())
            return false; // never made by the extraction; refused all the same
        if (info.isDir()) {
            if (zip_dir_add(archive.get(), (name + QLatin1Char('/')).toUtf8().constData(), ZIP_FL_ENC_UTF_8) < 0)
                return false;
            continue;
        }
        // libzip reads the file's data only when zip_close writes the archive.
        zip_source_t *source = zip_source_file(archive.get(), QFile::encodeName(path).constData(), 0, -1);
        if (!source)
            return false;
        const zip_int64_t index = zip_file_add(archive.get(), name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        // A source that zip_file_add did not take is still owned here and must be freed.
        if (index < 0) {
            zip_source_free(source);
            return false;
        }
        // ZIP_CM_STORE keeps the entry uncompressed.
        if (zip_set_file_compression(archive.get(), zip_uint64_t(index), ZIP_CM_STORE, 0) != 0)
            return false;
    }
    // On failure the handle is still open, and ZipCloser discards it.
    if (zip_close(archive.get()) != 0)
        return false;
    (void)archive.release();
    return true;
}

} // namespace

// Holds the untranslated text.
const QString PRAppInstall::kNotArchiveText = QString::fromLatin1(kNotArchiveSource);

PRAppPackageCheck PRAppInstall::checkArchive(const QString &archivePath, const Limits &limits,
                                             const std::atomic<bool> *cancelled)
{
    PRAppPackageCheck check;
    const QString shownFile = QFileInfo(archivePath).fileName();
    const QFileInfo file(archivePath);
    if (!file.isFile())
        return refuse(check, tr("%1 cannot be read.").arg(shownFile));

    // The scratch folder is made first, so every later refusal returns it with the check.
    check.scratch = std::make_shared<ScratchFolder>();
    if (!check.scratch->isValid())
        return refuse(check, tr("No private folder could be made to read the archive in."));
    // The extraction goes into a new subfolder "x"; mkdir fails if it already exists, which keeps
    // the extraction fresh.
    const QString root = check.scratch->filePath(QStringLiteral("x"));
    if (!QDir().mkdir(root))
        return refuse(check, tr("No private folder could be made to read the archive in."));

    int error = 0;
    // ZIP_CHECKCONS asks libzip to check the archive's consistency on open.
    zip_t *raw = zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!raw)
        return refuse(check, tr("%1 is not a readable zip archive.").arg(shownFile));
    ZipPtr archive(raw);

    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    // A negative count is libzip's error value.
    if (count < 0 || count > limits.maxEntries)
        return refuse(check, tr("%1 holds too many entries to be an app archive.").arg(shownFile));

    // First the names, kinds and sizes of every entry, before one byte is
    // written: a hostile archive is refused whole.
    struct Entry
    {
        zip_uint64_t index;
        QString name;
        bool folder;
        zip_uint64_t size;
    };
    QList<Entry> entries;
    qint64 total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // Each entry must report both its name and its size; a missing field means the archive is
        // treated as damaged.
        if (zip_stat_index(archive.get(), zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)
            || !(st.valid & ZIP_STAT_SIZE))
            return refuse(check, tr("%1 is damaged.").arg(shownFile));
        const QString name = QString::fromUtf8(st.name);
        if (!isContainedName(name))
            return refuse(check, tr("%1 holds an entry that would be written outside its folder (%2); it was not "
                                    "installed.")
                                     .arg(shownFile, name.left(200)));
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
            return refuse(check, tr("%1 is encrypted.").arg(shownFile));
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive.get(), zip_uint64_t(i), 0, &opsys, &attributes) != 0)
            return refuse(check, tr("%1 is damaged.").arg(shownFile));
        // A name that ends in a slash is treated as a folder.
        const bool folder = name.endsWith(QLatin1Char('/'));
        if (opsys == ZIP_OPSYS_UNIX) {
            // Unix archivers keep the file mode in the high 16 bits of the external attributes; a
            // type of 0 is let through as a plain entry.
            const mode_t mode = mode_t(attributes >> 16);
            const mode_t type = mode & S_IFMT;
            if (S_ISLNK(mode))
                return refuse(check, tr("%1 holds a link (%2); it was not installed.").arg(shownFile, name.left(200)));
            if (type != 0 && type != S_IFREG && type != S_IFDIR)
                return refuse(check, tr("%1 holds an entry that is not a file (%2).").arg(shownFile, name.left(200)));
        }
        // Comparing the unsigned size first keeps a huge claimed size from wrapping negative when
        // converted to qint64.
        if (st.size > zip_uint64_t(limits.maxTotalBytes) || total + qint64(st.size) > limits.maxTotalBytes)
            return refuse(check, tr("%1 unpacks to more than this computer reads for an app.").arg(shownFile));
        total += qint64(st.size);
        entries.append({zip_uint64_t(i), name, folder, st.size});
    }
    // A zip bomb: a few megabytes that claim gigabytes.
    const qint64 archiveBytes = qMax<qint64>(file.size(), 1);
    // For example, 600 MB claimed from a 3 MB archive is a ratio of 200; this is refused only when
    // total exceeds the floor and the ratio exceeds the limit.
    if (total > limits.ratioFloorBytes && total / archiveBytes > limits.maxExpansionRatio)
        return refuse(check, tr("%1 unpacks to %2 times its own size; an app archive does not compress that well, so it "
                                "was not unpacked.")
                                 .arg(shownFile)
                                 .arg(total / archiveBytes));

    // The extraction and the package made from it both need room.
    const qint64 free = limits.freeBytes ? *limits.freeBytes : QStorageInfo(root).bytesAvailable();
    if (2 * total + file.size() > free)
        return refuse(check, tr("There is not enough free space on this computer to unpack %1.").arg(shownFile));

    // Exactly one app folder under Payload/.
    QSet<QString> appFolders;
    for (const Entry &entry : entries) {
        const QStringList pieces = entry.name.split(QLatin1Char('/'));
        // "Payload/My.app/x" and the folder entry "Payload/My.app/" count, but a plain file named
        // "Payload/My.app" does not; the ".app" suffix is matched in any case.
        if (pieces.size() >= 2 && pieces[0] == QLatin1String("Payload") && !pieces[1].isEmpty()
            && pieces[1].endsWith(QLatin1String(".app"), Qt::CaseInsensitive) && (pieces.size() > 2 || entry.folder))
            appFolders.insert(pieces[1]);
    }
    if (appFolders.isEmpty())
        return refuse(check, tr("%1 holds no app (no \".app\" folder under \"Payload\").").arg(shownFile));
    if (appFolders.size() > 1)
        return refuse(check, tr("%1 holds %2 apps; an app archive holds one.").arg(shownFile).arg(appFolders.size()));
    // The set holds exactly one name here.
    check.appFolder = *appFolders.begin();
    // Only an archive with its metadata names the app it holds.
    const bool hasMetadata = std::any_of(entries.cbegin(), entries.cend(), [](const Entry &entry) {
        // Only a file named exactly iTunesMetadata.plist at the archive's root counts.
        return !entry.folder && entry.name == QLatin1String("iTunesMetadata.plist");
    });
    if (!hasMetadata) {
        // notArchive lets the caller tell this refusal apart from a damaged archive.
        check.notArchive = true;
        return refuse(check, tr(kNotArchiveSource));
    }

    // Every entry read whole: libzip checks the checksum once an entry was
    // read to its end, and the count must match the size the archive gives.
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    qint64 written = 0;
    for (const Entry &entry : entries) {
        // The cancel flag is read between entries, not in the middle of one.
        if (cancelled && *cancelled)
            return refuse(check, tr("The install was cancelled."));
        const QString target = root + QLatin1Char('/') + entry.name;
        if (entry.folder) {
            if (!QDir().mkpath(target))
                return refuse(check, tr("%1 could not be unpacked.").arg(shownFile));
            continue;
        }
        if (!QDir().mkpath(QFileInfo(target).path()))
            return refuse(check, tr("%1 could not be unpacked.").arg(shownFile));
        QFile out(target);
        // NewOnly fails on an existing file; in a fresh folder that only happens when the archive
        // names the same file twice.
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return refuse(check, tr("%1 names one file twice (%2).").arg(shownFile, entry.name.left(200)));
        ZipFilePtr in(zip_fopen_index(archive.get(), entry.index, 0));
        if (!in)
            return refuse(check, tr("%1 is damaged (%2).").arg(shownFile, entry.name.left(200)));
        zip_uint64_t got = 0;
        for (;;) {
            const zip_int64_t n = zip_fread(in.get(), buffer.data(), zip_uint64_t(buffer.size()));
            if (n < 0)
                return refuse(check, tr("%1 is damaged: %2 does not match its checksum.")
                                         .arg(shownFile, entry.name.left(200)));
            // A read of 0 bytes marks the end of the entry.
            if (n == 0)
                break;
            got += zip_uint64_t(n);
            written += n;
            // Guards against entries that deliver more data than the sizes added up in the first
            // pass.
            if (written > total || written > limits.maxTotalBytes)
                return refuse(check, tr("%1 unpacks to more than it says.").arg(shownFile));
            // An entry that grows past its own stated size is stopped before its data is written.
            if (got > entry.size || out.write(buffer.constData(), n) != n)
                return refuse(check, tr("%1 could not be unpacked (%2).").arg(shownFile, entry.name.left(200)));
        }
        if (got != entry.size)
            return refuse(check, tr("%1 is damaged: %2 is shorter than it says.").arg(shownFile, entry.name.left(200)));
        // zip_fclose reports a checksum mismatch; release hands the handle over so ZipFilePtr does
        // not close it twice.
        if (zip_fclose(in.release()) != 0)
            return refuse(check, tr("%1 is damaged: %2 does not match its checksum.")
                                     .arg(shownFile, entry.name.left(200)));
    }

    // The bundle id of this archive (never of an earlier extraction: the
    // folder is fresh).
    const QString appRoot = root + QStringLiteral("/Payload/") + check.appFolder;
    // A missing or unreadable plist gives an empty map, which then yields empty ids.
    const QVariantMap metadata = PropertyList::readDictionary(root + QStringLiteral("/iTunesMetadata.plist"))
                                     .value_or(QVariantMap());
    const QVariantMap info = PropertyList::readDictionary(appRoot + QStringLiteral("/Info.plist")).value_or(QVariantMap());
    const QString fromMetadata = metadata.value(QStringLiteral("softwareVersionBundleId")).toString();
    const QString fromInfo = info.value(QStringLiteral("CFBundleIdentifier")).toString();
    check.bundleId = fromMetadata;
    // The id has to come from the metadata and be one plain name, because it later names the
    // package file.
    if (check.bundleId.isEmpty() || !PRAppArchive::isPlainBundleId(check.bundleId)) {
        check.notArchive = true;
        return refuse(check, tr(kNotArchiveSource));
    }
    // Info.plist's id is compared only when present; a different one is refused.
    if (!fromInfo.isEmpty() && fromInfo != check.bundleId)
        return refuse(check, tr("%1 names two different apps (%2 and %3); it was not installed.")
                                 .arg(shownFile, fromMetadata, fromInfo));
    // The display name falls back from CFBundleDisplayName to CFBundleName and then to the bundle
    // id, each cut to 200 characters.
    check.displayName = info.value(QStringLiteral("CFBundleDisplayName")).toString().left(200);
    if (check.displayName.isEmpty())
        check.displayName = info.value(QStringLiteral("CFBundleName"), check.bundleId).toString().left(200);

    // The package sits in the scratch folder beside "x", so it lives as long as check.scratch.
    check.stagingPackage = check.scratch->filePath(packageNameFor(check.bundleId));
    if (!writePackage(appRoot, check.appFolder, check.stagingPackage))
        return refuse(check, tr("The app of %1 could not be packed for the iPhone.").arg(shownFile));
    check.ok = true;
    return check;
}

PRAppActionReport PRAppInstall::installChecked(int deviceId, const PRAppPackageCheck &check)
{
    PRAppActionReport report;
    // A failed or unfinished check installs nothing and passes its own message on.
    if (!check.ok || check.stagingPackage.isEmpty()) {
        report.message = check.message;
        return report;
    }
    amd::AppService apps;
    amd::ServiceError error = apps.open(deviceId);
    const bool opened = error.ok();
    // The install is tried only after the service opened; otherwise error keeps the open failure.
    if (opened)
        error = apps.installApplication(check.stagingPackage);
    // Whatever the phone answered, it was asked: its list may have changed.
    report.phoneAsked = opened;
    if (error.failed()) {
        const QString name = PlainText::oneLine(check.displayName);
        // The connection is read after the failure, so a disconnect is not shown as the phone's
        // refusal.
        report.deviceGone = devjobs::phoneGone(deviceId);
        report.message = report.deviceGone
                             ? tr("The iPhone was disconnected: \u201C%1\u201D was not installed.").arg(name)
                             : tr("The iPhone refused to install \u201C%1\u201D: %2. The app on the iPhone, if any, was "
                                  "left as it was. An iPhone installs only apps signed for it.")
                                   .arg(name, error.reason());
        return report;
    }
    report.ok = true;
    // The success message is the one shown to the user; the report is also marked ok.
    report.message = tr("\"%1\" was installed on the iPhone; its documents were kept.").arg(check.displayName);
    return report;
}
