#pragma once

#include <string>
#include <vector>

// What a viewer package holds: the launcher, the program under the name that puts it in viewer
// mode, the catalogue and the category file.
namespace app {

// The folder that the package builder makes inside the folder the user chooses.
inline constexpr const char* kPackageFolderName = "VortilShow";
// Beside the program: the launcher that every package gets.
inline constexpr const char* kLauncherFileName = "Vortil.shw";

struct TPackageFile
{
    std::string Source;
    std::string Target;
};

// The final target folder for the chosen folder: the chosen one, a slash, "VortilShow".
std::string PackageTargetFolder(const std::string& chosenFolder);

// The package's files in the order they are copied into targetFolder: "Vortil.shw" beside the
// program as "Vortil" (the launcher), the running program as "Vortil.DLL", the catalogue
// catalogueFileName as "Vortil.VRT" and the program's "Vortil.typ" as "Vortil.typ". Fixed names
// are found in any letter case; a target reuses the case variant already in targetFolder.
std::vector<TPackageFile> PackageFiles(const std::string& programPath,
                                       const std::string& catalogueFileName,
                                       const std::string& targetFolder);

} // namespace app
