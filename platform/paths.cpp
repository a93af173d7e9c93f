/*
 * Keeps two pieces of process-wide state under one mutex: a home-folder override and the folder of
 * the last dialog choice. homeFolder() picks the override, then OSTRA_HOME, then the system home,
 * and userPath() and dialogFolder() build on it; setHomeFolder() also forgets the dialog folder.
 */
#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>

namespace {
QMutex s_mutex;
QString s_override;
QString s_dialogFolder; // the folder of the user's last choice in a dialog
} // namespace

namespace Paths {

QString homeFolder()
{
    {
        QMutexLocker lock(&s_mutex);
        if (!s_override.isEmpty())
            return s_override;
    }
    const QString env = qEnvironmentVariable("OSTRA_HOME");
    if (!env.isEmpty())
        return QDir::cleanPath(env);
    return QDir::homePath();
}

void setHomeFolder(const QString &folder)
{
    QMutexLocker lock(&s_mutex);
    s_override = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
    s_dialogFolder.clear();
}

QString dialogFolder()
{
    {
        QMutexLocker lock(&s_mutex);
        // A remembered folder that was deleted or renamed since is skipped.
        if (!s_dialogFolder.isEmpty() && QFileInfo(s_dialogFolder).isDir())
            return s_dialogFolder;
    }
    // Called only after the inner lock scope ends, because homeFolder() takes the same
    // non-recursive mutex.
    const QString home = homeFolder();
    const QString documents = QDir(home).filePath(QStringLiteral("Documents"));
    return QFileInfo(documents).isDir() ? documents : home;
}

void rememberDialogChoice(const QString &path)
{
    if (path.isEmpty())
        return;
    const QFileInfo chosen(path);
    // A file "/a/b.txt" gives "/a"; a folder "/a/c" gives "/a/c" itself.
    const QString folder = chosen.isDir() ? chosen.absoluteFilePath() : chosen.absolutePath();
    QMutexLocker lock(&s_mutex);
    s_dialogFolder = QDir::cleanPath(folder);
}

QString userPath(const QString &pattern)
{
    static const QString prefix = QStringLiteral("/Users/%@");
    if (pattern == prefix)
        return homeFolder();
    // With home "/h", "/Users/%@/Library/x" gives "/h/Library/x"; "/Users/%@x" lacks the slash and
    // is returned unchanged.
    if (pattern.startsWith(prefix + QLatin1Char('/')))
        return homeFolder() + pattern.mid(prefix.size());
    return pattern;
}

QString backupRoot()
{
    return userPath(QStringLiteral("/Users/%@/Library/Application Support/MobileSync/Backup"));
}

} // namespace Paths
