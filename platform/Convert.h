#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/FormatSettings.h"

namespace platform {

// None of these conversions reads the C library's locale, which the program takes from the
// environment: the settings alone choose the separators.

// Texts to numbers as the platform converts them: optional leading blanks, an optional sign,
// decimal digits or "$"/"0x" followed by hexadecimal digits; nothing may follow. Decimal values
// must fit the type; hexadecimal ones may fill all its bits and give that bit pattern
// ("$FFFFFFFF" is -1 for StrToInt). Raise EConvertError "'%s' is not a valid integer value"
// (also on overflow); the Try forms leave value unchanged on failure.
std::int32_t StrToInt(std::string_view text);
std::int64_t StrToInt64(std::string_view text);
bool TryStrToInt(std::string_view text, std::int32_t& value);
bool TryStrToInt64(std::string_view text, std::int64_t& value);
std::int32_t StrToIntDef(std::string_view text, std::int32_t fallback);

// An optional sign, digits with the settings' decimal separator (no other), an optional exponent;
// surrounding blanks allowed. Raises EConvertError "'%s' is not a valid floating point value",
// also on overflow (an underflow gives the nearest value).
double StrToFloat(std::string_view text, const TFormatSettings& settings = FormatSettings());
bool TryStrToFloat(std::string_view text, double& value,
                   const TFormatSettings& settings = FormatSettings());

std::string IntToStr(std::int64_t value);
// The value rounded to 15 significant digits, trailing zeros dropped, as the platform's
// FloatToStr: fixed notation while at most 15 digits precede the separator and the magnitude is
// at least 0.00001 ("1,5", "0,0001"), else one digit, the fraction and "E" with the exponent
// ("1E20", "1,5E-6"); "NAN", "INF", "-INF" for the special values.
std::string FloatToStr(double value, const TFormatSettings& settings = FormatSettings());
// Digits grouped in threes with the settings' thousands separator ("1 000 000").
std::string formatThousands(std::int64_t value, const TFormatSettings& settings = FormatSettings());
// value as the platform's FormatFloat writes it with a pattern of one section: "0" and "#"
// digit places, at most one "." (the settings' decimal separator) and "," anywhere before it
// (digits grouped in threes with the settings' thousands separator). The integer part has at
// least as many digits as its "0" places; the fraction has its "0" places and up to its "#"
// places without trailing zeros. Rounding is half away from zero on the decimal digits
// ("#.#": 10.25 gives "10,3", 0 gives "", 0.3 gives ",3"). Other characters are not allowed.
std::string FormatFloat(std::string_view pattern, double value,
                        const TFormatSettings& settings = FormatSettings());
// The platform's Trim: text without its leading and trailing characters of codes 0 to 32
// (blanks and control characters); other characters, the no-break blank among them, stay.
std::string_view Trim(std::string_view text);

} // namespace platform
