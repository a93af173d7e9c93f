/*
 * Runs the device helper process: it parses its arguments, limits itself (killed when its parent
 * dies, no core files, a capped address space) and then serves one phone. Server::run reads frames
 * on the calling thread and posts each one to Pool. A pool worker runs serve(), which decodes the
 * request, calls the DeviceBackend for its op and answers with one Reply frame, possibly after
 * Status frames, through send(). Replies can leave in a different order than their requests
 * arrived, so each one carries its request's call number. send serializes writers, so frames from
 * different workers never interleave on the socket.
 */
#include "device/imobiledevice/helperserver.h"

#include "device/imobiledevice/helperprotocol.h"
#include "device/imobiledevice/imobiledevicebackend.h"

#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace amd::helper {

// Workers are made as requests come and kept while idle, so a call that
// blocks (a service that never answers) never holds up the next one.
struct Server::Pool
{
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    // The number of workers waiting on wake; post starts a new thread only when it is zero.
    int idle = 0;

    void post(std::function<void()> task)
    {
        std::unique_lock lock(mutex);
        tasks.push_back(std::move(task));
        // A waiting worker takes the task. Otherwise a new thread is made, so threads are added
        // only while every existing one is busy.
        if (idle > 0) {
            lock.unlock();
            wake.notify_one();
            return;
        }
        // Workers end with the process (it leaves with _exit), never joined.
        std::thread([this] { work(); }).detach();
    }

    void work()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            // idle is raised under the mutex before the wait, so post sees this worker as free as
            // soon as it waits.
            ++idle;
            wake.wait(lock, [this] { return !tasks.empty(); });
            --idle;
            std::function<void()> task = std::move(tasks.front());
            tasks.pop_front();
            // The lock is released while the task runs, so post and the other workers can go on
            // meanwhile.
            lock.unlock();
            task();
            lock.lock();
        }
    }
};

Server::Server(int fd, std::shared_ptr<DeviceBackend> backend, DeviceHandle device)
    : m_fd(fd), m_backend(std::move(backend)), m_device(device), m_pool(std::make_unique<Pool>())
{
}

Server::~Server() = default;

void Server::run()
{
    for (;;) {
        // Blocks on the socket. Serving ends at the end of the stream, on a read error, or on a
        // frame that announces more than kMaxFrameBytes.
        std::optional<QByteArray> payload = readFrame(m_fd);
        if (!payload)
            return;
        // The frame is moved into the task. this stays valid for the workers because, in
        // helperMain, the Server lives until std::_Exit, which runs no destructors.
        m_pool->post([this, frame = std::move(*payload)]() mutable { serve(std::move(frame)); });
    }
}

bool Server::send(const QByteArray &frame)
{
    // Static, so one mutex is shared by every Server in the process; one frame is written whole
    // before another can start.
    static std::mutex writeMutex;
    std::lock_guard lock(writeMutex);
    return writeAll(m_fd, frame);
}

namespace {

// The most one service receive hands back: the layer frames its messages
// far below this.
constexpr qint64 kMaxReceiveBytes = 16 * 1024 * 1024;
// The most one file read may ask for, which keeps its reply under kMaxFrameBytes.
constexpr quint32 kMaxReadBytes = 64 * 1024 * 1024;

} // namespace

void Server::serve(QByteArray payload)
{
    FrameReader in(std::move(payload));
    // A frame that does not parse, or that is not a request, is dropped without any reply.
    if (!in.ok() || in.kind() != Kind::Request)
        return;
    const quint64 call = in.call();
    const Op op = in.op();
    // The reply repeats call and op, so the application can match it to its request.
    FrameWriter out(call, Kind::Reply, op);
    DeviceBackend &backend = *m_backend;
    // Status frames leave from this worker while the backend call is still running, so they always
    // precede the final reply of the same call.
    const StatusCallback status = [this, call, op](const QVariantMap &map) {
        send(FrameWriter(call, Kind::Status, op).variant(map).frame());
    };

    switch (op) {
    case Op::Connect: out.integer(backend.deviceConnect(m_device)); break;
    case Op::Disconnect: out.integer(backend.deviceDisconnect(m_device)); break;
    case Op::ValidatePairing: out.integer(backend.deviceValidatePairing(m_device)); break;
    case Op::Pair: out.integer(backend.devicePair(m_device)); break;
    case Op::IsPaired: out.integer(backend.deviceIsPaired(m_device)); break;
    case Op::StartSession: out.integer(backend.deviceStartSession(m_device)); break;
    case Op::StopSession: out.integer(backend.deviceStopSession(m_device)); break;
    case Op::StartService:
    case Op::StartHouseArrest:
    case Op::StartHouseArrestDocuments: {
        const QString name = in.text();
        ServiceSocket socket = 0;
        QVariantMap refusal;
        // Stays InvalidArgument when the name field was malformed, and then no backend call is
        // made.
        int rc = kBackendInvalidArgument;
        if (in.ok()) {
            rc = op == Op::StartService ? backend.deviceStartService(m_device, name, &socket)
                 : op == Op::StartHouseArrest
                     ? backend.deviceStartHouseArrestService(m_device, name, &socket, &refusal)
                     : backend.deviceStartHouseArrestDocuments(m_device, name, &socket, &refusal);
        }
        // The socket is sent even on failure; it is 0 in that case. The two house-arrest ops also
        // send the refusal map, which stays empty unless the phone answered with an Error.
        out.integer(rc).integer(socket);
        if (op != Op::StartService)
            out.variant(refusal);
        break;
    }
    case Op::ServiceClose: {
        const qint64 socket = in.integer();
        if (in.ok())
            backend.serviceClose(ServiceSocket(socket));
        // Always answers Ok, whether or not the socket was known.
        out.integer(kBackendOk);
        break;
    }
    case Op::ServiceSend: {
        const qint64 socket = in.integer();
        const QByteArray data = in.bytes();
        out.integer(in.ok() ? backend.serviceSend(ServiceSocket(socket), data.constData(), data.size())
                            : qint64(kBackendInvalidArgument));
        break;
    }
    case Op::ServiceReceive: {
        const qint64 socket = in.integer();
        // Clamped to 0 through 16 MiB before the buffer is sized, so a request cannot make the
        // helper allocate more; a negative size becomes 0.
        const qint64 size = std::clamp<qint64>(in.integer(), 0, kMaxReceiveBytes);
        const qint64 timeoutMs = in.integer();
        QByteArray buffer;
        qint64 rc = kBackendInvalidArgument;
        if (in.ok()) {
            buffer.resize(size);
            rc = backend.serviceReceive(ServiceSocket(socket), buffer.data(), size, int(timeoutMs));
            // A positive rc is a byte count and anything else an error code. The buffer is cut to
            // the bytes that arrived, or to nothing on an error or on 0.
            buffer.resize(rc > 0 ? std::min(rc, size) : 0);
        }
        out.integer(rc).bytes(buffer);
        break;
    }
    case Op::LookupApplications: {
        const QVariantMap options = in.variant().toMap();
        const qint64 limit = in.integer();
        QVariantMap result;
        qsizetype total = 0;
        // The whole list is parsed here; only what the application keeps
        // crosses over.
        const int rc = in.ok() && limit >= 0
                           ? backend.deviceLookupApplicationsUpTo(m_device, options, qsizetype(limit), &result, &total)
                           : int(kBackendInvalidArgument);
        // total is the count of apps the phone listed; result holds at most limit of them.
        out.integer(rc).variant(result).integer(total);
        break;
    }
    case Op::TransferApplication: {
        const qint64 socket = in.integer();
        const QString path = in.text();
        // status is handed on, so the backend's progress reaches the application as Status frames
        // of this call.
        out.integer(in.ok() ? backend.deviceTransferApplication(ServiceSocket(socket), path, status)
                            : int(kBackendInvalidArgument));
        break;
    }
    case Op::InstallApplication:
    case Op::ArchiveApplication: {
        const qint64 socket = in.integer();
        const QString text = in.text();
        const QVariantMap options = in.variant().toMap();
        int rc = kBackendInvalidArgument;
        if (in.ok()) {
            rc = op == Op::InstallApplication
                     ? backend.deviceInstallApplication(ServiceSocket(socket), text, options, status)
                     : backend.deviceArchiveApplication(ServiceSocket(socket), text, options, status);
        }
        out.integer(rc);
        break;
    }
    case Op::UninstallApplication:
    case Op::RemoveApplicationArchive: {
        const qint64 socket = in.integer();
        const QString bundleId = in.text();
        int rc = kBackendInvalidArgument;
        if (in.ok()) {
            rc = op == Op::UninstallApplication
                     ? backend.deviceUninstallApplication(ServiceSocket(socket), bundleId, status)
                     : backend.deviceRemoveApplicationArchive(ServiceSocket(socket), bundleId, status);
        }
        out.integer(rc);
        break;
    }
    case Op::CopyValue: {
        const QString domain = in.text();
        const QString key = in.text();
        std::optional<QVariant> value;
        if (in.ok())
            value = backend.deviceCopyValue(m_device, domain, key);
        // lastValueError exists only on ImobiledeviceBackend; with any other backend a missing
        // value is reported with Ok.
        auto *imobiledevice = dynamic_cast<ImobiledeviceBackend *>(m_backend.get());
        // why is Ok when a value came back, and otherwise the error the backend recorded for this
        // device.
        const int why = value || !imobiledevice ? int(kBackendOk) : imobiledevice->lastValueError(m_device);
        // Reply fields: 1 or 0 for presence, the value (invalid when absent), then the error code.
        out.integer(value ? 1 : 0).variant(value.value_or(QVariant())).integer(why);
        break;
    }
    case Op::AfcOpen: {
        const qint64 socket = in.integer();
        AfcConnection connection = 0;
        const int rc = in.ok() ? backend.afcConnectionOpen(ServiceSocket(socket), &connection)
                               : int(kBackendInvalidArgument);
        out.integer(rc).integer(qint64(connection));
        break;
    }
    case Op::AfcClose: {
        const qint64 connection = in.integer();
        out.integer(in.ok() ? backend.afcConnectionClose(AfcConnection(connection)) : int(kBackendInvalidArgument));
        break;
    }
    case Op::AfcList:
    case Op::AfcInfo: {
        const auto connection = AfcConnection(in.integer());
        const QByteArray path = in.bytes();
        if (!in.ok()) {
            // A count of 0 gives the reply the same shape as a successful listing with no entries.
            out.integer(kBackendInvalidArgument).integer(0);
            break;
        }
        // The backend holds the whole listing once it is open: it is read out
        // here, so the application asks once per folder, not once per name.
        QList<QByteArray> entries;
        quint64 handle = 0;
        // Opens the listing on the backend, which reads the whole directory or info at once; the
        // handle then serves the reads below.
        int rc = op == Op::AfcList ? backend.afcDirectoryOpen(connection, path, &handle)
                                   : backend.afcFileInfoOpen(connection, path, &handle);
        while (rc == kBackendOk) {
            QByteArray first;
            QByteArray second;
            rc = op == Op::AfcList ? backend.afcDirectoryRead(connection, handle, &first)
                                   : backend.afcKeyValueRead(handle, &first, &second);
            // An empty name or key marks the end of the listing.
            if (rc != kBackendOk || first.isEmpty())
                break;
            entries.append(first);
            // For info, keys and values alternate in entries, so the count sent is twice the
            // number of pairs: two pairs give a count of 4.
            if (op == Op::AfcInfo)
                entries.append(second);
        }
        // Closed whenever the open gave a handle, including after a failed read.
        if (handle) {
            if (op == Op::AfcList)
                backend.afcDirectoryClose(connection, handle);
            else
                backend.afcKeyValueClose(handle);
        }
        // On an error the entries read so far are dropped and the count is 0.
        out.integer(rc).integer(rc == kBackendOk ? entries.size() : 0);
        if (rc == kBackendOk) {
            for (const QByteArray &entry : std::as_const(entries))
                out.bytes(entry);
        }
        break;
    }
    case Op::FileOpen: {
        const auto connection = AfcConnection(in.integer());
        const QByteArray path = in.bytes();
        const qint64 mode = in.integer();
        AfcFileRef file = 0;
        int rc = kBackendInvalidArgument;
        // mode must lie between Read and WriteTruncate before it is cast to AfcMode.
        if (in.ok() && mode >= qint64(AfcMode::Read) && mode <= qint64(AfcMode::WriteTruncate))
            rc = backend.afcFileRefOpen(connection, path, AfcMode(mode), &file);
        out.integer(rc).integer(qint64(file));
        break;
    }
    case Op::FileRead: {
        const auto connection = AfcConnection(in.integer());
        const auto file = AfcFileRef(in.integer());
        // Clamped to 0 through 64 MiB; length is both the size asked for and, after the call, the
        // count read.
        quint32 length = quint32(std::clamp<qint64>(in.integer(), 0, kMaxReadBytes));
        QByteArray buffer;
        int rc = kBackendInvalidArgument;
        if (in.ok()) {
            buffer.resize(length);
            rc = backend.afcFileRefRead(connection, file, buffer.data(), &length);
            // The count is also bounded by the buffer's size, in case the backend reports more
            // than it was given.
            buffer.resize(rc == kBackendOk ? std::min<qsizetype>(length, buffer.size()) : 0);
        }
        out.integer(rc).bytes(buffer);
        break;
    }
    case Op::FileWrite: {
        const auto connection = AfcConnection(in.integer());
        const auto file = AfcFileRef(in.integer());
        const QByteArray data = in.bytes();
        quint32 written = 0;
        // The size is cast to quint32; a field can never exceed what the frame limit allows.
        const int rc = in.ok() ? backend.afcFileRefWrite(connection, file, data.constData(), quint32(data.size()),
                                                         &written)
                               : int(kBackendInvalidArgument);
        out.integer(rc).integer(written);
        break;
    }
    case Op::FileClose: {
        const auto connection = AfcConnection(in.integer());
        const auto file = AfcFileRef(in.integer());
        out.integer(in.ok() ? backend.afcFileRefClose(connection, file) : int(kBackendInvalidArgument));
        break;
    }
    case Op::RemovePath: {
        const auto connection = AfcConnection(in.integer());
        const QByteArray path = in.bytes();
        out.integer(in.ok() ? backend.afcRemovePath(connection, path) : int(kBackendInvalidArgument));
        break;
    }
    case Op::RenamePath: {
        const auto connection = AfcConnection(in.integer());
        const QByteArray from = in.bytes();
        const QByteArray to = in.bytes();
        out.integer(in.ok() ? backend.afcRenamePath(connection, from, to) : int(kBackendInvalidArgument));
        break;
    }
    case Op::PairRecordsMade: {
        auto *imobiledevice = dynamic_cast<ImobiledeviceBackend *>(m_backend.get());
        // 0 when the backend is not an ImobiledeviceBackend.
        out.integer(imobiledevice ? imobiledevice->pairRecordsMade() : 0);
        break;
    }
    }
    QByteArray frame = out.frame();
    if (frame.isEmpty()) // larger than a frame may be: the phone's answer is refused whole
        frame = FrameWriter(call, Kind::Reply, op).integer(kBackendBadReply).frame();
    send(frame);
}

namespace {

// True in AddressSanitizer builds, whether the compiler signals them through __SANITIZE_ADDRESS__
// or through __has_feature.
bool isSanitized()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

// Only the soft limit is lowered, and never above the hard limit, so an unprivileged process can
// set it; a failing call is ignored.
void limit(int resource, rlim_t value)
{
    rlimit current{};
    if (getrlimit(resource, &current) != 0)
        return;
    current.rlim_cur = std::min(value, current.rlim_max);
    setrlimit(resource, &current);
}

} // namespace

int helperMain(int argc, char **argv)
{
    int fd = -1;
    QByteArray udid;
    long parent = 0;
    long memoryMb = 4096;
    // Arguments come in name-value pairs. Unknown names are skipped and an unpaired last argument
    // is ignored. Text that is not a number parses as 0 through atoi and atol, and a parent of 0
    // is refused below.
    for (int i = 1; i + 1 < argc; i += 2) {
        const QByteArray name = argv[i];
        const char *value = argv[i + 1];
        if (name == "--fd")
            fd = std::atoi(value);
        else if (name == "--udid")
            udid = value;
        else if (name == "--parent")
            parent = std::atol(value);
        else if (name == "--memory-mb")
            memoryMb = std::atol(value);
    }
    // Exit code 2 means missing or unusable arguments.
    if (fd < 0 || udid.isEmpty() || parent <= 0)
        return 2;
    // The helper never outlives the application that started it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Checked after prctl: had the parent died before it, the helper would already have a new
    // parent and would never get the signal, so it leaves with 3.
    if (getppid() != pid_t(parent))
        return 3;
    // SIGPIPE is ignored for the whole process, on top of MSG_NOSIGNAL in writeAll, because the
    // library's own writes to the phone do not pass that flag.
    std::signal(SIGPIPE, SIG_IGN);
    // A phone that crashes the helper leaves no core file of its bytes, and one
    // that announces gigabytes cannot have them (the sanitizer's shadow memory
    // needs an unlimited address space, so its builds keep only the former).
    limit(RLIMIT_CORE, 0);
    // A memoryMb of 0 or less leaves the address space unlimited. The default of 4096 gives 4096 *
    // 1024 * 1024 bytes, that is 4 GiB.
    if (!isSanitized() && memoryMb > 0)
        limit(RLIMIT_AS, rlim_t(memoryMb) * 1024 * 1024);

    auto backend = std::make_shared<ImobiledeviceBackend>();
    // The helper subscribes to no device events; its one phone gets a handle straight from the
    // UDID.
    const DeviceHandle device = backend->adoptDevice(udid);
    Server server(fd, backend, device);
    // Returns only when the application closes its end or a frame cannot be read.
    server.run();
    // Calls still blocked on the phone are not waited for.
    std::_Exit(0);
}

} // namespace amd::helper
