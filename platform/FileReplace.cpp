#include "platform/FileReplace.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool copyContents(int from, int to, std::uint64_t total, const CopyProgress& progress)
{
    char buffer[65536];
    std::uint64_t copied = 0;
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
        if (!writeAll(to, buffer, static_cast<std::size_t>(got))) {
            return false;
        }
        copied += static_cast<std::uint64_t>(got);
        if (progress) {
            progress(copied, total < copied ? copied : total);
        }
    }
}

} // namespace

bool folderTakesNewFiles(const std::string& folder)
{
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

std::string writeTargetOf(const std::string& path)
{
    struct stat info
    {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        if (char* resolved = ::realpath(path.c_str(), nullptr)) {
            std::string target(resolved);
            std::free(resolved);
            return target;
        }
    }
    return path;
}

bool writeAll(int fd, const void* data, std::size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

int createTemporaryBeside(const std::string& target, std::string& temporary)
{
    static std::atomic<unsigned> serial{0};
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = target + ".tmp" + std::to_string(::getpid()) + "_" +
                    std::to_string(serial.fetch_add(1));
        // Mode 0666 lets the umask decide a new file's permissions, as for any created file.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            return -1;
        }
    }
    if (fd < 0) {
        return -1;
    }
    struct stat old
    {};
    if (::stat(target.c_str(), &old) == 0 && ::fchmod(fd, old.st_mode & 07777) != 0) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return -1;
    }
    return fd;
}

bool replaceWithTemporary(int fd, const std::string& temporary, const std::string& target)
{
    bool ok = ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename itself reaches the disk only with the folder; a failure here loses nothing.
    const int folder = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

ReplacementFile::ReplacementFile(const std::string& target)
    : m_target(writeTargetOf(target)), m_fd(createTemporaryBeside(m_target, m_temporary))
{}

ReplacementFile::~ReplacementFile()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        ::unlink(m_temporary.c_str());
    }
}

bool ReplacementFile::commit()
{
    const int fd = m_fd;
    m_fd = -1;
    return replaceWithTemporary(fd, m_temporary, m_target);
}

bool writeFileAtomically(const std::string& path, std::string_view bytes)
{
    ReplacementFile replacement(path);
    return replacement.isOpen() && writeAll(replacement.descriptor(), bytes.data(), bytes.size()) &&
           replacement.commit();
}

bool CopyFileOver(const std::string& source, const std::string& target,
                  const CopyProgress& progress)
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
    const auto total = static_cast<std::uint64_t>(info.st_size);
    if (progress) {
        progress(0, total);
    }
    struct stat existing
    {};
    if (::stat(target.c_str(), &existing) == 0 && existing.st_dev == info.st_dev &&
        existing.st_ino == info.st_ino) {
        // The file already holds its bytes; a new file in its place would only part it from
        // its other names and from whoever runs or holds it open.
        ::close(from);
        if (progress) {
            progress(total, total);
        }
        return true;
    }
    ReplacementFile replacement(target);
    const int to = replacement.descriptor();
    const timespec times[2] = {info.st_atim, info.st_mtim};
    const bool copied = replacement.isOpen() && copyContents(from, to, total, progress) &&
                        ::fchmod(to, info.st_mode & 07777) == 0 && ::futimens(to, times) == 0;
    ::close(from);
    return copied && replacement.commit();
}

} // namespace platform
