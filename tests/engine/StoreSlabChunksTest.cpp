#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "engine/dmqMemTable_Internal.h"

namespace {

// A slab grown far past its largest chunks: every block keeps its contents, its handle names
// it, and blocks freed are served again.
TEST(StoreSlabChunks, BlocksOfManyLargeChunksKeepTheirHandlesAndContents)
{
    dmq::TdmqStoreSlab slab(8);
    std::vector<std::uint8_t*> blocks;
    // About 24 MB in blocks of 200 bytes, so that several chunks of the largest size are cut.
    for (int i = 0; i < 120000; ++i) {
        auto* block = static_cast<std::uint8_t*>(slab.Allocate(200));
        ASSERT_NE(block, nullptr);
        std::memset(block, static_cast<int>(i & 0xFF), 200);
        blocks.push_back(block);
    }
    for (std::size_t i = 0; i < blocks.size(); i += 997) {
        const std::uint32_t handle = slab.HandleOf(blocks[i]);
        ASSERT_NE(handle, 0u);
        EXPECT_EQ(slab.Block(handle), blocks[i]);
        EXPECT_EQ(blocks[i][0], static_cast<std::uint8_t>(i & 0xFF));
        EXPECT_EQ(blocks[i][199], static_cast<std::uint8_t>(i & 0xFF));
    }
    std::uint8_t* last = blocks.back();
    slab.Free(last, 200);
    EXPECT_EQ(slab.Allocate(200), last);
    EXPECT_EQ(slab.LiveBlocks(), blocks.size());
    slab.Release();
    EXPECT_EQ(slab.LiveBlocks(), 0u);
}

// A slab told to expect many bytes cuts its first chunk that large instead of growing to it;
// released, it starts small again.
TEST(StoreSlabChunks, ExpectedBytesSizeTheNextChunks)
{
    constexpr std::size_t kBig = 3 * 1024 * 1024;
    dmq::TdmqStoreSlab slab(8);
    auto* small = static_cast<std::uint8_t*>(slab.Allocate(100));
    EXPECT_FALSE(slab.Holds(small + kBig / 2));
    slab.Release();
    slab.ExpectBytes(kBig);
    auto* first = static_cast<std::uint8_t*>(slab.Allocate(100));
    EXPECT_TRUE(slab.Holds(first + kBig - 1));
    slab.Release();
    small = static_cast<std::uint8_t*>(slab.Allocate(100));
    EXPECT_FALSE(slab.Holds(small + kBig / 2));
    slab.Release();
}

// Freed blocks come back last freed first, each size on its own; after a takeover the other
// slab's free blocks come first, in their own order, then this slab's.
TEST(StoreSlabChunks, FreedBlocksComeBackLastFreedFirstAlsoAfterATakeover)
{
    constexpr std::size_t kSizes[] = {5, 24, 200};
    constexpr int kBlocks = 3000;
    for (const std::size_t alignment : {std::size_t{4}, std::size_t{8}}) {
        SCOPED_TRACE(alignment);
        dmq::TdmqStoreSlab slab(alignment);
        dmq::TdmqStoreSlab other(alignment);
        // Frees every block but each skip-th, in a scattered order.
        auto freeSome = [&](dmq::TdmqStoreSlab& from, int skip, std::vector<void*>(&freed)[3]) {
            std::vector<void*> blocks;
            for (int i = 0; i < kBlocks; ++i) {
                void* block = from.Allocate(kSizes[i % 3]);
                ASSERT_NE(block, nullptr);
                std::memset(block, 0xEE, kSizes[i % 3]);
                blocks.push_back(block);
            }
            for (int n = 0; n < kBlocks; ++n) {
                const int i = n * 7 % kBlocks;
                if (i % skip != 0) {
                    from.Free(blocks[static_cast<std::size_t>(i)], kSizes[i % 3]);
                    freed[i % 3].push_back(blocks[static_cast<std::size_t>(i)]);
                }
            }
        };
        std::vector<void*> freed[3];
        std::vector<void*> otherFreed[3];
        freeSome(slab, 5, freed);
        freeSome(other, 11, otherFreed);
        slab.ReserveTakeOver(other);
        slab.TakeOver(other);
        for (std::size_t which = 0; which < 3; ++which) {
            std::vector<void*> expected(otherFreed[which].rbegin(), otherFreed[which].rend());
            expected.insert(expected.end(), freed[which].rbegin(), freed[which].rend());
            std::vector<void*> served;
            for (std::size_t n = 0; n < expected.size(); ++n) {
                served.push_back(slab.Allocate(kSizes[which]));
            }
            EXPECT_EQ(served, expected);
            void* fresh = slab.Allocate(kSizes[which]);
            EXPECT_EQ(std::count(served.begin(), served.end(), fresh), 0);
        }
    }
}

} // namespace
