#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One line of /proc/<pid>/mountinfo.
struct MountEntry
{
    unsigned Major = 0;
    unsigned Minor = 0;
    // The folder of the file system that is mounted ("/" unless a bind mount of a subfolder).
    std::string Root;
    std::string MountPoint;
    std::string FileSystem;
    // The mount source, usually the device ("/dev/sr0").
    std::string Source;
};

// Undoes the kernel's octal escapes ("\040" blank, "\011" tab, "\012" line feed, "\134"
// backslash); a backslash not followed by three octal digits stays as it is.
std::string unescapeMountField(std::string_view field);

// The entries of a mountinfo text in its order. Lines that do not have the form
// "id parent major:minor root mountpoint options [optional...] - fstype source superoptions"
// are skipped.
std::vector<MountEntry> parseMountInfo(std::string_view text);

} // namespace platform
