/*
 * Checks how a filter text and a filter event decide which records a table shows, in navigation,
 * counting and opening. Most tests fill an owner table and look at it through a second table
 * attached to it, which has the filter. The text, its compiled form and the Filtered switch are
 * separate pieces of state, and much of the file pins down which call compiles the text and what
 * is visible when that fails. The last test uses a single table to follow the compiled form across
 * a close and a change of layout.
 */
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/dmqMemTable.h"
#include "engine/dmqMemTable_Internal.h"
#include "tests/engine/MemTableFixture.h"

namespace {

// Makes FilterCompiled callable from the tests, which need to tell a stored text from a compiled
// one. The inherited constructor takes the table name that error messages begin with.
class MemTable : public enginetest::MemTable
{
public:
    using enginetest::MemTable::MemTable;
    using TdmqCustomMemTable::FilterCompiled;
};

// An empty optional is never stored, so that field of the record stays null.
struct Row
{
    std::int32_t fileId;
    std::optional<std::string> nev;
    std::optional<std::int32_t> tipusKod;
    std::int32_t kategoriaKod;
    std::int32_t cdid;
};

// Files (kind 0), folders (1) and discs (2) of two discs; record 8 has neither name nor kind.
const Row kRows[] = {
    {1, "alma", 0, 3, 7},   {2, "Barack", 1, 3, 7},
    {3, "korte", 2, 3, 7},  {4, "Dio", 0, 5, 7},
    {5, "szilva", 1, 3, 8}, {6, "meggy", 0, -1, 8},
    {7, "Alma", 2, 5, 8},   {8, std::nullopt, std::nullopt, 3, 7},
};

void defineCatalogue(db::TFieldDefs& defs)
{
    defs.Add("FileID", db::ftInteger);
    defs.Add("Nev", db::ftString, 20);
    defs.Add("TipusKod", db::ftInteger);
    defs.Add("KategoriaKod", db::ftInteger);
    defs.Add("CDID", db::ftInteger);
    // The row filters leave this field alone. The evaluation error test depends on its type, so
    // changing it to a plain integer would defeat that test.
    defs.Add("Meret", db::ftLargeint);
}

// FileID of every record the table shows, walked with First and Next.
std::vector<int> walk(db::TDataSet& table)
{
    std::vector<int> ids;
    for (table.First(); !table.Eof(); table.Next()) {
        ids.push_back(table.FieldByName("FileID").AsInteger());
    }
    return ids;
}

// The same walked backwards with Last and Prior, given in forward order.
std::vector<int> walkBack(db::TDataSet& table)
{
    std::vector<int> ids;
    // Bof turns true only when Prior fails on the first record, so that record is still collected.
    // On an empty table it is true at once and the loop is skipped.
    for (table.Last(); !table.Bof(); table.Prior()) {
        ids.insert(ids.begin(), table.FieldByName("FileID").AsInteger());
    }
    return ids;
}

// Catches database errors only. Another kind of exception passes through and fails the test
// instead of being compared as text.
std::string message(const std::function<void()>& action)
{
    try {
        action();
    } catch (const db::EDatabaseError& e) {
        return e.Message();
    }
    return "no error";
}

// A catalogue owner holding kRows and a query attached to it, as the application's QueryMemT.
class MemTableFilterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        defineCatalogue(owner.FieldDefs());
        owner.SetAttachMaxCount(2);
        owner.Open();
        for (const Row& row : kRows) {
            dmq::TdmqRecord* record = owner.Store().AllocateRecord();
            store(record, "FileID", row.fileId);
            if (row.nev) {
                store(record, "Nev", *row.nev);
            }
            if (row.tipusKod) {
                store(record, "TipusKod", *row.tipusKod);
            }
            store(record, "KategoriaKod", row.kategoriaKod);
            store(record, "CDID", row.cdid);
            store(record, "Meret", std::int64_t{1000} * row.fileId);
            owner.Store().AppendRecord(record);
            // Broadcast last, when the record is filled and in the store, so that the tables told
            // of it find it complete.
            owner.Store().BroadcastChange(&owner, dmq::kChangeInsert, -1, record, nullptr);
        }
        // The query defines no fields and receives no rows itself; what it shows comes from the
        // owner.
        query.SetAttachedTo(&owner);
    }

    void store(dmq::TdmqRecord* record, const char* field, const db::Variant& value)
    {
        owner.StoreVariantInField(record, owner.FieldByName(field), value);
    }

    // Declared before the query, so it is destroyed after it and outlives the table attached to
    // it.
    MemTable owner{"MemTable"};
    MemTable query{"QueryMemT"};
};

TEST_F(MemTableFilterTest, TheApplicationsFiltersHideRecordsInNavigation)
{
    // Record 8 has a null TipusKod, and neither TipusKod<2 nor TipusKod <> 2 accepts it, although
    // its KategoriaKod 3 and CDID 7 fit the other halves. A blank text accepts every record even
    // while Filtered is on.
    const struct Case
    {
        const char* filter;
        std::vector<int> visible;
    } kCases[] = {
        {"TipusKod=0", {1, 4, 6}},
        {"TipusKod<2 AND KategoriaKod=3", {1, 2, 5}},
        {"CDID=7 AND TipusKod <> 2", {1, 2, 4}},
        {"  ", {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    query.Open();
    query.SetFilteredValue(true);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.filter);
        query.SetFilter(c.filter);
        // Read before the walks, because it checks where assigning the filter itself left the
        // cursor.
        EXPECT_EQ(query.FieldByName("FileID").AsInteger(), c.visible.front());
        EXPECT_EQ(walk(query), c.visible);
        EXPECT_EQ(walkBack(query), c.visible);
        // The count covers visible records only: 3 of the 8 for TipusKod=0.
        EXPECT_EQ(query.RecordCount(), static_cast<int>(c.visible.size()));
    }
    query.SetFilteredValue(false);
    EXPECT_EQ(walk(query).size(), std::size(kRows));
}

// On a closed table the text is only stored, and Open compiles it. Open must also apply it when
// placing the cursor, since records 1 to 3 are rejected and 4 is the first to pass.
TEST_F(MemTableFilterTest, OpeningAFilteredTableShowsOnlyAcceptedRecordsFromTheStart)
{
    query.SetFilter("KategoriaKod=5");
    query.SetFilteredValue(true);
    EXPECT_FALSE(query.FilterCompiled());
    query.Open();
    EXPECT_TRUE(query.FilterCompiled());
    EXPECT_EQ(query.FieldByName("FileID").AsInteger(), 4);
    query.Next();
    EXPECT_EQ(query.FieldByName("FileID").AsInteger(), 7);
    query.Next();
    EXPECT_TRUE(query.Eof());
}

TEST_F(MemTableFilterTest, FilterRecordEventAndCompiledFilterMustBothAccept)
{
    query.Open();
    query.SetFilter("TipusKod=0");
    // The text lets 1, 4 and 6 through, and the event then rejects 4. The handler reads the
    // candidate through the dataset's fields, so these must show the record under test and not the
    // cursor's.
    query.SetOnFilterRecordEvent([](db::TDataSet& dataSet, bool& accept) {
        accept = dataSet.FieldByName("FileID").AsInteger() != 4;
    });
    query.SetFilteredValue(true);
    EXPECT_EQ(walk(query), (std::vector<int>{1, 6}));
}

TEST_F(MemTableFilterTest, FilterOptionsTakeEffectOnlyWhenTheFilterIsCompiledAgain)
{
    query.Open();
    query.SetFilteredValue(true);
    query.SetFilter("Nev = 'alma'");
    EXPECT_EQ(walk(query), std::vector<int>{1});

    query.SetFilterOptions(db::foCaseInsensitive);
    EXPECT_EQ(walk(query), std::vector<int>{1});
    // Assigning the same text has to compile it again, so SetFilter cannot return early when the
    // text is unchanged. Record 7, "Alma", appears only now that the new option is in effect.
    query.SetFilter(query.Filter());
    EXPECT_EQ(walk(query), (std::vector<int>{1, 7}));

    query.SetFilterOptions(0);
    query.SetFilteredValue(false);
    query.SetFilteredValue(true);
    EXPECT_EQ(walk(query), (std::vector<int>{1, 7})) << "switching Filtered keeps the filter";
    query.Close();
    query.Open();
    EXPECT_EQ(walk(query), std::vector<int>{1}) << "opening compiles again";
}

// A text that does not compile raises with the dataset's name and leaves the text in place;
// while Filtered is on the table then shows no record rather than every record.
TEST_F(MemTableFilterTest, ACompileErrorHidesEveryRecordWhileFiltered)
{
    const std::string kError = "QueryMemT: Field 'Nincs' not found";
    // The state expected after each failure. The table stays active even when Open itself raised,
    // which is why the blocks close it afterwards.
    const auto expectHidden = [this] {
        EXPECT_TRUE(query.Active());
        EXPECT_EQ(query.Filter(), "Nincs = 1");
        EXPECT_FALSE(query.FilterCompiled());
        EXPECT_TRUE(query.IsEmpty());
        EXPECT_EQ(query.RecordCount(), 0);
        EXPECT_TRUE(walk(query).empty());
    };
    {
        SCOPED_TRACE("assigning Filter while Filtered");
        query.Open();
        query.SetFilteredValue(true);
        query.SetFilter("TipusKod=0");
        // The working filter from the line above must not stay in force: its three records
        // disappear along with the error, and a valid text brings them back.
        EXPECT_EQ(message([this] { query.SetFilter("Nincs = 1"); }), kError);
        expectHidden();
        query.SetFilter("TipusKod=0");
        EXPECT_EQ(walk(query), (std::vector<int>{1, 4, 6}));
        query.Close();
    }
    {
        SCOPED_TRACE("opening");
        // Raises nothing here because the table is closed. Filtered is still on from the block
        // above, so the error comes from Open.
        query.SetFilter("Nincs = 1");
        EXPECT_EQ(message([this] { query.Open(); }), kError);
        expectHidden();
        query.Close();
    }
    {
        SCOPED_TRACE("switching Filtered on");
        // Filtered goes off and the text is emptied first, so that this Open succeeds. On an open
        // table SetFilter compiles at once, even with Filtered off.
        query.SetFilteredValue(false);
        query.SetFilter("");
        query.Open();
        EXPECT_EQ(message([this] { query.SetFilter("Nincs = 1"); }), kError);
        EXPECT_EQ(walk(query).size(), std::size(kRows)) << "an unused filter hides nothing";
        // The switch stays on although the call raised, so the table hides its records instead of
        // going back to showing them all.
        EXPECT_EQ(message([this] { query.SetFilteredValue(true); }), kError);
        EXPECT_TRUE(query.Filtered());
        expectHidden();
    }
}

TEST_F(MemTableFilterTest, AnEvaluationErrorReachesNavigationAndRestoresTheOverride)
{
    query.Open();
    // This text compiles without error. The failure comes when it is evaluated against a record,
    // which first happens when Filtered is switched on.
    query.SetFilter("Meret = 1000");
    try {
        query.SetFilteredValue(true);
        FAIL() << "no error";
    } catch (const dmq::EMemTableFilterError& e) {
        EXPECT_EQ(e.Message(), "Unknown fieldtype (25)");
    }
    // An override left in place would make later field reads return the record being filtered
    // instead of the current one.
    EXPECT_EQ(query.RecordOverride(), nullptr);
}

// The compiled filter outlives the close, while the default fields it was compiled against are
// destroyed; the next open binds it to the new fields, here of another layout.
TEST(MemTableFilterLifecycleTest, ClosingKeepsTheFilterAndReopeningBindsTheNewFields)
{
    MemTable table;
    table.Define();
    table.SetFilter("Kod = 2");
    table.SetFilteredValue(true);
    table.Open();
    table.Add("a", 1);
    table.Add("b", 2);
    EXPECT_EQ(table.RecordCount(), 1);
    table.Close();
    EXPECT_TRUE(table.FilterCompiled());
    EXPECT_EQ(table.FieldCount(), 0);

    table.FieldDefs().Clear();
    // Kod moves from second place to first, so a filter still tied to the old position would read
    // the wrong field.
    table.FieldDefs().Add("Kod", db::ftInteger);
    table.FieldDefs().Add("Nev", db::ftString, 20);
    table.Open();
    for (const auto& [nev, kod] : {std::pair{"c", 2}, {"d", 3}, {"e", 2}}) {
        dmq::TdmqRecord* record = table.Store().AllocateRecord();
        table.StoreVariantInField(record, table.FieldByName("Nev"), db::Variant(nev));
        table.StoreVariantInField(record, table.FieldByName("Kod"), db::Variant(kod));
        table.Store().AppendRecord(record);
        table.Store().BroadcastChange(&table, dmq::kChangeInsert, -1, record, nullptr);
    }
    std::string shown;
    for (table.First(); !table.Eof(); table.Next()) {
        shown += table.FieldByName("Nev").AsString();
    }
    // "b" from before the close also had Kod 2. Its absence shows that closing discarded the old
    // records while the filter was kept.
    EXPECT_EQ(shown, "ce");
}

} // namespace
