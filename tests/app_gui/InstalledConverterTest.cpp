// The installed program folder: the program opens a catalogue of an older version through the
// converter library that the install step put beside it.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QTableView>
#include <QTest>

#include "app/gui/MainUnit.h"
#include "app/gui/SegedUnit_Converter.h"
#include "tests/app_gui/MainUnitFixture.h"
#include "tests/converter/ConverterFiles.h"

namespace app::maintest {
namespace {

// Keeps the model's row order, so comparing the result checks the sorting as well as the texts.
std::vector<std::string> Column(const TListViewModel& model, int column)
{
    std::vector<std::string> texts;
    for (int row = 0; row < model.rowCount(); ++row) {
        texts.push_back(model.RowAt(row)[column].toStdString());
    }
    return texts;
}

TEST(InstalledProgramTest, OpensAnOlderCatalogueThroughTheLibraryBesideIt)
{
    InitialiseApplication();
    testsupport::TempTree tree;
    const std::string folder = tree.path("Vortil");
    // The quotes keep folder names with spaces whole in the shell. The output is dropped, so the
    // exit status alone tells whether the install worked.
    const std::string install = std::string(VORTIL_CMAKE_COMMAND) + " --install '" +
                                VORTIL_BINARY_DIR + "' --prefix '" + folder + "' > /dev/null";
    ASSERT_EQ(std::system(install.c_str()), 0);
    const std::string program = folder + "/Vortil";
    ASSERT_TRUE(fs::exists(program));
    ASSERT_TRUE(fs::exists(folder + "/VRTImport.so"));

    // The size 5'000'000'000 lies above 4'294'967'295, so it survives only where sizes are wider
    // than 32 bits.
    const std::string old = convtest::olderCatalogue({
        {2, "CD001", rkDisc, 1, 0x1A2B3C4D, 650'000'000},
        {3, "dir", rkFolder, 0, 2, -1},
        {4, "dir\\b.txt", rkFile, 0, 2, 10},
        {5, "a.txt", rkFile, 0, 2, 5'000'000'000},
    });
    const std::string catalogue = tree.write("Vortil/Katalog.VRT", old);
    // DefaultCatalog names the older catalogue, so FormActivate opens it with no further command
    // from the test.
    tree.write("Vortil/Vortil.ini",
               "[Main]\nDefaultCatalog=" + catalogue + "\nFullScreen=0\nShowTip=0\n");

    testsupport::ScriptedDialogService dialogs;
    platform::MessagePump pump;
    TMainForm form(dialogs, pump, {program, {}, tree.path("prefix")});
    TDM dm;
    TBetoltesProgForm progress;
    TBeallitasokForm settingsForm(&form);
    // The path is derived from the installed program, so the copy in the install folder is loaded.
    TVRTImportBinding converter(ConverterLibraryPath(program));
    testsupport::RecordingOpenService opener;
    dm.SetProgressWindow(&progress, &pump);
    form.SetParts({&dm, &progress, &settingsForm, &converter, nullptr, &opener});
    form.FormActivate();

    ASSERT_TRUE(dm.MemTable.Active());
    // The bytes from before the conversion remain beside the catalogue under the extension CD$.
    EXPECT_EQ(readFile(folder + "/Katalog.CD$"), old);
    EXPECT_TRUE(HasCatalogueSchema(dm.MemTable));
    EXPECT_EQ(DiscLabels(form), (std::vector<std::string>{"CD001"}));
    form.resize(800, 560);
    form.show();
    QTableView* discs = form.findChild<QTableView*>(QStringLiteral("ListView1"));
    ASSERT_NE(discs, nullptr);
    // Lays the rows out now, because visualRect must give the real place of the row for the click
    // to hit it.
    discs->doItemsLayout();
    QTest::mouseClick(discs->viewport(), Qt::LeftButton, {},
                      discs->visualRect(discs->model()->index(0, 0)).center());
    // Only the top level of the disc is listed: b.txt lies inside dir and does not appear.
    EXPECT_EQ(Column(form.ContentsListModel(), 0), (std::vector<std::string>{"a.txt", "dir"}));
    EXPECT_FALSE(converter.ConverterLoaded());
    // progress is declared after dm and so is destroyed first; clearing the pointers keeps dm from
    // holding the address of a dead window.
    dm.SetProgressWindow(nullptr, nullptr);
    dialogs.verify();
}

} // namespace
} // namespace app::maintest
