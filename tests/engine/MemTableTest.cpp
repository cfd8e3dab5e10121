/*
 * Exercises the in-memory table engine through its public calls: parsing index field lists,
 * filling key records, attaching tables to a shared store, selecting and building indexes,
 * master/detail links, filters and auto-increment values. The first tests build a table of their
 * own, while the fixture-based ones use an owner and a second table that shares the owner's store
 * once it is attached. Data goes in through the dataset or straight into the store, and is then
 * checked through the cursor, an index's order or the store's slots. Refusals are compared by
 * exact message text, usually followed by a check that the refused call left the table usable.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/dmqMemTable_Internal.h"
#include "platform/DateTime.h"
#include "tests/engine/MemTableFixture.h"
#include "tests/support/MessageOf.h"

namespace {

using dmq::TdmqIndex;
using dmq::TdmqRecord;
using enginetest::MemTable;

using testsupport::messageOf;

// Field lists are text such as "Nev:cd;Kod": fields parted by semicolons, each with option letters
// after a colon. The cases compare the options of the first field only; the count shows whether
// the split was right.
TEST(FieldListTest, OptionLettersAndRefusedFields)
{
    MemTable table;
    table.Define();
    table.Open();
    struct Case
    {
        const char* text;
        int count;
        dmq::TdmqifoOptions firstOptions;
    };
    // In the fourth case the spaces around names are dropped, the unknown letter x is skipped, and
    // P and l count in either case, which leaves partial and ignore-locale. A colon with no
    // letters after it means no options.
    const Case kCases[] = {
        {"Nev:cd", 1, dmq::mtifoCaseInsensitive | dmq::mtifoDescending},
        {"Nev:", 1, 0},
        {"Nev", 1, 0},
        {" Nev:xPl ; Kod", 2, dmq::mtifoPartial | dmq::mtifoIgnoreLocale},
        {"Nev:N", 1, dmq::mtifoIgnoreNull},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        dmq::TdmqFieldList list;
        table.BuildFieldList(table, list, c.text);
        ASSERT_EQ(list.Count(), c.count);
        EXPECT_EQ(list[0].Field, &table.FieldByName("Nev"));
        EXPECT_EQ(list[0].FieldOptions, c.firstOptions);
        EXPECT_EQ(list[0].FieldNo, 1);
    }
    // Both refusals name the table and the field, but they differ: Megj exists and has a type that
    // can't be indexed, while Nincs isn't a field of the table at all.
    dmq::TdmqFieldList list;
    EXPECT_EQ(messageOf([&] { table.BuildFieldList(table, list, "Nev;Megj"); }),
              "MemTable: Can't index on field Megj");
    EXPECT_EQ(messageOf([&] { table.BuildFieldList(table, list, "Nincs"); }),
              "MemTable: Field 'Nincs' not found");

    // The prefix test compares fields and not options: Nev:c still counts as the start of Nev;Kod,
    // although Nev carries no option there. The reverse fails because the longer list can't be a
    // prefix of the shorter.
    dmq::TdmqFieldList prefix;
    table.BuildFieldList(table, list, "Nev;Kod");
    table.BuildFieldList(table, prefix, "Nev:c");
    EXPECT_TRUE(dmq::TdmqCustomMemTable::FieldListStartsWith(list, prefix));
    EXPECT_FALSE(dmq::TdmqCustomMemTable::FieldListStartsWith(prefix, list));
    // Only the named field gets the option, so Nev keeps 0. Finding Kod at index 1 also needs the
    // rebuild above to have replaced whatever the refused calls put in the list.
    table.SetFieldListOption(list, dmq::mtifoDescending, "Kod");
    EXPECT_EQ(list[0].FieldOptions, 0);
    EXPECT_EQ(list[1].FieldOptions, dmq::mtifoDescending);
}

// A key record is a loose record of the store, filled from a field list and a variant. One field
// takes a plain value; several fields take a one-dimensional array with an element for each.
TEST(FillKeyRecordTest, ValuesMustFitTheFields)
{
    MemTable table;
    table.Define();
    table.Open();
    // The caller owns this record: it has to be given back with FreeRecord, and the same one
    // serves for the refused fills and the good one.
    TdmqRecord* key = table.Store().AllocateRecord();
    EXPECT_EQ(messageOf([&] { table.FillKeyRecord(key, "Nev;Kod", db::Variant("a")); }),
              "More fields than values");
    EXPECT_EQ(messageOf([&] {
                  table.FillKeyRecord(key, "Nev",
                                      db::Variant::Array({db::Variant("a"), db::Variant(1)}, 2));
              }),
              "Values variant array has invalid dimension count");
    EXPECT_EQ(messageOf([&] { table.FillKeyRecord(key, "", db::Variant("a")); }),
              "There must be at least one field");
    // Three fields against two elements gives a variant bounds error, not the "More fields than
    // values" message that a plain value gets.
    EXPECT_THROW(table.FillKeyRecord(key, "Nev;Kod;Azon",
                                     db::Variant::Array({db::Variant("a"), db::Variant(1)})),
                 db::EVariantBoundsError);
    table.FillKeyRecord(key, "Nev;Kod", db::Variant::Array({db::Variant("abc"), db::Variant(7)}));
    // The override makes the table's fields read from the key record instead of the cursor's
    // record. It has to be lifted before the key is freed, or the fields would read freed memory.
    table.SetRecordOverride(key);
    EXPECT_EQ(table.FieldByName("Nev").AsString(), "abc");
    EXPECT_EQ(table.FieldByName("Kod").AsInteger(), 7);
    table.SetRecordOverride(nullptr);
    table.Store().FreeRecord(key, false);
}

// A time stamp key becomes the value's time stamp record; a type with no conversion of its own
// (FMTBcd) becomes a value of the bytes it holds, zero bytes in a fresh key record.
TEST(StoreVariantInFieldTest, TimeStampsConvertAndUnconvertedTypesKeepTheirBytes)
{
    dmq::TdmqMemTable table;
    table.FieldDefs().Add("T", db::ftTimeStamp);
    table.FieldDefs().Add("F", db::ftFMTBcd, 4);
    table.Open();
    auto& store = table.Store();
    db::TField& stamp = table.FieldByName("T");
    db::TField& decimal = table.FieldByName("F");
    TdmqRecord* record = store.AllocateRecord();
    // Reads the decimal field back as text, so that a null, a malformed value and a number can be
    // told apart in one comparison.
    const auto decimalOf = [&]() -> std::string {
        db::TBcd bcd;
        if (!store.GetRecordFieldData(*record, decimal, &bcd, table)) {
            return "null";
        }
        std::int64_t currency = 0;
        return db::BCDToCurr(bcd, currency) ? std::to_string(currency) : "malformed";
    };

    const platform::TDateTime moment = platform::encodeDateTime({2021, 3, 4, 5, 6, 7, 890});
    table.StoreVariantInField(record, stamp, db::Variant::FromDateTime(moment));
    db::TSQLTimeStamp written;
    ASSERT_TRUE(store.GetRecordFieldData(*record, stamp, &written, table));
    EXPECT_EQ(
        std::vector<int>({written.Year, written.Month, written.Day, written.Hour, written.Minute,
                          written.Second, static_cast<int>(written.Fractions)}),
        std::vector<int>({2021, 3, 4, 5, 6, 7, 890}));

    // The 7 isn't converted, so it never shows up: the fresh record's zero bytes read as 0, and
    // after 123000 is written directly, storing 7 again leaves 123000. Null is the exception,
    // since it does clear the field.
    table.StoreVariantInField(record, decimal, db::Variant(7));
    EXPECT_EQ(decimalOf(), "0");
    const db::TBcd held = db::CurrToBCD(123000);
    store.SetRecordFieldData(*record, decimal, &held, table);
    table.StoreVariantInField(record, decimal, db::Variant(7));
    EXPECT_EQ(decimalOf(), "123000");
    table.StoreVariantInField(record, decimal, db::Variant::Null());
    EXPECT_EQ(decimalOf(), "null");
    store.FreeRecord(record, false);

    // Two rows are posted, the second without a time stamp, which leaves the cursor on row 2.
    // Locate therefore has to move back to find the stamp, and RecNo counts from 1.
    table.Append();
    stamp.SetAsDateTime(moment);
    table.Post();
    table.Append();
    table.Post();
    EXPECT_TRUE(table.Locate("T", db::Variant::FromDateTime(moment), 0));
    EXPECT_EQ(table.RecNo(), 1);
}

// Gives each test a defined but closed owner with room for two tables, itself and one attachment.
// The query has no definitions until it is attached. Being declared last, it is destroyed first,
// while the owner still exists.
class TableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        owner.Define();
        owner.SetAttachMaxCount(2);
    }

    MemTable owner{"MemTable"};
    MemTable query{"QueryMemT"};
};

// The Find calls apply the filter handler even with Filtered off, whereas RecordCount ignores it
// and stays at 4. With Kod values 1, 2, 3, 2 the matches are b and d, so FindNext after d returns
// false and FindPrior from d skips c.
TEST_F(TableTest, FindRecordWithRestartAppliesTheFilterWhileFilteredIsOff)
{
    owner.Open();
    for (const auto& [nev, kod] : {std::pair{"a", 1}, {"b", 2}, {"c", 3}, {"d", 2}}) {
        owner.Add(nev, kod);
    }
    owner.SetOnFilterRecordEvent([](db::TDataSet& dataSet, bool& accept) {
        accept = dataSet.FieldByName("Kod").AsInteger() == 2;
    });
    owner.Refresh();
    ASSERT_FALSE(owner.Filtered());
    EXPECT_EQ(owner.RecordCount(), 4);
    EXPECT_TRUE(owner.FindFirst());
    EXPECT_EQ(owner.FieldByName("Nev").AsString(), "b");
    EXPECT_TRUE(owner.FindNext());
    EXPECT_EQ(owner.FieldByName("Nev").AsString(), "d");
    EXPECT_FALSE(owner.FindNext());
    EXPECT_TRUE(owner.FindLast());
    EXPECT_EQ(owner.FieldByName("Nev").AsString(), "d");
    EXPECT_TRUE(owner.FindPrior());
    EXPECT_EQ(owner.FieldByName("Nev").AsString(), "b");
}

// Runs the limit from both sides: 256 definitions are copied and the table still opens, while one
// more is refused by CopyStructure itself, before any attempt to open.
TEST_F(TableTest, CopyStructureAcceptsTwoHundredFiftySixDefinitions)
{
    for (int count : {256, 257}) {
        SCOPED_TRACE(count);
        MemTable source;
        for (int i = 0; i < count; ++i) {
            source.FieldDefs().Add("F" + std::to_string(i), db::ftInteger);
        }
        MemTable target;
        if (count == 256) {
            target.CopyStructure(&source, 0);
            EXPECT_EQ(target.FieldDefs().Count(), 256);
            EXPECT_NO_THROW(target.Open());
        } else {
            EXPECT_EQ(messageOf([&] { target.CopyStructure(&source, 0); }),
                      "Too many fielddefs. Please raise DMQ_MAX_FIELDS value.");
        }
    }
    // Asking for wide text changes the type of Nev but not its size, which stays 20.
    MemTable wide;
    wide.CopyStructure(&owner, dmq::cfTextAsWide);
    EXPECT_EQ(wide.FieldDefs()[0].DataType(), db::ftWideString);
    EXPECT_EQ(wide.FieldDefs()[0].Size(), 20);
}

// The lock is held by the store, so locking the owner also silences the query. The handler is set
// before the source is linked, so a change raised by linking would be counted too.
TEST_F(TableTest, LockTableMutesTheDataEventsOfEveryTableOfTheStore)
{
    query.SetAttachedTo(&owner);
    query.Open();
    db::TDataSource source;
    int changes = 0;
    source.OnDataChange = [&](db::TDataSource&, db::TField*) { ++changes; };
    source.SetDataSet(&query);
    owner.LockTable();
    query.DataEvent(db::deDataSetChange, 0);
    owner.DataEvent(db::deDataSetChange, 0);
    EXPECT_EQ(changes, 0);
    // The count reaches exactly 1 after the unlock: events raised during the lock are dropped, not
    // delivered later.
    owner.UnlockTable();
    query.DataEvent(db::deDataSetChange, 0);
    EXPECT_EQ(changes, 1);
    // The source is local to this test while the query belongs to the fixture and outlives it, so
    // the link is cut here.
    source.SetDataSet(nullptr);
}

// The owner holds slot 0 and the first attachment slot 1. Detaching gives the query a store of its
// own, where it is slot 0, and frees slot 1. Were the slot not freed, attaching again would need a
// third one and the maximum could not stay at 2.
TEST_F(TableTest, ReattachingTakesTheSameSlot)
{
    owner.Open();
    query.SetAttachedTo(&owner);
    EXPECT_EQ(query.AttachSlot(), 1);
    EXPECT_EQ(&query.Store(), &owner.Store());
    query.SetAttachedTo(nullptr);
    EXPECT_NE(&query.Store(), &owner.Store());
    EXPECT_EQ(query.AttachSlot(), 0);
    query.SetAttachedTo(&owner);
    EXPECT_EQ(query.AttachSlot(), 1);
    EXPECT_EQ(owner.AttachMaxCount(), 2);
}

// Attachments are one level deep: a table can't attach to itself or to a table that is already
// attached.
TEST_F(TableTest, AttachingToItselfOrToAnAttachmentIsRefused)
{
    EXPECT_EQ(messageOf([&] { owner.SetAttachedTo(&owner); }),
              "Cant attach memorytable to it self.");
    query.SetAttachedTo(&owner);
    MemTable third("Third");
    EXPECT_EQ(messageOf([&] { third.SetAttachedTo(&query); }),
              "Cant attach to another table which itself is an attachment.");
    // The refused table keeps its own store and stays its owner, so it can still be defined and
    // opened.
    EXPECT_EQ(third.AttachedTo(), nullptr);
    third.Define();
    EXPECT_NO_THROW(third.Open());
    EXPECT_EQ(third.Store().OwnerTable(), &third);
}

// With a maximum of 1 the owner's own slot is the only one, so attaching has to raise the maximum
// to 2. The size of a record depends on that maximum, which is why the change needs a closed
// table. After the refusal the query is still on its own store.
TEST_F(TableTest, AttachMaxCountOneRefusesWhileTheOwnerIsOpen)
{
    owner.SetAttachMaxCount(1);
    owner.Open();
    EXPECT_EQ(messageOf([&] { query.SetAttachedTo(&owner); }),
              "Table must be closed for this operation.");
    EXPECT_EQ(query.AttachedTo(), nullptr);
    EXPECT_NE(&query.Store(), &owner.Store());
    owner.Close();
    query.SetAttachedTo(&owner);
    EXPECT_EQ(query.AttachedTo(), &owner);
    EXPECT_EQ(owner.AttachMaxCount(), 2);
}

// Records live in the store and their lifetime follows the owner. Closing the query leaves both in
// place; closing the owner closes the query as well and empties the store.
TEST_F(TableTest, OpeningAnAttachedTableOpensItsOwnerAndShowsTheSharedRecords)
{
    query.SetAttachedTo(&owner);
    query.Open();
    EXPECT_TRUE(owner.Active());
    owner.Add("a", 1);
    owner.Add("b", 2);
    EXPECT_EQ(query.RecordCount(), 2);
    query.Close();
    EXPECT_EQ(owner.RecordCount(), 2);
    query.Open();
    EXPECT_EQ(query.RecordCount(), 2);
    EXPECT_EQ(query.Order(query.Indexes().RowOrder()), "a b");
    owner.Close();
    EXPECT_FALSE(query.Active());
    EXPECT_EQ(owner.Store().SlotCount(), 0);
    // This reopens the owner along with the query, but the store starts empty, so the count is 0
    // and not 2.
    query.Open();
    EXPECT_EQ(query.RecordCount(), 0);
}

// When the owner is destroyed first, the attached table is closed, detached and given a new store
// that it owns, so it holds no pointer to the old one. The record a goes with the old store.
TEST_F(TableTest, DestroyingTheOwnerLeavesTheAttachedTableAStoreOfItsOwn)
{
    auto first = std::make_unique<MemTable>("First");
    first->Define();
    query.SetAttachedTo(first.get());
    query.Open();
    first->Add("a", 1);
    first.reset();
    EXPECT_FALSE(query.Active());
    EXPECT_EQ(query.AttachedTo(), nullptr);
    EXPECT_EQ(query.Store().OwnerTable(), &query);
}

// Selecting an index that is out of date rebuilds it first. If that rebuild throws, the switch
// must not have happened yet: the table stays open on row order with its three records.
TEST_F(TableTest, AFailedIndexSwitchKeepsThePreviousIndexAndTheRecords)
{
    owner.Open();
    owner.Add("a", 2);
    owner.Add("b", 1);
    TdmqIndex& byKod = owner.AddTableIndex("ByKod", "Kod", 0);
    // Adding c while indexes are disabled leaves ByKod out of date, so the later switch has to
    // rebuild it and so call the handler, which throws.
    owner.SetEnableIndexes(false);
    owner.Add("c", 0);
    owner.SetEnableIndexes(true);
    owner.OnFilterIndex = [](db::TDataSet&, TdmqIndex&, bool&) {
        throw dmq::EMemTableError("refused");
    };
    EXPECT_EQ(messageOf([&] { owner.SetIndexName("ByKod"); }), "refused");
    EXPECT_TRUE(owner.Active());
    EXPECT_EQ(owner.CurrentIndex(), &owner.Indexes().RowOrder());
    EXPECT_EQ(owner.Store().SlotCount(), 3);
    // With the handler gone the same switch succeeds, and the rebuilt index includes c: the Kod
    // values 0, 1, 2 give "c b a".
    owner.OnFilterIndex = nullptr;
    owner.SetIndexName("ByKod");
    EXPECT_EQ(owner.CurrentIndex(), &byKod);
    EXPECT_EQ(owner.Order(byKod), "c b a");
}

// The index name may be set before opening and takes effect then. An unknown name leaves the
// current index alone, field names match in any case, and an empty name goes back to row order,
// whose own name reads as empty.
TEST_F(TableTest, IndexNameSelection)
{
    owner.IndexDefs().Add("ByKod", "Kod", 0);
    owner.SetIndexName("ByKod");
    owner.Open();
    EXPECT_EQ(owner.CurrentIndex()->Name(), "ByKod");
    EXPECT_EQ(owner.IndexFieldNames(), "Kod");
    owner.SetIndexName("Nincs");
    EXPECT_EQ(owner.CurrentIndex()->Name(), "ByKod");
    owner.SetIndexFieldNames("kod");
    EXPECT_EQ(owner.CurrentIndex()->Name(), "ByKod");
    owner.SetIndexName("");
    EXPECT_EQ(owner.CurrentIndex(), &owner.Indexes().RowOrder());
    EXPECT_EQ(owner.IndexName(), "");
}

// Index definitions are checked while opening, so adding a bad one goes through and only Open
// fails, leaving the table closed.
TEST_F(TableTest, OpeningFailsOnAnIndexDefinitionWithoutFields)
{
    owner.IndexDefs().Add("Ures", "", 0);
    EXPECT_EQ(messageOf([&] { owner.Open(); }), "Missing Name or FieldNames in IndexDef!");
    EXPECT_FALSE(owner.Active());
}

// The versioning mode is checked only on an open table: the same call is accepted while closed and
// refused once open, because the default mode isn't the multiversion one.
TEST_F(TableTest, TransactionsNeedMultiversionVersioning)
{
    EXPECT_NO_THROW(owner.BeginTransaction());
    owner.Open();
    EXPECT_EQ(messageOf([&] { owner.BeginTransaction(); }),
              "Transactioning requires multiversion versioning.");
}

// A handler alone gets no reports; the code's bit must also be set in the progress flags. The
// index is deleted in between so that the second add sorts again, which for 30 records reports
// only 0 and 100 percent.
TEST_F(TableTest, ProgressReachesOnProgressOnlyForChosenCodes)
{
    owner.Open();
    for (int i = 0; i < 30; ++i) {
        owner.Add("r", i);
    }
    std::vector<std::pair<int, dmq::TdmqProgressCode>> reports;
    owner.OnProgress = [&](db::TDataSet&, int percent, dmq::TdmqProgressCode code) {
        reports.emplace_back(percent, code);
    };
    owner.AddTableIndex("ByKod", "Kod", 0);
    EXPECT_TRUE(reports.empty());
    owner.SetProgressFlags(dmq::ProgressBit(dmq::mtpcSort));
    owner.DeleteTableIndex("ByKod");
    owner.AddTableIndex("ByKod", "Kod", 0);
    const std::vector<std::pair<int, dmq::TdmqProgressCode>> expected = {{0, dmq::mtpcSort},
                                                                         {100, dmq::mtpcSort}};
    EXPECT_EQ(reports, expected);
}

// The running maximum sits in the store and moves on Post, not on Append. Starting from 2, the
// query posts 2 and is offered 3; since it cancels, the owner is offered 3 as well. Posting an
// explicit 100 raises the maximum, so the next offer is 101.
TEST_F(TableTest, AnAttachedTableRaisesTheSharedAutoIncMaximum)
{
    owner.SetAutoIncMinValue(2);
    query.SetAttachedTo(&owner);
    query.Open();
    query.Append();
    EXPECT_EQ(query.FieldByName("Azon").AsInteger(), 2);
    query.Post();
    EXPECT_EQ(owner.Store().AutoIncRunningMax(), 2);
    query.Append();
    EXPECT_EQ(query.FieldByName("Azon").AsInteger(), 3);
    query.Cancel();
    owner.Append();
    EXPECT_EQ(owner.FieldByName("Azon").AsInteger(), 3);
    owner.FieldByName("Azon").SetAsInteger(100);
    owner.Post();
    query.Append();
    EXPECT_EQ(query.FieldByName("Azon").AsInteger(), 101);
    query.Cancel();
}

} // namespace

namespace {

// Kod runs from 29 down to 0 in row order, so the value 20 sits at row 9. The cases share one
// table and depend on their order: the third must find the index that the second added.
TEST_F(TableTest, KeySearchUsesAMatchingIndexOrAddsOne)
{
    owner.Open();
    std::vector<TdmqRecord*> records;
    for (int i = 0; i < 30; ++i) {
        records.push_back(owner.Add("r" + std::to_string(i), 29 - i));
    }
    dmq::TdmqFieldList keyList;
    owner.BuildFieldList(owner, keyList, "Kod");
    TdmqRecord* key = owner.Store().AllocateRecord();
    owner.FillKeyRecord(key, "Kod", db::Variant(20));
    struct Case
    {
        const char* name;
        bool autoAdd;
        const char* addedIndex;
    };
    const Case kCases[] = {
        {"ScanWithoutIndex", false, nullptr},
        {"AddsAnAutomaticIndex", true, "__MT__AUTO_Kod"},
        {"ReusesIt", true, "__MT__AUTO_Kod"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        int position = -1;
        bool found = false;
        owner.Indexes().FindByFieldList(keyList, key, false, true, c.autoAdd, position, found);
        EXPECT_TRUE(found);
        // The position is one in row order whichever way the search went; in the ascending Kod
        // index the same record would be at 20.
        EXPECT_EQ(position, 9);
        // Row order itself counts as an index, hence 1 before the automatic one is added and 2
        // after. The count staying at 2 in the last case proves the reuse.
        EXPECT_EQ(owner.Indexes().IndexCount(), c.addedIndex != nullptr ? 2 : 1);
        if (c.addedIndex != nullptr) {
            EXPECT_NE(owner.Indexes().IndexByName(c.addedIndex), nullptr);
        }
    }
    // A missing key must set both results: found starts as true here and has to become false, with
    // the position at -1.
    owner.FillKeyRecord(key, "Kod", db::Variant(99));
    int position = -1;
    bool found = true;
    owner.Indexes().FindByFieldList(keyList, key, false, true, true, position, found);
    EXPECT_FALSE(found);
    EXPECT_EQ(position, -1);
    owner.Store().FreeRecord(key, false);
}

// Moving the master refilters the detail by Kod: on m1 it shows d1a and d1b, on m2 only d2a, and
// its cursor lands on the first match.
TEST_F(TableTest, ADetailTableShowsTheRecordsOfTheMastersKey)
{
    owner.Open();
    owner.Add("m1", 1);
    owner.Add("m2", 2);
    owner.Refresh();
    MemTable detail("Detail");
    detail.Define();
    detail.Open();
    detail.Add("d1a", 1);
    detail.Add("d2a", 2);
    detail.Add("d1b", 1);
    db::TDataSource masterSource;
    masterSource.SetDataSet(&owner);
    detail.SetDetailFields("Kod");
    detail.SetMasterFields("Kod");
    detail.SetMasterSource(&masterSource);
    owner.First();
    EXPECT_EQ(detail.RecordCount(), 2);
    EXPECT_EQ(detail.FieldByName("Nev").AsString(), "d1a");
    owner.Next();
    EXPECT_EQ(detail.RecordCount(), 1);
    EXPECT_EQ(detail.FieldByName("Nev").AsString(), "d2a");
    // The detail already follows the owner, so making the owner follow the detail would close a
    // circle. The check looks through the data source to the table behind it.
    db::TDataSource detailSource;
    detailSource.SetDataSet(&detail);
    EXPECT_EQ(messageOf([&] { owner.SetMasterSource(&detailSource); }),
              "MemTable: Selfreferencing master/detail relations not allowed.");
    // The master source was declared after the detail and is destroyed before it, so the detail
    // lets go of it first.
    detail.SetMasterSource(nullptr);
}

// Passing 3 makes x the third row, which is position 2 counted from 0, and the cursor's reposition
// target is set to the same place. Looking x up by its store slot has to give that row position,
// although x was stored last.
TEST_F(TableTest, RowOrderInsertAtTheCursorStaysWhereItWasPut)
{
    owner.Open();
    for (const char* nev : {"a", "b", "c", "d", "e", "f", "g"}) {
        owner.Add(nev, 0);
    }
    owner.SelectIndex(&owner.Indexes().RowOrder());
    TdmqRecord* x = owner.Add("x", 0, 3);
    TdmqIndex& rowOrder = owner.Indexes().RowOrder();
    EXPECT_EQ(owner.Order(rowOrder), "a b x c d e f g");
    EXPECT_EQ(owner.RepositionTarget(), 2);
    int position = -1;
    rowOrder.FindRecordIDPosition(x->StoreSlot, position);
    EXPECT_EQ(position, 2);
    owner.Remove(owner.Indexes().RowOrder().Entry(0));
    EXPECT_EQ(owner.Order(rowOrder), "b x c d e f g");
}

} // namespace

namespace {

// A calculated field has no field definition, so copying definitions alone would lose it. Both
// copying with the flag and attaching make a new field object that belongs to the receiving table;
// the attached table still has one definition, that of Nev.
TEST(CloneFieldTest, CopiedAndAttachedTablesGetTwinsOfCalculatedFields)
{
    MemTable source("Source");
    source.AddField(std::make_unique<db::TField>("Nev", db::ftString, 20));
    source.AddField(std::make_unique<db::TField>("Szamolt", db::ftInteger, 0, db::fkCalculated));
    source.FieldDefs().Add("Nev", db::ftString, 20);
    MemTable copy("Copy");
    copy.CopyStructure(&source, dmq::cfCalculatedFields);
    ASSERT_EQ(copy.FieldCount(), 2);
    EXPECT_EQ(copy.Fields()[1].FieldName(), "Szamolt");
    EXPECT_EQ(copy.Fields()[1].FieldKind(), db::fkCalculated);
    EXPECT_EQ(copy.Fields()[1].DataSet(), &copy);

    MemTable attached("Attached");
    attached.SetAttachedTo(&source);
    ASSERT_NE(attached.FindField("Szamolt"), nullptr);
    EXPECT_EQ(attached.FindField("Szamolt")->FieldKind(), db::fkCalculated);
    EXPECT_EQ(attached.FieldDefs().Count(), 1);
    attached.SetAttachedTo(nullptr);
}

} // namespace

namespace {

// Row order is a, b, c with Kod 3, 1, 2. The switch keeps b as the current record although its
// position changes from 1 to 0, because b has the lowest Kod. A walk then follows the index and
// gives "bca".
TEST_F(TableTest, CursorWalksTheCurrentIndexAndASwitchKeepsTheCurrentRecord)
{
    owner.Open();
    owner.Add("a", 3);
    owner.Add("b", 1);
    owner.Add("c", 2);
    owner.IndexDefs().Add("ByKod", "Kod", 0);
    // The definition was added while the table was open, so the index doesn't exist until
    // definitions and indexes are synchronized.
    owner.SyncIndexesWithDefs();
    owner.First();
    owner.Next();
    ASSERT_EQ(owner.FieldByName("Nev").AsString(), "b");
    owner.SetIndexName("ByKod");
    EXPECT_EQ(owner.FieldByName("Nev").AsString(), "b");
    EXPECT_EQ(owner.CursorPosition(), 0);
    std::string walked;
    for (owner.First(); !owner.Eof(); owner.Next()) {
        walked += owner.FieldByName("Nev").AsString();
    }
    EXPECT_EQ(walked, "bca");
    EXPECT_TRUE(owner.GetIsIndexField(owner.FieldByName("Kod")));
    EXPECT_FALSE(owner.GetIsIndexField(owner.FieldByName("Nev")));
}

// The handler sees each candidate record through the dataset's fields while the index is built,
// and so keeps b out of it. Adding b2 later inserts it by its Kod of 3, after a, and b stays out.
TEST_F(TableTest, OnFilterIndexRulesRebuildsButNotMaintenance)
{
    owner.Open();
    owner.Add("a", 1);
    owner.Add("b", 2);
    owner.OnFilterIndex = [&](db::TDataSet& dataSet, TdmqIndex&, bool& accept) {
        accept = dataSet.FieldByName("Nev").AsString() != "b";
    };
    TdmqIndex& byKod = owner.AddTableIndex("ByKod", "Kod", 0);
    EXPECT_EQ(owner.Order(byKod), "a");
    owner.Add("b2", 3);
    EXPECT_EQ(owner.Order(byKod), "a b2");
    owner.OnFilterIndex = nullptr;
}

} // namespace

namespace {

// Standalone excludes sharing from both sides: the attached table and the owner with an attachment
// are refused with different messages. A table on its own must also be closed first, and works
// normally once reopened.
TEST_F(TableTest, StandaloneNeedsAClosedTableOfItsOwn)
{
    query.SetAttachedTo(&owner);
    EXPECT_EQ(messageOf([&] { query.SetStandalone(true); }), "Table is attached to another table.");
    EXPECT_EQ(messageOf([&] { owner.SetStandalone(true); }),
              "Children are attached to this table.");
    MemTable single("Single");
    single.Define();
    single.Open();
    EXPECT_EQ(messageOf([&] { single.SetStandalone(true); }),
              "Table must be closed for this operation.");
    single.Close();
    single.SetStandalone(true);
    EXPECT_TRUE(single.Standalone());
    single.Open();
    single.Add("a", 1);
    EXPECT_EQ(single.RecordCount(), 1);
}

} // namespace
