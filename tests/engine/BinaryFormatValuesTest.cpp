/*
 * Checks the lowest layer of the format, the tagged values, in three ways. Tables pair values with
 * their exact bytes or with the failure text a reader must give. The conversions of ten-byte
 * floats and currencies are compared bit by bit with the machine's long double. Random runs
 * compare the reader's fast paths, in-place text views and reading ahead, with its plain ones.
 * Seeds are fixed, so a failing round can be repeated.
 */
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/dmqMemBinaryStreamFormat.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "platform/Utf8.h"
#include "tests/support/FaultyStream.h"
#include "tests/support/SeededRandom.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Runs the given writes against a fresh writer and returns what reached the stream. The flush
// comes after the callback, so callers need not think of it. A small bufferSize makes the writer
// empty its buffer in the middle of values.
Bytes written(const std::function<void(dmq::TdmqValueWriter&)>& write, int bufferSize = 16384)
{
    platform::TMemoryStream stream;
    dmq::TdmqValueWriter writer(stream, bufferSize);
    write(writer);
    writer.FlushBuffer();
    return stream.Bytes();
}

// Builds a stored text by hand, so that tests can store texts the writer would not produce. With
// longLength false the length is a single byte, and the text must not exceed 255 bytes or the
// length would be cut.
Bytes textBytes(std::uint8_t tag, const std::string& text, bool longLength)
{
    Bytes bytes{tag};
    const auto n = static_cast<std::uint32_t>(text.size());
    if (longLength) {
        // The length goes lowest byte first: 300 is 0x12C and becomes 2C 01 00 00.
        bytes.insert(bytes.end(),
                     {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                      static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)});
    } else {
        bytes.push_back(static_cast<std::uint8_t>(n));
    }
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

// Unlike its namesake in the records test, this also pins the exception type. Another platform
// exception comes back with a prefix, so the comparison with the plain message fails even if the
// text is right.
std::string failureOf(const Bytes& bytes, const std::function<void(dmq::TdmqValueReader&)>& read)
{
    platform::TMemoryStream stream(bytes);
    dmq::TdmqValueReader reader(stream);
    try {
        read(reader);
    } catch (const platform::EReadError& failure) {
        return failure.Message();
    } catch (const platform::Exception& failure) {
        return "not an EReadError: " + failure.Message();
    }
    return "no failure";
}

// The machine's x87 extended type is the oracle for the bit manipulation.
static_assert(std::numeric_limits<long double>::digits == 64, "needs x87 long double");

// An x87 long double has ten bytes of value and the rest is padding, so exactly ten are copied.
// Their order in memory is the order in the stream, which lets DecodeExtended take them as they
// are.
dmq::TdmqExtended extendedOf(long double value)
{
    std::uint8_t bytes[16] = {};
    std::memcpy(bytes, &value, 10);
    return dmq::DecodeExtended(bytes);
}

// The way back from extendedOf. EncodeExtended fills ten bytes, and these replace the value bytes
// of result while its padding is left alone.
long double longDoubleOf(const dmq::TdmqExtended& value)
{
    long double result = 0;
    std::uint8_t bytes[16] = {};
    dmq::EncodeExtended(value, bytes);
    std::memcpy(&result, bytes, 10);
    return result;
}

// The rows sit on both sides of each limit. One byte reaches from -128 to 127 under tag 02, two
// bytes from -32768 to 32767 under tag 03, and everything beyond takes four under tag 04. Bytes
// run lowest first in two's complement, so -129, which is 0xFF7F, is stored as 7F FF.
TEST(BinaryFormatValues, IntegersTakeTheSmallestTag)
{
    struct Case
    {
        std::int32_t value;
        Bytes bytes;
    };
    const Case kCases[] = {
        {0, {0x02, 0x00}},
        {127, {0x02, 0x7F}},
        {-128, {0x02, 0x80}},
        {128, {0x03, 0x80, 0x00}},
        {-129, {0x03, 0x7F, 0xFF}},
        {32767, {0x03, 0xFF, 0x7F}},
        {-32768, {0x03, 0x00, 0x80}},
        {32768, {0x04, 0x00, 0x80, 0x00, 0x00}},
        {40000, {0x04, 0x40, 0x9C, 0x00, 0x00}},
        {251, {0x03, 0xFB, 0x00}},
        {std::numeric_limits<std::int32_t>::min(), {0x04, 0x00, 0x00, 0x00, 0x80}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(written([&](auto& w) { w.WriteInteger(c.value); }), c.bytes);
        platform::TMemoryStream stream(c.bytes);
        dmq::TdmqValueReader reader(stream);
        EXPECT_EQ(reader.ReadInteger(), c.value);
        EXPECT_EQ(reader.Remaining(), 0u);
    }
}

// Pure ASCII up to 255 bytes takes tag 06 with a one-byte length, and longer ASCII takes 0C with
// four. Any other text takes 14 with a four-byte length, however short it is. That length counts
// UTF-8 bytes, so the nine characters of the accented name give 0A. A broken byte is replaced
// before it is counted: "a" and FF become 61 EF BF BD, length 4.
TEST(BinaryFormatValues, TextsFollowTheTextRule)
{
    const std::string ascii300(300, 'x');
    const std::string ascii255(255, 'y');
    const std::string ascii256(256, 'z');
    struct Case
    {
        const char* name;
        std::string text;
        Bytes bytes;
    };
    const Case kCases[] = {
        {"empty", "", {0x06, 0x00}},
        {"abc", "abc", {0x06, 0x03, 0x61, 0x62, 0x63}},
        {"255 bytes", ascii255, textBytes(0x06, ascii255, false)},
        {"256 bytes", ascii256, textBytes(0x0C, ascii256, true)},
        {"300 bytes", ascii300, textBytes(0x0C, ascii300, true)},
        {"accented",
         "\xC3\x9Cnnep.txt",
         {0x14, 0x0A, 0x00, 0x00, 0x00, 0xC3, 0x9C, 0x6E, 0x6E, 0x65, 0x70, 0x2E, 0x74, 0x78,
          0x74}},
        {"outside Windows-1250", "\xE4\xB8\xAD", {0x14, 0x03, 0x00, 0x00, 0x00, 0xE4, 0xB8, 0xAD}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(written([&](auto& w) { w.WriteString(c.text); }), c.bytes);
        platform::TMemoryStream stream(c.bytes);
        dmq::TdmqValueReader reader(stream);
        EXPECT_EQ(reader.ReadString(), c.text);
    }
    // Invalid UTF-8 inside the program never reaches a file.
    EXPECT_EQ(written([](auto& w) { w.WriteString("a\xFF"); }),
              (Bytes{0x14, 0x04, 0x00, 0x00, 0x00, 0x61, 0xEF, 0xBF, 0xBD}));
}

// ReadString answers in UTF-8 and ReadByteString in Windows-1250, whichever form is stored, so
// every row has two expected results. A character without a Windows-1250 byte becomes "?" in the
// byte string. The length of a wide text counts 16-bit units: 2 covers the four bytes 41 00 51 01.
// Byte 81 is unassigned in the code page, yet maps to U+0081 and back.
TEST(BinaryFormatValues, TextTagsReadByTheirEncoding)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        std::string text;
        std::string byteString;
    };
    const Case kCases[] = {
        {"short as Windows-1250", {0x06, 0x02, 0xDC, 0x9A}, "\xC3\x9C\xC5\xA1", "\xDC\x9A"},
        {"long as Windows-1250", {0x0C, 0x01, 0x00, 0x00, 0x00, 0xE9}, "\xC3\xA9", "\xE9"},
        {"UTF-8", {0x14, 0x02, 0x00, 0x00, 0x00, 0xC3, 0xA9}, "\xC3\xA9", "\xE9"},
        {"invalid UTF-8", {0x14, 0x01, 0x00, 0x00, 0x00, 0xFF}, "\xEF\xBF\xBD", "?"},
        {"wide", {0x12, 0x02, 0x00, 0x00, 0x00, 0x41, 0x00, 0x51, 0x01}, "A\xC5\x91", "A\xF5"},
        {"wide outside Windows-1250",
         {0x12, 0x01, 0x00, 0x00, 0x00, 0x2D, 0x4E},
         "\xE4\xB8\xAD",
         "?"},
        {"unassigned byte", {0x14, 0x02, 0x00, 0x00, 0x00, 0xC2, 0x81}, "\xC2\x81", "\x81"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Reading uses the stream up, so the second form is read from a stream of its own.
        platform::TMemoryStream first(c.bytes);
        EXPECT_EQ(dmq::TdmqValueReader(first).ReadString(), c.text);
        platform::TMemoryStream second(c.bytes);
        EXPECT_EQ(dmq::TdmqValueReader(second).ReadByteString(), c.byteString);
    }
}

// Binary data travels as text here, so every byte value needs a character of its own that maps
// back to it. If two bytes shared one, pictures and other blobs would be damaged. Data made up of
// ASCII bytes alone, such as "GIF", keeps the short form under tag 06.
TEST(BinaryFormatValues, ByteStringsSurviveThroughWindows1250)
{
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
    }
    const Bytes bytes = written([&](auto& w) { w.WriteByteString(all); });
    ASSERT_EQ(bytes[0], 0x14);
    platform::TMemoryStream stream(bytes);
    EXPECT_EQ(dmq::TdmqValueReader(stream).ReadByteString(), all);

    EXPECT_EQ(written([](auto& w) { w.WriteByteString("A\x81\xDC"); }),
              (Bytes{0x14, 0x05, 0x00, 0x00, 0x00, 0x41, 0xC2, 0x81, 0xC3, 0x9C}));
    EXPECT_EQ(written([](auto& w) { w.WriteByteString("GIF"); }),
              (Bytes{0x06, 0x03, 'G', 'I', 'F'}));
}

// UTF-8 texts in every arrangement of well-formed and broken sequences around the eight-byte
// steps of the reader's check: a text that is well-formed is read as a view of the reader's
// buffer, any other is converted (its broken sequences replaced) as ReadString converts it.
TEST(BinaryFormatValues, WellFormedUtf8TextsAreReadInPlace)
{
    const unsigned seed = 20261216;
    std::printf("seed %u\n", seed);
    std::mt19937 random(seed);
    const auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    // The order matters, because the loop picks by index: 0 to 4 are single ASCII characters, 5 to
    // 8 two-byte sequences, 9 to 14 longer well-formed ones, and the broken ones start at 15. A
    // piece inserted near the front would change the mix.
    const std::vector<std::string> pieces = {
        "a", "Z", " ", "~", "\x7F", "\xC2\x80", "\xC3\xA1", "\xC5\x91", "\xDF\xBF", "\xE0\xA0\x80",
        "\xE2\x82\xAC", "\xED\x9F\xBF", "\xEF\xBF\xBD", "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF",
        // Broken: overlong leads, lone continuations, surrogates, out of range, cut sequences.
        "\xC0\x80", "\xC1\xBF", "\x80", "\xBF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
        "\xF5\x80\x80\x80", "\xFF", "\xC3", "\xE2\x82", "\xF0\x90\x80", "\xE0\x80\x80",
        "\xF0\x80\x80\x80"};
    int valid = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const std::size_t count = below(24);
        for (std::size_t i = 0; i < count; ++i) {
            // Mostly ASCII and two-byte sequences, as names are, now and then a broken one.
            const std::size_t piece = below(10) == 0  ? below(pieces.size())
                                      : below(2) == 0 ? below(5)
                                                      : 5 + below(4);
            text += pieces[piece];
        }
        // After a value that fills the reader's buffer.
        Bytes bytes = {0x02, 0x07};
        // The text is stored raw under the UTF-8 tag. WriteString would have replaced the broken
        // sequences, and the reader would never meet them.
        const Bytes head = textBytes(0x14, text, true);
        bytes.insert(bytes.end(), head.begin(), head.end());
        platform::TMemoryStream viewed(bytes);
        dmq::TdmqValueReader reader(viewed);
        // Reading the integer first means that the text begins in the middle of the filled buffer
        // and not at its start.
        ASSERT_EQ(reader.ReadInteger(), 7);
        std::string scratch = "scratch";
        const std::string_view view = reader.ReadStringView(scratch);
        platform::TMemoryStream read(head);
        const std::string expected = dmq::TdmqValueReader(read).ReadString();
        ASSERT_EQ(std::string(view), expected) << text;
        // The pointer of scratch is taken after the read, since the string may have moved its
        // storage while it was filled. A view that points anywhere else has not used scratch.
        const bool inPlace = view.data() != scratch.data();
        // Validity is asked of the finished text and not derived from the pieces, because broken
        // pieces can join into a good sequence: C3 followed by 80 is a proper two-byte character.
        ASSERT_EQ(inPlace, platform::utf8IsValid(text)) << text;
        valid += inPlace ? 1 : 0;
    }
    // Both kinds are met often.
    EXPECT_GT(valid, 4000);
    EXPECT_LT(valid, 16000);
}

TEST(BinaryFormatValues, BooleansAndLists)
{
    EXPECT_EQ(written([](auto& w) {
                  w.WriteBoolean(true);
                  w.WriteBoolean(false);
                  w.WriteListBegin();
                  w.WriteListEnd();
              }),
              (Bytes{0x09, 0x08, 0x01, 0x00}));
    // After the two booleans the byte 02 is read as a boolean as well and gives false, which
    // leaves 01 00, an empty list.
    platform::TMemoryStream stream(Bytes{0x09, 0x08, 0x02, 0x01, 0x00});
    dmq::TdmqValueReader reader(stream);
    EXPECT_TRUE(reader.ReadBoolean());
    EXPECT_FALSE(reader.ReadBoolean());
    // Any byte but 09 reads as false, without error.
    EXPECT_FALSE(reader.ReadBoolean());
    EXPECT_FALSE(reader.EndOfList());
    reader.ReadListBegin();
    // EndOfList looks at the next byte without taking it. ReadListEnd still needs that 00 and
    // would run past the end of the stream otherwise.
    EXPECT_TRUE(reader.EndOfList());
    reader.ReadListEnd();
}

// A float is tag 05, eight bytes of significand and two of sign and exponent, lowest byte first.
// The leading 1 is stored explicitly, so 1.0 has significand 0x8000000000000000 and exponent
// 0x3FFF. For -2.0 the exponent is 0x4000, and the sign bit makes it 0xC000. Zero has no leading 1
// and is all zero bytes.
TEST(BinaryFormatValues, FloatsAreExtendedValues)
{
    struct Case
    {
        double value;
        Bytes bytes;
    };
    // 4,700,000,000 = 0x1_1824_4F00 (33 bits): significand 0x8C12_2780_0000_0000, exponent
    // 16383 + 32 = 0x401F.
    const Case kCases[] = {
        {1.0, {0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0xFF, 0x3F}},
        {-2.0, {0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0xC0}},
        {0.0, {0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {4700000000.0, {0x05, 0x00, 0x00, 0x00, 0x00, 0x80, 0x27, 0x12, 0x8C, 0x1F, 0x40}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(written([&](auto& w) { w.WriteFloat(c.value); }), c.bytes);
        platform::TMemoryStream stream(c.bytes);
        EXPECT_EQ(dmq::ExtendedToDouble(dmq::TdmqValueReader(stream).ReadFloat()), c.value);
    }
    // A float may also be stored as any integer.
    const Bytes integers{0x13, 0x00, 0x4F, 0x24, 0x18, 0x01, 0x00, 0x00, 0x00, 0x02, 0xF6};
    platform::TMemoryStream stream(integers);
    dmq::TdmqValueReader reader(stream);
    EXPECT_EQ(dmq::ExtendedToDouble(reader.ReadFloat()), 4700000000.0);
    EXPECT_EQ(dmq::ExtendedToDouble(reader.ReadFloat()), -10.0);
}

TEST(BinaryFormatValues, ExtendedConversionsMatchTheFpu)
{
    const unsigned seed = 20261215;
    std::printf("seed %u\n", seed);
    std::mt19937_64 random(seed);

    std::vector<double> doubles = {0.0,
                                   -0.0,
                                   1.0,
                                   0.1,
                                   std::numeric_limits<double>::max(),
                                   std::numeric_limits<double>::min(),
                                   std::numeric_limits<double>::denorm_min(),
                                   -std::numeric_limits<double>::denorm_min() * 12345,
                                   std::numeric_limits<double>::infinity(),
                                   -std::numeric_limits<double>::infinity(),
                                   std::numeric_limits<double>::quiet_NaN(),
                                   std::bit_cast<double>(std::uint64_t{0xFFF0000000000001})};
    for (int i = 0; i < 20000; ++i) {
        // Random bits, not random numbers, so that all exponents turn up, with subnormals and NaNs
        // among them.
        doubles.push_back(std::bit_cast<double>(random()));
    }
    for (const double value : doubles) {
        // Results are compared as bits throughout, because == would treat 0.0 and -0.0 as equal
        // and a NaN as different from itself.
        const dmq::TdmqExtended mine = dmq::ExtendedFromDouble(value);
        const dmq::TdmqExtended fpu = extendedOf(static_cast<long double>(value));
        ASSERT_EQ(mine, fpu) << std::hexfloat << value;
        // Exact: the way back gives the same bits.
        ASSERT_EQ(std::bit_cast<std::uint64_t>(dmq::ExtendedToDouble(mine)),
                  std::bit_cast<std::uint64_t>(static_cast<double>(longDoubleOf(mine))));
        // The FPU turns a signalling NaN into a quiet one on loading, so a NaN need not return
        // with its original bits. Every other double fits the wider format exactly and must come
        // back unchanged.
        if (!std::isnan(value)) {
            ASSERT_EQ(std::bit_cast<std::uint64_t>(dmq::ExtendedToDouble(mine)),
                      std::bit_cast<std::uint64_t>(value));
        }
    }

    // Any 80-bit pattern, weighted towards the exponents where double rounding is delicate.
    std::vector<dmq::TdmqExtended> extendeds = {
        {0x8000000000000400, 0x3FFF}, // a tie, kept even
        {0x8000000000000C00, 0x3FFF}, // a tie, rounded up
        {0xFFFFFFFFFFFFFC00, 0x43FE}, // rounds up to infinity
        {0x8000000000000000, 0x3C00}, // below the smallest subnormal
        {0x8000000000000001, 0x3BCC}, // just above half of it
        {0x0000000000000001, 0x0000}, // an extended denormal
        {0x8000000000000000, 0x0000}, // a pseudo-denormal
        {0x4000000000000000, 0x3FFF}, // an unnormal
        {0x0000000000000000, 0x7FFF}, // a pseudo-infinity
        {0xC000000000000001, 0x7FFF}, // a NaN with payload
        {0x8000000000000001, 0xFFFF}, // a signalling NaN
        {0x8000000000000000, 0x3C01}, // the smallest normal double
        {0xFFFFFFFFFFFFF800, 0x3C00}, // a double subnormal that needs no rounding
        {0xFFFFFFFFFFFFF800, 0x43FE}, // the largest double
        {0x8000000000000000, 0x43FF}, // beyond it
    };
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t significand = random();
        std::uint16_t signExponent = static_cast<std::uint16_t>(random());
        if (i % 2 == 0) {
            // Around the double range and its subnormals.
            const int exponent = 16383 - 1100 + static_cast<int>(random() % 2200);
            signExponent = static_cast<std::uint16_t>((signExponent & 0x8000) | exponent);
        }
        // Two of three patterns get the leading bit of a normal number. The third keeps it as it
        // falls, which yields the odd forms without a leading 1. The remainders by 2 and by 3 are
        // independent, so both kinds meet both choices of exponent.
        extendeds.push_back(
            {i % 3 == 0 ? significand : significand | (std::uint64_t{1} << 63), signExponent});
    }
    // A double keeps 53 of the 64 significand bits, so the lowest 11 are rounded away. In the
    // first row they are 0x400, exactly half of the last kept unit 0x800, and the even value
    // stays. In the second, 0xC00 is one and a half units and goes up to two.
    for (const dmq::TdmqExtended& value : extendeds) {
        const double fpu = static_cast<double>(longDoubleOf(value));
        ASSERT_EQ(std::bit_cast<std::uint64_t>(dmq::ExtendedToDouble(value)),
                  std::bit_cast<std::uint64_t>(fpu))
            << std::hex << value.Significand << " " << value.SignExponent;
    }
}

// A currency is an int64 counting ten-thousandths, so 12345 stands for 1.2345. Going to a float
// divides by 10000 and coming back multiplies, and both steps must round as the FPU does.
TEST(BinaryFormatValues, CurrencyScalingMatchesTheFpu)
{
    const unsigned seed = 4700;
    std::printf("seed %u\n", seed);
    std::mt19937_64 random(seed);
    std::vector<std::int64_t> currencies = {0,
                                            1,
                                            -1,
                                            12345,
                                            10000,
                                            5,
                                            std::numeric_limits<std::int64_t>::max(),
                                            std::numeric_limits<std::int64_t>::min()};
    for (int i = 0; i < 20000; ++i) {
        const auto raw = static_cast<std::int64_t>(random());
        // Every second value is shifted right by up to 62 bits. Plain random 64-bit numbers are
        // nearly all huge, and small amounts would hardly be tested.
        currencies.push_back(i % 2 == 0 ? raw : raw >> (random() % 63));
    }
    for (const std::int64_t currency : currencies) {
        const dmq::TdmqExtended mine = dmq::ExtendedFromCurrency(currency);
        // A long double holds any int64 exactly, so the division is the single step that rounds,
        // and the result must match in every bit.
        ASSERT_EQ(mine, extendedOf(static_cast<long double>(currency) / 10000.0L)) << currency;
        std::int64_t back = 0;
        // The rounded quotient still has to lead back to the same amount, over the whole int64
        // range including both limits.
        ASSERT_TRUE(dmq::ExtendedToCurrency(mine, back)) << currency;
        EXPECT_EQ(back, currency);
    }

    // Significands whose product with 10000 the FPU forms exactly.
    std::vector<dmq::TdmqExtended> values;
    for (int i = 0; i < 20000; ++i) {
        // Exponents go from 70 below the bias to 49 above it. The smallest products round to zero,
        // while those at the top, up to about 1.1e19, pass the int64 limit of 9.22e18, so both
        // answers of ExtendedToCurrency occur.
        const int exponent = 16383 - 70 + static_cast<int>(random() % 120);
        // Clearing 16 bits leaves 48, and 10000 needs 14, so a product has at most 62 bits and
        // fits the 64 of a long double. Otherwise the multiplication would round once and llrint a
        // second time, and the oracle itself could be off.
        values.push_back({(random() | (std::uint64_t{1} << 63)) & ~std::uint64_t{0xFFFF},
                          static_cast<std::uint16_t>((random() & 0x8000) | exponent)});
    }
    for (const dmq::TdmqExtended& value : values) {
        const long double product = longDoubleOf(value) * 10000.0L;
        std::int64_t mine = 0;
        const bool fits = dmq::ExtendedToCurrency(value, mine);
        // The upper limit lies half a unit above the largest int64. A product of exactly that size
        // is a tie, and its even neighbour is 2^63, which no longer fits; hence the strict
        // comparison.
        const bool fpuFits = product > -9223372036854775808.5L && product < 9223372036854775807.5L;
        ASSERT_EQ(fits, fpuFits) << std::hex << value.Significand << " " << value.SignExponent;
        if (fits) {
            // llrint follows the current rounding mode, by default to the nearest with ties to
            // even. It is called just for values that fit, as its result is unspecified for
            // others.
            ASSERT_EQ(mine, std::llrint(product));
        }
    }
    std::int64_t ignored = 0;
    // None of these has an int64 result: infinity, NaN, and 1e15, which would be 1e19
    // ten-thousandths.
    EXPECT_FALSE(dmq::ExtendedToCurrency(dmq::ExtendedFromDouble(INFINITY), ignored));
    EXPECT_FALSE(dmq::ExtendedToCurrency(dmq::ExtendedFromDouble(NAN), ignored));
    EXPECT_FALSE(dmq::ExtendedToCurrency(dmq::ExtendedFromDouble(1e15), ignored));
}

TEST(BinaryFormatValues, ReadFailuresCarryTheirTexts)
{
    using Read = std::function<void(dmq::TdmqValueReader&)>;
    // Each action drops its result, since the rows are about how a read fails.
    const Read integer = [](auto& r) { r.ReadInteger(); };
    const Read text = [](auto& r) { r.ReadString(); };
    const Read byteText = [](auto& r) { r.ReadByteString(); };
    const Read floating = [](auto& r) { r.ReadFloat(); };
    const Read listBegin = [](auto& r) { r.ReadListBegin(); };
    const Read listEnd = [](auto& r) { r.ReadListEnd(); };
    const Read signature = [](auto& r) { r.ReadSignature(); };
    const Read skip = [](auto& r) { r.SkipValue(); };
    struct Case
    {
        const char* name;
        Bytes bytes;
        Read read;
        const char* message;
    };
    // Missing bytes give "Stream read error", an unsuitable tag "Invalid property value" and a
    // foreign signature "Invalid stream format". The wide row claims 0x80000000 units; doubled in
    // 32 bits that wraps to 0 and would pass for an empty text. The two lists offered as a list
    // end differ in their closing 00 alone, yet give different messages: the unexpected value is
    // run through before it is refused, so an unclosed one ends in the read error.
    const Case kCases[] = {
        {"empty stream", {}, integer, "Stream read error"},
        {"short integer", {0x04, 0x01, 0x02}, integer, "Stream read error"},
        {"text for an integer", {0x06, 0x00}, integer, "Invalid property value"},
        {"integer for a text", {0x02, 0x01}, text, "Invalid property value"},
        {"true for a byte text", {0x09}, byteText, "Invalid property value"},
        {"text for a float", {0x06, 0x00}, floating, "Invalid property value"},
        {"short float", {0x05, 0x00, 0x00}, floating, "Stream read error"},
        {"short int64", {0x13, 0x00}, floating, "Stream read error"},
        {"long text past the end", {0x0C, 0xFF, 0xFF, 0xFF, 0xFF, 0x41}, text, "Stream read error"},
        {"UTF-8 past the end", {0x14, 0x05, 0x00, 0x00, 0x00, 0x41}, text, "Stream read error"},
        {"wide past the end",
         {0x12, 0x00, 0x00, 0x00, 0x80, 0x41, 0x00},
         text,
         "Stream read error"},
        {"short text past the end", {0x06, 0x02, 0x41}, text, "Stream read error"},
        {"integer for a list begin", {0x02, 0x05}, listBegin, "Invalid property value"},
        {"list for a list end", {0x01, 0x02, 0x05, 0x00}, listEnd, "Invalid property value"},
        {"unknown tag for a list begin", {0x07}, listBegin, "Invalid property value"},
        {"unclosed list for a list end", {0x01, 0x02, 0x05}, listEnd, "Stream read error"},
        {"other signature", {'T', 'P', 'F', '1'}, signature, "Invalid stream format"},
        {"short signature", {'T', 'P'}, signature, "Stream read error"},
        {"unknown tag", {0x0A}, skip, "Invalid property value"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureOf(c.bytes, c.read), c.message);
    }
}

TEST(BinaryFormatValues, SkipValueSkipsNestedLists)
{
    // The outer list holds an inner list with 1 and "a", then a float, an int64 and a false. The
    // ten zero bytes of the float must be taken as its value; read as tags, the first would close
    // the list too early. One SkipValue has to leave just the final 09.
    Bytes bytes{0x01, 0x01, 0x02, 0x01, 0x06, 0x01, 'a', 0x00, 0x05};
    bytes.insert(bytes.end(), 10, 0x00);
    bytes.insert(bytes.end(), {0x13, 1, 2, 3, 4, 5, 6, 7, 8, 0x08, 0x00, 0x09});
    platform::TMemoryStream stream(bytes);
    dmq::TdmqValueReader reader(stream);
    reader.SkipValue();
    EXPECT_TRUE(reader.ReadBoolean());
    EXPECT_EQ(reader.Remaining(), 0u);

    // Deep nesting costs no stack.
    Bytes deep(200000, 0x01);
    deep.insert(deep.end(), 200000, 0x00);
    platform::TMemoryStream deepStream(deep);
    dmq::TdmqValueReader deepReader(deepStream);
    deepReader.SkipValue();
    EXPECT_EQ(deepReader.Remaining(), 0u);
}

// With a buffer of one byte, every value longer than that is split, and the text of 1000 bytes
// exceeds all four sizes. Where the buffer ends must show neither in the bytes written nor in the
// values read.
TEST(BinaryFormatValues, SmallBuffersGiveTheSameBytes)
{
    const std::string longText(1000, 'q');
    const auto writeAll = [&](dmq::TdmqValueWriter& w) {
        for (int i = -300; i < 300; i += 7) {
            w.WriteInteger(i * 1000);
            // The step of 7 makes i alternate between even and odd, so long ASCII texts and short
            // accented ones take turns.
            w.WriteString(i % 2 == 0 ? longText : "\xC3\x81rv\xC3\xADzt\xC5\xB1r\xC5\x91");
            w.WriteFloat(i / 3.0);
        }
    };
    const Bytes reference = written(writeAll);
    for (const int size : {1, 3, 7, 64}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(written(writeAll, size), reference);
        platform::TMemoryStream stream(reference);
        dmq::TdmqValueReader reader(stream, size);
        for (int i = -300; i < 300; i += 7) {
            ASSERT_EQ(reader.ReadInteger(), i * 1000);
            ASSERT_EQ(reader.ReadString(),
                      i % 2 == 0 ? longText : "\xC3\x81rv\xC3\xADzt\xC5\xB1r\xC5\x91");
            // Exact equality is right here, as the wider format holds every double without
            // rounding.
            ASSERT_EQ(dmq::ExtendedToDouble(reader.ReadFloat()), i / 3.0);
        }
        EXPECT_EQ(reader.Remaining(), 0u);
    }
}

// What a reader gives for a run of reads: each value or the failure that ended the run, with
// StreamPosition and Remaining after it.
std::vector<std::string> readRun(dmq::TdmqValueReader& reader, const std::vector<int>& reads)
{
    std::vector<std::string> seen;
    // One scratch serves the whole run, so a view read must not depend on what an earlier one left
    // behind.
    std::string scratch;
    for (const int read : reads) {
        std::string value;
        try {
            switch (read) {
            case 0:
                value = std::to_string(reader.ReadInteger());
                break;
            case 1:
                value = reader.ReadString();
                break;
            case 2:
                // The view is copied at once, because the next read may refill the buffer or the
                // scratch it points into.
                value = std::string(reader.ReadStringView(scratch));
                break;
            case 3:
                value = std::string(reader.ReadByteStringView(scratch));
                break;
            case 4:
                value = std::to_string(dmq::ExtendedToDouble(reader.ReadFloat()));
                break;
            case 5:
                value = reader.ReadBoolean() ? "true" : "false";
                break;
            case 6:
                value = std::to_string(reader.NextValue());
                break;
            default:
                reader.SkipValue();
                break;
            }
        } catch (const platform::Exception& failure) {
            seen.push_back("failed: " + failure.Message() + " at " +
                           std::to_string(reader.StreamPosition()));
            return seen;
        }
        seen.push_back(value + " at " + std::to_string(reader.StreamPosition()) + ", " +
                       std::to_string(reader.Remaining()) + " left");
    }
    return seen;
}

// Reading the stream several buffers at a time gives every read, failure and position that
// reading it a buffer at a time gives: on whole streams, on streams cut short, on streams with
// bytes changed, and on a stream that returns fewer bytes than asked.
TEST(BinaryFormatValues, ReadingAheadChangesNoRead)
{
    // The texts include broken UTF-8, a lone lead byte and a lone continuation, and one of 700
    // bytes that is longer than most of the buffers tried.
    testsupport::SeededRandom random(20261217);
    const std::vector<std::string> texts = {"",
                                            "a",
                                            "\xC3\xA1rv\xC3\xADz",
                                            "\xC3",
                                            "\x80zz",
                                            std::string(700, 'x'),
                                            "\xC5\x91" + std::string(90, 'y')};
    for (int round = 0; round < 3000; ++round) {
        Bytes bytes = written([&](dmq::TdmqValueWriter& w) {
            const int count = random(0, 60);
            for (int i = 0; i < count; ++i) {
                switch (random(0, 5)) {
                case 0:
                    w.WriteInteger(random(-70000, 70000));
                    break;
                case 1:
                    w.WriteString(texts[static_cast<std::size_t>(random(0, 6))]);
                    break;
                case 2:
                    w.WriteByteString(texts[static_cast<std::size_t>(random(0, 6))]);
                    break;
                case 3:
                    w.WriteFloat(random(-1000, 1000) / 7.0);
                    break;
                case 4:
                    w.WriteBoolean(random(0, 1) == 1);
                    break;
                default:
                    w.WriteListBegin();
                    w.WriteInteger(random(0, 9));
                    w.WriteListEnd();
                    break;
                }
            }
        });
        // 0 leaves the bytes alone, 1 cuts them, 2 overwrites one to three of them, and 3 keeps
        // them but lets the stream give out early. The cut may take nothing or everything.
        const int damage = random(0, 3);
        if (damage == 1 && !bytes.empty()) {
            bytes.resize(static_cast<std::size_t>(random(0, static_cast<int>(bytes.size()))));
        } else if (damage == 2) {
            for (int i = random(1, 3); i > 0 && !bytes.empty(); --i) {
                bytes[static_cast<std::size_t>(random(0, static_cast<int>(bytes.size()) - 1))] =
                    static_cast<std::uint8_t>(random(0, 255));
            }
        }
        // The reads are drawn without regard to what was written. Many runs therefore end in a
        // failure, and the failure has to be the same for both readers.
        std::vector<int> reads(static_cast<std::size_t>(random(1, 80)));
        for (int& read : reads) {
            read = random(0, 7);
        }
        // Three of four rounds use a buffer of at most 40 bytes, so that values often cross its
        // end. The amount read ahead is 2 to 20 buffers plus up to 5 bytes, so it is not always a
        // whole number of buffers.
        const int bufferSize = random(0, 3) == 0 ? random(100, 3000) : random(1, 40);
        const auto readAhead = static_cast<std::size_t>(bufferSize * random(2, 20) + random(0, 5));
        // A budget of -1 means that the stream never runs short. Otherwise it is a number of bytes
        // from nothing up to the whole stream.
        const int budget = damage == 3 ? random(0, static_cast<int>(bytes.size())) : -1;
        const auto run = [&](std::size_t ahead) {
            // Both runs need a stream and a reader of their own, with the same fault, since
            // reading uses them up.
            testsupport::FaultyStream stream(bytes);
            if (budget >= 0) {
                stream.failReadsAfter(static_cast<std::size_t>(budget),
                                      testsupport::FaultyStream::Failure::Short);
            }
            dmq::TdmqValueReader reader(stream, bufferSize, ahead);
            return readRun(reader, reads);
        };
        // Reading ahead by exactly one buffer is the plain case and serves as the reference. The
        // lists are compared entry by entry, so a wrong position is noticed even when the values
        // agree.
        ASSERT_EQ(run(readAhead), run(static_cast<std::size_t>(bufferSize)))
            << "round " << round << ", buffer " << bufferSize << ", read ahead " << readAhead;
    }
}

TEST(BinaryFormatValues, WriterRefusesATextOf2GiB)
{
    // Only the size is looked at before the refusal.
    const char one = 'x';
    // 2^31 is one more than a signed 32-bit length can hold. The view claims that size over a
    // single character, so a writer that searched the text for non-ASCII bytes before checking the
    // size would read far outside it.
    const std::string_view huge(&one, std::size_t{1} << 31);
    platform::TMemoryStream stream;
    dmq::TdmqValueWriter writer(stream);
    EXPECT_THROW(writer.WriteString(huge), platform::EWriteError);
}

} // namespace
