// Opens the input as the program opens a catalogue file: from a file, through a fresh table that
// must come out with the catalogue schema before the data module's MemTable takes its records,
// with the bytes after the record list counted. An open may fail only with the system's
// exceptions; a catalogue that opened tells its file's size, leaves no more bytes unread than the
// file has, and saves as a file that opens whole again with as many records.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/core/DMUnit_Data.h"
#include "catalogue/DMUnit_Schema.h"
#include "engine/dmqMemTable_Internal.h"
#include "platform/Exceptions.h"
#include "tests/fuzz/FuzzFolder.h"

namespace {

int rowsOf(dmq::TdmqMemTable& table)
{
    return table.Indexes().RowOrder().Count();
}

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

void openAndSave(const FuzzFolder& folder, const std::uint8_t* data, std::size_t size)
{
    const std::string file = folder.Write("Katalog.VRT", data, size);
    app::TCatalogueData dm;
    app::TCatalogueLoad load;
    try {
        load = dm.LoadCatalogue(file);
    } catch (const platform::Exception&) {
        check(!dm.MemTable.Active());
        return;
    }
    check(load.FileSize == size && load.UnreadBytes <= size);
    check(dm.MemTable.Active() && app::HasCatalogueSchema(dm.MemTable));
    const int rows = rowsOf(dm.MemTable);
    const std::string saved = (folder.Root() / "Mentett.VRT").string();
    dm.SaveCatalogue(saved, {.ChangedOnDisk = true, .LoadedDamaged = true});
    const app::TCatalogueLoad again = dm.LoadCatalogue(saved);
    check(again.UnreadBytes == 0 && rowsOf(dm.MemTable) == rows);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const FuzzFolder folder;
    openAndSave(folder, data, size);
    folder.Clear();
    return 0;
}
