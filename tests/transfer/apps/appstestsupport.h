/*
 * Builds the apps tests' inputs by hand. writeZip and signForPhone create or extend zip archives
 * through libzip. infoPlist and metadataPlist give the small XML property lists those archives
 * carry. archivingPhone prepares one demo phone folder per process and reports its ProductVersion
 * as 8.4.1. filesBelow lists what a test left on disk. signForPhone opens an archive that must
 * already exist, so it runs after writeZip, and its appFolder must match the Payload folder used
 * there.
 */
#pragma once

// What the apps tests share: the phone fixture, the device's private copy
// and hand-made archives.

#include "platform/propertylist.h"
#include "tests/transfer/transferfixture.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <zip.h>
#include <sys/stat.h>

namespace appstest {

constexpr const char *kNotebook = "com.ostra.demo.notebook";

// A zip of (name, bytes) entries; a name ending in "/" is a folder. links
// names entries stored as symbolic links; files are stored, or deflated.
inline bool writeZip(const QString &path, const QList<QPair<QString, QByteArray>> &entries,
                     const QStringList &links = {}, bool deflate = false)
{
    // zip_open writes its error code here, but the code is never read; whether an archive came
    // back decides the result.
    int error = 0;
    // ZIP_TRUNCATE drops any archive already at path, so the file ends up holding exactly the
    // given entries.
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (const auto &[name, bytes] : entries) {
        const QByteArray utf8 = name.toUtf8();
        zip_int64_t index = -1;
        // A folder entry goes through zip_dir_add and carries no bytes, even if its pair has some.
        if (name.endsWith(QLatin1Char('/'))) {
            index = zip_dir_add(archive, utf8.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            // At least one byte is allocated, so an empty entry still gets a buffer of its own.
            // Because freep is 1 in zip_source_buffer, libzip frees the copy, so the QByteArray
            // need not outlive the archive.
            auto *copy = static_cast<char *>(malloc(size_t(qMax<qsizetype>(bytes.size(), 1))));
            memcpy(copy, bytes.constData(), size_t(bytes.size()));
            zip_source_t *source = zip_source_buffer(archive, copy, zip_uint64_t(bytes.size()), 1);
            // With ZIP_FL_OVERWRITE, a name given twice replaces the earlier entry rather than
            // failing, so the last bytes win.
            index = zip_file_add(archive, utf8.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            // Stored entries keep their bytes as they are; deflated ones use level 9.
            zip_set_file_compression(archive, zip_uint64_t(index), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                     deflate ? 9 : 0);
        }
        // zip_discard writes nothing, so a failed call leaves no partial archive at path.
        if (index < 0) {
            zip_discard(archive);
            return false;
        }
        // The Unix mode sits in the high 16 bits of the external attributes. S_IFLNK | 0777
        // shifted left by 16 marks the entry as a symbolic link whose target is its bytes.
        if (links.contains(name))
            zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                             zip_uint32_t(S_IFLNK | 0777) << 16);
    }
    // libzip writes the archive only here, and a failed close makes the whole call false.
    return zip_close(archive) == 0;
}

// The name and executable are always "Hand"; only the identifier varies.
inline QByteArray infoPlist(const QString &bundleId)
{
    return PropertyList::toData(QVariantMap{{QStringLiteral("CFBundleIdentifier"), bundleId},
                                            {QStringLiteral("CFBundleName"), QStringLiteral("Hand")},
                                            {QStringLiteral("CFBundleExecutable"), QStringLiteral("Hand")}},
                                PropertyList::Format::Xml);
}

// A one-key XML list naming the bundle in softwareVersionBundleId.
inline QByteArray metadataPlist(const QString &bundleId)
{
    return PropertyList::toData(QVariantMap{{QStringLiteral("softwareVersionBundleId"), bundleId}},
                                PropertyList::Format::Xml);
}

// The demo phone as an iPhone before iOS 9 (which still archives apps),
// written once per test process.
inline QString archivingPhone()
{
    // Both statics live for the whole process, so the lambda runs at most once, whichever test
    // calls first. The folder is removed when the process exits.
    static QTemporaryDir dir;
    static const bool written = [] {
        const QString folder = dir.filePath(QStringLiteral("phone"));
        // If the scenario cannot be written, every later call returns an empty string.
        if (!devicegen::writeScenario({folder, 1}, nullptr, nullptr))
            return false;
        // A missing or unreadable device.plist yields empty maps, and the write below then leaves
        // a description holding only the version.
        QVariantMap description = PropertyList::readDictionary(folder + QStringLiteral("/device.plist")).value_or(QVariantMap());
        QVariantMap values = description.value(QStringLiteral("Values")).toMap();
        // QVariantMap hands nested maps out by value, so each level is copied out, edited and
        // inserted back in order, innermost first.
        QVariantMap identity = values.value(QStringLiteral("")).toMap();
        identity.insert(QStringLiteral("ProductVersion"), QStringLiteral("8.4.1"));
        values.insert(QStringLiteral(""), identity);
        description.insert(QStringLiteral("Values"), values);
        return PropertyList::writeFile(folder + QStringLiteral("/device.plist"), description, PropertyList::Format::Xml);
    }();
    // Callers get an empty path on failure and must check for it.
    return written ? dir.filePath(QStringLiteral("phone")) : QString();
}

// Signs the app of an archive for the phone of udid: a development profile
// naming it, as Payload/<appFolder>/embedded.mobileprovision.
inline bool signForPhone(const QString &archivePath, const QString &appFolder, const QString &udid)
{
    // The profile lists only udid as a provisioned device and allows task attachment.
    const QByteArray profile = PropertyList::toData(
        QVariantMap{{QStringLiteral("ProvisionedDevices"), QStringList{udid}},
                    {QStringLiteral("Entitlements"), QVariantMap{{QStringLiteral("get-task-allow"), true}}}},
        PropertyList::Format::Xml);
    int error = 0;
    // Flags 0 open an existing archive without creating one, so a missing archive fails here.
    zip_t *archive = zip_open(QFile::encodeName(archivePath).constData(), 0, &error);
    if (!archive)
        return false;
    // Once the source is made, libzip owns this buffer, because freep is 1.
    auto *copy = static_cast<char *>(malloc(size_t(profile.size())));
    memcpy(copy, profile.constData(), size_t(profile.size()));
    zip_source_t *source = zip_source_buffer(archive, copy, zip_uint64_t(profile.size()), 1);
    const QByteArray name = (QStringLiteral("Payload/") + appFolder + QStringLiteral("/embedded.mobileprovision")).toUtf8();
    // Without ZIP_FL_OVERWRITE the add fails if a profile is already at that name. The source that
    // libzip did not take is then freed here, and the archive stays unchanged on disk.
    if (zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(source);
        zip_discard(archive);
        return false;
    }
    return zip_close(archive) == 0;
}

// Regular files below folder, relative paths.
inline QStringList filesBelow(const QString &folder)
{
    QStringList files;
    // NoSymLinks leaves out symbolic links, so a link entry extracted from an archive is not
    // listed. Hidden and System include dot files.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    // Sorting makes the result comparable with fixed lists, whatever order the iterator walks in.
    files.sort();
    return files;
}

} // namespace appstest
