#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "tests/support/StreamBytes.h"

// What both engine generations do alike, and where they differ, run over each through its
// Engine (one translation unit a generation).
namespace generations {

using namespace savetest;

// A generation's classes; kOlder tells the answers where the generations differ.
template <typename CustomTableClass, typename TableClass, typename FormatClass, bool Older>
struct Engine
{
    using CustomTable = CustomTableClass;
    using Table = TableClass;
    using Format = FormatClass;
    static constexpr bool kOlder = Older;
    // The files below carry no data-type header, which the older format never reads.
    static void Prepare(Format& format) { format.sfDataTypeHeader = 0; }
};

// The category schema, saved without data-type header (both generations read it): records
// (1, "Kép", "JPG;GIF") and (2, null, "MPG;AVI").
inline Bytes categoryStream()
{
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
    void Load(typename Engine::Table& table, const Bytes& bytes)
    {
        platform::TMemoryStream stream(bytes);
        table.LoadFromStreamUsingFormat(stream, &m_format);
    }

    void SetUp() override { Engine::Prepare(m_format); }

    typename Engine::Format m_format;
};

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
    EXPECT_EQ(walk, "1:1,K\xC3\xA9p,JPG;GIF;2:2,,MPG;AVI;");
    EXPECT_TRUE(table.FieldByName("TipusNev").IsNull());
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
        FAIL() << "loaded";
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), "Invalid stream format");
    }
    // Nothing the failed load took stands in the way of the next one.
    this->Load(table, categoryStream());
    EXPECT_EQ(table.RecordCount(), 2);
}

// A format that counts its AfterLoad runs.
template <typename Engine>
class CountingFormat : public Engine::Format
{
public:
    void AfterLoad(typename Engine::CustomTable& table) override
    {
        ++AfterLoads;
        Engine::Format::AfterLoad(table);
    }
    int AfterLoads = 0;
};

// A signature the format rejects in BeforeLoad: the older generation runs no AfterLoad then, yet
// gives back what BeforeLoad took.
TYPED_TEST_P(EngineGenerations, FailedBeforeLoad)
{
    typename TypeParam::Table table;
    CountingFormat<TypeParam> format;
    TypeParam::Prepare(format);
    platform::TMemoryStream stream(raw("TPF1"));
    EXPECT_THROW(table.LoadFromStreamUsingFormat(stream, &format), platform::Exception);
    EXPECT_EQ(format.AfterLoads, TypeParam::kOlder ? 0 : 1);
    EXPECT_FALSE(table.ControlsDisabled());
    EXPECT_TRUE(table.EnableIndexes());
    platform::TMemoryStream category(categoryStream());
    table.LoadFromStreamUsingFormat(category, &format);
    EXPECT_EQ(table.RecordCount(), 2);
}

TYPED_TEST_P(EngineGenerations, VersionNamesTheGeneration)
{
    EXPECT_EQ(TypeParam::Table::Version(), TypeParam::kOlder ? "3.08" : "4.08b");
}

// A nullable Integer holding 2, null and 1, walked in an index on it.
struct NullOrderCase
{
    const char* name;
    db::TIndexOptions options;
    const char* descFields;
    const char* current;
    const char* older;
};

const NullOrderCase kNullOrderCases[] = {
    {"Ascending", 0, "", "-12", "-12"},
    {"DescendingField", db::ixDescending, "N", "21-", "-21"},
    // The older generation applies ixDescending to every field of the index.
    {"DescendingWithoutFields", db::ixDescending, "", "-12", "-21"},
};

TYPED_TEST_P(EngineGenerations, NullsInAscendingAndDescendingIndexes)
{
    for (const NullOrderCase& c : kNullOrderCases) {
        SCOPED_TRACE(c.name);
        typename TypeParam::Table table;
        table.FieldDefs().Add("N", db::ftInteger);
        table.IndexDefs().Add("ByN", "N", c.options).DescFields = c.descFields;
        table.Open();
        for (const int value : {2, 0, 1}) {
            table.Append();
            if (value != 0) {
                table.FieldByName("N").SetAsInteger(value);
            }
            table.Post();
        }
        table.SetIndexName("ByN");
        table.First();
        std::string order;
        while (!table.Eof()) {
            order += table.FieldByName("N").IsNull() ? "-" : table.FieldByName("N").AsString();
            table.Next();
        }
        EXPECT_EQ(order, TypeParam::kOlder ? c.older : c.current);
    }
}

TYPED_TEST_P(EngineGenerations, LocaleMessage)
{
    typename TypeParam::Table table;
    table.FieldDefs().Add("T", db::ftString, 10);
    table.IndexDefs().Add("ByT", "T", 0);
    table.SetLocaleID(0x1234);
    table.Open();
    try {
        for (const char* text : {"a", "b"}) {
            table.Append();
            table.FieldByName("T").SetAsString(text);
            table.Post();
        }
        FAIL() << "compared";
    } catch (const platform::Exception& e) {
        // 0x1234 in decimal.
        EXPECT_EQ(std::string(e.what()),
                  TypeParam::kOlder ? "Invalid locale. 4660" : "Invalid locale.");
    }
}

// A calculated field object between two data fields.
TYPED_TEST_P(EngineGenerations, LayoutFieldCount)
{
    typename TypeParam::Table table;
    table.FieldDefs().Add("A", db::ftInteger);
    table.FieldDefs().Add("B", db::ftInteger);
    table.AddField(std::make_unique<db::TField>("A", db::ftInteger, 0, db::fkData));
    table.AddField(std::make_unique<db::TField>("C", db::ftInteger, 0, db::fkCalculated));
    table.AddField(std::make_unique<db::TField>("B", db::ftInteger, 0, db::fkData));
    table.Open();
    // The older generation counts definition entries, the current one field objects.
    EXPECT_EQ(table.Store().LayoutFieldCount(), TypeParam::kOlder ? 2 : 3);
}

// Three indexes with index maintenance off: a delete reaches every index of the older
// generation, the current one only; the others are emptied, to be rebuilt.
TYPED_TEST_P(EngineGenerations, DeleteWithIndexMaintenanceOff)
{
    typename TypeParam::Table table;
    table.FieldDefs().Add("A", db::ftInteger);
    table.FieldDefs().Add("B", db::ftInteger);
    table.IndexDefs().Add("ByA", "A", 0);
    table.IndexDefs().Add("ByB", "B", 0);
    table.Open();
    for (const int value : {1, 2, 3}) {
        table.Append();
        table.FieldByName("A").SetAsInteger(value);
        table.FieldByName("B").SetAsInteger(-value);
        table.Post();
    }
    table.SetEnableIndexes(false);
    table.First();
    table.Delete();
    std::string counts;
    for (int i = 0; i < table.Indexes().IndexCount(); ++i) {
        counts += std::to_string(table.Indexes()[i].Count());
    }
    EXPECT_EQ(counts, TypeParam::kOlder ? "222" : "200");
}

// The table's OnFilterIndex keeps records out of an index at a post only in the older
// generation; both apply it when an index is built.
TYPED_TEST_P(EngineGenerations, PostAppliesOnFilterIndexOnlyInTheOlderGeneration)
{
    typename TypeParam::Table table;
    table.FieldDefs().Add("A", db::ftInteger);
    table.IndexDefs().Add("ByA", "A", 0);
    table.Open();
    table.OnFilterIndex = [](auto& dataSet, auto&, bool& accept) {
        accept = dataSet.FieldByName("A").AsInteger() > 0;
    };
    for (const int value : {1, -2}) {
        table.Append();
        table.FieldByName("A").SetAsInteger(value);
        table.Post();
    }
    EXPECT_EQ(table.Indexes()[1].Count(), TypeParam::kOlder ? 1 : 2);
}

REGISTER_TYPED_TEST_SUITE_P(EngineGenerations, WalksALoadedCategoryFileInStoredOrder,
                            RecNoWithAHiddenRecord, RefusesAStreamWithoutSignature,
                            FailedBeforeLoad, VersionNamesTheGeneration,
                            NullsInAscendingAndDescendingIndexes, LocaleMessage, LayoutFieldCount,
                            DeleteWithIndexMaintenanceOff,
                            PostAppliesOnFilterIndexOnlyInTheOlderGeneration);

} // namespace generations
