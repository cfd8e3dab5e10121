/*
 * Checks decoding, encoding, validation, cutting and UTF-16 conversion of UTF-8 text. Fixed tables
 * state the exact result for malformed input and for the edges of the encoded lengths, and the
 * functions are held against one another, so that length, validity and sanitising follow the same
 * reading of the bytes as decoding. Two randomised tests with fixed seeds widen this: one compares
 * the conversion to UTF-16 with ICU, the other compares offsets and validity with a plain walk by
 * utf8Next.
 */
#include "platform/Utf8.h"

#include <random>

#include <gtest/gtest.h>

#include <unicode/ustring.h>

#include "tests/support/SeededRandom.h"

namespace platform {
namespace {

struct MalformedCase
{
    const char* name;
    // Borrowed from a literal and measured up to its first zero byte, so a row with a zero byte
    // inside would need an explicit length.
    std::string_view bytes;
    std::u32string_view chars;
};

// Rows that expect a single replacement view this object as {&R, 1}, so it needs an address that
// lasts as long as the table.
constexpr char32_t R = kReplacementChar;

// Each maximal invalid subpart becomes one U+FFFD.
const MalformedCase kMalformed[] = {
    {"stray continuation", "\x80", {&R, 1}},
    {"two stray continuations", "a\x80\xBF", U"a\uFFFD\uFFFD"},
    {"overlong two-byte slash", "\xC0\xAF", U"\uFFFD\uFFFD"},
    {"overlong three-byte", "\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD"},
    {"surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
    {"above U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"lead F5", "\xF5\x80", U"\uFFFD\uFFFD"},
    {"byte FF", "x\xFFy", U"x\uFFFDy"},
    {"truncated three-byte", "\xE2\x82", {&R, 1}},
    {"truncated three-byte before ASCII",
     "\xE2\x82"
     "a",
     U"\uFFFDa"},
    {"truncated four-byte at end", "ok\xF0\x9F\x98", U"ok\uFFFD"},
    {"lead after lead", "\xC3\xC3\xA9", U"\uFFFD\u00E9"},
    {"Unicode standard example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
     U"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"},
};

TEST(Utf8Test, MalformedInputDecodesWithReplacement)
{
    for (const MalformedCase& c : kMalformed) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8Decode(c.bytes), c.chars);
        EXPECT_EQ(utf8Length(c.bytes), c.chars.size());
        EXPECT_FALSE(utf8IsValid(c.bytes));
        // Sanitising equals decoding and encoding again: C3 C3 A9 decodes to U+FFFD U+00E9, so the
        // result is EF BF BD C3 A9, valid and two characters long.
        EXPECT_EQ(utf8Sanitize(c.bytes), utf8Encode(c.chars));
        EXPECT_TRUE(utf8IsValid(utf8Sanitize(c.bytes)));
    }
}

TEST(Utf8Test, ValidTextDecodesAndEncodesUnchanged)
{
    // The characters sit at the edges of the encoded lengths: 7F and 80, 7FF and 800, FFFF and
    // 10000, then the last one, 10FFFF. A written-out U+FFFD is among them because EF BF BD is
    // valid text, not a decoding failure. The 23 bytes make 9 characters.
    const std::string text = "a\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBD\xEF\xBF\xBF"
                             "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF";
    const std::u32string chars = {U'a',   0x7F,   0x80,    0x7FF,   0x800,
                                  0xFFFD, 0xFFFF, 0x10000, 0x10FFFF};
    EXPECT_TRUE(utf8IsValid(text));
    EXPECT_FALSE(isAscii(text));
    EXPECT_TRUE(isAscii("plain \x7F text"));
    EXPECT_EQ(utf8Decode(text), chars);
    EXPECT_EQ(utf8Encode(chars), text);
    EXPECT_EQ(utf8Sanitize(text), text);
    EXPECT_EQ(utf8Length(text), chars.size());
}

TEST(Utf8Test, EncodingReplacesWhatIsNoCharacter)
{
    // Each surrogate and the value past U+10FFFF gives one U+FFFD of its own, while the x between
    // them is kept.
    EXPECT_EQ(utf8Encode(std::u32string{0xD800, U'x', 0xDFFF, 0x110000}),
              "\xEF\xBF\xBDx\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Utf8Test, Utf16PairsSurrogatesAndReplacesUnpairedOnes)
{
    EXPECT_EQ(utf8ToUtf16("\xC3\x89\xF0\x9F\x98\x80"), std::u16string(u"\u00C9\U0001F600"));
    EXPECT_EQ(utf8ToUtf16("a\x80"), std::u16string(u"a\uFFFD"));
    EXPECT_EQ(utf16ToUtf8(u"\u0151\U0001F600"), "\xC5\x91\xF0\x9F\x98\x80");

    const char16_t high = 0xD83D;
    const char16_t low = 0xDE00;
    // A low surrogate before a high one is no pair either. Each lone unit becomes one character,
    // so the length in characters equals the number of units: 3 for a, high, b and 2 for low,
    // high.
    const std::u16string unpaired[] = {{high}, {low}, {u'a', high, u'b'}, {low, high}};
    for (const std::u16string& text : unpaired) {
        const std::string utf8 = utf16ToUtf8(text);
        EXPECT_TRUE(utf8IsValid(utf8));
        EXPECT_EQ(utf8Length(utf8), text.size());
        EXPECT_NE(utf8.find("\xEF\xBF\xBD"), std::string::npos);
    }
}

// ICU's converter substitutes maximal subparts too, so it serves as an independent decoder.
TEST(Utf8Test, RandomBytesDecodeAsIcuDecodesThem)
{
    const unsigned seed = 20261215;
    std::printf("seed %u\n", seed);
    std::mt19937 random(seed);
    // Mostly bytes that start or continue sequences, so that near-valid input is common.
    const unsigned char interesting[] = {0x41, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2,
                                         0xDF, 0xE0, 0xE1, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
    std::uniform_int_distribution<std::size_t> pick(0, std::size(interesting) - 1);
    std::uniform_int_distribution<std::size_t> size(0, 12);
    for (int round = 0; round < 5000; ++round) {
        std::string bytes;
        for (std::size_t n = size(random); n > 0; --n) {
            bytes.push_back(static_cast<char>(interesting[pick(random)]));
        }
        // Ample room, since four bytes give at most two units; the extra one leaves space for
        // ICU's terminating zero even when there are no bytes.
        std::u16string expected(bytes.size() * 2 + 1, u'\0');
        int32_t length = 0;
        UErrorCode status = U_ZERO_ERROR;
        u_strFromUTF8WithSub(expected.data(), static_cast<int32_t>(expected.size()), &length,
                             bytes.data(), static_cast<int32_t>(bytes.size()), 0xFFFD, nullptr,
                             &status);
        ASSERT_TRUE(U_SUCCESS(status));
        // Drops the unused tail, which would otherwise count in the comparison.
        expected.resize(static_cast<std::size_t>(length));
        ASSERT_EQ(utf8ToUtf16(bytes), expected) << "round " << round;
    }
}

TEST(Utf8Test, CuttingNeverSplitsACharacter)
{
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z"; // a é € 😀 z
    // Byte offsets at which the five characters start, then the end: counts 5 and 6 both give 11,
    // since a count past the last character stops at the end of the text.
    const std::size_t offsets[] = {0, 1, 3, 6, 10, 11, 11};
    for (std::size_t n = 0; n < std::size(offsets); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(utf8Offset(text, n), offsets[n]);
        EXPECT_EQ(utf8Left(text, n), text.substr(0, offsets[n]));
        EXPECT_TRUE(utf8IsValid(utf8Left(text, n)));
    }
    // A truncated sequence is one character and is kept or dropped whole.
    EXPECT_EQ(utf8Left("\xE2\x82"
                       "ab",
                       1),
              "\xE2\x82");
    EXPECT_EQ(utf8Left("\xE2\x82"
                       "ab",
                       2),
              "\xE2\x82"
              "a");
    EXPECT_EQ(utf8Left("", 3), "");
}

// Offsets and validity take shortcuts over short and ASCII text; they agree with a walk over
// every character.
TEST(Utf8Test, OffsetAndValidityAgreeWithACharacterWalk)
{
    testsupport::SeededRandom random(20261216);
    const unsigned char interesting[] = {0x20, 0x41, 0x7F, 0x80, 0xA9, 0xBD, 0xBF, 0xC3,
                                         0xE2, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
    for (int round = 0; round < 5000; ++round) {
        std::string bytes;
        // About half the rounds are pure ASCII, which the mixed table would seldom produce at any
        // length.
        const bool ascii = random(0, 1) == 0;
        for (int n = random(0, 16); n > 0; --n) {
            // The upper index 14 belongs to the 15 entries of the table and must change with it.
            bytes.push_back(ascii ? static_cast<char>(random(0, 0x7F))
                                  : static_cast<char>(interesting[random(0, 14)]));
        }
        std::vector<std::size_t> starts;
        bool valid = true;
        for (std::size_t pos = 0; pos < bytes.size();) {
            starts.push_back(pos);
            const std::size_t start = pos;
            // A replacement character alone does not prove an error, since the input may spell out
            // U+FFFD. The bytes consumed decide: EF BF BD is valid, anything else that yields it
            // is malformed.
            if (utf8Next(bytes, pos) == kReplacementChar &&
                bytes.substr(start, pos - start) != "\xEF\xBF\xBD") {
                valid = false;
            }
        }
        SCOPED_TRACE(round);
        ASSERT_EQ(utf8IsValid(bytes), valid);
        // Runs past the byte count so that counts beyond the last character are covered too.
        for (std::size_t n = 0; n <= bytes.size() + 2; ++n) {
            const std::size_t expected = n < starts.size() ? starts[n] : bytes.size();
            ASSERT_EQ(utf8Offset(bytes, n), expected) << "n " << n;
        }
    }
}

} // namespace
} // namespace platform
