#pragma once

#include <exception>
#include <functional>
#include <string>

namespace testsupport {

// The message of what action raises, "(no error)" when it raises nothing.
inline std::string messageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(no error)";
}

} // namespace testsupport
