/*
 * Comparisons and sort keys start by turning a numeric LocaleID into a slot of one process-wide
 * cache, which opens the ICU collator for that slot and case flag when it is first asked for. The
 * comparison functions and collationSortKey work on the shared collator, while CollationKeyBuilder
 * clones it once and then uses its own copy and buffers. An unknown LocaleID or a failed open
 * shows up as a null collator, which the callers turn into 0 or false. Changing the user locale
 * closes the cached collators, so it must not overlap with a call that still holds one of them.
 */
#include "platform/Collation.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <optional>

#include <unicode/ucol.h>

#include "platform/Utf8.h"

namespace platform {

namespace {

struct KnownLocale
{
    std::uint32_t id;
    const char* icuName;
};

// An entry's index plus one is its cache slot: 0x040E at index 0 gets slot 1, and
// CollatorCache::get subtracts the one again to find the ICU name. A new entry enlarges kSlotCount
// by itself.
constexpr KnownLocale kKnownLocales[] = {
    {0x040E, "hu_HU"}, {0x0409, "en_US"}, {0x007F, "root"},  {0x0809, "en_GB"}, {0x0407, "de_DE"},
    {0x040C, "fr_FR"}, {0x0410, "it_IT"}, {0x0C0A, "es_ES"}, {0x0405, "cs_CZ"}, {0x041B, "sk_SK"},
    {0x0415, "pl_PL"}, {0x0424, "sl_SI"}, {0x041A, "hr_HR"}, {0x0418, "ro_RO"}, {0x0419, "ru_RU"},
};

// Slot 0 serves the user's default locale, slot i + 1 the known locale i.
constexpr std::size_t kSlotCount = std::size(kKnownLocales) + 1;
constexpr int kNoSlot = -1;

int slotOf(std::uint32_t localeId)
{
    // Both default LocaleIDs share slot 0, so setUserDefaultLocale changes them together.
    if (localeId == kLocaleUserDefault || localeId == kLocaleSystemDefault) {
        return 0;
    }
    for (std::size_t i = 0; i < std::size(kKnownLocales); ++i) {
        if (kKnownLocales[i].id == localeId) {
            return static_cast<int>(i + 1);
        }
    }
    return kNoSlot;
}

std::string environmentLocale()
{
    std::string name;
    for (const char* variable : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        const char* value = std::getenv(variable);
        // An empty variable counts as unset, so the search goes on to the next one.
        if (value != nullptr && *value != '\0') {
            name = value;
            break;
        }
    }
    // "hu_HU.UTF-8@euro": the code set and the modifier mean nothing to ICU's collators.
    name = name.substr(0, name.find_first_of(".@"));
    // Tested after the cut above, so "C.UTF-8" counts as C as well.
    if (name.empty() || name == "C" || name == "POSIX") {
        return "hu_HU";
    }
    return name;
}

// Collators are created on first use and then read without the lock: the engine compares on
// every step of its sorts.
class CollatorCache
{
public:
    ~CollatorCache() { clear(); }

    UCollator* get(int slot, bool ignoreCase)
    {
        std::atomic<UCollator*>& entry = m_collators[static_cast<std::size_t>(slot)][ignoreCase];
        // The acquire pairs with the release store below: a thread that sees the pointer also sees
        // the collator fully set up.
        UCollator* collator = entry.load(std::memory_order_acquire);
        if (collator != nullptr) {
            return collator;
        }
        std::lock_guard lock(m_mutex);
        // Another thread may have filled the entry while this one waited. The mutex already orders
        // the two, so a relaxed load is enough.
        collator = entry.load(std::memory_order_relaxed);
        if (collator == nullptr) {
            const std::string name =
                slot == 0 ? userLocaleLocked() : kKnownLocales[slot - 1].icuName;
            collator = open(name, ignoreCase);
            // A failed open stores null again, so the next call for this slot retries.
            entry.store(collator, std::memory_order_release);
        }
        return collator;
    }

    void setUserLocale(const std::string& name)
    {
        std::lock_guard lock(m_mutex);
        // Slot 0 was opened under the old name and has to go; the other slots go with it and
        // reopen on demand.
        clear();
        if (name.empty()) {
            m_userLocale.reset();
        } else {
            // Not assigned: GCC 12's Release build wrongly calls that maybe-uninitialized.
            m_userLocale.emplace(name);
        }
    }

    std::string userLocale()
    {
        std::lock_guard lock(m_mutex);
        return userLocaleLocked();
    }

private:
    static UCollator* open(const std::string& name, bool ignoreCase)
    {
        UErrorCode status = U_ZERO_ERROR;
        // ICU functions do nothing when status already holds a failure, so the single check below
        // covers the open and both attributes.
        UCollator* collator = ucol_open(name.c_str(), &status);
        ucol_setAttribute(collator, UCOL_STRENGTH, ignoreCase ? UCOL_SECONDARY : UCOL_TERTIARY,
                          &status);
        ucol_setAttribute(collator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
        if (U_FAILURE(status)) {
            // ucol_close ignores null, so this line also serves an open that gave no collator.
            ucol_close(collator);
            return nullptr;
        }
        return collator;
    }

    // Requires m_mutex to be held: get and userLocale call it under their lock, and a std::mutex
    // cannot be locked twice by one thread.
    std::string userLocaleLocked()
    {
        if (!m_userLocale) {
            m_userLocale = environmentLocale();
        }
        return *m_userLocale;
    }

    void clear()
    {
        for (auto& pair : m_collators) {
            for (auto& entry : pair) {
                // The exchange leaves null behind, so a later get opens a new collator instead of
                // using a closed one.
                ucol_close(entry.exchange(nullptr));
            }
        }
    }

    std::mutex m_mutex;
    std::optional<std::string> m_userLocale;
    // First index: the slot; second: 0 with case, 1 without. Null means not opened yet, or that
    // the open failed.
    std::array<std::array<std::atomic<UCollator*>, 2>, kSlotCount> m_collators{};
};

CollatorCache& cache()
{
    static CollatorCache instance;
    return instance;
}

UCollator* collatorFor(std::uint32_t localeId, std::uint32_t flags)
{
    const int slot = slotOf(localeId);
    if (slot == kNoSlot) {
        return nullptr;
    }
    return cache().get(slot, (flags & kNormIgnoreCase) != 0);
}

int toCstr(UCollationResult result)
{
    // ICU's results are -1, 0 and 1, so adding 2 gives kCstrLessThan, kCstrEqual and
    // kCstrGreaterThan.
    return static_cast<int>(result) + kCstrEqual;
}

// ICU takes 32-bit lengths.
template <typename Char>
bool fitsIcu(std::basic_string_view<Char> text)
{
    return text.size() <= static_cast<std::size_t>(INT32_MAX);
}

} // namespace

int CompareStringA(std::uint32_t localeId, std::uint32_t flags, std::string_view a,
                   std::string_view b)
{
    UCollator* collator = collatorFor(localeId, flags);
    if (collator == nullptr || !fitsIcu(a) || !fitsIcu(b)) {
        return 0;
    }
    UErrorCode status = U_ZERO_ERROR;
    // An empty view may hold a null pointer, which ICU refuses.
    const UCollationResult result =
        ucol_strcollUTF8(collator, a.empty() ? "" : a.data(), static_cast<int32_t>(a.size()),
                         b.empty() ? "" : b.data(), static_cast<int32_t>(b.size()), &status);
    return U_FAILURE(status) ? 0 : toCstr(result);
}

int CompareStringW(std::uint32_t localeId, std::uint32_t flags, std::u16string_view a,
                   std::u16string_view b)
{
    UCollator* collator = collatorFor(localeId, flags);
    if (collator == nullptr || !fitsIcu(a) || !fitsIcu(b)) {
        return 0;
    }
    // ucol_strcoll reports no status, so 0 comes only from the checks above.
    const UCollationResult result =
        ucol_strcoll(collator, a.empty() ? u"" : a.data(), static_cast<int32_t>(a.size()),
                     b.empty() ? u"" : b.data(), static_cast<int32_t>(b.size()));
    return toCstr(result);
}

namespace {

// UTF-8 to UTF-16 as utf8ToUtf16 converts, into a buffer kept from call to call.
void toUtf16(std::string_view text, std::u16string& wide)
{
    wide.clear();
    for (std::size_t pos = 0; pos < text.size();) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        // ASCII bytes bypass the decoder. From 0x80 on, utf8Next moves pos past the sequence it
        // reads.
        if (byte < 0x80) {
            wide.push_back(byte);
            ++pos;
            continue;
        }
        const char32_t c = utf8Next(text, pos);
        if (c < 0x10000) {
            wide.push_back(static_cast<char16_t>(c));
        } else {
            // Code points beyond 16 bits become a surrogate pair: U+1F600 less 0x10000 is 0xF600,
            // whose upper bits give 0xD83D and whose lower ten give 0xDE00.
            wide.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            wide.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
    }
}

// Writes the sort key of wide into scratch, which only ever grows, so that a buffer kept from
// call to call is not filled with zeros for every key. Returns the key's length without ICU's
// terminating zero byte, or -1 when ICU fails.
std::int32_t writeSortKey(const UCollator* collator, std::u16string_view wide, std::string& scratch)
{
    if (wide.size() > static_cast<std::size_t>(INT32_MAX)) {
        return -1;
    }
    const auto length = static_cast<int32_t>(wide.size());
    const auto fill = [&] {
        return ucol_getSortKey(
            collator, wide.empty() ? u"" : wide.data(), length,
            reinterpret_cast<std::uint8_t*>(scratch.data()),
            static_cast<int32_t>(std::min<std::size_t>(scratch.size(), INT32_MAX)));
    };
    // A first guess that can save the second pass: 10 UTF-16 units get 56 bytes.
    if (scratch.size() < 4 * wide.size() + 16) {
        scratch.resize(4 * wide.size() + 16);
    }
    int32_t needed = fill();
    // ICU returns the full key length even when the buffer was too small, so the second pass can
    // be given exactly that size.
    if (needed > static_cast<int32_t>(scratch.size())) {
        scratch.resize(static_cast<std::size_t>(needed));
        needed = fill();
    }
    return needed > 0 ? needed - 1 : -1;
}

} // namespace

bool collationSortKey(std::uint32_t localeId, std::uint32_t flags, std::string_view text,
                      std::string& key)
{
    // Cleared before the checks, so a failure leaves key empty, whereas
    // CollationKeyBuilder::append leaves its output as it was.
    key.clear();
    UCollator* collator = collatorFor(localeId, flags);
    if (collator == nullptr || !fitsIcu(text)) {
        return false;
    }
    const std::int32_t length = writeSortKey(collator, utf8ToUtf16(text), key);
    // writeSortKey sizes the buffer generously, so the key has to be cut to its real length here.
    key.resize(length < 0 ? 0 : static_cast<std::size_t>(length));
    return length >= 0;
}

CollationKeyBuilder::CollationKeyBuilder(std::uint32_t localeId, std::uint32_t flags)
{
    const UCollator* shared = collatorFor(localeId, flags);
    if (shared != nullptr) {
        UErrorCode status = U_ZERO_ERROR;
        // The clone is independent of the cache: append takes no lock and shares no collator with
        // other threads.
        m_collator = ucol_clone(shared, &status);
        if (U_FAILURE(status)) {
            ucol_close(m_collator);
            m_collator = nullptr;
        }
    }
}

CollationKeyBuilder::~CollationKeyBuilder()
{
    ucol_close(m_collator);
}

bool CollationKeyBuilder::append(std::string_view text, std::string& out)
{
    if (m_collator == nullptr || !fitsIcu(text)) {
        return false;
    }
    toUtf16(text, m_wide);
    const std::int32_t length = writeSortKey(m_collator, m_wide, m_key);
    if (length < 0) {
        return false;
    }
    // m_key never shrinks and may hold the tail of an earlier, longer key, so just the first
    // length bytes belong to this one.
    out.append(m_key, 0, static_cast<std::size_t>(length));
    return true;
}

bool isKnownLocale(std::uint32_t localeId)
{
    return slotOf(localeId) != kNoSlot;
}

void setUserDefaultLocale(const std::string& icuLocaleName)
{
    cache().setUserLocale(icuLocaleName);
}

std::string userDefaultLocale()
{
    return cache().userLocale();
}

} // namespace platform
