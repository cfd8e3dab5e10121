#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "bench/CatalogueGenerator.h"
#include "catalogue/DMUnit_Schema.h"
#include "engine/dmqMemTable.h"
#include "engine/dmqMemTable_Internal.h"

namespace bench {

// entry added to table's store as a load adds a record, with the insert broadcast that keeps
// the table's indexes and attached tables current. Requires: table is open with the catalogue
// fields.
inline void storeCatalogueEntry(dmq::TdmqMemTable& table, const bench::CatalogueEntry& entry)
{
    dmq::TdmqCommon& store = table.Store();
    dmq::TdmqRecord* record = store.AllocateRecord();
    auto put = [&](const char* name, const db::Variant& value) {
        table.StoreVariantInField(record, table.FieldByName(name), value);
    };
    put("FileID", db::Variant(entry.FileID));
    put("Nev", db::Variant(entry.Nev));
    if (entry.HasSorszam) {
        put("Sorszam", db::Variant(entry.Sorszam));
    }
    put("TipusKod", db::Variant(static_cast<std::int32_t>(entry.TipusKod)));
    put("KategoriaKod", db::Variant(static_cast<std::int32_t>(entry.KategoriaKod)));
    if (entry.Datum != 0) {
        put("Datum", db::Variant::FromDateTime(entry.Datum));
    }
    put("Meret", db::Variant(entry.Meret));
    put("CDID", db::Variant(entry.CDID));
    put("SDirID", db::Variant(entry.SDirID));
    store.AppendRecord(record);
    store.BroadcastChange(&table, dmq::kChangeInsert, -1, record, nullptr);
}

// The main window's catalogue table MemTable, open and empty, and the category table holding
// ten categories ("Kategória 0" to "Kategória 9"), as the filter and export commands find them.
inline void openCatalogueWithCategories(dmq::TdmqMemTable& catalogue, dmq::TdmqMemTable& categories)
{
    app::DefineCatalogueFields(catalogue);
    catalogue.SetName("MemTable");
    catalogue.SetAttachMaxCount(2);
    catalogue.SetAutoIncMinValue(2);
    catalogue.Open();
    app::DefineCategoryFields(categories);
    categories.SetAutoIncMinValue(1);
    categories.Open();
    const app::TCategoryFields categoryFields(categories);
    for (int i = 0; i < 10; ++i) {
        categories.Append();
        categoryFields.TipusNev.SetAsString("Kategória " + std::to_string(i));
        categories.Post();
    }
}

// The generator's catalogue of shape (by default about 1,000,000 records) in an open table,
// added through the store as a load adds them; adjust, when given, changes each record first.
inline std::unique_ptr<dmq::TdmqMemTable>
makeCatalogueTable(const std::function<void(CatalogueEntry&)>& adjust = {},
                   const CatalogueShape& shape = {})
{
    auto table = std::make_unique<dmq::TdmqMemTable>();
    app::DefineCatalogueFields(*table);
    table->SetAutoIncMinValue(2);
    table->Open();
    dmq::TdmqCommon& store = table->Store();
    db::TField& fileId = table->FieldByName("FileID");
    db::TField& nev = table->FieldByName("Nev");
    db::TField& sorszam = table->FieldByName("Sorszam");
    db::TField& tipusKod = table->FieldByName("TipusKod");
    db::TField& kategoriaKod = table->FieldByName("KategoriaKod");
    db::TField& datum = table->FieldByName("Datum");
    db::TField& meret = table->FieldByName("Meret");
    db::TField& cdid = table->FieldByName("CDID");
    db::TField& sdirId = table->FieldByName("SDirID");
    db::TField& megjegyzes = table->FieldByName("Megjegyzes");
    bench::CatalogueGenerator generator{shape};
    generator.Generate([&](const bench::CatalogueEntry& generated) {
        bench::CatalogueEntry adjusted;
        if (adjust) {
            adjusted = generated;
            adjust(adjusted);
        }
        const bench::CatalogueEntry& entry = adjust ? adjusted : generated;
        dmq::TdmqRecord* record = store.AllocateRecord();
        table->StoreVariantInField(record, fileId, db::Variant(entry.FileID));
        table->StoreVariantInField(record, nev, db::Variant(entry.Nev));
        if (entry.HasSorszam) {
            table->StoreVariantInField(record, sorszam, db::Variant(entry.Sorszam));
        }
        table->StoreVariantInField(record, tipusKod, db::Variant(std::int32_t{entry.TipusKod}));
        table->StoreVariantInField(record, kategoriaKod,
                                   db::Variant(std::int32_t{entry.KategoriaKod}));
        table->StoreVariantInField(record, datum, db::Variant::FromDateTime(entry.Datum));
        table->StoreVariantInField(record, meret, db::Variant(entry.Meret));
        table->StoreVariantInField(record, cdid, db::Variant(entry.CDID));
        table->StoreVariantInField(record, sdirId, db::Variant(entry.SDirID));
        if (entry.HasMegjegyzes) {
            store.SetOutOfLineValue(
                *record, megjegyzes,
                dmq::ValueBufferFrom(entry.Megjegyzes.data(),
                                     static_cast<std::uint32_t>(entry.Megjegyzes.size())));
        }
        store.AppendRecord(record);
    });
    store.SetAutoIncRunningMax(static_cast<std::int32_t>(generator.RecordCount() + 1));
    table->Indexes().RefreshAll();
    return table;
}

} // namespace bench
