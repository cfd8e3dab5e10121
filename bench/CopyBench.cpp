/*
 * Times two bulk operations between in-memory catalogue tables: loading a whole table into an
 * empty one, and updating a full table by key from a smaller table of changes. Source data is
 * built before the timed loops.
 */
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/CatalogueMemTable.h"
#include "catalogue/DMUnit_Schema.h"
#include "engine/dmqMemTable.h"

namespace {

// The minimum of 2 matches the generator, whose first FileID is 2.
std::unique_ptr<dmq::TdmqMemTable> emptyCatalogueTable()
{
    auto table = std::make_unique<dmq::TdmqMemTable>();
    app::DefineCatalogueFields(*table);
    table->SetAutoIncMinValue(2);
    table->Open();
    return table;
}

// LoadFromDataSet of the generator's catalogue (about 1,000,000 records) into an empty table
// (its release is not timed).
void BM_CopyTable(benchmark::State& state)
{
    const auto source = bench::makeCatalogueTable();
    int records = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto table = emptyCatalogueTable();
        state.ResumeTiming();
        table->LoadFromDataSet(source.get(), 0);
        state.PauseTiming();
        // Read before the release below, since the counter is reported after the table is gone.
        records = table->RecordCount();
        table.reset();
        state.ResumeTiming();
    }
    state.counters["records"] = records;
}
BENCHMARK(BM_CopyTable)->Unit(benchmark::kMillisecond)->Iterations(3);

// UpdateDataSetByKeys by FileID of 100,000 changed records (every tenth one, with a new name and
// size) into the catalogue table.
void BM_UpdateByKeys(benchmark::State& state)
{
    const auto dest = bench::makeCatalogueTable();
    auto changes = emptyCatalogueTable();
    // The generated FileIDs run from 2 to 1,000,101 and include 100,010 multiples of 10, slightly
    // more than this limit.
    changes->SetLoadLimit(100000);
    dest->SetOnFilterRecordEvent([](db::TDataSet& dataSet, bool& accept) {
        accept = dataSet.FieldByName("FileID").AsInteger() % 10 == 0;
    });
    dest->SetFilteredValue(true);
    changes->LoadFromDataSet(dest.get(), 0);
    // The filter served only to choose the changes; the timed update must work against the full
    // catalogue.
    dest->SetFilteredValue(false);
    dest->SetOnFilterRecordEvent(nullptr);
    db::TField& nev = changes->FieldByName("Nev");
    db::TField& meret = changes->FieldByName("Meret");
    for (changes->First(); !changes->Eof(); changes->Next()) {
        changes->Edit();
        nev.SetAsString(nev.AsString() + " (2)");
        meret.SetAsLargeInt(meret.AsLargeInt() + 1);
        changes->Post();
    }
    // The destination is not rebuilt between iterations, so later passes meet records that the
    // first has already updated.
    for (auto _ : state) {
        changes->UpdateDataSetByKeys(dest.get(), "FileID", dmq::ufEditFound);
    }
    state.counters["changed"] = changes->RecordCount();
    state.counters["records"] = dest->RecordCount();
}
BENCHMARK(BM_UpdateByKeys)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
