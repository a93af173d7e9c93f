#pragma once

// A stand-in iPhone for tests: a usbmuxd of its own on a private UNIX socket
// and, behind it, phones that answer as lockdownd of a current iOS does
// (pairing through the Trust dialog, sessions in TLS, services handed to
// standin::serviceHandler()). libimobiledevice reaches it through
// USBMUXD_SOCKET_ADDRESS=UNIX:<socket path>.
//
// Each phone is read from a scenario folder (the layout the simulated backend
// reads, written by tools/devicegen) and works on a private copy of it: the
// scenario is never written.

#include "tools/standin/standinservice.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace standin {

enum class TlsVersion { Tls10, Tls11, Tls12, Tls13 };

// "1.0" ... "1.3"; nothing for anything else.
std::optional<TlsVersion> tlsVersionFromText(const QString &text);
QString tlsVersionText(TlsVersion version);

// How one phone behaves.
struct PhoneOptions
{
    // The user taps Trust this long after the phone first showed the dialog
    // (its first Pair request from a computer it does not trust); 0 trusts at
    // the first request, a negative delay only when tapTrust() says so.
    int trustDelayMs = 0;
    // The user taps "Don't Trust" instead (after the same delay).
    bool denied = false;
    // A passcode is set and the phone is locked: pairing is refused until
    // unlock().
    bool locked = false;
    // The oldest TLS version the phone's sessions accept. The phone speaks up
    // to TLS 1.2 (1.3 when that is the minimum).
    TlsVersion tlsMinimum = TlsVersion::Tls12;
    // Services StartService refuses ("ServiceProhibited").
    QStringList refusedServices;
    // A pair record for this computer is in the stand-in's usbmuxd store and
    // the phone trusts it, as after an earlier pairing. Without it the phone
    // keeps whatever it learnt earlier in this stand-in's life (nothing on a
    // new stand-in).
    bool alreadyPaired = false;
    // The stand-in's usbmuxd pairs the phone by itself, as usbmuxd 1.1.1
    // does for a phone it holds no working record of (unless started with
    // --no-preflight): before it announces the phone it sends a Pair, which
    // puts the Trust dialog up; once the user taps Trust it sends another
    // Pair with another new record, keeps that record and sends "Paired" to
    // its listeners. Off by default: the other tests act out a computer
    // that pairs on its own.
    bool daemonPairs = false;
    // How long the daemon takes from the tap to its Pair, on top of making
    // the record (usbmuxd makes new keys for it).
    int daemonPairDelayMs = 0;
    // The folder the private copy is made in (must not exist or be empty;
    // kept after unplug). Empty: a scratch folder removed with the phone.
    QString workFolder;
    // Passed on to the services (faults they act out), next to the above.
    // Those of the backup service (values may be given as text):
    //   "BackupPasscode": true: after the Backup request the phone asks for
    //     its passcode, posting com.apple.LocalAuthentication.ui.presented
    //     (and .dismissed once answered), and waits for enterPasscode() or
    //     "BackupPasscodeDelayMs" (the user types it that long after being
    //     asked). Not typed within "BackupPasscodeTimeoutMs" (120000 unless
    //     set): the backup ends with ErrorCode 208, "Device locked
    //     (MBErrorDomain/208)".
    //   "BackupStartDelayMs": the phone sends its first file that long after
    //     the request (after its questions to the computer), as a phone busy
    //     preparing a large backup does.
    //   "BackupWillEncrypt": true: lockdown's com.apple.mobile.backup domain
    //     says WillEncrypt (the files still go out as they are).
    //   "BackupLeaveAfterFiles": the phone leaves (is unplugged) once it has
    //     sent that many files, partway through the data of the next one.
    //     (Leaving between two files leaves idevicebackup2 1.3.0 spinning
    //     forever on the closed connection: it reads no name there as "the
    //     phone needs more time".)
    //   "BackupFreeSpace": the phone asks the computer for its free space
    //     (DLMessageGetFreeDiskSpace) and needs that many bytes (true: the
    //     backup's own size); less, and the backup ends with ErrorCode 105,
    //     "Insufficient free disk space on drive to back up
    //     (MBErrorDomain/105)", the words real phones answer a computer
    //     short of space with.
    QVariantMap serviceOptions;

    // The options as the services see them: "TrustDelayMs", "Denied",
    // "Locked", "TlsMinimum", "RefusedServices", "AlreadyPaired",
    // "DaemonPairs", and the entries of serviceOptions.
    QVariantMap toMap() const;
};

// What a phone was asked, for tests that count round trips.
struct PhoneStats
{
    int lockdownConnections = 0;
    int pairRequests = 0;
    int validatePairRequests = 0;
    int dialogsShown = 0;      // Trust dialogs put on screen
    int sessionsStarted = 0;   // StartSession answered with a session
    int servicesStarted = 0;   // StartService answered with a port
};

class StandIn
{
public:
    StandIn();
    ~StandIn(); // stop()
    StandIn(const StandIn &) = delete;
    StandIn &operator=(const StandIn &) = delete;

    // Listens on socketPath (which must not exist). Pair records are kept in
    // pairRecordFolder, made if need be; empty: a scratch folder of the
    // stand-in. False, with errorString(), when the socket cannot be made.
    bool start(const QString &socketPath, const QString &pairRecordFolder = {});
    // Unplugs every phone, ends every connection and joins every thread.
    void stop();
    bool isRunning() const;

    // Plugs a phone: the usbmuxd device id (never reused by this stand-in),
    // or 0 with errorString() when the scenario cannot be read or copied.
    quint32 plug(const QString &scenarioFolder, const PhoneOptions &options = {});
    // The phone leaves: "Detached" goes out and each of its connections ends.
    void unplug(quint32 device);
    // The user taps Trust on the dialog the phone shows; false when it shows
    // none.
    bool tapTrust(quint32 device);
    bool isDialogShowing(quint32 device) const;
    void setLocked(quint32 device, bool locked);
    // From now on StartService refuses these services ("ServiceProhibited")
    // and no others; connections already open stay.
    void setRefusedServices(quint32 device, const QStringList &services);
    // The user types the passcode a backup waits for ("BackupPasscode");
    // false when the phone is not asking for it.
    bool enterPasscode(quint32 device);

    QString udid(quint32 device) const;
    // The private copy the phone works on (empty once it left).
    QString workFolder(quint32 device) const;
    PhoneStats stats(quint32 device) const;

    // What changeFile() does to a file, as the phone's own user might between
    // a computer's listing and its next step.
    enum class FileChange {
        Remove,          // gone (a folder with all it holds)
        Replace,         // a new file of that name holding detail
        Rename,          // moved to the path detail names
        IntoEmptyFolder, // gone, an empty folder of that name in its place
    };
    // Changes path inside the phone's private copy ("media/DCIM/..." for what
    // com.apple.afc serves, "containers/<bundle id>/..." for what house arrest
    // vends) before it returns; the phone's services see the change at their
    // next request. False when the phone has left, a path leaves the copy, or
    // the change fails.
    bool changeFile(quint32 device, const QString &path, FileChange change, const QByteArray &detail = {});
    // The computers (HostIDs) the phone of that UDID trusts.
    QStringList trustedHosts(const QString &udid) const;

    QString socketPath() const;
    QString pairRecordFolder() const;
    QString systemBuid() const;
    // How many times a client saved a pair record under that id.
    int pairRecordSaves(const QString &recordId) const;
    // Open "Listen" connections; waitForListeners() until there are count.
    int listeners() const;
    bool waitForListeners(int count, std::chrono::milliseconds timeout) const;

    // Replaces standin::serviceHandler() as the source of the services
    // (tests that need a service of their own); null restores it.
    void setServiceLookup(std::function<ServiceHandler(const QString &)> lookup);

    QString errorString() const;

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

} // namespace standin
