#pragma once

#include <clocale>
#include <string>

#include <gtest/gtest.h>

namespace testsupport {

// The C library locale that shows a decimal comma and a grouping dot; scripts/deps.sh generates
// it.
inline constexpr const char* kCommaLocale = "hu_HU.UTF-8";

// Sets the C library's locale (every category) for its lifetime and restores the one before. A
// locale that is not installed fails the test.
class ProcessLocaleScope
{
public:
    explicit ProcessLocaleScope(const char* name) : m_old(std::setlocale(LC_ALL, nullptr))
    {
        if (std::setlocale(LC_ALL, name) == nullptr) {
            ADD_FAILURE() << "The locale " << name << " is not installed (scripts/deps.sh)";
        }
    }
    ~ProcessLocaleScope() { std::setlocale(LC_ALL, m_old.c_str()); }
    ProcessLocaleScope(const ProcessLocaleScope&) = delete;
    ProcessLocaleScope& operator=(const ProcessLocaleScope&) = delete;

private:
    std::string m_old;
};

} // namespace testsupport
