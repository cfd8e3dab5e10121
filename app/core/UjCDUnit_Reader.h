#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include <dirent.h>
#include <sys/stat.h>

#include "catalogue/DMUnit_Schema.h"
#include "catalogue/DirKodGENUnit.h"
#include "platform/DateTime.h"

// The disc reader of the dialog UjCDUnit without its widgets: it walks a drive's folder tree and
// hands one record per folder and file to a sink, which the reading command appends to the
// catalogue table.
namespace app {

// The catalogue fields of one folder or file record. CDID (the disc record's FileID) is the
// sink's to set; NevLathato, Sorszam, Megjegyzes and Kiskep stay empty.
struct TDiscRecord
{
    // A folder's path below the root ("A\B"), a file's bare name; native "\" as U+FF3C. Valid
    // only during the sink's call.
    std::string_view Nev;
    std::int16_t TipusKod = rkFile;
    // -1 for folders and for files of no category.
    std::int16_t KategoriaKod = kNoCategory;
    platform::TDateTime Datum = 0;
    // A file's size in bytes, -1 for a folder.
    std::int64_t Meret = -1;
    // The folder code of the folder holding the entry: 1 for the root, else the FileID of the
    // folder's record.
    std::int32_t SDirID = 1;
};

class TDiscRecordSink
{
public:
    virtual ~TDiscRecordSink() = default;
    // Appends record to the catalogue and returns the FileID the record got. A failure is
    // raised as an exception (std::exception or derived); the walk then ends.
    virtual std::int32_t append(const TDiscRecord& record) = 0;
};

// What the dialog shows while a disc is read.
struct TScanProgress
{
    int FolderCount = 0;
    int FileCount = 0;
    // The virtual path of the entry being read ("D:\A\b.txt"); valid only during the call.
    std::string_view CurrentPath;
};

// "Let pending messages be processed", called twice per record: before it is appended (with
// the new path) and after (with the new counts).
class TScanPump
{
public:
    virtual ~TScanPump() = default;
    // When the pump decides to process pending messages now, it first shows progress; otherwise
    // it returns at once without reading it. Returns whether the user asked to cancel.
    virtual bool pump(const TScanProgress& progress) = 0;
};

// The system calls of the walk, each returning and setting errno as its POSIX counterpart does.
// Tests derive from it to make a listing fail part-way.
class TDiscFileSystem
{
public:
    virtual ~TDiscFileSystem() = default;
    // openat, fdopendir, readdir, fstatat, closedir and close.
    virtual int openAt(int dirFd, const char* name, int flags);
    virtual DIR* openListing(int fd);
    virtual dirent* nextEntry(DIR* listing);
    virtual int statAt(int dirFd, const char* name, struct stat* st, int flags);
    virtual int closeListing(DIR* listing);
    virtual int closeFd(int fd);

    // The plain POSIX calls.
    static TDiscFileSystem& system();
};

struct TDiscReaderOptions
{
    // The setting NRHidden: leave out hidden files (names beginning with a dot).
    bool NRHidden = false;
    // The category of a file by its virtual full path, -1 for none. Empty: every file -1.
    std::function<std::int16_t(std::string_view fullPath)> CategoryByExtension;
};

enum class DiscReadStatus
{
    // Every entry was read.
    Completed,
    // The pump reported a cancel request; nothing was appended after that.
    Cancelled,
    // A folder could not be opened or listed to its end, or an entry's facts could not be read.
    ListingFailed,
    // The sink raised an exception.
    AppendFailed
};

struct TDiscReadResult
{
    DiscReadStatus Status = DiscReadStatus::Completed;
    // On a failure: the virtual path of the folder or entry that failed ("D:", "D:\A").
    std::string FailedPath;
    // On a failure: the system's error text, or the sink's exception message.
    std::string Error;
    int FolderCount = 0;
    int FileCount = 0;
};

// Walks a drive's folder tree in pre-order, in the order the file system lists each folder
// (readdir), each folder's record directly before its contents:
// - folders whose name begins with a dot are left out with all they hold; so are files whose
//   name begins with a dot when NRHidden is on;
// - symbolic links to regular files are read as the file they name; links to folders, dangling
//   links and entries that are neither regular files nor folders are left out;
// - folder codes come from one TDirKodGen in exact-match mode per reading, so folders that
//   differ only in case ("Docs", "DOCS") keep their own codes;
// - an entry removed between listing and reading is left out; any other failure ends the walk,
//   and the records appended so far stay with the sink.
class TDiscReader
{
public:
    // The sink, the pump and the file system are borrowed; they must outlive the reader.
    TDiscReader(TDiscRecordSink& sink, TScanPump& pump, TDiscReaderOptions options = {},
                TDiscFileSystem& fileSystem = TDiscFileSystem::system());

    // Reads the drive of letter (A to Z, either case) whose root is the native folder nativeRoot.
    TDiscReadResult read(char letter, const std::string& nativeRoot);
    // Reads the drive of letter through the current drive table; ListingFailed when the drive is
    // unknown or has no medium.
    TDiscReadResult read(char letter);

private:
    bool ScanFolder(int folderFd);
    bool AddFolderRecord(const struct stat& st, std::int32_t parentCode, std::int32_t& fileId);
    bool AddFileRecord(const struct stat& st, std::int32_t folderCode, std::size_t nameStart);
    bool append(const TDiscRecord& record, std::int32_t& fileId);
    bool pump();
    bool fail(DiscReadStatus status, std::string_view path, std::string error);
    // DiscDatumOf, remembering the last time converted: the entries of a folder mostly share it.
    platform::TDateTime DatumOf(std::time_t seconds);

    TDiscRecordSink& m_sink;
    TScanPump& m_pump;
    TDiscReaderOptions m_options;
    TDiscFileSystem& m_fs;
    TDirKodGen m_codes;
    // The virtual path of the entry being read; grows and shrinks with the walk.
    std::string m_path;
    TDiscReadResult m_result;
    bool m_datumKnown = false;
    std::time_t m_datumSeconds = 0;
    platform::TDateTime m_datum = 0;
};

// The catalogue's Datum of a Unix time: the local time (time zone of TZ) truncated to two
// seconds and clamped to 1980-01-01 00:00:00 ... 2107-12-31 23:59:58, the range of the packed
// date-time of a directory entry.
platform::TDateTime DiscDatumOf(std::time_t seconds);

// The disc record's Megjegyzes: four lines separated by a carriage return, telling the size
// (diskSize bytes), the time of reading (platform::Now in the short date and long time format of
// platform::FormatSettings), the volume label as VolumeLabelOf gives it and the serial number
// text.
std::string DiscInformationText(std::int64_t diskSize, std::string_view originalLabel,
                                std::string_view serialNumberStr);

} // namespace app
