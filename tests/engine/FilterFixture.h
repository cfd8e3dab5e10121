/*
 * Supplies rows held in memory for evaluating filter expressions, with no table behind them. A
 * name lookup turns a field name into its column index, and that index comes back as the handle of
 * the value reads. Both value reads go to the row chosen by current, so a caller sets current
 * before it evaluates a record.
 */
#pragma once

#include <string>
#include <vector>

#include "engine/dmqFilterExpr.h"
#include "platform/DateTime.h"
#include "platform/TextCompare.h"

namespace enginetest {

// Field access over rows of variants held in the test: one column per field, the current row
// is the record under evaluation.
class FilterRows : public dmq::TdmqFilterFieldAccess
{
public:
    struct Column
    {
        std::string name;
        db::TFieldType type;
        db::TFieldKind kind = db::fkData;
    };

    std::vector<Column> columns;
    std::vector<std::vector<db::Variant>> rows;
    // Indexes rows without a bounds check, so rows must not be empty when a value is read.
    std::size_t current = 0;

    // The first column with an equal name wins, and info is left as it was when none matches. With
    // catalogueRows, "CDID" gives handle 4.
    bool FindFilterField(std::string_view name, FieldInfo& info) override
    {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (platform::sameTextAZ(columns[i].name, name)) {
                info.Handle = static_cast<int>(i);
                info.DataType = columns[i].type;
                info.FieldKind = columns[i].kind;
                return true;
            }
        }
        return false;
    }
    db::Variant FilterFieldValue(int handle) override
    {
        return rows[current][static_cast<std::size_t>(handle)];
    }
    // A null cell returns false and leaves value unwritten, which lets the caller tell null from
    // 0.
    bool FilterFieldInteger(int handle, std::int32_t& value) override
    {
        const db::Variant& cell = rows[current][static_cast<std::size_t>(handle)];
        if (cell.IsNull()) {
            return false;
        }
        value = cell.AsInteger();
        return true;
    }
};

inline db::Variant date(int year, int month, int day)
{
    return db::Variant::FromDateTime(platform::EncodeDate(year, month, day));
}

// Twelve catalogue-like records with nulls. FileID is the record's number, 1 to 12.
inline FilterRows catalogueRows()
{
    using db::Variant;
    FilterRows f;
    // The order here must match the cells pushed below: fourteen columns, fourteen cells in each
    // row.
    f.columns = {{"FileID", db::ftInteger},    {"Nev", db::ftString},
                 {"TipusKod", db::ftSmallint}, {"KategoriaKod", db::ftSmallint},
                 {"CDID", db::ftInteger},      {"Datum", db::ftDate},
                 {"Aktiv", db::ftBoolean},     {"Megjegyzes", db::ftMemo},
                 {"Meret", db::ftLargeint},    {"Kep", db::ftBytes},
                 {"Nyers", db::ftVarBytes},    {"Ido", db::ftTime},
                 {"Mikor", db::ftDateTime},    {"Szamitott", db::ftInteger, db::fkCalculated}};
    const Variant null = Variant::Null();
    struct Row
    {
        Variant nev, tipus, kategoria, cdid, datum, aktiv, megjegyzes;
    };
    const Row rows[] = {
        {"abc", 0, 3, 7, date(2020, 1, 5), true, ""},
        {"ABC", 0, 5, 7, date(2021, 3, 1), false, "x"},
        {"abcdef", 1, 3, 7, null, null, ""},
        {"Árvíz", 1, 5, 7, date(2019, 12, 31), true, ""},
        {"árvíz", 2, 5, 7, null, false, ""},
        {"abc*", 0, -1, 8, date(2020, 6, 15), true, ""},
        {"xyz", 1, 3, 8, date(2020, 1, 5), null, "note"},
        {"Xyz.txt", 0, 5, 8, date(2022, 2, 2), false, ""},
        {null, 0, 3, 7, date(2020, 1, 5), true, ""},
        {"b1", 2, 3, 8, date(2021, 1, 1), true, ""},
        {"a?c", 1, -1, 7, date(2020, 1, 5), false, ""},
        {"[abc]", null, null, null, null, null, ""},
    };
    std::int32_t id = 0;
    for (const Row& row : rows) {
        // Braced values are evaluated from left to right, so the last cell reads id after the
        // increment in the first: Szamitott equals FileID, 1 and 1 in the first row.
        f.rows.push_back({Variant(++id), row.nev, row.tipus, row.kategoria, row.cdid, row.datum,
                          row.aktiv, row.megjegyzes, Variant(std::int64_t{100}), Variant("k"),
                          Variant("n"), null, null, Variant(id)});
    }
    return f;
}

} // namespace enginetest
