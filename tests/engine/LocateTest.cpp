/*
 * Checks key searches and ad hoc sorting on an in-memory table, through the table's public calls.
 * A fresh table is defined and opened for each test, then filled by broadcasts rather than by
 * posting, so row order is the order of adding until a test selects or builds an index. The tests
 * watch the state that a search shares with navigation: the cursor, the found flag, the scroll
 * events and the current index. Expected rows follow from arithmetic on the row number, so a
 * change to the row pattern means recalculating the keys.
 */
#include <cmath>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/dmqMemTable.h"
#include "engine/dmqMemTable_Internal.h"
#include "tests/engine/LocateFixture.h"
#include "tests/support/UserLocaleScope.h"

namespace {

using enginetest::Catalogue;
using enginetest::message;

class LocateTest : public testsupport::HungarianCollationTest
{
protected:
    void SetUp() override
    {
        // Definitions come before Open because filling the table looks its fields up by name, and
        // those exist on the open table.
        table.Define();
        table.Open();
    }

    // FileID 1..count; Nev "név<i>", TipusKod i % 3, CDID i / 10.
    void AddRows(int count)
    {
        for (int i = 1; i <= count; ++i) {
            table.Add({i, "név" + std::to_string(i), i % 3, i / 10, i * 1.5});
        }
        // Returns to row 1, so tests start from the same place regardless of how many rows were
        // added.
        table.First();
    }

    Catalogue table;
};

// BeforeScroll has to run while the old record is still current and AfterScroll once the new one
// is, which is why the handlers record the FileID they see and not just a call.
TEST_F(LocateTest, FoundMovesTheCursorAndFiresBothScrollEvents)
{
    AddRows(30);
    std::vector<std::string> events;
    table.BeforeScroll = [&](db::TDataSet& t) {
        events.push_back("before " + std::to_string(t.FieldByName("FileID").AsInteger()));
    };
    table.AfterScroll = [&](db::TDataSet& t) {
        events.push_back("after " + std::to_string(t.FieldByName("FileID").AsInteger()));
    };
    // Last followed by Next leaves the table at Eof with record 30 still current, so the search
    // also has to clear the end flag. Clearing the list afterwards drops the events these two
    // moves fired.
    table.Last();
    table.Next();
    ASSERT_TRUE(table.Eof());
    events.clear();

    // 17 % 3 is 2, so both key values belong to row 17.
    EXPECT_TRUE(table.Locate("FileID;TipusKod", db::Variant::Array({17, 2}), 0));
    EXPECT_TRUE(table.Found());
    EXPECT_EQ(table.FileId(), 17);
    EXPECT_EQ(table.RecNo(), 17);
    EXPECT_FALSE(table.Eof());
    EXPECT_EQ(events, (std::vector<std::string>{"before 30", "after 17"}));
    table.Next();
    EXPECT_EQ(table.FileId(), 18);
}

TEST_F(LocateTest, NotFoundKeepsTheCursorAndFiresOnlyBeforeScroll)
{
    AddRows(30);
    // Starting in the middle makes a stray move visible in either direction. Row 12 has TipusKod
    // 12 % 3 = 0, which the second case below contradicts with 1.
    table.Locate("FileID", db::Variant(12), 0);
    int before = 0;
    int after = 0;
    table.BeforeScroll = [&](db::TDataSet&) { ++before; };
    table.AfterScroll = [&](db::TDataSet&) { ++after; };

    const struct
    {
        const char* name;
        const char* fields;
        // Each key fails differently: 31 is past the last of 30 rows, {12, 1} matches in its first
        // field only, no row holds a null TipusKod, and the names stop at név30.
        db::Variant values;
    } kMisses[] = {
        {"missing id", "FileID", db::Variant(31)},
        {"second field differs", "FileID;TipusKod", db::Variant::Array({12, 1})},
        {"null key", "TipusKod", db::Variant::Null()},
        {"name", "Nev", db::Variant("név99")},
    };
    for (const auto& miss : kMisses) {
        SCOPED_TRACE(miss.name);
        // Reset on each pass because the Next and Prior of the previous one also fire the
        // counters.
        before = after = 0;
        EXPECT_FALSE(table.Locate(miss.fields, miss.values, 0));
        EXPECT_FALSE(table.Found());
        EXPECT_EQ(before, 1);
        EXPECT_EQ(after, 0);
        EXPECT_EQ(table.FileId(), 12);
        // Stepping to 13 shows that the position itself survived the miss, not just the values of
        // record 12. Prior then restores the start for the next case.
        table.Next();
        EXPECT_EQ(table.FileId(), 13);
        table.Prior();
    }
}

TEST_F(LocateTest, CaseAndPartialOptions)
{
    table.Add({1, "Alma", 0});
    table.Add({2, "alma", 0});
    table.Add({3, "almafa", 0});
    table.Add({4, "Körte", 0});
    table.Add({5, "ALMÁS", 0});
    table.First();
    // A fileId of 0 means no match is expected. Where several rows match, the first in row order
    // wins: "ALMA" without case gives 1 and not 2. The cases share one cursor, and "almaf" finds
    // row 3 after the cursor was left on row 4, so a search does not begin at the current record.
    const struct
    {
        const char* name;
        const char* fields;
        const char* key;
        db::TLocateOptions options;
        int fileId;
    } kCases[] = {
        {"exact", "Nev", "alma", 0, 2},
        {"case differs", "Nev", "ALMA", 0, 0},
        {"case-insensitive", "Nev", "ALMA", db::loCaseInsensitive, 1},
        {"accent still counts", "Nev", "KORTE", db::loCaseInsensitive, 0},
        {"accented case-insensitive", "Nev", "körte", db::loCaseInsensitive, 4},
        {"prefix without partial", "Nev", "almaf", 0, 0},
        {"partial", "Nev", "almaf", db::loPartialKey, 3},
        {"partial is case-sensitive", "Nev", "ALM", db::loPartialKey, 5},
        {"partial and case-insensitive", "Nev", "ALM", db::loPartialKey | db::loCaseInsensitive, 1},
        {"key longer than every text", "Nev", "almafaág", db::loPartialKey, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const bool found = table.Locate(c.fields, db::Variant(c.key), c.options);
        EXPECT_EQ(found, c.fileId != 0);
        if (found) {
            EXPECT_EQ(table.FileId(), c.fileId);
        }
    }
}

// The search passes no options, and "ALMA" would then miss "alma" in row order. It matches here
// because the current index was defined with the C flag on Nev.
TEST_F(LocateTest, TheCurrentIndexLendsItsCaseInsensitiveOption)
{
    // The definition is added while the table is closed and becomes a usable index on reopening.
    // Rows are added after that, since closing discards the records.
    table.Close();
    table.IndexDefs().Add("ByName", "Nev:C", 0);
    table.Open();
    table.Add({1, "Körte", 0});
    table.Add({2, "alma", 0});
    table.SetIndexName("ByName");
    EXPECT_TRUE(table.Locate("Nev", db::Variant("ALMA"), 0));
    EXPECT_EQ(table.FileId(), 2);
}

// Sizes on both sides of the accelerator's threshold.
class LocateFilteredTest : public LocateTest, public ::testing::WithParamInterface<int>
{};

TEST_P(LocateFilteredTest, NeverLandsOnAHiddenRecord)
{
    const int count = GetParam();
    AddRows(count);
    // FileID 7 and count - 2 share CDID 1000; only the second one passes the filter.
    table.Change(table.Indexes().RowOrder().Entry(6), {7, "rejtett", 1, 1000});
    // Entry counts from 0, so count - 3 is the row with FileID count - 2: with 10 rows, entry 7 is
    // FileID 8. Ordinary CDID values reach only 20 at 200 rows, so 1000 belongs to the two changed
    // rows alone.
    table.Change(table.Indexes().RowOrder().Entry(count - 3), {count - 2, "látható", 1, 1000});
    table.SetOnFilterRecordEvent([](db::TDataSet& t, bool& accept) {
        accept = t.FieldByName("Nev").AsString() != "rejtett";
    });
    table.SetFilteredValue(true);

    EXPECT_TRUE(table.Locate("CDID", db::Variant(1000), 0));
    EXPECT_EQ(table.FileId(), count - 2);
    // The large table is answered by the row order's accelerator.
    EXPECT_EQ(table.LocateCacheActive(), count > 100);
    // A hidden record counts as missing for Locate and Lookup alike, and the miss leaves the
    // cursor on the earlier hit.
    EXPECT_FALSE(table.Locate("FileID", db::Variant(7), 0));
    EXPECT_EQ(table.FileId(), count - 2);
    EXPECT_TRUE(table.Lookup("FileID", db::Variant(7), "Nev").IsNull());

    // With the filter off, FileID 7 is the first match again, so an answer found under the filter
    // must not be reused.
    table.SetFilteredValue(false);
    EXPECT_TRUE(table.Locate("CDID", db::Variant(1000), 0));
    EXPECT_EQ(table.FileId(), 7);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LocateFilteredTest, ::testing::Values(10, 200));

// Follows the index count through searches on a key that no defined index covers. 500 % 3 is 2 and
// 900 % 3 is 0, so those pairs exist, while {900, 1} does not.
TEST_F(LocateTest, AutomaticIndexIsNamedAfterTheKeyAndReused)
{
    table.Close();
    table.IndexDefs().Add("ByCD", "CDID", 0);
    table.Open();
    AddRows(1000);

    // With AutoAddIndexes off the row order is scanned and nothing is added.
    const int indexes = table.Indexes().IndexCount();
    EXPECT_TRUE(table.Locate("FileID;TipusKod", db::Variant::Array({500, 2}), 0));
    EXPECT_EQ(table.FileId(), 500);
    EXPECT_EQ(table.Indexes().IndexCount(), indexes);

    table.SetAutoAddIndexes(true);
    // Selects an index on another field, so the search has to use a different one. ByCD must still
    // be current afterwards: the automatic index serves the search without changing the visible
    // order.
    table.SetIndexName("ByCD");
    EXPECT_TRUE(table.Locate("FileID;TipusKod", db::Variant::Array({500, 2}), 0));
    EXPECT_EQ(table.FileId(), 500);
    ASSERT_EQ(table.Indexes().IndexCount(), indexes + 1);
    const dmq::TdmqIndex* added = table.Indexes().IndexByName("__MT__AUTO_FileID;TipusKod");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->FieldNames(), "FileID;TipusKod");
    // The row order is counted among the indexes but has no definition. ByCD is definition 0, so
    // the new one is at indexes - 1 = 1.
    EXPECT_EQ(table.IndexDefs().IndexOf("__MT__AUTO_FileID;TipusKod"), indexes - 1);
    EXPECT_EQ(table.CurrentIndex()->Name(), "ByCD");

    EXPECT_TRUE(table.Locate("FileID;TipusKod", db::Variant::Array({900, 0}), 0));
    EXPECT_EQ(table.FileId(), 900);
    EXPECT_FALSE(table.Locate("FileID;TipusKod", db::Variant::Array({900, 1}), 0));
    EXPECT_EQ(table.Indexes().IndexCount(), indexes + 1);
    // The same pointer after a hit and a miss shows that the index was kept, not dropped and
    // rebuilt under its name.
    EXPECT_EQ(table.Indexes().IndexByName("__MT__AUTO_FileID;TipusKod"), added);
}

// Locate and Lookup must reject a bad key with the same text. The memo case puts a valid field
// first, so checking only the first field would not pass, and a call that raises nothing yields
// "no error" and fails the comparison.
TEST_F(LocateTest, KeyErrors)
{
    AddRows(5);
    const struct
    {
        const char* name;
        const char* fields;
        db::Variant values;
        const char* error;
    } kCases[] = {
        {"memo", "FileID;Megj", db::Variant::Array({1, "x"}),
         "MemTable: Can't index on field Megj"},
        {"no field", "", db::Variant(1), "There must be at least one field"},
        {"one value for two fields", "FileID;CDID", db::Variant(1), "More fields than values"},
        {"two dimensions", "FileID", db::Variant::Array({1, 2}, 2),
         "Values variant array has invalid dimension count"},
        {"unknown field", "Nincs", db::Variant(1), "MemTable: Field 'Nincs' not found"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(message([&] { table.Locate(c.fields, c.values, 0); }), c.error);
        EXPECT_EQ(message([&] { table.Lookup(c.fields, c.values, "Nev"); }), c.error);
    }
}

TEST_F(LocateTest, LookupReadsWithoutMoving)
{
    AddRows(30);
    table.Locate("FileID", db::Variant(3), 0);
    int scrolls = 0;
    // Attached after the Locate above, so the counter covers only the lookups.
    table.BeforeScroll = [&](db::TDataSet&) { ++scrolls; };
    table.AfterScroll = [&](db::TDataSet&) { ++scrolls; };

    // One result field gives a plain value, while several give an array in the order they were
    // named. Lookup also sets Found, although it leaves the cursor alone.
    EXPECT_EQ(table.Lookup("FileID", db::Variant(25), "Nev").AsString(), "név25");
    EXPECT_TRUE(table.Found());
    // CDID 2 covers FileID 20 to 29, and of these 22, 25 and 28 have TipusKod 1. The first in row
    // order, 22, is the answer.
    const db::Variant both =
        table.Lookup("CDID;TipusKod", db::Variant::Array({2, 1}), "FileID;Nev");
    ASSERT_TRUE(both.IsArray());
    EXPECT_EQ(both.Element(0).AsInteger(), 22);
    EXPECT_EQ(both.Element(1).AsString(), "név22");
    EXPECT_TRUE(table.Lookup("FileID", db::Variant(31), "Nev").IsNull());
    EXPECT_FALSE(table.Found());
    EXPECT_EQ(scrolls, 0);
    EXPECT_EQ(table.FileId(), 3);
}

TEST_F(LocateTest, SortByFieldsReplacesItsIndexAndAnEmptyTextFreesIt)
{
    table.Add({1, "Barack", 1});
    table.Add({2, "alma", 2});
    table.Add({3, "Cseresznye", 1});
    table.Add({4, "Alma", 1});
    table.Locate("FileID", db::Variant(3), 0);
    const int indexes = table.Indexes().IndexCount();
    // Walking the table leaves the cursor at the end, so a check on the current record has to come
    // before this call or after a new Locate.
    const auto order = [&] {
        std::vector<int> ids;
        for (table.First(); !table.Eof(); table.Next()) {
            ids.push_back(table.FileId());
        }
        return ids;
    };

    // The sort changes the order but keeps record 3 current. Its index stays out of IndexName and
    // IndexFieldNames, which remain empty.
    table.SortByFields("Nev", 0);
    const dmq::TdmqIndex* first = table.DefaultSortIndex();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Name(), "__MT__DEFSORT");
    EXPECT_EQ(table.CurrentIndex(), first);
    EXPECT_EQ(table.FileId(), 3);
    EXPECT_EQ(table.IndexName(), "");
    EXPECT_EQ(table.IndexFieldNames(), "");
    EXPECT_EQ(table.Indexes().IndexCount(), indexes + 1);
    EXPECT_EQ(order(), (std::vector<int>{2, 4, 1, 3}));

    // Kind 1 comes first with its names descending, Cseresznye, Barack, Alma, and then the single
    // row of kind 2. The count stays at indexes + 1 because there is one sort index at a time.
    table.SortByFields("TipusKod;Nev:D", 0);
    ASSERT_NE(table.DefaultSortIndex(), nullptr);
    EXPECT_EQ(table.Indexes().IndexCount(), indexes + 1);
    EXPECT_EQ(table.Indexes().IndexByName("__MT__DEFSORT"), table.DefaultSortIndex());
    EXPECT_EQ(order(), (std::vector<int>{3, 1, 4, 2}));

    // Without case, "alma" and "Alma" are equal, and the tie stays in row order, 2 before 4, even
    // though the sort is descending.
    table.SortByFields("Nev", dmq::mtcoDescending | dmq::mtcoCaseInsensitive);
    EXPECT_EQ(order(), (std::vector<int>{3, 1, 2, 4}));

    table.Locate("FileID", db::Variant(4), 0);
    // A text of spaces alone counts as empty. Dropping the sort index keeps record 4 current.
    table.SortByFields("  ", 0);
    EXPECT_EQ(table.DefaultSortIndex(), nullptr);
    EXPECT_EQ(table.CurrentIndex(), &table.Indexes().RowOrder());
    EXPECT_EQ(table.Indexes().IndexCount(), indexes);
    EXPECT_EQ(table.FileId(), 4);
    EXPECT_EQ(order(), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(LocateTest, AFailedSortByFieldsReturnsToTheRowOrder)
{
    table.Add({1, "b", 1});
    table.Add({2, "a", 1});
    table.SortByFields("Nev", 0);
    // Counted with the sort on Nev in place, so indexes - 1 below means that a failed sort also
    // removes the previous one instead of falling back to it.
    const int indexes = table.Indexes().IndexCount();

    EXPECT_EQ(message([&] { table.SortByFields("Megj", 0); }),
              "MemTable: Can't index on field Megj");
    EXPECT_EQ(table.DefaultSortIndex(), nullptr);
    EXPECT_EQ(table.CurrentIndex(), &table.Indexes().RowOrder());
    EXPECT_EQ(table.Indexes().IndexCount(), indexes - 1);

    // Both rows have TipusKod 1, so the unique index fails on its data and not on its field type.
    // The unchanged count shows that no partly built index stays behind.
    EXPECT_EQ(message([&] { table.SortByFields("TipusKod", dmq::mtcoUnique); }),
              "Duplicate index value. Operation aborted.");
    EXPECT_EQ(table.DefaultSortIndex(), nullptr);
    EXPECT_EQ(table.Indexes().IndexCount(), indexes - 1);
}

// Sorting a closed table is ignored: it raises nothing and leaves no sort index for a later open.
TEST_F(LocateTest, SortByFieldsOnAClosedTableDoesNothing)
{
    table.Close();
    table.SortByFields("Nev", 0);
    EXPECT_EQ(table.DefaultSortIndex(), nullptr);
}

} // namespace
