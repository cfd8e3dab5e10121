#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Opening a catalogue file from the main window: the conversion check of an older file, the
// load, keeping a damaged file, the daily backup and the settings, in that order. The window
// shows what the outcome tells.
namespace app {

class TCatalogueData;

// The converter library as the conversion check calls it. Every check pairs one
// LoadConverterLibrary with one FreeConverterLibrary, and calls VRTVersion and VRTConvert only
// while ConverterLoaded() holds. Any of them may raise.
class TCatalogueConverter
{
public:
    virtual ~TCatalogueConverter() = default;

    virtual bool LoadConverterLibrary() = 0;
    virtual bool FreeConverterLibrary() = 0;
    virtual bool ConverterLoaded() const = 0;
    // The catalogue file's version code (kCatalogueVersionUnknown, 12, 18 or 20).
    virtual std::int32_t VRTVersion(const std::string& fileName) = 0;
    // Converts the catalogue file in place, without messages of its own, on the progress
    // window's bar; a conversion result code.
    virtual std::int32_t VRTConvert(const std::string& fileName) = 0;
};

// What opening a catalogue needs of the main window.
class TCatalogueOpeningHost
{
public:
    virtual ~TCatalogueOpeningHost() = default;

    // Lets pending messages be processed.
    virtual void ProcessMessages() = 0;
    // Shows the progress window with the conversion's text and its bar at 0.
    virtual void ShowConversionProgress() = 0;
    virtual void HideProgress() = 0;
    // The catalogue just loaded from name is the open one: status panel 1 and CatalogueFileName
    // take name, the disc list is refilled. A failure raised here fails the opening.
    virtual void ShowCatalogue(const std::string& name) = 0;
    virtual void UpdateSaveCommands() = 0;
    // Writes the settings, with the open catalogue as the default one. Raises std::exception.
    virtual void SaveSettings() = 0;
};

// How the program opens: viewer mode makes no conversion check and no backup, keeps no copy of
// a damaged file and writes no settings.
struct TCatalogueOpenMode
{
    bool ViewerMode = false;
    // The setting AutoBackup.
    bool AutoBackup = false;
};

// What an opening came to, for the window to tell.
struct TCatalogueOpenOutcome
{
    enum class TResult
    {
        // No file of the name: nothing to tell.
        Missing,
        // The conversion returned ConversionResult; nothing was loaded.
        ConversionFailed,
        // The load or the showing of the catalogue failed; the open catalogue is as it was.
        OpenFailed,
        Opened
    };
    TResult Result = TResult::Missing;
    std::int32_t ConversionResult = 0;

    // Opened: the file's size and the bytes its load left unread; a file with unread bytes is
    // damaged and is warned of.
    std::uint64_t FileSize = 0;
    std::uint64_t UnreadBytes = 0;
    // A damaged file in normal mode: the name of the copy kept of it, or, when empty, why none
    // could be made.
    bool CopyTried = false;
    std::string KeptCopy;
    std::string KeepFailure;
    // A damaged file in normal mode with AutoBackup on: the daily backup is left out.
    bool BackupSkipped = false;
    // The daily backup's failure, told at the first failure of the run only; empty otherwise.
    std::string BackupFailure;
    // A whole file whose daily backup was left out, as the damage its newer copy beside it
    // stands for is unresolved (UnresolvedDamagedCopy): that copy, told at the first such
    // opening of the run only; empty otherwise.
    std::string BackupHeldBy;
    // The settings could not be written: the failure's text.
    std::optional<std::string> SettingsFailure;
};

// The main window's opening of catalogue files; it remembers over the run whether a failed or
// held daily backup has been told.
class TCatalogueOpening
{
public:
    // Requires: data, converter and host outlive the opening.
    TCatalogueOpening(TCatalogueData& data, TCatalogueConverter& converter,
                      TCatalogueOpeningHost& host)
        : m_data(data), m_converter(converter), m_host(host)
    {}

    // Opens the catalogue file name into the data module's MemTable. A failed conversion or
    // load leaves the open catalogue, its name and its records as they were; the progress window
    // is hidden on every way out. A catalogue that opened stays open whatever becomes of the
    // settings. Raises only what SaveSettings raises that is not a std::exception.
    TCatalogueOpenOutcome OpenCatalogue(const std::string& name, const TCatalogueOpenMode& mode);

private:
    // The conversion check; false when a conversion failed (outcome tells its result).
    bool ConvertOldCatalogue(const std::string& name, TCatalogueOpenOutcome& outcome);

    TCatalogueData& m_data;
    TCatalogueConverter& m_converter;
    TCatalogueOpeningHost& m_host;
    bool m_backupFailureTold = false;
    bool m_backupHeldTold = false;
};

} // namespace app
