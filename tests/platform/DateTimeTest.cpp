/*
 * Checks a date-time held as a double that counts days, against its calendar parts, its day and
 * millisecond stamp, its text forms and Unix time. The whole part picks the day and the size of
 * the fraction gives the time of day, also for negative values, which is where rounding and
 * carrying need most care. Tables use exact equality wherever a value goes both ways, and a random
 * test compares stamps with a plain reference calculation. A fixed clock and a pinned time zone
 * keep the results independent of when and where the tests run.
 */
#include "platform/DateTime.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "platform/Exceptions.h"
#include "tests/support/FixedClock.h"

namespace platform {
namespace {

// A double, so that dividing gives a fraction of a day and multiplying by a day number cannot
// overflow an int.
constexpr double kMSecsPerDay = 86400000.0;

// Puts parts together without checking them, so the tests can also build impossible dates and
// times.
CivilDateTime civil(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                    int millisecond = 0)
{
    return {year, month, day, hour, minute, second, millisecond};
}

// Returns the message of the expected error. If nothing is thrown, the marker text makes the
// caller's comparison fail; an exception of another type passes through and fails the test.
template <typename Error, typename Action>
std::string messageOf(Action action)
{
    try {
        action();
    } catch (const Error& error) {
        return error.Message();
    }
    return "(nothing raised)";
}

// For -1.25 the whole part -1 is 1899-12-29 and the fraction 0.25 is 6:00 on that day, not 6 hours
// before it. Days 60 and 61 are February 28 and March 1, since 1900 had no leap day.
TEST(DateTimeTest, DayCountsDecodeAndEncodeBothWays)
{
    struct Case
    {
        double value;
        CivilDateTime civil;
    };
    // Days from 1899-12-30; a negative count subtracts its time of day.
    const Case kCases[] = {
        {0.0, civil(1899, 12, 30)},
        {1.5, civil(1899, 12, 31, 12)},
        {-1.25, civil(1899, 12, 29, 6)},
        {45356 + 32823000 / kMSecsPerDay, civil(2024, 3, 5, 9, 7, 3)},
        {36585.75, civil(2000, 2, 29, 18)},
        {60.0, civil(1900, 2, 28)},
        {61.0, civil(1900, 3, 1)},
        {-109512.5, civil(1600, 2, 29, 12)},
        {-693593 - 1 / kMSecsPerDay, civil(1, 1, 1, 0, 0, 0, 1)},
        {2958465 + 86399999 / kMSecsPerDay, civil(9999, 12, 31, 23, 59, 59, 999)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.value);
        // Both directions are compared exactly, so encoding must yield the very double that the
        // table's expression gives.
        EXPECT_EQ(decodeDateTime(c.value), c.civil);
        EXPECT_EQ(encodeDateTime(c.civil), c.value);
    }
    EXPECT_EQ(EncodeDate(2024, 3, 5), 45356.0);
    EXPECT_EQ(EncodeTime(6, 0, 0, 0), 0.25);
}

TEST(DateTimeTest, DecodingRoundsToTheNextDayAndSpansAnyYear)
{
    // The value is less than 0.01 ms short of midnight, so the time rounds to a full day and has
    // to carry into the date.
    EXPECT_EQ(decodeDateTime(0.9999999999), civil(1899, 12, 31));
    // The carry goes forward for negative values too: the whole part -1 is December 29, and the
    // full day makes it December 30.
    EXPECT_EQ(decodeDateTime(-1.9999999999), civil(1899, 12, 30));
    // Decoding accepts years 0 and 10000, which encoding refuses in the next test.
    EXPECT_EQ(decodeDateTime(-693594.0), civil(0, 12, 31));
    EXPECT_EQ(decodeDateTime(2958466.0), civil(10000, 1, 1));
    EXPECT_EQ(messageOf<EConvertError>([] { decodeDateTime(1e300); }),
              "'1E300' is not a valid date and time");
    // NaN is neither below nor above any limit, so a range check made of two plain comparisons
    // would let it through.
    EXPECT_THROW(decodeDateTime(std::nan("")), EConvertError);
}

TEST(DateTimeTest, EncodeRejectsPartsOutOfRange)
{
    // The time is midnight throughout, so only the date can be the cause of the error.
    const CivilDateTime kBadDates[] = {civil(2023, 2, 29), civil(1900, 2, 29), civil(0, 1, 1),
                                       civil(10000, 1, 1), civil(2024, 13, 1), civil(2024, 4, 31),
                                       civil(2024, 1, 0)};
    for (const CivilDateTime& date : kBadDates) {
        // Shows the date as one number: 2023-02-29 becomes 20230229.
        SCOPED_TRACE(date.Year * 10000 + date.Month * 100 + date.Day);
        EXPECT_EQ(messageOf<EConvertError>([&] { encodeDateTime(date); }),
                  "Invalid argument to date encode");
    }
    // Each upper limit is itself out of range: 24 hours, 60 minutes, 60 seconds, 1000
    // milliseconds.
    const CivilDateTime kBadTimes[] = {civil(2024, 1, 1, 24), civil(2024, 1, 1, 0, 60),
                                       civil(2024, 1, 1, 0, 0, 60),
                                       civil(2024, 1, 1, 0, 0, 0, 1000), civil(2024, 1, 1, -1)};
    for (const CivilDateTime& time : kBadTimes) {
        SCOPED_TRACE(time.Hour * 10000000 + time.Minute * 100000 + time.Second * 1000 +
                     time.Millisecond);
        EXPECT_EQ(messageOf<EConvertError>([&] { encodeDateTime(time); }),
                  "Invalid argument to time encode");
    }
    // Century years are leap years only when 400 divides them.
    EXPECT_TRUE(isLeapYear(2000));
    EXPECT_TRUE(isLeapYear(2024));
    EXPECT_FALSE(isLeapYear(1900));
    EXPECT_FALSE(isLeapYear(2023));
}

// A stamp counts days so that 0001-01-01 is day 1, which puts day 0 of the double at 693594. For
// -1.25 that makes date 693594 - 1 = 693593 and time 0.25 x 86400000 = 21600000.
TEST(DateTimeTest, TimeStampsRoundTrip)
{
    struct Case
    {
        double value;
        std::int32_t date;
        std::int32_t time;
    };
    const Case kCases[] = {
        {0.0, 693594, 0},
        {1.5, 693595, 43200000},
        {-1.25, 693593, 21600000},
        {-693593.0, 1, 0},
        {36585.75, 730179, 64800000},
        {-109512.5, 584082, 43200000},
        {2958465 + 86399999 / kMSecsPerDay, 3652059, 86399999},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.value);
        const TTimeStamp stamp = DateTimeToTimeStamp(c.value);
        EXPECT_EQ(stamp.Date, c.date);
        EXPECT_EQ(stamp.Time, c.time);
        // The braces take the time first and the date second.
        EXPECT_EQ(TimeStampToDateTime({c.time, c.date}), c.value);
        const double msecs = TimeStampToMSecs(stamp);
        // The largest sum here is about 3.2e14, which a double holds exactly, so equality is a
        // fair test.
        EXPECT_EQ(msecs, c.date * kMSecsPerDay + c.time);
        EXPECT_EQ(MSecsToTimeStamp(msecs).Date, c.date);
        EXPECT_EQ(MSecsToTimeStamp(msecs).Time, c.time);
    }
}

TEST(DateTimeTest, TimeStampsRoundToTheMillisecondAndRejectInvalidStamps)
{
    EXPECT_EQ(DateTimeToTimeStamp(1 + 0.6 / kMSecsPerDay).Time, 1);
    EXPECT_EQ(DateTimeToTimeStamp(1 + 0.4 / kMSecsPerDay).Time, 0);
    // The whole part -1 gives 693593, and the fraction rounds to a full day, so the date moves on
    // by one and the time returns to 0.
    const TTimeStamp carried = DateTimeToTimeStamp(-1.9999999999);
    EXPECT_EQ(carried.Date, 693594);
    EXPECT_EQ(carried.Time, 0);
    EXPECT_EQ(MSecsToTimeStamp(86400000.4).Time, 0);
    EXPECT_EQ(MSecsToTimeStamp(86400000.4).Date, 1);

    // Day 0 lies before the first valid day. The message writes the date first and then the time,
    // the reverse of the braces.
    EXPECT_EQ(messageOf<EConvertError>([] {
                  TimeStampToDateTime({0, 0});
              }),
              "'0.0' is not a valid timestamp");
    EXPECT_EQ(messageOf<EConvertError>([] {
                  TimeStampToDateTime({-1, 1});
              }),
              "'1.-1' is not a valid timestamp");
    // A full day of milliseconds is no valid time; the last one is 86399999.
    EXPECT_THROW(TimeStampToDateTime({86400000, 1}), EConvertError);
    EXPECT_THROW(MSecsToTimeStamp(1e300), EConvertError);
}

// Random values over the whole range, many of them exact halves of a millisecond, split as the
// platform's trunc and llround split them.
TEST(DateTimeTest, TimeStampsRoundAsTruncAndLlroundOnRandomValues)
{
    const unsigned seed = 20261216;
    std::printf("seed %u\n", seed);
    std::mt19937_64 random(seed);
    // Adding 693594 to a larger count would no longer fit into the 32-bit date.
    constexpr double kMaxDays = 2147483647.0 - 693594;
    // Cuts the day toward zero and rounds the size of the fraction, with halves going up. A result
    // of 86400000 is carried into the next day, so the time stays below a full day.
    const auto reference = [](double value) {
        const double whole = std::trunc(value);
        auto day = static_cast<std::int64_t>(whole);
        std::int64_t msecs = std::llround(std::fabs(value - whole) * kMSecsPerDay);
        if (msecs == 86400000) {
            ++day;
            msecs = 0;
        }
        return TTimeStamp{static_cast<std::int32_t>(msecs),
                          static_cast<std::int32_t>(day + 693594)};
    };
    for (int i = 0; i < 200000; ++i) {
        double value = 0;
        // Takes four kinds of value in turn: the whole range, exact steps of half a millisecond,
        // values around zero, and very small ones.
        switch (i % 4) {
        case 0:
            value = std::uniform_real_distribution<double>(-kMaxDays, kMaxDays)(random);
            break;
        case 1: {
            // The cast to a signed type comes before the subtraction, as the unsigned remainder
            // would wrap around below 700000.
            const auto day =
                static_cast<double>(static_cast<std::int64_t>(random() % 3000000) - 700000);
            const double half = static_cast<double>(random() % 172800000) / 2;
            // The fraction has to point the same way as the day, or a negative day would end up
            // with a different whole part.
            value = day + (day < 0 ? -1 : 1) * half / kMSecsPerDay;
            break;
        }
        case 2:
            value = std::uniform_real_distribution<double>(-2, 2)(random);
            break;
        default:
            // Divides by a power of two of up to 2^59, giving fractions far below a millisecond.
            value = std::ldexp(std::uniform_real_distribution<double>(-1, 1)(random),
                               -static_cast<int>(random() % 60));
            break;
        }
        const TTimeStamp expected = reference(value);
        const TTimeStamp stamp = DateTimeToTimeStamp(value);
        // Hexadecimal output shows the exact double, so a failing value can be copied without
        // rounding.
        ASSERT_EQ(stamp.Date, expected.Date) << std::hexfloat << value;
        ASSERT_EQ(stamp.Time, expected.Time) << std::hexfloat << value;
    }
}

TEST(DateTimeTest, FormatsWithThePlatformLetters)
{
    const TFormatSettings hu = hungarianFormatSettings();
    const double morning = 45356 + 32823000 / kMSecsPerDay; // 2024-03-05 09:07:03
    const double evening = 45356 + 75900000 / kMSecsPerDay; // 2024-03-05 21:05:00
    EXPECT_EQ(DateTimeToStr(morning, hu), "2024. 03. 05. 9:07:03");
    EXPECT_EQ(DateTimeToStr(45356.0, hu), "2024. 03. 05.");
    // 400 ms after midnight still prints as a date alone, while a full second past midnight brings
    // the time back.
    EXPECT_EQ(DateTimeToStr(45356 + 400 / kMSecsPerDay, hu), "2024. 03. 05.");
    EXPECT_EQ(DateTimeToStr(45356 + 1000 / kMSecsPerDay, hu), "2024. 03. 05. 0:00:01");
    EXPECT_EQ(DateToStr(morning, hu), "2024. 03. 05.");
    // Asked for the time only, midnight is written out.
    EXPECT_EQ(TimeToStr(45356.0, hu), "0:00:00");

    struct Case
    {
        const char* pattern;
        double value;
        const char* text;
    };
    // A small h counts twelve hours, so 21:05 gives 9:05 and midnight gives 12; a capital H counts
    // 24. A single y is no pattern letter, so yyy is the two-digit year followed by a plain y.
    const Case kCases[] = {
        {"yy-M-d", morning, "24-3-5"}, {"dd.MM.yyyy HH:mm:ss", morning, "05.03.2024 09:07:03"},
        {"h:mm", evening, "9:05"},     {"hh:m:s", 45356.0, "12:0:0"},
        {"yyy y", morning, "24y y"},   {"[c]", evening, "[2024. 03. 05. 21:05:00]"},
        {"yyyy", -693593.0, "0001"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(FormatDateTime(c.pattern, c.value, hu), c.text);
    }
    TFormatSettings recursive = hu;
    // The letter c stands for the date and time formats themselves. Inside such a format it stays
    // a plain letter, otherwise the expansion would never end.
    recursive.ShortDateFormat = "c yyyy";
    EXPECT_EQ(DateTimeToStr(45356.0, recursive), "c 2024");
}

TEST(DateTimeTest, ParsesTheShortDateAndLongTimeForms)
{
    const TFormatSettings hu = hungarianFormatSettings();
    // Two-digit years are resolved against the current year. With the clock in 2026, 75 means 2075
    // and 80 means 1980; on the real clock these rows would stop holding one day.
    const testsupport::FixedClock clock(EncodeDate(2026, 12, 15));
    struct Case
    {
        const char* text;
        std::optional<double> value;
    };
    // Seconds and the last point of the date may be left out, but an hour needs its minutes. The
    // number of blanks between the parts does not matter.
    const Case kCases[] = {
        {"2024. 03. 05.", 45356.0},
        {"2024. 03. 05. 9:07:03", 45356 + 32823000 / kMSecsPerDay},
        {"  2024.3.5.   09:07  ", 45356 + 32820000 / kMSecsPerDay},
        {"2024. 03. 05", 45356.0},
        {"1899. 12. 29. 6:00", -1.25},
        {"24. 03. 05.", 45356.0},
        {"80. 01. 01.", EncodeDate(1980, 1, 1)},
        {"75. 01. 01.", EncodeDate(2075, 1, 1)},
        {"2024. 02. 30.", std::nullopt},
        {"2024. 03. 05. 24:00", std::nullopt},
        {"2024. 03. 05. 9", std::nullopt},
        {"2024. 03. 05. 9:07:03x", std::nullopt},
        {"2024-03-05", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        if (c.value) {
            EXPECT_EQ(StrToDateTime(c.text, hu), *c.value);
        } else {
            EXPECT_EQ(messageOf<EConvertError>([&] { StrToDateTime(c.text, hu); }),
                      std::string("'") + c.text + "' is not a valid date and time");
        }
    }
    EXPECT_EQ(StrToDate("2000. 02. 29.", hu), 36585.0);
    // A date with a time after it is refused here, and the message names a date only.
    EXPECT_EQ(messageOf<EConvertError>([&] { StrToDate("2024. 03. 05. 9:07", hu); }),
              "'2024. 03. 05. 9:07' is not a valid date");
    EXPECT_EQ(StrToTime(" 18:00 ", hu), 0.75);
    EXPECT_EQ(messageOf<EConvertError>([&] { StrToTime("9", hu); }), "'9' is not a valid time");
}

TEST(DateTimeTest, FixedClockPinsNowAndDate)
{
    {
        // The inner block ends the life of the clock, so the check after it sees the system time
        // again.
        testsupport::FixedClock clock(-1.25);
        EXPECT_EQ(Now(), -1.25);
        // The time is cut off toward zero: -1.25 gives day -1, not -2.
        EXPECT_EQ(Date(), -1.0);
        clock.set(45356.5);
        EXPECT_EQ(Date(), 45356.0);
    }
    const double system = unixToLocalDateTime(std::time(nullptr));
    // The tolerance is a whole day, enough to tell the system time from both pinned values.
    EXPECT_NEAR(Now(), system, 1.0);
}

// Pins TZ for one test and restores the environment's zone.
class TimeZoneScope
{
public:
    // The old value is copied before setenv replaces it, and tzset makes the C library read the
    // variable again.
    explicit TimeZoneScope(const char* zone)
    {
        if (const char* old = std::getenv("TZ")) {
            m_old = old;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZoneScope()
    {
        if (m_old) {
            setenv("TZ", m_old->c_str(), 1);
        } else {
            // A variable that was unset is removed again, not left behind with an empty value.
            unsetenv("TZ");
        }
        tzset();
    }

private:
    // nullopt when TZ was not set.
    std::optional<std::string> m_old;
};

// In a POSIX zone text the sign is reversed, so CET-1 is one hour ahead of UTC.
TEST(DateTimeTest, UnixTimesConvertThroughTheLocalZone)
{
    // Central European rules, written out so that no zone database is needed.
    const TimeZoneScope zone("CET-1CEST,M3.5.0,M10.5.0/3");
    struct Case
    {
        std::time_t unix;
        CivilDateTime local;
    };
    // The last two rows are one second apart, yet local time jumps from 1:59:59 to 3:00. No row
    // falls into the repeated hour in October, where one local time belongs to two Unix times and
    // cannot be turned back uniquely.
    const Case kCases[] = {
        {1705320000, civil(2024, 1, 15, 13)},        // 12:00 UTC in winter
        {1721044800, civil(2024, 7, 15, 14)},        // 12:00 UTC in summer
        {-2208988800, civil(1900, 1, 1, 1)},         // before 1970
        {1711846799, civil(2024, 3, 31, 1, 59, 59)}, // last second before the change
        {1711846800, civil(2024, 3, 31, 3)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.unix);
        const double local = unixToLocalDateTime(c.unix);
        EXPECT_EQ(decodeDateTime(local), c.local);
        EXPECT_EQ(localDateTimeToUnix(local), c.unix);
    }
}

} // namespace
} // namespace platform
