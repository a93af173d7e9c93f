/*
 * Tests the media-library host connection on a fake phone. Plugging a phone makes the layer open a
 * host connection. Its reader stores the Params of AssetMetrics messages as the item's board info
 * and drops other commands and non-map params. Unplugging the phone ends the connection.
 * Destroying the helper while its reader is blocked must end the connection within five seconds,
 * and connect must refuse an empty or unknown udid.
 */
#include "tests/device/amd/devicetestfixture.h"

#include "device/amd/airtraffichosthelper.h"
#include "device/amd/baseinfo.h"
#include "device/amd/deviceitem.h"
#include "tests/support/qtprinters.h"

#include <chrono>
#include <future>

using AirTrafficHostTest = DeviceLayerTest;

namespace {

// Builds the map shape the reader looks for: a Command name plus its Params.
QVariantMap message(const QString &command, const QVariantMap &params)
{
    return {{QStringLiteral("Command"), command}, {QStringLiteral("Params"), params}};
}

} // namespace

TEST_F(AirTrafficHostTest, TheReaderStoresAssetMetricsAndIgnoresOtherCommands)
{
    const int id = plugPhone();
    ASSERT_GE(id, 0);
    const auto item = DeviceManager::instance().findItem(id);
    ASSERT_TRUE(item);
    const auto connection = m_fake->lastAtConnection(kPhone);
    // 0 means the layer never created a host connection for the phone.
    ASSERT_NE(connection, 0u);

    const QVariantMap metrics{{QStringLiteral("Application"), QVariantMap{{QStringLiteral("_PhysicalSize"), 100}}}};
    m_fake->sendAtMessage(connection, message(QStringLiteral("AssetMetrics"), metrics));
    // Read calls are counted from 1, so waiting for the second means the reader has handled the
    // first message and come back for more before board info is checked.
    ASSERT_TRUE(m_fake->waitForAtRead(connection, 2));
    EXPECT_EQ(item->baseInfo()->boardInfo(), metrics);

    m_fake->sendAtMessage(connection, message(QStringLiteral("SyncAllowed"), {{QStringLiteral("x"), 1}}));
    m_fake->sendAtMessage(connection, {{QStringLiteral("Command"), QStringLiteral("AssetMetrics")},
                                       {QStringLiteral("Params"), QStringLiteral("not a dictionary")}});
    // A fourth read means both later messages were consumed, so the unchanged board info shows
    // that both were dropped.
    ASSERT_TRUE(m_fake->waitForAtRead(connection, 4));
    EXPECT_EQ(item->baseInfo()->boardInfo(), metrics);

    // The device leaving ends the connection and the reader with it; the
    // removal is announced first, so the end may come just after it.
    m_fake->unplug(kPhone);
    ASSERT_TRUE(waitForEvent(2));
    EXPECT_TRUE(m_fake->waitForAtConnectionDestroyed(connection));
}

TEST_F(AirTrafficHostTest, DestroyingTheHelperEndsABlockedReadPromptly)
{
    const int id = plugPhone();
    ASSERT_GE(id, 0);
    auto helper = std::make_unique<amd::AirTrafficHostHelper>();
    ASSERT_EQ(helper->connect(kPhoneUdid, id), 0);
    helper->startReader();
    helper->startReader();
    const auto connection = m_fake->lastAtConnection(kPhone);
    ASSERT_TRUE(m_fake->waitForAtRead(connection, 1));

    // The reset runs on another thread, so a destructor that hangs can be caught by the timeout
    // instead of blocking the test.
    auto destroyed = std::async(std::launch::async, [&] { helper.reset(); });
    if (destroyed.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "the helper waited for its reader without ending the connection";
        // Destroying every connection releases the blocked read, so destroyed.wait() below can
        // still return.
        m_fake->destroyAllAtConnections();
    }
    destroyed.wait();
    EXPECT_TRUE(m_fake->atConnectionDestroyed(connection));

    amd::AirTrafficHostHelper unconnected;
    // The fake creates a connection only for a present device whose UniqueDeviceID matches the
    // udid, so an empty or unknown udid gives no connection and connect returns 1.
    EXPECT_EQ(unconnected.connect(QString(), id), 1);
    EXPECT_EQ(unconnected.connect(QStringLiteral("some-other-udid"), id), 1);
    // Called without a connection; the test only needs it to return.
    unconnected.startReader();
}
