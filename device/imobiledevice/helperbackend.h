#pragma once

#include "device/devicebackend.h"
#include "device/imobiledevice/helperprotocol.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>

// Real phones through usbmuxd, each behind a device helper process of its own.
//
// libimobiledevice and libplist parse a phone's replies before we see them,
// recursively and after allocating whatever length the phone announced; a
// phone that lies can crash or exhaust the process that runs them. So every
// call on a phone runs in a helper process (ostra-device-helper) started at
// the phone's first call, with memory limits of its own, answering over a
// socket pair in bounded frames (helperprotocol.h). Only the device events
// (usbmuxd's own messages, not the phone's) are heard in this process.
//
// A helper that dies or breaks the protocol makes every call on its phone
// fail with kBackendBadReply; a call that waits past its bound ends the
// helper and fails with kBackendNotAnswering, and so does every later call on
// that phone until it is plugged in again (a new arrival, a new handle and a
// new helper). Other phones have helpers of their own and never wait.
namespace amd {

class ImobiledeviceBackend;

class HelperBackend : public DeviceBackend
{
public:
    HelperBackend();
    ~HelperBackend() override;

    HelperBackend(const HelperBackend &) = delete;
    HelperBackend &operator=(const HelperBackend &) = delete;

    int notificationSubscribe(DeviceEventCallback callback) override;
    int notificationUnsubscribe() override;

    int deviceConnect(DeviceHandle device) override;
    int deviceDisconnect(DeviceHandle device) override;
    int deviceValidatePairing(DeviceHandle device) override;
    int devicePair(DeviceHandle device) override;
    int deviceIsPaired(DeviceHandle device) override;
    bool daemonPairs(DeviceHandle device) override;
    int deviceStartSession(DeviceHandle device) override;
    int deviceStopSession(DeviceHandle device) override;

    int deviceStartService(DeviceHandle device, const QString &serviceName, ServiceSocket *socket) override;
    int deviceStartHouseArrestService(DeviceHandle device, const QString &bundleId, ServiceSocket *socket,
                                      QVariantMap *refusal = nullptr) override;
    int deviceStartHouseArrestDocuments(DeviceHandle device, const QString &bundleId, ServiceSocket *socket,
                                        QVariantMap *refusal = nullptr) override;
    void serviceClose(ServiceSocket socket) override;
    qint64 serviceSend(ServiceSocket socket, const char *data, qint64 size) override;
    qint64 serviceReceive(ServiceSocket socket, char *buffer, qint64 size, int timeoutMs) override;

    // Held to kMaxApps: the list of a phone that claims more is cut there.
    int deviceLookupApplications(DeviceHandle device, const QVariantMap &options, QVariantMap *result) override;
    int deviceLookupApplicationsUpTo(DeviceHandle device, const QVariantMap &options, qsizetype limit,
                                     QVariantMap *result, qsizetype *total) override;
    static constexpr qsizetype kMaxApps = 50'000;
    int deviceTransferApplication(ServiceSocket afcSocket, const QString &packagePath,
                                  const StatusCallback &status) override;
    int deviceInstallApplication(ServiceSocket proxySocket, const QString &packagePath, const QVariantMap &options,
                                 const StatusCallback &status) override;
    int deviceUninstallApplication(ServiceSocket proxySocket, const QString &bundleId,
                                   const StatusCallback &status) override;
    int deviceArchiveApplication(ServiceSocket proxySocket, const QString &bundleId, const QVariantMap &options,
                                 const StatusCallback &status) override;
    int deviceRemoveApplicationArchive(ServiceSocket proxySocket, const QString &bundleId,
                                       const StatusCallback &status) override;

    std::optional<QVariant> deviceCopyValue(DeviceHandle device, const QString &domain, const QString &key) override;

    int afcConnectionOpen(ServiceSocket socket, AfcConnection *connection) override;
    int afcConnectionClose(AfcConnection connection) override;
    int afcDirectoryOpen(AfcConnection connection, const QByteArray &path, AfcDirectory *directory) override;
    int afcDirectoryRead(AfcConnection connection, AfcDirectory directory, QByteArray *name) override;
    int afcDirectoryClose(AfcConnection connection, AfcDirectory directory) override;
    int afcFileInfoOpen(AfcConnection connection, const QByteArray &path, AfcFileInfo *info) override;
    int afcKeyValueRead(AfcFileInfo info, QByteArray *key, QByteArray *value) override;
    int afcKeyValueClose(AfcFileInfo info) override;
    int afcFileRefOpen(AfcConnection connection, const QByteArray &path, AfcMode mode, AfcFileRef *file) override;
    int afcFileRefRead(AfcConnection connection, AfcFileRef file, char *buffer, quint32 *length) override;
    int afcFileRefWrite(AfcConnection connection, AfcFileRef file, const char *data, quint32 length,
                        quint32 *written = nullptr) override;
    int afcFileRefClose(AfcConnection connection, AfcFileRef file) override;
    int afcRemovePath(AfcConnection connection, const QByteArray &path) override;
    int afcRenamePath(AfcConnection connection, const QByteArray &from, const QByteArray &to) override;

    AtHostConnection atHostConnectionCreateWithLibrary(const QString &libraryId, const QString &udid) override;
    std::optional<QVariantMap> atHostConnectionReadMessage(AtHostConnection connection) override;
    void atHostConnectionDestroy(AtHostConnection connection) override;
    bool hasMediaLibraryHost() const override { return false; }

    QString errorText(int code) const override;
    int deviceFailure(DeviceHandle device) const override;

    // How long a call may wait for its phone before the phone counts as no
    // longer answering (the bound of calls that report progress applies from
    // their last report; a receive waits its own timeout on top of it).
    void setCallTimeout(std::chrono::milliseconds timeout);
    // The address-space limit of helpers started from now on (0: none).
    void setHelperMemoryLimitMb(long megabytes);
    // Pair records the helpers made so far, for tests that count Trust prompts.
    int pairRecordsMade();
    // Helpers started so far, and how many of them are running now.
    int helpersStarted() const;
    int helpersRunning() const;

private:
    struct Helper;
    struct Call;
    struct Route;
    struct Listing;
    enum class Wait { Short, Progress, Receive };

    // The helper of an attached device (started on first use), or the code
    // of why there is none.
    int helperFor(DeviceHandle device, std::shared_ptr<Helper> *helper);
    int route(quint64 handle, Route *route) const;
    quint64 addRoute(const std::shared_ptr<Helper> &helper, quint64 remote, quint64 parent = 0);
    // Sends the request and waits for its reply (passing status reports on).
    // 0 with the reply's fields in *reply, else the code the call fails with.
    int call(const std::shared_ptr<Helper> &helper, const helper::FrameWriter &request, Wait wait,
             std::optional<helper::FrameReader> *reply, const StatusCallback *status = nullptr,
             int receiveTimeoutMs = 0);
    // A request of the next number on helper.
    static helper::FrameWriter request(Helper &helper, helper::Op op);
    // The reply's first field as a code; a reply that broke the protocol
    // ends the helper.
    int replyCode(const std::shared_ptr<Helper> &helper, helper::FrameReader &reply);
    int simpleDeviceCall(DeviceHandle device, helper::Op op);
    int startService(DeviceHandle device, helper::Op op, const QString &name, ServiceSocket *socket,
                     QVariantMap *refusal = nullptr);
    int proxyCall(ServiceSocket socket, helper::Op op, const QString &text, const QVariantMap *options,
                  const StatusCallback &status);
    int listing(AfcConnection connection, const QByteArray &path, helper::Op op, quint64 *handle);
    int pathCall(AfcConnection connection, helper::Op op, const QByteArray &first, const QByteArray *second);
    // The code for a failed helper of device: kBackendNoDevice once it left.
    int failureCode(const Helper &helper, int code) const;
    void stopHelper(const std::shared_ptr<Helper> &helper, int code);
    void forgetDevice(DeviceHandle device, int code);

    std::unique_ptr<ImobiledeviceBackend> m_events;
    mutable std::mutex m_mutex; // the tables below; never held across a call
    std::map<DeviceHandle, QByteArray> m_attached; // by the events heard
    std::map<DeviceHandle, std::shared_ptr<Helper>> m_helpers;
    std::map<quint64, std::shared_ptr<Route>> m_routes;
    std::map<quint64, std::shared_ptr<Listing>> m_listings;
    quint64 m_lastHandle = 0;
    int m_helpersStarted = 0;
    std::chrono::milliseconds m_callTimeout{30000};
    long m_memoryMb = 4096;
};

std::shared_ptr<DeviceBackend> makeHelperBackend();

} // namespace amd
