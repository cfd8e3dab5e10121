#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "app/core/KatUnit_Categories.h"
#include "app/core/UjCDUnit_Catalogue.h"
#include "app/core/UjCDUnit_Reader.h"
#include "app/gui/MainUnit.h"
#include "catalogue/DMUnit_Schema.h"
#include "engine/dmqMemTable.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Counts the records and hands out FileIDs, as the catalogue table will.
class CountingSink : public app::TDiscRecordSink
{
public:
    std::int32_t append(const app::TDiscRecord& record) override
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
class ThrottledPump : public app::TScanPump
{
public:
    bool pump(const app::TScanProgress& progress) override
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

// Runs args[0] with args and waits; standard output goes to outputFile when one is given.
bool run(std::vector<std::string> args, const char* outputFile = nullptr)
{
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outputFile != nullptr) {
        posix_spawn_file_actions_addopen(&actions, 1, outputFile, O_WRONLY | O_TRUNC, 0);
    }
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return false;
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool runScript(const std::string& script, const std::string& out, int top)
{
    return run({"/bin/bash", script, out, std::to_string(top)});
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
    const fs::path bench = VORTIL_BENCH_SOURCE_DIR;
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
    app::TDiscReadResult result = app::TDiscReader(sink, pump).read('D', root);
    for (auto _ : state) {
        result = app::TDiscReader(sink, pump).read('D', root);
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

// find listing a tree with each entry's path, size and time.
std::vector<std::string> findArgs(const std::string& root)
{
    return {"/usr/bin/find", root, "-printf", "%p %s %T@\\n"};
}

// The anchor of BM_ReadDiscIntoCatalogue: find listing the same tree with each entry's path,
// size and time.
void BM_FindPrintfTree(benchmark::State& state)
{
    std::string error;
    const std::string root = treeOf(1, error);
    if (root.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::vector<std::string> args = findArgs(root);
    run(args, "/dev/null");
    for (auto _ : state) {
        if (!run(args, "/dev/null")) {
            state.SkipWithError("find failed");
            return;
        }
    }
}
BENCHMARK(BM_FindPrintfTree)->Unit(benchmark::kMillisecond)->UseRealTime();

// Categories as a user keeps them: pictures, music, documents, programs and a few more.
void FillCategories(dmq::TdmqMemTable& table)
{
    app::DefineCategoryFields(table);
    table.Open();
    const char* const kCategories[][2] = {
        {"Képek", ".BMP;.PCX;.GIF;.JPG;.JP2;.JPEG;.TIF;.TIFF;.TGA"},
        {"Zenék", ".MP3;.WAV;.OGG;.FLAC;.WMA;.MID"},
        {"Videók", ".AVI;.MPG;.MPEG;.MKV;.MP4;.MOV;.WMV"},
        {"Dokumentumok", ".DOC;.DOCX;.TXT;.RTF;.PDF;.ODT"},
        {"Táblázatok", ".XLS;.XLSX;.CSV;.ODS"},
        {"Tömörített", ".ZIP;.RAR;.ARJ;.7Z;.GZ;.TGZ"},
        {"Programok", ".EXE;.COM;.BAT;.MSI"},
        {"Weblapok", ".HTM;.HTML;.CSS;.JS"},
    };
    const app::TCategoryFields fields(table);
    for (const auto& category : kCategories) {
        table.Append();
        fields.TipusNev.SetAsString(category[0]);
        fields.Ext.SetAsString(category[1]);
        table.Post();
    }
}

// Reads the generated tree into a catalogue table as the new-disc command does: the walk, the
// category of each file, the disc record and one posted record per folder and file, with the
// dialog's throttled pump. Each iteration starts from an empty catalogue. The counter find_ms is
// BM_FindPrintfTree's find, run once before each reading.
void BM_ReadDiscIntoCatalogue(benchmark::State& state)
{
    std::string error;
    const std::string root = treeOf(1, error);
    if (root.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    dmq::TdmqMemTable categories;
    FillCategories(categories);
    app::TDiscReaderOptions options;
    // The main window's lookup, with the category table read once per reading as there.
    const app::TCategoryExtensions extensions(categories);
    options.CategoryByExtension = [&extensions](std::string_view fullPath) {
        return static_cast<std::int16_t>(
            app::TMainForm::CategoryByExtension(std::string(fullPath), extensions));
    };
    ThrottledPump pump;
    app::TDiscReadResult result;
    std::int64_t records = 0;
    const std::vector<std::string> find = findArgs(root);
    std::chrono::duration<double, std::milli> findTime{0};
    for (auto _ : state) {
        state.PauseTiming();
        // find runs between the readings too, so that a load that comes and goes meets both.
        const auto findStart = std::chrono::steady_clock::now();
        if (!run(find, "/dev/null")) {
            state.SkipWithError("find failed");
            return;
        }
        findTime += std::chrono::steady_clock::now() - findStart;
        auto catalogue = std::make_unique<dmq::TdmqMemTable>();
        catalogue->SetName("MemTable");
        app::DefineCatalogueFields(*catalogue);
        catalogue->SetAutoIncMinValue(2);
        catalogue->Open();
        state.ResumeTiming();

        app::TCatalogueDiscSink sink(*catalogue);
        sink.AddDiscRecord({"BENCH", 1, 700'000'000, 0x12345678, "info"});
        result = app::TDiscReader(sink, pump, options).read('D', root);
        if (result.Status != app::DiscReadStatus::Completed) {
            state.SkipWithError(
                ("reading failed: " + result.FailedPath + ": " + result.Error).c_str());
            return;
        }
        state.PauseTiming();
        records = catalogue->RecordCount();
        catalogue.reset();
        state.ResumeTiming();
    }
    state.counters["records"] = static_cast<double>(records);
    state.counters["find_ms"] = findTime.count() / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * (result.FolderCount + result.FileCount));
}
BENCHMARK(BM_ReadDiscIntoCatalogue)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

} // namespace
