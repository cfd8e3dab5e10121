/*
 * Converts field values between the raw native buffers of a data set and text, numbers, dates,
 * booleans and Variants. The As... and SetAs... accessors choose a path by field type, and the
 * Read... and Write... helpers do most of the packing. Plain values then pass through GetData and
 * SetData, while blobs go through streams from CreateBlobStream. While an OnValidate handler runs,
 * GetData serves the proposed value from m_validating instead of asking the data set. Buffer sizes
 * come from NativeDataSize, so its results and the layouts used by the helpers must change
 * together.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/DB.h"
#include "platform/Convert.h"
#include "platform/Exceptions.h"
#include "platform/TextCompare.h"
#include "platform/Utf8.h"

namespace db {

namespace {

// The type groups here decide which helper handles a field, so a type added to a group must share
// the native layout that helper expects.
bool isTextType(TFieldType type)
{
    return type == ftString || type == ftFixedChar || type == ftGuid || type == ftWideString;
}

bool isIntegerType(TFieldType type)
{
    return type == ftSmallint || type == ftInteger || type == ftWord || type == ftAutoInc;
}

bool isFloatType(TFieldType type)
{
    return type == ftFloat || type == ftCurrency;
}

bool isBcdType(TFieldType type)
{
    return type == ftBCD || type == ftFMTBcd;
}

bool isDateType(TFieldType type)
{
    return type == ftDate || type == ftTime || type == ftDateTime || type == ftTimeStamp;
}

// A number that no integer of the type holds (or no number at all): the conversion error of a
// text that is no integer.
[[noreturn]] void integerConversionError(double value)
{
    throw platform::EConvertError("'" + platform::FloatToStr(value) +
                                  "' is not a valid integer value");
}

// The platform's Round: halves go to the even neighbour.
std::int64_t roundEven(double value)
{
    // The negated comparison also catches NaN, for which a less-than test is false. The bound lies
    // just under 2^63, about 9.223e18, so the cast below can't overflow.
    if (!(std::fabs(value) < 9.2e18)) {
        integerConversionError(value);
    }
    // nearbyint follows the current rounding mode; in the default one 2.5 gives 2 and 3.5 gives 4.
    return static_cast<std::int64_t>(std::nearbyint(value));
}

} // namespace

int NativeDataSize(TFieldType type, int size)
{
    switch (type) {
    case ftString:
    case ftFixedChar:
        // Size characters of UTF-8 and the terminator.
        return size * 4 + 1;
    case ftGuid:
        return 39;
    case ftWideString:
        return size * 2 + 4;
    case ftBCD:
    case ftFMTBcd:
        // AsFloat and SetAsFloat pass a TBcd straight as the buffer, so this must agree with its
        // size.
        return 34;
    case ftBytes:
        return size;
    case ftVarBytes:
        // Two bytes in front hold the length actually used.
        return size + 2;
    case ftTimeStamp:
        return 16;
    default:
        return FixedNativeSize(type);
    }
}

TField::TField(std::string fieldName, TFieldType dataType, int size, TFieldKind fieldKind)
    : m_fieldName(std::move(fieldName)), m_dataType(dataType), m_size(size), m_fieldKind(fieldKind)
{}

int TField::DataSize() const
{
    return NativeDataSize(m_dataType, m_size);
}

bool TField::IsBlob() const
{
    return IsBlobType(m_dataType);
}

std::string TField::DisplayLabel() const
{
    return m_displayLabel.empty() ? m_fieldName : m_displayLabel;
}

int TField::Index() const
{
    return m_dataSet == nullptr ? -1 : m_dataSet->Fields().IndexOf(this);
}

// The index is the final position, counted after the field has been taken out: moving A to 2 in A,
// B, C, D gives B, C, A, D. An out-of-range index is clamped to the first or last place.
void TField::SetIndex(int index)
{
    TDataSet& dataSet = CheckedDataSet();
    dataSet.CheckInactive();
    auto& items = dataSet.m_fields.m_items;
    const auto from = static_cast<std::size_t>(Index());
    const auto to = static_cast<std::size_t>(std::clamp(index, 0, dataSet.FieldCount() - 1));
    // Ownership leaves the vector before erase; otherwise erase would destroy this very field
    // while its method runs.
    std::unique_ptr<TField> moved = std::move(items[from]);
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(from));
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
}

TDataSet& TField::CheckedDataSet() const
{
    if (m_dataSet == nullptr) {
        DatabaseError(platform::Format(SDataSetMissing, DisplayName().c_str()));
    }
    return *m_dataSet;
}

void TField::AccessError(const char* typeName) const
{
    DatabaseError(platform::Format(SFieldAccessError, DisplayName().c_str(), typeName), m_dataSet);
}

void TField::RangeError(std::int64_t value, std::int64_t min, std::int64_t max) const
{
    DatabaseError(platform::Format(SFieldRangeError, platform::IntToStr(value).c_str(),
                                   DisplayName().c_str(), platform::IntToStr(min).c_str(),
                                   platform::IntToStr(max).c_str()),
                  m_dataSet);
}

// Returns false for null. A null buffer asks only whether there is a value; any other buffer must
// have room for DataSize() bytes, since the validation path copies that many.
bool TField::GetData(void* buffer) const
{
    // m_validating has three states: null when no validation runs, the field's own address when
    // the proposed value is null, and otherwise the address of the proposed native data.
    if (m_validating != nullptr) {
        if (buffer != nullptr && m_validating != this) {
            std::memcpy(buffer, m_validating, static_cast<std::size_t>(DataSize()));
        }
        // The field itself stands for a null new value.
        return m_validating != this;
    }
    return CheckedDataSet().GetFieldData(*this, buffer);
}

void TField::SetData(const void* buffer)
{
    CheckedDataSet().SetFieldData(*this, buffer);
}

// Makes the accessors return the proposed value while OnValidate runs; an exception from the
// handler passes on to the caller. A non-null buffer must hold DataSize() bytes.
void TField::Validate(const void* buffer)
{
    if (!OnValidate) {
        return;
    }
    m_validating = buffer != nullptr ? buffer : this;
    try {
        OnValidate(*this);
    } catch (...) {
        // Without this reset, later reads would keep using the caller's buffer, which may be gone
        // by then.
        m_validating = nullptr;
        throw;
    }
    m_validating = nullptr;
}

bool TField::IsNull() const
{
    return !GetData(nullptr);
}

void TField::Clear()
{
    SetData(nullptr);
}

std::string TField::ReadText() const
{
    // The extra zero byte guarantees a terminator, since narrow text is taken up to the first
    // zero.
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(DataSize()) + 1, 0);
    if (!GetData(buffer.data())) {
        return {};
    }
    if (m_dataType == ftWideString) {
        std::u16string wide;
        CheckedDataSet().DataConvert(*this, buffer.data(), &wide, false);
        return platform::utf16ToUtf8(wide);
    }
    return std::string(reinterpret_cast<const char*>(buffer.data()));
}

void TField::WriteText(const std::string& text)
{
    if (m_dataType == ftWideString) {
        std::u16string wide = platform::utf8ToUtf16(text);
        // The limit counts UTF-16 units, so a character outside the basic plane uses up two.
        if (wide.size() > static_cast<std::size_t>(m_size)) {
            wide.resize(static_cast<std::size_t>(m_size));
        }
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(DataSize()), 0);
        CheckedDataSet().DataConvert(*this, &wide, buffer.data(), true);
        SetData(buffer.data());
        return;
    }
    const std::size_t characters = m_dataType == ftGuid ? 38 : static_cast<std::size_t>(m_size);
    const std::string_view kept = platform::utf8Left(text, characters);
    // Most texts fit on the stack; the native size after the text is zeroed, as stored.
    const auto size = static_cast<std::size_t>(DataSize()) + 1;
    char onStack[1024];
    std::vector<char> onHeap;
    char* buffer = onStack;
    // An ftString of size 255 needs 1022 bytes and stays on the stack; size 256 needs 1026 and
    // goes to the heap.
    if (size > sizeof onStack) {
        onHeap.resize(size);
        buffer = onHeap.data();
    }
    // At least one byte is left after the text, so the memset below always writes a terminator.
    const std::size_t length = std::min(kept.size(), size - 1);
    std::memcpy(buffer, kept.data(), length);
    std::memset(buffer + length, 0, size - length);
    SetData(buffer);
}

std::string TField::ReadBlob() const
{
    auto stream = CheckedDataSet().CreateBlobStream(const_cast<TField&>(*this), bmRead);
    if (!stream) {
        throw EInvalidCast();
    }
    std::string bytes(static_cast<std::size_t>(stream->Size()), '\0');
    stream->SetPosition(0);
    stream->ReadBuffer(bytes.data(), bytes.size());
    return bytes;
}

void TField::WriteBlob(const std::string& bytes)
{
    auto stream = CheckedDataSet().CreateBlobStream(*this, bmWrite);
    if (!stream) {
        throw EInvalidCast();
    }
    // Truncating first keeps the tail of a longer old value from surviving behind a shorter new
    // one.
    stream->SetSize(0);
    stream->WriteBuffer(bytes.data(), bytes.size());
}

// Null reads as 0, so a caller that must tell the two apart has to ask IsNull.
std::int64_t TField::ReadInteger() const
{
    std::uint8_t buffer[8] = {};
    if (!GetData(buffer)) {
        return 0;
    }
    switch (m_dataType) {
    case ftSmallint: {
        std::int16_t v;
        std::memcpy(&v, buffer, 2);
        return v;
    }
    case ftWord: {
        std::uint16_t v;
        std::memcpy(&v, buffer, 2);
        return v;
    }
    case ftLargeint: {
        std::int64_t v;
        std::memcpy(&v, buffer, 8);
        return v;
    }
    default: {
        std::int32_t v;
        std::memcpy(&v, buffer, 4);
        return v;
    }
    }
}

// Checks the range of the field type before narrowing, so an out-of-range value raises an error
// instead of wrapping: 70000 for an ftWord field reports the limits 0 and 65535. Only ftLargeint
// takes the value unchecked, being as wide as the parameter.
void TField::WriteInteger(std::int64_t value)
{
    std::uint8_t buffer[8] = {};
    switch (m_dataType) {
    case ftSmallint: {
        if (value < -32768 || value > 32767) {
            RangeError(value, -32768, 32767);
        }
        const auto v = static_cast<std::int16_t>(value);
        std::memcpy(buffer, &v, 2);
        break;
    }
    case ftWord: {
        if (value < 0 || value > 65535) {
            RangeError(value, 0, 65535);
        }
        const auto v = static_cast<std::uint16_t>(value);
        std::memcpy(buffer, &v, 2);
        break;
    }
    case ftLargeint:
        std::memcpy(buffer, &value, 8);
        break;
    default: {
        constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
        constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
        if (value < kMin || value > kMax) {
            RangeError(value, kMin, kMax);
        }
        const auto v = static_cast<std::int32_t>(value);
        std::memcpy(buffer, &v, 4);
        break;
    }
    }
    SetData(buffer);
}

TSQLTimeStamp DateTimeToSQLTimeStamp(platform::TDateTime value)
{
    const platform::CivilDateTime civil = platform::decodeDateTime(value);
    TSQLTimeStamp sql;
    sql.Year = static_cast<std::int16_t>(civil.Year);
    sql.Month = static_cast<std::uint16_t>(civil.Month);
    sql.Day = static_cast<std::uint16_t>(civil.Day);
    sql.Hour = static_cast<std::uint16_t>(civil.Hour);
    sql.Minute = static_cast<std::uint16_t>(civil.Minute);
    sql.Second = static_cast<std::uint16_t>(civil.Second);
    // Fractions holds whole milliseconds here; ReadDateTime reads it back in the same unit.
    sql.Fractions = static_cast<std::uint32_t>(civil.Millisecond);
    return sql;
}

// Null reads as 0, which is also a valid TDateTime. The layout depends on the type: the Date or
// Time half of a stamp in 4 bytes, a double of milliseconds, or a whole TSQLTimeStamp.
platform::TDateTime TField::ReadDateTime() const
{
    std::uint8_t buffer[16] = {};
    if (!GetData(buffer)) {
        return 0;
    }
    switch (m_dataType) {
    case ftDate: {
        platform::TTimeStamp stamp;
        std::memcpy(&stamp.Date, buffer, 4);
        return platform::TimeStampToDateTime(stamp);
    }
    case ftTime: {
        platform::TTimeStamp stamp;
        std::memcpy(&stamp.Time, buffer, 4);
        // A stored time carries no day, so kDateDelta fills in the date the conversion needs.
        stamp.Date = kDateDelta;
        return platform::TimeStampToDateTime(stamp);
    }
    case ftDateTime: {
        double msecs;
        std::memcpy(&msecs, buffer, 8);
        return platform::TimeStampToDateTime(platform::MSecsToTimeStamp(msecs));
    }
    default: {
        TSQLTimeStamp sql;
        std::memcpy(&sql, buffer, sizeof sql);
        platform::CivilDateTime civil;
        civil.Year = sql.Year;
        civil.Month = sql.Month;
        civil.Day = sql.Day;
        civil.Hour = sql.Hour;
        civil.Minute = sql.Minute;
        civil.Second = sql.Second;
        civil.Millisecond = static_cast<int>(sql.Fractions);
        return platform::encodeDateTime(civil);
    }
    }
}

void TField::WriteDateTime(platform::TDateTime value)
{
    std::uint8_t buffer[16] = {};
    // A date field keeps just the Date half of the stamp and a time field just the Time half; the
    // other half is dropped.
    const platform::TTimeStamp stamp = platform::DateTimeToTimeStamp(value);
    switch (m_dataType) {
    case ftDate:
        std::memcpy(buffer, &stamp.Date, 4);
        break;
    case ftTime:
        std::memcpy(buffer, &stamp.Time, 4);
        break;
    case ftDateTime: {
        const double msecs = platform::TimeStampToMSecs(stamp);
        std::memcpy(buffer, &msecs, 8);
        break;
    }
    default: {
        const TSQLTimeStamp sql = DateTimeToSQLTimeStamp(value);
        std::memcpy(buffer, &sql, sizeof sql);
        break;
    }
    }
    SetData(buffer);
}

// Null gives an empty string for the non-blob types, so the result can't tell null from an empty
// text.
std::string TField::AsString() const
{
    if (IsBlob()) {
        return ReadBlob();
    }
    if (isTextType(m_dataType)) {
        return ReadText();
    }
    if (!GetData(nullptr)) {
        return {};
    }
    if (isIntegerType(m_dataType) || m_dataType == ftLargeint) {
        return platform::IntToStr(ReadInteger());
    }
    // BCD text passes through AsFloat and so keeps four decimals: 1.23456 becomes 1.2346.
    if (isFloatType(m_dataType) || isBcdType(m_dataType)) {
        return platform::FloatToStr(AsFloat());
    }
    switch (m_dataType) {
    case ftBoolean:
        return AsBoolean() ? "True" : "False";
    case ftDate:
        return platform::DateToStr(ReadDateTime());
    case ftTime:
        return platform::TimeToStr(ReadDateTime());
    case ftDateTime:
    case ftTimeStamp:
        return platform::DateTimeToStr(ReadDateTime());
    case ftBytes:
    case ftVarBytes: {
        std::vector<char> buffer(static_cast<std::size_t>(DataSize()), 0);
        GetData(buffer.data());
        if (m_dataType == ftBytes) {
            return std::string(buffer.data(), buffer.size());
        }
        std::uint16_t length;
        std::memcpy(&length, buffer.data(), 2);
        // The stored length is capped at the bytes that follow the prefix, so a length larger than
        // the buffer can't cause a read past its end.
        return std::string(buffer.data() + 2, std::min<std::size_t>(length, buffer.size() - 2));
    }
    default:
        AccessError("String");
    }
}

std::int64_t TField::AsLargeInt() const
{
    if (isTextType(m_dataType)) {
        return platform::StrToInt64(ReadText());
    }
    if (isIntegerType(m_dataType) || m_dataType == ftLargeint) {
        return ReadInteger();
    }
    // Halves round to even, so 2.5 gives 2, unlike Variant::AsInt64, which gives 3.
    if (isFloatType(m_dataType)) {
        return roundEven(AsFloat());
    }
    if (isBcdType(m_dataType)) {
        return roundEven(AsFloat());
    }
    AccessError("Largeint");
}

std::int32_t TField::AsInteger() const
{
    if (isTextType(m_dataType)) {
        return platform::StrToInt(ReadText());
    }
    if (m_dataType == ftLargeint) {
        return static_cast<std::int32_t>(ReadInteger());
    }
    if (isIntegerType(m_dataType)) {
        return static_cast<std::int32_t>(AsLargeInt());
    }
    if (isFloatType(m_dataType) || isBcdType(m_dataType)) {
        // Rounding comes before the range test: 2147483647.4 is accepted as 2147483647, while
        // 2147483647.5 rounds to 2147483648 and raises the conversion error.
        const std::int64_t value = AsLargeInt();
        if (value < std::numeric_limits<std::int32_t>::min() ||
            value > std::numeric_limits<std::int32_t>::max()) {
            integerConversionError(AsFloat());
        }
        return static_cast<std::int32_t>(value);
    }
    AccessError("Integer");
}

double TField::AsFloat() const
{
    if (isTextType(m_dataType)) {
        return platform::StrToFloat(ReadText());
    }
    if (isIntegerType(m_dataType) || m_dataType == ftLargeint) {
        return static_cast<double>(ReadInteger());
    }
    if (isFloatType(m_dataType)) {
        double value = 0;
        if (!GetData(&value)) {
            return 0;
        }
        return value;
    }
    if (isBcdType(m_dataType)) {
        TBcd bcd;
        std::int64_t currency = 0;
        // Null and a BCD that doesn't fit a currency value both give 0. Otherwise the amount
        // counts ten-thousandths: 123456 is 12.3456.
        if (!GetData(&bcd) || !BCDToCurr(bcd, currency)) {
            return 0;
        }
        return static_cast<double>(currency) / 10000.0;
    }
    if (isDateType(m_dataType)) {
        return ReadDateTime();
    }
    AccessError("Float");
}

platform::TDateTime TField::AsDateTime() const
{
    if (isTextType(m_dataType)) {
        return platform::StrToDateTime(ReadText());
    }
    if (isDateType(m_dataType)) {
        return ReadDateTime();
    }
    AccessError("DateTime");
}

bool TField::AsBoolean() const
{
    // Only the first letter counts, so Yes, true and T are all true; null, empty or other text is
    // false.
    if (isTextType(m_dataType)) {
        const std::string text = ReadText();
        return !text.empty() &&
               (text[0] == 'T' || text[0] == 't' || text[0] == 'Y' || text[0] == 'y');
    }
    if (m_dataType == ftBoolean) {
        std::uint16_t word = 0;
        return GetData(&word) && word != 0;
    }
    AccessError("Boolean");
}

// Unlike the accessors that substitute 0 or an empty string, this keeps null visible as
// Variant::Null.
Variant TField::AsVariant() const
{
    if (IsBlob()) {
        return IsNull() ? Variant::Null() : Variant(ReadBlob());
    }
    if (!GetData(nullptr)) {
        return Variant::Null();
    }
    if (isTextType(m_dataType) || m_dataType == ftBytes || m_dataType == ftVarBytes) {
        return Variant(AsString());
    }
    if (isIntegerType(m_dataType)) {
        return Variant(static_cast<std::int32_t>(ReadInteger()));
    }
    switch (m_dataType) {
    case ftLargeint:
        return Variant(ReadInteger());
    case ftFloat:
        return Variant(AsFloat());
    case ftCurrency:
        // Rounding removes the binary error of the product, so 12.34 becomes exactly 123400
        // ten-thousandths.
        return Variant::FromCurrency(std::llround(AsFloat() * 10000.0));
    case ftBCD:
    case ftFMTBcd: {
        TBcd bcd;
        std::int64_t currency = 0;
        // Null was ruled out above, so the result isn't tested again. Going directly to currency
        // avoids a detour through double.
        GetData(&bcd);
        if (!BCDToCurr(bcd, currency)) {
            return Variant::Null();
        }
        return Variant::FromCurrency(currency);
    }
    case ftBoolean:
        return Variant(AsBoolean());
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
        return Variant::FromDateTime(ReadDateTime());
    default:
        return Variant::Null();
    }
}

void TField::SetAsString(const std::string& value)
{
    if (IsBlob()) {
        WriteBlob(value);
        return;
    }
    if (isTextType(m_dataType)) {
        WriteText(value);
        return;
    }
    // Empty text clears these types, whereas blob and text fields above store it as a value.
    if (value.empty()) {
        Clear();
        return;
    }
    if (isIntegerType(m_dataType)) {
        WriteInteger(platform::StrToInt(value));
        return;
    }
    switch (m_dataType) {
    case ftLargeint:
        WriteInteger(platform::StrToInt64(value));
        return;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        SetAsFloat(platform::StrToFloat(value));
        return;
    case ftBoolean: {
        // Any leading part of False or True is accepted, such as Fal or Tr. A value longer than
        // the word is compared with the whole word and fails, and the empty string, which would
        // match both, was handled above.
        const std::size_t length = value.size();
        if (platform::sameTextAZ(value, std::string_view("False").substr(0, length))) {
            SetAsBoolean(false);
        } else if (platform::sameTextAZ(value, std::string_view("True").substr(0, length))) {
            SetAsBoolean(true);
        } else {
            DatabaseError(platform::Format(SInvalidBoolValue, value.c_str(), DisplayName().c_str()),
                          m_dataSet);
        }
        return;
    }
    case ftDate:
        WriteDateTime(platform::StrToDate(value));
        return;
    case ftTime:
        WriteDateTime(platform::StrToTime(value));
        return;
    case ftDateTime:
    case ftTimeStamp:
        WriteDateTime(platform::StrToDateTime(value));
        return;
    case ftBytes:
    case ftVarBytes: {
        std::vector<char> buffer(static_cast<std::size_t>(DataSize()), 0);
        // Longer input is cut to the field size and shorter input is followed by zeros. For
        // ftVarBytes of size 10, three bytes of input put 3 in the two-byte prefix and the data at
        // offset 2 of a 12-byte buffer.
        const std::size_t length =
            std::min<std::size_t>(value.size(), static_cast<std::size_t>(m_size));
        if (m_dataType == ftBytes) {
            std::memcpy(buffer.data(), value.data(), length);
        } else {
            const auto stored = static_cast<std::uint16_t>(length);
            std::memcpy(buffer.data(), &stored, 2);
            std::memcpy(buffer.data() + 2, value.data(), length);
        }
        SetData(buffer.data());
        return;
    }
    default:
        AccessError("String");
    }
}

void TField::SetAsLargeInt(std::int64_t value)
{
    if (isIntegerType(m_dataType) || m_dataType == ftLargeint) {
        WriteInteger(value);
    } else if (isFloatType(m_dataType) || isBcdType(m_dataType)) {
        SetAsFloat(static_cast<double>(value));
    } else if (isTextType(m_dataType)) {
        WriteText(platform::IntToStr(value));
    } else {
        AccessError("Largeint");
    }
}

void TField::SetAsInteger(std::int32_t value)
{
    // The types are tested here as well so that an unsuitable field is reported as Integer, not as
    // Largeint.
    if (isIntegerType(m_dataType) || m_dataType == ftLargeint || isFloatType(m_dataType) ||
        isBcdType(m_dataType) || isTextType(m_dataType)) {
        SetAsLargeInt(value);
    } else {
        AccessError("Integer");
    }
}

void TField::SetAsFloat(double value)
{
    if (isFloatType(m_dataType)) {
        SetData(&value);
    } else if (isBcdType(m_dataType)) {
        // BCD fields keep four decimals here: 12.34567 scales to 123456.7 and is stored as
        // 12.3457. The bound keeps llround inside 64 bits and also catches NaN.
        const double scaled = value * 10000.0;
        if (!(std::fabs(scaled) < 9.2e18)) {
            DatabaseError(platform::Format(SFieldRangeError, platform::FloatToStr(value).c_str(),
                                           DisplayName().c_str(), "-922337203685477.5808",
                                           "922337203685477.5807"),
                          m_dataSet);
        }
        const TBcd bcd = CurrToBCD(std::llround(scaled));
        SetData(&bcd);
    } else if (isIntegerType(m_dataType) || m_dataType == ftLargeint) {
        // Tested here so that NaN and huge values raise an access error; roundEven would raise a
        // conversion error instead. WriteInteger then applies the narrower range of the field
        // type.
        if (!(std::fabs(value) < 9.2e18)) {
            AccessError("Float");
        }
        WriteInteger(roundEven(value));
    } else if (isDateType(m_dataType)) {
        WriteDateTime(value);
    } else if (isTextType(m_dataType)) {
        WriteText(platform::FloatToStr(value));
    } else {
        AccessError("Float");
    }
}

void TField::SetAsDateTime(platform::TDateTime value)
{
    if (isDateType(m_dataType)) {
        WriteDateTime(value);
    } else if (isTextType(m_dataType)) {
        WriteText(platform::DateTimeToStr(value));
    } else {
        AccessError("DateTime");
    }
}

void TField::SetAsBoolean(bool value)
{
    if (m_dataType == ftBoolean) {
        const std::uint16_t word = value ? 1 : 0;
        SetData(&word);
    } else if (isTextType(m_dataType)) {
        // AsBoolean looks at the first letter, so T reads back as true and F as false.
        WriteText(value ? "T" : "F");
    } else {
        AccessError("Boolean");
    }
}

void TField::SetAsVariant(const Variant& value)
{
    // Null and Empty both clear the field; a Variant with an empty string is instead stored as a
    // value in text and blob fields.
    if (value.IsNull() || value.IsEmpty()) {
        Clear();
        return;
    }
    if (IsBlob() || isTextType(m_dataType) || m_dataType == ftBytes || m_dataType == ftVarBytes) {
        SetAsString(value.AsString());
    } else if (isIntegerType(m_dataType)) {
        WriteInteger(value.AsInteger());
    } else if (m_dataType == ftLargeint) {
        WriteInteger(value.AsInt64());
    } else if (isFloatType(m_dataType)) {
        SetAsFloat(value.AsDouble());
    } else if (isBcdType(m_dataType)) {
        // AsCurrency hands over the exact count of ten-thousandths when the Variant is a currency,
        // without rounding through double.
        const TBcd bcd = CurrToBCD(value.AsCurrency());
        SetData(&bcd);
    } else if (m_dataType == ftBoolean) {
        SetAsBoolean(value.AsBoolean());
    } else if (isDateType(m_dataType)) {
        WriteDateTime(value.AsDateTime());
    } else {
        AccessError("Variant");
    }
}

void TField::SaveToStream(platform::TStream& stream) const
{
    if (!IsBlob()) {
        throw EInvalidCast();
    }
    auto blob = CheckedDataSet().CreateBlobStream(const_cast<TField&>(*this), bmRead);
    if (!blob) {
        throw EInvalidCast();
    }
    stream.CopyFrom(*blob, 0);
}

void TField::LoadFromStream(platform::TStream& stream)
{
    if (!IsBlob()) {
        throw EInvalidCast();
    }
    auto blob = CheckedDataSet().CreateBlobStream(*this, bmWrite);
    if (!blob) {
        throw EInvalidCast();
    }
    blob->SetSize(0);
    blob->CopyFrom(stream, 0);
}

// Returns a borrowed pointer: the list keeps ownership. With duplicate names the first field wins,
// and no match gives null rather than an error.
TField* TFields::FindField(std::string_view name) const
{
    for (const auto& field : m_items) {
        if (platform::sameTextAZ(field->FieldName(), name)) {
            return field.get();
        }
    }
    return nullptr;
}

TField* TFields::FieldByNumber(int fieldNo) const
{
    for (const auto& field : m_items) {
        if (field->FieldNo() == fieldNo) {
            return field.get();
        }
    }
    return nullptr;
}

// Compares addresses, not names, so a field from another list isn't found even under the same
// name.
int TFields::IndexOf(const TField* field) const
{
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].get() == field) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace db
