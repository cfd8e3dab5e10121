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
    std::vector<bool> steady(kThreads, false);
    std::barrier allAlive(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            tags[static_cast<std::size_t>(i)] = platform::CurrentThreadTag();
            allAlive.arrive_and_wait();
            steady[static_cast<std::size_t>(i)] =
                platform::CurrentThreadTag() == tags[static_cast<std::size_t>(i)];
        });
    }
    tags[kThreads] = platform::CurrentThreadTag();
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(std::count(steady.begin(), steady.end(), true), kThreads);
    EXPECT_EQ(std::count(tags.begin(), tags.end(), std::uintptr_t{0}), 0);
    std::sort(tags.begin(), tags.end());
    EXPECT_EQ(std::adjacent_find(tags.begin(), tags.end()), tags.end());
}

} // namespace
