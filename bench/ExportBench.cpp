#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/core/DMUnit_Export.h"
#include "app/core/kdb2text.h"
#include "app/core/kds2html.h"
#include "bench/CatalogueGenerator.h"
#include "bench/CatalogueMemTable.h"
#include "catalogue/DMUnit_Schema.h"
#include "engine/dmqMemTable.h"
#include "engine/dmqMemTable_Internal.h"
#include "platform/Collation.h"

namespace {

// The export table, its two writers and a folder for the files they write.
class Exporter
{
public:
    Exporter()
    {
        // As the data module's export table: no other table attaches to it.
        Table.SetStandalone(true);
        m_html.DataSet = &Table;
        m_text.Dataset = &Table;
        char folder[] = "/tmp/vortil-export-bench-XXXXXX";
        m_folder = ::mkdtemp(folder) != nullptr ? folder : "/tmp";
    }
    ~Exporter() { std::filesystem::remove_all(m_folder); }
    Exporter(const Exporter&) = delete;
    Exporter& operator=(const Exporter&) = delete;

    void Write(int kind, const std::string& title)
    {
        app::WriteExport(m_html, m_text, kind, FileName(kind), title);
    }
    std::uintmax_t FileSize(int kind) const { return std::filesystem::file_size(FileName(kind)); }

    dmq::TdmqMemTable Table;

private:
    std::string FileName(int kind) const
    {
        return m_folder + (kind == app::ekHtml ? "/export.html" : "/export.csv");
    }

    app::TKDataSetToHTML m_html;
    app::TKDatasetToText m_text;
    std::string m_folder;
};

// 20 discs of 50,000 files each (500 folders of 100 files): 1,010,020 catalogue records, with
// ten categories; built once, filled through the store and its insert broadcasts.
class ExportCatalogue
{
public:
    ExportCatalogue()
    {
        platform::setUserDefaultLocale("hu_HU");
        bench::openCatalogueWithCategories(m_table, m_categories);
        bench::CatalogueShape shape;
        shape.Discs = 20;
        shape.FoldersPerDisc = 500;
        shape.FilesPerFolder = 100;
        bench::CatalogueGenerator(shape).Generate([&](const bench::CatalogueEntry& entry) {
            Store(entry);
            if (entry.TipusKod == app::rkDisc) {
                m_lastDisc = entry.FileID;
            }
        });
        m_table.First();
        m_query.SetName("QueryMemT");
        m_query.SetAttachMaxCount(1);
        m_query.SetAutoReposition(true);
    }

    // The whole-disc export of the last disc, as the command runs it.
    int ExportLastDisc(int kind)
    {
        m_query.EmptyTable();
        m_query.SetAttachedTo(&m_table);
        m_query.Open();
        m_query.SetFilter("CDID=" + std::to_string(m_lastDisc) + " AND TipusKod <> 2");
        m_query.SetFilteredValue(true);
        app::FillDiscExport(m_exporter.Table, m_query, m_categories);
        m_exporter.Write(kind, "CD sorszáma: <strong>20</strong>");
        m_query.SetFilteredValue(false);
        m_query.Close();
        m_query.SetAttachedTo(nullptr);
        return m_exporter.Table.RecordCount();
    }

    std::int64_t RecordCount() { return m_table.RecordCount(); }
    std::uintmax_t FileSize(int kind) const { return m_exporter.FileSize(kind); }

    static ExportCatalogue& Shared()
    {
        static ExportCatalogue catalogue;
        return catalogue;
    }

private:
    void Store(const bench::CatalogueEntry& entry) { bench::storeCatalogueEntry(m_table, entry); }

    dmq::TdmqMemTable m_table;
    dmq::TdmqMemTable m_categories;
    dmq::TdmqMemTable m_query;
    Exporter m_exporter;
    std::int32_t m_lastDisc = 0;
};

// The whole-disc export of a disc of 50,000 files in a catalogue of 1,010,020 records, to CSV
// (argument 1) and to HTML (2): the query filtered, the export table filled and sorted, the file
// written.
void BM_ExportDisc(benchmark::State& state)
{
    ExportCatalogue& catalogue = ExportCatalogue::Shared();
    const int kind = static_cast<int>(state.range(0));
    int rows = 0;
    for (auto _ : state) {
        rows = catalogue.ExportLastDisc(kind);
    }
    if (rows != 50'000) {
        state.SkipWithError("wrong row count");
    }
    state.counters["records"] = static_cast<double>(catalogue.RecordCount());
    state.counters["rows"] = rows;
    state.counters["bytes"] = static_cast<double>(catalogue.FileSize(kind));
}
BENCHMARK(BM_ExportDisc)
    ->Arg(app::ekCsvText)
    ->Arg(app::ekHtml)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

// The current-folder export of a folder of 10,000 items, to CSV (1) and to HTML (2).
void BM_ExportFolder(benchmark::State& state)
{
    platform::setUserDefaultLocale("hu_HU");
    Exporter exporter;
    const int kind = static_cast<int>(state.range(0));
    app::TExportList list{{"Név", "Méret", "Kategória", "Módosítva", "#", "#TYPE"}, {}};
    list.Rows.push_back({"<..>", "", "", "", "-1", ""});
    for (int i = 0; i < 10'000; ++i) {
        list.Rows.push_back(
            {"fájl " + std::to_string((i * 7919) % 10'000) + ".jpg",
             std::to_string(i % 1000 + 1) + "\xC2\xA0" + std::to_string(100 + i % 900),
             "Kategória " + std::to_string(i % 10), "2010. 05. 01. 12:34:56",
             std::to_string(i + 10), "0"});
    }
    int rows = 0;
    for (auto _ : state) {
        exporter.Table.SetAutoIncMinValue(1);
        app::FillListExport(exporter.Table, list, 3);
        exporter.Write(kind, "Aktuális mappa: <strong></strong>");
        exporter.Table.SetAutoIncMinValue(0);
        rows = exporter.Table.RecordCount();
    }
    if (rows != 10'000) {
        state.SkipWithError("wrong row count");
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_ExportFolder)
    ->Arg(app::ekCsvText)
    ->Arg(app::ekHtml)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3);

} // namespace
