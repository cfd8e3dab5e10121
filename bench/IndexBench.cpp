/*
 * Measures how long the engine takes to delete a long run of neighbouring records. The generated
 * entries are collected once; each iteration then fills a new table from them, picks the records
 * to remove out of the row order and times their deletion alone. Filling and deleting work on the
 * record store directly and announce each change with a broadcast, without moving a cursor.
 */
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/CatalogueGenerator.h"
#include "catalogue/DMUnit_Schema.h"
#include "engine/dmqMemTable.h"
#include "engine/dmqMemTable_Internal.h"

namespace {

// The catalogue table, open, filled by driving the store and its insert broadcasts.
class CatalogueTable
{
public:
    CatalogueTable()
    {
        app::DefineCatalogueFields(m_table);
        m_table.SetAttachMaxCount(2);
        m_table.SetAutoIncMinValue(2);
        m_table.Open();
        // The fields are looked up once, so that filling a million records costs no search by name
        // for each value.
        m_fileId = &m_table.FieldByName("FileID");
        m_nev = &m_table.FieldByName("Nev");
        m_tipusKod = &m_table.FieldByName("TipusKod");
        m_meret = &m_table.FieldByName("Meret");
        m_cdid = &m_table.FieldByName("CDID");
        m_sdirId = &m_table.FieldByName("SDirID");
    }

    void Append(const bench::CatalogueEntry& entry)
    {
        dmq::TdmqCommon& store = m_table.Store();
        dmq::TdmqRecord* record = store.AllocateRecord();
        // The values go in before the record joins the store and is broadcast, so whoever handles
        // the insert finds it complete.
        m_table.StoreVariantInField(record, *m_fileId, db::Variant(entry.FileID));
        m_table.StoreVariantInField(record, *m_nev, db::Variant(entry.Nev));
        m_table.StoreVariantInField(record, *m_tipusKod, db::Variant(entry.TipusKod));
        m_table.StoreVariantInField(record, *m_meret, db::Variant(entry.Meret));
        m_table.StoreVariantInField(record, *m_cdid, db::Variant(entry.CDID));
        m_table.StoreVariantInField(record, *m_sdirId, db::Variant(entry.SDirID));
        store.AppendRecord(record);
        store.BroadcastChange(&m_table, dmq::kChangeInsert, -1, record, nullptr);
    }

    void Delete(dmq::TdmqRecord* record)
    {
        // The broadcast must come first, while the record's memory is still valid for its
        // handlers; the next call frees it, and the caller's pointer is dead from then on.
        m_table.Store().BroadcastChange(&m_table, dmq::kChangeDelete, -1, nullptr, record);
        m_table.Store().DeleteAndFreeRecord(record);
    }

    const dmq::TdmqIndex& RowOrder() const { return m_table.Indexes().RowOrder(); }

private:
    dmq::TdmqMemTable m_table;
    db::TField* m_fileId = nullptr;
    db::TField* m_nev = nullptr;
    db::TField* m_tipusKod = nullptr;
    db::TField* m_meret = nullptr;
    db::TField* m_cdid = nullptr;
    db::TField* m_sdirId = nullptr;
};

constexpr int kRecords = 1000000;
constexpr int kDeleted = 50000;

// Deletes 50,000 consecutive records from the middle of the row order of a 1,000,000-record
// catalogue. Argument 1: a delete-and-append cycle has first reused 100,000 slots, so slot
// order no longer follows row order.
void BM_DeleteDiscRange(benchmark::State& state)
{
    const bool reused = state.range(0) != 0;
    bench::CatalogueShape shape;
    shape.Discs = 101;
    std::vector<bench::CatalogueEntry> entries;
    bench::CatalogueGenerator(shape).Generate([&](const bench::CatalogueEntry& entry) {
        // The shape yields somewhat more than kRecords entries; the surplus is dropped here.
        if (static_cast<int>(entries.size()) < kRecords) {
            entries.push_back(entry);
        }
    });
    for (auto _ : state) {
        state.PauseTiming();
        auto table = std::make_unique<CatalogueTable>();
        const int initial = reused ? kRecords - 100000 : kRecords;
        for (int i = 0; i < initial; ++i) {
            table->Append(entries[static_cast<std::size_t>(i)]);
        }
        if (reused) {
            std::vector<dmq::TdmqRecord*> scattered;
            // Every ninth of 900,000 rows (0, 9, ... 899,991) makes exactly 100,000 records. They
            // are collected before the first deletion, because deleting shifts the positions that
            // Entry takes.
            for (int i = 0; i < table->RowOrder().Count(); i += 9) {
                scattered.push_back(table->RowOrder().Entry(i));
            }
            scattered.resize(100000);
            for (dmq::TdmqRecord* record : scattered) {
                table->Delete(record);
            }
            // 800,000 records are left here; this loop brings them to 900,000 and the next to
            // 1,000,000. The next one appends the first 100,000 entries again, so those not
            // deleted above occur twice.
            for (int i = initial; i < kRecords; ++i) {
                table->Append(entries[static_cast<std::size_t>(i)]);
            }
            for (int i = 0; i < 100000; ++i) {
                table->Append(entries[static_cast<std::size_t>(i)]);
            }
        }
        // 500,000 - 25,000 = 475,000, so rows 475,000 to 524,999 go.
        const int first = table->RowOrder().Count() / 2 - kDeleted / 2;
        std::vector<dmq::TdmqRecord*> range;
        for (int i = 0; i < kDeleted; ++i) {
            range.push_back(table->RowOrder().Entry(first + i));
        }
        state.ResumeTiming();
        for (dmq::TdmqRecord* record : range) {
            table->Delete(record);
        }
        state.PauseTiming();
        if (table->RowOrder().Count() != kRecords - kDeleted) {
            state.SkipWithError("wrong record count");
        }
        // Released while the clock is stopped, so freeing the remaining 950,000 records is not
        // counted.
        table.reset();
        state.ResumeTiming();
    }
    state.counters["records"] = kRecords;
    state.counters["deleted"] = kDeleted;
}
BENCHMARK(BM_DeleteDiscRange)
    ->ArgName("reused_slots")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

} // namespace
