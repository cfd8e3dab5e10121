// The data module's export operations.
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/gui/DMUnit.h"
#include "tests/support/MessageOf.h"
#include "tests/support/SeededRandom.h"
#include "tests/support/SystemErrorText.h"
#include "tests/support/TempTree.h"

namespace app {
namespace {

TEST(DMExportListView, NumbersFromOneAndRestoresTheMinimumAlsoAfterAFailure)
{
    testsupport::TempTree tree;
    TDM dm;
    // 7 is chosen to differ from the 1 that the export numbers from, so a minimum left behind by
    // the export would be noticed.
    dm.ExpMemT.SetAutoIncMinValue(7);
    const TExportList discs{{"CD sorsz.", "Címke", "#"}, {{"4", "A", "2"}, {"9", "B", "5"}}};
    const std::string file = tree.path("discs.csv");
    dm.ExportListView(discs, 2, "", ekCsvText, file);
    EXPECT_EQ(dm.ExpMemT.AutoIncMinValue(), 7);
    dm.ExpMemT.First();
    // The first row gets 1 although the table's minimum was 7 before the call: the export numbers
    // with its own minimum and puts the caller's back afterwards.
    EXPECT_EQ(dm.ExpMemT.FieldByName("Sorszám").AsInteger(), 1);

    // The folder "none" does not exist, so creating the file fails with ENOENT and the message
    // ends with the system's text for it. The minimum must be back at 7 even though the call was
    // left by an exception.
    const std::string missing = tree.path("none/discs.csv");
    EXPECT_EQ(testsupport::messageOf([&] { dm.ExportListView(discs, 2, "", ekTabText, missing); }),
              "Cannot create file \"" + missing + "\". " + testsupport::systemErrorText(ENOENT));
    EXPECT_EQ(dm.ExpMemT.AutoIncMinValue(), 7);
}

// The one-pass look-ups of the whole-disc export give what GetFolderOfFile and GetCategoryName
// give row by row, on random trees.
TEST(DMExportDiscFiles, FoldersAndCategoriesMatchTheRowByRowLookUps)
{
    // The fixed seed repeats the same trees in each run, so a mismatch can be reproduced.
    testsupport::SeededRandom random(20261216);
    TDM dm;
    DefineCategoryFields(dm.TypMemTable);
    // With a minimum of 1 the five categories get the codes 1 to 5. Files below draw codes from -1
    // to 6, so -1, 0 and 6 test the look-up of a category that does not exist.
    dm.TypMemTable.SetAutoIncMinValue(1);
    dm.TypMemTable.Open();
    for (int i = 0; i < 5; ++i) {
        dm.TypMemTable.Append();
        dm.TypMemTable.FieldByName("TipusNev").SetAsString("Kat" + std::to_string(i));
        dm.TypMemTable.Post();
    }
    dmq::TdmqMemTable& t = dm.MemTable;
    DefineCatalogueFields(t);
    t.SetAutoIncMinValue(kFirstFileID);
    t.Open();
    // Adds one row and returns its FileID, read from the current record after Post. Folders get
    // the size -1 and the other kinds 10.
    auto add = [&t](const std::string& nev, int kind, int cdid, int sdir, int category) {
        t.Append();
        t.FieldByName("Nev").SetAsString(nev);
        t.FieldByName("TipusKod").SetAsInteger(kind);
        t.FieldByName("KategoriaKod").SetAsInteger(category);
        t.FieldByName("Meret").SetAsLargeInt(kind == rkFolder ? -1 : 10);
        t.FieldByName("CDID").SetAsInteger(cdid);
        t.FieldByName("SDirID").SetAsInteger(sdir);
        t.Post();
        return t.FieldByName("FileID").AsInteger();
    };
    std::vector<int> discIds;
    for (int d = 0; d < 3; ++d) {
        // CDID has two uses: a disc row stores a number of its own here (0x100 + d), while its
        // files and folders store the FileID of the disc row.
        const int disc = add("Lemez" + std::to_string(d), rkDisc, 0x100 + d, -1, -1);
        discIds.push_back(disc);
        // Folders made so far as code and full path, starting with the root and its empty path.
        // Picking a parent from this list means that a folder's row always exists before the rows
        // inside it.
        std::vector<std::pair<int, std::string>> folders{{kRootFolderCode, ""}};
        for (int i = 0; i < 60; ++i) {
            // code and path refer into the vector, and emplace_back below may move its elements.
            // Both are used before that call and must not be read after it.
            const auto& [code, path] =
                folders[static_cast<std::size_t>(random(0, static_cast<int>(folders.size()) - 1))];
            // 31 possible names for 60 entries force repeats, so a look-up that went by name
            // instead of by code would give wrong folders.
            const std::string name = "n" + std::to_string(random(0, 30));
            if (random(0, 3) == 0) {
                // A folder's Nev holds its whole path, not just its last part: "n7" created inside
                // "n3" is stored as "n3\n7".
                const std::string folderPath = path.empty() ? name : path + "\\" + name;
                const int id = add(folderPath, rkFolder, disc, code, -1);
                folders.emplace_back(id, folderPath);
            } else {
                add(name, rkFile, disc, code, random(-1, 6));
            }
        }
    }

    for (const int disc : discIds) {
        SCOPED_TRACE(disc);
        dm.QueryMemT.EmptyTable();
        dm.QueryMemT.SetAttachedTo(&dm.MemTable);
        dm.QueryMemT.Open();
        dm.QueryMemT.SetFilter("CDID=" + std::to_string(disc) + " AND TipusKod <> 2");
        dm.QueryMemT.SetFilteredValue(true);

        std::vector<std::string> expected;
        dmq::TdmqMemTable& q = dm.QueryMemT;
        for (q.First(); !q.Eof(); q.Next()) {
            if (q.FieldByName("TipusKod").AsInteger() == rkFile) {
                // The fields are copied out before the two look-ups, so the expected row does not
                // depend on where those calls leave the table's position.
                const int id = q.FieldByName("FileID").AsInteger();
                const int category = q.FieldByName("KategoriaKod").AsInteger();
                const std::string name = q.FieldByName("Nev").AsString();
                const std::string folder = dm.GetFolderOfFile(q, id);
                expected.push_back(folder + "|" + name + "|" + dm.GetCategoryName(category));
            }
        }
        FillDiscExport(dm.ExpMemT, q, dm.TypMemTable);
        std::vector<std::string> rows;
        dmq::TdmqMemTable& e = dm.ExpMemT;
        // Compared in row order: the export's own order is the engine's sort.
        e.SortByFields("", 0);
        for (e.First(); !e.Eof(); e.Next()) {
            rows.push_back(e.FieldByName("Mappa").AsString() + "|" +
                           e.FieldByName("Név").AsString() + "|" +
                           e.FieldByName("Kategória").AsString());
        }
        EXPECT_EQ(rows, expected);
        // Two empty lists would compare equal, so this makes sure that the disc really had files
        // to export.
        ASSERT_FALSE(expected.empty());

        // Undone in reverse order of the setup: filter off, table closed, then detached. The next
        // disc can then empty and attach the query table from the same starting state.
        q.SetFilteredValue(false);
        q.Close();
        q.SetAttachedTo(nullptr);
    }
}

} // namespace
} // namespace app
