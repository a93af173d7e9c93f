#include "app/prquitwatchdog.h"

#include "platform/scratchfolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

PRQuitWatchdog::PRQuitWatchdog(Expired expired)
    : m_expired(std::move(expired))
{
}

PRQuitWatchdog::~PRQuitWatchdog()
{
    disarm();
}

void PRQuitWatchdog::arm(std::chrono::milliseconds grace)
{
    std::lock_guard lock(m_mutex);
    if (m_armed || m_disarmed)
        return;
    m_armed = true;
    const auto deadline = std::chrono::steady_clock::now() + grace;
    m_thread = std::thread([this, deadline] { watch(deadline); });
}

void PRQuitWatchdog::watch(std::chrono::steady_clock::time_point deadline)
{
    {
        std::unique_lock lock(m_mutex);
        if (m_changed.wait_until(lock, deadline, [this] { return m_disarmed; }))
            return;
        m_expiredRan = true;
    }
    if (m_expired)
        m_expired();
}

void PRQuitWatchdog::disarm()
{
    {
        std::lock_guard lock(m_mutex);
        m_disarmed = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool PRQuitWatchdog::hasExpired() const
{
    std::lock_guard lock(m_mutex);
    return m_expiredRan;
}

namespace {

// Removes what it can of this process's scratch folders before the
// deadline: the copies of a large camera roll take many seconds to remove.
// What is left goes at the next start, which removes the folders of
// processes that no longer run. Links are removed, never followed.
void removeOwnScratchFolders(std::chrono::steady_clock::time_point deadline)
{
    const QString root = ScratchFolder::root();
    if (root.isEmpty())
        return;
    const QString own = QStringLiteral("use-%1-").arg(::getpid());
    const QDir folder(root);
    for (const QString &name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks)) {
        if (!name.startsWith(own))
            continue;
        QStringList folders{folder.filePath(name)};
        QDirIterator it(folders.first(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            if (std::chrono::steady_clock::now() > deadline)
                return;
            const QString entry = it.next();
            if (it.fileInfo().isDir() && !it.fileInfo().isSymLink())
                folders.append(entry);
            else
                QFile::remove(entry);
        }
        for (auto f = folders.crbegin(); f != folders.crend(); ++f)
            QDir().rmdir(*f);
    }
}

} // namespace

void PRQuitWatchdog::endProcessNow(int status)
{
    // The copies of the phone's and the backups' files go with the process,
    // as they would have with their owners; only this process's folders.
    removeOwnScratchFolders(std::chrono::steady_clock::now() + kRemovalBudget);
    std::fflush(nullptr);
    std::_Exit(status);
}

