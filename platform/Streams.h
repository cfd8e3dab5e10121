#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class SeekOrigin
{
    Beginning,
    Current,
    End
};

// The run time's stream: a byte sequence with a position.
class TStream
{
public:
    virtual ~TStream() = default;

    // Reads up to count bytes; returns how many were read (0 at the end).
    virtual std::size_t Read(void* buffer, std::size_t count) = 0;
    // Writes up to count bytes; returns how many were written.
    virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
    // Moves the position; returns the new one. Seeking past the end is allowed; a target before
    // the beginning raises EStreamError "Stream seek error" and leaves the position.
    virtual std::int64_t Seek(std::int64_t offset, SeekOrigin origin) = 0;
    // Requires: size >= 0. Cuts or extends the stream; the position stays unless it is now past
    // the end, when it moves to the end.
    virtual void SetSize(std::int64_t size) = 0;

    std::int64_t Position() { return Seek(0, SeekOrigin::Current); }
    void SetPosition(std::int64_t position) { Seek(position, SeekOrigin::Beginning); }
    // The size; the position is unchanged.
    std::int64_t Size();

    // Reads exactly count bytes or raises EReadError ("Stream read error").
    void ReadBuffer(void* buffer, std::size_t count);
    // Writes exactly count bytes or raises EWriteError ("Stream write error").
    void WriteBuffer(const void* buffer, std::size_t count);
    // Copies count bytes from source's position; count 0 copies the whole of source from its
    // beginning. Returns the bytes copied; raises EReadError when source runs short or count is
    // negative, and EWriteError when this stream takes fewer bytes.
    std::int64_t CopyFrom(TStream& source, std::int64_t count);

protected:
    // Raises the EWriteError of a write that took fewer bytes than given.
    [[noreturn]] virtual void RaiseWriteError();
};

// A stream in memory that owns its bytes. Writing past the end zero-fills the gap; when memory
// runs out, Write and SetSize raise EStreamError "Out of memory while expanding memory stream".
class TMemoryStream : public TStream
{
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
    void SetSize(std::int64_t size) override;

    const std::uint8_t* Memory() const { return m_bytes.data(); }
    std::uint8_t* Memory() { return m_bytes.data(); }
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }
    // Empties the stream and sets the position to 0.
    void Clear();
    // Replaces the content with the whole of source, from its beginning; position 0.
    void LoadFromStream(TStream& source);
    // Writes the whole content to dest at dest's position.
    void SaveToStream(TStream& dest) const;
    // Raises EFOpenError when the file cannot be read.
    void LoadFromFile(const std::string& path);
    // Raises EFCreateError when the file cannot be written.
    void SaveToFile(const std::string& path) const;

private:
    std::vector<std::uint8_t> m_bytes;
    std::int64_t m_position = 0;
};

// Open modes of TFileStream, as the run time numbers them: one access mode or fmCreate,
// combined with at most one sharing mode.
enum : std::uint16_t
{
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmShareCompat = 0x0000,
    fmShareExclusive = 0x0010,
    fmShareDenyWrite = 0x0020,
    fmShareDenyRead = 0x0030,
    fmShareDenyNone = 0x0040,
    fmCreate = 0xFF00,
};

// A stream on a file. fmCreate (alone or with a sharing mode) creates or truncates the file
// (EFCreateError on failure); the open modes open an existing file that is no folder (EFOpenError
// on failure). Linux has no deny-write sharing: the sharing modes map to advisory locks (flock)
// that every TFileStream respects, and the open fails at once while another stream holds a
// conflicting lock (a file is truncated only after its lock is taken):
//   read-only with fmShareDenyWrite                      shared lock (readers coexist)
//   fmShareExclusive, or able to write with fmShareCompat
//   or fmShareDenyWrite (so also a plain fmCreate)       exclusive lock
//   fmShareDenyRead, fmShareDenyNone, read-only compat   no lock
// So a writer cannot open a file that is being loaded with fmShareDenyWrite, and a deny-write
// reader cannot open a file that is being written. Where the file system offers no locks, files
// open unlocked. Read returns fewer bytes than asked for only at the end of the file and raises
// EReadError on an I/O error; Write returns the bytes written before an error; SetSize raises
// EWriteError. Failures name the file and, where the system gave one, its reason.
class TFileStream : public TStream
{
public:
    TFileStream(const std::string& path, std::uint16_t mode);
    // A stream on a duplicate of an open descriptor, which the caller keeps, without a lock of
    // its own; its failures name the file as name (a temporary file by the file it replaces).
    TFileStream(int descriptor, std::string name);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
    void SetSize(std::int64_t size) override;

    const std::string& FileName() const { return m_path; }
    int Handle() const { return m_fd; }
    // Flushes the file's data to the disk (fsync); raises EWriteError on failure.
    void Flush();

protected:
    [[noreturn]] void RaiseWriteError() override;

private:
    std::string m_path;
    int m_fd = -1;
    // The errno of the last failed write, 0 when none failed.
    int m_writeError = 0;
};

} // namespace platform
