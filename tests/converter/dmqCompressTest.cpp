/*
 * Checks a CRC-32 routine and an LZH container codec against zlib, hand-worked bytes and
 * deliberately broken input. A container is a four-byte magic, a little-endian size, a
 * little-endian CRC of the plain text and then the code, so the header takes 12 bytes. The success
 * tests compare compressor output with containers assembled here from separately computed parts
 * and decompress it again. The failure tests build or damage containers, run them through one
 * helper that turns an exception into a plain result, and check both the message and how much
 * output had been written by then.
 */
#include "converter/dmqCompress.h"

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zlib.h>

#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "tests/converter/CompressTestSupport.h"

namespace {

using namespace compress_test;

// Failure messages are compared as whole strings, so the space before the exclamation mark is part
// of what is tested.
const char kSizeMismatch[] = "Decompression Error: Size Mismatch !";
const char kCrcError[] = "CRC Decompression Error !";
const char kNotCompressed[] = "Not LZH Compressed !";
const char kReadError[] = "Stream read error";

std::uint32_t ZlibCrc(const Bytes& bytes)
{
    // Zero is the starting value zlib expects. For an empty vector data() may be null, and zlib
    // then returns that same zero.
    return static_cast<std::uint32_t>(crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
}

std::uint32_t OurCrc(const Bytes& bytes)
{
    platform::TMemoryStream stream(bytes);
    return dmq::TCRC32().CalcStreamCRC(stream);
}

void PutLe(Bytes& bytes, std::uint32_t value)
{
    // Shifting makes the byte order independent of the host: 0xD3D99E8B is appended as 8B 9E D9
    // D3.
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// Size, CRC and code are taken as given and never checked against each other, which lets the
// failure cases contradict themselves on purpose. The magic must have at least four characters;
// its terminator is not copied.
Bytes Container(const char* magic, std::uint32_t size, std::uint32_t crc, const Bytes& code)
{
    Bytes bytes(magic, magic + 4);
    PutLe(bytes, size);
    PutLe(bytes, crc);
    bytes.insert(bytes.end(), code.begin(), code.end());
    return bytes;
}

// Records the size of every read.
class ReadRecorder : public platform::TMemoryStream
{
public:
    using TMemoryStream::TMemoryStream;
    std::size_t Read(void* buffer, std::size_t count) override
    {
        // Stores the count asked for, not the count delivered, so a caller that probes for the end
        // with an extra read shows up in the list.
        reads.push_back(count);
        return TMemoryStream::Read(buffer, count);
    }
    std::vector<std::size_t> reads;
};

TEST(TCRC32, EqualsZlibCrc32)
{
    Bytes allValues(256);
    for (int i = 0; i < 256; ++i) {
        allValues[i] = static_cast<std::uint8_t>(i);
    }
    struct Case
    {
        const char* name;
        Bytes bytes;
    };
    // The lengths sit around the 10240-byte read size, where an error in carrying the CRC from one
    // chunk to the next would show. 70000 bytes make six full chunks and a last one of 8560.
    const Case kCases[] = {
        {"empty", {}},
        {"one byte", ToBytes("a")},
        {"check text", ToBytes("123456789")},
        {"every byte value", allValues},
        {"one short of a chunk", RandomBytes(1, 10239)},
        {"one chunk", RandomBytes(2, 10240)},
        {"one past a chunk", RandomBytes(3, 10241)},
        {"seven chunks", RandomBytes(4, 70000)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OurCrc(c.bytes), ZlibCrc(c.bytes));
    }
    // These fixed values hold without relying on the zlib helper.
    EXPECT_EQ(OurCrc(ToBytes("123456789")), 0xCBF43926u);
    EXPECT_EQ(OurCrc({}), 0u);
}

TEST(TCRC32, ReadsFromTheStartInChunksAndRestoresThePosition)
{
    ReadRecorder stream(RandomBytes(5, 25000));
    // A start away from zero tells rewinding apart from reading on: the reads must add up to the
    // full 25000 bytes, and 777 must be back afterwards.
    stream.SetPosition(777);
    const std::uint32_t crc = dmq::TCRC32().CalcStreamCRC(stream);
    EXPECT_EQ(stream.reads, (std::vector<std::size_t>{10240, 10240, 4520}));
    EXPECT_EQ(stream.Position(), 777);
    EXPECT_EQ(crc, ZlibCrc(stream.Bytes()));
}

// Worked by hand: the container layout, CRC-32("A") = 0xD3D99E8B and the code of "A".
TEST(Container, SmallContainersMatchHandWorkedBytes)
{
    struct Case
    {
        const char* name;
        Bytes text;
        Bytes container;
    };
    const Case kCases[] = {
        {"empty", {}, {'@', 'L', 'H', 'C', 0, 0, 0, 0, 0, 0, 0, 0}},
        {"one literal",
         ToBytes("A"),
         {'@', 'L', 'H', 'C', 1, 0, 0, 0, 0x8B, 0x9E, 0xD9, 0xD3, 0xE6, 0x80}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Compress(c.text), c.container);
        EXPECT_EQ(Decompress(c.container), c.text);
    }
}

TEST(Container, RoundTripsAndCarriesSizeAndCrc)
{
    struct Case
    {
        const char* name;
        Bytes text;
    };
    const Case kCases[] = {
        {"short", ToBytes("Vortil lemezkatalogus")},
        {"61 blanks", Bytes(61, ' ')},
        {"random 100 KB", RandomBytes(20261215, 100 * 1024)},
        {"catalogue text", CatalogueText(7, 9000)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Bytes container = Compress(c.text);
        ASSERT_GE(container.size(), 12u);
        // The expected container is put together from zlib's CRC and a separate encoding of the
        // text, so a wrong header field fails here even if compressing and decompressing agree
        // with each other.
        const Bytes expected = Container("@LHC", static_cast<std::uint32_t>(c.text.size()),
                                         ZlibCrc(c.text), Encode(c.text));
        EXPECT_TRUE(container == expected);
        EXPECT_TRUE(Decompress(container) == c.text);
    }
}

TEST(Container, CompressWritesFromPositionZeroOfBothStreams)
{
    platform::TMemoryStream input(ToBytes("A"));
    // Position 1 is the end of this one-byte input, so compressing from the current position would
    // find no text. Likewise the output stands after "xy", and both bytes must be overwritten by
    // the 14-byte container.
    input.SetPosition(1);
    platform::TMemoryStream output;
    output.WriteBuffer("xy", 2);
    dmq::CompressStreamLZH(input, output);
    EXPECT_EQ(output.Bytes(), Compress(ToBytes("A")));
}

// Claims 2^31 bytes without holding them.
class HugeStream : public platform::TStream
{
public:
    std::size_t Read(void*, std::size_t) override
    {
        ++reads;
        return 0;
    }
    std::size_t Write(const void*, std::size_t) override { return 0; }
    std::int64_t Seek(std::int64_t offset, platform::SeekOrigin origin) override
    {
        switch (origin) {
        case platform::SeekOrigin::Beginning:
            m_position = offset;
            break;
        case platform::SeekOrigin::Current:
            m_position += offset;
            break;
        case platform::SeekOrigin::End:
            m_position = kSize + offset;
            break;
        }
        return m_position;
    }
    void SetSize(std::int64_t) override {}

    // One more than the largest signed 32-bit value, 2147483647, so it is the smallest size that
    // no longer fits.
    static constexpr std::int64_t kSize = std::int64_t{1} << 31;
    int reads = 0;

private:
    std::int64_t m_position = 0;
};

TEST(Container, InputTooLargeForTheSizeFieldIsRefusedBeforeWriting)
{
    HugeStream input;
    platform::TMemoryStream output;
    try {
        dmq::CompressStreamLZH(input, output);
        FAIL() << "no exception";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.Message(), "Compression Error: Size Overflow !");
    }
    // No read and no output means the size was refused before work began, not after a partial
    // container.
    EXPECT_EQ(input.reads, 0);
    EXPECT_EQ(output.Size(), 0);
}

// The output size is filled in on success as well as on failure, so partial output can be checked.
struct Failure
{
    std::string message;
    bool readError = false;
    std::int64_t outputSize = 0;
};

// Returns the failure of decompressing the container; an empty message when it succeeded.
Failure DecompressFailure(const Bytes& container, platform::TMemoryStream& output)
{
    platform::TMemoryStream input(container);
    Failure failure;
    try {
        dmq::DecompressStreamLZH(input, output);
    } catch (const platform::Exception& e) {
        failure.message = e.Message();
        // Catching by reference keeps the exception's real type, and the pointer form of the cast
        // gives null for other types instead of throwing.
        failure.readError = dynamic_cast<const platform::EReadError*>(&e) != nullptr;
    }
    failure.outputSize = output.Size();
    return failure;
}

TEST(Container, EveryErrorIsRefusedWithItsText)
{
    const Bytes codeOfA = {0xE6, 0x80};
    const std::uint32_t crcOfA = 0xD3D99E8Bu;
    const Bytes codeOf61Blanks = {0xC5, 0x1D, 0xEB, 0x00};
    const Bytes text = CatalogueText(3, 40);
    Bytes truncated = Compress(text);
    // Cuts into the code while the header still promises the full text.
    truncated.resize(truncated.size() - 3);

    struct Case
    {
        const char* name;
        Bytes container;
        const char* message;
        std::int64_t outputSize;
    };
    // The size limit is 48 per code byte plus 60. Two code bytes allow 2 * 48 + 60 = 156, so 157
    // is refused with nothing written while 156 is decoded; with no code the limit is 60, so 61
    // fails. 0xFFFFFFFF reads as -1 when signed. A CRC error comes after decoding, so those cases
    // expect the whole output to be there already.
    const Case kCases[] = {
        {"empty input", {}, kReadError, 0},
        {"shorter than the header", {'@', 'L', 'H', 'C', 1, 0, 0, 0, 0, 0, 0}, kReadError, 0},
        {"not a container", Container("TPF0", 1, crcOfA, codeOfA), kNotCompressed, 0},
        {"negative size", Container("@LHC", 0xFFFFFFFFu, 0, codeOfA), kSizeMismatch, 0},
        {"size beyond any code", Container("@LHC", 0x7FFFFFFFu, crcOfA, codeOfA), kSizeMismatch, 0},
        {"size without code", Container("@LHC", 61, 0, {}), kSizeMismatch, 0},
        {"size one above 48 per code byte + 60", Container("@LHC", 157, crcOfA, codeOfA),
         kSizeMismatch, 0},
        // Decoded to the full size; its zero-bit tail ends in a match that runs past it.
        {"size at the limit is decoded", Container("@LHC", 156, crcOfA, codeOfA), kSizeMismatch,
         156},
        {"last match runs past the size", Container("@LHC", 30, 0, codeOf61Blanks), kSizeMismatch,
         30},
        {"wrong CRC", Container("@LHC", 1, crcOfA ^ 1, codeOfA), kCrcError, 1},
        {"code ends early", truncated, kCrcError, static_cast<std::int64_t>(text.size())},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        platform::TMemoryStream output;
        const Failure failure = DecompressFailure(c.container, output);
        EXPECT_EQ(failure.message, c.message);
        // This compares addresses, not text. It works because the table entries point at the same
        // kReadError array; a literal with equal wording need not match.
        EXPECT_EQ(failure.readError, c.message == kReadError);
        EXPECT_EQ(failure.outputSize, c.outputSize);
    }
}

TEST(Container, OutputThatWasNotEmptyIsASizeMismatch)
{
    // The container stores size 1, but the stream already holds 100 bytes.
    platform::TMemoryStream output(Bytes(100, 'x'));
    const Failure failure = DecompressFailure(Compress(ToBytes("A")), output);
    EXPECT_EQ(failure.message, kSizeMismatch);
}

// Truncations at every length and random bit flips: each either fails with one of the
// container's texts, never writing past the stored size, or yields the original text.
TEST(Container, DamagedContainersFailCleanly)
{
    const Bytes text = CatalogueText(11, 60);
    const Bytes container = Compress(text);
    const std::set<std::string> known = {kSizeMismatch, kCrcError, kNotCompressed, kReadError};

    auto check = [&](const Bytes& damaged) {
        platform::TMemoryStream output;
        const Failure failure = DecompressFailure(damaged, output);
        // Success is acceptable for a damaged container only if the text is intact. Flips can
        // cancel out when the same bit is drawn twice.
        if (failure.message.empty()) {
            EXPECT_TRUE(output.Bytes() == text);
            return;
        }
        EXPECT_EQ(known.count(failure.message), 1u) << failure.message;
        // Shorter input has no complete header, so the size bound is checked from 12 bytes on.
        if (damaged.size() >= 12) {
            std::int32_t stored;
            std::memcpy(&stored, damaged.data() + 4, 4);
            // A flipped top bit makes the stored size negative; clamping to 0 then demands empty
            // output.
            EXPECT_LE(failure.outputSize, std::max<std::int32_t>(stored, 0));
        }
    };

    for (std::size_t length = 0; length < container.size(); ++length) {
        SCOPED_TRACE("truncated to " + std::to_string(length));
        check(Bytes(container.begin(), container.begin() + static_cast<std::ptrdiff_t>(length)));
    }

    const std::uint32_t seed = 424242;
    std::printf("bit flips: seed %u\n", seed);
    // A fixed seed with plain remainders repeats the same flips on each run, so the round number
    // in the trace identifies a failing container.
    std::mt19937 random(seed);
    for (int round = 0; round < 1000; ++round) {
        Bytes damaged = container;
        const int flips = 1 + static_cast<int>(random() % 3);
        for (int f = 0; f < flips; ++f) {
            damaged[random() % damaged.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        }
        SCOPED_TRACE("round " + std::to_string(round));
        check(damaged);
    }
}

} // namespace
