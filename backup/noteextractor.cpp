/*
 * Reads the notes of a backup folder and posts each as a PRNoteNode through m_ctx.nc, under the
 * notification name the caller passes. run picks the database: the NoteStore file when it exists,
 * else NotesSqlite, else NotesDb. In the NoteStore layout a note's body is a gzip blob in
 * ZICNOTEDATA, which gunzip inflates and bodyText cuts down to its text. The other layouts keep
 * HTML bodies, which plainBody flattens. Every row loop checks m_ctx.cancelled before each step,
 * so a cancel ends a scan between rows.
 */
#include "backup/noteextractor.h"

#include "backup/backupfileindex.h"
#include "backup/notificationnames.h"
#include "backup/recorddatabase.h"
#include "backup/storednames.h"
#include "platform/textformat.h"
#include "platform/regularfile.h"

#include <QDebug>

#include <zlib.h>

#include <cstring>

namespace {

// Where the body text of an inflated NoteStore body ends: the first
// position p >= 1 of the bytes 1a 10 0a 04 08; the text runs from offset 14
// for p - 15 bytes.
constexpr unsigned char kBodyEnd[] = {0x1a, 0x10, 0x0a, 0x04, 0x08};
constexpr qsizetype kBodyStart = 14;

} // namespace

NoteExtractor::NoteExtractor(ScanContext &context)
    : m_ctx(context)
{
}

void NoteExtractor::scanNoteThread(const QString &backupFolder)
{
    // The follow-up post is sent only when run found and read a store, even if that store held no
    // notes.
    if (run(backupFolder, Notifications::ScanNoteInfo))
        m_ctx.nc.post(Notifications::ScanProgressInfo, 70);
}

void NoteExtractor::scanTransferNoteThread(const QString &backupFolder)
{
    if (run(backupFolder, Notifications::ScanTransferNoteInfo))
        m_ctx.nc.post(Notifications::ScanTransferNoteFinished, 70);
}

bool NoteExtractor::run(const QString &folder, const QString &postName)
{
    if (!ScanContext::folderUsable(folder))
        return false;
    const QString noteStore = m_ctx.storedPath(folder, StoredNames::NoteStore);
    if (RegularFile::isRegular(noteStore)) {
        readNoteStore(noteStore, postName);
        return true;
    }
    QString older = m_ctx.storedPath(folder, StoredNames::NotesSqlite);
    if (!RegularFile::isRegular(older))
        older = m_ctx.storedPath(folder, StoredNames::NotesDb);
    if (!RegularFile::isRegular(older)) {
        qInfo("messageDB is not exist");
        return false;
    }
    readOlder(older, postName);
    return true;
}

void NoteExtractor::readNoteStore(const QString &path, const QString &postName)
{
    const auto db = RecordDatabase::open(path);
    if (!db)
        return;
    Statement rows(*db, "select ZMODIFICATIONDATE1,ZTITLE1,ZSNIPPET,ZNOTEDATA,ZTHUMBNAILATTACHMENTIDENTIFIER from "
                        "ZICCLOUDSYNCINGOBJECT");
    // A store without ZICCLOUDSYNCINGOBJECT, or without one of these columns, fails to prepare,
    // and the ZNOTE query below is then tried on the same connection.
    if (rows.isValid()) {
        while (!m_ctx.cancelled.load(std::memory_order_relaxed) && rows.step()) {
            auto note = std::make_shared<PRNoteNode>();
            if (auto date = rows.date(0, 1))
                note->setNoteDate(*date);
            if (const QString t = rows.text(1); !t.isNull())
                note->setNoteTitle(t);
            // ZNOTEDATA holds the Z_PK of the ZICNOTEDATA row with the compressed body; a NULL key
            // leaves the content empty here.
            if (!rows.isNull(3)) {
                if (auto body = ReadNoteContentFromBDatawithSQlite(*db, int(rows.int64(3))))
                    note->setNoteContent(*body);
            }
            // When the backup has no transfer file list, the thumbnail key is looked up in an
            // empty list.
            if (const QString t = rows.text(4); !t.isNull()) {
                static const NodeList<PRTreeDirNode> kNone;
                note->setNoteAttachPath(BackupFileIndex::getNoteThumFileKeyBytheFilepath(
                    m_ctx.transferFileArray ? *m_ctx.transferFileArray : kNone, t));
            }
            // A note whose body is missing or did not inflate shows its title as its content.
            if (note->noteContent().isEmpty())
                note->setNoteContent(note->noteTitle());
            // Rows of the shared table that are not notes have neither.
            if (!note->noteTitle().isEmpty() && !note->noteDate().isEmpty())
                m_ctx.nc.post(postName, nodeToVariant(note));
        }
        return;
    }

    // An older store keeps its notes in ZNOTE with HTML bodies: title,
    // modification date and content are read where that query puts them.
    Statement older(*db, "select ZTITLE,ZSUMMARY,ZMODIFICATIONDATE,ZCREATIONDATE,ZCONTENT from znote LEFT JOIN "
                         "ZNOTEBODY ON ZNOTE.ZBODY = ZNOTEBODY.Z_PK");
    // If this query did not prepare either, step returns false at once and nothing is posted.
    while (!m_ctx.cancelled.load(std::memory_order_relaxed) && older.step()) {
        auto note = std::make_shared<PRNoteNode>();
        if (const QString t = older.text(0); !t.isNull())
            note->setNoteTitle(t);
        if (auto date = older.date(2, 1))
            note->setNoteDate(*date);
        if (const QString t = older.text(4); !t.isNull())
            note->setNoteContent(plainBody(t));
        if (note->noteContent().isEmpty())
            note->setNoteContent(note->noteTitle());
        if (!note->noteTitle().isEmpty() && !note->noteDate().isEmpty())
            m_ctx.nc.post(postName, nodeToVariant(note));
    }
}

void NoteExtractor::readOlder(const QString &path, const QString &postName)
{
    const auto db = RecordDatabase::open(path);
    if (!db)
        return;
    // Both queries put title, dates and body at the same positions.
    Statement s = Statement::firstOf(
        *db, {"select TITLE,SUMMARY,MODIFICATION_DATE,CREATION_DATE,DATA from note LEFT JOIN NOTE_BODIES "
              "ON NOTE.ROWID = NOTE_BODIES.NOTE_ID",
              "select ZTITLE,ZSUMMARY,ZMODIFICATIONDATE,ZCREATIONDATE,ZCONTENT from znote LEFT JOIN "
              "ZNOTEBODY ON ZNOTE.ZBODY = ZNOTEBODY.Z_PK"});
    while (!m_ctx.cancelled.load(std::memory_order_relaxed) && s.step()) {
        auto note = std::make_shared<PRNoteNode>();
        // Content is taken raw first and flattened after the title and date are read; unlike
        // readNoteStore, every row is posted, with or without a title or date.
        if (const QString t = s.text(4); !t.isNull())
            note->setNoteContent(t);
        if (const QString t = s.text(0); !t.isNull())
            note->setNoteTitle(t);
        if (auto date = s.date(2, 1))
            note->setNoteDate(*date);
        note->setNoteContent(plainBody(note->noteContent()));
        m_ctx.nc.post(postName, nodeToVariant(note));
    }
}

QString NoteExtractor::plainBody(const QString &html)
{
    // The steps run in this order on the whole string; for example "a<div>b</div>&nbsp;c<br>d"
    // becomes "ab c d": the div tags vanish and each &nbsp; and <br> turns into one space.
    QString out = html;
    out.remove(QStringLiteral("<div>"));
    out.remove(QStringLiteral("</div>"));
    out.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    out.replace(QStringLiteral("<br>"), QStringLiteral(" "));
    out.replace(QStringLiteral("</br>"), QStringLiteral(" "));
    return out;
}

std::optional<QByteArray> NoteExtractor::gunzip(const QByteArray &compressed, qsizetype maxBytes)
{
    // An empty blob is not a stream and gives nothing rather than an empty body.
    if (compressed.isEmpty())
        return std::nullopt;
    z_stream zs{};
    // 16 + 15: a gzip header and trailer around a deflate stream of any window.
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK)
        return std::nullopt;
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.constData()));
    zs.avail_in = uInt(compressed.size());
    QByteArray out;
    char chunk[64 * 1024];
    int rc = Z_OK;
    // Inflates 64 KiB at a time and appends what each chunk received; the loop ends on
    // Z_STREAM_END, an error, the size cap or truncated input.
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef *>(chunk);
        zs.avail_out = sizeof chunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END)
            break;
        out.append(chunk, qsizetype(sizeof chunk - zs.avail_out));
        if (out.size() > maxBytes) {
            rc = Z_MEM_ERROR;
            break;
        }
        // Input used up while inflate still had output room and the stream had not ended means the
        // gzip data stops early.
        if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) {
            rc = Z_DATA_ERROR; // cut short
            break;
        }
    }
    inflateEnd(&zs);
    // Only a stream that reached its end yields bytes; every other outcome, the size cap included,
    // gives nothing rather than a cut result.
    if (rc != Z_STREAM_END)
        return std::nullopt;
    return out;
}

QString NoteExtractor::bodyText(const QByteArray &inflated)
{
    const qsizetype size = inflated.size();
    const auto *bytes = reinterpret_cast<const unsigned char *>(inflated.constData());
    qsizetype p = 0;
    // The search starts at offset 1 and tries only positions where all five marker bytes fit; p
    // stays 0 when the marker is absent.
    for (qsizetype i = 1; i + qsizetype(sizeof kBodyEnd) <= size; ++i) {
        if (std::memcmp(bytes + i, kBodyEnd, sizeof kBodyEnd) == 0) {
            p = i;
            break;
        }
    }
    // For example, a marker at p = 20 gives length 5, the bytes at offsets 14 to 18. A marker at p
    // = 15 gives the empty string, and a missing marker gives -15 and so the single space below.
    const qsizetype length = p - 15;
    if (length < 0 || length > size)
        return QStringLiteral(" ");
    if (length == 0)
        return QStringLiteral("");
    return TextFormat::GetStringFormChar(inflated.constData() + kBodyStart, std::size_t(length));
}

std::optional<QString> NoteExtractor::ReadNoteContentFromBDatawithSQlite(const RecordDatabase &db, int k)
{
    const QByteArray sql = "SELECT ZDATA FROM ZICNOTEDATA WHERE Z_PK = " + QByteArray::number(k) + ";";
    Statement rows(db, sql.constData());
    std::optional<QString> text;
    // Each row overwrites text, so with several rows the last one decides. A row whose blob does
    // not inflate leaves nothing, and no row at all also gives nothing.
    while (rows.step()) {
        const auto inflated = gunzip(rows.blob(0));
        text = inflated ? std::optional<QString>(bodyText(*inflated)) : std::nullopt;
    }
    return text;
}
