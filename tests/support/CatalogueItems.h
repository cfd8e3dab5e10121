#pragma once

// A small catalogue of two discs for the data module's tests.
#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/DMUnit_Schema.h"
#include "engine/dmqMemTable.h"

namespace testsupport {

struct Item
{
    const char* nev;
    std::int16_t kind;
    std::int32_t cdid;
    std::int32_t sdirid;
};

// FileIDs from 2 in this order. Disc 2 holds A (3), A\B (4), gyoker.txt in its root (5),
// mely.txt in A\B (6), a.txt in A (7) and, against the rules, hibas.txt whose SDirID names the
// file 5 (8). Disc 9 is a second disc.
inline const Item kCatalogue[] = {
    {"LEMEZ1", app::rkDisc, 0x1A2B3C4D, -1}, {"A", app::rkFolder, 2, 1},
    {"A\\B", app::rkFolder, 2, 3},           {"gyoker.txt", app::rkFile, 2, 1},
    {"mely.txt", app::rkFile, 2, 4},         {"a.txt", app::rkFile, 2, 3},
    {"hibas.txt", app::rkFile, 2, 5},        {"LEMEZ2", app::rkDisc, 7, -1},
};

inline void AppendItem(dmq::TdmqCustomMemTable& table, const Item& item)
{
    table.Append();
    table.FieldByName("Nev").SetAsString(item.nev);
    table.FieldByName("NevLathato").SetAsString("");
    table.FieldByName("TipusKod").SetAsInteger(item.kind);
    table.FieldByName("KategoriaKod").SetAsInteger(app::kNoCategory);
    table.FieldByName("Meret").SetAsLargeInt(item.kind == app::rkFolder ? -1 : 100);
    table.FieldByName("CDID").SetAsInteger(item.cdid);
    table.FieldByName("SDirID").SetAsInteger(item.sdirid);
    table.Post();
}

inline void FillCatalogue(dmq::TdmqMemTable& table)
{
    table.SetAutoIncMinValue(app::kFirstFileID);
    app::DefineCatalogueFields(table);
    table.Open();
    for (const Item& item : kCatalogue) {
        AppendItem(table, item);
    }
}

inline std::vector<std::string> Names(dmq::TdmqCustomMemTable& table)
{
    std::vector<std::string> names;
    table.First();
    while (!table.Eof()) {
        names.push_back(table.FieldByName("Nev").AsString());
        table.Next();
    }
    return names;
}

} // namespace testsupport
