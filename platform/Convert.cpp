/*
 * Converts numbers to text and back by scanning and placing digits itself, so that separators come
 * from the settings argument. Integer texts go through parseInteger, and the public forms differ
 * in how they treat its failure: they throw, return false or give a fallback. Floating point texts
 * are checked and rewritten by toCForm before strtod_l reads them under a fixed C locale. In the
 * other direction, FloatToStr and FormatFloat take a digit string and a decimal exponent from
 * scientificDigits, then round, pad and split that string.
 */
#include "platform/Convert.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>

#include <locale.h>

#include "platform/Ascii.h"
#include "platform/Exceptions.h"

namespace platform {

namespace {

// Decimal texts must fit Int's range; hexadecimal texts may use all of Int's bits and give their
// bit pattern ("$FFFFFFFF" is -1 for 32 bits), as the platform reads them.
template <typename Int>
bool parseInteger(std::string_view text, Int& value)
{
    using UInt = std::make_unsigned_t<Int>;
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    bool hex = false;
    // The sign comes before the prefix, so "-$10" gives -16.
    if (i < text.size() && text[i] == '$') {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // Nothing is left after blanks, sign and prefix: "", "-", "$" and "0x" all fail here.
    if (i == text.size()) {
        return false;
    }
    // A negative decimal may go one further than a positive one: for 32 bits the limit is
    // 2147483648 with a minus and 2147483647 without.
    const UInt limit =
        hex ? std::numeric_limits<UInt>::max()
            : static_cast<UInt>(std::numeric_limits<Int>::max()) + (negative ? 1 : 0);
    const unsigned base = hex ? 16 : 10;
    UInt magnitude = 0;
    for (; i < text.size(); ++i) {
        const int digit =
            hex ? hexDigitValue(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
        // Tested before multiplying, so magnitude cannot wrap. With limit 2147483647 and 214748364
        // read so far, a next digit 7 passes, as (limit - 7) / 10 is 214748364; an 8 gives
        // 214748363 and is refused.
        if (digit < 0 || magnitude > (limit - static_cast<UInt>(digit)) / base) {
            return false;
        }
        magnitude = static_cast<UInt>(magnitude * base + static_cast<UInt>(digit));
    }
    if (negative) {
        // Negating as unsigned also works for the minimum: 2147483648 keeps its bits and becomes
        // -2147483648 in the cast below.
        magnitude = static_cast<UInt>(UInt{0} - magnitude);
    }
    // The one place that writes value, so the Try forms leave it unchanged on failure.
    value = static_cast<Int>(magnitude);
    return true;
}

[[noreturn]] void throwNotInteger(std::string_view text)
{
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

locale_t cLocale()
{
    // Created on the first call and kept until the process ends; nothing frees it.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

// Checks the form [sign] digits [separator digits] [E [sign] digits] (at least one mantissa digit)
// and returns it with a "." separator for strtod.
bool toCForm(std::string_view text, const std::string& separator, std::string& out)
{
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            out += text[i++];
        }
        return i - start;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        out += text[i++];
    }
    std::size_t mantissa = digits();
    // Every text starts with an empty string, so an empty separator has to be excluded; it means
    // that no fraction is accepted. A separator may be several bytes long.
    if (!separator.empty() && text.substr(i).starts_with(separator)) {
        out += '.';
        i += separator.size();
        mantissa += digits();
    }
    // Digits on one side of the separator are enough: "5," and ",5" pass, while "," and "+" fail.
    if (mantissa == 0) {
        return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        out += text[i++];
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            out += text[i++];
        }
        // strtod would read "1E" as 1 and stop before the E; here the text is refused.
        if (digits() == 0) {
            return false;
        }
    }
    // Anything left over makes the text invalid. On failure out keeps the part copied so far.
    return i == text.size();
}

// The digits of a finite, non-negative value in scientific notation with the given number of
// decimals, and its exponent. std::to_chars, unlike printf, never reads the process locale.
std::string scientificDigits(double value, int decimals, int& exponent)
{
    // Large enough for the callers' 14 and 17 decimals: one digit, a point, 17 decimals and an
    // exponent such as "e+308" make 24 characters.
    char buffer[64];
    const std::to_chars_result written = std::to_chars(std::begin(buffer), std::end(buffer), value,
                                                       std::chars_format::scientific, decimals);
    const std::string_view text(buffer, static_cast<std::size_t>(written.ptr - buffer));
    // With 4 decimals, 1234.5 is written as "1.2345e+03" and split into the digits "12345" and the
    // exponent 3.
    const std::size_t mark = text.find('e');
    std::string digits;
    for (const char c : text.substr(0, mark)) {
        if (c != '.') {
            digits += c;
        }
    }
    const std::string_view power = text.substr(mark + 1);
    // from_chars takes no "+" sign.
    const std::size_t sign = power.front() == '+' ? 1 : 0;
    std::from_chars(power.data() + sign, power.data() + power.size(), exponent);
    return digits;
}

} // namespace

std::int32_t StrToInt(std::string_view text)
{
    std::int32_t value = 0;
    if (!parseInteger(text, value)) {
        throwNotInteger(text);
    }
    return value;
}

std::int64_t StrToInt64(std::string_view text)
{
    std::int64_t value = 0;
    if (!parseInteger(text, value)) {
        throwNotInteger(text);
    }
    return value;
}

bool TryStrToInt(std::string_view text, std::int32_t& value)
{
    return parseInteger(text, value);
}

bool TryStrToInt64(std::string_view text, std::int64_t& value)
{
    return parseInteger(text, value);
}

std::int32_t StrToIntDef(std::string_view text, std::int32_t fallback)
{
    std::int32_t value = fallback;
    return parseInteger(text, value) ? value : fallback;
}

bool TryStrToFloat(std::string_view text, double& value, const TFormatSettings& settings)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return false;
    }
    // first points at a non-blank character, so the search from the end finds one too. Trailing
    // blanks are dropped here, whereas parseInteger refuses them.
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    std::string cForm;
    if (!toCForm(text, settings.DecimalSeparator, cForm)) {
        return false;
    }
    // toCForm has checked the whole text, so no end pointer is needed, and words such as "inf" or
    // hexadecimal floats do not get this far.
    const double result = strtod_l(cForm.c_str(), nullptr, cLocale());
    // Overflow fails; an underflow to a denormal or zero is the nearest value and stands.
    if (std::isinf(result)) {
        return false;
    }
    value = result;
    return true;
}

double StrToFloat(std::string_view text, const TFormatSettings& settings)
{
    double value = 0;
    if (!TryStrToFloat(text, value, settings)) {
        throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
    }
    return value;
}

std::string IntToStr(std::int64_t value)
{
    return std::to_string(value);
}

// The platform's general format with 15 digits: fixed notation while the value has at most 15
// digits before the separator and is at least 0.00001, else "d,ddE[-]x"; trailing zeros dropped.
std::string FloatToStr(double value, const TFormatSettings& settings)
{
    if (std::isnan(value)) {
        return "NAN";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-INF" : "INF";
    }
    // Negative zero compares equal as well and loses its sign. Past this point at least one digit
    // is not 0, which the trimming of zeros relies on.
    if (value == 0) {
        return "0";
    }
    const bool negative = value < 0;
    int exponent = 0;
    // The notation is chosen after rounding to 15 digits: 999999999999999.9 becomes 1 with
    // exponent 15 and is written "1E15".
    std::string digits = scientificDigits(std::fabs(value), 14, exponent);
    digits.erase(digits.find_last_not_of('0') + 1);

    std::string result = negative ? "-" : "";
    if (exponent >= 15 || exponent < -5) {
        result += digits.front();
        if (digits.size() > 1) {
            result += settings.DecimalSeparator + digits.substr(1);
        }
        result += 'E';
        result += std::to_string(exponent);
    } else if (exponent < 0) {
        result += '0';
        result += settings.DecimalSeparator;
        // 0.00015 has the digits "15" and exponent -4, so three zeros follow the separator.
        result.append(static_cast<std::size_t>(-exponent - 1), '0');
        result += digits;
    } else {
        // The number of digits before the separator. 1500 has digits "15" and whole 4, so two
        // zeros are added; 12.5 has "125" and whole 2, so it is split after "12".
        const auto whole = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= whole) {
            result += digits + std::string(whole - digits.size(), '0');
        } else {
            result += digits.substr(0, whole) + settings.DecimalSeparator + digits.substr(whole);
        }
    }
    return result;
}

std::string formatThousands(std::int64_t value, const TFormatSettings& settings)
{
    const bool negative = value < 0;
    // Negating as unsigned gives the smallest std::int64_t its magnitude, which the signed type
    // cannot hold.
    std::uint64_t magnitude = negative ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                                       : static_cast<std::uint64_t>(value);
    const std::string digits = std::to_string(magnitude);
    std::string result = negative ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A separator goes where a multiple of three digits is still to come: in "1234567" before
        // index 1 (six left) and index 4 (three left).
        if (i != 0 && (digits.size() - i) % 3 == 0) {
            result += settings.ThousandSeparator;
        }
        result += digits[i];
    }
    return result;
}

std::string FormatFloat(std::string_view pattern, double value, const TFormatSettings& settings)
{
    const std::size_t point = pattern.find('.');
    const std::string_view whole = pattern.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : pattern.substr(point + 1);
    const auto count = [](std::string_view part, char c) {
        return static_cast<int>(std::count(part.begin(), part.end(), c));
    };
    const bool grouped = whole.find(',') != std::string_view::npos;
    const int minWhole = count(whole, '0');
    const int minFraction = count(fraction, '0');
    const int maxFraction = minFraction + count(fraction, '#');
    // Has to come before scientificDigits, which relies on finding an exponent in the text.
    if (!std::isfinite(value)) {
        return FloatToStr(value, settings);
    }

    // Eighteen significant digits, then rounding half up on that decimal text, as the platform
    // rounds (a conversion to one decimal alone would round 10.25 to even).
    int exponent = 0;
    std::string digits = scientificDigits(std::fabs(value), 17, exponent);
    ++exponent; // digits before the decimal point
    // How many leading digits survive. 10.25 with "#.#" has two digits before the point and one
    // after, so "102" is kept; the 5 that follows rounds it to "103".
    const int keep = exponent + maxFraction;
    // The value is then below a tenth of the last place and rounds to nothing. At exactly 0 the
    // first digit still decides: 0.05 with one decimal rounds up to 0.1.
    if (keep < 0) {
        digits.clear();
    } else if (keep < static_cast<int>(digits.size())) {
        const bool up = digits[static_cast<std::size_t>(keep)] >= '5';
        digits.resize(static_cast<std::size_t>(keep));
        if (up) {
            int i = keep - 1;
            // Carries through nines. 9.96 with one decimal keeps "99", which turns into "00"; the
            // 1 put in front makes "100" with two digits before the point, so 10.0.
            while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9') {
                digits[static_cast<std::size_t>(i)] = '0';
                --i;
            }
            if (i < 0) {
                digits.insert(digits.begin(), '1');
                ++exponent;
            } else {
                ++digits[static_cast<std::size_t>(i)];
            }
        }
    }
    // An empty digit string stands for zero from here on; the padding and the sign below test for
    // it.
    if (digits.find_first_not_of('0') == std::string::npos) {
        digits.clear();
    }
    std::string integerDigits;
    std::string fractionDigits;
    for (int i = 0; i < static_cast<int>(digits.size()); ++i) {
        (i < exponent ? integerDigits : fractionDigits) += digits[static_cast<std::size_t>(i)];
    }
    // Large values run out of digits before the point: 1e20 needs 21 and has 18, so three zeros
    // are added.
    if (!digits.empty() && exponent > static_cast<int>(digits.size())) {
        integerDigits.append(static_cast<std::size_t>(exponent) - digits.size(), '0');
    }
    // 0.05 with two decimals has the digit "5" and exponent -1, so one zero in front gives the
    // fraction "05".
    if (exponent < 0 && !digits.empty()) {
        fractionDigits.insert(0, static_cast<std::size_t>(-exponent), '0');
    }
    // Without a nonzero digit the search gives npos, and std::min turns that into the whole
    // length.
    integerDigits.erase(0, std::min(integerDigits.find_first_not_of('0'), integerDigits.size()));
    if (static_cast<int>(integerDigits.size()) < minWhole) {
        integerDigits.insert(0, static_cast<std::size_t>(minWhole) - integerDigits.size(), '0');
    }
    fractionDigits.resize(std::min(fractionDigits.size(), static_cast<std::size_t>(maxFraction)));
    // Zeros in "#" places go; those in "0" places stay.
    while (static_cast<int>(fractionDigits.size()) > minFraction && !fractionDigits.empty() &&
           fractionDigits.back() == '0') {
        fractionDigits.pop_back();
    }
    if (static_cast<int>(fractionDigits.size()) < minFraction) {
        fractionDigits.append(static_cast<std::size_t>(minFraction) - fractionDigits.size(), '0');
    }

    // A negative value that rounds to zero gets no minus: -0.04 with "0.0" gives a plain zero.
    std::string result = value < 0 && !digits.empty() ? "-" : "";
    for (std::size_t i = 0; i < integerDigits.size(); ++i) {
        if (grouped && i != 0 && (integerDigits.size() - i) % 3 == 0) {
            result += settings.ThousandSeparator;
        }
        result += integerDigits[i];
    }
    if (!fractionDigits.empty()) {
        result += settings.DecimalSeparator + fractionDigits;
    }
    return result;
}

std::string_view Trim(std::string_view text)
{
    // The cast matters where char is signed: UTF-8 bytes from 0x80 on would be negative and be cut
    // off as blanks. The result points into the caller's text and is valid as long as that is.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace platform
