#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/wait.h>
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

// A kB figure of /proc/self/status ("VmRSS", "VmHWM", "RssAnon").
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

// What a load in a child process reports: its time, and the growth of its resident memory, in
// all and in anonymous pages alone (the data, without the program's and libraries' code that
// the load runs for the first time in the process).
struct ChildLoad
{
    double Seconds = 0;
    double ResidentGrowthBytes = 0;
    double AnonymousGrowthBytes = 0;
    std::int64_t Records = 0;
};

// Loads file into a fresh table in a child forked from a trimmed heap, so that the memory the
// load takes is faulted in fresh as at the program's first open. The time is the child's load
// alone; false when the child failed.
bool loadInChild(const std::string& file, ChildLoad& result)
{
    resetPeak();
    int channel[2];
    if (::pipe(channel) != 0) {
        return false;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        dmq::TdmqBinaryStreamFormat format;
        ChildLoad load;
        const double before = statusKiB("VmRSS");
        const double anonymousBefore = statusKiB("RssAnon");
        const auto start = std::chrono::steady_clock::now();
        dmq::TdmqMemTable table;
        table.LoadFromFileUsingFormat(file, &format);
        load.Seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        load.ResidentGrowthBytes = (statusKiB("VmRSS") - before) * 1024;
        load.AnonymousGrowthBytes = (statusKiB("RssAnon") - anonymousBefore) * 1024;
        load.Records = table.RecordCount();
        const bool written = ::write(channel[1], &load, sizeof load) == sizeof load;
        ::_exit(written && load.Records > 0 ? 0 : 1);
    }
    ::close(channel[1]);
    const bool read = child > 0 && ::read(channel[0], &result, sizeof result) == sizeof result;
    ::close(channel[0]);
    int status = 0;
    const bool exited = child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                        WEXITSTATUS(status) == 0;
    return read && exited;
}

// LoadFromFile of the saved catalogue as the first load of a process.
void BM_LoadCatalogueFirst(benchmark::State& state)
{
    dmq::TdmqBinaryStreamFormat format;
    const std::string file = benchFile();
    bench::makeCatalogueTable()->SaveToFileUsingFormat(file, &format);
    for (auto _ : state) {
        ChildLoad load;
        if (!loadInChild(file, load)) {
            state.SkipWithError("the loading child failed");
            break;
        }
        state.SetIterationTime(load.Seconds);
    }
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(file));
    std::filesystem::remove(file);
}
BENCHMARK(BM_LoadCatalogueFirst)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// The first load of a process, as above, of a catalogue of N million records (N × 100 discs of
// 100 folders of 99 files): ns_per_record shows whether the load stays linear.
void BM_LoadCatalogueScale(benchmark::State& state)
{
    dmq::TdmqBinaryStreamFormat format;
    const std::string file = benchFile();
    bench::CatalogueShape shape;
    shape.Discs = 100 * static_cast<int>(state.range(0));
    bench::makeCatalogueTable({}, shape)->SaveToFileUsingFormat(file, &format);
    ::malloc_trim(0);
    ChildLoad load;
    double seconds = 0;
    for (auto _ : state) {
        if (!loadInChild(file, load)) {
            state.SkipWithError("the loading child failed");
            break;
        }
        state.SetIterationTime(load.Seconds);
        seconds += load.Seconds;
    }
    const double records = static_cast<double>(load.Records);
    state.counters["records"] = records;
    state.counters["ns_per_record"] =
        seconds * 1e9 / (records * static_cast<double>(state.iterations()));
    state.counters["bytes_per_record"] = load.ResidentGrowthBytes / records;
    state.counters["anon_bytes_per_record"] = load.AnonymousGrowthBytes / records;
    std::filesystem::remove(file);
}
BENCHMARK(BM_LoadCatalogueScale)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();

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
