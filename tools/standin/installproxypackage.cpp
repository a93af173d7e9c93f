// The packages and archives of the installation proxy: what an app's
// Info.plist says, read from a package (an .ipa, a zip with
// Payload/<name>.app/Info.plist, compressed or not) or from a bundle folder
// (what a "Developer" install names).

#include "tools/standin/installproxypackage.h"

#include "platform/propertylist.h"
#include "platform/regularfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <zip.h>

#include <sys/stat.h>
#include <unistd.h>

namespace standin {

namespace {

// Far above any real Info.plist.
constexpr qint64 kMaxInfoBytes = 4 * 1024 * 1024;

// Only a dictionary at the root counts as an Info.plist or profile. An array, a string or data
// that does not parse gives nothing.
std::optional<QVariantMap> infoOf(const QByteArray &data)
{
    const std::optional<QVariant> root = PropertyList::fromData(data);
    if (!root || root->metaType().id() != QMetaType::QVariantMap)
        return std::nullopt;
    return root->toMap();
}

} // namespace

std::optional<AppPackage> readPackage(int fd)
{
    int error = 0;
    zip_t *zip = zip_fdopen(fd, ZIP_RDONLY, &error);
    if (!zip) {
        ::close(fd);
        return std::nullopt;
    }
    static const QRegularExpression s_appPath(
        QStringLiteral("^Payload/([^/]+\\.app)/(Info\\.plist|embedded\\.mobileprovision)$"));
    // One entry, read whole when it is small enough to be what it says.
    const auto readEntry = [zip](zip_uint64_t index) -> std::optional<QByteArray> {
        zip_stat_t stat;
        zip_stat_init(&stat);
        // An entry whose size is unknown or above kMaxInfoBytes is not read, so a large declared
        // size is never allocated.
        if (zip_stat_index(zip, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)
            || stat.size > zip_uint64_t(kMaxInfoBytes))
            return std::nullopt;
        zip_file_t *file = zip_fopen_index(zip, index, 0);
        if (!file)
            return std::nullopt;
        QByteArray data(qsizetype(stat.size), Qt::Uninitialized);
        const zip_int64_t got = zip_fread(file, data.data(), stat.size);
        zip_fclose(file);
        // A short read counts as no entry.
        return got == zip_int64_t(stat.size) ? std::optional<QByteArray>(data) : std::nullopt;
    };
    std::optional<AppPackage> package;
    std::optional<QByteArray> profile;
    QString profileFolder;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *name = zip_get_name(zip, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        const QRegularExpressionMatch match = s_appPath.match(QString::fromUtf8(name ? name : ""));
        if (!match.hasMatch())
            continue;
        if (match.captured(2) == QLatin1String("Info.plist")) {
            // The first Info.plist found wins and later ones are skipped. One that cannot be read
            // or parsed ends the scan and leaves no package, even if a later entry would parse.
            if (package)
                continue;
            const std::optional<QByteArray> data = readEntry(zip_uint64_t(i));
            const std::optional<QVariantMap> info = data ? infoOf(*data) : std::nullopt;
            if (!info)
                break;
            package = AppPackage{*info, match.captured(1), std::nullopt};
        } else if (!profile) {
            // Only the first profile is kept, whichever .app folder it is in. It is attached below
            // only when that folder matches the Info.plist's; for example, a profile in A.app is
            // dropped when Info.plist came from B.app.
            profile = readEntry(zip_uint64_t(i));
            profileFolder = match.captured(1);
        }
    }
    // zip_fdopen took over fd, so closing the archive also closes it. When zip_fdopen fails, fd is
    // closed by hand above.
    zip_discard(zip);
    if (package && profile && profileFolder == package->appFolder)
        package->profile = infoOf(*profile);
    return package;
}

std::optional<AppPackage> readBundle(const QString &bundleFolder)
{
    const std::optional<QVariantMap> info = bundleInfo(bundleFolder);
    if (!info)
        return std::nullopt;
    AppPackage package{*info, QFileInfo(bundleFolder).fileName(), std::nullopt};
    // A profile that is missing or larger than kMaxInfoBytes leaves profile empty, and the install
    // check then gets none.
    if (const auto profile = RegularFile::read(bundleFolder + QStringLiteral("/embedded.mobileprovision"), kMaxInfoBytes))
        package.profile = infoOf(*profile);
    return package;
}

std::optional<QVariantMap> packageInfo(int fd)
{
    const std::optional<AppPackage> package = readPackage(fd);
    return package ? std::optional<QVariantMap>(package->info) : std::nullopt;
}

std::optional<QVariantMap> bundleInfo(const QString &bundleFolder)
{
    const auto data = RegularFile::read(bundleFolder + QStringLiteral("/Info.plist"), kMaxInfoBytes);
    return data ? infoOf(*data) : std::nullopt;
}

} // namespace standin
