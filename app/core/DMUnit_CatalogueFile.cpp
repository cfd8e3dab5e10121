/*
 * Ties loading and saving a catalogue to the identity its file had on disk. A load identifies and
 * measures the open file and counts the bytes after its record list; RememberLoad keeps a non-zero
 * count as damage. Save checks that damage and the identity before it writes, then remembers the
 * file it produced. The functions for damaged copies rely on file times instead: a copy stamped
 * with the time of finding counts as unresolved while it is newer than the backup.
 */
#include "app/core/DMUnit_CatalogueFile.h"

#include <cerrno>
#include <utility>
#include <vector>

#include "engine/dmqMemBinaryStreamFormat.h"
#include "engine/dmqMemTable.h"
#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/Streams.h"

namespace app {
namespace {

// The names KeepDamagedCatalogue gives copies of fileName, from 1 to kDamagedCopies.
constexpr int kDamagedCopies = 9;

// Number 1 adds no digit: "a.dat" gives "a.dat.damaged", then "a.dat.damaged2".
std::string DamagedCopyName(const std::string& fileName, int number)
{
    return fileName + ".damaged" + (number == 1 ? std::string() : std::to_string(number));
}

} // namespace

TCatalogueLoad LoadCatalogueFile(dmq::TdmqCustomMemTable& table,
                                 dmq::TdmqCustomBinaryStreamFormat& format,
                                 const std::string& fileName)
{
    platform::TFileStream stream(fileName, platform::fmOpenRead | platform::fmShareDenyWrite);
    TCatalogueLoad load;
    // Asked of the open handle, not the name, so it describes the file being read even if another
    // is renamed over the name meanwhile.
    if (const auto identity = platform::fileIdentityOf(stream.Handle())) {
        load.Identity = *identity;
    }
    load.FileSize = static_cast<std::uint64_t>(stream.Size());
    table.LoadFromStreamUsingFormat(stream, &format);
    load.UnreadBytes = format.BytesAfterRecordList().value_or(0);
    return load;
}

std::string DailyBackupFileName(const std::string& fileName)
{
    return platform::ChangeFileExt(fileName, ".BAK");
}

std::string KeepDamagedCatalogue(const std::string& fileName)
{
    // A name taken by different bytes is passed over, one with the same bytes is reused, and the
    // first free name gets the copy. A failed copy ends the search at once.
    for (int number = 1; number <= kDamagedCopies; ++number) {
        const std::string copy = DamagedCopyName(fileName, number);
        if (platform::FileExists(copy)) {
            if (!platform::sameFileBytes(fileName, copy)) {
                continue;
            }
        } else if (!platform::CopyFileOver(fileName, copy)) {
            return {};
        }
        // Without this time a damage that left the file's own time as it was (a failing disk)
        // would be no newer than the backup taken of the whole file. A time that cannot be set
        // still leaves the copy's bytes, which are what it is kept for.
        constexpr std::int64_t kNsPerSecond = 1'000'000'000;
        (void)platform::setModificationTime(
            copy, std::int64_t{platform::localDateTimeToUnix(platform::Now())} * kNsPerSecond);
        return copy;
    }
    // All names hold other files; no call has failed here, so the reason must be set by hand.
    errno = EEXIST;
    return {};
}

std::string UnresolvedDamagedCopy(const std::string& fileName)
{
    const std::optional<platform::FileIdentity> backup =
        platform::fileIdentityOf(DailyBackupFileName(fileName));
    if (!backup) {
        return {};
    }
    std::string newest;
    // Starting from the backup's time lets one comparison test both conditions: with a backup at
    // 100 and copies at 90, 150 and 120, the copy at 150 wins. An equal time does not count.
    std::int64_t newestTime = backup->ModifiedNs;
    for (int number = 1; number <= kDamagedCopies; ++number) {
        const std::string copy = DamagedCopyName(fileName, number);
        const std::optional<platform::FileIdentity> identity = platform::fileIdentityOf(copy);
        if (identity && identity->ModifiedNs > newestTime) {
            newest = copy;
            newestTime = identity->ModifiedNs;
        }
    }
    return newest;
}

void TCatalogueFileState::Remember(const std::string& fileName,
                                   const platform::FileIdentity& identity)
{
    m_fileName = fileName;
    m_identity = identity;
    m_damage.reset();
}

void TCatalogueFileState::RememberLoad(const std::string& fileName, const TCatalogueLoad& load)
{
    // Must come first, since Remember clears the damage that is set next.
    Remember(fileName, load.Identity);
    if (load.UnreadBytes > 0) {
        m_damage = TCatalogueDamage{load.FileSize, load.UnreadBytes, {}};
    }
}

void TCatalogueFileState::Forget()
{
    m_fileName.clear();
    m_identity.reset();
    m_damage.reset();
}

void TCatalogueFileState::SetDamagedCopy(std::string copy)
{
    m_damage->KeptCopy = std::move(copy);
}

TCatalogueFileState::TSaveOutcome TCatalogueFileState::Save(dmq::TdmqCustomMemTable& table,
                                                            const std::string& fileName,
                                                            const TSaveConsent& consent)
{
    // Damage matters only for the remembered name; saving under another name needs no consent.
    const bool overDamaged = m_damage && fileName == m_fileName;
    if (overDamaged && !consent.LoadedDamaged) {
        return TSaveOutcome::LoadedDamaged;
    }
    // Held until return, so the identity check, the write and the reading of the new identity form
    // one step for programs that take this lock.
    const platform::ReplaceLock lock(fileName);
    if (lock.refused()) {
        throw platform::EFCreateError::ForFile(fileName, EWOULDBLOCK);
    }
    if (!consent.ChangedOnDisk && m_identity && fileName == m_fileName) {
        const std::optional<platform::FileIdentity> onDisk = platform::fileIdentityOf(fileName);
        // A file that no longer exists has no identity and does not stop the save.
        if (onDisk && *onDisk != *m_identity) {
            return TSaveOutcome::ChangedOnDisk;
        }
    }
    // If this throws, the remembered identity and damage stay as they were.
    table.SaveToFile(fileName);
    if (const auto saved = platform::fileIdentityOf(fileName)) {
        Remember(fileName, *saved);
    } else {
        // A stale identity would make the next save report a change that this save made itself.
        Forget();
    }
    return TSaveOutcome::Saved;
}

} // namespace app
