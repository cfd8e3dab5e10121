#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAction>
#include <QTableView>

#include "app/gui/BeallitasokUnit.h"
#include "app/gui/BetoltesProgUnit.h"
#include "app/gui/DMUnit.h"
#include "app/gui/MainUnit.h"
#include "app/gui/MainUnit_Models.h"
#include "platform/DateTime.h"
#include "platform/qt/MessagePump.h"
#include "tests/support/FixedClock.h"
#include "tests/support/ReadFile.h"
#include "tests/support/TempTree.h"
#include "tests/support_qt/FakeConverterBinding.h"
#include "tests/support_qt/RecordingOpenService.h"
#include "tests/support_qt/ScriptedDialogService.h"

namespace app::maintest {

namespace fs = std::filesystem;
using testsupport::readFile;

// One disc of a fixture catalogue: its record, then one folder holding one file.
struct FixtureDisc
{
    int Number;
    std::string Label;
};

// Writes a catalogue of the current schema with the discs given, through a data module of its
// own (the program's file format).
inline void WriteCatalogue(const std::string& path, const std::vector<FixtureDisc>& discs)
{
    TDM dm;
    dmq::TdmqMemTable& t = dm.MemTable;
    t.SetAutoIncMinValue(kFirstFileID);
    DefineCatalogueFields(t);
    t.Open();
    auto add = [&t](const std::string& nev, std::int16_t kind, std::int32_t cdid, std::int32_t sdir,
                    std::int64_t size) {
        t.Append();
        t.FieldByName("Nev").SetAsString(nev);
        t.FieldByName("TipusKod").SetAsInteger(kind);
        t.FieldByName("KategoriaKod").SetAsInteger(kNoCategory);
        t.FieldByName("Meret").SetAsLargeInt(size);
        t.FieldByName("CDID").SetAsInteger(cdid);
        t.FieldByName("SDirID").SetAsInteger(sdir);
        t.Post();
        return t.FieldByName("FileID").AsInteger();
    };
    for (const FixtureDisc& disc : discs) {
        t.Append();
        t.FieldByName("Nev").SetAsString(disc.Label);
        t.FieldByName("Sorszam").SetAsInteger(disc.Number);
        t.FieldByName("TipusKod").SetAsInteger(rkDisc);
        t.FieldByName("KategoriaKod").SetAsInteger(kNoCategory);
        t.FieldByName("Meret").SetAsLargeInt(650'000'000);
        t.FieldByName("CDID").SetAsInteger(0x1A2B3C00 + disc.Number);
        t.FieldByName("SDirID").SetAsInteger(-1);
        t.Post();
        const int discId = t.FieldByName("FileID").AsInteger();
        const int folder = add("Docs", rkFolder, discId, kRootFolderCode, -1);
        add("readme.txt", rkFile, discId, folder, 1234);
    }
    TDM::SaveTable(t, path);
}

// Writes a category file with the names given (extensions "EXT<i>").
inline void WriteCategories(const std::string& path, const std::vector<std::string>& names)
{
    TDM dm;
    dmq::TdmqMemTable& t = dm.TypMemTable;
    DefineCategoryFields(t);
    t.Open();
    int i = 0;
    for (const std::string& name : names) {
        t.Append();
        t.FieldByName("TipusNev").SetAsString(name);
        t.FieldByName("Ext").SetAsString("EXT" + std::to_string(++i));
        t.Post();
    }
    TDM::SaveTable(t, path);
}

// The labels of the disc list, in its order.
inline std::vector<std::string> DiscLabels(const TMainForm& form)
{
    std::vector<std::string> labels;
    const TListViewModel& model = form.DiscListModel();
    for (int row = 0; row < model.rowCount(); ++row) {
        labels.push_back(model.RowAt(row)[1].toStdString());
    }
    return labels;
}

// A program folder in a temporary tree, a main window on it with the parts the program block
// gives it, scripted dialogs, a converter double and a pinned clock (10 March 2026, 12:00).
class MainFormFixture : public testing::Test
{
protected:
    MainFormFixture() { InitialiseApplication(); }

    static platform::TDateTime Today() { return platform::EncodeDate(2026, 3, 10); }

    // The program file programName in "prog/"; Create() makes the window on it.
    void Program(const std::string& programName)
    {
        m_program = m_tree.write("prog/" + programName, "program");
    }
    void Create(std::vector<std::string> parameters = {})
    {
        m_form = std::make_unique<TMainForm>(
            *m_dialogs, m_pump,
            TMainFormEnvironment{m_program, std::move(parameters), m_tree.path("prefix")});
        m_form->SetParts({&m_dm, &m_progress, &m_settingsForm, &m_converter, nullptr, &m_opener});
    }
    // The settings file with these lines below [Main].
    void Settings(const std::string& lines) { m_tree.write("prog/Vortil.ini", "[Main]\n" + lines); }
    // Start-up ends with the tip of the day unless the settings file turns ShowTip off or the
    // program runs in viewer mode: a test that starts the program says by this call that the
    // tip comes, which it closes.
    void ExpectTip()
    {
        m_dialogs->expectDialog("LMDTipDlg1", [](QDialog&) { return int(QDialog::Accepted); });
    }
    // Ends the window and the script (checking it), and begins a new script.
    void NewScript()
    {
        m_form.reset();
        m_dialogs = std::make_unique<testsupport::ScriptedDialogService>();
    }
    std::string Path(const std::string& relative) const { return m_tree.path(relative); }
    std::string Ini() const { return readFile(m_tree.path("prog/Vortil.ini")); }

    template <typename T>
    T* Child(const char* name) const
    {
        T* found = m_form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    testsupport::TempTree m_tree;
    testsupport::FixedClock m_clock{Today() + platform::EncodeTime(12, 0, 0, 0)};
    // Answers the boxes; ScriptedDialogs() starts a new script with a new window.
    std::unique_ptr<testsupport::ScriptedDialogService> m_dialogs =
        std::make_unique<testsupport::ScriptedDialogService>();
    testsupport::FakeConverterBinding m_converter;
    testsupport::RecordingOpenService m_opener;
    platform::MessagePump m_pump;
    TDM m_dm;
    TBetoltesProgForm m_progress;
    TBeallitasokForm m_settingsForm;
    std::string m_program = m_tree.write("prog/Vortil", "program");
    std::unique_ptr<TMainForm> m_form;
};

} // namespace app::maintest
