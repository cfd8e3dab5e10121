#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/ReadFile.h"

extern char** environ;

namespace testsupport {

// A FAT file system, as on a USB stick, for the helper's lifetime: an image made with mkfs.vfat
// in folder and mounted read-write through fusefat (the kernel need not have a FAT driver). Like
// a stick's, it keeps no permission bits: every change of them is refused. Where the system has
// no FUSE or lacks the tools, nothing is mounted and Unavailable() says why.
class FatImage
{
public:
    explicit FatImage(const std::string& folder, int kibibytes = 8192)
        : m_image(folder + "/stick.img"), m_mountPoint(folder + "/stick"), m_log(folder + "/log")
    {
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            m_unavailable = "no usable /dev/fuse (FUSE missing or not permitted)";
            return;
        }
        const std::string mkfs = Find("mkfs.vfat");
        const std::string fusefat = Find("fusefat");
        m_fusermount = Find("fusermount");
        if (mkfs.empty() || fusefat.empty() || m_fusermount.empty()) {
            m_unavailable = "mkfs.vfat, fusefat or fusermount missing (scripts/deps.sh installs "
                            "dosfstools and fusefat)";
            return;
        }
        std::filesystem::create_directories(m_mountPoint);
        if (Run({mkfs, "-C", m_image, std::to_string(kibibytes)}) != 0) {
            m_unavailable = "mkfs.vfat failed: " + readFile(m_log);
            return;
        }
        if (Run({fusefat, "-o", "rw+", m_image, m_mountPoint}) != 0 || !MountedHere()) {
            m_unavailable = "fusefat could not mount the image: " + readFile(m_log);
            return;
        }
        m_mounted = true;
    }
    ~FatImage()
    {
        if (m_mounted && Run({m_fusermount, "-u", m_mountPoint}) != 0) {
            Run({m_fusermount, "-u", "-z", m_mountPoint});
        }
        std::error_code ignored;
        std::filesystem::remove(m_image, ignored);
        std::filesystem::remove(m_log, ignored);
        std::filesystem::remove(m_mountPoint, ignored);
    }
    FatImage(const FatImage&) = delete;
    FatImage& operator=(const FatImage&) = delete;

    // The mounted file system's root; valid when Unavailable() is empty.
    const std::string& Root() const { return m_mountPoint; }
    const std::string& Unavailable() const { return m_unavailable; }

private:
    // The program name in the search path or the system's folders, or empty.
    static std::string Find(const std::string& name)
    {
        const char* path = std::getenv("PATH");
        std::string folders = std::string(path != nullptr ? path : "") + ":/usr/sbin:/sbin";
        for (std::size_t start = 0; start <= folders.size();) {
            const std::size_t end = std::min(folders.find(':', start), folders.size());
            const std::string candidate = folders.substr(start, end - start) + "/" + name;
            if (end > start && ::access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
            start = end + 1;
        }
        return {};
    }
    // Runs the command with its output in the log; its exit status, or -1.
    int Run(const std::vector<std::string>& command) const
    {
        std::vector<char*> argv;
        for (const std::string& argument : command) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_addopen(&actions, 1, m_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                           0644);
        ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = 0;
        const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        ::posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
            return -1;
        }
        return WEXITSTATUS(status);
    }
    bool MountedHere() const
    {
        struct stat mount
        {};
        struct stat parent
        {};
        return ::stat(m_mountPoint.c_str(), &mount) == 0 &&
               ::stat((m_mountPoint + "/..").c_str(), &parent) == 0 &&
               mount.st_dev != parent.st_dev;
    }

    std::string m_image;
    std::string m_mountPoint;
    std::string m_log;
    std::string m_fusermount;
    std::string m_unavailable;
    bool m_mounted = false;
};

} // namespace testsupport
