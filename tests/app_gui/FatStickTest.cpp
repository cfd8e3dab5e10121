// A USB stick's FAT file system, which keeps no permission bits: a viewer package is built onto
// it, and a catalogue and the settings kept on it are saved. Skipped, saying why, where the
// system has no FUSE or lacks the tools.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>

#include "app/gui/ShowGENUnit.h"
#include "tests/app_gui/MainUnitFixture.h"
#include "tests/support/FatImage.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using testsupport::readFile;

std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class FatStickTest : public maintest::MainFormFixture
{
protected:
    void SetUp() override
    {
        m_stick = std::make_unique<testsupport::FatImage>(m_tree.mkdir("fat"));
        if (!m_stick->Unavailable().empty()) {
            GTEST_SKIP() << "no FAT image: " << m_stick->Unavailable();
        }
    }
    // Before the tree goes.
    void TearDown() override
    {
        m_form.reset();
        m_stick.reset();
    }
    std::string Stick(const std::string& relative) const
    {
        return m_stick->Root() + "/" + relative;
    }

    std::unique_ptr<testsupport::FatImage> m_stick;
};

TEST_F(FatStickTest, APackageIsBuiltOntoTheStickAndBuiltAgainOverItself)
{
    m_tree.write("prog/Vortil.shw", "launcher bytes");
    maintest::WriteCategories(Path("prog/Vortil.TYP"), {"Képek"});
    const std::string catalogue = m_tree.mkdir("data") + "/discs.VRT";
    maintest::WriteCatalogue(catalogue, {{1, "Első"}});
    fs::permissions(m_program, fs::perms::owner_all);

    testsupport::ScriptedDialogService dialogs;
    TShowGENForm form(dialogs, m_pump, m_program);
    form.SetPause([](int) {});
    form.SetCatalogueFileName(catalogue);
    ASSERT_TRUE(form.SetSelectedPath(QString::fromStdString(m_stick->Root())));
    for (const bool again : {false, true}) {
        SCOPED_TRACE(again ? "again" : "first");
        if (again) {
            dialogs.expectBox("Figyelem", platform::MsgResult::idYes);
        }
        form.CreateBClick();
        dialogs.verify();
        EXPECT_EQ(form.findChild<QLabel*>("InfoTextL")->text().toStdString(),
                  TShowGENForm::kDoneText);
        EXPECT_EQ(FilesIn(Stick("VortilShow")),
                  (std::vector<std::string>{"Vortil", "Vortil.DLL", "Vortil.VRT", "Vortil.typ"}));
        EXPECT_EQ(readFile(Stick("VortilShow/Vortil")), "launcher bytes");
        EXPECT_EQ(readFile(Stick("VortilShow/Vortil.DLL")), "program");
        EXPECT_EQ(readFile(Stick("VortilShow/Vortil.VRT")), readFile(catalogue));
        EXPECT_EQ(readFile(Stick("VortilShow/Vortil.typ")), readFile(Path("prog/Vortil.TYP")));
    }
    EXPECT_EQ(FilesIn(m_stick->Root()), std::vector<std::string>{"VortilShow"});
}

// The program lives on the stick: opening its catalogue there writes its settings there, and the
// catalogue is saved over itself.
TEST_F(FatStickTest, ACatalogueAndTheSettingsOnTheStickAreSaved)
{
    m_program = Stick("Vortil");
    const std::string catalogue = Stick("discs.VRT");
    maintest::WriteCatalogue(catalogue, {{1, "Első"}});
    ASSERT_TRUE(platform::writeFileAtomically(m_program, "program"));
    ASSERT_TRUE(
        platform::writeFileAtomically(Stick("Vortil.ini"), "[Main]\nDefaultCatalog=" + catalogue +
                                                               "\nFullScreen=0\nShowTip=0\n"));
    maintest::WriteCategories(Stick("Vortil.TYP"), {"Képek"});
    Create();
    m_form->FormActivate();
    ASSERT_TRUE(m_dm.MemTable.Active());
    m_dialogs->verify();
    EXPECT_TRUE(m_dialogs->boxes().empty());
    // Opening the catalogue wrote the settings over the old file.
    EXPECT_NE(readFile(Stick("Vortil.ini")).find("AutoBackup=1"), std::string::npos);
    EXPECT_TRUE(fs::exists(Stick("discs.BAK")));

    dmq::TdmqMemTable& t = m_dm.MemTable;
    t.First();
    t.Edit();
    t.FieldByName("Nev").SetAsString("Átnevezett");
    t.Post();
    m_dm.CatalogueModified = true;
    m_form->UpdateSaveCommands();
    const std::string before = readFile(catalogue);
    Child<QAction>("Katalgusmentse1")->trigger();
    m_dialogs->verify();
    EXPECT_TRUE(m_dialogs->boxes().empty());
    EXPECT_FALSE(m_dm.CatalogueModified);
    EXPECT_NE(readFile(catalogue), before);
    EXPECT_NE(readFile(catalogue).find("\xC3\x81tnevezett"), std::string::npos);
    // Nothing but the files and their lock files is left.
    for (const std::string& name : FilesIn(m_stick->Root())) {
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    }
}

} // namespace
} // namespace app
