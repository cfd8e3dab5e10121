/*
 * Checks the conversions between numbers and text: reading integers and floats, writing them in
 * general, grouped or patterned form, and trimming blanks. Separators come from a settings object
 * handed to each float or grouping call, and the tests switch between Hungarian settings and a
 * copy with point and comma. Tables list accepted and rejected texts together, so that the
 * throwing, trying and defaulting forms are held to the same answers. A parameterized suite
 * repeats number cases under two process locales.
 */
#include "platform/Convert.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "platform/Exceptions.h"
#include "tests/support/ProcessLocaleScope.h"

namespace platform {
namespace {

// Changes only the two separators in a copy of the Hungarian settings. The comma then groups
// thousands instead of marking decimals, so a function that ignored its settings would give a
// visibly different result.
TFormatSettings withDecimalPoint()
{
    TFormatSettings settings = hungarianFormatSettings();
    settings.DecimalSeparator = ".";
    settings.ThousandSeparator = ",";
    return settings;
}

TEST(ConvertTest, StrToIntReadsDecimalAndHexadecimalTexts)
{
    struct Case
    {
        const char* text;
        // nullopt marks a text that has to be rejected.
        std::optional<std::int32_t> value;
    };
    // Decimal texts are checked against the signed range, so 2147483648 fails. Hexadecimal texts
    // are taken as a 32-bit pattern, so $FFFFFFFF gives -1 and only a ninth significant digit is
    // too much. Leading blanks are accepted, trailing ones are not, and a sign may stand before
    // the $ but not apart from the digits.
    const Case kCases[] = {
        {"12", 12},
        {"  -12", -12},
        {"+7", 7},
        {"007", 7},
        {"$FF", 255},
        {"0x1f", 31},
        {"0X7FFFFFFF", 2147483647},
        {"-$10", -16},
        {"$FFFFFFFF", -1},
        {"$80000000", std::numeric_limits<std::int32_t>::min()},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"12a", std::nullopt},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"-", std::nullopt},
        {"12 ", std::nullopt},
        {"- 1", std::nullopt},
        {"1e3", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"$G", std::nullopt},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999", std::nullopt},
        {"$100000000", std::nullopt},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        // 42 appears in no row, so finding it afterwards proves that a failed try left the output
        // alone.
        std::int32_t tried = 42;
        EXPECT_EQ(TryStrToInt(c.text, tried), c.value.has_value());
        EXPECT_EQ(tried, c.value.value_or(42));
        EXPECT_EQ(StrToIntDef(c.text, -5), c.value.value_or(-5));
        if (c.value) {
            EXPECT_EQ(StrToInt(c.text), *c.value);
            // What follows applies to rejected texts only.
            continue;
        }
        try {
            StrToInt(c.text);
            // Reached only when StrToInt returns instead of throwing.
            ADD_FAILURE() << "no EConvertError";
        } catch (const EConvertError& error) {
            // The message quotes the text exactly as passed, with its blanks.
            EXPECT_EQ(error.Message(),
                      std::string("'") + c.text + "' is not a valid integer value");
        }
    }
}

TEST(ConvertTest, StrToInt64ReachesItsLimits)
{
    EXPECT_EQ(StrToInt64("9223372036854775807"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(StrToInt64("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
    // Eight F digits gave -1 in 32 bits, but here they fit into the positive range. It takes
    // sixteen of them to fill the pattern and reach -1.
    EXPECT_EQ(StrToInt64("$FFFFFFFF"), 4294967295);
    EXPECT_EQ(StrToInt64("$FFFFFFFFFFFFFFFF"), -1);
    EXPECT_THROW(StrToInt64("9223372036854775808"), EConvertError);
    // This value needs 65 bits, so it is refused rather than cut.
    EXPECT_THROW(StrToInt64("$10000000000000000"), EConvertError);
    std::int64_t value = 3;
    EXPECT_FALSE(TryStrToInt64("x", value));
    EXPECT_EQ(value, 3);
}

TEST(ConvertTest, StrToFloatTakesOnlyTheSettingsSeparator)
{
    const TFormatSettings hu = hungarianFormatSettings();
    struct Case
    {
        const char* text;
        std::optional<double> value;
    };
    // Unlike integers, floats may have blanks at both ends. Digits on one side of the comma are
    // enough, but a comma alone is not. A value too small becomes 0, while one too large is an
    // error. Grouped digits, inf, nan and hexadecimal are refused, although the C library's strtod
    // reads the last three.
    const Case kCases[] = {
        {"1,5", 1.5},
        {" -2,25E2 ", -225.0},
        {",5", 0.5},
        {"3,", 3.0},
        {"+1e-3", 0.001},
        {"7", 7.0},
        {"1e-400", 0.0},
        {"1.5", std::nullopt},
        {"1 000", std::nullopt},
        {"", std::nullopt},
        {",", std::nullopt},
        {"1e", std::nullopt},
        {"1e400", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        double value = 42;
        EXPECT_EQ(TryStrToFloat(c.text, value, hu), c.value.has_value());
        // A rejected text leaves the 42 in place, as with the integer forms.
        EXPECT_EQ(value, c.value.value_or(42));
        if (!c.value) {
            try {
                StrToFloat(c.text, hu);
                ADD_FAILURE() << "no EConvertError";
            } catch (const EConvertError& error) {
                EXPECT_EQ(error.Message(),
                          std::string("'") + c.text + "' is not a valid floating point value");
            }
        }
    }
    // The two texts change roles: what one settings object accepts, the other must refuse.
    EXPECT_EQ(StrToFloat("1.5", withDecimalPoint()), 1.5);
    EXPECT_THROW(StrToFloat("1,5", withDecimalPoint()), EConvertError);
}

TEST(ConvertTest, FloatToStrGivesFifteenDigitsInTheGeneralForm)
{
    const TFormatSettings hu = hungarianFormatSettings();
    struct Case
    {
        double value;
        const char* text;
    };
    // Rounding to 15 significant digits hides binary noise, so 0.1 + 0.2 prints as 0,3. It can
    // also change the form: 999999999999999.9 rounds up to sixteen digits and is written 1E15.
    // Plain notation reaches down to 0,00001, and 0.000001 already takes an exponent. Negative
    // zero loses its sign.
    const Case kCases[] = {
        {1.5, "1,5"},
        {-2.5, "-2,5"},
        {0.0, "0"},
        {-0.0, "0"},
        {100.0, "100"},
        {1e20, "1E20"},
        {1.5e-7, "1,5E-7"},
        {0.0001, "0,0001"},
        {0.00001, "0,00001"},
        {0.000001, "1E-6"},
        {0.1 + 0.2, "0,3"},
        {1.0 / 3, "0,333333333333333"},
        {2.0 / 3, "0,666666666666667"},
        {123456789012345.0, "123456789012345"},
        {999999999999999.9, "1E15"},
        {1e15, "1E15"},
        {-1.25e-300, "-1,25E-300"},
        {std::nan(""), "NAN"},
        {HUGE_VAL, "INF"},
        {-HUGE_VAL, "-INF"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FloatToStr(c.value, hu), c.text);
    }
    EXPECT_EQ(FloatToStr(1.5, withDecimalPoint()), "1.5");
}

TEST(ConvertTest, FloatToStrReadsBackAtFifteenDigits)
{
    const TFormatSettings hu = hungarianFormatSettings();
    const unsigned seed = 20240305;
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    std::uniform_int_distribution<int> exponent(-30, 30);
    for (int i = 0; i < 2000; ++i) {
        // The exponents reach from -30 to 30, so both the plain and the exponent form are
        // exercised.
        const double value = mantissa(random) * std::pow(10.0, exponent(random));
        const std::string text = FloatToStr(value, hu);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", " + text);
        const double back = StrToFloat(text, hu);
        // Fifteen digits may not restore the exact double, but they survive the way through a
        // double, so the second text must equal the first.
        EXPECT_EQ(FloatToStr(back, hu), text);
        // Rounding at the fifteenth digit moves a value by at most 5e-15 of its size, so a
        // relative 1e-14 leaves some room.
        EXPECT_NEAR(back, value, std::fabs(value) * 1e-14);
    }
}

TEST(ConvertTest, ThousandsAreGroupedWithTheSettingsSeparator)
{
    const TFormatSettings hu = hungarianFormatSettings();
    struct Case
    {
        std::int64_t value;
        const char* text;
    };
    // Groups are counted from the right and the minus sign is no digit, so -123456 gets no
    // separator after its sign. The smallest 64-bit value is included because its negation does
    // not fit into the type.
    const Case kCases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1\u00A0000"},
        {1234567, "1\u00A0234\u00A0567"},
        {-123456, "-123\u00A0456"},
        {std::numeric_limits<std::int64_t>::min(),
         "-9\u00A0223\u00A0372\u00A0036\u00A0854\u00A0775\u00A0808"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(formatThousands(c.value, hu), c.text);
    }
    EXPECT_EQ(formatThousands(1234567, withDecimalPoint()), "1,234,567");
    EXPECT_EQ(IntToStr(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
}

TEST(ConvertTest, FormatFloatRoundsHalfAwayFromZeroAndGroupsAsThePatternSays)
{
    const TFormatSettings hu = hungarianFormatSettings();
    struct Case
    {
        const char* name;
        const char* pattern;
        double value;
        const char* text;
    };
    // A # place writes nothing for a leading or trailing zero, while a 0 place always writes its
    // digit; hence 0.0 is empty under #.# but 0 under #,###0. 10.25 is exact in binary, so it is a
    // true tie and goes to 10,3, where rounding to even would give 10,2. Rounding comes before
    // digits are dropped: 9.96 becomes 10.0 and is written 10.
    const Case kCases[] = {
        {"exact half rounds up", "#.#", 10.25, "10,3"},
        {"below half rounds down", "#.#", 2.44140625, "2,4"},
        {"whole value drops the point", "#.#", 9.96, "10"},
        {"zero without zero places is empty", "#.#", 0.0, ""},
        {"fraction without leading zero", "#.#", 0.3, ",3"},
        {"rounds to nothing", "#.#", 0.04, ""},
        {"rounds up into the fraction", "#.#", 0.06, ",1"},
        {"negative", "#.#", -1.25, "-1,3"},
        {"grouped with a zero place", "#,###0", 1234567.0, "1\u00A0234\u00A0567"},
        {"grouped zero keeps its digit", "#,###0", 0.0, "0"},
        {"grouped zero without zero place", "#,###", 0.0, ""},
        {"grouped rounds half up", "#,###", 1499.5, "1\u00A0500"},
        {"fixed fraction places", "0.00", 1.5, "1,50"},
        {"small fraction keeps its zeros", "#.###", 0.003, ",003"},
        {"carry adds a digit", "#.#", 99.96, "100"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatFloat(c.pattern, c.value, hu), c.text);
    }
    // Grouping and a fraction in one pattern: 1234.25 is a tie at one decimal and rounds away from
    // zero to 1234.3.
    EXPECT_EQ(FormatFloat("#,###.#", 1234.25, withDecimalPoint()), "1,234.3");
}

// The C library's locale, which the program takes from the environment, must not change a
// number: the settings alone choose the separators.
class ConvertUnderProcessLocale : public testing::TestWithParam<const char*>
{
protected:
    // The scope is built with the fixture, before the test body runs, and lives as long as the
    // fixture does.
    testsupport::ProcessLocaleScope m_locale{GetParam()};
};

TEST_P(ConvertUnderProcessLocale, FormatFloatAndFloatToStrWriteOnlyTheSettingsSeparators)
{
    const TFormatSettings hu = hungarianFormatSettings();
    const TFormatSettings point = withDecimalPoint();
    struct Case
    {
        const char* name;
        // A reference, so the settings objects have to be declared before the table and outlive
        // it.
        const TFormatSettings& settings;
        const char* pattern; // nullptr: FloatToStr
        double value;
        const char* text;
    };
    // The first two values are quotients: 1536000 / 1024 / 1000 is exactly 1.5, and 10000 / 1024
    // is 9.765625, which rounds to 9,8.
    const Case kCases[] = {
        {"megabytes with one decimal", hu, "#.#", 1536000.0 / 1024 / 1000, "1,5"},
        {"kilobytes with one decimal", hu, "#.#", 10000.0 / 1024, "9,8"},
        {"whole kilobytes", hu, "#,###0", 442.0, "442"},
        {"grouped count", hu, "#,###", 5703.0, "5\u00A0703"},
        {"grouped millions", hu, "#,###0", 4882812.0, "4\u00A0882\u00A0812"},
        {"fixed places", hu, "0.00", 1.5, "1,50"},
        {"small fraction", hu, "#.###", 0.003, ",003"},
        {"point settings", point, "#,###.#", 1234.25, "1,234.3"},
        {"general form", hu, nullptr, 1.5, "1,5"},
        {"general form, point settings", point, nullptr, -2.5, "-2.5"},
        {"general form, small", hu, nullptr, 0.0001, "0,0001"},
        {"general form, exponent", hu, nullptr, 1.5e-7, "1,5E-7"},
        {"general form, fifteen digits", hu, nullptr, 2.0 / 3, "0,666666666666667"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.pattern == nullptr ? FloatToStr(c.value, c.settings)
                                       : FormatFloat(c.pattern, c.value, c.settings),
                  c.text);
    }
}

TEST_P(ConvertUnderProcessLocale, StrToFloatReadsOnlyTheSettingsSeparator)
{
    EXPECT_EQ(StrToFloat("1,5", hungarianFormatSettings()), 1.5);
    EXPECT_EQ(StrToFloat("-2,25E2", hungarianFormatSettings()), -225.0);
    EXPECT_EQ(StrToFloat("1.5", withDecimalPoint()), 1.5);
    // Shared by both failing calls, so the final check covers either of them writing to it.
    double value = 42;
    EXPECT_FALSE(TryStrToFloat("1.5", value, hungarianFormatSettings()));
    EXPECT_FALSE(TryStrToFloat("1,5", value, withDecimalPoint()));
    EXPECT_EQ(value, 42);
}

INSTANTIATE_TEST_SUITE_P(Locales, ConvertUnderProcessLocale,
                         testing::Values("C", testsupport::kCommaLocale),
                         [](const testing::TestParamInfo<const char*>& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique, so the index picks a fixed name instead of the locale
                             // string. A third locale would need a name of its own here.
                             return info.index == 0 ? std::string("C") : std::string("Comma");
                         });

TEST(ConvertTest, TrimDropsCodesUpToTheBlankAtBothEnds)
{
    // The literals are split because a hexadecimal escape takes in every hex digit that follows,
    // so an a directly after \x01 would become part of it. The no-break blank is the bytes C2 A0;
    // they must be compared as unsigned values, since as signed ones they would be negative and
    // fall below the blank.
    const std::pair<std::string_view, std::string_view> kCases[] = {
        {"", ""},
        {" \t\r\n", ""},
        {"  alma  ", "alma"},
        {"\x01"
         "a b\x1F",
         "a b"},
        // A no-break blank is no blank here.
        {"\xC2\xA0"
         "a\xC2\xA0",
         "\xC2\xA0"
         "a\xC2\xA0"},
    };
    for (const auto& [text, expected] : kCases) {
        SCOPED_TRACE(std::string(text));
        EXPECT_EQ(Trim(text), expected);
    }
}

} // namespace
} // namespace platform
