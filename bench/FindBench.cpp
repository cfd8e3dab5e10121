#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include "app/core/DMUnit_Schema.h"
#include "app/core/KeresUnit_Find.h"
#include "app/gui/KeresUnit.h"
#include "bench/CatalogueGenerator.h"
#include "engine/dmqMemTable.h"
#include "platform/qt/DialogService.h"
#include "platform/qt/MessagePump.h"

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

// The one application object of the program, on the offscreen platform unless the caller chose
// one.
void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "vortil_bench";
    static char* argv[] = {name, nullptr};
    static const std::unique_ptr<QApplication> application = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        return std::make_unique<QApplication>(argc, argv);
    }();
}

// Answers every box with its default button and counts them.
class CountingDialogs : public platform::DialogService
{
public:
    platform::MsgResult messageBox(const platform::MessageBoxRequest& request) override
    {
        ++Boxes;
        return request.defaultButton;
    }
    QString openFileName(const platform::FileDialogRequest&) override { return {}; }
    QString saveFileName(const platform::FileDialogRequest&) override { return {}; }
    int execDialog(QDialog&) override { return 0; }

    int Boxes = 0;
};

// The main window as the find walk sees it: no hit is shown, and pending messages go through
// the program's throttled pump.
class PumpedFindView : public NoViewFind
{
public:
    void ProcessMessages() override { m_pump.processMessages(); }

private:
    platform::MessagePump m_pump;
};

// "Keresés" pressed in the shown find window for a text that no record holds: the walk from the
// first record to the end, the window's own work around it and the not-found box. The counter
// walk_ms is BM_FindNoHit/0's walk, run once before each press.
void BM_FindWindowNoHit(benchmark::State& state)
{
    EnsureApplication();
    dmq::TdmqMemTable& table = BigCatalogue();
    PumpedFindView view;
    app::TFindWalk walk(table, view);
    CountingDialogs dialogs;
    app::TKeresForm form(walk, dialogs);
    form.ShowFor(QRect(0, 0, 800, 600), 400, 30);
    QCoreApplication::processEvents();
    form.findChild<QLineEdit*>("FindTextE")->setText(QStringLiteral("sehol sincs ilyen"));
    QPushButton& button = *form.findChild<QPushButton*>("Button1");
    NoViewFind bareView;
    app::TFindWalk bareWalk(table, bareView);
    std::chrono::duration<double, std::milli> bareTime{0};
    for (auto _ : state) {
        state.PauseTiming();
        // BM_FindNoHit's walk between the presses, so that a load that comes and goes meets both.
        const auto bareStart = std::chrono::steady_clock::now();
        bareWalk.MoveToFirst();
        benchmark::DoNotOptimize(bareWalk.FindNextMatch("sehol sincs ilyen", false));
        bareTime += std::chrono::steady_clock::now() - bareStart;
        state.ResumeTiming();
        button.click();
    }
    if (dialogs.Boxes != static_cast<int>(state.iterations())) {
        state.SkipWithError("a walk did not end with the not-found box");
    }
    state.counters["records"] = static_cast<double>(table.RecordCount());
    state.counters["walk_ms"] = bareTime.count() / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FindWindowNoHit)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
