#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace platform {

// Every file the program writes over is written to a temporary file in the same folder, flushed
// and renamed over its target, so that a failure leaves the old file whole. These are the steps.

// True when the user may create files in folder, as every write over a file there needs: write
// and search permission, no read-only file system, no immutable folder.
bool folderTakesNewFiles(const std::string& folder);

// The file a write to path lands in: the file that a symbolic link there names, followed link by
// link, so that the link stays; also a name that does not exist yet (a dangling link), which the
// write then creates. Links that go round give the last link reached, which
// createTemporaryBeside refuses.
std::string writeTargetOf(const std::string& path);

// Writes all bytes to fd, retrying interrupted writes. False on failure.
[[nodiscard]] bool writeAll(int fd, const void* data, std::size_t size);

// True when the user may replace the existing file at path by its mode: write permission, which
// a file with no write bit at all does not give root either. When false, errno tells why: EACCES
// for the mode, EROFS for a read-only file system, ETXTBSY for a running program, and so on.
[[nodiscard]] bool fileModeAllowsWriting(const std::string& path);

// Sets the permission bits of an open file: fchmod, unless a test has put a stand-in here that
// fails as a file system without permission bits does. An empty function restores fchmod.
void setChangeMode(std::function<int(int descriptor, mode_t mode)> changeMode);

// Creates a new, empty temporary file beside target (whose permissions, when target exists, it
// takes), open for reading and writing. Its name is target's, cut to keep within the file
// system's name limit, followed by ".tmp", the process id, "_" and a serial number. First
// removes the temporary files of target that processes now gone left behind (a killed save).
// Where the file system keeps no permission bits (it refuses to change them with EPERM, ENOSYS
// or EOPNOTSUPP, as FAT does), the file has the ones it gets. Returns its descriptor and sets
// temporary to its path, or returns -1 with errno telling why: with readOnly Refuse, an
// existing target that may not be written (fileModeAllowsWriting) gives its cause; a target
// that is a symbolic link still (writeTargetOf stopped in a loop of links) gives ELOOP.
enum class ReadOnlyTarget
{
    // The file keeps its mode: a catalogue or settings file that the user made read-only.
    Refuse,
    // A copy replaces it all the same (it carries the source's mode anyway).
    Replace
};
[[nodiscard]] int createTemporaryBeside(const std::string& target, std::string& temporary,
                                        ReadOnlyTarget readOnly = ReadOnlyTarget::Refuse);

// Removes the temporary files beside target (see createTemporaryBeside) whose processes are gone
// and that belong to this user. Failures are ignored.
void removeStaleTemporaries(const std::string& target);

// Flushes fd to the disk, closes it and renames temporary over target, then flushes the folder.
// On failure removes temporary and returns false with errno telling why; target is then
// unchanged.
[[nodiscard]] bool replaceWithTemporary(int fd, const std::string& temporary,
                                        const std::string& target);

// A temporary file beside target (beside the file a symbolic link at target names) that replaces
// it only by commit; without a successful commit it is removed and target stays as it was.
class ReplacementFile
{
public:
    explicit ReplacementFile(const std::string& target,
                             ReadOnlyTarget readOnly = ReadOnlyTarget::Refuse);
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile();

    // False when the temporary file could not be created.
    bool isOpen() const { return m_fd >= 0; }
    // The errno of the step that failed: creating the temporary file or committing it.
    int error() const { return m_error; }
    // The temporary file and its descriptor, open for writing. Requires: isOpen().
    const std::string& temporary() const { return m_temporary; }
    int descriptor() const { return m_fd; }
    // Flushes the temporary file to the disk and renames it over the target (replaceWithTemporary).
    // Requires: isOpen(); called once.
    [[nodiscard]] bool commit();

private:
    std::string m_target;
    std::string m_temporary;
    int m_fd;
    int m_error = 0;
};

// Replaces the file at path by bytes through a ReplacementFile. False, with errno telling why,
// and the file unchanged, when any step fails.
[[nodiscard]] bool writeFileAtomically(const std::string& path, std::string_view bytes);
// The same for bytes given in pieces, written one after the other.
[[nodiscard]] bool writeFileAtomically(const std::string& path,
                                       std::span<const std::string> pieces);

// The progress of a copy: the bytes copied so far and the source's size.
using CopyProgress = std::function<void(std::uint64_t copied, std::uint64_t total)>;

// Which file a failed copy stumbled on.
enum class CopySide
{
    // Missing, unreadable or a folder.
    Source,
    // Its folder takes no file, the disc is full, and the like.
    Target
};

// Copies source over target through a ReplacementFile, with source's permissions (execute bits
// included, where target's file system keeps them) and modification time; a read-only target is
// replaced as well. progress, when set, is called at the start and after every block. A target
// that is source itself (the same device and inode, also through a link) is left untouched and
// counts as copied. False, with errno telling why, failedSide (when given) telling where, and
// target untouched, when any step fails.
[[nodiscard]] bool CopyFileOver(const std::string& source, const std::string& target,
                                const CopyProgress& progress = {}, CopySide* failedSide = nullptr);

// Gives the file at source (links followed) the name target as well (the file a symbolic link
// there names): a hard link made under a temporary name beside it and renamed over it, its folder
// flushed. The two names share the file's bytes, mode and time until either is replaced; a
// replacement by rename (ReplacementFile) gives its name a new file and leaves the other the old
// one. A target that is already a name of source counts as linked. False, with errno telling
// why and target untouched, where the file system keeps no hard links (FAT), source lies on
// another one, or any step fails.
[[nodiscard]] bool LinkFileOver(const std::string& source, const std::string& target);

// True when the files at first and second (links followed) hold the same bytes; false also when
// either cannot be read.
bool sameFileBytes(const std::string& first, const std::string& second);

// What tells one version of a file from another: a replacement by rename gives another inode, a
// write in place another size or modification time.
struct FileIdentity
{
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::int64_t Size = 0;
    std::int64_t ModifiedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file at path (links followed), or of an open descriptor; none when there
// is no such file.
std::optional<FileIdentity> fileIdentityOf(const std::string& path);
std::optional<FileIdentity> fileIdentityOf(int descriptor);

// Sets the modification time of the file at path (links followed) to modifiedNs, nanoseconds
// since the Unix epoch as FileIdentity::ModifiedNs counts them; its access time stays. False,
// with errno telling why, when it cannot be set.
[[nodiscard]] bool setModificationTime(const std::string& path, std::int64_t modifiedNs);

// An exclusive lock that programs replacing the file at path (the file a link there names) take
// for the whole of a replacement, check included: a lock file beside it, "<name>.lock", which
// stays on disk (the rename replaces the file itself, so the lock cannot live on it). Waits a few
// seconds for another holder. Where no lock file can be made (a folder that takes no files),
// nothing is held and the write that follows reports its own failure.
class ReplaceLock
{
public:
    explicit ReplaceLock(const std::string& path);
    ReplaceLock(const ReplaceLock&) = delete;
    ReplaceLock& operator=(const ReplaceLock&) = delete;
    ~ReplaceLock();

    // True when another program held the lock for the whole wait.
    bool refused() const { return m_refused; }

private:
    int m_fd = -1;
    bool m_refused = false;
};

} // namespace platform
