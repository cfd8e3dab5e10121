/*
 * Answers questions about drives and file names, keeping no state between calls. The drive
 * routines build a root path such as "D:\" from a letter and query it; the name routines work on
 * text alone. A lookup that finds nothing returns an ordinary value (an empty text, 2 or 0), so
 * callers get no separate error signal.
 */
#include "app/core/SegedUnit_Drives.h"

#include "platform/Convert.h"
#include "platform/Drives.h"
#include "platform/TextCompare.h"

namespace app {

namespace {

bool readNumber(std::string_view text, std::int64_t& value)
{
    if (text.empty()) {
        value = 0;
        return true;
    }
    return platform::TryStrToInt64(text, value);
}

} // namespace

std::string FirstCDROMDrive()
{
    const std::string roots = platform::GetLogicalDriveStrings();
    // Walks the list character by character: the colon, backslash and zero byte of an entry such
    // as "C:\" fail the letter test, and two zero bytes in a row end the list.
    for (std::size_t i = 0; i + 1 < roots.size() && !(roots[i] == '\0' && roots[i + 1] == '\0');
         ++i) {
        const char c = roots[i];
        if (((c >= 'C' && c <= 'Z') || (c >= 'c' && c <= 'z')) &&
            platform::GetDriveType(std::string{c, ':', '\\'}) == platform::kDriveCdrom) {
            return std::string(1, c);
        }
    }
    return std::string();
}

std::string VolumeLabelOf(char letter)
{
    std::string label;
    std::uint32_t serial = 0;
    std::string fileSystem;
    if (!platform::GetVolumeInformation(std::string{letter, ':', '\\'}, label, serial,
                                        fileSystem)) {
        return std::string();
    }
    return letter < 'a' ? platform::ansiUpperCase(label) : platform::ansiLowerCase(label);
}

std::uint8_t FileIconIndex(std::string_view fileName)
{
    static constexpr std::string_view kGroups[] = {
        ".EXE;.COM;.BAT;.CMD",
        ".DLL;.OCX",
        ".BMP;.PCX;.GIF;.JPG;.JP2;.JPEG;.TIF;.TIFF;.TGA",
        ".DOC;.TXT;.INF;.INI;.XLS;.XLA;.PPT;.PPS",
        ".HLP;.GID;.CNT",
        ".ZIP;.ARJ;.RAR;.ACE;.CAB;.HA;.JAR;.LZH;.TAR;.UCZ;.PAK",
        ".HTM;.HTML;.XML;.XHTM;.XHTML",
        ".MPG;.MPEG;.ASP;.AVI;.MOV;.SWF",
        ".WAV;.SND;.MID;.MP3;.MUS",
    };
    constexpr std::uint8_t kFirstGroup = 3;
    constexpr std::uint8_t kNoGroup = 2;

    const std::size_t dot = fileName.rfind('.');
    const std::size_t separator = fileName.find_last_of("\\:");
    // A dot before the last backslash or colon belongs to a folder, so "C:\a.b\readme" has no
    // extension and gives 2.
    if (dot == std::string_view::npos || (separator != std::string_view::npos && dot < separator)) {
        return kNoGroup;
    }
    const std::string extension = platform::upperCaseAZ(fileName.substr(dot));
    for (std::size_t i = 0; i < std::size(kGroups); ++i) {
        if (kGroups[i].find(extension) != std::string_view::npos) {
            // For "x.html" the text ".HTML" is found in the group at index 6, giving 3 + 6 = 9;
            // the order of kGroups therefore fixes the numbers returned.
            return static_cast<std::uint8_t>(kFirstGroup + i);
        }
    }
    return kNoGroup;
}

int CompareNumericText(std::string_view a, std::string_view b)
{
    std::int64_t x = 0;
    std::int64_t y = 0;
    if (!readNumber(a, x) || !readNumber(b, y)) {
        return 0;
    }
    return x < y ? -1 : (x > y ? 1 : 0);
}

} // namespace app
