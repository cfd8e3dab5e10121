/*
 * Walks a drive's folder tree depth-first through TDiscFileSystem and hands each folder and file
 * to the sink as one record. The public read resets the state and opens the root; ScanFolder then
 * recurses, with all levels sharing m_path, which is extended for an entry and cut back for the
 * next. A folder's record is appended before its contents, because the FileID the sink returns
 * becomes the folder code that its entries carry as SDirID. Failure and cancellation both travel
 * up the recursion as false, with the reason left in m_result.
 */
#include "app/core/UjCDUnit_Reader.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "platform/Drives.h"

namespace app {

namespace {

// O_DIRECTORY makes the open fail on anything but a folder; O_CLOEXEC keeps the descriptor out of
// programs started meanwhile.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

std::string errorText(int error)
{
    return std::generic_category().message(error);
}

bool isSelfOrParent(const char* name)
{
    // Each character is read only after the one before it proved to be a dot, so a short name is
    // not read past its end; "..." gives false.
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

void appendVirtualName(std::string& path, std::string_view name)
{
    // A backslash is legal in a native name but separates folders in m_path, so such a name must
    // be converted first.
    if (name.find('\\') == std::string_view::npos) {
        path += name;
    } else {
        path += platform::virtualNameOf(name);
    }
}

// Whether a failed stat of an entry means the entry is to be left out rather than the walk to
// fail: it was removed meanwhile, or it is a link whose target cannot be reached.
bool leftOutAfterStatError(int error, bool link)
{
    if (error == ENOENT) {
        return true;
    }
    // For a link these errors concern its target; the same error on a plain entry ends the walk.
    return link && (error == ENOTDIR || error == ELOOP || error == EACCES || error == ENAMETOOLONG);
}

// Closes the listing on every way out of ScanFolder, exceptions included. closedir also closes the
// descriptor the listing was made from.
class TListingCloser
{
public:
    TListingCloser(TDiscFileSystem& fs, DIR* listing) : m_fs(fs), m_listing(listing) {}
    ~TListingCloser() { m_fs.closeListing(m_listing); }
    TListingCloser(const TListingCloser&) = delete;
    TListingCloser& operator=(const TListingCloser&) = delete;

private:
    TDiscFileSystem& m_fs;
    DIR* m_listing;
};

} // namespace

int TDiscFileSystem::openAt(int dirFd, const char* name, int flags)
{
    return ::openat(dirFd, name, flags);
}

DIR* TDiscFileSystem::openListing(int fd)
{
    // On success the listing owns fd; on failure it stays with the caller, who must close it.
    return ::fdopendir(fd);
}

dirent* TDiscFileSystem::nextEntry(DIR* listing)
{
    return ::readdir(listing);
}

int TDiscFileSystem::statAt(int dirFd, const char* name, struct stat* st, int flags)
{
    return ::fstatat(dirFd, name, st, flags);
}

int TDiscFileSystem::closeListing(DIR* listing)
{
    return ::closedir(listing);
}

int TDiscFileSystem::closeFd(int fd)
{
    return ::close(fd);
}

TDiscFileSystem& TDiscFileSystem::system()
{
    static TDiscFileSystem calls;
    return calls;
}

TDiscReader::TDiscReader(TDiscRecordSink& sink, TScanPump& pump, TDiscReaderOptions options,
                         TDiscFileSystem& fileSystem)
    : m_sink(sink), m_pump(pump), m_options(std::move(options)), m_fs(fileSystem)
{
    m_codes.SetExactMatch(true);
}

TDiscReadResult TDiscReader::read(char letter)
{
    const char upper =
        (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 'a' + 'A') : letter;
    const std::optional<std::string> root =
        platform::currentDriveTable().nativePathOf(std::string{upper, ':', '\\'});
    // No system call failed here, so the error text is made from a fixed code instead of errno.
    if (!root) {
        m_result = TDiscReadResult();
        fail(DiscReadStatus::ListingFailed, std::string{upper, ':'}, errorText(ENOMEDIUM));
        return m_result;
    }
    return read(upper, *root);
}

TDiscReadResult TDiscReader::read(char letter, const std::string& nativeRoot)
{
    m_result = TDiscReadResult();
    m_codes.ClearCodes();
    // The remembered date was converted under the zone of an earlier reading, which tzset may now
    // replace.
    m_datumKnown = false;
    const char upper =
        (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 'a' + 'A') : letter;
    m_path.assign({upper, ':'});
    // Datum follows the zone of TZ as it is now.
    ::tzset();
    const int fd = m_fs.openAt(AT_FDCWD, nativeRoot.c_str(), kFolderFlags);
    if (fd < 0) {
        fail(DiscReadStatus::ListingFailed, m_path, errorText(errno));
    } else {
        ScanFolder(fd);
    }
    return m_result;
}

// m_path holds the folder's virtual path; folderFd is taken over.
bool TDiscReader::ScanFolder(int folderFd)
{
    DIR* listing = m_fs.openListing(folderFd);
    if (listing == nullptr) {
        // Saved first, since closing the descriptor may overwrite errno.
        const int error = errno;
        m_fs.closeFd(folderFd);
        return fail(DiscReadStatus::ListingFailed, m_path, errorText(error));
    }
    const TListingCloser closer(m_fs, listing);
    // Borrowed from the listing for the calls relative to this folder; it must not be closed
    // separately.
    const int fd = dirfd(listing);
    const std::size_t folderLength = m_path.size();
    // Every entry of the folder is looked up by the folder's own path, whose code cannot change
    // while the folder is read: look it up once.
    const std::int32_t folderCode = m_codes.GetCode(m_path);

    for (;;) {
        // readdir returns null both at the end and on an error, and leaves errno alone at the end,
        // so only a cleared errno tells them apart.
        errno = 0;
        const dirent* entry = m_fs.nextEntry(listing);
        if (entry == nullptr) {
            const int error = errno;
            // Drops the last entry's name, so that a failure names the folder itself.
            m_path.resize(folderLength);
            return error == 0 || fail(DiscReadStatus::ListingFailed, m_path, errorText(error));
        }
        const char* name = entry->d_name;
        if (isSelfOrParent(name)) {
            continue;
        }
        const bool dotName = name[0] == '.';
        // Some file systems report no type here; a dot folder that passes for that reason is
        // stopped by the dotName test further down.
        if (dotName && (m_options.NRHidden || entry->d_type == DT_DIR)) {
            continue;
        }

        // Removes the previous entry and whatever deeper levels added: with folderLength 4,
        // "D:\A\b.txt" becomes "D:\A", then "D:\A\c.txt" with nameStart 5.
        m_path.resize(folderLength);
        m_path += '\\';
        const std::size_t nameStart = m_path.size();
        appendVirtualName(m_path, name);

        // One stat per entry; a link's target needs a second one when readdir does not tell
        // the entry's type.
        bool link = entry->d_type == DT_LNK;
        struct stat st;
        // A known link is followed at once; anything else is not, so that an unreported link still
        // shows up as one.
        int status = m_fs.statAt(fd, name, &st, link ? 0 : AT_SYMLINK_NOFOLLOW);
        if (status == 0 && !link && S_ISLNK(st.st_mode)) {
            link = true;
            status = m_fs.statAt(fd, name, &st, 0);
        }
        if (status != 0) {
            const int error = errno;
            if (leftOutAfterStatError(error, link)) {
                continue;
            }
            return fail(DiscReadStatus::ListingFailed, m_path, errorText(error));
        }

        if (S_ISREG(st.st_mode)) {
            if (!AddFileRecord(st, folderCode, nameStart)) {
                return false;
            }
        } else if (S_ISDIR(st.st_mode) && !link && !dotName) {
            std::int32_t fileId = 0;
            if (!AddFolderRecord(st, folderCode, fileId)) {
                return false;
            }
            // O_NOFOLLOW makes the open fail if the folder was swapped for a link after its stat,
            // which could lead out of the tree.
            const int subFd = m_fs.openAt(fd, name, kFolderFlags | O_NOFOLLOW);
            if (subFd < 0) {
                return fail(DiscReadStatus::ListingFailed, m_path, errorText(errno));
            }
            // Takes over subFd. Each level keeps its descriptor open while its subfolders are
            // read, so depth costs descriptors.
            if (!ScanFolder(subFd)) {
                return false;
            }
        }
    }
}

bool TDiscReader::AddFolderRecord(const struct stat& st, std::int32_t parentCode,
                                  std::int32_t& fileId)
{
    if (!pump()) {
        return false;
    }
    TDiscRecord record;
    // Below the root: without the letter, the colon and the backslash.
    record.Nev = std::string_view(m_path).substr(3);
    record.TipusKod = rkFolder;
    record.Datum = DatumOf(st.st_mtime);
    record.Meret = -1;
    record.SDirID = parentCode;
    if (!append(record, fileId)) {
        return false;
    }
    try {
        // Must happen before the folder is scanned, as ScanFolder looks its code up by this path.
        // On failure the record is already with the sink but not counted.
        m_codes.AddWithNumber(m_path, fileId);
    } catch (const std::exception& e) {
        return fail(DiscReadStatus::AppendFailed, m_path, e.what());
    }
    ++m_result.FolderCount;
    return pump();
}

bool TDiscReader::AddFileRecord(const struct stat& st, std::int32_t folderCode,
                                std::size_t nameStart)
{
    if (!pump()) {
        return false;
    }
    TDiscRecord record;
    record.Nev = std::string_view(m_path).substr(nameStart);
    record.TipusKod = rkFile;
    record.Datum = DatumOf(st.st_mtime);
    record.Meret = st.st_size;
    record.SDirID = folderCode;
    if (m_options.CategoryByExtension) {
        try {
            // Asked before the append, so a failure here leaves no record of the file.
            record.KategoriaKod = m_options.CategoryByExtension(m_path);
        } catch (const std::exception& e) {
            return fail(DiscReadStatus::AppendFailed, m_path, e.what());
        }
    }
    std::int32_t fileId = 0;
    if (!append(record, fileId)) {
        return false;
    }
    ++m_result.FileCount;
    return pump();
}

bool TDiscReader::append(const TDiscRecord& record, std::int32_t& fileId)
{
    try {
        // Exceptions not derived from std::exception pass through and leave read without a result.
        fileId = m_sink.append(record);
    } catch (const std::exception& e) {
        return fail(DiscReadStatus::AppendFailed, m_path, e.what());
    }
    return true;
}

bool TDiscReader::pump()
{
    const TScanProgress progress{m_result.FolderCount, m_result.FileCount, m_path};
    // The senses are opposite: the sink's pump returns true to cancel, this method returns true to
    // go on.
    if (m_pump.pump(progress)) {
        m_result.Status = DiscReadStatus::Cancelled;
        return false;
    }
    return true;
}

platform::TDateTime TDiscReader::DatumOf(std::time_t seconds)
{
    // The flag is needed because 0 is itself a valid time.
    if (!m_datumKnown || seconds != m_datumSeconds) {
        m_datum = DiscDatumOf(seconds);
        m_datumSeconds = seconds;
        m_datumKnown = true;
    }
    return m_datum;
}

// Returns false so that callers can record the failure and stop in one statement.
bool TDiscReader::fail(DiscReadStatus status, std::string_view path, std::string error)
{
    m_result.Status = status;
    m_result.FailedPath = path;
    m_result.Error = std::move(error);
    return false;
}

platform::TDateTime DiscDatumOf(std::time_t seconds)
{
    static const platform::TDateTime kFirst = platform::EncodeDate(1980, 1, 1);
    static const platform::TDateTime kLast =
        platform::EncodeDate(2107, 12, 31) + platform::EncodeTime(23, 59, 58, 0);
    std::tm local{};
    // Fails when the year does not fit tm_year; the sign then tells which end of the range was
    // passed.
    if (::localtime_r(&seconds, &local) == nullptr) {
        return seconds < 0 ? kFirst : kLast;
    }
    // Added as long long because tm_year may lie close to the limit of int.
    const long long year = local.tm_year + 1900LL;
    if (year < 1980) {
        return kFirst;
    }
    if (year > 2107) {
        return kLast;
    }
    // A leap second (zones with leap-second tables) counts as the second before it.
    const int second = std::min(local.tm_sec, 59) & ~1;
    // tm_mon counts from 0. A second of 59 becomes 58, and a leap second 60 becomes 59, then 58.
    return platform::EncodeDate(static_cast<int>(year), local.tm_mon + 1, local.tm_mday) +
           platform::EncodeTime(local.tm_hour, local.tm_min, second, 0);
}

std::string DiscInformationText(std::int64_t diskSize, std::string_view originalLabel,
                                std::string_view serialNumberStr)
{
    // Decimal megabytes, rounded down: 734003200 bytes give 734.
    std::string text = "Foglalt lemezterület: ~" + std::to_string(diskSize / 1000 / 1000) +
                       " MByte (" + std::to_string(diskSize) + " byte)";
    text += "\rLemez beolvasása: ";
    text += platform::DateTimeToStr(platform::Now());
    text += "\rEredeti lemezcímke: ";
    text += originalLabel;
    text += "\rLemez szériaszám: ";
    text += serialNumberStr;
    return text;
}

} // namespace app
