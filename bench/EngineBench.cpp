/*
 * Measures how fast a catalogue table takes records and how much resident memory each one costs.
 * The records are generated into a vector before timing starts, so the timed loop covers only the
 * appends. Each iteration builds a fresh table, replays the vector into it and destroys it.
 * Resident memory is read before the table is made and again after the last append, both with the
 * clock paused.
 */
#include <fstream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include "bench/CatalogueGenerator.h"
#include "catalogue/DMUnit_Schema.h"
#include "engine/dmqMemTable.h"

namespace {

// The second number in statm counts resident pages, so 2,560 pages of 4,096 bytes give 10,485,760.
// If the file can't be read, the result is 0.
std::int64_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::int64_t pages = 0;
    std::int64_t resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// The catalogue table, appended to as the disc reader appends: Append, the field setters, Post.
class CatalogueTable : public dmq::TdmqMemTable
{
public:
    CatalogueTable()
    {
        SetName("MemTable");
        SetAttachMaxCount(2);
        app::DefineCatalogueFields(*this);
        Open();
        SetAutoIncMinValue(2);
        // Looked up once here, after the fields are defined, so that AppendEntry does no search by
        // name for each record.
        m_nev = &FieldByName("Nev");
        m_nevLathato = &FieldByName("NevLathato");
        m_sorszam = &FieldByName("Sorszam");
        m_tipusKod = &FieldByName("TipusKod");
        m_kategoriaKod = &FieldByName("KategoriaKod");
        m_datum = &FieldByName("Datum");
        m_meret = &FieldByName("Meret");
        m_cdid = &FieldByName("CDID");
        m_sdirId = &FieldByName("SDirID");
        m_megjegyzes = &FieldByName("Megjegyzes");
    }
    void AppendEntry(const bench::CatalogueEntry& entry)
    {
        Append();
        m_nev->SetAsString(entry.Nev);
        m_nevLathato->SetAsString(std::string());
        // An entry without a number skips the setter, so the field is not overwritten with a
        // meaningless value.
        if (entry.HasSorszam) {
            m_sorszam->SetAsInteger(entry.Sorszam);
        }
        m_tipusKod->SetAsInteger(entry.TipusKod);
        m_kategoriaKod->SetAsInteger(entry.KategoriaKod);
        m_datum->SetAsDateTime(entry.Datum);
        m_meret->SetAsLargeInt(entry.Meret);
        m_cdid->SetAsInteger(entry.CDID);
        m_sdirId->SetAsInteger(entry.SDirID);
        if (entry.HasMegjegyzes) {
            m_megjegyzes->SetAsString(entry.Megjegyzes);
        }
        Post();
    }

private:
    db::TField* m_nev = nullptr;
    db::TField* m_nevLathato = nullptr;
    db::TField* m_sorszam = nullptr;
    db::TField* m_tipusKod = nullptr;
    db::TField* m_kategoriaKod = nullptr;
    db::TField* m_datum = nullptr;
    db::TField* m_meret = nullptr;
    db::TField* m_cdid = nullptr;
    db::TField* m_sdirId = nullptr;
    db::TField* m_megjegyzes = nullptr;
};

// Appends about 1,000,000 catalogue-shaped records (100 discs x 100 folders x 99 files);
// bytes_per_record is the growth of resident memory per record.
void BM_AppendCatalogue(benchmark::State& state)
{
    const bench::CatalogueGenerator generator(bench::CatalogueShape{});
    std::vector<bench::CatalogueEntry> entries;
    entries.reserve(static_cast<std::size_t>(generator.RecordCount()));
    generator.Generate([&](const bench::CatalogueEntry& entry) { entries.push_back(entry); });
    double bytesPerRecord = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Hands free heap pages back to the system. Otherwise the new table could reuse pages
        // still counted as resident, and the growth would come out too small.
        malloc_trim(0);
        const std::int64_t before = residentBytes();
        auto table = std::make_unique<CatalogueTable>();
        state.ResumeTiming();
        for (const bench::CatalogueEntry& entry : entries) {
            table->AppendEntry(entry);
        }
        state.PauseTiming();
        // Overwritten in each iteration, so the counter reports the last one. It includes the
        // empty table's own cost, spread over the records.
        bytesPerRecord =
            static_cast<double>(residentBytes() - before) / static_cast<double>(entries.size());
        // Destroyed while the clock is paused, which keeps the teardown out of the time and frees
        // the memory before the next trim.
        table.reset();
        state.ResumeTiming();
    }
    state.counters["bytes_per_record"] = bytesPerRecord;
    state.counters["records"] = static_cast<double>(entries.size());
}
BENCHMARK(BM_AppendCatalogue)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
