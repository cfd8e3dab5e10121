#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "platform/FormatSettings.h"

namespace platform {

// The platform's TDateTime: days since 1899-12-30 00:00 as a double. The whole part counts days
// (negative before 1899-12-30); the fraction is the time of day counted forward from midnight
// whatever the sign: -1.25 is 1899-12-29 06:00.
using TDateTime = double;

// The platform's time stamp: Date is days since 0001-01-01 plus one, Time milliseconds of day.
struct TTimeStamp
{
    std::int32_t Time = 0;
    std::int32_t Date = 0;
};

struct CivilDateTime
{
    int Year = 1899;
    int Month = 12;
    int Day = 30;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Millisecond = 0;

    bool operator==(const CivilDateTime&) const = default;
};

// Day counts follow the proleptic Gregorian calendar. Every function that takes a TDateTime
// raises EConvertError "'%s' is not a valid date and time" for a value that is not finite or
// whose time-stamp Date would not fit 32 bits (beyond about 5.8 million years).

// Rounds to the nearest millisecond; a time rounded up to 24:00 is the next day's midnight.
TTimeStamp DateTimeToTimeStamp(TDateTime value);
// Raises EConvertError "'%d.%d' is not a valid timestamp" (Date, Time) unless Date > 0 and
// 0 <= Time < 86400000.
TDateTime TimeStampToDateTime(const TTimeStamp& stamp);
// Milliseconds since 0001-01-01 00:00 (the platform's TimeStampToMSecs).
double TimeStampToMSecs(const TTimeStamp& stamp);
// Rounds to the nearest millisecond; raises EConvertError "'%s' is not a valid timestamp" when
// the Date would not fit 32 bits.
TTimeStamp MSecsToTimeStamp(double msecs);

// Any day count decodes (years beyond 1..9999 too), rounded to the millisecond.
CivilDateTime decodeDateTime(TDateTime value);
// Years 1 to 9999. Raise EConvertError "Invalid argument to date encode" (resp. "... time
// encode") when a part is out of range.
TDateTime encodeDateTime(const CivilDateTime& civil);
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);
bool isLeapYear(int year);

// Local civil time of a Unix time, and back (through the time zone of the environment, TZ;
// milliseconds are dropped; a local time in a daylight-saving gap or overlap is resolved as
// mktime does). Raise ERangeError "Range check error" when the C library cannot convert.
TDateTime unixToLocalDateTime(std::time_t seconds);
std::time_t localDateTimeToUnix(TDateTime value);

// The current local time. The clock is injectable: tests pin it; an empty function restores the
// system clock.
TDateTime Now();
TDateTime Date();
void setClock(std::function<TDateTime()> clock);

// Formats with the platform's pattern letters (see TFormatSettings) plus "c" for the
// DateTimeToStr form. Letters are taken longest first ("yyy" is "yy" and a literal "y"; a lone
// "y" is literal); h and hh give the hour of a 12-hour clock.
std::string FormatDateTime(const std::string& pattern, TDateTime value,
                           const TFormatSettings& settings = FormatSettings());
// Short date and long time; the time is left out when its hours, minutes and seconds are all
// zero (milliseconds do not count).
std::string DateTimeToStr(TDateTime value, const TFormatSettings& settings = FormatSettings());
std::string DateToStr(TDateTime value, const TFormatSettings& settings = FormatSettings());
std::string TimeToStr(TDateTime value, const TFormatSettings& settings = FormatSettings());

// Parse texts of the short date form, optionally followed by a time of the long time form
// (seconds optional). Blanks of a pattern match any run of blanks, surrounding blanks are
// allowed, literals after a pattern's last field may be left out, and numbers take one or two
// digits (years up to four; a year of one or two digits falls in the 100 years from 50 before
// the clock's year). Raise EConvertError "'%s' is not a valid date and time" (resp. "... date",
// "... time").
TDateTime StrToDateTime(const std::string& text,
                        const TFormatSettings& settings = FormatSettings());
TDateTime StrToDate(const std::string& text, const TFormatSettings& settings = FormatSettings());
TDateTime StrToTime(const std::string& text, const TFormatSettings& settings = FormatSettings());

} // namespace platform
