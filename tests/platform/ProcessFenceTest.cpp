#include "platform/ProcessFence.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The store-buffering test: each side stores to its own flag, fences and reads the other's. A
// full barrier on both sides means that in no round both read the other's flag unset; a store
// still in the light side's store buffer lets them both, which these rounds mostly meet when the
// heavy side's fence does not reach the light side.
TEST(ProcessFence, OrdersTheLightSidesStoreBeforeItsLoad)
{
    if (!platform::ProcessFenceAvailable()) {
        GTEST_SKIP() << "the system has no process-wide barrier";
    }
    constexpr int kRounds = 50000;
    std::atomic<int> light{0};
    std::atomic<int> heavy{0};
    // Each round starts when both sides have arrived at it.
    std::atomic<int> arrived{0};
    int bothUnset = 0;
    std::vector<int> lightSaw(kRounds);
    std::vector<int> heavySaw(kRounds);
    const auto await = [&](int round) {
        arrived.fetch_add(1);
        while (arrived.load() < 2 * (round + 1)) {
            std::this_thread::yield();
        }
    };
    std::thread heavySide([&] {
        for (int round = 0; round < kRounds; ++round) {
            await(round);
            heavy.store(round + 1, std::memory_order_relaxed);
            platform::HeavyFence();
            heavySaw[static_cast<std::size_t>(round)] = light.load(std::memory_order_relaxed);
        }
    });
    for (int round = 0; round < kRounds; ++round) {
        await(round);
        light.store(round + 1, std::memory_order_relaxed);
        platform::LightFence();
        lightSaw[static_cast<std::size_t>(round)] = heavy.load(std::memory_order_relaxed);
    }
    heavySide.join();
    for (int round = 0; round < kRounds; ++round) {
        const auto i = static_cast<std::size_t>(round);
        if (lightSaw[i] <= round && heavySaw[i] <= round) {
            ++bothUnset;
        }
    }
    EXPECT_EQ(bothUnset, 0);
}

} // namespace
