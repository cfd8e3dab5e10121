#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include "app/gui/DMUnit.h"
#include "bench/CatalogueMemTable.h"
#include "engine/dmqMemBinaryStreamFormat.h"
#include "engine/dmqMemTable.h"
#include "engine/dmqMemTable_Internal.h"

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

// A kB figure of /proc/self/status ("VmRSS", "VmHWM").
double statusKiB(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key + ":", 0) == 0) {
            return std::stod(line.substr(key.size() + 1));
        }
    }
    return 0;
}

// Gives freed memory back, resets the peak resident size to the current one and returns that,
// in kB: so a run's growth counts the pages it needs, not those left by the run before.
double resetPeak()
{
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    return statusKiB("VmRSS");
}

// Runs one timed load per iteration (the setup and the release are not timed) and reports the
// largest growth of the peak resident size over a run as peak_growth_bytes.
template <typename Setup, typename Load>
void runLoads(benchmark::State& state, const std::string& file, Setup setup, Load load)
{
    int records = 0;
    double growth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto target = setup();
        const double before = resetPeak();
        state.ResumeTiming();
        records = load(*target);
        state.PauseTiming();
        growth = std::max(growth, statusKiB("VmHWM") - before);
        target.reset();
        state.ResumeTiming();
    }
    state.counters["records"] = records;
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(file));
    state.counters["peak_growth_bytes"] = growth * 1024;
}

// LoadFromFile of the saved catalogue into a fresh table.
void BM_LoadCatalogue(benchmark::State& state)
{
    dmq::TdmqBinaryStreamFormat format;
    const std::string file = benchFile();
    bench::makeCatalogueTable()->SaveToFileUsingFormat(file, &format);
    runLoads(
        state, file, [] { return std::make_unique<dmq::TdmqMemTable>(); },
        [&](dmq::TdmqMemTable& table) {
            table.LoadFromFileUsingFormat(file, &format);
            return table.RecordCount();
        });
    std::filesystem::remove(file);
}
BENCHMARK(BM_LoadCatalogue)->Unit(benchmark::kMillisecond)->Iterations(3);

// The data module's open path (LoadCatalogue) on the saved catalogue, with no catalogue open.
void BM_OpenCatalogue(benchmark::State& state)
{
    dmq::TdmqBinaryStreamFormat format;
    const std::string file = benchFile();
    bench::makeCatalogueTable()->SaveToFileUsingFormat(file, &format);
    runLoads(
        state, file,
        [] {
            auto dm = std::make_unique<app::TDM>();
            dm->MemTable.SetAutoIncMinValue(app::kFirstFileID);
            return dm;
        },
        [&](app::TDM& dm) {
            dm.LoadCatalogue(file);
            return dm.MemTable.RecordCount();
        });
    std::filesystem::remove(file);
}
BENCHMARK(BM_OpenCatalogue)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
