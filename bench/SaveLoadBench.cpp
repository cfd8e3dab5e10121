#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include "app/DMUnit_Schema.h"
#include "bench/CatalogueGenerator.h"
#include "engine/dmqMemBinaryStreamFormat.h"
#include "engine/dmqMemTable.h"

namespace {

// The generator's catalogue (about 1,000,000 records) in an open table, added through the
// store as a load adds them.
std::unique_ptr<dmq::TdmqMemTable> makeCatalogue()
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

std::string benchFile()
{
    return (std::filesystem::temp_directory_path() /
            ("vortil-bench-" + std::to_string(::getpid()) + ".VRT"))
        .string();
}

// SaveToFile of the catalogue: the temporary file, its fsync and the rename.
void BM_SaveCatalogue(benchmark::State& state)
{
    const auto table = makeCatalogue();
    dmq::TdmqBinaryStreamFormat format;
    const std::string file = benchFile();
    for (auto _ : state) {
        table->SaveToFileUsingFormat(file, &format);
    }
    state.counters["records"] = table->RecordCount();
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(file));
    std::filesystem::remove(file);
}
BENCHMARK(BM_SaveCatalogue)->Unit(benchmark::kMillisecond)->Iterations(3);

// LoadFromFile of the saved catalogue into a fresh table (its release is not timed).
void BM_LoadCatalogue(benchmark::State& state)
{
    dmq::TdmqBinaryStreamFormat format;
    const std::string file = benchFile();
    makeCatalogue()->SaveToFileUsingFormat(file, &format);
    int records = 0;
    for (auto _ : state) {
        auto table = std::make_unique<dmq::TdmqMemTable>();
        table->LoadFromFileUsingFormat(file, &format);
        state.PauseTiming();
        records = table->RecordCount();
        table.reset();
        state.ResumeTiming();
    }
    state.counters["records"] = records;
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(file));
    std::filesystem::remove(file);
}
BENCHMARK(BM_LoadCatalogue)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
