#pragma once

#include <string_view>

namespace app {

// The platform's Trim: text without its leading and trailing characters of codes 0 to 32
// (blanks and control characters); other characters, the no-break blank among them, stay.
inline std::string_view TrimText(std::string_view text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ') {
        ++first;
    }
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') {
        --last;
    }
    return text.substr(first, last - first);
}

} // namespace app
