/*
 * Builds the texts that describe the catalogue file and its backup from their size and
 * modification time, and counts the file records in the open catalogue table. The texts come
 * straight from the file system on each call; the count works through the table's own filter and
 * moves its cursor.
 */
#include "app/core/FileInfoUnit_Data.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/core/SegedUnit.h"
#include "catalogue/DMUnit_Schema.h"
#include "engine/DB.h"
#include "platform/Convert.h"
#include "platform/DateTime.h"

namespace app {
namespace {

constexpr const char* kNotStoredText = "[Az állomány még nincs tárolva]";
constexpr const char* kNoBackupText = "[Nem található biztonsági mentés]";

// The modification time's text, or fallback when the file does not exist.
std::string ModificationText(const std::string& path, const char* fallback)
{
    struct stat info
    {};
    if (::stat(path.c_str(), &info) != 0) {
        return fallback;
    }
    return platform::DateTimeToStr(platform::unixToLocalDateTime(info.st_mtime));
}

} // namespace

std::int64_t GetFileSizeByName(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat info
    {};
    // Asking the open descriptor gives the size of the very file that was opened, even if the path
    // is replaced meanwhile.
    const bool ok = ::fstat(fd, &info) == 0;
    ::close(fd);
    return ok ? static_cast<std::int64_t>(info.st_size) : -1;
}

std::string CatalogueSizeText(std::int64_t size)
{
    if (size == -1) {
        return kNotStoredText;
    }
    // The division is on integers, before the cast: 1023 bytes give 0 and 2560 bytes give 2.
    return platform::FormatFloat("#,###0", static_cast<double>(size / 1024)) + " KByte";
}

std::string FileCountText(std::int64_t count)
{
    return platform::FormatFloat("#,###", static_cast<double>(count));
}

TCatalogueFileInfo CatalogueFileInfo(const std::string& catalogueFileName)
{
    TCatalogueFileInfo info;
    info.SizeText = CatalogueSizeText(GetFileSizeByName(catalogueFileName));
    info.LastModifyText = ModificationText(catalogueFileName, kNotStoredText);
    info.BackupText = ModificationText(ChangeFileExt(catalogueFileName, ".BAK"), kNoBackupText);
    return info;
}

std::int64_t CountFileRecords(db::TDataSet& catalogue)
{
    std::int64_t count = 0;
    try {
        catalogue.SetFilter(std::string(TCatalogueFields::kTipusKod) + "=" +
                            std::to_string(rkFile));
        catalogue.SetFilteredValue(true);
        count = catalogue.RecordCount();
    } catch (...) {
        catalogue.SetFilteredValue(false);
        throw;
    }
    catalogue.SetFilteredValue(false);
    // Filtering is off by now, so this is the first record of the table, not the first file
    // record.
    catalogue.First();
    return count;
}

} // namespace app
