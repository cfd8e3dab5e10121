/*
 * Tests a record store through small tables that serve as its data sets: how fields are laid out
 * in a record, how slots and serials are given out, and how settings, locking, comparing, value
 * storage and attached tables behave. Most cases follow one path: field definitions are added,
 * Prepare fixes the layout, a record is made and selected with Use, and fields then read and write
 * that selected record. Prepare must come after the definitions and the performance setting,
 * because both decide the offsets. A record belongs to its RecordPtr until AppendRecord hands it
 * to the store, which is why appended records are held as plain pointers.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/dmqMemTable.h"
#include "engine/dmqMemTable_Internal.h"
#include "tests/engine/StoreTestTable.h"
#include "tests/support/SeededRandom.h"
#include "tests/support/UserLocaleScope.h"

namespace dmq {
namespace {

using namespace db;
using enginetest::newRecord;
using enginetest::RecordPtr;
using enginetest::StoreTestTable;

// Appends a record with the given integer in field "A" and returns its slot.
int appendWith(StoreTestTable& table, std::int32_t value)
{
    // The order matters: Use must select the record before the field can write into it, and the
    // slot is known only once AppendRecord has placed the record. The store owns the record from
    // then on, so nothing is freed here.
    TdmqRecord* record = table.Store().AllocateRecord();
    table.Use(record);
    table.FieldByName("A").SetAsInteger(value);
    table.Store().AppendRecord(record);
    return record->StoreSlot;
}

// One row of the layout table: a performance setting and a single field definition, with the
// storage flags they must lead to.
struct LayoutCase
{
    // Becomes part of the test's name, so it has to be unique and made of letters and digits.
    const char* name;
    TdmqPerformance performance;
    TFieldType type;
    // Declared size of the field, 0 for the types that are defined without one.
    int size;
    // Holds just the out-of-line and compressed bits; the test masks away the others before
    // comparing.
    std::uint8_t expectedFlags;
};

// The two balanced strings of 12 and 13 mark the limit between in line and out of line. The memo
// row shows a type that goes out of line even under mtpfFast, and the integer row one that stays
// in line even under mtpfSmall.
const LayoutCase kLayoutCases[] = {
    {"FastString255InLine", mtpfFast, ftString, 255, 0},
    {"BalancedString255OutOfLine", mtpfBalanced, ftString, 255, sfOutOfLine},
    {"BalancedString12InLine", mtpfBalanced, ftString, 12, 0},
    {"BalancedString13OutOfLine", mtpfBalanced, ftString, 13, sfOutOfLine},
    {"SmallString13Compressed", mtpfSmall, ftString, 13, sfOutOfLine | sfCompressed},
    {"BalancedWideString20OutOfLine", mtpfBalanced, ftWideString, 20, sfOutOfLine},
    {"FastMemoOutOfLine", mtpfFast, ftMemo, 0, sfOutOfLine},
    {"SmallIntegerInLine", mtpfSmall, ftInteger, 0, 0},
};

class LayoutTest : public ::testing::TestWithParam<LayoutCase>
{};

// Defines a single field, so its flags sit at index 0 and the count of out-of-line fields can be
// checked as 1 or 0 straight from the expected bits.
TEST_P(LayoutTest, DecidesOutOfLineAndCompressed)
{
    const LayoutCase& c = GetParam();
    StoreTestTable table;
    table.Store().SetPerformance(c.performance);
    table.FieldDefs().Add("F", c.type, c.size);
    table.Prepare();
    EXPECT_EQ(table.Store().FieldStorageFlags(0) & (sfOutOfLine | sfCompressed), c.expectedFlags);
    EXPECT_EQ(table.Store().OutOfLineCount(), (c.expectedFlags & sfOutOfLine) != 0 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Performance, LayoutTest, ::testing::ValuesIn(kLayoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Checks the order of the areas in a record: in-line fields, calculated fields, bookmarks, then
// what out-of-line fields need. Each area starts where the one before it ends, so an empty area
// has the same start as its successor.
TEST(RecordLayout, AreasFollowEachOther)
{
    // A memo takes no in-line space, so the calculated and bookmark areas both start at 0. One
    // attach position costs 8 bookmark bytes, which puts the out-of-line area at 8, and the record
    // must be longer than that to hold the memo's reference.
    StoreTestTable memoOnly;
    memoOnly.FieldDefs().Add("M", ftMemo);
    memoOnly.Prepare();
    const TdmqCommon& store = memoOnly.Store();
    EXPECT_EQ(store.CalcAreaStart(), 0);
    EXPECT_EQ(store.BookmarkAreaStart(), 0);
    EXPECT_EQ(store.BookmarkAreaSize(), 8);
    EXPECT_EQ(store.OutOfLineAreaStart(), 8);
    EXPECT_EQ(store.FixedPartSize(), 8);
    EXPECT_GT(store.DataAreaSize(), store.FixedPartSize());

    // The integer takes a flag byte and 4 value bytes, so B starts at 5. B takes 1 + 2 bytes and
    // ends at 8, two positions add 2 * 8 = 16 bookmark bytes, and with nothing out of line the
    // data area ends at 24.
    StoreTestTable two;
    two.Store().SetAttachMaxCount(2);
    two.FieldDefs().Add("A", ftInteger);
    two.FieldDefs().Add("B", ftSmallint);
    two.Prepare();
    EXPECT_EQ(two.Store().FieldOffset(0), 0);
    EXPECT_EQ(two.Store().FieldOffset(1), 5);
    EXPECT_EQ(two.Store().CalcAreaStart(), 8);
    EXPECT_EQ(two.Store().BookmarkAreaSize(), 16);
    EXPECT_EQ(two.Store().DataAreaSize(), 24);
}

// Runs the layout computation directly for definitions at and past its limits. 256 fields are
// accepted and 257 refused, so the pair fixes the exact limit.
TEST(RecordLayout, RefusesWhatCannotBeLaidOut)
{
    struct Case
    {
        const char* name;
        int count;
        TFieldType type;
        // The expected error text; null means that the layout must succeed.
        const char* message;
    };
    const Case cases[] = {
        {"no definitions", 0, ftInteger, "There must be at least one field"},
        {"unsupported type", 1, ftCursor, "Fielddef F0 (F0) Datatype 22 not supported."},
        {"257 definitions", 257, ftInteger, STooManyFieldDefs},
        {"256 definitions", 256, ftInteger, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreTestTable table;
        for (int i = 0; i < c.count; ++i) {
            table.FieldDefs().Add("F" + std::to_string(i), c.type);
        }
        try {
            // If this returns without throwing, the row must be one that expects no error, which
            // the next check confirms.
            table.Store().ComputeRecordLayout(0);
            EXPECT_EQ(c.message, nullptr);
        } catch (const EMemTableError& e) {
            // Stops with the error's own text when a row that should succeed throws, so the log
            // shows what was raised.
            ASSERT_NE(c.message, nullptr) << e.what();
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// Sets an upper limit on the memory of a realistic twelve-field record, so that a change to the
// layout that makes records grow is noticed here.
TEST(RecordLayout, CatalogueRecordStaysSmall)
{
    StoreTestTable table;
    // Each position adds to the bookmark area of the record, so the second one counts towards the
    // limit checked below.
    table.Store().SetAttachMaxCount(2);
    TFieldDefs& defs = table.FieldDefs();
    defs.Add("FileID", ftAutoInc);
    defs.Add("Nev", ftString, 255);
    defs.Add("NevLathato", ftString, 255);
    defs.Add("Sorszam", ftInteger);
    defs.Add("TipusKod", ftSmallint);
    defs.Add("KategoriaKod", ftSmallint);
    defs.Add("Datum", ftDateTime);
    defs.Add("Meret", ftLargeint);
    defs.Add("CDID", ftInteger);
    defs.Add("SDirID", ftInteger);
    defs.Add("Kiskep", ftGraphic);
    defs.Add("Megjegyzes", ftMemo);
    table.Prepare();
    RecordPtr record = newRecord(table.Store());
    table.Use(record.get());
    table.FieldByName("Nev").SetAsString("Árvíztűrő tükörfúró");
    table.FieldByName("NevLathato").SetAsString("");
    EXPECT_EQ(table.FieldByName("Nev").AsString(), "Árvíztűrő tükörfúró");
    // An empty text has to stay different from null, even though it needs no buffer.
    EXPECT_FALSE(table.FieldByName("NevLathato").IsNull());
    EXPECT_EQ(table.FieldByName("NevLathato").AsString(), "");
    // The record and the name's buffer; the empty text costs nothing.
    EXPECT_LE(table.Store().RecordAllocSize(), 136);
}

// Slots 3 and 7 are freed in that order, so the next appends get 7, then 3, and the one after that
// extends the store to slot 10.
TEST(Slots, FreedSlotsAreReusedLastInFirstOut)
{
    StoreTestTable table;
    table.FieldDefs().Add("A", ftInteger);
    table.Prepare();
    TdmqCommon& store = table.Store();
    std::vector<TdmqRecord*> records;
    for (int i = 0; i < 10; ++i) {
        // Slots are numbered from 0 in order of appending, so value and slot agree as long as
        // nothing has been freed.
        ASSERT_EQ(appendWith(table, i), i);
        records.push_back(store.SlotRecord(i));
    }
    // The pointers at 3 and 7 dangle after these two calls and must not be used again.
    store.DeleteAndFreeRecord(records[3]);
    store.DeleteAndFreeRecord(records[7]);
    EXPECT_EQ(store.SlotRecord(3), nullptr);
    EXPECT_EQ(store.SlotCount(), 10);
    EXPECT_EQ(appendWith(table, 100), 7);
    EXPECT_EQ(appendWith(table, 101), 3);
    EXPECT_EQ(appendWith(table, 102), 10);
    EXPECT_EQ(store.SlotCount(), 11);
    // A reused slot gets a new serial. The first ten records took 0 to 9, the record in slot 7
    // took 10 and this one 11, so slot and serial together tell a record from an earlier one in
    // its place.
    EXPECT_EQ(store.SlotRecord(3)->RecordSerial, 11u);
    EXPECT_NE(store.SlotRecord(3)->RecordFlags & rfStoreOwned, 0);
}

TEST(Slots, SpentSerialsAreRefusedBeforeStoringOnBothPaths)
{
    for (const bool withFreeSlot : {false, true}) {
        SCOPED_TRACE(withFreeSlot ? "reusing a slot" : "new slot");
        StoreTestTable table;
        table.FieldDefs().Add("A", ftInteger);
        table.Prepare();
        TdmqCommon& store = table.Store();
        appendWith(table, 1);
        appendWith(table, 2);
        if (withFreeSlot) {
            store.DeleteAndFreeRecord(store.SlotRecord(0));
        }
        // With the next serial at the maximum, the append of value 3 still succeeds and uses up
        // the last one; the append after it has to fail.
        TdmqCommonTestPeer::SetNextRecordSerial(store, kMaxRecordSerial);
        appendWith(table, 3);
        const int slots = store.SlotCount();

        // Held by a RecordPtr because a refused append must leave the record with its caller,
        // which then frees it.
        RecordPtr refused = newRecord(store);
        try {
            store.AppendRecord(refused.get());
            FAIL() << "append past the last serial accepted";
        } catch (const EMemTableFatalError& e) {
            EXPECT_STREQ(e.what(),
                         "Bookmark counter is out of range. Please close and reopen table.");
        }
        // The refusal has to come before anything is changed: the record gets no slot and no
        // ownership flag, the slot count stays, and no slot points to the record. A slot that kept
        // it would dangle once the RecordPtr frees it.
        EXPECT_EQ(refused->StoreSlot, -1);
        EXPECT_EQ(refused->RecordFlags & rfStoreOwned, 0);
        EXPECT_EQ(store.SlotCount(), slots);
        for (int slot = 0; slot < slots; ++slot) {
            EXPECT_NE(store.SlotRecord(slot), refused.get());
        }
    }
}

// Serials start again at 0 after a clear, so a new record can carry the slot and serial of an old
// one. The changed data generation is what tells the two fillings apart.
TEST(Slots, ClearStoreStartsAgainWithANewGeneration)
{
    StoreTestTable table;
    table.FieldDefs().Add("A", ftInteger);
    table.Prepare();
    TdmqCommon& store = table.Store();
    store.SetAutoIncRunningMax(41);
    appendWith(table, 1);
    appendWith(table, 2);
    const std::uint32_t generation = store.DataGeneration();
    store.ClearStore();
    EXPECT_NE(store.DataGeneration(), generation);
    EXPECT_LE(store.DataGeneration(), 2147483648u);
    EXPECT_EQ(store.SlotCount(), 0);
    EXPECT_EQ(store.NextRecordSerial(), 0u);
    // The highest automatic number survives the clear, so numbers already given out are not given
    // again.
    EXPECT_EQ(store.AutoIncRunningMax(), 41);
    EXPECT_EQ(appendWith(table, 3), 0);
}

// The language is in the low 10 bits, the sublanguage in the bits above them and the sort order
// from bit 16 up. The default 1024 is therefore language 0 with sublanguage 1.
TEST(StoreSettings, LocaleIsPackedFromItsParts)
{
    StoreTestTable table;
    TdmqCommon& store = table.Store();
    EXPECT_EQ(store.LocaleID(), 1024u);
    EXPECT_EQ(store.LanguageID(), 0);
    EXPECT_EQ(store.SubLanguageID(), 1);
    EXPECT_EQ(store.SortID(), 0);
    // 2 shifted up by 10 bits is 2048, and the language stays 0.
    store.SetSubLanguageID(2);
    EXPECT_EQ(store.LocaleID(), 2048u);
    // Taken apart, the upper half gives sort order 5, and 0x040E gives 0x040E >> 10 = 1 and 0x040E
    // & 0x3FF = 0x0E.
    store.SetLocaleID(0x0005040E);
    EXPECT_EQ(store.LanguageID(), 0x0E);
    EXPECT_EQ(store.SubLanguageID(), 1);
    EXPECT_EQ(store.SortID(), 5);
    store.SetSortID(0);
    EXPECT_EQ(store.LocaleID(), 0x040Eu);
    // Replacing one part must keep the others: sublanguage 1 remains in place, which gives 0x0400
    // + 0x09.
    store.SetLanguageID(0x09);
    EXPECT_EQ(store.LocaleID(), 0x0409u);
}

// The running maximum is the last number used, so a minimum of 2 raises a lower maximum to 1 and
// makes 2 the next number. A maximum already above that, here 50, is left alone.
TEST(StoreSettings, AutoIncrementMinimumAndRunningMaximum)
{
    StoreTestTable table;
    TdmqCommon& store = table.Store();
    store.SetAutoIncRunningMax(-1);
    store.SetAutoIncMinValue(2);
    EXPECT_EQ(store.AutoIncMinValue(), 2);
    EXPECT_EQ(store.AutoIncRunningMax(), 1);
    store.SetAutoIncRunningMax(50);
    store.SetAutoIncMinValue(2);
    EXPECT_EQ(store.AutoIncRunningMax(), 50);
}

// The owning thread may take the lock again while it holds it, and must release it as often as it
// took it. The store's settings must also work in standalone mode.
TEST(StoreSettings, LockIsReentrantAndAbsentWhenStandalone)
{
    StoreTestTable table;
    TdmqCommon& store = table.Store();
    store.LockStore();
    store.SetLocaleID(0x040E);
    store.LockStore();
    store.UnlockStore();
    store.UnlockStore();
    store.SetStandalone(true);
    EXPECT_TRUE(store.Standalone());
    store.SetLocaleID(1024);
    store.SetStandalone(false);

    StoreTestTable other;
    // Two permitted positions are enough for the refusal; no second table has to be attached to
    // this store.
    store.SetAttachMaxCount(2);
    try {
        store.SetStandalone(true);
        FAIL() << "standalone with two positions";
    } catch (const EMemTableError& e) {
        EXPECT_STREQ(e.what(), "Children are attached to this table.");
    }
    // The failed call released the lock it took.
    EXPECT_FALSE(store.Standalone());
    // Another thread is needed here because the lock is reentrant: this thread would get through
    // even if the lock were still held. A lock left behind would keep the new thread waiting and
    // the join would not return.
    std::thread([&] { store.SetLocaleID(0x0409); }).join();
    EXPECT_EQ(store.LocaleID(), 0x0409u);
}

// Threads that take the lock, nested as the store's operations nest, never hold it at once: a
// count that each raises in two halves under the lock comes out whole and never seen halfway.
// The thread that made the store takes it by a way of its own, so it runs the rounds as well,
// at times without a pause between them, so that it meets the others on their way in.
TEST(StoreSettings, LockExcludesOtherThreadsWhileNested)
{
    StoreTestTable table;
    TdmqCommon& store = table.Store();
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    // Plain variables on purpose, since the store's lock is the one thing that orders the threads'
    // access to them. An atomic type would let the total come out right even with a broken lock.
    long count = 0;
    int halfway = 0;
    const auto rounds = [&](bool pause) {
        for (int i = 0; i < kRounds; ++i) {
            TdmqCommon::Guard outer(store);
            // The count is odd only between the two increments of a round, so an odd value seen
            // here means that another thread was let in halfway through.
            halfway += count % 2 != 0 ? 1 : 0;
            ++count;
            {
                TdmqCommon::Guard inner(store);
                // Yields while both guards are held, between the two increments, which gives the
                // other threads the best chance to break in if the lock would let them.
                if (pause || i % 64 == 0) {
                    std::this_thread::yield();
                }
                ++count;
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back(rounds, true);
    }
    // Runs between starting and joining the threads so that the creating thread competes with
    // them. It yields in one round of 64 only, and so takes and releases the lock in quick
    // succession.
    rounds(false);
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Four threads and this one, 20000 rounds each with two increments, make 200000.
    EXPECT_EQ(count, 2L * (kThreads + 1) * kRounds);
    EXPECT_EQ(halfway, 0);
}

// Sets up a table with two integers and a text, and helpers to build records and compare keys with
// them. The Hungarian collation of the base class applies to the text comparisons.
class CompareRecordsTest : public testsupport::HungarianCollationTest
{
protected:
    void SetUp() override
    {
        table.FieldDefs().Add("A", ftInteger);
        table.FieldDefs().Add("B", ftInteger);
        table.FieldDefs().Add("S", ftString, 20);
        table.Prepare();
    }

    // Builds a record that the caller owns and that is not in the store. It leaves the table on
    // the new record, so a test that reads fields afterwards has to select its record again.
    RecordPtr make(const Variant& a, const Variant& b, const Variant& s = Variant::Null())
    {
        RecordPtr record = newRecord(table.Store());
        table.Use(record.get());
        table.FieldByName("A").SetAsVariant(a);
        table.FieldByName("B").SetAsVariant(b);
        table.FieldByName("S").SetAsVariant(s);
        return record;
    }

    // Builds the field list that the store compares by. Offset and field number are filled in from
    // the prepared layout, so the list is valid only for this table and only after SetUp.
    TdmqFieldList list(std::initializer_list<std::pair<const char*, TdmqifoOptions>> fields)
    {
        TdmqFieldList result;
        for (const auto& [name, options] : fields) {
            TField& field = table.FieldByName(name);
            const int i = result.AddField(&field, options);
            result[i].FieldDataOffset = table.Store().FieldDataOffset(field);
            result[i].FieldNo = field.FieldNo();
        }
        return result;
    }

    // Passes its arguments on in the store's order, which differs from the one here: the field
    // limit comes second there and the mode last. A maxFields of 0 compares the whole list.
    int compare(const TdmqFieldList& fields, const RecordPtr& key, const RecordPtr& record,
                int mode = 0, bool ignoreNullKeys = false, bool partial = false, int maxFields = 0)
    {
        return table.Store().CompareRecordFields(fields, maxFields, key.get(), record.get(),
                                                 ignoreNullKeys, partial, mode);
    }

    StoreTestTable table;
};

// Null counts as lower than any value, and the descending option turns that round together with
// the rest of the order.
TEST_F(CompareRecordsTest, NullsFirstAscendingLastDescending)
{
    const RecordPtr nullA = make(Variant::Null(), 1);
    const RecordPtr someA = make(5, 1);
    EXPECT_LT(compare(list({{"A", 0}}), nullA, someA), 0);
    EXPECT_GT(compare(list({{"A", 0}}), someA, nullA), 0);
    EXPECT_GT(compare(list({{"A", mtifoDescending}}), nullA, someA), 0);
    // B differs, 1 against 9, but it is not in the list, so two null values in A make the records
    // equal.
    EXPECT_EQ(compare(list({{"A", 0}}), nullA, make(Variant::Null(), 9)), 0);
    // A missing key record compares as equal instead of being read.
    EXPECT_EQ(table.Store().CompareRecordFields(list({{"A", 0}}), 0, nullptr, someA.get(), false,
                                                false, 0),
              0);
}

// The key is null in A and 1 in B, so the result shows which of the two fields decided.
TEST_F(CompareRecordsTest, NullKeysCanBePassedOver)
{
    const RecordPtr key = make(Variant::Null(), 1);
    // With mtifoIgnoreNull the null key field is passed over and B decides.
    EXPECT_EQ(compare(list({{"A", mtifoIgnoreNull}, {"B", 0}}), key, make(5, 1)), 0);
    EXPECT_LT(compare(list({{"A", mtifoIgnoreNull}, {"B", 0}}), key, make(5, 2)), 0);
    // IgnoreNullKeys does the same for every field.
    EXPECT_EQ(compare(list({{"A", 0}, {"B", 0}}), key, make(5, 1), 0, true), 0);
    // Without either option the null in A sorts before 5 and decides, although B is equal.
    EXPECT_LT(compare(list({{"A", 0}, {"B", 0}}), key, make(5, 1)), 0);
}

// In mode 0 the first differing field decides. For range bounds each field is tested by itself, so
// a later field can still put the record outside.
TEST_F(CompareRecordsTest, RangeBoundsTestEachField)
{
    const RecordPtr start = make(10, 5);
    const RecordPtr record = make(12, 3);
    // Against a start key, a positive result puts the record below the range.
    EXPECT_GT(compare(list({{"A", 0}, {"B", 0}}), start, record, 2), 0);
    EXPECT_LT(compare(list({{"A", 0}, {"B", 0}}), start, record, 0), 0);
    const RecordPtr end = make(20, 4);
    // The record lies within the end key in both fields, 12 against 20 and 3 against 4, and the
    // result is exactly 1.
    EXPECT_EQ(compare(list({{"A", 0}, {"B", 0}}), end, record, 1), 1);
    // Modes other than 0 ignore the descending option.
    EXPECT_GT(compare(list({{"A", mtifoDescending}, {"B", 0}}), start, record, 2), 0);
}

// The key text is the beginning of the record's text, so a partial compare takes it as a match and
// stops there. B would otherwise decide with 1 against 9.
TEST_F(CompareRecordsTest, PartialKeyEndsTheCompare)
{
    const RecordPtr key = make(1, 1, "Ár");
    const RecordPtr record = make(1, 9, "Árvíz");
    EXPECT_EQ(compare(list({{"S", 0}, {"B", 0}}), key, record, 0, false, true), 0);
    // As a full key the shorter text sorts before the longer one.
    EXPECT_LT(compare(list({{"S", 0}, {"B", 0}}), key, record), 0);
    // The limit of one field ends the compare after A, which is equal in both records.
    EXPECT_EQ(compare(list({{"A", 0}, {"B", 0}}), key, record, 0, false, false, 1), 0);
}

// By value 1 comes before 2 and the result would be negative. The handler sets 1, so a positive
// result shows that its answer was used.
TEST_F(CompareRecordsTest, OwnerHandlerReplacesTheCompare)
{
    const RecordPtr one = make(1, 0);
    const RecordPtr two = make(2, 0);
    table.OnCompareFields = [](TDataSet&, TField& field, const void*, const void*, TFieldType type,
                               TdmqifoOptions, bool&, int& result) {
        EXPECT_EQ(field.FieldName(), "A");
        EXPECT_EQ(type, ftInteger);
        result = 1;
    };
    EXPECT_GT(compare(list({{"A", 0}}), one, two), 0);
}

// Offers one table with in-line and out-of-line kinds of fields. Each test calls Define itself,
// because the performance has to be set before Prepare fixes the layout.
class StoredValuesTest : public ::testing::Test
{
protected:
    void Define(TdmqPerformance performance)
    {
        table.Store().SetPerformance(performance);
        table.FieldDefs().Add("A", ftInteger);
        table.FieldDefs().Add("Nev", ftString, 50);
        table.FieldDefs().Add("W", ftWideString, 20);
        table.FieldDefs().Add("D", ftDateTime);
        table.FieldDefs().Add("M", ftMemo);
        table.Prepare();
    }

    // A cursor buffer showing store record source: header, fixed part and flags only.
    RecordPtr bufferOf(const TdmqRecord* source)
    {
        RecordPtr buffer = newRecord(table.Store());
        table.Store().CopyRecordFixedPart(source, buffer.get());
        // Clears the flags so that the buffer does not pass for a record owned by the store,
        // whatever the source carried.
        buffer->RecordFlags = 0;
        return buffer;
    }

    StoreTestTable table;
};

// Writes and reads one value of each kind under every performance setting, with a new table each
// time because the setting changes where the values are kept.
TEST(StoredValues, EveryStorageKindRoundTrips)
{
    for (const TdmqPerformance performance : {mtpfFast, mtpfBalanced, mtpfSmall}) {
        SCOPED_TRACE(performance);
        StoreTestTable fresh;
        fresh.Store().SetPerformance(performance);
        fresh.FieldDefs().Add("Nev", ftString, 5);
        fresh.FieldDefs().Add("Long", ftString, 50);
        fresh.FieldDefs().Add("W", ftWideString, 20);
        fresh.FieldDefs().Add("D", ftDateTime);
        fresh.FieldDefs().Add("L", ftLargeint);
        fresh.Prepare();
        RecordPtr record = newRecord(fresh.Store());
        fresh.Use(record.get());
        // The size of 5 counts characters, not bytes: the text is cut to "Őrült", which is 7 bytes
        // long in UTF-8.
        fresh.FieldByName("Nev").SetAsString("Őrült szél");
        fresh.FieldByName("Long").SetAsString("Árvíztűrő tükörfúrógép");
        fresh.FieldByName("W").SetAsString("wide ű");
        fresh.FieldByName("D").SetAsDateTime(45000.5);
        // Lies outside the 32-bit range, so a value cut to four bytes on the way would show.
        fresh.FieldByName("L").SetAsLargeInt(-5000000000LL);
        EXPECT_EQ(fresh.FieldByName("Nev").AsString(), "Őrült");
        EXPECT_EQ(fresh.FieldByName("Long").AsString(), "Árvíztűrő tükörfúrógép");
        EXPECT_EQ(fresh.FieldByName("W").AsString(), "wide ű");
        EXPECT_DOUBLE_EQ(fresh.FieldByName("D").AsDateTime(), 45000.5);
        EXPECT_EQ(fresh.FieldByName("L").AsLargeInt(), -5000000000LL);

        // The copy must have values of its own. Clearing the original's text afterwards would
        // otherwise take it from the copy as well.
        RecordPtr copy(fresh.Store().CopyRecord(record.get(), true),
                       enginetest::RecordDeleter{&fresh.Store()});
        fresh.FieldByName("Long").Clear();
        EXPECT_TRUE(fresh.FieldByName("Long").IsNull());
        fresh.Use(copy.get());
        EXPECT_EQ(fresh.FieldByName("Long").AsString(), "Árvíztűrő tükörfúrógép");
        EXPECT_EQ(fresh.FieldByName("Nev").AsString(), "Őrült");
    }
}

// A write of a fixed-size value copies as many bytes as its type keeps in line, for random
// values of every such type: the bytes after the flag are the value's, and the next field's
// value, right behind them, stays as it was.
TEST(StoredValues, FixedWritesCopyTheirTypesSize)
{
    // A fixed seed repeats the same values in each run, so a failure can be reproduced.
    testsupport::SeededRandom random(20261217);
    for (const TFieldType type : {ftSmallint, ftWord, ftBoolean, ftInteger, ftFloat, ftCurrency,
                                  ftDate, ftTime, ftDateTime, ftLargeint}) {
        SCOPED_TRACE(static_cast<int>(type));
        StoreTestTable table;
        table.FieldDefs().Add("V", type);
        table.FieldDefs().Add("After", ftInteger);
        table.Prepare();
        RecordPtr record = newRecord(table.Store());
        table.Use(record.get());
        TField& field = table.FieldByName("V");
        TField& after = table.FieldByName("After");
        const auto size = static_cast<std::size_t>(FieldDataSize(type, 0));
        // Points to the field's flag byte; the value itself starts one byte later. The pointer
        // stays good through the rounds because the record is not reallocated.
        const std::uint8_t* stored = record->DataArea() + table.Store().FieldDataOffset(field);
        for (int round = 0; round < 20; ++round) {
            after.SetAsInteger(random(-1000, 1000));
            const std::int64_t afterBefore = after.AsInteger();
            // Has to be at least as long as the largest type in the list. For shorter types the
            // rest is random too, so a write that copied too much would disturb the field behind.
            std::uint8_t value[16];
            for (std::uint8_t& byte : value) {
                byte = static_cast<std::uint8_t>(random(0, 255));
            }
            field.SetData(value);
            EXPECT_EQ(stored[0], kValueFlag);
            // Compares bytes rather than numbers, because a random pattern can be a NaN, which as
            // a floating-point value is not equal to itself.
            EXPECT_EQ(std::memcmp(stored + 1, value, size), 0);
            EXPECT_EQ(after.AsInteger(), afterBefore);
        }
    }
}

// The in-line access that skips the field look-up: offered only for a field kept in line with a
// value of the size asked, and then reading and writing what the field's own read and write do.
TEST(StoredValues, InLineAccessMatchesTheFieldsReadAndWrite)
{
    testsupport::SeededRandom random(20261218);
    StoreTestTable table;
    table.FieldDefs().Add("S", ftSmallint);
    table.FieldDefs().Add("I", ftInteger);
    table.FieldDefs().Add("L", ftLargeint);
    table.FieldDefs().Add("D", ftDateTime);
    table.FieldDefs().Add("Out", ftInteger);
    table.FieldDefs().Add("Nev", ftString, 20);
    // Forces an integer out of line, so the offset can be refused because of where the value is
    // kept although its size would fit.
    table.OnSetupField = [](TDataSet&, TField& field, std::uint8_t& flags) {
        if (field.FieldName() == "Out") {
            flags = sfOutOfLine;
        }
    };
    table.Prepare();
    const TdmqCommon& store = table.Store();
    // -1 tells the caller to take the ordinary way: the first field is out of line, the second is
    // a text, and the third holds 4 bytes where 2 were asked for.
    EXPECT_EQ(store.InLineValueOffset(table.FieldByName("Out"), 4), -1);
    EXPECT_EQ(store.InLineValueOffset(table.FieldByName("Nev"), 4), -1);
    EXPECT_EQ(store.InLineValueOffset(table.FieldByName("I"), 2), -1);
    RecordPtr record = newRecord(table.Store());
    table.Use(record.get());
    // Writes by one way and reads by the other, in both directions, so that the two agree on the
    // flag and on the bytes. The field must be null on entry, as the first read expects to find
    // nothing.
    const auto check = [&]<typename T>(const char* name, T sample) {
        SCOPED_TRACE(name);
        const TField& field = table.FieldByName(name);
        const int offset = store.InLineValueOffset(field, sizeof(T));
        ASSERT_EQ(offset, store.FieldDataOffset(field));
        T read{};
        EXPECT_FALSE(TdmqCommon::GetInLineValue(*record, offset, read));
        TdmqCommon::SetInLineValue(*record, offset, sample);
        T native{};
        ASSERT_TRUE(store.GetRecordFieldData(*record, field, &native, table));
        EXPECT_EQ(native, sample);
        // Dividing by 3 keeps the second value within the type's range: 32767 gives 10923.
        const T other = static_cast<T>(sample / 3 + 1);
        store.SetRecordFieldData(*record, field, &other, table);
        ASSERT_TRUE(TdmqCommon::GetInLineValue(*record, offset, read));
        EXPECT_EQ(read, other);
    };
    for (int round = 0; round < 10; ++round) {
        check("S", static_cast<std::int16_t>(random(-32768, 32767)));
        check("I", static_cast<std::int32_t>(random(-1 << 30, 1 << 30)));
        // The shift by 20 bits moves the samples beyond 32 bits, so all eight bytes matter.
        check("L", static_cast<std::int64_t>(random(-1 << 30, 1 << 30)) << 20);
        check("D", static_cast<double>(random(0, 1 << 30)) * 1000.0);
        for (const char* name : {"S", "I", "L", "D"}) {
            // Makes the fields null again, which the first read of the next round depends on.
            table.FieldByName(name).Clear();
        }
    }
}

// Reading store records one after another into one cursor buffer, which keeps its value buffers
// where they have room, gives what freeing the buffer and copying each record gives: the same
// header, fixed part, flags and values, whatever lengths, nulls and own edits come by.
TEST_F(StoredValuesTest, ReadingIntoABufferEqualsAFreshCopy)
{
    Define(mtpfFast);
    TdmqCommon& store = table.Store();
    testsupport::SeededRandom random(20261216);
    // Gives texts from empty up to 50 letters, the full size of Nev, so the lengths in the reused
    // buffer both grow and shrink.
    const auto text = [&] {
        std::string value(static_cast<std::size_t>(random(0, 50)), 'x');
        for (char& c : value) {
            c = static_cast<char>(random('a', 'z'));
        }
        return value;
    };
    std::vector<RecordPtr> sources;
    for (int i = 0; i < 40; ++i) {
        sources.push_back(newRecord(store));
        table.Use(sources.back().get());
        table.FieldByName("A").SetAsInteger(random(-5, 5));
        for (const char* name : {"Nev", "W"}) {
            if (random(0, 3) == 0) {
                table.FieldByName(name).Clear();
            } else {
                table.FieldByName(name).SetAsString(text());
            }
        }
        // These header values are set by hand, since the sources are never appended, and they give
        // the header checks below something that differs from record to record.
        sources.back()->ChangeStatus = static_cast<std::uint8_t>(random(0, 2));
        sources.back()->RecordSerial = static_cast<std::uint32_t>(i);
        sources.back()->StoreSlot = i;
    }
    // Lives through all rounds, so whatever one read leaves behind meets the next one.
    RecordPtr reused = newRecord(store);
    // Writes null as a word, which keeps it apart from an empty text when two records are
    // compared. It leaves the table on the record shown.
    const auto show = [&](TdmqRecord* record) {
        table.Use(record);
        std::string shown;
        for (const char* name : {"A", "Nev", "W"}) {
            db::TField& field = table.FieldByName(name);
            shown += field.IsNull() ? std::string("<null>") : field.AsString();
            shown += '|';
        }
        return shown;
    };
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        const TdmqRecord* source = sources[static_cast<std::size_t>(random(0, 39))].get();
        if (random(0, 4) == 0) {
            // The buffer was edited meanwhile: an own out-of-line value and a changed text.
            const std::string memo = text();
            store.SetOutOfLineValue(
                *reused, table.FieldByName("M"),
                ValueBufferFrom(memo.data(), static_cast<std::uint32_t>(memo.size())));
            // The table still points to the record used last, which can be the fresh one that was
            // freed at the end of the previous round, so the buffer has to be selected before the
            // edit.
            table.Use(reused.get());
            table.FieldByName("Nev").SetAsString(text());
        }
        store.ReadRecordInto(source, reused.get());
        // The reference result: a new record, initialised and then filled from the same source,
        // with no earlier contents that could remain.
        RecordPtr fresh = newRecord(store);
        store.InitRecord(fresh.get());
        store.CopyRecordFixedPart(source, fresh.get());
        EXPECT_EQ(reused->StoreSlot, fresh->StoreSlot);
        EXPECT_EQ(reused->RecordSerial, fresh->RecordSerial);
        EXPECT_EQ(reused->ChangeStatus, fresh->ChangeStatus);
        EXPECT_EQ(reused->RecordFlags, fresh->RecordFlags);
        EXPECT_EQ(std::memcmp(reused->DataArea(), fresh->DataArea(),
                              static_cast<std::size_t>(store.FixedPartSize())),
                  0);
        // No source sets M, so a value found here would be left over from the edit of the buffer.
        EXPECT_EQ(store.OutOfLineValue(*reused, table.FieldByName("M")), nullptr);
        EXPECT_EQ(show(reused.get()), show(fresh.get()));
    }
}

// Follows an out-of-line value through an edit: a buffer without a value of its own reads it
// through its store slot, an edit gives it one, and the transfer makes that the store record's
// value.
TEST_F(StoredValuesTest, BufferReadsOutOfLineValuesFromItsStoreRecord)
{
    Define(mtpfBalanced);
    TdmqCommon& store = table.Store();
    TdmqRecord* stored = store.AllocateRecord();
    table.Use(stored);
    table.FieldByName("Nev").SetAsString("hello");
    store.AppendRecord(stored);

    RecordPtr buffer = bufferOf(stored);
    table.Use(buffer.get());
    EXPECT_EQ(table.FieldByName("Nev").AsString(), "hello");

    // An edit writes into the buffer; the post moves the buffer's value into the store record.
    table.FieldByName("Nev").SetAsString("edited");
    // The edit must not reach the store record before the transfer, or it could not be abandoned.
    table.Use(stored);
    EXPECT_EQ(table.FieldByName("Nev").AsString(), "hello");
    store.TransferRecordData(buffer.get(), stored);
    EXPECT_EQ(table.FieldByName("Nev").AsString(), "edited");
    // The buffer gave its value away in the transfer, so this read goes to the store record again
    // and finds the new text there.
    table.Use(buffer.get());
    EXPECT_EQ(table.FieldByName("Nev").AsString(), "edited");

    // A buffer with no store slot holds no value of its own to fall back on.
    RecordPtr orphan = newRecord(store);
    orphan->DataArea()[store.FieldDataOffset(table.FieldByName("Nev"))] = 2;
    table.Use(orphan.get());
    EXPECT_THROW(table.FieldByName("Nev").AsString(), EMemTableInvalidRecord);
    // A was not set in this record, and as an in-line field it needs no store record to say so.
    EXPECT_FALSE(table.FieldByName("A").GetData(nullptr));
}

// A buffer finds its store record by slot, and another table can free that slot and have it filled
// again. Reads through the old buffer must then fail instead of returning the new record's text.
TEST_F(StoredValuesTest, RecordReplacedByAnAttachedTableIsRefused)
{
    Define(mtpfBalanced);
    TdmqCommon& store = table.Store();
    // An attached table takes the owner's definitions.
    StoreTestTable attached("Q");
    attached.AttachTo(table);
    // Copies the definitions in the same order, so that both tables see the shared records with
    // the same layout.
    for (const char* name : {"A", "Nev", "W", "D", "M"}) {
        const TFieldDef& def = table.FieldDefs().Find(name);
        attached.FieldDefs().Add(def.Name(), def.DataType(), def.Size());
    }
    attached.Prepare();

    TdmqRecord* stored = store.AllocateRecord();
    table.Use(stored);
    table.FieldByName("Nev").SetAsString("first");
    store.AppendRecord(stored);
    RecordPtr buffer = bufferOf(stored);

    // The list is put together by hand as the compare needs it, with the offset and number of the
    // text field.
    TdmqFieldList list;
    TField& nev = table.FieldByName("Nev");
    list.AddField(&nev, 0);
    list[0].FieldDataOffset = store.FieldDataOffset(nev);
    list[0].FieldNo = nev.FieldNo();
    RecordPtr key = newRecord(store);
    table.Use(key.get());
    nev.SetAsString("first");
    // The buffer has no text of its own, so this equal result already depends on reaching the
    // store record, as the later failing call does.
    EXPECT_EQ(store.CompareRecordFields(list, 0, key.get(), buffer.get(), false, false, 0), 0);

    // The other table deletes the record, then its slot is reused by another one.
    store.DeleteAndFreeRecord(&store.StoreRecordOf(*buffer));
    table.Use(buffer.get());
    // At this point the slot is empty; the checks further down cover the harder case where it is
    // filled again.
    EXPECT_THROW(nev.AsString(), EMemTableInvalidRecord);
    TdmqRecord* other = store.AllocateRecord();
    attached.Use(other);
    attached.FieldByName("Nev").SetAsString("second");
    store.AppendRecord(other);
    // The rest depends on the freed slot being the one reused. With equal slots, the slot number
    // alone cannot tell the two records apart.
    ASSERT_EQ(other->StoreSlot, buffer->StoreSlot);

    table.Use(buffer.get());
    try {
        nev.AsString();
        FAIL() << "read another record's value";
    } catch (const EMemTableInvalidRecord& e) {
        EXPECT_STREQ(e.what(), "Invalid record ");
    }
    // Comparing and fetching the raw value reach the store record on their own, so each has to
    // refuse it as well.
    EXPECT_THROW(store.CompareRecordFields(list, 0, key.get(), buffer.get(), false, false, 0),
                 EMemTableInvalidRecord);
    EXPECT_THROW(store.OutOfLineValue(*buffer, nev), EMemTableInvalidRecord);
}

// The compress handler gets the value in its native form and may supply other bytes to store; the
// decompress handler turns them back. Reversing the text stands in for compression, so the stored
// bytes are easy to check.
TEST_F(StoredValuesTest, CompressHooksSeeTheNativeValue)
{
    table.Store().SetPerformance(mtpfSmall);
    table.FieldDefs().Add("A", ftInteger);
    table.FieldDefs().Add("Nev", ftString, 20);
    // The handlers return pointers into these strings, so the strings are declared outside them
    // and outlive each call.
    std::string compressedWith;
    std::string packed;
    std::string unpacked;
    // Gives the integer the compressed storage that its type would not get by itself, so a field
    // that is not text goes through the handlers too.
    table.OnSetupField = [](TDataSet&, TField& field, std::uint8_t& flags) {
        if (field.FieldName() == "A") {
            flags = sfOutOfLine | sfCompressed;
        }
    };
    table.OnCompressField = [&](TDataSet& dataSet, TField& field, const void* buffer, int& size,
                                const void*& result) {
        compressedWith = dataSet.Name() + ":" + field.FieldName() + ":" + std::to_string(size);
        // For other fields the result is left unset, and the value is stored as it is; the integer
        // checked further down goes this way.
        if (field.FieldName() == "Nev") {
            // Takes the text up to its terminator, because the size passed in can be larger than
            // the text.
            packed = std::string(static_cast<const char*>(buffer));
            std::reverse(packed.begin(), packed.end());
            size = static_cast<int>(packed.size());
            result = packed.data();
        }
    };
    table.OnDecompressField = [&](TDataSet&, TField& field, const void* buffer, int& size,
                                  const void*& result) {
        if (field.FieldName() == "Nev") {
            unpacked.assign(static_cast<const char*>(buffer), static_cast<std::size_t>(size));
            std::reverse(unpacked.begin(), unpacked.end());
            size = static_cast<int>(unpacked.size());
            result = unpacked.data();
        }
    };
    table.Prepare();
    EXPECT_EQ(table.Store().FieldStorageFlags(0), sfOutOfLine | sfCompressed);

    RecordPtr record = newRecord(table.Store());
    table.Use(record.get());
    table.FieldByName("Nev").SetAsString("abcdef");
    // 81 is the size the handler was given for a text of six characters, so a handler must not
    // take it for the text's length.
    EXPECT_EQ(compressedWith, "T:Nev:81");
    const TdmqValueBuffer* stored = table.Store().OutOfLineValue(*record, table.FieldByName("Nev"));
    ASSERT_NE(stored, nullptr);
    // The buffer's length is the size the handler set, so the text is built from pointer and
    // length and not from a terminator.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ValueBufferBytes(stored)),
                          ValueBufferLength(stored)),
              "fedcba");
    EXPECT_EQ(table.FieldByName("Nev").AsString(), "abcdef");

    table.FieldByName("A").SetAsInteger(77);
    EXPECT_EQ(table.FieldByName("A").AsInteger(), 77);

    // Without handlers a compressed text keeps its characters and terminator.
    table.OnCompressField = nullptr;
    table.OnDecompressField = nullptr;
    table.FieldByName("Nev").SetAsString("hello");
    // Fetched again because the write may have replaced the buffer that the earlier pointer refers
    // to. The length is 6: five characters and the terminator.
    stored = table.Store().OutOfLineValue(*record, table.FieldByName("Nev"));
    EXPECT_EQ(ValueBufferLength(stored), 6u);
    EXPECT_EQ(table.FieldByName("Nev").AsString(), "hello");
}

// Follows the number of positions: it can grow while the tables are closed, is fixed while one is
// open, and cannot fall below the positions in use.
TEST(AttachedTables, PositionsAndTheirLimits)
{
    StoreTestTable owner("Owner");
    owner.FieldDefs().Add("A", ftInteger);
    TdmqCommon& store = owner.Store();
    store.SetAttachMaxCount(2);
    StoreTestTable query("Query");
    query.AttachTo(owner);
    EXPECT_EQ(owner.AttachSlot(), 0);
    EXPECT_EQ(query.AttachSlot(), 1);
    EXPECT_EQ(store.AttachMaxCount(), 2);

    StoreTestTable third("Third");
    // Both positions are taken, so attaching raises the limit to 3, which is allowed as no table
    // is open yet.
    third.AttachTo(owner);
    EXPECT_EQ(third.AttachSlot(), 2);
    EXPECT_EQ(store.AttachMaxCount(), 3);
    // Detaching empties the position but keeps it, which is what lets a table attach later while
    // the owner is open.
    store.DetachTable(&third);
    EXPECT_EQ(store.AttachedTable(2), nullptr);

    owner.Open();
    EXPECT_TRUE(store.IsAnyTableActive());
    third.AttachTo(owner);
    EXPECT_EQ(third.AttachSlot(), 2);
    store.DetachTable(&third);
    StoreTestTable late("Late");
    store.AttachTable(&late);
    EXPECT_EQ(late.AttachSlot(), 2);
    StoreTestTable refused("Refused");
    try {
        // Position 2 is taken by now and a new one would change the layout of records in use, so a
        // full list refuses the table while the owner is open.
        store.AttachTable(&refused);
        FAIL() << "attached to a full list while a table is open";
    } catch (const EMemTableError& e) {
        EXPECT_STREQ(e.what(), "Table must be closed for this operation.");
    }
    // Setting the count it already has passes even with an open table; a real change on the next
    // line does not.
    store.SetAttachMaxCount(3);
    EXPECT_THROW(store.SetAttachMaxCount(4), EMemTableError);
    owner.Close();
    store.DetachTable(&late);

    try {
        store.SetAttachMaxCount(0);
        FAIL() << "count 0 accepted";
    } catch (const platform::ERangeError& e) {
        EXPECT_STREQ(e.what(), "Invalid argument.");
    }
    // Now the tables are closed, but the query still holds position 1, so a count of 1 would leave
    // it without a place.
    EXPECT_THROW(store.SetAttachMaxCount(1), EMemTableError);
    store.SetAttachMaxCount(4);
    EXPECT_EQ(store.AttachMaxCount(), 4);
}

TEST(AttachedTables, BroadcastsReachOpenTables)
{
    StoreTestTable owner("Owner");
    owner.FieldDefs().Add("A", ftInteger);
    owner.Store().SetAttachMaxCount(2);
    StoreTestTable query("Query");
    query.AttachTo(owner);
    query.FieldDefs().Add("A", ftInteger);
    owner.Open();
    TdmqCommon& store = owner.Store();

    // The query is not open yet, so its log must stay empty.
    store.BroadcastChange(&owner, kChangeEdit, 5, nullptr, nullptr);
    EXPECT_EQ(owner.Log, std::vector<std::string>{"Owner.Reflect(1,5)"});
    EXPECT_TRUE(query.Log.empty());

    query.Open();
    owner.Log.clear();
    // The table that made the change is told the position, 3, while the other one gets -1, since
    // the position has a meaning only in the first table's view.
    store.BroadcastChange(&query, kChangeInsert, 3, nullptr, nullptr);
    store.MarkAllIndexesUnsorted();
    appendWith(owner, 1);
    store.EmptyTables();
    // The logs hold the calls in order, so this also checks that the broadcasts arrive in the
    // order they were made. Appending a record adds no entry.
    EXPECT_EQ(owner.Log, (std::vector<std::string>{"Owner.Reflect(0,-1)", "Owner.MarkUnsorted",
                                                   "Owner.ClearTableView"}));
    EXPECT_EQ(query.Log, (std::vector<std::string>{"Query.Reflect(0,3)", "Query.MarkUnsorted",
                                                   "Query.ClearTableView"}));
    EXPECT_EQ(store.SlotCount(), 0);

    // The table passed in is the one left open.
    store.CloseTables(&owner);
    EXPECT_TRUE(owner.Active());
    EXPECT_FALSE(query.Active());
}

// The owner is held by pointer so that it can be destroyed while the query is still open and
// attached.
TEST(AttachedTables, FreeingTheStoreReleasesAttachedTables)
{
    auto owner = std::make_unique<StoreTestTable>("Owner");
    owner->FieldDefs().Add("A", ftInteger);
    owner->Store().SetAttachMaxCount(2);
    StoreTestTable query("Query");
    query.AttachTo(*owner);
    query.FieldDefs().Add("A", ftInteger);
    owner->Open();
    query.Open();
    appendWith(*owner, 1);
    owner.reset();
    EXPECT_FALSE(query.Active());
    EXPECT_EQ(query.Log, std::vector<std::string>{"Query.StoreReleased"});
    // The query must not keep pointing to the destroyed store; after the release it has a store of
    // its own.
    EXPECT_EQ(query.Store().OwnerTable(), &query);
}

} // namespace
} // namespace dmq
