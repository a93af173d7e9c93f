/*
 * Binds a browser run to one phone and opens that run's file services lazily, one per root.
 * PRBrowserDevice holds the manager's id plus the handle and UDID a job read, and ranBy matches a
 * job against it. PRBrowserSession::open caches each root's outcome by bundle id, so get, access,
 * code and openError all report the first attempt and never retry. A root that fails with
 * kBackendNoDevice sets m_noDevice, which gone() then reports for the rest of the session, and
 * lost() stores in m_lost why a failed call ended the run.
 */
#include "filebrowser/prbrowserdevice.h"

#include "device/amd/appdirservice.h"

#include <QCoreApplication>

PRBrowserDevice PRBrowserDevice::of(const devjobs::JobControl &job)
{
    return PRBrowserDevice(job.deviceId(), job.handle(), job.udid());
}

bool PRBrowserDevice::ranBy(const devjobs::JobControl &job) const
{
    // A handle of 0 or an empty UDID was not bound yet, so then only the id must agree; an invalid
    // device (id below 0) matches no job.
    return isValid() && job.deviceId() == deviceId && (handle == 0 || job.handle() == handle)
           && (udid.isEmpty() || job.udid() == udid);
}

PRBrowserSession::PRBrowserSession(const PRBrowserDevice &device, const devjobs::JobControl *job)
    : m_device(device)
    , m_job(job)
{
}

PRBrowserSession::~PRBrowserSession() = default;

PRBrowserSession::Root &PRBrowserSession::open(const QString &bundleId)
{
    // Cached: a root that failed stays failed for this session, and each later call returns the
    // same Root.
    auto it = m_roots.find(bundleId);
    if (it != m_roots.end())
        return it->second;
    Root root;
    if (bundleId.isEmpty()) {
        root.service = std::make_unique<amd::AfcService>();
        root.error = root.service->open(m_device.deviceId);
        root.code = root.error.code();
        root.access = PRBrowserAccess::Whole;
    } else if (bundleId == u"." || bundleId == u".." || bundleId.contains(QLatin1Char('/'))
               || bundleId.contains(QLatin1Char('\\')) || bundleId.contains(QChar(0)) || bundleId.size() > 255) {
        // An identifier the phone gave is never a path of the house-arrest call.
        root.code = amd::kBackendInvalidArgument;
        root.error = amd::ServiceError::fromBackend(root.code);
    } else {
        auto service = std::make_unique<amd::AppDirService>();
        root.error = service->open(m_device.deviceId, bundleId);
        root.code = root.error.code();
        root.access = PRBrowserAccess::Whole;
        // Where the phone refuses the container, its Documents may still open.
        if (root.code != 0 && root.code != amd::kBackendNoDevice && !gone()
            && service->openDocuments(m_device.deviceId, bundleId).ok()) {
            root.code = 0;
            root.error = {};
            // The service is kept but reaches only Documents; the walk then starts from
            // "/Documents".
            root.access = PRBrowserAccess::DocumentsOnly;
        }
        root.service = std::move(service);
    }
    // The phone behind the id is the one the run is bound to, or none.
    const amd::DeviceHandle bound = m_device.handle != 0 ? m_device.handle : m_job ? m_job->handle() : 0;
    // Example: a session bound to handle 7 whose service reports handle 9 has reached another
    // phone under the same id, so the open counts as no device.
    if (root.code == 0 && bound != 0 && root.service->deviceHandle() != bound) {
        root.code = amd::kBackendNoDevice;
        root.error = amd::ServiceError::fromBackend(root.code);
    }
    // Any failure drops the service so get() returns null, matching access None; m_noDevice is
    // only ever turned on, never back off.
    if (root.code != 0) {
        m_noDevice = m_noDevice || root.code == amd::kBackendNoDevice;
        root.service.reset();
        root.access = PRBrowserAccess::None;
    }
    return m_roots.emplace(bundleId, std::move(root)).first->second;
}

amd::AfcService *PRBrowserSession::get(const QString &bundleId)
{
    return open(bundleId).service.get();
}

PRBrowserAccess PRBrowserSession::access(const QString &bundleId)
{
    return open(bundleId).access;
}

int PRBrowserSession::code(const QString &bundleId)
{
    return open(bundleId).code;
}

const amd::ServiceError &PRBrowserSession::openError(const QString &bundleId)
{
    return open(bundleId).error;
}

bool PRBrowserSession::lost(amd::AfcService *service)
{
    using Kind = amd::ServiceError::Kind;
    if (gone()) {
        m_lost = amd::ServiceError(Kind::PhoneGone);
        return true;
    }
    if (!service)
        return false;
    // Asking for the root's info tells a dead connection from one refused call: if the root still
    // answers, the failure was that call's own and the phone is not lost.
    const auto root = service->fileInfo(QStringLiteral("/"));
    if (root)
        return false;
    // A phone that stopped answering is still plugged in: every call on it
    // now fails the same way, and the user is told so, not that it left.
    const amd::ServiceError &why = root.error();
    m_lost = why.is(Kind::Stalled) || why.is(Kind::BadReply) ? why : amd::ServiceError(Kind::PhoneGone);
    return true;
}

QString PRBrowserSession::lostText(const amd::ServiceError &why)
{
    using Kind = amd::ServiceError::Kind;
    if (why.is(Kind::Stalled))
        return QCoreApplication::translate("PRBrowserSession", "The iPhone stopped answering");
    if (why.is(Kind::BadReply))
        return QCoreApplication::translate("PRBrowserSession", "The iPhone sent a reply that cannot be read");
    return QCoreApplication::translate("PRBrowserSession", "The iPhone was disconnected");
}

amd::ServiceError PRBrowserSession::stopError() const
{
    using Kind = amd::ServiceError::Kind;
    // A stop while the phone is gone reports PhoneGone, so the user hears of the disconnection,
    // not of a plain stop.
    return amd::ServiceError(gone() ? Kind::PhoneGone : Kind::Cancelled);
}
