/*
 * Exercises BaseDevice::withSession, which connects to a phone, runs a callback and disconnects,
 * against the fake backend of DeviceLayerTest. The tests check that sessions on one phone run one
 * at a time from many threads, and that a held session on one phone does not block another. They
 * check that an exception or a failed connect still disconnects and frees the phone's mutex, and
 * that a nested session on the same thread fails rather than deadlocks. They also check that an
 * unknown id or an empty BaseDevice never runs the callback. openSessionCount and the fake's
 * connection counters show what was left open.
 */
#include "tests/device/amd/devicetestfixture.h"

#include "device/amd/afcservice.h"
#include "device/amd/baseinfo.h"
#include "tests/support/qtprinters.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

using Kind = amd::ServiceError::Kind;

using SessionTest = DeviceLayerTest;

TEST_F(SessionTest, SessionsFromManyThreadsNeverOverlap)
{
    const int id = plugPhone();
    ASSERT_GE(id, 0);
    const std::optional<BaseDevice> phone = DeviceManager::instance().findDevice(id);
    ASSERT_TRUE(phone);
    // Plugging may itself connect, so connects are counted from here on.
    const int connectsBefore = m_fake->connectCalls;

    constexpr int kThreads = 8;
    constexpr int kRounds = 200;
    std::atomic<int> inside{0};
    std::atomic<int> mostInside{0};
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            amd::BaseInfo info;
            // A thread that cannot open returns early, which leaves good short of the total
            // checked at the end.
            if (info.open(id).failed())
                return;
            for (int i = 0; i < kRounds; ++i) {
                // Half the rounds through the values object, half straight
                // on the holder with a count of the calls inside at once.
                if (i % 2) {
                    // Odd rounds read a value through BaseInfo, which uses its own session; "16.4"
                    // is the version the fake phone reports.
                    good += info.productVersion() == QStringLiteral("16.4");
                    continue;
                }
                const amd::ServiceError error = phone->withSession([&] {
                    // inside counts the callbacks running at this moment; mostInside keeps the
                    // largest count ever seen.
                    const int now = ++inside;
                    int seen = mostInside.load();
                    // compare_exchange_weak reloads seen when it fails, so the loop stops once
                    // mostInside is at least now; with seen 1 and now 2 it stores 2.
                    while (now > seen && !mostInside.compare_exchange_weak(seen, now)) {
                    }
                    // Yielding while counted widens the window in which an overlapping session
                    // would push inside above 1.
                    std::this_thread::yield();
                    --inside;
                    return amd::ServiceError();
                });
                good += error.ok();
            }
        });
    }
    for (auto &thread : threads)
        thread.join();

    // 8 threads times 200 rounds: all 1600 rounds succeeded, by either path.
    EXPECT_EQ(good, kThreads * kRounds);
    // No two callbacks ever ran at once, though eight threads competed.
    EXPECT_EQ(mostInside, 1);
    // Each of the 1600 rounds, on either path, cost exactly one connect; opening BaseInfo cost
    // none and no connection was reused.
    EXPECT_EQ(m_fake->connectCalls - connectsBefore, kThreads * kRounds);
    // The fake never saw two connections to the phone at the same time.
    EXPECT_EQ(m_fake->maxActiveConnections, 1);
    EXPECT_EQ(m_fake->activeConnections, 0);
}

TEST_F(SessionTest, APhoneHeldInASessionNeverHoldsUpAnotherPhone)
{
    const int first = plugPhone();
    // A second phone with its own number and udid, and so its own session lock.
    const int second = plug(kPhone + 1, QStringLiteral("00008030-0000000000000002"));
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    const BaseDevice stuck = *DeviceManager::instance().findDevice(first);
    const BaseDevice other = *DeviceManager::instance().findDevice(second);

    std::mutex mutex;
    std::condition_variable wake;
    bool inside = false;
    bool release = false;
    // The holder's callback keeps the first phone's session open until release is set.
    std::thread holder([&] {
        stuck.withSession([&] {
            std::unique_lock lock(mutex);
            inside = true;
            wake.notify_all();
            // wait drops the mutex while it sleeps, so the main thread can lock it to set release.
            wake.wait(lock, [&] { return release; });
            return amd::ServiceError();
        });
    });
    {
        std::unique_lock lock(mutex);
        // The check below only means something once the holder is inside its session.
        wake.wait(lock, [&] { return inside; });
    }
    // Were the lock shared, this would wait for the release below forever.
    EXPECT_TRUE(other.withSession([] { return amd::ServiceError(); }).ok());
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    // Notified after the lock is dropped, so the holder can wake and end its session.
    wake.notify_all();
    holder.join();
    // Both sessions ended, so none is still counted.
    EXPECT_EQ(amd::openSessionCount(), 0);
}

TEST_F(SessionTest, AnExceptionInsideASessionEndsItAndFreesTheMutex)
{
    const int id = plugPhone();
    ASSERT_GE(id, 0);
    const BaseDevice phone = *DeviceManager::instance().findDevice(id);
    const int disconnectsBefore = m_fake->disconnectCalls;

    // The exception passes out of withSession unchanged.
    EXPECT_THROW(phone.withSession([]() -> amd::ServiceError { throw std::runtime_error("thrown inside"); }),
                 std::runtime_error);
    // The disconnect still ran exactly once on the way out.
    EXPECT_EQ(m_fake->disconnectCalls, disconnectsBefore + 1);
    EXPECT_EQ(m_fake->activeConnections, 0);
    EXPECT_EQ(amd::openSessionCount(), 0);
    // The phone's session was stopped too: a new one starts.
    EXPECT_TRUE(phone.withSession([] { return amd::ServiceError(); }).ok());
}

TEST_F(SessionTest, ASessionOpenedInsideASessionFailsInsteadOfWaitingForItself)
{
    const int id = plugPhone();
    ASSERT_GE(id, 0);
    const BaseDevice phone = *DeviceManager::instance().findDevice(id);

    amd::ServiceError inner;
    bool innerRan = false;
    // The inner call runs on the thread that already holds this phone's session.
    const amd::ServiceError outer = phone.withSession([&] {
        inner = phone.withSession([&] {
            innerRan = true;
            return amd::ServiceError();
        });
        return amd::ServiceError();
    });
    EXPECT_TRUE(outer.ok());
    // The inner call returns InvalidArgument at once and never runs its callback, where waiting
    // for the phone's mutex would wait forever.
    EXPECT_EQ(inner.kind(), Kind::InvalidArgument);
    EXPECT_FALSE(innerRan);
    EXPECT_EQ(m_fake->activeConnections, 0);
    // The thread may open one again once the outer session is over.
    EXPECT_TRUE(phone.withSession([] { return amd::ServiceError(); }).ok());
}

TEST_F(SessionTest, AFailedConnectReturnsItsCodeAndFreesTheMutex)
{
    const int id = plugPhone();
    ASSERT_GE(id, 0);
    // From here on, connecting to the fake phone fails with this code.
    m_fake->configure(kPhone, [](FakeBackend::Device &d) { d.connectResult = -0x200; });
    const int disconnectsBefore = m_fake->disconnectCalls;

    amd::AfcService afc;
    // open hands back the connect's code unchanged.
    EXPECT_EQ(afc.open(id).code(), -0x200);
    // A connect that never succeeded is not followed by a disconnect.
    EXPECT_EQ(m_fake->disconnectCalls, disconnectsBefore);
    EXPECT_EQ(amd::openSessionCount(), 0);

    // A failed pairing still disconnects and frees the mutex.
    m_fake->configure(kPhone, [](FakeBackend::Device &d) {
        d.connectResult = 0;
        // Connecting works again, but the phone is neither paired nor pairable.
        d.paired = false;
        d.pairable = false;
    });
    amd::BaseInfo info;
    // open still succeeds; the failure shows only when a value is read.
    ASSERT_TRUE(info.open(id).ok());
    // The name cannot be read without pairing, and the session still disconnected once.
    EXPECT_FALSE(info.deviceName());
    EXPECT_EQ(m_fake->disconnectCalls, disconnectsBefore + 1);
    EXPECT_EQ(amd::openSessionCount(), 0);
}

TEST_F(SessionTest, PairingThatSucceedsOnRequestCountsAsValid)
{
    const int id = plugPhone();
    ASSERT_GE(id, 0);
    // Unpaired but still pairable, so pairing on request succeeds and the name can be read.
    m_fake->configure(kPhone, [](FakeBackend::Device &d) { d.paired = false; });
    amd::BaseInfo info;
    ASSERT_TRUE(info.open(id).ok());
    EXPECT_EQ(info.deviceName(), QStringLiteral("Test Phone"));
}

TEST_F(SessionTest, UnknownIdOrNoHandle)
{
    amd::BaseInfo info;
    // An id that no phone has gets PhoneGone, and the object stays unopened: id -1, no name and an
    // empty disk usage.
    EXPECT_EQ(info.open(123456).kind(), Kind::PhoneGone);
    EXPECT_EQ(info.deviceId(), -1);
    EXPECT_FALSE(info.deviceName());
    EXPECT_EQ(info.diskUsage(), amd::DiskUsage{});

    // A default BaseDevice names no phone, so withSession fails with PhoneGone and never calls the
    // callback.
    const BaseDevice none;
    bool ran = false;
    EXPECT_EQ(none.withSession([&] {
                      ran = true;
                      return amd::ServiceError();
                  }).kind(),
              Kind::PhoneGone);
    EXPECT_FALSE(ran);
    EXPECT_EQ(amd::openSessionCount(), 0);
}
