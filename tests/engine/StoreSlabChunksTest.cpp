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

} // namespace
