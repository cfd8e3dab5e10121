/*
 * Builds number, date and time formats from a system locale, with the Hungarian settings as the
 * starting point. formatSettingsFromLocale replaces a field only when the locale supplies a text
 * that can be used, so each rejected text leaves its default in place. Date and time formats pass
 * through patternFromStrftime, and their separators are then taken from the translated pattern.
 * The process-wide settings are one static object, filled on first use and overwritten by
 * setFormatSettings.
 */
#include "platform/FormatSettings.h"

#include <cstring>
#include <string_view>

#include <langinfo.h>
#include <locale.h>

#include "platform/Ascii.h"

namespace platform {

namespace {

// One row of the translation table: the conversion without its leading '%', and the pattern text
// that replaces it.
struct Conversion
{
    std::string_view strftime;
    std::string_view pattern;
};

// "%-m" is the GNU flag for no padding.
constexpr Conversion kConversions[] = {
    {"Y", "yyyy"},     {"y", "yy"},    {"m", "MM"},       {"-m", "M"},         {"d", "dd"},
    {"-d", "d"},       {"e", "d"},     {"-e", "d"},       {"H", "HH"},         {"-H", "H"},
    {"k", "H"},        {"-k", "H"},    {"I", "hh"},       {"-I", "h"},         {"l", "h"},
    {"-l", "h"},       {"M", "mm"},    {"-M", "m"},       {"S", "ss"},         {"-S", "s"},
    {"T", "HH:mm:ss"}, {"R", "HH:mm"}, {"D", "MM/dd/yy"}, {"F", "yyyy-MM-dd"}, {"%", "%"},
};

bool isAsciiText(std::string_view text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// The first character of a pattern that is neither a pattern letter nor a blank.
std::string separatorOf(const std::string& pattern)
{
    // Blanks are skipped so that "yyyy. MM. dd." gives "." and "dd / MM" gives "/".
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const auto c = static_cast<unsigned char>(pattern[i]);
        if (isAsciiLetter(pattern[i]) || c == ' ') {
            continue;
        }
        // The lead byte tells how long a UTF-8 character is, so a separator of several bytes is
        // copied whole: 0xC2 starts a two-byte one, 0xE2 a three-byte one.
        std::size_t length = 1;
        if (c >= 0xF0) {
            length = 4;
        } else if (c >= 0xE0) {
            length = 3;
        } else if (c >= 0xC0) {
            length = 2;
        }
        return pattern.substr(i, length);
    }
    return {};
}

// The "C." prefix covers variants such as "C.UTF-8". These locales carry no regional conventions,
// so the caller keeps its defaults for them.
bool isCLocale(const char* name)
{
    return name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0 ||
           std::strncmp(name, "C.", 2) == 0;
}

// Owns a locale_t and frees it once; copying is deleted because two owners would free the same
// handle. The texts that nl_langinfo_l returns belong to the locale, so they are copied into the
// settings while this object lives.
class Locale
{
public:
    explicit Locale(const std::string& name)
        : m_locale(newlocale(LC_NUMERIC_MASK | LC_TIME_MASK, name.c_str(), nullptr))
    {}
    ~Locale()
    {
        if (m_locale != nullptr) {
            freelocale(m_locale);
        }
    }
    Locale(const Locale&) = delete;
    Locale& operator=(const Locale&) = delete;

    locale_t get() const { return m_locale; }

private:
    locale_t m_locale;
};

} // namespace

TFormatSettings hungarianFormatSettings()
{
    // The values are matched to the fields by position, so reordering TFormatSettings would
    // silently swap them.
    return {"\u00A0", ",", ".", ":", "yyyy. MM. dd.", "H:mm:ss"};
}

// Translates from left to right and gives up on the first part it cannot express, so a caller
// never gets half a pattern. "%d/%m/%Y" becomes "dd/MM/yyyy"; "%H:%M %p" gives an empty text
// because "p" is not in the table.
std::string patternFromStrftime(const std::string& strftimePattern)
{
    std::string result;
    std::string_view rest = strftimePattern;
    while (!rest.empty()) {
        if (rest.front() != '%') {
            // A literal letter would later be read as a pattern letter, such as a plain "d" as the
            // day.
            if (isAsciiLetter(rest.front())) {
                return {};
            }
            result += rest.front();
            rest.remove_prefix(1);
            continue;
        }
        rest.remove_prefix(1);
        const Conversion* match = nullptr;
        for (const Conversion& conversion : kConversions) {
            // The longest matching row wins, which keeps the result independent of the order of
            // the table.
            if (rest.starts_with(conversion.strftime) &&
                (match == nullptr || conversion.strftime.size() > match->strftime.size())) {
                match = &conversion;
            }
        }
        if (match == nullptr) {
            return {};
        }
        result += match->pattern;
        rest.remove_prefix(match->strftime.size());
    }
    return result;
}

TFormatSettings formatSettingsFromLocale(const std::string& localeName)
{
    TFormatSettings settings = hungarianFormatSettings();
    const Locale locale(localeName);
    if (locale.get() == nullptr) {
        return settings;
    }
    const bool utf8 = std::strcmp(nl_langinfo_l(CODESET, locale.get()), "UTF-8") == 0;
    // Texts of a locale in another code set are usable only when they are ASCII.
    const auto usable = [utf8](std::string_view text) { return utf8 || isAsciiText(text); };

    // The two categories are checked separately, as the environment may set one to a real locale
    // and leave the other at C.
    if (!isCLocale(nl_langinfo_l(_NL_LOCALE_NAME(LC_NUMERIC), locale.get()))) {
        // glibc has no localeconv_l; these items give the same texts of LC_NUMERIC.
        const std::string_view decimal = nl_langinfo_l(RADIXCHAR, locale.get());
        const std::string_view thousands = nl_langinfo_l(THOUSEP, locale.get());
        if (!decimal.empty() && usable(decimal)) {
            settings.DecimalSeparator = decimal;
        }
        // Unlike the decimal separator, an empty text is accepted here: it means that the locale
        // does not group digits.
        if (usable(thousands)) {
            settings.ThousandSeparator = thousands;
        }
    }
    if (!isCLocale(nl_langinfo_l(_NL_LOCALE_NAME(LC_TIME), locale.get()))) {
        const std::string date = patternFromStrftime(nl_langinfo_l(D_FMT, locale.get()));
        const std::string time = patternFromStrftime(nl_langinfo_l(T_FMT, locale.get()));
        if (!date.empty() && usable(date)) {
            settings.ShortDateFormat = date;
            // A pattern without a separator, such as "yyyyMMdd", leaves the default separator in
            // place.
            if (const std::string separator = separatorOf(date); !separator.empty()) {
                settings.DateSeparator = separator;
            }
        }
        if (!time.empty() && usable(time)) {
            settings.LongTimeFormat = time;
            if (const std::string separator = separatorOf(time); !separator.empty()) {
                settings.TimeSeparator = separator;
            }
        }
    }
    return settings;
}

namespace {

TFormatSettings& processSettings()
{
    // The empty name selects the environment's locale. The static is initialised once, so later
    // changes to the environment have no effect.
    static TFormatSettings settings = formatSettingsFromLocale("");
    return settings;
}

} // namespace

const TFormatSettings& FormatSettings()
{
    return processSettings();
}

void setFormatSettings(const TFormatSettings& settings)
{
    // Assigns into the same object that FormatSettings refers to, so references obtained earlier
    // see the new values.
    processSettings() = settings;
}

} // namespace platform
