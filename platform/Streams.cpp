/*
 * Builds exact-count transfers and copying on the virtual Read, Write and Seek, then supplies
 * those three for a byte vector and for a POSIX file descriptor. Read and Write report how much
 * they moved; ReadBuffer and WriteBuffer turn a shortfall into an exception. A failed file write
 * leaves its errno in the stream, where RaiseWriteError finds it. Opening a file by path settles
 * the lock before any content is touched, and the memory stream's file methods go through such a
 * file stream, so they follow the same locking.
 */
#include "platform/Streams.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Exceptions.h"

namespace platform {

namespace {

constexpr std::size_t kCopyChunk = 64 * 1024;

[[noreturn]] void throwSeekError()
{
    throw EStreamError("Stream seek error");
}

// Callers assign the position only from the returned value, so a throw leaves it as it was. Base
// 10 with offset -11 gives -1 and raises; an overflowing sum raises too.
std::int64_t seekTarget(std::int64_t base, std::int64_t offset)
{
    std::int64_t target = 0;
    if (__builtin_add_overflow(base, offset, &target) || target < 0) {
        throwSeekError();
    }
    return target;
}

} // namespace

std::int64_t TStream::Size()
{
    // Measures by moving to the end and back, so the position is briefly elsewhere while this
    // runs.
    const std::int64_t position = Seek(0, SeekOrigin::Current);
    const std::int64_t size = Seek(0, SeekOrigin::End);
    Seek(position, SeekOrigin::Beginning);
    return size;
}

void TStream::ReadBuffer(void* buffer, std::size_t count)
{
    // A zero count never reaches Read, so the null data pointer of an empty vector is acceptable
    // here.
    if (count != 0 && Read(buffer, count) != count) {
        throw EReadError();
    }
}

void TStream::WriteBuffer(const void* buffer, std::size_t count)
{
    if (count != 0 && Write(buffer, count) != count) {
        RaiseWriteError();
    }
}

void TStream::RaiseWriteError()
{
    throw EWriteError();
}

// Moves the bytes through one buffer of at most 64 KB: a count of 150000 goes as 65536, 65536 and
// 18928. When a later chunk fails, the earlier ones are already in this stream.
std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count)
{
    if (count < 0) {
        throw EReadError();
    }
    // An empty source leaves count at 0, so the loop is skipped and 0 is returned.
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    std::vector<std::uint8_t> chunk(
        static_cast<std::size_t>(std::min<std::int64_t>(count, kCopyChunk)));
    std::int64_t left = count;
    while (left > 0) {
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(left, kCopyChunk));
        source.ReadBuffer(chunk.data(), n);
        WriteBuffer(chunk.data(), n);
        left -= static_cast<std::int64_t>(n);
    }
    return count;
}

// --- TMemoryStream ---

namespace {

// Turns both ways a vector can refuse to grow, a failed allocation and a size beyond its maximum,
// into the stream's own error. Added bytes are zero, which is what fills the gap after a seek past
// the end.
void resizeBytes(std::vector<std::uint8_t>& bytes, std::size_t size)
{
    try {
        bytes.resize(size);
    } catch (const std::bad_alloc&) {
        throw EStreamError("Out of memory while expanding memory stream");
    } catch (const std::length_error&) {
        throw EStreamError("Out of memory while expanding memory stream");
    }
}

} // namespace

std::size_t TMemoryStream::Read(void* buffer, std::size_t count)
{
    const auto size = static_cast<std::int64_t>(m_bytes.size());
    // The position may lie past the end, so this test must come before the subtraction below,
    // which would otherwise go negative. With 10 bytes and position 7, a request for 8 yields 3.
    if (m_position >= size || count == 0) {
        return 0;
    }
    const auto n = static_cast<std::size_t>(
        std::min<std::uint64_t>(count, static_cast<std::uint64_t>(size - m_position)));
    std::memcpy(buffer, m_bytes.data() + m_position, n);
    m_position += static_cast<std::int64_t>(n);
    return n;
}

std::size_t TMemoryStream::Write(const void* buffer, std::size_t count)
{
    if (count == 0) {
        return 0;
    }
    std::int64_t end = 0;
    // The count is checked first because one above INT64_MAX would turn negative in the cast and
    // slip through the overflow test.
    if (count > static_cast<std::size_t>(INT64_MAX) ||
        __builtin_add_overflow(m_position, static_cast<std::int64_t>(count), &end)) {
        throw EStreamError("Out of memory while expanding memory stream");
    }
    const auto* source = static_cast<const std::uint8_t*>(buffer);
    if (static_cast<std::uint64_t>(end) > m_bytes.size()) {
        // Growing moves the bytes: a source inside this stream is copied first.
        const std::less<const std::uint8_t*> before;
        const std::uint8_t* first = m_bytes.data();
        // std::less orders even pointers into unrelated blocks, which the plain operator does not
        // promise.
        if (first != nullptr && !before(source, first) && before(source, first + m_bytes.size())) {
            const std::vector<std::uint8_t> copy(source, source + count);
            resizeBytes(m_bytes, static_cast<std::size_t>(end));
            std::memcpy(m_bytes.data() + m_position, copy.data(), count);
            m_position = end;
            return count;
        }
        resizeBytes(m_bytes, static_cast<std::size_t>(end));
    }
    // Without growth the source may still overlap the target inside this stream, so memcpy would
    // not do.
    std::memmove(m_bytes.data() + m_position, source, count);
    m_position = end;
    return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, SeekOrigin origin)
{
    switch (origin) {
    case SeekOrigin::Beginning:
        m_position = seekTarget(0, offset);
        break;
    case SeekOrigin::Current:
        m_position = seekTarget(m_position, offset);
        break;
    case SeekOrigin::End:
        m_position = seekTarget(static_cast<std::int64_t>(m_bytes.size()), offset);
        break;
    }
    return m_position;
}

void TMemoryStream::SetSize(std::int64_t size)
{
    assert(size >= 0);
    // Matters only where size_t is narrower than 64 bits; there the cast below would cut the size
    // short.
    if (static_cast<std::uint64_t>(size) > SIZE_MAX) {
        throw EStreamError("Out of memory while expanding memory stream");
    }
    resizeBytes(m_bytes, static_cast<std::size_t>(size));
    m_position = std::min(m_position, size);
}

void TMemoryStream::Clear()
{
    m_bytes.clear();
    // clear alone keeps the capacity; this asks the vector to give the memory back.
    m_bytes.shrink_to_fit();
    m_position = 0;
}

void TMemoryStream::LoadFromStream(TStream& source)
{
    // Loading from itself only rewinds. Otherwise the bytes are gathered in a separate vector and
    // moved in at the end, so a failed read leaves the old content and position intact.
    if (&source != this) {
        source.SetPosition(0);
        const std::int64_t size = source.Size();
        std::vector<std::uint8_t> bytes;
        if (static_cast<std::uint64_t>(size) > SIZE_MAX) {
            throw EStreamError("Out of memory while expanding memory stream");
        }
        resizeBytes(bytes, static_cast<std::size_t>(size));
        source.ReadBuffer(bytes.data(), bytes.size());
        m_bytes = std::move(bytes);
    }
    m_position = 0;
}

void TMemoryStream::SaveToStream(TStream& dest) const
{
    // Saving into itself inserts nothing but overwrites from the current position: "abc" at
    // position 3 becomes "abcabc", at position 1 "aabc". The copy keeps the source steady while
    // the stream changes.
    if (&dest == this) {
        const std::vector<std::uint8_t> copy = m_bytes;
        dest.WriteBuffer(copy.data(), copy.size());
        return;
    }
    dest.WriteBuffer(m_bytes.data(), m_bytes.size());
}

void TMemoryStream::LoadFromFile(const std::string& path)
{
    // Takes a shared lock, held until file goes out of scope at the end of the load.
    TFileStream file(path, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file);
}

void TMemoryStream::SaveToFile(const std::string& path) const
{
    TFileStream file(path, fmCreate);
    SaveToStream(file);
}

// --- TFileStream ---

namespace {

// Returns the flock operation for an open mode, or 0 when the constructor should take no lock.
int lockFor(std::uint16_t mode)
{
    const bool create = (mode & fmCreate) == fmCreate;
    const std::uint16_t sharing = mode & 0x00F0;
    // fmCreate has its low two bits clear and would pass for fmOpenRead, so create is tested
    // separately. Plain fmCreate thus counts as a writer with compat sharing and gets the
    // exclusive lock.
    const bool writes = create || (mode & 0x0003) != fmOpenRead;
    if (sharing == fmShareExclusive) {
        return LOCK_EX;
    }
    if (sharing == fmShareDenyWrite) {
        return writes ? LOCK_EX : LOCK_SH;
    }
    if (sharing == fmShareCompat && writes) {
        return LOCK_EX;
    }
    return 0;
}

// False only when another stream holds a conflicting lock: a file system without locks
// (ENOLCK, EOPNOTSUPP) must not make every file unreadable.
bool takeLock(int fd, int lock)
{
    // LOCK_NB makes a held lock fail at once instead of waiting. The lock belongs to the open file
    // description, so two streams opened by path in one process conflict as well.
    while (flock(fd, lock | LOCK_NB) != 0) {
        if (errno != EINTR) {
            return errno != EWOULDBLOCK;
        }
    }
    return true;
}

int openRetrying(const char* path, int flags)
{
    int fd = -1;
    do {
        // O_CLOEXEC keeps the descriptor, and the lock tied to it, out of programs started by
        // exec. The 0666 counts only when the file is created, and the umask narrows it.
        fd = ::open(path, flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

TFileStream::TFileStream(const std::string& path, std::uint16_t mode) : m_path(path)
{
    const int lock = lockFor(mode);
    // Closes what was opened; the errno of the failed step.
    const auto closeAfterFailure = [this] {
        // Saved before close can overwrite it. Closing here is needed because the destructor does
        // not run when the constructor throws.
        const int error = errno;
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        return error;
    };
    // A lock that another stream holds is no failure of the system's: it has no reason to give.
    const bool create = (mode & fmCreate) == fmCreate;
    if (create) {
        // Truncated only once the lock is ours, so a refused writer leaves the file whole.
        m_fd = openRetrying(path.c_str(), O_CREAT | O_RDWR);
        if (m_fd >= 0 && lock != 0 && !takeLock(m_fd, lock)) {
            closeAfterFailure();
            throw EFCreateError::ForFile(path);
        }
        if (m_fd < 0 || ::ftruncate(m_fd, 0) != 0) {
            throw EFCreateError::ForFile(path, closeAfterFailure());
        }
        return;
    }
    static constexpr int kAccess[] = {O_RDONLY, O_WRONLY, O_RDWR};
    const int access = mode & 0x0003;
    struct stat info = {};
    // The access bits index kAccess, which has no entry for 3, so that value is refused before the
    // lookup.
    if (access == 3) {
        throw EFOpenError::ForFile(path, EINVAL);
    }
    m_fd = openRetrying(path.c_str(), kAccess[access]);
    if (m_fd < 0 || ::fstat(m_fd, &info) != 0) {
        throw EFOpenError::ForFile(path, closeAfterFailure());
    }
    // Linux lets a folder be opened read-only, so only the file type reveals it.
    if (S_ISDIR(info.st_mode)) {
        closeAfterFailure();
        throw EFOpenError::ForFile(path, EISDIR);
    }
    if (lock != 0 && !takeLock(m_fd, lock)) {
        closeAfterFailure();
        throw EFOpenError::ForFile(path);
    }
}

// The duplicate shares its file offset with the caller's descriptor, so reads, writes and seeks
// through either one move both.
TFileStream::TFileStream(int descriptor, std::string name)
    : m_path(std::move(name)), m_fd(::fcntl(descriptor, F_DUPFD_CLOEXEC, 0))
{
    if (m_fd < 0) {
        // Uses m_path because name has already been moved from.
        throw EFOpenError::ForFile(m_path, errno);
    }
}

TFileStream::~TFileStream()
{
    ::close(m_fd);
}

std::size_t TFileStream::Read(void* buffer, std::size_t count)
{
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    // One read may deliver less than asked before the end, so it is repeated until count is met or
    // read returns 0.
    while (done < count) {
        const ssize_t n = ::read(m_fd, out + done, count - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw EReadError();
        }
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::size_t TFileStream::Write(const void* buffer, std::size_t count)
{
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(m_fd, in + done, count - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Kept for RaiseWriteError, since Write itself reports the failure only by returning
            // the bytes written so far.
            m_writeError = errno;
            break;
        }
        // Stops a write that makes no progress from looping forever.
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::int64_t TFileStream::Seek(std::int64_t offset, SeekOrigin origin)
{
    // Indexed by the enumerator's value, so the entries must stay in the order of SeekOrigin.
    static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    const off_t position = ::lseek(m_fd, offset, kWhence[static_cast<int>(origin)]);
    if (position < 0) {
        throwSeekError();
    }
    return position;
}

void TFileStream::SetSize(std::int64_t size)
{
    assert(size >= 0);
    const std::int64_t position = Position();
    int result = 0;
    do {
        result = ::ftruncate(m_fd, size);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        throw EWriteError::ForFile(m_path, errno);
    }
    // ftruncate does not move the offset. Cutting to 40 bytes moves a position of 100 back to 40,
    // while 20 stays.
    if (position > size) {
        Seek(size, SeekOrigin::Beginning);
    }
}

void TFileStream::Flush()
{
    int result = 0;
    do {
        result = ::fsync(m_fd);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        throw EWriteError::ForFile(m_path, errno);
    }
}

// Reached from WriteBuffer after a short Write. With no errno recorded, as when write returned 0,
// the error goes out without a file name or reason.
void TFileStream::RaiseWriteError()
{
    if (m_writeError != 0) {
        throw EWriteError::ForFile(m_path, m_writeError);
    }
    throw EWriteError();
}

} // namespace platform
