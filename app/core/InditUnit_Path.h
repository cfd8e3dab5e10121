#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {
class DriveTable;
}

// The paths of the start command: the virtual path it proposes for a catalogued file or folder
// and the native path that path stands for on this machine.
namespace app {

// drive + ":\" + currentPath + caption: "D:\A\B\readme.txt" for the file readme.txt in A\B
// (currentPath "A\B\"), "D:\A" for the folder A of the root (no trailing backslash).
std::string CataloguedItemPath(std::string_view drive, std::string_view currentPath,
                               std::string_view caption);

// path with its first character replaced by letter: another drive changes only the letter.
// An empty path stays empty.
std::string WithDriveLetter(std::string_view path, char letter);

// The existing native file or folder that the virtual path "D:\A\B\name" stands for: the drive
// letter through the drive table to its folder, each name below it turned back from its
// catalogue form (U+FF3C to "\"), matched exactly or else in another case of a to z. nullopt
// when the drive is unknown or has no folder, when a name is "." or ".." or holds "/", or when
// nothing exists there.
std::optional<std::string> NativeCataloguedPath(const platform::DriveTable& drives,
                                                std::string_view virtualPath);

} // namespace app
