#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/Exceptions.h"
#include "platform/Streams.h"

namespace lzh {

// A failure of the coder itself; stream failures propagate as the streams raise them.
class ElzhException : public platform::Exception
{
public:
    using Exception::Exception;
};

// LZHUF: LZSS over a 4096-byte ring searched through binary trees, with adaptive Huffman coding
// of literals and match lengths (3 to 60) and fixed prefix codes for the upper six bits of match
// positions. The first 4036 ring bytes start as blanks and coding starts at ring position 4036,
// in both directions. The code has no header and no length; bits run most significant first and
// the last byte is padded with zero bits.
//
// The coder reads its input and writes its output one byte per stream call, at the streams'
// current positions. It does not own the streams. Each call starts from the initial state.
class TLZH
{
public:
    TLZH(platform::TStream& input, platform::TStream& output);
    ~TLZH();
    TLZH(const TLZH&) = delete;
    TLZH& operator=(const TLZH&) = delete;

    // Encodes the input from its position to its end and writes the code. Returns the number of
    // input bytes consumed, also stored in count. Raises ElzhException when the tables cannot be
    // allocated.
    std::int64_t EncodeStream(std::int64_t& count);

    // Decodes code from the input and writes at most count bytes. Past the end of the input the
    // code continues with zero bits, so a short code still yields count bytes. Returns how many
    // bytes the code described: count for a well-formed code, more when its last match runs past
    // count (the excess is not written). Raises ElzhException when the tables cannot be
    // allocated.
    std::int64_t DecodeStream(std::int64_t count);

    // The number of code bytes the last EncodeStream wrote.
    std::int64_t CodeSize() const { return m_codeSize; }

    // Called by DecodeStream for every match it decodes, before its bytes are written: the output
    // offset where the match starts, its length and its position value (the distance minus one).
    std::function<void(std::int64_t offset, int length, int position)> OnDecodedMatch;

private:
    struct Tables;

    // Delivers the smaller of requested and the bytes left in the input.
    void ReadFromInput(std::uint8_t* buffer, std::size_t requested, std::size_t& delivered);
    void WriteToOutput(const std::uint8_t* buffer, std::size_t count, std::size_t& written);

    void AllocCoderTables();
    void FreeCoderTables();
    void InitSearchTrees();
    void InsertTreeNode(int r);
    void DeleteTreeNode(int p);
    void InitHuffman();
    void RebuildHuffman();
    void UpdateHuffman(int symbol);
    void EncodeSymbol(int symbol);
    void EncodeMatchPosition(int position);
    void WriteBits(int length, std::uint32_t code);
    void FlushBits();
    int ReadBit();
    int ReadByte();
    int DecodeSymbol();
    int DecodeMatchPosition();
    void FillReadBuffer();

    platform::TStream& m_input;
    platform::TStream& m_output;
    std::unique_ptr<Tables> m_tables;

    std::uint16_t m_readBuffer = 0;
    int m_readBits = 0;
    std::uint64_t m_writeBuffer = 0;
    int m_writeBits = 0;
    std::int64_t m_codeSize = 0;
    std::int64_t m_textSize = 0;

    int m_matchPosition = 0;
    int m_matchLength = 0;
};

} // namespace lzh
