#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include "app/UjCDUnit_Reader.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Counts the records and hands out FileIDs, as the catalogue table will.
class CountingSink : public app::DiscRecordSink
{
public:
    std::int32_t append(const app::DiscRecord& record) override
    {
        m_bytes += record.Meret > 0 ? record.Meret : 0;
        benchmark::DoNotOptimize(m_bytes);
        return m_nextId++;
    }

private:
    std::int64_t m_bytes = 0;
    std::int32_t m_nextId = 3;
};

// The dialog's pump without a dialog: a clock reading per call, and every 20 ms the counters and
// the current path copied as the labels would take them.
class ThrottledPump : public app::ScanPump
{
public:
    bool pump(const app::ScanProgress& progress) override
    {
        const auto now = std::chrono::steady_clock::now();
        if (now - m_last >= std::chrono::milliseconds(20)) {
            m_last = now;
            m_folders = progress.FolderCount;
            m_files = progress.FileCount;
            m_shown.assign(progress.CurrentPath);
            benchmark::DoNotOptimize(m_shown.data());
        }
        return false;
    }

private:
    std::chrono::steady_clock::time_point m_last{};
    int m_folders = 0;
    int m_files = 0;
    std::string m_shown;
};

bool runScript(const std::string& script, const std::string& out, int top)
{
    std::vector<std::string> args = {"/bin/bash", script, out, std::to_string(top)};
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The tree of scale 1 (100,000 files in 10,000 folders) or 2 (twice as many): VORTIL_BENCH_TREE
// for scale 1 when set, else generated once under the repository's build folder.
std::string treeOf(int scale, std::string& error)
{
    if (const char* given = std::getenv("VORTIL_BENCH_TREE")) {
        if (scale == 1) {
            return given;
        }
        error = "VORTIL_BENCH_TREE gives one tree; unset it to read the generated pair";
        return std::string();
    }
    const fs::path bench = fs::path(__FILE__).parent_path();
    const fs::path out =
        bench.parent_path() / "build" / "bench-tree" / (scale == 1 ? "100k-files" : "200k-files");
    if (!fs::exists(out)) {
        fs::create_directories(out.parent_path());
        if (!runScript((bench / "make_tree.sh").string(), out.string(), 100 * scale)) {
            error = "bench/make_tree.sh failed";
            return std::string();
        }
    }
    return out.string();
}

// Reads a disc tree from warm cache: the walk, one stat per entry, folder codes, Datums and the
// pump, with a sink that only counts.
void BM_ReadDiscTree(benchmark::State& state)
{
    std::string error;
    const std::string root = treeOf(static_cast<int>(state.range(0)), error);
    if (root.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    CountingSink sink;
    ThrottledPump pump;
    app::DiscReadResult result = app::DiscReader(sink, pump).read('D', root);
    for (auto _ : state) {
        result = app::DiscReader(sink, pump).read('D', root);
        if (result.Status != app::DiscReadStatus::Completed) {
            state.SkipWithError(
                ("reading failed: " + result.FailedPath + ": " + result.Error).c_str());
            return;
        }
    }
    state.counters["folders"] = result.FolderCount;
    state.counters["files"] = result.FileCount;
    state.SetItemsProcessed(state.iterations() * (result.FolderCount + result.FileCount));
}
BENCHMARK(BM_ReadDiscTree)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
