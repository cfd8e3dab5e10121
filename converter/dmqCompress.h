#pragma once

#include <array>
#include <cstdint>

#include "platform/Streams.h"

namespace dmq {

// The CRC-32 of zlib and IEEE 802.3: reflected polynomial 0xEDB88320, initial value 0xFFFFFFFF,
// final value complemented.
class TCRC32
{
public:
    TCRC32();

    // The CRC-32 of the whole stream, read from its beginning in chunks of 10240 bytes. The
    // stream's position is restored. An empty stream gives 0.
    std::uint32_t CalcStreamCRC(platform::TStream& stream) const;

private:
    void BuildCRCTable();

    std::array<std::uint32_t, 256> m_table{};
};

// The compressed container, all integers little-endian:
//   offset 0   4 bytes   "@LHC"
//   offset 4   4 bytes   size of the uncompressed data, signed
//   offset 8   4 bytes   CRC-32 of the uncompressed data
//   offset 12  to end    LZHUF code of the uncompressed data
// Both routines work on the whole of both streams, from position 0.

// Writes the container of the whole input into the output. An empty input gives the 12-byte
// header with size 0 and CRC 0. Raises platform::Exception "Compression Error: Size Overflow !"
// for an input of more than 2^31 - 1 bytes, before writing anything.
void CompressStreamLZH(platform::TStream& input, platform::TStream& output);

// Reads the container in the input and writes the uncompressed bytes into the output, which is
// expected to be empty. Raises
//   platform::EReadError              for an input shorter than 12 bytes;
//   platform::Exception "Not LZH Compressed !"
//                                     when the input does not begin with "@LHC";
//   platform::Exception "Decompression Error: Size Mismatch !"
//                                     when the stored size is negative or larger than the code
//                                     can describe (checked before decoding), or when the code
//                                     describes another number of bytes or the output's size
//                                     differs afterwards; the output never grows past the
//                                     stored size;
//   platform::Exception "CRC Decompression Error !"
//                                     when the output's CRC-32 differs from the stored one.
void DecompressStreamLZH(platform::TStream& input, platform::TStream& output);

} // namespace dmq
