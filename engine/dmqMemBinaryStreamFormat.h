#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/DB.h"
#include "engine/dmqGeneration.h"
#include "engine/dmqMemStreamFormat.h"
#include "platform/DateTime.h"
#include "platform/Streams.h"

// The binary stream format's encoding: tagged values, the stream header, the field-definition,
// index-definition and data-type-header lists, and records with versions and null flags.
//
// Every item is a tag byte and its payload; numbers are little-endian:
//   00 end of list        01 list begin          02 int8     03 int16     04 int32
//   05 80-bit extended    06 short text (u8 n)   08 False    09 True
//   0C long text (u32 n)  12 wide text (u32 n UTF-16LE units)  13 int64  14 UTF-8 text (u32 n)
// A stream is "TPF0", the version Integer (absent in version 100 streams), the field-definition
// list, the index-definition list (version >= 200), the data-type header (when the format
// carries one) and the record list.
//
// Texts inside the program are UTF-8. A pure-ASCII text is written as it is (06 below 256
// bytes, else 0C), any other under 14 as UTF-8. Short and long text tags are read as
// Windows-1250; UTF-8 and wide texts as they are. Byte values (blobs, graphics, byte strings)
// map byte to character through Windows-1250 before the text rule and back after reading.
//
// Failures: EReadError "Stream read error" when the stream ends early (every length and count
// is checked against the bytes that remain before anything is allocated), "Invalid stream
// format" without the signature, "Invalid property value" for a tag of the wrong kind or a value
// its field cannot hold; EMemTableError "Unknown field type (%s)" for a type name that is not
// a supported type.
namespace DMQ_NAMESPACE {

inline constexpr const char* SInvalidPropertyValue = "Invalid property value";
inline constexpr const char* SInvalidStreamFormat = "Invalid stream format";
inline constexpr const char* SUnknownFieldType = "Unknown field type (%s)";
inline constexpr const char* SNoLoadFieldCount = "Couldnt determine field count for load.";

// Stored in catalogue files; never renumber.
enum TdmqValueTag : std::uint8_t
{
    vtEndOfList = 0x00,
    vtList = 0x01,
    vtInt8 = 0x02,
    vtInt16 = 0x03,
    vtInt32 = 0x04,
    vtExtended = 0x05,
    vtString = 0x06,
    vtFalse = 0x08,
    vtTrue = 0x09,
    vtLString = 0x0C,
    vtWString = 0x12,
    vtInt64 = 0x13,
    vtUtf8String = 0x14,
};

// The version this format writes; readers accept 100 and up (above 251 reads as 251).
inline constexpr int kStreamVersion = 251;
inline constexpr int kDefaultBufferSize = 16384;

// An 80-bit x87 extended value as stored: the 64-bit significand with its explicit integer bit,
// then the sign (bit 15) and the biased 15-bit exponent.
struct TdmqExtended
{
    std::uint64_t Significand = 0;
    std::uint16_t SignExponent = 0;

    bool operator==(const TdmqExtended&) const = default;
};

// Exact for every double (a signalling NaN comes back quiet, as the FPU loads it).
inline TdmqExtended ExtendedFromDouble(double value)
{
    constexpr int bias = 16383 - 1023;
    constexpr std::uint64_t integerBit = std::uint64_t{1} << 63;
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const std::uint16_t sign = (bits >> 63) != 0 ? 0x8000 : 0;
    const auto exponent = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if (exponent != 0 && exponent != 0x7FF) {
        return {integerBit | (fraction << 11),
                static_cast<std::uint16_t>(sign | (exponent + bias))};
    }
    if (exponent == 0x7FF) {
        const std::uint64_t payload = fraction == 0 ? 0 : (fraction << 11) | (integerBit >> 1);
        return {integerBit | payload, static_cast<std::uint16_t>(sign | 0x7FFF)};
    }
    if (fraction == 0) {
        return {0, sign};
    }
    const int shift = std::countl_zero(fraction);
    return {fraction << shift, static_cast<std::uint16_t>(sign | (-1074 + 63 - shift + 16383))};
}
// Exact.
TdmqExtended ExtendedFromInt64(std::int64_t value);
// currency / 10000 (currency in ten-thousandths) rounded to 64 significant bits, ties to even.
TdmqExtended ExtendedFromCurrency(std::int64_t currency);
// Rounded to nearest, ties to even, as the FPU stores a double: out of range gives an infinity,
// tiny values a subnormal or zero; unsupported encodings (an exponent with a clear integer bit)
// give the FPU's indefinite NaN.
double ExtendedToDouble(const TdmqExtended& value);
// round(value x 10000) in ten-thousandths, the exact product rounded once, ties to even (the
// FPU's product, rounded to 64 bits first, may differ by one for magnitudes near 2^63), so that
// ExtendedFromCurrency reads back unchanged. False for a value that is not finite or whose
// result does not fit 64 bits.
bool ExtendedToCurrency(const TdmqExtended& value, std::int64_t& currency);
inline void EncodeExtended(const TdmqExtended& value, std::uint8_t bytes[10])
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(bytes, &value.Significand, 8);
        std::memcpy(bytes + 8, &value.SignExponent, 2);
    } else {
        for (int i = 0; i < 8; ++i) {
            bytes[i] = static_cast<std::uint8_t>(value.Significand >> (8 * i));
        }
        bytes[8] = static_cast<std::uint8_t>(value.SignExponent);
        bytes[9] = static_cast<std::uint8_t>(value.SignExponent >> 8);
    }
}
// value's four bytes, little-endian.
inline void StoreLittle32(std::uint8_t* bytes, std::uint32_t value)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(bytes, &value, sizeof value);
    } else {
        for (int i = 0; i < 4; ++i) {
            bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    }
}
// The value of the four, resp. eight, bytes at bytes, little-endian.
inline std::uint32_t LoadLittle32(const std::uint8_t* bytes)
{
    std::uint32_t value = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&value, bytes, sizeof value);
    } else {
        for (int i = 3; i >= 0; --i) {
            value = (value << 8) | bytes[i];
        }
    }
    return value;
}
inline std::uint64_t LoadLittle64(const std::uint8_t* bytes)
{
    std::uint64_t value = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&value, bytes, sizeof value);
    } else {
        for (int i = 7; i >= 0; --i) {
            value = (value << 8) | bytes[i];
        }
    }
    return value;
}
inline TdmqExtended DecodeExtended(const std::uint8_t bytes[10])
{
    return {LoadLittle64(bytes), static_cast<std::uint16_t>(bytes[8] | (bytes[9] << 8))};
}
// value under the smallest of the tags 02, 03, 04 that holds it, into out (5 bytes of room);
// the bytes it took.
inline std::size_t EncodeInteger(std::int32_t value, std::uint8_t out[5])
{
    StoreLittle32(out + 1, static_cast<std::uint32_t>(value));
    if (value >= -128 && value <= 127) {
        out[0] = vtInt8;
        return 2;
    }
    if (value >= -32768 && value <= 32767) {
        out[0] = vtInt16;
        return 3;
    }
    out[0] = vtInt32;
    return 5;
}
// The tag and length of a text of length bytes under tag (vtString: one length byte), into
// out (5 bytes of room); the bytes it took.
inline std::size_t EncodeTextHead(std::uint8_t tag, std::uint32_t length, std::uint8_t out[5])
{
    out[0] = tag;
    StoreLittle32(out + 1, length);
    return tag == vtString ? 2 : 5;
}

// Writes tagged values through a buffer of bufferSize bytes (at least 16). Nothing reaches the
// stream before FlushBuffer; the destructor discards what was not flushed. Write failures of the
// stream raise EWriteError.
class TdmqValueWriter
{
public:
    // Requires: bufferSize > 0.
    explicit TdmqValueWriter(platform::TStream& stream, int bufferSize = kDefaultBufferSize);
    TdmqValueWriter(const TdmqValueWriter&) = delete;
    TdmqValueWriter& operator=(const TdmqValueWriter&) = delete;

    void WriteSignature();
    // The smallest of the tags 02, 03, 04 that holds value.
    void WriteInteger(std::int32_t value) { m_used += EncodeInteger(value, Room(5)); }
    void WriteBoolean(bool value) { WriteTag(value ? vtTrue : vtFalse); }
    void WriteFloat(const TdmqExtended& value)
    {
        std::uint8_t* out = Room(11);
        out[0] = vtExtended;
        EncodeExtended(value, out + 1);
        m_used += 11;
    }
    void WriteFloat(double value) { WriteFloat(ExtendedFromDouble(value)); }
    // text is UTF-8 (invalid sequences are written as U+FFFD). Raises EWriteError for a text
    // of 2 GiB or more.
    void WriteString(std::string_view text);
    // Bytes mapped to characters through Windows-1250, then written as a text.
    void WriteByteString(std::string_view bytes);
    void WriteListBegin() { WriteTag(vtList); }
    void WriteListEnd() { WriteTag(vtEndOfList); }
    void FlushBuffer();

    // For an encoder that fills the buffer itself: Claim gives the address of the next byte
    // with at least count bytes free after it, up to End (flushing first when fewer are free);
    // Advance(next) counts the bytes before next as written. Requires: count is at most the
    // buffer's size.
    std::uint8_t* Claim(std::size_t count) { return Room(count); }
    std::uint8_t* End() { return m_buffer.data() + m_buffer.size(); }
    void Advance(const std::uint8_t* next)
    {
        m_used = static_cast<std::size_t>(next - m_buffer.data());
    }

private:
    // Room for count bytes (at most the buffer's size) after the used ones, flushing first
    // when they do not fit; the caller fills them and counts them into m_used.
    std::uint8_t* Room(std::size_t count)
    {
        if (m_buffer.size() - m_used < count) {
            FlushBuffer();
        }
        return m_buffer.data() + m_used;
    }
    void WriteBytes(const void* bytes, std::size_t count)
    {
        if (m_buffer.size() - m_used >= count) {
            // An empty text may come without an address.
            if (count != 0) {
                std::memcpy(m_buffer.data() + m_used, bytes, count);
            }
            m_used += count;
            return;
        }
        WriteBytesThrough(bytes, count);
    }
    void WriteBytesThrough(const void* bytes, std::size_t count);
    void WriteTag(std::uint8_t tag)
    {
        if (m_used == m_buffer.size()) {
            FlushBuffer();
        }
        m_buffer[m_used++] = tag;
    }

    platform::TStream& m_stream;
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_used = 0;
};

// The tag WriteString gives text: vtString (ASCII, below 256 bytes), vtLString (ASCII) or
// vtUtf8String (well-formed UTF-8); vtEndOfList for a text that is none of these, which
// WriteString writes in its sanitised form.
std::uint8_t TextTagOf(std::string_view text);

// What a reader takes from its stream at once, in whole buffers: fewer calls of the stream for
// a large load, while the reader still goes through its data a buffer at a time.
inline constexpr std::size_t kReadAheadSize = 256 * 1024;

// Reads tagged values from the stream's position through a buffer of bufferSize bytes. The
// bytes that remain are taken from the stream's size when the reader is made; the stream must
// not be used otherwise while the reader lives. The stream is read readAhead bytes at a time
// (rounded down to whole buffers), which changes no value read, no failure and no
// StreamPosition.
class TdmqValueReader
{
public:
    // Requires: bufferSize > 0.
    explicit TdmqValueReader(platform::TStream& stream, int bufferSize = kDefaultBufferSize,
                             std::size_t readAhead = kReadAheadSize);
    TdmqValueReader(const TdmqValueReader&) = delete;
    TdmqValueReader& operator=(const TdmqValueReader&) = delete;

    // "Invalid stream format" unless the next four bytes are "TPF0".
    void ReadSignature();
    // The next tag, not consumed.
    std::uint8_t NextValue()
    {
        if (m_next == m_length) {
            Fill();
        }
        return m_buffer[m_next];
    }
    // The next tag is an end of list (not consumed).
    bool EndOfList() { return NextValue() == vtEndOfList; }
    // Tag 01, resp. 00, exactly; otherwise the value found is skipped and "Invalid property
    // value" is raised.
    void ReadListBegin();
    void ReadListEnd();
    // Tags 02, 03, 04, sign-extended.
    std::int32_t ReadInteger()
    {
        // Most values lie whole in the buffer and are read from it in place.
        if (m_length - m_next >= 5) {
            const std::uint8_t* bytes = m_buffer.data() + m_next;
            switch (bytes[0]) {
            case vtInt8:
                m_next += 2;
                return static_cast<std::int8_t>(bytes[1]);
            case vtInt16:
                m_next += 3;
                return static_cast<std::int16_t>(bytes[1] | (bytes[2] << 8));
            case vtInt32:
                m_next += 5;
                return static_cast<std::int32_t>(LoadLittle32(bytes + 1));
            default:
                break;
            }
        }
        return ReadIntegerSlowly();
    }
    // Consumes one tag byte: true exactly when it is 09.
    bool ReadBoolean() { return ReadByte() == vtTrue; }
    // Tag 05, else an integer of tags 02, 03, 04 or 13 converted exactly.
    TdmqExtended ReadFloat()
    {
        if (m_length - m_next >= 11 && m_buffer[m_next] == vtExtended) {
            const TdmqExtended value = DecodeExtended(m_buffer.data() + m_next + 1);
            m_next += 11;
            return value;
        }
        return ReadFloatSlowly();
    }
    // Tags 06 and 0C as Windows-1250, 14 as UTF-8 (invalid sequences become U+FFFD), 12 as
    // UTF-16; the result is UTF-8.
    std::string ReadString();
    // Tags 06 and 0C as they are; the characters of 14 and 12 mapped back to bytes through
    // Windows-1250 ("?" for a character it lacks).
    std::string ReadByteString();
    // ReadString, resp. ReadByteString, appended to out: a text that needs no conversion is
    // read straight into it.
    void AppendString(std::string& out);
    void AppendByteString(std::string& out);
    // ReadString, resp. ReadByteString, as a view: of the reader's buffer when the text lies
    // whole in it and needs no conversion, else of scratch, which then holds the text. Valid
    // until the next read or change of scratch.
    std::string_view ReadStringView(std::string& scratch);
    std::string_view ReadByteStringView(std::string& scratch);
    // Consumes one value of any tag above, a list with everything in it.
    void SkipValue();
    // Bytes left to read.
    std::uint64_t Remaining() const { return (m_filled - m_next) + m_streamLeft; }
    // Where the stream would be had it been read a buffer at a time: ahead of the values read
    // by up to one buffer. Asks no stream.
    std::int64_t StreamPosition() const
    {
        return m_streamPosition - static_cast<std::int64_t>(m_filled - m_length);
    }

private:
    enum class TextKind
    {
        Bytes,
        Utf8,
        Wide
    };
    void ReadBytes(void* target, std::size_t count);
    std::int32_t ReadIntegerSlowly();
    TdmqExtended ReadFloatSlowly();
    std::uint8_t ReadByte()
    {
        if (m_next == m_length) {
            Fill();
        }
        return m_buffer[m_next++];
    }
    void Fill();
    // Reads a text's tag and length, checks the length and returns it in bytes.
    std::size_t ReadTextHead(TextKind& kind);
    // The raw payload after ReadTextHead.
    std::string ReadTextPayload(TextKind& kind);
    // The payload of a text whose tag, length and payload lie whole in the buffer, with its
    // kind; false, nothing consumed, otherwise.
    bool PeekBufferedText(std::string_view& payload, std::size_t& size, TextKind& kind) const;
    [[noreturn]] void SkipAndFail();

    platform::TStream& m_stream;
    std::size_t m_bufferSize;
    // Whole buffers read from the stream at once; the reader's current buffer is the part up
    // to m_length, m_filled being the end of what was read.
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_next = 0;
    std::size_t m_length = 0;
    std::size_t m_filled = 0;
    std::uint64_t m_streamLeft = 0;
    std::int64_t m_streamPosition = 0;
};

// Raises EReadError "Invalid property value".
[[noreturn]] void PropertyValueError();

// "TPF0" and the version Integer.
void WriteStreamHeader(TdmqValueWriter& writer);
// Checks the signature; the version is 100 when a list begin follows it, else the Integer.
int ReadStreamHeader(TdmqValueReader& reader);

// The type names of the stream, by ordinal ("String", "SmallInt", ..., "FMTBcdField").
// Requires: 0 <= type <= 37.
const char* FieldTypeName(db::TFieldType type);
// False unless name is one of the 38 names and a supported type.
bool FieldTypeFromName(std::string_view name, db::TFieldType& type);

// Field kinds as the stream names them; the fifth is the platform's aggregate kind.
inline constexpr db::TFieldKind fkAggregate = static_cast<db::TFieldKind>(4);
const char* FieldKindName(db::TFieldKind kind);
// An unknown name counts as "Data".
db::TFieldKind FieldKindFromName(std::string_view name);

// Our defaults for a field whose display width was never set; stored in catalogue files, keep
// them stable: texts and byte strings their Size, Guid 38, SmallInt 6, Integer and AutoInc 11,
// Word 5, LargeInt 20, Boolean 5, every other type 10.
int DefaultDisplayWidth(db::TFieldType type, int size);

// Largest field size a stream may state; String, FixedChar, WideString, Bytes and VarBytes
// need at least 1.
inline constexpr int kMaxStreamFieldSize = 8192;

// One entry of the field-definition list.
struct TdmqStreamFieldDef
{
    std::string Name;
    db::TFieldType DataType = db::ftUnknown;
    int Size = 0;
    std::string DisplayName;
    std::string EditMask;
    int DisplayWidth = 0;
    bool Required = false;
    bool ReadOnly = false;
    db::TFieldKind Kind = db::fkData;
    std::string DefaultExpression;

    bool operator==(const TdmqStreamFieldDef&) const = default;
};

// One entry of the index-definition list.
struct TdmqStreamIndexDef
{
    std::string Name;
    std::string Fields;
    std::string DisplayName;
    bool Descending = false;
    bool CaseInsensitive = false;
    bool NonMaintained = false;
    bool Unique = false;

    bool operator==(const TdmqStreamIndexDef&) const = default;
};

// The entry of an index definition: its display name is its name, "<Primary>" for an unnamed
// primary index.
TdmqStreamIndexDef StreamIndexDefOf(const db::TIndexDef& def);
// The options of the four Booleans.
db::TIndexOptions IndexOptionsOf(const TdmqStreamIndexDef& def);

// Requires: every DataType is a supported type.
void WriteFieldDefs(TdmqValueWriter& writer, std::span<const TdmqStreamFieldDef> defs);
// Appends each entry once it is read in full, so after a failure defs holds the entries read
// before it. The kind is read from version 250 on ("Data" before), the default expression from
// 251 on. Raises "Unknown field type (%s)" (the name), "Invalid property value" for a size out
// of range, and EMemTableError "Too many fielddefs. ..." past DMQ_MAX_FIELDS entries.
void ReadFieldDefs(TdmqValueReader& reader, int version, std::vector<TdmqStreamFieldDef>& defs);

void WriteIndexDefs(TdmqValueWriter& writer, std::span<const TdmqStreamIndexDef> defs);
// Reads nothing below version 200. Appends as ReadFieldDefs does.
void ReadIndexDefs(TdmqValueReader& reader, int version, std::vector<TdmqStreamIndexDef>& defs);

// The data-type header: the count and the type ordinal of each saved field.
void WriteDataTypeHeader(TdmqValueWriter& writer, std::span<const db::TFieldType> types);
// Entries are ordinals as stored, any integer.
std::vector<db::TFieldType> ReadDataTypeHeader(TdmqValueReader& reader);

// Values by field type. A value is a db::Variant: Null for a null value; Boolean; Integer for
// SmallInt, Integer, Word and AutoInc; Int64 for LargeInt; Double for Float; Currency for
// Currency and BCD; Date for Date, Time and DateTime; String for every other type (UTF-8 text,
// or raw bytes for the byte types).
//
// Byte types: the byte data types but the text blobs (Bytes, VarBytes, Blob, Graphic, ParadoxOle,
// dBaseOle, TypedBinary, HugeBlob).
bool IsStreamByteType(db::TFieldType type);

// Requires: value is not null and converts to the type's kind.
void WriteFieldValue(TdmqValueWriter& writer, db::TFieldType type, const db::Variant& value);
// A Date, Time or DateTime of 0.0 reads as Null. Texts longer than size are cut as the field's
// setter cuts them (String and FixedChar to size characters, WideString to size UTF-16 units,
// Guid to 38 characters, Bytes and VarBytes to size bytes). Raises "Invalid property value" for
// a float that is not finite or out of range for a LargeInt, Currency, BCD, Date, Time or
// DateTime field. Integers are returned as read; the field's setter checks its own range.
db::Variant ReadFieldValue(TdmqValueReader& reader, db::TFieldType type, int size);
// The value ReadFieldValue gives for a Date, Time or DateTime field as a number, 0.0 for null,
// with its time stamp (unset for null); the same failures.
double ReadDateTimeValue(TdmqValueReader& reader, platform::TTimeStamp& stamp);
// The value ReadFieldValue gives for a LargeInt field; the same failures.
std::int64_t ReadLargeIntValue(TdmqValueReader& reader);
// The bytes of a text read for a field of type and size that ReadFieldValue keeps.
std::size_t KeptTextLength(std::string_view text, db::TFieldType type, int size);
// Consumes one value of type: an Integer, a Boolean, a Float or a Text. Any ordinal outside the
// integer, Boolean and float types counts as a text.
void SkipStreamValue(TdmqValueReader& reader, db::TFieldType type);

// One version of a record: its update status (0 unchanged, 1 modified, 2 inserted, 3 deleted)
// and one value per column.
struct TdmqStreamVersion
{
    std::uint8_t UpdateStatus = 0;
    std::vector<db::Variant> Values;
};

// A column of the stream as a load sees it: the field that receives it (-1 when it is not
// loaded) and the type by which it is read or skipped.
struct TdmqLoadColumn
{
    int Field = -1;
    db::TFieldType DataType = db::ftUnknown;
    int Size = 0;
};

// The type and size of a table field.
struct TdmqFieldShape
{
    db::TFieldType DataType = db::ftUnknown;
    int Size = 0;
};

// Column i is loaded into field loadMap[i] when that is not -1 and takes its type and size;
// a column that is not loaded is skipped by header entry i, or, without one, by the type of
// the field at its own position (fields[i]). Requires: fields.size() >= loadMap.size().
std::vector<TdmqLoadColumn> MakeLoadColumns(std::span<const TdmqFieldShape> fields,
                                            std::span<const int> loadMap,
                                            std::span<const db::TFieldType> header);

// Writes one record: list begin, each version (newest first) as its status and, per column,
// the is-null Boolean and a value that is not null (Null and Empty both write as null); list
// end. Requires: every version holds one value per type.
void WriteRecord(TdmqValueWriter& writer, std::span<const db::TFieldType> types,
                 std::span<const TdmqStreamVersion> versions);
// Reads one record into versions (replacing them), newest first: from version 230 on a list of
// versions with their statuses, before one version of status 0; from 249 on each value after
// its is-null Boolean, before every value present. A value of a column that is not loaded is
// consumed and left Empty. Raises "Invalid property value" for a status outside 0 to 3, and
// EMemTableError "Couldnt determine field count for load." without columns (a record of no
// columns would take no bytes).
void ReadRecord(TdmqValueReader& reader, int version, std::span<const TdmqLoadColumn> columns,
                std::vector<TdmqStreamVersion>& versions);

// A record as ReadRecord reads it, without Variants for the types a load stores most: the
// integer types, Boolean, Float, LargeInt and DateTime as numbers, String, FixedChar, Guid and
// the blobs as bytes of Text (cut as ReadFieldValue cuts them); any other type as the Variant
// ReadFieldValue gives.
struct TdmqDecodedValue
{
    // False for a null value and for a column that is not loaded.
    bool Present = false;
    std::int32_t Integer = 0;
    double Float = 0;
    std::int64_t LargeInt = 0;
    std::uint32_t TextStart = 0;
    std::uint32_t TextLength = 0;
    db::Variant Other;
};

struct TdmqDecodedRecord
{
    // One per version, newest first.
    std::vector<std::uint8_t> Statuses;
    // Statuses.size() x the column count, version by version.
    std::vector<TdmqDecodedValue> Values;
    std::string Text;

    std::string_view TextOf(const TdmqDecodedValue& value) const
    {
        return std::string_view(Text).substr(value.TextStart, value.TextLength);
    }
};

// Whether DecodeRecord gives a value of a loaded column of type as a number or bytes rather
// than as a Variant.
bool DecodesNatively(db::TFieldType type);
// ReadRecord into record (replacing what it held): the same bytes read, the same failures.
void DecodeRecord(TdmqValueReader& reader, int version, std::span<const TdmqLoadColumn> columns,
                  TdmqDecodedRecord& record);

struct TdmqRecord;
struct TdmqLoadTarget;

// Records that a save writes in place of the table's own, so that a table can be written from
// records made as it goes without holding them all: Next hands out each in turn, a record of the
// saved table's store that is not stored and stays as it is until the next call or the end of
// the save; none when there are no more. Count is how many it hands out, which the progress
// counts.
struct TdmqSaveFeed
{
    int Count = 0;
    std::function<TdmqRecord*()> Next;
};

// Flag sets of the binary format.
inline constexpr TdmqStreamFlags sfSaveUsingIndex = 1 << 0;
inline constexpr TdmqStreamFlags sfSaveDataTypeHeader = 1 << 0;
inline constexpr TdmqStreamFlags sfLoadDataTypeHeader = 1 << 1;

// The binary format on a table: a save writes the header, the field definitions of the saved
// fields, the index definitions, the data-type header and the records (newest version first,
// older ones with sfSaveDeltas) in the order of the current index (sfSaveUsingIndex) or of the
// store; a load reads streams of version 100 and up.
//
// A load with sfLoadDef and at least one field definition closes the table, replaces its fields
// by the stream's and opens it again; otherwise the columns go to the table's fields by
// position. Records are added to the store directly and the indexes rebuilt once at the end. The
// running auto-increment maximum of a table that stays open never drops: it is raised by the
// loaded values only. A load that fails keeps the records read before the failure.
class TdmqCustomBinaryStreamFormat : public TdmqCustomStreamFormat
{
public:
    TdmqCustomBinaryStreamFormat() = default;
    ~TdmqCustomBinaryStreamFormat() override;

    TdmqStreamFlags sfUsingIndex = sfSaveUsingIndex;
    TdmqStreamFlags sfDataTypeHeader = sfSaveDataTypeHeader | sfLoadDataTypeHeader;

    int BufferSize() const { return m_bufferSize; }
    // A value below 16384 stores 16384.
    void SetBufferSize(int value)
    {
        m_bufferSize = value < kDefaultBufferSize ? kDefaultBufferSize : value;
    }
    // Of the stream being read.
    int StreamVersion() const { return m_streamVersion; }
    // The bytes of the stream after the end of the record list that the last load read up to
    // it; none when the last load did not get there (it failed or stopped at LoadLimit). A
    // whole stream has none: they are what a damaged one, whose list ended early, kept unread.
    std::optional<std::uint64_t> BytesAfterRecordList() const { return m_bytesAfterRecordList; }
    // While set, a save writes the records of feed, which outlives it, instead of the table's;
    // everything else it writes and reports is as it would be for a table holding them in
    // that order.
    void SetSaveFeed(const TdmqSaveFeed* feed) { m_saveFeed = feed; }

    std::string GetFormatVersion() override { return "3.00"; }
    void BeforeSave(TdmqCustomMemTable& table) override;
    void SaveDef(TdmqCustomMemTable& table) override;
    void SaveData(TdmqCustomMemTable& table) override;
    void AfterSave(TdmqCustomMemTable& table) override;
    // Column i goes to field i.
    void MapStreamField(TdmqCustomMemTable& table, const std::string& columnName, bool secondPass,
                        int& fieldIndex, int column, int columnCount) override;
    void BeforeLoad(TdmqCustomMemTable& table) override;
    void LoadDef(TdmqCustomMemTable& table) override;
    void LoadData(TdmqCustomMemTable& table) override;
    void AfterLoad(TdmqCustomMemTable& table) override;

private:
    // A saved field and how a save reads and writes its value.
    struct SaveColumn
    {
        enum Kind : std::uint8_t
        {
            // Numbers in the record's data area after the flag byte.
            Smallint,
            Word,
            Integer,
            Boolean,
            Float,
            Largeint,
            DateTime,
            // A text in the data area after the flag byte.
            InLineText,
            // A text in the value buffer the record references.
            ReferencedText,
            TextBlob,
            ByteBlob,
            // Copied out through the store.
            Copied,
            // Read as the field's Variant.
            ThroughField
        };
        // In the save map, as OnSaveField names it.
        int Position = 0;
        db::TField* Field = nullptr;
        db::TFieldType DataType = db::ftUnknown;
        Kind How = ThroughField;
        int Offset = 0;
        // Bytes a text may take, its terminator included.
        std::size_t TextCapacity = 0;
    };
    // Of a number kept in line. Requires: a SmallInt, Word, Integer, AutoInc, Boolean, Float,
    // LargeInt or DateTime.
    static SaveColumn::Kind InLineKindOf(db::TFieldType type);
    void PlanSaveColumns(TdmqCustomMemTable& table);
    void SaveRecord(TdmqCustomMemTable& table, TdmqRecord* record);
    void WriteVersion(TdmqCustomMemTable& table, TdmqRecord* version, bool newest);
    // A value that is not written from the record's bytes in place, with its is-null flag.
    void WriteColumnThrough(TdmqCustomMemTable& table, const TdmqRecord& version,
                            const SaveColumn& column);
    TdmqRecord* BuildRecord(TdmqCustomMemTable& table, const TdmqDecodedRecord& decoded,
                            const std::vector<TdmqLoadTarget>& targets);
    void StoreDecodedValue(TdmqCustomMemTable& table, TdmqRecord* record,
                           const TdmqLoadTarget& target, const TdmqDecodedRecord& decoded,
                           const TdmqDecodedValue& value);
    void StoreValue(TdmqCustomMemTable& table, TdmqRecord* record, db::TField& field,
                    const db::Variant& value);

    int m_bufferSize = kDefaultBufferSize;
    std::unique_ptr<TdmqValueWriter> m_writer;
    std::unique_ptr<TdmqValueReader> m_reader;
    int m_streamVersion = kStreamVersion;
    std::int64_t m_sourceSize = 0;
    int m_recordCounter = 0;
    std::optional<std::uint64_t> m_bytesAfterRecordList;
    bool m_indexDefsLoaded = false;
    // The table stayed open through LoadDef, so its running maximum must not drop.
    bool m_keepRunningMax = false;
    const TdmqSaveFeed* m_saveFeed = nullptr;
    std::vector<db::TFieldType> m_savedTypes;
    std::vector<SaveColumn> m_saveColumns;
    std::vector<std::uint8_t> m_scratch;
    TdmqDecodedRecord m_decoded;
};

// The published form the application uses.
class TdmqBinaryStreamFormat : public TdmqCustomBinaryStreamFormat
{};

} // namespace DMQ_NAMESPACE
