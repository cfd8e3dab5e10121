/*
 * Writes and reads table records, where each record is a list of versions and each version is an
 * update status followed by a null flag and a value per column. MakeLoadColumns first works out
 * what to do with each stream column, and the resulting plan drives two readers of the same
 * layout. ReadRecord builds a Variant per column, while DecodeRecord fills a reusable record with
 * plain numbers and slices of one shared text buffer. Both go through the same range checks and
 * text cutting, so a change to the layout or a version threshold has to be made in both.
 */
#include <cmath>

#include "engine/dmqMemBinaryStreamFormat.h"
#include "engine/dmqMemTable.h"
#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "platform/Utf8.h"

namespace DMQ_NAMESPACE {

namespace {

// Groups field types by how their values are converted. Float, Currency, DateTime and LargeInt all
// travel as floating point values and differ only in the conversion and checks around them.
enum class ValueClass
{
    Integer,
    Boolean,
    Float,
    Currency,
    DateTime,
    LargeInt,
    WideText,
    Bytes,
    Text
};

ValueClass valueClassOf(db::TFieldType type)
{
    switch (type) {
    case db::ftSmallint:
    case db::ftInteger:
    case db::ftWord:
    case db::ftAutoInc:
        return ValueClass::Integer;
    case db::ftBoolean:
        return ValueClass::Boolean;
    case db::ftFloat:
        return ValueClass::Float;
    case db::ftCurrency:
    case db::ftBCD:
        return ValueClass::Currency;
    case db::ftDate:
    case db::ftTime:
    case db::ftDateTime:
        return ValueClass::DateTime;
    case db::ftLargeint:
        return ValueClass::LargeInt;
    case db::ftWideString:
        return ValueClass::WideText;
    default:
        // Types not listed above, such as blobs, are split here into raw bytes and text, which use
        // different write and read calls.
        return IsStreamByteType(type) ? ValueClass::Bytes : ValueClass::Text;
    }
}

// 2^63 is exact as a double, while the largest 64-bit integer is not, so range checks compare
// against this value with >=.
constexpr double kTwoTo63 = 9223372036854775808.0;

// Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -1.5 gives -2. The caller must have
// checked the range, because casting a double that does not fit is undefined.
std::int64_t roundHalfEven(double value)
{
    const double whole = std::trunc(value);
    const double rest = value - whole;
    double rounded = whole;
    if (std::fabs(rest) > 0.5 || (std::fabs(rest) == 0.5 && std::fmod(whole, 2.0) != 0.0)) {
        rounded += rest > 0 ? 1.0 : -1.0;
    }
    return static_cast<std::int64_t>(rounded);
}

// Used where only the value matters; the time stamp is still computed because that conversion
// rejects dates out of range.
double decodeDateTime(TdmqValueReader& reader)
{
    platform::TTimeStamp stamp;
    return ReadDateTimeValue(reader, stamp);
}

db::Variant readDateTime(TdmqValueReader& reader)
{
    const double value = decodeDateTime(reader);
    // Zero stands for no date, so a stored 0.0 becomes null even when the null flag said a value
    // follows.
    return value == 0.0 ? db::Variant::Null() : db::Variant::FromDateTime(value);
}

db::Variant readLargeInt(TdmqValueReader& reader)
{
    return db::Variant(ReadLargeIntValue(reader));
}

db::Variant readWideText(TdmqValueReader& reader, int size)
{
    const std::string bytes = reader.ReadByteString();
    std::u16string wide = platform::utf8ToUtf16(bytes);
    // The limit counts UTF-16 units, not bytes, which is why the text is widened before the cut
    // and converted back afterwards.
    if (wide.size() > static_cast<std::size_t>(size)) {
        wide.resize(static_cast<std::size_t>(size));
    }
    return db::Variant(platform::utf16ToUtf8(wide));
}

// These types are limited by a character count. Wide strings are not among them because
// readWideText cuts them by UTF-16 units.
bool isCutText(db::TFieldType type)
{
    return type == db::ftString || type == db::ftFixedChar || type == db::ftGuid;
}

db::Variant readText(TdmqValueReader& reader, db::TFieldType type, int size)
{
    std::string text = reader.ReadString();
    text.resize(KeptTextLength(text, type, size));
    return db::Variant(std::move(text));
}

db::Variant readBytes(TdmqValueReader& reader, db::TFieldType type, int size)
{
    std::string bytes = reader.ReadByteString();
    // Only the two sized byte types are cut; other byte data, such as blobs, keeps its full length
    // whatever size says.
    if ((type == db::ftBytes || type == db::ftVarBytes) &&
        bytes.size() > static_cast<std::size_t>(size)) {
        bytes.resize(static_cast<std::size_t>(size));
    }
    return db::Variant(std::move(bytes));
}

} // namespace

// Fills stamp only when the result is not zero, so a caller must test the result before using
// stamp.
double ReadDateTimeValue(TdmqValueReader& reader, platform::TTimeStamp& stamp)
{
    const double value = ExtendedToDouble(reader.ReadFloat());
    if (value == 0.0) {
        return value;
    }
    if (!std::isfinite(value)) {
        PropertyValueError();
    }
    // A date the platform cannot convert is reported in the same way as any other bad property
    // value.
    try {
        stamp = platform::DateTimeToTimeStamp(value);
    } catch (const platform::EConvertError&) {
        PropertyValueError();
    }
    return value;
}

std::int64_t ReadLargeIntValue(TdmqValueReader& reader)
{
    const double value = ExtendedToDouble(reader.ReadFloat());
    // The range is half open: -2^63 is accepted and 2^63 is not. This must come before the cast
    // below, which is undefined for NaN or values out of range.
    if (!std::isfinite(value) || value >= kTwoTo63 || value < -kTwoTo63) {
        PropertyValueError();
    }
    // A whole number, as sizes are, needs no rounding.
    const auto whole = static_cast<std::int64_t>(value);
    // Converting back shows whether the cast dropped a fraction: 7.0 returns 7 at once, while 7.5
    // became 7, differs, and is rounded to 8.
    return static_cast<double>(whole) == value ? whole : roundHalfEven(value);
}

// Takes a limit in characters but returns a length in bytes. With size 3, a text of four two-byte
// letters has 8 bytes, exceeds 3 and is cut to three letters, giving 6. A GUID ignores size and
// may keep 38 characters.
std::size_t KeptTextLength(std::string_view text, db::TFieldType type, int size)
{
    if (!isCutText(type)) {
        return text.size();
    }
    const std::size_t characters = type == db::ftGuid ? 38 : static_cast<std::size_t>(size);
    // A text of no more bytes than characters allowed cannot have too many characters.
    return text.size() <= characters ? text.size() : platform::utf8Left(text, characters).size();
}

// Text blobs are excluded so that they are written and read as strings, not as raw bytes.
bool IsStreamByteType(db::TFieldType type)
{
    return db::IsByteDataType(type) && !db::IsTextBlobType(type);
}

// Expects a real value; WriteRecord filters out null and empty ones and marks them with a flag
// instead. The forms chosen here must agree with ReadFieldValue and SkipStreamValue.
void WriteFieldValue(TdmqValueWriter& writer, db::TFieldType type, const db::Variant& value)
{
    switch (valueClassOf(type)) {
    case ValueClass::Integer:
        writer.WriteInteger(value.AsInteger());
        break;
    case ValueClass::Boolean:
        writer.WriteBoolean(value.AsBoolean());
        break;
    case ValueClass::Float:
        writer.WriteFloat(value.AsDouble());
        break;
    case ValueClass::Currency:
        writer.WriteFloat(ExtendedFromCurrency(value.AsCurrency()));
        break;
    case ValueClass::DateTime:
        writer.WriteFloat(value.AsDateTime());
        break;
    case ValueClass::LargeInt:
        writer.WriteFloat(static_cast<double>(value.AsInt64()));
        break;
    case ValueClass::WideText:
    case ValueClass::Bytes:
        // A wide text goes out as the bytes of its UTF-8 form, as the original writes it.
        writer.WriteByteString(value.AsString());
        break;
    case ValueClass::Text:
        writer.WriteString(value.AsString());
        break;
    }
}

db::Variant ReadFieldValue(TdmqValueReader& reader, db::TFieldType type, int size)
{
    switch (valueClassOf(type)) {
    case ValueClass::Integer:
        return db::Variant(reader.ReadInteger());
    case ValueClass::Boolean:
        return db::Variant(reader.ReadBoolean());
    case ValueClass::Float:
        return db::Variant(ExtendedToDouble(reader.ReadFloat()));
    case ValueClass::Currency: {
        std::int64_t currency = 0;
        // Fails when the stored number cannot be expressed as a currency value.
        if (!ExtendedToCurrency(reader.ReadFloat(), currency)) {
            PropertyValueError();
        }
        return db::Variant::FromCurrency(currency);
    }
    case ValueClass::DateTime:
        return readDateTime(reader);
    case ValueClass::LargeInt:
        return readLargeInt(reader);
    case ValueClass::WideText:
        return readWideText(reader, size);
    case ValueClass::Bytes:
        return readBytes(reader, type, size);
    case ValueClass::Text:
        return readText(reader, type, size);
    }
    return {};
}

// Consumes one value without converting it, so the date, currency and integer range checks do not
// apply to columns that are dropped.
void SkipStreamValue(TdmqValueReader& reader, db::TFieldType type)
{
    switch (valueClassOf(type)) {
    case ValueClass::Integer:
        reader.ReadInteger();
        break;
    case ValueClass::Boolean:
        reader.ReadBoolean();
        break;
    case ValueClass::Float:
    case ValueClass::Currency:
    case ValueClass::DateTime:
    case ValueClass::LargeInt:
        reader.ReadFloat();
        break;
    case ValueClass::WideText:
    case ValueClass::Bytes:
    case ValueClass::Text:
        reader.ReadByteString();
        break;
    }
}

// loadMap has one entry per stream column, holding a field index or a negative number for a column
// to drop. With {1, -1}, the first column feeds field 1 and the second is read past.
std::vector<TdmqLoadColumn> MakeLoadColumns(std::span<const TdmqFieldShape> fields,
                                            std::span<const int> loadMap,
                                            std::span<const db::TFieldType> header)
{
    std::vector<TdmqLoadColumn> columns;
    columns.reserve(loadMap.size());
    for (std::size_t i = 0; i < loadMap.size(); ++i) {
        TdmqLoadColumn column;
        if (loadMap[i] >= 0) {
            // The type of the field, not of the header, decides how the column is read, so the two
            // must share the same stream form.
            const TdmqFieldShape& field = fields[static_cast<std::size_t>(loadMap[i])];
            column = {loadMap[i], field.DataType, field.Size};
        } else {
            // A dropped column still needs a type to be skipped correctly; the header supplies it,
            // or the field at the same position if the header is too short. Field keeps its
            // default, which has to be negative for the readers to skip the column.
            column.DataType = i < header.size() ? header[i] : fields[i].DataType;
        }
        columns.push_back(column);
    }
    return columns;
}

// Needs at least one version, because both readers expect a status right after the list begins.
// Each version must hold a value for every entry of types.
void WriteRecord(TdmqValueWriter& writer, std::span<const db::TFieldType> types,
                 std::span<const TdmqStreamVersion> versions)
{
    writer.WriteListBegin();
    for (const TdmqStreamVersion& version : versions) {
        writer.WriteInteger(version.UpdateStatus);
        for (std::size_t i = 0; i < types.size(); ++i) {
            const db::Variant& value = version.Values[i];
            const bool isNull = value.IsNull() || value.IsEmpty();
            writer.WriteBoolean(isNull);
            if (!isNull) {
                WriteFieldValue(writer, types[i], value);
            }
        }
    }
    writer.WriteListEnd();
}

namespace {

void readColumns(TdmqValueReader& reader, int version, std::span<const TdmqLoadColumn> columns,
                 TdmqStreamVersion& target)
{
    target.Values.resize(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const TdmqLoadColumn& column = columns[i];
        // Before version 249 there is no null flag and a value always follows; the short circuit
        // keeps the flag from being read there. From 249 on, a flag of true means null, hence the
        // negation.
        const bool present = version < 249 || !reader.ReadBoolean();
        if (column.Field < 0) {
            if (present) {
                SkipStreamValue(reader, column.DataType);
            }
            // A dropped column is left empty, which differs from the explicit null given to a
            // loaded column without a value.
            target.Values[i] = db::Variant();
        } else {
            target.Values[i] = present ? ReadFieldValue(reader, column.DataType, column.Size)
                                       : db::Variant::Null();
        }
    }
}

// Selects the types that decodeValue can store without a Variant. The two must be changed
// together: whatever decodeValue does not list by name, it reads as text or bytes. Plain dates and
// times are not listed and go through a Variant, unlike ftDateTime.
bool decodesNatively(db::TFieldType type)
{
    switch (type) {
    case db::ftSmallint:
    case db::ftInteger:
    case db::ftWord:
    case db::ftAutoInc:
    case db::ftBoolean:
    case db::ftFloat:
    case db::ftLargeint:
    case db::ftDateTime:
        return true;
    default:
        return isCutText(type) || db::IsBlobType(type);
    }
}

void decodeValue(TdmqValueReader& reader, const TdmqLoadColumn& column, TdmqDecodedRecord& record,
                 TdmqDecodedValue& target)
{
    target.Present = true;
    switch (column.DataType) {
    case db::ftSmallint:
    case db::ftInteger:
    case db::ftWord:
    case db::ftAutoInc:
        target.Integer = reader.ReadInteger();
        return;
    case db::ftBoolean:
        target.Integer = reader.ReadBoolean() ? 1 : 0;
        return;
    case db::ftFloat:
        target.Float = ExtendedToDouble(reader.ReadFloat());
        return;
    case db::ftLargeint:
        target.LargeInt = ReadLargeIntValue(reader);
        return;
    case db::ftDateTime:
        target.Float = decodeDateTime(reader);
        // Zero means null here too, matching readDateTime.
        target.Present = target.Float != 0.0;
        return;
    default:
        break;
    }
    // Values share one buffer and are recorded as offsets, since appending may move the buffer. If
    // it holds 5 bytes and "abcdef" arrives for a string of size 4, it grows to 11 and is cut back
    // to 9, with TextStart 5 and TextLength 4.
    const auto start = record.Text.size();
    if (IsStreamByteType(column.DataType)) {
        reader.AppendByteString(record.Text);
    } else {
        reader.AppendString(record.Text);
    }
    const std::size_t kept =
        KeptTextLength(std::string_view(record.Text).substr(start), column.DataType, column.Size);
    record.Text.resize(start + kept);
    target.TextStart = static_cast<std::uint32_t>(start);
    target.TextLength = static_cast<std::uint32_t>(kept);
}

// Decodes one version into the values from first on. The values of an earlier record are
// reused, so that a load constructs no Variant for its native columns.
void decodeColumns(TdmqValueReader& reader, int version, std::span<const TdmqLoadColumn> columns,
                   TdmqDecodedRecord& record, std::size_t first)
{
    if (record.Values.size() < first + columns.size()) {
        record.Values.resize(first + columns.size());
    }
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const TdmqLoadColumn& column = columns[i];
        TdmqDecodedValue& target = record.Values[first + i];
        // Reused entries may still hold numbers and offsets of an earlier record, so their other
        // members mean something only when Present is true.
        target.Present = false;
        if (!target.Other.IsEmpty()) {
            target.Other = db::Variant();
        }
        const bool present = version < 249 || !reader.ReadBoolean();
        if (column.Field < 0) {
            if (present) {
                SkipStreamValue(reader, column.DataType);
            }
        } else if (!decodesNatively(column.DataType)) {
            target.Other = present ? ReadFieldValue(reader, column.DataType, column.Size)
                                   : db::Variant::Null();
            // Taken from the result and not from the flag, because a value that was present can
            // still decode to null, such as a zero date.
            target.Present = !target.Other.IsNull();
        } else if (present) {
            decodeValue(reader, column, record, target);
        }
    }
}

} // namespace

bool DecodesNatively(db::TFieldType type)
{
    return decodesNatively(type);
}

void DecodeRecord(TdmqValueReader& reader, int version, std::span<const TdmqLoadColumn> columns,
                  TdmqDecodedRecord& record)
{
    if (columns.empty()) {
        throw EMemTableError(SNoLoadFieldCount);
    }
    record.Statuses.clear();
    record.Text.clear();
    // Sized to the versions read, also when a failure ends the record early.
    struct Trim
    {
        TdmqDecodedRecord& record;
        std::size_t columns;
        // Runs on return and on an exception alike. With three columns and a failure inside the
        // second version, two statuses are recorded and six values stay; leftovers of a longer
        // earlier record are dropped.
        ~Trim() { record.Values.resize(record.Statuses.size() * columns); }
    } trim{record, columns.size()};
    // Streams before 230 hold a single version per record, with neither a list around it nor a
    // status, so status 0 is supplied.
    if (version < 230) {
        record.Statuses.push_back(0);
        decodeColumns(reader, version, columns, record, 0);
        return;
    }
    reader.ReadListBegin();
    do {
        const std::int32_t status = reader.ReadInteger();
        if (status < 0 || status > 3) {
            PropertyValueError();
        }
        // Recorded before its columns are decoded, so the count already includes this version. For
        // the second version of three columns the values start at (2 - 1) * 3 = 3.
        record.Statuses.push_back(static_cast<std::uint8_t>(status));
        decodeColumns(reader, version, columns, record,
                      (record.Statuses.size() - 1) * columns.size());
    } while (!reader.EndOfList());
    reader.ReadListEnd();
}

// The Variant counterpart of DecodeRecord, with the same version thresholds and status range. If
// it throws, versions holds what was read so far, possibly with a last entry that is incomplete.
void ReadRecord(TdmqValueReader& reader, int version, std::span<const TdmqLoadColumn> columns,
                std::vector<TdmqStreamVersion>& versions)
{
    if (columns.empty()) {
        throw EMemTableError(SNoLoadFieldCount);
    }
    versions.clear();
    if (version < 230) {
        readColumns(reader, version, columns, versions.emplace_back());
        return;
    }
    reader.ReadListBegin();
    // The end of the list is tested only after a version has been read, so an empty list is not
    // taken as a record without versions.
    do {
        const std::int32_t status = reader.ReadInteger();
        if (status < 0 || status > 3) {
            PropertyValueError();
        }
        TdmqStreamVersion& current = versions.emplace_back();
        current.UpdateStatus = static_cast<std::uint8_t>(status);
        readColumns(reader, version, columns, current);
    } while (!reader.EndOfList());
    reader.ReadListEnd();
}

} // namespace DMQ_NAMESPACE
