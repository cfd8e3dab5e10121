#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Every text inside the program is UTF-8. Invalid input (stray continuation bytes, overlong
// forms, surrogates, truncated sequences, code points above U+10FFFF) is never rejected: each
// maximal invalid subpart decodes as U+FFFD.

constexpr char32_t kReplacementChar = 0xFFFD;

// Decodes the character at text[pos] and advances pos past it. Requires: pos < text.size().
char32_t utf8Next(std::string_view text, std::size_t& pos);
// Appends the UTF-8 form of c (U+FFFD for a surrogate or a value above U+10FFFF).
void utf8Append(std::string& out, char32_t c);

std::u32string utf8Decode(std::string_view text);
std::string utf8Encode(std::u32string_view text);
// The same text with every invalid sequence replaced by U+FFFD.
std::string utf8Sanitize(std::string_view text);
bool utf8IsValid(std::string_view text);

// Wide texts (the platform's UTF-16 WideString).
std::u16string utf8ToUtf16(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);

// Number of characters (code points, invalid sequences counting one each).
std::size_t utf8Length(std::string_view text);
// The first n characters of text; never splits a character.
std::string_view utf8Left(std::string_view text, std::size_t n);
// Byte offset of character number index (the size when index is past the end).
std::size_t utf8Offset(std::string_view text, std::size_t index);

bool isAscii(std::string_view text);

} // namespace platform
