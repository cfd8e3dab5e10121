/*
 * Builds an in-memory catalogue and a category table record by record, and keeps the codes that
 * tests need to name single records. The constructor opens both tables, adds the categories, then
 * adds discs, folders and files through helpers that share one private append. Each helper returns
 * the code the table gave its new record, and that code goes in as the parent or category of later
 * records, so a parent has to be added before its children.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/core/BrowseUnit.h"
#include "catalogue/DMUnit_Schema.h"
#include "engine/dmqMemTable.h"
#include "platform/DateTime.h"

namespace apptest {

// A catalogue for the filter window, made in the test in table order, with the disc list the
// main window would show for it and a category table.
//
// Disc 12 "ARCHÍV": Docs, Docs\Old, Docs\Old\a.txt (999 bytes, 9:00), a.txt (1 000, 10:00),
// Zene, Zene\Rock, Zene\Rock\rock.mp3 (12 000, "Zene"), ÉLET.txt (3 GB), EVENT.doc (0 bytes,
// "Dokumentum"); disc 3 "MÁSIK": zene.txt (no date) in its root.
class FilterCatalogue
{
public:
    FilterCatalogue()
    {
        app::DefineCatalogueFields(Table);
        Table.SetName("MemTable");
        // Codes count up from 2, which leaves 1 free to mean the root folder of a disc. Disc 12
        // gets FileID 2, Docs 3, Docs\Old 4 and the a.txt in it 5.
        Table.SetAutoIncMinValue(2);
        Table.SetAttachMaxCount(2);
        Table.Open();
        app::DefineCategoryFields(Categories);
        Categories.SetAutoIncMinValue(1);
        Categories.Open();
        // The categories come before the files because a file record stores its category's code:
        // here 1 and then 2.
        Zene = Category("Zene");
        Dokumentum = Category("Dokumentum");

        const platform::TDateTime day = platform::EncodeDate(2026, 3, 10);
        Disc12 = Disc(12, "ARCHÍV");
        const std::int32_t docs = Folder(Disc12, 1, "Docs", day);
        const std::int32_t old = Folder(Disc12, docs, "Docs\\Old", day);
        DocsA = File(Disc12, old, "a.txt", 999, day + platform::EncodeTime(9, 0, 0, 0));
        RootA = File(Disc12, 1, "a.txt", 1000, day + platform::EncodeTime(10, 0, 0, 0));
        const std::int32_t zene = Folder(Disc12, 1, "Zene", day);
        const std::int32_t rock = Folder(Disc12, zene, "Zene\\Rock", day);
        File(Disc12, rock, "rock.mp3", 12000, day, Zene);
        // 3 000 000 000 is above the signed 32-bit limit of 2 147 483 647, so this size only
        // survives in a 64-bit field.
        File(Disc12, 1, "ÉLET.txt", 3'000'000'000LL, day);
        File(Disc12, 1, "EVENT.doc", 0, day, Dokumentum);
        Disc3 = Disc(3, "MÁSIK");
        File(Disc3, 1, "zene.txt", 5, 0);
    }

    std::int32_t Category(const std::string& name)
    {
        Categories.Append();
        Categories.FieldByName("TipusNev").SetAsString(name);
        Categories.FieldByName("Ext").SetAsString("X");
        Categories.Post();
        return Categories.FieldByName("TypeID").AsInteger();
    }
    std::int32_t Disc(std::int32_t number, const std::string& label)
    {
        // A disc has no parent, hence SDirID -1. Its CDID is not a FileID but a number made from
        // the disc number, 0x1000 + 12 = 0x100C, while folders and files store the disc's FileID
        // there.
        const std::int32_t id = Add(label, 2, 0x1000 + number, -1, -1, 0, -1);
        Table.Edit();
        Table.FieldByName("Sorszam").SetAsInteger(number);
        Table.Post();
        Discs.push_back({std::to_string(number), label, id});
        return id;
    }
    std::int32_t Folder(std::int32_t disc, std::int32_t parentCode, const std::string& path,
                        platform::TDateTime date)
    {
        // A folder's name is its path from the root, while a file is stored under its bare name.
        return Add(path, 1, disc, parentCode, -1, date, -1);
    }
    std::int32_t File(std::int32_t disc, std::int32_t folderCode, const std::string& name,
                      std::int64_t size, platform::TDateTime date, std::int32_t category = -1)
    {
        return Add(name, 0, disc, folderCode, size, date, category);
    }

    dmq::TdmqMemTable Table;
    dmq::TdmqMemTable Categories;
    std::vector<app::TDiscItem> Discs;
    std::int32_t Zene = 0, Dokumentum = 0, Disc12 = 0, Disc3 = 0, DocsA = 0, RootA = 0;

private:
    std::int32_t Add(const std::string& nev, std::int16_t kind, std::int32_t cdid,
                     std::int32_t sdirid, std::int64_t size, platform::TDateTime date,
                     std::int32_t category)
    {
        Table.Append();
        Table.FieldByName("Nev").SetAsString(nev);
        Table.FieldByName("TipusKod").SetAsInteger(kind);
        Table.FieldByName("KategoriaKod").SetAsInteger(category);
        // Zero means no date: Datum is then left unassigned, as for zene.txt.
        if (date != 0) {
            Table.FieldByName("Datum").SetAsDateTime(date);
        }
        Table.FieldByName("Meret").SetAsLargeInt(size);
        Table.FieldByName("CDID").SetAsInteger(cdid);
        Table.FieldByName("SDirID").SetAsInteger(sdirid);
        Table.Post();
        // The cursor still stands on the posted record, so the code generated for it can be read
        // back.
        return Table.FieldByName("FileID").AsInteger();
    }
};

} // namespace apptest
