/*
 * Decides whether a text fits a mask made of "*", "?", bracketed sets and plain characters. The
 * mask is first turned into a list of elements, then the text is walked against that list with one
 * remembered "*" to fall back to. Both sides are folded a to z before they meet, so letter case in
 * that range does not count. A malformed mask throws before the text is looked at.
 */
#include <string>
#include <vector>

#include "engine/dmqFilterExpr.h"
#include "platform/TextCompare.h"
#include "platform/Utf8.h"

namespace DMQ_NAMESPACE {

namespace {

// Counts stars one by one, so "**" uses two; the 31st is an error.
constexpr int kMaxStarGroups = 30;

struct MaskElement
{
    enum Kind
    {
        Literal,
        AnyChar,
        Star,
        Set
    };
    explicit MaskElement(Kind k, char32_t c = 0) : kind(k), literal(c) {}

    Kind kind;
    char32_t literal;
    bool negated = false;
    // Pairs of inclusive bounds, folded a to z.
    std::vector<char32_t> ranges;
};

// The position is a zero-based index of decoded characters, not bytes, and is shown counting from
// 1.
[[noreturn]] void invalidMask(std::string_view pattern, std::size_t position)
{
    throw EMaskException(platform::Format("'%.*s' is an invalid mask at (%zu)",
                                          static_cast<int>(pattern.size()), pattern.data(),
                                          position + 1));
}

std::vector<MaskElement> parseMask(std::string_view pattern)
{
    const std::u32string chars = platform::utf8Decode(pattern);
    std::vector<MaskElement> elements;
    int stars = 0;
    std::size_t i = 0;
    while (i < chars.size()) {
        const char32_t c = chars[i];
        if (c == U'*') {
            if (++stars > kMaxStarGroups) {
                invalidMask(pattern, i);
            }
            elements.emplace_back(MaskElement::Star);
            ++i;
            // A "?" right after "*" is taken into it.
            while (i < chars.size() && chars[i] == U'?') {
                // "a*?" therefore also matches "a", while "a?*" still asks for one character after
                // the "a".
                ++i;
            }
        } else if (c == U'?') {
            elements.emplace_back(MaskElement::AnyChar);
            ++i;
        } else if (c == U'[') {
            MaskElement set(MaskElement::Set);
            ++i;
            if (i < chars.size() && chars[i] == U'!') {
                set.negated = true;
                ++i;
            }
            if (i < chars.size() && chars[i] == U'-') {
                invalidMask(pattern, i);
            }
            while (i < chars.size() && chars[i] != U']') {
                const char32_t low = platform::foldAZ(chars[i]);
                char32_t high = low;
                // A dash forms a range only with a bound after it: "[a-]" holds "a" and "-" as two
                // one-character pairs.
                if (i + 2 < chars.size() && chars[i + 1] == U'-' && chars[i + 2] != U']') {
                    high = platform::foldAZ(chars[i + 2]);
                    i += 3;
                } else {
                    ++i;
                }
                set.ranges.push_back(low);
                set.ranges.push_back(high);
            }
            // The set was not closed or has nothing in it. "[]" is reported at 2, the closing
            // bracket.
            if (i >= chars.size() || set.ranges.empty()) {
                invalidMask(pattern, i);
            }
            ++i;
            elements.push_back(std::move(set));
        } else {
            elements.emplace_back(MaskElement::Literal, platform::foldAZ(c));
            ++i;
        }
    }
    return elements;
}

bool matchesOne(const MaskElement& element, char32_t c)
{
    switch (element.kind) {
    case MaskElement::Literal:
        return element.literal == c;
    case MaskElement::AnyChar:
        return true;
    case MaskElement::Set: {
        bool inSet = false;
        for (std::size_t r = 0; r < element.ranges.size() && !inSet; r += 2) {
            inSet = element.ranges[r] <= c && c <= element.ranges[r + 1];
        }
        return inSet != element.negated;
    }
    // MatchesMask handles a star before calling here, so this only completes the switch.
    case MaskElement::Star:
        break;
    }
    return false;
}

} // namespace

bool MatchesMask(std::string_view text, std::string_view pattern)
{
    const std::vector<MaskElement> elements = parseMask(pattern);
    std::u32string chars = platform::utf8Decode(text);
    for (char32_t& c : chars) {
        c = platform::foldAZ(c);
    }
    // Every element but "*" takes one character, so backtracking to the last "*" is enough.
    std::size_t e = 0;
    std::size_t t = 0;
    std::size_t starElement = std::string::npos;
    std::size_t starText = 0;
    while (t < chars.size()) {
        if (e < elements.size() && elements[e].kind == MaskElement::Star) {
            starElement = e++;
            starText = t;
        } else if (e < elements.size() && matchesOne(elements[e], chars[t])) {
            ++e;
            ++t;
        } else if (starElement != std::string::npos) {
            // Lets the last star take one more character and retries: "*ab" on "aab" fails at the
            // second "a", restarts there and matches.
            e = starElement + 1;
            t = ++starText;
        } else {
            return false;
        }
    }
    // The text is used up; leftover stars match nothing, so "ab*" fits "ab".
    while (e < elements.size() && elements[e].kind == MaskElement::Star) {
        ++e;
    }
    return e == elements.size();
}

} // namespace DMQ_NAMESPACE
