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

// The value of an integer field of a native integer type (0 for null), read through get
// (GetData's contract); none for another type, which its field converts.
template <typename Get>
std::optional<std::int64_t> NativeInteger(const db::TField& field, const Get& get)
{
    switch (field.DataType()) {
    case db::ftInteger:
    case db::ftAutoInc: {
        std::int32_t value = 0;
        return get(&value) ? value : 0;
    }
    case db::ftSmallint: {
        std::int16_t value = 0;
        return get(&value) ? value : 0;
    }
    case db::ftLargeint: {
        std::int64_t value = 0;
        return get(&value) ? value : 0;
    }
    default:
        return std::nullopt;
    }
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
    if (get(&native)) {
        return native;
    }
    // A null value reads as the date-time 0.
    return platform::TimeStampToMSecs(platform::DateTimeToTimeStamp(0));
}

// Which values of a source record a pass over the source needs.
enum class TRowValues
{
    // FileID, TipusKod and Nev, which give the folder codes.
    Folder,
    All
};

// Reads values of record (a generation's scan record) into row where it is stored. False, row
// incomplete, when a value needs its field's conversion or a text its field's read: the record
// is then read through the cursor.
template <typename Record>
bool ReadStoredRow(const Record& record, const TCatalogueSourceFields& fields, TRowValues values,
                   TCatalogueSourceRow& row)
{
    const auto integer = [&record](const db::TField& field, auto& value) {
        const std::optional<std::int64_t> read = NativeInteger(
            field, [&record, &field](void* buffer) { return record.Data(field, buffer); });
        if (read) {
            value = static_cast<std::remove_reference_t<decltype(value)>>(*read);
        }
        return read.has_value();
    };
    if (!integer(fields.FileID, row.FileID) || !integer(fields.TipusKod, row.TipusKod) ||
        !record.Text(fields.Nev, row.Nev)) {
        return false;
    }
    if (values == TRowValues::Folder) {
        return true;
    }
    const std::optional<double> datum =
        NativeDateTime(fields.Datum, [&record, &fields](void* buffer) {
            return record.Data(fields.Datum, buffer);
        });
    if (!datum) {
        return false;
    }
    row.Datum = *datum;
    return integer(fields.Sorszam, row.Sorszam) && integer(fields.KategoriaKod, row.KategoriaKod) &&
           integer(fields.CDID, row.CDID) && integer(fields.Meret, row.Meret) &&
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
    TCatalogueSourceRow row;
    return table.ScanForward([&](const typename Table::TScanRecord& record) {
        return !ReadStoredRow(record, fields, values, row) || !take(row);
    }) == Table::TScanEnd::Stopped;
}

// ScanCatalogueRows over a conversion's source table, which only its own generation sees.
using TCatalogueRowScan =
    std::function<bool(const TCatalogueSourceFields&, TRowValues, const TCatalogueRowTake&)>;

} // namespace vrtimport
