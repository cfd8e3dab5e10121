/*
 * Builds the size text of the properties dialog by stripping the grouping from the shown size,
 * reading it as a number and choosing a unit by its byte count.
 */
#include "app/core/PropertiesUnit_Size.h"

#include <cstdint>

#include "platform/Convert.h"

namespace app {
namespace {

constexpr const char* kFolderText = "[Mappa]";
constexpr std::size_t kMaxNumberText = 255;

void RemoveAll(std::string& text, std::string_view what)
{
    // An empty text is found at every position and erasing it removes nothing, so without this
    // return the loop would never end.
    if (what.empty()) {
        return;
    }
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) {
        text.erase(at, what.size());
    }
}

} // namespace

std::string PropertiesSizeText(std::string_view sizeText, const platform::TFormatSettings& settings)
{
    std::string number(sizeText);
    RemoveAll(number, " ");
    RemoveAll(number, "\u00A0");
    RemoveAll(number, settings.ThousandSeparator);
    number.resize(std::min(number.size(), kMaxNumberText));
    if (number == kFolderText) {
        return std::string(sizeText);
    }
    std::string text = std::string(sizeText) + " byte";
    std::int64_t value = 0;
    if (!platform::TryStrToInt64(number, value) || value <= 9999) {
        return text;
    }
    const double kilobytes = static_cast<double>(value) / 1024;
    // The limit is in bytes, and a MByte here is 1024 * 1000 of them: 2500000 / 1024 is 2441.4,
    // divided by 1000 it is 2.44, shown with one decimal.
    if (value > 999999) {
        text = platform::FormatFloat("#.#", kilobytes / 1000, settings) + " MByte";
    } else {
        text = platform::FormatFloat("#.#", kilobytes, settings) + " KByte";
    }
    return text + "  (" + std::string(sizeText) + " byte)";
}

} // namespace app
