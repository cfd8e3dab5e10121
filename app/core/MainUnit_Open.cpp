#include "app/core/MainUnit_Open.h"

#include <cerrno>
#include <exception>
#include <utility>

#include <sys/stat.h>

#include "app/core/DMUnit_CatalogueFile.h"
#include "app/core/DMUnit_Data.h"
#include "converter/VRTImport.h"
#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "platform/FileReplace.h"
#include "platform/Files.h"

namespace app {
namespace {

// What kept the daily backup from being made.
struct TDailyBackup
{
    // The copy of an unresolved damage, whose backup stays the last whole one.
    std::string HeldBy;
    // A failure's text.
    std::string Failure;
};

// The daily backup of the whole catalogue at name.
TDailyBackup MakeDailyBackup(const std::string& name)
{
    const std::string backup = DailyBackupFileName(name);
    struct stat info
    {};
    // The copy carries the catalogue's own time, so the backup is renewed at every opening
    // until the catalogue has been saved on the day.
    if (::stat(backup.c_str(), &info) == 0 &&
        platform::Date() <= platform::unixToLocalDateTime(info.st_mtime)) {
        return {};
    }
    // A catalogue saved over after a damage (by another program, say) holds what its load
    // read; the backup taken before the damage may hold more.
    if (std::string copy = UnresolvedDamagedCopy(name); !copy.empty()) {
        return {.HeldBy = std::move(copy), .Failure = {}};
    }
    if (!platform::CopyFileOver(name, backup)) {
        return {.HeldBy = {},
                .Failure = "A(z) " + backup + " napi biztonsági másolat nem készíthető el:\r" +
                           platform::SystemErrorMessage(errno)};
    }
    return {};
}

} // namespace

TCatalogueOpenOutcome TCatalogueOpening::OpenCatalogue(const std::string& name,
                                                       const TCatalogueOpenMode& mode)
{
    using TResult = TCatalogueOpenOutcome::TResult;
    TCatalogueOpenOutcome outcome;
    if (!platform::FileExists(name)) {
        m_host.HideProgress();
        return outcome;
    }
    if (!mode.ViewerMode && !ConvertOldCatalogue(name, outcome)) {
        m_host.HideProgress();
        return outcome;
    }
    int keepError = 0;
    TDailyBackup backup;
    try {
        m_host.ProcessMessages();
        const std::uint64_t changes = m_data.CatalogueModified.Changes();
        outcome.FileSize = m_data.LoadCatalogue(name).FileSize;
        const bool damaged = m_data.CatalogueDamage().has_value();
        outcome.UnreadBytes = damaged ? m_data.CatalogueDamage()->UnreadBytes : 0;
        // A damaged file is kept as it is before anything is saved over it, and it does not
        // become the daily backup over a good one.
        if (damaged && !mode.ViewerMode) {
            outcome.CopyTried = true;
            outcome.KeptCopy = KeepDamagedCatalogue(name);
            keepError = errno;
            m_data.SetDamagedCopy(outcome.KeptCopy);
        }
        if (mode.AutoBackup && !mode.ViewerMode) {
            if (!damaged) {
                backup = MakeDailyBackup(name);
            } else {
                outcome.BackupSkipped = true;
            }
        }
        m_host.ShowCatalogue(name);
        m_data.CatalogueModified.ClearUnlessChangedSince(changes);
        m_host.UpdateSaveCommands();
    } catch (...) {
        m_host.HideProgress();
        outcome = {};
        outcome.Result = TResult::OpenFailed;
        return outcome;
    }
    m_host.HideProgress();
    outcome.Result = TResult::Opened;
    if (outcome.CopyTried && outcome.KeptCopy.empty()) {
        outcome.KeepFailure = platform::SystemErrorMessage(keepError);
    }
    if (!backup.Failure.empty() && !m_backupFailureTold) {
        m_backupFailureTold = true;
        outcome.BackupFailure = backup.Failure;
    }
    if (!backup.HeldBy.empty() && !m_backupHeldTold) {
        m_backupHeldTold = true;
        outcome.BackupHeldBy = backup.HeldBy;
    }
    if (!mode.ViewerMode) {
        // The catalogue is open whatever becomes of the settings: their failure is their own.
        try {
            m_host.SaveSettings();
        } catch (const std::exception& e) {
            outcome.SettingsFailure = e.what();
        }
    }
    return outcome;
}

bool TCatalogueOpening::ConvertOldCatalogue(const std::string& name, TCatalogueOpenOutcome& outcome)
{
    try {
        m_converter.LoadConverterLibrary();
        if (m_converter.ConverterLoaded()) {
            const std::int32_t version = m_converter.VRTVersion(name);
            if (version == vrtimport::kCatalogueVersion12 ||
                version == vrtimport::kCatalogueVersion18) {
                m_host.ShowConversionProgress();
                m_host.ProcessMessages();
                const std::int32_t result = m_converter.VRTConvert(name);
                m_host.ProcessMessages();
                m_host.HideProgress();
                if (result != vrtimport::kConvertDone) {
                    outcome.Result = TCatalogueOpenOutcome::TResult::ConversionFailed;
                    outcome.ConversionResult = result;
                    m_converter.FreeConverterLibrary();
                    return false;
                }
            }
        }
    } catch (...) {
        // A converter that fails in any way is skipped: the file is loaded as it is.
    }
    m_converter.FreeConverterLibrary();
    return true;
}

} // namespace app
