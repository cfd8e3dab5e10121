// Writes the fuzz targets' real-size seeds into the folder named on the command line, one
// subfolder per target: catalogues of the benchmarks' generator, of some thousands of records and
// at least 300 KB, in the forms that each target reads. The fuzz script runs it before fuzzing;
// the seeds are too large to keep in the repository.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/CatalogueMemTable.h"
#include "bench/OlderCatalogueFile.h"
#include "converter/dmqCompress.h"
#include "engine/dmqMemBinaryStreamFormat.h"
#include "platform/Streams.h"

namespace {

namespace fs = std::filesystem;

// About 340 KB as a current catalogue.
constexpr bench::CatalogueShape kShape{.Discs = 3, .FoldersPerDisc = 25, .FilesPerFolder = 59};
constexpr std::uintmax_t kLeastSize = 300 * 1024;

bool checkSize(const fs::path& file)
{
    if (fs::file_size(file) < kLeastSize) {
        std::fprintf(stderr, "%s: smaller than %ju bytes\n", file.c_str(), kLeastSize);
        return false;
    }
    return true;
}

void copyInto(const fs::path& folder, const std::string& target, const fs::path& seed)
{
    fs::create_directories(folder / target);
    fs::copy_file(seed, folder / target / seed.filename(), fs::copy_options::overwrite_existing);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const fs::path folder = argv[1];
    const fs::path made = folder / ".scratch";
    fs::create_directories(made);

    // The program's own format, with the data-type header.
    const fs::path current = made / "generated.vrt";
    dmq::TdmqBinaryStreamFormat format;
    bench::makeCatalogueTable({}, kShape)->SaveToFileUsingFormat(current.string(), &format);
    const fs::path older = made / "generated_older_layout.vrt";
    bench::SaveOlderLayoutCatalogue(older.string(), kShape);
    const fs::path version12 = made / "generated_version12.vrt";
    bench::SaveVersion12Catalogue(version12.string(), kShape);
    // A compressed container of the current format: what the converter takes as version 18.
    const fs::path container = made / "generated_container.lhc";
    {
        platform::TMemoryStream input;
        input.LoadFromFile(current.string());
        platform::TMemoryStream output;
        dmq::CompressStreamLZH(input, output);
        output.SaveToFile(container.string());
    }
    if (!checkSize(current) || !checkSize(older) || !checkSize(version12)) {
        return 1;
    }

    copyInto(folder, "fuzz_binary_values", current);
    copyInto(folder, "fuzz_load_table", current);
    copyInto(folder, "fuzz_load_table", older);
    copyInto(folder, "fuzz_open_catalogue", current);
    copyInto(folder, "fuzz_load_older_table", older);
    copyInto(folder, "fuzz_lhc_container", container);
    copyInto(folder, "fuzz_convert", version12);
    copyInto(folder, "fuzz_convert", container);
    fs::remove_all(made);
    return 0;
}
