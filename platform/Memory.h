#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace platform {

// Size and alignment of the pages a large block is backed by where the system has them.
inline constexpr std::size_t kLargePageSize = 2 * 1024 * 1024;

// size bytes of zero-filled memory, aligned to kLargePageSize and backed by large pages where
// the system allows, so that filling it takes one page fault per kLargePageSize bytes instead
// of one per small page. Raises std::bad_alloc when the system has no room.
void* AllocateLargeBlock(std::size_t size);
// Requires: block came from AllocateLargeBlock(size) and is not yet freed.
void FreeLargeBlock(void* block, std::size_t size);
// Below this a block comes from the heap.
inline constexpr std::size_t kMappedBlockSize = 64 * 1024;

// size bytes: a large block from kLargePageSize bytes on, a mapping of its own from
// kMappedBlockSize on, else from the heap, so that a block of kMappedBlockSize or more goes back
// to the system when freed. Raises std::bad_alloc when the system has no room.
void* AllocateBlock(std::size_t size);
// Requires: block came from AllocateBlock(size) and is not yet freed.
void FreeBlock(void* block, std::size_t size) noexcept;

// Takes arrays through AllocateBlock, so that the arrays a container grows out of go back to the
// system instead of staying resident in the heap. The elements a resize adds are
// default-initialised, so that growing an array of numbers or pointers writes nothing: the
// container's owner writes each before reading it.
template <typename T>
class LargeArrayAllocator
{
public:
    using value_type = T;

    LargeArrayAllocator() = default;
    template <typename U>
    LargeArrayAllocator(const LargeArrayAllocator<U>&) noexcept
    {}

    T* allocate(std::size_t n) { return static_cast<T*>(AllocateBlock(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { FreeBlock(p, n * sizeof(T)); }
    template <typename U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

    friend bool operator==(const LargeArrayAllocator&, const LargeArrayAllocator&) { return true; }
};

} // namespace platform
