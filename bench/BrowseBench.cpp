#include <chrono>
#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "app/core/BrowseUnit.h"
#include "bench/CatalogueGenerator.h"
#include "bench/CatalogueMemTable.h"
#include "catalogue/DMUnit_Schema.h"
#include "engine/dmqMemTable.h"
#include "engine/dmqMemTable_Internal.h"
#include "platform/Collation.h"
#include "platform/DateTime.h"

namespace {

constexpr int kBigFolderFiles = 10'000;
constexpr const char* kBigFolderName = "Nagy mappa";

// 2,010,402 catalogue records: first one disc whose root holds a folder of 10,000 files, then
// 400 generated discs of 5,000 entries each (50 folders of 99 files). Filled by driving the store
// and its insert broadcasts; built once and shared by the benchmarks below. Ten categories.
class BrowseCatalogue
{
public:
    BrowseCatalogue()
    {
        platform::setUserDefaultLocale("hu_HU");
        app::DefineCatalogueFields(m_table);
        m_table.SetAutoIncMinValue(2);
        m_table.Open();
        app::DefineCategoryFields(m_categories);
        m_categories.Open();
        const app::TCategoryFields categoryFields(m_categories);
        for (int i = 0; i < 10; ++i) {
            m_categories.Append();
            categoryFields.TipusNev.SetAsString("Kategória " + std::to_string(i));
            m_categories.Post();
        }

        std::int32_t nextId = 2;
        bench::CatalogueEntry entry;
        entry.FileID = nextId++;
        entry.Nev = "Nagy lemez";
        entry.HasSorszam = true;
        entry.Sorszam = 1;
        entry.TipusKod = 2;
        entry.CDID = 0x12345678;
        entry.SDirID = -1;
        Store(entry);
        const std::int32_t bigDisc = entry.FileID;
        entry = {};
        entry.FileID = nextId++;
        entry.Nev = kBigFolderName;
        entry.TipusKod = 1;
        entry.Meret = -1;
        entry.CDID = bigDisc;
        entry.SDirID = 1;
        entry.Datum = platform::EncodeDate(2010, 5, 1);
        Store(entry);
        m_bigFolderCode = entry.FileID;
        const platform::TDateTime firstDay = platform::EncodeDate(2000, 1, 1);
        for (int i = 0; i < kBigFolderFiles; ++i) {
            bench::CatalogueEntry file;
            file.FileID = nextId++;
            // Names, sizes and dates in orders unlike one another and unlike the table order.
            file.Nev = "fájl " + std::to_string((i * 7919) % kBigFolderFiles) + ".jpg";
            file.TipusKod = 0;
            file.KategoriaKod = static_cast<std::int16_t>(i % 11 - 1);
            file.Meret = static_cast<std::int64_t>((i * 104729) % 50'000) * 1'000 + i;
            file.Datum = firstDay + (i * 613) % 7000 + ((i * 37) % 86400) / 86400.0;
            file.CDID = bigDisc;
            file.SDirID = m_bigFolderCode;
            Store(file);
        }

        const std::int32_t offset = nextId - 2;
        bench::CatalogueShape shape;
        shape.Discs = 400;
        shape.FoldersPerDisc = 50;
        shape.FilesPerFolder = 99;
        bench::CatalogueGenerator(shape).Generate([&](const bench::CatalogueEntry& generated) {
            bench::CatalogueEntry moved = generated;
            moved.FileID += offset;
            if (moved.TipusKod != 2) {
                moved.CDID += offset;
                if (moved.SDirID != 1) {
                    moved.SDirID += offset;
                }
            }
            Store(moved);
        });
        m_table.First();

        m_browser.FillDiscs();
        // The first search on a key builds the accelerator's map for it; the benchmarks measure
        // the searches after it.
        const auto start = std::chrono::steady_clock::now();
        m_browser.ShowDisc(static_cast<int>(m_browser.Discs().size()) - 1);
        m_firstShowSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    app::TBrowser& Browser() { return m_browser; }
    std::int32_t BigFolderCode() const { return m_bigFolderCode; }
    int RecordCount() { return m_table.RecordCount(); }
    double FirstShowSeconds() const { return m_firstShowSeconds; }

    static BrowseCatalogue& Shared()
    {
        static BrowseCatalogue catalogue;
        return catalogue;
    }

private:
    void Store(const bench::CatalogueEntry& entry) { bench::storeCatalogueEntry(m_table, entry); }

    dmq::TdmqMemTable m_table;
    dmq::TdmqMemTable m_categories;
    app::TBrowser m_browser{m_table, m_categories};
    std::int32_t m_bigFolderCode = 0;
    double m_firstShowSeconds = 0;
};

// Showing the last disc of the list: its record found by FileID near the end of the table, its
// 5,000 records walked, its root listed and sorted by name.
void BM_ShowLastDisc(benchmark::State& state)
{
    BrowseCatalogue& catalogue = BrowseCatalogue::Shared();
    app::TBrowser& browser = catalogue.Browser();
    const int last = static_cast<int>(browser.Discs().size()) - 1;
    browser.SortColumn = app::ccName;
    for (auto _ : state) {
        browser.ShowDisc(last);
        benchmark::DoNotOptimize(browser.Contents().data());
    }
    if (browser.Contents().empty()) {
        state.SkipWithError("empty root");
    }
    state.counters["records"] = catalogue.RecordCount();
    state.counters["items"] = static_cast<double>(browser.Contents().size());
    state.counters["first_show_s"] = catalogue.FirstShowSeconds();
}
BENCHMARK(BM_ShowLastDisc)->Unit(benchmark::kMillisecond)->Repetitions(3);

// Opening the folder of 10,000 files with the contents sorted by the column of the argument
// (0 name, 1 size, 2 category, 3 date).
void BM_OpenBigFolder(benchmark::State& state)
{
    BrowseCatalogue& catalogue = BrowseCatalogue::Shared();
    app::TBrowser& browser = catalogue.Browser();
    browser.ShowDisc(0);
    browser.SortColumn = static_cast<int>(state.range(0));
    const std::string path = std::string(kBigFolderName) + "\\";
    for (auto _ : state) {
        browser.ListFolderAt(path, catalogue.BigFolderCode());
        benchmark::DoNotOptimize(browser.Contents().data());
    }
    if (browser.Contents().size() != kBigFolderFiles + 1) {
        state.SkipWithError("wrong item count");
    }
    browser.SortColumn = app::ccName;
}
BENCHMARK(BM_OpenBigFolder)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Repetitions(3);

// A selection change in the big folder: the record found by FileID, its details read and the
// catalogue's current record found again.
void BM_SelectionChange(benchmark::State& state)
{
    BrowseCatalogue& catalogue = BrowseCatalogue::Shared();
    app::TBrowser& browser = catalogue.Browser();
    browser.ShowDisc(0);
    browser.ListFolderAt(std::string(kBigFolderName) + "\\", catalogue.BigFolderCode());
    int row = 1;
    for (auto _ : state) {
        const app::TRecordDetails details = browser.SelectContentsItem(row);
        if (!details.Found) {
            state.SkipWithError("not found");
            break;
        }
        row = row % kBigFolderFiles + 1;
    }
}
BENCHMARK(BM_SelectionChange)->Unit(benchmark::kMicrosecond)->Repetitions(3);

} // namespace
