/*
 * Switches the process's time zone through the TZ variable, which all threads share, and puts the
 * earlier state back on destruction. Nested scopes must end in reverse order.
 */
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace testsupport {

// Pins TZ for its lifetime and restores the environment's zone.
class TimeZoneScope
{
public:
    explicit TimeZoneScope(const char* zone)
    {
        if (const char* old = std::getenv("TZ")) {
            m_old = old;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZoneScope()
    {
        if (m_old) {
            ::setenv("TZ", m_old->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    TimeZoneScope(const TimeZoneScope&) = delete;
    TimeZoneScope& operator=(const TimeZoneScope&) = delete;

private:
    // Empty when TZ was not set at all, in which case the destructor removes the variable again.
    std::optional<std::string> m_old;
};

} // namespace testsupport
