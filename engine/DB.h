#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"

// The dataset framework the tables build on: dataset, fields, field and index definitions,
// data sources and links, variants. Texts are UTF-8 throughout.
namespace db {

// Field types with the platform's ordinals. Stored in catalogue files; never renumber.
enum TFieldType : int
{
    ftUnknown = 0,
    ftString = 1,
    ftSmallint = 2,
    ftInteger = 3,
    ftWord = 4,
    ftBoolean = 5,
    ftFloat = 6,
    ftCurrency = 7,
    ftBCD = 8,
    ftDate = 9,
    ftTime = 10,
    ftDateTime = 11,
    ftBytes = 12,
    ftVarBytes = 13,
    ftAutoInc = 14,
    ftBlob = 15,
    ftMemo = 16,
    ftGraphic = 17,
    ftFmtMemo = 18,
    ftParadoxOle = 19,
    ftDBaseOle = 20,
    ftTypedBinary = 21,
    ftCursor = 22,
    ftFixedChar = 23,
    ftWideString = 24,
    ftLargeint = 25,
    ftADT = 26,
    ftArray = 27,
    ftReference = 28,
    ftDataSet = 29,
    ftOraBlob = 30,
    ftOraClob = 31,
    ftVariant = 32,
    ftInterface = 33,
    ftIDispatch = 34,
    ftGuid = 35,
    ftTimeStamp = 36,
    ftFMTBcd = 37,
};

// Tested by number.
enum TDataSetState : int
{
    dsInactive = 0,
    dsBrowse = 1,
    dsEdit = 2,
    dsInsert = 3,
    dsSetKey = 4,
    dsCalcFields = 5,
    dsFilter = 6,
    dsNewValue = 7,
    dsOldValue = 8,
    dsCurValue = 9,
    dsBlockRead = 10,
    dsInternalCalc = 11,
    dsOpening = 12,
};

enum TGetMode : int
{
    gmCurrent = 0,
    gmNext = 1,
    gmPrior = 2,
};

enum TGetResult : int
{
    grOK = 0,
    grBOF = 1,
    grEOF = 2,
    grError = 3,
};

enum TBookmarkFlag : int
{
    bfCurrent = 0,
    bfBOF = 1,
    bfEOF = 2,
    bfInserted = 3,
};

enum TFieldKind : int
{
    fkData = 0,
    fkCalculated = 1,
    fkLookup = 2,
    fkInternalCalc = 3,
};

enum TDataEvent : int
{
    deFieldChange,
    deRecordChange,
    deDataSetChange,
    deDataSetScroll,
    deLayoutChange,
    deUpdateRecord,
    deUpdateState,
    deCheckBrowseMode,
    dePropertyChange,
    deFieldListChange,
    deFocusControl,
    deParentScroll,
    deConnectChange,
    deReconcileError,
    deDisabledStateChange,
};

enum TUpdateStatus : int
{
    usUnmodified = 0,
    usModified = 1,
    usInserted = 2,
    usDeleted = 3,
};

enum TBlobStreamMode : int
{
    bmRead = 0,
    bmWrite = 1,
    bmReadWrite = 2,
};

enum TDataAction : int
{
    daFail,
    daAbort,
    daRetry,
};

// Sets of the platform, as bit masks.
using TIndexOptions = std::uint8_t;
constexpr TIndexOptions ixPrimary = 1 << 0;
constexpr TIndexOptions ixUnique = 1 << 1;
constexpr TIndexOptions ixDescending = 1 << 2;
constexpr TIndexOptions ixCaseInsensitive = 1 << 3;
constexpr TIndexOptions ixExpression = 1 << 4;
constexpr TIndexOptions ixNonMaintained = 1 << 5;

using TLocateOptions = std::uint8_t;
constexpr TLocateOptions loCaseInsensitive = 1 << 0;
constexpr TLocateOptions loPartialKey = 1 << 1;

using TFilterOptions = std::uint8_t;
constexpr TFilterOptions foCaseInsensitive = 1 << 0;
constexpr TFilterOptions foNoPartialCompare = 1 << 1;

using TFieldAttributes = std::uint8_t;
constexpr TFieldAttributes faHiddenCol = 1 << 0;
constexpr TFieldAttributes faReadonly = 1 << 1;
constexpr TFieldAttributes faRequired = 1 << 2;
constexpr TFieldAttributes faLink = 1 << 3;
constexpr TFieldAttributes faUnNamed = 1 << 4;
constexpr TFieldAttributes faFixed = 1 << 5;

enum TAlignment : int
{
    taLeftJustify = 0,
    taRightJustify = 1,
    taCenter = 2,
};

using TProviderFlags = std::uint8_t;
constexpr TProviderFlags pfInUpdate = 1 << 0;
constexpr TProviderFlags pfInWhere = 1 << 1;
constexpr TProviderFlags pfInKey = 1 << 2;
constexpr TProviderFlags pfHidden = 1 << 3;

using TRecordBuffer = std::uint8_t*;
using TBookmark = std::vector<std::uint8_t>;

// The framework's message texts.
inline constexpr const char* SDataSetClosed = "Cannot perform this operation on a closed dataset";
inline constexpr const char* SDataSetOpen = "Cannot perform this operation on an open dataset";
inline constexpr const char* SDataSetEmpty = "Cannot perform this operation on an empty dataset";
inline constexpr const char* SDataSetReadOnly = "Cannot modify a read-only dataset";
inline constexpr const char* SNotEditing = "Dataset is not in edit mode.";
inline constexpr const char* SFieldReadOnly = "Field %s is read only";
inline constexpr const char* SFieldNotFound = "Field '%s' not found";
inline constexpr const char* SFieldRequired = "Field '%s' must have a value";
inline constexpr const char* SFieldAccessError = "Cannot access field '%s' as type %s";
inline constexpr const char* SFieldRangeError =
    "%s is not a valid value for field '%s'. The allowed range is %s to %s";
inline constexpr const char* SInvalidBoolValue = "'%s' is not a valid boolean value for field '%s'";
inline constexpr const char* SIndexNotFound = "Index '%s' not found";
inline constexpr const char* SRecordNotFound = "Record not found";
inline constexpr const char* SInvalidCast = "Invalid class typecast";
inline constexpr const char* SVarBounds = "Variant or safe array index out of bounds";
inline constexpr const char* SVarTypeCast = "Could not convert variant of type (%s) into type (%s)";
inline constexpr const char* SOperationAborted = "Operation aborted";
inline constexpr const char* SDataSetMissing = "Field '%s' has no dataset";

class TDataSet;
class TField;
class TFieldDefs;
class TDataSource;

// Bytes of the native form of a number, Boolean or date-time type, whatever the field's size;
// 0 for every other type.
constexpr int FixedNativeSize(TFieldType type)
{
    switch (type) {
    case ftSmallint:
    case ftWord:
    case ftBoolean:
        return 2;
    case ftInteger:
    case ftAutoInc:
        return 4;
    case ftFloat:
    case ftCurrency:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftLargeint:
        return 8;
    default:
        return 0;
    }
}
// Bytes of a value of type in the native form (see TField); 0 for blobs and types without one.
int NativeDataSize(TFieldType type, int size);
// The blob types: values read and written through blob streams.
constexpr bool IsBlobType(TFieldType type)
{
    switch (type) {
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
    case ftOraClob:
        return true;
    default:
        return false;
    }
}
// The two Oracle large-object types among the blob types.
constexpr bool IsOracleLobType(TFieldType type)
{
    return type == ftOraBlob || type == ftOraClob;
}
// The blob types that hold text.
constexpr bool IsTextBlobType(TFieldType type)
{
    return type == ftMemo || type == ftFmtMemo || type == ftOraClob;
}
// The byte types: Bytes, VarBytes and the blob types.
constexpr bool IsByteDataType(TFieldType type)
{
    return type == ftBytes || type == ftVarBytes || IsBlobType(type);
}
// The narrow text types: a terminated UTF-8 text in the native form.
constexpr bool IsNarrowTextType(TFieldType type)
{
    return type == ftString || type == ftFixedChar || type == ftGuid;
}
// Days from 0001-01-01 to 1899-12-30, plus one: the Date of a time stamp at TDateTime 0.
constexpr std::int32_t kDateDelta = 693594;

// Failures of the framework. A dataset with a name puts it in front: "MemTable: message".
class EDatabaseError : public platform::Exception
{
public:
    using Exception::Exception;
};

// "Invalid class typecast": a blob operation on a field that holds no blob.
class EInvalidCast : public platform::Exception
{
public:
    EInvalidCast() : Exception(SInvalidCast) {}
};

// The silent exception: an operation given up on purpose (an error event answered daAbort).
class EAbort : public platform::Exception
{
public:
    EAbort() : Exception(SOperationAborted) {}
};

class EVariantError : public platform::Exception
{
public:
    using Exception::Exception;
};

// "Variant or safe array index out of bounds"
class EVariantBoundsError : public EVariantError
{
public:
    EVariantBoundsError() : EVariantError(SVarBounds) {}
};

// "Could not convert variant of type (%s) into type (%s)"
class EVariantTypeCastError : public EVariantError
{
public:
    using EVariantError::EVariantError;
};

// Raises EDatabaseError with message, prefixed by the dataset's name when it has one.
[[noreturn]] void DatabaseError(const std::string& message, const TDataSet* dataSet = nullptr);

// The application's exception handler: what the program installs to report a failure that
// cannot travel up to the caller (the engine includes no user interface). Without one installed,
// the failure is dropped.
using TExceptionHandler = std::function<void(std::exception_ptr)>;
void SetApplicationExceptionHandler(TExceptionHandler handler);
// Hands failure to the installed handler. Never throws.
void ApplicationHandleException(std::exception_ptr failure) noexcept;

// The platform's decimal: Precision digits, sign in bit 7 and decimal places in bits 0..5 of
// SignSpecialPlaces, the digits as packed nibbles from the most significant.
struct TBcd
{
    std::uint8_t Precision = 0;
    std::uint8_t SignSpecialPlaces = 0;
    std::uint8_t Fraction[32] = {};
};
static_assert(sizeof(TBcd) == 34);

// Currency values are 64-bit counts of ten-thousandths.
// Converts exactly to four decimals (further digits rounded half away from zero); false when the
// value does not fit 64 bits or the decimal is malformed.
bool BCDToCurr(const TBcd& bcd, std::int64_t& currency);
TBcd CurrToBCD(std::int64_t currency);

// The SQL time stamp record of ftTimeStamp fields.
struct TSQLTimeStamp
{
    std::int16_t Year = 0;
    std::uint16_t Month = 0;
    std::uint16_t Day = 0;
    std::uint16_t Hour = 0;
    std::uint16_t Minute = 0;
    std::uint16_t Second = 0;
    std::uint32_t Fractions = 0;
};
static_assert(sizeof(TSQLTimeStamp) == 16);

// The record of a date-time value, to the millisecond.
TSQLTimeStamp DateTimeToSQLTimeStamp(platform::TDateTime value);

// The value that crosses the dataset interface where the type is not fixed.
class Variant
{
public:
    enum class Kind
    {
        Empty,
        Null,
        Boolean,
        Integer,
        Int64,
        Double,
        Currency,
        Date,
        String,
        Array
    };

    Variant() = default;
    Variant(bool value) : m_value(value) {}
    Variant(std::int32_t value) : m_value(value) {}
    Variant(std::int64_t value) : m_value(value) {}
    Variant(double value) : m_value(value) {}
    Variant(std::string value) : m_value(std::move(value)) {}
    Variant(const char* value) : m_value(std::string(value)) {}

    static Variant Null();
    // currency: ten-thousandths.
    static Variant FromCurrency(std::int64_t currency);
    static Variant FromDateTime(platform::TDateTime value);
    // An array of items (low bound 0) with dimCount dimensions; the items are held in order.
    static Variant Array(std::vector<Variant> items, int dimCount = 1);

    Kind kind() const;
    bool IsNull() const { return kind() == Kind::Null; }
    bool IsEmpty() const { return kind() == Kind::Empty; }
    bool IsArray() const { return kind() == Kind::Array; }
    // The kind's name in conversion errors ("Integer", "String", "Null" ...).
    std::string TypeName() const;

    // Conversions as the platform makes them; a value that has none raises
    // EVariantTypeCastError. Empty converts to 0, false and ""; Null to "" only.
    bool AsBoolean() const;
    std::int32_t AsInteger() const;
    std::int64_t AsInt64() const;
    double AsDouble() const;
    std::int64_t AsCurrency() const;
    platform::TDateTime AsDateTime() const;
    std::string AsString() const;
    // The text a String value holds, without a copy; none for every other kind.
    const std::string* StringIf() const { return std::get_if<std::string>(&m_value); }

    // Requires: an array. 0 for any other kind.
    int DimCount() const;
    int HighBound() const;
    // Raises EVariantBoundsError outside 0..HighBound (and on a value that is no array).
    const Variant& Element(int index) const;

private:
    struct Null_
    {};
    struct Currency_
    {
        std::int64_t value;
    };
    struct Date_
    {
        double value;
    };
    struct Array_;
    [[noreturn]] void CastError(const char* target) const;

    std::variant<std::monostate, Null_, bool, std::int32_t, std::int64_t, double, Currency_, Date_,
                 std::string, std::shared_ptr<const Array_>>
        m_value;
};

// One field definition; a tree through ChildDefs (ADT and array children).
class TFieldDef
{
public:
    TFieldDef(TFieldDefs& collection, TFieldDef* parent);

    const std::string& Name() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }
    // The name, preceded by the parent's display name and "." for a child definition.
    std::string DisplayName() const;
    TFieldType DataType() const { return m_dataType; }
    void SetDataType(TFieldType type) { m_dataType = type; }
    int Size() const { return m_size; }
    void SetSize(int size) { m_size = size; }
    int Precision() const { return m_precision; }
    void SetPrecision(int precision) { m_precision = precision; }
    TFieldAttributes Attributes() const { return m_attributes; }
    void SetAttributes(TFieldAttributes attributes) { m_attributes = attributes; }
    bool Required() const { return (m_attributes & faRequired) != 0; }
    void SetRequired(bool required);
    bool InternalCalcField() const { return m_internalCalc; }
    void SetInternalCalcField(bool value) { m_internalCalc = value; }
    // 1-based, counting every definition of the tree depth first.
    int FieldNo() const { return m_fieldNo; }

    bool HasChildDefs() const;
    TFieldDefs& ChildDefs();
    const TFieldDefs* ChildDefsIfAny() const { return m_childDefs.get(); }
    TFieldDef* ParentDef() const { return m_parent; }

private:
    friend class TFieldDefs;
    TFieldDefs& m_collection;
    TFieldDef* m_parent;
    std::string m_name;
    TFieldType m_dataType = ftUnknown;
    int m_size = 0;
    int m_precision = 0;
    TFieldAttributes m_attributes = 0;
    bool m_internalCalc = false;
    int m_fieldNo = 0;
    std::unique_ptr<TFieldDefs> m_childDefs;
};

class TFieldDefs
{
public:
    // dataSet: whose definitions these are (may be none); parent: the definition they are
    // children of.
    explicit TFieldDefs(TDataSet* dataSet, TFieldDef* parent = nullptr);
    TFieldDefs(const TFieldDefs&) = delete;
    TFieldDefs& operator=(const TFieldDefs&) = delete;
    ~TFieldDefs();

    void Add(const std::string& name, TFieldType type, int size = 0, bool required = false);
    TFieldDef& AddFieldDef();
    void Delete(int index);
    void Clear();
    int Count() const { return static_cast<int>(m_items.size()); }
    TFieldDef& operator[](int index) const { return *m_items.at(static_cast<std::size_t>(index)); }
    int IndexOf(std::string_view name) const;
    // Raises "Field '%s' not found".
    TFieldDef& Find(std::string_view name) const;
    // Brings the definitions up to date from a closed dataset (its InternalInitFieldDefs).
    void Update();
    // Definitions of the whole tree, depth first (the order of FieldNo).
    int TotalCount() const;
    TDataSet* DataSet() const { return m_dataSet; }

private:
    friend class TFieldDef;
    void Renumber();
    TDataSet* m_dataSet;
    TFieldDef* m_parent;
    std::vector<std::unique_ptr<TFieldDef>> m_items;
};

class TIndexDef
{
public:
    std::string Name;
    // Field names separated by ";".
    std::string Fields;
    // Of Fields, those sorted descending and those compared case-insensitively.
    std::string DescFields;
    std::string CaseInsFields;
    TIndexOptions Options = 0;
};

class TIndexDefs
{
public:
    explicit TIndexDefs(TDataSet* dataSet) : m_dataSet(dataSet) {}

    TIndexDef& Add(const std::string& name, const std::string& fields, TIndexOptions options);
    TIndexDef& AddIndexDef();
    void Delete(int index);
    void Clear();
    int Count() const { return static_cast<int>(m_items.size()); }
    TIndexDef& operator[](int index) const { return *m_items.at(static_cast<std::size_t>(index)); }
    int IndexOf(std::string_view name) const;
    // Raises "Index '%s' not found".
    TIndexDef& Find(std::string_view name) const;
    // Whether the definitions changed since the last MarkUpdated.
    bool Updated() const { return m_updated; }
    void MarkUpdated() { m_updated = true; }
    void MarkChanged() { m_updated = false; }

private:
    TDataSet* m_dataSet;
    std::vector<std::unique_ptr<TIndexDef>> m_items;
    bool m_updated = false;
};

// A field of a dataset. One class for every type: the conversions follow DataType.
//
// Values travel between field and dataset in the native form: 8-bit texts zero-terminated UTF-8
// of at most Size characters in DataSize bytes; ftSmallint int16, ftWord uint16, ftBoolean a
// 16-bit word; ftInteger and ftAutoInc int32, ftLargeint int64; ftFloat and ftCurrency double;
// ftDate the day number and ftTime the milliseconds of a time stamp, each in the first 4 of 8
// bytes; ftDateTime the time stamp in milliseconds as a double; ftBCD and ftFMTBcd a TBcd;
// ftTimeStamp a TSQLTimeStamp; ftWideString a 32-bit byte count and the UTF-16 units; ftBytes
// Size bytes and ftVarBytes a 16-bit length and Size bytes. Blob types travel through blob
// streams (TDataSet::CreateBlobStream).
class TField
{
public:
    TField(std::string fieldName, TFieldType dataType, int size = 0, TFieldKind fieldKind = fkData);
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;
    virtual ~TField() = default;

    const std::string& FieldName() const { return m_fieldName; }
    void SetFieldName(std::string name) { m_fieldName = std::move(name); }
    TFieldType DataType() const { return m_dataType; }
    int Size() const { return m_size; }
    void SetSize(int size) { m_size = size; }
    int Precision() const { return m_precision; }
    void SetPrecision(int precision) { m_precision = precision; }
    TFieldKind FieldKind() const { return m_fieldKind; }
    void SetFieldKind(TFieldKind kind) { m_fieldKind = kind; }
    // 1-based number of the field's definition; 0 for calculated and lookup fields.
    int FieldNo() const { return m_fieldNo; }
    // Offset of a calculated or lookup field's flag byte in the calculated area.
    int Offset() const { return m_offset; }
    // Bytes of the native form.
    int DataSize() const;
    bool IsBlob() const;
    // Of a blob field: which blob it holds, its DataType. Another blob type becomes its DataType;
    // anything else, or a field that is not a blob field, changes nothing.
    TFieldType BlobType() const { return m_dataType; }
    void SetBlobType(TFieldType type)
    {
        if (IsBlob() && IsBlobType(type)) {
            m_dataType = type;
        }
    }
    // DisplayLabel when set, else FieldName.
    std::string DisplayLabel() const;
    void SetDisplayLabel(std::string label) { m_displayLabel = std::move(label); }
    std::string DisplayName() const { return DisplayLabel(); }
    bool Required() const { return m_required; }
    void SetRequired(bool value) { m_required = value; }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool value) { m_readOnly = value; }
    // Text a new record's value is set to (as a variant) when it is not empty.
    const std::string& DefaultExpression() const { return m_defaultExpression; }
    void SetDefaultExpression(std::string value) { m_defaultExpression = std::move(value); }
    bool Visible() const { return m_visible; }
    void SetVisible(bool value) { m_visible = value; }
    const std::string& EditMask() const { return m_editMask; }
    void SetEditMask(std::string value) { m_editMask = std::move(value); }
    // -1 until set: a stream format then writes its default for the type.
    int DisplayWidth() const { return m_displayWidth; }
    void SetDisplayWidth(int value) { m_displayWidth = value; }
    bool Lookup() const { return m_fieldKind == fkLookup; }
    // Lookup fields: key fields of this dataset, the lookup dataset, its key and result fields.
    std::string KeyFields;
    TDataSet* LookupDataSet = nullptr;
    std::string LookupKeyFields;
    std::string LookupResultField;
    // Display and edit properties that only travel with the field (between datasets).
    TAlignment Alignment = taLeftJustify;
    TProviderFlags ProviderFlags = pfInUpdate | pfInWhere;
    std::string DisplayFormat;
    std::string EditFormat;
    // Limits of a numeric field; Empty for none.
    Variant MaxValue;
    Variant MinValue;
    // Of a Boolean field: the texts for true and false, separated by ";".
    std::string DisplayValues;
    bool Transliterate = true;
    // A float or decimal field shown as money.
    bool Currency = false;

    TDataSet* DataSet() const { return m_dataSet; }
    // Position in the dataset's field list; -1 without a dataset.
    int Index() const;
    // Moves the field to that position (limited to the list). Requires: the dataset is closed.
    void SetIndex(int index);

    bool IsNull() const;
    // While the field's validation handler runs: its reads give the value being checked.
    bool Validating() const { return m_validating != nullptr; }
    std::string AsString() const;
    std::int32_t AsInteger() const;
    std::int64_t AsLargeInt() const;
    double AsFloat() const;
    platform::TDateTime AsDateTime() const;
    bool AsBoolean() const;
    Variant AsVariant() const;
    Variant Value() const { return AsVariant(); }

    void SetAsString(const std::string& value);
    void SetAsInteger(std::int32_t value);
    void SetAsLargeInt(std::int64_t value);
    void SetAsFloat(double value);
    void SetAsDateTime(platform::TDateTime value);
    void SetAsBoolean(bool value);
    // Null and Empty clear the field.
    void SetAsVariant(const Variant& value);
    void SetValue(const Variant& value) { SetAsVariant(value); }
    void Clear();

    // Reads the native value into buffer (none only tests); false when null.
    bool GetData(void* buffer) const;
    // Writes the native value from buffer; none writes null.
    void SetData(const void* buffer);
    // Called by the dataset with the new native value before it is stored: fires OnValidate,
    // during which the field reads as that value.
    void Validate(const void* buffer);

    // Blob fields: the whole value to and from a stream (at the stream's position, resp. the
    // whole of it from its beginning). Other fields raise EInvalidCast.
    void SaveToStream(platform::TStream& stream) const;
    void LoadFromStream(platform::TStream& stream);

    std::function<void(TField&)> OnChange;
    std::function<void(TField&)> OnValidate;

private:
    friend class TDataSet;
    friend class TFields;
    TDataSet& CheckedDataSet() const;
    [[noreturn]] void AccessError(const char* typeName) const;
    [[noreturn]] void RangeError(std::int64_t value, std::int64_t min, std::int64_t max) const;
    std::string ReadText() const;
    void WriteText(const std::string& text);
    std::string ReadBlob() const;
    void WriteBlob(const std::string& bytes);
    void WriteInteger(std::int64_t value);
    std::int64_t ReadInteger() const;
    platform::TDateTime ReadDateTime() const;
    void WriteDateTime(platform::TDateTime value);

    std::string m_fieldName;
    TFieldType m_dataType;
    int m_size;
    int m_precision = 0;
    TFieldKind m_fieldKind;
    int m_fieldNo = 0;
    int m_offset = 0;
    std::string m_displayLabel;
    std::string m_defaultExpression;
    std::string m_editMask;
    int m_displayWidth = -1;
    bool m_required = false;
    bool m_readOnly = false;
    bool m_visible = true;
    TDataSet* m_dataSet = nullptr;
    const void* m_validating = nullptr;
};

// A dataset's field objects, in order.
class TFields
{
public:
    int Count() const { return static_cast<int>(m_items.size()); }
    TField& operator[](int index) const { return *m_items.at(static_cast<std::size_t>(index)); }
    TField* FindField(std::string_view name) const;
    // The field with that FieldNo, or none.
    TField* FieldByNumber(int fieldNo) const;
    int IndexOf(const TField* field) const;

private:
    friend class TDataSet;
    friend class TField;
    std::vector<std::unique_ptr<TField>> m_items;
};

// A dataset's connection to one data source user (controls, master/detail).
class TDataLink
{
public:
    TDataLink() = default;
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;
    virtual ~TDataLink();

    TDataSource* DataSource() const { return m_dataSource; }
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const;
    // The data source has an open dataset.
    bool Active() const { return m_active; }

protected:
    friend class TDataSource;
    virtual void ActiveChanged() {}
    virtual void RecordChanged(TField*) {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(int) { DataSetChanged(); }
    virtual void LayoutChanged() { DataSetChanged(); }
    virtual void CheckBrowseMode() {}
    virtual void UpdateData() {}
    virtual void EditingChanged() {}

private:
    void DataEvent(TDataEvent event, std::intptr_t info);
    void UpdateState();
    TDataSource* m_dataSource = nullptr;
    bool m_active = false;
    bool m_editing = false;
};

// Calls visit for each of items as they are now, even when a call adds or removes some: a
// copy of up to eight is kept on the stack, so that an event costs no allocation.
template <class T, class Visit>
void forEachOfSnapshot(const std::vector<T*>& items, Visit visit)
{
    constexpr std::size_t kOnStack = 8;
    const std::size_t count = items.size();
    T* onStack[kOnStack];
    std::vector<T*> onHeap;
    T* const* snapshot = onStack;
    if (count <= kOnStack) {
        std::copy(items.begin(), items.end(), onStack);
    } else {
        onHeap = items;
        snapshot = onHeap.data();
    }
    for (std::size_t i = 0; i < count; ++i) {
        visit(snapshot[i]);
    }
}

class TDataSource
{
public:
    TDataSource() = default;
    TDataSource(const TDataSource&) = delete;
    TDataSource& operator=(const TDataSource&) = delete;
    ~TDataSource();

    TDataSet* DataSet() const { return m_dataSet; }
    void SetDataSet(TDataSet* dataSet);
    TDataSetState State() const;
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);

    std::function<void(TDataSource&, TField*)> OnDataChange;
    std::function<void(TDataSource&)> OnStateChange;

private:
    friend class TDataSet;
    friend class TDataLink;
    void DataEvent(TDataEvent event, std::intptr_t info);
    void NotifyLinks(TDataEvent event, std::intptr_t info);
    TDataSet* m_dataSet = nullptr;
    bool m_enabled = true;
    TDataSetState m_state = dsInactive;
    std::vector<TDataLink*> m_links;
};

// The master side of master/detail: watches the master dataset's fields named in FieldNames.
class TMasterDataLink : public TDataLink
{
public:
    // Field names separated by ";"; rebuilt when the master opens.
    const std::string& FieldNames() const { return m_fieldNames; }
    void SetFieldNames(const std::string& names);
    const std::vector<TField*>& Fields() const { return m_fields; }

    // The master moved or changed one of the watched fields (not in the set-key state).
    std::function<void()> OnMasterChange;
    // The master closed or its source went away.
    std::function<void()> OnMasterDisable;

protected:
    void ActiveChanged() override;
    void RecordChanged(TField* field) override;
    void LayoutChanged() override;

private:
    void BuildFields();
    std::string m_fieldNames;
    std::vector<TField*> m_fields;
};

// The dataset: states, the record-buffer window (one active buffer and one fetch buffer), the
// call orders of the platform's dataset, and the hooks a table overrides. Before InternalEdit,
// InternalPost, InternalCancel, InternalDelete and InternalRefresh the table's cursor has been
// placed on the active buffer's record (InternalFirst, InternalLast or InternalSetToRecord by
// the buffer's bookmark flag).
class TDataSet
{
public:
    TDataSet();
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;
    // Requires: a most-derived destructor has closed the dataset (Destroying, then Close).
    virtual ~TDataSet();

    const std::string& Name() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }

    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    // False while opening.
    bool Active() const { return m_state != dsInactive && m_state != dsOpening; }
    virtual void SetActive(bool value);
    TDataSetState State() const { return m_state; }
    // Rises with every change of State: two reads that give the same count lie in one edit.
    std::uint64_t StateChangeCount() const { return m_stateChangeCount; }

    void First();
    void Last();
    void Next();
    void Prior();
    bool Bof() const { return m_bof; }
    bool Eof() const { return m_eof; }
    // Whether the last Locate or Lookup found its record.
    bool Found() const { return m_found; }
    bool IsEmpty() const { return m_recordCount == 0; }

    // Decisions where the platform leaves room: Append leaves Bof false and Eof true; Edit on an
    // empty dataset inserts; after Delete, a Post or a Cancel the dataset shows the record at the
    // cursor, else the next one, else the prior one, else nothing.
    void Append();
    void Insert();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    void Refresh();
    // Posts a pending edit or insert when modified, cancels it otherwise.
    void CheckBrowseMode();
    bool Modified() const { return m_modified; }
    bool CanModify() { return GetCanModify(); }

    int RecordCount() { return GetRecordCount(); }
    int RecNo() { return GetRecNo(); }
    void SetRecNo(int value) { SetRecNoValue(value); }
    // Moves by distance records (forward when positive) with one pair of scroll events; returns
    // the distance moved, short of distance at either end.
    int MoveBy(int distance);

    TBookmark GetBookmark();
    void GotoBookmark(const TBookmark& bookmark);
    virtual bool BookmarkValid(const TBookmark&) { return false; }
    virtual int CompareBookmarks(const TBookmark&, const TBookmark&) { return 0; }

    virtual bool Locate(const std::string&, const Variant&, TLocateOptions) { return false; }
    virtual Variant Lookup(const std::string&, const Variant&, const std::string&)
    {
        return Variant::Null();
    }

    const std::string& Filter() const { return m_filterText; }
    void SetFilter(const std::string& text) { SetFilterText(text); }
    bool Filtered() const { return m_filtered; }
    void SetFilteredValue(bool value) { SetFiltered(value); }
    TFilterOptions FilterOptions() const { return m_filterOptions; }
    void SetFilterOptions(TFilterOptions options) { m_filterOptions = options; }
    using TFilterRecordEvent = std::function<void(TDataSet&, bool& accept)>;
    const TFilterRecordEvent& OnFilterRecord() const { return m_onFilterRecord; }
    void SetOnFilterRecordEvent(TFilterRecordEvent handler)
    {
        SetOnFilterRecord(std::move(handler));
    }

    TFields& Fields() { return m_fields; }
    const TFields& Fields() const { return m_fields; }
    int FieldCount() const { return m_fields.Count(); }
    TField* FindField(std::string_view name) const { return m_fields.FindField(name); }
    // Adds a persistent field; the dataset owns it. Requires: the dataset is closed.
    TField& AddField(std::unique_ptr<TField> field);
    // Raises "Field '%s' not found".
    TField& FieldByName(std::string_view name) const;
    // The fields named in names (separated by ";"), in order; raises "Field '%s' not found".
    std::vector<TField*> GetFieldList(std::string_view names) const;
    TFieldDefs& FieldDefs() { return m_fieldDefs; }
    const TFieldDefs& FieldDefs() const { return m_fieldDefs; }
    // The fields were created from the definitions at open (no persistent fields).
    bool DefaultFields() const { return m_defaultFields; }
    // Bytes of the calculated area: a flag byte and DataSize per calculated or lookup field.
    int CalcFieldsSize() const { return m_calcFieldsSize; }
    bool AutoCalcFields() const { return m_autoCalcFields; }
    void SetAutoCalcFields(bool value) { m_autoCalcFields = value; }

    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_disableCount > 0; }
    // Whether a data source is linked to this dataset: its data events go there.
    bool HasDataSources() const { return !m_dataSources.empty(); }

    // Field access for TField: true when not null; a none buffer only tests.
    virtual bool GetFieldData(const TField&, void*) { return false; }
    // none writes null.
    virtual void SetFieldData(TField&, const void*) {}
    // A new stream over a blob field (EInvalidCast for others). The caller owns it.
    virtual std::unique_ptr<platform::TStream> CreateBlobStream(TField& field,
                                                                TBlobStreamMode mode);
    virtual TUpdateStatus UpdateStatus() { return usUnmodified; }
    // Conversion of a WideString value between its field form (a std::u16string) and the
    // native form.
    virtual void DataConvert(const TField& field, const void* source, void* dest, bool toNative);

    std::function<void(TDataSet&)> BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforeInsert,
        AfterInsert, BeforeEdit, AfterEdit, BeforePost, AfterPost, BeforeCancel, AfterCancel,
        BeforeDelete, AfterDelete, BeforeScroll, AfterScroll, BeforeRefresh, AfterRefresh,
        OnCalcFields, OnNewRecord;
    using TDataSetErrorEvent = std::function<void(TDataSet&, EDatabaseError&, TDataAction&)>;
    TDataSetErrorEvent OnDeleteError, OnEditError, OnPostError;

    // The framework's field-change and state notifications; a table may mute them.
    virtual void DataEvent(TDataEvent event, std::intptr_t info);

protected:
    // Record buffers, sized and owned by the table.
    virtual TRecordBuffer AllocRecordBuffer() = 0;
    virtual void FreeRecordBuffer(TRecordBuffer& buffer) = 0;
    virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) = 0;
    virtual int GetRecordSize() { return 0; }

    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    virtual bool IsCursorOpen() = 0;
    virtual void InternalInitFieldDefs() {}
    virtual void InternalFirst() = 0;
    virtual void InternalLast() = 0;
    virtual void InternalSetToRecord(TRecordBuffer) {}
    virtual void InternalInitRecord(TRecordBuffer) {}
    virtual void InternalInsert() {}
    virtual void InternalEdit() {}
    // The base checks required fields ("Field '%s' must have a value").
    virtual void InternalPost();
    // Whether the active buffer, just posted, already reads as a fetch of the record under the
    // cursor would read it; the post then keeps it instead of reading the record back.
    virtual bool PostedBufferIsCurrent() { return false; }
    virtual void InternalCancel() {}
    virtual void InternalDelete() {}
    virtual void InternalRefresh() {}
    virtual void InternalGotoBookmark(const TBookmark&) {}
    virtual void InternalHandleException();

    virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer) { return bfCurrent; }
    virtual void SetBookmarkFlag(TRecordBuffer, TBookmarkFlag) {}
    virtual void GetBookmarkData(TRecordBuffer, TBookmark&) {}
    virtual void SetBookmarkData(TRecordBuffer, const TBookmark&) {}

    virtual bool GetCanModify() { return true; }
    virtual int GetRecordCount() { return -1; }
    virtual int GetRecNo() { return -1; }
    virtual void SetRecNoValue(int) {}
    virtual bool IsSequenced() { return true; }
    virtual bool GetIsIndexField(const TField&) { return false; }
    virtual void SetBlockReadSize(int value) { m_blockReadSize = value; }
    virtual void SetFiltered(bool value) { m_filtered = value; }
    virtual void SetFilterText(const std::string& text) { m_filterText = text; }
    virtual void SetOnFilterRecord(TFilterRecordEvent handler)
    {
        m_onFilterRecord = std::move(handler);
    }
    virtual TDataSource* GetDataSource() { return nullptr; }
    virtual void CloseBlob(TField&) {}
    virtual bool FindRecord(bool, bool) { return false; }

    virtual void CheckActive();
    virtual void CheckInactive();
    virtual void DoBeforeOpen();
    virtual void DoAfterOpen();
    virtual void DoBeforeClose();
    virtual void DoAfterClose();
    virtual void DoBeforeInsert();
    virtual void DoAfterInsert();
    virtual void DoBeforeEdit();
    virtual void DoAfterEdit();
    virtual void DoBeforePost();
    virtual void DoAfterPost();
    virtual void DoBeforeCancel();
    virtual void DoAfterCancel();
    virtual void DoBeforeDelete();
    virtual void DoAfterDelete();
    virtual void DoBeforeScroll();
    virtual void DoAfterScroll();
    virtual void DoOnNewRecord();

    // Field objects from the definitions (one per definition, children included).
    void CreateFields();
    void DestroyFields();
    // Binding assigns FieldNo by name and lays out the calculated area; unbinding clears them.
    void BindFields(bool binding);
    void SetState(TDataSetState state);
    void SetModified(bool value) { m_modified = value; }
    // The record the framework shows; none when the dataset has no buffers.
    TRecordBuffer ActiveBuffer() const { return m_activeBuffer; }
    // The buffer of the calc-fields state.
    TRecordBuffer CalcBuffer() const { return m_calcBuffer; }
    // Brings the table's cursor to the active buffer's record when it has moved.
    void UpdateCursorPos();
    // The cursor left the active record (a table that moves it outside the framework says so).
    void CursorPosChanged() { m_cursorOnActive = false; }
    void SetFound(bool value) { m_found = value; }
    // The cursor stands on a record that a search moved it to.
    void ClearBofEof()
    {
        m_bof = false;
        m_eof = false;
    }
    // Re-reads the active buffer: the record at the cursor, else the next, else the prior. With
    // exact, the record at the cursor or "Record not found".
    void Resync(bool exact);
    void ClearBuffers();
    // Computes the calculated fields of buffer (with AutoCalcFields and a handler).
    void GetCalcFields(TRecordBuffer buffer);
    virtual void ClearCalcFields(TRecordBuffer) {}
    // Called first by the most-derived destructor: Close then skips the before and after events.
    void Destroying() { m_destroying = true; }
    bool IsDestroying() const { return m_destroying; }
    int BlockReadSize() const { return m_blockReadSize; }

private:
    void OpenCursor();
    void CloseCursor();
    void FreeBuffers();
    bool Fetch(TGetMode mode);
    // The active buffer holds the record under the cursor, as a fetch leaves it.
    void ShowActiveRecord();
    void CheckOperation(const std::function<void()>& operation, const TDataSetErrorEvent& onError);
    void BeginInsertAppend();
    void EndInsertAppend();
    void NotifySources(TDataEvent event, std::intptr_t info);
    static void Fire(const std::function<void(TDataSet&)>& handler, TDataSet& dataSet);

    friend class TDataSource;
    friend class TField;
    friend class TFieldDefs;

    std::string m_name;
    TDataSetState m_state = dsInactive;
    std::uint64_t m_stateChangeCount = 0;
    TFields m_fields;
    TFieldDefs m_fieldDefs;
    bool m_defaultFields = false;
    int m_calcFieldsSize = 0;
    bool m_autoCalcFields = true;
    TRecordBuffer m_activeBuffer = nullptr;
    TRecordBuffer m_fetchBuffer = nullptr;
    TRecordBuffer m_calcBuffer = nullptr;
    int m_recordCount = 0;
    bool m_cursorOnActive = false;
    bool m_bof = true;
    bool m_eof = true;
    bool m_found = false;
    bool m_modified = false;
    bool m_destroying = false;
    int m_blockReadSize = 0;
    int m_disableCount = 0;
    TDataSetState m_disabledState = dsInactive;
    std::string m_filterText;
    bool m_filtered = false;
    TFilterOptions m_filterOptions = 0;
    TFilterRecordEvent m_onFilterRecord;
    std::vector<TDataSource*> m_dataSources;
};

} // namespace db
