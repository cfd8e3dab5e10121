/*
 * Works out, from the program's own path, which settings, category and catalogue files belong to
 * it, and reads, writes or copies them. Derived names pass through a look-up that accepts a file
 * whose name differs only in case, so names that came from a case-insensitive system still match
 * on disk. FirstStartAndCommandLine joins the parts: it takes the catalogue name from the
 * settings, may import an earlier installation found through the registry or have its host create
 * a catalogue, and lets a file named on the command line replace the result. Failures of look-ups
 * and copies come back as empty strings or false.
 */
#include "app/SegedUnit.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileReplace.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "platform/TextCompare.h"

namespace app {

namespace {

constexpr std::string_view kPreviousInstallKey = "Software\\Brennix software\\Vortil";
constexpr std::string_view kOlderInstallKey = "Software\\Brennix software\\Vortil18";
constexpr std::string_view kAppDirValue = "AppDir";
constexpr std::string_view kInstalledCategoryFile = "Vortil.TYP";
constexpr std::string_view kInstalledCatalogue = "Vortil.VRT";

// Ties an ini key to the TSettings member it fills and to the value used when the ini file gives
// none. Loading and saving walk the same table, so a further flag needs one row and the two cannot
// drift apart.
struct BoolKey
{
    std::string_view name;
    bool TSettings::*value;
    bool fallback;
};

// In the order they are written.
constexpr BoolKey kBoolKeys[] = {
    {kKeyFullScreen, &TSettings::FullScreen, true},
    {kKeyAutoRunDisabled, &TSettings::AutoRunDisabled, true},
    {kKeyNRHidden, &TSettings::NRHidden, false},
    {kKeyAutoBackup, &TSettings::AutoBackup, true},
    {kKeyVRTAutoLoad, &TSettings::VRTAutoLoad, true},
    {kKeyProtectedMode, &TSettings::ProtectedMode, true},
    {kKeyGridLines, &TSettings::GridLines, true},
};

std::size_t lastSeparator(std::string_view path)
{
    return path.rfind('/');
}

// A bare name lies in the current folder, so the answer is ".". For "/a.ini" the slash is at 0 and
// the cut would be empty, so the root is returned by name.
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

// Uses lstat, so a symbolic link whose target is gone still counts as an entry and its name is not
// exchanged for a case variant.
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
    if (dir == nullptr) {
        return {};
    }
    std::string best;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string candidate = entry->d_name;
        // readdir promises no order, so the smallest name in byte order is kept to make the choice
        // repeatable: of "vortil.ini" and "VORTIL.INI" the second wins, as capitals sort first.
        if (candidate != "." && candidate != ".." && platform::sameTextAZ(candidate, name) &&
            (best.empty() || candidate < best)) {
            best = candidate;
        }
    }
    ::closedir(dir);
    return best;
}

// Copies up to the end of the source; a read interrupted by a signal is repeated. After false the
// target may hold part of the data, and the caller has to discard it.
bool copyContents(int from, int to)
{
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (got == 0) {
            return true;
        }
        if (!platform::writeAll(to, buffer, static_cast<std::size_t>(got))) {
            return false;
        }
    }
}

// Empty stands for "no such installation" in each of these cases: no registry prefix, no such key,
// a value that cannot be read as a string, or a folder that does not exist.
std::string installDirOf(const std::string& registryPrefix, std::string_view key)
{
    if (registryPrefix.empty()) {
        return {};
    }
    platform::TRegistry registry(registryPrefix);
    registry.SetRootKey(platform::HKEY_LOCAL_MACHINE);
    if (!registry.OpenKeyReadOnly(key)) {
        return {};
    }
    std::string appDir;
    try {
        appDir = registry.ReadString(kAppDirValue);
    } catch (const platform::ERegistryException&) {
        // A value of another type is no installation folder.
        return {};
    }
    const std::string folder = registry.NativePathOf(appDir);
    return !folder.empty() && DirectoryExists(folder) ? folder : std::string();
}

// Copies the installation's category file and catalogue; the outcome of the catalogue copy.
bool importFrom(const std::string& installDir, const std::string& programPath)
{
    // The result of this copy is ignored on purpose of the return value: an installation without a
    // category file can still supply its catalogue.
    CopyFileOver(FindCaseVariant(installDir + std::string(kInstalledCategoryFile)),
                 CategoryFileName(programPath));
    return CopyFileOver(FindCaseVariant(installDir + std::string(kInstalledCatalogue)),
                        DefaultCatalogueFileName(programPath));
}

bool isTrimmed(char c)
{
    // Without the cast, bytes above 127 are negative where char is signed, and the letters of
    // UTF-8 text would be trimmed like blanks.
    return static_cast<unsigned char>(c) <= ' ';
}

std::string currentFolder()
{
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

// The absolute form of path with "." and ".." resolved lexically and each existing component
// in its case on disk; components from the first one that does not exist stay as given.
std::string expandFileNameCase(const std::string& path)
{
    std::string absolute = path;
    // front() requires a non-empty path; CommandLineFileName checks that before calling.
    if (path.front() != '/') {
        const std::string cwd = currentFolder();
        if (cwd.empty()) {
            return path;
        }
        absolute = joinPath(cwd, path);
    }
    std::vector<std::string> names;
    std::size_t pos = 0;
    // Splits at the slashes and resolves as it goes: "/a//b/../c" leaves "a" and "c". The bound
    // includes size() because pos ends one past it after the last name, and a ".." at the root is
    // dropped.
    while (pos <= absolute.size()) {
        const std::size_t end = std::min(absolute.find('/', pos), absolute.size());
        std::string name = absolute.substr(pos, end - pos);
        pos = end + 1;
        if (name.empty() || name == ".") {
            continue;
        }
        if (name == "..") {
            if (!names.empty()) {
                names.pop_back();
            }
            continue;
        }
        names.push_back(std::move(name));
    }
    std::string result;
    bool onDisk = true;
    for (const std::string& name : names) {
        const std::string folder = result.empty() ? std::string("/") : result;
        std::string shown = name;
        // The disk is consulted only while the folders so far exist. Once a name has no match,
        // onDisk stays false and the rest is appended as given, since nothing can lie below a
        // folder that is not there.
        if (onDisk && !entryExists(joinPath(folder, name))) {
            const std::string variant = caseVariantIn(folder, name);
            onDisk = !variant.empty();
            if (onDisk) {
                shown = variant;
            }
        }
        result += "/" + shown;
    }
    return result.empty() ? std::string("/") : result;
}

} // namespace

std::string RunningProgramPath()
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink cuts a long path without an error and adds no terminating null. A completely filled
    // buffer may therefore hold a shortened path and is treated as a failure.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) {
        return {};
    }
    return std::string(buffer, static_cast<std::size_t>(length));
}

std::string ExtractFileExt(std::string_view path)
{
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = lastSeparator(path);
    // A dot before the last slash belongs to a folder: "/a.b/c" has no extension, while "/a/c.d"
    // gives ".d", the dot included.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        return {};
    }
    return std::string(path.substr(dot));
}

std::string ChangeFileExt(std::string_view path, std::string_view extension)
{
    // "/opt/Vortil.exe" is 15 characters with an extension of 4, so 11 are kept and ".ini" gives
    // "/opt/Vortil.ini". A path without extension is kept whole and the new one appended.
    const std::size_t stem = path.size() - ExtractFileExt(path).size();
    return std::string(path.substr(0, stem)) + std::string(extension);
}

// Gives the path back unchanged when it exists or when no variant is found, so the result also
// serves as the name of a file still to be created. Only the last component is matched; the folder
// part must already have the right case.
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
    return slash == std::string::npos ? variant : path.substr(0, slash + 1) + variant;
}

// Uses stat, which follows links: unlike entryExists, a link to nothing does not count as a file
// here. An empty path gives false.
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

// Writes the copy into a temporary file beside the destination and puts it in place only when
// complete, so a failure while copying leaves an existing target as it was. False also when the
// source cannot be opened or is a folder.
bool CopyFileOver(const std::string& source, const std::string& target)
{
    const int from = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) {
        return false;
    }
    struct stat info
    {};
    if (::fstat(from, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(from);
        return false;
    }
    const std::string destination = platform::writeTargetOf(target);
    std::string temporary;
    const int to = platform::createTemporaryBeside(destination, temporary);
    if (to < 0) {
        ::close(from);
        return false;
    }
    const timespec times[2] = {info.st_atim, info.st_mtim};
    // The times are set last, because writing the contents would change the modification time
    // again. The mask keeps the permission bits and drops the file type that st_mode also carries.
    const bool copied = copyContents(from, to) && ::fchmod(to, info.st_mode & 07777) == 0 &&
                        ::futimens(to, times) == 0;
    ::close(from);
    if (!copied) {
        ::close(to);
        ::unlink(temporary.c_str());
        return false;
    }
    // The descriptor is passed on still open together with the temporary's name; nothing is closed
    // or removed here afterwards.
    return platform::replaceWithTemporary(to, temporary, destination);
}

// A program file without extension runs in normal mode, as does ".exe" in whatever case; another
// extension selects viewer mode.
bool IsViewerMode(const std::string& programPath)
{
    const std::string extension = ExtractFileExt(programPath);
    return !extension.empty() && platform::upperCaseAZ(extension) != ".EXE";
}

std::string ProgramFileWithExt(const std::string& programPath, std::string_view extension)
{
    return FindCaseVariant(ChangeFileExt(programPath, extension));
}

std::string SettingsFileName(const std::string& programPath)
{
    return ProgramFileWithExt(programPath, ".ini");
}

std::string DefaultCatalogueFileName(const std::string& programPath)
{
    return ProgramFileWithExt(programPath, ".VRT");
}

std::string CategoryFileName(const std::string& programPath)
{
    return ProgramFileWithExt(programPath, ".TYP");
}

// Worked out at each call instead of being stored, so a settings file that appears under another
// case in the meantime is found.
std::string TSettingsFile::FileName() const
{
    return SettingsFileName(m_programPath);
}

// Returns the flags and, through the parameter, the catalogue name, which becomes empty when the
// ini file has none. A flag without an entry takes the fallback of its table row.
TSettings TSettingsFile::LoadSettings(std::string& catalogueFileName) const
{
    const platform::TIniFile ini(FileName());
    catalogueFileName = ini.ReadString(kSettingsSection, kKeyDefaultCatalog, "");
    TSettings settings;
    for (const BoolKey& key : kBoolKeys) {
        settings.*key.value = ini.ReadBool(kSettingsSection, key.name, key.fallback);
    }
    return settings;
}

void TSettingsFile::SaveSettings(const std::string& catalogueFileName,
                                 const TSettings& settings) const
{
    platform::TIniFile ini(FileName());
    ini.WriteString(kSettingsSection, kKeyDefaultCatalog, catalogueFileName);
    for (const BoolKey& key : kBoolKeys) {
        ini.WriteBool(kSettingsSection, key.name, settings.*key.value);
    }
    ini.UpdateFile();
}

// This flag is not in kBoolKeys, so SaveSettings does not write it; WriteShowTip has to be called
// for a change to last.
bool TSettingsFile::ReadShowTip() const
{
    return platform::TIniFile(FileName()).ReadBool(kSettingsSection, kKeyShowTip, kShowTipDefault);
}

void TSettingsFile::WriteShowTip(bool value) const
{
    platform::TIniFile ini(FileName());
    ini.WriteBool(kSettingsSection, kKeyShowTip, value);
    ini.UpdateFile();
}

// Joins the parameters with blanks, so a name containing blanks works without quotes: "My" and
// "Discs.VRT" become "My Discs.VRT". The consequence is that several parameters are taken as one
// name.
std::string CommandLineFileName(const std::vector<std::string>& parameters)
{
    std::string joined;
    for (const std::string& parameter : parameters) {
        joined += ' ';
        joined += parameter;
    }
    const auto first = std::find_if_not(joined.begin(), joined.end(), isTrimmed);
    const auto last = std::find_if_not(joined.rbegin(), joined.rend(), isTrimmed).base();
    // When there is nothing but blanks, first stands at the end and last at the beginning, so the
    // comparison selects the empty string.
    const std::string trimmed = first < last ? std::string(first, last) : std::string();
    return trimmed.empty() ? trimmed : expandFileNameCase(trimmed);
}

std::string PreviousInstallDir(const std::string& registryPrefix)
{
    return installDirOf(registryPrefix, kPreviousInstallKey);
}

std::string OlderInstallDir(const std::string& registryPrefix)
{
    return installDirOf(registryPrefix, kOlderInstallKey);
}

bool ImportPreviousInstallation(const std::string& programPath, const std::string& registryPrefix)
{
    const std::string previous = PreviousInstallDir(registryPrefix);
    const std::string older = OlderInstallDir(registryPrefix);
    bool result = false;
    if (!previous.empty()) {
        result = importFrom(previous, programPath);
    }
    if (!older.empty()) {
        result = importFrom(older, programPath);
    }
    return result;
}

// The name from the settings is kept unless it is the first-start marker or the command line names
// an existing file. At a first start without a default catalogue, either an import supplies one or
// the host creates one.
std::string FirstStartAndCommandLine(const std::string& programPath,
                                     const std::string& registryPrefix,
                                     const std::string& catalogueFileName,
                                     const std::vector<std::string>& parameters,
                                     TFirstStartHost& host)
{
    std::string result = catalogueFileName;
    if (result == kFirstStartMarker && !FileExists(DefaultCatalogueFileName(programPath))) {
        // Has to come before CreateCatalogue: the main window makes the new catalogue under the
        // name its save dialog holds.
        host.SetSaveDialogFileName(DefaultCatalogueFileName(programPath));
        // A successful import leaves result at the marker, and the block below then opens the
        // imported file. After a creation result is a real name, so that block is passed over.
        if (!ImportPreviousInstallation(programPath, registryPrefix)) {
            result = host.CreateCatalogue();
            host.ShowInformation(
                "Új adatbázis létrehozva",
                "Ön most indította először a katalógus programot. Most a program automatikusan "
                "létrehozott Önnek egy új, üres CD katalógus adatállományt.\rEnnek neve: " +
                    result);
        }
    }
    // Looked up again because the import may just have created the file, possibly under a name in
    // another case.
    const std::string defaultCatalogue = DefaultCatalogueFileName(programPath);
    if (result == kFirstStartMarker && FileExists(defaultCatalogue)) {
        host.SetSaveDialogFileName(defaultCatalogue);
        result = defaultCatalogue;
        host.ShowInformation("Telepítés után meglévő állomány megnyitása",
                             "Ön most indította először a katalógus programot, de a program "
                             "talált egy meglévő CD katalógus adatállományt.\rA talált állomány "
                             "megnyitásra kerül.\rAz adatállomány neve: " +
                                 result);
        // Returning here means that a first start which finds a catalogue ignores the command
        // line.
        return result;
    }
    const std::string commandLine = CommandLineFileName(parameters);
    // Without parameters the name is empty, for which FileExists is false, so result stays as it
    // is.
    if (FileExists(commandLine)) {
        host.SetSaveDialogFileName(commandLine);
        result = commandLine;
    }
    return result;
}

} // namespace app
