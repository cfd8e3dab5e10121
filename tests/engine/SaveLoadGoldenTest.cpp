// Catalogue and category streams assembled by hand from the layout tables, compared with what a
// table saves and checked by what a table loads from them.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/dmqMemBinaryStreamFormat.h"
#include "engine/dmqMemTable.h"
#include "engine/dmqMemTable_Internal.h"
#include "platform/Exceptions.h"
#include "tests/engine/SaveLoadFixture.h"

namespace {

using namespace savetest;

Bytes emptyCatalogue()
{
    // The last begin and end enclose the records; with nothing between them the table is empty.
    return cat({kSignature, kVersion251, catalogueDefs(), kBegin, kEnd});
}

// The disc record of a catalogue: FileID 2, "CD001", number 1, kind 2, category -1, Datum 0.0,
// Meret 650,000,000, serial given, SDirID -1, comment "Info".
Bytes discRecord(Bytes serial)
{
    // Values stand in the order of the field definitions, and a null is its flag alone with no
    // value after it. The serial comes as a complete value, tag and bytes, so a test can choose
    // its form: 04 CD AB 34 12 is 0x1234ABCD.
    return cat({
        kBegin,
        {0x02, 0x00},                                  // update status: unchanged
        present({0x02, 0x02}),                         // FileID
        present(str("CD001")),                         // Nev
        kTrue,                                         // NevLathato: null
        present({0x02, 0x01}),                         // Sorszam
        present({0x02, 0x02}),                         // TipusKod
        present({0x02, 0xFF}),                         // KategoriaKod
        present({0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), // Datum 0.0
        // Meret: 650,000,000 = 0x9AF8DA0000000000 x 2^(0x401C - 16383 - 63)
        present({0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0xDA, 0xF8, 0x9A, 0x1C, 0x40}),
        present(serial),       // CDID
        present({0x02, 0xFF}), // SDirID
        kTrue,                 // Kiskep: null
        present(str("Info")),  // Megjegyzes
        kEnd,
    });
}

Bytes discCatalogue(Bytes serial)
{
    // The same frame as the empty catalogue, with one record between the last begin and end.
    return cat(
        {kSignature, kVersion251, catalogueDefs(), kBegin, discRecord(std::move(serial)), kEnd});
}

// An open, empty table with the catalogue schema, whose AddDisc stores the record that discRecord
// spells out in bytes.
class CatalogueTable : public Table
{
public:
    CatalogueTable()
    {
        defineCatalogue(FieldDefs());
        SetAutoIncMinValue(2);
        // Comes after the definitions, because Add finds the fields by position and needs them to
        // exist.
        Open();
    }
    void AddDisc(std::int32_t serial)
    {
        // Must stay in step with discRecord, value by value. The two empty variants leave
        // NevLathato and Kiskep null.
        Add({db::Variant(2), db::Variant("CD001"), db::Variant(), db::Variant(1), db::Variant(2),
             db::Variant(-1), db::Variant::FromDateTime(0.0), db::Variant(std::int64_t{650000000}),
             db::Variant(serial), db::Variant(-1), db::Variant(), db::Variant("Info")});
    }
};

TEST(SaveLoadGolden, EmptyCatalogueSavesAndLoadsItsTwelveFields)
{
    CatalogueTable table;
    dmq::TdmqBinaryStreamFormat format;
    // Streams are compared as hex text, so a failure shows the bytes that differ.
    EXPECT_EQ(hex(saveBytes(table, format)), hex(emptyCatalogue()));

    // A plain Table with no definitions of its own: the fields checked below can come only from
    // the stream.
    Table loaded;
    loadBytes(loaded, format, emptyCatalogue());
    ASSERT_TRUE(loaded.Active());
    ASSERT_EQ(loaded.FieldCount(), 12);
    EXPECT_EQ(loaded.Fields()[1].FieldName(), "Nev");
    EXPECT_EQ(loaded.Fields()[1].Size(), 255);
    EXPECT_EQ(loaded.Fields()[0].DataType(), db::ftAutoInc);
    EXPECT_EQ(loaded.Fields()[10].DataType(), db::ftGraphic);
    EXPECT_EQ(loaded.Fields()[11].DataType(), db::ftMemo);
    EXPECT_EQ(loaded.Fields()[6].DisplayWidth(), 10);
    EXPECT_EQ(loaded.RecordCount(), 0);
    // What was loaded saves to the same bytes.
    EXPECT_EQ(hex(saveBytes(loaded, format)), hex(emptyCatalogue()));
}

TEST(SaveLoadGolden, EmptyCategoryFile)
{
    // The type header before the records holds the field count, 3, and then a code per field: 0E
    // for AutoInc and 01 for each of the two strings.
    const Bytes expected = cat({
        kSignature,
        kVersion251,
        categoryFieldDefs(),
        kBegin,
        kEnd,
        {0x01, 0x02, 0x03, 0x02, 0x0E, 0x02, 0x01, 0x02, 0x01, 0x00},
        kBegin,
        kEnd,
    });
    Table table;
    table.FieldDefs().Add("TypeID", db::ftAutoInc);
    table.FieldDefs().Add("TipusNev", db::ftString, 32);
    table.FieldDefs().Add("Ext", db::ftString, 255);
    table.Open();
    dmq::TdmqBinaryStreamFormat format;
    EXPECT_EQ(hex(saveBytes(table, format)), hex(expected));
}

TEST(SaveLoadGolden, DiscRecordWithEveryCatalogueValue)
{
    // The serial's four bytes stand lowest first: CD AB 34 12 for 0x1234ABCD.
    const Bytes expected = discCatalogue({0x04, 0xCD, 0xAB, 0x34, 0x12});
    CatalogueTable table;
    table.AddDisc(0x1234ABCD);
    dmq::TdmqBinaryStreamFormat format;
    EXPECT_EQ(hex(saveBytes(table, format)), hex(expected));

    // Loading starts from the hand-made bytes, not from the saved ones, so a mistake shared by
    // saving and loading can't hide here.
    Table loaded;
    loadBytes(loaded, format, expected);
    ASSERT_EQ(loaded.Rows(), 1);
    EXPECT_EQ(loaded.ValueAt(0, "FileID").AsInteger(), 2);
    EXPECT_EQ(loaded.TextAt(0, "Nev"), "CD001");
    EXPECT_EQ(loaded.TextAt(0, "NevLathato"), "<null>");
    EXPECT_EQ(loaded.ValueAt(0, "Sorszam").AsInteger(), 1);
    EXPECT_EQ(loaded.ValueAt(0, "TipusKod").AsInteger(), 2);
    EXPECT_EQ(loaded.ValueAt(0, "KategoriaKod").AsInteger(), -1);
    // A date of 0.0 does not survive: it loads as null.
    EXPECT_TRUE(loaded.ValueAt(0, "Datum").IsNull());
    EXPECT_EQ(loaded.ValueAt(0, "Meret").AsInt64(), 650000000);
    EXPECT_EQ(loaded.ValueAt(0, "CDID").AsInteger(), 0x1234ABCD);
    EXPECT_EQ(loaded.ValueAt(0, "SDirID").AsInteger(), -1);
    EXPECT_EQ(loaded.BlobAt(0, "Kiskep"), "<null>");
    EXPECT_EQ(loaded.BlobAt(0, "Megjegyzes"), "Info");
    // The loader has to carry the highest FileID it met into the running maximum; the single
    // record has 2.
    EXPECT_EQ(loaded.Store().AutoIncRunningMax(), 2);
}

TEST(SaveLoadGolden, SerialWithTheHighBitIsANegativeCdid)
{
    const Bytes expected = discCatalogue({0x04, 0xCD, 0xAB, 0x34, 0x92});
    // 0x9234ABCD is above the largest 32-bit signed number, so it is written unsigned and cast.
    // The bits stay the same and the value becomes -1842041907, which is what CDID must hold.
    const auto serial = static_cast<std::int32_t>(0x9234ABCDu);
    CatalogueTable table;
    table.AddDisc(serial);
    dmq::TdmqBinaryStreamFormat format;
    EXPECT_EQ(hex(saveBytes(table, format)), hex(expected));
    Table loaded;
    loadBytes(loaded, format, expected);
    EXPECT_EQ(loaded.ValueAt(0, "CDID").AsInteger(), serial);
    EXPECT_LT(loaded.ValueAt(0, "CDID").AsInteger(), 0);
}

TEST(SaveLoadGolden, EachTagAtItsSmallestForm)
{
    // 300 bytes are more than a one-byte length can count, so the memo must be written with a
    // four-byte one.
    const std::string longText(300, 'a');
    // Field count 4, then the type codes in the order of the definitions: 03 Integer, 10 Memo, 01
    // String, 19 LargeInt.
    const Bytes header = {0x01, 0x02, 0x04, 0x02, 0x03, 0x02, 0x10, 0x02, 0x01, 0x02, 0x19, 0x00};
    // The not-null flag of the integer is added here, since it has a value in all the rows. The
    // other three arguments bring their own flag, because they may be null.
    const auto row = [](Bytes i, Bytes m, Bytes s, Bytes l) {
        return cat({kBegin, {0x02, 0x00}, kFalse, i, m, s, l, kEnd});
    };
    // The integers sit on the edges of the tags: 127 fits one byte (02), 128 and -129 need two
    // (03), and 40000 is above 32767 and needs four (04). The length of the string counts bytes,
    // not characters: the first letter takes two, so its nine characters give 10. 4700000000 is
    // stored as 0x8C122780 x 2, with exponent 0x401F - 16383 = 32.
    const Bytes expected = cat({
        kSignature,
        kVersion251,
        kBegin,
        fieldDef("I", "Integer", {0x02, 0x00}, {0x02, 0x0B}),
        fieldDef("M", "Memo", {0x02, 0x00}, {0x02, 0x0A}),
        fieldDef("S", "String", {0x02, 0x14}, {0x02, 0x14}),
        fieldDef("L", "LargeInt", {0x02, 0x00}, {0x02, 0x14}),
        kEnd,
        kBegin,
        kEnd,
        header,
        kBegin,
        row({0x02, 0x7F}, cat({kFalse, {0x0C}, le32(300), raw(longText)}),
            cat({kFalse, {0x14}, le32(10), {0xC3, 0x9C}, raw("nnep.txt")}),
            cat({kFalse, {0x05, 0x00, 0x00, 0x00, 0x00, 0x80, 0x27, 0x12, 0x8C, 0x1F, 0x40}})),
        row({0x03, 0x80, 0x00}, kTrue, kTrue, kTrue),
        row({0x03, 0x7F, 0xFF}, kTrue, kTrue, kTrue),
        row({0x04, 0x40, 0x9C, 0x00, 0x00}, kTrue, kTrue, kTrue),
        kEnd,
    });
    Table table;
    table.FieldDefs().Add("I", db::ftInteger);
    table.FieldDefs().Add("M", db::ftMemo);
    table.FieldDefs().Add("S", db::ftString, 20);
    table.FieldDefs().Add("L", db::ftLargeint);
    table.Open();
    table.Add({db::Variant(127), db::Variant(longText), db::Variant("\xC3\x9Cnnep.txt"),
               db::Variant(std::int64_t{4700000000})});
    // Just the first field gets a value; Add leaves the other three null, which are the three true
    // flags in the expected rows.
    for (const int i : {128, -129, 40000}) {
        table.Add({db::Variant(i)});
    }
    dmq::TdmqBinaryStreamFormat format;
    EXPECT_EQ(hex(saveBytes(table, format)), hex(expected));

    Table loaded;
    loadBytes(loaded, format, expected);
    ASSERT_EQ(loaded.Rows(), 4);
    EXPECT_EQ(loaded.BlobAt(0, "M"), longText);
    EXPECT_EQ(loaded.TextAt(0, "S"), "\xC3\x9Cnnep.txt");
    EXPECT_EQ(loaded.ValueAt(0, "L").AsInt64(), 4700000000);
    EXPECT_EQ(loaded.ValueAt(3, "I").AsInteger(), 40000);
    EXPECT_EQ(loaded.ValueAt(2, "I").AsInteger(), -129);
}

// Float fields take the x87 extended form of their double: the machine's long double is the
// oracle.
TEST(SaveLoadGolden, FloatsAsTheFpuStoresThem)
{
    // Picked for the edges of the conversion: a fraction with no exact binary form, a value near
    // the largest double, the smallest subnormal one, which the wider exponent stores as a normal
    // number, and a negative zero.
    const double values[] = {0.1, -2.5, 1e308, 5e-324, 123456789.125, -0.0};
    Table table;
    table.FieldDefs().Add("F", db::ftFloat);
    table.Open();
    for (const double v : values) {
        table.Add({db::Variant(v)});
    }
    dmq::TdmqBinaryStreamFormat format;
    const Bytes saved = saveBytes(table, format);
    // Holds the record list alone, from its opening 01 to the closing 00 added after the loop. It
    // is compared with the end of the saved stream, so the signature and definitions need not be
    // assembled.
    Bytes records = {0x01};
    for (const double v : values) {
        const long double x87 = v;
        Bytes ten(10);
        // An x87 long double has 10 bytes of value, and the rest of its storage is padding that
        // must not be compared. The test therefore needs a machine whose long double has this
        // format.
        std::memcpy(ten.data(), &x87, 10);
        records = cat({records, kBegin, {0x02, 0x00}, kFalse, {0x05}, ten, kEnd});
    }
    records.push_back(0x00);
    // Guards the subtraction below: a shorter stream would put the iterator before its beginning.
    ASSERT_GE(saved.size(), records.size());
    EXPECT_EQ(hex(Bytes(saved.end() - static_cast<std::ptrdiff_t>(records.size()), saved.end())),
              hex(records));
    Table loaded;
    loadBytes(loaded, format, saved);
    for (std::size_t i = 0; i < std::size(values); ++i) {
        // Negative and positive zero compare equal here, so the sign of -0.0 is checked by the
        // bytes above.
        EXPECT_EQ(loaded.ValueAt(static_cast<int>(i), "F").AsDouble(), values[i]);
    }
}

// Version streams of a table Nev String(10), Kod Integer holding ("abc", 5) and (null, 7).
struct VersionCase
{
    // Becomes the suffix of the test's name, so it must be unique in its list and made of letters,
    // digits and underscores.
    const char* name;
    int version;
};

Bytes versionStream(int version)
{
    Bytes bytes = kSignature;
    // A version 100 stream has no version number: the definitions follow the signature directly.
    // Later ones write it as a two-byte integer, low byte first, so 251 is FB 00 and 300 is 2C 01.
    if (version != 100) {
        bytes = cat({bytes,
                     {0x03, static_cast<std::uint8_t>(version & 0xFF),
                      static_cast<std::uint8_t>(version >> 8)}});
    }
    // A definition grows at its end: the field kind is added from version 250 and the default
    // expression from 251. Older streams leave them out, and the test then expects a data field
    // and no expression.
    const auto def = [&](std::string_view name, std::string_view type, Bytes size,
                         std::string_view kind, std::string_view expression) {
        Bytes entry = cat({str(name), str(type), size, str(name), str(""), size, kFalse, kFalse});
        if (version >= 250) {
            entry = cat({entry, str(kind)});
        }
        if (version >= 251) {
            entry = cat({entry, str(expression)});
        }
        return entry;
    };
    bytes = cat({bytes, kBegin, def("Nev", "String", {0x02, 0x0A}, "Data", ""),
                 def("Kod", "Integer", {0x02, 0x00}, "InternalCalc", "7"), kEnd});
    // From version 200 a second list, empty here, stands between the definitions and the type
    // header.
    if (version >= 200) {
        bytes = cat({bytes, kBegin, kEnd});
    }
    // Field count 2 and the codes of String (01) and Integer (03), followed by the start of the
    // records.
    bytes = cat({bytes, {0x01, 0x02, 0x02, 0x02, 0x01, 0x02, 0x03, 0x00}, kBegin});
    // Two changes meet here: from 230 a record has its own begin, status and end, and from 249 a
    // null flag stands before its values. ("abc", 5) is thus the bare text and 02 05 in version
    // 200, gains the frame and status in 230 and the two false flags in 249. An empty nev asks for
    // a null, which only the flag can express.
    const auto record = [&](Bytes status, Bytes nev, Bytes kod) {
        Bytes values = version >= 249 ? cat({kFalse, nev, kFalse, kod}) : cat({nev, kod});
        if (version >= 249 && nev.empty()) {
            values = cat({kTrue, kFalse, kod});
        }
        return version >= 230 ? cat({kBegin, status, values, kEnd}) : values;
    };
    // Before version 249 the second record gets an empty text in place of the null, and the test
    // expects it back as an empty string.
    bytes = cat({bytes, record({0x02, 0x01}, str("abc"), {0x02, 0x05}),
                 record({0x02, 0x00}, version >= 249 ? Bytes() : str(""), {0x02, 0x07}), kEnd});
    return bytes;
}

class SaveLoadVersions : public testing::TestWithParam<VersionCase>
{};

TEST_P(SaveLoadVersions, ReadsWhatTheVersionHolds)
{
    const int v = GetParam().version;
    Table table;
    dmq::TdmqBinaryStreamFormat format;
    loadBytes(table, format, versionStream(v));
    // The format reports the number found in the stream, so 300 stays 300 although its content is
    // read by the rules of 251.
    EXPECT_EQ(format.StreamVersion(), v);
    ASSERT_EQ(table.Rows(), 2);
    EXPECT_EQ(table.TextAt(0, "Nev"), "abc");
    EXPECT_EQ(table.ValueAt(0, "Kod").AsInteger(), 5);
    EXPECT_EQ(table.TextAt(1, "Nev"), v >= 249 ? "<null>" : "");
    EXPECT_EQ(table.ValueAt(1, "Kod").AsInteger(), 7);
    // Status 1 was written for the first record; streams before 230 have no place for it and give
    // 0.
    EXPECT_EQ(table.Indexes().RowOrder().Entry(0)->ChangeStatus, v >= 230 ? 1 : 0);
    EXPECT_EQ(table.FieldByName("Kod").FieldKind(), v >= 250 ? db::fkInternalCalc : db::fkData);
    EXPECT_EQ(table.FieldByName("Kod").DefaultExpression(), v >= 251 ? "7" : "");
}

// One case for each version at which versionStream changes the layout, version 100 below them all,
// and 300 above them.
const VersionCase kVersionCases[] = {
    {"V100", 100}, {"V200", 200}, {"V230", 230},           {"V249", 249},
    {"V250", 250}, {"V251", 251}, {"V300ReadsAs251", 300},
};
INSTANTIATE_TEST_SUITE_P(Streams, SaveLoadVersions, testing::ValuesIn(kVersionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A table M Memo, G Graphic, B Blob with a record of empty values and one of "x", "y", "z", at
// a stream version before and after the is-null flag (data-type header: count, then codes).
Bytes emptyBlobStream(int version)
{
    const auto def = [&](std::string_view name, std::string_view type) {
        Bytes entry = cat(
            {str(name), str(type), {0x02, 0x00}, str(name), str(""), {0x02, 0x0A}, kFalse, kFalse});
        if (version >= 250) {
            entry = cat({entry, str("Data")});
        }
        if (version >= 251) {
            entry = cat({entry, str("")});
        }
        return entry;
    };
    const auto value = [&](std::string_view text) {
        return version >= 249 ? present(str(text)) : str(text);
    };
    // The frame and status are written for any version passed in, and so are the version number
    // and the empty second list. The builder therefore suits versions from 230 on.
    const auto record = [&](std::string_view m, std::string_view g, std::string_view b) {
        return cat({kBegin, {0x02, 0x00}, value(m), value(g), value(b), kEnd});
    };
    return cat(
        {kSignature,
         {0x03, static_cast<std::uint8_t>(version & 0xFF), static_cast<std::uint8_t>(version >> 8)},
         kBegin,
         def("M", "Memo"),
         def("G", "Graphic"),
         def("B", "Blob"),
         kEnd,
         kBegin,
         kEnd,
         {0x01, 0x02, 0x03, 0x02, 0x10, 0x02, 0x11, 0x02, 0x0F, 0x00},
         kBegin,
         record("", "", ""),
         record("x", "y", "z"),
         kEnd});
}

class EmptyBlobValues : public testing::TestWithParam<VersionCase>
{};

TEST_P(EmptyBlobValues, LoadAsNullAndSaveBackAsNull)
{
    Table table;
    dmq::TdmqBinaryStreamFormat format;
    loadBytes(table, format, emptyBlobStream(GetParam().version));
    ASSERT_EQ(table.Rows(), 2);
    for (const char* field : {"M", "G", "B"}) {
        SCOPED_TRACE(field);
        // An empty text arrives as null in both layouts, even when the stream's own flag says that
        // a value is present.
        EXPECT_EQ(table.BlobAt(0, field), "<null>");
        EXPECT_TRUE(table.ValueAt(0, field).IsNull());
    }
    EXPECT_EQ(table.BlobAt(1, "M"), "x");
    EXPECT_EQ(table.BlobAt(1, "G"), "y");
    EXPECT_EQ(table.BlobAt(1, "B"), "z");

    // The expected bytes are the same for both cases: whichever version was loaded, the records
    // are saved with null flags, and the empty values of the first one have become three true
    // flags.
    const Bytes records = cat({kBegin,
                               kBegin,
                               {0x02, 0x00},
                               kTrue,
                               kTrue,
                               kTrue,
                               kEnd,
                               kBegin,
                               {0x02, 0x00},
                               present(str("x")),
                               present(str("y")),
                               present(str("z")),
                               kEnd,
                               kEnd});
    const Bytes saved = saveBytes(table, format);
    ASSERT_GE(saved.size(), records.size());
    EXPECT_EQ(hex(Bytes(saved.end() - static_cast<std::ptrdiff_t>(records.size()), saved.end())),
              hex(records));
}

// 248 is the last version without the null flag, 251 has it.
const VersionCase kEmptyBlobCases[] = {{"V248", 248}, {"V251", 251}};
INSTANTIATE_TEST_SUITE_P(Streams, EmptyBlobValues, testing::ValuesIn(kEmptyBlobCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A stream and the format's data-type-header flag disagree: refused before a record is stored.
TEST(SaveLoadGolden, HeaderFlagMismatchIsAnInvalidPropertyValue)
{
    const Bytes withHeader = discCatalogue({0x04, 0xCD, 0xAB, 0x34, 0x12});
    // The data-type header is the last 28 bytes of the definitions.
    const Bytes defs = catalogueDefs();
    // The 28 bytes cut off are the opening 01, two for the field count, two for each of the 12
    // type codes and the closing 00. A change in the number of catalogue fields changes this
    // count.
    const Bytes withoutHeader = cat({kSignature, kVersion251, Bytes(defs.begin(), defs.end() - 28),
                                     kBegin, discRecord({0x04, 0xCD, 0xAB, 0x34, 0x12}), kEnd});
    struct Case
    {
        const char* name;
        // A reference, so the two streams above must live as long as the cases.
        const Bytes& bytes;
        dmq::TdmqStreamFlags flags;
    } const cases[] = {
        {"header, flag cleared", withHeader, 0},
        {"no header, flag set", withoutHeader, dmq::sfLoadDataTypeHeader},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Table table;
        dmq::TdmqBinaryStreamFormat format;
        // Set before loading, as it tells the loader whether to expect the header; each case sets
        // it against what its stream contains.
        format.sfDataTypeHeader = c.flags;
        try {
            loadBytes(table, format, c.bytes);
            // Reached only if the load raised nothing. It records a failure without leaving the
            // loop, so the other case still runs.
            ADD_FAILURE() << "loaded";
        } catch (const platform::EReadError& e) {
            EXPECT_EQ(e.Message(), "Invalid property value");
        }
        EXPECT_EQ(table.Rows(), 0);
    }
}

TEST(SaveLoadGolden, EveryFailureTextOfTheLoader)
{
    const Bytes good = emptyCatalogue();
    Bytes badSignature = good;
    // Changes one byte and keeps the length, so the signature is refused for its content and not
    // for being too short.
    badSignature[3] = '1';
    // A stream with a single field X of the given type name. The type header counts no fields, and
    // the expected message quotes the name, so the refusal has to come from the definition.
    const auto withType = [](std::string_view type) {
        return cat({kSignature,
                    kVersion251,
                    kBegin,
                    fieldDef("X", type, {0x02, 0x00}, {0x02, 0x0A}),
                    kEnd,
                    kBegin,
                    kEnd,
                    {0x01, 0x02, 0x00, 0x00},
                    kBegin,
                    kEnd});
    };
    // Complete from signature to closing end, but with no definitions and a count of 0, so the
    // loader has no fields to read records into.
    const Bytes noFields = cat({kSignature,
                                kVersion251,
                                kBegin,
                                kEnd,
                                kBegin,
                                kEnd,
                                {0x01, 0x02, 0x00, 0x00},
                                kBegin,
                                kEnd});
    struct Case
    {
        const char* name;
        // Held by value, unlike in the test above, because most of these streams are built inside
        // the list itself.
        Bytes bytes;
        const char* message;
    } const cases[] = {
        {"signature", badSignature, "Invalid stream format"},
        {"empty", Bytes(), "Stream read error"},
        {"truncated", Bytes(good.begin(), good.end() - 1), "Stream read error"},
        {"wrong tag", cat({kSignature, kVersion251, {0x02, 0x05}}), "Invalid property value"},
        {"Variant", withType("Variant"), "Unknown field type (Variant)"},
        {"Cursor", withType("Cursor"), "Unknown field type (Cursor)"},
        {"no such type", withType("Bogus"), "Unknown field type (Bogus)"},
        {"no fields", noFields, "Couldnt determine field count for load."},
    };
    // The truncated case lacks just the final end byte, so even a stream with no records must be
    // closed. The wrong tag case has an integer, 02 05, where the list of definitions should
    // begin.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Table table;
        dmq::TdmqBinaryStreamFormat format;
        try {
            loadBytes(table, format, c.bytes);
            ADD_FAILURE() << "loaded";
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.Message(), c.message);
            // The handler catches the common base to compare the text; these casts then require
            // one of the two classes that a failed load may raise.
            const bool engine = dynamic_cast<const dmq::EMemTableError*>(&e) != nullptr;
            const bool stream = dynamic_cast<const platform::EReadError*>(&e) != nullptr;
            EXPECT_TRUE(engine || stream);
        }
        // A load that fails must not leave the table's controls disabled, whatever point it had
        // reached.
        EXPECT_EQ(table.ControlsDisabled(), false);
    }
}

} // namespace
