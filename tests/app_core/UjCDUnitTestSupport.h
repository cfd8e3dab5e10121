#pragma once

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "app/core/UjCDUnit_Catalogue.h"
#include "catalogue/DMUnit_Schema.h"
#include "engine/dmqMemTable.h"
#include "tests/support/TimeZoneScope.h"

namespace testsupport {

// One catalogue record as the tests compare it; a null Sorszam reads as "".
struct CatalogueRow
{
    std::int32_t FileID = 0;
    std::string Nev;
    std::string NevLathato;
    std::string Sorszam;
    std::int16_t TipusKod = 0;
    std::int16_t KategoriaKod = 0;
    double Datum = 0;
    std::int64_t Meret = 0;
    std::int32_t CDID = 0;
    std::int32_t SDirID = 0;
    std::string Megjegyzes;
};

// An open catalogue table as the data module sets it up: the catalogue's fields, FileIDs from 2.
class CatalogueTestTable : public dmq::TdmqMemTable
{
public:
    CatalogueTestTable()
    {
        SetName("MemTable");
        app::DefineCatalogueFields(*this);
        SetAutoIncMinValue(app::kFirstFileID);
        Open();
    }

    // A disc record, then a folder "Docs" in its root holding files "f1.txt" ... Returns the
    // disc record's FileID.
    std::int32_t AddDisc(std::int32_t number, const std::string& label, std::int32_t serial,
                         int files)
    {
        app::TCatalogueDiscSink sink(*this);
        const std::int32_t discId = sink.AddDiscRecord({label, number, 1000, serial, "info"});
        app::TDiscRecord folder;
        folder.Nev = "Docs";
        folder.TipusKod = app::rkFolder;
        const std::int32_t folderId = sink.append(folder);
        for (int i = 1; i <= files; ++i) {
            const std::string name = "f" + std::to_string(i) + ".txt";
            app::TDiscRecord file;
            file.Nev = name;
            file.Meret = i;
            file.SDirID = folderId;
            sink.append(file);
        }
        return discId;
    }

    // A file record with these CDID and SDirID.
    void AddFile(std::int32_t cdid, std::int32_t sdirId, const std::string& name)
    {
        Append();
        FieldByName("Nev").SetAsString(name);
        FieldByName("TipusKod").SetAsInteger(app::rkFile);
        FieldByName("CDID").SetAsInteger(cdid);
        FieldByName("SDirID").SetAsInteger(sdirId);
        Post();
    }

    // Every record in row order.
    std::vector<CatalogueRow> Rows()
    {
        std::vector<CatalogueRow> rows;
        for (First(); !Eof(); Next()) {
            CatalogueRow row;
            row.FileID = FieldByName("FileID").AsInteger();
            row.Nev = FieldByName("Nev").AsString();
            row.NevLathato = FieldByName("NevLathato").AsString();
            row.Sorszam = FieldByName("Sorszam").AsString();
            row.TipusKod = static_cast<std::int16_t>(FieldByName("TipusKod").AsInteger());
            row.KategoriaKod = static_cast<std::int16_t>(FieldByName("KategoriaKod").AsInteger());
            row.Datum = FieldByName("Datum").AsDateTime();
            row.Meret = FieldByName("Meret").AsLargeInt();
            row.CDID = FieldByName("CDID").AsInteger();
            row.SDirID = FieldByName("SDirID").AsInteger();
            row.Megjegyzes = FieldByName("Megjegyzes").AsString();
            rows.push_back(std::move(row));
        }
        return rows;
    }
};

} // namespace testsupport
