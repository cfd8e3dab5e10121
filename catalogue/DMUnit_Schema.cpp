/*
 * Builds and checks the two table layouts from one constant array each. The Define functions turn
 * an array into field definitions, and the Has functions compare a data set with the same array,
 * so that definition and check cannot drift apart. The field structs bind to a table's fields by
 * name and so do not depend on their order.
 */
#include "catalogue/DMUnit_Schema.h"

#include <cstddef>

#include "platform/TextCompare.h"

namespace app {
namespace {

// A Size of 0 is passed on when defining, but HasFields does not compare it.
struct TFieldLayout
{
    const char* Name;
    db::TFieldType Type;
    int Size;
};

// The row order is the field order that HasFields demands: moving a row makes tables in the
// earlier order fail the check.
const TFieldLayout kCatalogueFields[] = {
    {TCatalogueFields::kFileID, db::ftAutoInc, 0},
    {TCatalogueFields::kNev, db::ftString, 255},
    {TCatalogueFields::kNevLathato, db::ftString, 255},
    {TCatalogueFields::kSorszam, db::ftInteger, 0},
    {TCatalogueFields::kTipusKod, db::ftSmallint, 0},
    {TCatalogueFields::kKategoriaKod, db::ftSmallint, 0},
    {TCatalogueFields::kDatum, db::ftDateTime, 0},
    {TCatalogueFields::kMeret, db::ftLargeint, 0},
    {TCatalogueFields::kCDID, db::ftInteger, 0},
    {TCatalogueFields::kSDirID, db::ftInteger, 0},
    {TCatalogueFields::kKiskep, db::ftGraphic, 0},
    {TCatalogueFields::kMegjegyzes, db::ftMemo, 0},
};

const TFieldLayout kCategoryFields[] = {
    {TCategoryFields::kTypeID, db::ftAutoInc, 0},
    {TCategoryFields::kTipusNev, db::ftString, 32},
    {TCategoryFields::kExt, db::ftString, 255},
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
    // Comparing the counts first keeps fields[i] in range and rejects extra fields, such as 13
    // against the catalogue's 12.
    if (fields.Count() != static_cast<int>(N)) {
        return false;
    }
    for (int i = 0; i < static_cast<int>(N); ++i) {
        const db::TField& field = fields[i];
        const TFieldLayout& layout = layouts[i];
        // Names match whatever their letter case, so "fileid" passes for FileID, but a Nev of size
        // 100 instead of 255 fails.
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

// The members are references and must be bound here; a missing name raises before the object
// exists.
TCatalogueFields::TCatalogueFields(const db::TDataSet& table)
    : FileID(table.FieldByName(kFileID)), Nev(table.FieldByName(kNev)),
      NevLathato(table.FieldByName(kNevLathato)), Sorszam(table.FieldByName(kSorszam)),
      TipusKod(table.FieldByName(kTipusKod)), KategoriaKod(table.FieldByName(kKategoriaKod)),
      Datum(table.FieldByName(kDatum)), Meret(table.FieldByName(kMeret)),
      CDID(table.FieldByName(kCDID)), SDirID(table.FieldByName(kSDirID)),
      Kiskep(table.FieldByName(kKiskep)), Megjegyzes(table.FieldByName(kMegjegyzes))
{}

TCategoryFields::TCategoryFields(const db::TDataSet& table)
    : TypeID(table.FieldByName(kTypeID)), TipusNev(table.FieldByName(kTipusNev)),
      Ext(table.FieldByName(kExt))
{}

} // namespace app
