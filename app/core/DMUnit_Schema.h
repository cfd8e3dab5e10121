#pragma once

#include "engine/DB.h"

namespace app {

// The catalogue schema, in stored order: FileID AutoInc; Nev String 255; NevLathato String 255;
// Sorszam Integer; TipusKod SmallInt; KategoriaKod SmallInt; Datum DateTime; Meret LargeInt;
// CDID Integer; SDirID Integer; Kiskep Graphic; Megjegyzes Memo; none required.
// Requires: table is closed. Its field definitions are cleared first.
void DefineCatalogueFields(db::TDataSet& table);
// The category schema: TypeID AutoInc; TipusNev String 32; Ext String 255.
// Requires: table is closed. Its field definitions are cleared first.
void DefineCategoryFields(db::TDataSet& table);
// Whether the fields of dataSet are the catalogue's (resp. category) fields: the same names and
// types in the same order, text fields of the same size.
bool HasCatalogueSchema(const db::TDataSet& dataSet);
bool HasCategorySchema(const db::TDataSet& dataSet);

} // namespace app
