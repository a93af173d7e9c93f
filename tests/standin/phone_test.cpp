// The stand-in phone against clients no one here wrote: libimobiledevice's
// tools run as processes, and its library in process for what the tools do
// not show (TLS versions, ValidatePair, services started and handed over).

#include "tools/standin/muxprotocol.h"
#include "tools/standin/standinphone.h"
#include "tests/standin/standintest.h"

#include "tools/devicegen/devicescenario.h"

#include "platform/propertylist.h"
#include "platform/scratchfolder.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <libimobiledevice/afc.h>
#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/lockdown.h>

#include <QtEndian>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using standin::PhoneOptions;
using namespace standintest;

namespace {

// A usbmuxd client of our own that only listens, as libusbmuxd's event
// thread does; each read gives up after a few seconds.
class Listener
{
public:
    explicit Listener(const QString &socketPath)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = socketPath.toLocal8Bit();
        std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
        // Each read waits at most ten seconds. A message that never comes makes next() return
        // "nothing", so the test fails on a wrong value instead of hanging.
        const timeval timeout{10, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        // Listen is sent only when the connection is made. If it is not made, every later read
        // fails and next() gives "nothing", which no test expects.
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
            standin::mux::writePlist(m_fd, 1, {{QStringLiteral("MessageType"), QStringLiteral("Listen")}});
    }
    ~Listener() { ::close(m_fd); }

    // "MessageType DeviceID" of the next message ("Result 0" for the answer).
    QString next()
    {
        // readPacket takes one whole frame. Any failure, a timeout included, gives "nothing"
        // rather than a partial message.
        standin::mux::Packet packet;
        if (!standin::mux::readPacket(m_fd, &packet))
            return QStringLiteral("nothing");
        // A payload that is not a property list, or is not a dictionary, becomes an empty map, and
        // the result is then just a single space.
        const QVariantMap message = PropertyList::fromData(packet.payload).value_or(QVariant()).toMap();
        // The answer to Listen carries its result under Number, and events carry DeviceID. So the
        // answer reads "Result 0", and an arrival of device 3 reads "Attached 3".
        const QVariant id = message.value(QLatin1String(message.contains(QStringLiteral("Number")) ? "Number" : "DeviceID"));
        return message.value(QStringLiteral("MessageType")).toString() + QLatin1Char(' ') + id.toString();
    }

private:
    int m_fd = -1;
};

// This is the text idevicepair prints while the phone's dialog waits for a tap. Tests match on it
// rather than on a failing exit code alone, since other refusals fail too.
const QString kPending = QStringLiteral("Please accept the trust dialog");

// -- A phone that trusts at the first request ----------------------------------------------

class TrustedPhone : public StandInTest
{
};

TEST_F(TrustedPhone, ToolsListPairValidateAndReadItsValues)
{
    // plug() with no options gives a phone that trusts at once, so the pair() below succeeds at
    // its first try without any tap.
    plug();
    // idevice_id -l prints one UDID per line. With one phone plugged, the whole trimmed output is
    // that phone's UDID.
    EXPECT_EQ(run(QStringLiteral("idevice_id"), {QStringLiteral("-l")}).output.trimmed(), udid);

    const ToolRun paired = pair();
    EXPECT_EQ(paired.exitCode, 0) << qPrintable(paired.output);
    EXPECT_TRUE(paired.output.contains(QStringLiteral("SUCCESS: Paired with device ") + udid));
    // One pairing saves exactly one record and adds exactly one trusted host. A count of two here
    // would mean the pairing ran twice.
    EXPECT_EQ(standIn.pairRecordSaves(udid), 1);
    EXPECT_EQ(standIn.trustedHosts(udid).size(), 1);

    const ToolRun validated = run(QStringLiteral("idevicepair"), {QStringLiteral("validate")});
    EXPECT_TRUE(validated.output.contains(QStringLiteral("SUCCESS: Validated pairing"))) << qPrintable(validated.output);
    // Validation succeeds while the phone sees no ValidatePair request at all, so what the tool
    // checks is not that request.
    EXPECT_EQ(standIn.stats(device).validatePairRequests, 0);

    // A value only a session gives shows the TLS session worked.
    const ToolRun info = run(QStringLiteral("ideviceinfo"));
    EXPECT_TRUE(info.output.contains(QStringLiteral("UniqueDeviceID: ") + udid)) << qPrintable(info.output);
    EXPECT_TRUE(info.output.contains(QStringLiteral("PhoneNumber: +1 (555) 014-2387")));
    // A domain other than the root one is read with -q naming it. Its answer comes through a
    // session just like the full listing.
    const ToolRun disk = run(QStringLiteral("ideviceinfo"), {QStringLiteral("-q"), QStringLiteral("com.apple.disk_usage")});
    EXPECT_TRUE(disk.output.contains(QStringLiteral("TotalDiskCapacity: 128000000000"))) << qPrintable(disk.output);

    // The first name is devicegen's. The rename is asked in one process and read back by another,
    // so the phone keeps the new name between connections.
    EXPECT_EQ(run(QStringLiteral("idevicename")).output.trimmed(), devicegen::kDeviceName);
    EXPECT_EQ(run(QStringLiteral("idevicename"), {QStringLiteral("Renamed Phone")}).exitCode, 0);
    EXPECT_EQ(run(QStringLiteral("idevicename")).output.trimmed(), QStringLiteral("Renamed Phone"));

    // Outside a session only what tells the phone apart is given.
    const ToolRun simple = run(QStringLiteral("ideviceinfo"), {QStringLiteral("-s")});
    EXPECT_TRUE(simple.output.contains(QStringLiteral("ProductVersion: 17.1.2"))) << qPrintable(simple.output);
    EXPECT_FALSE(simple.output.contains(QStringLiteral("PhoneNumber")));
    // Each ideviceinfo and idevicename run above starts a session of its own, so at least five are
    // counted. GE rather than EQ leaves room for runs that start more than one.
    EXPECT_GE(standIn.stats(device).sessionsStarted, 5);
}

TEST_F(TrustedPhone, ListenersHearTheArrivalThePairingAndTheDeparture)
{
    // The phone is plugged before the listener connects, yet the listener still hears it attach: a
    // new listener is told of the phones already there.
    plug();
    Listener listener(socketPath);
    // The order is fixed: the answer to Listen comes before any event.
    EXPECT_EQ(listener.next(), QStringLiteral("Result 0"));
    EXPECT_EQ(listener.next(), QStringLiteral("Attached %1").arg(device));
    EXPECT_EQ(pair().exitCode, 0);
    // Pairing reaches listeners as an event of its own, carrying the same device number as the
    // arrival.
    EXPECT_EQ(listener.next(), QStringLiteral("Paired %1").arg(device));
    standIn.unplug(device);
    EXPECT_EQ(listener.next(), QStringLiteral("Detached %1").arg(device));
    // Once the phone has left, idevice_id lists nothing, so the phone is gone for new clients as
    // well as for listeners.
    EXPECT_TRUE(run(QStringLiteral("idevice_id"), {QStringLiteral("-l")}).output.trimmed().isEmpty());
}

// -- A phone that shows the Trust dialog ---------------------------------------------------

class PhoneWaitingForTrust : public StandInTest
{
};

TEST_F(PhoneWaitingForTrust, PairingWaitsForTheTapThenSucceeds)
{
    PhoneOptions options;
    // A trustDelayMs of -1 keeps the dialog up until tapTrust answers it, as the tap further down
    // shows.
    options.trustDelayMs = -1;
    plug(options);
    EXPECT_FALSE(standIn.tapTrust(device)) << "no dialog before a computer asks";
    // Two attempts while the dialog waits. Both fail with the pending text, and the second must
    // not put up a dialog of its own.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const ToolRun waiting = pair();
        EXPECT_NE(waiting.exitCode, 0);
        EXPECT_TRUE(waiting.output.contains(kPending)) << qPrintable(waiting.output);
    }
    EXPECT_TRUE(standIn.isDialogShowing(device));
    EXPECT_EQ(standIn.stats(device).dialogsShown, 1) << "one dialog for one computer, however often it asks";
    // Nothing is saved while the user has not answered.
    EXPECT_EQ(standIn.pairRecordSaves(udid), 0);

    // The tap answers the waiting dialog. Only the pair after it succeeds, and the dialog is gone
    // once that pairing is done.
    EXPECT_TRUE(standIn.tapTrust(device));
    const ToolRun paired = pair();
    EXPECT_TRUE(paired.output.contains(QStringLiteral("SUCCESS: Paired"))) << qPrintable(paired.output);
    EXPECT_FALSE(standIn.isDialogShowing(device));
    EXPECT_EQ(standIn.pairRecordSaves(udid), 1);
    // The record saved by that pairing is accepted by validate afterwards.
    EXPECT_TRUE(run(QStringLiteral("idevicepair"), {QStringLiteral("validate")}).output.contains(QStringLiteral("SUCCESS")));
}

TEST_F(PhoneWaitingForTrust, PairingSucceedsOnceTheTrustDelayHasPassed)
{
    PhoneOptions options;
    // With 1500 ms, the dialog answers itself that long after it went up, with no tap.
    options.trustDelayMs = 1500;
    plug(options);
    // The timer starts just before the pair that puts the dialog up. So by the time pairing
    // succeeds, at least trustDelayMs has passed on this timer too.
    QElapsedTimer sinceDialog;
    sinceDialog.start();
    EXPECT_TRUE(pair().output.contains(kPending));
    ToolRun last;
    // Pairs again and again, each try in its own idevicepair process, until one succeeds or 30
    // seconds pass. Each failing try in between must still report the dialog pending. If time runs
    // out first, last holds the final failure and the check below fails.
    while (sinceDialog.elapsed() < 30000 && !(last = pair()).output.contains(QStringLiteral("SUCCESS")))
        EXPECT_TRUE(last.output.contains(kPending)) << qPrintable(last.output);
    EXPECT_TRUE(last.output.contains(QStringLiteral("SUCCESS: Paired"))) << qPrintable(last.output);
    // Success may not come sooner than the delay; a success after 900 ms, for example, fails here.
    EXPECT_GE(sinceDialog.elapsed(), options.trustDelayMs);
}

// usbmuxd pairing the phone itself: its Pair puts the dialog up before the
// phone is announced. Another Pair while the dialog waits asks nothing more
// (idevicepair says "accept the trust dialog ..., then attempt to pair
// again", with a new HostID each time); one landing between the tap and
// usbmuxd's own Pair takes the answer, and usbmuxd's, a computer new to the
// phone, asks again.
TEST_F(PhoneWaitingForTrust, APairBetweenTheTapAndUsbmuxdsOwnMakesThePhoneAskTwice)
{
    // The listener connects before the phone is plugged, so that it hears the arrival.
    Listener listener(socketPath);
    ASSERT_EQ(listener.next(), QStringLiteral("Result 0"));
    PhoneOptions options;
    options.trustDelayMs = -1;
    options.daemonPairs = true;
    options.daemonPairDelayMs = 3000; // a slow usbmuxd: room for idevicepair after the tap
    plug(options);
    // The daemon's Pair put the dialog up during plug, before the listener heard the arrival.
    EXPECT_TRUE(standIn.isDialogShowing(device));
    EXPECT_EQ(listener.next(), QStringLiteral("Attached %1").arg(device));
    // idevicepair asking while that dialog waits gets the pending text and no dialog of its own,
    // so the count stays at one.
    EXPECT_TRUE(pair().output.contains(kPending));
    EXPECT_EQ(standIn.stats(device).dialogsShown, 1);

    ASSERT_TRUE(standIn.tapTrust(device));
    // This pair lands after the tap but before the daemon's delayed Pair, so it is the one that
    // takes the answer.
    const ToolRun paired = pair();
    EXPECT_TRUE(paired.output.contains(QStringLiteral("SUCCESS: Paired"))) << qPrintable(paired.output);
    EXPECT_EQ(listener.next(), QStringLiteral("Paired %1").arg(device));
    QElapsedTimer waited;
    waited.start();
    // Polls every 10 ms, for up to 30 seconds, until the daemon's own Pair puts up a second
    // dialog. That Pair comes from a host the phone has not trusted, so the phone asks again.
    while (standIn.stats(device).dialogsShown < 2 && waited.elapsed() < 30000)
        QThread::msleep(10);
    EXPECT_EQ(standIn.stats(device).dialogsShown, 2);
    EXPECT_TRUE(standIn.isDialogShowing(device));
}

// -- Phones that refuse to pair ---------------------------------------------------------------

class RefusingPhone : public StandInTest
{
};

TEST_F(RefusingPhone, LockedPhoneAsksForItsPasscodeUntilUnlocked)
{
    PhoneOptions options;
    // A locked phone refuses pairing until setLocked clears it.
    options.locked = true;
    plug(options);
    // The refusal carries the passcode text, and no host is trusted afterwards.
    const ToolRun locked = pair();
    EXPECT_TRUE(locked.output.contains(QStringLiteral("because a passcode is set"))) << qPrintable(locked.output);
    EXPECT_TRUE(standIn.trustedHosts(udid).isEmpty());
    // Unlocking alone is enough: the next pair succeeds without a replug.
    standIn.setLocked(device, false);
    EXPECT_TRUE(pair().output.contains(QStringLiteral("SUCCESS: Paired")));
}

TEST_F(RefusingPhone, DeniedTrustIsReportedAndNothingIsTrusted)
{
    PhoneOptions options;
    // A denied phone refuses every pair with the user's refusal.
    options.denied = true;
    plug(options);
    const ToolRun denied = pair();
    // The trusted-host list stays empty and no record is saved, so nothing of the refused pairing
    // is kept on either side.
    EXPECT_TRUE(denied.output.contains(QStringLiteral("said that the user denied the trust dialog"))) << qPrintable(denied.output);
    EXPECT_TRUE(standIn.trustedHosts(udid).isEmpty());
    EXPECT_EQ(standIn.pairRecordSaves(udid), 0);
}

// -- libimobiledevice in process ----------------------------------------------------------------

class LibraryClient : public StandInTest
{
protected:
    // SIGPIPE is ignored before the base SetUp, so before any phone is plugged or any connection
    // exists.
    void SetUp() override
    {
        // As libimobiledevice's own tools do: a write to a phone that left
        // is an error code, not the end of the program.
        std::signal(SIGPIPE, SIG_IGN);
        StandInTest::SetUp();
    }

    // The lockdown client is freed before the device handle it was made on.
    void TearDown() override
    {
        if (client)
            lockdownd_client_free(client);
        if (phone)
            idevice_free(phone);
    }

    // A lockdown client on the plugged phone, with the library's handshake
    // (which reads the version first) or without.
    lockdownd_error_t connect(bool handshake)
    {
        // A second connect replaces the client. The device handle is made once and kept for later
        // connects and for idevice_connect.
        if (client)
            lockdownd_client_free(client);
        client = nullptr;
        // If the device cannot be opened, the result is LOCKDOWN_E_MUX_ERROR and client stays
        // null.
        if (!phone && idevice_new(&phone, udid.toUtf8().constData()) != IDEVICE_E_SUCCESS)
            return LOCKDOWN_E_MUX_ERROR;
        // "standin-test" is the label the library sends to lockdown as the client's name.
        return handshake ? lockdownd_client_new_with_handshake(phone, &client, "standin-test")
                         : lockdownd_client_new(phone, &client, "standin-test");
    }

    QString hostId() const
    {
        const QString record = standIn.pairRecordFolder() + QLatin1Char('/') + udid + QStringLiteral(".plist");
        return PropertyList::readDictionary(record).value_or(QVariantMap()).value(QStringLiteral("HostID")).toString();
    }

    // Both handles start null and are freed in TearDown only when set. connect replaces client,
    // and phone lives for the whole test.
    idevice_t phone = nullptr;
    lockdownd_client_t client = nullptr;
};

TEST_F(LibraryClient, SessionsNeedTheTlsVersionThePhoneAsks)
{
    PhoneOptions options;
    // With alreadyPaired the phone starts with a pair record. The assertion on hostId checks that
    // before any session is tried.
    options.alreadyPaired = true;
    plug(options);
    ASSERT_FALSE(hostId().isEmpty());
    // Without the handshake the library does not know the version and offers
    // TLS 1.0 only: a phone of today takes 1.2 at least.
    ASSERT_EQ(connect(false), LOCKDOWN_E_SUCCESS);
    EXPECT_EQ(lockdownd_start_session(client, hostId().toUtf8().constData(), nullptr, nullptr), LOCKDOWN_E_SSL_ERROR);
    // The same record with the handshake gets a working client, and the ValidatePair below goes
    // through it.
    EXPECT_EQ(connect(true), LOCKDOWN_E_SUCCESS);
    // ValidatePair is refused as iOS 11 and later refuse it.
    EXPECT_NE(lockdownd_validate_pair(client, nullptr), LOCKDOWN_E_SUCCESS);
    // The refused request still reached the phone, once.
    EXPECT_EQ(standIn.stats(device).validatePairRequests, 1);
    // Counted only now: the phone counts a session after its side of the
    // handshake, which can end after the library's side returned; the answer
    // above came through that session, so the count is in.
    EXPECT_EQ(standIn.stats(device).sessionsStarted, 1);
    EXPECT_EQ(lockdownd_start_session(client, "00000000-0000-0000-0000-000000000000", nullptr, nullptr),
              LOCKDOWN_E_INVALID_HOST_ID);
}

TEST_F(LibraryClient, AnOldTlsPhoneTakesTls10)
{
    PhoneOptions options;
    options.alreadyPaired = true;
    // This phone takes TLS 1.0, so the session the library starts without the handshake succeeds
    // with the same record.
    options.tlsMinimum = standin::TlsVersion::Tls10;
    plug(options);
    ASSERT_EQ(connect(false), LOCKDOWN_E_SUCCESS);
    EXPECT_EQ(lockdownd_start_session(client, hostId().toUtf8().constData(), nullptr, nullptr), LOCKDOWN_E_SUCCESS);
}

TEST_F(LibraryClient, ANewPairRecordIsANewQuestionToTheUser)
{
    PhoneOptions options;
    options.alreadyPaired = true;
    // -1 keeps the dialog from the second pair up, so isDialogShowing can see it.
    options.trustDelayMs = -1;
    plug(options);
    // The pair record's fields are read from its file; a missing file gives empty values.
    const QVariantMap stored = PropertyList::readDictionary(standIn.pairRecordFolder() + QLatin1Char('/') + udid
                                                            + QStringLiteral(".plist"))
                                   .value_or(QVariantMap());
    // The byte arrays stay alive in this scope because lockdownd_pair_record holds only raw
    // pointers into them. data() is used because the struct takes non-const char pointers.
    QByteArray certificates[3] = {stored.value(QStringLiteral("DeviceCertificate")).toByteArray(),
                                  stored.value(QStringLiteral("HostCertificate")).toByteArray(),
                                  stored.value(QStringLiteral("RootCertificate")).toByteArray()};
    QByteArray hostId = stored.value(QStringLiteral("HostID")).toByteArray();
    QByteArray systemBuid = stored.value(QStringLiteral("SystemBUID")).toByteArray();
    lockdownd_pair_record record{certificates[0].data(), certificates[1].data(), certificates[2].data(), hostId.data(),
                                 systemBuid.data()};
    ASSERT_EQ(connect(false), LOCKDOWN_E_SUCCESS);
    // Pairing again with the record the phone already trusts succeeds without asking the user.
    EXPECT_EQ(lockdownd_pair(client, &record), LOCKDOWN_E_SUCCESS) << "the computer it trusts";
    EXPECT_FALSE(standIn.isDialogShowing(device));
    QByteArray otherHost = QByteArrayLiteral("5A1B2C3D-0000-4000-8000-00000000000A");
    // Only the HostID changes while the certificates stay the trusted ones. Even so, the phone
    // treats it as a computer it has not trusted and puts up a dialog.
    record.host_id = otherHost.data();
    EXPECT_EQ(lockdownd_pair(client, &record), LOCKDOWN_E_PAIRING_DIALOG_RESPONSE_PENDING);
    EXPECT_TRUE(standIn.isDialogShowing(device));
}

TEST_F(LibraryClient, ServicesStartInASessionAndGetTheConnection)
{
    std::atomic<bool> sawGone{false};
    QString servedRoot;
    standIn.setServiceLookup([&](const QString &name) -> standin::ServiceHandler {
        if (name != QLatin1String("com.example.echo"))
            return standin::serviceHandler(name);
        // Reads four bytes and writes them back until either step fails. It then records whether
        // the phone had left, as context.gone() reports it.
        return [&](standin::ServiceStream &stream, const standin::ServiceContext &context) {
            servedRoot = context.root;
            char word[4];
            while (stream.readExact(word, sizeof word) && stream.writeAll(word, sizeof word)) {
            }
            sawGone = context.gone();
        };
    });
    PhoneOptions options;
    options.alreadyPaired = true;
    // The file service is refused even inside a session.
    options.refusedServices = {QStringLiteral("com.apple.afc")};
    plug(options);

    lockdownd_service_descriptor_t service = nullptr;
    ASSERT_EQ(connect(false), LOCKDOWN_E_SUCCESS);
    // Without the handshake there is no session, so even a known service is refused as session
    // inactive.
    EXPECT_EQ(lockdownd_start_service(client, "com.example.echo", &service), LOCKDOWN_E_SESSION_INACTIVE);
    ASSERT_EQ(connect(true), LOCKDOWN_E_SUCCESS);
    EXPECT_EQ(lockdownd_start_service(client, "com.apple.afc", &service), LOCKDOWN_E_SERVICE_PROHIBITED);
    EXPECT_EQ(lockdownd_start_service(client, "com.example.none", &service), LOCKDOWN_E_INVALID_SERVICE);
    ASSERT_EQ(lockdownd_start_service(client, "com.example.echo", &service), LOCKDOWN_E_SUCCESS);
    ASSERT_NE(service, nullptr);
    // The service's connection is plain, without TLS.
    EXPECT_FALSE(service->ssl_enabled);

    idevice_connection_t connection = nullptr;
    // The port from the descriptor is connected through the same device handle.
    ASSERT_EQ(idevice_connect(phone, service->port, &connection), IDEVICE_E_SUCCESS);
    uint32_t moved = 0;
    // Five bytes with a zero at the end, so the four echoed bytes read as a C string for
    // EXPECT_STREQ.
    char echoed[5] = {};
    EXPECT_EQ(idevice_connection_send(connection, "ping", 4, &moved), IDEVICE_E_SUCCESS);
    EXPECT_EQ(idevice_connection_receive_timeout(connection, echoed, 4, &moved, 5000), IDEVICE_E_SUCCESS);
    EXPECT_STREQ(echoed, "ping");
    // The handler gets the phone's work folder as root, and that folder is not the scenario's.
    EXPECT_EQ(servedRoot, standIn.workFolder(device));
    EXPECT_NE(servedRoot, scenario());

    // One connection per start; the phone leaving ends the service.
    idevice_connection_t second = nullptr;
    EXPECT_NE(idevice_connect(phone, service->port, &second), IDEVICE_E_SUCCESS);
    standIn.unplug(device);
    // After the unplug, a read on the held connection does not succeed.
    EXPECT_NE(idevice_connection_receive_timeout(connection, echoed, 4, &moved, 5000), IDEVICE_E_SUCCESS);
    // stop() comes before sawGone is read, because the handler sets sawGone only after its loop
    // has ended.
    standIn.stop();
    EXPECT_TRUE(sawGone);
    idevice_disconnect(connection);
    lockdownd_service_descriptor_free(service);
}

// The faults hostile-phone tests ask for, seen by the library's own clients
// or by a raw read of the frames.
TEST_F(LibraryClient, HostileFaultsReachTheClientAsAsked)
{
    PhoneOptions options;
    options.alreadyPaired = true;
    // Each option names a fault and where it goes. GetValue gets the deep reply, Browse the huge
    // one, springboard services stays silent, and reads of /Endless.MOV never end.
    options.serviceOptions = {
        {QStringLiteral("DeepReplyTo"), QStringList{QStringLiteral("GetValue")}},
        {QStringLiteral("DeepReplyLevels"), 2000},
        {QStringLiteral("HugeReplyTo"), QStringLiteral("Browse")},
        {QStringLiteral("HugeReplySendBytes"), 100000},
        {QStringLiteral("SilentServices"), QStringList{QStringLiteral("com.apple.springboardservices")}},
        {QStringLiteral("EndlessReads"), QStringLiteral("/Endless.MOV")},
    };
    plug(options);
    ASSERT_EQ(connect(true), LOCKDOWN_E_SUCCESS);

    // Arrays nested 2000 deep in the root domain's value; a key is answered
    // as ever.
    plist_t value = nullptr;
    // A null domain and a null key ask for the whole root domain, which is where the deep reply
    // goes.
    ASSERT_EQ(lockdownd_get_value(client, nullptr, nullptr, &value), LOCKDOWN_E_SUCCESS);
    int depth = 0;
    // Walks down while each node is an array of one item, counting the levels. An array of any
    // other size ends the walk; for [[["x"]]] the count comes out 3.
    for (plist_t node = value; node && plist_get_node_type(node) == PLIST_ARRAY; ++depth)
        node = plist_array_get_size(node) == 1 ? plist_array_get_item(node, 0) : nullptr;
    // The tree is freed only after the walk, since every node visited belongs to it.
    plist_free(value);
    EXPECT_EQ(depth, 2000);
    value = nullptr;
    EXPECT_EQ(lockdownd_get_value(client, nullptr, "ProductType", &value), LOCKDOWN_E_SUCCESS);
    EXPECT_EQ(plist_get_node_type(value), PLIST_STRING);
    plist_free(value);

    ASSERT_EQ(lockdownd_start_session(client, hostId().toUtf8().constData(), nullptr, nullptr), LOCKDOWN_E_SUCCESS);
    // Starts the named service in the session and connects to its port. A null connection means
    // that either the start or the connect failed.
    const auto open = [&](const char *name) {
        lockdownd_service_descriptor_t service = nullptr;
        idevice_connection_t connection = nullptr;
        if (lockdownd_start_service(client, name, &service) == LOCKDOWN_E_SUCCESS)
            idevice_connect(phone, service->port, &connection);
        lockdownd_service_descriptor_free(service);
        return connection;
    };
    // Frames a request as lockdown services expect: a 4-byte big-endian length, then the XML
    // plist. Four zero bytes go in front and are then overwritten, so a 300-byte body is sent as
    // 304 bytes starting 00 00 01 2C.
    const auto ask = [](idevice_connection_t connection, const QVariantMap &request) {
        QByteArray frame = PropertyList::toData(request, PropertyList::Format::Xml);
        frame.prepend(4, '\0');
        qToBigEndian(quint32(frame.size() - 4), frame.data());
        uint32_t sent = 0;
        return idevice_connection_send(connection, frame.constData(), uint32_t(frame.size()), &sent);
    };
    // Reads until size bytes have come, or a read fails or times out, and returns what came. A
    // short result shows where the stream stopped.
    const auto receive = [](idevice_connection_t connection, qsizetype size, unsigned timeoutMs) {
        QByteArray bytes(size, '\0');
        qsizetype got = 0;
        while (got < size) {
            uint32_t moved = 0;
            if (idevice_connection_receive_timeout(connection, bytes.data() + got, uint32_t(size - got), &moved,
                                                   timeoutMs) != IDEVICE_E_SUCCESS)
                break;
            got += moved;
        }
        bytes.truncate(got);
        return bytes;
    };

    // Browse announces 4 GiB - 1, sends the junk asked for, then stays open
    // without a word.
    idevice_connection_t proxy = open("com.apple.mobile.installation_proxy");
    ASSERT_NE(proxy, nullptr);
    ASSERT_EQ(ask(proxy, {{QStringLiteral("Command"), QStringLiteral("Browse")}}), IDEVICE_E_SUCCESS);
    // The length word comes first, with every bit set.
    EXPECT_EQ(receive(proxy, 4, 10000), QByteArray("\xff\xff\xff\xff", 4));
    // The junk arrives in full, all 100000 bytes.
    EXPECT_EQ(receive(proxy, 100000, 10000).size(), 100000);
    char spare = 0;
    uint32_t moved = 0;
    // One byte more times out after 200 ms: the connection stays open and silent rather than
    // closing.
    EXPECT_EQ(idevice_connection_receive_timeout(proxy, &spare, 1, &moved, 200), IDEVICE_E_TIMEOUT);

    // Springboard takes the connection and the request and never answers.
    idevice_connection_t springboard = open("com.apple.springboardservices");
    ASSERT_NE(springboard, nullptr);
    ASSERT_EQ(ask(springboard, {{QStringLiteral("command"), QStringLiteral("getIconState")}}), IDEVICE_E_SUCCESS);
    EXPECT_EQ(idevice_connection_receive_timeout(springboard, &spare, 1, &moved, 200), IDEVICE_E_TIMEOUT);

    // A file stated as 305 bytes that reads on and on; the tree changes
    // between two requests at the test's word.
    afc_client_t afc = nullptr;
    // The file service is started through the library's own client, over the device handle.
    ASSERT_EQ(afc_client_start_service(phone, &afc, "standin-test"), AFC_E_SUCCESS);
    // Turns the library's flat key, value, key, value list into a map. A failed lookup gives an
    // empty map.
    const auto info = [&](const char *path) {
        char **pairs = nullptr;
        QVariantMap map;
        if (afc_get_file_info(afc, path, &pairs) == AFC_E_SUCCESS) {
            for (int i = 0; pairs[i] && pairs[i + 1]; i += 2)
                map.insert(QString::fromUtf8(pairs[i]), QString::fromUtf8(pairs[i + 1]));
        }
        afc_dictionary_free(pairs);
        return map;
    };
    EXPECT_EQ(info("/Endless.MOV").value(QStringLiteral("st_size")), QStringLiteral("305"));
    uint64_t handle = 0;
    ASSERT_EQ(afc_file_open(afc, "/Endless.MOV", AFC_FOPEN_RDONLY, &handle), AFC_E_SUCCESS);
    QByteArray buffer(64 * 1024, '\0');
    // Each of the three 64 KiB reads comes back full, far past the 305 bytes the file is stated to
    // have.
    for (int i = 0; i < 3; ++i) {
        uint32_t got = 0;
        EXPECT_EQ(afc_file_read(afc, handle, buffer.data(), uint32_t(buffer.size()), &got), AFC_E_SUCCESS);
        EXPECT_EQ(got, uint32_t(buffer.size()));
    }
    EXPECT_EQ(afc_file_close(afc, handle), AFC_E_SUCCESS);
    using Change = standin::StandIn::FileChange;
    // The path is relative to the phone's folder, where the file service's root is media, so
    // media/changing.txt is /changing.txt to the client.
    ASSERT_TRUE(standIn.changeFile(device, QStringLiteral("media/changing.txt"), Change::Replace, "twelve bytes"));
    EXPECT_EQ(info("/changing.txt").value(QStringLiteral("st_size")), QStringLiteral("12"));
    ASSERT_TRUE(standIn.changeFile(device, QStringLiteral("media/changing.txt"), Change::IntoEmptyFolder));
    EXPECT_EQ(info("/changing.txt").value(QStringLiteral("st_ifmt")), QStringLiteral("S_IFDIR"));
    ASSERT_TRUE(standIn.changeFile(device, QStringLiteral("media/changing.txt"), Change::Rename, "media/moved"));
    EXPECT_TRUE(info("/changing.txt").isEmpty());
    // A path that leaves the phone's folder is refused, and the call returns false.
    EXPECT_FALSE(standIn.changeFile(device, QStringLiteral("../outside"), Change::Replace, "x"));
    afc_client_free(afc);

    // Leaving ends the connections held open, and the stand-in stops.
    standIn.unplug(device);
    // A long wait that must end by the phone leaving: the result has to be an error other than a
    // timeout.
    const idevice_error_t afterLeaving = idevice_connection_receive_timeout(springboard, &spare, 1, &moved, 60000);
    EXPECT_NE(afterLeaving, IDEVICE_E_SUCCESS);
    EXPECT_NE(afterLeaving, IDEVICE_E_TIMEOUT);
    standIn.stop();
    idevice_disconnect(springboard);
    idevice_disconnect(proxy);
}

} // namespace
