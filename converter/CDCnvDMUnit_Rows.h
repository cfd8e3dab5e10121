#pragma once

// What the catalogue conversion reads of a source record: through the source table's fields, or
// where the record is stored while the table passes over its records (ScanForward). Both engine
// generations' tables are read alike; the templates take a generation's table or scan record.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <type_traits>

#include "catalogue/DMUnit_Schema.h"
#include "engine/DB.h"
#include "platform/DateTime.h"

namespace vrtimport {

// The source fields that the conversion reads; an older catalogue lacks fields of the current
// schema (version 18 has no SDirID), so they are looked up one by one.
struct TCatalogueSourceFields
{
    explicit TCatalogueSourceFields(db::TDataSet& source)
        : FileID(source.FieldByName(app::TCatalogueFields::kFileID)),
          Nev(source.FieldByName(app::TCatalogueFields::kNev)),
          Sorszam(source.FieldByName(app::TCatalogueFields::kSorszam)),
          TipusKod(source.FieldByName(app::TCatalogueFields::kTipusKod)),
          KategoriaKod(source.FieldByName(app::TCatalogueFields::kKategoriaKod)),
          Datum(source.FieldByName(app::TCatalogueFields::kDatum)),
          Meret(source.FieldByName(app::TCatalogueFields::kMeret)),
          CDID(source.FieldByName(app::TCatalogueFields::kCDID)),
          Megjegyzes(source.FieldByName(app::TCatalogueFields::kMegjegyzes))
    {}

    const db::TField& FileID;
    const db::TField& Nev;
    const db::TField& Sorszam;
    const db::TField& TipusKod;
    const db::TField& KategoriaKod;
    const db::TField& Datum;
    const db::TField& Meret;
    const db::TField& CDID;
    const db::TField& Megjegyzes;
};

// A source record's values as the conversion writes them: the integers as AsInteger gives them
// (Meret as AsLargeInt), Datum as the native value that writing AsDateTime stores, the texts as
// AsString gives them (empty for null). The texts last while the record read stays where it is.
struct TCatalogueSourceRow
{
    std::int32_t FileID = 0;
    std::string_view Nev;
    std::int32_t Sorszam = 0;
    std::int32_t TipusKod = 0;
    std::int32_t KategoriaKod = 0;
    double Datum = 0;
    std::int64_t Meret = 0;
    std::int32_t CDID = 0;
    std::string_view Megjegyzes;
};

// Bytes of the native value that NativeInteger reads of a field of type; 0 where it converts.
constexpr int NativeIntegerSize(db::TFieldType type)
{
    switch (type) {
    case db::ftInteger:
    case db::ftAutoInc:
        return 4;
    case db::ftSmallint:
        return 2;
    case db::ftLargeint:
        return 8;
    default:
        return 0;
    }
}

// The integer of size bytes (NativeIntegerSize) read through get, which fills a native value of
// that type (GetData's contract): 0 for null; none for size 0.
template <typename Get>
std::optional<std::int64_t> ReadNativeInteger(int size, const Get& get)
{
    const auto read = [&get]<typename T>(T value) -> std::int64_t {
        return get(value) ? value : 0;
    };
    switch (size) {
    case 2:
        return read(std::int16_t{});
    case 4:
        return read(std::int32_t{});
    case 8:
        return read(std::int64_t{});
    default:
        return std::nullopt;
    }
}

// The value of an integer field of a native integer type (0 for null), read through get
// (GetData's contract); none for another type, which its field converts.
template <typename Get>
std::optional<std::int64_t> NativeInteger(const db::TField& field, const Get& get)
{
    return ReadNativeInteger(NativeIntegerSize(field.DataType()),
                             [&get](auto& value) { return get(&value); });
}

// The native value of the date-time 0, which a null DateTime field reads as.
inline double NullDateTimeMSecs()
{
    return platform::TimeStampToMSecs(platform::DateTimeToTimeStamp(0));
}

// The native date-time value (milliseconds) that writing AsDateTime into a field stores, for a
// DateTime field read through get; none for another type.
template <typename Get>
std::optional<double> NativeDateTime(const db::TField& field, const Get& get)
{
    if (field.DataType() != db::ftDateTime) {
        return std::nullopt;
    }
    double native = 0;
    return get(&native) ? native : NullDateTimeMSecs();
}

// Which values of a source record a pass over the source needs.
enum class TRowValues
{
    // FileID, TipusKod and Nev, which give the folder codes.
    Folder,
    All
};

// A source field that a pass reads where it is stored: Size bytes of native value (0: a type
// the field converts), kept in line at Offset or, for -1, read through the scan record's Data.
struct TStoredField
{
    const db::TField* Field = nullptr;
    int Size = 0;
    int Offset = -1;

    template <typename Table>
    static TStoredField Of(const Table& table, const db::TField& field, int size)
    {
        return {&field, size, size > 0 ? table.InLineDataOffset(field, size) : -1};
    }
};

// Where a table (a generation's) stores the integer and date-time source fields.
struct TStoredRowPlan
{
    template <typename Table>
    TStoredRowPlan(const Table& table, const TCatalogueSourceFields& fields)
        : FileID(Integer(table, fields.FileID)), TipusKod(Integer(table, fields.TipusKod)),
          Sorszam(Integer(table, fields.Sorszam)),
          KategoriaKod(Integer(table, fields.KategoriaKod)), CDID(Integer(table, fields.CDID)),
          Meret(Integer(table, fields.Meret)),
          Datum(TStoredField::Of(table, fields.Datum,
                                 fields.Datum.DataType() == db::ftDateTime ? 8 : 0))
    {}

    TStoredField FileID;
    TStoredField TipusKod;
    TStoredField Sorszam;
    TStoredField KategoriaKod;
    TStoredField CDID;
    TStoredField Meret;
    TStoredField Datum;

private:
    template <typename Table>
    static TStoredField Integer(const Table& table, const db::TField& field)
    {
        return TStoredField::Of(table, field, NativeIntegerSize(field.DataType()));
    }
};

// The native value of stored in record as GetData reads it: false for null, value unchanged.
template <typename T, typename Record>
bool StoredNative(const Record& record, const TStoredField& stored, T& value)
{
    return stored.Offset >= 0 ? record.template InLineData<T>(stored.Offset, value)
                              : record.Data(*stored.Field, &value);
}

// Reads values of record (a generation's scan record) into row where it is stored, as
// NativeInteger, NativeDateTime and GetFieldText read them. False, row incomplete, when a value
// needs its field's conversion or a text its field's read: the record is then read through the
// cursor.
template <typename Record>
bool ReadStoredRow(const Record& record, const TCatalogueSourceFields& fields,
                   const TStoredRowPlan& plan, TRowValues values, TCatalogueSourceRow& row)
{
    const auto integer = [&record](const TStoredField& stored, auto& value) {
        const std::optional<std::int64_t> read = ReadNativeInteger(
            stored.Size, [&](auto& native) { return StoredNative(record, stored, native); });
        if (read) {
            value = static_cast<std::remove_reference_t<decltype(value)>>(*read);
        }
        return read.has_value();
    };
    if (!integer(plan.FileID, row.FileID) || !integer(plan.TipusKod, row.TipusKod) ||
        !record.Text(fields.Nev, row.Nev)) {
        return false;
    }
    if (values == TRowValues::Folder) {
        return true;
    }
    if (plan.Datum.Size == 0) {
        return false;
    }
    if (!StoredNative(record, plan.Datum, row.Datum)) {
        row.Datum = NullDateTimeMSecs();
    }
    return integer(plan.Sorszam, row.Sorszam) && integer(plan.KategoriaKod, row.KategoriaKod) &&
           integer(plan.CDID, row.CDID) && integer(plan.Meret, row.Meret) &&
           record.Text(fields.Megjegyzes, row.Megjegyzes);
}

// Takes a source record's row; false when it leaves the record for the cursor.
using TCatalogueRowTake = std::function<bool(const TCatalogueSourceRow&)>;

// A source table's ScanForward with the values of each record read into a row and handed to
// take. True when a record that cannot be read where it is stored, or that take did not take,
// ended the pass on it, for the cursor to read; false when the pass did not start or passed
// every record after the cursor's (the source then steps on with Next).
template <typename Table>
bool ScanCatalogueRows(Table& table, const TCatalogueSourceFields& fields, TRowValues values,
                       const TCatalogueRowTake& take)
{
    const TStoredRowPlan plan(table, fields);
    TCatalogueSourceRow row;
    return table.ScanForward([&](const typename Table::TScanRecord& record) {
        return !ReadStoredRow(record, fields, plan, values, row) || !take(row);
    }) == Table::TScanEnd::Stopped;
}

// ScanCatalogueRows over a conversion's source table, which only its own generation sees.
using TCatalogueRowScan =
    std::function<bool(const TCatalogueSourceFields&, TRowValues, const TCatalogueRowTake&)>;

} // namespace vrtimport
