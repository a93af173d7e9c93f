/*
 * Answers lockdown requests on one channel for a simulated phone. serveLockdown counts the
 * connection and runs a Lockdown, whose run() reads framed property-list requests and hands each
 * to answer(); answer() dispatches on the Request key and writes one XML reply. A Session shared
 * by the handlers records whether StartSession has moved the channel to TLS with a trusted host,
 * and GetValue, SetValue and StartService give more or refuse according to it. StopSession clears
 * the Session and turns TLS off again. Pairing, trust, stored values and service ports belong to
 * Phone, while hostileGetValue can swap a GetValue answer for a hostile reply that the test
 * options ask for.
 */
#include "tools/standin/lockdownsession.h"

#include "tools/standin/channel.h"
#include "tools/standin/hostilereplies.h"
#include "tools/standin/pairingcrypto.h"
#include "tools/standin/phonestate.h"

#include "platform/propertylist.h"

#include <QSet>

#include <optional>

namespace standin {

namespace {

// A Pair request with its certificates is a few KiB.
constexpr quint32 kMaxRequestBytes = 1024 * 1024;

// What lockdownd tells a computer outside a session (an unpaired one
// included): enough to tell the phone and to pair with it, nothing personal.
const QSet<QString> &publicKeys()
{
    // Outside a session, GetValue may name only these keys, and a whole-domain read is cut down to
    // them.
    static const QSet<QString> keys{
        QStringLiteral("ActivationState"), QStringLiteral("BuildVersion"),    QStringLiteral("CPUArchitecture"),
        QStringLiteral("DeviceClass"),     QStringLiteral("DeviceColor"),     QStringLiteral("DeviceName"),
        QStringLiteral("DevicePublicKey"), QStringLiteral("HardwareModel"),   QStringLiteral("ProductName"),
        QStringLiteral("ProductType"),     QStringLiteral("ProductVersion"),  QStringLiteral("ProtocolVersion"),
        QStringLiteral("TelephonyCapability"), QStringLiteral("UniqueDeviceID"), QStringLiteral("WiFiAddress"),
    };
    return keys;
}

// Values a computer may not change, even in a session.
bool isIdentityKey(const QString &key)
{
    // Every root-domain key except DeviceName counts, so DeviceName is the only root-domain value
    // that SetValue can change.
    return key != QLatin1String("DeviceName");
}

// A default Session means no session. id must match the SessionID that StopSession sends, and host
// is the trusted record the session started with.
struct Session
{
    bool active = false;
    QString id;
    TrustedHost host;
};

class Lockdown
{
public:
    Lockdown(Channel &channel, Phone &phone, const ServiceExists &serviceExists)
        : m_channel(channel)
        , m_phone(phone)
        , m_serviceExists(serviceExists)
    {
    }

    void run()
    {
        QByteArray body;
        // A read that fails or exceeds kMaxRequestBytes ends the loop, as does the phone leaving
        // between requests. A body that is not a dictionary ends the connection with no reply.
        while (!m_phone.isGone() && m_channel.readMessage(&body, kMaxRequestBytes)) {
            const auto parsed = PropertyList::fromData(body);
            if (!parsed || parsed->typeId() != QMetaType::QVariantMap)
                return;
            if (!answer(parsed->toMap()))
                return;
        }
    }

private:
    // False when the connection ends here.
    bool answer(const QVariantMap &request)
    {
        const QString name = request.value(QStringLiteral("Request")).toString();
        // Every reply echoes the Request name, errors included.
        QVariantMap reply{{QStringLiteral("Request"), name}};
        if (name == QLatin1String("QueryType")) {
            reply.insert(QStringLiteral("Type"), QStringLiteral("com.apple.mobile.lockdown"));
        } else if (name == QLatin1String("GetValue")) {
            // A hostile reply takes over the whole answer, so the normal reply is neither built
            // nor sent.
            if (const std::optional<bool> goesOn = hostileGetValue(request))
                return *goesOn;
            getValue(request, &reply);
        } else if (name == QLatin1String("SetValue")) {
            setValue(request, &reply);
        } else if (name == QLatin1String("RemoveValue")) {
            reply.insert(QStringLiteral("Error"), QStringLiteral("RemoveProhibited"));
        } else if (name == QLatin1String("Pair")) {
            pair(request, &reply);
        } else if (name == QLatin1String("ValidatePair")) {
            // Gone from lockdownd since iOS 11: a session is the only proof of
            // a pairing now.
            m_phone.count(&PhoneStats::validatePairRequests);
            reply.insert(QStringLiteral("Error"), QStringLiteral("InvalidRequest"));
        } else if (name == QLatin1String("Unpair")) {
            const QString hostId = request.value(QStringLiteral("PairRecord")).toMap().value(QStringLiteral("HostID")).toString();
            if (!m_phone.unpair(hostId))
                reply.insert(QStringLiteral("Error"), QStringLiteral("InvalidHostID"));
        } else if (name == QLatin1String("StartSession")) {
            // The session requests write their own replies because StartSession must send before
            // switching to TLS, and StopSession must send before switching it off.
            return startSession(request, &reply);
        } else if (name == QLatin1String("StopSession")) {
            return stopSession(request, &reply);
        } else if (name == QLatin1String("StartService")) {
            startService(request, &reply);
        } else if (name == QLatin1String("Goodbye")) {
            // Goodbye is answered, and the connection then ends whether or not the write worked.
            send(reply);
            return false;
        } else {
            reply.insert(QStringLiteral("Error"), QStringLiteral("InvalidRequest"));
        }
        return send(reply);
    }

    bool send(const QVariantMap &reply)
    {
        return m_channel.writeMessage(PropertyList::toData(reply, PropertyList::Format::Xml));
    }

    // The faults a test may ask of GetValue, in PhoneOptions::serviceOptions:
    //   "DeepReplyTo": a name or list naming "GetValue" (the root domain asked
    //     whole: no Domain, no Key) and/or "DiskUsage" (the domain
    //     com.apple.disk_usage, any key). The answer is a binary list whose
    //     Value is arrays nested "DeepReplyLevels" deep (100000 unless set).
    //   "HugeReplyTo": the same names. The answer's frame announces
    //     "HugeReplyBytes" (4 GiB - 1 unless set), "HugeReplySendBytes" of junk
    //     follow (as many as announced unless set), then nothing more is
    //     answered until the client or the phone leaves.
    //   "SilentServices" naming "lockdown": a GetValue in a session gets no
    //     answer, nor does anything after it, until the client or the phone
    //     leaves.
    // Each applies in or out of a session unless said otherwise. Nothing when
    // none applies; otherwise whether the connection goes on.
    std::optional<bool> hostileGetValue(const QVariantMap &request)
    {
        const QVariantMap &options = m_phone.options().serviceOptions;
        // This check comes before the name match, so in a session every GetValue is silenced,
        // whatever its domain or key.
        if (m_session.active && hostile::names(options, QStringLiteral("SilentServices"), QStringLiteral("lockdown"))) {
            hostile::holdOpen(m_channel);
            return false;
        }
        const QString domainName = request.value(QStringLiteral("Domain")).toString();
        const QString key = request.value(QStringLiteral("Key")).toString();
        QString reply;
        // Only two shapes of request qualify: neither Domain nor Key gives GetValue, and domain
        // com.apple.disk_usage with any key gives DiskUsage. Key ProductVersion without Domain
        // matches neither and is answered normally.
        if (domainName.isEmpty() && key.isEmpty())
            reply = QStringLiteral("GetValue");
        else if (domainName == QLatin1String("com.apple.disk_usage"))
            reply = QStringLiteral("DiskUsage");
        else
            return std::nullopt;
        // When a name appears under both HugeReplyTo and DeepReplyTo, the huge reply is the one
        // sent.
        if (hostile::names(options, QStringLiteral("HugeReplyTo"), reply)) {
            if (hostile::sendHugeReply(m_channel, options, [this] { return m_phone.isGone(); }))
                hostile::holdOpen(m_channel);
            return false;
        }
        if (!hostile::names(options, QStringLiteral("DeepReplyTo"), reply))
            return std::nullopt;
        QVariantMap fields{{QStringLiteral("Request"), QStringLiteral("GetValue")}};
        if (request.contains(QStringLiteral("Domain")))
            fields.insert(QStringLiteral("Domain"), domainName);
        if (request.contains(QStringLiteral("Key")))
            fields.insert(QStringLiteral("Key"), key);
        // The prebuilt binary list is written as a raw message, and the result of that write
        // decides whether the connection goes on.
        return m_channel.writeMessage(
            hostile::deepPlist(fields, QStringLiteral("Value"), hostile::deepLevels(options)));
    }

    void getValue(const QVariantMap &request, QVariantMap *reply)
    {
        const QString domainName = request.value(QStringLiteral("Domain")).toString();
        const QString key = request.value(QStringLiteral("Key")).toString();
        if (request.contains(QStringLiteral("Domain")))
            reply->insert(QStringLiteral("Domain"), domainName);
        if (request.contains(QStringLiteral("Key")))
            reply->insert(QStringLiteral("Key"), key);
        auto fail = [reply](const char *error) { reply->insert(QStringLiteral("Error"), QLatin1String(error)); };

        // Outside a session, any named domain is refused, and in the root domain only public keys
        // pass. Key UniqueDeviceID is answered, while Key SerialNumber gets GetProhibited.
        if (!m_session.active && (!domainName.isEmpty() || (!key.isEmpty() && !publicKeys().contains(key))))
            return fail("GetProhibited");
        auto domain = m_phone.domain(domainName);
        if (!domain)
            return fail("MissingValue");
        // Outside a session, a whole-domain read keeps only the public keys.
        if (!m_session.active) {
            for (auto it = domain->begin(); it != domain->end();)
                it = publicKeys().contains(it.key()) ? std::next(it) : domain->erase(it);
        }
        if (key.isEmpty()) {
            reply->insert(QStringLiteral("Value"), *domain);
        } else if (domain->contains(key)) {
            reply->insert(QStringLiteral("Value"), domain->value(key));
        } else {
            fail("MissingValue");
        }
    }

    void setValue(const QVariantMap &request, QVariantMap *reply)
    {
        const QString domainName = request.value(QStringLiteral("Domain")).toString();
        const QString key = request.value(QStringLiteral("Key")).toString();
        if (key.isEmpty() || !request.contains(QStringLiteral("Value"))) {
            reply->insert(QStringLiteral("Error"), QStringLiteral("MissingValue"));
            return;
        }
        // usbmuxd tells a phone that does not trust it yet who it is.
        if (!m_session.active && domainName.isEmpty() && key == QLatin1String("UntrustedHostBUID"))
            return;
        // Outside a session, every other SetValue is refused. Inside one, root-domain keys other
        // than DeviceName are refused, while keys of a named domain go to the phone.
        if (!m_session.active || (domainName.isEmpty() && isIdentityKey(key))) {
            reply->insert(QStringLiteral("Error"), QStringLiteral("SetProhibited"));
            return;
        }
        m_phone.setValue(domainName, key, request.value(QStringLiteral("Value")));
    }

    void pair(const QVariantMap &request, QVariantMap *reply)
    {
        m_phone.count(&PhoneStats::pairRequests);
        QByteArray escrowBag;
        // Only Paired puts the escrow bag in the reply; every other outcome becomes a single
        // lockdown error with no bag.
        switch (m_phone.pair(request.value(QStringLiteral("PairRecord")).toMap(), &escrowBag)) {
        case Phone::PairAnswer::Paired:
            reply->insert(QStringLiteral("EscrowBag"), escrowBag);
            break;
        case Phone::PairAnswer::Pending:
            reply->insert(QStringLiteral("Error"), QStringLiteral("PairingDialogResponsePending"));
            break;
        case Phone::PairAnswer::Denied:
            reply->insert(QStringLiteral("Error"), QStringLiteral("UserDeniedPairing"));
            break;
        case Phone::PairAnswer::Locked:
            reply->insert(QStringLiteral("Error"), QStringLiteral("PasswordProtected"));
            break;
        case Phone::PairAnswer::InvalidRecord:
            reply->insert(QStringLiteral("Error"), QStringLiteral("InvalidPairRecord"));
            break;
        }
    }

    bool startSession(const QVariantMap &request, QVariantMap *reply)
    {
        if (m_session.active) {
            reply->insert(QStringLiteral("Error"), QStringLiteral("SessionActive"));
            return send(*reply);
        }
        const QString hostId = request.value(QStringLiteral("HostID")).toString();
        const QString systemBuid = request.value(QStringLiteral("SystemBUID")).toString();
        const auto host = m_phone.trustedHost(hostId);
        // The host lookup has already run, but an empty id is reported as MissingHostID before an
        // unknown host is reported.
        if (hostId.isEmpty()) {
            reply->insert(QStringLiteral("Error"), QStringLiteral("MissingHostID"));
            return send(*reply);
        }
        // A SystemBUID is compared only when both the request and the record carry one, so an
        // empty value on either side passes.
        if (!host || (!systemBuid.isEmpty() && !host->systemBuid.isEmpty() && systemBuid != host->systemBuid)) {
            reply->insert(QStringLiteral("Error"), QStringLiteral("InvalidHostID"));
            return send(*reply);
        }
        QString error;
        const crypto::SslContext context =
            crypto::serverContext(host->deviceCertificate, m_phone.key(), m_phone.options().tlsMinimum, &error);
        if (!context) {
            qWarning("stand-in phone %s: no TLS for the session: %s", qPrintable(m_phone.udid()), qPrintable(error));
            reply->insert(QStringLiteral("Error"), QStringLiteral("InvalidPairRecord"));
            return send(*reply);
        }
        const QString sessionId = crypto::newUuid();
        reply->insert(QStringLiteral("SessionID"), sessionId);
        reply->insert(QStringLiteral("EnableSessionSSL"), true);
        // The reply enabling SSL goes out in the clear, and the handshake follows on the same
        // channel; if either fails, the connection ends.
        if (!send(*reply) || !m_channel.startTls(context.get()))
            return false;
        // Only the computer the record was made for holds its root (or host)
        // certificate.
        X509 *peer = m_channel.peerCertificate();
        // A peer that presents neither certificate ends the connection without a session being
        // recorded.
        if (!crypto::sameCertificate(peer, host->rootCertificate) && !crypto::sameCertificate(peer, host->hostCertificate))
            return false;
        m_session = Session{true, sessionId, *host};
        m_phone.count(&PhoneStats::sessionsStarted);
        return true;
    }

    bool stopSession(const QVariantMap &request, QVariantMap *reply)
    {
        if (!m_session.active) {
            reply->insert(QStringLiteral("Error"), QStringLiteral("SessionInactive"));
            return send(*reply);
        }
        if (request.value(QStringLiteral("SessionID")).toString() != m_session.id) {
            reply->insert(QStringLiteral("Error"), QStringLiteral("InvalidSessionID"));
            return send(*reply);
        }
        m_session = Session();
        // The reply goes out still under TLS, and TLS is stopped only afterwards.
        return send(*reply) && m_channel.stopTls();
    }

    void startService(const QVariantMap &request, QVariantMap *reply)
    {
        const QString service = request.value(QStringLiteral("Service")).toString();
        if (!service.isEmpty())
            reply->insert(QStringLiteral("Service"), service);
        auto fail = [reply](const char *error) { reply->insert(QStringLiteral("Error"), QLatin1String(error)); };
        if (!m_session.active)
            return fail("SessionInactive");
        if (service.isEmpty())
            return fail("MissingService");
        // The phone's refusal is checked before existence, so a refused service that does not
        // exist gets ServiceProhibited.
        if (m_phone.refuses(service))
            return fail("ServiceProhibited");
        if (!m_serviceExists(service))
            return fail("InvalidService");
        // The port comes from the phone, and every service started here has EnableServiceSSL
        // false.
        reply->insert(QStringLiteral("Port"), qint64(m_phone.offerService(service)));
        reply->insert(QStringLiteral("EnableServiceSSL"), false);
        m_phone.count(&PhoneStats::servicesStarted);
    }

    Channel &m_channel;
    Phone &m_phone;
    const ServiceExists &m_serviceExists;
    Session m_session;
};

} // namespace

void serveLockdown(Channel &channel, Phone &phone, const ServiceExists &serviceExists)
{
    // The connection is counted before any request is read, so one that sends nothing is still
    // counted.
    phone.count(&PhoneStats::lockdownConnections);
    Lockdown(channel, phone, serviceExists).run();
}

} // namespace standin
