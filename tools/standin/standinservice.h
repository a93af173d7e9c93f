#pragma once

// The services of the stand-in phone: what lockdown hands a service
// connection to once a client has connected to the port StartService gave.
//
// The phone's core (usbmuxd socket, lockdown, pairing, TLS) owns the
// connection; a service only reads and writes bytes on it, plain or TLS
// underneath, and serves the phone's private copy of a scenario folder (the
// layout the simulated backend reads: media/, apps.plist, icons/,
// containers/).

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace standin {

// One client connection to a service.
class ServiceStream
{
public:
    virtual ~ServiceStream() = default;
    // Exactly size bytes; false once the client or the phone has gone.
    virtual bool readExact(char *buffer, std::size_t size) = 0;
    // All of data; false once the client or the phone has gone.
    virtual bool writeAll(const char *data, std::size_t size) = 0;
};

// What a phone's services and its user share while it is plugged: the
// notifications posted on the phone (relayed to the notification proxy's
// observers), and the passcode the user types when a service asks for it.
// Safe to use from every connection's thread.
class PhoneBoard
{
public:
    // -- Notifications ------------------------------------------------------------------
    // An observer sees the names it observes that are posted after it
    // observed them.
    quint64 addObserver();
    void removeObserver(quint64 observer);
    void observe(quint64 observer, const QString &name);
    void post(const QString &name);
    // The names posted for that observer since its last call; waits up to
    // timeout for one when there are none (nothing once it was removed).
    QStringList takePosted(quint64 observer, std::chrono::milliseconds timeout);
    // Wakes every takePosted() at once (an observer leaving).
    void wakeAll();

    // -- Passcode -----------------------------------------------------------------------
    // A service starts waiting for the passcode; enterPasscode() answers it.
    void askPasscode();
    // False when no service is waiting for it.
    bool enterPasscode();
    // Waits until the passcode is entered, autoEnterAt passes (the user types
    // it then on their own), timeoutAt passes or gone() says so; true only
    // when entered. The question ends either way.
    bool waitForPasscode(std::chrono::steady_clock::time_point autoEnterAt,
                         std::chrono::steady_clock::time_point timeoutAt, const std::function<bool()> &gone);

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    quint64 m_nextObserver = 1;
    struct Observer
    {
        QStringList names;
        QStringList posted;
    };
    std::map<quint64, Observer> m_observers;
    bool m_asking = false;
    bool m_entered = false;
};

struct ServiceContext
{
    // The phone's private copy of the scenario folder.
    QString root;
    // Held while apps.plist, icons/ and containers/ change (install,
    // uninstall, archive) or are read whole.
    std::shared_ptr<std::mutex> appsMutex;
    // True once the phone was unplugged: a service ends at its next step.
    std::function<bool()> gone;
    // Called by a service when the phone should leave now (a fault such as
    // "leaves after N bytes of a copy"); the core unplugs it.
    std::function<void()> leave;
    // The behaviours chosen for this phone (see standinphone.h), for the
    // faults a service acts out.
    QVariantMap options;
    // The phone's UDID (the folder a backup of it goes in, the device a
    // package must be signed for).
    QString udid;
    // Its ProductVersion: what its installation proxy still knows.
    QString productVersion;
    // Shared by every service of the phone; null when a test serves one
    // connection alone (the service then keeps a board of its own).
    std::shared_ptr<PhoneBoard> board;
};

using ServiceHandler = std::function<void(ServiceStream &, const ServiceContext &)>;

// The handler of a lockdown service name ("com.apple.afc",
// "com.apple.mobile.house_arrest", "com.apple.mobile.installation_proxy",
// "com.apple.springboardservices", "com.apple.mobilebackup2",
// "com.apple.mobile.notification_proxy"); empty for one the phone does not
// offer.
ServiceHandler serviceHandler(const QString &serviceName);

} // namespace standin
