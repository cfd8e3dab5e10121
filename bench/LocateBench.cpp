/*
 * Measures searches by key and a text sort on one large table. The first benchmark to ask for the
 * shared catalogue pays for building it, before its timed loop starts; the others reuse it. The
 * constructor also runs one search on each key used later and keeps the duration of the first,
 * which is reported beside the repeated searches. The sort works on the same table, so what it
 * does to the table's order outlasts it.
 */
#include <chrono>
#include <memory>

#include <benchmark/benchmark.h>

#include "bench/CatalogueGenerator.h"
#include "catalogue/DMUnit_Schema.h"
#include "engine/dmqMemTable.h"
#include "engine/dmqMemTable_Internal.h"
#include "platform/Collation.h"

namespace {

// 2,000,200 catalogue records in an open table with only its row-order index, filled by driving
// the store and its insert broadcasts; built once and shared by the benchmarks below.
class LocateCatalogue
{
public:
    LocateCatalogue()
    {
        // Set before anything is stored or sorted; BM_SortByText relies on this locale for its
        // Hungarian order.
        platform::setUserDefaultLocale("hu_HU");
        app::DefineCatalogueFields(m_table);
        m_table.SetAttachMaxCount(2);
        m_table.SetAutoIncMinValue(2);
        m_table.Open();
        db::TField& fileId = m_table.FieldByName("FileID");
        db::TField& nev = m_table.FieldByName("Nev");
        db::TField& tipusKod = m_table.FieldByName("TipusKod");
        db::TField& meret = m_table.FieldByName("Meret");
        db::TField& cdid = m_table.FieldByName("CDID");
        db::TField& sdirId = m_table.FieldByName("SDirID");
        bench::CatalogueShape shape;
        shape.Discs = 200;
        dmq::TdmqCommon& store = m_table.Store();
        bench::CatalogueGenerator(shape).Generate([&](const bench::CatalogueEntry& entry) {
            dmq::TdmqRecord* record = store.AllocateRecord();
            m_table.StoreVariantInField(record, fileId, db::Variant(entry.FileID));
            m_table.StoreVariantInField(record, nev, db::Variant(entry.Nev));
            m_table.StoreVariantInField(record, tipusKod, db::Variant(entry.TipusKod));
            m_table.StoreVariantInField(record, meret, db::Variant(entry.Meret));
            m_table.StoreVariantInField(record, cdid, db::Variant(entry.CDID));
            m_table.StoreVariantInField(record, sdirId, db::Variant(entry.SDirID));
            store.AppendRecord(record);
            store.BroadcastChange(&m_table, dmq::kChangeInsert, -1, record, nullptr);
            // Overwritten for each entry, so after the run these hold the keys of the last one
            // generated.
            m_lastFileId = entry.FileID;
            m_lastCdid = entry.CDID;
        });
        m_table.First();
        // The first search on a key builds the accelerator's map for it; the benchmarks measure
        // the searches after it.
        const auto start = std::chrono::steady_clock::now();
        // Same field list and key types as in BM_LocateFileID, so that the map built here is the
        // one its searches use.
        m_table.Locate("FileID;TipusKod", db::Variant::Array({m_lastFileId, std::int32_t{0}}), 0);
        m_firstLocateSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Prepares the CDID key for BM_LocateCDID; this first search is not timed.
        m_table.Locate("CDID", db::Variant(m_lastCdid), 0);
    }

    dmq::TdmqMemTable& Table() { return m_table; }
    std::int32_t LastFileId() const { return m_lastFileId; }
    std::int32_t LastCdid() const { return m_lastCdid; }
    double FirstLocateSeconds() const { return m_firstLocateSeconds; }

    // The library may call a benchmark function several times while it settles the iteration count
    // and for each repetition; the static local keeps the two million records from being built
    // again each time.
    static LocateCatalogue& Shared()
    {
        static LocateCatalogue catalogue;
        return catalogue;
    }

private:
    dmq::TdmqMemTable m_table;
    std::int32_t m_lastFileId = 0;
    std::int32_t m_lastCdid = 0;
    double m_firstLocateSeconds = 0;
};

// Argument 0: the last record's FileID (with its TipusKod, as the application locates a file);
// 1: a FileID no record has.
void BM_LocateFileID(benchmark::State& state)
{
    LocateCatalogue& catalogue = LocateCatalogue::Shared();
    dmq::TdmqMemTable& table = catalogue.Table();
    const bool miss = state.range(0) != 0;
    // A miss asks for one more than the last FileID, with the same TipusKod as a hit, so both
    // cases run the same kind of search.
    const db::Variant key =
        db::Variant::Array({catalogue.LastFileId() + (miss ? 1 : 0), std::int32_t{0}});
    for (auto _ : state) {
        const bool found = table.Locate("FileID;TipusKod", key, 0);
        // A hit run expects true and a miss run false, so found equal to miss is the wrong answer
        // in both cases.
        if (found == miss) {
            state.SkipWithError("wrong result");
            break;
        }
    }
    state.counters["records"] = table.RecordCount();
    // Measured once in the constructor, so each run reports the same figure.
    state.counters["first_locate_s"] = catalogue.FirstLocateSeconds();
}
BENCHMARK(BM_LocateFileID)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The first record of the last disc.
void BM_LocateCDID(benchmark::State& state)
{
    LocateCatalogue& catalogue = LocateCatalogue::Shared();
    dmq::TdmqMemTable& table = catalogue.Table();
    const db::Variant key(catalogue.LastCdid());
    for (auto _ : state) {
        if (!table.Locate("CDID", key, 0)) {
            state.SkipWithError("not found");
            break;
        }
    }
    // Read after the loop: the row where the last search left the cursor.
    state.counters["position"] = table.RecNo();
}
BENCHMARK(BM_LocateCDID)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// SortByFields on Nev under the Hungarian collation; each run replaces the previous sort.
void BM_SortByText(benchmark::State& state)
{
    dmq::TdmqMemTable& table = LocateCatalogue::Shared().Table();
    for (auto _ : state) {
        // Only this call is timed; the second one runs with the clock stopped.
        table.SortByFields("Nev", 0);
        state.PauseTiming();
        table.SortByFields("", 0);
        state.ResumeTiming();
    }
    state.counters["records"] = table.RecordCount();
}
// Registered last, so in the default order the searches above run before the shared table is
// sorted. One iteration in each of three repetitions gives three separate sort times.
BENCHMARK(BM_SortByText)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace
