/*
 * Splits, joins and resolves paths as text, and looks names up on disk where letter case matters.
 * Both case-aware functions test for an exact entry first and scan the folder only when there is
 * none, so an exact name wins over its case variants. FindCaseVariant corrects the last component
 * only, while ExpandFileNameCase first makes the path absolute and then walks it from the root. A
 * failed lookup shows up as an unchanged name or path, not as an error.
 */
#include "platform/Files.h"

#include <algorithm>
#include <climits>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/TextCompare.h"

namespace platform {

namespace {

std::size_t lastSeparator(std::string_view path)
{
    return path.rfind('/');
}

// The folder in a form opendir accepts: "a.ini" gives ".", "/a.ini" gives "/", and "/x/a.ini"
// gives "/x".
std::string folderOf(const std::string& path)
{
    const std::size_t slash = lastSeparator(path);
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string joinPath(const std::string& folder, const std::string& name)
{
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// lstat does not follow links, so a dangling symbolic link counts as an existing entry and keeps
// its name.
bool entryExists(const std::string& path)
{
    struct stat info
    {};
    return ::lstat(path.c_str(), &info) == 0;
}

// The first name of folder (in byte order) equal to name ignoring the case of a to z, or empty.
std::string caseVariantIn(const std::string& folder, const std::string& name)
{
    DIR* dir = ::opendir(folder.c_str());
    // A folder that cannot be opened counts as one without a match, so callers keep the name they
    // were given.
    if (dir == nullptr) {
        return {};
    }
    std::string best;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string candidate = entry->d_name;
        // readdir returns entries in no fixed order; keeping the smallest match makes the result
        // repeatable when a folder holds both "Data.ini" and "data.ini" (the first wins, as 'D'
        // sorts before 'd').
        if (candidate != "." && candidate != ".." && sameTextAZ(candidate, name) &&
            (best.empty() || candidate < best)) {
            best = candidate;
        }
    }
    ::closedir(dir);
    return best;
}

std::string currentFolder()
{
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

} // namespace

std::string ExtractFileExt(std::string_view path)
{
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = lastSeparator(path);
    // A dot before the last slash belongs to a folder: in "/a.b/c" the dot is at 2 and the slash
    // at 4, so there is no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        return {};
    }
    return std::string(path.substr(dot));
}

std::string ChangeFileExt(std::string_view path, std::string_view extension)
{
    const std::size_t stem = path.size() - ExtractFileExt(path).size();
    return std::string(path.substr(0, stem)) + std::string(extension);
}

std::string FindCaseVariant(const std::string& path)
{
    if (path.empty() || entryExists(path)) {
        return path;
    }
    const std::size_t slash = lastSeparator(path);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string variant = caseVariantIn(folderOf(path), name);
    if (variant.empty()) {
        return path;
    }
    // The folder part is kept exactly as given, so a relative path stays relative.
    return slash == std::string::npos ? variant : path.substr(0, slash + 1) + variant;
}

std::string ExpandFileNameCase(const std::string& path)
{
    std::string absolute = path;
    if (path.front() != '/') {
        const std::string cwd = currentFolder();
        if (cwd.empty()) {
            return path;
        }
        absolute = joinPath(cwd, path);
    }
    const std::vector<std::string> names = resolveDotNames(absolute, "/");
    std::string result;
    bool onDisk = true;
    for (const std::string& name : names) {
        const std::string folder = result.empty() ? std::string("/") : result;
        std::string shown = name;
        // After the first component found in no case, nothing below it can exist, so the remaining
        // names are copied without touching the disk.
        if (onDisk && !entryExists(joinPath(folder, name))) {
            const std::string variant = caseVariantIn(folder, name);
            onDisk = !variant.empty();
            if (onDisk) {
                shown = variant;
            }
        }
        result += "/" + shown;
    }
    // No names are left for "/" or "/..", which both mean the root.
    return result.empty() ? std::string("/") : result;
}

std::vector<std::string> resolveDotNames(std::string_view path, std::string_view separators)
{
    std::vector<std::string> names;
    while (!path.empty()) {
        const std::size_t end = std::min(path.find_first_of(separators), path.size());
        const std::string_view name = path.substr(0, end);
        // Drops the name together with its separator; at the end of the text there is no separator
        // to drop.
        path.remove_prefix(end == path.size() ? end : end + 1);
        if (name == "..") {
            if (!names.empty()) {
                names.pop_back();
            }
        } else if (!name.empty() && name != ".") {
            names.emplace_back(name);
        }
    }
    return names;
}

bool FileExists(const std::string& path)
{
    struct stat info
    {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool DirectoryExists(const std::string& path)
{
    struct stat info
    {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace platform
