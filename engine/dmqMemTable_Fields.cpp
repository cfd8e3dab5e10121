/*
 * Holds the value layer of the memory table: which field types it stores, how their bytes are laid
 * out, and how two stored values compare. CompareFieldValues picks a comparison by field type,
 * reads both values from raw memory and applies the per-field options for partial,
 * case-insensitive and descending order. The value buffers are single heap blocks with a length
 * header in front of the bytes. TdmqFieldList pairs fields with those same options, so one list
 * describes both what to compare and how.
 */
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/dmqMemTable.h"
#include "platform/Collation.h"
#include "platform/TextCompare.h"
#include "platform/Utf8.h"

namespace DMQ_NAMESPACE {

using namespace db;

namespace {

template <typename T>
T load(const void* address)
{
    // Copied byte by byte because a field's address inside a record need not be aligned for T.
    T value;
    std::memcpy(&value, address, sizeof value);
    return value;
}

template <typename T>
int compareValues(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// NaN takes one fixed place: before every number, equal to another NaN.
int compareDoubles(double a, double b)
{
    const bool nanA = std::isnan(a);
    const bool nanB = std::isnan(b);
    if (nanA || nanB) {
        // With a NaN and b 3.0 this is 0 - 1 = -1; with two NaNs it is 1 - 1 = 0.
        return static_cast<int>(nanB) - static_cast<int>(nanA);
    }
    return compareValues(a, b);
}

int sign(int value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

// Compares two null-terminated UTF-8 texts. For a partial match the stored text is cut to the
// key's length in characters: key "ab" against "abcd" compares "ab" with "ab" and gives 0, while
// fullCompare stays false because the lengths were 2 and 4. A key longer than the stored text is
// not cut.
int compareNarrowText(const char* keyText, const char* aText, std::uint32_t locale,
                      TdmqifoOptions options, bool& fullCompare)
{
    std::string_view key(keyText);
    std::string_view a(aText);
    fullCompare = (options & mtifoPartial) == 0;
    if ((options & mtifoPartial) != 0) {
        const std::size_t lk = platform::utf8Length(key);
        const std::size_t la = platform::utf8Length(a);
        fullCompare = lk == la;
        if (lk < la) {
            a = platform::utf8Left(a, lk);
        }
    }
    const bool caseInsensitive = (options & mtifoCaseInsensitive) != 0;
    if ((options & mtifoIgnoreLocale) != 0) {
        return sign(caseInsensitive ? platform::compareTextAZ(key, a)
                                    : platform::compareByCodes(key, a));
    }
    // The locale comparison answers 1, 2 or 3 for less, equal and greater, and 0 when it fails.
    // Taking 2 away turns the first three into -1, 0 and 1, so the 0 has to be caught before that.
    const int result =
        platform::CompareStringA(locale, caseInsensitive ? platform::kNormIgnoreCase : 0, key, a);
    if (result == 0) {
        throw EMemTableInvalidLocale(locale);
    }
    return result - 2;
}

#if !DMQ_OLDER_GENERATION
// Same scheme as the narrow version, but lengths are counted in UTF-16 units rather than
// characters. Ignoring the locale here means comparing under the user's default locale, not by
// character codes as the narrow version does.
int compareWideText(const void* keyValue, const void* aValue, std::uint32_t locale,
                    TdmqifoOptions options, bool& fullCompare)
{
    const std::u16string keyText = WideTextFromValue(keyValue);
    std::u16string aText = WideTextFromValue(aValue);
    fullCompare = (options & mtifoPartial) == 0;
    if ((options & mtifoPartial) != 0) {
        fullCompare = keyText.size() == aText.size();
        if (keyText.size() < aText.size()) {
            aText.resize(keyText.size());
        }
    }
    const std::uint32_t flags =
        (options & mtifoCaseInsensitive) != 0 ? platform::kNormIgnoreCase : 0;
    const std::uint32_t useLocale =
        (options & mtifoIgnoreLocale) != 0 ? platform::kLocaleUserDefault : locale;
    const int result = platform::CompareStringW(useLocale, flags, keyText, aText);
    if (result == 0) {
        throw EMemTableInvalidLocale(useLocale);
    }
    return result - 2;
}
#endif

int compareTimeStamps(const void* keyValue, const void* aValue)
{
    const auto key = load<TSQLTimeStamp>(keyValue);
    const auto a = load<TSQLTimeStamp>(aValue);
    // Parts are compared from the most significant down, so the first difference decides.
    if (int r = compareValues(key.Year, a.Year)) {
        return r;
    }
    if (int r = compareValues(key.Month, a.Month)) {
        return r;
    }
    if (int r = compareValues(key.Day, a.Day)) {
        return r;
    }
    if (int r = compareValues(key.Hour, a.Hour)) {
        return r;
    }
    if (int r = compareValues(key.Minute, a.Minute)) {
        return r;
    }
    if (int r = compareValues(key.Second, a.Second)) {
        return r;
    }
    return compareValues(key.Fractions, a.Fractions);
}

} // namespace

bool IsSupportedType(TFieldType type)
{
    switch (type) {
    case ftUnknown:
    case ftCursor:
    case ftReference:
    case ftDataSet:
    case ftVariant:
    case ftInterface:
    case ftIDispatch:
        return false;
    case ftWideString:
    case ftGuid:
        // The older generation has no wide text and no GUID values.
        return !kOlderGeneration;
    default:
        // Relies on the order of the enumeration: a type past ftFMTBcd is refused without being
        // listed above.
        return type > ftUnknown && type <= ftFMTBcd;
    }
}

bool IsShortOutOfLineType(TFieldType type)
{
    return type == ftString || type == ftBytes || type == ftVarBytes || type == ftFixedChar ||
           (type == ftWideString && !kOlderGeneration);
}

int FieldDataSize(TFieldType type, int size)
{
    if (kOlderGeneration && (type == ftWideString || type == ftGuid)) {
        return 0;
    }
    return NativeDataSize(type, size);
}

// Header and bytes are one block, with the n bytes zeroed. The caller owns it and gives it back
// through FreeValueBuffer, since it comes from the C heap and not from new.
TdmqValueBuffer* NewValueBuffer(std::uint32_t n)
{
    void* block = std::calloc(1, sizeof(TdmqValueBuffer) + n);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    auto* buffer = static_cast<TdmqValueBuffer*>(block);
    buffer->Length = n;
    return buffer;
}

TdmqValueBuffer* ValueBufferFrom(const void* bytes, std::uint32_t n)
{
    // Not zeroed first: the bytes cover it all.
    void* block = std::malloc(sizeof(TdmqValueBuffer) + n);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    auto* buffer = static_cast<TdmqValueBuffer*>(block);
    buffer->Length = n;
    if (n > 0) {
        std::memcpy(ValueBufferBytes(buffer), bytes, n);
    }
    return buffer;
}

TdmqValueBuffer* CopyValueBuffer(const TdmqValueBuffer* buffer)
{
    return ValueBufferFrom(ValueBufferBytes(buffer), buffer->Length);
}

std::uint32_t ValueBufferLength(const TdmqValueBuffer* buffer)
{
    return buffer->Length;
}

std::uint8_t* ValueBufferBytes(TdmqValueBuffer* buffer)
{
    return reinterpret_cast<std::uint8_t*>(buffer) + sizeof(TdmqValueBuffer);
}

const std::uint8_t* ValueBufferBytes(const TdmqValueBuffer* buffer)
{
    return reinterpret_cast<const std::uint8_t*>(buffer) + sizeof(TdmqValueBuffer);
}

void FreeValueBuffer(TdmqValueBuffer* buffer)
{
    std::free(buffer);
}

#if !DMQ_OLDER_GENERATION
// Writes a 4-byte length counted in bytes, then the text without a terminator. "ab" becomes the
// length 4 followed by 4 bytes, so the target needs room for 8.
void WideTextToValue(std::u16string_view text, void* target)
{
    const auto bytes = static_cast<std::uint32_t>(text.size() * 2);
    auto* out = static_cast<std::uint8_t*>(target);
    std::memcpy(out, &bytes, 4);
    std::memcpy(out + 4, text.data(), bytes);
}

std::u16string WideTextFromValue(const void* value)
{
    const auto* in = static_cast<const std::uint8_t*>(value);
    const auto bytes = load<std::uint32_t>(in);
    // The stored length is in bytes; an odd one is rounded down, so 5 bytes give 2 characters.
    std::u16string text(bytes / 2, u'\0');
    std::memcpy(text.data(), in + 4, text.size() * 2);
    return text;
}
#endif

// Returns below, equal to or above zero as the key value sorts before, with or after the stored
// one, with the sign turned for a descending field. Both pointers must lead to values laid out for
// fieldType. Types without an ordering fall to the default case and count as equal, which outside
// the older generation leaves fullCompare as the caller set it.
int CompareFieldValues(const void* keyField, const void* aField, TFieldType fieldType,
                       std::uint32_t locale, TdmqifoOptions options, bool& fullCompare)
{
    int result = 0;
    // The older generation sets it for every type, the equal class included.
    if (kOlderGeneration) {
        fullCompare = true;
    }
    switch (fieldType) {
    case ftInteger:
    case ftAutoInc:
    case ftDate:
    case ftTime:
        result = compareValues(load<std::int32_t>(keyField), load<std::int32_t>(aField));
        fullCompare = true;
        break;
    case ftSmallint:
        result = compareValues(load<std::int16_t>(keyField), load<std::int16_t>(aField));
        fullCompare = true;
        break;
    case ftWord:
        result = compareValues(load<std::uint16_t>(keyField), load<std::uint16_t>(aField));
        fullCompare = true;
        break;
    case ftLargeint:
        result = compareValues(load<std::int64_t>(keyField), load<std::int64_t>(aField));
        fullCompare = true;
        break;
    case ftBoolean:
        // Reduced to true or false first, so two different nonzero values are equal.
        result =
            compareValues(load<std::uint16_t>(keyField) != 0, load<std::uint16_t>(aField) != 0);
        fullCompare = true;
        break;
    case ftFloat:
    case ftCurrency:
    case ftDateTime:
        result = compareDoubles(load<double>(keyField), load<double>(aField));
        fullCompare = true;
        break;
    case ftBCD:
    case ftFMTBcd: {
        std::int64_t key = 0;
        std::int64_t a = 0;
        // The result stays 0 unless both values convert.
        if (BCDToCurr(load<TBcd>(keyField), key) && BCDToCurr(load<TBcd>(aField), a)) {
            result = compareValues(key, a);
        }
        fullCompare = true;
        break;
    }
    case ftTimeStamp:
        result = compareTimeStamps(keyField, aField);
        fullCompare = true;
        break;
    // The older generation compares Guid and WideString values as equal.
    case ftString:
    case ftFixedChar:
#if !DMQ_OLDER_GENERATION
    case ftGuid:
#endif
        result = compareNarrowText(static_cast<const char*>(keyField),
                                   static_cast<const char*>(aField), locale, options, fullCompare);
        break;
#if !DMQ_OLDER_GENERATION
    case ftWideString:
        result = compareWideText(keyField, aField, locale, options, fullCompare);
        break;
#endif
    default:
        return 0;
    }
    return (options & mtifoDescending) != 0 ? -result : result;
}

TdmqMemTableCompareOptions IndexOptionsToCompareOptions(TIndexOptions options)
{
    TdmqMemTableCompareOptions result = 0;
    if ((options & ixUnique) != 0) {
        result |= mtcoUnique;
    }
    if ((options & ixDescending) != 0) {
        result |= mtcoDescending;
    }
    if ((options & ixCaseInsensitive) != 0) {
        result |= mtcoCaseInsensitive;
    }
    if ((options & ixNonMaintained) != 0) {
        result |= mtcoNonMaintained;
    }
    return result;
}

int TdmqFieldList::AddField(TField* field, TdmqifoOptions options)
{
    // The older generation's field list has no capacity limit.
    if (!kOlderGeneration && m_entries.size() >= static_cast<std::size_t>(DMQ_MAX_FIELDS)) {
        throw EMemTableError(STooManyListFields);
    }
    Entry entry;
    entry.Field = field;
    entry.FieldOptions = options;
    m_entries.push_back(entry);
    return static_cast<int>(m_entries.size()) - 1;
}

void TdmqFieldList::ClearFields()
{
    m_entries.clear();
}

int TdmqFieldList::IndexOfField(const TField* field) const
{
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].Field == field) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void TdmqFieldList::AssignTo(TdmqFieldList& target) const
{
    // Without this, assigning a list to itself would clear it before the copy.
    if (&target == this) {
        return;
    }
    target.ClearFields();
    target.m_entries = m_entries;
}

#if !DMQ_OLDER_GENERATION
// Adds options by position and never removes one: entry 0 here goes into entry 0 of the target,
// whatever fields the two name. Entries beyond the shorter list are left alone, so a three-field
// index merged into a one-field key list touches just that one.
void TdmqFieldList::MergeOptionsInto(TdmqFieldList& target) const
{
    const std::size_t n = std::min(m_entries.size(), target.m_entries.size());
    for (std::size_t i = 0; i < n; ++i) {
        target.m_entries[i].FieldOptions |= m_entries[i].FieldOptions;
    }
}
#endif

} // namespace DMQ_NAMESPACE
