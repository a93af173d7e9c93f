#include "transfer/apps/prapplistload.h"

#include "filesafety/previewpicture.h"
#include "device/amd/appservice.h"
#include "device/jobs/devicejob.h"
#include "device/amd/sbservice.h"
#include "device/devicebackend.h"
#include "filesafety/exportpaths.h"
#include "filesafety/primages.h"

#include <QElapsedTimer>
#include <QPainter>

#include <algorithm>

namespace {

// Device text is shown, never used as a path: control and format characters
// go, and an overlong text is cut.
QString shownText(const QVariant &value)
{
    QString text = PRExportPaths::withoutFormatCharacters(value.toString());
    text.erase(std::remove_if(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; }),
               text.end());
    return text.left(PRAppListLoad::kMaxTextChars).trimmed();
}

// The picture that stands in for an app the springboard has no icon for.
QImage standInIcon()
{
    static const QImage s_icon = [] {
        QImage image(imageResourcePath(QStringLiteral("app01.png")));
        if (!image.isNull())
            return image;
        image = QImage(64, 64, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(0xB0, 0xB4, 0xBA));
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(2, 2, 60, 60), 14, 14);
        return image;
    }();
    return s_icon;
}

// The icon is decoded here, on the worker, at most at the browser's size.
QImage decodeIcon(const QByteArray &png)
{
    if (png.isEmpty() || png.size() > PRAppListLoad::kMaxIconBytes)
        return {};
    return decodePreviewPicture(png, QSize(128, 128));
}

} // namespace

QString PRAppListItem::shownName() const
{
    if (!displayName.isEmpty())
        return displayName;
    if (!executable.isEmpty())
        return executable;
    return bundleId;
}

PRAppListLoad::PRAppListLoad(int deviceId, int limit)
    : m_deviceId(deviceId)
    , m_limit(std::max(limit, 0))
{
}

bool PRAppListLoad::deviceConnected() const
{
    return !devjobs::phoneGone(m_deviceId);
}

QString PRAppListLoad::titleFor(const QString &executable, const QString &bundleId)
{
    const QString base = executable.isEmpty() ? bundleId : executable;
    QString title = base + QStringLiteral(".png");
    return title.replace(QStringLiteral("png"), QStringLiteral("app"));
}

PRAppListItem PRAppListLoad::itemFor(const QString &bundleId, const QVariantMap &attributes)
{
    PRAppListItem item;
    if (attributes.value(QStringLiteral("ApplicationType")).toString() != QLatin1String("User"))
        return item;
    item.bundleId = shownText(bundleId);
    // A bundle id that needed cleaning is not the one the phone knows.
    if (item.bundleId != bundleId)
        item.bundleId.clear();
    item.displayName = shownText(attributes.value(QStringLiteral("CFBundleDisplayName")));
    item.executable = shownText(attributes.value(QStringLiteral("CFBundleExecutable")));
    item.version = shownText(attributes.value(QStringLiteral("CFBundleShortVersionString")));
    item.fileName = titleFor(item.executable, item.bundleId);
    return item;
}

QImage PRAppListLoad::getIPhoneAppIconwithDisplayname(const QString &executable, const QString &bundleId,
                                                      amd::SBService *sb, bool *fromDevice,
                                                      amd::ServiceError *error)
{
    Q_UNUSED(executable); // icons are keyed by bundle id: executables repeat
    if (fromDevice)
        *fromDevice = false;
    QByteArray png;
    const amd::ServiceError asked =
        sb ? sb->getIconPNGData(bundleId, &png) : amd::ServiceError(amd::ServiceError::Kind::BrokenConnection);
    if (error)
        *error = asked;
    if (asked.ok()) {
        const QImage icon = decodeIcon(png);
        if (!icon.isNull()) {
            if (fromDevice)
                *fromDevice = true;
            return icon;
        }
    }
    return standInIcon();
}

PRAppListLoad::Result PRAppListLoad::StartAppThread(const Batch &batch)
{
    amd::AppService service;
    if (service.open(m_deviceId).failed())
        return deviceConnected() ? Result::NoAppService : Result::DeviceGone;
    // The phone's list is parsed outside this process and only the first
    // apps cross over, so a phone listing millions costs what is shown.
    const std::optional<QVariantMap> apps = service.lookupApplications(m_limit, &m_appsListed);
    if (!apps)
        return deviceConnected() ? Result::NoAppService : Result::DeviceGone;

    // One springboard connection for all icons, opened again only when one
    // broke off, and a few times at most. A springboard that does not
    // answer in time, or answers what cannot be read, is asked nothing more:
    // each such icon costs the call's whole wait, so the remaining apps get
    // the stand-in picture at once.
    std::unique_ptr<amd::SBService> sb;
    bool iconsGiven = true; // false once the springboard is given up on
    // The backend can tell of a phone's leaving before the manager has: a
    // call that found it gone ends the load as such.
    bool gone = false;
    const auto giveUp = [&](const amd::ServiceError &error) {
        return error.is(amd::ServiceError::Kind::Stalled) || error.code() == amd::kBackendBadReply
               || error.code() == amd::kBackendNotAnswering;
    };
    const auto openSpringboard = [&] {
        sb.reset();
        if (m_springboardOpens >= kMaxSpringboardOpens) {
            iconsGiven = false;
            return;
        }
        auto opened = std::make_unique<amd::SBService>();
        ++m_springboardOpens;
        const amd::ServiceError error = opened->open(m_deviceId);
        if (error.ok())
            sb = std::move(opened);
        else if (error.is(amd::ServiceError::Kind::PhoneGone))
            gone = true;
        else if (giveUp(error))
            iconsGiven = false;
    };
    openSpringboard();

    QList<PRAppListItem> pending;
    QElapsedTimer sinceBatch;
    sinceBatch.start();
    int listed = 0;
    for (auto it = apps->cbegin(); it != apps->cend() && listed < m_limit; ++it) {
        if (m_cancelled)
            return Result::Cancelled;
        PRAppListItem item = itemFor(it.key(), it.value().toMap());
        if (item.bundleId.isEmpty())
            continue;
        bool fromDevice = false;
        amd::ServiceError error;
        item.icon = getIPhoneAppIconwithDisplayname(item.executable, item.bundleId, iconsGiven ? sb.get() : nullptr,
                                                    &fromDevice, &error);
        item.hasDeviceIcon = fromDevice;
        // An app the springboard has no icon for keeps the connection; a
        // connection that failed is opened again.
        if (error.is(amd::ServiceError::Kind::PhoneGone))
            gone = true;
        if (gone)
            return Result::DeviceGone;
        if (iconsGiven && error.failed()) {
            if (giveUp(error)) {
                iconsGiven = false;
            } else if (!error.is(amd::ServiceError::Kind::BadReply)) {
                if (!deviceConnected())
                    return Result::DeviceGone;
                openSpringboard();
                if (gone)
                    return Result::DeviceGone;
            }
        }
        pending.append(std::move(item));
        ++listed;
        // The list grows while it loads, without a GUI hop per app.
        if (sinceBatch.elapsed() >= 40 || pending.size() >= 32) {
            batch(pending);
            pending.clear();
            sinceBatch.restart();
        }
    }
    if (!pending.isEmpty())
        batch(pending);
    if (m_cancelled)
        return Result::Cancelled;
    return deviceConnected() ? Result::Loaded : Result::DeviceGone;
}
