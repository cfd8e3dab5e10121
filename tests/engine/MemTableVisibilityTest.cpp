#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "engine/dmqMemTable.h"
#include "tests/engine/MemTableFixture.h"

namespace {

using enginetest::MemTable;

class VisibilityTable : public MemTable
{
public:
    using MemTable::MemTable;
    using TdmqCustomMemTable::IsSequenced;
};

// Ten records, Kod 0 to 9 in row order; the handler passes those in visible.
class VisibilityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        table.Define();
        table.Open();
        for (int i = 0; i < 10; ++i) {
            table.Append();
            table.FieldByName("Nev").SetAsString(std::string(1, static_cast<char>('a' + i)));
            table.FieldByName("Kod").SetAsInteger(i);
            table.Post();
        }
        table.SetOnFilterRecordEvent([this](db::TDataSet& dataSet, bool& accept) {
            accept = visible.count(dataSet.FieldByName("Kod").AsInteger()) > 0;
        });
        table.BeforeScroll = [this](db::TDataSet&) { ++beforeScroll; };
        table.AfterScroll = [this](db::TDataSet&) { ++afterScroll; };
    }

    int Kod() { return table.FieldByName("Kod").AsInteger(); }

    VisibilityTable table;
    std::set<int> visible = {2, 5, 9};
    int beforeScroll = 0;
    int afterScroll = 0;
};

// RecNo is the index position plus one, not the ordinal among the visible records.
TEST_F(VisibilityTest, ThreeOfTenVisible)
{
    table.SetFilteredValue(true);
    EXPECT_TRUE(table.NeedsRecordChecks());
    EXPECT_FALSE(table.IsSequenced());
    EXPECT_EQ(table.RecordCount(), 3);
    table.First();
    EXPECT_EQ(table.RecNo(), 3);
    table.Next();
    EXPECT_EQ(table.RecNo(), 6);
    EXPECT_EQ(table.RecordCount(), 3);
    EXPECT_EQ(Kod(), 5) << "counting leaves the cursor where it was";
    table.Next();
    EXPECT_EQ(table.RecNo(), 10);
    table.Next();
    EXPECT_TRUE(table.Eof());
    EXPECT_EQ(Kod(), 9);

    table.SetFilteredValue(false);
    EXPECT_FALSE(table.NeedsRecordChecks());
    EXPECT_TRUE(table.IsSequenced());
    EXPECT_EQ(table.RecordCount(), 10);
}

TEST_F(VisibilityTest, FilteredWithoutFilterOrHandlerHidesNothing)
{
    table.SetOnFilterRecordEvent(nullptr);
    table.SetFilteredValue(true);
    EXPECT_FALSE(table.NeedsRecordChecks());
    EXPECT_EQ(table.RecordCount(), 10);
    table.First();
    EXPECT_EQ(table.RecNo(), 1);
}

TEST_F(VisibilityTest, EmptyAndClosedTables)
{
    MemTable empty("Ures");
    empty.Define();
    try {
        empty.RecordCount();
        FAIL() << "no exception";
    } catch (const db::EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Ures: Cannot perform this operation on a closed dataset");
    }
    empty.Open();
    EXPECT_EQ(empty.RecordCount(), 0);
    EXPECT_EQ(empty.RecNo(), -1);
    empty.Append();
    EXPECT_EQ(empty.RecNo(), -1) << "a new record has no index position yet";
    empty.Cancel();
}

// Without checks the cursor goes to the position at once, with one pair of scroll events;
// values outside 1 to the entry count, or the current RecNo, change nothing.
TEST_F(VisibilityTest, SetRecNo)
{
    struct Case
    {
        const char* name;
        int value;
        int recNo;
        int scrolls;
    };
    const Case kCases[] = {
        {"forward", 7, 7, 1}, {"back", 1, 1, 1},      {"current", 4, 4, 0},
        {"zero", 0, 4, 0},    {"negative", -3, 4, 0}, {"beyond", 11, 4, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        table.First();
        table.SetRecNo(4);
        beforeScroll = afterScroll = 0;
        table.SetRecNo(c.value);
        EXPECT_EQ(table.RecNo(), c.recNo);
        EXPECT_EQ(Kod(), c.recNo - 1);
        EXPECT_EQ(beforeScroll, c.scrolls);
        EXPECT_EQ(afterScroll, c.scrolls);
    }
}

// With checks the cursor moves by the difference in visible records, with one pair of scroll
// events, and stops at the last visible record.
TEST_F(VisibilityTest, SetRecNoWithChecksMovesByVisibleRecords)
{
    table.SetFilteredValue(true);
    table.First();
    beforeScroll = afterScroll = 0;
    table.SetRecNo(4);
    EXPECT_EQ(table.RecNo(), 6);
    EXPECT_EQ(beforeScroll, 1);
    EXPECT_EQ(afterScroll, 1);
    table.SetRecNo(9);
    EXPECT_EQ(table.RecNo(), 10);
    table.SetRecNo(1);
    EXPECT_EQ(table.RecNo(), 3);
}

// SetRecNo settles a pending edit first, so the re-read never drops the edited values while
// the table stays in edit state.
TEST_F(VisibilityTest, SetRecNoPostsAPendingEdit)
{
    table.First();
    table.Edit();
    table.FieldByName("Nev").SetAsString("uj");
    table.SetRecNo(3);
    EXPECT_EQ(table.State(), db::dsBrowse);
    EXPECT_EQ(table.RecNo(), 3);
    table.First();
    EXPECT_EQ(table.FieldByName("Nev").AsString(), "uj");
}

// With RecalcOnIndex the calculated fields of each tested record are computed afresh before the
// filter reads them; otherwise the filter sees the values computed when the record was posted.
TEST(RecalcOnIndexTest, TheTestRecomputesCalculatedFields)
{
    for (const bool recalc : {true, false}) {
        SCOPED_TRACE(recalc);
        VisibilityTable table;
        table.AddField(std::make_unique<db::TField>("Kod", db::ftInteger));
        table.AddField(std::make_unique<db::TField>("Dupla", db::ftInteger, 0, db::fkCalculated));
        int factor = 2;
        table.OnCalcFields = [&](db::TDataSet& t) {
            t.FieldByName("Dupla").SetAsInteger(t.FieldByName("Kod").AsInteger() * factor);
        };
        table.Open();
        for (int kod = 1; kod <= 4; ++kod) {
            table.Append();
            table.FieldByName("Kod").SetAsInteger(kod);
            table.Post();
        }
        factor = 10;
        table.SetRecalcOnIndex(recalc);
        table.SetOnFilterRecordEvent([](db::TDataSet& t, bool& accept) {
            accept = t.FieldByName("Dupla").AsInteger() > 25;
        });
        table.SetFilteredValue(true);
        EXPECT_EQ(table.RecordCount(), recalc ? 2 : 0);
    }
}

} // namespace
