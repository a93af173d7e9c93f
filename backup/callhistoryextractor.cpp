/*
 * Reads the backup's call log and posts one call-history notification per row, then always posts
 * progress 60, even when no database was found. The storedata database is preferred; when it is
 * not a regular file, the older database is used if it is one. The two queries differ in columns:
 * six for the storedata one and four for the older one. Each row becomes a node with number, date,
 * length, direction, attribution (storedata only), a duration text, and a contact name.
 */
#include "backup/callhistoryextractor.h"

#include "backup/nodes/prcallhistorynode.h"
#include "backup/notificationnames.h"
#include "backup/recorddatabase.h"
#include "backup/storednames.h"
#include "platform/textformat.h"
#include "platform/regularfile.h"

#include <QDebug>

CallHistoryExtractor::CallHistoryExtractor(ScanContext &context)
    : m_ctx(context)
{
}

void CallHistoryExtractor::scanCallHistoryThread(const QString &backupFolder)
{
    if (!ScanContext::folderUsable(backupFolder))
        return;
    const QString storedata = m_ctx.storedPath(backupFolder, StoredNames::CallHistoryStoredata);
    const QString older = m_ctx.storedPath(backupFolder, StoredNames::CallHistoryDb);
    // Decides the query and how column 3 is read, so it must stay the same test that chose the
    // file.
    const bool modern = RegularFile::isRegular(storedata);
    std::unique_ptr<RecordDatabase> db;
    if (modern)
        db = RecordDatabase::open(storedata);
    else if (RegularFile::isRegular(older))
        db = RecordDatabase::open(older);

    if (db) {
        Statement rows(*db, modern ? "select ZADDRESS,ZDATE,ZDURATION,ZORIGINATED,ZCALLTYPE,ZLOCATION from ZCALLRECORD"
                                   : "select address,date,duration,flags from call");
        // Checked before each row, so a cancel ends the loop within one row; progress is still
        // posted afterwards.
        while (!m_ctx.cancelled.load(std::memory_order_relaxed) && rows.step()) {
            auto call = std::make_shared<PRCallHistoryNode>();
            if (const QString t = rows.text(0); !t.isNull())
                call->setCallPhone(t);
            if (auto d = rows.date(1, 0))
                call->setCallDate(*d);
            if (!rows.isNull(2))
                call->setCallTime(int(rows.int64(2)));
            if (!rows.isNull(3)) {
                // For storedata, a value of 1 counts as outgoing; for the older table, 5 does. Any
                // other value is incoming, and a null column leaves the type unset.
                const bool outgoing = modern ? rows.int64(3) == 1 : rows.int64(3) == 5;
                call->setCallType(outgoing ? QStringLiteral("Outgoing") : QStringLiteral("Incoming"));
            }
            if (modern) {
                if (const QString t = rows.text(5); !t.isNull())
                    call->setCallAttribution(t);
            }
            // A nonzero call time is formatted as a duration. At zero, an outgoing call reads
            // "Cancelled" and any other reads "Missed". For example, callTime 0 with type
            // "Outgoing" gives "Cancelled".
            if (call->callTime() != 0)
                call->setCallDuration(TextFormat::getCallHistoryDuration(call->callTime()));
            else
                call->setCallDuration(call->callType() == QLatin1String("Outgoing") ? QStringLiteral("Cancelled")
                                                                                     : QStringLiteral("Missed"));
            // When the scanner runs steps side by side, this step is marked as needing contacts,
            // so it starts only after the contact step is done and its contact array was copied
            // in.
            call->setCallName(m_ctx.phoneLookup.getNameByPhoneNumber(call->callPhone()));
            m_ctx.nc.post(Notifications::ScanCallHistoryInfo, nodeToVariant(call));
        }
    }
    m_ctx.nc.post(Notifications::ScanProgressInfo, 60);
}
