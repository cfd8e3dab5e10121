/*
 * Handles a date and time as one floating point number, whole days from 1899-12-30 plus a fraction
 * of a day, and converts it to and from calendar fields, time stamps, Unix seconds and text.
 * Values are taken apart by splitValue, which checks the range and rounds to milliseconds, and put
 * together by joinValue; daysFromCivil and civilFromDays translate between day numbers and dates.
 * Formatting and parsing cut their patterns with the same forEachToken, so both see the same
 * fields. The replaceable clock is the state shared between calls: Now reads it, and through Now
 * so do Date and the parsers, which need the current year.
 */
#include "platform/DateTime.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/Convert.h"
#include "platform/Exceptions.h"

namespace platform {

namespace {

constexpr std::int64_t kMSecsPerDay = 86400000;
// Days from 1970-01-01 back to the day count's origin, 1899-12-30.
constexpr std::int64_t kUnixEpochDay = 25569;
// Time-stamp Date of 1899-12-30.
constexpr std::int64_t kDateDelta = 693594;
// The largest day count whose time-stamp Date fits 32 bits.
constexpr double kMaxDays = 2147483647.0 - kDateDelta;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t year, int month, int day)
{
    // The year is counted from March, which puts the leap day at its end; January and February
    // therefore belong to the year before.
    year -= month <= 2 ? 1 : 0;
    // Integer division truncates toward zero. Taking off 399 first makes it round down for
    // negative years, so yearOfEra stays within 0 to 399.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    // The days before the month, with March as month 0: March gives 2 / 5 = 0, April 155 / 5 = 31,
    // May 308 / 5 = 61.
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 400 years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01, so the
    // latter comes out as 0.
    return era * 146097 + dayOfEra - 719468;
}

// The inverse of daysFromCivil, with the same 400-year eras and years that begin in March.
void civilFromDays(std::int64_t days, int& year, int& month, int& day)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    // The corrections take out the leap days passed so far; without them the last day of a leap
    // year would already count as the next year.
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    // Indexes 0 to 9 are March to December; 10 and 11 are January and February, for which the year
    // below is raised by one.
    month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

int daysInMonth(int year, int month)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Requires month in 1 to 12, as it indexes the table.
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// A day count and the milliseconds of that day, in [0, kMSecsPerDay).
struct DayTime
{
    std::int64_t day = 0;
    std::int64_t msecs = 0;
};

DayTime splitValue(TDateTime value)
{
    // The range check also keeps the casts below defined. NaN would pass a plain comparison with
    // kMaxDays, so isfinite has to catch it.
    if (!std::isfinite(value) || std::fabs(value) > kMaxDays) {
        throw EConvertError("'" + FloatToStr(value) + "' is not a valid date and time");
    }
    // Within kMaxDays the conversions to integers truncate exactly, and a fraction of the day
    // below 2^52 milliseconds is rounded half away from zero as llround does.
    const auto day = static_cast<std::int64_t>(value);
    // The distance from the whole day is the time of day for negative values too: -1.25 is day -1
    // at 06:00, and -0.25 means the same moment as 0.25.
    const double time = std::fabs(value - static_cast<double>(day)) * kMSecsPerDay;
    const auto msecs = static_cast<std::int64_t>(time);
    DayTime result{day, msecs + (time - static_cast<double>(msecs) >= 0.5 ? 1 : 0)};
    // The time counts forward from midnight whatever the sign, so rounding up to a whole day
    // always moves to the next civil day.
    if (result.msecs == kMSecsPerDay) {
        ++result.day;
        result.msecs = 0;
    }
    return result;
}

// The counterpart of splitValue; msecs must not be negative. Whole days in msecs are carried
// first. Before day 0 the time is subtracted, so day -1 at 06:00 becomes -1.25, not -0.75.
TDateTime joinValue(std::int64_t day, std::int64_t msecs)
{
    day += msecs / kMSecsPerDay;
    const double time = static_cast<double>(msecs % kMSecsPerDay) / kMSecsPerDay;
    const auto whole = static_cast<double>(day);
    return day >= 0 ? whole + time : whole - time;
}

bool validDate(int year, int month, int day)
{
    // The order of the tests matters: daysInMonth may be called only once the month is known to be
    // valid.
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= daysInMonth(year, month);
}

bool validTime(int hour, int minute, int second, int millisecond)
{
    return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 &&
           millisecond >= 0 && millisecond < 1000;
}

std::int64_t dayOf(int year, int month, int day)
{
    // 1970-01-01 gives 25569 and 1899-12-30 gives 0.
    return daysFromCivil(year, month, day) + kUnixEpochDay;
}

std::int64_t msecsOf(int hour, int minute, int second, int millisecond)
{
    return ((hour * 60 + minute) * 60 + second) * std::int64_t{1000} + millisecond;
}

std::function<TDateTime()>& clockFunction()
{
    // An empty function means the system clock.
    static std::function<TDateTime()> clock;
    return clock;
}

TDateTime localDateTimeOf(std::time_t seconds, std::int64_t millisecond)
{
    std::tm local{};
    // Fails when the year does not fit the fields of std::tm.
    if (localtime_r(&seconds, &local) == nullptr) {
        throw ERangeError("Range check error");
    }
    // tm_sec may be 60 on a leap second; joinValue carries it into the next day.
    return joinValue(dayOf(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
                     (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * 1000 +
                         millisecond);
}

// --- patterns ---

// One element of a date or time pattern: a field letter with its width, or one literal byte.
struct Token
{
    // 0 marks a literal; width then has no meaning.
    char field = 0;
    int width = 0;
    char literal = 0;
};

// Calls visit with each token of pattern in turn.
template <class Visit>
void forEachToken(std::string_view pattern, const Visit& visit)
{
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        std::size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c) {
            ++run;
        }
        int width = 0;
        if (c == 'y') {
            // A single y is a literal, and a run is used up piece by piece: "yyy" gives a
            // two-digit year and a literal y, "yyyyy" a four-digit year and a literal y.
            width = run >= 4 ? 4 : run >= 2 ? 2 : 0;
        } else if (c == 'M' || c == 'd' || c == 'H' || c == 'h' || c == 'm' || c == 's') {
            // Longer runs split as well: "MMM" is a two-digit month followed by a one-digit month.
            width = run >= 2 ? 2 : 1;
        } else if (c == 'c') {
            width = 1;
        }
        if (width == 0) {
            // Literals pass one byte at a time, so a multi-byte UTF-8 character takes several
            // tokens.
            visit(Token{0, 0, c});
            ++i;
        } else {
            visit(Token{c, width, 0});
            i += static_cast<std::size_t>(width);
        }
    }
}

// Parsing has to look ahead at what remains of the pattern, so it needs the tokens as a list;
// formatting does without one.
std::vector<Token> tokenize(std::string_view pattern)
{
    std::vector<Token> tokens;
    forEachToken(pattern, [&tokens](const Token& token) { tokens.push_back(token); });
    return tokens;
}

// value in decimal, zero-padded to width characters (the sign included), as printf's "%0*lld".
void appendNumber(std::string& out, long long value, int width)
{
    char digits[24];
    int count = 0;
    unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                             : static_cast<unsigned long long>(value);
    // Collects the digits from the last to the first. The test at the end lets 0 produce one
    // digit.
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) {
        out += '-';
        // The sign takes one of the places: -5 with width 4 gives "-005".
        --width;
    }
    if (width > count) {
        out.append(static_cast<std::size_t>(width - count), '0');
    }
    while (count > 0) {
        out += digits[--count];
    }
}

// Inside the "c" form the settings' own patterns are formatted with "c" as a literal, so a
// pattern holding it cannot recurse.
void appendFormatted(std::string& out, std::string_view pattern, const CivilDateTime& civil,
                     const TFormatSettings& settings, bool inCForm = false)
{
    forEachToken(pattern, [&](const Token& token) {
        switch (token.field) {
        case 0:
            out += token.literal;
            break;
        case 'y':
            // Day counts far enough back give negative years; std::abs keeps the sign out of the
            // two-digit form.
            appendNumber(out, token.width == 4 ? civil.Year : std::abs(civil.Year) % 100,
                         token.width);
            break;
        case 'M':
            appendNumber(out, civil.Month, token.width);
            break;
        case 'd':
            appendNumber(out, civil.Day, token.width);
            break;
        case 'H':
            appendNumber(out, civil.Hour, token.width);
            break;
        case 'h':
            // Hours 0 and 12 both show as 12, and 13 shows as 1; no field tells morning from
            // afternoon.
            appendNumber(out, civil.Hour % 12 == 0 ? 12 : civil.Hour % 12, token.width);
            break;
        case 'm':
            appendNumber(out, civil.Minute, token.width);
            break;
        case 's':
            appendNumber(out, civil.Second, token.width);
            break;
        case 'c':
            if (inCForm) {
                out += 'c';
                break;
            }
            appendFormatted(out, settings.ShortDateFormat, civil, settings, true);
            // The platform leaves the time out at midnight; milliseconds do not count.
            if (civil.Hour != 0 || civil.Minute != 0 || civil.Second != 0) {
                out += ' ';
                appendFormatted(out, settings.LongTimeFormat, civil, settings, true);
            }
            break;
        }
    });
}

void skipBlanks(std::string_view text, std::size_t& pos)
{
    while (pos < text.size() && text[pos] == ' ') {
        ++pos;
    }
}

// Reads the fields of pattern from text at pos into civil. Blanks of the pattern match any run
// of blanks; literals after the last field may be missing; with optionalSeconds the text may
// end where only a seconds field and literals remain. Sets years of one or two digits through
// the platform's century window of 50 years.
bool parsePattern(std::string_view text, std::size_t& pos, std::string_view pattern,
                  bool optionalSeconds, CivilDateTime& civil)
{
    const std::vector<Token> tokens = tokenize(pattern);
    // Whether the tokens from here on can be absent from the text: literals, and seconds fields
    // when allowed.
    const auto onlyOptionalLeft = [&](std::size_t from, bool allowSeconds) {
        for (std::size_t k = from; k < tokens.size(); ++k) {
            if (tokens[k].field != 0 && !(allowSeconds && tokens[k].field == 's')) {
                return false;
            }
        }
        return true;
    };
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        const Token& token = tokens[k];
        if (token.field == 0 && token.literal == ' ') {
            skipBlanks(text, pos);
            continue;
        }
        const bool atEnd = text.find_first_not_of(' ', pos) == std::string_view::npos;
        // With "H:mm:ss" the text "8:30" ends here, before the second colon; Second keeps the
        // value the caller gave it.
        if (atEnd && onlyOptionalLeft(k, optionalSeconds)) {
            return true;
        }
        if (token.field == 0) {
            if (pos < text.size() && text[pos] == token.literal) {
                ++pos;
            } else if (!onlyOptionalLeft(k, false)) {
                return false;
            }
            continue;
        }
        // The width in the pattern is ignored when reading: "MM" takes "5" as well as "05", and
        // "yy" takes up to four digits. The limit is what separates adjoining fields, as in
        // "yyyyMMdd".
        const int maxDigits = token.field == 'y' ? 4 : 2;
        int digits = 0;
        int number = 0;
        while (digits < maxDigits && pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            number = number * 10 + (text[pos] - '0');
            ++pos;
            ++digits;
        }
        if (digits == 0) {
            return false;
        }
        switch (token.field) {
        case 'y':
            if (digits <= 2) {
                // With 2024 as the current year the window starts at 1974: 80 becomes 1980, while
                // 30 first becomes 1930, which is too early, and so 2030. Years typed with three
                // or four digits stand as they are.
                const int windowStart = decodeDateTime(Now()).Year - 50;
                number += windowStart / 100 * 100;
                if (number < windowStart) {
                    number += 100;
                }
            }
            civil.Year = number;
            break;
        // Ranges are not checked here; parse does that once the whole text has been read.
        case 'M':
            civil.Month = number;
            break;
        case 'd':
            civil.Day = number;
            break;
        case 'H':
        // Read like H: the number is taken as the hour of a 24-hour day.
        case 'h':
            civil.Hour = number;
            break;
        case 'm':
            civil.Minute = number;
            break;
        case 's':
            civil.Second = number;
            break;
        // Reached by a "c" field, which can be formatted but not parsed.
        default:
            return false;
        }
    }
    return true;
}

// The order must match kMessages in parse, which is indexed by these values.
enum class ParseKind
{
    Date,
    Time,
    DateTime
};

TDateTime parse(const std::string& text, const TFormatSettings& settings, ParseKind kind)
{
    static constexpr const char* kMessages[] = {"' is not a valid date", "' is not a valid time",
                                                "' is not a valid date and time"};
    CivilDateTime civil;
    // Fields that the pattern lacks keep these values: the current year, January and the 1st.
    civil.Year = decodeDateTime(Date()).Year;
    civil.Month = 1;
    civil.Day = 1;
    std::size_t pos = 0;
    skipBlanks(text, pos);
    bool ok = true;
    if (kind != ParseKind::Time) {
        ok = parsePattern(text, pos, settings.ShortDateFormat, false, civil);
        skipBlanks(text, pos);
    }
    // For a DateTime the time is optional: it is parsed only if text remains after the date.
    if (ok && (kind == ParseKind::Time || (kind == ParseKind::DateTime && pos < text.size()))) {
        ok = parsePattern(text, pos, settings.LongTimeFormat, true, civil);
        skipBlanks(text, pos);
    }
    // Text left over after the patterns is an error. A plain time skips the date check, as its
    // result lies on day 0.
    ok = ok && pos == text.size() &&
         (kind == ParseKind::Time || validDate(civil.Year, civil.Month, civil.Day)) &&
         validTime(civil.Hour, civil.Minute, civil.Second, 0);
    if (!ok) {
        throw EConvertError("'" + text + kMessages[static_cast<int>(kind)]);
    }
    const std::int64_t msecs = msecsOf(civil.Hour, civil.Minute, civil.Second, 0);
    if (kind == ParseKind::Time) {
        return joinValue(0, msecs);
    }
    return joinValue(dayOf(civil.Year, civil.Month, civil.Day), msecs);
}

} // namespace

bool isLeapYear(int year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

TTimeStamp DateTimeToTimeStamp(TDateTime value)
{
    const DayTime split = splitValue(value);
    // Both values fit 32 bits, because splitValue has limited the day count to kMaxDays.
    return {static_cast<std::int32_t>(split.msecs),
            static_cast<std::int32_t>(split.day + kDateDelta)};
}

TDateTime TimeStampToDateTime(const TTimeStamp& stamp)
{
    // Date 1 is 0001-01-01, so earlier days are refused, although DateTimeToTimeStamp can produce
    // them.
    if (stamp.Date <= 0 || stamp.Time < 0 || stamp.Time >= kMSecsPerDay) {
        throw EConvertError(Format("'%d.%d' is not a valid timestamp", stamp.Date, stamp.Time));
    }
    return joinValue(stamp.Date - kDateDelta, stamp.Time);
}

double TimeStampToMSecs(const TTimeStamp& stamp)
{
    return static_cast<double>(stamp.Date) * kMSecsPerDay + stamp.Time;
}

TTimeStamp MSecsToTimeStamp(double msecs)
{
    const double rounded = std::round(msecs);
    // Rounding down keeps Time from going negative: -1 millisecond gives Date -1 and Time
    // 86399999.
    const double date = std::floor(rounded / kMSecsPerDay);
    // NaN makes both range comparisons false, so it needs the isfinite test.
    if (!std::isfinite(rounded) || date < INT32_MIN || date > INT32_MAX) {
        throw EConvertError("'" + FloatToStr(msecs) + "' is not a valid timestamp");
    }
    return {static_cast<std::int32_t>(rounded - date * kMSecsPerDay),
            static_cast<std::int32_t>(date)};
}

CivilDateTime decodeDateTime(TDateTime value)
{
    const DayTime split = splitValue(value);
    CivilDateTime civil;
    civilFromDays(split.day - kUnixEpochDay, civil.Year, civil.Month, civil.Day);
    // Rounding to milliseconds was done before the split into fields, so 59.9996 seconds has
    // already moved to the next minute and no field reads 60.
    civil.Hour = static_cast<int>(split.msecs / 3600000);
    civil.Minute = static_cast<int>(split.msecs / 60000 % 60);
    civil.Second = static_cast<int>(split.msecs / 1000 % 60);
    civil.Millisecond = static_cast<int>(split.msecs % 1000);
    return civil;
}

TDateTime encodeDateTime(const CivilDateTime& civil)
{
    // These two calls are made for their exceptions. Their results cannot simply be added, since
    // before 1899-12-30 the time has to be subtracted.
    EncodeDate(civil.Year, civil.Month, civil.Day);
    EncodeTime(civil.Hour, civil.Minute, civil.Second, civil.Millisecond);
    return joinValue(dayOf(civil.Year, civil.Month, civil.Day),
                     msecsOf(civil.Hour, civil.Minute, civil.Second, civil.Millisecond));
}

TDateTime EncodeDate(int year, int month, int day)
{
    if (!validDate(year, month, day)) {
        throw EConvertError("Invalid argument to date encode");
    }
    return static_cast<double>(dayOf(year, month, day));
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond)
{
    if (!validTime(hour, minute, second, millisecond)) {
        throw EConvertError("Invalid argument to time encode");
    }
    return joinValue(0, msecsOf(hour, minute, second, millisecond));
}

TDateTime unixToLocalDateTime(std::time_t seconds)
{
    return localDateTimeOf(seconds, 0);
}

std::time_t localDateTimeToUnix(TDateTime value)
{
    const CivilDateTime civil = decodeDateTime(value);
    std::tm local{};
    local.tm_year = civil.Year - 1900;
    local.tm_mon = civil.Month - 1;
    local.tm_mday = civil.Day;
    local.tm_hour = civil.Hour;
    local.tm_min = civil.Minute;
    local.tm_sec = civil.Second;
    // A negative value lets mktime work out whether daylight saving time applies.
    local.tm_isdst = -1;
    // -1 is also the valid result for the second before 1970-01-01 UTC, so errno, cleared
    // beforehand, has to tell it from a failure. Milliseconds of value are dropped.
    errno = 0;
    const std::time_t result = std::mktime(&local);
    if (result == -1 && errno != 0) {
        throw ERangeError("Range check error");
    }
    return result;
}

TDateTime Now()
{
    if (const auto& clock = clockFunction()) {
        return clock();
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Nanoseconds are cut to whole milliseconds, not rounded, so the result does not run ahead of
    // the clock's millisecond.
    return localDateTimeOf(now.tv_sec, now.tv_nsec / 1000000);
}

TDateTime Date()
{
    // Cutting toward zero removes the time on both sides of day 0: -1.25 gives -1, the same day.
    return std::trunc(Now());
}

void setClock(std::function<TDateTime()> clock)
{
    // An empty function brings the system clock back. The assignment takes no lock, so no other
    // thread may be in Now, Date or a parser meanwhile.
    clockFunction() = std::move(clock);
}

std::string FormatDateTime(const std::string& pattern, TDateTime value,
                           const TFormatSettings& settings)
{
    std::string result;
    // No pattern field shows milliseconds: 59.9 seconds is written as 59.
    appendFormatted(result, pattern, decodeDateTime(value), settings);
    return result;
}

std::string DateTimeToStr(TDateTime value, const TFormatSettings& settings)
{
    return FormatDateTime("c", value, settings);
}

std::string DateToStr(TDateTime value, const TFormatSettings& settings)
{
    return FormatDateTime(settings.ShortDateFormat, value, settings);
}

std::string TimeToStr(TDateTime value, const TFormatSettings& settings)
{
    // Unlike the "c" form, this writes the time at midnight too.
    return FormatDateTime(settings.LongTimeFormat, value, settings);
}

TDateTime StrToDateTime(const std::string& text, const TFormatSettings& settings)
{
    return parse(text, settings, ParseKind::DateTime);
}

TDateTime StrToDate(const std::string& text, const TFormatSettings& settings)
{
    return parse(text, settings, ParseKind::Date);
}

TDateTime StrToTime(const std::string& text, const TFormatSettings& settings)
{
    return parse(text, settings, ParseKind::Time);
}

} // namespace platform
