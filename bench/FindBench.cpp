#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <unistd.h>

#include "app/core/KeresUnit_Find.h"
#include "app/core/SegedUnit.h"
#include "app/gui/BeallitasokUnit.h"
#include "app/gui/BetoltesProgUnit.h"
#include "app/gui/DMUnit.h"
#include "app/gui/KeresUnit.h"
#include "app/gui/MainUnit.h"
#include "app/gui/SegedUnit_Converter.h"
#include "bench/CatalogueGenerator.h"
#include "catalogue/DMUnit_Schema.h"
#include "engine/dmqMemTable.h"
#include "platform/qt/DialogService.h"
#include "platform/qt/MessagePump.h"

namespace {

// A main window that only reads its message pump's clock after each record, as the throttled
// pump does between its rounds.
class NoViewFind : public app::TFindView
{
public:
    bool SelectDisc(std::int32_t) override { return true; }
    void ListFolder(const std::string&, std::int32_t) override {}
    void ShowSelectedDisc() override {}
    void SelectItem(std::int32_t) override {}
    bool ProcessMessages() override
    {
        benchmark::DoNotOptimize(m_pump.messagesDue());
        return false;
    }
    bool MessagesDue() override
    {
        benchmark::DoNotOptimize(m_pump.messagesDue());
        return false;
    }

private:
    platform::MessagePump m_pump;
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

// The application object for one benchmark run, on the offscreen platform unless the caller
// chose one. It goes before the program exits: Qt's own globals must still exist when it does.
class Application
{
    static int ChoosePlatform()
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        return 1;
    }

    // First: the application object takes its platform when it is made.
    int m_argc = ChoosePlatform();
    char m_name[13] = "vortil_bench";
    char* m_argv[2] = {m_name, nullptr};
    QApplication m_application{m_argc, m_argv};
};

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
    QString saveFileNameWithFilter(const platform::FileDialogRequest&, int&) override { return {}; }
    int execDialog(QDialog&) override { return 0; }

    int Boxes = 0;
};

// The program in a folder of its own: the main window, the data module and the parts the
// program block makes, with the catalogue named on the command line open and the window shown
// as at start-up. The folder goes with the object.
class RunningProgram
{
public:
    explicit RunningProgram(dmq::TdmqMemTable& catalogue)
        : m_folder(std::filesystem::temp_directory_path() /
                   ("vortil-bench-find-" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(m_folder);
        const std::string program = (m_folder / "Vortil").string();
        const std::string catalogueFile = (m_folder / "Nagy.VRT").string();
        std::ofstream(program) << "program";
        // No daily copy of the catalogue: it would only cost the set-up a second file.
        std::ofstream(app::SettingsFileName(program))
            << "[" << app::kSettingsSection << "]\n"
            << app::kKeyDefaultCatalog << "=" << catalogueFile << "\n"
            << app::kKeyAutoBackup << "=0\n";
        catalogue.SaveToFileUsingFormat(catalogueFile, &m_dm.dmqBinaryStreamFormat1);
        m_converter = std::make_unique<app::TVRTImportBinding>(app::ConverterLibraryPath(program));
        m_form = std::make_unique<app::TMainForm>(Dialogs, m_pump,
                                                  app::TMainFormEnvironment{program, {}, {}});
        // The main window owns it, as a child.
        auto* settingsForm = new app::TBeallitasokForm(m_form.get());
        m_dm.SetProgressWindow(&m_progress, &m_pump);
        m_form->SetParts({&m_dm, &m_progress, settingsForm, m_converter.get()});
        m_form->show();
        // The start-up runs from the event loop once the window is shown.
        while (!m_form->Activated()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        QCoreApplication::processEvents();
        m_opened = m_form->CatalogueFileName() == catalogueFile;
    }
    ~RunningProgram()
    {
        m_form.reset();
        m_dm.SetProgressWindow(nullptr, nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    // Whether the start-up opened the catalogue.
    bool Opened() const { return m_opened; }
    app::TMainForm& Form() { return *m_form; }
    int RecordCount() { return m_dm.MemTable.RecordCount(); }

    CountingDialogs Dialogs;

private:
    std::filesystem::path m_folder;
    platform::MessagePump m_pump;
    app::TDM m_dm;
    app::TBetoltesProgForm m_progress;
    std::unique_ptr<app::TVRTImportBinding> m_converter;
    std::unique_ptr<app::TMainForm> m_form;
    bool m_opened = false;
};

// "Keresés" pressed in the find window of the running program for a text that no record holds:
// the walk from the first record to the end through the main window, with what the window, the
// main window and the message pump add around it, and the not-found box. The counter walk_ms is
// BM_FindNoHit/0's walk, run once before each press.
void BM_FindWindowNoHit(benchmark::State& state)
{
    const Application application;
    dmq::TdmqMemTable& table = BigCatalogue();
    RunningProgram program(table);
    if (!program.Opened()) {
        state.SkipWithError("the program did not open the catalogue");
        return;
    }
    program.Form().Keress1Click();
    app::TKeresForm& form = *program.Form().KeresForm();
    QCoreApplication::processEvents();
    form.findChild<QLineEdit*>("FindTextE")->setText(QStringLiteral("sehol sincs ilyen"));
    QPushButton& button = *form.findChild<QPushButton*>("Button1");
    NoViewFind bareView;
    app::TFindWalk bareWalk(table, bareView);
    std::chrono::duration<double, std::milli> bareTime{0};
    program.Dialogs.Boxes = 0;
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
    if (program.Dialogs.Boxes != static_cast<int>(state.iterations())) {
        state.SkipWithError("a walk did not end with the not-found box");
    }
    state.counters["records"] = static_cast<double>(program.RecordCount());
    state.counters["walk_ms"] = bareTime.count() / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FindWindowNoHit)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
