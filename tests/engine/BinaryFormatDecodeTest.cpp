/*
 * Runs two record decoders over the same random bytes and compares the outcomes. Each round picks
 * a stream version, builds columns and a record, possibly damages the bytes, then hands the same
 * buffer to ReadRecord and DecodeRecord through readOrFailure, which reduces a read to a message
 * and a count of bytes left. When the messages agree and report no failure, the versions and
 * values are compared one by one in expectSame. A failed round ends after the message comparison.
 */
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/dmqMemBinaryStreamFormat.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "tests/engine/RandomStreamValues.h"

// DecodeRecord, the load's reader, against ReadRecord, the reader by Variants: on random records
// of every type, tag and text encoding, cut and truncated, both read the same bytes to the same
// values or fail alike.
namespace {

using streamtest::Bytes;

constexpr db::TFieldType kTypes[] = {
    db::ftString,   db::ftSmallint, db::ftInteger,  db::ftWord,       db::ftBoolean,
    db::ftFloat,    db::ftCurrency, db::ftBCD,      db::ftDate,       db::ftTime,
    db::ftDateTime, db::ftBytes,    db::ftVarBytes, db::ftAutoInc,    db::ftBlob,
    db::ftMemo,     db::ftGraphic,  db::ftFmtMemo,  db::ftFixedChar,  db::ftWideString,
    db::ftLargeint, db::ftGuid,     db::ftOraClob,  db::ftTypedBinary};

class RandomRecords : public streamtest::RandomStreamValues
{
public:
    using RandomStreamValues::RandomStreamValues;

    // Columns of random types, sizes and load choices, and a record of versions for them.
    std::vector<dmq::TdmqLoadColumn> Columns()
    {
        std::vector<dmq::TdmqLoadColumn> columns(static_cast<std::size_t>(1 + Below(6)));
        for (std::size_t i = 0; i < columns.size(); ++i) {
            columns[i].DataType = kTypes[Below(std::size(kTypes))];
            columns[i].Size = 1 + Below(40);
            // About one column in five gets Field -1, a column the load passes over. Its bytes
            // must still be consumed, or the next column would start at the wrong place.
            columns[i].Field = Below(5) == 0 ? -1 : static_cast<int>(i);
        }
        return columns;
    }

    Bytes Record(int version, std::span<const dmq::TdmqLoadColumn> columns)
    {
        Bytes out;
        // Below 230 a record holds exactly one version, so no more are written there; later stream
        // versions get one to three.
        WriteRecord(out, version, version < 230 ? 1 : 1 + Below(3), 20, columns);
        if (Below(10) == 0) {
            // The new length runs from 0 to the full size, so a cut may remove everything or
            // nothing. The byte change below is tried only when no cut was chosen, and it needs a
            // non-empty buffer for its index.
            out.resize(static_cast<std::size_t>(Below(static_cast<int>(out.size()) + 1)));
        } else if (Below(30) == 0 && !out.empty()) {
            out[static_cast<std::size_t>(Below(static_cast<int>(out.size())))] =
                static_cast<std::uint8_t>(m_random(0, 255));
        }
        return out;
    }
};

// left is written only after a complete read; a failure leaves the caller's value alone.
// Exceptions outside platform::Exception are not caught here and fail the test.
template <typename Read>
std::string readOrFailure(const Bytes& bytes, Read read, std::uint64_t& left)
{
    platform::TMemoryStream stream(bytes);
    dmq::TdmqValueReader reader(stream);
    try {
        read(reader);
    } catch (const platform::Exception& failure) {
        return failure.Message();
    }
    left = reader.Remaining();
    return "read";
}

bool sameBits(double a, double b)
{
    // Comparing the bytes lets a NaN equal itself and tells -0.0 from 0.0; == would do neither.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The decoded value as ReadRecord's Variant states it.
void expectSame(const dmq::TdmqDecodedRecord& decoded, const dmq::TdmqDecodedValue& value,
                const dmq::TdmqLoadColumn& column, const db::Variant& expected)
{
    if (column.Field < 0) {
        EXPECT_TRUE(expected.IsEmpty());
        EXPECT_FALSE(value.Present);
        return;
    }
    if (!dmq::DecodesNatively(column.DataType)) {
        EXPECT_EQ(value.Present, !expected.IsNull());
        // Types without native decoding arrive as a Variant in Other. The kind is compared as well
        // as the text, since equal text alone could hide a different kind.
        EXPECT_EQ(value.Other.kind(), expected.kind());
        if (!expected.IsNull()) {
            EXPECT_EQ(value.Other.AsString(), expected.AsString());
        }
        return;
    }
    // A failed ASSERT leaves only this helper; the calling loop goes on with the next value.
    ASSERT_EQ(value.Present, !expected.IsNull());
    if (!value.Present) {
        return;
    }
    switch (column.DataType) {
    case db::ftSmallint:
    case db::ftInteger:
    case db::ftWord:
    case db::ftAutoInc:
        EXPECT_EQ(value.Integer, expected.AsInteger());
        break;
    case db::ftBoolean:
        EXPECT_EQ(value.Integer != 0, expected.AsBoolean());
        break;
    case db::ftFloat:
        EXPECT_TRUE(sameBits(value.Float, expected.AsDouble()));
        break;
    case db::ftDateTime:
        EXPECT_TRUE(sameBits(value.Float, expected.AsDateTime()));
        break;
    case db::ftLargeint:
        EXPECT_EQ(value.LargeInt, expected.AsInt64());
        break;
    default:
        ASSERT_NE(expected.StringIf(), nullptr);
        EXPECT_EQ(decoded.TextOf(value), *expected.StringIf());
    }
}

TEST(BinaryFormatDecodeTest, DecodesRandomRecordsAsTheVariantReaderReadsThem)
{
    RandomRecords random(20261216);
    constexpr int kVersions[] = {100, 200, 230, 249, 251};
    int decodedRecords = 0;
    for (int round = 0; round < 3000; ++round) {
        const int version = kVersions[random.Below(std::size(kVersions))];
        const std::vector<dmq::TdmqLoadColumn> columns = random.Columns();
        const Bytes bytes = random.Record(version, columns);
        SCOPED_TRACE("round " + std::to_string(round));

        std::vector<dmq::TdmqStreamVersion> versions;
        std::uint64_t plainLeft = 0;
        const std::string plain = readOrFailure(
            bytes, [&](dmq::TdmqValueReader& r) { dmq::ReadRecord(r, version, columns, versions); },
            plainLeft);
        dmq::TdmqDecodedRecord decoded;
        // A record decoded before is replaced.
        decoded.Text = "left over";
        // Leftover statuses or text that the decoder kept would show up below, as a wrong count of
        // statuses or as shifted text.
        decoded.Statuses = {3};
        std::uint64_t decodedLeft = 0;
        const std::string fast = readOrFailure(
            bytes,
            [&](dmq::TdmqValueReader& r) { dmq::DecodeRecord(r, version, columns, decoded); },
            decodedLeft);
        ASSERT_EQ(fast, plain);
        if (plain != "read") {
            continue;
        }
        ++decodedRecords;
        EXPECT_EQ(decodedLeft, plainLeft);
        ASSERT_EQ(decoded.Statuses.size(), versions.size());
        ASSERT_EQ(decoded.Values.size(), versions.size() * columns.size());
        for (std::size_t k = 0; k < versions.size(); ++k) {
            EXPECT_EQ(decoded.Statuses[k], versions[k].UpdateStatus);
            for (std::size_t i = 0; i < columns.size(); ++i) {
                // Values is one flat array, version by version: with 3 columns, column 2 of
                // version 1 stands at 1 * 3 + 2 = 5.
                expectSame(decoded, decoded.Values[k * columns.size() + i], columns[i],
                           versions[k].Values[i]);
            }
        }
    }
    // Most rounds read through; the rest fail alike.
    EXPECT_GT(decodedRecords, 1500);
}

} // namespace
