#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/FileReplace.h"
#include "platform/Files.h"

// The settings, command-line and program-file routines of the application's unit SegedUnit.
// Paths are native (Linux) paths; the program's own path is always passed in, so that tests
// can place a program anywhere.
namespace app {

// The program values of the settings file, with their defaults.
struct TSettings
{
    bool FullScreen = true;
    bool AutoRunDisabled = true;
    bool NRHidden = false;
    bool AutoBackup = true;
    bool VRTAutoLoad = true;
    bool ProtectedMode = true;
    bool GridLines = true;
};

// Stored in settings files; never rename.
inline constexpr std::string_view kSettingsSection = "Main";
inline constexpr std::string_view kKeyDefaultCatalog = "DefaultCatalog";
inline constexpr std::string_view kKeyFullScreen = "FullScreen";
inline constexpr std::string_view kKeyAutoRunDisabled = "AutoRunDisabled";
inline constexpr std::string_view kKeyNRHidden = "NRHidden";
inline constexpr std::string_view kKeyAutoBackup = "AutoBackup";
inline constexpr std::string_view kKeyVRTAutoLoad = "VRTAutoLoad";
inline constexpr std::string_view kKeyProtectedMode = "ProtectedMode";
inline constexpr std::string_view kKeyGridLines = "GridLines";
inline constexpr std::string_view kKeyShowTip = "ShowTip";
inline constexpr bool kShowTipDefault = true;
// The DefaultCatalog value that the install step writes: the first start after installing.
inline constexpr std::string_view kFirstStartMarker = "x";

// The catalogue's name in the program folder of an installation and of a viewer package.
inline constexpr const char* kProgramCatalogueName = "Vortil.VRT";

// The running program's file (platform::runningProgramPath: also when started through the
// dynamic loader); empty when unreadable.
std::string RunningProgramPath();

// The file routines the program's units take from the platform layer.
using platform::ChangeFileExt;
using platform::CopyFileOver;
using platform::DirectoryExists;
using platform::ExtractFileExt;
using platform::FileExists;
using platform::FindCaseVariant;

// The line that the message of a failed conversion of fileName (a catalogue or the category
// file) shows below the result code: the file and what failed, told by the converter's result
// (backup copy, reading or converting, writing the result).
std::string ConversionFailureLine(std::int32_t result, const std::string& fileName);

// The program runs in viewer mode unless its file name has no extension or the extension
// ".EXE" in any letter case ("Vortil" normal, "Vortil.DLL" viewer mode).
bool IsViewerMode(const std::string& programPath);

// The program's files: its path with the extension replaced, in the case variant on disk.
std::string ProgramFileWithExt(const std::string& programPath, std::string_view extension);
// ".ini"
std::string SettingsFileName(const std::string& programPath);
// ".VRT": the default catalogue
std::string DefaultCatalogueFileName(const std::string& programPath);
// ".TYP": the category file
std::string CategoryFileName(const std::string& programPath);

// The settings file of a program: every key in section "Main"; Booleans written "1" and "0"
// and read true for any integer other than 0; a missing file, a missing key or a value that is
// no integer gives the default. Each call reads the file afresh; writes keep every other
// section, key and comment and reach the file through a temporary file and a rename.
class TSettingsFile
{
public:
    explicit TSettingsFile(std::string programPath) : m_programPath(std::move(programPath)) {}

    // The file's name at this moment (see SettingsFileName).
    std::string FileName() const;

    // The seven program values; catalogueFileName := DefaultCatalog (empty by default).
    TSettings LoadSettings(std::string& catalogueFileName) const;
    // Writes DefaultCatalog := catalogueFileName and the seven values, in that order, and
    // nothing else. Raises platform::EIniFileException when the file cannot take them.
    void SaveSettings(const std::string& catalogueFileName, const TSettings& settings) const;

    // ShowTip alone, read from the file each time.
    bool ReadShowTip() const;
    // Raises platform::EIniFileException when the file cannot be written.
    void WriteShowTip(bool value) const;

private:
    std::string m_programPath;
};

// The catalogue path of the command line: the parameters (the program's name not among them)
// joined with single blanks, so that a path split at its blanks is whole again; trimmed;
// expanded to an absolute path against the current folder ("." and ".." resolved) whose
// components take the letter case (a to z) of the existing files and folders on disk, as far
// as they exist. Empty for no parameters.
std::string CommandLineFileName(const std::vector<std::string>& parameters);

// The native folder (ending with "/") of the AppDir value of a previous installation's
// registry key, "Software\Brennix software\Vortil" (Previous) or "...\Vortil18" (Older), in
// the Wine prefix at registryPrefix; empty when the prefix, the key or the value is missing,
// the value is no text, or it names no existing folder.
std::string PreviousInstallDir(const std::string& registryPrefix);
std::string OlderInstallDir(const std::string& registryPrefix);

// Copies "Vortil.TYP" and "Vortil.VRT" of the previous installation, then of the older one,
// over the program's category file and default catalogue (the older installation's files
// replace the previous one's). True when the last catalogue copy tried succeeded; copy
// failures are not reported otherwise.
bool ImportPreviousInstallation(const std::string& programPath, const std::string& registryPrefix);

// What the first start needs of the main window.
class TFirstStartHost
{
public:
    virtual ~TFirstStartHost() = default;

    // Sets the file name that the catalogue save dialog holds.
    virtual void SetSaveDialogFileName(const std::string& fileName) = 0;
    // Creates an empty catalogue under the save dialog's file name and makes it the open one;
    // returns the new CatalogueFileName. Failures propagate.
    virtual std::string CreateCatalogue() = 0;
    // Shows an information box.
    virtual void ShowInformation(const std::string& caption, const std::string& text) = 0;
};

// The first start after installing and the command line, run right after loading the
// settings: returns the CatalogueFileName to go on with. When catalogueFileName is the marker
// "x": a catalogue beside the program is adopted, else a previous installation's is imported,
// else an empty one is created; each with its message. Otherwise an existing file named on the
// command line replaces catalogueFileName. Opening the catalogue is left to the caller.
std::string FirstStartAndCommandLine(const std::string& programPath,
                                     const std::string& registryPrefix,
                                     const std::string& catalogueFileName,
                                     const std::vector<std::string>& parameters,
                                     TFirstStartHost& host);

} // namespace app
