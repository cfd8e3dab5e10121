#include "platform/Memory.h"

#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(MemoryTest, LargeBlocksAreAlignedZeroFilledAndWritableToTheirEnd)
{
    for (const std::size_t size :
         {kLargePageSize, 2 * kLargePageSize, 3 * kLargePageSize + 4096, std::size_t{4096}}) {
        SCOPED_TRACE(size);
        auto* block = static_cast<std::uint8_t*>(AllocateLargeBlock(size));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % kLargePageSize, 0u);
        std::size_t nonZero = 0;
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

} // namespace
} // namespace platform
