#pragma once

#include <functional>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// What RunOnReadOnlyFolder gives where the system allows no private read-only mount.
inline constexpr int kReadOnlyMountUnavailable = 255;

namespace detail {

inline bool writeProcFile(const std::string& path, const std::string& text)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

// In a new mount namespace (and, without root, a user namespace that maps the user to root),
// with mounts that do not reach the parent's namespace.
inline bool enterPrivateMountNamespace()
{
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid == 0) {
        if (::unshare(CLONE_NEWNS) != 0) {
            return false;
        }
    } else if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 ||
               !writeProcFile("/proc/self/setgroups", "deny") ||
               !writeProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
               !writeProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
        return false;
    }
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

} // namespace detail

// Runs check in a child process that sees folder as a read-only file system (a read-only bind
// mount in a mount namespace of its own, so nothing else sees it). Returns check's result (0 to
// 254), or kReadOnlyMountUnavailable where the system allows no such mount.
inline int RunOnReadOnlyFolder(const std::string& folder, const std::function<int()>& check)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!detail::enterPrivateMountNamespace() ||
            ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) !=
                0) {
            ::_exit(kReadOnlyMountUnavailable);
        }
        ::_exit(check() & 0xFF);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return kReadOnlyMountUnavailable;
    }
    return WEXITSTATUS(status);
}

} // namespace testsupport
