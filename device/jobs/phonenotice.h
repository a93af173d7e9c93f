#pragma once

#include "device/jobs/devicejob.h"

#include <QString>

// What a phone's job tells the user when it ends, and the phone it ran on.
// A job may end after the window has turned to another phone: the one place
// that shows notices then names the job's phone, so that "Not everything
// could be copied" is never read as news of the phone on screen.
struct PhoneNotice
{
    QString title;
    QString text;
    // The job's phone; kNoPhone for work that is this computer's alone.
    int deviceId = devjobs::kNoPhone;
    // The job did what was asked: told as news, not as a warning.
    bool ok = false;
};

// The notice's text as shown while shownDeviceId is on screen: prefixed with
// the job phone's name (its own text, shown as plain text) when that is
// another phone.
QString phoneNoticeText(const PhoneNotice &notice, int shownDeviceId, const QString &phoneName);
