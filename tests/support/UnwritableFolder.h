#pragma once

#include <string>
#include <utility>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

// Sets or clears the immutable attribute of the file or folder at path; false where that fails
// (a file system without the attribute, no right to set it).
inline bool SetImmutable(const std::string& path, bool on)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        return false;
    }
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

// Makes a file that nobody, root included, can replace or change, for its lifetime. Made() is
// false where the attribute cannot be set.
class ImmutableFile
{
public:
    explicit ImmutableFile(std::string path) : m_path(std::move(path))
    {
        m_made = SetImmutable(m_path, true);
    }
    ~ImmutableFile()
    {
        if (m_made) {
            SetImmutable(m_path, false);
        }
    }
    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;

    bool Made() const { return m_made; }

private:
    std::string m_path;
    bool m_made = false;
};

// Makes a folder refuse new files for its lifetime: by taking away its write permission, or,
// for root, whom permissions do not stop, by the immutable attribute. Made() is false where
// neither works (a file system without the attribute, no right to set it).
class UnwritableFolder
{
public:
    explicit UnwritableFolder(std::string path) : m_path(std::move(path))
    {
        if (::geteuid() != 0) {
            m_byMode = ::chmod(m_path.c_str(), 0555) == 0;
        } else {
            m_immutable = SetImmutable(m_path, true);
        }
    }
    ~UnwritableFolder()
    {
        if (m_byMode) {
            ::chmod(m_path.c_str(), 0755);
        }
        if (m_immutable) {
            SetImmutable(m_path, false);
        }
    }
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;

    bool Made() const { return (m_byMode || m_immutable) && ::access(m_path.c_str(), W_OK) != 0; }

private:
    std::string m_path;
    bool m_byMode = false;
    bool m_immutable = false;
};

} // namespace testsupport
