#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The drive and name routines of the application's unit SegedUnit.
namespace app {

// The letter of the first CD-ROM drive (C to Z) as the drive list gives it, or an empty text
// when there is none.
std::string FirstCDROMDrive();

// The volume label of the drive of letter, upper-cased (every letter, locale-aware) when letter
// is below 'a' and lower-cased otherwise; an empty text when the drive has no readable volume.
std::string VolumeLabelOf(char letter);

// The contents list's picture of a file name: 3 to 11 for the first extension group whose text
// holds the name's extension (with its dot, a to z upper-cased) as a substring, 2 for none.
std::uint8_t FileIconIndex(std::string_view fileName);

// -1, 0 or 1 as the number a is below, equal to or above the number b (64-bit; an empty text
// counts as 0). 0 when either text is no whole number.
int CompareNumericText(std::string_view a, std::string_view b);

} // namespace app
