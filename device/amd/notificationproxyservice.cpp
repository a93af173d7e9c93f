#include "device/amd/notificationproxyservice.h"

namespace amd {

namespace {

const QString kCommand = QStringLiteral("Command");
const QString kName = QStringLiteral("Name");

} // namespace

NotificationProxyService::~NotificationProxyService()
{
    // The phone drops its observations with the connection anyway; Shutdown
    // lets it do so at once rather than when it next writes.
    if (m_serviceSocket != 0)
        sendPlist(QVariantMap{{kCommand, QStringLiteral("Shutdown")}});
}

ServiceError NotificationProxyService::open(int deviceId)
{
    if (ServiceError error = BaseService::open(deviceId); error.failed())
        return error;
    return startService(QStringLiteral("com.apple.mobile.notification_proxy"));
}

ServiceError NotificationProxyService::observe(const QString &name)
{
    if (name.isEmpty() || name.size() > kMaxNameChars)
        return ServiceError(ServiceError::Kind::InvalidArgument, kBackendInvalidArgument);
    return sendPlist(QVariantMap{{kCommand, QStringLiteral("ObserveNotification")}, {kName, name}});
}

Result<QString> NotificationProxyService::nextNotification(int timeoutMs)
{
    const Result<QVariantMap> message = receivePlist(timeoutMs);
    if (!message)
        return message.error();
    const QVariant command = message->value(kCommand);
    if (command.typeId() == QMetaType::QString && command.toString() == QLatin1String("ProxyDeath"))
        return ServiceError(ServiceError::Kind::BrokenConnection, kBackendIoError);
    const QVariant name = message->value(kName);
    // A name is the phone's text: only a plain, short one is passed on.
    if (command.typeId() != QMetaType::QString || command.toString() != QLatin1String("RelayNotification")
        || name.typeId() != QMetaType::QString || name.toString().isEmpty()
        || name.toString().size() > kMaxNameChars)
        return ServiceError(ServiceError::Kind::BadReply);
    return name.toString();
}

} // namespace amd
