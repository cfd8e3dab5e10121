#pragma once

#include <atomic>

namespace platform {

// A fence split between two sides: a thread that runs LightFence between a store and a load
// needs no locked instruction, because a thread that runs HeavyFence makes every running thread
// of the process pass a full barrier. Between the two sides a store before the fence and a load
// after it are ordered as by a full barrier on both. For a lock that one thread takes almost
// always and others seldom.
//
// False where the system has no such barrier; then neither may be relied on.
bool ProcessFenceAvailable();

inline void LightFence()
{
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

// Requires: ProcessFenceAvailable().
void HeavyFence();

} // namespace platform
