#include "platform/ProcessFence.h"

#include <cstdlib>

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

long membarrier(int command)
{
    return ::syscall(SYS_membarrier, command, 0, 0);
}

} // namespace

bool ProcessFenceAvailable()
{
    // Registered once for the process: the expedited barrier interrupts only the cores that run
    // its threads, instead of waiting for every core to pass a scheduling point.
    static const bool available = [] {
        const long commands = membarrier(MEMBARRIER_CMD_QUERY);
        return commands > 0 && (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) != 0 &&
               membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0;
    }();
    return available;
}

void HeavyFence()
{
    // Fails only unregistered or with a command the kernel lacks, which the check above rules out.
    if (membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) != 0) {
        std::abort();
    }
}

} // namespace platform
