#include "platform/releasequeue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Tells where and when it was freed; its destructor waits for the gate, so
// that a caller freeing it in place would be held there.
struct Watched
{
    std::shared_future<void> gate;
    std::promise<std::thread::id> *freedOn;
    Watched(std::shared_future<void> g, std::promise<std::thread::id> *f)
        : gate(std::move(g))
        , freedOn(f)
    {
    }
    Watched(Watched &&other) noexcept
        : gate(std::move(other.gate))
        , freedOn(std::exchange(other.freedOn, nullptr))
    {
    }
    ~Watched()
    {
        if (!freedOn)
            return;
        // Bounded: a fault shows as the wrong thread, not as a hung test.
        gate.wait_for(std::chrono::seconds(30));
        freedOn->set_value(std::this_thread::get_id());
    }
};

} // namespace

TEST(ReleaseQueue, FreesOnItsOwnThreadAfterReleaseReturnsAndDrainsWhenDestroyed)
{
    std::promise<void> open;
    const std::shared_future<void> gate = open.get_future().share();
    std::promise<std::thread::id> first, second;
    auto firstFreed = first.get_future();
    auto secondFreed = second.get_future();
    std::thread::id queueThread;
    {
        ReleaseQueue queue;
        queueThread = queue.threadId();
        std::vector<Watched> many;
        many.emplace_back(gate, &first);
        queue.release(std::move(many));
        // Returned while the destructor still waits at the gate.
        EXPECT_EQ(firstFreed.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
        open.set_value();
        queue.waitIdle();
        ASSERT_EQ(firstFreed.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        EXPECT_EQ(firstFreed.get(), queueThread);
        EXPECT_NE(queueThread, std::this_thread::get_id());
        queue.release(Watched(gate, &second));
    }
    // Handed over before the queue went: still freed, on its thread.
    ASSERT_EQ(secondFreed.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(secondFreed.get(), queueThread);
}
