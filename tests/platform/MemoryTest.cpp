/*
 * Checks the large-block allocator, the vector allocator built on it and the general block
 * allocator, each through what a caller or the kernel can see. Blocks are written up to their last
 * byte before they are freed with the size they were requested with. The last test asks the kernel
 * whether the freed address is still mapped.
 */
#include "platform/Memory.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

namespace platform {
namespace {

TEST(MemoryTest, LargeBlocksAreAlignedZeroFilledAndWritableToTheirEnd)
{
    // The sizes cover whole multiples of a large page, a block smaller than one, and remainders of
    // 4096 and 8 bytes, so rounding up the size shows as well.
    for (const std::size_t size : {kLargePageSize, 2 * kLargePageSize, 3 * kLargePageSize + 4096,
                                   std::size_t{4096}, kLargePageSize + 8}) {
        SCOPED_TRACE(size);
        auto* block = static_cast<std::uint8_t*>(AllocateLargeBlock(size));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % kLargePageSize, 0u);
        std::size_t nonZero = 0;
        // One byte in 512 is sampled to keep the scan short; the last byte is checked separately
        // because the stride skips it.
        for (std::size_t i = 0; i < size; i += 512) {
            nonZero += block[i] != 0 ? 1 : 0;
        }
        EXPECT_EQ(nonZero, 0u);
        EXPECT_EQ(block[size - 1], 0);
        std::memset(block, 0xA5, size);
        EXPECT_EQ(block[size - 1], 0xA5);
        FreeLargeBlock(block, size);
    }
}

TEST(MemoryTest, AnArrayKeepsItsValuesAsItGrowsIntoLargeBlocksAndShrinksBack)
{
    std::vector<std::uint64_t, LargeArrayAllocator<std::uint64_t>> values;
    // One element more than fills three large pages, so the final growth has to pass that limit.
    const std::size_t count = 3 * kLargePageSize / sizeof(std::uint64_t) + 1;
    for (std::size_t i = 0; i < count; ++i) {
        values.push_back(i * 7);
    }
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < count; ++i) {
        wrong += values[i] != i * 7 ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0u);
    values.resize(10);
    values.shrink_to_fit();
    EXPECT_EQ(values[9], 63u);
}

TEST(MemoryTest, AFreedBlockFromTheMappedSizeOnGoesBackToTheSystem)
{
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident(kLargePageSize / page + 1);
    for (const std::size_t size : {kMappedBlockSize, kMappedBlockSize + 24, kLargePageSize / 2,
                                   kLargePageSize}) {
        SCOPED_TRACE(size);
        auto* block = static_cast<std::uint8_t*>(AllocateBlock(size));
        std::memset(block, 0x5A, size);
        EXPECT_EQ(block[size - 1], 0x5A);
        // mincore accepts only a page-aligned address, and a block may start inside its page.
        const auto pageStart = reinterpret_cast<std::uintptr_t>(block) & ~(page - 1);
        ASSERT_EQ(::mincore(reinterpret_cast<void*>(pageStart), page, resident.data()), 0);
        FreeBlock(block, size);
        // ENOMEM from mincore means the range is not mapped; clearing errno keeps an older value
        // from passing for it.
        errno = 0;
        EXPECT_EQ(::mincore(reinterpret_cast<void*>(pageStart), page, resident.data()), -1);
        EXPECT_EQ(errno, ENOMEM);
    }
}

} // namespace
} // namespace platform
