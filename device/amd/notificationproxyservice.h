#pragma once

#include "device/amd/baseservice.h"

#include <QStringList>

namespace amd {

// The phone's notification proxy ("com.apple.mobile.notification_proxy"):
// the computer names the notifications it wants to hear of, and the phone
// relays each one when it is posted on the phone (a backup that waits for
// the passcode says so this way).
class NotificationProxyService : public BaseService
{
public:
    // Names are short reverse-DNS labels; a relayed name longer than this is
    // not one.
    static constexpr qsizetype kMaxNameChars = 256;

    // Says Shutdown to the phone when the client was opened.
    ~NotificationProxyService() override;

    ServiceError open(int deviceId) override;

    // Asks the phone to relay the notification name.
    ServiceError observe(const QString &name);
    // The next relayed name, waiting at most timeoutMs: Stalled when none
    // came meanwhile, BrokenConnection once the phone ended the connection
    // (its ProxyDeath included), BadReply for anything but a relay of a
    // plain name.
    Result<QString> nextNotification(int timeoutMs);
};

} // namespace amd
