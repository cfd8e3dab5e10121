#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Windows-1250 (Central European), all 256 bytes: the five bytes the code page leaves
// unassigned (0x81, 0x83, 0x88, 0x90, 0x98) map to U+0081, U+0083, U+0088, U+0090 and U+0098,
// so that every byte survives a round trip.
char32_t win1250ToUnicode(std::uint8_t byte);
// The byte of c, or -1 when Windows-1250 has none.
int unicodeToWin1250(char32_t c);

// Bytes to UTF-8; never fails.
std::string win1250ToUtf8(std::string_view bytes);
// UTF-8 to bytes; a character without a byte becomes replacement.
std::string utf8ToWin1250(std::string_view text, char replacement = '?');
// UTF-8 to bytes; a character without a byte becomes "&#N;" (N its code point in decimal).
std::string utf8ToWin1250Html(std::string_view text);
// Appends utf8ToWin1250Html(text) to out. Bytes below 0x80 never join a sequence before them, so
// texts split before such a byte convert piece by piece as they do whole.
void appendWin1250Html(std::string& out, std::string_view text);

} // namespace platform
