// Loading a catalogue of the older layout with the older engine generation, as the converter
// reads it.

#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include "bench/OlderCatalogueFile.h"
#include "converter/dmqMemTable3.h"

namespace {

// The file is written once, before the loop; each iteration reads it into a new table with a new
// format object, both created and released while the clock is stopped.
void BM_LoadOlderCatalogue(benchmark::State& state)
{
    // The process id keeps runs at the same time from sharing a file.
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("vortil-bench-older-" + std::to_string(::getpid()) + ".VRT"))
                                 .string();
    bench::SaveOlderLayoutCatalogue(file);
    int records = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto format = std::make_unique<dmq3::TdmqBinaryStreamFormat3>();
        auto table = std::make_unique<dmq3::TdmqMemTable3>();
        state.ResumeTiming();
        table->LoadFromFileUsingFormat(file, format.get());
        // Opening counts as part of the load, as does reading the record count.
        table->Open();
        records = table->RecordCount();
        state.PauseTiming();
        table.reset();
        format.reset();
        state.ResumeTiming();
    }
    state.counters["records"] = records;
    // The size has to be read before the file is removed.
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(file));
    std::filesystem::remove(file);
}
BENCHMARK(BM_LoadOlderCatalogue)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
