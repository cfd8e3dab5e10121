#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "app/DMUnit_Schema.h"
#include "app/KeresUnit_Find.h"
#include "bench/CatalogueGenerator.h"
#include "engine/dmqMemTable.h"

namespace {

// A main window that only reads the clock after each record, as the throttled message pump
// does between its rounds.
class NoViewFind : public app::TFindView
{
public:
    bool SelectDisc(std::int32_t) override { return true; }
    void ListFolder(const std::string&, std::int32_t) override {}
    void ShowSelectedDisc() override {}
    void SelectItem(std::int32_t) override {}
    void ProcessMessages() override { benchmark::DoNotOptimize(std::chrono::steady_clock::now()); }
};

// About 2,000,000 catalogue records: 400 discs of 50 folders holding 99 files each.
dmq::TdmqMemTable& BigCatalogue()
{
    static const std::unique_ptr<dmq::TdmqMemTable> table = [] {
        auto made = std::make_unique<dmq::TdmqMemTable>();
        made->SetName("MemTable");
        app::DefineCatalogueFields(*made);
        made->Open();
        made->SetAutoIncMinValue(2);
        db::TField& nev = made->FieldByName("Nev");
        db::TField& sorszam = made->FieldByName("Sorszam");
        db::TField& tipusKod = made->FieldByName("TipusKod");
        db::TField& kategoriaKod = made->FieldByName("KategoriaKod");
        db::TField& datum = made->FieldByName("Datum");
        db::TField& meret = made->FieldByName("Meret");
        db::TField& cdid = made->FieldByName("CDID");
        db::TField& sdirId = made->FieldByName("SDirID");
        db::TField& megjegyzes = made->FieldByName("Megjegyzes");
        bench::CatalogueGenerator(bench::CatalogueShape{400, 50, 99, 20261215})
            .Generate([&](const bench::CatalogueEntry& entry) {
                made->Append();
                nev.SetAsString(entry.Nev);
                if (entry.HasSorszam) {
                    sorszam.SetAsInteger(entry.Sorszam);
                }
                tipusKod.SetAsInteger(entry.TipusKod);
                kategoriaKod.SetAsInteger(entry.KategoriaKod);
                datum.SetAsDateTime(entry.Datum);
                meret.SetAsLargeInt(entry.Meret);
                cdid.SetAsInteger(entry.CDID);
                sdirId.SetAsInteger(entry.SDirID);
                if (entry.HasMegjegyzes) {
                    megjegyzes.SetAsString(entry.Megjegyzes);
                }
                made->Post();
            });
        return made;
    }();
    return *table;
}

// A find walk from the first record to the end without a hit; argument 1 searches the comments
// too.
void BM_FindNoHit(benchmark::State& state)
{
    dmq::TdmqMemTable& table = BigCatalogue();
    NoViewFind view;
    app::TFindWalk walk(table, view);
    const bool inComments = state.range(0) != 0;
    for (auto _ : state) {
        walk.MoveToFirst();
        benchmark::DoNotOptimize(walk.FindNextMatch("sehol sincs ilyen", inComments));
    }
    state.counters["records"] = static_cast<double>(table.RecordCount());
}
BENCHMARK(BM_FindNoHit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
