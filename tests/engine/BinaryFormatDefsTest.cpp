/*
 * Checks the binary stream format against byte sequences put together by hand, so that writer and
 * reader are tested against the layout and not merely against each other. Assembler builds the
 * expected bytes, def and catalogueFields the matching definitions, and failureOf turns an
 * exception into its message for comparison. The empty-table tests go both ways, the version tests
 * read a stream whose parts depend on the version number, and further tests feed single sections,
 * such as field definitions, indexes or the type header, to their readers. Order matters in a
 * stream: signature, version, fields, indexes, type header, records.
 */
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/dmqMemBinaryStreamFormat.h"
#include "engine/dmqMemTable.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "tests/engine/BinaryFormatCatalogue.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Hand assembly of the layout: each helper appends one tagged value.
struct Assembler
{
    Bytes bytes;

    Assembler& raw(std::initializer_list<std::uint8_t> values)
    {
        bytes.insert(bytes.end(), values);
        return *this;
    }
    // 06, length, bytes: every text of these fixtures is short ASCII.
    Assembler& text(const std::string& value)
    {
        bytes.push_back(0x06);
        // The length takes one byte, so a text may have at most 255 characters; "hi" becomes 06 02
        // 68 69.
        bytes.push_back(static_cast<std::uint8_t>(value.size()));
        bytes.insert(bytes.end(), value.begin(), value.end());
        return *this;
    }
    // Field entry: name, type, size, display name, edit mask, width, required, read-only.
    Assembler& field(const std::string& name, const std::string& type,
                     std::initializer_list<std::uint8_t> size,
                     std::initializer_list<std::uint8_t> width)
    {
        // The name is written twice because these fixtures use it as the display name too. Kind
        // and default expression are left to the caller, since the kind exists from version 250
        // and the default expression from 251.
        text(name).text(type).raw(size).text(name).text("").raw(width).raw({0x08, 0x08});
        return *this;
    }
};

dmq::TdmqStreamFieldDef def(const std::string& name, db::TFieldType type, int size = 0)
{
    dmq::TdmqStreamFieldDef entry;
    entry.Name = name;
    entry.DataType = type;
    entry.Size = size;
    entry.DisplayName = name;
    entry.DisplayWidth = dmq::DefaultDisplayWidth(type, size);
    return entry;
}

std::vector<dmq::TdmqStreamFieldDef> catalogueFields()
{
    return {def("FileID", db::ftAutoInc),         def("Nev", db::ftString, 255),
            def("NevLathato", db::ftString, 255), def("Sorszam", db::ftInteger),
            def("TipusKod", db::ftSmallint),      def("KategoriaKod", db::ftSmallint),
            def("Datum", db::ftDateTime),         def("Meret", db::ftLargeint),
            def("CDID", db::ftInteger),           def("SDirID", db::ftInteger),
            def("Kiskep", db::ftGraphic),         def("Megjegyzes", db::ftMemo)};
}

// "no failure" matches none of the expected messages, so an action that succeeds against
// expectation shows up in the comparison.
std::string failureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const platform::Exception& failure) {
        return failure.Message();
    }
    return "no failure";
}

TEST(BinaryFormatDefs, EmptyCatalogueFile)
{
    Assembler golden;
    // The bytes spell TPF0, then give the version as a 16-bit integer, low byte first: 03 FB 00 is
    // 251. The final 01 opens the list of field definitions.
    golden.raw({0x54, 0x50, 0x46, 0x30, 0x03, 0xFB, 0x00}).raw({0x01});
    // A one-byte integer (tag 02) is signed and ends at 127, so 255 needs the two-byte form 03 FF
    // 00.
    const std::initializer_list<std::uint8_t> s255 = {0x03, 0xFF, 0x00};
    const std::initializer_list<std::uint8_t> zero = {0x02, 0x00};
    const auto data = [&] { golden.text("Data").text(""); };
    // The comma operator runs field first and data second, so each entry ends with its kind and an
    // empty default expression.
    golden.field("FileID", "AutoInc", zero, {0x02, 0x0B}), data();
    golden.field("Nev", "String", s255, s255), data();
    golden.field("NevLathato", "String", s255, s255), data();
    golden.field("Sorszam", "Integer", zero, {0x02, 0x0B}), data();
    golden.field("TipusKod", "SmallInt", zero, {0x02, 0x06}), data();
    golden.field("KategoriaKod", "SmallInt", zero, {0x02, 0x06}), data();
    golden.field("Datum", "DateTime", zero, {0x02, 0x0A}), data();
    golden.field("Meret", "LargeInt", zero, {0x02, 0x14}), data();
    golden.field("CDID", "Integer", zero, {0x02, 0x0B}), data();
    golden.field("SDirID", "Integer", zero, {0x02, 0x0B}), data();
    golden.field("Kiskep", "Graphic", zero, {0x02, 0x0A}), data();
    golden.field("Megjegyzes", "Memo", zero, {0x02, 0x0A}), data();
    golden.raw({0x00});
    // No index definitions; the data-type header; no records.
    golden.raw({0x01, 0x00});
    // After the opening 01 comes the count 0C (12), then one integer per field with the ordinal of
    // its type: 0E (14) for AutoInc, 01 for String, 03 for Integer and so on. The last 00 closes
    // the list.
    golden.raw({0x01, 0x02, 0x0C, 0x02, 0x0E, 0x02, 0x01, 0x02, 0x01, 0x02,
                0x03, 0x02, 0x02, 0x02, 0x02, 0x02, 0x0B, 0x02, 0x19, 0x02,
                0x03, 0x02, 0x03, 0x02, 0x11, 0x02, 0x10, 0x00});
    golden.raw({0x01, 0x00});

    testsupport::StreamImage image;
    image.Fields = catalogueFields();
    // Writing is compared byte for byte. Reading then starts from the hand-made bytes, so an error
    // shared by writer and reader would not cancel out.
    EXPECT_EQ(testsupport::writeStream(image), golden.bytes);

    const testsupport::StreamImage read = testsupport::readStream(golden.bytes);
    EXPECT_EQ(read.Version, 251);
    EXPECT_EQ(read.Fields, image.Fields);
    EXPECT_TRUE(read.Indexes.empty());
    EXPECT_EQ(read.Header, (std::vector<db::TFieldType>{
                               db::ftAutoInc, db::ftString, db::ftString, db::ftInteger,
                               db::ftSmallint, db::ftSmallint, db::ftDateTime, db::ftLargeint,
                               db::ftInteger, db::ftInteger, db::ftGraphic, db::ftMemo}));
    EXPECT_TRUE(read.Records.empty());
}

TEST(BinaryFormatDefs, EmptyCategoryFile)
{
    Assembler golden;
    golden.raw({0x54, 0x50, 0x46, 0x30, 0x03, 0xFB, 0x00, 0x01});
    golden.field("TypeID", "AutoInc", {0x02, 0x00}, {0x02, 0x0B}).text("Data").text("");
    golden.field("TipusNev", "String", {0x02, 0x20}, {0x02, 0x20}).text("Data").text("");
    golden.field("Ext", "String", {0x03, 0xFF, 0x00}, {0x03, 0xFF, 0x00}).text("Data").text("");
    golden.raw({0x00, 0x01, 0x00});
    golden.raw({0x01, 0x02, 0x03, 0x02, 0x0E, 0x02, 0x01, 0x02, 0x01, 0x00, 0x01, 0x00});

    testsupport::StreamImage image;
    image.Fields = {def("TypeID", db::ftAutoInc), def("TipusNev", db::ftString, 32),
                    def("Ext", db::ftString, 255)};
    EXPECT_EQ(testsupport::writeStream(image), golden.bytes);
    EXPECT_EQ(testsupport::readStream(golden.bytes).Fields, image.Fields);
}

// One stream layout per version rule: fields A (Integer) and B (String 10), an index on A when
// the version has index definitions, two records.
struct VersionCase
{
    const char* name;
    int version;
    // Tells both whether versionStream writes the data-type header and whether the test asks the
    // reader to expect one.
    bool header;
};

Bytes versionStream(const VersionCase& c)
{
    const int v = c.version;
    Assembler a;
    a.raw({'T', 'P', 'F', '0'});
    // Version 100 is the one without a version number after the signature: the first list follows
    // at once.
    if (v != 100) {
        a.raw({0x03, static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)});
    }
    a.raw({0x01});
    a.field("A", "Integer", {0x02, 0x00}, {0x02, 0x0B});
    if (v >= 250) {
        a.text("InternalCalc");
    }
    if (v >= 251) {
        a.text("7");
    }
    a.field("B", "String", {0x02, 0x0A}, {0x02, 0x0A});
    if (v >= 250) {
        // No known kind has this name; the reader is expected to fall back to fkData rather than
        // fail.
        a.text("Bogus");
    }
    if (v >= 251) {
        a.text("");
    }
    a.raw({0x00});
    if (v >= 200) {
        // Name, field list and a third text are followed by four flags, 09 for true and 08 for
        // false. Here the first and the last are set, which the test expects back as descending
        // and unique.
        a.raw({0x01}).text("ixA").text("A").text("ixA").raw({0x09, 0x08, 0x08, 0x09, 0x00});
    }
    if (c.header) {
        a.raw({0x01, 0x02, 0x02, 0x02, 0x03, 0x02, 0x01, 0x00});
    }
    a.raw({0x01});
    // Record 1: A = 5, B = "hi"; inserted (2) where statuses exist.
    if (v >= 230) {
        // 01 opens the record's list of versions and 02 02 is the update status 2; below 230 a
        // record is just its values.
        a.raw({0x01, 0x02, 0x02});
    }
    if (v >= 249) {
        // From 249 on a null flag precedes each value; 08 says that a value follows.
        a.raw({0x08});
    }
    a.raw({0x02, 0x05});
    if (v >= 249) {
        a.raw({0x08});
    }
    a.text("hi");
    if (v >= 230) {
        a.raw({0x00});
    }
    // Record 2: A null (6 where null flags do not exist), B = "x"; from 230 on a modified
    // version with an older unchanged one behind it.
    if (v >= 230) {
        a.raw({0x01, 0x02, 0x01});
    }
    if (v >= 249) {
        // 09 marks A as null, and no value bytes follow it; the 08 after it already belongs to B.
        // A value written for A here would shift the rest of the record.
        a.raw({0x09, 0x08});
    } else {
        a.raw({0x02, 0x06});
    }
    a.text("x");
    if (v >= 230) {
        // Status 0 begins the older version inside the same list; the newest version comes first.
        a.raw({0x02, 0x00});
        if (v >= 249) {
            a.raw({0x08});
        }
        a.raw({0x02, 0x04});
        if (v >= 249) {
            a.raw({0x08});
        }
        a.text("old");
        a.raw({0x00});
    }
    a.raw({0x00});
    return a.bytes;
}

class BinaryFormatVersions : public testing::TestWithParam<VersionCase>
{};

TEST_P(BinaryFormatVersions, ReadsEachVersionByItsRules)
{
    const VersionCase& c = GetParam();
    // The reader goes by this flag and not by the version number: 251 appears among the cases both
    // with and without a header.
    const testsupport::StreamImage image = testsupport::readStream(versionStream(c), c.header);
    EXPECT_EQ(image.Version, c.version == 100 ? 100 : c.version);
    const int v = c.version;

    ASSERT_EQ(image.Fields.size(), 2u);
    EXPECT_EQ(image.Fields[0].DataType, db::ftInteger);
    EXPECT_EQ(image.Fields[0].Kind, v >= 250 ? db::fkInternalCalc : db::fkData);
    EXPECT_EQ(image.Fields[0].DefaultExpression, v >= 251 ? "7" : "");
    EXPECT_EQ(image.Fields[1].DataType, db::ftString);
    EXPECT_EQ(image.Fields[1].Size, 10);
    EXPECT_EQ(image.Fields[1].Kind, db::fkData);

    if (v >= 200) {
        ASSERT_EQ(image.Indexes.size(), 1u);
        EXPECT_EQ(image.Indexes[0].Fields, "A");
        EXPECT_EQ(dmq::IndexOptionsOf(image.Indexes[0]), db::ixDescending | db::ixUnique);
    } else {
        EXPECT_TRUE(image.Indexes.empty());
    }

    ASSERT_EQ(image.Records.size(), 2u);
    const auto& first = image.Records[0];
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].UpdateStatus, v >= 230 ? 2 : 0);
    EXPECT_EQ(first[0].Values[0].AsInteger(), 5);
    EXPECT_EQ(first[0].Values[1].AsString(), "hi");

    const auto& second = image.Records[1];
    ASSERT_EQ(second.size(), v >= 230 ? 2u : 1u);
    if (v >= 249) {
        EXPECT_TRUE(second[0].Values[0].IsNull());
    } else {
        EXPECT_EQ(second[0].Values[0].AsInteger(), 6);
    }
    EXPECT_EQ(second[0].Values[1].AsString(), "x");
    if (v >= 230) {
        EXPECT_EQ(second[0].UpdateStatus, 1);
        EXPECT_EQ(second[1].UpdateStatus, 0);
        EXPECT_EQ(second[1].Values[0].AsInteger(), 4);
        EXPECT_EQ(second[1].Values[1].AsString(), "old");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Versions, BinaryFormatVersions,
    testing::Values(VersionCase{"v100", 100, false}, VersionCase{"v200", 200, false},
                    VersionCase{"v230", 230, true}, VersionCase{"v248", 248, true},
                    VersionCase{"v249", 249, true}, VersionCase{"v250", 250, true},
                    VersionCase{"v251", 251, true}, VersionCase{"v251_no_header", 251, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BinaryFormatDefs, VersionAbove251ReadsAs251)
{
    Bytes bytes = versionStream({"v251", 251, true});
    // Offset 4 follows the four signature bytes: the tag 03, then the number low byte first, 2C 01
    // = 0x012C = 300. The rest stays laid out as for 251.
    bytes[4] = 0x03;
    bytes[5] = 0x2C;
    bytes[6] = 0x01; // 300
    const testsupport::StreamImage image = testsupport::readStream(bytes);
    EXPECT_EQ(image.Version, 300);
    EXPECT_EQ(image.Fields[0].DefaultExpression, "7");
    EXPECT_TRUE(image.Records[1][0].Values[0].IsNull());
}

TEST(BinaryFormatDefs, HeaderAndFlagMustAgree)
{
    // A stream with the header read without it, and one without read with it.
    EXPECT_EQ(failureOf([] {
                  // Without the flag, the header's opening 01 passes for the start of the record
                  // list, and the count 02 02 stands where a version list must open with 01.
                  testsupport::readStream(versionStream({"", 251, true}), false);
              }),
              "Invalid property value");
    // The reverse case: the record list's 01 passes for the header's, and the next 01 stands where
    // the count, an integer, is expected.
    EXPECT_EQ(failureOf([] {
                  testsupport::readStream(versionStream({"", 230, false}), true);
              }),
              "Invalid property value");
    // Also with no record at all: the record list's end stands where the count belongs.
    testsupport::StreamImage empty;
    empty.Fields = catalogueFields();
    Bytes bytes = testsupport::writeStream(empty);
    // The last 2 bytes are the empty record list and the 28 before them the header: 01, thirteen
    // two-byte integers (the count and 12 types) and 00.
    const Bytes withoutHeader(bytes.begin(), bytes.end() - 2 - 28);
    Bytes noHeader = withoutHeader;
    noHeader.insert(noHeader.end(), {0x01, 0x00});
    EXPECT_EQ(failureOf([&] { testsupport::readStream(noHeader, true); }),
              "Invalid property value");
    EXPECT_NO_THROW(testsupport::readStream(noHeader, false));
}

TEST(BinaryFormatDefs, FieldDefinitionFailures)
{
    const auto entry = [](const std::string& type, std::initializer_list<std::uint8_t> size) {
        Assembler a;
        a.raw({0x01});
        a.field("Ok", "Integer", {0x02, 0x00}, {0x02, 0x0B}).text("Data").text("");
        a.field("F", type, size, {0x02, 0x01}).text("Data").text("").raw({0x00});
        return a.bytes;
    };
    struct Case
    {
        const char* name;
        Bytes bytes;
        const char* message;
    };
    // Type names are matched exactly, including case. Integers are signed and little-endian: 03 01
    // 20 is 0x2001 = 8193, one above the largest String size, and 02 FF is -1. In the last case 06
    // 00 is an empty text where an integer is needed.
    const Case kCases[] = {
        {"Variant", entry("Variant", {0x02, 0x00}), "Unknown field type (Variant)"},
        {"Cursor", entry("Cursor", {0x02, 0x00}), "Unknown field type (Cursor)"},
        {"Unknown", entry("Unknown", {0x02, 0x00}), "Unknown field type (Unknown)"},
        {"not a type", entry("Strings", {0x02, 0x00}), "Unknown field type (Strings)"},
        {"lower case", entry("string", {0x02, 0x0A}), "Unknown field type (string)"},
        {"String of size 0", entry("String", {0x02, 0x00}), "Invalid property value"},
        {"String of 8193", entry("String", {0x03, 0x01, 0x20}), "Invalid property value"},
        {"negative size", entry("Memo", {0x02, 0xFF}), "Invalid property value"},
        {"size as a text", entry("String", {0x06, 0x00}), "Invalid property value"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        platform::TMemoryStream stream(c.bytes);
        dmq::TdmqValueReader reader(stream);
        std::vector<dmq::TdmqStreamFieldDef> defs;
        EXPECT_EQ(failureOf([&] { dmq::ReadFieldDefs(reader, 251, defs); }), c.message);
        // The entry read before the failure stays.
        ASSERT_EQ(defs.size(), 1u);
        EXPECT_EQ(defs[0].Name, "Ok");
    }

    platform::TMemoryStream unknown(entry("Variant", {0x02, 0x00}));
    dmq::TdmqValueReader unknownReader(unknown);
    std::vector<dmq::TdmqStreamFieldDef> ignored;
    // The two failures differ in exception type, not just in text: an unknown type name throws
    // EMemTableError, a bad size EReadError.
    EXPECT_THROW(dmq::ReadFieldDefs(unknownReader, 251, ignored), dmq::EMemTableError);
    platform::TMemoryStream badSize(entry("String", {0x02, 0x00}));
    dmq::TdmqValueReader badSizeReader(badSize);
    EXPECT_THROW(dmq::ReadFieldDefs(badSizeReader, 251, ignored), platform::EReadError);

    // 03 00 20 is 0x2000 = 8192, the upper bound itself, which must still be accepted.
    platform::TMemoryStream good(entry("String", {0x03, 0x00, 0x20}));
    dmq::TdmqValueReader reader(good);
    std::vector<dmq::TdmqStreamFieldDef> defs;
    dmq::ReadFieldDefs(reader, 251, defs);
    EXPECT_EQ(defs[1].Size, 8192);
}

TEST(BinaryFormatDefs, AtMostTheEngineFieldCount)
{
    std::vector<dmq::TdmqStreamFieldDef> defs;
    // The inclusive bound adds one definition more than DMQ_MAX_FIELDS, so the last one is the one
    // to be refused.
    for (int i = 0; i <= dmq::DMQ_MAX_FIELDS; ++i) {
        defs.push_back(def("F" + std::to_string(i), db::ftInteger));
    }
    platform::TMemoryStream stream;
    dmq::TdmqValueWriter writer(stream);
    dmq::WriteFieldDefs(writer, defs);
    writer.FlushBuffer();
    stream.SetPosition(0);
    dmq::TdmqValueReader reader(stream);
    std::vector<dmq::TdmqStreamFieldDef> read;
    EXPECT_EQ(failureOf([&] { dmq::ReadFieldDefs(reader, 251, read); }), dmq::STooManyFieldDefs);
    EXPECT_EQ(read.size(), static_cast<std::size_t>(dmq::DMQ_MAX_FIELDS));
}

TEST(BinaryFormatDefs, IndexDefinitions)
{
    db::TIndexDef primary;
    primary.Fields = "FileID";
    primary.Options = db::ixPrimary | db::ixUnique;
    db::TIndexDef named;
    named.Name = "ByName";
    named.Fields = "Nev;Sorszam";
    named.Options = db::ixCaseInsensitive | db::ixNonMaintained;
    const std::vector<dmq::TdmqStreamIndexDef> defs = {dmq::StreamIndexDefOf(primary),
                                                       dmq::StreamIndexDefOf(named)};

    Assembler golden;
    // The primary index has an empty name and <Primary> as its third text; of its flags only the
    // last, unique, is set. The ByName entry sets the two middle flags, for case-insensitive and
    // non-maintained.
    golden.raw({0x01}).text("").text("FileID").text("<Primary>").raw({0x08, 0x08, 0x08, 0x09});
    golden.text("ByName").text("Nev;Sorszam").text("ByName").raw({0x08, 0x09, 0x09, 0x08, 0x00});
    platform::TMemoryStream stream;
    dmq::TdmqValueWriter writer(stream);
    dmq::WriteIndexDefs(writer, defs);
    writer.FlushBuffer();
    EXPECT_EQ(stream.Bytes(), golden.bytes);

    stream.SetPosition(0);
    dmq::TdmqValueReader reader(stream);
    std::vector<dmq::TdmqStreamIndexDef> read;
    dmq::ReadIndexDefs(reader, 251, read);
    EXPECT_EQ(read, defs);
    EXPECT_EQ(dmq::IndexOptionsOf(read[1]), db::ixCaseInsensitive | db::ixNonMaintained);
}

TEST(BinaryFormatDefs, DataTypeHeaderCountIsChecked)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        const char* message;
    };
    // In the first case the tag 04 brings a four-byte count, 2147483647, with one type after it:
    // the read must fail at the stream's end. In the second, 02 FF is -1. In the third an integer
    // stands where 01 should open the list, and in the last 08 stands where 00 should close it.
    const Case kCases[] = {
        {"count beyond the stream",
         {0x01, 0x04, 0xFF, 0xFF, 0xFF, 0x7F, 0x02, 0x01},
         "Stream read error"},
        {"negative count", {0x01, 0x02, 0xFF, 0x00}, "Invalid property value"},
        {"no list", {0x02, 0x01}, "Invalid property value"},
        {"unclosed", {0x01, 0x02, 0x01, 0x02, 0x03, 0x08}, "Invalid property value"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        platform::TMemoryStream stream(c.bytes);
        dmq::TdmqValueReader reader(stream);
        EXPECT_EQ(failureOf([&] { dmq::ReadDataTypeHeader(reader); }), c.message);
    }
}

TEST(BinaryFormatDefs, NamesOfTypesAndKinds)
{
    db::TFieldType type = db::ftUnknown;
    // The name is accepted here with the suffix Field, and HugeClob below is another name for
    // ftOraClob.
    EXPECT_TRUE(dmq::FieldTypeFromName("FMTBcdField", type));
    EXPECT_EQ(type, db::ftFMTBcd);
    EXPECT_TRUE(dmq::FieldTypeFromName("HugeClob", type));
    EXPECT_EQ(type, db::ftOraClob);
    for (const char* refused :
         {"Unknown", "Cursor", "Reference", "DataSet", "Variant", "Interface", "Dispatch"}) {
        EXPECT_FALSE(dmq::FieldTypeFromName(refused, type)) << refused;
    }
    // Goes through the ordinals up to ftFMTBcd and demands that the name lookup succeed for
    // exactly the types IsSupportedType accepts, so a type changed on one side alone is noticed.
    for (int i = 0; i <= db::ftFMTBcd; ++i) {
        const auto t = static_cast<db::TFieldType>(i);
        db::TFieldType back = db::ftUnknown;
        EXPECT_EQ(dmq::FieldTypeFromName(dmq::FieldTypeName(t), back), dmq::IsSupportedType(t));
    }
    EXPECT_EQ(dmq::FieldKindFromName("Aggregate"), dmq::fkAggregate);
    EXPECT_EQ(dmq::FieldKindFromName("Lookup"), db::fkLookup);
    EXPECT_EQ(dmq::FieldKindFromName("data"), db::fkData);
}

} // namespace
