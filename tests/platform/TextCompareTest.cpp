#include "platform/TextCompare.h"

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Collation.h"
#include "platform/Utf8.h"
#include "platform/Win1250.h"

namespace platform {
namespace {

int sign(int value)
{
    return (value > 0) - (value < 0);
}

struct OrderCase
{
    const char* a;
    const char* b;
    int byCodes;
    int textAZ;
};

const OrderCase kOrderCases[] = {
    {"abc", "abd", -1, -1},
    {"ab", "abc", -1, -1},
    {"", "", 0, 0},
    {"", "a", -1, -1},
    {"B", "a", -1, 1}, // by codes upper case comes first; folded, A < B
    {"alma", "ALMA", 1, 0},
    {"z", "á", -1, -1},               // á is 0xE1
    {"ő", "ö", -1, -1},               // ő 0xF5, ö 0xF6: the code page order, not the alphabet's
    {"Š", "á", -1, -1},               // Š 0x8A, although its code point U+0160 is above á's
    {"é", "É", 1, 1},                 // 0xE9 and 0xC9; accented letters keep their case
    {"Ā", "ž", 1, 1},                 // U+0100 has no byte: after every character that has one
    {"Ā", "☺", -1, -1},               // two characters without a byte: by code point
    {"\xC3\xA9x", "\xC3\x89x", 1, 1}, // é and É share their first byte
    {"\xC3", "\xC3\xA9", 1, 1},       // a truncated sequence is U+FFFD, which has no byte
    {"a\x80", "a\x81", 0, 0},         // both U+FFFD
    {"readme.txt", "README.TXT", 1, 0},
};

TEST(TextCompareTest, OrdersByCodesAndFoldsOnlyAToZ)
{
    for (const OrderCase& c : kOrderCases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(sign(compareByCodes(c.a, c.b)), c.byCodes);
        EXPECT_EQ(sign(compareByCodes(c.b, c.a)), -c.byCodes);
        EXPECT_EQ(sign(compareTextAZ(c.a, c.b)), c.textAZ);
        EXPECT_EQ(sign(compareTextAZ(c.b, c.a)), -c.textAZ);
        EXPECT_EQ(sameTextAZ(c.a, c.b), c.textAZ == 0);
    }
}

TEST(TextCompareTest, FoldingLeavesAccentedLettersAlone)
{
    EXPECT_EQ(foldAZ(U'a'), U'A');
    EXPECT_EQ(foldAZ(U'z'), U'Z');
    EXPECT_EQ(foldAZ(U'é'), U'é');
    EXPECT_EQ(foldAZ(U'{'), U'{');
    EXPECT_TRUE(sameTextAZ("a", "A"));
    EXPECT_FALSE(sameTextAZ("é", "É"));
    EXPECT_FALSE(sameTextAZ("ünnep", "Ünnep"));
    EXPECT_EQ(upperCaseAZ("árvíztűrő Tükörfúrógép"), "áRVíZTűRő TüKöRFúRóGéP");
    EXPECT_EQ(lowerCaseAZ("ÁRVÍZTŰRŐ tükörfúrógép"), "ÁrvÍztŰrŐ tükörfúrógép");
}

TEST(TextCompareTest, FindsFoldedText)
{
    struct Case
    {
        const char* haystack;
        const char* needle;
        std::size_t expected;
    };
    const Case kCases[] = {
        {"Readme.TXT", "me.t", 4},
        {"Ünnep.txt", "NEP", 3},
        {"ÉLET", "é", std::string_view::npos},
        {"az élet", "é", 3},
        {"ab", "abc", std::string_view::npos},
        {"abc", "", 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.haystack) + " / " + c.needle);
        EXPECT_EQ(findTextAZ(c.haystack, c.needle), c.expected);
    }
}

// The search picks its candidates by a masked first byte; this checks it against comparing
// every position byte by byte, over bytes that differ from letters in bit 5 only.
TEST(TextCompareTest, RandomSearchesFindWhatAPlainSearchFinds)
{
    const unsigned seed = 2126;
    std::printf("seed %u\n", seed);
    std::mt19937 random(seed);
    const std::string alphabet = "aAsSzZ@`[{^~ \xd3\xf3\xc1\xe1";
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, 12);
    const auto text = [&](int n) {
        std::string result;
        for (int i = 0; i < n; ++i) {
            result += alphabet[pick(random)];
        }
        return result;
    };
    const auto fold = [](char b) { return b >= 'a' && b <= 'z' ? char(b - 'a' + 'A') : b; };
    for (int round = 0; round < 20000; ++round) {
        // Every other search in a haystack long enough for the search by eight bytes, for a
        // piece of it with the case of its letters flipped at random.
        const bool piece = round % 2 != 0;
        const std::string haystack = text(length(random) * (piece ? 4 : 1));
        std::string needle = text(length(random) / 3);
        if (piece) {
            const std::size_t at = random() % (haystack.size() + 1);
            needle = haystack.substr(at, static_cast<std::size_t>(length(random)));
            for (char& b : needle) {
                const char upper = fold(b);
                if (upper >= 'A' && upper <= 'Z' && random() % 2 != 0) {
                    b = static_cast<char>(b ^ 0x20);
                }
            }
        }
        std::size_t expected = std::string_view::npos;
        for (std::size_t i = 0;
             expected == std::string_view::npos && i + needle.size() <= haystack.size(); ++i) {
            std::size_t k = 0;
            while (k < needle.size() && fold(haystack[i + k]) == fold(needle[k])) {
                ++k;
            }
            if (k == needle.size()) {
                expected = i;
            }
        }
        ASSERT_EQ(findTextAZ(haystack, needle), expected) << haystack << " / " << needle;
    }
}

// The comparisons skip the common bytes and decode only from there; this checks them against
// comparing every character's key from the start.
TEST(TextCompareTest, RandomTextsOrderAsTheirCharacterKeys)
{
    const unsigned seed = 1250;
    std::printf("seed %u\n", seed);
    std::mt19937 random(seed);
    const char* const pieces[] = {"a", "A", "z", "Z", "é", "É",    "ő",    "Ő", "ö",
                                  "Š", "á", "Ā", "☺", "😀", "\xC3", "\x80", " ", "."};
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> size(0, 5);
    const auto randomText = [&] {
        std::string text;
        for (int n = size(random); n > 0; --n) {
            text += pieces[pick(random)];
        }
        return text;
    };
    const auto keys = [](std::string_view text, bool fold) {
        std::vector<std::uint32_t> result;
        for (char32_t c : utf8Decode(text)) {
            c = fold ? foldAZ(c) : c;
            const int byte = unicodeToWin1250(c);
            result.push_back(byte >= 0 ? static_cast<std::uint32_t>(byte) : 0x100 + c);
        }
        return result;
    };
    const auto order = [](const std::vector<std::uint32_t>& x,
                          const std::vector<std::uint32_t>& y) {
        return x < y ? -1 : (y < x ? 1 : 0);
    };
    for (int round = 0; round < 20000; ++round) {
        std::string a = randomText();
        // A shared prefix makes the skipping matter.
        const std::string b = a.substr(0, a.size() / 2) + randomText();
        ASSERT_EQ(sign(compareByCodes(a, b)), order(keys(a, false), keys(b, false)))
            << "round " << round;
        ASSERT_EQ(sign(compareTextAZ(a, b)), order(keys(a, true), keys(b, true)))
            << "round " << round;
    }
}

TEST(TextCompareTest, AnsiCaseMappingFollowsTheUserLocale)
{
    setUserDefaultLocale("hu_HU");
    EXPECT_EQ(ansiUpperCase("árvíztűrő tükörfúrógép 1.txt"), "ÁRVÍZTŰRŐ TÜKÖRFÚRÓGÉP 1.TXT");
    EXPECT_EQ(ansiLowerCase("ÁRVÍZTŰRŐ TÜKÖRFÚRÓGÉP"), "árvíztűrő tükörfúrógép");
    EXPECT_EQ(ansiUpperCase("i"), "I");
    EXPECT_EQ(ansiUpperCase("Straße"), "STRASSE");
    EXPECT_EQ(ansiUpperCase(""), "");
    EXPECT_EQ(ansiUpperCase("a\xFF"), "A\xEF\xBF\xBD");
    setUserDefaultLocale("tr_TR");
    EXPECT_EQ(ansiUpperCase("i"), "İ");
    EXPECT_EQ(ansiLowerCase("I"), "ı");
    setUserDefaultLocale("hu_HU");
}

} // namespace
} // namespace platform
