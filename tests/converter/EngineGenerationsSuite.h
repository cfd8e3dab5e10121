/*
 * Defines a set of typed tests that holds two generations of a table engine to the same behaviour
 * and pins down where they differ. A source file adds its table, format and scan classes to
 * SeenGeneration, wraps the result in Engine and instantiates the suite with it. The fixture
 * prepares one format object per test, which the loads and saves of that test share. Most checks
 * compare two routes to one result: a table against its reloaded copy, or a scan against single
 * steps. Random tests use fixed seeds.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/dmqFilterExpr_Nodes.h"
#include "engine/dmqMemTable_Internal.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "tests/converter/EngineGenerationDifferences.h"
#include "tests/support/StreamBytes.h"

// Stand-ins that a call finds only where the generation of this translation unit declares no
// such conversion: overload resolution takes a function of its own over a template.
namespace DMQ_NAMESPACE {
// Serves only as a return type that kWideTextConversions can recognise. The templates returning it
// are named inside decltype alone, so they need no body.
struct NoWideTextConversion
{};
// Takes any argument without conversion, so it loses only to a function whose parameters fit the
// call equally well. The probe in kWideTextConversions must therefore pass the exact parameter
// types.
template <typename... Arguments>
NoWideTextConversion WideTextToValue(Arguments&&...);
template <typename... Arguments>
NoWideTextConversion WideTextFromValue(Arguments&&...);
} // namespace DMQ_NAMESPACE

// What both engine generations do alike, and where they differ, run over each through its
// Engine (one translation unit a generation).
namespace generations {

using namespace savetest;

namespace {

// What the generation of this translation unit offers besides its classes.
struct SeenGeneration
{
    using FilterNode = DMQ_NAMESPACE::TdmqFilterNode;
    using FilterAccess = DMQ_NAMESPACE::TdmqDataSetFilterAccess;
    using Options = DMQ_NAMESPACE::TdmqifoOptions;
    using CopyFlags = DMQ_NAMESPACE::TdmqCopyFlags;
    // The unnamed namespace gives each translation unit a SeenGeneration of its own, so one name
    // can stand for different engines in one program. Taking an address into auto needs a name
    // that is not overloaded.
    static constexpr auto CompareFieldValues = &DMQ_NAMESPACE::CompareFieldValues;
    static constexpr auto EvaluateFilterNode = &DMQ_NAMESPACE::EvaluateFilterNode;
    static constexpr auto IsSupportedType = &DMQ_NAMESPACE::IsSupportedType;
    static constexpr auto IsShortOutOfLineType = &DMQ_NAMESPACE::IsShortOutOfLineType;
    static constexpr auto FieldDataSize = &DMQ_NAMESPACE::FieldDataSize;
    // True only when both directions resolve to real functions; one fallback is enough to make it
    // false. The calls are never evaluated, so the null pointers are harmless.
    static constexpr bool kWideTextConversions =
        !std::is_same_v<decltype(DMQ_NAMESPACE::WideTextToValue(std::u16string_view(),
                                                                static_cast<void*>(nullptr))),
                        DMQ_NAMESPACE::NoWideTextConversion> &&
        !std::is_same_v<decltype(DMQ_NAMESPACE::WideTextFromValue(
                            static_cast<const void*>(nullptr))),
                        DMQ_NAMESPACE::NoWideTextConversion>;
    static constexpr int kMaxFields = DMQ_NAMESPACE::DMQ_MAX_FIELDS;
    static constexpr auto kDescendingOption = DMQ_NAMESPACE::mtifoDescending;
    static constexpr int kUnaryNode = DMQ_NAMESPACE::nodeUnary;
    static constexpr int kNotOperator = DMQ_NAMESPACE::canNOT;
    static constexpr auto kLoadDef = DMQ_NAMESPACE::sfLoadDef;
    static constexpr auto kAppend = DMQ_NAMESPACE::cfAppend;
    static constexpr auto kEveryPost = DMQ_NAMESPACE::mtvmAllSinceCheckPoint;
};

} // namespace

// A generation's parts (its classes, types, free functions and constants, named alike in both
// translation units); kOlder tells the answers where the generations differ.
template <typename Parts, bool Older>
struct Engine : Parts
{
    static constexpr bool kOlder = Older;
    // The files below carry no data-type header, which the older format never reads.
    static void Prepare(typename Parts::Format& format) { format.sfDataTypeHeader = 0; }
};

// The category schema, saved without data-type header (both generations read it): records
// (1, "Kép", "JPG;GIF") and (2, null, "MPG;AVI").
inline Bytes categoryStream()
{
    // The last kEnd closes the block around both records, the one before it the second record.
    // That record has a bare kTrue where the first has its TipusNev value, and this is its null.
    return cat({
        kSignature,
        kVersion251,
        categoryFieldDefs(),
        kBegin,
        kEnd,
        kBegin,
        kBegin,
        {0x02, 0x00},
        present({0x02, 0x01}),
        present(cat({{0x06, 0x03}, raw("K\xE9p")})),
        present(str("JPG;GIF")),
        kEnd,
        kBegin,
        {0x02, 0x00},
        present({0x02, 0x02}),
        kTrue,
        present(str("MPG;AVI")),
        kEnd,
        kEnd,
    });
}

template <typename Engine>
class EngineGenerations : public testing::Test
{
protected:
    // The stream ends with the call, and an error raised by the load passes on to the test.
    void Load(typename Engine::Table& table, const Bytes& bytes)
    {
        platform::TMemoryStream stream(bytes);
        table.LoadFromStreamUsingFormat(stream, &m_format);
    }

    // Runs before each test body, so no load or save in the suite sees the format without this
    // setting.
    void SetUp() override { Engine::Prepare(m_format); }

    // Kept for the whole test, so a load that follows a failed one also shows that the format
    // object recovered.
    typename Engine::Format m_format;
};

// The bodies below are compiled for a generation only when a source file instantiates the suite
// with its Engine.
TYPED_TEST_SUITE_P(EngineGenerations);

TYPED_TEST_P(EngineGenerations, WalksALoadedCategoryFileInStoredOrder)
{
    typename TypeParam::Table table;
    this->Load(table, categoryStream());
    ASSERT_TRUE(table.Active());
    table.First();
    EXPECT_EQ(table.RecordCount(), 2);
    std::string walk;
    while (!table.Eof()) {
        walk += std::to_string(table.RecNo()) + ":" + table.FieldByName("TypeID").AsString() + "," +
                table.FieldByName("TipusNev").AsString() + "," +
                table.FieldByName("Ext").AsString() + ";";
        table.Next();
    }
    // The single stored byte E9 comes back as the UTF-8 pair C3 A9, and the null name of record 2
    // leaves nothing between its commas.
    EXPECT_EQ(walk, "1:1,K\xC3\xA9p,JPG;GIF;2:2,,MPG;AVI;");
    // The walk text cannot tell null from empty text, so null is asked for directly.
    EXPECT_TRUE(table.FieldByName("TipusNev").IsNull());
    // Loaded records do not outlive Close: the same table opens again empty.
    table.Close();
    table.Open();
    EXPECT_EQ(table.RecordCount(), 0);
}

// RecNo is the position in the current index, hidden records included; RecordCount counts the
// visible ones.
TYPED_TEST_P(EngineGenerations, RecNoWithAHiddenRecord)
{
    typename TypeParam::Table table;
    this->Load(table, categoryStream());
    table.SetFilter("TypeID = 2");
    table.SetFilteredValue(true);
    // Comes after the filter is switched on, so that it lands on the first visible record, which
    // is the second in the index.
    table.First();
    EXPECT_EQ(table.RecordCount(), 1);
    EXPECT_EQ(table.RecNo(), 2);
    table.Next();
    EXPECT_TRUE(table.Eof());
}

TYPED_TEST_P(EngineGenerations, RefusesAStreamWithoutSignature)
{
    typename TypeParam::Table table;
    try {
        this->Load(table, raw("TPF1"));
        // FAIL returns from the test at once, so the second load below runs only after a refusal.
        FAIL() << "loaded";
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), "Invalid stream format");
    }
    // Nothing the failed load took stands in the way of the next one.
    this->Load(table, categoryStream());
    EXPECT_EQ(table.RecordCount(), 2);
}

// A signature the format rejects in BeforeLoad: what BeforeLoad took is given back, also by the
// older generation, which runs no AfterLoad then.
TYPED_TEST_P(EngineGenerations, AFailedBeforeLoadGivesBackWhatItTook)
{
    typename TypeParam::Table table;
    platform::TMemoryStream stream(raw("TPF1"));
    EXPECT_THROW(table.LoadFromStreamUsingFormat(stream, &this->m_format), platform::Exception);
    // Both states are checked before the next load, which could itself change them.
    EXPECT_FALSE(table.ControlsDisabled());
    EXPECT_TRUE(table.EnableIndexes());
    this->Load(table, categoryStream());
    EXPECT_EQ(table.RecordCount(), 2);
}

// Random records written through the store's own field writer, saved and loaded again: every
// field of every record reads back as written, whatever the storage (in line, by reference, out
// of line, compressed) the performance setting gives the fields.
TYPED_TEST_P(EngineGenerations, LoadsRandomRecordsAsTheStoreWroteThem)
{
    struct Shape
    {
        db::TFieldType Type;
        int Size;
    };
    // Only the string types are given a size. Memo and graphic fields take part in the layout but
    // are always left null below.
    constexpr Shape kShapes[] = {
        {db::ftString, 1},     {db::ftString, 8},   {db::ftString, 40},  {db::ftFixedChar, 5},
        {db::ftFixedChar, 20}, {db::ftSmallint, 0}, {db::ftWord, 0},     {db::ftInteger, 0},
        {db::ftBoolean, 0},    {db::ftFloat, 0},    {db::ftLargeint, 0}, {db::ftDateTime, 0},
        {db::ftMemo, 0},       {db::ftGraphic, 0},  {db::ftCurrency, 0}, {db::ftDate, 0}};
    // Pieces of one, two and four bytes make byte length and character count differ. Up to 29 of
    // them are joined, so a text can also be longer than its field.
    const std::string kPieces[] = {"a", "Zz", " ", "\xC3\xA1", "\xC5\x91", "\xF0\x9F\x98\x80"};
    // The fixed seed repeats the same tables on every run with one standard library; another
    // library's distribution may draw other numbers.
    std::mt19937 random(20261216);
    // Gives 0 to n - 1, so n must be at least 1.
    const auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // The AutoInc field is always there, for the check of the running maximum. One to seven
        // random fields follow it.
        std::vector<Shape> shapes = {{db::ftAutoInc, 0}};
        for (int i = 1 + below(7); i > 0; --i) {
            shapes.push_back(kShapes[below(static_cast<int>(std::size(kShapes)))]);
        }
        // Takes the setting's type from its getter and draws one of the values 0, 1 and 2.
        const auto performance =
            static_cast<decltype(std::declval<typename TypeParam::Table&>().Performance())>(
                below(3));
        // Used for both source and loaded: they need the same fields and performance setting for
        // the stored bytes to be comparable at the end.
        const auto define = [&](typename TypeParam::Table& table) {
            table.SetPerformance(performance);
            for (std::size_t i = 0; i < shapes.size(); ++i) {
                table.FieldDefs().Add("F" + std::to_string(i), shapes[i].Type, shapes[i].Size);
            }
            table.Open();
        };
        typename TypeParam::Table source;
        define(source);
        auto& store = source.Store();
        // Stays at the minimum when every AutoInc value of the round is null, and the later check
        // then holds for any maximum.
        std::int32_t highestAutoInc = std::numeric_limits<std::int32_t>::min();
        for (int n = 0; n < 40; ++n) {
            // Records go straight into the store, past Append and Post, so AutoInc fields can hold
            // random, null and negative values.
            auto* record = store.AllocateRecord();
            for (std::size_t i = 0; i < shapes.size(); ++i) {
                db::TField& field = source.Fields()[static_cast<int>(i)];
                db::Variant value;
                // One value in five on average becomes ftUnknown and stays an empty Variant,
                // whatever the field's type.
                switch (below(5) == 0 ? db::ftUnknown : shapes[i].Type) {
                case db::ftUnknown:
                case db::ftMemo:
                case db::ftGraphic:
                    break;
                case db::ftString:
                case db::ftFixedChar: {
                    std::string text;
                    // A third of the texts or slightly more are empty, which is a value of its own
                    // and not the empty Variant used for null.
                    for (int k = below(3) == 0 ? 0 : below(30); k > 0; --k) {
                        text += kPieces[below(static_cast<int>(std::size(kPieces)))];
                    }
                    value = db::Variant(text);
                    break;
                }
                case db::ftSmallint:
                    value = db::Variant(below(65536) - 32768);
                    break;
                case db::ftWord:
                    value = db::Variant(below(65536));
                    break;
                case db::ftAutoInc:
                case db::ftInteger:
                    // The cast keeps all 32 random bits, so about half of the values are negative.
                    value = db::Variant(static_cast<std::int32_t>(random()));
                    break;
                case db::ftBoolean:
                    value = db::Variant(below(2) == 0);
                    break;
                case db::ftLargeint:
                    // The product stays below 2 to the 52nd, so nothing overflows; subtracting 2
                    // to the 40th brings in negative values as well.
                    value = db::Variant(static_cast<std::int64_t>(random()) * below(1 << 20) -
                                        (std::int64_t{1} << 40));
                    break;
                case db::ftDateTime:
                case db::ftDate:
                    // Whole days from 0 to 79999 plus a second of the day as a fraction: 43200 /
                    // 86400.0 is 0.5, noon. Date fields get the time part too.
                    value = db::Variant::FromDateTime(below(80000) + below(86400) / 86400.0);
                    break;
                default:
                    // Float and currency fields. Sixteenths are exact in binary and need at most
                    // four decimals (1/16 is 0.0625), so rounding cannot blur the comparison.
                    value = db::Variant((below(2000000) - 1000000) / 16.0);
                    break;
                }
                if (shapes[i].Type == db::ftAutoInc && !value.IsEmpty()) {
                    highestAutoInc = std::max(highestAutoInc, value.AsInteger());
                }
                source.StoreVariantInField(record, field, value);
            }
            // The record must be in the store before the change is announced, which has to be done
            // by hand here because no Post does it.
            store.AppendRecord(record);
            store.BroadcastChange(&source, 0, -1, record, nullptr);
        }
        platform::TMemoryStream stream;
        source.SaveToStreamUsingFormat(stream, &this->m_format);
        // Saving leaves the stream at its end; without this the load would find nothing to read.
        stream.SetPosition(0);
        typename TypeParam::Table loaded;
        define(loaded);
        loaded.LoadFromStreamUsingFormat(stream, &this->m_format);

        auto& loadedStore = loaded.Store();
        // The loop below uses the source's slot count for both stores and pairs records by slot,
        // so unequal counts must end the test here.
        ASSERT_EQ(loadedStore.SlotCount(), store.SlotCount());
        EXPECT_GE(loadedStore.AutoIncRunningMax(), highestAutoInc);
        for (int slot = 0; slot < store.SlotCount(); ++slot) {
            const auto* written = store.SlotRecord(slot);
            const auto* read = loadedStore.SlotRecord(slot);
            for (std::size_t i = 0; i < shapes.size(); ++i) {
                SCOPED_TRACE("slot " + std::to_string(slot) + " field " + std::to_string(i));
                const db::TField& field = source.Fields()[static_cast<int>(i)];
                const db::TField& loadedField = loaded.Fields()[static_cast<int>(i)];
                // Both buffers start zeroed and are longer than the field's data, so bytes that a
                // read leaves untouched, as for a null, compare equal.
                const auto size = static_cast<std::size_t>(field.DataSize() + 8);
                std::vector<std::uint8_t> expected(size);
                std::vector<std::uint8_t> actual(size);
                // Compares the returned results and fills both buffers, so it must come before the
                // comparison of their contents.
                ASSERT_EQ(loadedStore.GetRecordFieldData(*read, loadedField, actual.data(), loaded),
                          store.GetRecordFieldData(*written, field, expected.data(), source));
                EXPECT_EQ(actual, expected);
                // Also compares the byte at the field's offset in each record's own data area,
                // which the values read above need not reveal.
                EXPECT_EQ(read->DataArea()[loadedStore.FieldDataOffset(loadedField)],
                          written->DataArea()[store.FieldDataOffset(field)]);
            }
        }
    }
}

// Loading stores a BCD value itself, also in the older generation, whose StoreVariantInField
// converts none.
TYPED_TEST_P(EngineGenerations, LoadsTheBcdValueItSaved)
{
    typename TypeParam::Table source;
    source.FieldDefs().Add("B", db::ftBCD, 4);
    source.Open();
    source.Append();
    // 12.25 is exact in binary and fits the four decimals of the field, so plain equality is
    // enough.
    source.FieldByName("B").SetAsFloat(12.25);
    source.Post();
    platform::TMemoryStream stream;
    source.SaveToStreamUsingFormat(stream, &this->m_format);
    stream.SetPosition(0);
    typename TypeParam::Table loaded;
    // This table was given no field definitions, so field B has to come from the stream.
    loaded.LoadFromStreamUsingFormat(stream, &this->m_format);
    loaded.First();
    ASSERT_FALSE(loaded.FieldByName("B").IsNull());
    EXPECT_EQ(loaded.FieldByName("B").AsFloat(), 12.25);
}

// Random tables with a filter and deleted records kept by versioning: a scan from random records
// shows the records and values that stepping reaches and ends where stepping ends.
TYPED_TEST_P(EngineGenerations, ScanForwardShowsWhatSteppingReaches)
{
    using Table = typename TypeParam::Table;
    using ScanEnd = typename TypeParam::CustomTable::TScanEnd;
    using ScanRecord = typename TypeParam::CustomTable::TScanRecord;
    std::mt19937 random(20261218);
    const auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    // A record as the walk sees it, and where the table stands.
    const auto shown = [](std::int32_t azon, std::string_view nev,
                          std::optional<std::int16_t> kod) {
        // A null Kod is spelled out to differ from 0: Azon 3 with Nev "aa" gives "3:aa:null" or
        // "3:aa:0".
        return std::to_string(azon) + ":" + std::string(nev) + ":" +
               (kod ? std::to_string(*kod) : "null");
    };
    // At Eof only the position counts, so Azon is left out: "2 7" on a record, "2 eof " past the
    // last one.
    const auto where = [](Table& table) {
        return std::to_string(table.RecNo()) + (table.Eof() ? " eof " : " ") +
               (table.Eof() ? "" : table.FieldByName("Azon").AsString());
    };
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Table table;
        table.FieldDefs().Add("Azon", db::ftAutoInc, 0);
        table.FieldDefs().Add("Nev", db::ftString, 8);
        table.FieldDefs().Add("Kod", db::ftSmallint, 0);
        // Versioning changes every two rounds and the filter below every round, so any four rounds
        // in a row cover all four combinations.
        table.SetEnableVersioning(round / 2 % 2 != 0);
        table.Open();
        db::TField& azon = table.FieldByName("Azon");
        db::TField& nev = table.FieldByName("Nev");
        db::TField& kod = table.FieldByName("Kod");
        // The first four rounds have exactly 0, 1, 2 and 3 records, so the smallest tables are
        // always tried; later ones have up to 39.
        for (int n = round < 4 ? round : below(40); n > 0; --n) {
            table.Append();
            if (below(4) != 0) {
                // Up to seven equal characters, which fit the field's size of 8. One record in
                // four on average skips this and keeps Nev null.
                nev.SetAsString(std::string(static_cast<std::size_t>(below(8)), "abXY"[below(4)]));
            }
            if (below(5) != 0) {
                kod.SetAsInteger(below(10));
            }
            table.Post();
        }
        // Delete moves the table off the record by itself, so Next is called only when the record
        // stays.
        for (table.First(); !table.Eof();) {
            if (below(5) == 0) {
                table.Delete();
            } else {
                table.Next();
            }
        }
        if (round % 2 != 0) {
            table.SetFilter("Kod > 4");
            table.SetFilteredValue(true);
        }
        for (int walk = 0; walk < 10; ++walk) {
            // Kod goes up to 9, so 10 and 11 match nothing and the scan runs to the end. With the
            // filter on, values below 5 match nothing either.
            const std::int16_t stopAt = static_cast<std::int16_t>(below(12));
            // Can exceed the number of visible records, so some walks start at the end of the
            // table.
            const int skip = below(30);
            table.First();
            table.MoveBy(skip);
            std::vector<std::string> scanned;
            // Gets the records after the current one, in order; returning true stops the scan at
            // that record.
            const ScanEnd end = table.ScanForward([&](const ScanRecord& record) {
                std::int32_t id = 0;
                std::int16_t code = 0;
                std::string_view text;
                EXPECT_TRUE(record.Data(azon, &id));
                // Expected to succeed for a null Nev too, giving the empty text that AsString
                // gives when stepping.
                EXPECT_TRUE(record.Text(nev, text));
                const bool hasCode = record.Data(kod, &code);
                // Without a buffer, Data only tells whether there is a value, and must agree with
                // the call that copies it.
                EXPECT_EQ(record.Data(kod, nullptr), hasCode);
                scanned.push_back(shown(id, text, hasCode ? std::optional(code) : std::nullopt));
                // A null leaves code at 0, so without hasCode a null record would stop the scan
                // whenever stopAt is 0.
                return hasCode && code == stopAt;
            });
            ASSERT_NE(end, ScanEnd::NotQuiet);
            // After these two ends the last move is left to the caller; Next brings the table to
            // where stepping ends.
            if (end == ScanEnd::Passed || end == ScanEnd::NoneAfter) {
                table.Next();
            }
            const std::string scanEnd = where(table);

            // Goes back to the same starting record, since the scan has moved the table.
            table.First();
            table.MoveBy(skip);
            std::vector<std::string> stepped;
            // Next comes before the first read because the scan does not show the record it starts
            // from.
            for (table.Next(); !table.Eof(); table.Next()) {
                const std::optional<std::int16_t> code =
                    kod.IsNull() ? std::nullopt
                                 : std::optional(static_cast<std::int16_t>(kod.AsInteger()));
                stepped.push_back(shown(azon.AsInteger(), nev.AsString(), code));
                // An empty optional equals no number, so a null Kod never stops the walk, just as
                // in the scan.
                if (code == stopAt) {
                    break;
                }
            }
            EXPECT_EQ(scanned, stepped) << "from " << skip;
            EXPECT_EQ(scanEnd, where(table)) << "from " << skip;
        }
    }
}

TYPED_TEST_P(EngineGenerations, DifferAsListed)
{
    for (const differences::Case<TypeParam>& c : differences::kCases<TypeParam>) {
        SCOPED_TRACE(c.name);
        // Each case states an answer for both generations, so a change in either one fails here,
        // even if it makes the two agree.
        EXPECT_EQ(c.run(), TypeParam::kOlder ? c.older : c.current);
    }
}

// A new TYPED_TEST_P must be added to this list as well; GoogleTest reports a test that is defined
// but not registered.
REGISTER_TYPED_TEST_SUITE_P(EngineGenerations, WalksALoadedCategoryFileInStoredOrder,
                            RecNoWithAHiddenRecord, RefusesAStreamWithoutSignature,
                            AFailedBeforeLoadGivesBackWhatItTook,
                            LoadsRandomRecordsAsTheStoreWroteThem, LoadsTheBcdValueItSaved,
                            ScanForwardShowsWhatSteppingReaches, DifferAsListed);

} // namespace generations
