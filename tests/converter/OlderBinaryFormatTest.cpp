// The older binary format: catalogue and category files of older versions assembled by hand,
// the refusal of current files, and loads of cut and changed bytes.

#include <string>

#include <gtest/gtest.h>

#include "converter/dmqMemTable3.h"
#include "engine/dmqMemTable_Internal.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "tests/support/Corrupt.h"
#include "tests/support/StreamBytes.h"

namespace {

using namespace savetest;
using dmq3::TdmqBinaryStreamFormat3;
using dmq3::TdmqMemTable3;

// Integers in these hand-made files are written as a leading 0x02 and the value byte, so this
// constant serves wherever a plain 0 is needed, such as the size of a field that has none.
const Bytes kZero = {0x02, 0x00};
// Meret 650,000,000 as the extended the older versions wrote.
const Bytes kMeret = {0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0xDA, 0xF8, 0x9A, 0x1C, 0x40};
// Built like kMeret, a leading 0x05 and ten bytes, here all zero. The load test reads it back as
// the date 0.0 and not as null, because the value itself is present.
const Bytes kDatumZero = {0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// One catalogue record of version 251: FileID, Nev, kind, comment; the other values fixed.
Bytes catalogueRecord(std::uint8_t fileID, std::string_view nev, std::uint8_t kind,
                      std::string_view comment)
{
    // The order of these values has to follow catalogueFieldDefs(), since nothing in a record
    // names its fields. A field holds either present(...) with a value or a bare kTrue, which
    // reads back as null, as SDirID does in the load test. An empty comment therefore becomes a
    // null Megjegyzes, not an empty string.
    return cat({
        kBegin,
        kZero,                   // unchanged
        present({0x02, fileID}), // FileID
        present(str(nev)),       // Nev
        kTrue,                   // NevLathato
        present({0x02, 0x01}),   // Sorszam
        present({0x02, kind}),   // TipusKod
        present({0x02, 0xFF}),   // KategoriaKod
        present(kDatumZero),     // Datum
        present(kMeret),         // Meret
        present({0x02, 0x07}),   // CDID
        kTrue,                   // SDirID
        kTrue,                   // Kiskep
        comment.empty() ? kTrue : present(str(comment)),
        kEnd,
    });
}

Bytes indexDef(std::string_view name, std::string_view fields, bool descending)
{
    // The name goes out twice, around the field list. Of the four flags that follow only the first
    // varies, and it is the one that makes the index descending.
    return cat(
        {str(name), str(fields), str(name), descending ? kTrue : kFalse, kFalse, kFalse, kFalse});
}

// A version-12 catalogue as the older versions wrote it: no data-type header.
Bytes olderCatalogue(Bytes indexes = cat({kBegin, kEnd}))
{
    // The kinds 2, 0 and 1 are deliberately out of order, so a sort by TipusKod gives an order
    // different from the stored one. The \xE9 is a single byte here and must come back from the
    // table as the two UTF-8 bytes C3 A9.
    return cat({kSignature, kVersion251, catalogueFieldDefs(), indexes, kBegin,
                catalogueRecord(2, "CD001", 2, "Info\r\nSor"), catalogueRecord(3, "a.txt", 0, ""),
                catalogueRecord(4, "dir", 1, "megjegyz\xE9s"), kEnd});
}

// A category file of version 100: no version Integer, no index list, bare values.
Bytes version100Category()
{
    // Both the name and the size appear twice in a definition, so the lambda takes each once and
    // repeats it.
    const auto def = [](std::string_view name, std::string_view type, Bytes size) {
        return cat({str(name), str(type), size, str(name), str(""), size, kFalse, kFalse});
    };
    // The six values in the second list are two records of three fields. Nothing separates the
    // records, so the reader can tell where one ends only by counting fields. The second TipusNev
    // is an empty string, which still takes up its place.
    return cat({kSignature,
                kBegin,
                def("TypeID", "AutoInc", kZero),
                def("TipusNev", "String", {0x02, 0x20}),
                def("Ext", "String", {0x03, 0xFF, 0x00}),
                kEnd,
                kBegin,
                {0x02, 0x01},
                str("Video"),
                str("MPG;MPEG;AVI"),
                {0x02, 0x02},
                str(""),
                str("mpg;avi"),
                kEnd});
}

// The stream is gone when this returns, so what the tests read afterwards comes from the table
// alone.
void load(TdmqMemTable3& table, TdmqBinaryStreamFormat3& format, const Bytes& bytes)
{
    platform::TMemoryStream stream(bytes);
    table.LoadFromStreamUsingFormat(stream, &format);
}

// Gives the message of the refusal, or "loaded" when there was none. Only platform::Exception is
// caught: another kind of exception escapes and fails the test, which is how the damage tests tell
// a proper refusal from an accident.
std::string failureOf(TdmqMemTable3& table, TdmqBinaryStreamFormat3& format, const Bytes& bytes)
{
    try {
        load(table, format, bytes);
    } catch (const platform::Exception& e) {
        return e.what();
    }
    return "loaded";
}

// Lists the records in the order of the current index, with RecNo counting from 1 in that order.
// It leaves the table at its end, so a test has to call First() before it reads single fields.
std::string walk(TdmqMemTable3& table, const std::string& field)
{
    std::string text;
    table.First();
    while (!table.Eof()) {
        text += std::to_string(table.RecNo()) + "=" + table.FieldByName(field).AsString() + ";";
        table.Next();
    }
    return text;
}

TEST(OlderBinaryFormat, LoadsAnOlderCatalogueWithItsFieldsAndRecords)
{
    TdmqMemTable3 table;
    TdmqBinaryStreamFormat3 format;
    load(table, format, olderCatalogue());
    ASSERT_EQ(table.FieldCount(), 12);
    EXPECT_EQ(table.Fields()[11].DataType(), db::ftMemo);
    table.First();
    EXPECT_EQ(table.RecordCount(), 3);
    EXPECT_EQ(walk(table, "Nev"), "1=CD001;2=a.txt;3=dir;");
    EXPECT_EQ(walk(table, "Megjegyzes"), "1=Info\r\nSor;2=;3=megjegyz\xC3\xA9s;");
    table.First();
    EXPECT_EQ(table.FieldByName("FileID").AsInteger(), 2);
    EXPECT_EQ(table.FieldByName("Meret").AsInteger(), 650000000);
    EXPECT_EQ(table.FieldByName("Datum").AsDateTime(), 0.0);
    EXPECT_TRUE(table.FieldByName("SDirID").IsNull());
}

TEST(OlderBinaryFormat, LoadsAVersion100CategoryFile)
{
    TdmqMemTable3 table;
    TdmqBinaryStreamFormat3 format;
    load(table, format, version100Category());
    // The bytes carry no version number, so 100 is what the format settles on when none follows
    // the signature.
    EXPECT_EQ(format.StreamVersion(), 100);
    EXPECT_EQ(walk(table, "Ext"), "1=MPG;MPEG;AVI;2=mpg;avi;");
    EXPECT_EQ(walk(table, "TipusNev"), "1=Video;2=;");
    EXPECT_EQ(table.Indexes().RowOrder().Entry(0)->ChangeStatus, 0);
}

// Without definitions the table's own fields decide, in their order and by their types.
TEST(OlderBinaryFormat, WithoutLoadDefReadsByTheTablesFields)
{
    // Kod and Kit are names the file does not have (it says TypeID and Ext), so the values can
    // reach these fields only by position.
    TdmqMemTable3 table;
    table.FieldDefs().Add("Kod", db::ftInteger);
    table.FieldDefs().Add("Nev", db::ftString, 40);
    table.FieldDefs().Add("Kit", db::ftString, 40);
    table.Open();
    TdmqBinaryStreamFormat3 format;
    // The definitions are still in the bytes, so the loader has to read past them to reach the
    // records although it does not apply them.
    format.sfDef = 0;
    load(table, format, version100Category());
    EXPECT_EQ(walk(table, "Nev"), "1=Video;2=;");
    EXPECT_EQ(walk(table, "Kod"), "1=1;2=2;");
    EXPECT_EQ(walk(table, "Kit"), "1=MPG;MPEG;AVI;2=mpg;avi;");
}

// The field flags of loading decide nothing: every field of the table takes a value.
TEST(OlderBinaryFormat, FieldFlagsDoNotSkipValues)
{
    TdmqMemTable3 table;
    TdmqBinaryStreamFormat3 format;
    format.sfData = 0;
    load(table, format, version100Category());
    EXPECT_EQ(walk(table, "TipusNev"), "1=Video;2=;");
}

TEST(OlderBinaryFormat, RefusesACurrentCatalogueAfterTakingItsFields)
{
    // This differs from an older catalogue by the byte list between the empty index list and the
    // records. The older format expects the records there and stops, after the field definitions
    // have been applied but before a row exists. Hence the twelve fields and zero rows below.
    const Bytes current =
        cat({kSignature,
             kVersion251,
             catalogueFieldDefs(),
             kBegin,
             kEnd,
             {0x01, 0x02, 0x0C, 0x02, 0x0E, 0x02, 0x01, 0x02, 0x01, 0x02, 0x03, 0x02, 0x02, 0x02,
              0x02, 0x02, 0x0B, 0x02, 0x19, 0x02, 0x03, 0x02, 0x03, 0x02, 0x11, 0x02, 0x10, 0x00},
             kBegin,
             catalogueRecord(2, "CD001", 2, "Info"),
             kEnd});
    TdmqMemTable3 table;
    TdmqBinaryStreamFormat3 format;
    EXPECT_EQ(failureOf(table, format, current), "Invalid property value");
    EXPECT_EQ(table.FieldCount(), 12);
    EXPECT_EQ(table.Indexes().RowOrder().Count(), 0);
    // The exception must not leave the table with its controls disabled, or it would stay so for
    // the next load.
    EXPECT_FALSE(table.ControlsDisabled());
    // The store is unlocked: the same table loads an older file.
    load(table, format, olderCatalogue());
    EXPECT_EQ(table.RecordCount(), 3);
}

struct UnknownTypeCase
{
    const char* name;
    const char* type;
};

class OlderUnknownTypes : public testing::TestWithParam<UnknownTypeCase>
{};

TEST_P(OlderUnknownTypes, AreUnknownFieldTypes)
{
    // Apart from the type name the file is well formed, with its index and record lists empty, so
    // the type is the only thing that can be refused.
    const Bytes bytes = cat({kSignature, kVersion251, kBegin,
                             fieldDef("W", GetParam().type, {0x02, 0x14}, {0x02, 0x14}), kEnd,
                             kBegin, kEnd, kBegin, kEnd});
    TdmqMemTable3 table;
    TdmqBinaryStreamFormat3 format;
    EXPECT_EQ(failureOf(table, format, bytes),
              std::string("Unknown field type (") + GetParam().type + ")");
}

const UnknownTypeCase kUnknownTypes[] = {{"WideString", "WideString"}, {"Guid", "Guid"}};
INSTANTIATE_TEST_SUITE_P(Older, OlderUnknownTypes, testing::ValuesIn(kUnknownTypes),
                         [](const auto& info) { return std::string(info.param.name); });

// The index definitions load with the definitions (no index flag asked), and ixDescending
// applies to every field of the index.
TEST(OlderBinaryFormat, IndexDefinitionsLoadWithTheDefinitionsDescendingOnEveryField)
{
    TdmqMemTable3 table;
    TdmqBinaryStreamFormat3 format;
    format.sfIndexDef = 0;
    load(table, format,
         olderCatalogue(cat({kBegin, indexDef("ByKind", "TipusKod;Nev", true), kEnd})));
    ASSERT_EQ(table.IndexDefs().Count(), 1);
    table.SetIndexName("ByKind");
    // Descending by TipusKod: CD001 has 2, dir has 1 and a.txt has 0, which moves dir ahead of
    // a.txt.
    EXPECT_EQ(walk(table, "Nev"), "1=CD001;2=dir;3=a.txt;");
}

TEST(OlderBinaryFormat, TruncatedAtEveryOffsetFailsCleanly)
{
    const Bytes whole = olderCatalogue();
    // The sizes run from no bytes at all to one byte short, so even a file that lacks just its
    // closing kEnd must be refused. Each size gets a new table, so no state carries over from the
    // load before.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        SCOPED_TRACE(size);
        TdmqMemTable3 table;
        TdmqBinaryStreamFormat3 format;
        EXPECT_NE(
            failureOf(table, format,
                      Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size))),
            "loaded");
    }
}

TEST(OlderBinaryFormat, RandomByteChangesFailCleanly)
{
    // The fixed seed makes the 10,000 variants the same on each run, so the index in the trace is
    // enough to find a failing one again.
    testsupport::SeededRandom random(20261216);
    const Bytes whole = olderCatalogue();
    int loaded = 0;
    for (int i = 0; i < 10000; ++i) {
        SCOPED_TRACE(i);
        TdmqMemTable3 table;
        TdmqBinaryStreamFormat3 format;
        if (failureOf(table, format, testsupport::withRandomBytes(whole, random)) == "loaded") {
            // A changed byte can fall inside a text or a number and leave a readable file. Such a
            // table must still be consistent: stepping through it has to meet as many records as
            // it says it has.
            ++loaded;
            int walked = 0;
            for (table.First(); !table.Eof(); table.Next()) {
                ++walked;
            }
            EXPECT_EQ(walked, table.RecordCount());
        }
    }
    // Both outcomes have to occur. If all variants loaded or all failed, one half of the test
    // would have checked nothing.
    EXPECT_GT(loaded, 0);
    EXPECT_LT(loaded, 10000);
}

} // namespace
