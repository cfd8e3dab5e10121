/*
 * Checks that the faster ways of applying a filter decide as the plain one does, which evaluates
 * the whole expression and takes its value as Boolean. Random rows come from randomValue and
 * random texts from randomExpression, drawn from a seeded generator; texts the compiler refuses
 * are skipped. The remaining ones are compared record by record: through Matches, through a filter
 * bound to raw record bytes, and through a real table's navigation and record count. Each test
 * ends by requiring a minimum number of compared cases, because a run in which nearly every text
 * was refused would otherwise pass.
 */
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "engine/dmqFilterExpr.h"
#include "engine/dmqMemTable.h"
#include "engine/dmqMemTable_Internal.h"
#include "platform/DateTime.h"
#include "platform/FormatSettings.h"
#include "tests/engine/FilterFixture.h"
#include "tests/engine/MemTableFixture.h"
#include "tests/support/SeededRandom.h"

namespace {

using db::Variant;
using testsupport::SeededRandom;

// Each test adds its own offset to this seed, so the tests draw from separate sequences. Adding or
// moving a draw inside a test changes all the rows and texts that follow it there, and with them
// the counts its closing checks rely on.
constexpr std::uint32_t kSeed = 20261216;

// What an evaluation gave: acceptance, or the type and text of the error it raised.
std::string outcome(const std::function<bool()>& evaluate)
{
    try {
        return evaluate() ? "accepted" : "rejected";
    } catch (const platform::Exception& e) {
        // The colon marks an error: neither "accepted" nor "rejected" contains one, and the test
        // below counts errors by looking for it. The type name differs between compilers, but it
        // is only compared within one run.
        return std::string(typeid(e).name()) + ": " + e.Message();
    }
}

// The plain evaluation: the value of the whole expression, taken as Boolean.
bool acceptedByValue(const dmq::TdmqCompiledFilter& filter, dmq::TdmqFilterFieldAccess& access)
{
    const Variant value = filter.Evaluate(access);
    // Null and empty are ruled out before the conversion, so a null root counts as rejected. A
    // value that cannot become a Boolean still raises its error here, and that is part of the
    // answer being compared.
    return !value.IsNull() && !value.IsEmpty() && value.AsBoolean();
}

struct Column
{
    // Serves both as the column's name in the rows and as the word written into the filter texts.
    const char* name;
    db::TFieldType type;
};

// Every type a filter compares, integer kinds twice so that they meet in one expression.
const Column kColumns[] = {
    {"Kis", db::ftSmallint},   {"Egesz", db::ftInteger}, {"Szo", db::ftWord},
    {"Azon", db::ftAutoInc},   {"Kod", db::ftInteger},   {"Tipus", db::ftSmallint},
    {"Nagy", db::ftLargeint},  {"Nev", db::ftString},    {"Ar", db::ftFloat},
    {"Penz", db::ftCurrency},  {"Datum", db::ftDate},    {"Ido", db::ftTime},
    {"Mikor", db::ftDateTime}, {"Aktiv", db::ftBoolean},
};

// ftLargeint is left out on purpose: its values are 64 bits wide and randomValue makes them
// separately.
bool isIntegerType(db::TFieldType type)
{
    return type == db::ftSmallint || type == db::ftInteger || type == db::ftWord ||
           type == db::ftAutoInc;
}

// Integers near the constants the texts use, and the ends of each type's range.
std::int32_t randomInteger(SeededRandom& random, db::TFieldType type)
{
    // One draw in ten gives an end of the type's range. As the constants of the texts come from
    // here too, both sides of a comparison can be at the limit.
    if (random(0, 9) == 0) {
        switch (type) {
        case db::ftSmallint:
            return random(0, 1) == 0 ? -32768 : 32767;
        case db::ftWord:
            return random(0, 1) == 0 ? 0 : 65535;
        // Covers ftInteger and ftAutoInc, the two 32-bit types.
        default:
            return random(0, 1) == 0 ? std::numeric_limits<std::int32_t>::min()
                                     : std::numeric_limits<std::int32_t>::max();
        }
    }
    // Five neighbouring values are few enough for equality to hold often. A word has no sign, so
    // its values run from 0 to 4 instead of -2 to 2.
    return type == db::ftWord ? random(0, 4) : random(-2, 2);
}

Variant randomValue(SeededRandom& random, db::TFieldType type)
{
    // About one cell in six is null, whatever its type.
    if (random(0, 5) == 0) {
        return Variant::Null();
    }
    if (isIntegerType(type)) {
        return Variant(randomInteger(random, type));
    }
    switch (type) {
    case db::ftLargeint:
        return Variant(std::int64_t{random(-2, 2)});
    case db::ftString: {
        static const char* const kNames[] = {"", "a", "ab", "B", "abc", "Árvíz"};
        return Variant(std::string(kNames[random(0, 5)]));
    }
    case db::ftFloat:
        // Halves here and quarters below are exact in binary, so equality with a constant does not
        // depend on rounding.
        return Variant(random(-4, 4) / 2.0);
    case db::ftCurrency:
        return Variant(random(-4, 4) / 4.0);
    case db::ftBoolean:
        return Variant(random(0, 1) == 1);
    case db::ftTime:
        // Quarters of a day: 0, 6, 12 or 18 o'clock, so the comparisons of HOUR(Ido) with 6 meet
        // smaller, equal and greater values.
        return Variant::FromDateTime(random(0, 3) / 4.0);
    default:
        // One of the first three days of January 2020, and for ftDateTime possibly noon of that
        // day. Every non-null date therefore lies in 2020, the year the texts compare with.
        return Variant::FromDateTime(platform::EncodeDate(2020, 1, random(1, 3)) +
                                     (type == db::ftDateTime ? random(0, 1) / 2.0 : 0.0));
    }
}

// A comparison of one column with a constant of its kind, now and then of another kind.
std::string randomLeaf(SeededRandom& random, const std::vector<Column>& columns)
{
    static const char* const kOperators[] = {"=", "<>", "<", ">", "<=", ">="};
    const Column& column =
        columns[static_cast<std::size_t>(random(0, static_cast<int>(columns.size()) - 1))];
    const std::string name = column.name;
    const std::string op = kOperators[random(0, 5)];
    // Three draws in ten ignore the column's type: a null test, a comparison with 1.5 or one with
    // a text. They bring in the combinations that may be refused or fail to convert, which
    // well-typed leaves would seldom reach.
    switch (random(0, 9)) {
    case 0:
        return name + (random(0, 1) == 0 ? " IS NULL" : " IS NOT NULL");
    case 1:
        return name + " " + op + " 1.5";
    case 2:
        return name + " " + op + " 'ab'";
    default:
        break;
    }
    if (isIntegerType(column.type)) {
        const std::int32_t constant = randomInteger(random, column.type);
        // One integer comparison in four has its constant on the left, as in "2 < Kis", where the
        // operator has to be read the other way round.
        return random(0, 3) == 0 ? std::to_string(constant) + " " + op + " " + name
                                 : name + " " + op + " " + std::to_string(constant);
    }
    // The cases for text, Boolean and time write out Nev, Aktiv and Ido, so a column of one of
    // these types must carry that name in any list passed in.
    switch (column.type) {
    case db::ftString:
        return random(0, 1) == 0 ? "Nev LIKE 'a*'" : "Nev " + op + " 'ab'";
    case db::ftBoolean:
        return random(0, 1) == 0 ? "Aktiv" : "Aktiv = True";
    case db::ftDate:
    case db::ftDateTime:
        return "YEAR(" + name + ") " + op + " 2020";
    case db::ftTime:
        return "HOUR(Ido) " + op + " 6";
    // Large integers, floats and currency meet a whole number from -2 to 2, which the fractional
    // columns also hold among their values.
    default:
        return name + " " + op + " " + std::to_string(random(-2, 2));
    }
}

std::string randomExpression(SeededRandom& random, const std::vector<Column>& columns,
                             int depth = 0)
{
    // From depth 3 on only leaves are made, so an expression has at most eight of them. Above
    // that, of six equally likely picks two give a leaf, two an AND, one an OR and one a NOT.
    const int pick = depth >= 3 ? 0 : random(0, 5);
    switch (pick) {
    case 1:
    case 2:
        return "(" + randomExpression(random, columns, depth + 1) + ") AND (" +
               randomExpression(random, columns, depth + 1) + ")";
    case 3:
        return "(" + randomExpression(random, columns, depth + 1) + ") OR (" +
               randomExpression(random, columns, depth + 1) + ")";
    case 4:
        return "NOT (" + randomExpression(random, columns, depth + 1) + ")";
    default:
        return randomLeaf(random, columns);
    }
}

// Random expressions over random rows of every comparable type, nulls included: a record is
// accepted, or the same error raised, exactly as the value of the whole expression says.
TEST(FilterFastFormTest, MatchesAsTheValueOfTheWholeExpression)
{
    // Must come before the first text is compiled, since numbers and dates in the texts are read
    // by these settings.
    platform::setFormatSettings(platform::hungarianFormatSettings());
    SeededRandom random(kSeed);
    enginetest::FilterRows rows;
    for (const Column& column : kColumns) {
        rows.columns.push_back({column.name, column.type});
    }
    for (int r = 0; r < 60; ++r) {
        std::vector<Variant> row;
        for (const Column& column : kColumns) {
            // Cells go in column order, because a cell is found by its column's position.
            row.push_back(randomValue(random, column.type));
        }
        rows.rows.push_back(std::move(row));
    }
    const std::vector<Column> columns(std::begin(kColumns), std::end(kColumns));
    int compiled = 0;
    int failures = 0;
    for (int t = 0; t < 1500; ++t) {
        const std::string text = randomExpression(random, columns);
        std::unique_ptr<dmq::TdmqCompiledFilter> filter;
        try {
            filter = dmq::CompileFilterExpression(text, 0, rows, nullptr);
        } catch (const db::EDatabaseError&) {
            // A refused text has no evaluation to compare. Any other exception type ends the test
            // as a failure.
            continue;
        }
        ++compiled;
        for (rows.current = 0; rows.current < rows.rows.size(); ++rows.current) {
            // The reference goes first and both run on the same cursor position. Errors are turned
            // into strings, so a record that raises one in the plain evaluation must raise the
            // same type and text in Matches.
            const std::string expected = outcome([&] { return acceptedByValue(*filter, rows); });
            const std::string actual = outcome([&] { return filter->Matches(rows); });
            failures += expected.find(':') != std::string::npos ? 1 : 0;
            ASSERT_EQ(actual, expected) << text << " on row " << rows.current;
        }
    }
    // At least 601 of the 1500 texts have to compile, and at least one record has to raise an
    // error; otherwise the agreement above would prove little.
    EXPECT_GT(compiled, 600);
    EXPECT_GT(failures, 0);
}

// The integer columns of a row as records lay them out: per column a flag byte (0: null) and the
// value in native form, at offsets that leave gaps and misalign the values.
std::vector<std::uint8_t> inPlaceBytes(const enginetest::FilterRows& rows,
                                       const std::vector<int>& offsets, std::size_t row)
{
    // The filler is not zero, so a read from a gap or past a short value gives a visibly wrong
    // number. Eight bytes from the last offset hold its flag and the widest value, 5 bytes in all.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(offsets.back()) + 8, 0xA5);
    for (std::size_t c = 0; c < offsets.size(); ++c) {
        std::uint8_t* data = bytes.data() + offsets[c];
        const Variant& cell = rows.rows[row][c];
        data[0] = cell.IsNull() ? 0 : dmq::kValueFlag;
        // A null cell still gets bytes that look like a value, so code that reads it without
        // testing the flag byte compares with junk and is noticed.
        const std::int32_t value = cell.IsNull() ? 0x5A5A5A5A : cell.AsInteger();
        if (rows.columns[c].type == db::ftSmallint) {
            const auto small = static_cast<std::int16_t>(value);
            // Only two bytes are written and the next two keep the filler, so reading a short
            // value as four bytes gives a wrong result. The copy goes through memcpy because the
            // address may be odd.
            std::memcpy(data + 1, &small, 2);
        } else if (rows.columns[c].type == db::ftWord) {
            const auto word = static_cast<std::uint16_t>(value);
            std::memcpy(data + 1, &word, 2);
        } else {
            std::memcpy(data + 1, &value, 4);
        }
    }
    return bytes;
}

// Random integer filters over random rows of every integer type, nulls and range ends
// included: read in place they accept exactly what they accept through the access and what the
// value of the whole expression says; a filter with any other leaf, or a field the layout
// refuses, does not bind.
TEST(FilterFastFormTest, InPlaceMatchesAsThroughTheAccess)
{
    SeededRandom random(kSeed + 2);
    const std::vector<Column> integers = {{"Kis", db::ftSmallint}, {"Egesz", db::ftInteger},
                                          {"Szo", db::ftWord},     {"Azon", db::ftAutoInc},
                                          {"Kod", db::ftInteger},  {"Tipus", db::ftSmallint}};
    enginetest::FilterRows rows;
    std::vector<int> offsets;
    // Starts at an odd offset so that the values are not all aligned.
    int offset = 3;
    for (const Column& column : integers) {
        rows.columns.push_back({column.name, column.type});
        offsets.push_back(offset);
        // A flag and a four-byte value take 5 bytes, so a step of 6 to 9 leaves at least one
        // filler byte between columns.
        offset += 6 + random(0, 3);
    }
    for (int r = 0; r < 60; ++r) {
        std::vector<Variant> row;
        for (const Column& column : integers) {
            row.push_back(randomValue(random, column.type));
        }
        rows.rows.push_back(std::move(row));
    }
    // The text column is added after the offsets are laid out, so its handle 6 lies beyond them
    // and the layout answers -1 for it.
    std::vector<Column> mixed = integers;
    mixed.push_back({"Nev", db::ftString});
    rows.columns.push_back({"Nev", db::ftString});
    for (auto& row : rows.rows) {
        row.push_back(randomValue(random, db::ftString));
    }
    // Stands in for the table's record layout: it takes a column handle and type and returns the
    // offset of the flag byte, or -1 to refuse the field. It also checks that the filter asks with
    // the column's own type.
    const auto layout = [&](int handle, db::TFieldType type) {
        const auto column = static_cast<std::size_t>(handle);
        EXPECT_EQ(type, rows.columns[column].type);
        return column < offsets.size() ? offsets[column] : -1;
    };
    int bound = 0;
    int refused = 0;
    for (int t = 0; t < 1500; ++t) {
        // Two texts in three use integer columns only; the third may also use Nev.
        const bool onlyIntegers = t % 3 != 0;
        const std::string text = randomExpression(random, onlyIntegers ? integers : mixed);
        std::unique_ptr<dmq::TdmqCompiledFilter> filter;
        try {
            filter = dmq::CompileFilterExpression(text, 0, rows, nullptr);
        } catch (const db::EDatabaseError&) {
            continue;
        }
        const std::string refusedColumn = "Kod";
        // Every fifth round refuses Kod, an integer column that would otherwise bind, so refusal
        // by the layout is tested apart from refusal by leaf type.
        const bool refuseKod = t % 5 == 0;
        const auto inPlace = filter->BindInPlace([&](int handle, db::TFieldType type) {
            return refuseKod && rows.columns[static_cast<std::size_t>(handle)].name == refusedColumn
                       ? -1
                       : layout(handle, type);
        });
        // Judged from the text alone, by the marks randomLeaf leaves: IS for a null test, a quote
        // for a text, a point for 1.5, or the name Nev. The search is case-sensitive, so the "is"
        // in Kis does not count.
        const bool integerLeavesOnly =
            text.find("IS") == std::string::npos && text.find('\'') == std::string::npos &&
            text.find('.') == std::string::npos && text.find("Nev") == std::string::npos;
        if (!inPlace) {
            ++refused;
            // Refusing is right only when the text has another kind of leaf or names the refused
            // Kod. A filter of integer comparisons that fails to bind without such a reason is an
            // error.
            EXPECT_FALSE(integerLeavesOnly &&
                         !(refuseKod && text.find(refusedColumn) != std::string::npos))
                << text << " binds";
            continue;
        }
        ++bound;
        EXPECT_TRUE(integerLeavesOnly) << text;
        EXPECT_FALSE(refuseKod && text.find(refusedColumn) != std::string::npos) << text;
        for (rows.current = 0; rows.current < rows.rows.size(); ++rows.current) {
            const std::vector<std::uint8_t> bytes = inPlaceBytes(rows, offsets, rows.current);
            // Called without outcome: a filter that binds holds integer comparisons only, so none
            // of its records should raise an error, and one that did would fail the test.
            const bool expected = acceptedByValue(*filter, rows);
            ASSERT_EQ(filter->Matches(rows), expected) << text << " on row " << rows.current;
            ASSERT_EQ(inPlace->Matches(bytes.data()), expected)
                << text << " in place on row " << rows.current;
        }
    }
    // Both branches have to be taken often: more than 500 filters bound and more than 250 refused.
    EXPECT_GT(bound, 500);
    EXPECT_GT(refused, 250);
}

// The integer fields of a table, the catalogue's kinds among them; Nev stays a text.
class IntegerTable : public enginetest::MemTable
{
public:
    void Define()
    {
        FieldDefs().Add("Kis", db::ftSmallint);
        FieldDefs().Add("Egesz", db::ftInteger);
        FieldDefs().Add("Szo", db::ftWord);
        FieldDefs().Add("Azon", db::ftAutoInc);
        FieldDefs().Add("Nev", db::ftString, 10);
    }
    // count records of random integers, nulls among them, numbered by Azon from 0.
    void AddRandomRecords(SeededRandom& random, int count)
    {
        for (int r = 0; r < count; ++r) {
            // Fills the record completely before appending and announcing it, so whoever hears of
            // the insertion finds its values in place. This goes straight to the store, without
            // the table's edit state.
            dmq::TdmqRecord* record = Store().AllocateRecord();
            for (const char* name : {"Kis", "Egesz", "Szo"}) {
                db::TField& field = FieldByName(name);
                StoreVariantInField(record, field, randomValue(random, field.DataType()));
            }
            // Unlike the other integers this one is never null and has no duplicates, so a list of
            // Azon values identifies the records shown. A second call on the same table would
            // start again from 0.
            StoreVariantInField(record, FieldByName("Azon"), Variant(r));
            Store().AppendRecord(record);
            Store().BroadcastChange(this, dmq::kChangeInsert, -1, record, nullptr);
        }
    }
};

// Random records and random integer filters: the filtered table counts and shows exactly the
// records that the plain evaluation accepts, read through the field objects record by record;
// also when OnSetupField keeps an integer field out of line.
TEST(FilterFastFormTest, TableShowsWhatThePlainEvaluationAccepts)
{
    // One generator serves both passes, so the second table gets other records and other filters
    // than the first.
    SeededRandom random(kSeed + 1);
    for (const bool outOfLine : {false, true}) {
        IntegerTable table;
        table.Define();
        if (outOfLine) {
            table.OnSetupField = [](db::TDataSet&, db::TField& field, std::uint8_t& flags) {
                // Only Egesz is flagged, so a single expression can combine a field that is out of
                // line with others that are not.
                if (field.FieldName() == "Egesz") {
                    flags |= dmq::sfOutOfLine;
                }
            };
        }
        table.Open();
        table.AddRandomRecords(random, 300);
        const std::vector<Column> columns = {{"Kis", db::ftSmallint},
                                             {"Egesz", db::ftInteger},
                                             {"Szo", db::ftWord},
                                             {"Azon", db::ftAutoInc}};
        dmq::TdmqDataSetFilterAccess fields(table);
        int compiled = 0;
        for (int t = 0; t < 200; ++t) {
            const std::string text = randomExpression(random, columns);
            std::unique_ptr<dmq::TdmqCompiledFilter> plain;
            try {
                plain = dmq::CompileFilterExpression(text, 0, fields, nullptr);
            } catch (const db::EDatabaseError&) {
                continue;
            }
            ++compiled;
            std::vector<int> expected;
            // The expected list needs every record, so filtering is switched off before the plain
            // filter is run over the table. The table's own filter is set afterwards.
            table.SetFilteredValue(false);
            for (table.First(); !table.Eof(); table.Next()) {
                if (acceptedByValue(*plain, fields)) {
                    expected.push_back(table.FieldByName("Azon").AsInteger());
                }
            }
            table.SetFilter(text);
            table.SetFilteredValue(true);
            std::vector<int> shown;
            for (table.First(); !table.Eof(); table.Next()) {
                shown.push_back(table.FieldByName("Azon").AsInteger());
            }
            // Count and navigation are checked separately, since each could apply the filter in
            // its own way.
            ASSERT_EQ(table.RecordCount(), static_cast<int>(expected.size())) << text;
            ASSERT_EQ(shown, expected) << text;
        }
        EXPECT_GT(compiled, 80);
    }
}

// How a table's count is set up before it counts: the plain ways its integer fields are read
// and the handlers that must see every record tested as a navigation tests it.
enum class CountSetup
{
    InLine,
    OutOfLine,
    // Every seventh record is deleted under versioning, and the active index keeps the deleted
    // versions.
    DeletedKept,
    Calculated,
    // Like Calculated, but with SetRecalcOnIndex on; here the number of OnCalcFields calls is
    // checked too.
    CalculatedOnIndex,
    MasterDetail,
    // The counts run inside the OnValidate handler of Kis, while its new value is still under
    // validation.
    WhileValidating,
};

struct CountCase
{
    // Becomes the end of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    CountSetup setup;
};

const CountCase kCountCases[] = {
    {"InLine", CountSetup::InLine},
    {"OutOfLine", CountSetup::OutOfLine},
    {"DeletedKept", CountSetup::DeletedKept},
    {"Calculated", CountSetup::Calculated},
    {"CalculatedOnIndex", CountSetup::CalculatedOnIndex},
    {"MasterDetail", CountSetup::MasterDetail},
    {"WhileValidating", CountSetup::WhileValidating},
};

class FilterCountTest : public testing::TestWithParam<CountCase>
{};

// Random records and random integer filters: a filtered table counts what it counts when an
// OnFilterRecord handler that accepts every record makes it test each record in full, and
// what its navigation shows; also while a field under the filter is being validated, when the
// count must read the value under validation.
TEST_P(FilterCountTest, CountsAsTheFullTestOfEveryRecord)
{
    const CountSetup setup = GetParam().setup;
    SeededRandom random(kSeed + 3);
    // Master and source are declared before the table, so they are destroyed after it and the
    // table's pointer to the source stays valid throughout.
    enginetest::MemTable master("Mester");
    db::TDataSource masterSource;
    IntegerTable table;
    table.Define();
    if (setup == CountSetup::OutOfLine) {
        table.OnSetupField = [](db::TDataSet&, db::TField& field, std::uint8_t& flags) {
            if (field.FieldName() == "Kis" || field.FieldName() == "Szo") {
                flags |= dmq::sfOutOfLine;
            }
        };
    }
    const bool calculated =
        setup == CountSetup::Calculated || setup == CountSetup::CalculatedOnIndex;
    int calculations = 0;
    if (calculated) {
        // Once a field is added by hand the others have to be added too, so each definition gets
        // its field before the calculated one joins them.
        for (int i = 0; i < table.FieldDefs().Count(); ++i) {
            const db::TFieldDef& def = table.FieldDefs()[i];
            table.AddField(std::make_unique<db::TField>(def.Name(), def.DataType(), def.Size()));
        }
        table.AddField(std::make_unique<db::TField>("Ketszer", db::ftInteger, 0, db::fkCalculated));
        table.OnCalcFields = [&](db::TDataSet& dataSet) {
            ++calculations;
            const db::TField& egesz = dataSet.FieldByName("Egesz");
            if (!egesz.IsNull()) {
                // Integer division cuts toward zero, so -2 to 2 become -1, 0, 0, 0 and 1, and the
                // ends of the 32-bit range cannot overflow. A null Egesz sets nothing.
                dataSet.FieldByName("Ketszer").SetAsInteger(egesz.AsInteger() / 2);
            }
        };
        table.SetRecalcOnIndex(setup == CountSetup::CalculatedOnIndex);
    }
    table.Open();
    table.AddRandomRecords(random, 200);
    if (setup == CountSetup::DeletedKept) {
        // Versioning has to be on before the deletions, or no deleted versions would be kept. The
        // loop removes Azon 0, 7 and so on up to 196, 29 records in all.
        table.SetEnableVersioning(true);
        for (int r = 0; r < 200; r += 7) {
            table.Locate("Azon", Variant(r), {});
            table.Delete();
        }
        // An index that keeps the deleted versions shows them while versioning is on.
        table.AddTableIndexForStatuses("Mind", "Azon", {},
                                       dmq::kDefaultStatusSet | dmq::StatusBit(db::usDeleted));
        table.SetIndexName("Mind");
        // Makes sure the setup took effect; without kept versions this case would only repeat
        // InLine.
        ASSERT_GT(table.Store().DeletedKeptCount(), 0u);
    }
    if (setup == CountSetup::MasterDetail) {
        master.Define();
        master.Open();
        master.Add("egy", 1);
        master.Refresh();
        master.First();
        masterSource.SetDataSet(&master);
        // Limits the table to the records whose Egesz equals the Kod of the master's current
        // record, so the count has to apply that restriction together with the filter.
        table.SetDetailFields("Egesz");
        table.SetMasterFields("Kod");
        table.SetMasterSource(&masterSource);
    }
    std::vector<Column> columns = {{"Kis", db::ftSmallint},
                                   {"Egesz", db::ftInteger},
                                   {"Szo", db::ftWord},
                                   {"Azon", db::ftAutoInc}};
    if (calculated) {
        columns.push_back({"Ketszer", db::ftInteger});
    }
    // Counts once as the table chooses and once with a handler that leaves every record accepted,
    // then removes the handler. A difference is reported through the string, because ASSERT_EQ
    // returns from its function without a value and cannot be used in one that returns a number.
    const auto counts = [&table](std::string& failure) {
        const int fast = table.RecordCount();
        table.SetOnFilterRecordEvent([](db::TDataSet&, bool&) {});
        const int full = table.RecordCount();
        table.SetOnFilterRecordEvent(nullptr);
        if (fast != full) {
            failure = std::to_string(fast) + " counted, " + std::to_string(full) + " in full";
        }
        return fast;
    };
    int compiled = 0;
    int validations = 0;
    for (int t = 0; t < 150; ++t) {
        const std::string text = randomExpression(random, columns);
        table.SetFilteredValue(false);
        if (setup == CountSetup::DeletedKept) {
            // Alternates between rounds, so the deleted versions are on show in one and hidden in
            // the next.
            table.SetEnableVersioning(t % 2 == 0);
        }
        try {
            table.SetFilter(text);
        } catch (const db::EDatabaseError&) {
            continue;
        }
        table.SetFilteredValue(true);
        ++compiled;
        std::string failure;
        if (setup == CountSetup::WhileValidating) {
            db::TField& kis = table.FieldByName("Kis");
            // SetAsInteger below fires this handler before the new value is accepted, so both
            // counts run at the moment when the field and the stored record may differ.
            kis.OnValidate = [&](db::TField&) {
                ++validations;
                counts(failure);
            };
            table.First();
            // With no record accepted there is nothing to edit. The round still counts as compiled
            // but adds no validation.
            if (table.Eof()) {
                kis.OnValidate = nullptr;
                continue;
            }
            table.Edit();
            kis.SetAsInteger(random(-2, 2));
            // The handler refers to this round's failure string, so it must be gone before the
            // round ends. Cancel then drops the edit, leaving the records unchanged for the next
            // filter.
            kis.OnValidate = nullptr;
            table.Cancel();
            ASSERT_EQ(failure, "") << text;
            continue;
        }
        const int before = calculations;
        const int count = counts(failure);
        ASSERT_EQ(failure, "") << text;
        if (setup == CountSetup::CalculatedOnIndex) {
            // The helper counts twice, hence the factor 2. Every record in the row order must be
            // computed in each count, because any of them may be tested on Ketszer.
            ASSERT_EQ(calculations - before, 2 * table.Indexes().RowOrder().Count())
                << "each count computes every record's calculated fields";
        }
        int shown = 0;
        for (table.First(); !table.Eof(); table.Next()) {
            ++shown;
        }
        ASSERT_EQ(count, shown) << text;
    }
    EXPECT_GT(compiled, 40);
    if (setup == CountSetup::WhileValidating) {
        // Rounds whose filter accepts nothing never reach the handler, so the handler's calls are
        // counted apart from the compiled filters.
        EXPECT_GT(validations, 30);
    }
}

// Runs the whole test once for each setup and names it after the case, as in
// Setups/FilterCountTest.CountsAsTheFullTestOfEveryRecord/InLine, so a single setup can be picked
// by name.
INSTANTIATE_TEST_SUITE_P(Setups, FilterCountTest, testing::ValuesIn(kCountCases),
                         [](const testing::TestParamInfo<CountCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
