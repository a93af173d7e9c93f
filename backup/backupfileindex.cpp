/*
 * Reads a backup's file index, either the Manifest.db table or the Manifest.mbdb records, and
 * announces each entry through the scan context. The media and social-app entries become photo,
 * video and social records. A reader thread copies each row's id and path bytes into a run of up
 * to kRunEntries entries. Each full run is prepared on its own async thread, which builds the
 * nodes, hashes Manifest.mbdb paths and asks stored sizes. The calling thread takes runs from
 * m_runs in the order they were queued and posts their notifications. The stream helpers at the
 * end read length-prefixed Manifest.mbdb strings by hand.
 */
#include "backup/backupfileindex.h"

#include "backup/recorddatabase.h"
#include "backup/mbdbreader.h"
#include "backup/nodes/prphotoandvideonode.h"
#include "backup/notificationnames.h"
#include "platform/textformat.h"
#include "platform/regularfile.h"

#include <QDir>
#include <QFileInfo>
#include <QStringBuilder>
#include <QHash>

#include <cstring>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>

namespace {

// Entries of this domain count as media only while a transfer scan has set m_transferFiles.
const QString kNotesGroupDomain = QStringLiteral("AppDomainGroup-group.com.apple.notes");

// Upper-case ASCII extensions without a dot; a name's position in its array is the value
// GetImageType returns for it.
const char *const kImageTypes[] = {
    "3DM", "3DMF", "3DS", "ABM", "AFX", "AI", "ANI", "ART", "ARW", "BLD", "BLEND", "BMP", "BOO", "BR5", "CDR",
    "CDR", "CDT", "CGM", "CIFF", "CLP", "CMX", "CONT", "CPT", "CR2", "CRW", "CUR", "CVX", "DCM", "DCR", "DCR",
    "DIB", "DNG", "DRW", "DS4", "DSC", "DT2", "DWF", "DWG", "EMF", "EMZ", "ERF", "FH8", "FLC", "FOV", "FPF",
    "FPX", "FUJI", "FXG", "GIF", "HDP", "HPI", "ICNS", "ICO", "IDML", "IFF", "IMG", "INX", "IPX", "ISD", "ITC2",
    "IV", "JP2", "JPEG", "JPG", "JPX", "K25", "KDC", "LBM", "MA", "MAX", "MB", "MDI", "MDL", "MDX", "MINO",
    "MNG", "MOS", "MRW", "MSP", "NCR", "NEF", "OBJ", "ORF", "PAL", "PAT", "PBM", "PCS", "PCT", "PCX", "PEF",
    "PGM", "PIC", "PICT", "PICTCLIPPING", "PNG", "PPM", "PSD", "PSP", "PSPIMGE", "PTX", "PXN", "QXD", "RAF",
    "RAS", "RAW", "RELS", "RGB", "RLE", "RTD", "SCT", "SHP", "SKF", "SKP", "SR2", "SRF", "STP", "SVG", "SVGZ",
    "TEX", "TGA", "THM", "TIF", "TIFF", "VWX", "WB1", "WBC", "WBD", "WBMP", "WBZ", "WEBP", "WMF", "WP", "WPG",
    "X3F", "XBM", "XCF", "XPM", "XPS"};

const char *const kVideoTypes[] = {
    "3G2", "3GP", "ANM", "ASF", "ASX", "AVI", "AVS", "CLK", "CPI", "DIVX", "DMSM", "DREAM", "DVDMEDIA", "DVM",
    "DVR-MS", "DXR", "F4V", "FBR", "FLA", "FLV", "HDMOV", "M2P", "M2TS", "M4P", "M4V", "MKV", "MOD", "MOI",
    "MOV", "MP4", "MPE", "MPEG", "MPG", "MXF", "OGM", "PSH", "QT", "QTM", "RCPROJECT", "RM", "RMVB", "SCM",
    "SMIL", "SMJPEG", "SRT", "STX", "SWF", "TIX", "TS", "VOB", "VRO", "WMV", "WTV", "XVID", "YUV"};

const char *const kAudioTypes[] = {"RAM", "RFL", "RMI", "RNS", "RPS", "SIB", "SND", "VPM", "WAV", "WMA",
                                   "AA3", "AAC", "AC3", "AFC", "AIF", "AIFF", "AM", "AT3", "AU", "CAF",
                                   "CDA", "CPF", "DMSA", "DMSE", "DSS", "EMP", "EMX", "FLAC", "KPI", "M3D",
                                   "M4A", "M4R", "MID", "MIDI", "MP3", "OGG", "OMF", "PTF"};

// Pin each table's length, so an edit that adds or drops a name stops the build until the count is
// updated too.
static_assert(std::size(kImageTypes) == 138);
static_assert(std::size(kVideoTypes) == 55);
static_assert(std::size(kAudioTypes) == 38);

// Maps each name to its index; a name listed twice keeps its first position, so "CDR", at 14 and
// 15 in the image table, gives 14.
template<std::size_t N>
QHash<QByteArray, int> buildTable(const char *const (&types)[N])
{
    QHash<QByteArray, int> table;
    for (std::size_t i = 0; i < N; ++i) {
        if (!table.contains(types[i]))
            table.insert(types[i], int(i));
    }
    return table;
}

// Case-insensitive because the key is upper-cased first: "jpg" becomes "JPG" and finds its image
// index; null gives -1 like an unknown name.
int lookup(const QHash<QByteArray, int> &table, const char *extension)
{
    if (!extension)
        return -1;
    const QByteArray upper = QByteArray(extension).toUpper();
    return table.value(upper, -1);
}

// True for an empty view, so callers also demand a length above 2 before building a two-level
// stored path.
bool isHexName(QByteArrayView id)
{
    for (char c : id) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

// The same test over UTF-16 text, used on a decoded id whose raw bytes failed the byte test.
bool isHexName(const QString &id)
{
    for (QChar c : id) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return false;
    }
    return true;
}

enum class MediaKind { None, Image, Movie };

// What GetImageType, GetAudioType and GetViedoType together say of an
// extension (a picture first), with one lookup and no copy. The tables hold
// ASCII only: text with any other character before its first NUL matches
// nothing in them, however it is upper-cased.
MediaKind mediaKind(QStringView extension)
{
    // Built once on first use; the language's rule for local statics keeps this to one build even
    // when several preparing threads call in together. Images are filled last, so they overwrite a
    // name that also appears in the video or audio list.
    static const auto kinds = [] {
        std::unordered_map<std::string_view, MediaKind> table;
        for (const char *type : kVideoTypes)
            table[type] = MediaKind::Movie;
        for (const char *type : kAudioTypes)
            table[type] = MediaKind::Movie;
        for (const char *type : kImageTypes)
            table[type] = MediaKind::Image;
        return table;
    }();
    // Sixteen characters is more than the longest table name, so a longer extension is reported as
    // no media rather than cut.
    char upper[16];
    std::size_t n = 0;
    for (QChar c : extension) {
        const char16_t u = c.unicode();
        if (u == 0)
            break;
        // A first NUL ends the text early: "JPG" followed by a NUL and more characters still
        // matches JPG.
        if (u >= 0x80 || n == sizeof upper)
            return MediaKind::None;
        upper[n++] = (u >= 'a' && u <= 'z') ? char(u - 'a' + 'A') : char(u);
    }
    const auto it = kinds.find(std::string_view(upper, n));
    return it == kinds.end() ? MediaKind::None : it->second;
}

// The text Statement::text gives for a column's bytes.
QString columnText(QByteArrayView raw)
{
    // An empty column, or one starting with NUL, gives a null string; callers treat that as "no
    // path" or "no id".
    if (raw.isEmpty() || raw.front() == '\0')
        return {};
    return TextFormat::GetStringFormChar(raw.data(), std::size_t(raw.size()));
}

// Cuts the bytes at their first NUL; bytes without one are returned whole.
QByteArray untilNul(const QByteArray &bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    return nul < 0 ? bytes : bytes.left(nul);
}

} // namespace

BackupFileIndex::BackupFileIndex(ScanContext &context)
    : m_ctx(context)
{
}

// Each table is built on its first call and then shared by every later call.
int BackupFileIndex::GetImageType(const char *extension)
{
    static const auto table = buildTable(kImageTypes);
    return lookup(table, extension);
}

int BackupFileIndex::GetViedoType(const char *extension)
{
    static const auto table = buildTable(kVideoTypes);
    return lookup(table, extension);
}

int BackupFileIndex::GetAudioType(const char *extension)
{
    static const auto table = buildTable(kAudioTypes);
    return lookup(table, extension);
}

// An exact, case-sensitive match against the listed domains; the last three are also the social
// domains below.
bool BackupFileIndex::isMediaDomain(const QString &domain)
{
    static const QStringList kMedia = {QStringLiteral("CameraRollDomain"),
                                       QStringLiteral("MediaDomain"),
                                       QStringLiteral("HomeDomain"),
                                       QStringLiteral("AppDomain-com.facebook.Facebook"),
                                       QStringLiteral("AppDomain-com.facebook.Messenger"),
                                       QStringLiteral("AppDomain-com.atebits.Tweetie2")};
    return kMedia.contains(domain);
}

bool BackupFileIndex::isSocialDomain(const QString &domain)
{
    return domain == QLatin1String("AppDomain-com.facebook.Facebook")
           || domain == QLatin1String("AppDomain-com.facebook.Messenger")
           || domain == QLatin1String("AppDomain-com.atebits.Tweetie2");
}

// A dot that opens the last component, or sits before the last slash, is not an extension:
// "a/b.tar.gz" gives "gz", "a/.profile" and "a.b/c" give "".
QString BackupFileIndex::pathExtension(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // When there is no slash, slash is -1, so a dot at index 0 ("x" after it) also yields "".
    if (dot <= slash + 1)
        return QStringLiteral("");
    return path.mid(dot + 1);
}

// Clearing m_transferFiles keeps the notes group out of the media domains and stops appends to a
// transfer list.
void BackupFileIndex::scanDirAnalyThread(const QString &backupFolder)
{
    m_transferFiles = nullptr;
    m_folder = backupFolder;
    // Opened before the read so every preparing thread asks sizes through one folder handle; both
    // read functions join their threads before returning, so the reset below happens after the
    // last prepare.
    m_stored = std::make_unique<RegularFile::StoredFolder>(backupFolder);
    if (m_ctx.biOS10Version)
        readManifestDb(backupFolder);
    else
        readManifestMbdb(backupFolder);
    m_stored.reset();
}

void BackupFileIndex::scanTransferDirAnalyThread(const QString &backupFolder,
                                                 NodeList<PRTreeDirNode> &transferFileArray)
{
    m_transferFiles = &transferFileArray;
    m_folder = backupFolder;
    m_stored = std::make_unique<RegularFile::StoredFolder>(backupFolder);
    if (m_ctx.biOS10Version) {
        // For Manifest.mbdb the list is emptied inside readManifestMbdb, and only once that index
        // has opened.
        transferFileArray.clear();
        readManifestDb(backupFolder);
    } else {
        readManifestMbdb(backupFolder);
    }
    m_transferFiles = nullptr;
    m_stored.reset();
}

// Runs on the reader thread only, so m_domainsByBytes and m_domains need no lock.
QString BackupFileIndex::domainOf(const Statement &rows)
{
    // Looked up by the column's bytes (no copy made): the few domains of an
    // index are decoded once each, not once per row.
    const QByteArrayView raw = rows.rawText(1);
    // The lookup key borrows the column's bytes; the insert below makes the owned copy that
    // outlives the row.
    const QByteArray key = QByteArray::fromRawData(raw.data(), raw.size());
    if (const auto it = m_domainsByBytes.constFind(key); it != m_domainsByBytes.constEnd())
        return *it;
    const QString text = rows.text(1);
    const QString domain = text.isEmpty() ? text : internDomain(text);
    // An empty domain is cached too, so later rows with the same bytes skip decoding and are still
    // skipped by the reader.
    m_domainsByBytes.insert(QByteArray(raw.data(), raw.size()), domain);
    return domain;
}

// Mapping each domain to itself makes every later equal domain return the stored QString, whose
// data Qt's implicit sharing lets all nodes hold once.
QString BackupFileIndex::internDomain(const QString &domain)
{
    auto it = m_domains.constFind(domain);
    if (it == m_domains.constEnd())
        it = m_domains.insert(domain, domain);
    return *it;
}

// For an entry whose node already exists, media is decided here, and prepare only adds its
// records.
void BackupFileIndex::handleEntry(const std::shared_ptr<PRTreeDirNode> &node, int progress)
{
    Pending entry;
    entry.media = isMediaDomain(node->fileDomain()) || (m_transferFiles && node->fileDomain() == kNotesGroupDomain);
    entry.node = node;
    entry.progress = progress;
    m_filling.push_back(std::move(entry));
    if (m_filling.size() >= kRunEntries)
        startRun();
}

void BackupFileIndex::handleRow(const Statement &rows, const QString &domain, int progress)
{
    Pending entry;
    entry.domain = domain;
    entry.progress = progress;
    // Column 0 is fileID and column 2 relativePath; both are copied into the run by queue, so
    // prepare never reads the statement.
    queue(std::move(entry), rows.rawText(0), rows.rawText(2));
}

void BackupFileIndex::handleRecord(QByteArrayView domain, QByteArrayView path, int progress)
{
    Pending entry;
    entry.mbdb = true;
    entry.progress = progress;
    queue(std::move(entry), domain, path);
}

// Offsets are taken before each append: with empty bytes, an id of 40 bytes and a path of 12 give
// idAt 0, pathAt 40, and the bytes grow to 52.
void BackupFileIndex::queue(Pending entry, QByteArrayView id, QByteArrayView path)
{
    entry.idAt = m_fillingBytes.size();
    entry.idSize = id.size();
    m_fillingBytes.append(id);
    entry.pathAt = m_fillingBytes.size();
    entry.pathSize = path.size();
    m_fillingBytes.append(path);
    m_filling.push_back(std::move(entry));
    if (m_filling.size() >= kRunEntries)
        startRun();
}

// Runs on a preparing thread; domains is that run's own cache, so no state is shared between runs.
std::shared_ptr<PRTreeDirNode> BackupFileIndex::mbdbNode(QByteArrayView domain, QByteArrayView path, SHAH &digest,
                                                         QHash<QByteArray, QString> &domains) const
{
    auto node = std::make_shared<PRTreeDirNode>();
    // An empty domain leaves the node without one, but it still takes part in the digest below.
    if (!domain.isEmpty()) {
        // One text per domain and run: the runs are made on threads of
        // their own.
        const QByteArray key = QByteArray::fromRawData(domain.data(), domain.size());
        auto it = domains.constFind(key);
        if (it == domains.constEnd())
            it = domains.insert(QByteArray(domain.data(), domain.size()),
                                TextFormat::GetStringFormChar(domain.data(), std::size_t(domain.size())));
        node->setFileDomain(*it);
    }
    if (!path.isEmpty())
        node->setFilePath(TextFormat::GetStringFormChar(path.data(), std::size_t(path.size())));

    // The stored name is the hex digest of domain, "-" and path: "HomeDomain" with "Library/a"
    // hashes "HomeDomain-Library/a", and the key is folder/ followed by the 40 digits.
    digest.reset();
    digest.addBytes(domain.data(), std::size_t(domain.size()));
    digest.addBytes("-", 1);
    digest.addBytes(path.data(), std::size_t(path.size()));
    std::uint32_t words[5];
    char hex[41];
    // If the digest fails, the node keeps no file key, so its stored size is asked for an empty
    // path.
    if (!digest.getDigest(words) || !shahDigestToHex(words, hex))
        qInfo("AnalyzerFile hash1 could not compute message digest.\n");
    else
        node->setFileKey(m_folder % QLatin1Char('/') % QLatin1String(hex, 40));
    return node;
}

// Entries are completed in place; announce waits on the run's future before reading any of them.
void BackupFileIndex::prepare(std::vector<Pending> &entries, const QByteArray &bytes) const
{
    SHAH digest;
    QHash<QByteArray, QString> domains;
    for (Pending &entry : entries) {
        // A cancelled scan leaves the rest of the run unprepared; announce stops on the same flag
        // before reaching them.
        if (m_ctx.cancelled.load(std::memory_order_relaxed))
            return;
        // Manifest.mbdb entries carry the domain bytes where a row keeps its fileID, so the id
        // span is passed as the domain.
        if (entry.mbdb) {
            entry.node = mbdbNode(QByteArrayView(bytes.constData() + entry.idAt, entry.idSize),
                                  QByteArrayView(bytes.constData() + entry.pathAt, entry.pathSize), digest, domains);
            entry.media = isMediaDomain(entry.node->fileDomain())
                          || (m_transferFiles && entry.node->fileDomain() == kNotesGroupDomain);
        } else if (!entry.node) {
            // A Manifest.db stored file sits in a folder named by its id's first two digits: id
            // "ab12…" gives folder/ab/ab12….
            auto node = std::make_shared<PRTreeDirNode>();
            node->setFileDomain(entry.domain);
            // A stored name is 40 hex digits; anything else (a "/" or "..")
            // would point outside the backup folder and is not followed.
            // Hex digits are their own text, so they are taken as they are.
            const QByteArrayView rawId(bytes.constData() + entry.idAt, entry.idSize);
            // The raw bytes are tried first since hex digits need no decoding; only when that
            // fails is the column decoded and tested again.
            if (rawId.size() > 2 && isHexName(rawId)) {
                node->setFileKey(m_folder % QLatin1Char('/') % QLatin1String(rawId.first(2)) % QLatin1Char('/')
                                 % QLatin1String(rawId));
            } else if (const QString fileId = columnText(rawId); fileId.size() > 2 && isHexName(fileId)) {
                node->setFileKey(m_folder % QLatin1Char('/') % QStringView(fileId).first(2) % QLatin1Char('/')
                                 % fileId);
            }
            // An empty or NUL-led path leaves the node's path unset.
            const QString relative = columnText(QByteArrayView(bytes.constData() + entry.pathAt, entry.pathSize));
            if (!relative.isEmpty())
                node->setFilePath(relative);
            entry.media =
                isMediaDomain(entry.domain) || (m_transferFiles && entry.domain == kNotesGroupDomain);
            entry.node = std::move(node);
            // The node now holds the domain, so the entry drops its own reference.
            entry.domain = QString();
        }
        // Only media entries pay for the stored size and the record building.
        if (entry.media)
            mediaRecords(*entry.node, m_stored->size(entry.node->fileKey()), entry.mediaRecord, entry.socialRecord);
    }
}

void BackupFileIndex::startRun()
{
    if (m_filling.empty())
        return;
    // The run is handed to the async task by address; that address stays the same when its
    // unique_ptr moves into m_runs below.
    auto run = std::make_unique<Run>();
    run->entries = std::move(m_filling);
    run->bytes = std::move(m_fillingBytes);
    // Clearing after the moves leaves the filling buffers in a known empty state before they are
    // reused.
    m_filling.clear();
    m_fillingBytes.clear();
    m_filling.reserve(kRunEntries);
    // Preparation starts before the wait, so this run's work overlaps the wait for room in the
    // queue.
    run->prepared = std::async(std::launch::async, [this, run = run.get()] { prepare(run->entries, run->bytes); });
    std::unique_lock lock(m_runsMutex);
    // Holds the reader back while kRunsAhead runs are queued, so reading never gets far ahead of
    // announcing and memory stays bounded.
    m_runsChanged.wait(lock, [this] { return m_runs.size() < kRunsAhead; });
    m_runs.push_back(std::move(run));
    m_runsChanged.notify_all();
}

// Runs on the calling thread, in queue order, so notifications follow the index order.
void BackupFileIndex::announce(Run &run)
{
    // Blocks until prepare has finished, so nodes and records are complete before anything is
    // read.
    run.prepared.get();
    for (const Pending &entry : run.entries) {
        if (m_ctx.cancelled.load(std::memory_order_relaxed))
            return;
        // Every entry is announced, media or not; the steps below are for media entries only.
        m_ctx.nc.post(Notifications::FindBackUpDirFileInfo, nodeToVariant(entry.node));
        if (!entry.media)
            continue;
        // Progress moves only with media entries, so a run of other entries posts none.
        m_ctx.postProgress(entry.progress);
        if (entry.mediaRecord.isValid())
            m_ctx.nc.post(Notifications::ScanPhotoAndVideo, entry.mediaRecord);
        if (entry.socialRecord.isValid())
            m_ctx.nc.post(Notifications::scanFaceTwitterInfo, entry.socialRecord);
        m_ctx.appendTreeFile(entry.node);
        if (m_transferFiles)
            m_transferFiles->append(entry.node);
    }
}

void BackupFileIndex::readAndAnnounce(const std::function<void()> &read)
{
    bool done = false;
    // The reader posts the last, partial run and then sets done under the mutex, so the loop below
    // cannot miss the final wake-up.
    std::thread reader([&] {
        read();
        startRun();
        std::lock_guard lock(m_runsMutex);
        done = true;
        m_runsChanged.notify_all();
    });
    for (;;) {
        std::unique_ptr<Run> run;
        {
            std::unique_lock lock(m_runsMutex);
            // Woken both by a new run and by done; the loop ends only when the queue is empty and
            // the reader has finished.
            m_runsChanged.wait(lock, [&] { return !m_runs.empty() || done; });
            if (m_runs.empty())
                break;
            run = std::move(m_runs.front());
            m_runs.pop_front();
            // Frees a place in the queue, waking a reader blocked in startRun.
            m_runsChanged.notify_all();
        }
        // A cancelled scan announces nothing more; the reader stops at its
        // next row and the runs being prepared are awaited as they go.
        announce(*run);
    }
    // Joined after the last run, so read's captured locals and the statement outlive every use.
    reader.join();
}

void BackupFileIndex::readManifestDb(const QString &folder)
{
    const QString source = folder + QStringLiteral("/Manifest.db");
    if (!QFileInfo::exists(source)) {
        qInfo("messageDB is not exist");
        return;
    }
    const auto db = RecordDatabase::open(source);
    if (!db)
        return;

    // The row count gives the progress; the rows themselves are read one at
    // a time, without the large "file" column, so that an index of half a
    // million entries never sits in memory.
    Statement count(*db, "select count(*) from Files");
    // A failed or empty count ends the step before any row is read.
    if (!count.step())
        return;
    const qint64 total = count.int64(0);
    if (total <= 0)
        return;

    // The reader only copies each row's columns; the nodes are made from
    // them on the threads that prepare the runs.
    Statement rows(*db, "select fileID,domain,relativePath from Files");
    readAndAnnounce([&] {
        qint64 row = 0;
        QByteArray lastDomainBytes;
        QString lastDomain;
        // The flag is checked before each step, so a cancel stops the reader at its next row.
        while (!m_ctx.cancelled.load(std::memory_order_relaxed) && rows.step()) {
            ++row;
            // Rows of one domain mostly follow each other.
            const QByteArrayView rawDomain = rows.rawText(1);
            // The comparison is on raw bytes, so decoding and interning happen only when the
            // domain changes; isNull catches the first row.
            if (lastDomain.isNull() || rawDomain != QByteArrayView(lastDomainBytes)) {
                lastDomain = domainOf(rows);
                lastDomainBytes = rawDomain.toByteArray();
            }
            // Rows whose domain is empty or NUL-led are skipped and never announced.
            if (lastDomain.isEmpty())
                continue;
            // Progress runs from 0 to 20 over the rows: with 1,000 rows, row 500 gives 10; qMin
            // keeps rows past the count at 20.
            handleRow(rows, lastDomain, int(qint64(20) * qMin(row, total) / total));
        }
    });
}

// A failed open returns early and leaves a transfer list untouched.
void BackupFileIndex::readManifestMbdb(const QString &folder)
{
    MbdbReader reader;
    if (!reader.open(folder + QStringLiteral("/Manifest.mbdb")))
        return;
    if (m_transferFiles)
        m_transferFiles->clear();

    // The reader only copies each record's domain and path; the nodes, with
    // the digests that name their stored files, are made on the threads that
    // prepare the runs.
    const qint64 size = reader.size();
    readAndAnnounce([&] {
        MbdbReader::Record record;
        while (!m_ctx.cancelled.load(std::memory_order_relaxed) && reader.next(record)) {
            // Progress follows the file position: a record ending at byte 250,000 of a
            // 1,000,000-byte index gives 5; an empty size gives 0.
            handleRecord(untilNul(record.domain), untilNul(record.relativePath),
                         size > 0 ? int(record.endOffset * 20 / size) : 0);
        }
    });
}

// Asks the size by path, since m_stored exists only during an index step.
void BackupFileIndex::GetMediaFileByNode(const std::shared_ptr<PRTreeDirNode> &node)
{
    QVariant media, social;
    mediaRecords(*node, RegularFile::size(node->fileKey()), media, social);
    if (media.isValid())
        m_ctx.nc.post(Notifications::ScanPhotoAndVideo, media);
    if (social.isValid())
        m_ctx.nc.post(Notifications::scanFaceTwitterInfo, social);
}

void BackupFileIndex::mediaRecords(const PRTreeDirNode &node, std::optional<qint64> stored, QVariant &mediaRecord,
                                   QVariant &socialRecord)
{
    const QString &path = node.filePath();
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // A link, FIFO or device in the backup folder is a missing stored file.
    const bool exists = stored.has_value();
    // A missing stored file is reported with size 0 in its photo or video record.
    const quint64 size = exists ? quint64(*stored) : 0;

    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // "DCIM/IMG_1.JPG" gives "JPG" and an image; a name like ".hidden" has no extension and no
    // kind.
    const MediaKind kind = mediaKind(dot <= slash + 1 ? QStringView() : QStringView(path).sliced(dot + 1));
    // A social record needs the stored file to exist; a photo or video record does not.
    const bool social = isSocialDomain(node.fileDomain()) && exists;
    if (kind == MediaKind::None && !social)
        return;
    const QString name = path.mid(slash + 1);
    const QString sizeText = TextFormat::sizeText(size);
    if (kind != MediaKind::None) {
        auto media = std::make_shared<PRPhotoAndVideoNode>();
        media->setFilePath(node.fileKey());
        media->setFileSizeNumber(size);
        media->setFileNodeName(name);
        media->setFileNodeSize(sizeText);
        // Audio extensions were mapped to Movie, so they are flagged as movies too.
        media->setBmov(kind == MediaKind::Movie);
        mediaRecord = nodeToVariant(media);
    }
    if (social) {
        auto record = std::make_shared<PRFaceTwitterNode>();
        record->setFileSize(sizeText);
        record->setFaceTwitterFileName(name);
        record->setFaceTwitterFilePath(node.fileKey());
        socialRecord = nodeToVariant(record);
    }
}

// Searches in list order and returns the first match, or a null string.
QString BackupFileIndex::getNoteThumFileKeyBytheFilepath(const NodeList<PRTreeDirNode> &transferFileArray,
                                                         const QString &identifier)
{
    for (const auto &node : transferFileArray) {
        if (node->fileDomain() == kNotesGroupDomain && node->filePath().contains(identifier, Qt::CaseInsensitive)
            && RegularFile::isRegular(node->fileKey()))
            return node->fileKey();
    }
    return QString();
}

void BackupFileIndex::scanPhotoAndVideoThread(const QString &folder)
{
    const QDir dir(folder);
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    const qsizetype n = entries.size();
    // Step indices are n*k/30 for k from 1 to 29; the set removes repeats, so 60 entries post at
    // 2, 4, …, 58 while 10 entries post ten times.
    std::set<qsizetype> steps;
    for (qsizetype k = 1; k <= 29; ++k)
        steps.insert(n * k / 30);
    int counter = 0;
    for (qsizetype i = 0; i < n && !m_ctx.cancelled.load(std::memory_order_relaxed); ++i) {
        if (steps.count(i))
            m_ctx.nc.post(Notifications::ScanProgressInfo, ++counter);
        const QString path = folder + QLatin1Char('/') + entries.at(i).fileName();
        // An entry whose size is not given counts as 0 and is not posted.
        if (RegularFile::size(path).value_or(0) >= 50000)
            m_ctx.nc.post(Notifications::ScanPhotoAndVideoInfo, path);
    }
}

// Lengths are two big-endian bytes: 01 2C is 300, so 259 bytes are kept, NUL-ended, and 41
// skipped.
int BackupFileIndex::getS(std::FILE *file, char *buffer)
{
    if (!file || !buffer)
        return -1;
    unsigned char len[2];
    if (std::fread(len, 1, 2, file) != 2)
        return -1;
    const unsigned n = unsigned(len[0]) << 8 | len[1];
    // 0xFFFF marks an absent string and 0 an empty one; both return -1 after the two length bytes
    // are consumed.
    if (n == 0xFFFF || n == 0)
        return -1;
    const unsigned keep = n < 259 ? n : 259;
    const std::size_t got = std::fread(buffer, 1, keep, file);
    buffer[got] = '\0';
    if (n > keep)
        std::fseek(file, long(n - keep), SEEK_CUR);
    return 0;
}

// Same length rule as getS, but the whole string is skipped without reading it.
int BackupFileIndex::seekData(std::FILE *file)
{
    if (!file)
        return -1;
    unsigned char len[2];
    if (std::fread(len, 1, 2, file) != 2)
        return -1;
    const unsigned n = unsigned(len[0]) << 8 | len[1];
    if (n == 0xFFFF || n == 0)
        return -1;
    std::fseek(file, long(n), SEEK_CUR);
    return 0;
}

// A buffer whose first byte is already zero is left as it is; otherwise all 260 bytes are zeroed.
int BackupFileIndex::stringReset(char *a, char *b)
{
    if (!a || !b)
        return -1;
    if (a[0])
        std::memset(a, 0, 260);
    if (b[0])
        std::memset(b, 0, 260);
    return 0;
}

// Upper-case hex of at most 129 bytes, which fills 258 digits and a NUL.
int BackupFileIndex::toHex(char *buffer, const unsigned char *bytes, int count)
{
    if (!buffer || !bytes || count <= 0)
        return -1;
    static const char digits[] = "0123456789ABCDEF";
    const int n = count < 129 ? count : 129;
    for (int i = 0; i < n; ++i) {
        buffer[2 * i] = digits[bytes[i] >> 4];
        buffer[2 * i + 1] = digits[bytes[i] & 0xF];
    }
    buffer[2 * n] = '\0';
    return 0;
}

// Reads a string like getS but writes its kept bytes as upper-case hex: up to 259 bytes give 518
// digits and a NUL, filling 519 bytes.
int BackupFileIndex::getD(std::FILE *file, char *buffer, const void *unused)
{
    if (!file || !buffer || !unused)
        return -1;
    unsigned char len[2];
    if (std::fread(len, 1, 2, file) != 2)
        return -1;
    const unsigned n = unsigned(len[0]) << 8 | len[1];
    if (n == 0xFFFF || n == 0)
        return -1;
    // Input past 259 bytes is skipped on the stream, as in getS.
    unsigned char bytes[259];
    const unsigned keep = n < 259 ? n : 259;
    const std::size_t got = std::fread(bytes, 1, keep, file);
    if (n > keep)
        std::fseek(file, long(n - keep), SEEK_CUR);
    static const char digits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < got; ++i) {
        buffer[2 * i] = digits[bytes[i] >> 4];
        buffer[2 * i + 1] = digits[bytes[i] & 0xF];
    }
    buffer[2 * got] = '\0';
    return 0;
}
