#pragma once

#include <memory>

#include "app/core/DMUnit_Schema.h"
#include "bench/CatalogueGenerator.h"
#include "engine/dmqMemTable.h"
#include "engine/dmqMemTable_Internal.h"

namespace bench {

// The generator's catalogue (about 1,000,000 records) in an open table, added through the
// store as a load adds them.
inline std::unique_ptr<dmq::TdmqMemTable> makeCatalogueTable()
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
    bench::CatalogueGenerator generator{bench::CatalogueShape{}};
    generator.Generate([&](const bench::CatalogueEntry& entry) {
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
