/*
 * Stands in for usbmuxd on a Unix socket. An accept thread gives each client a thread of its own.
 * That thread reads mux packets and answers device lists, BUID and pair-record requests; or it
 * becomes a listener that receives Attached, Detached and Paired events; or it connects to a
 * plugged phone's lockdown port or to a service port that phone offered earlier. Each plug opens a
 * Phone from a scenario folder, attaches the per-UDID memory kept across plugs, may pre-pair the
 * phone or run the daemon's own Pair, and then announces it. eventMutex is always taken before
 * mutex and is held while listeners are written, so events reach each listener in order. stop
 * unplugs every phone, joins the daemon pairings and joins every connection thread.
 */
#include "tools/standin/standinphone.h"

#include "tools/standin/channel.h"
#include "tools/standin/lockdownsession.h"
#include "tools/standin/muxprotocol.h"
#include "tools/standin/pairingcrypto.h"
#include "tools/standin/phonestate.h"

#include "platform/propertylist.h"
#include "platform/regularfile.h"
#include "platform/scratchfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <list>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <thread>

namespace standin {

namespace {

// The lockdown port as Connect carries it once ntohs has turned it back; any other port must be
// one the phone offered.
constexpr quint16 kLockdownPort = 62078;
constexpr quint32 kProductIdIphone = 0x12a8;
// Pair records larger than this are not read.
constexpr qint64 kMaxPairRecordBytes = 1024 * 1024;
// Listener sockets get this send timeout, so a client that stops reading holds eventMutex, and
// with it every broadcast, for at most about this long per write.
constexpr int kListenerSendTimeoutSeconds = 2;

// A record id names a file of the store: a UDID or a name of that shape.
bool isRecordId(const QString &id)
{
    // The id must start with a letter or digit and be at most 128 characters long. It can
    // therefore hold no slash and cannot be . or ..; ../x fails on its first character.
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9_.-]{0,127}$"));
    return shape.match(id).hasMatch();
}

// A write to a client that has gone raises SIGPIPE on the writing thread
// (OpenSSL writes with write()); blocked there, it is only an error code.
void blockSigpipe()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    // pthread_sigmask affects only the calling thread, so each connection thread calls this as it
    // starts.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

QVariantMap attachedMessage(quint32 id, const QString &udid)
{
    // LocationID is derived from the device id: device 3 gets 0x01100003.
    const QVariantMap properties{
        {QStringLiteral("ConnectionSpeed"), qint64(480000000)},
        {QStringLiteral("ConnectionType"), QStringLiteral("USB")},
        {QStringLiteral("DeviceID"), qint64(id)},
        {QStringLiteral("LocationID"), qint64(0x01100000 + id)},
        {QStringLiteral("ProductID"), qint64(kProductIdIphone)},
        {QStringLiteral("SerialNumber"), udid},
    };
    return {{QStringLiteral("MessageType"), QStringLiteral("Attached")},
            {QStringLiteral("DeviceID"), qint64(id)},
            {QStringLiteral("Properties"), properties}};
}

QVariantMap deviceMessage(const char *type, quint32 id)
{
    return {{QStringLiteral("MessageType"), QLatin1String(type)}, {QStringLiteral("DeviceID"), qint64(id)}};
}

} // namespace

std::optional<TlsVersion> tlsVersionFromText(const QString &text)
{
    if (text == QLatin1String("1.0"))
        return TlsVersion::Tls10;
    if (text == QLatin1String("1.1"))
        return TlsVersion::Tls11;
    if (text == QLatin1String("1.2"))
        return TlsVersion::Tls12;
    if (text == QLatin1String("1.3"))
        return TlsVersion::Tls13;
    return std::nullopt;
}

QString tlsVersionText(TlsVersion version)
{
    switch (version) {
    case TlsVersion::Tls10:
        return QStringLiteral("1.0");
    case TlsVersion::Tls11:
        return QStringLiteral("1.1");
    case TlsVersion::Tls12:
        return QStringLiteral("1.2");
    case TlsVersion::Tls13:
        return QStringLiteral("1.3");
    }
    // Reached only for a value outside the enum.
    return QString();
}

QVariantMap PhoneOptions::toMap() const
{
    // The service options go in first, so the fixed keys below overwrite any entry of the same
    // name.
    QVariantMap map = serviceOptions;
    map.insert(QStringLiteral("TrustDelayMs"), trustDelayMs);
    map.insert(QStringLiteral("Denied"), denied);
    map.insert(QStringLiteral("Locked"), locked);
    map.insert(QStringLiteral("TlsMinimum"), tlsVersionText(tlsMinimum));
    map.insert(QStringLiteral("RefusedServices"), refusedServices);
    map.insert(QStringLiteral("AlreadyPaired"), alreadyPaired);
    map.insert(QStringLiteral("DaemonPairs"), daemonPairs);
    return map;
}

// One client connection to the socket, served on a thread of its own.
struct Connection
{
    int fd = -1;              // closed by its thread, under the mutex
    quint32 device = 0;       // the phone it reaches, once connected to one
    // Set by listen. finish reads it to decide whether to take eventMutex and leave listeners.
    bool listener = false;
    std::thread thread;
    // Set last by finish. reap joins and frees only connections that have it, or all of them when
    // stopping.
    std::atomic<bool> done{false};
};

struct StandIn::Impl
{
    // -- Set by start() ------------------------------------------------------------------
    QString socketPath;
    QString pairFolder;
    std::unique_ptr<ScratchFolder> pairScratch;
    QString systemBuid;
    int listenFd = -1;
    // stop writes to the second end to wake acceptLoop's poll.
    int wakePipe[2] = {-1, -1};
    std::thread acceptThread;

    // Orders what listeners receive: Attached, Detached and Paired, and a new
    // listener's first messages. Taken before mutex; held while listener
    // sockets are written, so none of them is closed meanwhile.
    std::mutex eventMutex;

    mutable std::mutex mutex;
    mutable std::condition_variable listenersChanged;
    bool running = false;
    QString error;
    std::map<quint32, std::shared_ptr<Phone>> phones;
    std::map<QString, std::shared_ptr<PhoneMemory>> memories;
    std::shared_ptr<std::mutex> memoryMutex = std::make_shared<std::mutex>();
    quint32 nextDevice = 1;
    std::list<std::unique_ptr<Connection>> connections;
    // Raw pointers into connections. finish removes each one before marking its connection done,
    // so reap never frees one still listed.
    std::vector<Connection *> listeners;
    // Per record id, the number of records saved by SavePairRecord or by the daemon's own Pair.
    QHash<QString, int> saves;
    // Replaces the built-in service table when set; handlerFor reads it under mutex.
    std::function<ServiceHandler(const QString &)> lookup;
    std::list<std::thread> daemonPairings; // joined by stop()

    // -- The socket ----------------------------------------------------------------------
    void acceptLoop();
    void reap(bool all);
    void serve(Connection *connection);
    void finish(Connection *connection);
    bool handle(Connection *connection, const mux::Packet &packet, bool *keep);
    void listen(Connection *connection, quint32 tag);
    bool connect(Connection *connection, quint32 tag, const QVariantMap &request, bool *keep);

    // -- Phones and events -----------------------------------------------------------------
    std::shared_ptr<Phone> phone(quint32 device) const;
    // Writes to every listener; eventMutex held.
    void broadcast(const QVariantMap &message);
    void unplug(quint32 device);
    ServiceHandler handlerFor(const QString &serviceName);

    // -- Pair records --------------------------------------------------------------------
    QString recordPath(const QString &id) const { return pairFolder + QLatin1Char('/') + id + QStringLiteral(".plist"); }
    bool trustsStoredRecord(const Phone &phone) const;
    bool ensurePaired(Phone &phone, QString *why);
    // One Pair of the daemon's own, with a record made for it; the record is
    // kept when the phone takes it.
    Phone::PairAnswer pairAsDaemon(Phone &phone);
    // After the daemon's first Pair put that dialog up: its Pair once the
    // user taps Trust, then "Paired" to the listeners.
    void finishDaemonPairing(const std::shared_ptr<Phone> &phone, int dialog);
};

// -- Accepting and reaping --------------------------------------------------------------

void StandIn::Impl::acceptLoop()
{
    for (;;) {
        pollfd fds[2] = {{listenFd, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Any event on the pipe ends the loop, even when a client is waiting at the same moment.
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        // A failed accept is skipped and polling goes on.
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Finished connections are reaped at each new accept, before the lock is taken, since reap
        // takes mutex itself and joins threads.
        reap(false);
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        Connection *raw = connection.get();
        // The thread starts under mutex after its connection is listed, so reap and stop always
        // see it.
        std::lock_guard lock(mutex);
        connections.push_back(std::move(connection));
        raw->thread = std::thread([this, raw] { serve(raw); });
    }
}

void StandIn::Impl::reap(bool all)
{
    // Threads are joined outside the lock: a finishing thread takes mutex in finish, so joining
    // under it could wait forever.
    std::vector<std::unique_ptr<Connection>> ended;
    {
        std::lock_guard lock(mutex);
        for (auto it = connections.begin(); it != connections.end();) {
            if (all || (*it)->done) {
                ended.push_back(std::move(*it));
                it = connections.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto &connection : ended) {
        if (connection->thread.joinable())
            connection->thread.join();
    }
}

void StandIn::Impl::finish(Connection *connection)
{
    // eventMutex is taken only for listeners, and before mutex as everywhere else, so no broadcast
    // is writing to this fd when it is closed.
    std::unique_lock events(eventMutex, std::defer_lock);
    if (connection->listener)
        events.lock();
    std::lock_guard lock(mutex);
    if (connection->listener) {
        std::erase(listeners, connection);
        listenersChanged.notify_all();
    }
    // Closing under both locks means unplug's shutdown and broadcast's copied descriptors never
    // name a descriptor that was closed and reused.
    if (connection->fd >= 0)
        ::close(connection->fd);
    connection->fd = -1;
    connection->done = true;
}

// -- The usbmuxd protocol -----------------------------------------------------------------

void StandIn::Impl::serve(Connection *connection)
{
    blockSigpipe();
    mux::Packet packet;
    bool keep = true;
    // keep turns false once the connection has become a listener or a tunnel, and the loop then
    // ends after that request.
    while (keep && mux::readPacket(connection->fd, &packet)) {
        if (!handle(connection, packet, &keep))
            break;
    }
    finish(connection);
}

bool StandIn::Impl::handle(Connection *connection, const mux::Packet &packet, bool *keep)
{
    const int fd = connection->fd;
    // Only plist packets are understood; other types get BadCommand while the connection stays
    // open.
    if (packet.message != mux::kPlistMessage)
        return mux::writeResult(fd, packet.tag, mux::kResultBadCommand);
    const auto parsed = PropertyList::fromData(packet.payload);
    // A payload that is not a dictionary ends the connection without a reply.
    if (!parsed || parsed->typeId() != QMetaType::QVariantMap)
        return false;
    const QVariantMap request = parsed->toMap();
    const QString type = request.value(QStringLiteral("MessageType")).toString();
    const QString recordId = request.value(QStringLiteral("PairRecordID")).toString();

    if (type == QLatin1String("Listen")) {
        // listen returns only once the client has gone.
        listen(connection, packet.tag);
        *keep = false;
        return true;
    }
    if (type == QLatin1String("Connect"))
        return connect(connection, packet.tag, request, keep);
    if (type == QLatin1String("ListDevices")) {
        QVariantList devices;
        {
            std::lock_guard lock(mutex);
            for (const auto &[id, phone] : phones)
                devices << attachedMessage(id, phone->udid());
        }
        return mux::writePlist(fd, packet.tag, {{QStringLiteral("DeviceList"), devices}});
    }
    if (type == QLatin1String("ReadBUID"))
        return mux::writePlist(fd, packet.tag, {{QStringLiteral("BUID"), systemBuid}});
    if (type == QLatin1String("ReadPairRecord")) {
        // The id becomes a file name, so the shape check keeps requests inside the pair folder.
        if (!isRecordId(recordId))
            return mux::writeResult(fd, packet.tag, mux::kResultInvalidArgument);
        // A missing, unreadable or oversized record all answer NoEntry.
        const auto record = RegularFile::read(recordPath(recordId), kMaxPairRecordBytes);
        if (!record)
            return mux::writeResult(fd, packet.tag, mux::kResultNoEntry);
        return mux::writePlist(fd, packet.tag, {{QStringLiteral("PairRecordData"), *record}});
    }
    if (type == QLatin1String("SavePairRecord")) {
        const QVariant data = request.value(QStringLiteral("PairRecordData"));
        if (!isRecordId(recordId) || data.typeId() != QMetaType::QByteArray || data.toByteArray().isEmpty())
            return mux::writeResult(fd, packet.tag, mux::kResultInvalidArgument);
        // QSaveFile writes to a temporary file and renames it on commit, so a reader never sees a
        // half-written record.
        QSaveFile file(recordPath(recordId));
        if (!file.open(QIODevice::WriteOnly) || file.write(data.toByteArray()) != data.toByteArray().size()
            || !file.commit())
            return mux::writeResult(fd, packet.tag, mux::kResultInvalidArgument);
        {
            std::lock_guard lock(mutex);
            // Counted only after a successful commit.
            saves[recordId]++;
        }
        // As usbmuxd does: a record saved for a phone that is attached says
        // the phone is paired now.
        const quint32 device = quint32(request.value(QStringLiteral("DeviceID")).toLongLong());
        // DeviceID is optional, and 0 skips the event. The event goes out only when that device's
        // UDID equals the record id, under eventMutex so that it is ordered with Attached and
        // Detached.
        if (device > 0) {
            std::lock_guard events(eventMutex);
            const auto paired = phone(device);
            if (paired && paired->udid() == recordId)
                broadcast(deviceMessage("Paired", device));
        }
        return mux::writeResult(fd, packet.tag, mux::kResultOk);
    }
    if (type == QLatin1String("DeletePairRecord")) {
        if (!isRecordId(recordId))
            return mux::writeResult(fd, packet.tag, mux::kResultInvalidArgument);
        const bool removed = QFile::remove(recordPath(recordId));
        return mux::writeResult(fd, packet.tag, removed ? mux::kResultOk : mux::kResultNoEntry);
    }
    return mux::writeResult(fd, packet.tag, mux::kResultBadCommand);
}

void StandIn::Impl::listen(Connection *connection, quint32 tag)
{
    {
        // eventMutex is held from the OK reply through the first Attached messages, so no
        // broadcast can reach this listener before or between them.
        std::lock_guard events(eventMutex);
        if (!mux::writeResult(connection->fd, tag, mux::kResultOk))
            return;
        std::vector<QVariantMap> attached;
        {
            std::lock_guard lock(mutex);
            for (const auto &[id, phone] : phones)
                attached.push_back(attachedMessage(id, phone->udid()));
            // The send timeout is set before the connection is listed, so every broadcast to it is
            // already bounded.
            const timeval timeout{kListenerSendTimeoutSeconds, 0};
            ::setsockopt(connection->fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
            connection->listener = true;
            listeners.push_back(connection);
            listenersChanged.notify_all();
        }
        for (const QVariantMap &message : attached)
            mux::writePlist(connection->fd, 0, message);
    }
    // From here the client only reads; its leaving ends the connection.
    char ignored[256];
    // Whatever the client sends is read and dropped. recv giving 0 or an error ends the thread,
    // and finish then drops the listener.
    while (true) {
        const ssize_t got = ::recv(connection->fd, ignored, sizeof ignored, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
    }
}

bool StandIn::Impl::connect(Connection *connection, quint32 tag, const QVariantMap &request, bool *keep)
{
    const quint32 device = quint32(request.value(QStringLiteral("DeviceID")).toLongLong());
    // The port comes in network byte order inside the integer.
    const quint16 port = ntohs(quint16(request.value(QStringLiteral("PortNumber")).toLongLong()));
    std::shared_ptr<Phone> target;
    std::optional<QString> service;
    {
        std::lock_guard lock(mutex);
        const auto it = phones.find(device);
        if (it == phones.end())
            return mux::writeResult(connection->fd, tag, mux::kResultBadDevice);
        target = it->second;
        if (port != kLockdownPort) {
            // takeService consumes the offer, so a second Connect to the same port is refused.
            service = target->takeService(port);
            if (!service)
                return mux::writeResult(connection->fd, tag, mux::kResultConnectionRefused);
        }
        // From here an unplug ends this connection too.
        connection->device = device;
    }
    *keep = false;
    if (!mux::writeResult(connection->fd, tag, mux::kResultOk))
        return false;
    Channel channel(connection->fd);
    if (!service) {
        // Lockdown asks whether a handler exists for a name to decide whether StartService may
        // name that service.
        serveLockdown(channel, *target, [this](const QString &name) { return bool(handlerFor(name)); });
        return false;
    }
    const ServiceHandler handler = handlerFor(*service);
    // A service that was offered but has no handler ends the connection right after the OK.
    if (!handler)
        return false;
    ServiceContext context;
    context.root = target->root();
    context.appsMutex = target->appsMutex();
    // The phone is held weakly, so a long transfer does not keep an unplugged phone alive. A
    // destroyed phone or one marked gone both read as gone.
    context.gone = [weak = std::weak_ptr<Phone>(target)] {
        const auto phone = weak.lock();
        return !phone || phone->isGone();
    };
    // A fault that makes the phone leave unplugs it for every client, which also shuts this
    // connection.
    context.leave = [this, device] { unplug(device); };
    context.options = target->options().toMap();
    context.udid = target->udid();
    // Taken from the identity domain; empty when the scenario has no ProductVersion.
    context.productVersion =
        target->domain(QString()).value_or(QVariantMap()).value(QStringLiteral("ProductVersion")).toString();
    context.board = target->board();
    handler(channel, context);
    return false;
}

// -- Phones and events ---------------------------------------------------------------------

std::shared_ptr<Phone> StandIn::Impl::phone(quint32 device) const
{
    std::lock_guard lock(mutex);
    const auto it = phones.find(device);
    return it == phones.end() ? nullptr : it->second;
}

void StandIn::Impl::broadcast(const QVariantMap &message)
{
    // Descriptors are copied under mutex and written afterwards. Callers hold eventMutex, which
    // finish takes before closing a listener, so no copied fd is closed meanwhile.
    std::vector<int> fds;
    {
        std::lock_guard lock(mutex);
        for (const Connection *listener : listeners)
            fds.push_back(listener->fd);
    }
    // A failed write to one listener is ignored, and the others still get the message.
    for (const int fd : fds)
        mux::writePlist(fd, 0, message);
}

void StandIn::Impl::unplug(quint32 device)
{
    std::lock_guard events(eventMutex);
    {
        std::lock_guard lock(mutex);
        const auto it = phones.find(device);
        if (it == phones.end())
            return;
        // Marking the phone gone before erasing it lets services holding a weak pointer see it
        // gone, even while another shared_ptr keeps it alive.
        it->second->setGone();
        phones.erase(it);
        for (const auto &connection : connections) {
            // shutdown rather than close: the connection's thread still owns the fd and closes it
            // in finish, while its blocked reads return at once.
            if (connection->device == device && connection->fd >= 0)
                ::shutdown(connection->fd, SHUT_RDWR);
        }
    }
    // Sent only when the phone was plugged, still under eventMutex, after mutex is released.
    broadcast(deviceMessage("Detached", device));
}

ServiceHandler StandIn::Impl::handlerFor(const QString &serviceName)
{
    std::function<ServiceHandler(const QString &)> chosen;
    {
        std::lock_guard lock(mutex);
        // The function is copied so that the lookup runs without holding mutex.
        chosen = lookup;
    }
    return chosen ? chosen(serviceName) : serviceHandler(serviceName);
}

bool StandIn::Impl::trustsStoredRecord(const Phone &phone) const
{
    // A missing record becomes empty data. The record counts only when it parses and its HostID is
    // one the phone trusts.
    const auto stored =
        PropertyList::fromData(RegularFile::read(recordPath(phone.udid()), kMaxPairRecordBytes).value_or(QByteArray()));
    return stored && phone.trustedHost(stored->toMap().value(QStringLiteral("HostID")).toString());
}

bool StandIn::Impl::ensurePaired(Phone &phone, QString *why)
{
    // A record already in the store that the phone trusts stays as it is.
    if (trustsStoredRecord(phone))
        return true;
    const auto values = phone.domain(QString()).value_or(QVariantMap());
    const QVariantMap record =
        crypto::makePairRecord(phone.key(), systemBuid, values.value(QStringLiteral("WiFiAddress")).toString());
    if (record.isEmpty()) {
        *why = QStringLiteral("no pair record could be made");
        return false;
    }
    if (!PropertyList::writeFile(recordPath(phone.udid()), record, PropertyList::Format::Xml)) {
        *why = QStringLiteral("the pair record could not be written to %1").arg(pairFolder);
        return false;
    }
    // The phone trusts the record only after it is on disk.
    phone.trust(record);
    return true;
}

Phone::PairAnswer StandIn::Impl::pairAsDaemon(Phone &phone)
{
    // libimobiledevice 1.3.0, which usbmuxd pairs with, makes a new record
    // (a new HostID) at every Pair it is not handed one for.
    const auto values = phone.domain(QString()).value_or(QVariantMap());
    QVariantMap record =
        crypto::makePairRecord(phone.key(), systemBuid, values.value(QStringLiteral("WiFiAddress")).toString());
    if (record.isEmpty())
        return Phone::PairAnswer::InvalidRecord;
    // Counted like a client's Pair, before the dialog decides.
    phone.count(&PhoneStats::pairRequests);
    QByteArray escrowBag;
    const Phone::PairAnswer answer = phone.pair(record, &escrowBag);
    // Pending, Denied, Locked and InvalidRecord all leave nothing on disk.
    if (answer != Phone::PairAnswer::Paired)
        return answer;
    // The escrow bag the phone answered with is kept in the stored record.
    record.insert(QStringLiteral("EscrowBag"), escrowBag);
    if (!PropertyList::writeFile(recordPath(phone.udid()), record, PropertyList::Format::Xml))
        return Phone::PairAnswer::InvalidRecord;
    // saves is guarded by mutex; the file was written outside it.
    std::lock_guard lock(mutex);
    saves[phone.udid()]++;
    return Phone::PairAnswer::Paired;
}

void StandIn::Impl::finishDaemonPairing(const std::shared_ptr<Phone> &phone, int dialog)
{
    // usbmuxd hears of the tap from the phone's request_pair notification
    // and pairs at once; a "Don't Trust" it never hears of.
    if (!phone->waitForTrust(dialog))
        return;
    // daemonPairDelayMs sets how long the daemon waits after the tap before its second Pair.
    const int delay = phone->options().daemonPairDelayMs;
    if (delay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    // This second Pair makes yet another record, as the first one did.
    if (phone->isGone() || pairAsDaemon(*phone) != Phone::PairAnswer::Paired)
        return; // usbmuxd gives up too: it asks the user no more
    std::lock_guard events(eventMutex);
    // Paired goes out only while the same Phone is still plugged under its id. The check runs
    // under eventMutex, so Paired cannot follow that phone's own Detached.
    if (this->phone(phone->id()) == phone)
        broadcast(deviceMessage("Paired", phone->id()));
}

// -- StandIn ---------------------------------------------------------------------------------

StandIn::StandIn()
    : d(std::make_unique<Impl>())
{
}

StandIn::~StandIn()
{
    stop();
}

bool StandIn::start(const QString &socketPath, const QString &pairRecordFolder)
{
    // Each failure records its reason under mutex for errorString and returns false.
    auto fail = [this](const QString &why) {
        std::lock_guard lock(d->mutex);
        d->error = why;
        return false;
    };
    if (isRunning())
        return fail(QStringLiteral("the stand-in is running already"));
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path needs room for the terminating zero, so a path of exactly its size is refused. The
    // zeroed address supplies that byte.
    if (path.isEmpty() || std::size_t(path.size()) >= sizeof address.sun_path)
        return fail(QStringLiteral("%1 cannot be a socket's path").arg(socketPath));
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));

    // An empty folder argument gives a scratch folder owned by Impl.
    if (pairRecordFolder.isEmpty()) {
        d->pairScratch = std::make_unique<ScratchFolder>();
        if (!d->pairScratch->isValid())
            return fail(QStringLiteral("no private folder for the pair records"));
        d->pairFolder = d->pairScratch->path();
    } else {
        if (!QDir().mkpath(pairRecordFolder))
            return fail(QStringLiteral("%1 could not be made").arg(pairRecordFolder));
        d->pairFolder = pairRecordFolder;
    }
    // A fresh BUID at each start, so records made under an earlier start carry a different one.
    d->systemBuid = crypto::newUuid();

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return fail(QStringLiteral("no socket: %1").arg(QString::fromLocal8Bit(strerror(errno))));
    // An existing file at the socket path makes bind fail; nothing here removes it first.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0) {
        const int error = errno;
        ::close(fd);
        return fail(QStringLiteral("cannot listen on %1: %2").arg(socketPath, QString::fromLocal8Bit(strerror(error))));
    }
    // A failure here also removes the socket file that was just bound.
    if (::pipe2(d->wakePipe, O_CLOEXEC) != 0) {
        ::close(fd);
        ::unlink(path.constData());
        return fail(QStringLiteral("no pipe"));
    }
    d->listenFd = fd;
    d->socketPath = socketPath;
    {
        std::lock_guard lock(d->mutex);
        // running is set before the accept thread starts, so plug accepts phones as soon as start
        // returns.
        d->running = true;
    }
    d->acceptThread = std::thread([this] { d->acceptLoop(); });
    return true;
}

void StandIn::stop()
{
    {
        std::lock_guard lock(d->mutex);
        if (!d->running)
            return;
        d->running = false;
    }
    const char wake = 1;
    // Any byte wakes the poll, and one byte fits into the empty pipe.
    [[maybe_unused]] const ssize_t written = ::write(d->wakePipe[1], &wake, 1);
    d->acceptThread.join();
    ::close(d->listenFd);
    ::close(d->wakePipe[0]);
    ::close(d->wakePipe[1]);
    d->listenFd = d->wakePipe[0] = d->wakePipe[1] = -1;
    ::unlink(QFile::encodeName(d->socketPath).constData());

    std::vector<quint32> plugged;
    {
        std::lock_guard lock(d->mutex);
        for (const auto &[id, phone] : d->phones)
            plugged.push_back(id);
    }
    // Each phone is unplugged through the same path a client's unplug takes, so listeners get
    // Detached for each. This happens before the daemon pairings are joined, since a pairing waits
    // on its phone's dialog and ends when the phone leaves.
    for (const quint32 id : plugged)
        d->unplug(id);
    std::list<std::thread> pairings;
    {
        std::lock_guard lock(d->mutex);
        // Swapped out under mutex and joined outside it, since a pairing takes eventMutex and
        // mutex while it broadcasts.
        pairings.swap(d->daemonPairings);
    }
    for (std::thread &pairing : pairings)
        pairing.join();
    {
        std::lock_guard lock(d->mutex);
        for (const auto &connection : d->connections) {
            // Shutting every remaining socket ends the blocked reads of listener and idle threads,
            // so reap(true) can join them.
            if (connection->fd >= 0)
                ::shutdown(connection->fd, SHUT_RDWR);
        }
    }
    d->reap(true);
}

bool StandIn::isRunning() const
{
    std::lock_guard lock(d->mutex);
    return d->running;
}

quint32 StandIn::plug(const QString &scenarioFolder, const PhoneOptions &options)
{
    QString why;
    std::shared_ptr<Phone> phone = Phone::open(scenarioFolder, options, &why);
    if (phone) {
        // Made outside the lock: the first key of a UDID takes a while.
        const crypto::Key key = crypto::phoneKey(phone->udid());
        std::shared_ptr<PhoneMemory> memory;
        {
            std::lock_guard lock(d->mutex);
            // operator[] adds an empty slot at the first plug of a UDID. A later plug of the same
            // UDID shares that memory, and the key made at the first plug.
            memory = d->memories[phone->udid()];
            if (!memory) {
                memory = std::make_shared<PhoneMemory>();
                memory->key = key;
                d->memories[phone->udid()] = memory;
            }
        }
        phone->attachMemory(memory, d->memoryMutex);
        // A null key leaves the memory in the table, but the plug fails with that reason.
        if (!key)
            why = QStringLiteral("no key for the phone");
        else if (options.alreadyPaired && !d->ensurePaired(*phone, &why))
            phone.reset();
    }
    // why is also set on failures that still made a phone, so both cases end here.
    if (!phone || !why.isEmpty()) {
        std::lock_guard lock(d->mutex);
        d->error = why;
        return 0;
    }
    // usbmuxd's first Pair comes before it announces the phone: the dialog is
    // up by the time a client hears of it.
    int dialog = 0;
    // The daemon pairs only when the stored record is not trusted. Only a Pending answer leaves a
    // dialog for the background thread to follow, and its number is read right after.
    if (options.daemonPairs && !d->trustsStoredRecord(*phone)
        && d->pairAsDaemon(*phone) == Phone::PairAnswer::Pending)
        dialog = phone->dialogShowing();
    // From here, eventMutex orders the Attached message after any event already going out.
    std::lock_guard events(d->eventMutex);
    quint32 id;
    {
        std::lock_guard lock(d->mutex);
        // Checked only now, after the scenario copy and a possible first Pair; a phone made after
        // stop is dropped.
        if (!d->running) {
            d->error = QStringLiteral("the stand-in is not running");
            return 0;
        }
        id = d->nextDevice++;
        phone->setId(id);
        d->phones[id] = phone;
        // The pairing thread is created under mutex straight into daemonPairings, so stop always
        // joins it.
        if (dialog > 0)
            d->daemonPairings.emplace_back(
                [impl = d.get(), phone, dialog] { impl->finishDaemonPairing(phone, dialog); });
    }
    d->broadcast(attachedMessage(id, phone->udid()));
    return id;
}

void StandIn::unplug(quint32 device)
{
    d->unplug(device);
}

bool StandIn::tapTrust(quint32 device)
{
    const auto phone = d->phone(device);
    return phone && phone->tapTrust();
}

bool StandIn::isDialogShowing(quint32 device) const
{
    const auto phone = d->phone(device);
    return phone && phone->isDialogShowing();
}

void StandIn::setLocked(quint32 device, bool locked)
{
    if (const auto phone = d->phone(device))
        phone->setLocked(locked);
}

void StandIn::setRefusedServices(quint32 device, const QStringList &services)
{
    if (const auto phone = d->phone(device))
        phone->setRefusedServices(services);
}

bool StandIn::enterPasscode(quint32 device)
{
    const auto phone = d->phone(device);
    return phone && phone->board()->enterPasscode();
}

QString StandIn::udid(quint32 device) const
{
    const auto phone = d->phone(device);
    return phone ? phone->udid() : QString();
}

QString StandIn::workFolder(quint32 device) const
{
    const auto phone = d->phone(device);
    return phone ? phone->root() : QString();
}

PhoneStats StandIn::stats(quint32 device) const
{
    const auto phone = d->phone(device);
    return phone ? phone->stats() : PhoneStats();
}

bool StandIn::changeFile(quint32 device, const QString &path, FileChange change, const QByteArray &detail)
{
    const auto phone = d->phone(device);
    if (!phone)
        return false;
    // Keeps path relative to the phone's root. After cleanPath, an absolute path, ., .. or a
    // leading ../ gives an empty string, which is treated as refusal; a/../../b cleans to ../b and
    // is refused.
    const auto inside = [&phone](const QString &relative) -> QString {
        const QString clean = QDir::cleanPath(relative);
        if (clean.isEmpty() || clean == QLatin1String(".") || QDir::isAbsolutePath(clean) || clean == QLatin1String("..")
            || clean.startsWith(QLatin1String("../")))
            return {};
        return phone->root() + QLatin1Char('/') + clean;
    };
    const QString target = inside(path);
    if (target.isEmpty())
        return false;
    const QFileInfo info(target);
    const auto remove = [&] {
        // A folder that is a link is removed as the link itself, not as the folder it points at.
        return info.isDir() && !info.isSymLink() ? QDir(target).removeRecursively() : QFile::remove(target);
    };
    switch (change) {
    case FileChange::Remove:
        // isSymLink covers a dangling link, for which exists() is false.
        return info.exists() || info.isSymLink() ? remove() : false;
    case FileChange::Replace: {
        QSaveFile file(target);
        // QSaveFile makes the replacement appear in one step and creates the file when it is
        // missing.
        return file.open(QIODevice::WriteOnly) && file.write(detail) == detail.size() && file.commit();
    }
    case FileChange::Rename: {
        // The destination goes through the same check, and rename fails when a folder on the way
        // does not exist.
        const QString to = inside(QString::fromUtf8(detail));
        return !to.isEmpty()
               && ::rename(QFile::encodeName(target).constData(), QFile::encodeName(to).constData()) == 0;
    }
    case FileChange::IntoEmptyFolder:
        // Only an existing entry is turned into an empty folder; a missing one fails.
        return (info.exists() || info.isSymLink()) && remove() && QDir().mkdir(target);
    }
    return false;
}

QStringList StandIn::trustedHosts(const QString &udid) const
{
    std::shared_ptr<PhoneMemory> memory;
    {
        std::lock_guard lock(d->mutex);
        const auto it = d->memories.find(udid);
        if (it == d->memories.end())
            return {};
        memory = it->second;
    }
    // The trusted map is read under the shared memory lock, not mutex, because every plug of the
    // UDID works on it under that lock.
    std::lock_guard lock(*d->memoryMutex);
    QStringList hosts;
    for (const auto &[hostId, host] : memory->trusted)
        hosts << hostId;
    return hosts;
}

QString StandIn::socketPath() const
{
    return d->socketPath;
}

QString StandIn::pairRecordFolder() const
{
    return d->pairFolder;
}

QString StandIn::systemBuid() const
{
    return d->systemBuid;
}

int StandIn::pairRecordSaves(const QString &recordId) const
{
    std::lock_guard lock(d->mutex);
    return d->saves.value(recordId);
}

int StandIn::listeners() const
{
    std::lock_guard lock(d->mutex);
    return int(d->listeners.size());
}

bool StandIn::waitForListeners(int count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(d->mutex);
    // Returns false on timeout. listen and finish notify listenersChanged.
    return d->listenersChanged.wait_for(lock, timeout, [&] { return int(d->listeners.size()) >= count; });
}

void StandIn::setServiceLookup(std::function<ServiceHandler(const QString &)> lookup)
{
    std::lock_guard lock(d->mutex);
    d->lookup = std::move(lookup);
}

QString StandIn::errorString() const
{
    std::lock_guard lock(d->mutex);
    return d->error;
}

} // namespace standin
