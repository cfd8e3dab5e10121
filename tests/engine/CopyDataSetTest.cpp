/*
 * Checks the copying of records and field properties between a memory table and another dataset:
 * loading into the table, saving out of it, updating a dataset by key fields, and copying the
 * properties of single fields. Many tests fill a source, run one copy under given flags and
 * compare a text dump, in which colons part the fields and a dash stands for null. Others check
 * what a copy must put back: open state, current record, filter, indexes and controls. A group
 * near the end runs one load both directly and record by record and expects equal results.
 */
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/dmqMemTable.h"
#include "platform/Win1250.h"
#include "tests/engine/MemTableFixture.h"
#include "tests/engine/RowDataSet.h"
#include "tests/support/MessageOf.h"

namespace {

using namespace dmq;
using enginetest::Dump;
using enginetest::MemTable;
using enginetest::RowDataSet;
using testsupport::messageOf;

// Keeps the order of the fields, which the structure tests depend on: "Nev Szamolt Kod" and "Nev
// Kod Szamolt" are different results.
std::string fieldNames(const db::TDataSet& dataSet)
{
    std::string text;
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        text += (i > 0 ? " " : "") + dataSet.Fields()[i].FieldName();
    }
    return text;
}

// Rows with Nev String(20), Kod Integer, Extra Integer; Kod and Extra follow the row number.
void fillRows(RowDataSet& rows, const std::vector<std::string>& names)
{
    // A caller that has defined its own structure keeps it; the default three definitions go in
    // just when there are none.
    if (rows.FieldDefs().Count() == 0) {
        rows.FieldDefs().Add("Nev", db::ftString, 20);
        rows.FieldDefs().Add("Kod", db::ftInteger);
        rows.FieldDefs().Add("Extra", db::ftInteger);
    }
    rows.Open();
    int kod = 0;
    for (const std::string& name : names) {
        ++kod;
        rows.Append();
        // An empty name leaves Nev null instead of storing an empty text. The post failure cases
        // need this to break the required rule.
        if (!name.empty()) {
            rows.FieldByName("Nev").SetAsString(name);
        }
        rows.FieldByName("Kod").SetAsInteger(kod);
        // Extra may have a definition but no field, when the caller has added its own field
        // objects, so it is looked up without an error. Row 3 gets Kod 3 and Extra 30.
        if (db::TField* extra = rows.FindField("Extra")) {
            extra->SetAsInteger(kod * 10);
        }
        rows.Post();
    }
}

void appendRow(db::TDataSet& table, const std::string& nev, int kod)
{
    table.Append();
    table.FieldByName("Nev").SetAsString(nev);
    table.FieldByName("Kod").SetAsInteger(kod);
    table.Post();
}

// Each test starts with an open table holding the single record Old:1 and an open source of three
// rows. Whether Old is still there after a load tells if the table was emptied first.
class LoadFromDataSetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        table.Define();
        table.Open();
        appendRow(table, "Old", 1);
        fillRows(source, {"A", "B", "C"});
    }

    MemTable table;
    RowDataSet source;
};

struct LoadCase
{
    const char* name;
    TdmqCopyFlags flags;
    const char* error;
    const char* records;
    const char* fields;
};

// Extra has no field in the table, so without cfCopyDefs its values are dropped, while Azon and
// Megj remain. With cfCopyDefs the source's structure replaces the table's. The two refused
// combinations must fail before anything changes, which is why Old:1 is still the whole content.
const LoadCase kLoadCases[] = {
    {"NoFlagsEmptiesFirst", 0, "(no error)", "A:1 B:2 C:3", "Nev Kod Azon Megj"},
    {"AppendKeepsRecords", cfAppend, "(no error)", "Old:1 A:1 B:2 C:3", "Nev Kod Azon Megj"},
    {"AppendWithCopyDefsRefused", cfAppend | cfCopyDefs, "Cannot both append and copy structure.",
     "Old:1", "Nev Kod Azon Megj"},
    {"AppendWithFieldPropertiesRefused", cfAppend | cfFieldProperties,
     "Cannot both append and copy structure.", "Old:1", "Nev Kod Azon Megj"},
    {"CopyDefsTakesSourceStructure", cfCopyDefs, "(no error)", "A:1 B:2 C:3", "Nev Kod Extra"},
    {"CopyDefsWithIndexesKept", cfCopyDefs | cfKeepIndexes, "(no error)", "A:1 B:2 C:3",
     "Nev Kod Extra"},
};

class LoadFlagsTest : public LoadFromDataSetTest, public ::testing::WithParamInterface<LoadCase>
{};

TEST_P(LoadFlagsTest, FillsTheTableAsTheFlagsSay)
{
    const LoadCase& c = GetParam();
    EXPECT_EQ(messageOf([&] { table.LoadFromDataSet(&source, c.flags); }), c.error);
    // These checks hold for the refused cases too: an error must leave the table open, with its
    // indexes on and read-only fields respected.
    EXPECT_TRUE(table.Active());
    EXPECT_EQ(Dump(table, "Nev;Kod"), c.records);
    EXPECT_EQ(fieldNames(table), c.fields);
    EXPECT_TRUE(table.EnableIndexes());
    EXPECT_FALSE(table.IgnoreReadOnly());
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Flags, LoadFlagsTest, ::testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoadFromDataSetTest, TextAsWideTurnsStringDefinitionsWide)
{
    // cfTextAsWide changes the definition that cfCopyDefs takes over: Nev is ftString in the
    // source and ftWideString in the table. The values stay the same.
    table.LoadFromDataSet(&source, cfCopyDefs | cfTextAsWide);
    EXPECT_EQ(table.FieldByName("Nev").DataType(), db::ftWideString);
    EXPECT_EQ(Dump(table, "Nev;Kod"), "A:1 B:2 C:3");
}

TEST(LoadFromDataSet, SourceFieldsOnlyDropsDefinitionsWithoutAField)
{
    for (const bool only : {false, true}) {
        SCOPED_TRACE(only ? "cfSourceFieldsOnly" : "definitions only");
        RowDataSet source;
        source.FieldDefs().Add("Nev", db::ftString, 20);
        source.FieldDefs().Add("Kod", db::ftInteger);
        source.FieldDefs().Add("Extra", db::ftInteger);
        // Field objects are added for Nev and Kod but not for Extra, and before fillRows opens the
        // source. Extra is thus a definition without a field, which is the difference
        // cfSourceFieldsOnly acts on.
        source.AddField(std::make_unique<db::TField>("Nev", db::ftString, 20));
        source.AddField(std::make_unique<db::TField>("Kod", db::ftInteger));
        fillRows(source, {"A", "B"});
        MemTable table;
        table.LoadFromDataSet(&source, cfCopyDefs | (only ? cfSourceFieldsOnly : 0));
        EXPECT_EQ(fieldNames(table), only ? "Nev Kod" : "Nev Kod Extra");
        EXPECT_EQ(Dump(table, "Nev;Kod"), "A:1 B:2");
    }
}

struct StructureCase
{
    const char* name;
    TdmqCopyFlags flags;
    const char* fields;
    const char* label;
};

// The source's fields stand in the order Nev, Szamolt, Kod. Szamolt is calculated, so it is left
// out unless cfCalculatedFields asks for it; it then goes to the end, or between the others with
// cfKeepFieldOrder. The label shows whether properties were copied: without cfFieldProperties it
// is the field's own name.
const StructureCase kStructureCases[] = {
    {"DataFieldsOnly", cfCopyDefs, "Nev Kod", "Kod"},
    {"CalculatedAtTheEnd", cfCopyDefs | cfCalculatedFields, "Nev Kod Szamolt", "Kod"},
    {"CalculatedKeepsItsPlace", cfCopyDefs | cfCalculatedFields | cfKeepFieldOrder,
     "Nev Szamolt Kod", "Kod"},
    {"OrderWithoutCalculatedChangesNothing", cfCopyDefs | cfKeepFieldOrder, "Nev Kod", "Kod"},
    {"WithFieldProperties", cfCopyDefs | cfFieldProperties, "Nev Kod", "Kód"},
};

class CopyStructureTest : public ::testing::TestWithParam<StructureCase>
{};

TEST_P(CopyStructureTest, CreatesTheSourcesFieldsAsTheFlagsSay)
{
    const StructureCase& c = GetParam();
    RowDataSet source;
    source.FieldDefs().Add("Nev", db::ftString, 20);
    source.FieldDefs().Add("Kod", db::ftInteger);
    source.AddField(std::make_unique<db::TField>("Nev", db::ftString, 20));
    // Szamolt has no entry among the field definitions, so a copy that looked at the definitions
    // alone would miss it.
    source.AddField(std::make_unique<db::TField>("Szamolt", db::ftInteger, 0, db::fkCalculated));
    source.AddField(std::make_unique<db::TField>("Kod", db::ftInteger)).SetDisplayLabel("Kód");
    fillRows(source, {"A", "B"});
    MemTable table;
    table.LoadFromDataSet(&source, c.flags);
    EXPECT_EQ(fieldNames(table), c.fields);
    EXPECT_EQ(table.FieldByName("Kod").DisplayLabel(), c.label);
    EXPECT_EQ(Dump(table, "Nev;Kod"), "A:1 B:2");
}

INSTANTIATE_TEST_SUITE_P(Flags, CopyStructureTest, ::testing::ValuesIn(kStructureCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoadFromDataSetTest, IndexesAreOffDuringTheCopyUnlessKeptAndRebuiltAfterwards)
{
    // The index is defined while the table is closed. Closing also drops the record Old, which is
    // why the dump below shows just Newer and Older.
    table.Close();
    table.IndexDefs().Add("ByKod", "Kod", db::ixDescending).DescFields = "Kod";
    table.Open();
    table.SetIndexName("ByKod");
    appendRow(table, "Older", 0);
    appendRow(table, "Newer", 5);
    ASSERT_EQ(Dump(table, "Nev"), "Newer Older");
    // The second pass loads over the result of the first. Without cfAppend the table is emptied
    // again, so both passes expect the same three records.
    for (const TdmqCopyFlags flags : {TdmqCopyFlags{0}, cfKeepIndexes}) {
        SCOPED_TRACE(flags == 0 ? "indexes off" : "cfKeepIndexes");
        std::vector<bool> during;
        // Samples the index setting from inside the copy, once per record, since it is back on by
        // the time the load returns. The handler holds a reference to a vector of this pass, and
        // the next pass replaces it before loading.
        table.OnLoadRecord = [&](db::TDataSet& dataSet, bool&) {
            during.push_back(static_cast<TdmqCustomMemTable&>(dataSet).EnableIndexes());
        };
        table.LoadFromDataSet(&source, flags);
        // Three source records give three samples: false, false, false without flags and three
        // times true with cfKeepIndexes.
        EXPECT_EQ(during, std::vector<bool>(3, flags != 0));
        EXPECT_TRUE(table.EnableIndexes());
        EXPECT_EQ(table.IndexName(), "ByKod");
        // ByKod sorts descending, so Kod 3, 2, 1 shows as C B A. With indexes off during the copy,
        // this order proves that the index was rebuilt at the end.
        EXPECT_EQ(Dump(table, "Nev"), "C B A");
    }
}

TEST_F(LoadFromDataSetTest, SourceReturnsToItsRecordAndItsOpenStateAndTheTableToItsSettings)
{
    // Puts the source on its second record, B. The copy walks through the whole source and has to
    // come back here.
    source.First();
    source.Next();
    db::TDataSource master;
    MemTable masterTable("Master");
    masterTable.Define();
    masterTable.Open();
    master.SetDataSet(&masterTable);
    table.SetMasterSource(&master);
    // The filter hides a copied record with Kod 1, so A is absent from the dump while B and C
    // show.
    table.SetFilter("Kod > 1");
    table.SetFilteredValue(true);

    table.LoadFromDataSet(&source, 0);

    EXPECT_EQ(source.FieldByName("Nev").AsString(), "B");
    EXPECT_TRUE(table.Filtered());
    EXPECT_EQ(table.MasterSource(), &master);
    EXPECT_FALSE(table.ControlsDisabled());
    EXPECT_FALSE(source.ControlsDisabled());
    table.SetMasterSource(nullptr);
    EXPECT_EQ(Dump(table, "Nev"), "B C");

    // A closed source is opened for the copy and closed again. Its rows outlast the closing, and
    // with the filter still on the table counts 2 of the 3.
    source.Close();
    table.LoadFromDataSet(&source, 0);
    EXPECT_FALSE(source.Active());
    EXPECT_EQ(table.RecordCount(), 2);
}

struct LimitCase
{
    const char* name;
    int limit;
    int records;
    int copied;
    bool completely;
};

// A load is complete when no source record was left out, not when the limit was not reached: limit
// 25 with 25 records is complete, limit 10 is not. Zero and negative limits both mean no limit.
const LimitCase kLimitCases[] = {
    {"StopsAtTheLimit", 10, 25, 10, false},   {"LimitOfExactlyAllIsComplete", 25, 25, 25, true},
    {"LimitAboveTheCount", 30, 25, 25, true}, {"NoLimit", -1, 25, 25, true},
    {"ZeroIsNoLimit", 0, 25, 25, true},
};

class LoadLimitTest : public ::testing::TestWithParam<LimitCase>
{};

TEST_P(LoadLimitTest, CopiesAtMostTheLimit)
{
    const LimitCase& c = GetParam();
    RowDataSet source;
    fillRows(source, std::vector<std::string>(static_cast<std::size_t>(c.records), "R"));
    MemTable table;
    table.Define();
    table.Open();
    table.SetLoadLimit(c.limit);
    table.LoadFromDataSet(&source, 0);
    EXPECT_EQ(table.RecordCount(), c.copied);
    EXPECT_EQ(table.LoadedCompletely(), c.completely);
}

INSTANTIATE_TEST_SUITE_P(Limits, LoadLimitTest, ::testing::ValuesIn(kLimitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CopyLimits, AFreshTableHasNoLimitAndNoCompleteRun)
{
    MemTable table;
    // For a limit -1 means none; for a count it means that no copy has run yet, which differs from
    // a run that copied 0 records.
    EXPECT_EQ(table.LoadLimit(), -1);
    EXPECT_EQ(table.SaveLimit(), -1);
    EXPECT_EQ(table.LoadedCount(), -1);
    EXPECT_EQ(table.SavedCount(), -1);
    EXPECT_FALSE(table.LoadedCompletely());
    EXPECT_FALSE(table.SavedCompletely());
}

TEST(LoadFromDataSet, AutoIncValuesAreCopiedOnlyIntoAnEmptyTable)
{
    RowDataSet source;
    source.FieldDefs().Add("Nev", db::ftString, 20);
    source.FieldDefs().Add("Azon", db::ftAutoInc);
    source.Open();
    // Values with gaps, so that copied numbers cannot be mistaken for numbers the table drew
    // itself.
    for (const int azon : {7, 9, 12}) {
        source.Append();
        source.FieldByName("Nev").SetAsString("S" + std::to_string(azon));
        source.FieldByName("Azon").SetAsInteger(azon);
        source.Post();
    }
    MemTable table;
    table.Define();
    table.Open();
    table.LoadFromDataSet(&source, 0);
    EXPECT_EQ(Dump(table, "Azon"), "7 9 12");

    // Emptying the table does not restart its counter: the highest copied value was 12, so Own
    // gets 13. The appended records then draw 14, 15 and 16 and lose their source values 7, 9 and
    // 12.
    table.EmptyTable();
    appendRow(table, "Own", 1);
    table.LoadFromDataSet(&source, cfAppend);
    EXPECT_EQ(Dump(table, "Nev;Azon"), "Own:13 S7:14 S9:15 S12:16");
}

TEST_F(LoadFromDataSetTest, LoadEventsSeeTheTableAndARefusedRecordIsCancelled)
{
    std::vector<std::string> fields;
    // Fires for the fields that both sides have, here Nev and Kod. The number is the field's index
    // in the table being loaded.
    table.OnLoadField = [&](db::TDataSet& dataSet, int fieldNo, db::TField& field) {
        EXPECT_EQ(&dataSet, &table);
        EXPECT_EQ(&dataSet.Fields()[fieldNo], &field);
        fields.push_back(field.FieldName());
    };
    // The values are already in the pending record when this runs, so the handler can judge the
    // record through the table's own fields.
    table.OnLoadRecord = [&](db::TDataSet&, bool& accept) {
        accept = table.FieldByName("Nev").AsString() != "B";
    };
    table.OnSaveRecord = [](db::TDataSet&, bool&) { FAIL() << "the table is not the source"; };
    std::vector<std::pair<TdmqMemTableStorageType, platform::TStream*>> loads;
    table.OnLoad = [&](db::TDataSet&, TdmqMemTableStorageType type, platform::TStream* stream) {
        loads.emplace_back(type, stream);
    };
    table.LoadFromDataSet(&source, 0);
    EXPECT_EQ(loads, (std::vector<std::pair<TdmqMemTableStorageType, platform::TStream*>>{
                         {mtstDataSet, nullptr}}));
    EXPECT_EQ(Dump(table, "Nev"), "A C");
    // Six names, two for each of three records: the fields of B were loaded as well, before
    // OnLoadRecord refused it.
    EXPECT_EQ(fields, (std::vector<std::string>{"Nev", "Kod", "Nev", "Kod", "Nev", "Kod"}));
    // Refusing a record cancels the pending append, and the table must not be left in an insert
    // state.
    EXPECT_EQ(table.State(), db::dsBrowse);
}

TEST_F(LoadFromDataSetTest, ProgressReportsCopyEveryHundredRecords)
{
    for (const int records : {0, 250}) {
        SCOPED_TRACE(records);
        RowDataSet rows;
        fillRows(rows, std::vector<std::string>(static_cast<std::size_t>(records), "R"));
        std::vector<std::pair<int, TdmqProgressCode>> reports;
        table.OnProgress = [&](db::TDataSet&, int percent, TdmqProgressCode code) {
            // A load may report other stages through the same event; those are dropped here so
            // that the copy's own percentages can be compared.
            if (code == mtpcCopy) {
                reports.emplace_back(percent, code);
            }
        };
        table.LoadFromDataSet(&rows, 0);
        std::vector<std::pair<int, TdmqProgressCode>> expected;
        // With 250 records there is a report at the start, after 100 records (40 percent), after
        // 200 (80 percent) and at the end. An empty source has nothing to divide by and reports 50
        // between the start and the end.
        for (const int percent :
             records == 0 ? std::vector<int>{0, 50, 100} : std::vector<int>{0, 40, 80, 100}) {
            expected.emplace_back(percent, mtpcCopy);
        }
        EXPECT_EQ(reports, expected);
    }
}

struct FailureCase
{
    const char* name;
    bool skipFailures;
    bool failPost;
    const char* error;
    const char* records;
};

// What is skipped depends on where the failure happens. A failing field leaves just that value
// null, so B is still stored as B:-. A failing Post loses the whole record, so B is missing.
// Without cfSkipFailures both end the copy after A and pass the error on.
const FailureCase kFailureCases[] = {
    {"FieldFailureEndsTheCopy", false, false, "bad Kod", "A:1"},
    {"FieldFailureSkipped", true, false, "(no error)", "A:1 B:- C:3"},
    {"PostFailureEndsTheCopy", false, true, "MemTable: Field 'Nev' must have a value", "A:1"},
    {"PostFailureSkipped", true, true, "(no error)", "A:1 C:3"},
};

class CopyFailureTest : public LoadFromDataSetTest,
                        public ::testing::WithParamInterface<FailureCase>
{};

TEST_P(CopyFailureTest, LeavesTheCopiedRecordsAndNoPendingRecord)
{
    const FailureCase& c = GetParam();
    RowDataSet rows;
    fillRows(rows, {"A", c.failPost ? "" : "B", "C"});
    // Leaves the source on its second row, the one that fails, so the last check can see that the
    // cursor came back there even after an error.
    rows.First();
    rows.Next();
    // A full copy of the source's rows, compared afterwards to show that a failed load did not
    // write to its source.
    const std::vector<RowDataSet::Row> before = rows.rows;
    if (c.failPost) {
        // The second row has a null Nev in this case, so setting the values succeeds and it is
        // Post that refuses the record.
        table.FieldByName("Nev").SetRequired(true);
    } else {
        // Throws while the value is being set, before Post. Kod equals the row number, so exactly
        // the second record is hit.
        table.FieldByName("Kod").OnValidate = [](db::TField& field) {
            if (field.AsInteger() == 2) {
                throw db::EDatabaseError("bad Kod");
            }
        };
    }
    EXPECT_EQ(messageOf([&] { table.LoadFromDataSet(&rows, c.skipFailures ? cfSkipFailures : 0); }),
              c.error);
    EXPECT_EQ(table.State(), db::dsBrowse);
    table.FieldByName("Kod").OnValidate = nullptr;
    EXPECT_EQ(Dump(table, "Nev;Kod"), c.records);
    EXPECT_TRUE(table.EnableIndexes());
    EXPECT_FALSE(table.IgnoreReadOnly());
    EXPECT_FALSE(table.ControlsDisabled());
    EXPECT_EQ(rows.rows, before);
    EXPECT_EQ(rows.State(), db::dsBrowse);
    EXPECT_EQ(rows.FieldByName("Kod").AsInteger(), 2);
}

INSTANTIATE_TEST_SUITE_P(Failures, CopyFailureTest, ::testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

class SaveToDataSetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        table.Define();
        table.Open();
        appendRow(table, "A", 1);
        appendRow(table, "B", 2);
        appendRow(table, "C", 3);
        // The destination has its fields in another order than the table, and Extra, which the
        // table lacks. Values must be matched by name, and Extra stays null.
        dest.FieldDefs().Add("Extra", db::ftInteger);
        dest.FieldDefs().Add("Kod", db::ftInteger);
        dest.FieldDefs().Add("Nev", db::ftString, 20);
        dest.Open();
    }

    MemTable table;
    RowDataSet dest;
};

TEST_F(SaveToDataSetTest, AppendsTheVisibleRecordsByFieldNameAndRestoresDest)
{
    dest.Append();
    dest.FieldByName("Nev").SetAsString("Kept");
    dest.Post();
    // The destination is closed when the save starts. It has to be opened, appended to after the
    // row Kept, and closed again.
    dest.Close();
    table.SetFilter("Kod <> 2");
    table.SetFilteredValue(true);
    table.SaveToDataSet(&dest, 0);
    EXPECT_FALSE(dest.Active());
    EXPECT_FALSE(dest.ControlsDisabled());
    // The table saved from is not returned to its former record; it stays after its last one.
    EXPECT_TRUE(table.Eof());
    dest.Open();
    EXPECT_EQ(Dump(dest, "Extra;Kod;Nev"), "-:-:Kept -:1:A -:3:C");
}

TEST_F(SaveToDataSetTest, SaveEventsSeeTheTableAsSource)
{
    std::vector<int> fieldNumbers;
    // The field belongs to the table, but the number is the index in the destination. Kod is 1 and
    // Nev is 2 there, whereas Nev is 0 in the table.
    table.OnSaveField = [&](db::TDataSet& dataSet, int fieldNo, db::TField& field) {
        EXPECT_EQ(&dataSet, &table);
        EXPECT_EQ(field.DataSet(), &table);
        fieldNumbers.push_back(fieldNo);
    };
    table.OnSaveRecord = [&](db::TDataSet&, bool& accept) {
        accept = table.FieldByName("Nev").AsString() != "B";
    };
    table.OnLoadRecord = [](db::TDataSet&, bool&) { FAIL() << "the table is not the dest"; };
    int saves = 0;
    table.OnSave = [&](db::TDataSet&, TdmqMemTableStorageType type, platform::TStream* stream) {
        EXPECT_EQ(type, mtstDataSet);
        EXPECT_EQ(stream, nullptr);
        ++saves;
    };
    table.SaveToDataSet(&dest, 0);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(Dump(dest, "Nev"), "A C");
    // Four numbers for two records: when saving, OnSaveRecord decides before the fields are
    // copied, so the refused B adds none. When loading, the fields come first.
    EXPECT_EQ(fieldNumbers, (std::vector<int>{1, 2, 1, 2}));
}

TEST_F(SaveToDataSetTest, FailingPostEndsTheCopyWithDestInBrowseState)
{
    int posts = 0;
    // Counts the failing attempt too, so the second post throws and a third one passes.
    dest.FailPost = [&](const RowDataSet::Row&) {
        if (++posts == 2) {
            throw db::EDatabaseError("disk full");
        }
    };
    EXPECT_EQ(messageOf([&] { table.SaveToDataSet(&dest, 0); }), "disk full");
    EXPECT_EQ(dest.State(), db::dsBrowse);
    EXPECT_EQ(Dump(dest, "Nev"), "A");
    EXPECT_EQ(table.State(), db::dsBrowse);
    EXPECT_EQ(Dump(table, "Nev;Kod"), "A:1 B:2 C:3");

    // The counter starts again for the second run. The destination still holds A from the first
    // one, and the new run adds A, loses B and adds C, which gives A A C.
    posts = 0;
    table.SaveToDataSet(&dest, cfSkipFailures);
    EXPECT_EQ(Dump(dest, "Nev"), "A A C");
}

// A value of each type copied table -> other dataset -> table arrives bit for bit. A value given
// as native bytes is set through SetData (a decimal wider than a currency, say).
struct NativeCase
{
    const char* name;
    db::TFieldType type;
    int size;
    db::Variant value;
    // When not empty, these bytes are used in place of value.
    std::vector<std::uint8_t> native;
};

// 12345678901234567890.12: 22 digits, 2 of them decimals, far beyond a currency's 64 bits.
std::vector<std::uint8_t> wideDecimal()
{
    db::TBcd bcd;
    // Precision counts the digits on both sides of the decimal point: 20 before it and 2 after it
    // make 22.
    bcd.Precision = 22;
    bcd.SignSpecialPlaces = 2;
    const char digits[] = "1234567890123456789012";
    // Two digits share a byte, the first in the high half: 1 and 2 give 0x12, 3 and 4 give 0x34.
    // The 22 digits fill 11 bytes, and the loop stops before the text's closing zero.
    for (int i = 0; i < 22; ++i) {
        const auto nibble = static_cast<std::uint8_t>(digits[i] - '0');
        bcd.Fraction[i / 2] |= static_cast<std::uint8_t>(i % 2 == 0 ? nibble << 4 : nibble);
    }
    std::vector<std::uint8_t> bytes(sizeof bcd);
    std::memcpy(bytes.data(), &bcd, sizeof bcd);
    return bytes;
}

// The values are chosen so that a detour through a narrower form would show. 0.1 + 0.2 differs
// from 0.3 in its last bits, -9007199254740993 does not fit a double exactly, 1.23456 has more
// decimals than a currency keeps, and the snowman has no Windows-1250 character.
const NativeCase kNativeCases[] = {
    {"Float", db::ftFloat, 0, db::Variant(0.1 + 0.2), {}},
    {"FloatTiny", db::ftFloat, 0, db::Variant(1.0000000000000002e-300), {}},
    {"Currency", db::ftCurrency, 0, db::Variant(922337203685.4775), {}},
    {"CurrencyFiveDecimals", db::ftCurrency, 0, db::Variant(1.23456), {}},
    {"DateTimeWithMilliseconds",
     db::ftDateTime,
     0,
     db::Variant::FromDateTime(45000.1234567891),
     {}},
    {"Time", db::ftTime, 0, db::Variant::FromDateTime(0.999988), {}},
    {"LargeInt", db::ftLargeint, 0, db::Variant(std::int64_t{0x4000000000000001}), {}},
    {"LargeIntNegative", db::ftLargeint, 0, db::Variant(std::int64_t{-9007199254740993}), {}},
    {"Bcd", db::ftBCD, 4, db::Variant::FromCurrency(12345678901234), {}},
    {"BcdWiderThanCurrency", db::ftBCD, 2, db::Variant(), wideDecimal()},
    {"WideString", db::ftWideString, 10, db::Variant("Őrség ☃"), {}},
    {"Boolean", db::ftBoolean, 0, db::Variant(true), {}},
};

class NativeCopyTest : public ::testing::TestWithParam<NativeCase>
{};

std::vector<std::uint8_t> nativeBytes(const db::TField& field)
{
    // The buffer starts as zeros, so bytes that GetData does not write compare equal on both
    // sides. A null value fails the check on GetData.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(field.DataSize()), 0);
    EXPECT_TRUE(field.GetData(bytes.data()));
    return bytes;
}

TEST_P(NativeCopyTest, ArrivesUnchanged)
{
    const NativeCase& c = GetParam();
    MemTable first;
    RowDataSet rows;
    // Both datasets get the same definition, so the copy between them has no reason to convert.
    // The precision of 32 leaves room for the 22 digits of the wide decimal.
    for (db::TFieldDefs* defs : {&first.FieldDefs(), &rows.FieldDefs()}) {
        defs->Add("V", c.type, c.size);
        if (c.type == db::ftBCD) {
            (*defs)[0].SetPrecision(32);
        }
    }
    first.Open();
    first.Append();
    if (c.native.empty()) {
        first.FieldByName("V").SetAsVariant(c.value);
    } else {
        first.FieldByName("V").SetData(c.native.data());
    }
    first.Post();
    // The destination has definitions but has not been opened; the save opens it, and the load
    // that follows opens it again.
    first.SaveToDataSet(&rows, 0);
    MemTable last;
    last.LoadFromDataSet(&rows, cfCopyDefs);
    ASSERT_EQ(last.RecordCount(), 1);
    // Compares the two ends of the round trip, not the value put in, because setting a value may
    // round it to the field's type before the first copy.
    EXPECT_EQ(nativeBytes(last.FieldByName("V")), nativeBytes(first.FieldByName("V")));
}

INSTANTIATE_TEST_SUITE_P(Types, NativeCopyTest, ::testing::ValuesIn(kNativeCases),
                         [](const auto& info) { return std::string(info.param.name); });

enum class NarrowPath
{
    // A table of this engine as the source, its records stored as they are.
    DirectLoad,
    // The same record by record (a load event is set).
    RecordByRecordLoad,
    // Into another dataset.
    Save
};

struct NarrowCase
{
    const char* name;
    NarrowPath path;
};

class NarrowerTextTest : public ::testing::TestWithParam<NarrowCase>
{};

// A String(20) value copied into a String(5) field is cut to five characters, as the field's
// setter cuts it, not to the bytes that the narrower field's native value holds.
TEST_P(NarrowerTextTest, IsCutAsTheFieldsSetterCutsIt)
{
    const NarrowCase& c = GetParam();
    // In UTF-8, Árvíz takes 7 bytes and five ő take 10, so a cut after five bytes would give a
    // shorter text or split a character. The short and the empty text must pass unchanged.
    const std::vector<std::string> texts = {"Árvíztűrő tükörfúrógép", "őőőőőőő", "ab", ""};
    MemTable wide("Wide");
    wide.FieldDefs().Add("Nev", db::ftString, 20);
    wide.Open();
    for (const std::string& text : texts) {
        wide.Append();
        wide.FieldByName("Nev").SetAsString(text);
        wide.Post();
    }
    MemTable narrowTable("Narrow");
    RowDataSet narrowRows;
    // The cast gives both branches the common base type, so that one reference can stand for
    // either destination.
    db::TDataSet& narrow =
        c.path == NarrowPath::Save ? static_cast<db::TDataSet&>(narrowRows) : narrowTable;
    narrow.FieldDefs().Add("Nev", db::ftString, 5);
    narrow.Open();
    if (c.path == NarrowPath::Save) {
        wide.SaveToDataSet(&narrowRows, 0);
        narrowRows.Open();
    } else {
        if (c.path == NarrowPath::RecordByRecordLoad) {
            // The handler does nothing; that it is set is enough to make the load go record by
            // record.
            narrowTable.OnLoadRecord = [](db::TDataSet&, bool&) {};
        }
        wide.First();
        narrowTable.LoadFromDataSet(&wide, 0);
    }
    std::vector<std::string> copied;
    for (narrow.First(); !narrow.Eof(); narrow.Next()) {
        copied.push_back(narrow.FieldByName("Nev").AsString());
    }
    EXPECT_EQ(copied, (std::vector<std::string>{"Árvíz", "őőőőő", "ab", ""}));
}

INSTANTIATE_TEST_SUITE_P(Paths, NarrowerTextTest,
                         ::testing::Values(NarrowCase{"DirectLoad", NarrowPath::DirectLoad},
                                           NarrowCase{"RecordByRecordLoad",
                                                      NarrowPath::RecordByRecordLoad},
                                           NarrowCase{"Save", NarrowPath::Save}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NativeCopy, BlobWithZeroBytesArrivesWhole)
{
    // The explicit length keeps the zero bytes; without it the text would end after the first
    // character. The value 0xFF is also no valid UTF-8, so a text conversion on the way would
    // alter it.
    const std::string bytes("a\0b\0\xff", 5);
    MemTable first;
    first.FieldDefs().Add("B", db::ftBlob);
    first.Open();
    first.Append();
    first.FieldByName("B").SetAsString(bytes);
    first.Post();
    RowDataSet rows;
    rows.FieldDefs().Add("B", db::ftBlob);
    first.SaveToDataSet(&rows, 0);
    MemTable last;
    last.LoadFromDataSet(&rows, cfCopyDefs);
    EXPECT_EQ(last.FieldByName("B").AsString(), bytes);
}

struct WideCase
{
    const char* name;
    db::TFieldType from;
    db::TFieldType to;
    TdmqCopyFlags flags;
    std::string value;
    std::string expected;
};

// "árvíz" as UTF-8 bytes kept in an 8-bit text: each byte shows as its Windows-1250 character.
const std::string kUtf8InString = platform::win1250ToUtf8("\xC3\xA1rv\xC3\xADz");

// The conversion applies between a wide and an 8-bit text field, in both directions. The snowman
// cannot be a Windows-1250 byte, so that text cannot be UTF-8 bytes in disguise and stays as it
// is. Other pairs convert as they would without the flag. The array uses kUtf8InString, so it has
// to be defined after it.
const WideCase kWideCases[] = {
    {"StringUtf8BytesArriveDecoded", db::ftString, db::ftWideString, cfWideAsUTF8, kUtf8InString,
     "árvíz"},
    {"WithoutTheFlagCharactersStay", db::ftString, db::ftWideString, 0, kUtf8InString,
     kUtf8InString},
    {"WideArrivesAsUtf8Bytes", db::ftWideString, db::ftString, cfWideAsUTF8, "árvíz",
     kUtf8InString},
    {"FixedCharToWide", db::ftFixedChar, db::ftWideString, cfWideAsUTF8, kUtf8InString, "árvíz"},
    {"TextThatIsNoByteStringStays", db::ftString, db::ftWideString, cfWideAsUTF8, "hó ☃", "hó ☃"},
    {"WideToWideUnchanged", db::ftWideString, db::ftWideString, cfWideAsUTF8, "árvíz", "árvíz"},
    {"WideToIntegerAsVariant", db::ftWideString, db::ftInteger, cfWideAsUTF8, "42", "42"},
};

class WideAsUtf8Test : public ::testing::TestWithParam<WideCase>
{};

TEST_P(WideAsUtf8Test, ConvertsBetweenWideAndEightBitText)
{
    const WideCase& c = GetParam();
    RowDataSet rows;
    rows.FieldDefs().Add("T", c.from, 40);
    rows.Open();
    rows.Append();
    rows.FieldByName("T").SetAsString(c.value);
    rows.Post();
    MemTable table;
    table.FieldDefs().Add("T", c.to, 40);
    table.Open();
    table.LoadFromDataSet(&rows, c.flags);
    EXPECT_EQ(table.FieldByName("T").AsString(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Pairs, WideAsUtf8Test, ::testing::ValuesIn(kWideCases),
                         [](const auto& info) { return std::string(info.param.name); });

class UpdateByKeysTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        table.FieldDefs().Add("Nev", db::ftString, 20);
        table.FieldDefs().Add("Kod", db::ftInteger);
        table.FieldDefs().Add("Ertek", db::ftInteger);
        table.Open();
        // Neither key field is unique alone: A occurs twice and so does Kod 1. An update that
        // matched on one field would hit a wrong record.
        for (const auto& [nev, kod, ertek] :
             {std::tuple{"A", 1, 15}, std::tuple{"A", 2, 25}, std::tuple{"B", 1, 35}}) {
            table.Append();
            table.FieldByName("Nev").SetAsString(nev);
            table.FieldByName("Kod").SetAsInteger(kod);
            table.FieldByName("Ertek").SetAsInteger(ertek);
            table.Post();
        }
        // Other fields, in another order: each value must land in the field of its name.
        dest.FieldDefs().Add("Megj", db::ftString, 10);
        dest.FieldDefs().Add("Ertek", db::ftInteger);
        dest.FieldDefs().Add("Kod", db::ftInteger);
        dest.FieldDefs().Add("Nev", db::ftString, 20);
        dest.Open();
        // Measured by Nev and Kod, x matches A:1 and y matches B:1. Nothing in the table matches
        // z, and the table's A:2 has no partner here. Ertek starts at 0, so an updated record is
        // easy to tell.
        for (const auto& [megj, kod, nev] :
             {std::tuple{"x", 1, "A"}, std::tuple{"y", 1, "B"}, std::tuple{"z", 3, "C"}}) {
            dest.Append();
            dest.FieldByName("Megj").SetAsString(megj);
            dest.FieldByName("Ertek").SetAsInteger(0);
            dest.FieldByName("Kod").SetAsInteger(kod);
            dest.FieldByName("Nev").SetAsString(nev);
            dest.Post();
        }
    }

    dmq::TdmqMemTable table;
    RowDataSet dest;
};

struct UpdateCase
{
    const char* name;
    TdmqUpdateFlags flags;
    int posted;
    const char* records;
};

// Editing changes x to 15 and y to 35; appending adds A:2 with Ertek 25 and a null Megj, since the
// table has no such field. The record z is in no case deleted or changed. The count is the number
// of records posted: 2, 1, 3 or 0.
const UpdateCase kUpdateCases[] = {
    {"EditFoundOnly", ufEditFound, 2, "x:15:1:A y:35:1:B z:0:3:C"},
    {"AppendMissingOnly", ufAppendMissing, 1, "x:0:1:A y:0:1:B z:0:3:C -:25:2:A"},
    {"Both", ufEditFound | ufAppendMissing, 3, "x:15:1:A y:35:1:B z:0:3:C -:25:2:A"},
    {"Neither", 0, 0, "x:0:1:A y:0:1:B z:0:3:C"},
};

class UpdateFlagsTest : public UpdateByKeysTest, public ::testing::WithParamInterface<UpdateCase>
{};

TEST_P(UpdateFlagsTest, UpdatesByATwoFieldKey)
{
    const UpdateCase& c = GetParam();
    table.First();
    EXPECT_EQ(table.UpdateRecordsByKeys(&dest, c.flags, "Nev;Kod"), c.posted);
    EXPECT_EQ(Dump(dest, "Megj;Ertek;Kod;Nev"), c.records);
    // One search for each of the table's three records, even when the flags ask for no change.
    EXPECT_EQ(dest.LocateCount, 3);
}

INSTANTIATE_TEST_SUITE_P(Flags, UpdateFlagsTest, ::testing::ValuesIn(kUpdateCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateByKeysTest, WithoutFlagsEditsAndAppendsAndGivesDestBack)
{
    dest.Close();
    std::vector<int> progress;
    // Limits the reports to the update stage, so the handler can insist on that code.
    table.SetProgressFlags(ProgressBit(mtpcUpdate));
    table.OnProgress = [&](db::TDataSet&, int percent, TdmqProgressCode code) {
        EXPECT_EQ(code, mtpcUpdate);
        progress.push_back(percent);
    };
    table.UpdateDataSetByKeys(&dest, "Nev;Kod");
    EXPECT_FALSE(dest.Active());
    EXPECT_EQ(progress, (std::vector<int>{0, 100}));
    dest.Open();
    // The same result as with both flags given, so this call edits and appends by default.
    EXPECT_EQ(Dump(dest, "Megj;Ertek;Kod;Nev"), "x:15:1:A y:35:1:B z:0:3:C -:25:2:A");
}

TEST_F(UpdateByKeysTest, FailingPostLeavesDestInBrowseStateAndReportsTheEnd)
{
    dest.FailPost = [](const RowDataSet::Row& row) {
        // Index 2 is Kod in the destination's field order, and the four bytes are the integer 2
        // with its lowest byte first. This picks out the record A:2, which would be appended.
        if (row[2] == std::optional<std::string>(std::string("\x02\0\0\0", 4))) {
            throw db::EDatabaseError("locked");
        }
    };
    std::vector<int> progress;
    table.SetProgressFlags(ProgressBit(mtpcUpdate));
    table.OnProgress = [&](db::TDataSet&, int percent, TdmqProgressCode) {
        progress.push_back(percent);
    };
    EXPECT_EQ(messageOf([&] { table.UpdateDataSetByKeys(&dest, "Nev;Kod"); }), "locked");
    EXPECT_EQ(dest.State(), db::dsBrowse);
    EXPECT_EQ(progress, (std::vector<int>{0, 100}));
    // Records are handled in the table's order A:1, A:2, B:1. The first was posted, the second
    // failed, and B was not reached, so y still shows 0. The report of 100 percent comes in spite
    // of the error.
    EXPECT_EQ(Dump(dest, "Megj;Ertek;Kod;Nev"), "x:15:1:A y:0:1:B z:0:3:C");
}

TEST_F(UpdateByKeysTest, UnknownKeyFieldFailsWithTheFrameworksError)
{
    EXPECT_EQ(messageOf([&] { table.UpdateDataSetByKeys(&dest, "Nincs"); }),
              "Field 'Nincs' not found");
    // The wrong key name is noticed before a record is written, so the zeros are still in place.
    EXPECT_EQ(Dump(dest, "Ertek"), "0 0 0");
}

TEST(CopyFieldProperties, CommonPropertiesGoToAnyField)
{
    // The two fields are of different classes, so just the properties shared by all fields may
    // pass. The display format and the maximum are set on the source to show that they stay
    // behind.
    db::TField from("A", db::ftInteger);
    db::TField to("B", db::ftString, 10);
    from.SetEditMask("999");
    from.SetDisplayWidth(7);
    from.SetDisplayLabel("Címke");
    from.SetRequired(true);
    from.SetReadOnly(true);
    from.SetVisible(false);
    from.SetDefaultExpression("5");
    from.Alignment = db::taCenter;
    from.ProviderFlags = db::pfInKey;
    from.DisplayFormat = "0.00";
    from.MaxValue = db::Variant(9);
    TdmqMemTable table;
    std::vector<db::TField*> setUp;
    table.OnSetupFieldProperties = [&](db::TDataSet& dataSet, db::TField& field) {
        EXPECT_EQ(&dataSet, &table);
        setUp.push_back(&field);
    };
    table.CopyFieldProperties(&from, &to);
    EXPECT_EQ(to.EditMask(), "999");
    EXPECT_EQ(to.DisplayWidth(), 7);
    EXPECT_EQ(to.DisplayLabel(), "Címke");
    EXPECT_TRUE(to.Required());
    EXPECT_TRUE(to.ReadOnly());
    EXPECT_FALSE(to.Visible());
    EXPECT_EQ(to.DefaultExpression(), "5");
    EXPECT_EQ(to.Alignment, db::taCenter);
    EXPECT_EQ(to.ProviderFlags, db::pfInKey);
    EXPECT_EQ(to.DisplayFormat, "");
    EXPECT_TRUE(to.MaxValue.IsEmpty());
    // The event comes once, for the receiving field, not for the one copied from.
    EXPECT_EQ(setUp, std::vector<db::TField*>{&to});
}

TEST(CopyFieldProperties, ClassGroupsApplyOnlyBetweenFieldsOfThatClass)
{
    db::TField from("F", db::ftFloat);
    from.SetPrecision(7);
    from.Currency = true;
    from.MaxValue = db::Variant(2.5);
    from.MinValue = db::Variant(-2.5);
    from.DisplayFormat = "#.##";
    from.EditFormat = "#.#";
    // Float and currency fields belong to one group, so precision, currency sign and limits pass
    // between them. An integer field shares just the two format texts with a float field.
    db::TField toFloat("F", db::ftCurrency);
    db::TField toInteger("I", db::ftInteger);
    TdmqMemTable table;
    table.CopyFieldProperties(&from, &toFloat);
    table.CopyFieldProperties(&from, &toInteger);
    EXPECT_EQ(toFloat.Precision(), 7);
    EXPECT_TRUE(toFloat.Currency);
    EXPECT_EQ(toFloat.MaxValue.AsDouble(), 2.5);
    EXPECT_EQ(toFloat.MinValue.AsDouble(), -2.5);
    EXPECT_EQ(toFloat.EditFormat, "#.#");
    EXPECT_EQ(toInteger.DisplayFormat, "#.##");
    EXPECT_EQ(toInteger.EditFormat, "#.#");
    EXPECT_EQ(toInteger.Precision(), 0);
    EXPECT_FALSE(toInteger.Currency);
    EXPECT_TRUE(toInteger.MaxValue.IsEmpty());

    db::TField flag("L", db::ftBoolean);
    flag.DisplayValues = "Igen;Nem";
    db::TField flagTo("L", db::ftBoolean);
    db::TField date("D", db::ftDateTime);
    date.DisplayFormat = "yyyy. mm. dd.";
    db::TField dateTo("D", db::ftDate);
    db::TField text("T", db::ftString, 5);
    text.Transliterate = false;
    db::TField textTo("T", db::ftWideString, 5);
    // A memo takes part in the blob group, not in the text group. Its Transliterate keeps the
    // initial true although the source has false, while the wide string field receives the false.
    db::TField textToMemo("M", db::ftMemo);
    table.CopyFieldProperties(&flag, &flagTo);
    table.CopyFieldProperties(&date, &dateTo);
    table.CopyFieldProperties(&text, &textTo);
    table.CopyFieldProperties(&text, &textToMemo);
    EXPECT_EQ(flagTo.DisplayValues, "Igen;Nem");
    EXPECT_EQ(dateTo.DisplayFormat, "yyyy. mm. dd.");
    EXPECT_FALSE(textTo.Transliterate);
    EXPECT_TRUE(textToMemo.Transliterate);
}

TEST(CopyFieldProperties, ABlobFieldTakesTheBlobTypeOfABlobField)
{
    db::TField memo("M", db::ftMemo);
    db::TField blob("B", db::ftBlob);
    db::TField text("T", db::ftString, 5);
    TdmqMemTable table;
    // The blob type is copied just when both fields are blob fields. The memo is the source first
    // and the target last, and it must come out of the exchange with a text field unchanged.
    table.CopyFieldProperties(&memo, &blob);
    table.CopyFieldProperties(&memo, &text);
    table.CopyFieldProperties(&text, &memo);
    EXPECT_EQ(blob.DataType(), db::ftMemo);
    EXPECT_EQ(text.DataType(), db::ftString);
    EXPECT_EQ(memo.DataType(), db::ftMemo);
}

TEST(CopyFieldProperties, NothingForAMissingFieldOrTheSameField)
{
    db::TField field("A", db::ftInteger);
    field.SetDisplayLabel("A label");
    TdmqMemTable table;
    int calls = 0;
    table.OnSetupFieldProperties = [&](db::TDataSet&, db::TField&) { ++calls; };
    // A null on either side, or the same field on both, is accepted quietly, and the setup event
    // must not fire.
    table.CopyFieldProperties(nullptr, &field);
    table.CopyFieldProperties(&field, nullptr);
    table.CopyFieldProperties(&field, &field);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(field.DisplayLabel(), "A label");
}

TEST_F(LoadFromDataSetTest, FieldPropertiesFollowTheSourcesFieldsByName)
{
    source.FieldByName("Kod").SetDisplayLabel("Kód");
    source.FieldByName("Nev").SetDisplayWidth(33);
    table.LoadFromDataSet(&source, cfFieldProperties);
    // Without cfCopyDefs the table keeps its own fields and takes properties where a name matches.
    // Megj has no counterpart in the source, so it keeps its default label.
    EXPECT_EQ(table.FieldByName("Kod").DisplayLabel(), "Kód");
    EXPECT_EQ(table.FieldByName("Nev").DisplayWidth(), 33);
    EXPECT_EQ(table.FieldByName("Megj").DisplayLabel(), "Megj");
}

TEST(Attach, ClonedFieldsTakeTheOwnersProperties)
{
    MemTable owner("Owner");
    owner.Define();
    // The owner's field is an object with its own label, set before opening. The attached table
    // has no fields of its own and must take the label along with the field, not fall back to the
    // name.
    owner.AddField(std::make_unique<db::TField>("Nev", db::ftString, 20));
    owner.FieldByName("Nev").SetDisplayLabel("Név");
    owner.SetAttachMaxCount(2);
    owner.Open();
    MemTable attached("Attached");
    // Attaching to an owner that is already open is enough to give the table its fields; the test
    // does not open it.
    attached.SetAttachedTo(&owner);
    EXPECT_EQ(attached.FieldByName("Nev").DisplayLabel(), "Név");
}

} // namespace

// A copy between two tables of the engine stores the records directly when nothing would see
// them pass; any handler on the way makes it go record by record. Both give the same table.
struct DirectCase
{
    const char* name;
    const char* filter;
    int limit;
    bool prefilled;
    bool uniqueNev;
    TdmqCopyFlags flags;
    const char* error;
};

// The source holds A to H with Kod 1 to 8. Kod > 3 leaves D to H, and a limit of 2 then takes D
// and E. The prefilled record is D, so with a unique index on Nev the source's D is the duplicate,
// after A, B and C have been copied. cfSkipFailures covers a failing record, but not the rebuild
// of the indexes at the end.
const DirectCase kDirectCases[] = {
    {"Everything", "", 0, false, false, 0, "(no error)"},
    {"FilteredSource", "Kod > 3", 0, false, false, 0, "(no error)"},
    {"LimitStopsEarly", "", 4, false, false, 0, "(no error)"},
    {"LimitOnFilteredSource", "Kod > 3", 2, false, false, 0, "(no error)"},
    {"AppendDrawsOwnAutoInc", "", 0, true, false, cfAppend, "(no error)"},
    {"DuplicateSkipped", "", 0, true, true, cfAppend | cfSkipFailures | cfKeepIndexes,
     "(no error)"},
    {"DuplicateEndsTheCopy", "", 0, true, true, cfAppend | cfKeepIndexes,
     "Duplicate index value. Operation aborted."},
    // Without index maintenance the rebuild at the end finds the duplicate.
    {"DuplicateFoundByTheRebuild", "", 0, true, true, cfAppend | cfSkipFailures,
     "Duplicate index value. Operation aborted."},
    {"CopyDefs", "Kod <> 2", 0, false, false, cfCopyDefs, "(no error)"},
};

class DirectCopyTest : public ::testing::TestWithParam<DirectCase>
{};

// Everything a caller can observe after a load, gathered so that the two ways of copying can be
// compared field by field.
struct Loaded
{
    std::string records;
    bool completely;
    std::string sourceAt;
    std::int32_t runningMax;
    std::string error;
};

Loaded loadCatalogue(const DirectCase& c, bool recordByRecord)
{
    // Builds source and table anew on each call, so the two runs of a case start from the same
    // state and auto-increment values.
    MemTable source("Source");
    source.Define();
    source.Open();
    const char* names[] = {"A", "B", "C", "D", "E", "F", "G", "H"};
    for (int i = 0; i < 8; ++i) {
        source.Append();
        source.FieldByName("Nev").SetAsString(names[i]);
        source.FieldByName("Kod").SetAsInteger(i + 1);
        // Records A, D and G get a Megj with a zero byte inside, such as m, zero, A; the others
        // keep it null. Both forms must survive the direct copy.
        if (i % 3 == 0) {
            source.FieldByName("Megj").SetAsString(std::string("m\0", 2) + names[i]);
        }
        source.Post();
    }
    if (*c.filter != '\0') {
        source.SetFilter(c.filter);
        source.SetFilteredValue(true);
    }
    // Moves to the second visible record, which is B without a filter and E with Kod > 3, so a
    // source left on its first or last record would be noticed.
    source.First();
    source.Next();
    MemTable table;
    table.Define();
    // The index has to be defined before the table opens.
    if (c.uniqueNev) {
        table.IndexDefs().Add("ByNev", "Nev", db::ixUnique);
    }
    table.Open();
    if (c.prefilled) {
        appendRow(table, "D", 0);
    }
    table.SetLoadLimit(c.limit);
    if (recordByRecord) {
        table.OnLoadRecord = [](db::TDataSet&, bool&) {};
    }
    Loaded loaded;
    loaded.error = messageOf([&] { table.LoadFromDataSet(&source, c.flags); });
    table.OnLoadRecord = nullptr;
    loaded.records = Dump(table, "Nev;Kod;Azon;Megj");
    loaded.completely = table.LoadedCompletely();
    loaded.sourceAt = source.FieldByName("Nev").AsString();
    // The table's dump shows the numbers given to its records; this shows where the counter stands
    // for the next one, which the direct copy must move on as well.
    loaded.runningMax = table.Store().AutoIncRunningMax();
    return loaded;
}

TEST_P(DirectCopyTest, GivesWhatTheRecordByRecordCopyGives)
{
    const DirectCase& c = GetParam();
    const Loaded direct = loadCatalogue(c, false);
    const Loaded plain = loadCatalogue(c, true);
    EXPECT_EQ(direct.error, c.error);
    EXPECT_EQ(direct.error, plain.error);
    EXPECT_EQ(direct.records, plain.records);
    EXPECT_EQ(direct.completely, plain.completely);
    EXPECT_EQ(direct.sourceAt, plain.sourceAt);
    EXPECT_EQ(direct.runningMax, plain.runningMax);
    // Guards against two runs that agree because both copied nothing.
    EXPECT_FALSE(direct.records.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, DirectCopyTest, ::testing::ValuesIn(kDirectCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What CopyDataSetRecords from source gives a new table with its controls disabled, copying
// directly or, with an OnLoadRecord handler, record by record.
struct Copied
{
    // Count is what CopyDataSetRecords returned, shown is the Nev of the current record once the
    // controls are on again, and records is the dump, taken last because it moves the cursor.
    int count;
    std::string shown;
    std::string records;
};

// An open source of the catalogue's fields holding records A:1, B:2 and so on, on its first.
void openSource(MemTable& source, int count)
{
    source.Define();
    source.Open();
    for (int i = 0; i < count; ++i) {
        appendRow(source, std::string(1, static_cast<char>('A' + i)), i + 1);
    }
    source.First();
}

Copied copyInto(MemTable& source, bool recordByRecord)
{
    MemTable table;
    table.Define();
    table.Open();
    table.DisableControls();
    if (recordByRecord) {
        table.OnLoadRecord = [](db::TDataSet&, bool&) {};
    }
    Copied copied;
    // The table passes itself as the destination, so this is a load and its OnLoadRecord handler
    // decides how the records go.
    copied.count = table.CopyDataSetRecords(&source, &table, 0, false, false);
    table.EnableControls();
    copied.shown = table.FieldByName("Nev").AsString();
    copied.records = Dump(table, "Nev;Kod");
    return copied;
}

TEST(DirectCopy, CopyDataSetRecordsLeavesTheSourceAfterItsLastRecordAndShowsTheLastCopy)
{
    for (const bool recordByRecord : {false, true}) {
        SCOPED_TRACE(recordByRecord ? "record by record" : "direct");
        MemTable source("Source");
        openSource(source, 2);
        const Copied copied = copyInto(source, recordByRecord);
        EXPECT_EQ(copied.count, 2);
        // LoadFromDataSet brings the source back to its record; this inner call does not, so its
        // caller has to do so where it matters.
        EXPECT_TRUE(source.Eof());
        EXPECT_EQ(copied.shown, "B");
        EXPECT_EQ(copied.records, "A:1 B:2");
    }
}

// The record being edited shows its edited values, which its store does not hold yet.
TEST(DirectCopy, ASourceBeingEditedGivesItsEditedValues)
{
    for (const bool recordByRecord : {false, true}) {
        SCOPED_TRACE(recordByRecord ? "record by record" : "direct");
        MemTable source("Source");
        openSource(source, 1);
        // The source stays in edit state during the copy and nothing is posted. Taking the record
        // from the store would give the old A:1.
        source.Edit();
        source.FieldByName("Nev").SetAsString("EDITED");
        const Copied copied = copyInto(source, recordByRecord);
        EXPECT_EQ(copied.count, 1);
        EXPECT_EQ(copied.records, "EDITED:1");
    }
}

TEST(DirectCopy, CalculatedSourceValuesComeFromTheSourcesBuffers)
{
    MemTable source("Source");
    source.FieldDefs().Add("Nev", db::ftString, 20);
    source.FieldDefs().Add("Kod", db::ftInteger);
    source.AddField(std::make_unique<db::TField>("Nev", db::ftString, 20));
    source.AddField(std::make_unique<db::TField>("Kod", db::ftInteger));
    source.AddField(std::make_unique<db::TField>("Dupla", db::ftInteger, 0, db::fkCalculated));
    // Dupla is computed for the source's record buffer and is not part of a stored record. The
    // table has it as an ordinary field, so the copy must read it through the source: Kod 1 and 4
    // give 2 and 8.
    source.OnCalcFields = [](db::TDataSet& dataSet) {
        dataSet.FieldByName("Dupla").SetAsInteger(dataSet.FieldByName("Kod").AsInteger() * 2);
    };
    source.Open();
    appendRow(source, "A", 1);
    appendRow(source, "B", 4);
    MemTable table;
    table.FieldDefs().Add("Nev", db::ftString, 20);
    table.FieldDefs().Add("Dupla", db::ftInteger);
    table.Open();
    table.LoadFromDataSet(&source, 0);
    EXPECT_EQ(Dump(table, "Nev;Dupla"), "A:2 B:8");
}

TEST(DirectCopy, AppendingToTheStoreTheSourceSharesCopiesEachRecordOnce)
{
    MemTable source("Source");
    source.Define();
    source.SetAttachMaxCount(2);
    source.Open();
    appendRow(source, "A", 1);
    appendRow(source, "B", 2);
    MemTable attached("Attached");
    attached.SetAttachedTo(&source);
    attached.Open();
    // Both tables look at one store, so the appended records also become visible in the source.
    // The copy must stop after the two it began with, or it would go on copying its own copies.
    attached.LoadFromDataSet(&source, cfAppend);
    EXPECT_EQ(Dump(source, "Nev;Kod"), "A:1 B:2 A:1 B:2");
}
