/*
 * Checks how records and single field values are turned into stream bytes and back. Expected bytes
 * are spelled out by hand or built with floatBytes, and go through small helpers that wrap a
 * memory stream with a TdmqValueWriter or TdmqValueReader. Later tests assemble a whole catalogue
 * stream, read it, write it again, cut it at every offset and corrupt it at random.
 * kCatalogueTypes, discRecord, discRecordBytes and the field list in sampleCatalogue describe the
 * same twelve columns in the same order, so a change to one has to be made in all.
 */
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/dmqMemBinaryStreamFormat.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "tests/engine/BinaryFormatCatalogue.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using db::Variant;

const std::vector<db::TFieldType> kCatalogueTypes = {
    db::ftAutoInc,  db::ftString,   db::ftString,  db::ftInteger, db::ftSmallint, db::ftSmallint,
    db::ftDateTime, db::ftLargeint, db::ftInteger, db::ftInteger, db::ftGraphic,  db::ftMemo};

// The values stand in the order of kCatalogueTypes, because WriteRecord is given types and values
// as two separate lists. The serial lands at index 8, which is where TDiscRecord looks for it.
dmq::TdmqStreamVersion discRecord(std::int32_t serial)
{
    return {0,
            {Variant(2), Variant("CD001"), Variant::Null(), Variant(1), Variant(2), Variant(-1),
             Variant::FromDateTime(0.0), Variant(std::int64_t{650000000}), Variant(serial),
             Variant(-1), Variant::Null(), Variant("Info")}};
}

// The disc record by the layout: list, status 0, then per field the is-null flag and value.
Bytes discRecordBytes(std::uint8_t serialHigh)
{
    // Integers carry a tag and then their bytes, lowest first, so serial 0x1234ABCD becomes 04 CD
    // AB 34 12. The three low bytes are fixed here and serialHigh supplies the last one. A flag of
    // 08 is followed by a value, while 09 stands alone for a null. The final 00 closes the list
    // opened by the first 01.
    return {0x01, 0x02, 0x00,                          // list, status 0
            0x08, 0x02, 0x02,                          // FileID 2
            0x08, 0x06, 0x05, 'C', 'D', '0', '0', '1', // Nev
            0x09,                                      // NevLathato null
            0x08, 0x02, 0x01,                          // Sorszam 1
            0x08, 0x02, 0x02,                          // TipusKod 2
            0x08, 0x02, 0xFF,                          // KategoriaKod -1
            0x08, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // Datum 0.0
            // Meret 650,000,000 = 0x26BE3680 (30 bits): significand 0x9AF8_DA00_0000_0000,
            // exponent 16383 + 29 = 0x401C.
            0x08, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0xDA, 0xF8, 0x9A, 0x1C, 0x40, // Meret
            0x08, 0x04, 0xCD, 0xAB, 0x34, serialHigh,                               // CDID
            0x08, 0x02, 0xFF,                                                       // SDirID -1
            0x09,                                                                   // Kiskep null
            0x08, 0x06, 0x04, 'I', 'n', 'f', 'o',                                   // Megjegyzes
            0x00};
}

// Writes a record that has a single version, by viewing the one object as a span of length 1.
// VersionsAndStatuses calls WriteRecord itself because it needs several versions.
Bytes writeRecord(std::span<const db::TFieldType> types, const dmq::TdmqStreamVersion& version)
{
    platform::TMemoryStream stream;
    dmq::TdmqValueWriter writer(stream);
    dmq::WriteRecord(writer, types, std::span(&version, 1));
    // The writer collects bytes in its own buffer, so without this flush the stream could still
    // lack the end of the record when Bytes() is taken.
    writer.FlushBuffer();
    return stream.Bytes();
}

// Maps column i to field i, so nothing is skipped. The same size goes to every column whatever its
// type; 255 is long enough that no text in these tests is cut by it.
std::vector<dmq::TdmqLoadColumn> allLoaded(std::span<const db::TFieldType> types, int size = 255)
{
    std::vector<dmq::TdmqLoadColumn> columns;
    for (std::size_t i = 0; i < types.size(); ++i) {
        columns.push_back({static_cast<int>(i), types[i], size});
    }
    return columns;
}

std::vector<dmq::TdmqStreamVersion>
readRecord(const Bytes& bytes, std::span<const dmq::TdmqLoadColumn> columns, int version = 251)
{
    platform::TMemoryStream stream(bytes);
    dmq::TdmqValueReader reader(stream);
    std::vector<dmq::TdmqStreamVersion> versions;
    dmq::ReadRecord(reader, version, columns, versions);
    // A record must use up its bytes exactly, otherwise the next record in a real stream would
    // start at the wrong place. When ReadRecord throws, this check is not reached and the
    // exception goes on to the caller, which the tests of bad input rely on.
    EXPECT_EQ(reader.Remaining(), 0u);
    return versions;
}

// Gives the bytes of one bare value, without the list, the status or the is-null flag that
// WriteRecord puts around it.
Bytes valueBytes(db::TFieldType type, const Variant& value)
{
    platform::TMemoryStream stream;
    dmq::TdmqValueWriter writer(stream);
    dmq::WriteFieldValue(writer, type, value);
    writer.FlushBuffer();
    return stream.Bytes();
}

// Counterpart of valueBytes. It does not check for leftover bytes, so a test that cares about how
// much was consumed has to look at a reader of its own. The default size of 100 exceeds the texts
// that are read without an explicit size.
Variant readValue(const Bytes& bytes, db::TFieldType type, int size = 100)
{
    platform::TMemoryStream stream(bytes);
    dmq::TdmqValueReader reader(stream);
    return dmq::ReadFieldValue(reader, type, size);
}

// Turns the outcome into a text that can be compared: the message of a platform exception, or "no
// failure" when the action returns. An exception of another kind is not caught and fails the test.
std::string failureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const platform::Exception& failure) {
        return failure.Message();
    }
    return "no failure";
}

// Eleven bytes: the tag 05, then the ten bytes that EncodeExtended stores from offset 1 on. The
// conversion is the engine's own, so these expectations pin the tag and the conversion of the
// field, while the bits of the float are checked against the FPU in BinaryFormatValuesTest.cpp.
Bytes floatBytes(double value)
{
    Bytes bytes(11);
    bytes[0] = 0x05;
    dmq::EncodeExtended(dmq::ExtendedFromDouble(value), bytes.data() + 1);
    return bytes;
}

TEST(BinaryFormatRecords, TDiscRecord)
{
    // The two serials differ in their top byte alone. 0x92 has its high bit set, so the second one
    // is a negative 32-bit integer and shows that the sign survives in both directions.
    for (const auto& [serial, high] : {std::pair{std::int32_t{0x1234ABCD}, std::uint8_t{0x12}},
                                       std::pair{std::int32_t(0x9234ABCDu), std::uint8_t{0x92}}}) {
        SCOPED_TRACE(serial);
        const Bytes golden = discRecordBytes(high);
        EXPECT_EQ(writeRecord(kCatalogueTypes, discRecord(serial)), golden);

        const auto versions = readRecord(golden, allLoaded(kCatalogueTypes));
        // An ASSERT rather than an EXPECT, since versions[0] below would be out of bounds if
        // nothing had been read.
        ASSERT_EQ(versions.size(), 1u);
        const std::vector<Variant>& values = versions[0].Values;
        EXPECT_EQ(values[0].AsInteger(), 2);
        EXPECT_EQ(values[1].AsString(), "CD001");
        EXPECT_TRUE(values[2].IsNull());
        EXPECT_EQ(values[5].AsInteger(), -1);
        // Datum 0.0 comes back null.
        EXPECT_TRUE(values[6].IsNull());
        EXPECT_EQ(values[7].AsInt64(), 650000000);
        EXPECT_EQ(values[8].AsInteger(), serial);
        EXPECT_EQ(values[8].AsInteger() < 0, high == 0x92);
        EXPECT_TRUE(values[10].IsNull());
        EXPECT_EQ(values[11].AsString(), "Info");
    }
}

// Runs each row in both directions, so the bytes are the expected output as well as the input.
// Integers take the shortest form that holds them: -129 is 0xFF7F and needs two bytes, and 40000
// is above 32767 and needs four. A LargeInt goes out as a float, not as an integer. Currency and
// BCD count ten-thousandths, so 10000 is written as 1.0. The two Blob bytes 00 DC become three,
// because DC turns into the UTF-8 pair C3 9C.
TEST(BinaryFormatRecords, ValuesByFieldType)
{
    struct Case
    {
        const char* name;
        db::TFieldType type;
        Variant value;
        Bytes bytes;
    };
    // "Ü" of a WideString goes out as its UTF-8 bytes C3 9C read as Windows-1250 ("Ăś").
    const Case kCases[] = {
        {"SmallInt", db::ftSmallint, Variant(-129), {0x03, 0x7F, 0xFF}},
        {"Word", db::ftWord, Variant(40000), {0x04, 0x40, 0x9C, 0x00, 0x00}},
        {"AutoInc", db::ftAutoInc, Variant(127), {0x02, 0x7F}},
        {"Boolean", db::ftBoolean, Variant(true), {0x09}},
        {"Float", db::ftFloat, Variant(1.0), floatBytes(1.0)},
        {"Currency", db::ftCurrency, Variant::FromCurrency(10000), floatBytes(1.0)},
        {"BCD", db::ftBCD, Variant::FromCurrency(-20000), floatBytes(-2.0)},
        {"Date", db::ftDate, Variant::FromDateTime(46000.0), floatBytes(46000.0)},
        {"LargeInt",
         db::ftLargeint,
         Variant(std::int64_t{4700000000}),
         {0x05, 0x00, 0x00, 0x00, 0x00, 0x80, 0x27, 0x12, 0x8C, 0x1F, 0x40}},
        {"String",
         db::ftString,
         Variant("\xC3\x9Cnnep.txt"),
         {0x14, 0x0A, 0x00, 0x00, 0x00, 0xC3, 0x9C, 'n', 'n', 'e', 'p', '.', 't', 'x', 't'}},
        {"WideString",
         db::ftWideString,
         Variant("\xC3\x9C"),
         {0x14, 0x04, 0x00, 0x00, 0x00, 0xC4, 0x82, 0xC5, 0x9B}},
        {"Blob",
         db::ftBlob,
         Variant(std::string("\x00\xDC", 2)),
         {0x14, 0x03, 0x00, 0x00, 0x00, 0x00, 0xC3, 0x9C}},
        {"Memo", db::ftMemo, Variant("abc"), {0x06, 0x03, 'a', 'b', 'c'}},
        {"FMTBcdField", db::ftFMTBcd, Variant("1.5"), {0x06, 0x03, '1', '.', '5'}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(valueBytes(c.type, c.value), c.bytes);
        const Variant back = readValue(c.bytes, c.type);
        // The texts of two values can agree although their types differ, so the kind is compared
        // as well.
        EXPECT_EQ(back.kind(), c.value.kind());
        EXPECT_EQ(back.AsString(), c.value.AsString());
        // Skipping consumes exactly the value.
        platform::TMemoryStream stream(c.bytes);
        dmq::TdmqValueReader reader(stream);
        dmq::SkipStreamValue(reader, c.type);
        EXPECT_EQ(reader.Remaining(), 0u);
    }
}

TEST(BinaryFormatRecords, NumbersAreConvertedAsTheFieldStoresThem)
{
    // A float for a Currency field is rounded to four decimals, ties to even.
    EXPECT_EQ(readValue(floatBytes(0.1), db::ftCurrency).AsCurrency(), 1000);
    // 1.23456 is 12345.6 ten-thousandths and goes to 12346. The next two are exact ties: 312.5
    // goes down to the even 312, and 937.5 goes up to the even 938. An integer in the stream is
    // whole units, so 7 gives 70000.
    EXPECT_EQ(readValue(floatBytes(1.23456), db::ftCurrency).AsCurrency(), 12346);
    EXPECT_EQ(readValue(floatBytes(0.03125), db::ftCurrency).AsCurrency(), 312);
    EXPECT_EQ(readValue(floatBytes(0.09375), db::ftCurrency).AsCurrency(), 938);
    EXPECT_EQ(readValue({0x02, 0x07}, db::ftBCD).AsCurrency(), 70000);
    // A Currency value survives unchanged.
    for (const std::int64_t currency : {std::int64_t{1}, std::int64_t{-12345678901234},
                                        std::numeric_limits<std::int64_t>::max()}) {
        // The largest int64 needs 63 significant bits. The ten-byte float has room for 64, but a
        // detour through a double, with 53, would change the value.
        EXPECT_EQ(
            readValue(valueBytes(db::ftCurrency, Variant::FromCurrency(currency)), db::ftCurrency)
                .AsCurrency(),
            currency);
    }
    // Ties go to the even neighbour here too: 2.5 gives 2 and -3.5 gives -4. The lower limit -2^63
    // is itself a valid int64 and must load, whereas +2^63 is refused in the next test.
    EXPECT_EQ(readValue(floatBytes(2.5), db::ftLargeint).AsInt64(), 2);
    EXPECT_EQ(readValue(floatBytes(-3.5), db::ftLargeint).AsInt64(), -4);
    EXPECT_EQ(readValue(floatBytes(-9223372036854775808.0), db::ftLargeint).AsInt64(),
              std::numeric_limits<std::int64_t>::min());
    // A date or time of zero loads as null, whatever the sign of the zero and whether it was
    // stored as a float or as an integer. Infinity is accepted for a Float field but not for the
    // types in the next test.
    EXPECT_TRUE(readValue(floatBytes(-0.0), db::ftDate).IsNull());
    EXPECT_TRUE(readValue({0x02, 0x00}, db::ftTime).IsNull());
    EXPECT_TRUE(std::isinf(readValue(floatBytes(INFINITY), db::ftFloat).AsDouble()));
}

TEST(BinaryFormatRecords, FloatsAFieldCannotHoldAreRefused)
{
    struct Case
    {
        const char* name;
        db::TFieldType type;
        Bytes bytes;
    };
    // The int64 row holds 2^63 - 1. As a double it rounds up to 2^63, which is one too many for
    // the field. For Currency, 1e15 would be 1e19 ten-thousandths, above the int64 limit of about
    // 9.22e18.
    const Case kCases[] = {
        {"LargeInt infinity", db::ftLargeint, floatBytes(INFINITY)},
        {"LargeInt NaN", db::ftLargeint, floatBytes(NAN)},
        {"LargeInt 2^63", db::ftLargeint, floatBytes(9223372036854775808.0)},
        {"LargeInt from an int64 past 2^63 through double",
         db::ftLargeint,
         {0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
        {"Currency too large", db::ftCurrency, floatBytes(1e15)},
        {"BCD NaN", db::ftBCD, floatBytes(NAN)},
        {"Date NaN", db::ftDate, floatBytes(NAN)},
        {"Time infinity", db::ftTime, floatBytes(-INFINITY)},
        {"DateTime beyond time stamps", db::ftDateTime, floatBytes(1e300)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureOf([&] { readValue(c.bytes, c.type); }), "Invalid property value");
    }
}

// Text sizes count characters, not bytes: three two-byte characters cut to size 2 leave four
// bytes, and no character is split. A Bytes field counts bytes, and a Memo ignores the size.
TEST(BinaryFormatRecords, TextsAreCutAsTheFieldCutsThem)
{
    struct Case
    {
        const char* name;
        db::TFieldType type;
        int size;
        std::string stored;
        std::string loaded;
    };
    const Case kCases[] = {
        {"String", db::ftString, 3, "abcdef", "abc"},
        {"String of characters", db::ftString, 2, "\xC3\x9C\xC3\x9C\xC3\x9C", "\xC3\x9C\xC3\x9C"},
        {"FixedChar", db::ftFixedChar, 1, "xy", "x"},
        {"WideString", db::ftWideString, 2, "\xC3\xA1\xC3\xA9\xC3\xAD", "\xC3\xA1\xC3\xA9"},
        {"Bytes", db::ftBytes, 2, "\x01\x02\x03", "\x01\x02"},
        {"Memo keeps all", db::ftMemo, 1, "long memo", "long memo"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // valueBytes knows no size and writes the whole text, so the cut is seen to happen while
        // reading.
        EXPECT_EQ(readValue(valueBytes(c.type, Variant(c.stored)), c.type, c.size).AsString(),
                  c.loaded);
    }
}

TEST(BinaryFormatRecords, ColumnsNotLoadedAreSkippedByTheirType)
{
    const std::vector<dmq::TdmqFieldShape> fields = {
        {db::ftInteger, 0}, {db::ftString, 10}, {db::ftFloat, 0}, {db::ftBoolean, 0}};
    // A -1 marks a column whose value is in the stream but is not wanted. It still has to be
    // stepped over, and its type says how.
    const std::vector<int> loadMap = {0, -1, -1, 3};
    // Column 1 by the header (which says Float), column 2 by its field (no header entry).
    const std::vector<db::TFieldType> header = {db::ftInteger, db::ftFloat};
    const auto columns = dmq::MakeLoadColumns(fields, loadMap, header);
    ASSERT_EQ(columns.size(), 4u);
    EXPECT_EQ(columns[1].Field, -1);
    EXPECT_EQ(columns[1].DataType, db::ftFloat);
    EXPECT_EQ(columns[2].DataType, db::ftFloat);
    EXPECT_EQ(columns[3].Field, 3);

    // List, status 0, then a non-null 7 for column 0. The two floats that follow belong to the
    // skipped columns. If either were skipped by a wrong length, column 3 would not find its flag
    // and value.
    Bytes bytes{0x01, 0x02, 0x00, 0x08, 0x02, 0x07};
    const Bytes one = floatBytes(1.0);
    bytes.push_back(0x08);
    bytes.insert(bytes.end(), one.begin(), one.end());
    bytes.push_back(0x08);
    bytes.insert(bytes.end(), one.begin(), one.end());
    bytes.insert(bytes.end(), {0x08, 0x09, 0x00});
    const auto versions = readRecord(bytes, columns);
    EXPECT_EQ(versions[0].Values[0].AsInteger(), 7);
    // A skipped column keeps its slot in Values, so the later columns stay at their own index.
    EXPECT_TRUE(versions[0].Values[1].IsEmpty());
    EXPECT_TRUE(versions[0].Values[2].IsEmpty());
    EXPECT_TRUE(versions[0].Values[3].AsBoolean());
}

TEST(BinaryFormatRecords, VersionsAndStatuses)
{
    const std::vector<db::TFieldType> types = {db::ftInteger};
    // Versions of one record follow each other inside a single list, each starting with its own
    // status. The golden bytes therefore hold 02 03, then 02 01, then 02 02 in front of the
    // values, and one 00 at the very end.
    const std::vector<dmq::TdmqStreamVersion> versions = {
        {3, {Variant(9)}}, {1, {Variant::Null()}}, {2, {Variant(7)}}};
    platform::TMemoryStream stream;
    dmq::TdmqValueWriter writer(stream);
    dmq::WriteRecord(writer, types, versions);
    writer.FlushBuffer();
    const Bytes golden{0x01, 0x02, 0x03, 0x08, 0x02, 0x09, 0x02, 0x01,
                       0x09, 0x02, 0x02, 0x08, 0x02, 0x07, 0x00};
    EXPECT_EQ(stream.Bytes(), golden);
    const auto read = readRecord(golden, allLoaded(types));
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].UpdateStatus, 3);
    EXPECT_TRUE(read[1].Values[0].IsNull());
    EXPECT_EQ(read[2].Values[0].AsInteger(), 7);

    // Statuses 4 and -1 lie just outside the accepted 0 to 3. The last row is a list that closes
    // at once, so a record without any version is refused too.
    for (const Bytes& bad : {Bytes{0x01, 0x02, 0x04, 0x08, 0x02, 0x01, 0x00},
                             Bytes{0x01, 0x02, 0xFF, 0x08, 0x02, 0x01, 0x00}, Bytes{0x01, 0x00}}) {
        EXPECT_EQ(failureOf([&] { readRecord(bad, allLoaded(types)); }), "Invalid property value");
    }
    // A stream without fields has no record that takes bytes.
    EXPECT_EQ(failureOf([] {
                  readRecord({0x02, 0x01}, {}, 100);
              }),
              "Couldnt determine field count for load.");
}

// A small catalogue: the 12 fields, a disc, a folder and a file.
Bytes sampleCatalogue()
{
    testsupport::StreamImage image;
    for (const auto& [name, type, size] :
         std::initializer_list<std::tuple<const char*, db::TFieldType, int>>{
             {"FileID", db::ftAutoInc, 0},
             {"Nev", db::ftString, 255},
             {"NevLathato", db::ftString, 255},
             {"Sorszam", db::ftInteger, 0},
             {"TipusKod", db::ftSmallint, 0},
             {"KategoriaKod", db::ftSmallint, 0},
             {"Datum", db::ftDateTime, 0},
             {"Meret", db::ftLargeint, 0},
             {"CDID", db::ftInteger, 0},
             {"SDirID", db::ftInteger, 0},
             {"Kiskep", db::ftGraphic, 0},
             {"Megjegyzes", db::ftMemo, 0}}) {
        dmq::TdmqStreamFieldDef def;
        def.Name = name;
        def.DataType = type;
        def.Size = size;
        def.DisplayName = name;
        def.DisplayWidth = dmq::DefaultDisplayWidth(type, size);
        image.Fields.push_back(def);
    }
    image.Indexes.push_back({"ByName", "Nev", "ByName", false, true, false, false});
    // A record is a list of versions, hence the extra braces even where there is just one.
    image.Records.push_back({discRecord(0x1234ABCD)});
    image.Records.push_back(
        {{0,
          {Variant(3), Variant("Mappa"), Variant::Null(), Variant::Null(), Variant(1), Variant(-1),
           Variant::FromDateTime(45000.5), Variant(std::int64_t{-1}), Variant(2), Variant(1),
           Variant::Null(), Variant("")}}});
    // Two versions of the same file, chosen for awkward values: a picture with a zero byte inside,
    // which is why its length of 6 is given, and a memo of 300 characters, too long for the
    // one-byte text length.
    image.Records.push_back(
        {{1,
          {Variant(4), Variant("\xC3\x9Cnnep.txt"), Variant::Null(), Variant::Null(), Variant(0),
           Variant(5), Variant::FromDateTime(45001.25), Variant(std::int64_t{4700000000}),
           Variant(2), Variant(3), Variant(std::string("\x89PNG\x00\xFF", 6)),
           Variant(std::string(300, 'm'))}},
         {0,
          {Variant(4), Variant("old.txt"), Variant::Null(), Variant::Null(), Variant(0),
           Variant(-1), Variant::FromDateTime(45001.0), Variant(std::int64_t{1}), Variant(2),
           Variant(3), Variant::Null(), Variant::Null()}}});
    return testsupport::writeStream(image);
}

TEST(BinaryFormatRecords, CatalogueRoundTrip)
{
    const Bytes bytes = sampleCatalogue();
    const testsupport::StreamImage image = testsupport::readStream(bytes);
    ASSERT_EQ(image.Records.size(), 3u);
    EXPECT_EQ(image.Records[2][0].Values[1].AsString(), "\xC3\x9Cnnep.txt");
    EXPECT_EQ(image.Records[2][0].Values[10].AsString(), std::string("\x89PNG\x00\xFF", 6));
    EXPECT_EQ(image.Records[2][1].Values[1].AsString(), "old.txt");
    // The disc's Datum of 0.0 came back null; otherwise what was read writes what it read.
    EXPECT_TRUE(image.Records[0][0].Values[6].IsNull());
    const Bytes again = testsupport::writeStream(image);
    // The disc's 0.0 was written as flag 08 plus an eleven-byte float. As a null it is the flag 09
    // alone, so the second stream is exactly 11 bytes shorter.
    EXPECT_EQ(again.size() + 11, bytes.size());
    // After that one change the form is stable: reading and writing again must give the identical
    // bytes.
    EXPECT_EQ(testsupport::writeStream(testsupport::readStream(again)), again);
    // So does a reader with a tiny buffer.
    EXPECT_EQ(testsupport::writeStream(testsupport::readStream(bytes, true, 5)), again);
}

// Each load either succeeds or raises one of the system's exceptions.
bool loads(const Bytes& bytes)
{
    try {
        // Just the outcome counts, so the image is dropped. An exception from outside
        // platform::Exception passes through the handler and fails the calling test.
        testsupport::readStream(bytes);
        return true;
    } catch (const platform::Exception&) {
        return false;
    }
}

TEST(BinaryFormatRecords, TruncatedAtEveryOffset)
{
    const Bytes bytes = sampleCatalogue();
    // Covers every proper prefix, from the empty stream to one that lacks only the last byte. The
    // full stream is loaded at the end to show that the failures came from the cutting.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        ASSERT_FALSE(loads(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(size)))) << size;
    }
    EXPECT_TRUE(loads(bytes));
}

// There is no limit on how many copies load, since a changed letter in a name still makes a valid
// stream. The test passes when every copy ends in a normal return or a platform exception. The
// seed is fixed, so a failing run can be repeated.
TEST(BinaryFormatRecords, RandomlyCorruptedCopies)
{
    const unsigned seed = 151;
    std::printf("seed %u\n", seed);
    std::mt19937 random(seed);
    const Bytes bytes = sampleCatalogue();
    int loaded = 0;
    for (int copy = 0; copy < 10000; ++copy) {
        Bytes corrupted = bytes;
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < changes; ++i) {
            // The cast keeps the low eight bits. A change may hit the same position twice or write
            // the byte that was already there, so some copies can be equal to the original.
            corrupted[random() % corrupted.size()] = static_cast<std::uint8_t>(random());
        }
        loaded += loads(corrupted) ? 1 : 0;
    }
    std::printf("%d of 10000 corrupted copies loaded\n", loaded);
}

} // namespace
