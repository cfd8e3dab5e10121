#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include "bench/CatalogueMemTable.h"
#include "engine/dmqMemBinaryStreamFormat.h"
#include "engine/dmqMemTable.h"

namespace {

std::string benchFile()
{
    return (std::filesystem::temp_directory_path() /
            ("vortil-bench-" + std::to_string(::getpid()) + ".VRT"))
        .string();
}

// SaveToFile of the catalogue: the temporary file, its fsync and the rename.
void BM_SaveCatalogue(benchmark::State& state)
{
    const auto table = bench::makeCatalogueTable();
    dmq::TdmqBinaryStreamFormat format;
    const std::string file = benchFile();
    for (auto _ : state) {
        table->SaveToFileUsingFormat(file, &format);
    }
    state.counters["records"] = table->RecordCount();
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(file));
    std::filesystem::remove(file);
}
BENCHMARK(BM_SaveCatalogue)->Unit(benchmark::kMillisecond)->Iterations(3);

// LoadFromFile of the saved catalogue into a fresh table (its release is not timed).
void BM_LoadCatalogue(benchmark::State& state)
{
    dmq::TdmqBinaryStreamFormat format;
    const std::string file = benchFile();
    bench::makeCatalogueTable()->SaveToFileUsingFormat(file, &format);
    int records = 0;
    for (auto _ : state) {
        auto table = std::make_unique<dmq::TdmqMemTable>();
        table->LoadFromFileUsingFormat(file, &format);
        state.PauseTiming();
        records = table->RecordCount();
        table.reset();
        state.ResumeTiming();
    }
    state.counters["records"] = records;
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(file));
    std::filesystem::remove(file);
}
BENCHMARK(BM_LoadCatalogue)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
