#include "catalogue/DMUnit_Schema.h"

#include <cstddef>

#include "platform/TextCompare.h"

namespace app {
namespace {

struct TFieldLayout
{
    const char* Name;
    db::TFieldType Type;
    int Size;
};

const TFieldLayout kCatalogueFields[] = {
    {"FileID", db::ftAutoInc, 0},      {"Nev", db::ftString, 255},
    {"NevLathato", db::ftString, 255}, {"Sorszam", db::ftInteger, 0},
    {"TipusKod", db::ftSmallint, 0},   {"KategoriaKod", db::ftSmallint, 0},
    {"Datum", db::ftDateTime, 0},      {"Meret", db::ftLargeint, 0},
    {"CDID", db::ftInteger, 0},        {"SDirID", db::ftInteger, 0},
    {"Kiskep", db::ftGraphic, 0},      {"Megjegyzes", db::ftMemo, 0},
};

const TFieldLayout kCategoryFields[] = {
    {"TypeID", db::ftAutoInc, 0},
    {"TipusNev", db::ftString, 32},
    {"Ext", db::ftString, 255},
};

template <std::size_t N>
void DefineFields(db::TDataSet& table, const TFieldLayout (&layouts)[N])
{
    db::TFieldDefs& defs = table.FieldDefs();
    defs.Clear();
    for (const TFieldLayout& layout : layouts) {
        defs.Add(layout.Name, layout.Type, layout.Size, false);
    }
}

template <std::size_t N>
bool HasFields(const db::TDataSet& dataSet, const TFieldLayout (&layouts)[N])
{
    const db::TFields& fields = dataSet.Fields();
    if (fields.Count() != static_cast<int>(N)) {
        return false;
    }
    for (int i = 0; i < static_cast<int>(N); ++i) {
        const db::TField& field = fields[i];
        const TFieldLayout& layout = layouts[i];
        if (!platform::sameTextAZ(field.FieldName(), layout.Name) ||
            field.DataType() != layout.Type || (layout.Size != 0 && field.Size() != layout.Size)) {
            return false;
        }
    }
    return true;
}

} // namespace

void DefineCatalogueFields(db::TDataSet& table)
{
    DefineFields(table, kCatalogueFields);
}

void DefineCategoryFields(db::TDataSet& table)
{
    DefineFields(table, kCategoryFields);
}

bool HasCatalogueSchema(const db::TDataSet& dataSet)
{
    return HasFields(dataSet, kCatalogueFields);
}

bool HasCategorySchema(const db::TDataSet& dataSet)
{
    return HasFields(dataSet, kCategoryFields);
}

TCatalogueFields::TCatalogueFields(db::TDataSet& table)
    : FileID(table.FieldByName("FileID")), Nev(table.FieldByName("Nev")),
      NevLathato(table.FieldByName("NevLathato")), Sorszam(table.FieldByName("Sorszam")),
      TipusKod(table.FieldByName("TipusKod")), KategoriaKod(table.FieldByName("KategoriaKod")),
      Datum(table.FieldByName("Datum")), Meret(table.FieldByName("Meret")),
      CDID(table.FieldByName("CDID")), SDirID(table.FieldByName("SDirID")),
      Kiskep(table.FieldByName("Kiskep")), Megjegyzes(table.FieldByName("Megjegyzes"))
{}

} // namespace app
