/*
 * Builds random bytes for stream records and appends them to a buffer the caller owns. WriteRecord
 * lays out a record and passes each column that is not null to Value, which picks an integer, a
 * float, a text or a boolean byte by field type; Float in turn hands some of its values to
 * Integer. The choices are all drawn from one generator, so the bytes depend on the seed and on
 * the order of the calls made so far. An added, dropped or reordered draw changes what follows it.
 */
#pragma once

#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "engine/DB.h"
#include "engine/dmqMemBinaryStreamFormat.h"
#include "tests/support/SeededRandom.h"

namespace streamtest {

using Bytes = std::vector<std::uint8_t>;

// Values as a stream holds them, under every tag the reader takes: integers near the limits of
// each width, floats under integer, int64 and extended tags (with zero significands under any
// exponent and random bytes), texts of pieces in every encoding, cut at a field's size or not.
class RandomStreamValues
{
public:
    explicit RandomStreamValues(std::uint32_t seed) : m_random(seed) {}

    // Both ends, 0 and n - 1, can come up, so n must be at least 1.
    int Below(int n) { return m_random(0, n - 1); }

    void Integer(Bytes& out)
    {
        static constexpr std::int32_t kValues[] = {0,     1,      -1,     127,    -128,  128,
                                                   32767, -32768, 32768,  65535,  65536, -32769,
                                                   40000, 99,     100000, -70000, 7};
        // One value in ten comes from a wide range; the rest come from the table, since a uniform
        // draw would seldom land on a width limit.
        const std::int32_t value = Below(10) == 0
                                       ? static_cast<std::int32_t>(m_random(-2000000, 2000000))
                                       : kValues[Below(std::size(kValues))];
        // The narrowest tag that fits is taken three times in four, otherwise a wider one, so
        // small values also arrive in wide forms: 99 is mostly 02 63, but can be 03 63 00 or 04 63
        // 00 00 00.
        const int tag = value >= -128 && value <= 127 && Below(4) != 0       ? 0
                        : value >= -32768 && value <= 32767 && Below(4) != 0 ? 1
                                                                             : 2;
        out.push_back(static_cast<std::uint8_t>(0x02 + tag));
        // Shifting the unsigned form gives the two's complement bytes, lowest first: -32769 goes
        // out as 04 FF 7F FF FF.
        const auto raw = static_cast<std::uint32_t>(value);
        for (int i = 0; i < (tag == 0 ? 1 : tag == 1 ? 2 : 4); ++i) {
            out.push_back(static_cast<std::uint8_t>(raw >> (8 * i)));
        }
    }

    void Float(Bytes& out)
    {
        static constexpr double kValues[] = {
            0.0,    -0.0,    1.0,  -2.5, 45000.25,     2.5,      3.5,      1e300,          -1e-300,
            9.3e18, -9.3e18, 1e-5, 0.5,  73050.999999, -693594., 2958466., 40000.123456789};
        // One draw in five gives an integer tag, one an int64 and the other three an extended.
        switch (Below(5)) {
        case 0:
            Integer(out);
            return;
        case 1: {
            out.push_back(0x13);
            // Half are small signed numbers, sign-extended to 64 bits. The others fill bits 33 to
            // 63 and 0 to 30, so they are mostly huge and can be negative.
            const std::uint64_t raw =
                Below(2) == 0 ? static_cast<std::uint64_t>(m_random(-100000, 100000))
                              : (static_cast<std::uint64_t>(m_random(0, 0x7FFFFFFF)) << 33) |
                                    static_cast<std::uint64_t>(m_random(0, 0x7FFFFFFF));
            for (int i = 0; i < 8; ++i) {
                out.push_back(static_cast<std::uint8_t>(raw >> (8 * i)));
            }
            return;
        }
        default: {
            std::uint8_t bytes[10];
            const int kind = Below(10);
            if (kind == 0) {
                for (std::uint8_t& byte : bytes) {
                    byte = static_cast<std::uint8_t>(m_random(0, 255));
                }
            } else if (kind == 1) {
                // A zero significand under any exponent.
                static constexpr std::uint16_t kExponents[] = {0x0000, 0x8000, 0x3FFF,
                                                               0x7FFF, 0xFFFF, 0x0001};
                dmq::EncodeExtended({0, kExponents[Below(std::size(kExponents))]}, bytes);
            } else {
                dmq::EncodeExtended(dmq::ExtendedFromDouble(kValues[Below(std::size(kValues))]),
                                    bytes);
            }
            out.push_back(0x05);
            out.insert(out.end(), bytes, bytes + 10);
        }
        }
    }

    void Text(Bytes& out, int size)
    {
        // Whole UTF-8 sequences stand beside lone lead, continuation and invalid bytes, and
        // neighbouring pieces may join into a valid character. The zero byte needs the count
        // constructor, as a literal would end at it and give an empty string.
        static const std::string kPieces[] = {"a",          "Zz",       "\\",
                                              "abcdefghij", "\xE1",     "\xC3\xA1",
                                              "\xC3",       "\xC5\x91", "\xF0\x9F\x98\x80",
                                              "\xFF",       "\x80",     std::string(1, '\0'),
                                              " ",          "\r\n"};
        std::string text;
        const int kind = Below(6);
        // A field of size 0 has no limit to meet, so it takes the pieces below.
        if (kind == 0 && size > 0) {
            // Exactly as many characters as the field holds, or one more.
            const int characters = size + Below(2);
            for (int i = 0; i < characters; ++i) {
                // One character may take two bytes, so size 10 gives 10 or 11 characters in up to
                // 22 bytes, which tells a limit in characters from one in bytes.
                text += Below(3) == 0 ? "\xC5\x91" : "x";
            }
        } else {
            // Up to 299 pieces can pass the 255 bytes a one-byte length can count.
            const int pieces = kind == 1 ? Below(300) : Below(12);
            for (int i = 0; i < pieces; ++i) {
                text += kPieces[Below(std::size(kPieces))];
            }
        }
        const int tag = Below(4);
        // A text too long for the one-byte length falls to the else branch, where tags[0] gives it
        // a four-byte length.
        if (tag == 0 && text.size() < 256) {
            out.push_back(0x06);
            out.push_back(static_cast<std::uint8_t>(text.size()));
        } else {
            const std::uint8_t tags[] = {0x0C, 0x0C, 0x14, 0x12};
            out.push_back(tags[tag]);
            // Tag 0x12 counts two-byte units, so an odd last byte is cut to keep the count and the
            // payload in step: 7 bytes become 3 units and 6 bytes.
            const auto units = static_cast<std::uint32_t>(tag == 3 ? text.size() / 2 : text.size());
            text.resize(tag == 3 ? units * 2 : units);
            for (int i = 0; i < 4; ++i) {
                out.push_back(static_cast<std::uint8_t>(units >> (8 * i)));
            }
        }
        out.insert(out.end(), text.begin(), text.end());
    }

    // A value of a field of the type, of a text up to about its size.
    void Value(Bytes& out, db::TFieldType type, int size)
    {
        switch (type) {
        case db::ftSmallint:
        case db::ftInteger:
        case db::ftWord:
        case db::ftAutoInc:
            Integer(out);
            return;
        case db::ftBoolean:
            out.push_back(Below(2) == 0 ? 0x08 : 0x09);
            return;
        case db::ftFloat:
        case db::ftCurrency:
        case db::ftBCD:
        case db::ftDate:
        case db::ftTime:
        case db::ftDateTime:
        case db::ftLargeint:
            Float(out);
            return;
        default:
            Text(out, size);
        }
    }

    // One record as the stream holds it: from version 230 a list of its versions, each led by
    // its status (the unknown status 7 once in unknownStatusOneIn), and from 249 each value
    // flagged null or set. A column names its DataType and Size.
    template <typename Column>
    void WriteRecord(Bytes& out, int version, int versions, int unknownStatusOneIn,
                     std::span<const Column> columns)
    {
        // Below 230 neither the list marks nor a status are written, so several versions would
        // follow each other as bare values.
        if (version >= 230) {
            out.push_back(0x01);
        }
        for (int k = 0; k < versions; ++k) {
            if (version >= 230) {
                out.push_back(0x02);
                // unknownStatusOneIn must be at least 1, and 1 makes every status unknown; the
                // known ones are 0 to 3.
                out.push_back(
                    static_cast<std::uint8_t>(Below(unknownStatusOneIn) == 0 ? 7 : Below(4)));
            }
            for (const Column& column : columns) {
                // Before 249 there is no flag to carry a null, so each column gets a value.
                const bool isNull = version >= 249 && Below(4) == 0;
                if (version >= 249) {
                    out.push_back(isNull ? 0x09 : 0x08);
                }
                if (!isNull) {
                    Value(out, column.DataType, column.Size);
                }
            }
        }
        // Closes the list opened by 0x01; with versions at 0 the record is just 01 00.
        if (version >= 230) {
            out.push_back(0x00);
        }
    }

protected:
    testsupport::SeededRandom m_random;
};

} // namespace streamtest
