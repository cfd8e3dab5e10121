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

// Why the package may not be built into targetFolder, or empty when nothing stands in the way:
// targetFolder is the folder of the running program at programPath, or a copy's target is the
// same file as another copy's source (a link or second name of it), so that the build would
// write over what it copies from. The text is the user's message.
std::string PackageClash(const std::vector<TPackageFile>& files, const std::string& programPath,
                         const std::string& targetFolder);

// The user's message for a failed copy of file: which file could not be read or written, and the
// system's text for error.
std::string PackageCopyFailure(const TPackageFile& file, bool sourceFailed, int error);
// The user's message for a target folder that could not be created.
std::string PackageFolderFailure(const std::string& targetFolder, int error);

// What a build finds before it creates anything, so that a failed build takes back what it made
// and nothing else: the folders from targetFolder up that do not exist yet and the targets that
// do not exist yet.
class TPackageBuildUndo
{
public:
    TPackageBuildUndo(const std::string& targetFolder, const std::vector<TPackageFile>& files);

    // Removes the targets that were not there before, then the folders that were not there
    // before when they are empty. Failures are ignored.
    void Undo() const;

private:
    std::vector<std::string> m_newFiles;
    // Innermost first.
    std::vector<std::string> m_newFolders;
};

} // namespace app
