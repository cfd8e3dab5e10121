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
#include "tests/support/ReadFile.h"
#include "tests/support/TempTree.h"

namespace app {
namespace {

using testsupport::readFile;
using testsupport::TempTree;

struct Item
{
    const char* nev;
    std::int16_t kind;
    std::int32_t cdid;
    std::int32_t sdirid;
};

// FileIDs from 2 in this order. Disc 2 holds A (3), A\B (4), gyoker.txt in its root (5),
// mely.txt in A\B (6), a.txt in A (7) and, against the rules, hibas.txt whose SDirID names the
// file 5 (8). Disc 9 is a second disc.
const Item kCatalogue[] = {
    {"LEMEZ1", rkDisc, 0x1A2B3C4D, -1}, {"A", rkFolder, 2, 1},      {"A\\B", rkFolder, 2, 3},
    {"gyoker.txt", rkFile, 2, 1},       {"mely.txt", rkFile, 2, 4}, {"a.txt", rkFile, 2, 3},
    {"hibas.txt", rkFile, 2, 5},        {"LEMEZ2", rkDisc, 7, -1},
};

void AppendItem(dmq::TdmqCustomMemTable& table, const Item& item)
{
    table.Append();
    table.FieldByName("Nev").SetAsString(item.nev);
    table.FieldByName("NevLathato").SetAsString("");
    table.FieldByName("TipusKod").SetAsInteger(item.kind);
    table.FieldByName("KategoriaKod").SetAsInteger(kNoCategory);
    table.FieldByName("Meret").SetAsLargeInt(item.kind == rkFolder ? -1 : 100);
    table.FieldByName("CDID").SetAsInteger(item.cdid);
    table.FieldByName("SDirID").SetAsInteger(item.sdirid);
    table.Post();
}

void FillCatalogue(dmq::TdmqMemTable& table)
{
    table.SetAutoIncMinValue(kFirstFileID);
    DefineCatalogueFields(table);
    table.Open();
    for (const Item& item : kCatalogue) {
        AppendItem(table, item);
    }
}

std::vector<std::string> Names(dmq::TdmqCustomMemTable& table)
{
    std::vector<std::string> names;
    table.First();
    while (!table.Eof()) {
        names.push_back(table.FieldByName("Nev").AsString());
        table.Next();
    }
    return names;
}

TEST(GetFolderOfFileTest, NamesTheHoldingFolderAndKeepsTheCursor)
{
    struct Case
    {
        int id;
        const char* expected;
    };
    const Case kCases[] = {
        {5, ""},                                 // a file in the disc root
        {6, "A\\B"},                             // two levels below the root
        {7, "A"},    {4, "A"}, {3, ""}, {8, ""}, // SDirID names a file, not a folder
        {2, ""},                                 // a disc record is neither file nor folder
        {9, ""},     {99, ""},
    };
    TDM dm;
    FillCatalogue(dm.MemTable);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.id);
        ASSERT_TRUE(dm.MemTable.Locate("FileID", db::Variant(std::int32_t{5}), 0));
        EXPECT_EQ(dm.GetFolderOfFile(dm.MemTable, c.id), c.expected);
        EXPECT_EQ(dm.MemTable.FieldByName("FileID").AsInteger(), 5);
    }
}

TEST(GetFolderOfFileTest, WorksOnTheAttachedQueryTable)
{
    TDM dm;
    FillCatalogue(dm.MemTable);
    dm.QueryMemT.SetAttachedTo(&dm.MemTable);
    dm.QueryMemT.Open();
    ASSERT_TRUE(dm.QueryMemT.Locate("FileID", db::Variant(std::int32_t{7}), 0));
    EXPECT_EQ(dm.GetFolderOfFile(dm.QueryMemT, 6), "A\\B");
    EXPECT_EQ(dm.QueryMemT.FieldByName("FileID").AsInteger(), 7);
    dm.QueryMemT.Close();
    dm.QueryMemT.SetAttachedTo(nullptr);
}

TEST(GetFolderOfFileTest, NeverRaises)
{
    TDM dm;
    EXPECT_EQ(dm.GetFolderOfFile(dm.MemTable, 6), "");
    DefineCategoryFields(dm.ExpMemT);
    dm.ExpMemT.Open();
    EXPECT_EQ(dm.GetFolderOfFile(dm.ExpMemT, 6), "");
}

TEST(GetCategoryNameTest, FindsTheNameByTypeID)
{
    TDM dm;
    DefineCategoryFields(dm.TypMemTable);
    dm.TypMemTable.Open();
    EXPECT_EQ(dm.GetCategoryName(0), "");
    std::vector<int> ids;
    for (const char* name : {"Zene", "Kép", "Videó"}) {
        dm.TypMemTable.Append();
        dm.TypMemTable.FieldByName("TipusNev").SetAsString(name);
        dm.TypMemTable.FieldByName("Ext").SetAsString("mp3;wav");
        dm.TypMemTable.Post();
        ids.push_back(dm.TypMemTable.FieldByName("TypeID").AsInteger());
    }
    ASSERT_TRUE(dm.TypMemTable.Locate("TipusNev", db::Variant("Kép"), 0));
    dm.TypMemTable.Delete();

    struct Case
    {
        int id;
        const char* expected;
    };
    const Case kCases[] = {
        {ids[0], "Zene"}, {ids[2], "Videó"}, {ids[1], ""}, {kNoCategory, ""}, {ids[2] + 1, ""}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(dm.GetCategoryName(c.id), c.expected);
    }
    dm.TypMemTable.Close();
    EXPECT_EQ(dm.GetCategoryName(ids[0]), "");
}

TEST(TDMTest, FormatsCarryTheirSettings)
{
    TDM dm;
    EXPECT_EQ(dm.MemTable.DefaultFormat(), &dm.dmqBinaryStreamFormat1);
    EXPECT_EQ(dm.QueryMemT.DefaultFormat(), &dm.dmqBinaryStreamFormat1);
    EXPECT_EQ(dm.ExpMemT.DefaultFormat(), &dm.dmqBinaryStreamFormat1);
    EXPECT_EQ(dm.TypMemTable.DefaultFormat(), &dm.dmqBinaryStreamFormat2);
    EXPECT_TRUE(dm.QueryMemT.AutoReposition());
    for (dmq::TdmqBinaryStreamFormat* format :
         {&dm.dmqBinaryStreamFormat1, &dm.dmqBinaryStreamFormat2}) {
        const dmq::TdmqStreamFlags both = 3;
        EXPECT_EQ(format->Version(), "3.00");
        EXPECT_EQ(format->BufferSize(), 16384);
        EXPECT_EQ(format->sfData, both);
        EXPECT_EQ(format->sfNonVisible, both);
        EXPECT_EQ(format->sfBlobs, both);
        EXPECT_EQ(format->sfDef, both);
        EXPECT_EQ(format->sfIndexDef, both);
        EXPECT_EQ(format->sfDataTypeHeader, both);
        EXPECT_EQ(format->sfUsingIndex, dmq::sfSaveUsingIndex);
        EXPECT_EQ(format->sfFiltered, dmq::sfSaveFiltered);
        EXPECT_EQ(format->sfIgnoreRange, dmq::sfSaveIgnoreRange);
        EXPECT_EQ(format->sfIgnoreMasterDetail, dmq::sfSaveIgnoreMasterDetail);
        EXPECT_EQ(format->sfFieldKind, dmq::sfSaveFieldKind);
        EXPECT_EQ(format->sfFromStart, dmq::sfLoadFromStart);
        EXPECT_EQ(format->sfCalculated, 0);
        EXPECT_EQ(format->sfLookup, 0);
        EXPECT_EQ(format->sfDeltas, 0);
        EXPECT_EQ(format->sfDontFilterDeltas, 0);
        EXPECT_EQ(format->sfAppend, 0);
        EXPECT_FALSE(static_cast<bool>(format->OnCompress));
        EXPECT_FALSE(static_cast<bool>(format->OnDeCompress));
    }
}

// One field definition of the stream: name, type name, size, display name (the name), empty
// edit mask, display width, not required, not read-only, kind "Data", no default expression.
std::string FieldDefBytes(const std::string& name, const std::string& type, const std::string& size,
                          const std::string& width)
{
    return "\x06" + std::string(1, static_cast<char>(name.size())) + name + "\x06" +
           std::string(1, static_cast<char>(type.size())) + type + size + "\x06" +
           std::string(1, static_cast<char>(name.size())) + name + std::string("\x06\x00", 2) +
           width + "\x08\x08" + "\x06\x04" + "Data" + std::string("\x06\x00", 2);
}

std::string Int8(int value)
{
    return std::string("\x02", 1) + static_cast<char>(value);
}

const std::string kInt255("\x03\xFF\x00", 3);
const std::string kHeader("TPF0\x03\xFB\x00", 7);
const std::string kEmptyList("\x01\x00", 2);

TEST(CatalogueFileTest, AnEmptyCatalogueHasTheFileLayout)
{
    std::string expected = kHeader + "\x01";
    expected += FieldDefBytes("FileID", "AutoInc", Int8(0), Int8(11));
    expected += FieldDefBytes("Nev", "String", kInt255, kInt255);
    expected += FieldDefBytes("NevLathato", "String", kInt255, kInt255);
    expected += FieldDefBytes("Sorszam", "Integer", Int8(0), Int8(11));
    expected += FieldDefBytes("TipusKod", "SmallInt", Int8(0), Int8(6));
    expected += FieldDefBytes("KategoriaKod", "SmallInt", Int8(0), Int8(6));
    expected += FieldDefBytes("Datum", "DateTime", Int8(0), Int8(10));
    expected += FieldDefBytes("Meret", "LargeInt", Int8(0), Int8(20));
    expected += FieldDefBytes("CDID", "Integer", Int8(0), Int8(11));
    expected += FieldDefBytes("SDirID", "Integer", Int8(0), Int8(11));
    expected += FieldDefBytes("Kiskep", "Graphic", Int8(0), Int8(10));
    expected += FieldDefBytes("Megjegyzes", "Memo", Int8(0), Int8(10));
    expected += std::string(1, '\0') + kEmptyList;
    expected += "\x01" + Int8(12);
    for (int ordinal : {14, 1, 1, 3, 2, 2, 11, 25, 3, 3, 17, 16}) {
        expected += Int8(ordinal);
    }
    expected += std::string(1, '\0') + kEmptyList;

    TempTree tree;
    TDM dm;
    DefineCatalogueFields(dm.MemTable);
    dm.MemTable.Open();
    const std::string file = tree.path("Uj.VRT");
    TDM::SaveTable(dm.MemTable, file);
    EXPECT_EQ(readFile(file), expected);
}

TEST(CatalogueFileTest, AnEmptyCategoryFileHasTheFileLayout)
{
    std::string expected = kHeader + "\x01";
    expected += FieldDefBytes("TypeID", "AutoInc", Int8(0), Int8(11));
    expected += FieldDefBytes("TipusNev", "String", Int8(32), Int8(32));
    expected += FieldDefBytes("Ext", "String", kInt255, kInt255);
    expected += std::string(1, '\0') + kEmptyList;
    expected += "\x01" + Int8(3) + Int8(14) + Int8(1) + Int8(1) + std::string(1, '\0');
    expected += kEmptyList;

    TempTree tree;
    TDM dm;
    DefineCategoryFields(dm.TypMemTable);
    dm.TypMemTable.Open();
    const std::string file = tree.path("Vortil.TYP");
    TDM::SaveTable(dm.TypMemTable, file);
    EXPECT_EQ(readFile(file), expected);

    TDM other;
    TDM::LoadTable(other.TypMemTable, file);
    EXPECT_TRUE(other.TypMemTable.Active());
    EXPECT_TRUE(HasCategorySchema(other.TypMemTable));
}

class LoadCatalogueTest : public ::testing::Test
{
protected:
    LoadCatalogueTest()
    {
        TDM source;
        FillCatalogue(source.MemTable);
        catalogue = tree.path("Uj.VRT");
        TDM::SaveTable(source.MemTable, catalogue);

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
    std::vector<bool> shownAtEachLoad;
    dm.dmqBinaryStreamFormat1.OnBeforeLoad = [&](dmq::TdmqCustomStreamFormat&) {
        shownAtEachLoad.push_back(form.isVisible());
    };
    dm.QueryMemT.SetAttachedTo(&dm.MemTable);
    dm.QueryMemT.Open();
    dm.LoadCatalogue(catalogue);
    EXPECT_EQ(shownAtEachLoad, std::vector<bool>{true});
    EXPECT_FALSE(form.isVisible());

    EXPECT_EQ(dm.QueryMemT.AttachedTo(), &dm.MemTable);
    dm.QueryMemT.Open();
    EXPECT_EQ(Names(dm.QueryMemT), Names(dm.MemTable));
    dm.QueryMemT.Close();
    dm.QueryMemT.SetAttachedTo(nullptr);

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
        std::filesystem::remove(file);
        if (!c.missing) {
            tree.write("Hibas.VRT", c.contents);
        }
        EXPECT_ANY_THROW(dm.LoadCatalogue(file));
        ExpectOldCatalogue();
    }
}

TEST_F(LoadCatalogueTest, SavingAfterAFailedLoadWritesTheOldCatalogue)
{
    const std::string file = tree.write("Hibas.VRT", readFile(catalogue).substr(0, 300));
    EXPECT_ANY_THROW(dm.LoadCatalogue(file));
    TDM::SaveTable(dm.MemTable, file);
    TDM reread;
    reread.LoadCatalogue(file);
    EXPECT_EQ(Names(reread.MemTable), (std::vector<std::string>{"REGI", "regi.txt"}));
}

} // namespace
} // namespace app
