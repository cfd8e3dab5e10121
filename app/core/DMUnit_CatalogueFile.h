#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/FileReplace.h"

namespace dmq {
class TdmqCustomMemTable;
class TdmqCustomBinaryStreamFormat;
} // namespace dmq

// The data module's side of its catalogue file: loading it whole or telling how much a damaged
// one kept unread, and saving it only over the file it loaded or last saved.
namespace app {

// What loading a catalogue file found.
struct TCatalogueLoad
{
    // The file as it was read.
    platform::FileIdentity Identity;
    std::uint64_t FileSize = 0;
    // The bytes after the end of the record list, which the load did not read. The format reads
    // records up to the first end-of-list tag and nothing follows it in a whole file, so they
    // are what a damaged file (one flipped byte can end the list early) keeps from its records.
    std::uint64_t UnreadBytes = 0;
};

// Loads fileName into table through format, holding the file open (and a shared lock on it) from
// the first byte to the last, and tells the bytes after its record list, which the load left
// unread. Raises what the load raises; table then holds what was read before the failure.
// Requires: format loads field definitions (table takes the file's).
TCatalogueLoad LoadCatalogueFile(dmq::TdmqCustomMemTable& table,
                                 dmq::TdmqCustomBinaryStreamFormat& format,
                                 const std::string& fileName);

// A catalogue file whose load stopped before its end: what a save over it asks about.
struct TCatalogueDamage
{
    std::uint64_t FileSize = 0;
    std::uint64_t UnreadBytes = 0;
    // The copy kept of the file as it was (KeepDamagedCatalogue); empty when none was made.
    std::string KeptCopy;
};

// The daily backup of the catalogue at fileName: its extension replaced by ".BAK".
std::string DailyBackupFileName(const std::string& fileName);

// Copies the damaged catalogue at fileName beside it as "<fileName>.damaged" (or, when a
// different file holds that name, ".damaged2" to ".damaged9") before anything is saved over it.
// Returns the copy's name (an existing copy with the same bytes is reused), or empty with errno
// telling why. The copy's modification time becomes the time of the damage's finding
// (platform::Now()), also when it is reused: newer than any daily backup taken before.
std::string KeepDamagedCatalogue(const std::string& fileName);

// A damage of the catalogue at fileName that is unresolved: the newest copy of
// KeepDamagedCatalogue's names beside it that is newer than its daily backup, so that the
// backup is the last one taken before the damage. Empty when there is none, or no backup. A
// save over the catalogue leaves the damage unresolved: what the copy holds beyond the damage
// is in the backup alone; only deleting the copy resolves it.
std::string UnresolvedDamagedCopy(const std::string& fileName);

// The catalogue file the data module loaded or last saved, as it was then, so that a save can
// tell when another program (another Vortil) has replaced it since.
class TCatalogueFileState
{
public:
    enum class TSaveOutcome
    {
        Saved,
        // Nothing was written: the file at the name is no longer the one remembered.
        ChangedOnDisk,
        // Nothing was written: the remembered file, which the name names, loaded damaged.
        LoadedDamaged
    };

    // What the user has agreed to save over.
    struct TSaveConsent
    {
        // A file that another program has replaced since.
        bool ChangedOnDisk = false;
        // A file that loaded damaged.
        bool LoadedDamaged = false;
    };

    // The file that a save left at fileName.
    void Remember(const std::string& fileName, const platform::FileIdentity& identity);
    // The file that a load left at fileName, damaged when the load left bytes unread.
    void RememberLoad(const std::string& fileName, const TCatalogueLoad& load);
    void Forget();

    // The damage of the remembered file, while it is the one that loaded damaged.
    const std::optional<TCatalogueDamage>& Damage() const { return m_damage; }
    // The copy kept of the damaged file. Requires: Damage().
    void SetDamagedCopy(std::string copy);

    // Saves table through its DefaultFormat to fileName under the lock beside the file
    // (platform::ReplaceLock), which every save of this program takes. Nothing is written, when
    // fileName is the remembered name, unless the consent covers it: LoadedDamaged when the file
    // loaded damaged, ChangedOnDisk when the file there is now another. Remembers the saved
    // file. Raises the save's failures, and platform::EFCreateError when another program holds
    // the lock too long.
    TSaveOutcome Save(dmq::TdmqCustomMemTable& table, const std::string& fileName,
                      const TSaveConsent& consent);

private:
    std::string m_fileName;
    std::optional<platform::FileIdentity> m_identity;
    std::optional<TCatalogueDamage> m_damage;
};

} // namespace app
