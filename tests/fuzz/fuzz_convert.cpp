// Converts the input as a catalogue file in a folder of its own through the converter library's
// export VRTConvert, loaded as the program loads it and called as the program calls it (no
// messages, no progress bar). A file that is no older catalogue is left alone; an older one is
// either converted into a current catalogue beside a backup of the input, or left as it was
// beside that backup (reading or converting failed); nothing else stays in the folder.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "catalogue/DMUnit_Schema.h"
#include "converter/VRTImport.h"
#include "engine/dmqMemBinaryStreamFormat.h"
#include "engine/dmqMemTable.h"
#include "platform/Exceptions.h"
#include "platform/SharedLibrary.h"
#include "tests/fuzz/FuzzFolder.h"

namespace {

namespace fs = std::filesystem;

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

struct Library
{
    Library()
    {
        check(library.open(VORTIL_VRTIMPORT) && library.resolve("VRTVersion", version) &&
              library.resolve("VRTConvert", convert));
    }

    platform::SharedLibrary library;
    TVRTVersionProc version = nullptr;
    TVRTConvertProc convert = nullptr;
};

std::string bytesOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// True when the folder holds the catalogue alone, or with withBackup the catalogue and its backup.
bool holdsOnly(const FuzzFolder& folder, bool withBackup)
{
    const auto entries = std::distance(fs::directory_iterator(folder.Root()), {});
    return entries == (withBackup ? 2 : 1);
}

void convertOnce(const Library& library, const FuzzFolder& folder, const std::uint8_t* data,
                 std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string file = folder.Write("Katalog.VRT", data, size);
    const fs::path backup = folder.Root() / "Katalog.CD$";
    unsigned char name[1 + vrtimport::kMaxLibraryTextLength];
    check(file.size() <= vrtimport::kMaxLibraryTextLength);
    name[0] = static_cast<unsigned char>(file.size());
    std::memcpy(name + 1, file.data(), file.size());

    const std::int32_t version = library.version(name);
    const std::int32_t result = library.convert(name, false, nullptr);
    if (version != vrtimport::kCatalogueVersion12 && version != vrtimport::kCatalogueVersion18) {
        check(result == version && holdsOnly(folder, false) && bytesOf(file) == input);
        return;
    }
    check(result == vrtimport::kConvertDone || result == vrtimport::kConvertReadFailed);
    check(holdsOnly(folder, true) && bytesOf(backup) == input);
    if (result == vrtimport::kConvertReadFailed) {
        check(bytesOf(file) == input);
        return;
    }
    check(library.version(name) == vrtimport::kCatalogueVersionCurrent);
    dmq::TdmqMemTable table;
    dmq::TdmqBinaryStreamFormat format;
    table.LoadFromFileUsingFormat(file, &format);
    check(app::HasCatalogueSchema(table));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Library library;
    static const FuzzFolder folder;
    convertOnce(library, folder, data, size);
    folder.Clear();
    return 0;
}
