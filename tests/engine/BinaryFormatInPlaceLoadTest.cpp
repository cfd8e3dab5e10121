#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/dmqMemBinaryStreamFormat.h"
#include "engine/dmqMemTable.h"
#include "engine/dmqMemTable_Internal.h"
#include "tests/engine/SaveLoadFixture.h"
#include "tests/engine/StoreTestTable.h"

namespace {

using savetest::Bytes;

std::string valueOf(savetest::Table& table, dmq::TdmqRecord& record, db::TField& field)
{
    dmq::TdmqCommon& store = table.Store();
    std::vector<std::uint8_t> data(static_cast<std::size_t>(field.DataSize()) + 8, 0);
    if (!store.GetRecordFieldData(record, field, data.data(), table)) {
        return "-";
    }
    if (db::IsBlobType(field.DataType())) {
        const dmq::TdmqValueBuffer* buffer = store.OutOfLineValue(record, field);
        return buffer == nullptr
                   ? std::string("<empty>")
                   : std::string(reinterpret_cast<const char*>(dmq::ValueBufferBytes(buffer)),
                                 dmq::ValueBufferLength(buffer));
    }
    return std::string(reinterpret_cast<const char*>(data.data()), data.size());
}

// Every version of a loaded record is the store's: emptying the table frees them all, with
// their texts, through either load.
TEST(BinaryFormatInPlaceLoad, EmptyingFreesEveryVersionOfALoadedRecord)
{
    using savetest::str;
    // Version 251, no definitions, one record of three versions of one String value each.
    const Bytes bytes = savetest::cat({savetest::raw("TPF0"),
                                       {0x03, 251, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x01},
                                       {0x02, 0x01, 0x08},
                                       str("newest"),
                                       {0x02, 0x01, 0x08},
                                       str("older"),
                                       {0x02, 0x02, 0x08},
                                       str("oldest"),
                                       {0x00, 0x00}});
    for (const bool watched : {true, false}) {
        SCOPED_TRACE(watched ? "watched" : "straight");
        savetest::Table table;
        table.FieldDefs().Add("Nev", db::ftString, 20);
        table.Open();
        dmq::TdmqBinaryStreamFormat format;
        format.sfDef = dmq::sfSaveDef;
        format.sfDataTypeHeader = dmq::sfSaveDataTypeHeader;
        if (watched) {
            table.OnLoadField = [](db::TDataSet&, int, db::TField&) {};
        }
        savetest::loadBytes(table, format, bytes);
        ASSERT_EQ(table.Rows(), 1);
        dmq::TdmqRecord* oldest = table.Indexes().RowOrder().Entry(0)->PriorVersion->PriorVersion;
        ASSERT_NE(oldest, nullptr);
        EXPECT_EQ(valueOf(table, *oldest, table.Fields()[0]).substr(0, 7),
                  std::string("oldest\0", 7));
        EXPECT_GT(dmq::TdmqCommonTestPeer::LiveSlabBlocks(table.Store()), 0u);
        table.EmptyTable();
        EXPECT_EQ(dmq::TdmqCommonTestPeer::LiveSlabBlocks(table.Store()), 0u);
    }
}

} // namespace
