#pragma once

#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

// The viewer launcher: started at the top of a viewer package, it starts the main program that
// lies beside it on the catalogue that lies beside it, and ends without waiting for it.
namespace launcher {

inline constexpr const char* kErrorCaption = "Vortil - HIBA";
inline constexpr const char* kErrorText =
    "HIBA!\rA megjelenítő modul nem futtatható, valószínűleg néhány állomány nem található.";
// The package's catalogue, whatever the letter case of the file on disk.
inline constexpr const char* kCatalogueName = "Vortil.vrt";

// The program to start: the launcher's own path with the extension ".DLL" (appended to a name
// without one), in the case variant on disk.
std::string ViewerProgramPath(const std::string& launcherPath);
// The catalogue beside the launcher: its folder and "Vortil.vrt", in the case variant on disk.
std::string ViewerCataloguePath(const std::string& launcherPath);

// Starts program with the argument vector; 0 and the new process's id, or an error number.
using SpawnFunction = std::function<int(const std::string& program,
                                        const std::vector<std::string>& arguments, pid_t& pid)>;
// Shows the failure box: caption and text, an OK button, no icon.
using ErrorFunction = std::function<void(const std::string& caption, const std::string& text)>;

// What the launcher needs of the system; tests put stand-ins in.
struct LauncherServices
{
    SpawnFunction Spawn;
    ErrorFunction ShowError;
    // The dynamic loader that runs a program whose file has no execute permission (a package on
    // a FAT stick), as a path; empty for none.
    std::string Loader;
};

// The launcher's work for the launcher at launcherPath (absolute; an empty or relative one is a
// failure): starts the viewer program with its path and the catalogue's as arguments. A program
// refused for want of execute permission is started again through the loader when the loader can
// start it (platform::loaderCanStart). When the start fails, shows the failure box. Never waits
// for the program. Returns the process exit code: 0 started, 1 failed.
int RunLauncher(const std::string& launcherPath, const LauncherServices& services);

} // namespace launcher
