#pragma once

#include <cstring>
#include <string>

namespace testsupport {

// The system's text for an error number in the language of the C library's locale, as the
// program shows it ("Permission denied" under C, "Engedély megtagadva" under hu_HU.UTF-8).
inline std::string systemErrorText(int error)
{
    return std::strerror(error);
}

} // namespace testsupport
