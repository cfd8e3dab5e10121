/*
 * Runs filter expressions against real table records, read through TdmqDataSetFilterAccess. A
 * filter is compiled once and then evaluated for whichever record the table was last pointed at
 * with Use, so Use has to come before Matches. The second test follows TdmqFilterTree through its
 * compiled, failed and empty states.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/dmqFilterExpr.h"
#include "platform/FormatSettings.h"
#include "tests/engine/StoreTestTable.h"

namespace dmq {
namespace {

// Filters read a table's records through its field objects.
TEST(FilterExprDataSetTest, ReadsTheRecordTheDataSetShows)
{
    // The decimal comma in "Ar = 2,5" is read by these settings, so they must be in place before
    // compiling.
    platform::setFormatSettings(platform::hungarianFormatSettings());
    enginetest::StoreTestTable table("MemTable");
    table.FieldDefs().Add("Nev", db::ftString, 10);
    table.FieldDefs().Add("TipusKod", db::ftSmallint);
    table.FieldDefs().Add("Szam", db::ftWord);
    table.FieldDefs().Add("Ar", db::ftCurrency);
    table.Prepare();

    struct Row
    {
        const char* nev;
        int tipusKod;
        int szam;
        double ar;
    };
    const Row rows[] = {{"abc", 1, 65535, 2.5}, {"Abc", -2, 7, 3}, {"x", 1, 7, 3}};
    std::vector<enginetest::RecordPtr> records;
    for (const Row& row : rows) {
        records.push_back(enginetest::newRecord(table.Store()));
        // Points the fields at this record, so the setters below write into it; the vector keeps
        // it alive for later.
        table.Use(records.back().get());
        table.FieldByName("Nev").SetAsString(row.nev);
        table.FieldByName("TipusKod").SetAsInteger(row.tipusKod);
        table.FieldByName("Szam").SetAsInteger(row.szam);
        table.FieldByName("Ar").SetAsFloat(row.ar);
    }
    // A fourth record with no values set, the only one that "Nev IS NULL" may accept.
    records.push_back(enginetest::newRecord(table.Store()));

    TdmqDataSetFilterAccess access(table);
    // Field names match in any letter case, but text does not: 'a*' takes "abc" and leaves out
    // "Abc", although its Ar of 3 is also above 2.
    const struct
    {
        const char* text;
        std::vector<int> accepted;
    } kCases[] = {
        {"TipusKod = 1", {0, 2}}, {"TipusKod < 0", {1}},          {"szam = 65535", {0}},
        {"Ar = 2,5", {0}},        {"Ar > 2 AND NEV = 'a*'", {0}}, {"Nev IS NULL", {3}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        const auto filter = CompileFilterExpression(c.text, 0, access, &table);
        std::vector<int> accepted;
        for (std::size_t i = 0; i < records.size(); ++i) {
            table.Use(records[i].get());
            if (filter->Matches(access)) {
                accepted.push_back(static_cast<int>(i));
            }
        }
        EXPECT_EQ(accepted, c.accepted);
    }

    // The loop left the table on the record without values, so a filled one is chosen before
    // reading Ar.
    table.Use(records[0].get());
    TdmqFilterFieldAccess::FieldInfo info;
    ASSERT_TRUE(access.FindFilterField("AR", info));
    EXPECT_EQ(info.DataType, db::ftCurrency);
    EXPECT_EQ(access.FilterFieldValue(info.Handle).kind(), db::Variant::Kind::Double);
    // An unknown name is reported by the return value, not by an exception.
    EXPECT_FALSE(access.FindFilterField("Nincs", info));
}

// A text that did not compile leaves no filter and accepts no record until it is released.
TEST(FilterExprDataSetTest, FailedCompileHidesEveryRecord)
{
    enginetest::StoreTestTable table("MemTable");
    table.FieldDefs().Add("TipusKod", db::ftSmallint);
    table.Prepare();
    auto record = enginetest::newRecord(table.Store());
    table.Use(record.get());
    table.FieldByName("TipusKod").SetAsInteger(0);
    TdmqDataSetFilterAccess access(table);
    TdmqFilterTree tree;

    tree.Compile("TipusKod = 0", 0, access, &table);
    EXPECT_TRUE(tree.Compiled());
    EXPECT_TRUE(tree.Matches(access));

    // The failed text also discards the filter compiled before it; the old one does not stay in
    // force.
    EXPECT_THROW(tree.Compile("TipusKod = ", 0, access, &table), db::EDatabaseError);
    EXPECT_FALSE(tree.Compiled());
    EXPECT_TRUE(tree.Failed());
    EXPECT_FALSE(tree.Matches(access));

    // Release clears the failure, and a tree without a filter accepts the record again.
    tree.Release();
    EXPECT_FALSE(tree.Failed());
    EXPECT_TRUE(tree.Matches(access));

    // Blank text means no filter and is not an error, so nothing is hidden.
    tree.Compile("  ", 0, access, &table);
    EXPECT_FALSE(tree.Compiled());
    EXPECT_FALSE(tree.Failed());
    EXPECT_TRUE(tree.Matches(access));
}

} // namespace
} // namespace dmq
