#pragma once

#include <string>
#include <string_view>
#include <vector>

// The platform's file-name and file-system routines. Paths are native (Linux) paths.
namespace platform {

// The platform's ExtractFileExt: the last component's text from its last dot on, or empty.
std::string ExtractFileExt(std::string_view path);
// The platform's ChangeFileExt: path with its extension replaced by extension (which begins
// with a dot); a name without extension gets it appended.
std::string ChangeFileExt(std::string_view path, std::string_view extension);

// The file that path names, allowing another letter case of its last component (a to z): path
// itself when something exists there, else the first (in byte order) name of path's folder
// that differs from it in case only, else path. Reading and writing a fixed file name through
// it reuses whichever case variant is on disk.
std::string FindCaseVariant(const std::string& path);
// The absolute form of path (relative to the current folder) with "." and ".." resolved
// lexically and each existing component in its case on disk; components from the first one
// that does not exist stay as given. Requires: path is not empty.
std::string ExpandFileNameCase(const std::string& path);

// The names of path's components, split at every character of separators, with empty names and
// "." left out and each ".." taking the name before it away (nothing above the first): the
// lexical resolution of "." and "..".
std::vector<std::string> resolveDotNames(std::string_view path, std::string_view separators);

// True for an existing file that is no folder (links followed).
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);

} // namespace platform
