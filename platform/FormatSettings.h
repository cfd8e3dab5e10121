#pragma once

#include <string>

namespace platform {

// The platform's locale formats for numbers, dates and times. Texts are UTF-8 (the Hungarian
// thousands separator is the no-break space U+00A0, two bytes).
struct TFormatSettings
{
    std::string ThousandSeparator;
    std::string DecimalSeparator;
    std::string DateSeparator;
    std::string TimeSeparator;
    // Patterns in the platform's letters: yyyy yy MM M dd d for dates, HH H hh h mm m ss s for
    // times; every other character is literal ("yyyy. MM. dd.", "H:mm:ss").
    std::string ShortDateFormat;
    std::string LongTimeFormat;
};

// Hungarian: U+00A0, ",", ".", ":", "yyyy. MM. dd.", "H:mm:ss".
TFormatSettings hungarianFormatSettings();
// Read from the system locale (LC_NUMERIC, LC_TIME, through newlocale and nl_langinfo_l) for
// the named locale; an empty name means the environment's (LC_ALL, LC_NUMERIC / LC_TIME, LANG).
// An unknown, C or POSIX locale gives the Hungarian settings; so does, per category, a C or
// POSIX LC_NUMERIC or LC_TIME, and, per field, a text the platform cannot express.
TFormatSettings formatSettingsFromLocale(const std::string& localeName);

// The platform pattern of a strftime date or time pattern ("%Y-%m-%d" gives "yyyy-MM-dd"), or an
// empty text when it holds a conversion without a platform letter (names, AM/PM, ...) or a
// literal letter.
std::string patternFromStrftime(const std::string& strftimePattern);

// The process-wide settings: read from the environment's locale on first use; tests override
// them.
const TFormatSettings& FormatSettings();
void setFormatSettings(const TFormatSettings& settings);

} // namespace platform
