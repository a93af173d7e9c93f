/*
 * Reads the text messages of a backup's stored SMS database, either for a scan or for a transfer
 * to another device, and posts each one as a notification built by nodeToVariant. run picks
 * readModern or readOlder from m_ctx.currentNodeIsiOS6Version, and each reader tries its known
 * table layouts in order. Rows are read first; only then does the reader wait for the contacts to
 * fill in names and photos, and (modern layout) for the file tree to turn attachment names into
 * stored files. The attachment list is reached through m_attachments, which the two public entry
 * points point at a list just for the length of run. m_ctx.cancelled is checked between rows and
 * between messages.
 */
#include "backup/messageextractor.h"

#include "backup/backupfileindex.h"
#include "backup/notificationnames.h"
#include "backup/recorddatabase.h"
#include "backup/storednames.h"
#include "platform/textformat.h"
#include "platform/propertylist.h"
#include "platform/regularfile.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <vector>

namespace {

// Passes the cap through to RegularFile::readPrefix; used below for contact and location cards
// with kMaxCardBytes.
QByteArray readCapped(const QString &path, qsizetype maxBytes)
{
    return RegularFile::readPrefix(path, maxBytes);
}

} // namespace

// Keeps a reference, so the context must outlive the extractor.
MessageExtractor::MessageExtractor(ScanContext &context)
    : m_ctx(context)
{
}

// Any value other than 0 or 1, such as 2 or -1, gives "unknown".
QString MessageExtractor::typeFromIsFromMe(qint64 value)
{
    if (value == 0)
        return QStringLiteral("Received");
    if (value == 1)
        return QStringLiteral("Send");
    return QStringLiteral("unknown");
}

// Only these four flag values are mapped; any other, such as 0, gives "unknown".
QString MessageExtractor::typeFromFlags(qint64 value)
{
    if (value == 2 || value == 22)
        return QStringLiteral("Received");
    if (value == 3 || value == 16387)
        return QStringLiteral("Send");
    return QStringLiteral("unknown");
}

// The extension is tested before the fixed file names, so a name matching a media type is typed as
// media. Video and audio both give "Mov". A name that matches nothing gives an empty string.
QString MessageExtractor::attachmentType(const QString &fileName)
{
    const QByteArray extension = BackupFileIndex::pathExtension(fileName).toUtf8();
    if (BackupFileIndex::GetImageType(extension.constData()) >= 0)
        return QStringLiteral("Image");
    if (BackupFileIndex::GetViedoType(extension.constData()) >= 0
        || BackupFileIndex::GetAudioType(extension.constData()) >= 0)
        return QStringLiteral("Mov");
    const QString last = fileName.section(QLatin1Char('/'), -1);
    if (last == QLatin1String("Contact.vcf"))
        return QStringLiteral("Contact");
    if (last == QLatin1String("Current Location.loc.vcf"))
        return QStringLiteral("Location");
    return {};
}

// A value below 1000000000 is returned as it is. 409000000123456789 is divided by 10 nine times,
// giving 409000000. A negative value is read in its unsigned form, which is at least 1000000000,
// so it is shortened too.
qint64 MessageExtractor::messageSeconds(qint64 stored)
{
    // The first nine decimal digits of the unsigned value, when it has more.
    auto value = static_cast<qulonglong>(stored);
    if (value < 1000000000ULL)
        return stored;
    while (value >= 1000000000ULL)
        value /= 10;
    return qint64(value);
}

// The join starts from attachment, so an attachment with no join row still gives a node whose
// message and attachment ids keep their defaults. Every row is appended, with or without a file
// name.
void MessageExtractor::scanMessageAttachThread(const QString &databasePath,
                                               NodeList<PRMessageAttachNode> &attachments)
{
    const auto db = RecordDatabase::open(databasePath, RecordDatabase::Commit::Skip);
    if (!db)
        return;
    Statement rows(*db,
                   "select message_attachment_join.message_id, message_attachment_join.attachment_id,"
                   "message_attachment_join.attachment_id,attachment.ROWID,attachment.filename from attachment "
                   "left join  message_attachment_join on  attachment.ROWID= message_attachment_join.attachment_id");
    while (rows.step()) {
        auto attach = std::make_shared<PRMessageAttachNode>();
        if (!rows.isNull(0))
            attach->setMessageId(int(rows.int64(0)));
        if (!rows.isNull(1))
            attach->setAttachmentId(int(rows.int64(1)));
        if (!rows.isNull(4)) {
            const QString name = rows.text(4);
            // remove drops every "~/" in the name, not only a leading one:
            // "~/Library/SMS/Attachments/ab/IMG.jpeg" becomes
            // "Library/SMS/Attachments/ab/IMG.jpeg".
            attach->setAttachpath(QString(name.isNull() ? QStringLiteral("") : name).remove(QStringLiteral("~/")));
            attach->setAttachType(attachmentType(attach->attachpath()));
        }
        attachments.append(attach);
    }
}

// The attachments go into the context's own list, so they remain after the scan. The pointer is
// cleared afterwards so that no later call reaches it outside run.
void MessageExtractor::scanMessageThread(const QString &backupFolder)
{
    m_attachments = &m_ctx.meesageAttachArray;
    run(backupFolder, Form::Scan, m_ctx.phoneLookup);
    m_attachments = nullptr;
}

// checkiOSVersionByPath gives false for a missing folder, so this returns exactly when the folder
// does not exist. For an existing folder the check still runs first.
void MessageExtractor::scanTransferMessageThread(const QString &backupFolder,
                                                 const NodeList<PRContactNode> &transContacts)
{
    if (!checkiOSVersionByPath(backupFolder) && !QFileInfo::exists(backupFolder))
        return;
    // A local list: a transfer's attachment rows are dropped when this returns.
    NodeList<PRMessageAttachNode> attachments;
    m_attachments = &attachments;
    PhoneLookup lookup(transContacts, m_ctx.messageContactData);
    run(backupFolder, Form::Transfer, lookup);
    m_attachments = nullptr;
}

// Info.plist's "Product Version" is tried first, then Manifest.plist's Lockdown/ProductVersion.
// When neither can be read, an empty version is passed on.
bool MessageExtractor::checkiOSVersionByPath(const QString &backupFolder)
{
    if (!QFileInfo::exists(backupFolder)) {
        qInfo("Filepath is not exist");
        return false;
    }
    QString version;
    if (const auto info = PropertyList::readDictionary(backupFolder + QStringLiteral("/Info.plist"))) {
        version = info->value(QStringLiteral("Product Version")).toString();
    } else if (const auto manifest = PropertyList::readDictionary(backupFolder + QStringLiteral("/Manifest.plist"))) {
        version = manifest->value(QStringLiteral("Lockdown")).toMap().value(QStringLiteral("ProductVersion")).toString();
    }
    return m_ctx.IOSVersionIOS6(version);
}

// m_attachments must be set before this is called, because readModern dereferences it. The
// notification is posted after either reader returns, including after one that stopped on cancel
// or could not open the database. It is not posted when the folder or the database file is
// unusable.
void MessageExtractor::run(const QString &folder, Form form, PhoneLookup &lookup)
{
    if (!ScanContext::folderUsable(folder))
        return;
    const QString path = m_ctx.storedPath(folder, StoredNames::Sms);
    if (!RegularFile::isRegular(path))
        return;
    if (m_ctx.currentNodeIsiOS6Version)
        readModern(path, form, lookup);
    else
        readOlder(path, form, lookup);
    if (form == Form::Scan)
        m_ctx.nc.post(Notifications::ScanProgressInfo, 50);
    else
        m_ctx.nc.post(Notifications::ScanTransferMessageFinished);
}

// The photo is read from m_ctx.messageContactData after the lookup and then cleared. A message
// whose lookup leaves it empty therefore gets no photo, rather than the previous message's.
void MessageExtractor::nameAndPhoto(PRMessageNode &message, PhoneLookup &lookup)
{
    message.setMessageName(lookup.getNameByPhoneNumber(message.messagePhone(), PhoneLookup::Match::WithData));
    message.setContactImageData(m_ctx.messageContactData);
    m_ctx.messageContactData = QByteArray();
}

void MessageExtractor::readModern(const QString &path, Form form, PhoneLookup &lookup)
{
    scanMessageAttachThread(path, *m_attachments);
    // The first attachment row of each message.
    QHash<int, qsizetype> attachmentOf;
    for (qsizetype i = m_attachments->size() - 1; i >= 0; --i)
        attachmentOf.insert(m_attachments->at(i)->messageId(), i);

    const auto db = RecordDatabase::open(path, form == Form::Scan ? RecordDatabase::Commit::Skip
                                                                   : RecordDatabase::Commit::Run);
    if (!db)
        return;
    // The fallback reads the group-member layout; its columns are taken by
    // what they hold, not at the positions of the first query.
    int used = -1;
    // firstOf sets used to the index of the query it settled on. The two layouts put the same data
    // in different columns.
    Statement s = Statement::firstOf(
        *db,
        // Both forms date a message by message.date: date_read is 0 for every
        // sent and every unread message.
        {"select message.ROWID,message.cache_has_attachments,message.text,message.date,"
         "message.handle_id,handle.id,is_from_me from message left join handle on "
         "message.handle_id=handle.ROWID",
         "select message.ROWID,message.cache_has_attachments,message.group_id,subject, text,date,"
         "group_member.address,svc_center,flags,association_id from message left join  "
         "group_member on  message.group_id= group_member.group_id"},
        &used);
    // Modern layout: text 2, date 3, handle.id 5, is_from_me 6. Group-member layout: text 4, date
    // 5, address 6, flags 8.
    const bool fallback = used == 1;
    const int textColumn = fallback ? 4 : 2;
    const int dateColumn = fallback ? 5 : 3;
    const int phoneColumn = fallback ? 6 : 5;
    const int typeColumn = fallback ? 8 : 6;
    const QString &postName = form == Form::Scan ? Notifications::ScanMessageInfo : Notifications::ScanTransferMessageInfo;

    // The rows are read before any lookup: they need neither the index nor
    // the contacts, which other steps may still be reading.
    std::vector<std::shared_ptr<PRMessageNode>> messages;
    while (!m_ctx.cancelled.load(std::memory_order_relaxed) && s.step()) {
        auto message = std::make_shared<PRMessageNode>();
        if (!s.isNull(0))
            message->setRowId(int(s.int64(0)));
        if (!s.isNull(1))
            message->setIsHasAttach(s.int64(1) != 0);
        if (const QString t = s.text(textColumn); !t.isNull())
            message->setMessageContent(t);
        if (!s.isNull(dateColumn)) {
            // The stored date is shortened by messageSeconds before it is formatted.
            if (auto date = TextFormat::dateText(messageSeconds(s.int64(dateColumn)), 0))
                message->setMessageDate(*date);
        }
        if (const QString t = s.text(phoneColumn); !t.isNull())
            message->setMessagePhone(t);
        if (!s.isNull(typeColumn))
            message->setMessageType(fallback ? typeFromFlags(s.int64(typeColumn)) : typeFromIsFromMe(s.int64(typeColumn)));
        messages.push_back(std::move(message));
    }

    // Names and photos while the index may still be read; the index
    // entries of the attachments after.
    m_ctx.awaitContacts();
    QSet<QString> attachmentPaths;
    // An entry is set only when the message says it has an attachment and its first attachment row
    // has a file name. All other messages keep null here.
    std::vector<const PRMessageAttachNode *> attachmentFor(messages.size(), nullptr);
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (m_ctx.cancelled.load(std::memory_order_relaxed))
            return;
        PRMessageNode &message = *messages[i];
        nameAndPhoto(message, lookup);
        if (!message.isHasAttach())
            continue;
        if (auto it = attachmentOf.constFind(message.rowId()); it != attachmentOf.constEnd()) {
            const PRMessageAttachNode &attach = *m_attachments->at(*it);
            if (!attach.attachpath().isNull()) {
                attachmentFor[i] = &attach;
                attachmentPaths.insert(attach.attachpath());
            }
        }
    }
    // One batched lookup for all names, made after the file tree is ready. A name with no stored
    // file gives an empty attachment path through value().
    m_ctx.awaitTreeFiles();
    const QHash<QString, QString> storedPaths = m_ctx.fileKeysByThePaths(attachmentPaths);
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (m_ctx.cancelled.load(std::memory_order_relaxed))
            return;
        const auto &message = messages[i];
        if (const PRMessageAttachNode *attach = attachmentFor[i]) {
            message->setAttachmentPath(storedPaths.value(attach->attachpath()));
            message->setAttachType(attach->attachType());
            // A contact or location card replaces the photo set by nameAndPhoto with the card's
            // own bytes, up to kMaxCardBytes.
            if (attach->attachType() == QLatin1String("Contact") || attach->attachType() == QLatin1String("Location"))
                message->setContactImageData(readCapped(message->attachmentPath(), kMaxCardBytes));
        }
        // Every message is posted, with or without an attachment. On cancel, the messages not yet
        // posted are dropped.
        m_ctx.nc.post(postName, nodeToVariant(message));
    }
}

// No attachments are read here. The query with the extended columns is tried first, and the
// shorter one is used when it cannot run.
void MessageExtractor::readOlder(const QString &path, Form form, PhoneLookup &lookup)
{
    const auto db = RecordDatabase::open(path, form == Form::Scan ? RecordDatabase::Commit::Skip
                                                                   : RecordDatabase::Commit::Run);
    if (!db)
        return;
    int used = -1;
    Statement s = Statement::firstOf(
        *db,
        {"select message.ROWID,message.group_id,subject, text,date,group_member.address,svc_center,"
         "flags,association_id ,is_madrid,madrid_handle, madrid_account,madrid_flags,"
         "madrid_attachmentInfo from message left join  group_member on  message.group_id= "
         "group_member.group_id",
         "select message.ROWID,message.group_id,subject, text,date,group_member.address,svc_center,"
         "flags,association_id from message left join  group_member on  message.group_id= "
         "group_member.group_id"},
        &used);
    const bool hasMadrid = used == 0;
    const QString &postName = form == Form::Scan ? Notifications::ScanMessageInfo : Notifications::ScanTransferMessageInfo;

    std::vector<std::shared_ptr<PRMessageNode>> messages;
    while (!m_ctx.cancelled.load(std::memory_order_relaxed) && s.step()) {
        auto message = std::make_shared<PRMessageNode>();
        if (const QString t = s.text(3); !t.isNull())
            message->setMessageContent(t);
        if (auto date = s.date(4, 0))
            message->setMessageDate(*date);
        if (const QString t = s.text(5); !t.isNull())
            message->setMessagePhone(t);
        if (!s.isNull(7))
            message->setMessageType(typeFromFlags(s.int64(7)));
        // Columns 9 to 13 are read only when the first query was used, and only for rows whose
        // is_madrid is 1. Such a row takes its phone, type and content from those columns instead.
        if (hasMadrid && s.int64(9) == 1) {
            message->setBImessage(true);
            if (const QString t = s.text(10); !t.isNull())
                message->setMessagePhone(t);
            if (!s.isNull(12))
                message->setMessageType(typeFromFlags(s.int64(12)));
            const QByteArray info = s.blob(13);
            if (!info.isEmpty()) {
                // NUL bytes are removed before conversion, so "h\0i\0" becomes "hi".
                QByteArray bytes = info;
                bytes.replace('\0', QByteArray());
                message->setMessageContent(TextFormat::GetStringFormChar(bytes.constData(), std::size_t(bytes.size())));
            }
        }
        messages.push_back(std::move(message));
    }

    m_ctx.awaitContacts();
    // Names and photos are looked up only after all rows have been read and the contacts are
    // ready. Each message is posted as soon as its name is set.
    for (const auto &message : messages) {
        if (m_ctx.cancelled.load(std::memory_order_relaxed))
            return;
        nameAndPhoto(*message, lookup);
        m_ctx.nc.post(postName, nodeToVariant(message));
    }
}
