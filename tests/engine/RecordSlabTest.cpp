#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/dmqMemTable.h"
#include "engine/dmqMemTable_Internal.h"
#include "tests/engine/StoreTestTable.h"
#include "tests/support/SeededRandom.h"

#if defined(VORTIL_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#endif

namespace dmq {
namespace {

using namespace db;
using enginetest::StoreTestTable;

// What a record holds: an integer, a short text, a text that may be too long for a slab block
// and a memo, each possibly null.
struct Values
{
    std::optional<std::int32_t> a;
    std::optional<std::string> nev;
    std::optional<std::string> big;
    std::optional<std::string> memo;

    bool operator==(const Values&) const = default;
};

std::string describe(const Values& v)
{
    const auto text = [](const std::optional<std::string>& s) {
        return s ? "'" +
                       (s->size() > 20 ? s->substr(0, 20) + "...(" + std::to_string(s->size()) + ")"
                                       : *s) +
                       "'"
                 : std::string("null");
    };
    return (v.a ? std::to_string(*v.a) : std::string("null")) + " " + text(v.nev) + " " +
           text(v.big) + " " + text(v.memo);
}

// wide: a bookmark area too large for a slab block, so that the records and their values take
// the heap.
void define(StoreTestTable& table, bool wide = false)
{
    if (wide) {
        table.Store().SetAttachMaxCount(600);
    }
    table.FieldDefs().Add("A", ftInteger);
    table.FieldDefs().Add("Nev", ftString, 255);
    table.FieldDefs().Add("Big", ftString, 2000);
    table.FieldDefs().Add("M", ftMemo);
    table.Prepare();
}

void write(StoreTestTable& table, TdmqRecord* record, const Values& v)
{
    table.Use(record);
    const auto put = [&](const char* name, const std::optional<std::string>& text) {
        if (text) {
            table.FieldByName(name).SetAsString(*text);
        } else {
            table.FieldByName(name).Clear();
        }
    };
    if (v.a) {
        table.FieldByName("A").SetAsInteger(*v.a);
    } else {
        table.FieldByName("A").Clear();
    }
    put("Nev", v.nev);
    put("Big", v.big);
    TField& memo = table.FieldByName("M");
    table.Store().SetOutOfLineValue(
        *record, memo,
        v.memo && !v.memo->empty()
            ? ValueBufferFrom(v.memo->data(), static_cast<std::uint32_t>(v.memo->size()))
            : nullptr);
}

Values read(StoreTestTable& table, TdmqRecord* record)
{
    table.Use(record);
    Values v;
    if (!table.FieldByName("A").IsNull()) {
        v.a = table.FieldByName("A").AsInteger();
    }
    for (const auto& [name, target] : {std::pair{"Nev", &v.nev}, std::pair{"Big", &v.big}}) {
        if (!table.FieldByName(name).IsNull()) {
            *target = table.FieldByName(name).AsString();
        }
    }
    if (const TdmqValueBuffer* memo =
            table.Store().OutOfLineValue(*record, table.FieldByName("M"))) {
        v.memo = std::string(reinterpret_cast<const char*>(ValueBufferBytes(memo)),
                             ValueBufferLength(memo));
    }
    return v;
}

class ValueSource
{
public:
    explicit ValueSource(std::uint32_t seed) : m_random(seed) {}

    Values Next()
    {
        Values v;
        if (m_random(0, 5) != 0) {
            v.a = m_random(-1000, 1000);
        }
        v.nev = Text(0, 60, "x");
        if (m_random(0, 2) == 0) {
            // Three bytes a character: up to past the largest slab block.
            v.big = Text(0, m_random(0, 3) == 0 ? 2000 : 40, "\u20ac");
        }
        if (m_random(0, 4) == 0) {
            v.memo = Text(1, 30, "x");
        }
        return v;
    }
    int operator()(int low, int high) { return m_random(low, high); }

private:
    // Characters a to z, or now and then the given one.
    std::optional<std::string> Text(int shortest, int longest, const char* other)
    {
        if (m_random(0, 6) == 0) {
            return std::nullopt;
        }
        std::string text;
        for (int i = m_random(shortest, longest); i > 0; --i) {
            if (m_random(0, 1) == 0) {
                text += other;
            } else {
                text += static_cast<char>(m_random('a', 'z'));
            }
        }
        return text;
    }

    testsupport::SeededRandom m_random;
};

// A store record as the model has it: its serial, its values and those of its older versions,
// newest first.
struct Stored
{
    std::uint32_t serial;
    Values values;
    std::vector<Values> versions;
};

// The model of a store: records by slot, free slots in the order they were freed.
struct StoreModel
{
    std::map<std::int32_t, Stored> records;
    std::vector<std::int32_t> freeSlots;
    std::int32_t slotCount = 0;
    std::uint32_t nextSerial = 0;

    // The slot the next append takes.
    std::int32_t NextSlot() const { return freeSlots.empty() ? slotCount : freeSlots.back(); }
    void Appended(std::int32_t slot, const Values& values)
    {
        if (freeSlots.empty()) {
            ++slotCount;
        } else {
            freeSlots.pop_back();
        }
        records[slot] = Stored{nextSerial++, values, {}};
    }
};

// The slab blocks the model's records take: each record and version, and for each of its texts
// that is not empty and for a memo one block (the value, or the cell that names a value on the
// heap).
std::size_t slabBlocksOf(const StoreModel& model)
{
    const auto blocksOf = [](const Values& v) {
        std::size_t blocks = 1;
        for (const std::optional<std::string>* text : {&v.nev, &v.big}) {
            if (*text && !(*text)->empty()) {
                ++blocks;
            }
        }
        if (v.memo && !v.memo->empty()) {
            ++blocks;
        }
        return blocks;
    };
    std::size_t blocks = 0;
    for (const auto& [slot, stored] : model.records) {
        blocks += blocksOf(stored.values);
        for (const Values& version : stored.versions) {
            blocks += blocksOf(version);
        }
    }
    return blocks;
}

// The model's records and versions.
std::size_t recordsOf(const StoreModel& model)
{
    std::size_t records = 0;
    for (const auto& [slot, stored] : model.records) {
        records += 1 + stored.versions.size();
    }
    return records;
}

void expectStore(StoreTestTable& table, const StoreModel& model)
{
    TdmqCommon& store = table.Store();
    ASSERT_EQ(store.SlotCount(), model.slotCount);
    for (std::int32_t slot = 0; slot < model.slotCount; ++slot) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        TdmqRecord* record = store.SlotRecord(slot);
        const auto found = model.records.find(slot);
        if (found == model.records.end()) {
            EXPECT_EQ(record, nullptr);
            continue;
        }
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->StoreSlot, slot);
        EXPECT_EQ(record->RecordSerial, found->second.serial);
        const Values shown = read(table, record);
        EXPECT_EQ(shown, found->second.values)
            << describe(shown) << " / " << describe(found->second.values);
        TdmqRecord* version = store.PriorVersionOf(record);
        for (const Values& expected : found->second.versions) {
            ASSERT_NE(version, nullptr);
            EXPECT_NE(version->RecordFlags & rfStoreOwned, 0);
            EXPECT_EQ(read(table, version), expected);
            version = store.PriorVersionOf(version);
        }
        EXPECT_EQ(version, nullptr);
    }
}

// Appends as a post does (a cursor buffer copied into a new record) or as a load does (a record
// written in place).
void append(StoreTestTable& table, StoreModel& model, const Values& values, bool asPost)
{
    TdmqCommon& store = table.Store();
    TdmqRecord* record;
    if (asPost) {
        TdmqRecord* buffer = store.AllocateBuffer();
        write(table, buffer, values);
        record = store.CopyRecord(buffer, true);
        store.FreeOutOfLineValues(buffer);
        store.FreeRecord(buffer, false);
    } else {
        record = store.AllocateRecord();
        write(table, record, values);
    }
    const std::int32_t slot = model.NextSlot();
    store.AppendRecord(record);
    ASSERT_EQ(record->StoreSlot, slot);
    model.Appended(slot, values);
}

// Appends as a load does a record with older versions: the records written in place, the
// versions chained to the newest one (oldest last) before it is stored and the store's once it
// is.
void appendWithVersions(StoreTestTable& table, StoreModel& model,
                        const std::vector<Values>& newestFirst)
{
    TdmqCommon& store = table.Store();
    TdmqRecord* newest = nullptr;
    TdmqRecord* last = nullptr;
    for (const Values& values : newestFirst) {
        TdmqRecord* record = store.AllocateRecord();
        write(table, record, values);
        if (last != nullptr) {
            store.SetPriorVersion(last, record);
        } else {
            newest = record;
        }
        last = record;
    }
    const std::int32_t slot = model.NextSlot();
    store.AppendRecord(newest);
    for (TdmqRecord* older = store.PriorVersionOf(newest); older != nullptr;
         older = store.PriorVersionOf(older)) {
        older->RecordFlags |= rfStoreOwned;
    }
    ASSERT_EQ(newest->StoreSlot, slot);
    model.Appended(slot, newestFirst.front());
    model.records[slot].versions.assign(newestFirst.begin() + 1, newestFirst.end());
}

// Edits as a post does (read into a cursor buffer, written there, moved into the record), in
// place, or keeping the old state as a version.
void edit(StoreTestTable& table, Stored& model, TdmqRecord* stored, const Values& values, int how)
{
    TdmqCommon& store = table.Store();
    if (how == 0) {
        TdmqRecord* buffer = store.AllocateBuffer();
        store.ReadRecordInto(stored, buffer);
        write(table, buffer, values);
        store.TransferRecordData(buffer, stored);
        store.FreeRecord(buffer, false);
    } else {
        if (how == 2) {
            TdmqRecord* version = store.CopyRecord(stored, true);
            version->RecordFlags |= rfStoreOwned;
            store.SetPriorVersion(stored, version);
            model.versions.insert(model.versions.begin(), model.values);
        }
        write(table, stored, values);
    }
    model.values = values;
}

// Appends, edits (with and without versions) and deletes in random order, the records' blocks
// and short values being freed and reused all along: every record keeps its own values, freed
// slots are reused last in first out, and the store frees what is left with itself. The values
// spread over several chunks, and some take the heap; in the wide layout the records do too.
TEST(RecordSlab, RandomChangesKeepEveryRecordsValues)
{
    for (const auto& [seed, wide] : {std::pair{20261216u, false}, std::pair{7u, false},
                                     std::pair{1234567u, false}, std::pair{31u, true}}) {
        SCOPED_TRACE(wide ? "wide" : "narrow");
        ValueSource values(seed);
        StoreModel model;
        {
            StoreTestTable table;
            define(table, wide);
            ASSERT_EQ(table.Store().RecordAllocSize() >
                          static_cast<int>(TdmqStoreSlab::kLargestBlock),
                      wide);
            TdmqCommon& store = table.Store();
            for (int step = 0; step < 2500; ++step) {
                SCOPED_TRACE("step " + std::to_string(step));
                const int op = values(0, 9);
                if (op < 4 || model.records.empty()) {
                    append(table, model, values.Next(), values(0, 1) == 0);
                } else {
                    auto it = model.records.begin();
                    std::advance(it, values(0, static_cast<int>(model.records.size()) - 1));
                    TdmqRecord* stored = store.SlotRecord(it->first);
                    ASSERT_NE(stored, nullptr);
                    if (op < 8) {
                        edit(table, it->second, stored, values.Next(),
                             it->second.versions.size() < 3 ? values(0, 2) : values(0, 1));
                    } else {
                        store.DeleteAndFreeRecord(stored);
                        model.freeSlots.push_back(it->first);
                        model.records.erase(it);
                    }
                }
                if (step % 250 == 0) {
                    expectStore(table, model);
                }
            }
            expectStore(table, model);
            EXPECT_EQ(TdmqCommonTestPeer::LiveSlabBlocks(store), wide ? 0 : slabBlocksOf(model));
            EXPECT_EQ(TdmqCommonTestPeer::HeapRecords(store), wide ? recordsOf(model) : 0);
        }
    }
}

// A fresh store's records taken over by another store: their blocks go along, so the records,
// their versions and the freed slots and blocks of the first store outlive it, and the store
// that took them frees, reuses and edits them; the first store starts anew with slabs of its
// own. A record the taking store allocated before keeps its block. Some records come with
// versions as a load chains them. In the wide layout the records and their versions are on the
// heap, and their handles come along too.
TEST(RecordSlab, TakenOverRecordsOutliveTheirFirstStore)
{
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "wide" : "narrow");
        ValueSource values(99);
        StoreModel model;
        StoreTestTable target("Target");
        define(target, wide);
        TdmqRecord* pending = target.Store().AllocateRecord();
        write(target, pending, Values{7, "pending", std::nullopt, std::nullopt});
        {
            auto source = std::make_unique<StoreTestTable>("Source");
            define(*source, wide);
            for (int i = 0; i < 300; ++i) {
                if (i % 50 == 7) {
                    appendWithVersions(*source, model,
                                       {values.Next(), values.Next(), values.Next()});
                } else {
                    append(*source, model, values.Next(), i % 2 == 0);
                }
            }
            for (const std::int32_t slot : {17, 250, 3, 120}) {
                source->Store().DeleteAndFreeRecord(source->Store().SlotRecord(slot));
                model.freeSlots.push_back(slot);
                model.records.erase(slot);
            }
            for (const std::int32_t slot : {5, 6, 200, 6}) {
                edit(*source, model.records[slot], source->Store().SlotRecord(slot), values.Next(),
                     2);
            }
            const std::size_t sourceBlocks = TdmqCommonTestPeer::LiveSlabBlocks(source->Store());
            const std::size_t targetBlocks = TdmqCommonTestPeer::LiveSlabBlocks(target.Store());

            target.Store().TakeRecordsOf(source->Store());
            EXPECT_EQ(TdmqCommonTestPeer::LiveSlabBlocks(source->Store()), 0u);
            EXPECT_EQ(TdmqCommonTestPeer::LiveSlabBlocks(target.Store()),
                      sourceBlocks + targetBlocks);
            // The first store goes on with records of its own, then goes.
            TdmqRecord* own = source->Store().AllocateRecord();
            write(*source, own, values.Next());
            source->Store().AppendRecord(own);
            EXPECT_EQ(own->StoreSlot, 0);
            EXPECT_EQ(TdmqCommonTestPeer::LiveSlabBlocks(target.Store()),
                      sourceBlocks + targetBlocks);
        }
        expectStore(target, model);
        EXPECT_EQ(read(target, pending), (Values{7, "pending", std::nullopt, std::nullopt}));
        target.Store().FreeRecord(pending, false);

        // Freed slots come back in the order the first store freed them.
        for (const std::int32_t slot : {120, 3, 250, 17, 300}) {
            ASSERT_EQ(model.NextSlot(), slot);
            append(target, model, values.Next(), true);
        }
        for (int step = 0; step < 600; ++step) {
            auto it = model.records.begin();
            std::advance(it, values(0, static_cast<int>(model.records.size()) - 1));
            TdmqRecord* stored = target.Store().SlotRecord(it->first);
            if (step % 3 == 0) {
                target.Store().DeleteAndFreeRecord(stored);
                model.freeSlots.push_back(it->first);
                model.records.erase(it);
            } else if (step % 3 == 1) {
                edit(target, it->second, stored, values.Next(), values(0, 2));
            } else {
                append(target, model, values.Next(), false);
            }
        }
        expectStore(target, model);
        EXPECT_EQ(TdmqCommonTestPeer::LiveSlabBlocks(target.Store()),
                  wide ? 0 : slabBlocksOf(model));
        EXPECT_EQ(TdmqCommonTestPeer::HeapRecords(target.Store()), wide ? recordsOf(model) : 0);
    }
}

// Clearing the store, or freeing it, takes the records with all their versions; a record
// allocated but not stored outlives a clear.
TEST(RecordSlab, StoreGoesWithLiveVersions)
{
    ValueSource values(5);
    auto table = std::make_unique<StoreTestTable>();
    define(*table);
    TdmqCommon& store = table->Store();
    TdmqRecord* pending = store.AllocateRecord();
    write(*table, pending, Values{1, "kept", "also kept", std::nullopt});
    for (int round = 0; round < 2; ++round) {
        StoreModel model;
        for (int i = 0; i < 50; ++i) {
            append(*table, model, values.Next(), true);
        }
        for (auto& [slot, stored] : model.records) {
            for (int k = 0; k < slot % 4; ++k) {
                edit(*table, stored, store.SlotRecord(slot), values.Next(), 2);
            }
        }
        expectStore(*table, model);
        if (round == 0) {
            store.ClearStore();
            EXPECT_EQ(TdmqCommonTestPeer::LiveSlabBlocks(store), 3u);
            EXPECT_EQ(read(*table, pending), (Values{1, "kept", "also kept", std::nullopt}));
        }
    }
    store.FreeRecord(pending, false);
    // The leak check sees whatever the store would leave behind.
    table.reset();
}

// A short text handed over from the heap, as a load hands it, joins the slab with its record;
// a cursor buffer keeps it on the heap.
TEST(RecordSlab, HandedOverShortTextsJoinTheirRecordsSlab)
{
    StoreTestTable table;
    define(table);
    TdmqCommon& store = table.Store();
    const auto textBuffer = [](const std::string& text) {
        return ValueBufferFrom(text.c_str(), static_cast<std::uint32_t>(text.size() + 1));
    };
    const std::string longText(3000, 'y');
    struct Case
    {
        bool inSlab;
        const char* field;
        std::string text;
        std::size_t blocks;
    };
    const Case cases[] = {
        {true, "Nev", "loaded name", 2},
        {true, "Big", longText + longText, 2},
        {false, "Nev", "buffer name", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + (c.inSlab ? " in the slab" : " on the heap"));
        TdmqRecord* record = c.inSlab ? store.AllocateRecord() : store.AllocateBuffer();
        store.SetOutOfLineValue(*record, table.FieldByName(c.field), textBuffer(c.text));
        EXPECT_EQ(TdmqCommonTestPeer::LiveSlabBlocks(store), c.blocks);
        table.Use(record);
        EXPECT_EQ(table.FieldByName(c.field).AsString(), c.text);
        store.FreeRecord(record, false);
        EXPECT_EQ(TdmqCommonTestPeer::LiveSlabBlocks(store), 0u);
    }
}

#if defined(VORTIL_ADDRESS_SANITIZER)
// A freed record and a freed short value are poisoned until a block of their size is taken
// again, so that a use after free is caught.
TEST(RecordSlab, FreedBlocksArePoisoned)
{
    StoreTestTable table;
    define(table);
    TdmqCommon& store = table.Store();
    TdmqRecord* record = store.AllocateRecord();
    write(table, record, Values{1, "some name", std::nullopt, std::nullopt});
    store.AppendRecord(record);
    const TdmqValueBuffer* name =
        store.OwnValueBuffer(*record, store.FieldDataOffset(table.FieldByName("Nev")));
    ASSERT_NE(name, nullptr);
    EXPECT_FALSE(__asan_address_is_poisoned(record));
    EXPECT_FALSE(__asan_address_is_poisoned(name));
    store.DeleteAndFreeRecord(record);
    EXPECT_TRUE(__asan_address_is_poisoned(record));
    EXPECT_TRUE(__asan_address_is_poisoned(name));
    TdmqRecord* next = store.AllocateRecord();
    EXPECT_EQ(next, record);
    EXPECT_FALSE(
        __asan_region_is_poisoned(next, static_cast<std::size_t>(store.RecordAllocSize())));
    store.FreeRecord(next, false);
}
#endif

} // namespace
} // namespace dmq
