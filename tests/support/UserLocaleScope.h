#pragma once

#include <string>

#include <gtest/gtest.h>

#include "platform/Collation.h"

namespace testsupport {

// Pins the user's default collation locale for its lifetime; afterwards the environment's
// rule holds again.
class UserLocaleScope
{
public:
    explicit UserLocaleScope(const std::string& icuLocaleName)
    {
        platform::setUserDefaultLocale(icuLocaleName);
    }
    ~UserLocaleScope() { platform::setUserDefaultLocale(""); }
    UserLocaleScope(const UserLocaleScope&) = delete;
    UserLocaleScope& operator=(const UserLocaleScope&) = delete;
};

// A test fixture whose tests compare texts under the Hungarian collation.
class HungarianCollationTest : public ::testing::Test
{
private:
    UserLocaleScope m_locale{"hu_HU"};
};

} // namespace testsupport
