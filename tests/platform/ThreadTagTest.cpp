#include "platform/ThreadTag.h"

#include <algorithm>
#include <barrier>
#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Threads alive at the same time, the caller among them, have tags of their own that do not
// change while they run.
TEST(ThreadTag, NamesEachLiveThreadApart)
{
    constexpr int kThreads = 8;
    std::vector<std::uintptr_t> tags(kThreads + 1);
    // One element a thread: the bits of a vector<bool> share words, which would race.
    std::vector<int> steady(kThreads, 0);
    std::barrier allAlive(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            tags[static_cast<std::size_t>(i)] = platform::CurrentThreadTag();
            allAlive.arrive_and_wait();
            steady[static_cast<std::size_t>(i)] =
                platform::CurrentThreadTag() == tags[static_cast<std::size_t>(i)] ? 1 : 0;
        });
    }
    tags[kThreads] = platform::CurrentThreadTag();
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(std::count(steady.begin(), steady.end(), 1), kThreads);
    EXPECT_EQ(std::count(tags.begin(), tags.end(), std::uintptr_t{0}), 0);
    std::sort(tags.begin(), tags.end());
    EXPECT_EQ(std::adjacent_find(tags.begin(), tags.end()), tags.end());
}

} // namespace
