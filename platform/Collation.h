#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct UCollator;

namespace platform {

// Stand-in for the Windows functions CompareStringA and CompareStringW: an ICU collator per
// LocaleID and case flag, created on first use and cached.
//
// LocaleIDs: 1024 (LOCALE_USER_DEFAULT) and 2048 (LOCALE_SYSTEM_DEFAULT) mean the environment's
// locale (LC_ALL, LC_COLLATE, LANG in that order); C, POSIX or nothing set means Hungarian.
// A fixed table maps further LocaleIDs to ICU locales (0x040E Hungarian, 0x0409 US English,
// 0x007F invariant, and a few more); any other LocaleID makes the comparison fail.
//
// Blanks and punctuation count. NORM_IGNORECASE compares at secondary strength (accents count,
// case does not); without it, tertiary strength. Other flag bits are ignored. Invalid UTF-8
// compares as U+FFFD per invalid sequence (see Utf8.h).

constexpr std::uint32_t kLocaleUserDefault = 1024;
constexpr std::uint32_t kLocaleSystemDefault = 2048;
constexpr std::uint32_t kNormIgnoreCase = 0x00000001;

constexpr int kCstrLessThan = 1;
constexpr int kCstrEqual = 2;
constexpr int kCstrGreaterThan = 3;

// Compares two UTF-8 texts. Returns kCstrLessThan, kCstrEqual or kCstrGreaterThan, or 0 when the
// LocaleID is unknown or ICU fails.
int CompareStringA(std::uint32_t localeId, std::uint32_t flags, std::string_view a,
                   std::string_view b);
// The same for wide (UTF-16) texts.
int CompareStringW(std::uint32_t localeId, std::uint32_t flags, std::u16string_view a,
                   std::u16string_view b);

// The collation sort key of text: comparing two keys bytewise as unsigned bytes (as
// std::string::compare does) gives the sign CompareStringA gives for the texts. The key holds no
// terminating zero byte. Returns false when the LocaleID is unknown or ICU fails.
bool collationSortKey(std::uint32_t localeId, std::uint32_t flags, std::string_view text,
                      std::string& key);

// Builds the sort keys collationSortKey gives, for one LocaleID and flag set, with a collator of
// its own and buffers reused from call to call: builders on different threads run at once.
class CollationKeyBuilder
{
public:
    // Requires: no setUserDefaultLocale runs meanwhile.
    CollationKeyBuilder(std::uint32_t localeId, std::uint32_t flags);
    ~CollationKeyBuilder();
    CollationKeyBuilder(const CollationKeyBuilder&) = delete;
    CollationKeyBuilder& operator=(const CollationKeyBuilder&) = delete;

    // False when the LocaleID is unknown or ICU failed to give a collator.
    bool valid() const { return m_collator != nullptr; }

    // Appends the sort key of text to out. Returns false, leaving out as it was, when the
    // builder is not valid or ICU fails.
    bool append(std::string_view text, std::string& out);

private:
    UCollator* m_collator = nullptr;
    std::u16string m_wide;
    std::string m_key;
};

// Whether the LocaleID is one the table knows.
bool isKnownLocale(std::uint32_t localeId);

// The ICU locale name used for 1024 and 2048. Tests pin it; an empty name goes back to the
// environment's rule, read again at the next use. Clears the collator cache.
// Requires: no comparison runs on another thread meanwhile.
void setUserDefaultLocale(const std::string& icuLocaleName);
// The pinned name, else the environment's locale without code set and modifier
// ("hu_HU.UTF-8" gives "hu_HU"), read once until the next setUserDefaultLocale.
std::string userDefaultLocale();

} // namespace platform
