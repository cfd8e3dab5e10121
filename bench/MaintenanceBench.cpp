#include <cstdint>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "app/core/BrowseUnit.h"
#include "app/core/FileInfoUnit_Data.h"
#include "app/core/UjCDUnit_Catalogue.h"
#include "bench/CatalogueGenerator.h"
#include "bench/CatalogueMemTable.h"
#include "catalogue/DMUnit_Schema.h"
#include "engine/dmqMemTable.h"
#include "engine/dmqMemTable_Internal.h"

namespace {

// 2,000,020 catalogue records: 20 discs of 100,001 records each (100 folders of 999 files), in
// table order. Filled by driving the store and its insert broadcasts.
class MaintenanceCatalogue
{
public:
    MaintenanceCatalogue()
    {
        app::DefineCatalogueFields(m_table);
        m_table.SetAutoIncMinValue(2);
        m_table.Open();
        app::DefineCategoryFields(m_categories);
        m_categories.Open();
        bench::CatalogueShape shape;
        shape.Discs = 20;
        shape.FoldersPerDisc = 100;
        shape.FilesPerFolder = 999;
        bench::CatalogueGenerator(shape).Generate(
            [this](const bench::CatalogueEntry& entry) { Store(entry); });
        m_table.First();
        m_firstDiscId = m_table.FieldByName("FileID").AsInteger();
        // Showing a disc in the list looks it up by FileID, which builds that key's accelerator
        // before any command on the disc runs.
        m_table.Locate("FileID", db::Variant(m_firstDiscId), 0);
    }

    dmq::TdmqMemTable& Table() { return m_table; }
    app::TBrowser& Browser() { return m_browser; }
    std::int32_t FirstDiscId() const { return m_firstDiscId; }

private:
    void Store(const bench::CatalogueEntry& entry) { bench::storeCatalogueEntry(m_table, entry); }

    dmq::TdmqMemTable m_table;
    dmq::TdmqMemTable m_categories;
    app::TBrowser m_browser{m_table, m_categories};
    std::int32_t m_firstDiscId = 0;
};

// "Lemez törlése" on the first disc: its 100,001 records deleted through the cursor after one
// walk of the whole table, then the disc list refilled. Each iteration deletes from a fresh
// catalogue.
void BM_DeleteDisc(benchmark::State& state)
{
    std::int64_t remaining = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto catalogue = std::make_unique<MaintenanceCatalogue>();
        state.ResumeTiming();
        app::DeleteDiscRecords(catalogue->Table(), catalogue->FirstDiscId());
        catalogue->Browser().FillDiscs();
        state.PauseTiming();
        remaining = catalogue->Table().RecordCount();
        if (catalogue->Browser().Discs().size() != 19 || remaining != 1'900'019) {
            state.SkipWithError("wrong records left");
        }
        catalogue.reset();
        state.ResumeTiming();
    }
    state.counters["records_left"] = static_cast<double>(remaining);
}
BENCHMARK(BM_DeleteDisc)->Unit(benchmark::kMillisecond)->Iterations(1);

// The file count of the catalogue file information: the filter "TipusKod=0" switched on, the
// record count under it, the filter switched off.
void BM_FileInfo(benchmark::State& state)
{
    static MaintenanceCatalogue catalogue;
    std::int64_t files = 0;
    for (auto _ : state) {
        files = app::CountFileRecords(catalogue.Table());
        benchmark::DoNotOptimize(files);
    }
    if (files != 1'998'000) {
        state.SkipWithError("wrong file count");
    }
    state.counters["files"] = static_cast<double>(files);
}
BENCHMARK(BM_FileInfo)->Unit(benchmark::kMillisecond);

} // namespace
