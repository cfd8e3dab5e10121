#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/FormatSettings.h"

namespace platform {

// Texts to numbers as the platform converts them: optional leading blanks, an optional sign,
// decimal digits or "$"/"0x" followed by hexadecimal digits; nothing may follow.
// Raise EConvertError "'%s' is not a valid integer value" (also on overflow).
std::int32_t StrToInt(std::string_view text);
std::int64_t StrToInt64(std::string_view text);
bool TryStrToInt(std::string_view text, std::int32_t& value);
bool TryStrToInt64(std::string_view text, std::int64_t& value);
std::int32_t StrToIntDef(std::string_view text, std::int32_t fallback);

// The settings' decimal separator; an optional exponent; surrounding blanks allowed.
// Raises EConvertError "'%s' is not a valid floating point value".
double StrToFloat(std::string_view text, const TFormatSettings& settings = FormatSettings());
bool TryStrToFloat(std::string_view text, double& value,
                   const TFormatSettings& settings = FormatSettings());

std::string IntToStr(std::int64_t value);
// The shortest text that reads back as the same value (up to 15 significant digits, as the
// platform's FloatToStr), with the settings' decimal separator.
std::string FloatToStr(double value, const TFormatSettings& settings = FormatSettings());
// Digits grouped in threes with the settings' thousands separator ("1 000 000").
std::string formatThousands(std::int64_t value,
                            const TFormatSettings& settings = FormatSettings());

} // namespace platform
