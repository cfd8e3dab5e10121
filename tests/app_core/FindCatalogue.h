#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "app/core/KeresUnit_Find.h"
#include "catalogue/DMUnit_Schema.h"
#include "engine/dmqMemTable.h"

namespace apptest {

// A catalogue table made in the test, in the catalogue schema, filled record by record in table
// order (each disc record, then its folder tree in pre-order).
class FindCatalogue
{
public:
    FindCatalogue()
    {
        app::DefineCatalogueFields(Table);
        Table.SetName("MemTable");
        Table.SetAutoIncMinValue(2);
        Table.Open();
    }

    // Each returns the new record's FileID.
    std::int32_t Disc(std::int32_t number, const std::string& label, std::int32_t serial,
                      const std::string& comment = {})
    {
        return Add(label, 2, serial, -1, comment, number);
    }
    std::int32_t Folder(std::int32_t disc, std::int32_t parentCode, const std::string& path,
                        const std::string& comment = {})
    {
        return Add(path, 1, disc, parentCode, comment);
    }
    std::int32_t File(std::int32_t disc, std::int32_t folderCode, const std::string& name,
                      const std::string& comment = {})
    {
        return Add(name, 0, disc, folderCode, comment);
    }

    dmq::TdmqMemTable Table;

private:
    std::int32_t Add(const std::string& nev, std::int16_t kind, std::int32_t cdid,
                     std::int32_t sdirid, const std::string& comment, std::int32_t number = -1)
    {
        Table.Append();
        Table.FieldByName("Nev").SetAsString(nev);
        if (kind == 2) {
            Table.FieldByName("Sorszam").SetAsInteger(number);
        }
        Table.FieldByName("TipusKod").SetAsInteger(kind);
        Table.FieldByName("KategoriaKod").SetAsInteger(-1);
        Table.FieldByName("Meret").SetAsLargeInt(kind == 1 ? -1 : 100);
        Table.FieldByName("CDID").SetAsInteger(cdid);
        Table.FieldByName("SDirID").SetAsInteger(sdirid);
        Table.FieldByName("Megjegyzes").SetAsString(comment);
        Table.Post();
        return Table.FieldByName("FileID").AsInteger();
    }
};

// The main window as the walk sees it: a disc list holding the discs in discs, every call
// recorded as one line.
class RecordingView : public app::TFindView
{
public:
    bool SelectDisc(std::int32_t discId) override
    {
        if (!Discs.count(discId)) {
            return false;
        }
        Calls += "disc " + std::to_string(discId) + ";";
        return true;
    }
    void ListFolder(const std::string& path, std::int32_t code) override
    {
        Calls += "list " + path + " " + std::to_string(code) + ";";
    }
    void ShowSelectedDisc() override { Calls += "show;"; }
    void SelectItem(std::int32_t id) override { Calls += "item " + std::to_string(id) + ";"; }
    // Processes messages (true) only when a handler is set.
    bool ProcessMessages() override
    {
        ++Pumps;
        if (!OnPump) {
            return false;
        }
        OnPump();
        return true;
    }
    // Due only when a handler is set; a round found not due counts as one that did nothing.
    bool MessagesDue() override
    {
        if (OnPump) {
            return true;
        }
        ++Pumps;
        return false;
    }

    std::set<std::int32_t> Discs;
    std::string Calls;
    int Pumps = 0;
    std::function<void()> OnPump;
};

} // namespace apptest
