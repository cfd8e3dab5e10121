#pragma once

#include <cstdint>
#include <string>

#include "engine/DB.h"

namespace app {

// Record kinds, the value of TipusKod. Stored in catalogue files; never renumber.
enum TRecordKind : std::int16_t
{
    rkFile = 0,
    rkFolder = 1,
    rkDisc = 2,
};

// The folder code of a disc's root; no record has it as FileID.
inline constexpr std::int32_t kRootFolderCode = 1;
// MemTable's AutoIncMinValue, set before any record is added.
inline constexpr std::int32_t kFirstFileID = 2;
// KategoriaKod of an item with no category.
inline constexpr std::int16_t kNoCategory = -1;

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

// References to the catalogue fields of a table, looked up once by name; valid while the
// table keeps its fields. Raises the framework's field-not-found error when one is missing.
struct TCatalogueFields
{
    // The field names, for look-ups, keys and filters. Stored in catalogue files; never rename.
    static constexpr const char* kFileID = "FileID";
    static constexpr const char* kNev = "Nev";
    static constexpr const char* kNevLathato = "NevLathato";
    static constexpr const char* kSorszam = "Sorszam";
    static constexpr const char* kTipusKod = "TipusKod";
    static constexpr const char* kKategoriaKod = "KategoriaKod";
    static constexpr const char* kDatum = "Datum";
    static constexpr const char* kMeret = "Meret";
    static constexpr const char* kCDID = "CDID";
    static constexpr const char* kSDirID = "SDirID";
    static constexpr const char* kKiskep = "Kiskep";
    static constexpr const char* kMegjegyzes = "Megjegyzes";
    // The key fields of a look-up by FileID and TipusKod.
    static std::string FileIDAndTipusKod() { return std::string(kFileID) + ";" + kTipusKod; }

    explicit TCatalogueFields(const db::TDataSet& table);

    db::TField& FileID;
    db::TField& Nev;
    db::TField& NevLathato;
    db::TField& Sorszam;
    db::TField& TipusKod;
    db::TField& KategoriaKod;
    db::TField& Datum;
    db::TField& Meret;
    db::TField& CDID;
    db::TField& SDirID;
    db::TField& Kiskep;
    db::TField& Megjegyzes;
};

// References to the category fields of a table, as TCatalogueFields for the catalogue.
struct TCategoryFields
{
    // Stored in category files; never rename.
    static constexpr const char* kTypeID = "TypeID";
    static constexpr const char* kTipusNev = "TipusNev";
    static constexpr const char* kExt = "Ext";

    explicit TCategoryFields(const db::TDataSet& table);

    db::TField& TypeID;
    db::TField& TipusNev;
    db::TField& Ext;
};

} // namespace app
