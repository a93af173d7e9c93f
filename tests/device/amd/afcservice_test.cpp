/*
 * Tests that AfcService copies between the phone and a local folder without leaving a broken copy
 * behind. A failed download must leave no local file, or must keep the previous one. A failed
 * upload must leave the device's old file and its directory listing unchanged. The fixture plugs
 * the fake phone, opens the service on it and gives each test its own temporary folder. Failures
 * are injected through the fake backend's read and write fault hooks.
 */
#include "tests/device/amd/devicetestfixture.h"

#include "device/amd/afcservice.h"
#include "tests/support/qtprinters.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

using Kind = amd::ServiceError::Kind;

namespace {

// What a copy of these tests may take: more than any of their files.
constexpr qint64 kCopyLimit = qint64(1) << 32;

// Seeded, so the same size and seed always give the same bytes; different seeds (2 for the old
// note, 3 for the new) keep the two contents distinct.
QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(generator.bounded(256));
    return bytes;
}

// An unreadable file yields the marker "<missing>" instead of an empty array, so a comparison with
// expected content fails visibly.
QByteArray readLocal(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// True only if the open succeeded and every byte was written.
bool writeLocal(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class AfcServiceTest : public DeviceLayerTest
{
protected:
    // Each step depends on the one before: the folder must exist and plugPhone must return a
    // non-negative id before the service can open on it. A failing ASSERT stops the test here.
    void SetUp() override
    {
        DeviceLayerTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        m_id = plugPhone();
        ASSERT_GE(m_id, 0);
        ASSERT_TRUE(m_afc.open(m_id).ok());
    }

    QString local(const QString &name) const { return m_dir.filePath(name); }
    // Hidden files are listed too, so a leftover file with a leading dot still makes the emptiness
    // checks fail.
    QStringList localNames() const { return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir m_dir;
    // Stays -1 until SetUp plugs the phone.
    int m_id = -1;
    amd::AfcService m_afc;
};

TEST_F(AfcServiceTest, AFailedDownloadLeavesNoPartialLocalFile)
{
    // Past the first piece, so a part was written before the read failed.
    constexpr qsizetype kPiece = amd::AfcService::kCopyPiece;
    // The fake's read counter is never reset. Reads fail once it reaches kPiece + 9000, so the 3 *
    // kPiece copy cannot finish, and the second download of the same file below fails on its very
    // first read.
    m_fake->addFile(kPhone, "/DCIM/big", randomBytes(3 * kPiece, 1));
    m_fake->failReadAfter = kPiece + 9000;
    EXPECT_TRUE(m_afc.downloadFile(QStringLiteral("/DCIM/big"), local(QStringLiteral("big")), {kCopyLimit}).failed());
    // The streamed names show which file was left behind when the folder is not empty.
    EXPECT_TRUE(localNames().isEmpty()) << localNames().join(u' ').toStdString();

    // An existing file is not replaced by the broken copy.
    ASSERT_TRUE(writeLocal(local(QStringLiteral("big")), "previous"));
    EXPECT_TRUE(m_afc.downloadFile(QStringLiteral("/DCIM/big"), local(QStringLiteral("big")), {kCopyLimit}).failed());
    EXPECT_EQ(readLocal(local(QStringLiteral("big"))), QByteArray("previous"));
    EXPECT_EQ(localNames(), QStringList{QStringLiteral("big")});

    // -1 turns the read fault off again.
    m_fake->failReadAfter = -1;
    EXPECT_EQ(
        m_afc.downloadFile(QStringLiteral("/DCIM/missing"), local(QStringLiteral("missing")), {kCopyLimit}).kind(),
        Kind::NotFound);
    // A device-side NotFound must not create the local target.
    EXPECT_FALSE(QFile::exists(local(QStringLiteral("missing"))));
    // A missing local folder is reported as LocalFile, so failures on the local side stay distinct
    // from failures on the device side.
    EXPECT_EQ(m_afc.downloadFile(QStringLiteral("/DCIM/big"), local(QStringLiteral("no/such/folder/big")), {kCopyLimit})
                  .kind(),
              Kind::LocalFile);
}

TEST_F(AfcServiceTest, AFailedUploadLeavesTheOldDeviceFileIntact)
{
    constexpr qsizetype kPiece = amd::AfcService::kCopyPiece;
    const QByteArray old = randomBytes(3000, 2);
    m_fake->addFile(kPhone, "/DCIM/note", old);
    ASSERT_TRUE(writeLocal(local(QStringLiteral("new")), randomBytes(3 * kPiece, 3)));

    // Writes are counted across all file references. Once the count reaches kPiece + 9000, every
    // later write fails.
    m_fake->failWriteAfter = kPiece + 9000;
    EXPECT_TRUE(m_afc.uploadFile(local(QStringLiteral("new")), QStringLiteral("/DCIM/note")).failed());
    EXPECT_EQ(m_fake->file(kPhone, "/DCIM/note"), old);
    // Only "note" may remain in /DCIM, so whatever the failed upload wrote on the device must be
    // gone.
    EXPECT_EQ(m_afc.listDirectory(QStringLiteral("/DCIM")).toOptional(), QStringList{QStringLiteral("note")});

    // A write that takes fewer bytes than given is a failure too.
    m_fake->failWriteAfter = -1;
    // With short writes the fake accepts half of each request (1000 bytes become 500). The upload
    // has to treat that as a failure, not as progress.
    m_fake->shortWrites = true;
    EXPECT_TRUE(m_afc.uploadFile(local(QStringLiteral("new")), QStringLiteral("/DCIM/note")).failed());
    EXPECT_EQ(m_fake->file(kPhone, "/DCIM/note"), old);
    EXPECT_EQ(m_afc.listDirectory(QStringLiteral("/DCIM")).toOptional(), QStringList{QStringLiteral("note")});

    m_fake->shortWrites = false;
    // A source file that does not exist is a local-side error.
    EXPECT_EQ(m_afc.uploadFile(local(QStringLiteral("absent")), QStringLiteral("/DCIM/note")).kind(), Kind::LocalFile);
    // The fake refuses to open a file for writing when its parent folder is missing, so this
    // upload fails on the device side.
    EXPECT_TRUE(m_afc.uploadFile(local(QStringLiteral("new")), QStringLiteral("/NoFolder/note")).failed());
    EXPECT_EQ(m_fake->file(kPhone, "/DCIM/note"), old);
}
