/*
 * Throttles Qt event processing by an injected clock: both public calls differ only in their event
 * flags and share one time stamp and one cancel flag.
 */
#include "platform/qt/MessagePump.h"

#include <QCoreApplication>

#include <time.h>

namespace platform {

MessagePump::MessagePump(Clock clock) : m_clock(std::move(clock)) {}

std::chrono::steady_clock::time_point MessagePump::coarseNow()
{
    // The steady clock is CLOCK_MONOTONIC, of which this is the tick-time reading.
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec)));
}

bool MessagePump::processMessages()
{
    return process(QEventLoop::AllEvents);
}

bool MessagePump::processNonInputMessages()
{
    return process(QEventLoop::ExcludeUserInputEvents);
}

bool MessagePump::process(QEventLoop::ProcessEventsFlags flags)
{
    const auto now = m_clock();
    m_processedLastCall = dueAt(now);
    if (m_processedLastCall) {
        m_processed = true;
        // Set before the events run, so a handler that calls back in within 20 ms does not start
        // another round.
        m_last = now;
        QCoreApplication::processEvents(flags);
    }
    return m_cancel;
}

} // namespace platform
