/*
 * Packs a stream into a checked container and unpacks it again, leaving the coding itself to
 * lzh::TLZH. Packing writes a header with magic, size and CRC-32, then lets the coder append its
 * code behind it. Unpacking reads the header first, since the coder needs the size to know when to
 * stop, and afterwards compares size and CRC with what was really produced. The coder works from
 * the streams' current positions, so the header must be handled before it runs.
 */
#include "converter/dmqCompress.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "converter/lzh.h"
#include "platform/Exceptions.h"

namespace dmq {

namespace {

constexpr std::size_t kChunkSize = 10240;
constexpr std::size_t kHeaderSize = 12;
constexpr char kMagic[4] = {'@', 'L', 'H', 'C'};

// A code bit holds at most six bytes (a 60-byte match costs at least one symbol bit and nine
// position bits), so a code of n bytes yields at most 48 * n; 60 more covers a final match.
constexpr std::int64_t kMaxBytesPerCodeByte = 48;
constexpr std::int64_t kMaxSizeSlack = 60;

// Shifts make the stored order independent of the host's: 0x12345678 becomes 78 56 34 12.
void PutLittleEndian(std::uint8_t* bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::uint32_t GetLittleEndian(const std::uint8_t* bytes)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        value |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
    }
    return value;
}

[[noreturn]] void ThrowSizeMismatch()
{
    throw platform::Exception("Decompression Error: Size Mismatch !");
}

} // namespace

TCRC32::TCRC32()
{
    BuildCRCTable();
}

// Each entry is the effect of eight shifts on one byte value, so CalcStreamCRC can take a byte per
// step. Entry 128 shifts down to 1 in seven rounds, and the eighth turns it into 0xEDB88320.
void TCRC32::BuildCRCTable()
{
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t value = i;
        for (int round = 0; round < 8; ++round) {
            value = (value & 1) != 0 ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        }
        m_table[i] = value;
    }
}

std::uint32_t TCRC32::CalcStreamCRC(platform::TStream& stream) const
{
    const std::int64_t saved = stream.Position();
    stream.SetPosition(0);
    std::int64_t remaining = stream.Size();
    std::uint32_t value = 0xFFFFFFFFu;
    std::vector<std::uint8_t> chunk(kChunkSize);
    while (remaining > 0) {
        const auto n = static_cast<std::size_t>(
            std::min<std::int64_t>(remaining, static_cast<std::int64_t>(kChunkSize)));
        const std::size_t got = stream.Read(chunk.data(), n);
        for (std::size_t i = 0; i < got; ++i) {
            value = m_table[(value ^ chunk[i]) & 0xFF] ^ (value >> 8);
        }
        // Counts the bytes asked for, not those delivered, so the loop ends even when a read comes
        // back short.
        remaining -= static_cast<std::int64_t>(n);
    }
    stream.SetPosition(saved);
    return ~value;
}

void CompressStreamLZH(platform::TStream& input, platform::TStream& output)
{
    lzh::TLZH coder(input, output);
    input.SetPosition(0);
    output.SetPosition(0);
    const std::int64_t size = input.Size();
    // The size field is read back as a signed 32-bit number, which sets this limit.
    if (size > std::numeric_limits<std::int32_t>::max()) {
        throw platform::Exception("Compression Error: Size Overflow !");
    }
    // CalcStreamCRC puts the input back to position 0, where EncodeStream has to start reading.
    const std::uint32_t crc = TCRC32().CalcStreamCRC(input);

    std::uint8_t header[kHeaderSize];
    std::memcpy(header, kMagic, sizeof kMagic);
    PutLittleEndian(header + 4, static_cast<std::uint32_t>(size));
    PutLittleEndian(header + 8, crc);
    output.WriteBuffer(header, sizeof header);

    std::int64_t count = 0;
    coder.EncodeStream(count);
}

void DecompressStreamLZH(platform::TStream& input, platform::TStream& output)
{
    lzh::TLZH coder(input, output);
    input.SetPosition(0);
    output.SetPosition(0);

    std::uint8_t header[kHeaderSize];
    input.ReadBuffer(header, sizeof header);
    if (std::memcmp(header, kMagic, sizeof kMagic) != 0) {
        throw platform::Exception("Not LZH Compressed !");
    }
    // Back to signed, so four bytes of FF become -1 and are refused below.
    const auto size = static_cast<std::int32_t>(GetLittleEndian(header + 4));
    const std::uint32_t crc = GetLittleEndian(header + 8);

    // Refused before anything is decoded or allocated: a corrupt size must not make the output
    // grow without bound.
    const std::int64_t codeBytes = std::max<std::int64_t>(input.Size() - kHeaderSize, 0);
    // An input of 112 bytes has 100 code bytes and may claim at most 4860 bytes.
    if (size < 0 || size > kMaxBytesPerCodeByte * codeBytes + kMaxSizeSlack) {
        ThrowSizeMismatch();
    }
    // The result also counts bytes a final match describes beyond size, which are not written, so
    // such a code is caught although the output has the right length. The output's own size
    // differs when it already held more data.
    const std::int64_t described = coder.DecodeStream(size);
    if (described != size || output.Size() != size) {
        ThrowSizeMismatch();
    }
    // This can only be checked once everything is written, so the output already holds the decoded
    // bytes when the exception is raised.
    if (TCRC32().CalcStreamCRC(output) != crc) {
        throw platform::Exception("CRC Decompression Error !");
    }
}

} // namespace dmq
