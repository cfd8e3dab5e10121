/*
 * Checks where the format settings come from: the Hungarian defaults, a named system locale, or a
 * value set for the process. Locale names that give no usable data must end in the Hungarian
 * settings. The strftime conversion is tested alone with a table, and the whole path from locale
 * to settings with a German locale compiled for the test.
 */
#include "platform/FormatSettings.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/Sanitizers.h"

#if defined(VORTIL_ADDRESS_SANITIZER)
#include <sanitizer/lsan_interface.h>
#endif

namespace platform {
namespace {

// Compares field by field, so a failure shows which setting differs and the remaining ones are
// still checked.
void expectSame(const TFormatSettings& actual, const TFormatSettings& expected)
{
    EXPECT_EQ(actual.ThousandSeparator, expected.ThousandSeparator);
    EXPECT_EQ(actual.DecimalSeparator, expected.DecimalSeparator);
    EXPECT_EQ(actual.DateSeparator, expected.DateSeparator);
    EXPECT_EQ(actual.TimeSeparator, expected.TimeSeparator);
    EXPECT_EQ(actual.ShortDateFormat, expected.ShortDateFormat);
    EXPECT_EQ(actual.LongTimeFormat, expected.LongTimeFormat);
}

TEST(FormatSettingsTest, HungarianIsTheFallback)
{
    const TFormatSettings hu = hungarianFormatSettings();
    // The thousand separator is the no-break space U+00A0, two bytes in UTF-8, not a plain blank.
    expectSame(hu, {"\xC2\xA0", ",", ".", ":", "yyyy. MM. dd.", "H:mm:ss"});
    for (const char* name : {"C", "POSIX", "C.UTF-8", "xx_YY.NOSUCH"}) {
        SCOPED_TRACE(name);
        expectSame(formatSettingsFromLocale(name), hu);
    }
}

TEST(FormatSettingsTest, StrftimePatternsBecomePlatformPatterns)
{
    struct Case
    {
        const char* strftime;
        const char* pattern;
    };
    // An empty pattern means the format can't be expressed: 12-hour clocks, month or day names,
    // letters between the fields, unknown conversions and a lone "%" all give it. The "-" flag, %e
    // and %k drop the leading zero, so "%-m/%e/%Y" becomes "M/d/yyyy".
    const Case kCases[] = {
        {"%Y. %m. %d.", "yyyy. MM. dd."},
        {"%d.%m.%Y", "dd.MM.yyyy"},
        {"%m/%d/%y", "MM/dd/yy"},
        {"%-m/%e/%Y", "M/d/yyyy"},
        {"%F", "yyyy-MM-dd"},
        {"%H:%M:%S", "HH:mm:ss"},
        {"%T", "HH:mm:ss"},
        {"%k.%M", "H.mm"},
        {"%-H:%M", "H:mm"},
        {"%I:%M:%S %p", ""},
        {"%r", ""},
        {"%A, %d %B %Y", ""},
        {"%d de %m", ""},
        {"%Ex", ""},
        {"100%%", "100%"},
        {"%", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strftime);
        EXPECT_EQ(patternFromStrftime(c.strftime), c.pattern);
    }
}

// Compiles one locale into a private folder and points LOCPATH at it for the test.
class CompiledLocaleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vortil-locale-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs the string's own writable buffer, and
        // pattern then holds the real folder name.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        const std::string command = "localedef -i de_DE -f UTF-8 '" +
                                    (m_dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            GTEST_SKIP() << "localedef cannot compile de_DE.UTF-8 here";
        }
        if (const char* old = std::getenv("LOCPATH")) {
            m_oldPath = old;
        }
        // glibc searches the LOCPATH folder for compiled locales, so the variable must be set
        // before the test asks for de_DE.UTF-8.
        setenv("LOCPATH", m_dir.c_str(), 1);
    }
    void TearDown() override
    {
        if (m_oldPath) {
            setenv("LOCPATH", m_oldPath->c_str(), 1);
        } else {
            unsetenv("LOCPATH");
        }
        std::filesystem::remove_all(m_dir);
    }

    std::filesystem::path m_dir;
    // An optional keeps an unset variable apart from one set to empty text, which decides between
    // setenv and unsetenv in TearDown.
    std::optional<std::string> m_oldPath;
};

TEST_F(CompiledLocaleTest, ReadsNumbersDatesAndTimesOfTheLocale)
{
#if defined(VORTIL_ADDRESS_SANITIZER)
    // glibc's newlocale never frees the search path it builds from LOCPATH.
    __lsan_disable();
#endif
    const TFormatSettings settings = formatSettingsFromLocale("de_DE.UTF-8");
#if defined(VORTIL_ADDRESS_SANITIZER)
    // Leak checking is off for that one call only, so leaks from the rest of the test are still
    // reported.
    __lsan_enable();
#endif
    // The thousand separator, date and time differ from the Hungarian settings, so a silent
    // fallback would fail here.
    expectSame(settings, {".", ",", ".", ":", "dd.MM.yyyy", "HH:mm:ss"});
}

TEST(FormatSettingsTest, ProcessSettingsCanBeOverridden)
{
    // The settings are shared by the process, so they are put back at the end; the EXPECT checks
    // between don't leave the test early and skip that.
    const TFormatSettings saved = FormatSettings();
    TFormatSettings custom = hungarianFormatSettings();
    custom.DecimalSeparator = ".";
    setFormatSettings(custom);
    EXPECT_EQ(FormatSettings().DecimalSeparator, ".");
    setFormatSettings(saved);
    EXPECT_EQ(FormatSettings().ShortDateFormat, saved.ShortDateFormat);
}

} // namespace
} // namespace platform
