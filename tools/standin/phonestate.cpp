#include "tools/standin/phonestate.h"

#include "device/simulated/scenariocopy.h"

#include "platform/propertylist.h"

#include <QCryptographicHash>
#include <QDir>

namespace standin {

namespace {

// Requests whose connection went missing leave their port behind; a phone
// keeps only this many waiting.
constexpr std::size_t kMaxOfferedServices = 64;
constexpr quint16 kLockdownPort = 62078;

// A stable made-up Wi-Fi address for a scenario that names none.
QString wifiAddressFor(const QString &udid)
{
    // Taken from the first six bytes of the SHA-1 of the udid, so one phone always gets the same
    // address, with the lowest bit of the first byte cleared to mark it unicast, e.g. a hash byte
    // 0x3b gives "3a".
    const QByteArray hash = QCryptographicHash::hash(udid.toUtf8(), QCryptographicHash::Sha1);
    QStringList parts;
    for (int i = 0; i < 6; ++i)
        parts << QStringLiteral("%1").arg(quint8(hash[i]) & (i == 0 ? 0xfe : 0xff), 2, 16, QLatin1Char('0'));
    return parts.join(QLatin1Char(':'));
}

} // namespace

// Returns nullptr with error set when device.plist cannot be read, when its unnamed domain has no
// UniqueDeviceID, when the work folder is not empty, when no private folder can be made or when
// the copy fails.
std::unique_ptr<Phone> Phone::open(const QString &scenarioFolder, const PhoneOptions &options, QString *error)
{
    const auto description = PropertyList::readDictionary(scenarioFolder + QStringLiteral("/device.plist"));
    if (!description) {
        *error = QStringLiteral("%1 holds no readable device.plist").arg(scenarioFolder);
        return nullptr;
    }
    std::unique_ptr<Phone> phone(new Phone);
    phone->m_options = options;
    phone->m_refused = options.refusedServices;
    phone->m_locked = options.locked;
    phone->m_values = description->value(QStringLiteral("Values")).toMap();
    phone->m_udid = phone->m_values.value(QString()).toMap().value(QStringLiteral("UniqueDeviceID")).toString();
    if (phone->m_udid.isEmpty()) {
        *error = QStringLiteral("the device.plist of %1 gives no UniqueDeviceID").arg(scenarioFolder);
        return nullptr;
    }
    // Backups made by this phone are encrypted: the computer learns it from
    // this value before it asks for one.
    if (options.serviceOptions.value(QStringLiteral("BackupWillEncrypt")).toBool()) {
        QVariantMap backup = phone->m_values.value(QStringLiteral("com.apple.mobile.backup")).toMap();
        backup.insert(QStringLiteral("WillEncrypt"), true);
        phone->m_values.insert(QStringLiteral("com.apple.mobile.backup"), backup);
    }

    if (options.workFolder.isEmpty()) {
        phone->m_scratch = std::make_unique<ScratchFolder>();
        if (!phone->m_scratch->isValid()) {
            *error = QStringLiteral("no private folder for the phone");
            return nullptr;
        }
        phone->m_root = phone->m_scratch->filePath(QStringLiteral("phone"));
    } else {
        const QDir work(options.workFolder);
        // A work folder holding anything, hidden and system entries included, is refused so the
        // copy does not mix with older files; a folder that does not exist yet is let through to
        // copyScenario().
        if (work.exists() && !work.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
            *error = QStringLiteral("the work folder %1 is not empty").arg(options.workFolder);
            return nullptr;
        }
        phone->m_root = options.workFolder;
    }
    if (!amd::sim::copyScenario(scenarioFolder, phone->m_root)) {
        *error = QStringLiteral("%1 could not be copied").arg(scenarioFolder);
        return nullptr;
    }
    return phone;
}

void Phone::attachMemory(std::shared_ptr<PhoneMemory> memory, std::shared_ptr<std::mutex> memoryMutex)
{
    m_memory = std::move(memory);
    m_memoryMutex = std::move(memoryMutex);
}

crypto::Key Phone::key() const
{
    std::lock_guard lock(*m_memoryMutex);
    return m_memory->key;
}

std::optional<QVariantMap> Phone::domain(const QString &name) const
{
    std::unique_lock lock(m_mutex);
    if (!m_values.contains(name))
        return std::nullopt;
    QVariantMap values = m_values.value(name).toMap();
    // m_mutex is released before key(), which locks the memory mutex; values is a copy, so the two
    // additions below never reach m_values, and only the unnamed domain gets them, each only when
    // the scenario gives none.
    lock.unlock();
    if (name.isEmpty()) {
        if (!values.contains(QStringLiteral("DevicePublicKey")))
            values.insert(QStringLiteral("DevicePublicKey"), crypto::publicKeyPem(key()));
        if (!values.contains(QStringLiteral("WiFiAddress")))
            values.insert(QStringLiteral("WiFiAddress"), wifiAddressFor(m_udid));
    }
    return values;
}

void Phone::setValue(const QString &domain, const QString &key, const QVariant &value)
{
    std::lock_guard lock(m_mutex);
    QVariantMap values = m_values.value(domain).toMap();
    values.insert(key, value);
    m_values.insert(domain, values);
}

Phone::PairAnswer Phone::pair(const QVariantMap &record, QByteArray *escrowBag)
{
    const QString hostId = record.value(QStringLiteral("HostID")).toString();
    TrustedHost host{hostId,
                     record.value(QStringLiteral("SystemBUID")).toString(),
                     record.value(QStringLiteral("RootCertificate")).toByteArray(),
                     record.value(QStringLiteral("HostCertificate")).toByteArray(),
                     record.value(QStringLiteral("DeviceCertificate")).toByteArray(),
                     {}};
    // A record lacking HostID or any of the three certificates is refused before any lock is
    // taken, with no dialog shown.
    if (hostId.isEmpty() || host.rootCertificate.isEmpty() || host.hostCertificate.isEmpty()
        || host.deviceCertificate.isEmpty())
        return PairAnswer::InvalidRecord;

    std::unique_lock lock(m_mutex);
    // Locked is answered before trusted hosts are looked at, so a known computer cannot pair again
    // while the phone is locked either.
    if (m_locked)
        return PairAnswer::Locked;
    {
        std::lock_guard memoryLock(*m_memoryMutex);
        // A known HostID keeps the escrow bag first given to it and receives that same bag again,
        // with no dialog.
        if (const auto it = m_memory->trusted.find(hostId); it != m_memory->trusted.end()) {
            // The same computer pairing again: the records it sends now count.
            host.escrowBag = it->second.escrowBag;
            it->second = host;
            *escrowBag = host.escrowBag;
            return PairAnswer::Paired;
        }
    }
    const auto now = std::chrono::steady_clock::now();
    // The dialog asks about a computer (its SystemBUID), whatever record it
    // sends while the dialog waits: libimobiledevice makes a new HostID for
    // each attempt, and the user's answer counts for the attempt after it.
    // Once answered, a new HostID puts the dialog up anew.
    if (!m_dialog || m_dialog->systemBuid != host.systemBuid) {
        m_dialog = Dialog{host.systemBuid, now, false, ++m_dialogsMade};
        m_stats.dialogsShown++;
    }
    const auto delay = std::chrono::milliseconds(m_options.trustDelayMs);
    // A negative delay is never reached by time, only by tapTrust(); with a delay of 3000 ms a
    // request 2 s after the dialog showed gets Pending and one at 3 s or later gets an answer.
    const bool answered = m_dialog->tapped || (m_options.trustDelayMs >= 0 && now - m_dialog->shownAt >= delay);
    if (!answered)
        return PairAnswer::Pending;
    const int number = m_dialog->number;
    m_dialog.reset();
    // Clearing the dialog wakes waitForTrust() callers; a denial clears it too, so the next
    // request from the same computer shows a new dialog with a new number.
    m_dialogChanged.notify_all();
    if (m_options.denied)
        return PairAnswer::Denied;
    // Kept so that waitForTrust() on this dialog, or on an earlier one, returns true once the
    // dialog is gone.
    m_lastTrusted = number;
    host.escrowBag = crypto::randomBytes(32);
    *escrowBag = host.escrowBag;
    std::lock_guard memoryLock(*m_memoryMutex);
    m_memory->trusted[hostId] = host;
    return PairAnswer::Paired;
}

bool Phone::unpair(const QString &hostId)
{
    std::lock_guard lock(*m_memoryMutex);
    return m_memory->trusted.erase(hostId) > 0;
}

std::optional<TrustedHost> Phone::trustedHost(const QString &hostId) const
{
    std::lock_guard lock(*m_memoryMutex);
    const auto it = m_memory->trusted.find(hostId);
    if (it == m_memory->trusted.end())
        return std::nullopt;
    return it->second;
}

// Stores the record as trusted with no dialog and no lock check, replacing any host with the same
// HostID and taking the escrow bag as the record gives it.
void Phone::trust(const QVariantMap &record)
{
    const QString hostId = record.value(QStringLiteral("HostID")).toString();
    std::lock_guard lock(*m_memoryMutex);
    m_memory->trusted[hostId] = TrustedHost{hostId,
                                            record.value(QStringLiteral("SystemBUID")).toString(),
                                            record.value(QStringLiteral("RootCertificate")).toByteArray(),
                                            record.value(QStringLiteral("HostCertificate")).toByteArray(),
                                            record.value(QStringLiteral("DeviceCertificate")).toByteArray(),
                                            record.value(QStringLiteral("EscrowBag")).toByteArray()};
}

bool Phone::tapTrust()
{
    std::lock_guard lock(m_mutex);
    if (!m_dialog)
        return false;
    m_dialog->tapped = true;
    m_dialogChanged.notify_all();
    return true;
}

bool Phone::isDialogShowing() const
{
    std::lock_guard lock(m_mutex);
    return m_dialog.has_value();
}

int Phone::dialogShowing() const
{
    std::lock_guard lock(m_mutex);
    return m_dialog ? m_dialog->number : 0;
}

// True when the given dialog ended in trust; false once the phone is gone, when the user denies,
// or when the dialog went without trust or was replaced; with a negative delay it sleeps until
// tapTrust(), setGone() or pair() signals a change.
bool Phone::waitForTrust(int dialog)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_gone)
            return false;
        // Checked before the dialog, as pair() clears the dialog when it records trust; a later
        // dialog that was trusted counts as well.
        if (m_lastTrusted >= dialog)
            return true;
        if (!m_dialog || m_dialog->number != dialog)
            return false;
        if (m_dialog->tapped)
            return !m_options.denied;
        if (m_options.trustDelayMs < 0) {
            m_dialogChanged.wait(lock);
            continue;
        }
        const auto answerAt = m_dialog->shownAt + std::chrono::milliseconds(m_options.trustDelayMs);
        if (std::chrono::steady_clock::now() >= answerAt)
            return !m_options.denied;
        m_dialogChanged.wait_until(lock, answerAt);
    }
}

void Phone::setGone()
{
    std::lock_guard lock(m_mutex);
    m_gone = true;
    m_dialogChanged.notify_all();
}

void Phone::setLocked(bool locked)
{
    std::lock_guard lock(m_mutex);
    m_locked = locked;
}

bool Phone::refuses(const QString &serviceName) const
{
    std::lock_guard lock(m_mutex);
    return m_refused.contains(serviceName);
}

void Phone::setRefusedServices(const QStringList &services)
{
    std::lock_guard lock(m_mutex);
    m_refused = services;
}

quint16 Phone::offerService(const QString &serviceName)
{
    std::lock_guard lock(m_mutex);
    if (m_offered.size() >= kMaxOfferedServices)
        m_offered.erase(m_offered.begin());
    quint16 port;
    do {
        port = m_nextPort;
        m_nextPort = m_nextPort == 65535 ? 49152 : quint16(m_nextPort + 1);
    } while (port == kLockdownPort || m_offered.contains(port));
    m_offered[port] = serviceName;
    return port;
}

std::optional<QString> Phone::takeService(quint16 port)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_offered.find(port);
    if (it == m_offered.end())
        return std::nullopt;
    QString name = it->second;
    m_offered.erase(it);
    return name;
}

PhoneStats Phone::stats() const
{
    std::lock_guard lock(m_mutex);
    return m_stats;
}

void Phone::count(int PhoneStats::*counter)
{
    std::lock_guard lock(m_mutex);
    // counter names the PhoneStats field to raise, e.g. count(&PhoneStats::dialogsShown) adds one
    // to dialogsShown.
    ++(m_stats.*counter);
}

} // namespace standin
