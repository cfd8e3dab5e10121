/*
 * Checks that loading a catalogue either replaces the open one completely or leaves it as it was.
 * The fixture writes a catalogue file and a category file with a temporary data module, then opens
 * a small old catalogue in dm and connects the progress window. Good loads must keep MemTable's
 * attachments, progress reports and FileID numbering working. Bad files must end in an exception
 * with the old rows still open and ready to be saved.
 */
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QLabel>

#include "app/gui/BetoltesProgUnit.h"
#include "app/gui/DMUnit.h"
#include "platform/qt/MessagePump.h"
#include "tests/support/CatalogueItems.h"
#include "tests/support/ReadFile.h"
#include "tests/support/TempTree.h"

namespace app {
namespace {

using testsupport::AppendItem;
using testsupport::FillCatalogue;
using testsupport::Item;
using testsupport::kCatalogue;
using testsupport::Names;
using testsupport::readFile;
using testsupport::TempTree;

class LoadCatalogueTest : public ::testing::Test
{
protected:
    LoadCatalogueTest()
    {
        // This module lives just for the constructor. Its tables are written to the temporary
        // tree, so the tests read files and share no memory with the module that made them.
        TDM source;
        FillCatalogue(source.MemTable);
        catalogue = tree.path("Uj.VRT");
        TDM::SaveTable(source.MemTable, catalogue);

        // A well-formed table file with the wrong fields: it can be read as a stream, so it has to
        // be turned down because of its schema.
        DefineCategoryFields(source.TypMemTable);
        source.TypMemTable.Open();
        categories = tree.path("Vortil.TYP");
        TDM::SaveTable(source.TypMemTable, categories);

        // The catalogue open before: one disc, one file.
        dm.MemTable.SetAutoIncMinValue(kFirstFileID);
        DefineCatalogueFields(dm.MemTable);
        dm.MemTable.Open();
        AppendItem(dm.MemTable, {"REGI", rkDisc, 0x11223344, -1});
        AppendItem(dm.MemTable, {"regi.txt", rkFile, 2, 1});
        dm.SetProgressWindow(&form, &pump);
    }
    ~LoadCatalogueTest() override { dm.SetProgressWindow(nullptr, nullptr); }

    // Checks more than the rows: MemTable must also still use dm's own stream format and have its
    // progress handler, because later saves and loads go through both.
    void ExpectOldCatalogue()
    {
        EXPECT_TRUE(dm.MemTable.Active());
        EXPECT_TRUE(HasCatalogueSchema(dm.MemTable));
        EXPECT_EQ(Names(dm.MemTable), (std::vector<std::string>{"REGI", "regi.txt"}));
        EXPECT_EQ(dm.MemTable.DefaultFormat(), &dm.dmqBinaryStreamFormat1);
        EXPECT_TRUE(static_cast<bool>(dm.MemTable.OnProgress));
    }

    TempTree tree;
    std::string catalogue;
    std::string categories;
    TBetoltesProgForm form;
    platform::MessagePump pump;
    TDM dm;
};

TEST_F(LoadCatalogueTest, ReplacesTheOpenCatalogueThroughMemTable)
{
    dm.LoadCatalogue(catalogue);
    EXPECT_TRUE(dm.MemTable.Active());
    EXPECT_TRUE(HasCatalogueSchema(dm.MemTable));
    // The file was written from kCatalogue, so the names must come back in that order, with none
    // of the two old rows left among them.
    std::vector<std::string> expected;
    for (const Item& item : kCatalogue) {
        expected.push_back(item.nev);
    }
    EXPECT_EQ(Names(dm.MemTable), expected);
    // MemTable's own progress handler saw the load.
    EXPECT_EQ(form.UzenetL()->text(), QString::fromUtf8(kProgressLoadText));
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(dm.GetFolderOfFile(dm.MemTable, 6), "A\\B");
}

// The file is read by one load, under the progress window; MemTable keeps the query table
// attached to it and hands out FileIDs after the loaded ones.
TEST_F(LoadCatalogueTest, OneLoadWithProgressAndMemTableKeepsItsIdentity)
{
    // Gains one entry per load of the format, holding whether the window was visible at that
    // moment. A single true therefore proves both that the file was read once and that the window
    // was already up.
    std::vector<bool> shownAtEachLoad;
    dm.dmqBinaryStreamFormat1.OnBeforeLoad = [&](dmq::TdmqCustomStreamFormat&) {
        shownAtEachLoad.push_back(form.isVisible());
    };
    // Attached and open before the load, so the test covers a query table that is in use while the
    // catalogue underneath is replaced.
    dm.QueryMemT.SetAttachedTo(&dm.MemTable);
    dm.QueryMemT.Open();
    dm.LoadCatalogue(catalogue);
    EXPECT_EQ(shownAtEachLoad, std::vector<bool>{true});
    EXPECT_FALSE(form.isVisible());

    EXPECT_EQ(dm.QueryMemT.AttachedTo(), &dm.MemTable);
    // The attachment survived the load, and opening the query table again must give the new rows,
    // not those of the old catalogue.
    dm.QueryMemT.Open();
    EXPECT_EQ(Names(dm.QueryMemT), Names(dm.MemTable));
    dm.QueryMemT.Close();
    dm.QueryMemT.SetAttachedTo(nullptr);

    // The next FileID must follow the highest loaded one. If numbering went on from the old
    // two-row catalogue, a new row could get a FileID that a loaded row already has.
    int highest = 0;
    for (dm.MemTable.First(); !dm.MemTable.Eof(); dm.MemTable.Next()) {
        highest = std::max(highest, dm.MemTable.FieldByName("FileID").AsInteger());
    }
    AppendItem(dm.MemTable, {"uj.txt", rkFile, 2, 1});
    EXPECT_EQ(dm.MemTable.FieldByName("FileID").AsInteger(), highest + 1);
}

TEST_F(LoadCatalogueTest, AFailedLoadKeepsTheOpenCatalogue)
{
    const std::string bytes = readFile(catalogue);
    struct Case
    {
        const char* name;
        std::string contents; // written to the file, unless missing
        bool missing;
    };
    // The cases fail at different depths: no file, no content, no valid stream, records short by
    // 20 bytes, just the first 60 bytes, and a readable file with the wrong fields. The late ones
    // matter most, since part of the data has been read by then.
    const std::vector<Case> kCases = {
        {"missing file", "", true},
        {"empty file", "", false},
        {"not a stream", "Ez nem katalógus", false},
        {"cut in the records", bytes.substr(0, bytes.size() - 20), false},
        {"cut in the field definitions", bytes.substr(0, 60), false},
        {"a category file", readFile(categories), false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string file = tree.path("Hibas.VRT");
        // Removes the file of the previous case, so that "missing" does not depend on the order of
        // the cases. remove returns false without throwing if there is nothing to delete.
        std::filesystem::remove(file);
        if (!c.missing) {
            tree.write("Hibas.VRT", c.contents);
        }
        EXPECT_ANY_THROW(dm.LoadCatalogue(file));
        // The same dm goes through all the cases, so damage left by one failed load would also
        // show up in the next.
        ExpectOldCatalogue();
    }
}

TEST_F(LoadCatalogueTest, SavingAfterAFailedLoadWritesTheOldCatalogue)
{
    // The damaged file is then the target of the save, so the old catalogue has to replace the
    // broken bytes completely.
    const std::string file = tree.write("Hibas.VRT", readFile(catalogue).substr(0, 300));
    EXPECT_ANY_THROW(dm.LoadCatalogue(file));
    TDM::SaveTable(dm.MemTable, file);
    // A separate module reads the result, which shows what is on disk and not what dm still holds
    // in memory.
    TDM reread;
    reread.LoadCatalogue(file);
    EXPECT_EQ(Names(reread.MemTable), (std::vector<std::string>{"REGI", "regi.txt"}));
}

} // namespace
} // namespace app
