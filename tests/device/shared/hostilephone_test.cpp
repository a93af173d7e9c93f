// Phones that lie, through libimobiledevice and the stand-in iPhone: replies
// that crash or overrun whatever parses them, services that never answer.
// Whatever such a phone does, this process goes on, the phone is told as
// unresponsive, and another phone works beside it.

#include "tests/device/shared/phonerig.h"

#include "device/amd/afcservice.h"
#include "device/amd/appservice.h"
#include "device/amd/baseinfo.h"
#include "device/amd/deviceitem.h"
#include "platform/propertylist.h"
#include "tests/support/qtprinters.h"

#include <future>

using namespace simtest;
using amd::PairingState;
using Kind = amd::ServiceError::Kind;

namespace {

// The stand-in's phones are told apart by the UDID their scenario names.
void giveUdid(const Scenario &scenario, const QString &udid)
{
    const QString file = scenario.path() + QStringLiteral("/device.plist");
    QVariantMap description = PropertyList::readDictionary(file).value_or(QVariantMap());
    QVariantMap values = description.value(QStringLiteral("Values")).toMap();
    QVariantMap identity = values.value(QString()).toMap();
    identity.insert(QStringLiteral("UniqueDeviceID"), udid);
    values.insert(QString(), identity);
    description.insert(QStringLiteral("Values"), values);
    ASSERT_TRUE(PropertyList::writeFile(file, description, PropertyList::Format::Xml));
}

// What a phone's replies get to crash their parser: libplist takes seconds of
// processor time over a deep list before the stack runs out (more under the
// sanitizers).
constexpr auto kCallTimeout = std::chrono::seconds(90);
// Long enough for any honest call of the stand-in on a loaded machine; the
// silent phones wait it out once.
constexpr auto kSilentCallTimeout = std::chrono::seconds(6);

} // namespace

class HostilePhone : public ::testing::Test
{
protected:
    void SetUp() override
    {
        giveUdid(m_honest, QStringLiteral("00008030-0000000000000B0B"));
        ASSERT_TRUE(m_rig.install());
        m_rig.imobiledevice()->setCallTimeout(kCallTimeout);
        m_subscription = std::make_unique<rig::Subscription>(m_events);
        ASSERT_TRUE(m_subscription->ok());
    }
    void TearDown() override { m_subscription.reset(); }

    // A phone of its own UDID that does nothing wrong.
    quint32 plugHonest(const QString &folder)
    {
        standin::PhoneOptions options;
        options.alreadyPaired = true;
        options.workFolder = m_work.filePath(folder);
        return m_rig.standIn().plug(m_honest.path(), options);
    }
    quint32 plug(const QString &folder, const QVariantMap &faults = {})
    {
        standin::PhoneOptions options;
        options.alreadyPaired = true;
        options.workFolder = m_work.filePath(folder);
        options.serviceOptions = faults;
        return m_rig.standIn().plug(m_scenario.path(), options);
    }
    QString udidOf(quint32 phone) { return m_rig.standIn().udid(phone); }

    Scenario m_scenario;
    Scenario m_honest;
    QTemporaryDir m_work;
    rig::PhoneRig m_rig{rig::Backend::StandIn};
    rig::PhoneEvents m_events;
    std::unique_ptr<rig::Subscription> m_subscription;
};

TEST_F(HostilePhone, RepliesThatBreakTheirParserEndOnlyThatPhone)
{
    struct Case
    {
        const char *name;
        QVariantMap faults;
    };
    const QVariantMap deepRoot{{QStringLiteral("DeepReplyTo"), QStringLiteral("GetValue")}};
    const QVariantMap millionDeepUsage{{QStringLiteral("DeepReplyTo"), QStringLiteral("DiskUsage")},
                                       {QStringLiteral("DeepReplyLevels"), 3'000'000}};
    // 4 GB announced; 300 MB sent, then silence: the parser waits for the rest.
    const QVariantMap hugeRoot{{QStringLiteral("HugeReplyTo"), QStringLiteral("GetValue")},
                               {QStringLiteral("HugeReplySendBytes"), qint64(300) * 1024 * 1024}};
    // 300 MB announced and sent, all of it junk.
    const QVariantMap junkRoot{{QStringLiteral("HugeReplyTo"), QStringLiteral("GetValue")},
                               {QStringLiteral("HugeReplyBytes"), qint64(300) * 1024 * 1024}};
    const Case cases[] = {{"100,000 levels in the root domain", deepRoot},
                          {"3,000,000 levels in the disk usage", millionDeepUsage},
                          {"a 4 GB root domain", hugeRoot},
                          {"a 300 MB root domain", junkRoot}};

    size_t states = 0;
    size_t arrivals = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const quint32 hostile = plug(QString::fromLatin1(c.name), c.faults);
        ASSERT_NE(hostile, 0u);
        const QString udid = udidOf(hostile);
        // Told once, at the arrival, and not tried again.
        ASSERT_TRUE(m_events.waitForState(++states, udid, PairingState::Unresponsive));
        EXPECT_TRUE(DeviceManager::instance().deviceIds().isEmpty());

        // An honest phone plugged next to it arrives and works.
        const quint32 honest = plugHonest(QStringLiteral("honest %1").arg(QString::fromLatin1(c.name)));
        ASSERT_NE(honest, 0u);
        const auto id = m_events.waitForArrival(++arrivals);
        ASSERT_TRUE(id);
        const auto info = DeviceManager::instance().findItem(*id)->baseInfo();
        EXPECT_EQ(info->deviceName(), QStringLiteral("Test Phone"));

        m_rig.standIn().unplug(honest);
        ASSERT_TRUE(m_events.waitForRemoval(*id));
        m_rig.standIn().unplug(hostile);
        // Its question goes with it.
        ASSERT_TRUE(m_events.waitForState(++states, udid, PairingState::None));
    }
}

TEST_F(HostilePhone, ADeepAppListIsRefusedAndThePhoneIsToldAsBroken)
{
    const quint32 phone = plug(QStringLiteral("phone"), {{QStringLiteral("DeepReplyTo"), QStringLiteral("Browse")}});
    ASSERT_NE(phone, 0u);
    const auto id = m_events.waitForArrival(1);
    ASSERT_TRUE(id);

    amd::AppService apps;
    ASSERT_TRUE(apps.open(*id).ok());
    const auto listed = apps.lookupApplications();
    ASSERT_FALSE(listed.ok());
    EXPECT_EQ(listed.error().kind(), Kind::BadReply);
    // Nothing more is asked of it: the next call fails at once.
    amd::AfcService afc;
    EXPECT_EQ(afc.open(*id).kind(), Kind::BadReply);
}

TEST_F(HostilePhone, ALongAppListIsCutBeforeItReachesTheApplication)
{
    QVariantMap apps;
    for (int i = 0; i < 40; ++i) {
        const QString bundleId = QStringLiteral("com.example.bulk%1").arg(i, 2, 10, QLatin1Char('0'));
        apps.insert(bundleId, app(bundleId, QStringLiteral("Bulk"), QStringLiteral("User")));
    }
    ASSERT_TRUE(PropertyList::writeFile(m_scenario.path() + QStringLiteral("/apps.plist"), apps,
                                        PropertyList::Format::Binary));
    ASSERT_NE(plug(QStringLiteral("phone")), 0u);
    const auto id = m_events.waitForArrival(1);
    ASSERT_TRUE(id);

    amd::AppService service;
    ASSERT_TRUE(service.open(*id).ok());
    qsizetype listed = 0;
    const auto few = service.lookupApplications(7, &listed);
    ASSERT_TRUE(few.ok());
    EXPECT_EQ(few->size(), 7);
    EXPECT_EQ(listed, 40);
    EXPECT_TRUE(few->contains(QStringLiteral("com.example.bulk00")));
    EXPECT_FALSE(few->contains(QStringLiteral("com.example.bulk07")));
    const auto all = service.lookupApplications(100, &listed);
    ASSERT_TRUE(all.ok());
    EXPECT_EQ(all->size(), 40);
    EXPECT_EQ(listed, 40);
}

TEST_F(HostilePhone, ASilentServiceEndsItsCallsInBoundAndHoldsUpNoOtherPhone)
{
    m_rig.imobiledevice()->setCallTimeout(kSilentCallTimeout);
    const quint32 silent = plug(QStringLiteral("silent"), {{QStringLiteral("SilentServices"),
                                                             QStringList{QStringLiteral("com.apple.mobile.installation_proxy")}}});
    ASSERT_NE(silent, 0u);
    const auto silentId = m_events.waitForArrival(1);
    ASSERT_TRUE(silentId);

    // The app list waits on the phone, inside its session.
    auto listing = std::async(std::launch::async, [&] {
        amd::AppService apps;
        const amd::ServiceError opened = apps.open(*silentId);
        if (opened.failed())
            return opened;
        const auto listed = apps.lookupApplications();
        return listed.ok() ? amd::ServiceError() : listed.error();
    });
    ASSERT_TRUE(rig::eventually([&] { return m_rig.standIn().stats(silent).servicesStarted >= 1; }));

    // Meanwhile another phone arrives and is read: nothing it does waits for
    // the silent one.
    const quint32 other = plugHonest(QStringLiteral("other"));
    ASSERT_NE(other, 0u);
    const auto otherId = m_events.waitForArrival(2);
    ASSERT_TRUE(otherId);
    EXPECT_EQ(listing.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
        << "the other phone came only once the silent one's call had given up";
    amd::AfcService otherFiles;
    ASSERT_TRUE(otherFiles.open(*otherId).ok());
    EXPECT_TRUE(otherFiles.listDirectory(QStringLiteral("/")));

    // The silent call ends in its bound and says what happened.
    const amd::ServiceError error = listing.get();
    EXPECT_EQ(error.kind(), Kind::Stalled);
    EXPECT_EQ(amd::backendErrorText(error.code()), QStringLiteral("the iPhone stopped answering"));
    EXPECT_EQ(amd::openSessionCount(), 0);
}

TEST_F(HostilePhone, AnArrivalThatNeverEndsHoldsUpNoOtherPhone)
{
    // Its lockdown answers nothing in a session: its arrival reads wait out
    // the call bound, far longer than this test.
    const quint32 silent = plug(QStringLiteral("silent"), {{QStringLiteral("SilentServices"), QStringLiteral("lockdown")}});
    ASSERT_NE(silent, 0u);
    const QString silentUdid = udidOf(silent);
    ASSERT_TRUE(rig::eventually([&] { return m_rig.standIn().stats(silent).sessionsStarted >= 1; }));

    // Another phone arrives and leaves meanwhile.
    const quint32 honest = plugHonest(QStringLiteral("honest"));
    ASSERT_NE(honest, 0u);
    const auto id = m_events.waitForArrival(1);
    ASSERT_TRUE(id);
    EXPECT_EQ(DeviceManager::instance().deviceIds(), QList<int>{*id});
    m_rig.standIn().unplug(honest);
    ASSERT_TRUE(m_events.waitForRemoval(*id));

    // The silent one leaves before it was ever read: nobody hears of it.
    m_rig.standIn().unplug(silent);
    ASSERT_TRUE(rig::eventually([] { return amd::openSessionCount() == 0; }));
    // The next arrival is the next phone's, and it is alone in the list.
    const quint32 next = plugHonest(QStringLiteral("next"));
    ASSERT_NE(next, 0u);
    const auto nextId = m_events.waitForArrival(2);
    ASSERT_TRUE(nextId);
    EXPECT_EQ(DeviceManager::instance().deviceIds(), QList<int>{*nextId});
    EXPECT_EQ(DeviceManager::instance().findItem(*nextId)->baseInfo()->uniqueDeviceID(), udidOf(next));
    // Unplugged mid-read, it may be told for a moment as broken before its
    // leaving is heard of (the two come from different sources); it ends
    // with no question left.
    const QStringList states = m_events.stateList();
    for (const QString &state : states)
        EXPECT_TRUE(state.startsWith(silentUdid + QLatin1Char('='))) << qPrintable(state);
    if (!states.isEmpty()) {
        EXPECT_EQ(states.last(), silentUdid + QStringLiteral("=0"));
    }
    m_rig.standIn().unplug(next);
    ASSERT_TRUE(m_events.waitForRemoval(*nextId));
}

TEST_F(HostilePhone, ASilentFileServiceSaysThePhoneStoppedAnswering)
{
    m_rig.imobiledevice()->setCallTimeout(kSilentCallTimeout);
    const quint32 phone = plug(QStringLiteral("phone"), {{QStringLiteral("SilentServices"),
                                                          QStringList{QStringLiteral("com.apple.afc")}}});
    ASSERT_NE(phone, 0u);
    const auto id = m_events.waitForArrival(1);
    ASSERT_TRUE(id);
    amd::AfcService afc;
    const amd::ServiceError opened = afc.open(*id);
    const auto listed = opened.ok() ? afc.listDirectory(QStringLiteral("/"))
                                    : amd::Result<QStringList>(opened);
    ASSERT_FALSE(listed.ok());
    EXPECT_EQ(listed.error().kind(), Kind::Stalled);
    EXPECT_EQ(listed.error().code(), amd::kBackendNotAnswering);
    // Still plugged in and still listed: not "disconnected".
    EXPECT_TRUE(DeviceManager::instance().findDevice(*id));
}
