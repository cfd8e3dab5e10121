#pragma once

#include <cstddef>
#include <string>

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

} // namespace platform
