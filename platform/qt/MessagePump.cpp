#include "platform/qt/MessagePump.h"

#include <QCoreApplication>

namespace platform {

MessagePump::MessagePump(Clock clock) : m_clock(std::move(clock)) {}

bool MessagePump::processMessages()
{
    const auto now = m_clock();
    if (!m_processed || now - m_last >= kInterval) {
        m_processed = true;
        m_last = now;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return m_cancel;
}

} // namespace platform
