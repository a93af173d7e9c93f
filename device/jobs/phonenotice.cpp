#include "device/jobs/phonenotice.h"

#include "platform/plaintext.h"

#include <QCoreApplication>

QString phoneNoticeText(const PhoneNotice &notice, int shownDeviceId, const QString &phoneName)
{
    if (notice.deviceId == devjobs::kNoPhone || notice.deviceId == shownDeviceId)
        return notice.text;
    // The name is the phone's own text: one line, and no longer than a
    // title needs.
    const QString name = PlainText::elided(phoneName.trimmed(), 48);
    if (name.isEmpty())
        return QCoreApplication::translate("PhoneNotice", "On another iPhone: %1").arg(notice.text);
    return QCoreApplication::translate("PhoneNotice", "On \u201C%1\u201D: %2").arg(name, notice.text);
}
