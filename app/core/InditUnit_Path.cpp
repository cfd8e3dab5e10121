/*
 * Composes the backslash-separated path of a catalogued item and resolves such a path to something
 * that exists on this machine. Resolution looks the drive letter up in the drive table, then walks
 * down from the drive's root folder one name at a time.
 */
#include "app/core/InditUnit_Path.h"

#include "app/core/SegedUnit.h"
#include "platform/Drives.h"

namespace app {

std::string CataloguedItemPath(std::string_view drive, std::string_view currentPath,
                               std::string_view caption)
{
    std::string path(drive);
    path += ":\\";
    path += currentPath;
    path += caption;
    return path;
}

std::string WithDriveLetter(std::string_view path, char letter)
{
    if (path.empty()) {
        return {};
    }
    std::string changed(path);
    changed[0] = letter;
    return changed;
}

std::optional<std::string> NativeCataloguedPath(const platform::DriveTable& drives,
                                                std::string_view virtualPath)
{
    if (virtualPath.size() < 2 || virtualPath[1] != ':') {
        return std::nullopt;
    }
    const platform::Drive* drive = drives.find(virtualPath[0]);
    if (drive == nullptr || drive->Root.empty()) {
        return std::nullopt;
    }
    std::string path = drive->Root;
    std::string_view rest = virtualPath.substr(2);
    while (!rest.empty()) {
        const std::size_t separator = rest.find('\\');
        // With no separator left, substr(0, npos) takes all of the rest as the last name.
        const std::string name = platform::nativeNameOf(rest.substr(0, separator));
        rest =
            separator == std::string_view::npos ? std::string_view() : rest.substr(separator + 1);
        // Leading, doubled and trailing backslashes give empty names: "D:\A\\B\" resolves like
        // "D:\A\B".
        if (name.empty()) {
            continue;
        }
        // A name that leaves its folder is none of the disc's.
        if (name == "." || name == ".." || name.find('/') != std::string::npos) {
            return std::nullopt;
        }
        // Each step builds on the spelling the previous step returned, so a name is looked up in
        // the right parent.
        path = FindCaseVariant(path.back() == '/' ? path + name : path + "/" + name);
    }
    if (!FileExists(path) && !DirectoryExists(path)) {
        return std::nullopt;
    }
    return path;
}

} // namespace app
