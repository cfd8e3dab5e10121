/*
 * Puts new contents in a file's place by filling a temporary file in the same folder and renaming
 * it over the target, so that a reader opens either the old file or the complete new one. Links
 * are resolved first, then the temporary is created, filled, flushed, closed and renamed; a
 * failure on the way removes it and leaves the target as it was. Temporary names carry the process
 * id, by which later calls recognise and remove what a dead process left behind. Most failures are
 * told by false or -1 with the cause in errno, which is why clean-up steps are wrapped in
 * KeepErrno. ReplaceLock lets cooperating processes take turns on one target through a lock file
 * beside it.
 */
#include "platform/FileReplace.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <functional>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// "a.txt" gives ".", "/a.txt" gives "/" and "/x/a.txt" gives "/x", so the result can always be
// opened as a folder.
std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// What a temporary file's name adds to its prefix at most: the process id and the serial number,
// each up to ten digits, and the "_" between them.
constexpr std::size_t kTemporarySuffixMax = 21;
// Together with the suffix this reserves 4 + 21 = 25 bytes, so with a name limit of 255 the
// target's own name keeps at most 230.
constexpr std::string_view kTemporaryTag = ".tmp";

// Keeps errno across clean-up steps, so that it tells of the step that failed.
class KeepErrno
{
public:
    KeepErrno() : m_errno(errno) {}
    ~KeepErrno() { errno = m_errno; }
    KeepErrno(const KeepErrno&) = delete;
    KeepErrno& operator=(const KeepErrno&) = delete;

private:
    int m_errno;
};

// target's own name, cut (at a character boundary) so that it keeps within the file system's
// name limit when up to reserve bytes are added to it.
std::string nameWithRoomFor(const std::string& target, std::size_t reserve)
{
    const std::size_t slash = target.rfind('/');
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // pathconf gives -1 both for no limit and for a failure; 255 is assumed in either case.
    const long limit = ::pathconf(folderOf(target).c_str(), _PC_NAME_MAX);
    const std::size_t room = static_cast<std::size_t>(limit > 0 ? limit : 255) - reserve;
    if (name.size() > room) {
        std::size_t cut = room;
        // name[cut] is the first byte to go. While it is a UTF-8 continuation byte (10xxxxxx) the
        // cut would split a character, so it moves back: with room 230 and a two-byte character at
        // 229 and 230, the cut ends at 229 and the whole character is dropped.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        name.resize(cut);
    }
    return name;
}

// The name that every temporary file of target begins with.
std::string temporaryNamePrefix(const std::string& target)
{
    // Creation and stale removal both take the prefix from here; if they computed it differently,
    // leftovers would no longer be found.
    return nameWithRoomFor(target, kTemporaryTag.size() + kTemporarySuffixMax) +
           std::string(kTemporaryTag);
}

std::string besidePath(const std::string& target, const std::string& name)
{
    const std::string folder = folderOf(target);
    return (folder == "/" ? "/" : folder + "/") + name;
}

// Removes the stale temporaries of target, then gives make temporary names beside it until one
// is free: make creates the entry and returns false, with errno, when it cannot (EEXIST for a
// name taken). False with errno when make fails otherwise or every name tried was taken.
bool makeTemporaryBeside(const std::string& target, std::string& temporary,
                         const std::function<bool(const std::string&)>& make)
{
    // Shared by all threads of the process, so two of them writing the same target get different
    // names; the process id keeps processes apart.
    static std::atomic<unsigned> serial{0};
    removeStaleTemporaries(target);
    const std::string prefix = besidePath(target, temporaryNamePrefix(target));
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = prefix + std::to_string(::getpid()) + "_" + std::to_string(serial.fetch_add(1));
        if (make(temporary)) {
            return true;
        }
        // Only a taken name is worth another try with the next serial number. Any other error,
        // such as a missing folder, would come back for every name.
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

// A rename reaches the disk only with its folder; a failure here loses nothing.
void flushFolderOf(const std::string& path)
{
    const int folder = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

// The process id of a temporary file's name after its prefix ("<pid>_<serial>"), or 0.
pid_t ownerOfTemporary(std::string_view rest)
{
    const std::size_t underscore = rest.find('_');
    // Both numbers must be there: "123_4" passes, while "_4", "123_" and "123" give 0 and so are
    // never taken for a temporary of ours.
    if (underscore == 0 || underscore == std::string_view::npos || underscore + 1 == rest.size() ||
        rest.size() > kTemporarySuffixMax) {
        return 0;
    }
    long long pid = 0;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (i == underscore) {
            continue;
        }
        if (rest[i] < '0' || rest[i] > '9') {
            return 0;
        }
        // Digits after the underscore are checked but not added up, since only the process id is
        // wanted.
        if (i < underscore) {
            pid = pid * 10 + (rest[i] - '0');
        }
    }
    // 0 stands for "no owner". It must not reach kill, where it would mean the caller's own
    // process group.
    return pid > 0 && pid <= INT32_MAX ? static_cast<pid_t>(pid) : 0;
}

// As many links as the system follows in one path before it gives ELOOP.
constexpr int kMaxLinkHops = 40;

// Holds the replacement for fchmod set by setChangeMode; while it is empty the real fchmod is
// called. A replacement must set errno when it fails, because changeModeWherePossible judges the
// failure by it.
std::function<int(int, mode_t)>& changeModeStandIn()
{
    static std::function<int(int, mode_t)> standIn;
    return standIn;
}

// Gives the open file fd the permission bits mode. A file system that keeps no permission bits
// is no failure: FAT refuses a change with EPERM (the file is ours, so EPERM says nothing else
// here), FUSE drivers with ENOSYS or EOPNOTSUPP; the file keeps the bits it has.
bool changeModeWherePossible(int fd, mode_t mode)
{
    const std::function<int(int, mode_t)>& standIn = changeModeStandIn();
    if ((standIn ? standIn(fd, mode) : ::fchmod(fd, mode)) == 0) {
        return true;
    }
    return errno == EPERM || errno == ENOSYS || errno == EOPNOTSUPP;
}

// Signal 0 delivers nothing and only tests whether the process exists. EPERM means that it exists
// under another user, so only ESRCH counts as gone. A reused id counts as alive, which merely
// leaves the stale file in place.
bool processIsGone(pid_t pid)
{
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Copies until the end of the file, not until total, which only serves the progress reports. side
// is written on failure only and tells whether reading or writing failed.
bool copyContents(int from, int to, std::uint64_t total, const CopyProgress& progress,
                  CopySide& side)
{
    char buffer[65536];
    std::uint64_t copied = 0;
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            side = CopySide::Source;
            return false;
        }
        if (got == 0) {
            return true;
        }
        if (!writeAll(to, buffer, static_cast<std::size_t>(got))) {
            side = CopySide::Target;
            return false;
        }
        copied += static_cast<std::uint64_t>(got);
        if (progress) {
            // A source that grows during the copy must not report more than the whole: measured at
            // 100 bytes and now at 150, it reports 150 of 150.
            progress(copied, total < copied ? copied : total);
        }
    }
}

// Reads into buffer until it is full or the file ends, retrying interrupted reads. The bytes
// read, or -1 on failure.
ssize_t readUpTo(int fd, char* buffer, std::size_t size)
{
    std::size_t got = 0;
    while (got < size) {
        const ssize_t read = ::read(fd, buffer + got, size - got);
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read < 0) {
            return -1;
        }
        if (read == 0) {
            break;
        }
        got += static_cast<std::size_t>(read);
    }
    return static_cast<ssize_t>(got);
}

} // namespace

// Creating or renaming an entry needs both write and search permission on the folder; the
// permissions of the files in it do not matter.
bool folderTakesNewFiles(const std::string& folder)
{
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

// Follows links by hand, because a rename onto a link would replace the link and not the file it
// names. The end of the chain need not exist, so a dangling link leads to the place where its file
// will be created. After 40 hops the result may still be a link, which createTemporaryBeside and
// LinkFileOver refuse with ELOOP.
std::string writeTargetOf(const std::string& path)
{
    std::string current = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat info
        {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            break;
        }
        char link[PATH_MAX];
        const ssize_t length = ::readlink(current.c_str(), link, sizeof link);
        // readlink cuts a long text without telling, so a completely filled buffer is treated as
        // unreadable.
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof link) {
            break;
        }
        const std::string named(link, static_cast<std::size_t>(length));
        // A relative link counts from the folder that holds it: "/a/b" pointing to "c/d" becomes
        // "/a/c/d".
        current = named.front() == '/' ? named : besidePath(current, named);
    }
    return current;
}

bool writeAll(int fd, const void* data, std::size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // A write that takes nothing ends the loop too, as repeating it might never make progress.
        if (written <= 0) {
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool fileModeAllowsWriting(const std::string& path)
{
    struct stat info
    {};
    if (::stat(path.c_str(), &info) != 0 || ::access(path.c_str(), W_OK) != 0) {
        return false;
    }
    // access lets root write to nearly everything. A file with no write bit at all, such as mode
    // 0444, is therefore refused here by its mode, so that read-only means the same for root.
    if (::geteuid() == 0 && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        errno = EACCES;
        return false;
    }
    return true;
}

void setChangeMode(std::function<int(int, mode_t)> changeMode)
{
    changeModeStandIn() = std::move(changeMode);
}

int createTemporaryBeside(const std::string& target, std::string& temporary,
                          ReadOnlyTarget readOnly)
{
    struct stat old
    {};
    if (::lstat(target.c_str(), &old) == 0 && S_ISLNK(old.st_mode)) {
        // A rename would put the file in the place of the link.
        errno = ELOOP;
        return -1;
    }
    const bool exists = ::stat(target.c_str(), &old) == 0;
    // The later rename needs permission on the folder only and would replace a read-only file
    // without complaint, so the refusal has to happen here. A directory passes this test and fails
    // at the rename.
    if (readOnly == ReadOnlyTarget::Refuse && exists && !S_ISDIR(old.st_mode) &&
        !fileModeAllowsWriting(target)) {
        return -1;
    }
    int fd = -1;
    if (!makeTemporaryBeside(target, temporary, [&fd](const std::string& name) {
            // Mode 0666 lets the umask decide a new file's permissions, as for any created file.
            fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            return fd >= 0;
        })) {
        return -1;
    }
    // The new file takes over the old one's permission bits, since after the rename it stands in
    // its place. Without an old file the umask's choice stays.
    if (exists && !changeModeWherePossible(fd, old.st_mode & 07777)) {
        const KeepErrno keep;
        ::close(fd);
        ::unlink(temporary.c_str());
        return -1;
    }
    return fd;
}

void removeStaleTemporaries(const std::string& target)
{
    // Removal is best effort: whatever fails in here stays hidden from the caller, and its errno
    // is kept.
    const KeepErrno keep;
    const std::string prefix = temporaryNamePrefix(target);
    DIR* folder = ::opendir(folderOf(target).c_str());
    if (folder == nullptr) {
        return;
    }
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(prefix)) {
            continue;
        }
        const pid_t owner = ownerOfTemporary(name.substr(prefix.size()));
        struct stat info
        {};
        // Each test protects a file that may not be ours to delete: names without a valid process
        // id, temporaries that another thread of this process may still be filling, those of
        // living processes, anything that is no regular file, and files of other users. Links are
        // not followed, so a link's own entry is what gets judged.
        if (owner != 0 && owner != self && processIsGone(owner) &&
            ::fstatat(::dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode) && info.st_uid == ::geteuid()) {
            ::unlinkat(::dirfd(folder), entry->d_name, 0);
        }
    }
    ::closedir(folder);
}

// Takes over fd and the temporary file whatever the outcome: fd is closed, and the file is either
// renamed or removed. The flush comes before the rename, otherwise a crash could leave the
// target's name on a file whose data never reached the disk. close can report a late write error,
// so it counts too, and the first error is the one returned.
bool replaceWithTemporary(int fd, const std::string& temporary, const std::string& target)
{
    int error = ::fsync(fd) == 0 ? 0 : errno;
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
        errno = error;
        return false;
    }
    flushFolderOf(target);
    return true;
}

// Members are initialised in the order of their declaration, so m_target and m_temporary must be
// declared before m_fd, whose initialiser reads the one and fills the other.
ReplacementFile::ReplacementFile(const std::string& target, ReadOnlyTarget readOnly)
    : m_target(writeTargetOf(target)), m_fd(createTemporaryBeside(m_target, m_temporary, readOnly))
{
    if (m_fd < 0) {
        m_error = errno;
    }
}

// An open descriptor here means that commit was never called, so the unfinished file is thrown
// away and the target stays untouched.
ReplacementFile::~ReplacementFile()
{
    if (m_fd >= 0) {
        const KeepErrno keep;
        ::close(m_fd);
        ::unlink(m_temporary.c_str());
    }
}

bool ReplacementFile::commit()
{
    const int fd = m_fd;
    // replaceWithTemporary closes the descriptor and disposes of the file even when it fails;
    // giving it up first keeps the destructor from doing either again.
    m_fd = -1;
    const bool committed = replaceWithTemporary(fd, m_temporary, m_target);
    m_error = committed ? 0 : errno;
    return committed;
}

bool writeFileAtomically(const std::string& path, std::string_view bytes)
{
    ReplacementFile replacement(path);
    // If a step fails, the later ones are skipped and the destructor removes the temporary while
    // keeping the failed step's errno.
    return replacement.isOpen() && writeAll(replacement.descriptor(), bytes.data(), bytes.size()) &&
           replacement.commit();
}

// Writes the pieces one after another with nothing between them; no pieces at all give an empty
// file.
bool writeFileAtomically(const std::string& path, std::span<const std::string> pieces)
{
    ReplacementFile replacement(path);
    if (!replacement.isOpen()) {
        return false;
    }
    for (const std::string& piece : pieces) {
        if (!writeAll(replacement.descriptor(), piece.data(), piece.size())) {
            return false;
        }
    }
    return replacement.commit();
}

bool CopyFileOver(const std::string& source, const std::string& target,
                  const CopyProgress& progress, CopySide* failedSide)
{
    CopySide side = CopySide::Source;
    // side is captured by reference, so the lambda reports its value at the moment of failure,
    // including a change made by copyContents.
    const auto failed = [&side, failedSide] {
        if (failedSide != nullptr) {
            *failedSide = side;
        }
        return false;
    };
    const int from = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) {
        return failed();
    }
    struct stat info
    {};
    if (::fstat(from, &info) != 0 || S_ISDIR(info.st_mode)) {
        // fstat succeeds on a directory and sets no errno, so the code is supplied here; close may
        // then overwrite errno, hence the copy.
        const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(from);
        errno = error;
        return failed();
    }
    const auto total = static_cast<std::uint64_t>(info.st_size);
    if (progress) {
        progress(0, total);
    }
    struct stat existing
    {};
    // Device and inode together identify a file, so this also catches a target that is a link or a
    // second hard link to the source.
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
    // From here on a failure belongs to the target, unless copyContents finds that reading the
    // source failed and switches it back.
    side = CopySide::Target;
    ReplacementFile replacement(target, ReadOnlyTarget::Replace);
    const int to = replacement.descriptor();
    const timespec times[2] = {info.st_atim, info.st_mtim};
    // The times are set after the contents, because each write would move the modification time
    // again. The source's mode overrides the one taken from the old target, and all of it is done
    // before the rename makes the copy visible.
    const bool copied = replacement.isOpen() && copyContents(from, to, total, progress, side) &&
                        changeModeWherePossible(to, info.st_mode & 07777) &&
                        ::futimens(to, times) == 0;
    {
        const KeepErrno keep;
        ::close(from);
    }
    if (copied && replacement.commit()) {
        return true;
    }
    return failed();
}

// Gives the source a second name instead of copying it. A hard link cannot be created over an
// existing name, so it is made under a temporary one and renamed into place. Both names must lie
// on the same file system, otherwise linkat fails.
bool LinkFileOver(const std::string& source, const std::string& target)
{
    struct stat info
    {};
    if (::stat(source.c_str(), &info) != 0) {
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        errno = EISDIR;
        return false;
    }
    const std::string at = writeTargetOf(target);
    struct stat existing
    {};
    if (::lstat(at.c_str(), &existing) == 0) {
        if (S_ISLNK(existing.st_mode)) {
            errno = ELOOP;
            return false;
        }
        // A rename between two names of one file does nothing and would leave the new name.
        if (existing.st_dev == info.st_dev && existing.st_ino == info.st_ino) {
            return true;
        }
    }
    std::string temporary;
    if (!makeTemporaryBeside(at, temporary, [&source](const std::string& name) {
            // The flag links the file that a symbolic link names and not the link itself, matching
            // the stat above, which follows links as well.
            return ::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) ==
                   0;
        })) {
        return false;
    }
    if (::rename(temporary.c_str(), at.c_str()) != 0) {
        const KeepErrno keep;
        ::unlink(temporary.c_str());
        return false;
    }
    flushFolderOf(at);
    return true;
}

// False means different or unreadable; the caller cannot tell which. Unequal sizes settle it
// without reading any contents.
bool sameFileBytes(const std::string& first, const std::string& second)
{
    const int a = ::open(first.c_str(), O_RDONLY | O_CLOEXEC);
    const int b = a < 0 ? -1 : ::open(second.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat infoA
    {
    }, infoB{};
    bool same = b >= 0 && ::fstat(a, &infoA) == 0 && ::fstat(b, &infoB) == 0 &&
                infoA.st_size == infoB.st_size;
    constexpr std::size_t kBlock = 65536;
    std::vector<char> bufferA(same ? kBlock : 0);
    std::vector<char> bufferB(same ? kBlock : 0);
    while (same) {
        // readUpTo fills whole blocks, so a short read on one side is not mistaken for a
        // difference. Two equal files of 70000 bytes compare 65536, then 4464, then 0 bytes, and
        // the last round ends the loop with same still true.
        const ssize_t gotA = readUpTo(a, bufferA.data(), kBlock);
        const ssize_t gotB = readUpTo(b, bufferB.data(), kBlock);
        same = gotA >= 0 && gotA == gotB &&
               std::equal(bufferA.begin(), bufferA.begin() + gotA, bufferB.begin());
        if (gotA <= 0) {
            break;
        }
    }
    if (b >= 0) {
        ::close(b);
    }
    if (a >= 0) {
        ::close(a);
    }
    return same;
}

namespace {

std::optional<FileIdentity> identityFrom(int result, const struct stat& info)
{
    if (result != 0) {
        return std::nullopt;
    }
    // The modification time becomes one count of nanoseconds: 5 s and 7 ns give 5000000007.
    // setModificationTime takes the same form.
    return FileIdentity{
        static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
        static_cast<std::int64_t>(info.st_size),
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

constexpr std::string_view kLockTag = ".lock";
constexpr int kLockWaitMs = 5000;
constexpr int kLockPollMs = 10;

} // namespace

std::optional<FileIdentity> fileIdentityOf(const std::string& path)
{
    struct stat info
    {};
    const int result = ::stat(path.c_str(), &info);
    return identityFrom(result, info);
}

std::optional<FileIdentity> fileIdentityOf(int descriptor)
{
    struct stat info
    {};
    const int result = ::fstat(descriptor, &info);
    return identityFrom(result, info);
}

bool setModificationTime(const std::string& path, std::int64_t modifiedNs)
{
    constexpr std::int64_t kNsPerSecond = 1'000'000'000;
    std::int64_t seconds = modifiedNs / kNsPerSecond;
    std::int64_t rest = modifiedNs % kNsPerSecond;
    // Division rounds towards zero, but the nanoseconds must lie between 0 and 999999999 even
    // before 1970: -1 becomes second -1 with 999999999 ns.
    if (rest < 0) {
        --seconds;
        rest += kNsPerSecond;
    }
    // UTIME_OMIT leaves the access time as it is.
    const timespec times[2] = {{0, UTIME_OMIT},
                               {static_cast<std::time_t>(seconds), static_cast<long>(rest)}};
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

// Locks a separate file, because each replacement gives the target a new inode and a lock on the
// old one would no longer hold anyone back. The name comes from the resolved target, so callers
// arriving through different links meet at the same lock. If the lock file cannot be opened, the
// object holds no lock and m_refused is not set here.
ReplaceLock::ReplaceLock(const std::string& path)
{
    const KeepErrno keep;
    const std::string target = writeTargetOf(path);
    const std::string lockFile =
        besidePath(target, nameWithRoomFor(target, kLockTag.size()) + std::string(kLockTag));
    m_fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        return;
    }
    // Polls without blocking, so that the wait can be bounded: a pause of 10 ms after each failed
    // try, giving up once 5000 ms are counted. An interrupted try skips the pause but still counts
    // as 10 ms.
    for (int waited = 0; ::flock(m_fd, LOCK_EX | LOCK_NB) != 0; waited += kLockPollMs) {
        if (errno == EINTR) {
            continue;
        }
        if (errno != EWOULDBLOCK || waited >= kLockWaitMs) {
            // A file system without locks holds nothing; one held too long refuses.
            m_refused = errno == EWOULDBLOCK;
            ::close(m_fd);
            m_fd = -1;
            return;
        }
        const timespec pause{0, kLockPollMs * 1'000'000L};
        ::nanosleep(&pause, nullptr);
    }
}

// Closing the descriptor releases the lock. The lock file stays, since deleting it could leave one
// process waiting on the old file while another locks a new one.
ReplaceLock::~ReplaceLock()
{
    if (m_fd >= 0) {
        const KeepErrno keep;
        ::close(m_fd);
    }
}

} // namespace platform
