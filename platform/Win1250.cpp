/*
 * Converts between Windows-1250 bytes and Unicode, in single characters and in whole UTF-8 texts.
 * The table kHigh drives both directions: it is read directly for bytes from 0x80 up, and kReverse
 * is built from it at compile time for the way back, so the two cannot disagree. The UTF-8 to byte
 * conversions share appendWin1250 and differ only in what they write for a character without a
 * byte. The tables are constant and nothing else is kept between calls.
 */
#include "platform/Win1250.h"

#include <array>

#include "platform/Utf8.h"

namespace platform {

namespace {

// Bytes 0x80 to 0xFF; below 0x80 the code page is ASCII.
constexpr char16_t kHigh[128] = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179, // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, // 98
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7, // A0
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B, // A8
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7, // B0
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, // B8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, // C0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E, // C8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, // D0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, // D8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, // E0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, // E8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7, // F0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9, // F8
};

// The reverse mapping, one 256-entry page per high byte of the code point that holds a
// character of the code page (0 marks a character without a byte).
struct ReverseTable
{
    // These bases must cover the code points in kHigh. An entry outside them would get page -1 in
    // makeReverseTable, and the invalid index would stop compilation.
    static constexpr char32_t kPageBase[] = {0x0000, 0x0100, 0x0200, 0x2000, 0x2100};
    // The zero fill marks the gaps. Zero is free for this because the stored bytes are all 0x80 or
    // above.
    std::array<std::array<std::uint8_t, 256>, std::size(kPageBase)> pages{};

    // Gives the index of the page holding c, or -1: U+20AC lies in the page based at 0x2000, index
    // 3.
    static constexpr int pageOf(char32_t c)
    {
        for (std::size_t i = 0; i < std::size(kPageBase); ++i) {
            if (c >= kPageBase[i] && c < kPageBase[i] + 256) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
};

constexpr ReverseTable makeReverseTable()
{
    ReverseTable table;
    for (std::size_t i = 0; i < std::size(kHigh); ++i) {
        const char32_t c = kHigh[i];
        const int page = ReverseTable::pageOf(c);
        // The low byte of the code point selects the slot: for i = 0, U+20AC puts byte 0x80 into
        // slot 0xAC of page 3.
        table.pages[static_cast<std::size_t>(page)][c & 0xFF] = static_cast<std::uint8_t>(0x80 + i);
    }
    return table;
}

constexpr ReverseTable kReverse = makeReverseTable();

} // namespace

char32_t win1250ToUnicode(std::uint8_t byte)
{
    return byte < 0x80 ? byte : kHigh[byte - 0x80];
}

// ASCII is answered before the lookup, since the table has no entries for it and would report
// those characters as missing. A character can also lie in a known page and still have no byte:
// U+0085 finds 0 there and gives -1.
int unicodeToWin1250(char32_t c)
{
    if (c < 0x80) {
        return static_cast<int>(c);
    }
    const int page = ReverseTable::pageOf(c);
    if (page < 0) {
        return -1;
    }
    const std::uint8_t byte = kReverse.pages[static_cast<std::size_t>(page)][c & 0xFF];
    return byte == 0 ? -1 : byte;
}

std::string win1250ToUtf8(std::string_view bytes)
{
    std::string result;
    // Enough for pure ASCII; other characters take two or three bytes in UTF-8 and may make the
    // string grow.
    result.reserve(bytes.size());
    for (const char b : bytes) {
        utf8Append(result, win1250ToUnicode(static_cast<std::uint8_t>(b)));
    }
    return result;
}

namespace {

// Appends to out without clearing it, and calls missing(out, c) for each character that has no
// byte. Invalid UTF-8 arrives here as U+FFFD, which has none, so it goes to missing as well.
template <typename Missing>
void appendWin1250(std::string& out, std::string_view text, Missing missing)
{
    for (std::size_t pos = 0; pos < text.size();) {
        // ASCII bytes are the same in both encodings and are copied without decoding.
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            out.push_back(text[pos++]);
            continue;
        }
        const char32_t c = utf8Next(text, pos);
        const int byte = unicodeToWin1250(c);
        if (byte >= 0) {
            out.push_back(static_cast<char>(byte));
        } else {
            missing(out, c);
        }
    }
}

// Writes the code point in decimal, so U+03A9 becomes "&#937;".
void appendReference(std::string& out, char32_t c)
{
    out += "&#";
    out += std::to_string(static_cast<std::uint32_t>(c));
    out += ';';
}

} // namespace

std::string utf8ToWin1250(std::string_view text, char replacement)
{
    std::string result;
    result.reserve(text.size());
    appendWin1250(result, text,
                  [replacement](std::string& out, char32_t) { out.push_back(replacement); });
    return result;
}

std::string utf8ToWin1250Html(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    appendWin1250Html(result, text);
    return result;
}

// Only characters without a byte turn into references. Markup characters such as & and < are ASCII
// and pass through unchanged, so a text that must not act as markup has to be escaped by the
// caller.
void appendWin1250Html(std::string& out, std::string_view text)
{
    appendWin1250(out, text, appendReference);
}

} // namespace platform
