// The save's record writer, which reads values straight from the store records, against the
// value layer: on random tables of every field type, storage mode and record history, the saved
// record list is the one WriteRecord gives for the fields' Variants; a value that cannot be
// read stops the save with the bytes before it written.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/dmqMemBinaryStreamFormat.h"
#include "engine/dmqMemTable.h"
#include "engine/dmqMemTable_Internal.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "platform/Utf8.h"
#include "tests/engine/SaveLoadFixture.h"

namespace {

using savetest::Bytes;

struct FieldShape
{
    const char* Name;
    db::TFieldType Type;
    int Size;
};

constexpr FieldShape kFields[] = {
    {"Auto", db::ftAutoInc, 0},    {"Short", db::ftString, 8},     {"Long", db::ftString, 255},
    {"Small", db::ftSmallint, 0},  {"Int", db::ftInteger, 0},      {"Word", db::ftWord, 0},
    {"Bool", db::ftBoolean, 0},    {"Float", db::ftFloat, 0},      {"Money", db::ftCurrency, 0},
    {"Bcd", db::ftBCD, 4},         {"Date", db::ftDate, 0},        {"Time", db::ftTime, 0},
    {"Stamp", db::ftDateTime, 0},  {"Bytes", db::ftBytes, 6},      {"VarBytes", db::ftVarBytes, 20},
    {"Blob", db::ftBlob, 0},       {"Memo", db::ftMemo, 0},        {"Picture", db::ftGraphic, 0},
    {"FmtMemo", db::ftFmtMemo, 0}, {"Fixed", db::ftFixedChar, 16}, {"Wide", db::ftWideString, 30},
    {"Large", db::ftLargeint, 0},  {"Guid", db::ftGuid, 38},       {"Typed", db::ftTypedBinary, 0},
};

class RandomValues
{
public:
    explicit RandomValues(std::uint32_t seed) : m_random(seed) {}

    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }

    // Texts of ASCII, accented letters, invalid UTF-8, terminators and long runs.
    std::string Text()
    {
        // Valid and invalid forms of every sequence length, at the edges of each lead byte's
        // range (overlong forms, surrogates, values past U+10FFFF, cut sequences).
        static const std::string kPieces[] = {"a",
                                              "Zz",
                                              "\xC3\xA1",
                                              "\xC5\x91",
                                              "\xF0\x9F\x98\x80",
                                              "\xFF",
                                              "\x80",
                                              "\xE2\x82",
                                              std::string(1, '\0'),
                                              " ",
                                              "\xC1\xBF",
                                              "\xE0\xA0\x80",
                                              "\xE0\x9F\xBF",
                                              "\xED\x9F\xBF",
                                              "\xED\xA0\x80",
                                              "\xEF\xBF\xBD",
                                              "\xF4\x8F\xBF\xBF",
                                              "\xF4\x90\x80\x80",
                                              "\xF5\x80\x80\x80",
                                              "\xF0\x8F\xBF\xBF"};
        std::string text;
        const int pieces = Below(6) == 0 ? Below(400) : Below(14);
        for (int i = 0; i < pieces; ++i) {
            text += kPieces[Below(static_cast<int>(std::size(kPieces)))];
        }
        return text;
    }

    std::string Guid()
    {
        static const char kDigits[] = "0123456789ABCDEF";
        std::string text = "{";
        for (const int group : {8, 4, 4, 4, 12}) {
            for (int i = 0; i < group; ++i) {
                text += kDigits[Below(16)];
            }
            text += group == 12 ? "}" : "-";
        }
        return text;
    }

    // Whole days back to year 1, fractions of days since 1899, and the edges: the first day,
    // the last millisecond of a day, day 2^22 of the time stamps (3500710) and the last days.
    double Stamp()
    {
        static constexpr double kEdges[] = {
            -693593.0,       -693593.99999999, 0.0,       -0.5,      0.99999999,
            2958465.9999999, 3500709.9999999,  3500710.0, 3500710.5, 3500711.0,
            2146790000.0,    2146790000.25,    1.0 / 3.0, -693593.5};
        switch (Below(8)) {
        case 0:
            return -Below(693593);
        case 1:
            return kEdges[Below(static_cast<int>(std::size(kEdges)))];
        default:
            return Below(200000) + Below(86400000) / 86400000.0;
        }
    }

    void Set(db::TField& field)
    {
        switch (field.DataType()) {
        case db::ftSmallint:
            field.SetAsInteger(Below(65536) - 32768);
            return;
        case db::ftWord:
            field.SetAsInteger(Below(65536));
            return;
        case db::ftInteger:
            field.SetAsInteger(static_cast<std::int32_t>(m_random()));
            return;
        case db::ftBoolean:
            field.SetAsBoolean(Below(2) == 0);
            return;
        case db::ftFloat: {
            static constexpr double kValues[] = {0.0, -2.5, 1e300, -1e-300, 9.3e18, 1.0 / 3};
            field.SetAsFloat(Below(2) == 0 ? kValues[Below(6)]
                                           : static_cast<double>(m_random()) / 7.0);
            return;
        }
        case db::ftCurrency:
        case db::ftBCD:
            field.SetAsVariant(db::Variant::FromCurrency(static_cast<std::int32_t>(m_random())));
            return;
        case db::ftDate:
            field.SetAsDateTime(Below(2000000) - 600000);
            return;
        case db::ftTime:
            field.SetAsDateTime(Below(86400000) / 86400000.0);
            return;
        case db::ftDateTime:
            field.SetAsDateTime(Stamp());
            return;
        case db::ftLargeint:
            field.SetAsLargeInt(static_cast<std::int64_t>(
                (std::uint64_t{m_random()} << 32 | m_random()) >> Below(64)));
            return;
        case db::ftGuid:
            field.SetAsString(Guid());
            return;
        default:
            field.SetAsString(Text());
            return;
        }
    }

    // Sets about three in four of the fields (AutoInc is left to the table), clears some.
    void Fill(dmq::TdmqMemTable& table)
    {
        for (int i = 1; i < table.FieldCount(); ++i) {
            db::TField& field = table.Fields()[i];
            const int choice = Below(8);
            if (choice < 6) {
                Set(field);
            } else if (choice == 6) {
                field.Clear();
            }
        }
    }

private:
    std::mt19937 m_random;
};

// The record list as the value layer writes it: every saved record in row order, each version
// (newest first) by the Variants of the fields.
Bytes referenceRecords(dmq::TdmqMemTable& table, bool withVersions)
{
    std::vector<db::TFieldType> types;
    for (int i = 0; i < table.FieldCount(); ++i) {
        types.push_back(table.Fields()[i].DataType());
    }
    platform::TMemoryStream stream;
    dmq::TdmqValueWriter writer(stream);
    writer.WriteListBegin();
    dmq::TdmqIndex& rows = table.Indexes().RowOrder();
    for (int r = 0; r < rows.Count(); ++r) {
        std::vector<dmq::TdmqStreamVersion> versions;
        for (dmq::TdmqRecord* version = rows.Entry(r); version != nullptr;
             version = withVersions ? table.Store().PriorVersionOf(version) : nullptr) {
            table.SetRecordOverride(version);
            dmq::TdmqStreamVersion entry;
            entry.UpdateStatus = version->ChangeStatus;
            for (int i = 0; i < table.FieldCount(); ++i) {
                entry.Values.push_back(table.Fields()[i].AsVariant());
            }
            versions.push_back(std::move(entry));
        }
        table.SetRecordOverride(nullptr);
        dmq::WriteRecord(writer, types, versions);
    }
    writer.WriteListEnd();
    writer.FlushBuffer();
    return stream.Bytes();
}

struct WriterCase
{
    const char* Name;
    dmq::TdmqPerformance Performance;
    // Records are edited and deleted with versioning on, and the save writes their history.
    bool Versions;
    std::uint32_t Seed;
    // Memos and blobs of several times the writer's buffer.
    bool LongValues = false;
    // OnSaveField is assigned.
    bool FieldEvents = false;
};

const WriterCase kCases[] = {
    {"InLineAndByReference", dmq::mtpfFast, false, 1},
    {"OutOfLineTexts", dmq::mtpfBalanced, false, 2},
    {"SmallRecords", dmq::mtpfSmall, false, 3},
    {"RecordHistory", dmq::mtpfFast, true, 4},
    {"OutOfLineHistory", dmq::mtpfBalanced, true, 5},
    {"LongValues", dmq::mtpfFast, false, 7, true},
    {"LongValuesOutOfLine", dmq::mtpfBalanced, true, 8, true},
    {"FieldEvents", dmq::mtpfFast, true, 9, false, true},
};

// A text of size bytes, ASCII or with accented letters.
std::string longText(RandomValues& random, std::size_t size)
{
    std::string text;
    const bool accented = random.Below(2) == 0;
    while (text.size() < size) {
        text += accented && random.Below(5) == 0 ? "\xC5\x91" : "x";
    }
    return text;
}

class SaveWriterTest : public ::testing::TestWithParam<WriterCase>
{};

TEST_P(SaveWriterTest, WritesTheRecordsTheValueLayerWrites)
{
    const WriterCase& c = GetParam();
    RandomValues random(c.Seed);
    savetest::Table table;
    for (const FieldShape& shape : kFields) {
        table.FieldDefs().Add(shape.Name, shape.Type, shape.Size);
    }
    table.SetPerformance(c.Performance);
    table.Open();
    for (int i = 0; i < 300; ++i) {
        table.Append();
        random.Fill(table);
        if (c.LongValues && random.Below(10) == 0) {
            const std::size_t size = 16384 + static_cast<std::size_t>(random.Below(40000));
            table.FieldByName(random.Below(2) == 0 ? "Memo" : "Blob")
                .SetAsString(longText(random, size));
        }
        table.Post();
    }
    if (c.Versions) {
        table.SetEnableVersioning(true);
        table.SetVersioningMode(dmq::mtvmAllSinceCheckPoint);
        for (int i = 0; i < 200; ++i) {
            table.SetRecNo(1 + random.Below(table.RecordCount()));
            if (random.Below(6) == 0) {
                table.Delete();
                continue;
            }
            table.Edit();
            random.Fill(table);
            table.Post();
        }
        for (int i = 0; i < 20; ++i) {
            table.Append();
            random.Fill(table);
            table.Post();
        }
    }
    int fieldEvents = 0;
    if (c.FieldEvents) {
        table.OnSaveField = [&](db::TDataSet&, int index, db::TField& field) {
            EXPECT_EQ(&field, &table.Fields()[index]);
            ++fieldEvents;
        };
    }
    dmq::TdmqBinaryStreamFormat format;
    format.sfDeltas = c.Versions ? dmq::sfSaveDeltas : 0;
    format.sfDontFilterDeltas = dmq::sfSaveDontFilterDeltas;
    const Bytes saved = savetest::saveBytes(table, format);
    if (c.FieldEvents) {
        EXPECT_EQ(fieldEvents, table.Indexes().RowOrder().Count() * table.FieldCount());
    }
    const Bytes expected = referenceRecords(table, c.Versions);
    ASSERT_GE(saved.size(), expected.size());
    EXPECT_EQ(Bytes(saved.end() - static_cast<std::ptrdiff_t>(expected.size()), saved.end()),
              expected);
}

INSTANTIATE_TEST_SUITE_P(Tables, SaveWriterTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A table of an Integer, a DateTime and a String whose records hold the DateTime's time stamps
// in milliseconds as given, written into the store as they are.
class StampTable : public savetest::Table
{
public:
    StampTable()
    {
        FieldDefs().Add("Number", db::ftInteger);
        FieldDefs().Add("Stamp", db::ftDateTime);
        FieldDefs().Add("Name", db::ftString, 20);
        Open();
    }

    void AddStamp(double msecs, bool named)
    {
        dmq::TdmqRecord* record = Add({db::Variant(RecordCount()), db::Variant(),
                                       named ? db::Variant("n\xC3\xA9v") : db::Variant()});
        Store().SetRecordFieldData(*record, FieldByName("Stamp"), &msecs, *this);
    }
};

// Stamps at the edges of the in-place conversion (day 1, day 2^22, fractions of a millisecond)
// are written as the field reads them.
TEST(SaveWriterStamps, WritesEachStampAsTheFieldReadsIt)
{
    constexpr double kDay = 86400000;
    constexpr double kStamps[] = {kDay,
                                  kDay + 0.5,
                                  kDay + 0.49,
                                  2 * kDay - 1,
                                  2 * kDay - 0.5,
                                  693594 * kDay,
                                  693594 * kDay + 1.25,
                                  4194304 * kDay - 1,
                                  4194304 * kDay,
                                  4194304 * kDay + 1,
                                  9007199254740991.0,
                                  9007199254740992.0,
                                  1e17};
    StampTable table;
    for (const double msecs : kStamps) {
        table.AddStamp(msecs, true);
    }
    dmq::TdmqBinaryStreamFormat format;
    const Bytes saved = savetest::saveBytes(table, format);
    const Bytes expected = referenceRecords(table, false);
    ASSERT_GE(saved.size(), expected.size());
    EXPECT_EQ(Bytes(saved.end() - static_cast<std::ptrdiff_t>(expected.size()), saved.end()),
              expected);
}

// A stamp before day 1 cannot be read: the save fails there and the stream holds every byte
// before the value, its is-null flag (False) last, as a save of the same table with a valid
// stamp writes them.
TEST(SaveWriterStamps, AStampThatCannotBeReadStopsTheSaveAfterItsFlag)
{
    for (const double bad : {86399999.0, 0.0, -5.0}) {
        StampTable failing;
        StampTable valid;
        for (int i = 0; i < 2000; ++i) {
            failing.AddStamp(750000 * 86400000.0 + i, i % 3 == 0);
            valid.AddStamp(750000 * 86400000.0 + i, i % 3 == 0);
        }
        failing.AddStamp(bad, false);
        valid.AddStamp(86400000.0, false);
        dmq::TdmqBinaryStreamFormat format;
        platform::TMemoryStream stream;
        EXPECT_THROW(failing.SaveToStreamUsingFormat(stream, &format), platform::EConvertError);
        const Bytes whole = savetest::saveBytes(valid, format);
        // After the flag: the Float, the Name's null flag, the record's and the list's ends.
        const std::size_t tail = 11 + 1 + 1 + 1;
        ASSERT_GT(whole.size(), tail);
        EXPECT_EQ(stream.Bytes(), Bytes(whole.begin(), whole.end() - tail)) << bad;
        EXPECT_EQ(stream.Bytes().back(), 0x08);
    }
}

// Texts of every kind through WriteString: ASCII short and long as it is, well-formed UTF-8 as
// UTF-8, anything else as its sanitised form.
TEST(SaveWriterText, WritesEachTextByItsKind)
{
    RandomValues random(6);
    for (int i = 0; i < 3000; ++i) {
        const std::string text = random.Text();
        platform::TMemoryStream stream;
        dmq::TdmqValueWriter writer(stream);
        writer.WriteString(text);
        writer.FlushBuffer();
        const std::string kept = platform::utf8IsValid(text) ? text : platform::utf8Sanitize(text);
        Bytes expected;
        if (platform::isAscii(kept) && kept.size() < 256) {
            expected = {0x06, static_cast<std::uint8_t>(kept.size())};
        } else {
            const auto n = static_cast<std::uint32_t>(kept.size());
            expected = {static_cast<std::uint8_t>(platform::isAscii(kept) ? 0x0C : 0x14),
                        static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                        static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)};
        }
        expected.insert(expected.end(), kept.begin(), kept.end());
        ASSERT_EQ(stream.Bytes(), expected) << savetest::hex(Bytes(text.begin(), text.end()));
    }
}

} // namespace
