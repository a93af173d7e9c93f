// The notification proxy (com.apple.mobile.notification_proxy): XML plist
// requests {Command: ObserveNotification | PostNotification, Name: ...} that
// the phone takes without a word, and Shutdown, answered by
// {Command: ProxyDeath} before the phone closes the connection. Names the
// client observes come back as {Command: RelayNotification, Name: ...}
// whenever they are posted on the phone, by a service (a backup asking for
// the passcode) or by any computer's PostNotification, at any time between
// the client's requests.

#include "tools/standin/services.h"

#include <atomic>
#include <thread>

namespace standin {

namespace {

// A notification name is a short reverse-DNS label; anything longer is
// refused rather than kept.
constexpr qsizetype kMaxNameChars = 256;
// An observer keeps at most this many names, as the phone's notify
// registrations are few.
constexpr qsizetype kMaxObservedNames = 256;
// Names posted for an observer that is not reading are dropped beyond this.
constexpr qsizetype kMaxPendingNames = 1024;

} // namespace

quint64 PhoneBoard::addObserver()
{
    std::lock_guard lock(m_mutex);
    const quint64 id = m_nextObserver++;
    m_observers.emplace(id, Observer());
    return id;
}

void PhoneBoard::removeObserver(quint64 observer)
{
    {
        std::lock_guard lock(m_mutex);
        m_observers.erase(observer);
    }
    m_changed.notify_all();
}

void PhoneBoard::observe(quint64 observer, const QString &name)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_observers.find(observer);
    if (it != m_observers.end() && !it->second.names.contains(name) && it->second.names.size() < kMaxObservedNames)
        it->second.names.append(name);
}

void PhoneBoard::post(const QString &name)
{
    {
        std::lock_guard lock(m_mutex);
        for (auto &[id, observer] : m_observers) {
            if (observer.names.contains(name) && observer.posted.size() < kMaxPendingNames)
                observer.posted.append(name);
        }
    }
    m_changed.notify_all();
}

QStringList PhoneBoard::takePosted(quint64 observer, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    const auto found = [this, observer] {
        const auto it = m_observers.find(observer);
        return it == m_observers.end() || !it->second.posted.isEmpty();
    };
    m_changed.wait_for(lock, timeout, found);
    const auto it = m_observers.find(observer);
    if (it == m_observers.end())
        return {};
    return std::exchange(it->second.posted, QStringList());
}

void PhoneBoard::wakeAll()
{
    m_changed.notify_all();
}

void PhoneBoard::askPasscode()
{
    std::lock_guard lock(m_mutex);
    m_asking = true;
    m_entered = false;
}

bool PhoneBoard::enterPasscode()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_asking)
            return false;
        m_entered = true;
    }
    m_changed.notify_all();
    return true;
}

bool PhoneBoard::waitForPasscode(std::chrono::steady_clock::time_point autoEnterAt,
                                 std::chrono::steady_clock::time_point timeoutAt, const std::function<bool()> &gone)
{
    using namespace std::chrono_literals;
    std::unique_lock lock(m_mutex);
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (!m_entered && now >= autoEnterAt)
            m_entered = true;
        if (m_entered || now >= timeoutAt || (gone && gone()))
            break;
        // The phone's leaving has no signal of its own: it is looked at often.
        m_changed.wait_until(lock, std::min({autoEnterAt, timeoutAt, now + 100ms}));
    }
    const bool entered = m_entered;
    m_asking = false;
    m_entered = false;
    return entered;
}

void serveNotificationProxy(ServiceConnection &connection)
{
    using namespace std::chrono_literals;
    const std::shared_ptr<PhoneBoard> board =
        connection.context().board ? connection.context().board : std::make_shared<PhoneBoard>();
    const quint64 observer = board->addObserver();
    std::mutex writeMutex;
    std::atomic<bool> stop{false};

    // Relayed names go out from a thread of their own, as the phone sends
    // them whenever they are posted, not only between requests.
    std::thread relay([&] {
        while (!stop && !connection.ended()) {
            const QStringList names = board->takePosted(observer, 200ms);
            for (const QString &name : names) {
                const QVariantMap relayed{{QStringLiteral("Command"), QStringLiteral("RelayNotification")},
                                          {QStringLiteral("Name"), name}};
                std::lock_guard lock(writeMutex);
                if (stop || !connection.writePlist(relayed))
                    return;
            }
        }
    });
    const auto stopRelay = [&] {
        stop = true;
        board->removeObserver(observer);
        relay.join();
    };

    while (const std::optional<QVariantMap> request = connection.readPlist()) {
        const QString command = request->value(QStringLiteral("Command")).toString();
        const QString name = request->value(QStringLiteral("Name")).toString();
        if (command == QLatin1String("Shutdown")) {
            stopRelay();
            connection.writePlist(QVariantMap{{QStringLiteral("Command"), QStringLiteral("ProxyDeath")}});
            return;
        }
        if (name.isEmpty() || name.size() > kMaxNameChars)
            continue;
        if (command == QLatin1String("ObserveNotification"))
            board->observe(observer, name);
        else if (command == QLatin1String("PostNotification"))
            board->post(name);
    }
    stopRelay();
}

} // namespace standin
