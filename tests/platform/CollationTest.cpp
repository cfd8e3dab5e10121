/*
 * Checks locale-aware string comparison and the binary sort keys that must put texts in the same
 * order. One table fixes the results of the comparison functions, and the random tests then use
 * those functions as the reference for keys made one at a time or appended by a builder. The user
 * default locale is state shared by the whole process, so the fixtures set it back after a test
 * that may have moved it. Two tests run the same calls on several threads and look for differing
 * results.
 */
#include "platform/Collation.h"

#include <cstdlib>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Utf8.h"

namespace platform {
namespace {

constexpr std::uint32_t kHungarian = 0x040E;
constexpr std::uint32_t kUsEnglish = 0x0409;
constexpr std::uint32_t kInvariant = 0x007F;

// The tests count on these being 1, 2 and 3: 4 - r swaps less and greater, and r - 2 gives -1, 0
// or 1. A failed comparison returns 0, which is none of them.
constexpr int kLess = kCstrLessThan;
constexpr int kEqual = kCstrEqual;
constexpr int kGreater = kCstrGreaterThan;

// Pins the user default to hu_HU at both ends, so a test may switch it without affecting the next
// one, and does not depend on the environment it was started in.
class CollationTest : public ::testing::Test
{
protected:
    void SetUp() override { setUserDefaultLocale("hu_HU"); }
    void TearDown() override { setUserDefaultLocale("hu_HU"); }
};

// One comparison of a with b. Only this direction is listed; the test derives the result for the
// swapped arguments.
struct CompareCase
{
    std::uint32_t localeId;
    std::uint32_t flags;
    const char* a;
    const char* b;
    int expected;
};

// The pair cz and cs shows which rules are in force. Letter by letter z comes after s, so English
// and the invariant locale say greater, while Hungarian says less. Later tests reuse the pair for
// that purpose.
const CompareCase kCompareCases[] = {
    {kHungarian, 0, "cz", "cs", kLess}, // cs is a letter of its own, after c
    {kLocaleUserDefault, 0, "cz", "cs", kLess},
    {kLocaleSystemDefault, 0, "cz", "cs", kLess},
    {kHungarian, 0, "zs", "zz", kGreater},
    {kUsEnglish, 0, "cz", "cs", kGreater},
    {kInvariant, 0, "cz", "cs", kGreater},
    {kHungarian, kNormIgnoreCase, "Alma", "alma", kEqual},
    {kHungarian, kNormIgnoreCase, "ÁLMA", "álma", kEqual},
    {kHungarian, kNormIgnoreCase, "alma", "álma", kLess},
    {kHungarian, 0, "alma", "Alma", kLess},
    {kHungarian, 0, "alma", "alma", kEqual},
    {kHungarian, 0, "abc", "abd", kLess},
    {kHungarian, 0, "", "", kEqual},
    {kHungarian, 0, "", "a", kLess},
    {kHungarian, kNormIgnoreCase, "a b", "ab", kLess}, // blanks count
    {kHungarian, kNormIgnoreCase, "a-b", "ab", kLess}, // so does punctuation
    {kHungarian, 0, "Ünnep", "Zene", kLess},
    {kHungarian, 0, "öt", "ot", kGreater},
};

TEST_F(CollationTest, ComparesByTheLocaleRules)
{
    for (const CompareCase& c : kCompareCases) {
        SCOPED_TRACE(testing::Message()
                     << c.localeId << " " << c.flags << " " << c.a << " / " << c.b);
        EXPECT_EQ(CompareStringA(c.localeId, c.flags, c.a, c.b), c.expected);
        // Swapped arguments must mirror the result: 4 - 1 = 3 and 4 - 3 = 1, while equal stays 2.
        EXPECT_EQ(CompareStringA(c.localeId, c.flags, c.b, c.a), 4 - c.expected);
        // The UTF-16 form has to agree with the narrow one on the same text, accented letters
        // included.
        EXPECT_EQ(CompareStringW(c.localeId, c.flags, utf8ToUtf16(c.a), utf8ToUtf16(c.b)),
                  c.expected);
    }
}

TEST_F(CollationTest, UnknownLocaleFails)
{
    // 0x1040E is the Hungarian id with a bit set above the low sixteen, so an implementation that
    // cut ids to 16 bits would wrongly accept it.
    for (const std::uint32_t id : {12345u, 0u, 0x1040Eu, 0x0400u | 0x10000u}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(isKnownLocale(id));
        // A caller must test for 0 before treating the result as an order; 0 - 2 would otherwise
        // look like less.
        EXPECT_EQ(CompareStringA(id, 0, "a", "b"), 0);
        EXPECT_EQ(CompareStringW(id, kNormIgnoreCase, u"a", u"b"), 0);
        std::string key = "old";
        EXPECT_FALSE(collationSortKey(id, 0, "a", key));
    }
    // The counterpart to the loop above: the two default aliases count as known ids, just like the
    // explicit ones.
    for (const std::uint32_t id :
         {kLocaleUserDefault, kLocaleSystemDefault, kHungarian, kUsEnglish, kInvariant}) {
        EXPECT_TRUE(isKnownLocale(id)) << id;
    }
}

TEST_F(CollationTest, UserDefaultFollowsThePinnedLocale)
{
    setUserDefaultLocale("en_US");
    EXPECT_EQ(userDefaultLocale(), "en_US");
    // Both aliases follow the pinned name, while an explicit id keeps its own rules whatever the
    // default is.
    EXPECT_EQ(CompareStringA(kLocaleUserDefault, 0, "cz", "cs"), kGreater);
    EXPECT_EQ(CompareStringA(kLocaleSystemDefault, 0, "cz", "cs"), kGreater);
    EXPECT_EQ(CompareStringA(kHungarian, 0, "cz", "cs"), kLess);
    // Switching back has to take effect as well, so a collator kept from the en_US phase would
    // show up here.
    setUserDefaultLocale("hu_HU");
    EXPECT_EQ(userDefaultLocale(), "hu_HU");
    EXPECT_EQ(CompareStringA(kLocaleUserDefault, 0, "cz", "cs"), kLess);
}

// Saves the locale variables before the test and puts them back afterwards. SetUp leaves the
// default locale alone, because the test resets it after each change of the variables.
class CollationEnvironmentTest : public CollationTest
{
protected:
    // The position in this array ties a variable to its entry in m_saved.
    static constexpr const char* kVariables[] = {"LC_ALL", "LC_COLLATE", "LANG"};

    void SetUp() override
    {
        for (const char* name : kVariables) {
            // The value is copied because later setenv calls may invalidate the pointer from
            // getenv. A null pointer means unset, which is kept apart from a variable that is set
            // but empty.
            const char* value = std::getenv(name);
            m_saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
    }

    void TearDown() override
    {
        for (std::size_t i = 0; i < std::size(kVariables); ++i) {
            set(kVariables[i], m_saved[i] ? m_saved[i]->c_str() : nullptr);
        }
        // Runs after the variables are restored and pins hu_HU again, so nothing read from the
        // test's environment stays in force.
        CollationTest::TearDown();
    }

    // A null value removes the variable; anything else overwrites it.
    static void set(const char* name, const char* value)
    {
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }

private:
    // Holds one entry per name in kVariables, in that order; nullopt stands for a variable that
    // was unset.
    std::vector<std::optional<std::string>> m_saved;
};

TEST_F(CollationEnvironmentTest, UserDefaultFollowsTheEnvironment)
{
    struct Case
    {
        const char* lcAll;
        const char* lcCollate;
        const char* lang;
        const char* expected;
    };
    // LC_ALL goes before LC_COLLATE, and that before LANG. Codeset and modifier are cut off, so
    // de_DE@euro gives de_DE. With no variable, or with C or POSIX, the result is hu_HU; POSIX in
    // LC_ALL does not fall through to the en_US in LANG.
    const Case kCases[] = {
        {"en_US.UTF-8", "hu_HU.UTF-8", "de_DE.UTF-8", "en_US"},
        {"", "de_DE@euro", "fr_FR.UTF-8", "de_DE"},
        {nullptr, nullptr, "en_GB.ISO-8859-1", "en_GB"},
        {nullptr, nullptr, nullptr, "hu_HU"},
        {nullptr, nullptr, "C.UTF-8", "hu_HU"},
        {"POSIX", nullptr, "en_US.UTF-8", "hu_HU"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.expected);
        set("LC_ALL", c.lcAll);
        set("LC_COLLATE", c.lcCollate);
        set("LANG", c.lang);
        // The reset has to follow the three variables, or the previous row's locale would still be
        // in use.
        setUserDefaultLocale("");
        EXPECT_EQ(userDefaultLocale(), c.expected);
        // Of the names expected in the table, only hu_HU sorts cs after cz.
        const int czCs = std::string_view(c.expected) == "hu_HU" ? kLess : kGreater;
        EXPECT_EQ(CompareStringA(kLocaleUserDefault, 0, "cz", "cs"), czCs);
    }
    // The environment is read once; a later change waits for the next reset.
    set("LC_ALL", "en_US.UTF-8");
    setUserDefaultLocale("");
    // Makes sure the environment has been read while LC_ALL still names en_US. Without this call
    // the change below could come before the first read and prove nothing.
    EXPECT_EQ(userDefaultLocale(), "en_US");
    set("LC_ALL", "hu_HU.UTF-8");
    EXPECT_EQ(userDefaultLocale(), "en_US");
    EXPECT_EQ(CompareStringA(kLocaleUserDefault, 0, "cz", "cs"), kGreater);
}

TEST_F(CollationTest, SortKeysAgreeWithComparison)
{
    // The seed is fixed and printed, so a failing text can be produced again.
    const unsigned seed = 40410;
    std::printf("seed %u\n", seed);
    std::mt19937 random(seed);
    // Single letters may meet and form Hungarian letters such as cs or dzs across piece borders.
    // The byte FF never occurs in valid UTF-8, so malformed text has to be ordered consistently
    // too.
    const char* const pieces[] = {"a", "A", "á", "Á", "c", "cs", "Cs", "d",  "dz",  "dzs",
                                  "e", "é", "o", "ö", "ő", "Ő",  "s",  "sz", "z",   "zs",
                                  "u", "ü", "ű", " ", "-", ".",  "1",  "9",  "\xFF"};
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> size(0, 6);
    std::vector<std::string> texts;
    for (int i = 0; i < 250; ++i) {
        std::string text;
        for (int n = size(random); n > 0; --n) {
            text += pieces[pick(random)];
        }
        texts.push_back(text);
    }
    for (const std::uint32_t localeId : {kLocaleUserDefault, kUsEnglish}) {
        for (const std::uint32_t flags : {0u, kNormIgnoreCase}) {
            SCOPED_TRACE(testing::Message() << localeId << " " << flags);
            std::vector<std::string> keys(texts.size());
            for (std::size_t i = 0; i < texts.size(); ++i) {
                ASSERT_TRUE(collationSortKey(localeId, flags, texts[i], keys[i]));
            }
            for (std::size_t i = 0; i < texts.size(); ++i) {
                for (std::size_t j = 0; j < texts.size(); ++j) {
                    // std::string compares its bytes as unsigned values, so key bytes from 0x80 up
                    // sort above the lower ones.
                    const int byKey = keys[i].compare(keys[j]);
                    const int expected = CompareStringA(localeId, flags, texts[i], texts[j]) - 2;
                    // Only the sign of compare is defined, so it is reduced to -1, 0 or 1. All 250
                    // x 250 ordered pairs are tried, including each text with itself, which must
                    // be equal.
                    ASSERT_EQ((byKey > 0) - (byKey < 0), expected)
                        << "'" << texts[i] << "' / '" << texts[j] << "'";
                }
            }
        }
    }
}

TEST_F(CollationTest, SortKeyReusesAndReplacesTheBuffer)
{
    std::string shortKey;
    ASSERT_TRUE(collationSortKey(kHungarian, 0, "a", shortKey));
    // The old content is longer than the new key, so any x left behind would make it differ from
    // shortKey.
    std::string key(1000, 'x');
    ASSERT_TRUE(collationSortKey(kHungarian, 0, "a", key));
    EXPECT_EQ(key, shortKey);
    // The key contains no zero byte, neither inside nor as a terminator at its end.
    EXPECT_EQ(key.find('\0'), std::string::npos);
    // Goes the other way: the buffer now has to grow well past its earlier size.
    const std::string longText(5000, 'z');
    ASSERT_TRUE(collationSortKey(kHungarian, 0, longText, key));
    EXPECT_GT(key.size(), longText.size());
    EXPECT_LT(shortKey.compare(key), 0);
}

// Keys appended one after another to one buffer, as a builder's callers keep them.
struct AppendedKeys
{
    std::string bytes;
    // ends[i] is the offset just past key i, so a key starts where the one before it ends. With
    // ends 3 and 8, key(1) starts at 3 and is 5 bytes long.
    std::vector<std::size_t> ends;

    // Needs i below ends.size(). The view points into bytes and is lost once that string grows.
    std::string_view key(std::size_t i) const
    {
        const std::size_t begin = i == 0 ? 0 : ends[i - 1];
        return std::string_view(bytes).substr(begin, ends[i] - begin);
    }
};

// Uses one builder for all the texts and stops at the first failure, leaving the keys made so far.
// The ends are offsets in the whole buffer, so bytes already there before the call count as part
// of key 0.
bool buildKeys(std::uint32_t localeId, std::uint32_t flags, const std::vector<std::string>& texts,
               AppendedKeys& keys)
{
    CollationKeyBuilder builder(localeId, flags);
    for (const std::string& text : texts) {
        if (!builder.append(text, keys.bytes)) {
            return false;
        }
        keys.ends.push_back(keys.bytes.size());
    }
    return true;
}

TEST_F(CollationTest, KeyBuilderGivesTheSortKeys)
{
    const unsigned seed = 7321;
    std::printf("seed %u\n", seed);
    std::mt19937 random(seed);
    // Adds a lone lead byte C3, which is malformed UTF-8, and a character beyond U+FFFF, which
    // takes two units in UTF-16.
    const char* const pieces[] = {"a", "A", "á", "Á", "cs",   "Cs",   "c",          "dzs", "e", "é",
                                  "ö", "ő", "Ő", "ü", "ű",    "zs",   "z",          " ",   "-", ".",
                                  "_", "1", "9", "ß", "\xFF", "\xC3", "\U0001F600", "ж",   "\t"};
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> size(0, 7);
    std::vector<std::string> texts;
    for (int i = 0; i < 300; ++i) {
        std::string text;
        for (int n = size(random); n > 0; --n) {
            text += pieces[pick(random)];
        }
        texts.push_back(text);
    }
    texts.push_back(std::string(3000, 'x'));
    for (const std::uint32_t localeId : {kLocaleUserDefault, kUsEnglish}) {
        for (const std::uint32_t flags : {0u, kNormIgnoreCase}) {
            SCOPED_TRACE(testing::Message() << localeId << " " << flags);
            AppendedKeys keys;
            keys.bytes = "earlier bytes stay";
            ASSERT_TRUE(buildKeys(localeId, flags, texts, keys));
            EXPECT_EQ(keys.bytes.substr(0, 18), "earlier bytes stay");
            // The prefix is 18 bytes long. Entering it as an end makes it key 0, so the key of
            // texts[i] becomes key(i + 1).
            keys.ends.insert(keys.ends.begin(), 18);
            std::string expected;
            for (std::size_t i = 0; i < texts.size(); ++i) {
                ASSERT_TRUE(collationSortKey(localeId, flags, texts[i], expected));
                ASSERT_EQ(keys.key(i + 1), expected) << "'" << texts[i] << "'";
            }
            for (std::size_t i = 0; i < texts.size(); ++i) {
                const std::u16string wide = utf8ToUtf16(texts[i]);
                for (std::size_t j = 0; j < texts.size(); ++j) {
                    const int byKey = keys.key(i + 1).compare(keys.key(j + 1));
                    const int byText =
                        CompareStringW(localeId, flags, wide, utf8ToUtf16(texts[j])) - 2;
                    ASSERT_EQ((byKey > 0) - (byKey < 0), byText)
                        << "'" << texts[i] << "' / '" << texts[j] << "'";
                }
            }
        }
    }
}

TEST_F(CollationTest, KeyBuildersOnSeveralThreadsAgree)
{
    std::vector<std::string> texts;
    for (int i = 0; i < 2000; ++i) {
        // 7919 shares no factor with 1000, so the numbers run through 0 to 999 in scrambled order,
        // beginning 0, 919, 838.
        texts.push_back("Ünnep " + std::to_string(i * 7919 % 1000) + (i % 3 ? " cs" : " Zsófi"));
    }
    AppendedKeys alone;
    ASSERT_TRUE(buildKeys(kHungarian, kNormIgnoreCase, texts, alone));
    std::vector<AppendedKeys> keys(4);
    // Holds char and not bool, because vector<bool> packs its elements into shared bytes and
    // threads writing neighbouring flags would race.
    std::vector<char> built(keys.size(), 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < keys.size(); ++t) {
        // The index is captured by value since the loop changes it; everything else is shared by
        // reference and outlives the threads, which are joined below.
        threads.emplace_back(
            [&, t] { built[t] = buildKeys(kHungarian, kNormIgnoreCase, texts, keys[t]); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (std::size_t t = 0; t < keys.size(); ++t) {
        EXPECT_TRUE(built[t]);
        EXPECT_EQ(keys[t].bytes, alone.bytes) << t;
    }
}

TEST_F(CollationTest, KeyBuilderForAnUnknownLocaleFails)
{
    CollationKeyBuilder builder(12345, 0);
    EXPECT_FALSE(builder.valid());
    // A failed append must leave the caller's buffer as it was, so keys collected earlier remain
    // usable.
    std::string out = "kept";
    EXPECT_FALSE(builder.append("a", out));
    EXPECT_EQ(out, "kept");
    EXPECT_TRUE(CollationKeyBuilder(kHungarian, 0).valid());
}

TEST_F(CollationTest, ConcurrentFirstUseGivesOneConsistentCollator)
{
    // Set just before the threads start, so the first comparison after it is made by them and not
    // by this thread.
    setUserDefaultLocale("hu_HU");
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < wrong.size(); ++t) {
        threads.emplace_back([&wrong, t] {
            for (int i = 0; i < 200; ++i) {
                // Each thread counts mismatches in its own element, so no lock is needed. The
                // flags alternate between 0 and 1, and the lowercase pair must give less with
                // either.
                wrong[t] += CompareStringA(kLocaleUserDefault, i % 2, "cz", "cs") != kLess;
                wrong[t] += CompareStringA(kHungarian, kNormIgnoreCase, "Alma", "alma") != kEqual;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

} // namespace
} // namespace platform
