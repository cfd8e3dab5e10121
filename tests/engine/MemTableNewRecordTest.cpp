/*
 * Exercises three parts of the memory table through a cursor: default values placed in a new
 * record, block reading, and the conversion of WideString values to and from their stored form.
 * Two tests change a stored record without going through the edit buffer, then check when the
 * cursor shows the change. Defaults are checked by appending and cancelling, so those tests never
 * post a record. The tables come from the shared fixture, whose Define supplies the fields Kod,
 * Nev, Megj and others.
 */
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/dmqMemTable.h"
#include "engine/dmqMemTable_Internal.h"
#include "tests/engine/MemTableFixture.h"

namespace {

using enginetest::MemTable;

// The using declarations make the two block read members callable from the tests; nothing is
// overridden, so the table behaves as the fixture's does.
class BlockReadTable : public MemTable
{
public:
    using MemTable::BlockReadSize;
    using MemTable::SetBlockReadSize;
};

// Every field but a LargeInt receives its non-empty default text on Append; the others stay null.
TEST(MemTableNewRecordTest, DefaultExpressionsFillTheNewRecord)
{
    MemTable table;
    table.Define();
    table.FieldDefs().Add("Nagy", db::ftLargeint);
    table.FieldDefs().Add("Ures", db::ftInteger);
    table.Open();
    table.FieldByName("Kod").SetDefaultExpression("5");
    table.FieldByName("Nev").SetDefaultExpression("abc");
    table.FieldByName("Nagy").SetDefaultExpression("7");
    EXPECT_EQ(table.FieldByName("Kod").DefaultExpression(), "5");
    EXPECT_TRUE(table.FieldByName("Ures").DefaultExpression().empty());

    // The second round shows that Cancel discards only the record: the default texts stay with the
    // fields and fill the next Append too.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        table.Append();
        EXPECT_EQ(table.FieldByName("Kod").AsInteger(), 5);
        EXPECT_EQ(table.FieldByName("Nev").AsString(), "abc");
        EXPECT_TRUE(table.FieldByName("Nagy").IsNull());
        EXPECT_TRUE(table.FieldByName("Ures").IsNull());
        EXPECT_TRUE(table.FieldByName("Megj").IsNull());
        table.Cancel();
    }
    // An empty text takes the default away again, so Kod is null from the next Append on, while
    // Nev still gets its own.
    table.FieldByName("Kod").SetDefaultExpression("");
    table.Append();
    EXPECT_TRUE(table.FieldByName("Kod").IsNull());
    EXPECT_EQ(table.FieldByName("Nev").AsString(), "abc");
    table.Cancel();
}

// A size above 0 or below -1 is kept; the same size changes nothing; 0 and -1 end block reading
// and re-read the buffers, so a store change made behind the cursor becomes visible.
TEST(MemTableNewRecordTest, BlockReadSizeEndsWithZeroOrMinusOne)
{
    struct Case
    {
        int size;
        int end;
    };
    const std::vector<Case> cases = {{10, 0}, {-5, -1}, {1, 0}, {-2, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        BlockReadTable table;
        table.Define();
        table.Open();
        dmq::TdmqRecord* record = table.Add("a", 1);
        table.First();
        EXPECT_EQ(table.FieldByName("Kod").AsInteger(), 1);

        table.SetBlockReadSize(c.size);
        EXPECT_EQ(table.BlockReadSize(), c.size);
        // Writes straight into the stored record. The cursor's buffer still holds the copy read by
        // First, so Kod reads 1 until something re-reads it.
        table.StoreVariantInField(record, table.FieldByName("Kod"), db::Variant(std::int32_t{2}));
        table.SetBlockReadSize(c.size);
        EXPECT_EQ(table.FieldByName("Kod").AsInteger(), 1);

        table.SetBlockReadSize(c.end);
        EXPECT_EQ(table.BlockReadSize(), 0);
        EXPECT_EQ(table.FieldByName("Kod").AsInteger(), 2);
        EXPECT_EQ(table.FieldByName("Nev").AsString(), "a");

        // Block reading is started again here so that Close has a size to reset.
        table.SetBlockReadSize(c.size);
        table.Close();
        EXPECT_EQ(table.BlockReadSize(), 0);
    }
}

// Ending block reading on a closed table only resets the size.
TEST(MemTableNewRecordTest, BlockReadSizeOnAClosedTable)
{
    BlockReadTable table;
    table.Define();
    table.SetBlockReadSize(3);
    EXPECT_EQ(table.BlockReadSize(), 3);
    table.SetBlockReadSize(-1);
    EXPECT_EQ(table.BlockReadSize(), 0);
}

// A WideString field keeps accented text through Post and a re-read, cut to its size; the stored
// form is a 4-byte byte count followed by the UTF-16 code units.
TEST(MemTableNewRecordTest, WideStringRoundTripsThroughTheTable)
{
    struct Case
    {
        std::string text;
        std::string expected;
    };
    // The size of 10 counts UTF-16 units, not UTF-8 bytes: the nine letters of the last text's
    // first word and the space after it fill it, and the rest is cut.
    const std::vector<Case> cases = {
        {"a", "a"},
        {"Árvíztűrő", "Árvíztűrő"},
        {"ŐŰőű éá", "ŐŰőű éá"},
        {"Árvíztűrő tükörfúrógép", "Árvíztűrő "},
    };
    MemTable table;
    table.FieldDefs().Add("Szoveg", db::ftWideString, 10);
    table.Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        table.Append();
        table.FieldByName("Szoveg").SetAsString(c.text);
        EXPECT_EQ(table.FieldByName("Szoveg").AsString(), c.expected);
        table.Cancel();

        // The second path skips the edit buffer: the value goes into a record taken from the
        // store, and the broadcast tells of the insert before Last moves to it.
        dmq::TdmqRecord* record = table.Store().AllocateRecord();
        table.StoreVariantInField(record, table.FieldByName("Szoveg"), db::Variant(c.text));
        table.Store().AppendRecord(record);
        table.Store().BroadcastChange(&table, dmq::kChangeInsert, -1, record, nullptr);
        table.Last();
        EXPECT_EQ(table.FieldByName("Szoveg").AsString(), c.expected);
    }
    // Each case cancels its Append and stores one record directly, so four cases leave four
    // records.
    EXPECT_EQ(table.RecordCount(), static_cast<int>(cases.size()));

    const db::TField& field = table.FieldByName("Szoveg");
    // Filling with 0xFF lets the zero high bytes checked below prove that the conversion wrote
    // them.
    std::vector<std::uint8_t> stored(static_cast<std::size_t>(field.DataSize()), 0xFF);
    const std::u16string wide = u"Éé";
    table.DataConvert(field, &wide, stored.data(), true);
    std::uint32_t bytes = 0;
    std::memcpy(&bytes, stored.data(), 4);
    // Two code units of two bytes each give 4. The units follow with the low byte first, so U+00C9
    // is stored as C9 00.
    EXPECT_EQ(bytes, 4u);
    EXPECT_EQ(stored[4], 0xC9);
    EXPECT_EQ(stored[5], 0x00);
    EXPECT_EQ(stored[6], 0xE9);
    EXPECT_EQ(stored[7], 0x00);
    std::u16string back;
    table.DataConvert(field, stored.data(), &back, false);
    EXPECT_EQ(back, wide);
}

} // namespace
