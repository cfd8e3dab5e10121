#include "platform/qt/MessagePump.h"

#include <QCoreApplication>

namespace platform {

MessagePump::MessagePump(Clock clock) : m_clock(std::move(clock)) {}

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
        m_last = now;
        QCoreApplication::processEvents(flags);
    }
    return m_cancel;
}

} // namespace platform
