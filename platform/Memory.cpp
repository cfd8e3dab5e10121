#include "platform/Memory.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#include <sys/mman.h>

namespace platform {

namespace {

// A block takes whole large pages, so that its end lies on a page boundary for munmap.
std::size_t wholeLargePages(std::size_t size)
{
    return (size + kLargePageSize - 1) & ~(kLargePageSize - 1);
}

} // namespace

void* AllocateLargeBlock(std::size_t requested)
{
    const std::size_t size = wholeLargePages(requested);
    // Mapped with an alignment's worth to spare, and the ends beside the aligned block unmapped.
    const std::size_t mapped = size + kLargePageSize;
    void* base =
        ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) {
        throw std::bad_alloc();
    }
    const auto start = reinterpret_cast<std::uintptr_t>(base);
    const std::uintptr_t aligned = (start + kLargePageSize - 1) & ~(kLargePageSize - 1);
    if (aligned > start) {
        ::munmap(base, aligned - start);
    }
    const std::uintptr_t end = start + mapped;
    if (end > aligned + size) {
        ::munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
    }
    auto* block = reinterpret_cast<void*>(aligned);
    // Only advice: without large pages the block works the same.
    ::madvise(block, size, MADV_HUGEPAGE);
    return block;
}

void FreeLargeBlock(void* block, std::size_t size)
{
    ::munmap(block, wholeLargePages(size));
}

void* AllocateBlock(std::size_t size)
{
    if (size >= kLargePageSize) {
        return AllocateLargeBlock(size);
    }
    if (size >= kMappedBlockSize) {
        void* block =
            ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED) {
            throw std::bad_alloc();
        }
        return block;
    }
    void* block = std::malloc(size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

void FreeBlock(void* block, std::size_t size) noexcept
{
    if (size >= kLargePageSize) {
        FreeLargeBlock(block, size);
    } else if (size >= kMappedBlockSize) {
        ::munmap(block, size);
    } else {
        std::free(block);
    }
}

} // namespace platform
