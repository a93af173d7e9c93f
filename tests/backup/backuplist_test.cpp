/*
 * Tests the backup list model by building a temporary root that holds folders of many shapes:
 * complete, manifest-only, encrypted, hidden, empty, unparsable, single-entry, and single-entry
 * plus an unfinished marker. The root is then loaded with showIphoneDisk, and the test checks
 * which folders become rows, in what order, and what each row reports. A second test calls the
 * static identifier lookup, image-name mapping and time formatting directly. The file-scope
 * helpers build property-list maps and write them into a folder.
 */
#include "tests/support/qtprinters.h"

#include "backup/priosdevicecontroller.h"
#include "platform/unfinishedbackup.h"
#include "platform/propertylist.h"
#include "tests/backup/indexfixtures.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// Builds an Info.plist map from the three caller values; the serial and the tool-version key are
// fixed, so rows built from it can be compared against them.
QVariantMap info(const char *name, const char *type, const char *version)
{
    return {{QStringLiteral("Device Name"), QString::fromUtf8(name)},
            {QStringLiteral("Serial Number"), QStringLiteral("C39XX")},
            {QStringLiteral("Product Type"), QString::fromUtf8(type)},
            {QStringLiteral("Product Version"), QString::fromUtf8(version)},
            {QStringLiteral("iTunes Version"), QStringLiteral("12.5.1")}};
}

// The Lockdown dictionary is added only on request, and its DeviceName, ProductType,
// ProductVersion and BuildVersion are what a manifest-only row is expected to report.
QVariantMap manifest(bool encrypted, bool withLockdown)
{
    QVariantMap m{{QStringLiteral("IsEncrypted"), encrypted}};
    if (withLockdown) {
        m.insert(QStringLiteral("Lockdown"),
                 QVariantMap{{QStringLiteral("DeviceName"), QStringLiteral("Lock iPad")},
                             {QStringLiteral("SerialNumber"), QStringLiteral("DMP")},
                             {QStringLiteral("ProductType"), QStringLiteral("iPad2,1")},
                             {QStringLiteral("ProductVersion"), QStringLiteral("9.3.5")},
                             {QStringLiteral("BuildVersion"), QStringLiteral("13G36")}});
    }
    return m;
}

void makeBackup(const QString &folder, const QVariantMap *infoPlist, const QVariantMap *manifestPlist)
{
    QDir().mkpath(folder);
    if (infoPlist)
        PropertyList::writeFile(folder + QStringLiteral("/Info.plist"), *infoPlist, PropertyList::Format::Xml);
    if (manifestPlist)
        PropertyList::writeFile(folder + QStringLiteral("/Manifest.plist"), *manifestPlist,
                                PropertyList::Format::Binary);
    // Every built folder gets this file, so its presence alone cannot be what separates accepted
    // folders from skipped ones.
    writeFile(folder + QStringLiteral("/Status.plist"), "x");
}

} // namespace

TEST(BackupList, ReadsEachKindOfFolderAndSkipsTheRest)
{
    QTemporaryDir root;
    const QString r = root.path();
    const QVariantMap phone = info("Ann's iPhone", "iPhone5,2", "6.1.3");
    const QVariantMap plain = manifest(false, false);
    const QVariantMap lockOnly = manifest(false, true);
    const QVariantMap encrypted = manifest(true, true);

    // The rows are expected in the order a, b, c, matching the letter prefixes rather than
    // creation order.
    makeBackup(r + QStringLiteral("/c-info"), &phone, &plain);
    makeBackup(r + QStringLiteral("/a-manifest-only"), nullptr, &lockOnly);
    makeBackup(r + QStringLiteral("/b-encrypted"), &phone, &encrypted);
    // This folder is complete, yet is expected to be left out because its name starts with a dot.
    makeBackup(r + QStringLiteral("/.hidden"), &phone, &plain);
    // A manifest without Lockdown and no Info.plist is expected to yield no row.
    makeBackup(r + QStringLiteral("/d-no-lockdown"), nullptr, &plain);
    QDir().mkpath(r + QStringLiteral("/e-empty"));
    // Unparsable plists are expected to be skipped rather than fail the load.
    writeFile(r + QStringLiteral("/f-broken/Info.plist"), "garbage");
    writeFile(r + QStringLiteral("/f-broken/Manifest.plist"), "garbage");
    // A folder with only one of the two plists is expected to be skipped.
    writeFile(r + QStringLiteral("/g-one-entry/Info.plist"),
              PropertyList::toData(phone, PropertyList::Format::Xml));
    // A marker of an unfinished backup is not one of the two entries.
    writeFile(r + QStringLiteral("/h-entry-and-marker/Info.plist"),
              PropertyList::toData(phone, PropertyList::Format::Xml));
    // The folder still holds only one real entry, so it must be skipped; the marker does not count
    // toward the two.
    writeFile(r + QStringLiteral("/h-entry-and-marker/") + UnfinishedBackup::markerName(), "x");
    // A plain file at the root is not a folder and must be ignored.
    writeFile(r + QStringLiteral("/.DS_Store"), "x");

    PRIOSDeviceController list;
    list.showIphoneDisk(r);
    // Of the ten entries under the root, only a-manifest-only, b-encrypted and c-info qualify.
    ASSERT_EQ(list.rowCount(), 3);

    const auto manifestOnly = list.nodeAt(0);
    EXPECT_EQ(manifestOnly->backUpFilePath(), r + QStringLiteral("/a-manifest-only"));
    EXPECT_EQ(manifestOnly->strDeviceName(), QStringLiteral("Lock iPad"));
    // Size is empty without Info.plist; with one, it is that file's byte count, as checked for
    // c-info below.
    EXPECT_EQ(manifestOnly->strDeviceSize(), QStringLiteral(""));
    // Without Info.plist, the version field falls back to the Lockdown BuildVersion.
    EXPECT_EQ(manifestOnly->itunesVersion(), QStringLiteral("13G36"));
    EXPECT_EQ(manifestOnly->strDeviceType(), QStringLiteral("iPad 2"));
    EXPECT_EQ(manifestOnly->deviceImage(), QStringLiteral("ipad"));
    EXPECT_EQ(manifestOnly->strIOSVersion(), QStringLiteral("9.3.5"));
    EXPECT_FALSE(manifestOnly->beEncrypted());

    EXPECT_TRUE(list.nodeAt(1)->beEncrypted());

    const auto fromInfo = list.nodeAt(2);
    EXPECT_EQ(fromInfo->strDeviceName(), QStringLiteral("Ann's iPhone"));
    EXPECT_EQ(fromInfo->strDeviceSerial(), QStringLiteral("C39XX"));
    EXPECT_EQ(fromInfo->strDeviceType(), QStringLiteral("iPhone 5"));
    EXPECT_EQ(fromInfo->itunesVersion(), QStringLiteral("12.5.1"));
    EXPECT_EQ(fromInfo->strDeviceSize(),
              QString::number(QFileInfo(r + QStringLiteral("/c-info/Info.plist")).size()));
    // Only the format of the backup time is checked, not its value.
    EXPECT_TRUE(QDateTime::fromString(fromInfo->strDeviceBackUpTime(), QStringLiteral("yyyy-MM-dd HH:mm")).isValid())
        << fromInfo->strDeviceBackUpTime().toStdString();

    // The image name is exposed through a model role on the name column.
    EXPECT_EQ(list.data(list.index(2, PRIOSDeviceController::NameColumn), PRIOSDeviceController::ImageNameRole),
              QVariant(QStringLiteral("iphone")));
    EXPECT_EQ(PRIOSDeviceController::columnIdentifier(PRIOSDeviceController::NameColumn), QStringLiteral("Name"));

    list.removeAllObjects();
    EXPECT_EQ(list.rowCount(), 0);
    // Loading a root that does not exist leaves the list empty instead of failing.
    list.showIphoneDisk(r + QStringLiteral("/missing"));
    EXPECT_EQ(list.rowCount(), 0);
}

TEST(BackupList, ModelNamesAndImages)
{
    // An empty identifier gives a default name, while an unknown one gives a null string. A
    // lowercase identifier still resolves.
    EXPECT_EQ(PRIOSDeviceController::GetDevcieType(QString()), QStringLiteral("iPhone"));
    EXPECT_TRUE(PRIOSDeviceController::GetDevcieType(QStringLiteral("iPhone9,3")).isNull());
    EXPECT_EQ(PRIOSDeviceController::GetDevcieType(QStringLiteral("iPhone5,2")), QStringLiteral("iPhone 5"));
    EXPECT_EQ(PRIOSDeviceController::GetDevcieType(QStringLiteral("iphone3,3")), QStringLiteral("iPhone 4"));
    EXPECT_EQ(PRIOSDeviceController::GetDevcieType(QStringLiteral("iPad2,1")), QStringLiteral("iPad 2"));
    // An identifier can be unknown even when its family prefix is known, so lookup goes per
    // identifier.
    EXPECT_TRUE(PRIOSDeviceController::GetDevcieType(QStringLiteral("iPad2,5")).isNull());
    EXPECT_EQ(PRIOSDeviceController::GetDevcieType(QStringLiteral("iPad3,4")), QStringLiteral("NewiPad"));
    EXPECT_EQ(PRIOSDeviceController::GetDevcieType(QStringLiteral("iPod3,1")), QStringLiteral("IpodTouch3G"));

    // Tablet names map to "ipad"; empty and phone names map to "iphone".
    EXPECT_EQ(PRIOSDeviceController::deviceImageName(QStringLiteral("NewiPad")), QStringLiteral("ipad"));
    EXPECT_EQ(PRIOSDeviceController::deviceImageName(QString()), QStringLiteral("iphone"));
    EXPECT_EQ(PRIOSDeviceController::deviceImageName(QStringLiteral("iPhone 5")), QStringLiteral("iphone"));

    // The seconds are dropped, and the expected text keeps the UTC hour and minute.
    EXPECT_EQ(PRIOSDeviceController::convertCurrentTimeZone2(
                  QDateTime(QDate(2016, 5, 4), QTime(18, 7, 59), Qt::UTC)),
              QStringLiteral("2016-05-04 18:07"));
}
