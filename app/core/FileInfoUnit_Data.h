#pragma once

#include <cstdint>
#include <string>

namespace db {
class TDataSet;
}

// What the catalogue file information dialog shows of the catalogue file, its backup copy and
// its records.
namespace app {

// The size in bytes of the file at path, read by opening it for reading; -1 when it cannot be
// opened so. All 64 bits.
std::int64_t GetFileSizeByName(const std::string& path);

// The size line: whole kilobytes (the remainder dropped) grouped, at least one digit, and
// " KByte"; "[Az állomány még nincs tárolva]" for a size of -1.
std::string CatalogueSizeText(std::int64_t size);
// The file count grouped in thousands; empty for none.
std::string FileCountText(std::int64_t count);

// The catalogue file's lines of the dialog.
struct TCatalogueFileInfo
{
    std::string SizeText;
    // The file's modification time as the platform's default date-time text; the size line's
    // "[Az állomány még nincs tárolva]" when the file does not exist.
    std::string LastModifyText;
    // The modification time of the backup copy (the name with the extension ".BAK"), or
    // "[Nem található biztonsági mentés]".
    std::string BackupText;
};
TCatalogueFileInfo CatalogueFileInfo(const std::string& catalogueFileName);

// The number of file records (TipusKod=0) under the table's filter. The filter expression stays
// "TipusKod=0" with filtering switched off again, also when counting fails; the cursor ends on
// the first record. Requires: the table is active with the catalogue fields.
std::int64_t CountFileRecords(db::TDataSet& catalogue);

} // namespace app
