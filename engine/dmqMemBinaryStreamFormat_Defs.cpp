/*
 * Carries the structural parts of a table stream between memory and the tagged value stream: the
 * header, field definitions, index definitions and the list of column types. Values go out by
 * position, without names, so each reader must consume them in the order its writer emits them.
 * The version argument tells a reader which parts an older stream lacks, and those are then not
 * read. Field types and kinds travel as names in field definitions, but types are plain ordinals
 * in the data type header. Code after a PropertyValueError call counts on that call not returning.
 */
#include <cassert>
#include <iterator>

#include "engine/dmqMemBinaryStreamFormat.h"
#include "engine/dmqMemTable.h"
#include "platform/Exceptions.h"

namespace DMQ_NAMESPACE {

namespace {

// Stored in catalogue files; never rename.
constexpr const char* kTypeNames[] = {
    "Unknown",      "String",      "SmallInt", "Integer",     "Word",      "Boolean",
    "Float",        "Currency",    "BCD",      "Date",        "Time",      "DateTime",
    "Bytes",        "VarBytes",    "AutoInc",  "Blob",        "Memo",      "Graphic",
    "FmtMemo",      "ParadoxOle",  "dBaseOle", "TypedBinary", "Cursor",    "FixedChar",
    "WideString",   "LargeInt",    "ADT",      "Array",       "Reference", "DataSet",
    "HugeBlob",     "HugeClob",    "Variant",  "Interface",   "Dispatch",  "Guid",
    "SQLTimeStamp", "FMTBcdField",
};
// Entries are looked up by type ordinal. The length check catches a missing or extra name, but not
// two names in swapped positions.
static_assert(std::size(kTypeNames) == db::ftFMTBcd + 1);

// Indexed by field kind ordinal, and written to the stream as text, so both order and spelling
// must stay as they are.
constexpr const char* kKindNames[] = {"Data", "Calculated", "Lookup", "InternalCalc", "Aggregate"};

// ReadFieldDefs demands a size of at least 1 for these types; the others may have 0.
bool needsPositiveSize(db::TFieldType type)
{
    return type == db::ftString || type == db::ftFixedChar || type == db::ftWideString ||
           type == db::ftBytes || type == db::ftVarBytes;
}

} // namespace

void WriteStreamHeader(TdmqValueWriter& writer)
{
    writer.WriteSignature();
    writer.WriteInteger(kStreamVersion);
}

int ReadStreamHeader(TdmqValueReader& reader)
{
    reader.ReadSignature();
    // A list directly after the signature means the stream has no version number. It then counts
    // as 100, which is below each version threshold tested by the readers.
    if (reader.NextValue() == vtList) {
        return 100;
    }
    return reader.ReadInteger();
}

const char* FieldTypeName(db::TFieldType type)
{
    assert(type >= 0 && type <= db::ftFMTBcd);
    return kTypeNames[type];
}

// Matches the exact spelling, case included. The result is also false for a known name whose type
// is not supported, and type is assigned only on success.
bool FieldTypeFromName(std::string_view name, db::TFieldType& type)
{
    for (int i = 0; i <= db::ftFMTBcd; ++i) {
        if (name == kTypeNames[i]) {
            const auto found = static_cast<db::TFieldType>(i);
            if (!IsSupportedType(found)) {
                return false;
            }
            type = found;
            return true;
        }
    }
    return false;
}

const char* FieldKindName(db::TFieldKind kind)
{
    assert(kind >= db::fkData && kind <= fkAggregate);
    return kKindNames[kind];
}

db::TFieldKind FieldKindFromName(std::string_view name)
{
    for (int i = 0; i <= fkAggregate; ++i) {
        if (name == kKindNames[i]) {
            return static_cast<db::TFieldKind>(i);
        }
    }
    // An unknown kind falls back to a data field, whereas ReadFieldDefs rejects an unknown type
    // name.
    return db::fkData;
}

// The numeric widths fit the longest value with its sign: 6 for -32768, 11 for -2147483648, 20 for
// -9223372036854775808. Only the string and byte types look at size.
int DefaultDisplayWidth(db::TFieldType type, int size)
{
    switch (type) {
    case db::ftString:
    case db::ftFixedChar:
    case db::ftWideString:
    case db::ftBytes:
    case db::ftVarBytes:
        return size;
    case db::ftGuid:
        return 38;
    case db::ftSmallint:
        return 6;
    case db::ftInteger:
    case db::ftAutoInc:
        return 11;
    case db::ftWord:
        return 5;
    case db::ftLargeint:
        return 20;
    case db::ftBoolean:
        return 5;
    default:
        return 10;
    }
}

TdmqStreamIndexDef StreamIndexDefOf(const db::TIndexDef& def)
{
    TdmqStreamIndexDef entry;
    entry.Name = def.Name;
    entry.Fields = def.Fields;
    // A primary index without a name is shown as <Primary>, while entry.Name stays empty.
    entry.DisplayName =
        def.Name.empty() && (def.Options & db::ixPrimary) != 0 ? "<Primary>" : def.Name;
    entry.Descending = (def.Options & db::ixDescending) != 0;
    entry.CaseInsensitive = (def.Options & db::ixCaseInsensitive) != 0;
    entry.NonMaintained = (def.Options & db::ixNonMaintained) != 0;
    entry.Unique = (def.Options & db::ixUnique) != 0;
    return entry;
}

// Rebuilds just the four options that have a flag in the stream entry; ixPrimary has none and is
// not set here.
db::TIndexOptions IndexOptionsOf(const TdmqStreamIndexDef& def)
{
    db::TIndexOptions options = 0;
    if (def.Descending) {
        options |= db::ixDescending;
    }
    if (def.CaseInsensitive) {
        options |= db::ixCaseInsensitive;
    }
    if (def.NonMaintained) {
        options |= db::ixNonMaintained;
    }
    if (def.Unique) {
        options |= db::ixUnique;
    }
    return options;
}

// One list encloses the values of all definitions with no marker between them, so adding or moving
// a value here needs the same change in ReadFieldDefs.
void WriteFieldDefs(TdmqValueWriter& writer, std::span<const TdmqStreamFieldDef> defs)
{
    writer.WriteListBegin();
    for (const TdmqStreamFieldDef& def : defs) {
        writer.WriteString(def.Name);
        writer.WriteString(FieldTypeName(def.DataType));
        writer.WriteInteger(def.Size);
        writer.WriteString(def.DisplayName);
        writer.WriteString(def.EditMask);
        writer.WriteInteger(def.DisplayWidth);
        writer.WriteBoolean(def.Required);
        writer.WriteBoolean(def.ReadOnly);
        writer.WriteString(FieldKindName(def.Kind));
        writer.WriteString(def.DefaultExpression);
    }
    writer.WriteListEnd();
}

// Appends to defs, so entries already there count towards the field limit. After an exception,
// defs keeps the definitions completed before it.
void ReadFieldDefs(TdmqValueReader& reader, int version, std::vector<TdmqStreamFieldDef>& defs)
{
    reader.ReadListBegin();
    while (!reader.EndOfList()) {
        if (defs.size() >= static_cast<std::size_t>(DMQ_MAX_FIELDS)) {
            throw EMemTableError(STooManyFieldDefs);
        }
        TdmqStreamFieldDef def;
        def.Name = reader.ReadString();
        const std::string typeName = reader.ReadString();
        if (!FieldTypeFromName(typeName, def.DataType)) {
            throw EMemTableError(platform::Format(SUnknownFieldType, typeName.c_str()));
        }
        def.Size = reader.ReadInteger();
        // A string field of size 0 is refused and an integer field of size 0 is accepted; a
        // negative size fails for both.
        if (def.Size < (needsPositiveSize(def.DataType) ? 1 : 0) ||
            def.Size > kMaxStreamFieldSize) {
            PropertyValueError();
        }
        def.DisplayName = reader.ReadString();
        def.EditMask = reader.ReadString();
        def.DisplayWidth = reader.ReadInteger();
        def.Required = reader.ReadBoolean();
        def.ReadOnly = reader.ReadBoolean();
        // Kinds exist from version 250 and default expressions from 251. Reading them from an
        // older stream would consume the name of the next definition, so the member defaults stay
        // instead.
        if (version >= 250) {
            def.Kind = FieldKindFromName(reader.ReadString());
        }
        if (version >= 251) {
            def.DefaultExpression = reader.ReadString();
        }
        defs.push_back(std::move(def));
    }
    reader.ReadListEnd();
}

void WriteIndexDefs(TdmqValueWriter& writer, std::span<const TdmqStreamIndexDef> defs)
{
    writer.WriteListBegin();
    for (const TdmqStreamIndexDef& def : defs) {
        writer.WriteString(def.Name);
        writer.WriteString(def.Fields);
        writer.WriteString(def.DisplayName);
        writer.WriteBoolean(def.Descending);
        writer.WriteBoolean(def.CaseInsensitive);
        writer.WriteBoolean(def.NonMaintained);
        writer.WriteBoolean(def.Unique);
    }
    writer.WriteListEnd();
}

void ReadIndexDefs(TdmqValueReader& reader, int version, std::vector<TdmqStreamIndexDef>& defs)
{
    // Streams before 200 have no index list at all; returning without touching the reader leaves
    // it at whatever follows.
    if (version < 200) {
        return;
    }
    reader.ReadListBegin();
    while (!reader.EndOfList()) {
        TdmqStreamIndexDef def;
        def.Name = reader.ReadString();
        def.Fields = reader.ReadString();
        def.DisplayName = reader.ReadString();
        def.Descending = reader.ReadBoolean();
        def.CaseInsensitive = reader.ReadBoolean();
        def.NonMaintained = reader.ReadBoolean();
        def.Unique = reader.ReadBoolean();
        defs.push_back(std::move(def));
    }
    reader.ReadListEnd();
}

void WriteDataTypeHeader(TdmqValueWriter& writer, std::span<const db::TFieldType> types)
{
    writer.WriteListBegin();
    writer.WriteInteger(static_cast<std::int32_t>(types.size()));
    for (const db::TFieldType type : types) {
        writer.WriteInteger(type);
    }
    writer.WriteListEnd();
}

std::vector<db::TFieldType> ReadDataTypeHeader(TdmqValueReader& reader)
{
    reader.ReadListBegin();
    // The count is checked against the bytes left before memory is reserved: a count of 10 with 19
    // bytes left fails, since 20 > 19. Widening to 64 bits keeps the doubling from overflowing.
    const std::int32_t count = reader.ReadInteger();
    if (count < 0) {
        PropertyValueError();
    }
    // Each entry takes at least two bytes.
    if (static_cast<std::uint64_t>(count) * 2 > reader.Remaining()) {
        throw platform::EReadError();
    }
    std::vector<db::TFieldType> types;
    types.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        types.push_back(static_cast<db::TFieldType>(reader.ReadInteger()));
    }
    reader.ReadListEnd();
    return types;
}

} // namespace DMQ_NAMESPACE
