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

// Rounds to the nearest millisecond.
TTimeStamp DateTimeToTimeStamp(TDateTime value);
TDateTime TimeStampToDateTime(const TTimeStamp& stamp);
// Milliseconds since 0001-01-01 00:00 (the platform's TimeStampToMSecs).
double TimeStampToMSecs(const TTimeStamp& stamp);
TTimeStamp MSecsToTimeStamp(double msecs);

CivilDateTime decodeDateTime(TDateTime value);
// Raises EConvertError when a part is out of range.
TDateTime encodeDateTime(const CivilDateTime& civil);
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);
bool isLeapYear(int year);

// Local civil time of a Unix time, and back (through the time zone of the environment, TZ).
TDateTime unixToLocalDateTime(std::time_t seconds);
std::time_t localDateTimeToUnix(TDateTime value);

// The current local time. The clock is injectable: tests pin it; an empty function restores the
// system clock.
TDateTime Now();
TDateTime Date();
void setClock(std::function<TDateTime()> clock);

// Formats with the platform's pattern letters (see TFormatSettings) plus "c" for the
// DateTimeToStr form.
std::string FormatDateTime(const std::string& pattern, TDateTime value,
                           const TFormatSettings& settings = FormatSettings());
// Short date and long time; the time is left out at exactly midnight.
std::string DateTimeToStr(TDateTime value, const TFormatSettings& settings = FormatSettings());
std::string DateToStr(TDateTime value, const TFormatSettings& settings = FormatSettings());
std::string TimeToStr(TDateTime value, const TFormatSettings& settings = FormatSettings());

// Parse texts of the short date form, optionally followed by a time of the long time form
// (seconds optional). Raise EConvertError "'%s' is not a valid date and time" (resp. "... date",
// "... time").
TDateTime StrToDateTime(const std::string& text, const TFormatSettings& settings = FormatSettings());
TDateTime StrToDate(const std::string& text, const TFormatSettings& settings = FormatSettings());
TDateTime StrToTime(const std::string& text, const TFormatSettings& settings = FormatSettings());

} // namespace platform
