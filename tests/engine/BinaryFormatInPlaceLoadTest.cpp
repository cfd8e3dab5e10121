/*
 * Loads the same random stream twice into fresh tables, once with an OnLoadField handler and once
 * without, and compares what the two loads leave behind. RandomStreams produces columns and bytes,
 * load runs one load and condenses the table into an Outcome, and valueOf supplies the value bytes
 * for it. Further tests check the reported count of bytes after the record list against a separate
 * walk, the reading of 80-bit values with a zero significand, and the release of storage when a
 * table is emptied. Failed loads are compared too, including the rows the table holds afterwards.
 */
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/dmqMemBinaryStreamFormat.h"
#include "engine/dmqMemTable.h"
#include "engine/dmqMemTable_Internal.h"
#include "platform/Exceptions.h"
#include "tests/engine/RandomStreamValues.h"
#include "tests/engine/SaveLoadFixture.h"
#include "tests/engine/StoreTestTable.h"

// A load reads its records straight into the store unless an OnLoadField handler is assigned,
// when it reads each record whole before storing it. On random tables and streams of every
// version, tag and text encoding, cut and changed, both give the same records, versions, values,
// counts, auto-increment maximum, events and failures.
namespace {

using savetest::Bytes;

struct Column
{
    db::TFieldType DataType;
    int Size;
    // Not loaded: the field is hidden and the format loads no hidden field.
    bool Hidden;
};

// Field types the straight load takes, and a few that send a load the other way.
constexpr db::TFieldType kTypes[] = {
    db::ftAutoInc, db::ftString,  db::ftString,   db::ftInteger,  db::ftSmallint,  db::ftWord,
    db::ftBoolean, db::ftFloat,   db::ftLargeint, db::ftDateTime, db::ftFixedChar, db::ftGuid,
    db::ftMemo,    db::ftGraphic, db::ftBlob,     db::ftFmtMemo,  db::ftSmallint,  db::ftString};
constexpr db::TFieldType kOtherTypes[] = {db::ftCurrency, db::ftDate, db::ftWideString,
                                          db::ftBytes};

bool isTextType(db::TFieldType type)
{
    return type == db::ftString || type == db::ftFixedChar || type == db::ftGuid ||
           db::IsBlobType(type) || type == db::ftWideString || type == db::ftBytes;
}

class RandomStreams : public streamtest::RandomStreamValues
{
public:
    using RandomStreamValues::RandomStreamValues;

    std::vector<Column> Columns()
    {
        std::vector<Column> columns(static_cast<std::size_t>(1 + Below(8)));
        // One table in eight may draw from kOtherTypes, and then for about one column in three.
        // Mixing them in everywhere would leave few tables for the straight load.
        const bool other = Below(8) == 0;
        for (Column& column : columns) {
            column.DataType = other && Below(3) == 0 ? kOtherTypes[Below(std::size(kOtherTypes))]
                                                     : kTypes[Below(std::size(kTypes))];
            // Only types with a declared length draw a size from this list; 38 is the length of a
            // GUID in text form with its braces, and the remaining types take 0.
            static constexpr int kSizes[] = {1, 3, 20, 255, 5000};
            column.Size = column.DataType == db::ftString || column.DataType == db::ftFixedChar ||
                                  column.DataType == db::ftWideString ||
                                  column.DataType == db::ftBytes
                              ? kSizes[Below(std::size(kSizes))]
                          : column.DataType == db::ftGuid ? 38
                                                          : 0;
            column.Hidden = Below(10) == 0;
        }
        return columns;
    }

    Bytes Stream(int version, const std::vector<Column>& columns, bool header)
    {
        Bytes out = savetest::raw("TPF0");
        if (version > 100) {
            out.insert(out.end(), {0x03, static_cast<std::uint8_t>(version),
                                   static_cast<std::uint8_t>(version >> 8)});
        }
        // No field definitions: the table's own fields take the columns by position.
        out.insert(out.end(), {0x01, 0x00});
        if (version >= 200) {
            out.insert(out.end(), {0x01, 0x00});
        }
        if (header) {
            out.insert(out.end(), {0x01, 0x02, static_cast<std::uint8_t>(columns.size())});
            for (const Column& column : columns) {
                out.insert(out.end(), {0x02, static_cast<std::uint8_t>(column.DataType)});
            }
            out.push_back(0x00);
        }
        // Marks where the record list begins. The damage below stays behind this offset, so a
        // failure comes from the records and not from the signature or the definitions.
        const std::size_t records = out.size();
        out.push_back(0x01);
        for (int n = Below(25); n > 0; --n) {
            // From version 230 on, about one record in four draws 1 to 3 versions, so roughly one
            // in six ends up with more than one.
            const int versions = version < 230 ? 1 : 1 + (Below(4) == 0 ? Below(3) : 0);
            WriteRecord(out, version, versions, 60, std::span<const Column>(columns));
        }
        out.push_back(0x00);
        const int damage = Below(12);
        // The span is at least 2, the list's opening and closing bytes, so Below never gets zero.
        // A cut drops at least the last byte: with a span of 10 the list keeps 0 to 9 bytes. Ten
        // streams in twelve stay undamaged.
        const int span = static_cast<int>(out.size() - records);
        if (damage == 0) {
            out.resize(records + static_cast<std::size_t>(Below(span)));
        } else if (damage == 1) {
            out[records + static_cast<std::size_t>(Below(span))] =
                static_cast<std::uint8_t>(m_random(0, 255));
        }
        return out;
    }
};

struct Outcome
{
    // Collects one letter per OnLoadRecord event, n or v for a null or present first field, then
    // the message if the load failed. Comparing it therefore compares the course of events too.
    std::string Failure;
    int Loaded = 0;
    int Events = 0;
    std::int32_t AutoIncMax = 0;
    // Per row, per version: its status and each field's value bytes ("-" for null).
    std::vector<std::string> Rows;
    std::optional<std::uint64_t> BytesAfterRecordList;

    bool operator==(const Outcome&) const = default;
};

std::string valueOf(savetest::Table& table, dmq::TdmqRecord& record, db::TField& field)
{
    dmq::TdmqCommon& store = table.Store();
    // Zero-filled and 8 bytes longer than the field's size, so bytes that the call does not write
    // compare equal between two loads.
    std::vector<std::uint8_t> data(static_cast<std::size_t>(field.DataSize()) + 8, 0);
    if (!store.GetRecordFieldData(record, field, data.data(), table)) {
        return "-";
    }
    // A blob's content is fetched from the store's out-of-line buffer and not from data; a present
    // value without a buffer gives <empty>, which tells it apart from a null one.
    if (db::IsBlobType(field.DataType())) {
        const dmq::TdmqValueBuffer* buffer = store.OutOfLineValue(record, field);
        return buffer == nullptr
                   ? std::string("<empty>")
                   : std::string(reinterpret_cast<const char*>(dmq::ValueBufferBytes(buffer)),
                                 dmq::ValueBufferLength(buffer));
    }
    return std::string(reinterpret_cast<const char*>(data.data()), data.size());
}

// watched selects the kind of load by assigning a handler that does nothing: its presence alone
// makes the format read each record whole. A fresh table per call keeps one load's state out of
// the other.
Outcome load(const std::vector<Column>& columns, const Bytes& bytes, bool header, bool watched)
{
    savetest::Table table;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        table.FieldDefs().Add("F" + std::to_string(i), columns[i].DataType, columns[i].Size);
    }
    table.SetAutoIncMinValue(3);
    table.Open();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        table.Fields()[static_cast<int>(i)].SetVisible(!columns[i].Hidden);
    }
    dmq::TdmqBinaryStreamFormat format;
    // Definitions and hidden fields are set to be saved but not loaded, so the stream's columns go
    // to the table's own fields. The header is asked for only when the stream has one, because the
    // reader goes by the flag and would take one list for another.
    format.sfDef = dmq::sfSaveDef;
    format.sfNonVisible = dmq::sfSaveNonVisible;
    format.sfDataTypeHeader =
        header ? dmq::sfSaveDataTypeHeader | dmq::sfLoadDataTypeHeader : dmq::sfSaveDataTypeHeader;
    Outcome outcome;
    if (watched) {
        table.OnLoadField = [](db::TDataSet&, int, db::TField&) {};
    }
    table.OnLoadRecord = [&](db::TDataSet& t, bool& accept) {
        // Every third record is refused; each event sees the newest version as the record.
        accept = ++outcome.Events % 3 != 0;
        // The letter is added for refused records as well: three events with a null first field in
        // the second give "vnv", although the third record is not accepted.
        outcome.Failure += t.Fields()[0].IsNull() ? "n" : "v";
    };
    try {
        savetest::loadBytes(table, format, bytes);
    } catch (const std::exception& failure) {
        outcome.Failure += std::string(" failed: ") + failure.what();
    }
    // Read after a failure as well: a load that stopped halfway must leave the same counts and
    // rows in both cases.
    outcome.Loaded = table.LoadedCount();
    outcome.AutoIncMax = table.Store().AutoIncRunningMax();
    outcome.BytesAfterRecordList = format.BytesAfterRecordList();
    for (int row = 0; row < table.Rows(); ++row) {
        std::string text;
        // Follows the chain from the newest version back to the oldest, so a one-field row of two
        // versions reads like [1]...|[0]...|. The order of versions and their statuses are thus
        // part of the comparison.
        for (dmq::TdmqRecord* version = table.Indexes().RowOrder().Entry(row); version != nullptr;
             version = table.Store().PriorVersionOf(version)) {
            text += "[" + std::to_string(version->ChangeStatus) + "]";
            for (int i = 0; i < table.FieldCount(); ++i) {
                text += valueOf(table, *version, table.Fields()[i]) + "|";
            }
        }
        outcome.Rows.push_back(text);
    }
    return outcome;
}

TEST(BinaryFormatInPlaceLoad, LoadsRandomStreamsAsTheRecordByRecordLoad)
{
    RandomStreams random(20261216);
    constexpr int kVersions[] = {100, 200, 230, 248, 249, 250, 251};
    int loadedWhole = 0;
    int textColumns = 0;
    for (int round = 0; round < 1500; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int version = kVersions[random.Below(std::size(kVersions))];
        const std::vector<Column> columns = random.Columns();
        const bool header = version >= 230 || random.Below(2) == 0;
        const Bytes bytes = random.Stream(version, columns, header);
        const Outcome watched = load(columns, bytes, header, true);
        const Outcome straight = load(columns, bytes, header, false);
        ASSERT_EQ(straight.Failure, watched.Failure);
        EXPECT_EQ(straight.Loaded, watched.Loaded);
        EXPECT_EQ(straight.Events, watched.Events);
        EXPECT_EQ(straight.AutoIncMax, watched.AutoIncMax);
        EXPECT_EQ(straight.BytesAfterRecordList, watched.BytesAfterRecordList);
        ASSERT_EQ(straight.Rows.size(), watched.Rows.size());
        for (std::size_t row = 0; row < watched.Rows.size(); ++row) {
            EXPECT_EQ(straight.Rows[row], watched.Rows[row]) << "row " << row;
        }
        if (watched.Failure.find("failed") == std::string::npos) {
            ++loadedWhole;
        }
        for (const Column& column : columns) {
            textColumns += isTextType(column.DataType) ? 1 : 0;
        }
    }
    // Both outcomes are reached often.
    EXPECT_GT(loadedWhole, 300);
    // Out of 1500 rounds, more than 300 must load whole and more than 100 must fail, so that
    // neither kind of outcome rests on a handful of streams.
    EXPECT_LT(loadedWhole, 1400);
    EXPECT_GT(textColumns, 1000);
}

// The bytes after the record list of bytes, found by walking the stream value by value with the
// columns' types; none where the walk fails.
std::optional<std::uint64_t>
walkedBytesAfterRecordList(const Bytes& bytes, const std::vector<Column>& columns, bool header)
{
    platform::TMemoryStream stream(bytes);
    dmq::TdmqValueReader reader(stream);
    try {
        const int version = dmq::ReadStreamHeader(reader);
        // Each SkipValue passes over one complete list: field definitions, then index definitions
        // from 200 on, then the type header if present.
        reader.SkipValue();
        if (version >= 200) {
            reader.SkipValue();
        }
        if (header) {
            reader.SkipValue();
        }
        reader.ReadListBegin();
        while (!reader.EndOfList()) {
            if (version >= 230) {
                reader.ReadListBegin();
            }
            // The body runs before the end check, so the walk expects at least one version per
            // record. Below 230 the condition is false at once, and a record is a single pass
            // without a status.
            do {
                if (version >= 230) {
                    reader.ReadInteger();
                }
                for (const Column& column : columns) {
                    // The order of the two tests matters: below 249 there is no null flag, and the
                    // short circuit keeps ReadBoolean from consuming a value's bytes. From 249 on
                    // a true flag means that no value follows to be skipped.
                    if (version < 249 || !reader.ReadBoolean()) {
                        dmq::SkipStreamValue(reader, column.DataType);
                    }
                }
            } while (version >= 230 && !reader.EndOfList());
            if (version >= 230) {
                reader.ReadListEnd();
            }
        }
        reader.ReadListEnd();
    } catch (const platform::Exception&) {
        return std::nullopt;
    }
    return reader.Remaining();
}

// A load that read its record list to the end tells the bytes after it, as a walk of the stream
// finds them; one that failed tells none.
TEST(BinaryFormatInPlaceLoad, TellsTheBytesAfterTheRecordListAsAWalkFindsThem)
{
    RandomStreams random(20261217);
    constexpr int kVersions[] = {100, 200, 230, 248, 249, 250, 251};
    int endedEarly = 0;
    for (int round = 0; round < 1000; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int version = kVersions[random.Below(std::size(kVersions))];
        const std::vector<Column> columns = random.Columns();
        const bool header = version >= 230 || random.Below(2) == 0;
        Bytes bytes = random.Stream(version, columns, header);
        // What a list that ended early leaves after it.
        if (random.Below(3) == 0) {
            // Adds 1 to 40 random bytes in about one round in three. In an undamaged stream they
            // lie behind the closing 00, where the load must count them but not read them as
            // records.
            for (int n = 1 + random.Below(40); n > 0; --n) {
                bytes.push_back(static_cast<std::uint8_t>(random.Below(256)));
            }
        }
        const Outcome outcome = load(columns, bytes, header, false);
        if (outcome.Failure.find("failed") != std::string::npos) {
            EXPECT_EQ(outcome.BytesAfterRecordList, std::nullopt);
            continue;
        }
        ASSERT_TRUE(outcome.BytesAfterRecordList.has_value());
        EXPECT_EQ(outcome.BytesAfterRecordList, walkedBytesAfterRecordList(bytes, columns, header));
        endedEarly += *outcome.BytesAfterRecordList > 0 ? 1 : 0;
    }
    EXPECT_GT(endedEarly, 100);
}

// An 80-bit value with a zero significand is zero only under a zero exponent; under any other
// it is the FPU's indefinite value, which no LargeInt or DateTime field takes.
TEST(BinaryFormatInPlaceLoad, AZeroSignificandIsZeroOnlyUnderAZeroExponent)
{
    struct Case
    {
        const char* Name;
        // The top 16 bits of the value: the sign in the highest bit (0x8000) and the exponent in
        // the 15 below it, so 0xFFFF is negative with the largest exponent.
        std::uint16_t SignExponent;
        // Of the LargeInt field, then of the DateTime field; the Float field takes every one.
        const char* LargeInt;
        const char* DateTime;
    };
    // The last two columns hold either the outcome of a read or the failure message: "0" and
    // "null" stand for a successful read, other text is compared with the exception's. A zero
    // DateTime is expected to load as null.
    const Case kCases[] = {
        {"zero", 0x0000, "0", "null"},
        {"negative zero", 0x8000, "0", "null"},
        {"exponent one", 0x3FFF, "Invalid property value", "Invalid property value"},
        {"smallest exponent", 0x0001, "Invalid property value", "Invalid property value"},
        {"largest exponent", 0x7FFF, "Invalid property value", "Invalid property value"},
        {"negative largest exponent", 0xFFFF, "Invalid property value", "Invalid property value"},
    };
    for (const Case& c : kCases) {
        for (const db::TFieldType type : {db::ftLargeint, db::ftDateTime, db::ftFloat}) {
            for (const bool watched : {true, false}) {
                SCOPED_TRACE(std::string(c.Name) + " type " + std::to_string(type) +
                             (watched ? " watched" : " straight"));
                std::uint8_t extended[10];
                dmq::EncodeExtended({0, c.SignExponent}, extended);
                Bytes bytes = savetest::raw("TPF0");
                // Version 251, no field and no index definitions, a record list of one record
                // of status 0 whose one value is present.
                bytes.insert(bytes.end(), {0x03, 251, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x01,
                                           0x02, 0x00, 0x08, 0x05});
                // The 05 before these ten bytes tags an 80-bit value, and the 08 before that is a
                // false null flag.
                bytes.insert(bytes.end(), extended, extended + 10);
                bytes.insert(bytes.end(), {0x00, 0x00});
                const Outcome outcome = load({{type, 0, false}}, bytes, false, watched);
                const std::string expected = type == db::ftFloat      ? "read"
                                             : type == db::ftLargeint ? c.LargeInt
                                                                      : c.DateTime;
                if (expected == "read" || expected == "0" || expected == "null") {
                    // A single letter means one event and no failure. A DateTime of zero is stored
                    // as null, hence the n.
                    EXPECT_EQ(outcome.Failure, expected == "null" ? "n" : "v");
                    ASSERT_EQ(outcome.Rows.size(), 1u);
                } else {
                    // No letter precedes the message, so the load failed before the record's event
                    // ran, and nothing was stored.
                    EXPECT_EQ(outcome.Failure, " failed: " + expected);
                    EXPECT_TRUE(outcome.Rows.empty());
                }
                if (expected == "0") {
                    const std::int64_t zero = 0;
                    // [0] is the status; after it come the eight value bytes and the eight spare
                    // zero bytes that valueOf appends.
                    EXPECT_EQ(outcome.Rows[0],
                              "[0]" + std::string(reinterpret_cast<const char*>(&zero), 8) +
                                  std::string(8, '\0') + "|");
                } else if (expected == "null") {
                    EXPECT_EQ(outcome.Rows[0], "[0]-|");
                }
            }
        }
    }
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
        dmq::TdmqCommon& store = table.Store();
        dmq::TdmqRecord* oldest =
            store.PriorVersionOf(store.PriorVersionOf(table.Indexes().RowOrder().Entry(0)));
        ASSERT_NE(oldest, nullptr);
        // The explicit length 7 includes the terminating zero, so a longer text starting with
        // "oldest" would not match. valueOf returns the whole padded field, hence the substr.
        EXPECT_EQ(valueOf(table, *oldest, table.Fields()[0]).substr(0, 7),
                  std::string("oldest\0", 7));
        // Shows that the loaded versions do occupy slab blocks; without it the zero after
        // EmptyTable would prove nothing.
        EXPECT_GT(dmq::TdmqCommonTestPeer::LiveSlabBlocks(table.Store()), 0u);
        table.EmptyTable();
        EXPECT_EQ(dmq::TdmqCommonTestPeer::LiveSlabBlocks(table.Store()), 0u);
    }
}

} // namespace
