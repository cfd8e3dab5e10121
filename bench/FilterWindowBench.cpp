#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include "app/core/BrowseUnit.h"
#include "app/core/DMUnit_Query.h"
#include "app/core/SzuresUnit_Filter.h"
#include "bench/CatalogueGenerator.h"
#include "bench/CatalogueMemTable.h"
#include "catalogue/DMUnit_Schema.h"
#include "engine/dmqMemTable.h"
#include "platform/Collation.h"

namespace {

// Kilobytes of a "Vm..." line of /proc/self/status.
std::int64_t StatusKilobytes(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key + ":", 0) == 0) {
            return std::stoll(line.substr(key.size() + 1));
        }
    }
    return -1;
}

// Starts a new peak: VmHWM drops to the resident size.
void ResetPeakResident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// 100 discs of 100 folders holding 99 files each: 1,000,100 catalogue records, ten categories,
// the disc list as the main window shows it, and the query table the filter window attaches.
class FilterWindowCatalogue
{
public:
    FilterWindowCatalogue()
    {
        platform::setUserDefaultLocale("hu_HU");
        bench::openCatalogueWithCategories(m_table, m_categories);
        db::TField& nev = m_table.FieldByName("Nev");
        db::TField& sorszam = m_table.FieldByName("Sorszam");
        db::TField& tipusKod = m_table.FieldByName("TipusKod");
        db::TField& kategoriaKod = m_table.FieldByName("KategoriaKod");
        db::TField& datum = m_table.FieldByName("Datum");
        db::TField& meret = m_table.FieldByName("Meret");
        db::TField& cdid = m_table.FieldByName("CDID");
        db::TField& sdirId = m_table.FieldByName("SDirID");
        bench::CatalogueGenerator(bench::CatalogueShape{100, 100, 99, 20261216})
            .Generate([&](const bench::CatalogueEntry& entry) {
                m_table.Append();
                nev.SetAsString(entry.Nev);
                if (entry.HasSorszam) {
                    sorszam.SetAsInteger(entry.Sorszam);
                }
                tipusKod.SetAsInteger(entry.TipusKod);
                kategoriaKod.SetAsInteger(entry.KategoriaKod);
                if (entry.Datum != 0) {
                    datum.SetAsDateTime(entry.Datum);
                }
                meret.SetAsLargeInt(entry.Meret);
                cdid.SetAsInteger(entry.CDID);
                sdirId.SetAsInteger(entry.SDirID);
                m_table.Post();
            });
        app::TBrowser browser(m_table, m_categories);
        browser.FillDiscs();
        m_discs = browser.Discs();
        m_query.SetName("QueryMemT");
        m_query.SetAttachMaxCount(1);
        m_query.SetAutoReposition(true);
    }

    // The window's opening: the query attached and opened.
    std::unique_ptr<app::TQueryAttachment> Open()
    {
        return std::make_unique<app::TQueryAttachment>(m_query, m_table);
    }
    // One run of "Szűrés!" as the window makes it: the filter switched on and counted, the
    // result list filled with the folder paths collected on the way, the pump's clock read after
    // every record.
    // The list stays in result. Requires: Open's attachment lives.
    void Run(const char* typed, app::TFilterResult& result)
    {
        app::TFolderPaths folders;
        folders.Collect = true;
        folders.Complete = [this] { return app::FolderPaths(m_query); };
        m_query.SetFilter(app::FilterExpression(false, std::nullopt));
        m_query.SetFilteredValue(true);
        benchmark::DoNotOptimize(m_query.RecordCount());
        result.Clear();
        result.Fill(m_query, app::FilterSearchText(typed), folders, m_discs,
                    app::CategoryNames(m_categories),
                    {[] { benchmark::DoNotOptimize(std::chrono::steady_clock::now()); },
                     [] { return false; }});
    }

    std::int64_t RecordCount() { return m_table.RecordCount(); }

    static FilterWindowCatalogue& Shared()
    {
        static FilterWindowCatalogue catalogue;
        return catalogue;
    }

private:
    dmq::TdmqMemTable m_table;
    dmq::TdmqMemTable m_categories;
    dmq::TdmqMemTable m_query;
    std::vector<app::TDiscItem> m_discs;
};

// "Szűrés!" over 1,000,100 records: argument 0 the name part "balaton", 1 an empty name part
// (every file and folder). Counters: the rows listed, the growth of the peak resident size over
// the resident size before the run, in MB, and the window's opening before it (attaching the
// query), in ms, which the time leaves out.
void BM_FilterWindow(benchmark::State& state)
{
    FilterWindowCatalogue& catalogue = FilterWindowCatalogue::Shared();
    const char* typed = state.range(0) == 0 ? "balaton" : "";
    state.SetLabel(state.range(0) == 0 ? "name part \"balaton\"" : "empty name part");
    std::size_t rows = 0;
    double growth = 0;
    double opening = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto start = std::chrono::steady_clock::now();
        auto attachment = catalogue.Open();
        opening =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        auto result = std::make_unique<app::TFilterResult>();
        // Memory freed by an earlier run goes back first, so that the run's growth shows.
        ::malloc_trim(0);
        ResetPeakResident();
        const std::int64_t before = StatusKilobytes("VmRSS");
        state.ResumeTiming();
        catalogue.Run(typed, *result);
        state.PauseTiming();
        growth = static_cast<double>(StatusKilobytes("VmHWM") - before) / 1024.0;
        rows = result->RowCount();
        result.reset();
        attachment.reset();
        state.ResumeTiming();
    }
    state.counters["open_ms"] = opening;
    state.counters["records"] = static_cast<double>(catalogue.RecordCount());
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["peak_growth_MB"] = growth;
}
BENCHMARK(BM_FilterWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// ListView2ColumnClick on the full list (every file and folder of 1,000,100 records), by the
// column of the argument, each time from table order.
void BM_FilterWindowSort(benchmark::State& state)
{
    static const app::TFilterResult full = [] {
        app::TFilterResult result;
        const auto attachment = FilterWindowCatalogue::Shared().Open();
        FilterWindowCatalogue::Shared().Run("", result);
        return result;
    }();
    const int column = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto result = std::make_unique<app::TFilterResult>(full);
        state.ResumeTiming();
        result->Sort(column);
        benchmark::DoNotOptimize(result->Rows().data());
        state.PauseTiming();
        result.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(full.RowCount());
}
BENCHMARK(BM_FilterWindowSort)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
