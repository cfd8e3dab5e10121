#pragma once

#include <string>
#include <string_view>

#include "platform/FormatSettings.h"

namespace app {

// The size text of the properties dialog from the contents list's size text sizeText (grouped
// digits, "[Mappa]" for a folder, empty for 0 bytes): "[Mappa]" as it is; a whole number above
// 9999 as "9,8 KByte  (10 000 byte)", above 999999 as "2,4 MByte  (2 500 000 byte)" (one
// decimal at most, rounded half away from zero); anything else followed by " byte". Blanks,
// no-break blanks and the settings' thousands separator are left out when reading the number.
std::string
PropertiesSizeText(std::string_view sizeText,
                   const platform::TFormatSettings& settings = platform::FormatSettings());

} // namespace app
