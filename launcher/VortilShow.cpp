#include "launcher/VortilShow.h"

#include <cerrno>
#include <filesystem>

#include "platform/Files.h"
#include "platform/Process.h"

namespace launcher {

std::string ViewerProgramPath(const std::string& launcherPath)
{
    return platform::FindCaseVariant(platform::ChangeFileExt(launcherPath, ".DLL"));
}

std::string ViewerCataloguePath(const std::string& launcherPath)
{
    const std::filesystem::path folder = std::filesystem::path(launcherPath).parent_path();
    return platform::FindCaseVariant((folder / kCatalogueName).string());
}

int RunLauncher(const std::string& launcherPath, const LauncherServices& services)
{
    // Without its own path the launcher would start a ".DLL" of the current folder.
    int error = ENOENT;
    if (launcherPath.starts_with('/')) {
        const std::string program = ViewerProgramPath(launcherPath);
        const std::string catalogue = ViewerCataloguePath(launcherPath);
        pid_t pid = 0;
        error = services.Spawn(program, {program, catalogue}, pid);
        // A file system without execute bits still lets the loader map the program; the loader
        // itself would start on any file and only then fail, unseen.
        if (error == EACCES && !services.Loader.empty() && platform::FileExists(program)) {
            error =
                platform::loaderCanStart(services.Loader, program)
                    ? services.Spawn(services.Loader, {services.Loader, program, catalogue}, pid)
                    : ENOEXEC;
        }
    }
    if (error != 0) {
        services.ShowError(kErrorCaption, kErrorText);
        return 1;
    }
    return 0;
}

} // namespace launcher
