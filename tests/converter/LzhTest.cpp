#include "converter/lzh.h"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include <lha_decoder.h>

#include "platform/Streams.h"
#include "tests/converter/CompressTestSupport.h"

namespace {

using namespace compress_test;

// liblhasa's -lh1- decoder is the same LZHUF; it is told the uncompressed length.
Bytes DecodeWithLhasa(const Bytes& code, std::size_t length)
{
    struct Source
    {
        const Bytes& code;
        std::size_t position = 0;
    } source{code};
    const LHADecoderCallback callback = [](void* buffer, std::size_t size,
                                           void* data) -> std::size_t {
        auto& s = *static_cast<Source*>(data);
        const std::size_t n = std::min(size, s.code.size() - s.position);
        std::memcpy(buffer, s.code.data() + s.position, n);
        s.position += n;
        return n;
    };
    char name[] = "-lh1-";
    LHADecoderType* type = lha_decoder_for_name(name);
    if (type == nullptr) {
        ADD_FAILURE() << "liblhasa has no -lh1- decoder";
        return {};
    }
    LHADecoder* decoder = lha_decoder_new(type, callback, &source, length);
    Bytes text;
    std::uint8_t buffer[4096];
    for (;;) {
        const std::size_t n = lha_decoder_read(decoder, buffer, sizeof buffer);
        if (n == 0) {
            break;
        }
        text.insert(text.end(), buffer, buffer + n);
    }
    lha_decoder_free(decoder);
    return text;
}

struct Match
{
    std::int64_t offset;
    int length;
    int position;
    bool operator==(const Match& other) const
    {
        return std::tie(offset, length, position) ==
               std::tie(other.offset, other.length, other.position);
    }
};

void PrintTo(const Match& m, std::ostream* os)
{
    *os << "{offset " << m.offset << ", length " << m.length << ", position " << m.position << "}";
}

struct Trace
{
    Decoded decoded;
    std::vector<Match> matches;
    std::int64_t symbols = 0;
};

Trace DecodeTraced(const Bytes& code, std::int64_t count)
{
    platform::TMemoryStream input(code);
    platform::TMemoryStream output;
    lzh::TLZH coder(input, output);
    Trace trace;
    std::int64_t matchedBytes = 0;
    coder.OnDecodedMatch = [&](std::int64_t offset, int length, int position) {
        trace.matches.push_back({offset, length, position});
        matchedBytes += length;
    };
    trace.decoded.described = coder.DecodeStream(count);
    trace.decoded.text = output.Bytes();
    trace.symbols =
        static_cast<std::int64_t>(trace.matches.size()) + (trace.decoded.described - matchedBytes);
    return trace;
}

Bytes Blanks(std::size_t count)
{
    return Bytes(count, ' ');
}

// 60 distinct bytes without blanks, so that nothing in them matches before they repeat.
Bytes DistinctBlock()
{
    Bytes block(60);
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<std::uint8_t>('A' + i);
    }
    return block;
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

struct RoundTripCase
{
    const char* name;
    Bytes (*make)();
};

const RoundTripCase kRoundTripCases[] = {
    {"Empty", [] { return Bytes(); }},
    {"Short", [] { return ToBytes("Vortil lemezkatalogus"); }},
    {"Blanks61", [] { return Blanks(61); }},
    {"Random100K", [] { return RandomBytes(20261215, 100 * 1024); }},
    {"CatalogueText", [] { return CatalogueText(7, 9000); }},
};

void PrintTo(const RoundTripCase& c, std::ostream* os)
{
    *os << c.name;
}

class LzhRoundTrip : public testing::TestWithParam<RoundTripCase>
{};

TEST_P(LzhRoundTrip, OurDecoderAndLhasaGiveTheInputBack)
{
    const Bytes text = GetParam().make();
    const Bytes code = Encode(text);
    ASSERT_TRUE(!code.empty() || text.empty());

    const Decoded ours = Decode(code, static_cast<std::int64_t>(text.size()));
    EXPECT_EQ(ours.described, static_cast<std::int64_t>(text.size()));
    EXPECT_TRUE(ours.text == text) << "our decoder differs";
    EXPECT_TRUE(DecodeWithLhasa(code, text.size()) == text) << "liblhasa differs";
}

INSTANTIATE_TEST_SUITE_P(Inputs, LzhRoundTrip, testing::ValuesIn(kRoundTripCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LzhCoder, LongTextRebuildsTheTreeAndStillRoundTrips)
{
    const Bytes text = CatalogueText(7, 9000);
    const Trace trace = DecodeTraced(Encode(text), static_cast<std::int64_t>(text.size()));
    // The root's frequency starts at 314 and reaches 0x8000 after some 32,500 symbols.
    EXPECT_GT(trace.symbols, 65536);
    EXPECT_TRUE(trace.decoded.text == text);
}

// Worked by hand from the initial tree (leaf n's parent is 314 + n / 2, the odd child is bit 1),
// the position tables and the blank ring start.
TEST(LzhCoder, CodeOfSmallInputsMatchesHandWorkedBits)
{
    struct Case
    {
        const char* name;
        Bytes text;
        Bytes code;
    };
    const Case kCases[] = {
        {"empty", {}, {}},
        // 'A' (leaf 65): 111001101, padded.
        {"one literal", ToBytes("A"), {0xE6, 0x80}},
        // Symbol 313 (length 60): 11000101; position 59: 000 111011; then blank (leaf 32):
        // 110101100, padded.
        {"61 blanks", Blanks(61), {0xC5, 0x1D, 0xEB, 0x00}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Encode(c.text), c.code);
        EXPECT_TRUE(Decode(c.code, static_cast<std::int64_t>(c.text.size())).text == c.text);
    }
}

TEST(LzhCoder, EncoderPicksMatchesAsTheReferenceTreeSearchDoes)
{
    const Bytes block = DistinctBlock();
    const Bytes blockStart(block.begin(), block.begin() + 10);
    struct Case
    {
        const char* name;
        Bytes text;
        std::vector<Match> matches;
    };
    const Case kCases[] = {
        // The third "abcde" matches five bytes at distances 12 and 6; both lie on the search
        // path and the smaller wins.
        {"equal length, smaller distance", ToBytes("abcdeQabcdeRabcdeS"), {{6, 5, 5}, {12, 5, 5}}},
        // "abcdeQ" went left of "abcdeR", off the path of "abcdeS": the tree finds only the
        // farther one.
        {"nearer candidate off the search path",
         ToBytes("abcdeRabcdeQabcdeS"),
         {{6, 5, 5}, {12, 5, 11}}},
        // The second block matches all 60 bytes, which stops the search and puts the second
        // block in the first one's place; the prefix after it then matches the nearer block.
        {"60-byte match stops the search",
         Concat({block, block, blockStart, ToBytes("!")}),
         {{60, 60, 59}, {120, 10, 59}}},
        {"blanks match the ring start", Blanks(61), {{0, 60, 59}}},
        // Past the text the encoder's ring holds zeros, so the blanks after "x" match five bytes
        // and the nearest candidate wins; a blank ring there would give a 60-byte match at
        // position 60.
        {"zeros past the text end the match", Concat({ToBytes("x"), Blanks(5)}), {{1, 5, 5}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Trace trace = DecodeTraced(Encode(c.text), static_cast<std::int64_t>(c.text.size()));
        EXPECT_EQ(trace.matches, c.matches);
        EXPECT_TRUE(trace.decoded.text == c.text);
    }
}

TEST(LzhCoder, DecoderProducesTheCountItIsGiven)
{
    const Bytes abc = Encode(ToBytes("abc"));
    Bytes padded = abc;
    padded.resize(abc.size() + 16, 0);

    const Decoded longer = Decode(abc, 10);
    ASSERT_EQ(longer.text.size(), 10u);
    EXPECT_GE(longer.described, 10);
    EXPECT_EQ(Bytes(longer.text.begin(), longer.text.begin() + 3), ToBytes("abc"));
    // Past the end of the code the decoder reads zero bits.
    EXPECT_TRUE(Decode(padded, 10).text == longer.text);

    const Decoded shorter = Decode(abc, 2);
    EXPECT_EQ(shorter.text, ToBytes("ab"));
    EXPECT_EQ(shorter.described, 2);

    EXPECT_TRUE(Decode(abc, 0).text.empty());
}

TEST(LzhCoder, MatchRunningPastTheCountIsCountedButNotWritten)
{
    // The code of 61 blanks starts with a 60-byte match.
    const Decoded decoded = Decode(Encode(Blanks(61)), 30);
    EXPECT_EQ(decoded.text, Blanks(30));
    EXPECT_EQ(decoded.described, 60);
}

TEST(LzhCoder, CorruptMatchIntoUnwrittenRingReadsBlanks)
{
    // Symbol 313 (length 60) 11000101, then position 4095 (11111111 111111): the match starts at
    // the write position itself, in ring bytes no text has reached.
    const Trace trace = DecodeTraced({0xC5, 0xFF, 0xFC}, 60);
    EXPECT_EQ(trace.matches, (std::vector<Match>{{0, 60, 4095}}));
    EXPECT_EQ(trace.decoded.text, Blanks(60));
}

} // namespace
