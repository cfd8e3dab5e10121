#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Every file the program writes over is written to a temporary file in the same folder, flushed
// and renamed over its target, so that a failure leaves the old file whole. These are the steps.

// True when the user may create files in folder, as every write over a file there needs: write
// and search permission, no read-only file system, no immutable folder.
bool folderTakesNewFiles(const std::string& folder);

// The file a write to path lands in: the target of a symbolic link, so that the link stays.
std::string writeTargetOf(const std::string& path);

// Writes all bytes to fd, retrying interrupted writes. False on failure.
bool writeAll(int fd, const void* data, std::size_t size);

// Creates a new, empty temporary file beside target (whose permissions, when target exists, it
// takes). Returns its descriptor and sets temporary to its path, or returns -1.
int createTemporaryBeside(const std::string& target, std::string& temporary);

// Flushes fd to the disk, closes it and renames temporary over target, then flushes the folder.
// On failure removes temporary and returns false; target is then unchanged.
bool replaceWithTemporary(int fd, const std::string& temporary, const std::string& target);

// A temporary file beside target (beside the file a symbolic link at target names) that replaces
// it only by commit; without a successful commit it is removed and target stays as it was.
class ReplacementFile
{
public:
    explicit ReplacementFile(const std::string& target);
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile();

    // False when the temporary file could not be created.
    bool isOpen() const { return m_fd >= 0; }
    // The temporary file and its descriptor, open for writing. Requires: isOpen().
    const std::string& temporary() const { return m_temporary; }
    int descriptor() const { return m_fd; }
    // Flushes the temporary file to the disk and renames it over the target (replaceWithTemporary).
    // Requires: isOpen(); called once.
    bool commit();

private:
    std::string m_target;
    std::string m_temporary;
    int m_fd;
};

// Replaces the file at path by bytes through a ReplacementFile. False, and the file unchanged,
// when any step fails.
bool writeFileAtomically(const std::string& path, std::string_view bytes);

// The progress of a copy: the bytes copied so far and the source's size.
using CopyProgress = std::function<void(std::uint64_t copied, std::uint64_t total)>;

// Copies source over target through a ReplacementFile, with source's permissions (execute bits
// included) and modification time; a read-only target is replaced as well. progress, when set,
// is called at the start and after every block. A target that is source itself (the
// same device and inode, also through a link) is left untouched and counts as copied. False,
// and target untouched, when any step fails.
bool CopyFileOver(const std::string& source, const std::string& target,
                  const CopyProgress& progress = {});

} // namespace platform
