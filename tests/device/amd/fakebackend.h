/*
 * FakeBackend implements amd::DeviceBackend in memory, keeping state per device handle. Calls
 * follow a chain: a service socket, then an AFC connection that takes over the socket's device and
 * path root, then directory, info and file handles opened on that connection. Each lookup passes
 * through presentDevice, so after unplug the AFC, service and app calls fail. Every public call
 * takes m_mutex. m_changed wakes waiters when a device leaves, a host message arrives or a host
 * connection ends. Events go out under a separate callback mutex on a fresh, joined thread.
 */
#pragma once

// An in-memory phone for the device layer's tests: per device a file tree,
// lockdown values and apps; a scripted peer on service sockets for the
// property-list framing; a media-library host connection the test feeds; and
// fault hooks. Every call checks that the device is still there.

#include "tests/support/eventwait.h"
#include "device/devicebackend.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QStringList>
#include <QVariantMap>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

class FakeBackend : public amd::DeviceBackend
{
public:
    using DeviceHandle = amd::DeviceHandle;
    using ServiceSocket = amd::ServiceSocket;
    using AfcConnection = amd::AfcConnection;
    using AfcDirectory = amd::AfcDirectory;
    using AfcFileInfo = amd::AfcFileInfo;
    using AfcFileRef = amd::AfcFileRef;
    using AtHostConnection = amd::AtHostConnection;

    // Per-device state. The defaults describe a present, paired device with media-library host
    // support whose file tree holds only "/".
    struct Device
    {
        bool present = true;
        bool paired = true;
        bool pairable = true;
        int pairCode = amd::kBackendPairingFailed; // what devicePair says while not pairable
        int pairCalls = 0;
        // Any non-zero value is returned by deviceConnect instead of succeeding.
        int connectResult = 0;
        // When false, deviceCopyValue returns nothing for every key.
        bool valuesReadable = true;
        // Without this, starting "com.apple.afc2" fails.
        bool afc2 = false;
        bool atHost = true;
        QVariantMap values;
        // Keyed by domain name. A non-empty domain in deviceCopyValue reads from here instead of
        // values.
        QMap<QString, QVariantMap> domains;
        QVariantMap apps;
        // Maps a full path without a trailing slash to its content. Directories are tracked
        // separately in dirs.
        std::map<QByteArray, QByteArray> files;
        std::set<QByteArray> dirs{"/"};
        // Only one session at a time: a second start fails until stop.
        bool inSession = false;
    };

    // What a service socket's peer sends: reply is handed out in pieces of
    // piece bytes (0: as much as asked). When it is used up the peer closes,
    // or stays silent until the receive times out.
    struct PeerScript
    {
        QByteArray reply;
        int piece = 0;
        bool silentAfterReply = false;
    };

    // -- Set-up and fault hooks (take the lock through the helpers) ----------
    // Changes a device under the lock (safe while the layer works on others).
    template<typename Change>
    void configure(DeviceHandle handle, Change change)
    {
        std::lock_guard lock(m_mutex);
        // operator[] adds a device with default fields for an unknown handle, so configure can
        // also create a device.
        change(m_devices[handle]);
    }

    void addFile(DeviceHandle handle, const QByteArray &path, const QByteArray &content)
    {
        std::lock_guard lock(m_mutex);
        Device &d = m_devices[handle];
        // Parents are added first so the new file shows up in its folder's listing and can be
        // opened for writing there.
        addParents(d, path);
        d.files[path] = content;
    }
    void addDir(DeviceHandle handle, const QByteArray &path)
    {
        std::lock_guard lock(m_mutex);
        Device &d = m_devices[handle];
        // Appending "/x" makes path itself a parent. For "/DCIM/a", the fake adds "/DCIM/a" and
        // then "/DCIM" (if missing) without creating any file.
        addParents(d, path + "/x");
    }
    std::optional<QByteArray> file(DeviceHandle handle, const QByteArray &path)
    {
        std::lock_guard lock(m_mutex);
        // An unknown handle is inserted with defaults and yields nullopt.
        const Device &d = m_devices[handle];
        auto it = d.files.find(path);
        return it == d.files.end() ? std::nullopt : std::optional<QByteArray>(it->second);
    }
    QList<QByteArray> filePaths(DeviceHandle handle)
    {
        std::lock_guard lock(m_mutex);
        QList<QByteArray> paths;
        // The map keeps paths sorted, so the list comes back in byte order.
        for (const auto &[path, content] : m_devices[handle].files)
            paths.append(path);
        return paths;
    }

    // Arrival and removal, delivered on a thread of the backend.
    void plug(DeviceHandle handle)
    {
        {
            std::lock_guard lock(m_mutex);
            m_devices[handle].present = true;
        }
        // Delivered after the lock is released, so a callback that calls back into the backend
        // does not deadlock on m_mutex.
        deliver({amd::DeviceMessage::Arrived, handle});
    }
    void unplug(DeviceHandle handle)
    {
        {
            std::lock_guard lock(m_mutex);
            m_devices[handle].present = false;
        }
        // Wakes threads waiting on m_changed so they re-check their conditions.
        m_changed.notify_all();
        deliver({amd::DeviceMessage::Left, handle});
    }
    void deliver(const amd::DeviceEvent &event)
    {
        std::lock_guard callbackLock(m_callbackMutex);
        if (!m_callback)
            return;
        // Running on its own thread puts the callback off the caller's thread. Joining keeps
        // deliver synchronous: the callback has finished when deliver returns, which also keeps
        // the captured reference valid.
        std::thread backendThread([&] { m_callback(event); });
        backendThread.join();
    }

    void setPeerScript(const PeerScript &script)
    {
        std::lock_guard lock(m_mutex);
        // Each socket copies the script when it is created, so a change affects only sockets
        // started afterwards.
        m_peerScript = script;
    }
    // Bytes the client sent on service sockets, all sockets together.
    QByteArray peerReceived()
    {
        std::lock_guard lock(m_mutex);
        return m_peerReceived;
    }

    // Counted across all file references.
    qint64 failReadAfter = -1;    // reads fail once this many bytes were read
    qint64 failWriteAfter = -1;   // writes fail once this many bytes were written
    bool shortWrites = false;     // writes report fewer bytes than asked
    int sendPiece = 0;            // serviceSend takes at most this many bytes (0: all)

    // -- Observations -------------------------------------------------------
    int activeConnections = 0;
    int maxActiveConnections = 0;
    int connectCalls = 0;
    int disconnectCalls = 0;
    // The largest size ever passed to serviceReceive, recorded even for unknown sockets.
    qint64 largestReceiveRequest = 0;
    QStringList appCalls;
    QVariantMap lastLookupOptions;
    QVariantMap lastAppOptions;

    // -- Media-library host --------------------------------------------------
    AtHostConnection lastAtConnection(DeviceHandle handle)
    {
        std::lock_guard lock(m_mutex);
        AtHostConnection last = 0;
        // Handles only grow, so the last match in map order is the newest connection. 0 means
        // none.
        for (const auto &[id, conn] : m_atConnections) {
            if (conn.device == handle)
                last = id;
        }
        return last;
    }
    void sendAtMessage(AtHostConnection connection, const QVariantMap &message)
    {
        {
            std::lock_guard lock(m_mutex);
            // operator[] creates the entry if the connection id is unknown.
            m_atConnections[connection].messages.push_back(message);
        }
        m_changed.notify_all();
    }
    // Blocks until a reader waits on connection for the n-th time (reads are
    // counted from 1), or the deadline passes.
    bool waitForAtRead(AtHostConnection connection, int n, std::chrono::milliseconds deadline = std::chrono::milliseconds(testsupport::kEventWaitMs))
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, deadline, [&] {
            const auto &conn = m_atConnections[connection];
            // blockedReads is raised on entry to each read, even when a message is already queued,
            // so n means the n-th read call has begun.
            return conn.blockedReads >= n;
        });
    }
    bool atConnectionDestroyed(AtHostConnection connection)
    {
        std::lock_guard lock(m_mutex);
        return m_atConnections[connection].destroyed;
    }
    // Blocks until connection is destroyed, or the deadline passes.
    bool waitForAtConnectionDestroyed(AtHostConnection connection, std::chrono::milliseconds deadline = std::chrono::milliseconds(testsupport::kEventWaitMs))
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, deadline, [&] { return m_atConnections[connection].destroyed; });
    }

    // -- DeviceBackend ---------------------------------------------------------
    int notificationSubscribe(amd::DeviceEventCallback callback) override
    {
        // Present devices are collected under m_mutex and announced after it is released, so a new
        // subscriber gets an Arrived event for each device already attached.
        QList<DeviceHandle> attached;
        {
            std::lock_guard lock(m_mutex);
            for (const auto &[handle, d] : m_devices) {
                if (d.present)
                    attached.append(handle);
            }
        }
        {
            std::lock_guard callbackLock(m_callbackMutex);
            // Must be set before those deliveries, because deliver drops events while no callback
            // is set.
            m_callback = std::move(callback);
        }
        for (DeviceHandle handle : attached)
            deliver({amd::DeviceMessage::Arrived, handle});
        return 0;
    }
    int notificationUnsubscribe() override
    {
        std::lock_guard callbackLock(m_callbackMutex);
        m_callback = nullptr;
        return 0;
    }

    int deviceConnect(DeviceHandle handle) override
    {
        std::unique_lock lock(m_mutex);
        // Counted even when the device is absent or the connect fails.
        ++connectCalls;
        Device *d = presentDevice(handle);
        if (!d)
            return amd::kBackendNoDevice;
        if (d->connectResult != 0)
            return d->connectResult;
        ++activeConnections;
        maxActiveConnections = std::max(maxActiveConnections, activeConnections);
        // Unlocking before the yield lets another thread's connect run in between.
        lock.unlock();
        // Widens the window in which an overlapping session would show.
        std::this_thread::yield();
        return 0;
    }
    int deviceDisconnect(DeviceHandle) override
    {
        std::lock_guard lock(m_mutex);
        ++disconnectCalls;
        // Decrements whatever the handle, with no check for an earlier successful connect.
        --activeConnections;
        return 0;
    }
    int deviceValidatePairing(DeviceHandle handle) override
    {
        std::lock_guard lock(m_mutex);
        Device *d = presentDevice(handle);
        // An absent device reads as not paired.
        return d && d->paired ? 0 : amd::kBackendPairingFailed;
    }
    int devicePair(DeviceHandle handle) override
    {
        std::lock_guard lock(m_mutex);
        Device *d = presentDevice(handle);
        if (!d)
            return amd::kBackendNoDevice;
        // Counted for every attempt on a present device, including refused ones.
        ++d->pairCalls;
        if (!d->pairable)
            return d->pairCode;
        d->paired = true;
        return 0;
    }
    int deviceIsPaired(DeviceHandle handle) override
    {
        std::lock_guard lock(m_mutex);
        Device *d = presentDevice(handle);
        return d && d->paired ? 1 : 0;
    }
    int deviceStartSession(DeviceHandle handle) override
    {
        std::lock_guard lock(m_mutex);
        Device *d = presentDevice(handle);
        if (!d)
            return amd::kBackendNoDevice;
        if (d->inSession)
            return amd::kBackendSessionFailed; // a second session at once
        d->inSession = true;
        return 0;
    }
    int deviceStopSession(DeviceHandle handle) override
    {
        std::lock_guard lock(m_mutex);
        // No presence check, so a session can be stopped after unplug. An unknown handle is
        // inserted with defaults.
        m_devices[handle].inSession = false;
        return 0;
    }

    int deviceStartService(DeviceHandle handle, const QString &serviceName, ServiceSocket *socket) override
    {
        std::lock_guard lock(m_mutex);
        Device *d = presentDevice(handle);
        if (!d)
            return amd::kBackendNoDevice;
        if (!d->inSession)
            return amd::kBackendSessionFailed;
        // Only this name is gated. Any other service name gets a socket once a session is open.
        if (serviceName == QLatin1String("com.apple.afc2") && !d->afc2)
            return amd::kBackendServiceFailed;
        *socket = newSocket(handle, QByteArray());
        return 0;
    }
    int deviceStartHouseArrestService(DeviceHandle handle, const QString &bundleId, ServiceSocket *socket,
                                      QVariantMap * = nullptr) override
    {
        std::lock_guard lock(m_mutex);
        Device *d = presentDevice(handle);
        if (!d)
            return amd::kBackendNoDevice;
        if (!d->inSession)
            return amd::kBackendSessionFailed;
        if (!d->apps.contains(bundleId))
            return amd::kBackendNotFound;
        *socket = newSocket(handle, "/Containers/" + bundleId.toUtf8());
        return 0;
    }
    void serviceClose(ServiceSocket socket) override
    {
        std::lock_guard lock(m_mutex);
        m_sockets.erase(socket);
    }

    qint64 serviceSend(ServiceSocket socket, const char *data, qint64 size) override
    {
        std::lock_guard lock(m_mutex);
        if (!m_sockets.count(socket) || !presentDevice(m_sockets[socket].device))
            return amd::kBackendIoError;
        // With sendPiece 10, a 25-byte send returns 10 and the caller must send the remaining 15
        // itself.
        const qint64 n = sendPiece > 0 ? std::min<qint64>(size, sendPiece) : size;
        m_peerReceived.append(data, n);
        return n;
    }
    qint64 serviceReceive(ServiceSocket socket, char *buffer, qint64 size, int timeoutMs) override
    {
        std::unique_lock lock(m_mutex);
        largestReceiveRequest = std::max(largestReceiveRequest, size);
        auto it = m_sockets.find(socket);
        if (it == m_sockets.end())
            return amd::kBackendIoError;
        Socket &s = it->second;
        if (s.toClient.isEmpty()) {
            // An empty reply on a non-silent socket returns 0, which stands for the peer closing.
            if (!s.script.silentAfterReply)
                return 0;
            // Nothing more ever comes on a silent socket: wait out the timeout.
            m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [] { return false; });
            return amd::kBackendTimeout;
        }
        qint64 n = std::min<qint64>(size, s.toClient.size());
        if (s.script.piece > 0)
            n = std::min<qint64>(n, s.script.piece);
        std::copy_n(s.toClient.constData(), n, buffer);
        s.toClient.remove(0, n);
        return n;
    }
    // Bytes of the scripted reply not yet taken on socket.
    qsizetype unreadReply(ServiceSocket socket)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_sockets.find(socket);
        // -1 for a socket that is unknown or already closed.
        return it == m_sockets.end() ? -1 : it->second.toClient.size();
    }

    int deviceLookupApplications(DeviceHandle handle, const QVariantMap &options, QVariantMap *result) override
    {
        std::lock_guard lock(m_mutex);
        Device *d = presentDevice(handle);
        if (!d)
            return amd::kBackendNoDevice;
        // The options are recorded for tests to inspect. The full app map is returned whatever
        // they ask for.
        lastLookupOptions = options;
        *result = d->apps;
        return 0;
    }
    int deviceTransferApplication(ServiceSocket socket, const QString &path, const amd::StatusCallback &status) override
    {
        // Each app call is logged as "<kind>:<argument>", here "transfer:" followed by the path.
        return appCall(socket, QStringLiteral("transfer:") + path, {}, status);
    }
    int deviceInstallApplication(ServiceSocket socket, const QString &path, const QVariantMap &options,
                                 const amd::StatusCallback &status) override
    {
        return appCall(socket, QStringLiteral("install:") + path, options, status);
    }
    int deviceUninstallApplication(ServiceSocket socket, const QString &id, const amd::StatusCallback &status) override
    {
        return appCall(socket, QStringLiteral("uninstall:") + id, {}, status);
    }
    int deviceArchiveApplication(ServiceSocket socket, const QString &id, const QVariantMap &options,
                                 const amd::StatusCallback &status) override
    {
        return appCall(socket, QStringLiteral("archive:") + id, options, status);
    }
    int deviceRemoveApplicationArchive(ServiceSocket socket, const QString &id,
                                       const amd::StatusCallback &status) override
    {
        return appCall(socket, QStringLiteral("removeArchive:") + id, {}, status);
    }

    std::optional<QVariant> deviceCopyValue(DeviceHandle handle, const QString &domain, const QString &key) override
    {
        std::lock_guard lock(m_mutex);
        Device *d = presentDevice(handle);
        if (!d || !d->inSession || !d->valuesReadable)
            return std::nullopt;
        QVariantMap map = d->values;
        // An empty domain reads the top-level values. An empty key returns the whole map instead
        // of one value.
        if (!domain.isEmpty()) {
            if (!d->domains.contains(domain))
                return std::nullopt;
            map = d->domains.value(domain);
        }
        if (key.isEmpty())
            return QVariant(map);
        if (!map.contains(key))
            return std::nullopt;
        return map.value(key);
    }

    int afcConnectionOpen(ServiceSocket socket, AfcConnection *connection) override
    {
        std::lock_guard lock(m_mutex);
        auto it = m_sockets.find(socket);
        if (it == m_sockets.end())
            return amd::kBackendInvalidArgument;
        *connection = ++m_nextHandle;
        // The connection keeps its own copy of device and root, so it works on after its socket is
        // closed.
        m_connections[*connection] = {it->second.device, it->second.root};
        return 0;
    }
    int afcConnectionClose(AfcConnection connection) override
    {
        std::lock_guard lock(m_mutex);
        return m_connections.erase(connection) ? 0 : amd::kBackendInvalidArgument;
    }
    int afcDirectoryOpen(AfcConnection connection, const QByteArray &path, AfcDirectory *directory) override
    {
        std::lock_guard lock(m_mutex);
        Device *d = connectionDevice(connection);
        if (!d)
            return amd::kBackendNoDevice;
        const QByteArray full = fullPath(connection, path);
        if (!d->dirs.count(full))
            return amd::kBackendNotFound;
        // Lists ".", "..", then subfolders, then files, each group in byte order of the full path.
        QList<QByteArray> names{".", ".."};
        for (const auto &p : d->dirs) {
            // parentOf("/") is "/", so without p != full the root would list itself.
            if (p != full && parentOf(p) == full)
                names.append(p.mid(p.lastIndexOf('/') + 1));
        }
        for (const auto &[p, content] : d->files) {
            if (parentOf(p) == full)
                names.append(p.mid(p.lastIndexOf('/') + 1));
        }
        *directory = ++m_nextHandle;
        m_directories[*directory] = {names, 0};
        return 0;
    }
    int afcDirectoryRead(AfcConnection connection, AfcDirectory directory, QByteArray *name) override
    {
        std::lock_guard lock(m_mutex);
        if (!connectionDevice(connection))
            return amd::kBackendNoDevice;
        auto &dir = m_directories[directory];
        *name = dir.next < dir.names.size() ? dir.names[dir.next++] : QByteArray();
        return 0;
    }
    int afcDirectoryClose(AfcConnection, AfcDirectory directory) override
    {
        std::lock_guard lock(m_mutex);
        m_directories.erase(directory);
        return 0;
    }
    int afcFileInfoOpen(AfcConnection connection, const QByteArray &path, AfcFileInfo *info) override
    {
        std::lock_guard lock(m_mutex);
        Device *d = connectionDevice(connection);
        if (!d)
            return amd::kBackendNoDevice;
        const QByteArray full = fullPath(connection, path);
        QList<std::pair<QByteArray, QByteArray>> pairs;
        if (d->dirs.count(full)) {
            // Folders report a fixed size of 64.
            pairs = {{"st_ifmt", "S_IFDIR"}, {"st_size", "64"}};
        } else if (auto it = d->files.find(full); it != d->files.end()) {
            pairs = {{"st_ifmt", "S_IFREG"}, {"st_size", QByteArray::number(it->second.size())}};
        } else {
            return amd::kBackendNotFound;
        }
        *info = ++m_nextHandle;
        m_infos[*info] = pairs;
        return 0;
    }
    int afcKeyValueRead(AfcFileInfo info, QByteArray *key, QByteArray *value) override
    {
        std::lock_guard lock(m_mutex);
        auto &pairs = m_infos[info];
        // An empty key and value mark the end of the pairs.
        if (pairs.isEmpty()) {
            key->clear();
            value->clear();
            return 0;
        }
        *key = pairs.front().first;
        *value = pairs.front().second;
        pairs.removeFirst();
        return 0;
    }
    int afcKeyValueClose(AfcFileInfo info) override
    {
        std::lock_guard lock(m_mutex);
        m_infos.erase(info);
        return 0;
    }
    int afcFileRefOpen(AfcConnection connection, const QByteArray &path, amd::AfcMode mode, AfcFileRef *file) override
    {
        std::lock_guard lock(m_mutex);
        Device *d = connectionDevice(connection);
        if (!d)
            return amd::kBackendNoDevice;
        const QByteArray full = fullPath(connection, path);
        const bool exists = d->files.count(full) != 0;
        if (mode == amd::AfcMode::Read && !exists)
            return amd::kBackendNotFound;
        if (mode != amd::AfcMode::Read) {
            // Write modes need an existing parent folder and a target that is not a folder.
            if (!d->dirs.count(parentOf(full)) || d->dirs.count(full))
                return amd::kBackendNotFound;
            // A new file or WriteTruncate starts empty. Other write modes keep the old content and
            // overwrite it from position 0.
            if (!exists || mode == amd::AfcMode::WriteTruncate)
                d->files[full].clear();
        }
        *file = ++m_nextHandle;
        m_refs[*file] = {connection, full, 0};
        return 0;
    }
    int afcFileRefRead(AfcConnection connection, AfcFileRef file, char *buffer, quint32 *length) override
    {
        std::lock_guard lock(m_mutex);
        Device *d = connectionDevice(connection);
        if (!d)
            return amd::kBackendNoDevice;
        // m_bytesRead is never reset, so once the limit is reached every later read on any file
        // fails until failReadAfter is set back to -1.
        if (failReadAfter >= 0 && m_bytesRead >= failReadAfter)
            return amd::kBackendIoError;
        auto &ref = m_refs[file];
        const QByteArray &content = d->files[ref.path];
        // Takes the remaining bytes capped at *length. A 10-byte file at position 8 with length 4
        // gives 2, and at end of file it gives 0.
        const qint64 n = std::clamp<qint64>(content.size() - ref.position, 0, *length);
        std::copy_n(content.constData() + ref.position, n, buffer);
        ref.position += n;
        m_bytesRead += n;
        *length = quint32(n);
        return 0;
    }
    int afcFileRefWrite(AfcConnection connection, AfcFileRef file, const char *data, quint32 length,
                        quint32 *written) override
    {
        std::lock_guard lock(m_mutex);
        Device *d = connectionDevice(connection);
        if (!d)
            return amd::kBackendNoDevice;
        if (failWriteAfter >= 0 && m_bytesWritten >= failWriteAfter)
            return amd::kBackendIoError;
        // A 100-byte write reports 50. A 1-byte write stays whole, so a short write always makes
        // some progress.
        const quint32 n = shortWrites && length > 1 ? length / 2 : length;
        auto &ref = m_refs[file];
        QByteArray &content = d->files[ref.path];
        if (content.size() < ref.position + n)
            content.resize(ref.position + n);
        std::copy_n(data, n, content.data() + ref.position);
        ref.position += n;
        m_bytesWritten += n;
        // written may be null, in which case the count is simply not reported.
        if (written)
            *written = n;
        return 0;
    }
    int afcFileRefClose(AfcConnection, AfcFileRef file) override
    {
        std::lock_guard lock(m_mutex);
        return m_refs.erase(file) ? 0 : amd::kBackendInvalidArgument;
    }
    int afcRemovePath(AfcConnection connection, const QByteArray &path) override
    {
        std::lock_guard lock(m_mutex);
        Device *d = connectionDevice(connection);
        if (!d)
            return amd::kBackendNoDevice;
        const QByteArray full = fullPath(connection, path);
        // A file is removed first. A folder goes only if no file sits directly in it; subfolders
        // are not checked.
        if (d->files.erase(full))
            return 0;
        if (d->dirs.count(full)) {
            for (const auto &[p, content] : d->files) {
                if (parentOf(p) == full)
                    return amd::kBackendInvalidArgument;
            }
            d->dirs.erase(full);
            return 0;
        }
        return amd::kBackendNotFound;
    }
    int afcRenamePath(AfcConnection connection, const QByteArray &from, const QByteArray &to) override
    {
        std::lock_guard lock(m_mutex);
        Device *d = connectionDevice(connection);
        if (!d)
            return amd::kBackendNoDevice;
        auto it = d->files.find(fullPath(connection, from));
        const QByteArray target = fullPath(connection, to);
        // Only files can be renamed, and the target's folder must exist. An existing file at the
        // target is overwritten.
        if (it == d->files.end() || !d->dirs.count(parentOf(target)))
            return amd::kBackendNotFound;
        QByteArray content = it->second;
        d->files.erase(it);
        d->files[target] = content;
        return 0;
    }

    AtHostConnection atHostConnectionCreateWithLibrary(const QString &libraryId, const QString &udid) override
    {
        std::lock_guard lock(m_mutex);
        lastLibraryId = libraryId;
        for (auto &[handle, d] : m_devices) {
            // The udid is matched against the device's "UniqueDeviceID" value. Only present
            // devices with atHost set qualify.
            if (d.present && d.atHost && d.values.value(QStringLiteral("UniqueDeviceID")).toString() == udid) {
                const AtHostConnection id = ++m_nextHandle;
                m_atConnections[id].device = handle;
                return id;
            }
        }
        return 0;
    }
    std::optional<QVariantMap> atHostConnectionReadMessage(AtHostConnection connection) override
    {
        std::unique_lock lock(m_mutex);
        auto &conn = m_atConnections[connection];
        // Raised and announced before waiting, so waitForAtRead can tell that the reader is
        // blocked.
        ++conn.blockedReads;
        m_changed.notify_all();
        // There is no timeout. Only a queued message or destruction ends the wait.
        m_changed.wait(lock, [&] { return conn.destroyed || !conn.messages.empty(); });
        // Destruction is checked first, so messages still queued on a destroyed connection are
        // never returned.
        if (conn.destroyed)
            return std::nullopt;
        QVariantMap message = conn.messages.front();
        conn.messages.pop_front();
        return message;
    }
    void atHostConnectionDestroy(AtHostConnection connection) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_atConnections[connection].destroyed = true;
        }
        m_changed.notify_all();
    }
    // Ends every connection (a test's way out when a helper does not).
    void destroyAllAtConnections()
    {
        {
            std::lock_guard lock(m_mutex);
            for (auto &[id, conn] : m_atConnections)
                conn.destroyed = true;
        }
        m_changed.notify_all();
    }

    // The library id passed to the most recent create call, whether or not a device matched.
    QString lastLibraryId;

private:
    struct Socket
    {
        DeviceHandle device = 0;
        // Path prefix handed on to AFC connections opened on this socket; empty for plain
        // services.
        QByteArray root;
        PeerScript script;
        // Reply bytes not yet received. It starts as a copy of the script's reply and shrinks from
        // the front.
        QByteArray toClient;
    };
    struct Connection
    {
        DeviceHandle device = 0;
        QByteArray root;
    };
    struct Ref
    {
        AfcConnection connection = 0;
        QByteArray path;
        qint64 position = 0;
    };
    struct Directory
    {
        QList<QByteArray> names;
        // Index of the next name to hand out.
        int next = 0;
    };
    struct AtConnection
    {
        DeviceHandle device = 0;
        std::deque<QVariantMap> messages;
        bool destroyed = false;
        // Number of read calls that have started on this connection.
        int blockedReads = 0;
    };

    static QByteArray parentOf(const QByteArray &path)
    {
        const qsizetype slash = path.lastIndexOf('/');
        // "/a/b" gives "/a". Both "/a" (slash at 0) and "a" (no slash, -1) give "/".
        return slash <= 0 ? QByteArray("/") : path.left(slash);
    }
    static void addParents(Device &d, const QByteArray &path)
    {
        // Walks up until it meets a known folder. parentOf("/") is "/", so the walk ends there at
        // the latest.
        for (QByteArray p = parentOf(path); !d.dirs.count(p); p = parentOf(p))
            d.dirs.insert(p);
    }
    Device *presentDevice(DeviceHandle handle)
    {
        auto it = m_devices.find(handle);
        return it != m_devices.end() && it->second.present ? &it->second : nullptr;
    }
    Device *connectionDevice(AfcConnection connection)
    {
        auto it = m_connections.find(connection);
        return it == m_connections.end() ? nullptr : presentDevice(it->second.device);
    }
    QByteArray fullPath(AfcConnection connection, const QByteArray &path)
    {
        // An unknown connection gives an empty root. For example, "/Containers/app" + "/Docs/"
        // becomes "/Containers/app/Docs": trailing slashes are dropped, but "/" alone is kept.
        const QByteArray root = m_connections[connection].root;
        QByteArray full = root + path;
        while (full.size() > 1 && full.endsWith('/'))
            full.chop(1);
        return full.isEmpty() ? QByteArray("/") : full;
    }
    ServiceSocket newSocket(DeviceHandle handle, const QByteArray &root)
    {
        // Sockets use their own counter starting at 1, separate from the other handles.
        const ServiceSocket socket = m_nextSocket++;
        m_sockets[socket] = {handle, root, m_peerScript, m_peerScript.reply};
        return socket;
    }
    int appCall(ServiceSocket socket, const QString &call, const QVariantMap &options,
                const amd::StatusCallback &status)
    {
        {
            std::lock_guard lock(m_mutex);
            auto it = m_sockets.find(socket);
            if (it == m_sockets.end() || !presentDevice(it->second.device))
                return amd::kBackendNoDevice;
            appCalls.append(call);
            lastAppOptions = options;
        }
        // Called outside the lock, so the status callback may call back into the backend. It
        // always reports Complete.
        if (status)
            status({{QStringLiteral("Status"), QStringLiteral("Complete")}});
        return 0;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::mutex m_callbackMutex;
    amd::DeviceEventCallback m_callback;
    std::map<DeviceHandle, Device> m_devices;
    std::map<ServiceSocket, Socket> m_sockets;
    std::map<AfcConnection, Connection> m_connections;
    std::map<AfcFileRef, Ref> m_refs;
    std::map<AfcDirectory, Directory> m_directories;
    std::map<AfcFileInfo, QList<std::pair<QByteArray, QByteArray>>> m_infos;
    std::map<AtHostConnection, AtConnection> m_atConnections;
    PeerScript m_peerScript;
    QByteArray m_peerReceived;
    ServiceSocket m_nextSocket = 1;
    // Pre-incremented at each use, so the first connection, directory, info, file or host handle
    // is 1001.
    quint64 m_nextHandle = 1000;
    qint64 m_bytesRead = 0;
    qint64 m_bytesWritten = 0;
};
