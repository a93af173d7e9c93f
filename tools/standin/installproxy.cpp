// The installation proxy: plist commands {Command, ClientOptions, ...}, any
// number on one connection. Each is answered by status messages
// ({Status: <step>, PercentComplete} while it works, Browse's pieces of the
// app list), then {Status: Complete}; a failure is one message {Error,
// ErrorDescription} and the connection stays for the next command.
//
// As a current phone (device/simulated/phonerules.h): from iOS 9 on the
// archive commands are unknown, and only a package signed for this phone
// installs.

#include "tools/standin/hostilereplies.h"
#include "tools/standin/installproxypackage.h"
#include "tools/standin/services.h"

#include "device/devicebackend.h"
#include "device/simulated/apparchive.h"
#include "device/simulated/containedpath.h"
#include "device/simulated/phonerules.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace standin {

namespace {

// How many apps one Browse message carries.
constexpr int kBrowsePiece = 20;

// Every command that works ends in {Status: Complete}. complete(), lookup() and lookupArchives()
// share this key and value, and the last two fold Complete into their only message.
const QString kStatus = QStringLiteral("Status");
const QString kComplete = QStringLiteral("Complete");

// The attributes of app the client may see: the scenario's own keys left
// out, and only those asked for when it asked for some.
QVariantMap visibleAttributes(const QVariantMap &app, const QVariantMap &options)
{
    QVariantMap visible;
    // Any ReturnAttributes that is present, even an empty list, turns the filter on. An empty one
    // then hides every attribute, though selectedApps still adds CFBundleIdentifier afterwards.
    const QVariant asked = options.value(QStringLiteral("ReturnAttributes"));
    const QStringList wanted = asked.toStringList();
    for (auto it = app.cbegin(); it != app.cend(); ++it) {
        // This test runs before the ReturnAttributes one, so keys beginning with Simulated stay
        // hidden even when the client names them.
        if (it.key().startsWith(QLatin1String("Simulated")))
            continue;
        if (asked.isValid() && !wanted.contains(it.key()))
            continue;
        visible.insert(it.key(), it.value());
    }
    return visible;
}

// The apps a Browse or Lookup names: of the type asked for (any without
// one), and of the bundle ids asked for when it names some.
QList<QVariantMap> selectedApps(const QVariantMap &apps, const QVariantMap &options)
{
    const QString type = options.value(QStringLiteral("ApplicationType")).toString();
    const QVariant ids = options.value(QStringLiteral("BundleIDs"));
    QList<QVariantMap> selected;
    for (auto it = apps.cbegin(); it != apps.cend(); ++it) {
        const QVariantMap app = it.value().toMap();
        // An empty ApplicationType or Any matches every app. Any other type must equal the app's
        // own attribute, so an app that has no ApplicationType is left out.
        if (!type.isEmpty() && type != QLatin1String("Any")
            && app.value(QStringLiteral("ApplicationType")).toString() != type)
            continue;
        // A present BundleIDs, even an empty list, filters the apps. Ids that are not installed
        // are simply missing from the result and cause no error.
        if (ids.isValid() && !ids.toStringList().contains(it.key()))
            continue;
        QVariantMap visible = visibleAttributes(app, options);
        // The identifier is added after filtering, so the client always gets the map's key even
        // when ReturnAttributes leaves CFBundleIdentifier out.
        visible.insert(QStringLiteral("CFBundleIdentifier"), it.key());
        selected.append(visible);
    }
    return selected;
}

// Serves the commands of one connection: run() hands each request to a handler, and every handler
// returns the result of its last send(). False therefore means the connection could not be
// written, and serveInstallationProxy stops reading. A refusal goes out through fail() and returns
// true when written, so the connection stays open for the next command.
class Proxy
{
public:
    // Package paths sent by the client and the ApplicationArchives folder are both taken relative
    // to the media folder under the phone's root.
    explicit Proxy(ServiceConnection &connection)
        : m_connection(connection)
        , m_context(connection.context())
        , m_media(connection.context().root + QStringLiteral("/media"))
    {
    }

    // One command; false once the connection ended.
    bool run(const QVariantMap &command);

private:
    bool send(const QVariantMap &message) { return m_connection.writePlist(message); }
    // A progress message. Each handler stops as soon as one of these cannot be sent.
    bool step(const QString &name, int percent)
    {
        return send({{kStatus, name}, {QStringLiteral("PercentComplete"), percent}});
    }
    bool complete() { return send({{kStatus, kComplete}}); }
    bool fail(const QString &error, const QString &description)
    {
        return send({{QStringLiteral("Error"), error}, {QStringLiteral("ErrorDescription"), description}});
    }

    bool browse(const QVariantMap &options);
    bool lookup(const QVariantMap &options);
    bool install(const QString &packagePath, const QVariantMap &options);
    bool uninstall(const QString &bundleId);
    bool archive(const QString &bundleId, const QVariantMap &options);
    bool removeArchive(const QString &bundleId);
    bool lookupArchives();

    // Removes the app and its container (links inside removed, never
    // followed). Callers hold lockApps().
    void forget(QVariantMap *apps, const QString &bundleId);
    // The archives folder in the media root, made when missing; -1 when it
    // cannot be (a link or a file in its place).
    int archivesFolder(bool make);

    ServiceConnection &m_connection;
    const ServiceContext &m_context;
    QString m_media;
};

bool Proxy::run(const QVariantMap &command)
{
    const QString name = command.value(QStringLiteral("Command")).toString();
    const QVariantMap options = command.value(QStringLiteral("ClientOptions")).toMap();
    const QString bundleId = command.value(QStringLiteral("ApplicationIdentifier")).toString();
    // needsId and archiving both include Restore. The identifier check therefore covers Restore,
    // and so does the version refusal below.
    const bool needsId = name == QLatin1String("Uninstall") || name == QLatin1String("Archive")
                         || name == QLatin1String("RemoveArchive") || name == QLatin1String("Restore");
    const bool archiving = name == QLatin1String("Archive") || name == QLatin1String("RemoveArchive")
                           || name == QLatin1String("LookupArchives") || name == QLatin1String("Restore");
    // The version check runs before the identifier check. On a phone that does not archive, an
    // Archive with no identifier gets the unknown-command refusal rather than
    // MissingApplicationIdentifier.
    if (archiving && !amd::sim::archivesApps(m_context.productVersion)) {
        const amd::sim::Refusal refusal = amd::sim::unknownCommand(name);
        return fail(refusal.error, refusal.description);
    }
    if (needsId && bundleId.isEmpty())
        return fail(QStringLiteral("MissingApplicationIdentifier"),
                    QStringLiteral("Missing ApplicationIdentifier in the request"));
    if (name == QLatin1String("Browse"))
        return browse(options);
    if (name == QLatin1String("Lookup"))
        return lookup(options);
    if (name == QLatin1String("Install") || name == QLatin1String("Upgrade")) {
        const QString path = command.value(QStringLiteral("PackagePath")).toString();
        if (path.isEmpty())
            return fail(QStringLiteral("MissingPackagePath"), QStringLiteral("Missing PackagePath in the request"));
        return install(path, options);
    }
    if (name == QLatin1String("Uninstall"))
        return uninstall(bundleId);
    if (name == QLatin1String("Archive"))
        return archive(bundleId, options);
    if (name == QLatin1String("RemoveArchive"))
        return removeArchive(bundleId);
    if (name == QLatin1String("LookupArchives"))
        return lookupArchives();
    // This is checked only after every known name, so a request with no Command is reported as
    // missing rather than unknown.
    if (name.isEmpty())
        return fail(QStringLiteral("MissingCommand"), QStringLiteral("The request names no command"));
    return fail(QStringLiteral("UnknownCommand"), QStringLiteral("Unknown command %1").arg(name));
}

bool Proxy::browse(const QVariantMap &options)
{
    // The faults a test may ask of Browse, in PhoneOptions::serviceOptions:
    //   "DeepReplyTo" naming "Browse": the first message is a binary list
    //     whose CurrentList is arrays nested "DeepReplyLevels" deep (100000
    //     unless set); Complete follows.
    //   "HugeReplyTo" naming "Browse": the first message's frame announces
    //     "HugeReplyBytes" (4 GiB - 1 unless set), "HugeReplySendBytes" of junk
    //     follow (as many as announced unless set), and nothing more is
    //     answered until the client or the phone leaves.
    const QVariantMap &faults = m_context.options;
    // A huge reply always ends the connection. After the junk is sent, holdOpen waits for the
    // hangup; when sending stopped early because the client or phone left, there is nothing left
    // to hold.
    if (hostile::names(faults, QStringLiteral("HugeReplyTo"), QStringLiteral("Browse"))) {
        if (hostile::sendHugeReply(m_connection.stream(), faults, [this] { return m_connection.ended(); }))
            hostile::holdOpen(m_connection.stream());
        return false;
    }
    // The deep list replaces the whole app list and is written as a prebuilt binary body through
    // writePlistBody. Complete then follows, as in a normal Browse.
    if (hostile::names(faults, QStringLiteral("DeepReplyTo"), QStringLiteral("Browse"))) {
        const QVariantMap fields{{kStatus, QStringLiteral("BrowsingApplications")},
                                 {QStringLiteral("CurrentIndex"), 0},
                                 {QStringLiteral("CurrentAmount"), 1},
                                 {QStringLiteral("Total"), 1}};
        return m_connection.writePlistBody(
                   hostile::deepPlist(fields, QStringLiteral("CurrentList"), hostile::deepLevels(faults)))
               && complete();
    }
    QList<QVariantMap> apps;
    {
        // The lock covers only reading and filtering the app list. The messages go out after it is
        // released, so writing to a slow client does not hold it.
        const auto lock = lockApps(m_context);
        apps = selectedApps(loadApps(m_context), options);
    }
    const int total = int(apps.size());
    // With 45 apps, pieces start at index 0, 20 and 40 and carry 20, 20 and 5 apps, each with
    // Total 45. With no apps the loop sends nothing and Complete is the only message.
    for (int index = 0; index < total; index += kBrowsePiece) {
        const int amount = qMin(kBrowsePiece, total - index);
        QVariantList piece;
        for (int i = index; i < index + amount; ++i)
            piece.append(apps.at(i));
        if (!send({{kStatus, QStringLiteral("BrowsingApplications")},
                   {QStringLiteral("CurrentIndex"), index},
                   {QStringLiteral("CurrentAmount"), amount},
                   {QStringLiteral("Total"), total},
                   {QStringLiteral("CurrentList"), piece}}))
            return false;
    }
    return complete();
}

bool Proxy::lookup(const QVariantMap &options)
{
    QVariantMap result;
    {
        const auto lock = lockApps(m_context);
        // The result is keyed by bundle id and goes out in a single message that also carries
        // Status Complete, with no progress messages before it.
        for (const QVariantMap &app : selectedApps(loadApps(m_context), options))
            result.insert(app.value(QStringLiteral("CFBundleIdentifier")).toString(), app);
    }
    return send({{QStringLiteral("LookupResult"), result}, {kStatus, kComplete}});
}

bool Proxy::install(const QString &packagePath, const QVariantMap &options)
{
    // The path is encoded to bytes once and used both by ContainedPath::resolve and by
    // openRegular.
    const QByteArray path = QFile::encodeName(packagePath);
    // These three steps go out before the package is looked at, so a missing package still fails
    // only after three Status messages.
    for (const auto &[name, percent] :
         {std::pair{"CreatingStagingDirectory", 5}, {"ExtractingPackage", 15}, {"InspectingPackage", 20}}) {
        if (!step(QLatin1String(name), percent))
            return false;
    }

    // A "Developer" package is an app bundle folder; any other a packed one.
    const bool developer = options.value(QStringLiteral("PackageType")).toString() == QLatin1String("Developer");
    amd::sim::ContainedPath resolved;
    struct stat st{};
    // The path is resolved inside the media folder. Resolving to the media root itself, or to a
    // leaf that does not exist, counts as no package. With AT_SYMLINK_NOFOLLOW a symbolic link is
    // seen as a link, so it is neither a folder nor a regular file below and loads nothing.
    if (resolved.resolve(m_media, path) != amd::kBackendOk || resolved.isRoot()
        || ::fstatat(resolved.parentFd(), resolved.leaf().constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return fail(QStringLiteral("PackageExtractionFailed"),
                    QStringLiteral("Could not find the package at %1").arg(packagePath));
    std::optional<AppPackage> package;
    // A package whose kind does not match PackageType leaves package empty and fails inspection.
    // For example, a folder named without Developer is refused, and so is a zip named with it.
    if (developer && S_ISDIR(st.st_mode)) {
        package = readBundle(m_media + QLatin1Char('/') + packagePath);
    } else if (!developer && S_ISREG(st.st_mode)) {
        // openRegular gives a negative descriptor for a package it does not open. readPackage
        // takes over the descriptor and closes it.
        const int fd = openRegular(m_media, path);
        if (fd >= 0)
            package = readPackage(fd);
    }
    if (!package)
        return fail(QStringLiteral("PackageInspectionFailed"),
                    developer ? QStringLiteral("Failed to load Info.plist from the bundle at %1").arg(packagePath)
                              : QStringLiteral("Failed to extract the package at %1").arg(packagePath));
    const QVariantMap *info = &package->info;
    const QString bundleId = info->value(QStringLiteral("CFBundleIdentifier")).toString();
    // The identifier becomes the name of the app's folder under containers below, so it must pass
    // isPlainName first.
    if (!isPlainName(bundleId))
        return fail(QStringLiteral("MissingBundleIdentifier"),
                    QStringLiteral("The bundle at %1 has no valid CFBundleIdentifier").arg(packagePath));

    for (const auto &[name, percent] :
         {std::pair{"TakingInstallLock", 20}, {"PreflightingApplication", 30}, {"VerifyingApplication", 40}}) {
        if (!step(QLatin1String(name), percent))
            return false;
    }
    // installRefusal gets the profile (absent when none was found), this phone's udid and the .app
    // folder name. A refusal is sent as its own error, and nothing is recorded.
    if (const auto refusal = amd::sim::installRefusal(package->profile, m_context.udid, package->appFolder))
        return fail(refusal->error, refusal->description);
    for (const auto &[name, percent] :
         {std::pair{"CreatingContainer", 50}, {"InstallingApplication", 60}, {"PostflightingApplication", 70},
          {"SandboxingApplication", 80}, {"GeneratingApplicationMap", 90}}) {
        if (!step(QLatin1String(name), percent))
            return false;
    }

    // Missing Info.plist values get fallbacks. With only CFBundleIdentifier com.x.y present, the
    // record has CFBundleName, CFBundleExecutable and CFBundleDisplayName all equal to com.x.y,
    // version string 1.0 and version 1.
    const QString bundleName = info->value(QStringLiteral("CFBundleName"), bundleId).toString();
    const auto value = [&](const char *key, const QVariant &fallback) {
        return info->value(QLatin1String(key), fallback);
    };
    // Path gets a new upper-case UUID on every install, so an upgrade changes the reported path
    // while the container stays. StaticDiskUsage is the st_size from fstatat above: the file's
    // size for a packed app, the folder entry's own size for a bundle folder.
    const QVariantMap app{
        {QStringLiteral("CFBundleIdentifier"), bundleId},
        {QStringLiteral("ApplicationType"), QStringLiteral("User")},
        {QStringLiteral("CFBundleExecutable"), value("CFBundleExecutable", bundleName)},
        {QStringLiteral("CFBundleDisplayName"), value("CFBundleDisplayName", bundleName)},
        {QStringLiteral("CFBundleIconFile"), value("CFBundleIconFile", QString())},
        {QStringLiteral("CFBundleName"), bundleName},
        {QStringLiteral("CFBundleShortVersionString"), value("CFBundleShortVersionString", QStringLiteral("1.0"))},
        {QStringLiteral("CFBundleVersion"), value("CFBundleVersion", QStringLiteral("1"))},
        {QStringLiteral("Entitlements"), amd::sim::entitlementsOf(package->profile)},
        {QStringLiteral("Path"), QStringLiteral("/private/var/containers/Bundle/Application/%1/%2.app")
                                     .arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), bundleName)},
        {QStringLiteral("UIFileSharingEnabled"), value("UIFileSharingEnabled", false)},
        {QStringLiteral("DynamicDiskUsage"), qint64(0)},
        {QStringLiteral("StaticDiskUsage"), qint64(st.st_size)},
    };
    {
        const auto lock = lockApps(m_context);
        QVariantMap apps = loadApps(m_context);
        // insert replaces any existing record, which is how Upgrade or a repeated Install
        // overwrites the app.
        apps.insert(bundleId, app);
        if (!saveApps(m_context, apps))
            return fail(QStringLiteral("InstallMapUpdateFailed"), QStringLiteral("Could not record the app"));
        // An upgrade keeps the container it has.
        const QString containers = m_context.root + QStringLiteral("/containers");
        // The container folders are made only when the app has no container yet and the containers
        // folder is not a symbolic link, so mkpath never builds through a link there.
        if (!containerFolder(m_context, bundleId) && !QFileInfo(containers).isSymLink()) {
            for (const char *folder : {"Documents", "Library/Caches", "Library/Preferences", "tmp"})
                QDir().mkpath(containers + QLatin1Char('/') + bundleId + QLatin1Char('/') + QLatin1String(folder));
        }
    }
    return complete();
}

void Proxy::forget(QVariantMap *apps, const QString &bundleId)
{
    apps->remove(bundleId);
    // When containerFolder finds nothing, the app is only dropped from the map.
    if (const auto folder = containerFolder(m_context, bundleId))
        QDir(*folder).removeRecursively();
}

bool Proxy::uninstall(const QString &bundleId)
{
    // The same two progress steps, at 50 and 90, are sent whether or not the app was installed.
    if (!step(QStringLiteral("RemovingApplication"), 50))
        return false;
    {
        // An app that is not there is no error: the phone ignores it.
        const auto lock = lockApps(m_context);
        QVariantMap apps = loadApps(m_context);
        if (apps.contains(bundleId)) {
            forget(&apps, bundleId);
            if (!saveApps(m_context, apps))
                return fail(QStringLiteral("InstallMapUpdateFailed"), QStringLiteral("Could not forget the app"));
        }
    }
    return step(QStringLiteral("GeneratingApplicationMap"), 90) && complete();
}

int Proxy::archivesFolder(bool make)
{
    // mkdirat and openat work relative to the media folder's descriptor, so both act on the same
    // folder. O_NOFOLLOW makes a symbolic link named ApplicationArchives fail with -1 instead of
    // being followed, and O_DIRECTORY does the same for a file in its place. The caller closes the
    // returned descriptor.
    const int media = ::open(QFile::encodeName(m_media).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (media < 0)
        return -1;
    // EEXIST is accepted because the folder may already exist; openat below then decides whether
    // it can be used.
    if (make && ::mkdirat(media, "ApplicationArchives", 0755) != 0 && errno != EEXIST) {
        ::close(media);
        return -1;
    }
    const int folder = ::openat(media, "ApplicationArchives", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(media);
    return folder;
}

bool Proxy::archive(const QString &bundleId, const QVariantMap &options)
{
    // ArchiveType defaults to All. ApplicationOnly sets only withApplication, DocumentsOnly sets
    // only withDocuments, and any other value is refused before the lock is taken.
    const QString type = options.value(QStringLiteral("ArchiveType"), QStringLiteral("All")).toString();
    const bool withApplication = type == QLatin1String("All") || type == QLatin1String("ApplicationOnly");
    const bool withDocuments = type == QLatin1String("All") || type == QLatin1String("DocumentsOnly");
    if (!withApplication && !withDocuments)
        return fail(QStringLiteral("MissingAttributeValue"), QStringLiteral("Unknown ArchiveType %1").arg(type));
    const QByteArray name = QFile::encodeName(bundleId) + ".zip";

    // Unlike the other handlers, archive holds the lock for the whole command, through writing the
    // zip and forgetting the app, so no other command of this file can change the record in
    // between.
    const auto lock = lockApps(m_context);
    QVariantMap apps = loadApps(m_context);
    if (!isPlainName(bundleId) || !apps.contains(bundleId))
        return fail(QStringLiteral("LookupFailed"), QStringLiteral("Could not find the app %1").arg(bundleId));
    const int folder = archivesFolder(true);
    if (folder < 0)
        return fail(QStringLiteral("APIInternalError"), QStringLiteral("Could not make the archives folder"));
    struct stat st{};
    // Any existing entry under that name, a link included, counts as already archived. The O_EXCL
    // open below repeats this check at the moment the file is created.
    if (::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        ::close(folder);
        return fail(QStringLiteral("AlreadyArchived"), QStringLiteral("%1 is already archived").arg(bundleId));
    }
    if (!step(QStringLiteral("ArchivingApplication"), 0)) {
        ::close(folder);
        return false;
    }
    // visibleAttributes with empty options strips only the Simulated keys, so the archive keeps
    // every other attribute. When appArchive gives nothing, fd stays at -1.
    const std::optional<QByteArray> zip =
        amd::sim::appArchive(visibleAttributes(apps.value(bundleId).toMap(), {}), bundleId, containerFolder(m_context, bundleId),
                  withApplication, withDocuments);
    const int fd = zip ? ::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644)
                       : -1;
    // errno is saved here because close() below may change it.
    const int error = errno;
    ::close(folder);
    if (fd < 0 && error == EEXIST)
        return fail(QStringLiteral("AlreadyArchived"), QStringLiteral("%1 is already archived").arg(bundleId));
    if (fd < 0)
        return fail(QStringLiteral("APIInternalError"), QStringLiteral("Could not write the archive"));
    QFile file;
    // With AutoCloseHandle the QFile owns fd, so close() releases it whatever the outcome. A short
    // write counts as a failure.
    const bool written = file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)
                         && file.write(*zip) == zip->size() && file.flush();
    file.close();
    if (!written)
        return fail(QStringLiteral("APIInternalError"), QStringLiteral("Could not write the archive"));
    if (!step(QStringLiteral("ArchivingApplication"), 60))
        return false;
    // By default the app is forgotten after archiving, container included; SkipUninstall set to
    // true keeps it installed.
    if (!options.value(QStringLiteral("SkipUninstall"), false).toBool()) {
        forget(&apps, bundleId);
        saveApps(m_context, apps);
    }
    return complete();
}

bool Proxy::removeArchive(const QString &bundleId)
{
    const int folder = archivesFolder(false);
    // Short-circuiting keeps unlinkat from running when there is no archives folder or the id is
    // not plain. Any failure, a missing archive included, becomes ArchiveDestructionFailed.
    const bool removed = folder >= 0 && isPlainName(bundleId)
                         && ::unlinkat(folder, (QFile::encodeName(bundleId) + ".zip").constData(), 0) == 0;
    if (folder >= 0)
        ::close(folder);
    if (!removed)
        return fail(QStringLiteral("ArchiveDestructionFailed"),
                    QStringLiteral("Could not remove the archive of %1").arg(bundleId));
    // Progress is sent only after the archive has been removed.
    return step(QStringLiteral("RemovingArchive"), 50) && complete();
}

bool Proxy::lookupArchives()
{
    QVariantMap result;
    const int folder = archivesFolder(false);
    // When fdopendir succeeds it owns folder, and closedir closes it later. Only when fdopendir
    // fails does the descriptor need its own close.
    DIR *dir = folder >= 0 ? ::fdopendir(folder) : nullptr;
    if (folder >= 0 && !dir)
        ::close(folder);
    // With no archives folder, dir is null, and the reply is an empty LookupResult rather than an
    // error.
    while (dir) {
        const dirent *entry = ::readdir(dir);
        if (!entry)
            break;
        const QString name = QFile::decodeName(entry->d_name);
        // The name must be longer than the suffix, so an entry named just .zip is skipped.
        if (!name.endsWith(QLatin1String(".zip")) || name.size() <= 4)
            continue;
        const QString bundleId = name.chopped(4);
        // Each archive is opened again by its path under the media folder through openRegular, and
        // any entry it refuses is skipped.
        const int fd = openRegular(m_media, "/ApplicationArchives/" + QByteArray(entry->d_name));
        if (fd < 0)
            continue;
        // A zip whose Info.plist cannot be read still appears, carrying only CFBundleIdentifier,
        // because packageInfo's empty result becomes an empty map.
        QVariantMap info = packageInfo(fd).value_or(QVariantMap());
        info.insert(QStringLiteral("CFBundleIdentifier"), bundleId);
        result.insert(bundleId, info);
    }
    if (dir)
        ::closedir(dir);
    return send({{QStringLiteral("LookupResult"), result}, {kStatus, kComplete}});
}

} // namespace

// Commands are read one at a time until readPlist gives nothing or a handler reports that the
// connection has ended.
void serveInstallationProxy(ServiceConnection &connection)
{
    Proxy proxy(connection);
    while (const std::optional<QVariantMap> command = connection.readPlist()) {
        if (!proxy.run(*command))
            return;
    }
}

} // namespace standin
