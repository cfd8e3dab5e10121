#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/CatalogueGenerator.h"
#include "bench/CatalogueMemTable.h"
#include "bench/CatalogueStoreTable.h"
#include "engine/dmqFilterExpr.h"
#include "platform/TextCompare.h"

namespace {

// A catalogue store filled from the generator, with filter field access on one store record at a
// time: the reads a table makes while it checks records.
class FilterStore : public bench::CatalogueStoreTable, public dmq::TdmqFilterFieldAccess
{
public:
    explicit FilterStore(const bench::CatalogueGenerator& generator)
    {
        db::TField& fileId = FieldByName("FileID");
        db::TField& nev = FieldByName("Nev");
        db::TField& tipusKod = FieldByName("TipusKod");
        db::TField& kategoriaKod = FieldByName("KategoriaKod");
        db::TField& datum = FieldByName("Datum");
        db::TField& meret = FieldByName("Meret");
        db::TField& cdid = FieldByName("CDID");
        db::TField& sdirId = FieldByName("SDirID");
        generator.Generate([&](const bench::CatalogueEntry& entry) {
            m_current = m_store.AllocateRecord();
            fileId.SetAsInteger(entry.FileID);
            nev.SetAsString(entry.Nev);
            tipusKod.SetAsInteger(entry.TipusKod);
            kategoriaKod.SetAsInteger(entry.KategoriaKod);
            datum.SetAsDateTime(entry.Datum);
            meret.SetAsLargeInt(entry.Meret);
            cdid.SetAsInteger(entry.CDID);
            sdirId.SetAsInteger(entry.SDirID);
            m_store.AppendRecord(m_current);
            if (entry.TipusKod == 2) {
                m_discIds.push_back(entry.FileID);
            }
        });
        m_current = nullptr;
    }
    const std::vector<std::int32_t>& DiscIds() const { return m_discIds; }

    // Records the filter accepts, over every slot of the store, read through access, or in
    // place when the access is the store's own and the filter binds to its layout, as a table's
    // count reads them. The records are fetched a few slots ahead of the test, as a table's
    // count fetches them.
    std::int64_t Count(const dmq::TdmqCompiledFilter& filter, dmq::TdmqFilterFieldAccess& access)
    {
        constexpr int kAhead = 8;
        const std::optional<dmq::TdmqInPlaceFilter> inPlace =
            &access != this ? std::nullopt : filter.BindInPlace([this](int handle, db::TFieldType) {
                const int entry = Fields()[handle].FieldNo() - 1;
                return (m_store.FieldStorageFlags(entry) &
                        (dmq::sfOutOfLine | dmq::sfByReference)) != 0
                           ? -1
                           : m_store.FieldOffset(entry);
            });
        std::int64_t count = 0;
        const int slots = m_store.SlotCount();
        for (int slot = 0; slot < slots; ++slot) {
            if (slot + kAhead < slots) {
                __builtin_prefetch(m_store.SlotRecord(slot + kAhead));
            }
            m_current = m_store.SlotRecord(slot);
            if (m_current != nullptr &&
                (inPlace ? inPlace->Matches(m_current->DataArea()) : filter.Matches(access))) {
                ++count;
            }
        }
        m_current = nullptr;
        return count;
    }

    bool FindFilterField(std::string_view name, FieldInfo& info) override
    {
        for (int i = 0; i < FieldCount(); ++i) {
            if (platform::sameTextAZ(Fields()[i].FieldName(), name)) {
                info.Handle = i;
                info.DataType = Fields()[i].DataType();
                info.FieldKind = Fields()[i].FieldKind();
                return true;
            }
        }
        return false;
    }
    db::Variant FilterFieldValue(int handle) override { return Fields()[handle].AsVariant(); }
    bool FilterFieldInteger(int handle, std::int32_t& value) override
    {
        const db::TField& field = Fields()[handle];
        std::uint8_t bytes[4];
        if (!m_store.GetRecordFieldData(*m_current, field, bytes, *this)) {
            return false;
        }
        if (field.DataType() == db::ftSmallint) {
            std::int16_t small;
            std::memcpy(&small, bytes, 2);
            value = small;
        } else if (field.DataType() == db::ftWord) {
            std::uint16_t word;
            std::memcpy(&word, bytes, 2);
            value = word;
        } else {
            std::memcpy(&value, bytes, 4);
        }
        return true;
    }

private:
    std::vector<std::int32_t> m_discIds;
};

// 100 discs x 200 folders x 99 files: 2,000,100 records.
FilterStore& catalogue()
{
    static FilterStore store(bench::CatalogueGenerator(bench::CatalogueShape{100, 200, 99}));
    return store;
}

// The same records in a catalogue table, added as a load adds them.
dmq::TdmqMemTable& catalogueTable()
{
    static dmq::TdmqMemTable* const table = [] {
        auto* made = new dmq::TdmqMemTable;
        app::DefineCatalogueFields(*made);
        made->Open();
        bench::CatalogueGenerator(bench::CatalogueShape{100, 200, 99})
            .Generate([&](const bench::CatalogueEntry& entry) {
                bench::storeCatalogueEntry(*made, entry);
            });
        return made;
    }();
    return *table;
}

// Counts the visible records under the application's filters; ns per record. Argument 0 picks
// the filter, argument 1 the field access: the store's records directly (0), through the field
// objects, as a dataset reads them (1), or the filtered table's RecordCount, as the program
// counts (2).
void BM_FilterCount(benchmark::State& state)
{
    FilterStore& store = catalogue();
    const std::string text =
        state.range(0) == 0
            ? std::string("TipusKod=0")
            : "CDID=" + std::to_string(store.DiscIds()[store.DiscIds().size() / 2]) +
                  " AND TipusKod <> 2";
    const double records = static_cast<double>(
        bench::CatalogueGenerator(bench::CatalogueShape{100, 200, 99}).RecordCount());
    state.counters["per_record"] = benchmark::Counter(
        records, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    if (state.range(1) == 2) {
        dmq::TdmqMemTable& table = catalogueTable();
        state.SetLabel(text + " (table)");
        table.SetFilter(text);
        table.SetFilteredValue(true);
        int visible = 0;
        for (auto _ : state) {
            visible = table.RecordCount();
            benchmark::DoNotOptimize(visible);
        }
        table.SetFilteredValue(false);
        state.counters["visible"] = visible;
        return;
    }
    dmq::TdmqDataSetFilterAccess throughFields(store);
    dmq::TdmqFilterFieldAccess& access =
        state.range(1) == 0 ? static_cast<dmq::TdmqFilterFieldAccess&>(store) : throughFields;
    state.SetLabel(text + (state.range(1) == 0 ? " (store)" : " (fields)"));
    const auto filter = dmq::CompileFilterExpression(text, 0, access, nullptr);
    std::int64_t visible = 0;
    for (auto _ : state) {
        visible = store.Count(*filter, access);
        benchmark::DoNotOptimize(visible);
    }
    state.counters["visible"] = static_cast<double>(visible);
}
BENCHMARK(BM_FilterCount)->ArgsProduct({{0, 1}, {0, 1, 2}})->Unit(benchmark::kMillisecond);

} // namespace
