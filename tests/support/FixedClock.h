#pragma once

#include "platform/DateTime.h"

namespace testsupport {

// Pins platform::Now() to a value for its lifetime; the system clock comes back on destruction.
class FixedClock
{
public:
    explicit FixedClock(platform::TDateTime now) : m_now(now)
    {
        platform::setClock([this] { return m_now; });
    }
    ~FixedClock() { platform::setClock({}); }
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;

    void set(platform::TDateTime now) { m_now = now; }

private:
    platform::TDateTime m_now;
};

} // namespace testsupport
