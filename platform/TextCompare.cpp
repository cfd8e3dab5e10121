#include "platform/TextCompare.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <unicode/ustring.h>

#include "platform/Collation.h"
#include "platform/Utf8.h"
#include "platform/Win1250.h"

namespace platform {

namespace {

char foldByteAZ(char b)
{
    return b >= 'a' && b <= 'z' ? static_cast<char>(b - ('a' - 'A')) : b;
}

char lowerByteAZ(char b)
{
    return b >= 'A' && b <= 'Z' ? static_cast<char>(b + ('a' - 'A')) : b;
}

bool isContinuation(char b)
{
    return (static_cast<unsigned char>(b) & 0xC0) == 0x80;
}

// Characters of the code page order by their byte; all others follow them, by code point, so
// that the order stays total and transitive.
std::uint32_t codeKey(char32_t c)
{
    if (c < 0x80) {
        return c;
    }
    const int byte = unicodeToWin1250(c);
    return byte >= 0 ? static_cast<std::uint32_t>(byte) : 0x100 + c;
}

// Folding only touches ASCII bytes, so the byte structure of both texts stays as it was: the
// texts agree up to the first byte that differs after folding, and the comparison decodes
// characters only from the boundary before it.
template <bool Fold>
int compareCodes(std::string_view a, std::string_view b)
{
    const auto fold = [](char x) { return Fold ? foldByteAZ(x) : x; };
    const std::size_t common = std::min(a.size(), b.size());
    std::size_t i = 0;
    while (i < common && fold(a[i]) == fold(b[i])) {
        ++i;
    }
    if (i == a.size() && i == b.size()) {
        return 0;
    }
    // Any byte that is not a continuation byte starts a character, also in invalid text.
    while (i > 0 &&
           ((i < a.size() && isContinuation(a[i])) || (i < b.size() && isContinuation(b[i])))) {
        --i;
    }
    std::size_t pa = i;
    std::size_t pb = i;
    while (pa < a.size() && pb < b.size()) {
        char32_t ca = utf8Next(a, pa);
        char32_t cb = utf8Next(b, pb);
        if (Fold) {
            ca = foldAZ(ca);
            cb = foldAZ(cb);
        }
        if (ca != cb) {
            return compareCharByCodes(ca, cb);
        }
    }
    return (pa < a.size() ? 1 : 0) - (pb < b.size() ? 1 : 0);
}

enum class CaseMapping
{
    Upper,
    Lower
};

std::string mapCase(std::string_view text, CaseMapping mapping)
{
    const std::u16string source = utf8ToUtf16(text);
    const std::string locale = userDefaultLocale();
    const auto run = [&](std::u16string& target, UErrorCode& status) {
        const auto capacity = static_cast<int32_t>(target.size());
        const auto length = static_cast<int32_t>(source.size());
        return mapping == CaseMapping::Upper ? u_strToUpper(target.data(), capacity, source.data(),
                                                            length, locale.c_str(), &status)
                                             : u_strToLower(target.data(), capacity, source.data(),
                                                            length, locale.c_str(), &status);
    };
    // Full case mapping may lengthen the text (ß to SS), so a first attempt can fall short.
    std::u16string target(source.size() + 8, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = run(target, status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        target.assign(static_cast<std::size_t>(length), u'\0');
        status = U_ZERO_ERROR;
        length = run(target, status);
    }
    if (U_FAILURE(status)) {
        return std::string(text);
    }
    target.resize(static_cast<std::size_t>(length));
    return utf16ToUtf8(target);
}

} // namespace

char32_t foldAZ(char32_t c)
{
    return c >= U'a' && c <= U'z' ? c - (U'a' - U'A') : c;
}

int compareCharByCodes(char32_t a, char32_t b)
{
    const std::uint32_t ka = codeKey(a);
    const std::uint32_t kb = codeKey(b);
    return ka < kb ? -1 : (ka > kb ? 1 : 0);
}

int compareByCodes(std::string_view a, std::string_view b)
{
    return compareCodes<false>(a, b);
}

int compareTextAZ(std::string_view a, std::string_view b)
{
    return compareCodes<true>(a, b);
}

bool sameTextAZ(std::string_view a, std::string_view b)
{
    return compareCodes<true>(a, b) == 0;
}

std::string upperCaseAZ(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), foldByteAZ);
    return result;
}

std::string lowerCaseAZ(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), lowerByteAZ);
    return result;
}

std::size_t findTextAZ(std::string_view haystack, std::string_view needle)
{
    if (needle.empty()) {
        return 0;
    }
    if (needle.size() > haystack.size()) {
        return std::string_view::npos;
    }
    // Candidates are found by their first byte with one mask: the two cases of a letter differ
    // only in bit 5, and no other byte shares a letter's masked value.
    const auto first = static_cast<unsigned char>(foldByteAZ(needle[0]));
    const unsigned char mask = first >= 'A' && first <= 'Z' ? 0xDF : 0xFF;
    const auto matchesAt = [&](std::size_t i) {
        if ((static_cast<unsigned char>(haystack[i]) & mask) != first) {
            return false;
        }
        std::size_t k = 1;
        while (k < needle.size() && foldByteAZ(haystack[i + k]) == foldByteAZ(needle[k])) {
            ++k;
        }
        return k == needle.size();
    };
    const std::size_t end = haystack.size() - needle.size() + 1;
    std::size_t i = 0;
    // Eight bytes at a time, while they lie within the haystack, are passed over when none of
    // them is a candidate: a candidate masks to a zero byte, and the expression below sets the
    // top bit of exactly those.
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
    const std::uint64_t masks = kOnes * mask;
    const std::uint64_t firsts = kOnes * first;
    for (; i < end && i + 8 <= haystack.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, haystack.data() + i, sizeof word);
        const std::uint64_t x = (word & masks) ^ firsts;
        if (~(((x & kLow7) + kLow7) | x | kLow7) == 0) {
            continue;
        }
        for (std::size_t j = i; j < std::min(i + 8, end); ++j) {
            if (matchesAt(j)) {
                return j;
            }
        }
    }
    for (; i < end; ++i) {
        if (matchesAt(i)) {
            return i;
        }
    }
    return std::string_view::npos;
}

std::string ansiUpperCase(std::string_view text)
{
    return mapCase(text, CaseMapping::Upper);
}

std::string ansiLowerCase(std::string_view text)
{
    return mapCase(text, CaseMapping::Lower);
}

} // namespace platform
