#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/dmqMemTable.h"
#include "engine/dmqMemTable_Internal.h"
#include "tests/engine/MemTableFixture.h"

namespace {

using enginetest::MemTable;

// A locale the platform does not know: every text comparison under it fails.
constexpr std::uint32_t kUnknownLocale = 0x1234;

class PostTable : public MemTable
{
public:
    using MemTable::MemTable;
    using TdmqCustomMemTable::ActiveBuffer;
    using TdmqCustomMemTable::InternalAddRecord;

    void AppendRow(const std::string& nev, std::int32_t kod)
    {
        Append();
        FieldByName("Nev").SetAsString(nev);
        FieldByName("Kod").SetAsInteger(kod);
        Post();
    }

    std::string Current() { return IsEmpty() ? "-" : FieldByName("Nev").AsString(); }

    // The Nev values shown by walking the table from its first record.
    std::string Walk()
    {
        std::string text;
        for (First(); !Eof(); Next()) {
            text += (text.empty() ? "" : " ") + FieldByName("Nev").AsString();
        }
        return text;
    }

    int UsedSlots()
    {
        int used = 0;
        for (int i = 0; i < Store().SlotCount(); ++i) {
            used += Store().SlotRecord(i) != nullptr ? 1 : 0;
        }
        return used;
    }
};

class PostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        table.Define();
        table.Open();
    }

    PostTable table;
};

TEST_F(PostTest, AppendSetFieldsPostStoresTheRecord)
{
    table.Append();
    table.FieldByName("Nev").SetAsString("alma");
    table.FieldByName("Kod").SetAsInteger(7);
    table.FieldByName("Megj").SetAsString("hosszu megjegyzes");
    table.Post();

    EXPECT_EQ(table.State(), db::dsBrowse);
    EXPECT_EQ(table.RecordCount(), 1);
    EXPECT_EQ(table.Current(), "alma");
    EXPECT_EQ(table.FieldByName("Kod").AsInteger(), 7);
    EXPECT_EQ(table.FieldByName("Megj").AsString(), "hosszu megjegyzes");
    dmq::TdmqRecord* stored = table.Indexes().RowOrder().Entry(0);
    EXPECT_NE(stored->RecordFlags & dmq::rfStoreOwned, 0);
    EXPECT_EQ(stored->ChangeStatus, db::usUnmodified);
    EXPECT_EQ(stored->StoreSlot, 0);

    table.Close();
    table.Open();
    EXPECT_EQ(table.RecordCount(), 0);
}

// FileID-style numbering: the minimum first, the same value again after a cancel, a value set by
// hand moves the maximum, and deleted values are not handed out again.
TEST_F(PostTest, AutoIncrementSequence)
{
    table.SetAutoIncMinValue(2);
    db::TField& azon = table.FieldByName("Azon");

    table.Append();
    EXPECT_EQ(azon.AsInteger(), 2);
    table.Cancel();
    table.Append();
    EXPECT_EQ(azon.AsInteger(), 2);
    table.FieldByName("Nev").SetAsString("a");
    table.Post();
    EXPECT_EQ(azon.AsInteger(), 2);

    table.Append();
    EXPECT_EQ(azon.AsInteger(), 3);
    table.FieldByName("Nev").SetAsString("b");
    table.Post();

    table.Append();
    azon.SetAsInteger(100);
    table.FieldByName("Nev").SetAsString("c");
    table.Post();
    table.Append();
    EXPECT_EQ(azon.AsInteger(), 101);
    table.FieldByName("Nev").SetAsString("d");
    table.Post();

    table.Last();
    EXPECT_EQ(table.Current(), "d");
    table.Delete();
    table.Append();
    EXPECT_EQ(azon.AsInteger(), 102);
    table.Cancel();
    EXPECT_EQ(table.RecordCount(), 3);
}

// An insert takes the place of the current record of the row order; an append goes last. A
// table attached to the same store sees both at the end of its own row order.
TEST_F(PostTest, InsertAndAppendAsSeenByAnAttachedTable)
{
    PostTable other("QueryMemT");
    table.Close();
    table.SetAttachMaxCount(2);
    other.SetAttachedTo(&table);
    table.Open();
    other.Open();

    table.AppendRow("a", 1);
    table.AppendRow("b", 2);
    table.First();
    table.Next();
    ASSERT_EQ(table.Current(), "b");
    table.Insert();
    table.FieldByName("Nev").SetAsString("ins");
    table.Post();
    EXPECT_EQ(table.Current(), "ins");
    table.AppendRow("app", 3);
    EXPECT_EQ(table.Current(), "app");

    EXPECT_EQ(table.Walk(), "a ins b app");
    EXPECT_EQ(other.Walk(), "a b ins app");
}

// The unique check covers every open table of the store: the attached table's unique index
// refuses a key that the posting table has no unique index for.
TEST_F(PostTest, DuplicateKeyKeepsTheInsertStateAndTheBuffer)
{
    PostTable other("QueryMemT");
    table.Close();
    table.SetAttachMaxCount(2);
    other.SetAttachedTo(&table);
    table.Open();
    other.Open();
    other.AddTableIndex("ByKod", "Kod", db::ixUnique);
    table.AddTableIndex("ByNev", "Nev", db::ixUnique);
    table.AppendRow("a", 1);

    struct Case
    {
        const char* name;
        const char* nev;
        std::int32_t kod;
    };
    const Case kCases[] = {
        {"own unique index", "a", 2},
        {"attached table's unique index", "b", 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        table.Append();
        table.FieldByName("Nev").SetAsString(c.nev);
        table.FieldByName("Kod").SetAsInteger(c.kod);
        table.FieldByName("Megj").SetAsString("megjegyzes");
        try {
            table.Post();
            FAIL() << "no exception";
        } catch (const dmq::EMemTableDupKey& e) {
            EXPECT_STREQ(e.what(), "Duplicate index value. Operation aborted.");
        }
        EXPECT_EQ(table.State(), db::dsInsert);
        EXPECT_EQ(table.FieldByName("Nev").AsString(), c.nev);
        EXPECT_EQ(table.FieldByName("Megj").AsString(), "megjegyzes");
        EXPECT_EQ(table.UsedSlots(), 1);
        table.Cancel();
    }
    table.Edit();
    table.FieldByName("Kod").SetAsInteger(1);
    table.Post();
    EXPECT_EQ(table.RecordCount(), 1);
}

// "Invalid locale." in the second index of a table: the row order and the first index took the
// record (or moved it, for an edit) before the failure; afterwards the store and every index
// are as before, and the table keeps its state and buffer.
TEST_F(PostTest, AnIndexFailingUndoesThePost)
{
    table.AddTableIndex("ByKod", "Kod", 0);
    table.AddTableIndex("ByNev", "Nev", 0);
    table.AppendRow("a", 3);
    table.AppendRow("b", 1);
    table.AppendRow("c", 2);
    dmq::TdmqIndex& byKod = *table.Indexes().IndexByName("ByKod");
    dmq::TdmqIndex& byNev = *table.Indexes().IndexByName("ByNev");
    const std::uint32_t serial = table.Store().NextRecordSerial();
    table.SetLocaleID(kUnknownLocale);

    table.Append();
    table.FieldByName("Nev").SetAsString("d");
    table.FieldByName("Kod").SetAsInteger(0);
    EXPECT_THROW(table.Post(), dmq::EMemTableInvalidLocale);
    EXPECT_EQ(table.State(), db::dsInsert);
    EXPECT_EQ(table.FieldByName("Nev").AsString(), "d");
    EXPECT_EQ(table.UsedSlots(), 3);
    EXPECT_EQ(table.Store().SlotCount(), 3);
    EXPECT_EQ(table.Store().NextRecordSerial(), serial);
    EXPECT_EQ(table.Order(table.Indexes().RowOrder()), "a b c");
    EXPECT_EQ(table.Order(byKod), "b c a");
    table.Cancel();

    table.First();
    ASSERT_EQ(table.Current(), "a");
    table.Edit();
    table.FieldByName("Nev").SetAsString("z");
    table.FieldByName("Kod").SetAsInteger(0);
    EXPECT_THROW(table.Post(), dmq::EMemTableInvalidLocale);
    EXPECT_EQ(table.State(), db::dsEdit);
    EXPECT_EQ(table.FieldByName("Nev").AsString(), "z");
    EXPECT_EQ(table.Order(byKod), "b c a");
    EXPECT_EQ(table.Order(byNev), "a b c");
    table.Cancel();

    table.SetLocaleID(1024);
    table.AppendRow("d", 0);
    EXPECT_EQ(table.Order(byKod), "d b c a");
    EXPECT_EQ(table.Order(byNev), "a b c d");
}

// A record added without the insert state is stored before the indexes hear of it: a stale
// index rebuilt on the way holds it once.
TEST_F(PostTest, AddRecordStoresBeforeBroadcasting)
{
    table.AddTableIndex("ByKod", "Kod", 0);
    table.AppendRow("a", 2);
    table.AppendRow("b", 1);
    table.SetEnableIndexes(false);
    table.AppendRow("c", 3);
    table.SetEnableIndexes(true);

    dmq::TdmqRecord* values = table.Store().AllocateRecord();
    table.StoreVariantInField(values, table.FieldByName("Nev"), db::Variant("x"));
    table.StoreVariantInField(values, table.FieldByName("Kod"), db::Variant(std::int32_t{0}));
    table.First();
    table.Next();
    ASSERT_EQ(table.Current(), "b");
    table.InternalAddRecord(reinterpret_cast<db::TRecordBuffer>(values), false);
    table.InternalAddRecord(reinterpret_cast<db::TRecordBuffer>(values), true);
    table.Store().FreeRecord(values, false);

    // The rebuilt row order puts the first in serial order; the second is appended.
    EXPECT_EQ(table.Order(table.Indexes().RowOrder()), "a b c x x");
    EXPECT_EQ(table.Order(*table.Indexes().IndexByName("ByKod")), "x x b a c");
}

TEST_F(PostTest, EditWithoutChangesKeepsTheChangeStatus)
{
    table.AppendRow("a", 1);
    dmq::TdmqRecord* stored = table.Indexes().RowOrder().Entry(0);
    table.Edit();
    table.Post();
    EXPECT_EQ(stored->ChangeStatus, db::usUnmodified);
    table.Edit();
    table.FieldByName("Kod").SetAsInteger(2);
    table.Post();
    EXPECT_EQ(stored->ChangeStatus, db::usModified);
    EXPECT_EQ(table.FieldByName("Kod").AsInteger(), 2);
}

// Without versioning a deleted record frees its slot, which the next append reuses.
TEST_F(PostTest, DeletingTheLastRecordFreesItsSlot)
{
    table.AppendRow("a", 1);
    table.Delete();
    EXPECT_TRUE(table.IsEmpty());
    EXPECT_EQ(table.RecordCount(), 0);
    EXPECT_EQ(table.Store().SlotRecord(0), nullptr);
    table.AppendRow("b", 2);
    EXPECT_EQ(table.Indexes().RowOrder().Entry(0)->StoreSlot, 0);
    EXPECT_EQ(table.Store().SlotCount(), 1);
}

// Tables attached to the store and in browse state are refreshed after a post or delete; one in
// edit state is left alone; AttachedAutoRefresh off refreshes none.
TEST_F(PostTest, PostAndDeleteRefreshTheAttachedTables)
{
    PostTable other("QueryMemT");
    table.Close();
    table.SetAttachMaxCount(2);
    other.SetAttachedTo(&table);
    table.Open();
    other.Open();
    other.AddTableIndex("ByKod", "Kod", 0);
    other.SetIndexName("ByKod");
    int refreshes = 0;
    other.AfterRefresh = [&](db::TDataSet&) { ++refreshes; };

    table.AppendRow("a", 2);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(other.Current(), "a");
    table.AppendRow("b", 1);
    EXPECT_EQ(refreshes, 2);
    EXPECT_EQ(other.Walk(), "b a");

    other.Edit();
    table.AppendRow("c", 0);
    EXPECT_EQ(refreshes, 2);
    other.Cancel();

    table.SetAttachedAutoRefresh(false);
    table.Last();
    table.Delete();
    EXPECT_EQ(refreshes, 2);
    table.SetAttachedAutoRefresh(true);
    table.First();
    table.Delete();
    EXPECT_EQ(refreshes, 3);
    EXPECT_EQ(other.Walk(), "b");
}

// With AutoReposition the cursor follows an edited record to its new place in a sorted index;
// without it the cursor keeps its position and shows the record now there.
TEST_F(PostTest, AutoRepositionFollowsTheEditedRecord)
{
    for (const bool follow : {true, false}) {
        SCOPED_TRACE(follow);
        PostTable t;
        t.Define();
        t.Open();
        t.AddTableIndex("ByKod", "Kod", 0);
        t.SetIndexName("ByKod");
        t.SetAutoReposition(follow);
        t.AppendRow("a", 1);
        t.AppendRow("b", 2);
        t.AppendRow("c", 3);
        t.First();
        t.Edit();
        t.FieldByName("Kod").SetAsInteger(5);
        t.Post();
        EXPECT_EQ(t.Current(), follow ? "a" : "b");
        EXPECT_EQ(t.RepositionTarget(), follow ? -1 : 2);
        EXPECT_EQ(t.Walk(), "b c a");
    }
}

// Where the cursor stands after a delete, a cancel, and a post whose record the filter hides.
TEST_F(PostTest, CurrentRecordAfterDeleteCancelAndHiddenPost)
{
    table.AppendRow("a", 1);
    table.AppendRow("b", 2);
    table.AppendRow("c", 3);

    table.First();
    table.Next();
    table.Delete();
    EXPECT_EQ(table.Current(), "c") << "the record that followed the deleted one";
    table.Delete();
    EXPECT_EQ(table.Current(), "a") << "the one before when the last was deleted";
    table.AppendRow("b", 2);
    table.AppendRow("c", 3);

    table.First();
    table.Insert();
    table.Cancel();
    EXPECT_EQ(table.Current(), "a") << "a cancelled insert returns to the record it began on";
    table.Append();
    table.Cancel();
    EXPECT_EQ(table.Current(), "c") << "a cancelled append shows the last record";
    table.First();
    table.Edit();
    table.FieldByName("Nev").SetAsString("x");
    table.Cancel();
    EXPECT_EQ(table.Current(), "a") << "a cancelled edit keeps its record, unchanged";

    table.SetFilter("Kod < 3");
    table.SetFilteredValue(true);
    table.First();
    table.Edit();
    table.FieldByName("Kod").SetAsInteger(9);
    table.Post();
    EXPECT_EQ(table.Current(), "b") << "a post that hides its record moves on to the next";
    table.Edit();
    table.FieldByName("Kod").SetAsInteger(9);
    table.Post();
    EXPECT_EQ(table.Current(), "-") << "nothing is left to show";
    EXPECT_EQ(table.RecordCount(), 0);
}

// With versioning a delete keeps the record as a deleted version, and the tables then test
// their records one by one.
TEST_F(PostTest, VersionedDeleteKeepsTheRecord)
{
    table.SetEnableVersioning(true);
    table.AppendRow("a", 1);
    table.AppendRow("b", 2);
    dmq::TdmqRecord* stored = table.Indexes().RowOrder().Entry(0);
    EXPECT_EQ(stored->ChangeStatus, db::usInserted);
    table.First();
    table.Delete();
    EXPECT_EQ(table.Store().SlotRecord(0), stored);
    EXPECT_EQ(stored->ChangeStatus, db::usDeleted);
    const dmq::TdmqRecord* prior = table.Store().PriorVersionOf(stored);
    ASSERT_NE(prior, nullptr);
    EXPECT_EQ(prior->ChangeStatus, db::usInserted);
    EXPECT_EQ(table.Store().DeletedKeptCount(), 1u);
    EXPECT_EQ(table.Walk(), "b");
    table.UpdateNeedsRecordChecks();
    EXPECT_TRUE(table.NeedsRecordChecks());
    EXPECT_EQ(table.RecordCount(), 1);
}

// What a table shows of its current record, and where it stands.
std::string Shown(PostTable& table)
{
    std::string text = std::to_string(table.RecNo()) + (table.Bof() ? " bof" : "") +
                       (table.Eof() ? " eof" : "") + " state " + std::to_string(table.State()) +
                       " status " + std::to_string(table.UpdateStatus());
    for (const char* name : {"Nev", "Kod", "Azon", "Megj"}) {
        const db::TField& field = table.FieldByName(name);
        text += std::string(" ") + name + (field.IsNull() ? " null" : "=" + field.AsString());
    }
    return text;
}

// A post keeps its buffer, instead of reading the record back, only where the read would give
// the same: random appends, inserts, edits and deletes, in sort orders, with a filter and with
// versioning, show the same as on a table whose linked source makes every post read back.
TEST(PostedBufferTest, ShowsWhatTheReadBackShows)
{
    const unsigned seed = 4117;
    std::printf("seed %u\n", seed);
    std::mt19937 random(seed);
    const auto text = [&](int most) { return enginetest::RandomText(random, most); };
    int kept = 0;
    for (int round = 0; round < 24; ++round) {
        const bool filtered = round % 2 != 0;
        const bool sorted = round / 2 % 2 != 0;
        const bool versioned = round / 4 % 2 != 0;
        SCOPED_TRACE("round " + std::to_string(round));
        PostTable plain("Plain");
        PostTable keeps("Kept");
        db::TDataSource source;
        source.SetDataSet(&plain);
        // A source that hears nothing while the controls are disabled leaves the post quiet.
        db::TDataSource disabled;
        if (round % 3 == 0) {
            disabled.SetDataSet(&keeps);
            keeps.DisableControls();
        }
        for (PostTable* table : {&plain, &keeps}) {
            table->Define();
            table->SetEnableVersioning(versioned);
            table->SetPerformance(static_cast<dmq::TdmqPerformance>(round / 8 % 3));
            table->Open();
            if (filtered) {
                table->SetFilter("Kod > 2");
                table->SetFilteredValue(true);
            }
            if (sorted) {
                table->SortByFields("Nev", 0);
            }
        }
        for (int step = 0; step < 80; ++step) {
            const int what = std::uniform_int_distribution<int>(0, 9)(random);
            const int moveBy = std::uniform_int_distribution<int>(0, 30)(random);
            const std::string nev = text(8);
            const int kod = std::uniform_int_distribution<int>(0, 9)(random);
            const bool withMegj = random() % 3 != 0;
            const std::string megj = text(300);
            SCOPED_TRACE("step " + std::to_string(step) + " what " + std::to_string(what));
            for (PostTable* table : {&plain, &keeps}) {
                table->First();
                table->MoveBy(moveBy);
                const bool edits = what >= 6 && !table->IsEmpty();
                if (what == 9 && !table->IsEmpty()) {
                    table->Delete();
                    continue;
                }
                if (edits) {
                    table->Edit();
                } else if (what < 3) {
                    table->Append();
                } else {
                    table->Insert();
                }
                table->FieldByName("Nev").SetAsString(nev);
                table->FieldByName("Kod").SetAsInteger(kod);
                if (withMegj) {
                    table->FieldByName("Megj").SetAsString(megj);
                }
                const db::TRecordBuffer before = table->ActiveBuffer();
                table->Post();
                // A read back swaps the buffers where it shows a record.
                const bool keptBuffer = !table->IsEmpty() && table->ActiveBuffer() == before;
                if (table == &keeps && keptBuffer) {
                    ++kept;
                    EXPECT_FALSE(filtered || edits);
                }
                EXPECT_FALSE(table == &plain && keptBuffer);
            }
            ASSERT_EQ(Shown(keeps), Shown(plain));
            // The buffer's record is the one an edit changes and a bookmark names (which the
            // filter may hide after the edit).
            if (keeps.IsEmpty() || filtered) {
                continue;
            }
            for (PostTable* table : {&plain, &keeps}) {
                const db::TBookmark bookmark = table->GetBookmark();
                table->Edit();
                table->FieldByName("Kod").SetAsInteger(kod + 1);
                table->Post();
                table->First();
                table->GotoBookmark(bookmark);
            }
            ASSERT_EQ(Shown(keeps), Shown(plain));
        }
        EXPECT_EQ(keeps.Walk(), plain.Walk());
        if (keeps.ControlsDisabled()) {
            keeps.EnableControls();
        }
    }
    EXPECT_GT(kept, 200) << "the kept buffers are the ones compared";
}

} // namespace
