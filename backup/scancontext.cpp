/*
 * Derives a scan's generation flags from a device version text, answers which stored file belongs
 * to a relative path in the backup index, and carries a scan's state between steps. Path lookups
 * share one hash from path to position in treeFileArray. The hash is built lazily and only ever
 * extended by the entries appended since the last lookup, and removeSomeArray and shareTreeFilesOf
 * keep it in step with the array. forStep starts a context that copies the flags and the progress
 * counter, and takeProgressOf brings that counter back once the step ends.
 */
#include "backup/scancontext.h"

#include "backup/notificationnames.h"

#include <QFileInfo>

#include <vector>

// Only the major component decides. "9.3.5" gives major "9", so the iOS 6 and 7 flags are set.
// "16.1" is not in the list, but 16 > 10 sets all three flags. "5.1", an empty text or a
// non-numeric major like "x" (toInt gives 0) sets none. All three flags are overwritten on every
// call.
bool ScanContext::IOSVersionIOS6(const QString &version)
{
    bool ios6 = false, ios7 = false, ios10 = false;
    const QStringList parts = version.split(QLatin1Char('.'));
    if (!version.isEmpty() && !parts.isEmpty()) {
        const QString &major = parts.first();
        if (major == QLatin1String("6")) {
            ios6 = true;
        } else if (major == QLatin1String("7") || major == QLatin1String("8") || major == QLatin1String("9")) {
            ios6 = ios7 = true;
        } else {
            static const QStringList kTen = {QStringLiteral("10"), QStringLiteral("11"), QStringLiteral("12"),
                                             QStringLiteral("13"), QStringLiteral("14"), QStringLiteral("15")};
            if (kTen.contains(major) || major.toInt() > 10)
                ios6 = ios7 = ios10 = true;
        }
    }
    bIOS7DeviceNode = ios7;
    biOS10Version = ios10;
    currentNodeIsiOS6Version = ios6;
    return ios6;
}

void ScanContext::appendTreeFile(const std::shared_ptr<PRTreeDirNode> &node)
{
    treeFileArray.append(node);
}

QString ScanContext::getFileKeyBytheFilepath(const QString &filePath) const
{
    // The array holds fewer entries than were indexed, so it was emptied and refilled; the stale
    // positions are dropped and the hash is rebuilt from entry 0.
    if (treeFileArray.size() < m_treeFilesLookedUp) {
        m_treeFileByPath.clear();
        m_treeFilesLookedUp = 0;
    }
    if (m_treeFilesLookedUp < treeFileArray.size()) {
        m_treeFileByPath.reserve(treeFileArray.size());
        // Only entries appended since the last call are indexed. With 3 indexed and 5 present, i
        // runs from 3 to 4. insert replaces an earlier position, so the last entry with a given
        // path wins.
        for (qsizetype i = m_treeFilesLookedUp; i < treeFileArray.size(); ++i)
            m_treeFileByPath.insert(treeFileArray.at(i)->filePath(), i);
        m_treeFilesLookedUp = treeFileArray.size();
    }
    auto it = m_treeFileByPath.constFind(filePath);
    // The position is checked against the current size before at() is used on it.
    if (it == m_treeFileByPath.constEnd() || *it >= treeFileArray.size())
        return QString();
    return treeFileArray.at(*it)->fileKey();
}

QHash<QString, QString> ScanContext::fileKeysByThePaths(const QSet<QString> &filePaths) const
{
    QHash<QString, QString> found;
    if (filePaths.isEmpty())
        return found;
    // Most entries differ in length from every path asked for and are
    // passed over without hashing their path.
    std::vector<bool> lengths;
    // A flag per path length lets most entries be skipped before any hashing. Paths of lengths 12
    // and 30 give a 31-slot vector with only slots 12 and 30 set.
    for (const QString &path : filePaths) {
        if (std::size_t(path.size()) >= lengths.size())
            lengths.resize(std::size_t(path.size()) + 1);
        lengths[std::size_t(path.size())] = true;
    }
    // Walking from the end finds the last entry for each path, the same one
    // getFileKeyBytheFilepath gives. The walk stops as soon as every path asked for has been
    // found.
    for (qsizetype i = treeFileArray.size() - 1; i >= 0 && found.size() < filePaths.size(); --i) {
        const PRTreeDirNode &entry = *treeFileArray.at(i);
        const std::size_t length = std::size_t(entry.filePath().size());
        if (length >= lengths.size() || !lengths[length] || !filePaths.contains(entry.filePath()))
            continue;
        // An earlier entry with the same path must not replace the later one already found.
        if (!found.contains(entry.filePath()))
            found.insert(entry.filePath(), entry.fileKey());
    }
    return found;
}

std::unique_ptr<ScanContext> ScanContext::forStep(NotificationCenter &center) const
{
    // The new context's arrays start empty, and its tree entries are not copied; shareTreeFilesOf
    // supplies them. Only the pointer to the transfer entries is copied, not the list it points
    // to.
    auto step = std::make_unique<ScanContext>(center);
    step->currentNodeIsiOS6Version = currentNodeIsiOS6Version;
    step->bIOS7DeviceNode = bIOS7DeviceNode;
    step->biOS10Version = biOS10Version;
    step->messageContactData = messageContactData;
    step->transferFileArray = transferFileArray;
    step->m_lastProgress = m_lastProgress;
    return step;
}

void ScanContext::shareTreeFilesOf(const ScanContext &other)
{
    treeFileArray = other.treeFileArray;
    // Copying the hash and its counter lets this context reuse the lookup the other one has built
    // so far, instead of reindexing every entry.
    m_treeFileByPath = other.m_treeFileByPath;
    m_treeFilesLookedUp = other.m_treeFilesLookedUp;
}

void ScanContext::removeSomeArray()
{
    treeFileArray.clear();
    // The lookup is reset with the array, so the next lookup indexes from zero.
    m_treeFileByPath.clear();
    m_treeFilesLookedUp = 0;
    meesageAttachArray.clear();
    bookMarkArray.clear();
    contactImageArray.clear();
    messageArray.clear();
    chatMessageArray.clear();
    contactArray.clear();
    contactInfoArray.clear();
    delContactValueArray.clear();
    delContactArray.clear();
    noteArray.clear();
    noteValueArray.clear();
    delUnKnowContactArray.clear();
}

void ScanContext::postProgress(int value)
{
    // m_lastProgress starts at -1, so the first value posted, even 0, always goes out. A repeated
    // value is dropped.
    if (value == m_lastProgress)
        return;
    m_lastProgress = value;
    nc.post(Notifications::ScanProgressInfo, value);
}

bool ScanContext::folderUsable(const QString &folder)
{
    return !folder.isEmpty() && QFileInfo(folder).isDir();
}
