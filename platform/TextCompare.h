#pragma once

#include <string>
#include <string_view>

namespace platform {

// The application's own name comparisons work on characters and fold only the letters a to z;
// accented letters compare by their codes and must match in case. Characters compare by their
// Windows-1250 codes ("by codes"), so Hungarian text orders as it did under Windows-1250;
// characters that Windows-1250 lacks sort after all others, by code point. Invalid UTF-8 counts
// as U+FFFD per invalid sequence (see Utf8.h).

// a..z to A..Z; every other character as it is.
char32_t foldAZ(char32_t c);
// Negative, zero or positive as character a sorts before, with or after b, by codes.
int compareCharByCodes(char32_t a, char32_t b);

// Negative, zero or positive as a sorts before, with or after b, by codes.
int compareByCodes(std::string_view a, std::string_view b);
// compareByCodes after folding a to z (the platform's CompareText).
int compareTextAZ(std::string_view a, std::string_view b);
bool sameTextAZ(std::string_view a, std::string_view b);

// Folds only a..z / A..Z (the platform's UpperCase and LowerCase).
std::string upperCaseAZ(std::string_view text);
std::string lowerCaseAZ(std::string_view text);
// Byte offset of needle in haystack after folding both a to z, or npos. An empty needle is
// found at 0.
std::size_t findTextAZ(std::string_view haystack, std::string_view needle);

// Locale-aware case mapping of every letter (the platform's AnsiUpperCase and AnsiLowerCase),
// under the user's locale (see Collation.h).
std::string ansiUpperCase(std::string_view text);
std::string ansiLowerCase(std::string_view text);

} // namespace platform
