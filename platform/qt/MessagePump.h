#pragma once

#include <chrono>
#include <functional>

#include <QEventLoop>

namespace platform {

// "Let pending messages be processed" for long work on the user-interface thread: Qt's pending
// events are processed at most once per interval, so that the windows repaint and a click on a
// cancel button is seen; in between, a call costs one clock reading. A handler run meanwhile
// may set the cancel flag, which the work reads after each call.
class MessagePump
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::milliseconds kInterval{20};

    explicit MessagePump(Clock clock = &coarseNow);

    // The default clock: the steady clock as of the system's last timer tick. Its few
    // milliseconds of resolution suit the interval, and it costs a fraction of a precise reading,
    // which long work pays once per step.
    static std::chrono::steady_clock::time_point coarseNow();

    // Processes the pending events when this is the first call or kInterval has passed since
    // the last processing began; returns cancelRequested(). Requires: a QCoreApplication.
    bool processMessages();
    // The same with user input (keys, mouse) left queued until a later processMessages: for
    // work during which the windows may only repaint.
    bool processNonInputMessages();
    // Whether the next processMessages or processNonInputMessages would process the pending
    // events now; one clock reading.
    bool messagesDue() const { return dueAt(m_clock()); }
    // Whether the last processMessages or processNonInputMessages processed the pending events
    // (false when it was too early and nothing ran).
    bool processedLastCall() const { return m_processedLastCall; }

    void requestCancel() { m_cancel = true; }
    bool cancelRequested() const { return m_cancel; }
    void resetCancel() { m_cancel = false; }

private:
    bool dueAt(std::chrono::steady_clock::time_point now) const
    {
        return !m_processed || now - m_last >= kInterval;
    }
    bool process(QEventLoop::ProcessEventsFlags flags);

    Clock m_clock;
    std::chrono::steady_clock::time_point m_last{};
    bool m_processed = false;
    bool m_processedLastCall = false;
    bool m_cancel = false;
};

} // namespace platform
