// The converter library as the program calls it: the version check that every opening of a
// catalogue runs, and the in-place conversion of a version-12 catalogue.

#include <array>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include "bench/CatalogueMemTable.h"
#include "bench/OlderCatalogueFile.h"
#include "converter/VRTImport.h"
#include "engine/dmqMemBinaryStreamFormat.h"
#include "platform/SharedLibrary.h"

namespace {

namespace fs = std::filesystem;

using Text = std::array<unsigned char, vrtimport::kVersionTextBufferSize>;

Text TextOf(const std::string& value)
{
    Text text{};
    text[0] = static_cast<unsigned char>(value.size());
    value.copy(reinterpret_cast<char*>(text.data() + 1), value.size());
    return text;
}

fs::path BenchFolder()
{
    const fs::path folder =
        fs::temp_directory_path() / ("vortil-bench-converter-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    return folder;
}

// Writes a file's data and its folder's entries to the disc, so that the kernel's writeback of a
// copy made while the timing is paused does not fall into the timed run (a catalogue that users
// convert has long been on the disc).
void SettleOnDisc(const fs::path& file)
{
    for (const fs::path& path : {file, file.parent_path()}) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
}

template <typename Proc>
Proc Bind(platform::SharedLibrary& library, const char* name)
{
    Proc proc = nullptr;
    library.resolve(name, proc);
    return proc;
}

void BM_VRTVersionCurrent(benchmark::State& state)
{
    platform::SharedLibrary library;
    if (!library.open(VORTIL_VRTIMPORT)) {
        state.SkipWithError("VRTImport.so does not load");
        return;
    }
    const auto version = Bind<TVRTVersionProc>(library, "VRTVersion");
    const fs::path folder = BenchFolder();
    const std::string file = (folder / "Katalog.VRT").string();
    {
        dmq::TdmqBinaryStreamFormat format;
        bench::makeCatalogueTable()->SaveToFileUsingFormat(file, &format);
    }
    const Text name = TextOf(file);
    std::int32_t code = 0;
    for (auto _ : state) {
        code = version(name.data());
    }
    state.counters["version"] = code;
    state.counters["file_bytes"] = static_cast<double>(fs::file_size(file));
    fs::remove_all(folder);
}
BENCHMARK(BM_VRTVersionCurrent)->Unit(benchmark::kMillisecond);

void BM_ConvertCatalogue(benchmark::State& state)
{
    platform::SharedLibrary library;
    if (!library.open(VORTIL_VRTIMPORT)) {
        state.SkipWithError("VRTImport.so does not load");
        return;
    }
    const auto convert = Bind<TVRTConvertProc>(library, "VRTConvert");
    const fs::path folder = BenchFolder();
    const std::string original = (folder / "original.VRT").string();
    const std::string file = (folder / "Katalog.VRT").string();
    bench::SaveVersion12Catalogue(original);
    const Text name = TextOf(file);
    std::int32_t result = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(folder / "Katalog.CD$");
        fs::copy_file(original, file, fs::copy_options::overwrite_existing);
        SettleOnDisc(file);
        state.ResumeTiming();
        result = convert(name.data(), false, nullptr);
    }
    state.counters["result"] = result;
    state.counters["file_bytes"] = static_cast<double>(fs::file_size(original));
    fs::remove_all(folder);
}
BENCHMARK(BM_ConvertCatalogue)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
