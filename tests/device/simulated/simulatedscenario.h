/*
 * Lays out a small phone as files in a temporary folder and wraps amd::SimulatedBackend calls the
 * way a client makes them. Scenario writes device.plist, apps.plist, an icon, an app container and
 * a media tree whose links lead out to a second temporary folder, and treeHash fingerprints such a
 * tree so a test can show it unchanged. EventLog gathers device events from the backend's callback
 * and lets a test block until one has come. startService, openAfc and the read, write, list and
 * info helpers open a backend resource, drain it in a bounded loop and close it, handing back the
 * backend's nonzero code or reporting it through an optional pointer.
 */
#pragma once

#include "tests/support/eventwait.h"
#include "device/simulated/simulatedbackend.h"
#include "platform/propertylist.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

namespace simtest {

// The UniqueDeviceID written into each Scenario's device.plist; profileFor(kUdid) gives a profile
// that names this phone.
inline const QString kUdid = QStringLiteral("00008030-001A2B3C4D5E802E");

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    // Parent folders are made first, so a file several levels under the root can be written in one
    // call; success needs both the open and a write of every byte.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QVariantMap app(const QString &bundleId, const QString &name, const QString &type)
{
    // Every app gets version 12, file sharing on and a StaticDiskUsage of 4096 bytes; only
    // identifier, name and ApplicationType differ, and name fills the executable, display and
    // bundle name alike.
    return {{QStringLiteral("CFBundleIdentifier"), bundleId},
            {QStringLiteral("ApplicationType"), type},
            {QStringLiteral("CFBundleExecutable"), name},
            {QStringLiteral("CFBundleDisplayName"), name},
            {QStringLiteral("CFBundleName"), name},
            {QStringLiteral("CFBundleVersion"), QStringLiteral("12")},
            {QStringLiteral("UIFileSharingEnabled"), true},
            {QStringLiteral("StaticDiskUsage"), qint64(4096)}};
}

// The same app signed for development: a current phone opens its whole
// container to a computer.
inline QVariantMap developerBuild(QVariantMap attributes)
{
    // Works on the caller's copy, so the map passed in stays as it was; an Entitlements entry
    // already present is replaced whole.
    attributes.insert(QStringLiteral("Entitlements"), QVariantMap{{QStringLiteral("get-task-allow"), true}});
    return attributes;
}

// The provisioning profile a package carries as
// Payload/<name>.app/embedded.mobileprovision: a development profile naming
// the phone of udid.
inline QByteArray profileFor(const QString &udid)
{
    // Returned as XML property-list bytes rather than written to a file, so a test can place them
    // in a package itself.
    return PropertyList::toData(
        QVariantMap{{QStringLiteral("ProvisionedDevices"), QStringList{udid}},
                    {QStringLiteral("Entitlements"), QVariantMap{{QStringLiteral("get-task-allow"), true}}}},
        PropertyList::Format::Xml);
}

// A small phone written by hand: identity, disk usage, metrics, a media area
// with a song, a photo and a link out of the root, two apps with an icon and
// a container.
struct Scenario
{
    // Root of the phone, holding device.plist, apps.plist, icons/, containers/ and media/; both
    // temporary folders are removed when the Scenario is destroyed.
    QTemporaryDir dir;
    QTemporaryDir outside; // what a planted link points at
    QString path() const { return dir.path(); }
    // Paths in the phone's media area, where the song, the photo and the links out are planted.
    QString media(const QString &relative) const { return dir.path() + QStringLiteral("/media/") + relative; }

    explicit Scenario(bool withMetrics = true, bool paired = true)
    {
        // With 64e9 bytes of capacity and 16e9 available, 48e9 bytes count as used;
        // setProductVersion edits the same identity map, so its key must match the one here.
        QVariantMap description{
            {QStringLiteral("Values"),
             QVariantMap{{QStringLiteral(""), QVariantMap{{QStringLiteral("DeviceName"), QStringLiteral("Test Phone")},
                                                          {QStringLiteral("UniqueDeviceID"), kUdid},
                                                          {QStringLiteral("ProductVersion"), QStringLiteral("16.7.2")}}},
                         {QStringLiteral("com.apple.disk_usage"),
                          QVariantMap{{QStringLiteral("TotalDataCapacity"), qint64(64000000000)},
                                      {QStringLiteral("TotalDataAvailable"), qint64(16000000000)}}}}},
            {QStringLiteral("Paired"), paired}};
        // Without metrics the file has no AssetMetrics key at all, so a test can cover a phone
        // that reports none.
        if (withMetrics)
            description.insert(QStringLiteral("AssetMetrics"),
                               QVariantMap{{QStringLiteral("Application"),
                                            QVariantMap{{QStringLiteral("_PhysicalSize"), qint64(123456)}}}});
        // EXPECT rather than ASSERT: a failed write is recorded, but the constructor goes on to
        // write the other files.
        EXPECT_TRUE(PropertyList::writeFile(path() + QStringLiteral("/device.plist"), description,
                                            PropertyList::Format::Xml));
        // apps.plist is binary while device.plist is XML, so both formats get read; only
        // com.example.notes is a developer build.
        EXPECT_TRUE(PropertyList::writeFile(
            path() + QStringLiteral("/apps.plist"),
            QVariantMap{{QStringLiteral("com.example.notes"),
                         developerBuild(app(QStringLiteral("com.example.notes"), QStringLiteral("Notes"),
                                            QStringLiteral("User")))},
                        {QStringLiteral("com.apple.mobilesafari"),
                         app(QStringLiteral("com.apple.mobilesafari"), QStringLiteral("Safari"), QStringLiteral("System"))}},
            PropertyList::Format::Binary));
        EXPECT_TRUE(writeBytes(path() + QStringLiteral("/icons/com.example.notes.png"), iconBytes()));
        // Notes gets one document plus an empty Library/Caches folder, which needs mkpath because
        // writeBytes only makes folders for a file.
        EXPECT_TRUE(writeBytes(path() + QStringLiteral("/containers/com.example.notes/Documents/list.txt"), "milk\n"));
        EXPECT_TRUE(QDir().mkpath(path() + QStringLiteral("/containers/com.example.notes/Library/Caches")));
        // A 20000-byte song and a 5000-byte photo in the media area; Downloads starts empty.
        EXPECT_TRUE(writeBytes(media(QStringLiteral("iTunes_Control/Music/F00/ABCD.mp3")), songBytes()));
        EXPECT_TRUE(writeBytes(media(QStringLiteral("DCIM/100APPLE/IMG_0001.JPG")), QByteArray(5000, 'j')));
        EXPECT_TRUE(QDir().mkpath(media(QStringLiteral("Downloads"))));
        EXPECT_TRUE(writeBytes(outside.filePath(QStringLiteral("secret.txt")), "secret"));
        // escape.txt links to a single file and escape to the whole outside folder, both pointing
        // out of the phone's root.
        EXPECT_TRUE(QFile::link(outside.filePath(QStringLiteral("secret.txt")), media(QStringLiteral("escape.txt"))));
        EXPECT_TRUE(QFile::link(outside.path(), media(QStringLiteral("escape"))));
    }

    // The phone's ProductVersion from now on.
    void setProductVersion(const QString &version)
    {
        // readFile's result is dereferenced directly, so device.plist must still exist and parse;
        // each nested map is copied out, changed and put back, because toMap returns copies.
        QVariantMap description = PropertyList::readFile(path() + QStringLiteral("/device.plist"))->toMap();
        QVariantMap values = description.value(QStringLiteral("Values")).toMap();
        QVariantMap identity = values.value(QStringLiteral("")).toMap();
        identity.insert(QStringLiteral("ProductVersion"), version);
        values.insert(QStringLiteral(""), identity);
        description.insert(QStringLiteral("Values"), values);
        EXPECT_TRUE(PropertyList::writeFile(path() + QStringLiteral("/device.plist"), description,
                                            PropertyList::Format::Xml));
    }

    // 3008 bytes: an 8-byte header, then 3000 filler bytes.
    static QByteArray iconBytes() { return QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(3000, 'i'); }
    static QByteArray songBytes()
    {
        QByteArray bytes;
        // Byte i is i*7 modulo 256, so the content varies; for example i = 40 gives 280, stored as
        // 24.
        for (int i = 0; i < 20000; ++i)
            bytes.append(char(i * 7));
        return bytes;
    }
};

// Every name, kind, link text and content of a tree, hashed.
inline QByteArray treeHash(const QString &root)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QStringList names;
    // Hidden and System are included so dot files and links whose targets are gone still count;
    // linked folders are listed but not entered, since FollowSymlinks is not set.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names.append(it.next());
    // Sorted so the hash does not depend on the iterator's order; names are full paths, so the
    // same tree under another root hashes differently.
    names.sort();
    for (const QString &name : names) {
        const QFileInfo info(name);
        hash.addData(name.toUtf8());
        // A link adds its target path, never the bytes behind it, so the outside secret is not
        // read through escape.txt; a folder, and a file that cannot be opened, add only their
        // name.
        if (info.isSymLink()) {
            hash.addData(info.symLinkTarget().toUtf8());
        } else if (info.isFile()) {
            QFile file(name);
            if (file.open(QIODevice::ReadOnly))
                hash.addData(file.readAll());
        }
    }
    return hash.result();
}

// Device events, as a subscriber queues them.
class EventLog
{
public:
    // The callback holds a raw this, so the log must outlive every call the backend makes through
    // it; the lock and the notify let it run on another thread than the waiter.
    amd::DeviceEventCallback callback()
    {
        return [this](const amd::DeviceEvent &event) {
            std::lock_guard lock(m_mutex);
            m_events.push_back(event);
            m_changed.notify_all();
        };
    }
    // True once an event of that kind for device has come, within 5 s.
    bool waitFor(amd::DeviceMessage message, amd::DeviceHandle device)
    {
        std::unique_lock lock(m_mutex);
        // The predicate searches the whole log, so an event that came before the call counts too
        // and returns at once.
        return m_changed.wait_for(lock, std::chrono::milliseconds(testsupport::kEventWaitMs), [&] {
            for (const auto &event : m_events) {
                if (event.message == message && event.device == device)
                    return true;
            }
            return false;
        });
    }
    // The first event, once one has come within 5 s.
    std::optional<amd::DeviceEvent> waitForFirst()
    {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, std::chrono::milliseconds(testsupport::kEventWaitMs), [&] { return !m_events.empty(); }))
            return std::nullopt;
        // A copy of the earliest event, of whatever kind and device.
        return m_events.front();
    }
    std::vector<amd::DeviceEvent> events()
    {
        std::lock_guard lock(m_mutex);
        // A copy taken under the lock, so the caller can read it while more events arrive.
        return m_events;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<amd::DeviceEvent> m_events;
};

// A session with one service started, as the layer above opens it.
inline int startService(amd::SimulatedBackend &backend, amd::DeviceHandle device, const QString &name,
                        amd::ServiceSocket *socket)
{
    // A failed connect returns at once, with nothing to undo.
    if (int rc = backend.deviceConnect(device))
        return rc;
    // Each later step runs only if the one before gave 0, and rc keeps the first failing code.
    int rc = backend.deviceValidatePairing(device);
    if (rc == 0)
        rc = backend.deviceStartSession(device);
    if (rc == 0) {
        rc = backend.deviceStartService(device, name, socket);
        // The session is stopped right after the service starts, and after a failed start too;
        // openAfc goes on to use the socket after session and connection are gone.
        backend.deviceStopSession(device);
    }
    // Runs whether pairing, session or service failed, balancing the connect above.
    backend.deviceDisconnect(device);
    return rc;
}

inline amd::AfcConnection openAfc(amd::SimulatedBackend &backend, amd::DeviceHandle device)
{
    amd::ServiceSocket socket = 0;
    amd::AfcConnection connection = 0;
    // 0 stands for no connection: a failure in starting the service or in opening AFC on its
    // socket gives 0, and the code is dropped.
    if (startService(backend, device, QStringLiteral("com.apple.afc"), &socket) != 0
        || backend.afcConnectionOpen(socket, &connection) != 0)
        return 0;
    return connection;
}

// The whole file, or the code of the first failing call.
inline int readAll(amd::SimulatedBackend &backend, amd::AfcConnection connection, const QByteArray &path,
                   QByteArray *content, quint32 piece = 4096)
{
    amd::AfcFileRef file = 0;
    if (int rc = backend.afcFileRefOpen(connection, path, amd::AfcMode::Read, &file))
        return rc;
    content->clear();
    QByteArray buffer(piece, '\0');
    // At most 100000 pieces; at the default 4096 bytes that is about 410 MB, after which the loop
    // stops and the file is closed with what was read so far.
    for (int i = 0; i < 100000; ++i) {
        quint32 length = piece;
        // A read error closes the file and returns the read's code, not the close's.
        if (int rc = backend.afcFileRefRead(connection, file, buffer.data(), &length)) {
            backend.afcFileRefClose(connection, file);
            return rc;
        }
        // A length of 0 marks the end of the file.
        if (length == 0)
            break;
        content->append(buffer.constData(), length);
    }
    // Without a read error the result is the close's code, so a failing close still fails the
    // whole read.
    return backend.afcFileRefClose(connection, file);
}

inline int writeAll(amd::SimulatedBackend &backend, amd::AfcConnection connection, const QByteArray &path,
                    amd::AfcMode mode, const QByteArray &content)
{
    amd::AfcFileRef file = 0;
    if (int rc = backend.afcFileRefOpen(connection, path, mode, &file))
        return rc;
    quint32 written = 0;
    // One write call carries the whole content; a write error wins, a 0 code with a short count
    // gives -1, and the close's own result is ignored.
    const int rc = backend.afcFileRefWrite(connection, file, content.constData(), quint32(content.size()), &written);
    backend.afcFileRefClose(connection, file);
    return rc != 0 ? rc : (written == quint32(content.size()) ? 0 : -1);
}

inline QList<QByteArray> list(amd::SimulatedBackend &backend, amd::AfcConnection connection, const QByteArray &path,
                              int *code = nullptr)
{
    QList<QByteArray> names;
    amd::AfcDirectory directory = 0;
    const int rc = backend.afcDirectoryOpen(connection, path, &directory);
    // code gets only the open's result; a later read failure just ends the list early.
    if (code)
        *code = rc;
    if (rc != 0)
        return names;
    QByteArray name;
    // Stops at 10000 names, at the first nonzero read, or at an empty name, which ends the
    // listing.
    for (int i = 0; i < 10000 && backend.afcDirectoryRead(connection, directory, &name) == 0 && !name.isEmpty(); ++i)
        names.append(name);
    backend.afcDirectoryClose(connection, directory);
    return names;
}

inline QMap<QByteArray, QByteArray> info(amd::SimulatedBackend &backend, amd::AfcConnection connection,
                                         const QByteArray &path, int *code = nullptr)
{
    QMap<QByteArray, QByteArray> values;
    amd::AfcFileInfo handle = 0;
    const int rc = backend.afcFileInfoOpen(connection, path, &handle);
    if (code)
        *code = rc;
    if (rc != 0)
        return values;
    QByteArray key;
    QByteArray value;
    // Up to 100 pairs; an empty key or a failed read ends the loop, and a key that comes twice
    // keeps its last value.
    for (int i = 0; i < 100 && backend.afcKeyValueRead(handle, &key, &value) == 0 && !key.isEmpty(); ++i)
        values.insert(key, value);
    backend.afcKeyValueClose(handle);
    return values;
}

} // namespace simtest
