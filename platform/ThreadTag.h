#pragma once

#include <cstdint>

namespace platform {

// A number that names the calling thread among the threads alive, never 0: the address of its
// thread control block, read without the library call of std::this_thread::get_id.
inline std::uintptr_t CurrentThreadTag()
{
    return reinterpret_cast<std::uintptr_t>(__builtin_thread_pointer());
}

} // namespace platform
