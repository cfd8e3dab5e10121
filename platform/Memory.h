#pragma once

#include <cstddef>

namespace platform {

// Size and alignment of the pages a large block is backed by where the system has them.
inline constexpr std::size_t kLargePageSize = 2 * 1024 * 1024;

// size bytes of zero-filled memory, aligned to kLargePageSize and backed by large pages where
// the system allows, so that filling it takes one page fault per kLargePageSize bytes instead
// of one per small page. Raises std::bad_alloc when the system has no room.
void* AllocateLargeBlock(std::size_t size);
// Requires: block came from AllocateLargeBlock(size) and is not yet freed.
void FreeLargeBlock(void* block, std::size_t size);

} // namespace platform
