/*
 * Converts text between UTF-8, code points and UTF-16, and validates, counts and cuts UTF-8 by
 * character. utf8Next is the one decoder: the functions that walk UTF-8 character by character
 * call it with a running position until the text ends, so they agree on character boundaries and
 * on what is invalid. utf8Append is its counterpart for output and replaces values that UTF-8
 * cannot carry. No state is kept between calls.
 */
#include "platform/Utf8.h"

namespace platform {

namespace {

bool isSurrogate(char32_t c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}

} // namespace

// The lead byte fixes the number of continuation bytes and supplies the top bits; each
// continuation byte adds six more. For E2 82 AC the value grows from 2 to 0x82 to 0x20AC. pos
// moves by at least one byte even on invalid input, which is what lets the callers' loops end.
char32_t utf8Next(std::string_view text, std::size_t& pos)
{
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byteAt(pos++);
    if (lead < 0x80) {
        return lead;
    }
    int continuations = 0;
    char32_t c = 0;
    // The range of the first continuation byte excludes overlong forms, surrogates and values
    // above U+10FFFF, so that an invalid sequence ends at the first byte that cannot belong to it.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 could only begin overlong forms, so they are left to the final branch along with
    // stray continuation bytes and F5 to FF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        continuations = 1;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        continuations = 2;
        c = lead & 0x0F;
        if (lead == 0xE0) {
            low = 0xA0;
        } else if (lead == 0xED) {
            high = 0x9F;
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        continuations = 3;
        c = lead & 0x07;
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;
        }
    } else {
        return kReplacementChar;
    }
    for (; continuations > 0; --continuations) {
        // The byte that does not fit is not consumed, so it is decoded afresh by the next call: E2
        // 82 41 gives U+FFFD and then the letter A.
        if (pos >= text.size() || byteAt(pos) < low || byteAt(pos) > high) {
            return kReplacementChar;
        }
        c = (c << 6) | (byteAt(pos++) & 0x3F);
        // Only the first continuation byte has a narrowed range; the later ones may be anything
        // from 80 to BF.
        low = 0x80;
        high = 0xBF;
    }
    return c;
}

void utf8Append(std::string& out, char32_t c)
{
    if (isSurrogate(c) || c > 0x10FFFF) {
        c = kReplacementChar;
    }
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::u32string utf8Decode(std::string_view text)
{
    std::u32string result;
    result.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        result.push_back(utf8Next(text, pos));
    }
    return result;
}

std::string utf8Encode(std::u32string_view text)
{
    std::string result;
    // A lower bound only, exact for ASCII; the string grows when characters need more bytes.
    result.reserve(text.size());
    for (const char32_t c : text) {
        utf8Append(result, c);
    }
    return result;
}

std::string utf8Sanitize(std::string_view text)
{
    if (utf8IsValid(text)) {
        return std::string(text);
    }
    std::string result;
    // A single invalid byte turns into the three bytes of U+FFFD, so the room for two more covers
    // one such replacement.
    result.reserve(text.size() + 2);
    for (std::size_t pos = 0; pos < text.size();) {
        utf8Append(result, utf8Next(text, pos));
    }
    return result;
}

bool utf8IsValid(std::string_view text)
{
    for (std::size_t pos = 0; pos < text.size();) {
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        // The start is kept so that the bytes just decoded can be compared with the genuine
        // encoding of U+FFFD.
        const std::size_t start = pos;
        // A well-formed U+FFFD in the text decodes as the replacement too.
        if (utf8Next(text, pos) == kReplacementChar &&
            text.substr(start, pos - start) != "\xEF\xBF\xBD") {
            return false;
        }
    }
    return true;
}

std::u16string utf8ToUtf16(std::string_view text)
{
    std::u16string result;
    result.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = utf8Next(text, pos);
        if (c < 0x10000) {
            result.push_back(static_cast<char16_t>(c));
        } else {
            // Characters above U+FFFF become a surrogate pair: U+1F600 less 0x10000 is 0xF600,
            // whose upper bits 0x3D and lower ten bits 0x200 give D83D DE00.
            result.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            result.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
    }
    return result;
}

std::string utf16ToUtf8(std::u16string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // Only a high surrogate directly followed by a low one is combined; a lone half goes on
        // unchanged and utf8Append replaces it.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        utf8Append(result, c);
    }
    return result;
}

std::size_t utf8Length(std::string_view text)
{
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); ++count) {
        utf8Next(text, pos);
    }
    return count;
}

// The result is a view into text's own bytes, so it must not outlive them.
std::string_view utf8Left(std::string_view text, std::size_t n)
{
    return text.substr(0, utf8Offset(text, n));
}

// Walks from the start, so the cost grows with index. In the bytes 61 C3 A9 62, index 2 gives
// offset 3.
std::size_t utf8Offset(std::string_view text, std::size_t index)
{
    // Every character takes at least one byte.
    if (text.size() <= index) {
        return text.size();
    }
    std::size_t pos = 0;
    for (; index > 0 && pos < text.size(); --index) {
        utf8Next(text, pos);
    }
    return pos;
}

bool isAscii(std::string_view text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

} // namespace platform
