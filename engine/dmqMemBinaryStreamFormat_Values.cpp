/*
 * Converts between the tagged binary values of a stream and program values: integers, 80-bit
 * extended floats, currencies, lists and text in Windows-1250, UTF-8 or UTF-16. Number conversions
 * work on integer bit patterns, so rounding does not depend on the host's floating-point mode. The
 * writer gathers bytes in a buffer that goes to the stream when full or flushed. The reader
 * refills its own buffer from the stream and looks at a value's tag before consuming it, so that a
 * caller can choose another path or skip the value whole. Text is checked for ASCII first, because
 * ASCII needs no conversion.
 */
#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "engine/dmqMemBinaryStreamFormat.h"
#include "platform/Exceptions.h"
#include "platform/Utf8.h"
#include "platform/Win1250.h"

namespace DMQ_NAMESPACE {

namespace {

using u128 = unsigned __int128;

// An exponent field of 16383 stands for 2^0; the top bit of the 16-bit field beside it is the
// sign.
constexpr int kExtendedBias = 16383;
constexpr std::uint16_t kExtendedMaxExponent = 0x7FFF;
constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;
constexpr std::uint64_t kDoubleFraction = (std::uint64_t{1} << 52) - 1;
constexpr std::uint64_t kDoubleQuiet = std::uint64_t{1} << 51;
// The FPU's answer to an operand it does not support: negative quiet NaN.
constexpr std::uint64_t kIndefiniteDouble = 0xFFF8000000000000;

// The value `magnitude / 2^shift` rounded to an integer, ties to even; shift may exceed 127.
u128 shiftRoundEven(u128 magnitude, int shift)
{
    // Example: 5 with shift 1 keeps 2 and drops exactly half, and 2 is even, so the result is 2; 7
    // with shift 1 keeps 3, which is odd, so the result is 4.
    if (shift <= 0) {
        return magnitude;
    }
    // Any 128-bit magnitude divided by 2^129 or more is below one half, so it rounds to 0. At
    // exactly 128 the result can still be 1.
    if (shift > 128) {
        return 0;
    }
    // Shifting a 128-bit value by 128 is undefined in C++, so that case is spelled out: nothing is
    // kept and everything is dropped.
    const u128 kept = shift == 128 ? 0 : magnitude >> shift;
    const u128 dropped = shift == 128 ? magnitude : magnitude & ((u128{1} << shift) - 1);
    const u128 half = u128{1} << (shift - 1);
    if (dropped > half || (dropped == half && (kept & 1) != 0)) {
        return kept + 1;
    }
    return kept;
}

// The number of significant bits, 0 for a value of 0, since countl_zero of a zero word is 64.
int bitLength(u128 value)
{
    const auto high = static_cast<std::uint64_t>(value >> 64);
    if (high != 0) {
        return 128 - std::countl_zero(high);
    }
    return 64 - std::countl_zero(static_cast<std::uint64_t>(value));
}

// A positive magnitude times 2^exponent as an extended value rounded to 64 significant bits.
TdmqExtended normalize(bool negative, u128 magnitude, int exponent, bool sticky)
{
    // The magnitude must not be 0: its length would be 0 and the final alignment would shift a
    // 64-bit word by 64. The exponent is not range-checked either; the callers here pass values
    // from -127 to 0.
    const int drop = std::max(bitLength(magnitude) - 64, 0);
    u128 kept = magnitude >> drop;
    if (drop > 0) {
        const u128 dropped = magnitude & ((u128{1} << drop) - 1);
        const u128 half = u128{1} << (drop - 1);
        // Sticky tells that a nonzero remainder lies below the magnitude's lowest bit. It turns an
        // apparent tie into more than half, so the value rounds up even when kept is even. It has
        // no effect when no bits are dropped.
        if (dropped > half || (dropped == half && (sticky || (kept & 1) != 0))) {
            ++kept;
        }
    }
    int leading = exponent + drop;
    // Rounding up 64 one-bits gives 2^64, which has 65 bits. The bit shifted out is 0, so nothing
    // is lost.
    if (bitLength(kept) > 64) {
        kept >>= 1;
        ++leading;
    }
    const int length = bitLength(kept);
    const auto significand = static_cast<std::uint64_t>(kept) << (64 - length);
    // The field is the exponent of the top bit plus the bias. For the integer 1: leading 0, length
    // 1, so the field is 16383 and the significand is 2^63.
    const int biased = leading + length - 1 + kExtendedBias;
    return {significand, static_cast<std::uint16_t>((negative ? 0x8000 : 0) | biased)};
}

std::uint64_t magnitudeOf(std::int64_t value)
{
    // Negating in unsigned arithmetic also covers the smallest int64, whose magnitude 2^63 has no
    // signed counterpart.
    return value < 0 ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
}

} // namespace

// Exact for every input, because a magnitude of at most 64 bits loses none in normalize. Zero is
// answered here since normalize cannot take it.
TdmqExtended ExtendedFromInt64(std::int64_t value)
{
    if (value == 0) {
        return {};
    }
    return normalize(value < 0, magnitudeOf(value), 0, false);
}

// A currency counts ten-thousandths, so the result is the input divided by 10000, rounded once to
// 64 significant bits.
TdmqExtended ExtendedFromCurrency(std::int64_t currency)
{
    if (currency == 0) {
        return {};
    }
    // A numerator of 128 significant bits leaves more than 64 in the quotient.
    const std::uint64_t magnitude = magnitudeOf(currency);
    // The magnitude is moved up until its top bit is set, and the exponent passed below undoes
    // this shift and the 64 more. For 10000, shift is 50, the quotient is 2^114 and the exponent
    // -114, which gives exactly 1.
    const int shift = std::countl_zero(magnitude);
    const u128 numerator = u128{magnitude << shift} << 64;
    const u128 quotient = numerator / 10000;
    // The remainder of the division becomes sticky, so that a quotient that looks like a tie is
    // rounded by its true value.
    return normalize(currency < 0, quotient, -64 - shift, numerator % 10000 != 0);
}

double ExtendedToDouble(const TdmqExtended& value)
{
    const std::uint64_t sign = (value.SignExponent & 0x8000) != 0 ? std::uint64_t{1} << 63 : 0;
    const int exponent = value.SignExponent & kExtendedMaxExponent;
    const std::uint64_t significand = value.Significand;
    // Most values were written from a double: a normal one whose significand a double holds
    // whole, which needs no rounding.
    constexpr std::uint64_t kDroppedBits = (std::uint64_t{1} << 11) - 1;
    // The exponent bounds are those of normal doubles, -1022 to 1023. The integer bit is implicit
    // in a double, so the mask strips it after the shift by 11.
    if ((significand & kIntegerBit) != 0 && (significand & kDroppedBits) == 0 &&
        exponent >= kExtendedBias - 1022 && exponent <= kExtendedBias + 1023) {
        return std::bit_cast<double>(sign | (std::uint64_t(exponent - kExtendedBias + 1023) << 52) |
                                     ((significand >> 11) & kDoubleFraction));
    }
    if (exponent == kExtendedMaxExponent) {
        if ((significand & kIntegerBit) == 0) {
            return std::bit_cast<double>(kIndefiniteDouble);
        }
        // With the integer bit set, an empty fraction is an infinity and any other a NaN.
        const std::uint64_t fraction = significand & ~kIntegerBit;
        if (fraction == 0) {
            return std::bit_cast<double>(sign | (std::uint64_t{0x7FF} << 52));
        }
        // The upper payload bits survive. The quiet bit also keeps the fraction nonzero when the
        // payload sat only in the 11 bits shifted out; without it the result would read as
        // infinity.
        return std::bit_cast<double>(sign | (std::uint64_t{0x7FF} << 52) | kDoubleQuiet |
                                     ((fraction >> 11) & kDoubleFraction));
    }
    // A nonzero exponent without the integer bit is an encoding the FPU does not support.
    if (exponent != 0 && (significand & kIntegerBit) == 0) {
        return std::bit_cast<double>(kIndefiniteDouble);
    }
    if (significand == 0) {
        return std::bit_cast<double>(sign);
    }
    // value = significand x 2^scale; a denormal (or pseudo-denormal) has the exponent of 1.
    const int scale = std::max(exponent, 1) - kExtendedBias - 63;
    // Aligning the top bit to bit 63 lets denormal inputs share the path below. Leading is then
    // the power of two of that bit, exponent minus bias for a normal input.
    const int shift = std::countl_zero(significand);
    const std::uint64_t normalized = significand << shift;
    const int leading = scale - shift + 63;
    if (leading > 1023) {
        return std::bit_cast<double>(sign | (std::uint64_t{0x7FF} << 52));
    }
    if (leading >= -1022) {
        auto kept = static_cast<std::uint64_t>(shiftRoundEven(normalized, 11));
        int biased = leading + 1023;
        // Rounding 64 bits to 53 can carry to 2^53; halving that and raising the exponent keeps
        // the value.
        if (kept >> 53 != 0) {
            kept >>= 1;
            ++biased;
        }
        // A value just below 2^1024 passes the earlier check with leading 1023 and reaches
        // infinity only through the carry.
        if (biased >= 0x7FF) {
            return std::bit_cast<double>(sign | (std::uint64_t{0x7FF} << 52));
        }
        return std::bit_cast<double>(sign | (std::uint64_t(biased) << 52) |
                                     (kept & kDoubleFraction));
    }
    // Subnormal: units of 2^-1074; a carry into bit 52 yields the smallest normal by itself.
    const auto units =
        static_cast<std::uint64_t>(shiftRoundEven(normalized, -1074 - (leading - 63)));
    // With leading -1074 the shift is 63 and one unit remains. With leading -1075 the shift is 64:
    // exactly half a unit rounds to 0, anything above it to 1. Still smaller values become a zero
    // that keeps its sign.
    return std::bit_cast<double>(sign | units);
}

// Returns false and leaves currency untouched for infinities, NaNs, unsupported encodings and
// results outside the int64 range.
bool ExtendedToCurrency(const TdmqExtended& value, std::int64_t& currency)
{
    const bool negative = (value.SignExponent & 0x8000) != 0;
    const int exponent = value.SignExponent & kExtendedMaxExponent;
    if (exponent == kExtendedMaxExponent ||
        (exponent != 0 && (value.Significand & kIntegerBit) == 0)) {
        return false;
    }
    if (exponent == 0) {
        // Zero or below 2^-16382: the product rounds to 0.
        currency = 0;
        return true;
    }
    // The product is exact in 128 bits; it is rounded once, so that every value written from a
    // currency reads back as that currency.
    const u128 product = u128{value.Significand} * 10000;
    // The value is significand times 2^scale, so a negative scale is a right shift of the product.
    // For 1.5 the scale is -63 and the result 15000.
    const int scale = exponent - kExtendedBias - 63;
    // At scale 0 the product already exceeds 2^76.
    if (scale >= 0) {
        return false;
    }
    const u128 integer = shiftRoundEven(product, -scale);
    const u128 limit = u128{1} << 63;
    // The int64 range is lopsided: a magnitude of 2^63 fits only as a negative number.
    if (integer > limit || (integer == limit && !negative)) {
        return false;
    }
    const auto magnitude = static_cast<std::uint64_t>(integer);
    currency =
        negative ? static_cast<std::int64_t>(~magnitude + 1) : static_cast<std::int64_t>(magnitude);
    return true;
}

// Always throws. Functions with a result call it in their default branches and have no return
// after it.
void PropertyValueError()
{
    throw platform::EReadError(SInvalidPropertyValue);
}

namespace {

// The largest item of a fixed size: a Float's tag and its ten bytes, with room to spare.
constexpr std::size_t kMinWriteBuffer = 16;

// The length of text's leading run of ASCII bytes.
std::size_t asciiPrefix(std::string_view text)
{
    // The word loop stops at the first eight bytes that hold a non-ASCII one, and the byte loop
    // then finds its exact place or finishes a tail shorter than eight. The result is the full
    // size when all is ASCII.
    const char* data = text.data();
    const std::size_t size = text.size();
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        // Copying through memcpy permits loading from an unaligned address.
        std::memcpy(&word, data + i, 8);
        if ((word & 0x8080808080808080u) != 0) {
            break;
        }
    }
    while (i < size && static_cast<unsigned char>(data[i]) < 0x80) {
        ++i;
    }
    return i;
}

// The position of the first byte of word, as loaded from memory, that has its top bit set.
// Requires: word has one.
std::size_t firstHighByte(std::uint64_t word)
{
    // The count finds the first set bit, so the word must already be masked to bit 7 of each byte,
    // as the caller does. On a little-endian host, a mark in the third byte is bit 23, and 23 / 8
    // gives 2.
    if constexpr (std::endian::native == std::endian::little) {
        return static_cast<std::size_t>(std::countr_zero(word)) / 8;
    } else {
        return static_cast<std::size_t>(std::countl_zero(word)) / 8;
    }
}

// Whether the eight bytes of word (as loaded from memory on a little-endian host) are ASCII and
// whole two-byte sequences (leads C2 to DF, each followed by a continuation byte), except that
// the last byte may be such a lead: then the word counts up to it, and *taken is 7, else 8.
bool twoByteSequencesOnly(std::uint64_t word, std::size_t* taken)
{
    constexpr std::uint64_t kHigh = 0x8080808080808080u;
    const std::uint64_t bit7 = word & kHigh;
    // Bits 6 and 5 of each byte, moved up to its bit 7.
    const std::uint64_t bit6 = (word << 1) & kHigh;
    // Bits that cross from a neighbouring byte land in bits 0 and 1 and are masked away.
    const std::uint64_t bit5 = (word << 2) & kHigh;
    const std::uint64_t leads = bit7 & bit6;
    const std::uint64_t continuations = bit7 & ~bit6;
    // Bytes with any of bits 1 to 4 set: C0 and C1 are the leads without.
    const std::uint64_t aboveC1 = ((word & 0x1E1E1E1E1E1E1E1Eu) + 0x7F7F7F7F7F7F7F7Fu) & kHigh;
    // On a little-endian host the last byte in memory is the most significant one. A lead there
    // has its continuation in the next word, which is why the caller must resume at that lead.
    const std::uint64_t lastLead = leads & (std::uint64_t{0x80} << 56);
    // Bit 5 marks leads of E0 and above, which begin longer sequences. Moving the leads up one
    // byte must give exactly the continuations, which rejects both a lead without its continuation
    // and a continuation without a lead, even in the first byte.
    if ((leads & bit5) != 0 || (leads & ~aboveC1) != 0 ||
        ((leads & ~lastLead) << 8) != continuations) {
        return false;
    }
    *taken = lastLead != 0 ? 7 : 8;
    return true;
}

// Whether text is well-formed UTF-8, as platform::utf8IsValid decides, with runs of ASCII and
// two-byte sequences checked a word at a time and the other sequences without decoding.
bool isWellFormedUtf8(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    // The bound is tested before the byte is read, so a sequence cut off by the end of the text
    // fails.
    const auto continuation = [&](std::size_t i, unsigned char low, unsigned char high) {
        return i < size && bytes[i] >= low && bytes[i] <= high;
    };
    std::size_t i = 0;
    while (i < size) {
        if (i + 8 <= size) {
            std::uint64_t word;
            std::memcpy(&word, bytes + i, 8);
            const std::uint64_t high = word & 0x8080808080808080u;
            if (high == 0) {
                i += 8;
                continue;
            }
            if constexpr (std::endian::native == std::endian::little) {
                std::size_t taken = 0;
                if (twoByteSequencesOnly(word, &taken)) {
                    i += taken;
                    continue;
                }
            }
            // The bytes before the first non-ASCII one need no further check; the byte-wise
            // branches take over from there.
            i += firstHighByte(high);
        }
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            ++i;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            if (!continuation(i + 1, 0x80, 0xBF)) {
                return false;
            }
            i += 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            // After E0 a second byte below A0 would be an overlong form, and after ED one above 9F
            // would encode a surrogate.
            const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
            const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
            if (!continuation(i + 1, low, high) || !continuation(i + 2, 0x80, 0xBF)) {
                return false;
            }
            i += 3;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            // After F0 a second byte below 90 would be overlong, and after F4 one above 8F would
            // exceed U+10FFFF.
            const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
            const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
            if (!continuation(i + 1, low, high) || !continuation(i + 2, 0x80, 0xBF) ||
                !continuation(i + 3, 0x80, 0xBF)) {
                return false;
            }
            i += 4;
        } else {
            // Stray continuation bytes, the overlong leads C0 and C1, and F5 to FF end here.
            return false;
        }
    }
    return true;
}

} // namespace

TdmqValueWriter::TdmqValueWriter(platform::TStream& stream, int bufferSize)
    : m_stream(stream), m_buffer(std::max(static_cast<std::size_t>(bufferSize), kMinWriteBuffer))
{}

// Accepts any count, also one larger than the buffer. It flushes only when more bytes are waiting
// for room, so the buffer may be left full and its last bytes reach the stream with a later flush.
void TdmqValueWriter::WriteBytesThrough(const void* bytes, std::size_t count)
{
    const auto* source = static_cast<const std::uint8_t*>(bytes);
    while (count > 0) {
        if (m_used == m_buffer.size()) {
            FlushBuffer();
        }
        const std::size_t part = std::min(count, m_buffer.size() - m_used);
        std::memcpy(m_buffer.data() + m_used, source, part);
        m_used += part;
        source += part;
        count -= part;
    }
}

void TdmqValueWriter::FlushBuffer()
{
    const std::size_t used = m_used;
    // The buffer counts as empty before the stream is called, so if the write throws, a later
    // flush does not send the same bytes again.
    m_used = 0;
    m_stream.WriteBuffer(m_buffer.data(), used);
}

void TdmqValueWriter::WriteSignature()
{
    WriteBytes("TPF0", 4);
}

std::uint8_t TextTagOf(std::string_view text)
{
    // ASCII text of 255 bytes, or none, takes the tag with a one-byte length; 256 bytes take the
    // one with a four-byte length. vtEndOfList can never tag a text, so it serves as the answer
    // for malformed UTF-8.
    const std::size_t ascii = asciiPrefix(text);
    if (ascii == text.size()) {
        return text.size() < 256 ? vtString : vtLString;
    }
    // An ASCII prefix is valid by itself, so the rest decides.
    return isWellFormedUtf8(text.substr(ascii)) ? vtUtf8String : vtEndOfList;
}

void TdmqValueWriter::WriteString(std::string_view text)
{
    // The limit is 2^31 - 1 bytes, although the length is passed on as an unsigned 32-bit number.
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw platform::EWriteError();
    }
    const std::uint8_t tag = TextTagOf(text);
    if (tag == vtEndOfList) {
        // The second call takes size and tag anew from the replacement text. It goes no deeper as
        // long as utf8Sanitize returns well-formed UTF-8.
        const std::string sanitized = platform::utf8Sanitize(text);
        WriteString(sanitized);
        return;
    }
    // C++ evaluates the right side of this assignment first, so m_used is read only after Room has
    // run, and any change Room makes to it is counted.
    m_used += EncodeTextHead(tag, static_cast<std::uint32_t>(text.size()), Room(5));
    WriteBytes(text.data(), text.size());
}

void TdmqValueWriter::WriteByteString(std::string_view bytes)
{
    // The bytes are taken as Windows-1250, which agrees with UTF-8 on ASCII, so only other bytes
    // need converting.
    if (platform::isAscii(bytes)) {
        WriteString(bytes);
    } else {
        WriteString(platform::win1250ToUtf8(bytes));
    }
}

// The buffer size must be positive, since it is a divisor below. What is left in the stream is
// measured once here and counted down by Fill.
TdmqValueReader::TdmqValueReader(platform::TStream& stream, int bufferSize, std::size_t readAhead)
    : m_stream(stream), m_bufferSize(static_cast<std::size_t>(bufferSize))
{
    const std::int64_t size = stream.Size();
    const std::int64_t position = stream.Position();
    m_streamLeft = size > position ? static_cast<std::uint64_t>(size - position) : 0;
    m_streamPosition = position;
    // No more buffers than the stream holds, so that a small load takes no more memory.
    const std::uint64_t needed =
        std::max<std::uint64_t>((m_streamLeft + m_bufferSize - 1) / m_bufferSize, 1);
    // With 10000 bytes left, buffers of 4096 and a read-ahead of 65536, 16 buffers are allowed but
    // 3 are needed, so 12288 bytes are allocated. At least one buffer is always kept.
    const std::uint64_t buffers =
        std::min<std::uint64_t>(std::max<std::size_t>(readAhead / m_bufferSize, 1), needed);
    m_buffer.resize(static_cast<std::size_t>(buffers) * m_bufferSize);
}

void TdmqValueReader::Fill()
{
    // The next buffer, from what was read ahead or else from the stream.
    if (m_length < m_filled) {
        // One stream read may cover several buffers. m_filled marks the end of what was read and
        // m_length the end of what is released for use, which moves up by at most m_bufferSize at
        // a time.
        m_length += std::min(m_bufferSize, m_filled - m_length);
        return;
    }
    // Reading from the stream overwrites the buffer from its start, so callers must have consumed
    // everything up to m_length first.
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(m_buffer.size(), m_streamLeft));
    const std::size_t got = wanted == 0 ? 0 : m_stream.Read(m_buffer.data(), wanted);
    // Reached both at the known end and when the stream yields nothing before it. A shorter read
    // than wanted is accepted.
    if (got == 0) {
        throw platform::EReadError();
    }
    m_next = 0;
    m_length = std::min(m_bufferSize, got);
    m_filled = got;
    m_streamLeft -= got;
    m_streamPosition += static_cast<std::int64_t>(got);
}

void TdmqValueReader::ReadBytes(void* target, std::size_t count)
{
    if (count <= m_length - m_next) {
        std::memcpy(target, m_buffer.data() + m_next, count);
        m_next += count;
        return;
    }
    // Checked before the first copy, so a request beyond the end consumes nothing.
    if (count > Remaining()) {
        throw platform::EReadError();
    }
    auto* out = static_cast<std::uint8_t*>(target);
    while (count > 0) {
        // Fill is called only once the released bytes are used up, as it requires.
        if (m_next == m_length) {
            Fill();
        }
        const std::size_t part = std::min(count, m_length - m_next);
        std::memcpy(out, m_buffer.data() + m_next, part);
        m_next += part;
        out += part;
        count -= part;
    }
}

void TdmqValueReader::ReadSignature()
{
    char signature[4];
    ReadBytes(signature, 4);
    if (std::memcmp(signature, "TPF0", 4) != 0) {
        throw platform::EReadError(SInvalidStreamFormat);
    }
}

void TdmqValueReader::SkipAndFail()
{
    // Skipping first leaves the reader behind the unwanted value, so a caller that catches the
    // error can go on with the next one. If the value itself cannot be skipped, SkipValue throws
    // instead.
    SkipValue();
    PropertyValueError();
}

void TdmqValueReader::ReadListBegin()
{
    // NextValue leaves the tag unread, so SkipAndFail still finds the value whole; on a match the
    // single tag byte is stepped over below.
    if (NextValue() != vtList) {
        SkipAndFail();
    }
    ++m_next;
}

void TdmqValueReader::ReadListEnd()
{
    if (NextValue() != vtEndOfList) {
        SkipAndFail();
    }
    ++m_next;
}

std::int32_t TdmqValueReader::ReadIntegerSlowly()
{
    std::uint8_t bytes[4] = {};
    switch (ReadByte()) {
    case vtInt8:
        ReadBytes(bytes, 1);
        return static_cast<std::int8_t>(bytes[0]);
    case vtInt16:
        ReadBytes(bytes, 2);
        // The cast to 16 bits restores the sign: FE FF gives 0xFFFE, which is -2.
        return static_cast<std::int16_t>(bytes[0] | (bytes[1] << 8));
    case vtInt32:
        ReadBytes(bytes, 4);
        return static_cast<std::int32_t>(LoadLittle32(bytes));
    default:
        PropertyValueError();
    }
}

TdmqExtended TdmqValueReader::ReadFloatSlowly()
{
    // The tag is only looked at, because the integer path at the end must read it again itself.
    // Integers are accepted wherever a float is expected.
    const std::uint8_t tag = NextValue();
    if (tag == vtExtended) {
        ++m_next;
        std::uint8_t bytes[10];
        ReadBytes(bytes, sizeof bytes);
        return DecodeExtended(bytes);
    }
    if (tag == vtInt64) {
        ++m_next;
        std::uint8_t bytes[8];
        ReadBytes(bytes, sizeof bytes);
        return ExtendedFromInt64(static_cast<std::int64_t>(LoadLittle64(bytes)));
    }
    return ExtendedFromInt64(ReadInteger());
}

// Returns the payload's length in bytes and leaves the reader at its first byte.
std::size_t TdmqValueReader::ReadTextHead(TextKind& kind)
{
    std::uint64_t length = 0;
    std::uint64_t unit = 1;
    const std::uint8_t tag = ReadByte();
    switch (tag) {
    case vtString:
        kind = TextKind::Bytes;
        length = ReadByte();
        break;
    case vtLString:
    case vtUtf8String:
    case vtWString: {
        kind = tag == vtLString      ? TextKind::Bytes
               : tag == vtUtf8String ? TextKind::Utf8
                                     : TextKind::Wide;
        // Wide text counts two-byte units. The product is formed in 64 bits, so even the largest
        // 32-bit count doubles without overflow.
        unit = tag == vtWString ? 2 : 1;
        std::uint8_t bytes[4];
        ReadBytes(bytes, 4);
        length = std::uint64_t{bytes[0]} | (std::uint64_t{bytes[1]} << 8) |
                 (std::uint64_t{bytes[2]} << 16) | (std::uint64_t{bytes[3]} << 24);
        break;
    }
    default:
        PropertyValueError();
    }
    // Callers allocate the returned length, so a length larger than the remaining data must fail
    // here first.
    if (length * unit > Remaining()) {
        throw platform::EReadError();
    }
    return static_cast<std::size_t>(length * unit);
}

std::string TdmqValueReader::ReadTextPayload(TextKind& kind)
{
    std::string payload(ReadTextHead(kind), '\0');
    ReadBytes(payload.data(), payload.size());
    return payload;
}

namespace {

std::u16string wideFromPayload(std::string_view payload)
{
    std::u16string wide(payload.size() / 2, u'\0');
    for (std::size_t i = 0; i < wide.size(); ++i) {
        // The unsigned casts prevent sign extension: the bytes 41 01 give 0x0141, low byte first.
        wide[i] = static_cast<char16_t>(static_cast<std::uint8_t>(payload[2 * i]) |
                                        (static_cast<std::uint8_t>(payload[2 * i + 1]) << 8));
    }
    return wide;
}

} // namespace

// Returns UTF-8 for every kind of text, replacing malformed input rather than failing on it.
std::string TdmqValueReader::ReadString()
{
    TextKind kind;
    std::string payload = ReadTextPayload(kind);
    switch (kind) {
    case TextKind::Bytes:
        return platform::isAscii(payload) ? payload : platform::win1250ToUtf8(payload);
    case TextKind::Utf8:
        return platform::utf8IsValid(payload) ? payload : platform::utf8Sanitize(payload);
    case TextKind::Wide:
        return platform::utf16ToUtf8(wideFromPayload(payload));
    }
    return payload;
}

std::string TdmqValueReader::ReadByteString()
{
    TextKind kind;
    std::string payload = ReadTextPayload(kind);
    switch (kind) {
    case TextKind::Bytes:
        return payload;
    case TextKind::Utf8:
        return platform::utf8ToWin1250(payload);
    case TextKind::Wide:
        // Wide text goes through UTF-8 on its way to Windows-1250.
        return platform::utf8ToWin1250(platform::utf16ToUtf8(wideFromPayload(payload)));
    }
    return payload;
}

// The payload is read straight into the end of out and stays there if it is already valid UTF-8;
// only other text costs a second string.
void TdmqValueReader::AppendString(std::string& out)
{
    TextKind kind;
    const std::size_t length = ReadTextHead(kind);
    const std::size_t start = out.size();
    out.resize(start + length);
    ReadBytes(out.data() + start, length);
    const std::string_view payload = std::string_view(out).substr(start);
    if (kind != TextKind::Wide) {
        // An ASCII run reads alike in both; the check goes on from the first other byte.
        const std::string_view rest = payload.substr(asciiPrefix(payload));
        if (rest.empty() || (kind == TextKind::Utf8 && isWellFormedUtf8(rest))) {
            return;
        }
    }
    // The payload is a view into out, so the conversion must be complete in its own string before
    // out is cut back to its old end.
    const std::string text = kind == TextKind::Bytes ? platform::win1250ToUtf8(payload)
                             : kind == TextKind::Utf8
                                 ? platform::utf8Sanitize(payload)
                                 : platform::utf16ToUtf8(wideFromPayload(payload));
    out.resize(start);
    out += text;
}

void TdmqValueReader::AppendByteString(std::string& out)
{
    TextKind kind;
    const std::size_t length = ReadTextHead(kind);
    const std::size_t start = out.size();
    out.resize(start + length);
    ReadBytes(out.data() + start, length);
    // Byte text is already in the wanted encoding, so it remains as read.
    if (kind == TextKind::Bytes) {
        return;
    }
    const std::string_view payload = std::string_view(out).substr(start);
    const std::string bytes =
        kind == TextKind::Utf8
            ? platform::utf8ToWin1250(payload)
            : platform::utf8ToWin1250(platform::utf16ToUtf8(wideFromPayload(payload)));
    out.resize(start);
    out += bytes;
}

// Succeeds only if head and payload both lie in the released part of the buffer. It moves nothing:
// the caller adds size to m_next to consume the text. False is no error, merely a sign to take the
// copying path.
bool TdmqValueReader::PeekBufferedText(std::string_view& payload, std::size_t& size,
                                       TextKind& kind) const
{
    const std::size_t buffered = m_length - m_next;
    if (buffered < 2) {
        return false;
    }
    const std::uint8_t* bytes = m_buffer.data() + m_next;
    std::size_t head = 2;
    // This holds for the one-byte length alone; the longer heads replace it below. A short text of
    // 5 bytes gives a size of 7.
    std::size_t length = bytes[1];
    switch (bytes[0]) {
    case vtString:
        kind = TextKind::Bytes;
        break;
    case vtLString:
    case vtUtf8String:
        if (buffered < 5) {
            return false;
        }
        kind = bytes[0] == vtLString ? TextKind::Bytes : TextKind::Utf8;
        head = 5;
        length = LoadLittle32(bytes + 1);
        break;
    default:
        return false;
    }
    // The head is known to be buffered by now, so the subtraction cannot wrap.
    if (length > buffered - head) {
        return false;
    }
    payload = std::string_view(reinterpret_cast<const char*>(bytes + head), length);
    size = head + length;
    return true;
}

// The result points either into the read buffer or into scratch. It holds only until a later read
// refills the buffer or scratch changes.
std::string_view TdmqValueReader::ReadStringView(std::string& scratch)
{
    std::string_view payload;
    std::size_t size = 0;
    TextKind kind;
    if (PeekBufferedText(payload, size, kind)) {
        const std::string_view rest = payload.substr(asciiPrefix(payload));
        if (rest.empty() || (kind == TextKind::Utf8 && isWellFormedUtf8(rest))) {
            m_next += size;
            return payload;
        }
    }
    // Nothing has been consumed on this path, so AppendString starts again at the tag, and it can
    // cross buffer ends and convert.
    scratch.clear();
    AppendString(scratch);
    return scratch;
}

std::string_view TdmqValueReader::ReadByteStringView(std::string& scratch)
{
    std::string_view payload;
    std::size_t size = 0;
    TextKind kind;
    // Buffered UTF-8 text also falls through, since it must be converted.
    if (PeekBufferedText(payload, size, kind) && kind == TextKind::Bytes) {
        m_next += size;
        return payload;
    }
    scratch.clear();
    AppendByteString(scratch);
    return scratch;
}

void TdmqValueReader::SkipValue()
{
    // Iterative, so that deeply nested lists cannot exhaust the stack.
    std::uint64_t depth = 0;
    // A plain value ends the loop after one pass. For a list holding one integer, depth goes 1, 1,
    // 0, and the end marker closes it.
    do {
        const std::uint8_t tag = NextValue();
        switch (tag) {
        case vtEndOfList:
            // An end marker outside any list skipped here belongs to the caller's list. It is left
            // unread and reported as an error.
            if (depth == 0) {
                PropertyValueError();
            }
            ++m_next;
            --depth;
            break;
        case vtList:
            ++m_next;
            ++depth;
            break;
        case vtInt8:
        case vtInt16:
        case vtInt32:
            ReadInteger();
            break;
        case vtExtended:
        case vtInt64:
            // 64-bit integers go through the float reader because the integer reader has no case
            // for them.
            ReadFloat();
            break;
        case vtFalse:
        case vtTrue:
            ++m_next;
            break;
        case vtString:
        case vtLString:
        case vtUtf8String:
        case vtWString: {
            TextKind kind;
            // The payload is read into a temporary and dropped, which moves the reader past it.
            ReadTextPayload(kind);
            break;
        }
        default:
            PropertyValueError();
        }
    } while (depth > 0);
}

} // namespace DMQ_NAMESPACE
