#!/bin/sh
# The live steps' queries of a scan, run by the sqlite3 command-line tool on
# the same databases of a backup of iOS 10 or later, opened read-only and
# immutable as the scan opens them: the floor the headless scan is measured
# against.
#   scripts/scan-floor.sh BACKUP_FOLDER
set -eu
B=$1
q() { sqlite3 -readonly "file:$B/$1?immutable=1" "$2" >/dev/null; }
s() { n=$1; echo "${n%"${n#??}"}/$n"; }
q Manifest.db "select count(*) from Files; select fileID,domain,relativePath from Files;"
q "$(s cd6702cea29fe89cf280a76794405adb17f9a0ee)" "select record_id, data from ABFullSizeImage;"
q "$(s 31bb7ba8914766d4ba40d6dfb6113c8b614be442)" "select DISTINCT Rowid, first, Department,DisplayName,firstPhonetic,jobTitle,organization,middle,middlePhonetic,CreationDate,Last,Note,Nickname,prefix, suffix, Birthday from abperson; select property,label,value, UID from abmultivalue where record_id in (select ROWID from abperson);"
q "$(s 3d0d7e5fb2ce288813306e4d4636395e047a3d28)" "select message_attachment_join.message_id, message_attachment_join.attachment_id,message_attachment_join.attachment_id,attachment.ROWID,attachment.filename from attachment left join message_attachment_join on attachment.ROWID= message_attachment_join.attachment_id; select message.ROWID,message.cache_has_attachments,message.text,message.date,message.handle_id,handle.id,is_from_me from message left join handle on message.handle_id=handle.ROWID;"
q "$(s 4f98687d8ab0d6d1a371110e6b7300f6e465bef2)" "select ZMODIFICATIONDATE1,ZTITLE1,ZSNIPPET,ZNOTEDATA,ZTHUMBNAILATTACHMENTIDENTIFIER from ZICCLOUDSYNCINGOBJECT; select ZDATA from ZICNOTEDATA where Z_PK in (select ZNOTEDATA from ZICCLOUDSYNCINGOBJECT);"
q "$(s 5a4935c78a5255723f707230a451d79c540d2741)" "select ZADDRESS,ZDATE,ZDURATION,ZORIGINATED,ZCALLTYPE,ZLOCATION from ZCALLRECORD;"
q "$(s d1f062e2da26192a6625d968274bfda8d07821e4)" "select TITLE,URL,id, parent,type from bookmarks;"
q "$(s 2041457d5fe04d39d0ab481178355df6781e6858)" "select summary,location_id,description,start_date,end_date,start_tz,all_day,calendar_id from CalendarItem;"
