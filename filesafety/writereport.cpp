/*
 * Builds the one message shown when a phone leaves during a copy, counting written files against
 * report.total and naming the folder unless it is empty.
 */
#include "filesafety/writereport.h"

#include <QCoreApplication>

QString cutShortText(const WriteReport &report, const QString &folder)
{
    const QString count =
        QCoreApplication::translate("WriteReport", "%1 of %2 files").arg(report.written.size()).arg(report.total);
    // An empty folder picks the wording that has no place in it.
    return folder.isEmpty()
               ? QCoreApplication::translate("WriteReport", "The iPhone was disconnected during the copy: %1 were copied.")
                     .arg(count)
               : QCoreApplication::translate("WriteReport",
                                             "The iPhone was disconnected during the copy: %1 were written to %2.")
                     .arg(count, folder);
}
