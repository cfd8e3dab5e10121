/*
 * Reads and writes the program's settings, derives the names of its companion files and decides
 * which catalogue to go on with at start. The file names come from the program's path with another
 * extension and are looked up on disk at each call, not stored. One table, kBoolKeys, drives both
 * loading and saving of the Boolean settings. FirstStartAndCommandLine takes the catalogue name
 * from the settings: the first-start marker leads to a catalogue already there, an import from an
 * installation found in the registry, or a new one. It acts on the main window only through
 * TFirstStartHost.
 */
#include "app/core/SegedUnit.h"

#include <algorithm>

#include "converter/VRTImport.h"
#include "platform/IniFile.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/TextCompare.h"

namespace app {

namespace {

constexpr std::string_view kPreviousInstallKey = "Software\\Brennix software\\Vortil";
constexpr std::string_view kOlderInstallKey = "Software\\Brennix software\\Vortil18";
constexpr std::string_view kAppDirValue = "AppDir";
constexpr std::string_view kInstalledCategoryFile = "Vortil.TYP";

// Ties a key's name to the member of TSettings that holds its value, so a new Boolean setting
// needs one row in the table to be both loaded and saved.
struct TBoolKey
{
    std::string_view name;
    bool TSettings::*value;
    // Used when the file gives no value. The rows repeat the member defaults of TSettings, and the
    // two must be changed together, or a loaded default would differ from a fresh TSettings.
    bool fallback;
};

// In the order they are written.
constexpr TBoolKey kBoolKeys[] = {
    {kKeyFullScreen, &TSettings::FullScreen, true},
    {kKeyAutoRunDisabled, &TSettings::AutoRunDisabled, true},
    {kKeyNRHidden, &TSettings::NRHidden, false},
    {kKeyAutoBackup, &TSettings::AutoBackup, true},
    {kKeyVRTAutoLoad, &TSettings::VRTAutoLoad, true},
    {kKeyProtectedMode, &TSettings::ProtectedMode, true},
    {kKeyGridLines, &TSettings::GridLines, true},
};

// Every failure ends in an empty string, which ImportPreviousInstallation takes as "not installed"
// and passes over. The folder must also exist on disk, since a registry entry can outlive the
// files it names.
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
    // Only the catalogue's copy is reported: without the old categories the program's own
    // category file stays.
    (void)CopyFileOver(FindCaseVariant(installDir + std::string(kInstalledCategoryFile)),
                       CategoryFileName(programPath));
    // The file name is appended without a separator, so installDir must already end with "/".
    return CopyFileOver(FindCaseVariant(installDir + kProgramCatalogueName),
                        DefaultCatalogueFileName(programPath));
}

bool isTrimmed(char c)
{
    // The cast matters for UTF-8 text: where char is signed, the bytes of an accented letter are
    // negative and would count as blanks, so a name ending in one would lose its last bytes.
    return static_cast<unsigned char>(c) <= ' ';
}

} // namespace

std::string RunningProgramPath()
{
    return platform::runningProgramPath();
}

std::string ConversionFailureLine(std::int32_t result, const std::string& fileName)
{
    switch (result) {
    case vrtimport::kConvertBackupFailed:
        return "A(z) " + fileName + " állományról nem készíthető biztonsági másolat.";
    case vrtimport::kConvertReadFailed:
        return "A(z) " + fileName + " állomány nem olvasható be, vagy nem alakítható át.";
    case vrtimport::kConvertWriteFailed:
        return "Az átalakított állomány nem írható a(z) " + fileName + " helyére.";
    // Any other result code still gets a line naming the file, only without the step that failed.
    default:
        return "A(z) " + fileName + " állomány nem alakítható át.";
    }
}

bool IsViewerMode(const std::string& programPath)
{
    const std::string extension = ExtractFileExt(programPath);
    // The extension includes its dot. An empty one is tested first, because it differs from ".EXE"
    // too and would otherwise turn on viewer mode.
    return !extension.empty() && platform::upperCaseAZ(extension) != ".EXE";
}

std::string ProgramFileWithExt(const std::string& programPath, std::string_view extension)
{
    // The extension is replaced first and the letter case matched afterwards, so a file stored as
    // "Vortil.vrt" can be found when ".VRT" is asked for.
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

std::string TSettingsFile::FileName() const
{
    return SettingsFileName(m_programPath);
}

TSettings TSettingsFile::LoadSettings(std::string& catalogueFileName) const
{
    const platform::TIniFile ini(FileName());
    // The caller's string is overwritten in every case; it becomes empty when the key is missing.
    catalogueFileName = ini.ReadString(kSettingsSection, kKeyDefaultCatalog, "");
    TSettings settings;
    for (const TBoolKey& key : kBoolKeys) {
        // The member access binds tighter than ".*", so this reads as settings.*(key.value): the
        // member that the row points to.
        settings.*key.value = ini.ReadBool(kSettingsSection, key.name, key.fallback);
    }
    return settings;
}

void TSettingsFile::SaveSettings(const std::string& catalogueFileName,
                                 const TSettings& settings) const
{
    platform::TIniFile ini(FileName());
    ini.WriteString(kSettingsSection, kKeyDefaultCatalog, catalogueFileName);
    for (const TBoolKey& key : kBoolKeys) {
        ini.WriteBool(kSettingsSection, key.name, settings.*key.value);
    }
    ini.UpdateFile();
}

bool TSettingsFile::ReadShowTip() const
{
    return platform::TIniFile(FileName()).ReadBool(kSettingsSection, kKeyShowTip, kShowTipDefault);
}

// ShowTip has no row in kBoolKeys and no member in TSettings. SaveSettings therefore leaves it
// alone, and this method leaves the other keys alone.
void TSettingsFile::WriteShowTip(bool value) const
{
    platform::TIniFile ini(FileName());
    ini.WriteBool(kSettingsSection, kKeyShowTip, value);
    ini.UpdateFile();
}

std::string CommandLineFileName(const std::vector<std::string>& parameters)
{
    std::string joined;
    for (const std::string& parameter : parameters) {
        // Each parameter gets a blank in front, the first one too; the trimming below removes that
        // one. "/cd/My" and "disc.vrt" become " /cd/My disc.vrt" and then "/cd/My disc.vrt".
        joined += ' ';
        joined += parameter;
    }
    const auto first = std::find_if_not(joined.begin(), joined.end(), isTrimmed);
    const auto last = std::find_if_not(joined.rbegin(), joined.rend(), isTrimmed).base();
    // When there are only blanks, first is at the end and last at the beginning, a reversed range
    // that must not be used to build a string. The empty result is returned as it is, not expanded
    // against the current folder.
    const std::string trimmed = first < last ? std::string(first, last) : std::string();
    return trimmed.empty() ? trimmed : platform::ExpandFileNameCase(trimmed);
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
    // Stays false when neither installation is found; FirstStartAndCommandLine then creates an
    // empty catalogue.
    bool result = false;
    if (!previous.empty()) {
        result = importFrom(previous, programPath);
    }
    if (!older.empty()) {
        result = importFrom(older, programPath);
    }
    return result;
}

std::string FirstStartAndCommandLine(const std::string& programPath,
                                     const std::string& registryPrefix,
                                     const std::string& catalogueFileName,
                                     const std::vector<std::string>& parameters,
                                     TFirstStartHost& host)
{
    std::string result = catalogueFileName;
    if (result == kFirstStartMarker && !FileExists(DefaultCatalogueFileName(programPath))) {
        // Has to come before CreateCatalogue, which creates the file under the name that the save
        // dialog holds.
        host.SetSaveDialogFileName(DefaultCatalogueFileName(programPath));
        // After a successful import result is still the marker, so the next block adopts the
        // imported file and shows its message. After a creation result is the new name, and
        // control goes on to the command line.
        if (!ImportPreviousInstallation(programPath, registryPrefix)) {
            result = host.CreateCatalogue();
            host.ShowInformation(
                "Új adatbázis létrehozva",
                "Ön most indította először a katalógus programot. Most a program automatikusan "
                "létrehozott Önnek egy új, üres CD katalógus adatállományt.\rEnnek neve: " +
                    result);
        }
    }
    // Looked up again, because the import may just have put the file there.
    const std::string defaultCatalogue = DefaultCatalogueFileName(programPath);
    if (result == kFirstStartMarker && FileExists(defaultCatalogue)) {
        host.SetSaveDialogFileName(defaultCatalogue);
        result = defaultCatalogue;
        host.ShowInformation("Telepítés után meglévő állomány megnyitása",
                             "Ön most indította először a katalógus programot, de a program "
                             "talált egy meglévő CD katalógus adatállományt.\rA talált állomány "
                             "megnyitásra kerül.\rAz adatállomány neve: " +
                                 result);
        // Returns before the command line is read, so an adopted catalogue takes precedence over a
        // file named there.
        return result;
    }
    const std::string commandLine = CommandLineFileName(parameters);
    // A command line that names no existing file is passed over without a message, and the name
    // found so far is kept.
    if (FileExists(commandLine)) {
        host.SetSaveDialogFileName(commandLine);
        result = commandLine;
    }
    return result;
}

} // namespace app
