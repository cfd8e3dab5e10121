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
// the first byte to the last, then measures the bytes after its record list by the format's own
// reading rules for the columns of table. Raises what the load raises; table then holds what was
// read before the failure. Requires: format loads field definitions (table takes the file's).
TCatalogueLoad LoadCatalogueFile(dmq::TdmqCustomMemTable& table,
                                 dmq::TdmqCustomBinaryStreamFormat& format,
                                 const std::string& fileName);

// Copies the damaged catalogue at fileName beside it as "<fileName>.damaged" (or, when a
// different file holds that name, ".damaged2" to ".damaged9") before anything is saved over it.
// Returns the copy's name (an existing copy with the same bytes is reused), or empty with errno
// telling why.
std::string KeepDamagedCatalogue(const std::string& fileName);

// The catalogue file the data module loaded or last saved, as it was then, so that a save can
// tell when another program (another Vortil) has replaced it since.
class TCatalogueFileState
{
public:
    enum class TSaveOutcome
    {
        Saved,
        // Nothing was written: the file at the name is no longer the one remembered.
        ChangedOnDisk
    };

    // The file that a load or a save left at fileName.
    void Remember(const std::string& fileName, const platform::FileIdentity& identity);
    void Forget();

    // Saves table through its DefaultFormat to fileName under the lock beside the file
    // (platform::ReplaceLock), which every save of this program takes. Unless overwriteChanges,
    // returns ChangedOnDisk without writing when fileName is the remembered name and the file
    // there is now another. Remembers the saved file. Raises the save's failures, and
    // platform::EFCreateError when another program holds the lock too long.
    TSaveOutcome Save(dmq::TdmqCustomMemTable& table, const std::string& fileName,
                      bool overwriteChanges);

private:
    std::string m_fileName;
    std::optional<platform::FileIdentity> m_identity;
};

} // namespace app
