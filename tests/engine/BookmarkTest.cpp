/*
 * Checks that a memory table's bookmark names a record by slot, serial number and data generation,
 * and that going to a bookmark whose record is gone or hidden leaves the current record current.
 * Catalogue builds a three-record table, and its markOf moves the cursor to a record before taking
 * the bookmark, so a test moves away again before it tries to go back. bookmarkOf builds the
 * expected bytes without the table's own code. The slot tests work instead on a raw record buffer,
 * which they take from the store and must give back themselves.
 */
#include <bit>
#include <cstdint>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "engine/dmqMemTable_Internal.h"
#include "tests/engine/MemTableFixture.h"
#include "tests/engine/StoreTestTable.h"
#include "tests/support/MessageOf.h"

namespace {

using dmq::TdmqRecord;
using enginetest::MemTable;

// Reaches the bookmark hooks the framework calls.
class BookmarkTable : public MemTable
{
public:
    using MemTable::MemTable;
    using TdmqCustomMemTable::GetBookmarkData;
    using TdmqCustomMemTable::GetBookmarkFlag;
    using TdmqCustomMemTable::SetBookmarkData;
    using TdmqCustomMemTable::SetBookmarkFlag;
};

// Appends the lowest byte first: 0x12345678 goes in as 78, 56, 34, 12. Shifting the value, rather
// than copying its memory, gives this order whatever the byte order of the machine.
void putLE(db::TBookmark& bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// The layout by hand: StoreSlot, RecordSerial, DataGeneration, 32 bits each, least significant
// byte first.
db::TBookmark bookmarkOf(std::int32_t slot, std::uint32_t serial, std::uint32_t generation)
{
    db::TBookmark bytes;
    // The cast keeps the bit pattern, so slot -1, which stands for no record, becomes four FF
    // bytes.
    putLE(bytes, static_cast<std::uint32_t>(slot));
    putLE(bytes, serial);
    putLE(bytes, generation);
    return bytes;
}

using testsupport::messageOf;

std::string current(MemTable& table)
{
    return table.FieldByName("Nev").AsString();
}

void moveTo(MemTable& table, const std::string& nev)
{
    for (table.First(); !table.Eof(); table.Next()) {
        if (current(table) == nev) {
            return;
        }
    }
    // FAIL returns from this function alone, so a caller such as markOf goes on with the cursor
    // past the last record. It also needs the function to return void.
    FAIL() << "no record " << nev;
}

// a (Kod 3), b (Kod 1), c (Kod 3) in slots 0, 1, 2, and an index ByKod; the table open on a.
struct Catalogue
{
    Catalogue()
    {
        table.Define();
        table.IndexDefs().Add("ByKod", "Kod", 0);
        table.Open();
        a = table.Add("a", 3);
        b = table.Add("b", 1);
        c = table.Add("c", 3);
        table.First();
    }

    db::TBookmark markOf(const std::string& nev)
    {
        moveTo(table, nev);
        return table.GetBookmark();
    }

    BookmarkTable table;
    TdmqRecord* a = nullptr;
    TdmqRecord* b = nullptr;
    TdmqRecord* c = nullptr;
};

// GoogleTest builds a new fixture object for each test, so a test may delete, sort or filter its
// table without affecting the next one.
class BookmarkTest : public ::testing::Test, public Catalogue
{};

static_assert(std::endian::native == std::endian::little, "golden bytes are little-endian");

TEST_F(BookmarkTest, NamesSlotSerialAndGeneration)
{
    // In a newly filled table the serials count from 0 as the slots do, so b is slot 1 with serial
    // 1. The generation is read from the store, since the test does not depend on its value.
    const std::uint32_t generation = table.Store().DataGeneration();
    EXPECT_EQ(markOf("b"), bookmarkOf(1, 1, generation));
    EXPECT_EQ(markOf("c"), bookmarkOf(2, 2, generation));
}

// The flag and the record reference share one slot word; neither may clobber the other, at
// the largest slot and serial the store can hand out too.
TEST_F(BookmarkTest, SlotKeepsFlagAndReferenceApart)
{
    struct Case
    {
        std::int32_t slot;
        std::uint32_t serial;
    };
    const Case kCases[] = {
        {0, 0},
        {1, 7},
        {0x12345678, 0x7654321},
        {static_cast<std::int32_t>(dmq::kMaxRecordSerial), dmq::kMaxRecordSerial},
    };
    const db::TBookmarkFlag kFlags[] = {db::bfCurrent, db::bfBOF, db::bfEOF, db::bfInserted};
    TdmqRecord* buffer = table.Store().AllocateRecord();
    auto* raw = reinterpret_cast<db::TRecordBuffer>(buffer);
    const std::uint32_t generation = table.Store().DataGeneration();
    // This c hides the fixture's record pointer of the same name.
    for (const Case& c : kCases) {
        for (db::TBookmarkFlag flag : kFlags) {
            SCOPED_TRACE(std::to_string(c.slot) + "/" + std::to_string(c.serial) + " flag " +
                         std::to_string(flag));
            table.Store().InitRecord(buffer);
            // The reference is written after the flag, so the flag check below shows that writing
            // a reference keeps the flag. Changing the flag to bfInserted and back then tests the
            // reverse: slot and serial must read back unchanged.
            table.SetBookmarkFlag(raw, flag);
            table.SetBookmarkData(raw, bookmarkOf(c.slot, c.serial, generation));
            EXPECT_EQ(table.GetBookmarkFlag(raw), flag);
            table.SetBookmarkFlag(raw, db::bfInserted);
            table.SetBookmarkFlag(raw, flag);
            db::TBookmark read;
            table.GetBookmarkData(raw, read);
            EXPECT_EQ(read, bookmarkOf(c.slot, c.serial, generation));
        }
    }
    // No reference (a malformed block names none): an empty reference, flag untouched.
    table.Store().InitRecord(buffer);
    table.SetBookmarkFlag(raw, db::bfEOF);
    // Three bytes are too few for the twelve of a bookmark. Reading back gives slot -1 and serial
    // 0, yet the store's current generation, not zero.
    table.SetBookmarkData(raw, db::TBookmark{1, 2, 3});
    db::TBookmark read;
    table.GetBookmarkData(raw, read);
    EXPECT_EQ(read, bookmarkOf(-1, 0, generation));
    EXPECT_EQ(table.GetBookmarkFlag(raw), db::bfEOF);
    table.Store().FreeRecord(buffer, false);
}

// One record buffer of a shared store keeps a separate bookmark for each of the two tables. Both
// write before either reads: if they shared a slot, the owner would read 9 and 90 instead of its
// own 4 and 40.
TEST(BookmarkSlotTest, AttachedTablesUseTheirOwnSlots)
{
    BookmarkTable owner;
    owner.Define();
    owner.SetAttachMaxCount(2);
    BookmarkTable query("QueryMemT");
    query.SetAttachedTo(&owner);
    query.Open();
    TdmqRecord* buffer = owner.Store().AllocateRecord();
    auto* raw = reinterpret_cast<db::TRecordBuffer>(buffer);
    const std::uint32_t generation = owner.Store().DataGeneration();
    owner.SetBookmarkData(raw, bookmarkOf(4, 40, generation));
    owner.SetBookmarkFlag(raw, db::bfInserted);
    query.SetBookmarkData(raw, bookmarkOf(9, 90, generation));
    query.SetBookmarkFlag(raw, db::bfEOF);
    db::TBookmark read;
    owner.GetBookmarkData(raw, read);
    EXPECT_EQ(read, bookmarkOf(4, 40, generation));
    EXPECT_EQ(owner.GetBookmarkFlag(raw), db::bfInserted);
    query.GetBookmarkData(raw, read);
    EXPECT_EQ(read, bookmarkOf(9, 90, generation));
    EXPECT_EQ(query.GetBookmarkFlag(raw), db::bfEOF);
    owner.Store().FreeRecord(buffer, false);
}

// Every way a bookmark can stop naming its record: it is no longer valid, compares 0, and
// going to it keeps the current record current without an error.
TEST_F(BookmarkTest, StaleBookmarksAreInvalidAndGoNowhere)
{
    struct Case
    {
        const char* name;
        std::function<void(Catalogue&)> makeStale;
    };
    const Case kCases[] = {
        {"record deleted", [](Catalogue& t) { t.table.Remove(t.b); }},
        {"slot reused by another record",
         [](Catalogue& t) {
             t.table.Remove(t.b);
             TdmqRecord* d = t.table.Add("d", 9);
             // Slot 1 now holds a live record again, so the slot number alone cannot tell d from
             // b; the serial has to. A failed ASSERT here ends just the lambda, and the checks
             // after makeStale still run.
             ASSERT_EQ(d->StoreSlot, 1);
         }},
        {"table emptied, slots filled again",
         [](Catalogue& t) {
             t.table.EmptyTable();
             t.table.Add("x", 1);
             t.table.Add("y", 2);
             t.table.Add("z", 3);
         }},
        {"emptied through the attached store",
         [](Catalogue& t) {
             t.table.Store().EmptyTables();
             t.table.Add("x", 1);
             t.table.Add("y", 2);
         }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new catalogue for each case, since makeStale changes the table. The fixture's own
        // table is not used in this test.
        Catalogue t;
        const db::TBookmark stale = t.markOf("b");
        ASSERT_TRUE(t.table.BookmarkValid(stale));
        c.makeStale(t);
        // Ends on the last record but one, so that a wrong jump to the last record would show.
        // With b deleted, a and c remain and the cursor stands on a.
        t.table.Last();
        t.table.Prior();
        const std::string before = current(t.table);
        EXPECT_FALSE(t.table.BookmarkValid(stale));
        EXPECT_EQ(t.table.CompareBookmarks(stale, stale), 0);
        // A result of 0 does not prove that two bookmarks name the same record: a stale one
        // compares 0 with the valid bookmark of the current record too.
        EXPECT_EQ(t.table.CompareBookmarks(stale, t.table.GetBookmark()), 0);
        EXPECT_EQ(messageOf([&] { t.table.GotoBookmark(stale); }), "(no error)");
        EXPECT_EQ(current(t.table), before);
    }
}

TEST_F(BookmarkTest, GotoReturnsToTheRecord)
{
    const db::TBookmark mark = markOf("b");
    table.Last();
    table.GotoBookmark(mark);
    EXPECT_EQ(current(table), "b");
    EXPECT_EQ(table.CursorPosition(), 1);
    // Re-sorted, the record is found at its new place.
    table.SetIndexName("ByKod");
    // ByKod sorts the Kod values 3, 1, 3 as 1, 3, 3, which moves b from position 1 to position 0.
    // Going to the last record first makes GotoBookmark do the work.
    table.Last();
    table.GotoBookmark(mark);
    EXPECT_EQ(current(table), "b");
    EXPECT_EQ(table.CursorPosition(), 0);
}

TEST_F(BookmarkTest, AbsentBookmarkIsTheOnlyError)
{
    EXPECT_EQ(messageOf([&] { table.GotoBookmark(db::TBookmark()); }), "Bookmark -200 not found.");
    // Eight bytes are two of the three 32-bit parts and count as no bookmark, like the empty one.
    // The twelve bytes with slot -1 further down are a complete bookmark, so they raise nothing.
    EXPECT_EQ(messageOf([&] {
                  table.GotoBookmark(db::TBookmark{1, 2, 3, 4, 5, 6, 7, 8});
              }),
              "Bookmark -200 not found.");
    EXPECT_FALSE(table.BookmarkValid(db::TBookmark()));
    // A bookmark naming no record does nothing.
    moveTo(table, "c");
    table.GotoBookmark(bookmarkOf(-1, 0, table.Store().DataGeneration()));
    EXPECT_EQ(current(table), "c");
}

TEST_F(BookmarkTest, RecordHiddenByTheFilterKeepsTheCursor)
{
    const db::TBookmark hidden = markOf("c");
    table.SetOnFilterRecordEvent([](db::TDataSet& dataSet, bool& accept) {
        accept = dataSet.FieldByName("Nev").AsString() != "c";
    });
    table.SetFilteredValue(true);
    // The filter hides c but leaves it in the store, so its bookmark stays valid although the
    // cursor cannot be placed on it.
    EXPECT_TRUE(table.BookmarkValid(hidden));
    moveTo(table, "b");
    // Stepping past the last visible record leaves the cursor on the hidden one.
    table.Next();
    ASSERT_TRUE(table.Eof());
    EXPECT_EQ(messageOf([&] { table.GotoBookmark(hidden); }), "(no error)");
    EXPECT_EQ(current(table), "b");
    table.Next();
    // Slot 2 belongs to c, but c has serial 2, not 99, so this bookmark names no record. The
    // cursor must come back to b again.
    EXPECT_EQ(messageOf([&] { table.GotoBookmark(bookmarkOf(2, 99, 0)); }), "(no error)");
    EXPECT_EQ(current(table), "b");
}

TEST_F(BookmarkTest, CompareFollowsTheCurrentOrder)
{
    // The bookmarks are taken once and stay usable after each change of index; the result follows
    // the order in force. Comparing a with b gives -1 in insertion order and 1 under ByKod, where
    // b comes first.
    const db::TBookmark markA = markOf("a");
    const db::TBookmark markB = markOf("b");
    const db::TBookmark markC = markOf("c");
    struct Case
    {
        const char* index;
        const db::TBookmark& first;
        const db::TBookmark& second;
        int expected;
    };
    const Case kCases[] = {
        {"", markA, markA, 0},
        {"", markA, markB, -1},
        {"", markC, markB, 1},
        // ByKod: b (1), then a and c (both 3) in the order the index holds them.
        {"ByKod", markA, markB, 1},
        {"ByKod", markB, markC, -1},
        {"ByKod", markA, markC, -1},
        {"ByKod", markC, markA, 1},
        {"ByKod", markC, markC, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.index) + " " + std::to_string(c.expected));
        table.SetIndexName(c.index);
        EXPECT_EQ(table.CompareBookmarks(c.first, c.second), c.expected);
    }
}

} // namespace
