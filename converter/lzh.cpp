/*
 * Compresses a stream with LZHUF and expands it again. The encoder slides a 4096-byte ring over
 * the input, finds the longest earlier match through binary search trees, and sends a literal or a
 * length symbol through an adaptive Huffman tree, with a match's position following in a fixed
 * prefix code. The decoder reads the same symbols and rebuilds the ring from its own output. Both
 * sides update the Huffman tree after each symbol, so they understand each other only while
 * initial values, update order and rebuild points agree. The working tables exist only during one
 * EncodeStream or DecodeStream call.
 */
#include "converter/lzh.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

namespace lzh {

namespace {

constexpr int kRingSize = 4096;
constexpr int kRingMask = kRingSize - 1;
constexpr int kMaxMatch = 60;
// A match has to be longer than this to be coded as one, so the shortest is 3 bytes.
constexpr int kThreshold = 2;
constexpr int kStart = kRingSize - kMaxMatch;
// One past the last node. The link arrays have a slot at this index, so writing through a missing
// child lands there harmlessly and needs no test.
constexpr int kNil = kRingSize;

// 256 literals plus the 58 match lengths 3 to 60 make 314 symbols, numbered 0 to 313. The tree
// then has 627 nodes with the root at 626.
constexpr int kSymbols = 256 - kThreshold + kMaxMatch;
constexpr int kTreeSize = kSymbols * 2 - 1;
constexpr int kRoot = kTreeSize - 1;
constexpr unsigned kMaxFrequency = 0x8000;

constexpr std::uint8_t kBlank = 0x20;

// The fixed prefix codes of a match position's upper six bits: lengths and left-aligned codes.
constexpr std::array<std::uint8_t, 64> kPositionLength = {
    3, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
};
constexpr std::array<std::uint8_t, 64> kPositionCode = {
    0x00, 0x20, 0x30, 0x40, 0x50, 0x58, 0x60, 0x68, 0x70, 0x78, 0x80, 0x88, 0x90, 0x94, 0x98, 0x9C,
    0xA0, 0xA4, 0xA8, 0xAC, 0xB0, 0xB4, 0xB8, 0xBC, 0xC0, 0xC2, 0xC4, 0xC6, 0xC8, 0xCA, 0xCC, 0xCE,
    0xD0, 0xD2, 0xD4, 0xD6, 0xD8, 0xDA, 0xDC, 0xDE, 0xE0, 0xE2, 0xE4, 0xE6, 0xE8, 0xEA, 0xEC, 0xEE,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,
};

// The decoding tables, indexed by the next eight code bits: the upper six position bits and the
// length of their code. They are the reference's 256-entry tables, derived from the codes above.
struct PositionDecodeTables
{
    std::array<std::uint8_t, 256> code{};
    std::array<std::uint8_t, 256> length{};
};

// A code of n bits fills the 2^(8-n) byte values that begin with it. Code 1 is 0x20 with 4 bits,
// so it takes the 16 entries 0x20 to 0x2F. The 64 spans add up to 256, leaving no entry unset.
constexpr PositionDecodeTables MakePositionDecodeTables()
{
    PositionDecodeTables tables;
    for (int i = 0; i < 64; ++i) {
        const int span = 1 << (8 - kPositionLength[i]);
        for (int b = 0; b < span; ++b) {
            tables.code[kPositionCode[i] + b] = static_cast<std::uint8_t>(i);
            tables.length[kPositionCode[i] + b] = kPositionLength[i];
        }
    }
    return tables;
}

constexpr PositionDecodeTables kPositionDecode = MakePositionDecodeTables();

// These check the last byte value of each code length, where a wrong span or start would show.
static_assert(kPositionDecode.code[0x1F] == 0 && kPositionDecode.length[0x1F] == 3);
static_assert(kPositionDecode.code[0x4F] == 3 && kPositionDecode.length[0x4F] == 4);
static_assert(kPositionDecode.code[0x8F] == 11 && kPositionDecode.length[0x8F] == 5);
static_assert(kPositionDecode.code[0xBF] == 23 && kPositionDecode.length[0xBF] == 6);
static_assert(kPositionDecode.code[0xEF] == 47 && kPositionDecode.length[0xEF] == 7);
static_assert(kPositionDecode.code[0xFF] == 63 && kPositionDecode.length[0xFF] == 8);

} // namespace

struct TLZH::Tables
{
    std::array<std::uint16_t, kRingSize + 1> leftChild;
    // kNil here means that the string starting at this ring position is in no tree.
    std::array<std::uint16_t, kRingSize + 1> parent;
    // 4096 nodes, then the roots of the 256 trees (one per first byte).
    std::array<std::uint16_t, kRingSize + 257> rightChild;
    // The ring, then a copy of its first 59 bytes so that comparisons run across its end.
    std::array<std::uint8_t, kRingSize + kMaxMatch - 1> ring;
    // Kept in ascending order by node index, which UpdateHuffman relies on; the extra last slot
    // holds its sentinel.
    std::array<std::uint16_t, kTreeSize + 1> frequency;
    // Parents of the nodes, then at kTreeSize + symbol the node of each symbol's leaf.
    std::array<std::uint16_t, kTreeSize + kSymbols> huffmanParent;
    // A node's children are huffmanChild[n] and huffmanChild[n] + 1; a leaf holds
    // kTreeSize + symbol.
    std::array<std::uint16_t, kTreeSize> huffmanChild;
};

TLZH::TLZH(platform::TStream& input, platform::TStream& output) : m_input(input), m_output(output)
{}

// Defined here because destroying the tables needs the complete type, which only this source file
// has.
TLZH::~TLZH() = default;

// Limits the request to what is left, so the end of the input shows as delivered being 0 instead
// of a read error.
void TLZH::ReadFromInput(std::uint8_t* buffer, std::size_t requested, std::size_t& delivered)
{
    const std::int64_t left = m_input.Size() - m_input.Position();
    delivered = left <= 0 ? 0 : static_cast<std::size_t>(std::min<std::int64_t>(requested, left));
    if (delivered > 0) {
        m_input.ReadBuffer(buffer, delivered);
    }
}

void TLZH::WriteToOutput(const std::uint8_t* buffer, std::size_t count, std::size_t& written)
{
    m_output.WriteBuffer(buffer, count);
    written = count;
}

void TLZH::AllocCoderTables()
{
    try {
        // Value-initialised: the encoder relies on the zeros beyond the blank fill.
        m_tables = std::make_unique<Tables>();
    } catch (const std::bad_alloc&) {
        throw ElzhException("LZH : Cannot get memory for dictionary tables");
    }
}

void TLZH::FreeCoderTables()
{
    m_tables.reset();
}

// The root for first byte b is rightChild[4097 + b]. A node's own child links need no reset, as
// InsertTreeNode sets them on entry.
void TLZH::InitSearchTrees()
{
    Tables& t = *m_tables;
    std::fill(t.rightChild.begin() + kRingSize + 1, t.rightChild.end(), kNil);
    std::fill(t.parent.begin(), t.parent.begin() + kRingSize, kNil);
}

// Adds the 60-byte string at r to the tree of its first byte. The strings compared on the way down
// yield the longest match, left in m_matchLength and m_matchPosition for EncodeStream; a length of
// 0 means none above two bytes.
void TLZH::InsertTreeNode(int r)
{
    Tables& t = *m_tables;
    const std::uint8_t* key = &t.ring[r];
    // Starts to the right, because a root has only a right link; leftChild has no slot for the
    // roots.
    int cmp = 1;
    int p = kRingSize + 1 + key[0];
    t.rightChild[r] = t.leftChild[r] = kNil;
    m_matchLength = 0;
    for (;;) {
        if (cmp >= 0) {
            if (t.rightChild[p] == kNil) {
                t.rightChild[p] = static_cast<std::uint16_t>(r);
                t.parent[r] = static_cast<std::uint16_t>(p);
                return;
            }
            p = t.rightChild[p];
        } else {
            if (t.leftChild[p] == kNil) {
                t.leftChild[p] = static_cast<std::uint16_t>(r);
                t.parent[r] = static_cast<std::uint16_t>(p);
                return;
            }
            p = t.leftChild[p];
        }
        int i = 1;
        for (; i < kMaxMatch; ++i) {
            cmp = key[i] - t.ring[p + i];
            if (cmp != 0) {
                break;
            }
        }
        if (i > kThreshold) {
            // The distance back, less one: r = 100 and p = 90 give 9. The mask handles the ring's
            // end, so r = 2 and p = 4090 give 7.
            const int position = ((r - p) & kRingMask) - 1;
            if (i > m_matchLength) {
                m_matchPosition = position;
                m_matchLength = i;
                if (m_matchLength >= kMaxMatch) {
                    break;
                }
            } else if (i == m_matchLength && position < m_matchPosition) {
                m_matchPosition = position;
            }
        }
    }
    // A full-length match: r takes p's place in the tree.
    t.parent[r] = t.parent[p];
    t.leftChild[r] = t.leftChild[p];
    t.rightChild[r] = t.rightChild[p];
    t.parent[t.leftChild[p]] = static_cast<std::uint16_t>(r);
    t.parent[t.rightChild[p]] = static_cast<std::uint16_t>(r);
    // The right link is tested first because the parent may be a root, which leftChild cannot be
    // indexed with.
    if (t.rightChild[t.parent[p]] == p) {
        t.rightChild[t.parent[p]] = static_cast<std::uint16_t>(r);
    } else {
        t.leftChild[t.parent[p]] = static_cast<std::uint16_t>(r);
    }
    // Marks p as removed, so a later DeleteTreeNode(p) returns at once.
    t.parent[p] = kNil;
}

// Takes p's string out of its tree before its ring slot is reused. A node with at most one child
// is replaced by that child or kNil; one with two children by the largest node of its left
// subtree, which keeps the search order.
void TLZH::DeleteTreeNode(int p)
{
    Tables& t = *m_tables;
    if (t.parent[p] == kNil) {
        return;
    }
    int q;
    if (t.rightChild[p] == kNil) {
        q = t.leftChild[p];
    } else if (t.leftChild[p] == kNil) {
        q = t.rightChild[p];
    } else {
        q = t.leftChild[p];
        if (t.rightChild[q] != kNil) {
            do {
                q = t.rightChild[q];
            } while (t.rightChild[q] != kNil);
            // q has no right child, so its left child can move up into its place before q takes
            // over p's links.
            t.rightChild[t.parent[q]] = t.leftChild[q];
            t.parent[t.leftChild[q]] = t.parent[q];
            t.leftChild[q] = t.leftChild[p];
            t.parent[t.leftChild[p]] = static_cast<std::uint16_t>(q);
        }
        t.rightChild[q] = t.rightChild[p];
        t.parent[t.rightChild[p]] = static_cast<std::uint16_t>(q);
    }
    t.parent[q] = t.parent[p];
    if (t.rightChild[t.parent[p]] == p) {
        t.rightChild[t.parent[p]] = static_cast<std::uint16_t>(q);
    } else {
        t.leftChild[t.parent[p]] = static_cast<std::uint16_t>(q);
    }
    t.parent[p] = kNil;
}

// Starts with each symbol counted once and joins neighbours pairwise: leaves 0 and 1 form node
// 314, and so on up to the root, whose frequency is 314.
void TLZH::InitHuffman()
{
    Tables& t = *m_tables;
    for (int i = 0; i < kSymbols; ++i) {
        t.frequency[i] = 1;
        t.huffmanChild[i] = static_cast<std::uint16_t>(i + kTreeSize);
        t.huffmanParent[i + kTreeSize] = static_cast<std::uint16_t>(i);
    }
    for (int i = 0, j = kSymbols; j <= kRoot; i += 2, ++j) {
        t.frequency[j] = static_cast<std::uint16_t>(t.frequency[i] + t.frequency[i + 1]);
        t.huffmanChild[j] = static_cast<std::uint16_t>(i);
        t.huffmanParent[i] = t.huffmanParent[i + 1] = static_cast<std::uint16_t>(j);
    }
    // The sentinel that stops the search for a node to exchange with.
    t.frequency[kTreeSize] = 0xFFFF;
    // A parent of 0 ends the climb in UpdateHuffman.
    t.huffmanParent[kRoot] = 0;
}

// Halves the leaf counts and builds the tree anew, so the 16-bit frequencies cannot overflow and
// recent symbols weigh more.
void TLZH::RebuildHuffman()
{
    Tables& t = *m_tables;
    int leaves = 0;
    for (int i = 0; i < kTreeSize; ++i) {
        if (t.huffmanChild[i] >= kTreeSize) {
            // Rounded up, so no count falls to 0: 1 stays 1 and 5 becomes 3. The leaves are packed
            // to the front in their old order, never past the node being read.
            t.frequency[leaves] = static_cast<std::uint16_t>((t.frequency[i] + 1) / 2);
            t.huffmanChild[leaves] = t.huffmanChild[i];
            ++leaves;
        }
    }
    for (int i = 0, j = kSymbols; j < kTreeSize; i += 2, ++j) {
        const unsigned f = t.frequency[i] + t.frequency[i + 1];
        t.frequency[j] = static_cast<std::uint16_t>(f);
        int k = j - 1;
        // Finds the sorted place for the new inner node. Its sum is not below either child's
        // frequency, so the search stops at i + 1 at the latest and the node lands behind its
        // children.
        while (f < t.frequency[k]) {
            --k;
        }
        ++k;
        const std::size_t moved = static_cast<std::size_t>(j - k) * sizeof(std::uint16_t);
        std::memmove(&t.frequency[k + 1], &t.frequency[k], moved);
        t.frequency[k] = static_cast<std::uint16_t>(f);
        std::memmove(&t.huffmanChild[k + 1], &t.huffmanChild[k], moved);
        t.huffmanChild[k] = static_cast<std::uint16_t>(i);
    }
    // Nodes have moved, so parents are derived again from the child links; for a leaf this also
    // records the symbol's node.
    for (int i = 0; i < kTreeSize; ++i) {
        const int k = t.huffmanChild[i];
        t.huffmanParent[k] = static_cast<std::uint16_t>(i);
        if (k < kTreeSize) {
            t.huffmanParent[k + 1] = static_cast<std::uint16_t>(i);
        }
    }
}

// Adds one to the symbol's leaf and to each node above it, exchanging nodes where needed to keep
// the frequencies ascending.
void TLZH::UpdateHuffman(int symbol)
{
    Tables& t = *m_tables;
    if (t.frequency[kRoot] == kMaxFrequency) {
        RebuildHuffman();
    }
    int c = t.huffmanParent[symbol + kTreeSize];
    do {
        const unsigned k = ++t.frequency[c];
        int l = c + 1;
        if (k > t.frequency[l]) {
            // Goes to the last node with a smaller count. With 3, 3, 3, 5 and the first raised to
            // 4, the exchange is with the third, giving 3, 3, 4, 5. The sentinel ends the search
            // at the root.
            while (k > t.frequency[++l]) {
            }
            --l;
            t.frequency[c] = t.frequency[l];
            t.frequency[l] = static_cast<std::uint16_t>(k);

            // The nodes trade subtrees, so the parent links below must follow. An inner node has
            // two children to correct, a leaf only its symbol's entry.
            const int i = t.huffmanChild[c];
            t.huffmanParent[i] = static_cast<std::uint16_t>(l);
            if (i < kTreeSize) {
                t.huffmanParent[i + 1] = static_cast<std::uint16_t>(l);
            }
            const int j = t.huffmanChild[l];
            t.huffmanChild[l] = static_cast<std::uint16_t>(i);
            t.huffmanParent[j] = static_cast<std::uint16_t>(c);
            if (j < kTreeSize) {
                t.huffmanParent[j + 1] = static_cast<std::uint16_t>(c);
            }
            t.huffmanChild[c] = static_cast<std::uint16_t>(j);
            c = l;
        }
        c = t.huffmanParent[c];
    } while (c != 0);
}

void TLZH::EncodeSymbol(int symbol)
{
    const Tables& t = *m_tables;
    // Gathered from the leaf up, so the leaf's bit ends lowest. The tree keeps the Huffman
    // property and its root's frequency stays at or below 0x8000, so a code is shorter than 24
    // bits; the reference's 16-bit accumulator would drop the upper bits of one above 16.
    std::uint32_t code = 0;
    int length = 0;
    int k = t.huffmanParent[symbol + kTreeSize];
    do {
        // Sibling pairs start at an even index, so the lowest bit tells which child k is;
        // DecodeSymbol adds the same bit to the child link.
        code |= static_cast<std::uint32_t>(k & 1) << length;
        ++length;
        k = t.huffmanParent[k];
    } while (k != kRoot);
    WriteBits(length, code);
    // Only after the code is written, because the decoder can update its tree only once it knows
    // the symbol.
    UpdateHuffman(symbol);
}

// Position 100 has upper part 1, sent as the four bits 0010, then its low six bits 36 as 100100. A
// position costs 9 to 14 bits.
void TLZH::EncodeMatchPosition(int position)
{
    const int upper = position >> 6;
    WriteBits(kPositionLength[upper], kPositionCode[upper] >> (8 - kPositionLength[upper]));
    WriteBits(6, static_cast<std::uint32_t>(position & 0x3F));
}

// Bits leave highest first, and fewer than eight stay behind for the next call. The code must have
// no bits set above length, since it is merged in with a plain OR.
void TLZH::WriteBits(int length, std::uint32_t code)
{
    m_writeBuffer = (m_writeBuffer << length) | code;
    m_writeBits += length;
    while (m_writeBits >= 8) {
        m_writeBits -= 8;
        const auto byte = static_cast<std::uint8_t>(m_writeBuffer >> m_writeBits);
        std::size_t written = 0;
        WriteToOutput(&byte, 1, written);
        m_codeSize += static_cast<std::int64_t>(written);
    }
    m_writeBuffer &= (std::uint64_t{1} << m_writeBits) - 1;
}

void TLZH::FlushBits()
{
    if (m_writeBits > 0) {
        // The last bits move to the top of the byte and zeros fill the rest: 101 becomes 0xA0. The
        // decoder stops by byte count, so the padding does no harm.
        const auto byte = static_cast<std::uint8_t>(m_writeBuffer << (8 - m_writeBits));
        std::size_t written = 0;
        WriteToOutput(&byte, 1, written);
        m_codeSize += static_cast<std::int64_t>(written);
    }
    m_writeBuffer = 0;
    m_writeBits = 0;
}

// Tops up to at least nine bits, enough for one ReadBit or ReadByte. Past the end of the input it
// supplies zero bits, so a truncated code still decodes to something and the caller has to check
// the result.
void TLZH::FillReadBuffer()
{
    while (m_readBits <= 8) {
        std::uint8_t byte = 0;
        std::size_t delivered = 0;
        ReadFromInput(&byte, 1, delivered);
        if (delivered == 0) {
            byte = 0;
        }
        m_readBuffer = static_cast<std::uint16_t>(m_readBuffer | (byte << (8 - m_readBits)));
        m_readBits += 8;
    }
}

int TLZH::ReadBit()
{
    FillReadBuffer();
    const int bit = m_readBuffer >> 15;
    m_readBuffer = static_cast<std::uint16_t>(m_readBuffer << 1);
    --m_readBits;
    return bit;
}

int TLZH::ReadByte()
{
    FillReadBuffer();
    const int byte = m_readBuffer >> 8;
    m_readBuffer = static_cast<std::uint16_t>(m_readBuffer << 8);
    m_readBits -= 8;
    return byte;
}

int TLZH::DecodeSymbol()
{
    const Tables& t = *m_tables;
    int c = t.huffmanChild[kRoot];
    // Values from kTreeSize upwards are leaves; anything lower is the first of two children.
    while (c < kTreeSize) {
        c = t.huffmanChild[c + ReadBit()];
    }
    c -= kTreeSize;
    UpdateHuffman(c);
    return c;
}

int TLZH::DecodeMatchPosition()
{
    int bits = ReadByte();
    const int upper = kPositionDecode.code[bits] << 6;
    // The first byte holds an n-bit code and 8 - n of the low six bits, so n - 2 are still to
    // come. For position 100 it is 0x29 with n = 4; two more zero bits give 0xA4, whose low six
    // bits are 36.
    for (int more = kPositionDecode.length[bits] - 2; more > 0; --more) {
        bits = (bits << 1) + ReadBit();
    }
    return upper | (bits & 0x3F);
}

std::int64_t TLZH::EncodeStream(std::int64_t& count)
{
    AllocCoderTables();
    // Frees the tables on each way out, including an exception from a stream.
    struct Release
    {
        TLZH& coder;
        ~Release() { coder.FreeCoderTables(); }
    } release{*this};
    Tables& t = *m_tables;

    m_textSize = 0;
    m_codeSize = 0;
    m_writeBuffer = 0;
    m_writeBits = 0;
    InitHuffman();
    InitSearchTrees();
    // Only the ring's start is blank; the rest stays zero as in the reference, whose matches
    // depend on it.
    std::fill_n(t.ring.begin(), kStart, kBlank);

    // s is the slot the next input byte overwrites and r the start of the text still to be coded.
    // s stays 60 ahead of r around the ring: 4036 + 60 wraps to 0.
    int s = 0;
    int r = kStart;
    int len = 0;
    for (; len < kMaxMatch; ++len) {
        std::size_t delivered = 0;
        ReadFromInput(&t.ring[r + len], 1, delivered);
        if (delivered == 0) {
            break;
        }
    }
    m_textSize = len;
    // Enters strings that begin in the blank area, so leading blanks in the input can match at
    // once. The string at r goes in last, because each insertion overwrites the match result.
    for (int i = 1; i <= kMaxMatch; ++i) {
        InsertTreeNode(r - i);
    }
    InsertTreeNode(r);

    while (len > 0) {
        // Near the end the comparison may have run past the real data, so the match is cut to what
        // is left.
        if (m_matchLength > len) {
            m_matchLength = len;
        }
        if (m_matchLength <= kThreshold) {
            m_matchLength = 1;
            EncodeSymbol(t.ring[r]);
        } else {
            // Length 3 becomes symbol 256 and length 60 becomes 313.
            EncodeSymbol(255 - kThreshold + m_matchLength);
            EncodeMatchPosition(m_matchPosition);
        }
        // Saved because the insertions below replace m_matchLength.
        const int lastMatchLength = m_matchLength;
        int i = 0;
        for (; i < lastMatchLength; ++i) {
            std::uint8_t byte = 0;
            std::size_t delivered = 0;
            ReadFromInput(&byte, 1, delivered);
            if (delivered == 0) {
                break;
            }
            // The old string leaves its tree before its bytes change, otherwise the tree would be
            // ordered by text no longer there.
            DeleteTreeNode(s);
            t.ring[s] = byte;
            if (s < kMaxMatch - 1) {
                t.ring[s + kRingSize] = byte;
            }
            s = (s + 1) & kRingMask;
            r = (r + 1) & kRingMask;
            InsertTreeNode(r);
        }
        m_textSize += i;
        // With the input used up, the window still moves over the coded bytes while len shrinks to
        // 0, which ends the outer loop.
        for (; i < lastMatchLength; ++i) {
            DeleteTreeNode(s);
            s = (s + 1) & kRingMask;
            r = (r + 1) & kRingMask;
            --len;
            if (len != 0) {
                InsertTreeNode(r);
            }
        }
    }
    FlushBits();
    count = m_textSize;
    return m_textSize;
}

// Decodes until count bytes are described; a count of 0 reads nothing. The result exceeds count
// when the last match runs over, which the caller can compare.
std::int64_t TLZH::DecodeStream(std::int64_t count)
{
    AllocCoderTables();
    struct Release
    {
        TLZH& coder;
        ~Release() { coder.FreeCoderTables(); }
    } release{*this};
    Tables& t = *m_tables;

    m_readBuffer = 0;
    m_readBits = 0;
    InitHuffman();
    // The whole ring is blank, so a corrupt code that reaches unwritten positions reads blanks.
    t.ring.fill(kBlank);

    int r = kStart;
    m_textSize = 0;
    while (m_textSize < count) {
        const int symbol = DecodeSymbol();
        if (symbol < 256) {
            const auto byte = static_cast<std::uint8_t>(symbol);
            std::size_t written = 0;
            WriteToOutput(&byte, 1, written);
            t.ring[r] = byte;
            r = (r + 1) & kRingMask;
            ++m_textSize;
            continue;
        }
        const int position = DecodeMatchPosition();
        const int length = symbol - 255 + kThreshold;
        if (OnDecodedMatch) {
            OnDecodedMatch(m_textSize, length, position);
        }
        // Undoes the encoder's distance less one: position 9 starts ten bytes back.
        const int from = (r - position - 1) & kRingMask;
        // Copies byte by byte because a match may overlap its own output: position 0 with length 5
        // repeats the last byte five times.
        for (int k = 0; k < length; ++k) {
            const std::uint8_t byte = t.ring[(from + k) & kRingMask];
            // Only a corrupt code runs past count; its excess is counted, never written.
            if (m_textSize < count) {
                std::size_t written = 0;
                WriteToOutput(&byte, 1, written);
            }
            t.ring[r] = byte;
            r = (r + 1) & kRingMask;
            ++m_textSize;
        }
    }
    return m_textSize;
}

} // namespace lzh
