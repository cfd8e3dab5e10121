/*
 * Checks conversion between Windows-1250 and Unicode, both ways and byte by byte. A round trip
 * over the 256 byte values shows that nothing is lost, and ICU's converter confirms the table
 * independently. Fixed texts then show what becomes of characters the code page lacks, and a
 * randomised test with a fixed seed shows that appending in pieces gives the same HTML as
 * converting at once.
 */
#include "platform/Win1250.h"

#include <iterator>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <unicode/ucnv.h>

#include "platform/Utf8.h"
#include "tests/support/SeededRandom.h"

namespace platform {
namespace {

// The code page has no character for these five bytes. The table maps each to the code point of
// the same number, which lets them survive a round trip.
bool isUnassigned(int byte)
{
    return byte == 0x81 || byte == 0x83 || byte == 0x88 || byte == 0x90 || byte == 0x98;
}

TEST(Win1250Test, EveryByteSurvivesARoundTripThroughUtf8)
{
    std::string all;
    for (int byte = 0; byte < 256; ++byte) {
        SCOPED_TRACE(byte);
        // Built with a length, so that byte 0 is tested as a string of one character.
        const std::string one(1, static_cast<char>(byte));
        const std::string utf8 = win1250ToUtf8(one);
        EXPECT_TRUE(utf8IsValid(utf8));
        EXPECT_EQ(utf8Length(utf8), 1u);
        EXPECT_EQ(utf8ToWin1250(utf8), one);
        EXPECT_EQ(unicodeToWin1250(win1250ToUnicode(static_cast<std::uint8_t>(byte))), byte);
        all += one;
    }
    EXPECT_EQ(utf8ToWin1250(win1250ToUtf8(all)), all);
    // The HTML form leaves characters that the code page has as they are, markup such as < and &
    // included.
    EXPECT_EQ(utf8ToWin1250Html(win1250ToUtf8(all)), all);
}

// ICU's converter for the code page is an independent source for the 251 assigned bytes.
TEST(Win1250Test, TableAgreesWithIcuConverter)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, void (*)(UConverter*)> converter(ucnv_open("windows-1250", &status),
                                                                 ucnv_close);
    ASSERT_TRUE(U_SUCCESS(status));
    for (int byte = 0; byte < 256; ++byte) {
        SCOPED_TRACE(byte);
        const char in = static_cast<char>(byte);
        if (isUnassigned(byte)) {
            EXPECT_EQ(win1250ToUnicode(static_cast<std::uint8_t>(byte)), char32_t(byte));
            continue;
        }
        UChar out[4] = {};
        // ICU functions do nothing when handed a failed status, so each conversion starts from a
        // fresh one.
        status = U_ZERO_ERROR;
        const int32_t length = ucnv_toUChars(converter.get(), out, 4, &in, 1, &status);
        ASSERT_TRUE(U_SUCCESS(status));
        ASSERT_EQ(length, 1);
        EXPECT_EQ(win1250ToUnicode(static_cast<std::uint8_t>(byte)), char32_t(out[0]));
    }
}

TEST(Win1250Test, HungarianTextConvertsToItsBytes)
{
    EXPECT_EQ(utf8ToWin1250("Ünnep.txt"), "\xDCnnep.txt");
    EXPECT_EQ(utf8ToWin1250("őű"), "\xF5\xFB");
    EXPECT_EQ(utf8ToWin1250("ŐŰ€ „x” – Š"), "\xD5\xDB\x80 \x84x\x94 \x96 \x8A");
    // A hexadecimal escape takes in the hexadecimal digits right after it. The letters that follow
    // the escapes here are outside a to f; a new text may need its literal split.
    EXPECT_EQ(win1250ToUtf8("\xE1rv\xEDzt\xFBr\xF5 t\xFCk\xF6rf\xFAr\xF3g\xE9p"),
              "árvíztűrő tükörfúrógép");
}

TEST(Win1250Test, MissingCharactersBecomeReplacementOrReference)
{
    struct Case
    {
        const char* text;
        const char* plain;
        const char* html;
    };
    // Replacement goes by character, not by byte: the four bytes of 😀 give one question mark or
    // one decimal reference. An invalid byte counts as U+FFFD, hence 65533.
    const Case kCases[] = {
        {"a→ő", "a?\xF5", "a&#8594;\xF5"},
        {"Ã", "?", "&#195;"},        // Latin-1 letter that the code page lacks
        {"\xC2\x80", "?", "&#128;"}, // C1 control that no byte maps to
        {"😀!", "?!", "&#128512;!"},
        {"x\xFFy", "x?y", "x&#65533;y"}, // invalid UTF-8
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(utf8ToWin1250(c.text), c.plain);
        EXPECT_EQ(utf8ToWin1250Html(c.text), c.html);
    }
    EXPECT_EQ(utf8ToWin1250("a→b", '_'), "a_b");
    EXPECT_EQ(unicodeToWin1250(0x2192), -1);
    EXPECT_EQ(unicodeToWin1250(kReplacementChar), -1);
    EXPECT_EQ(unicodeToWin1250(0x110000), -1);
}

// Converted piece by piece, split anywhere before a byte below 0x80, a text gives what it gives
// whole: the pieces hold letters, references, invalid and cut sequences next to ASCII.
TEST(Win1250Test, PiecesSplitBeforeAsciiBytesConvertAsTheWhole)
{
    const char* const kParts[] = {
        "a",
        "<",
        "&",
        "\"",
        " ",
        "\r\n",
        "\xC5\x91",
        "\xC5\xB0",
        "€",
        "→",
        "日本",
        "😀",
        "\xC3",
        "\xE6\x97",
        "\x80",
        "\xFF",
        "\xC0\xAF",
        "\xED\xA0\x80",
        "\xF0\x9F\x98",
        "\xC2\xA0",
        "\xC2\x80",
    };
    testsupport::SeededRandom random(20261216);
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        for (int i = random(0, 30); i > 0; --i) {
            text += kParts[random(0, static_cast<int>(std::size(kParts)) - 1)];
        }
        // Existing text shows that the function appends and leaves what is there untouched.
        std::string pieces = "kept ";
        std::size_t start = 0;
        for (std::size_t pos = 1; pos <= text.size(); ++pos) {
            // The end is tested first, which flushes the last piece and avoids reading past the
            // text. Splitting before a byte from 0x80 up could change the result: E6 97 followed
            // by 80 is one character whole, but two invalid pieces when cut.
            if (pos == text.size() ||
                (static_cast<unsigned char>(text[pos]) < 0x80 && random(0, 2) == 0)) {
                appendWin1250Html(pieces, std::string_view(text).substr(start, pos - start));
                start = pos;
            }
        }
        ASSERT_EQ(pieces, "kept " + utf8ToWin1250Html(text)) << text;
    }
}

} // namespace
} // namespace platform
