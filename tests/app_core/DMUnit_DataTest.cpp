/*
 * Exercises TCatalogueData: folder and category lookups, the settings of its stream formats, and
 * the bytes of the files it saves. The lookup tests fill the tables first and then query by id,
 * expecting an empty string where there is no answer. The file tests assemble the expected content
 * piece by piece with FieldDefBytes, Int8 and the constants beside them, save an empty table and
 * compare the whole file. One of them also loads the file back.
 */
#include "app/core/DMUnit_Data.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/CatalogueItems.h"
#include "tests/support/ReadFile.h"
#include "tests/support/TempTree.h"

namespace app {
namespace {

using testsupport::AppendItem;
using testsupport::FillCatalogue;
using testsupport::Names;
using testsupport::readFile;
using testsupport::TempTree;

// The cursor is put on record 5 before each lookup and must still be there afterwards, so
// GetFolderOfFile may search the table but has to restore the position. The expected path is
// joined with backslashes and has none at either end.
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
    TCatalogueData dm;
    FillCatalogue(dm.MemTable);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.id);
        // Asserted, because the cursor check below means nothing unless the cursor started on
        // record 5.
        ASSERT_TRUE(dm.MemTable.Locate("FileID", db::Variant(std::int32_t{5}), 0));
        EXPECT_EQ(dm.GetFolderOfFile(dm.MemTable, c.id), c.expected);
        EXPECT_EQ(dm.MemTable.FieldByName("FileID").AsInteger(), 5);
    }
}

TEST(GetFolderOfFileTest, WorksOnTheAttachedQueryTable)
{
    TCatalogueData dm;
    FillCatalogue(dm.MemTable);
    // QueryMemT gets no definitions or records of its own here; it shows those of MemTable once
    // attached, so it is attached before it is opened, and closed before it is detached. The
    // lookup must restore the cursor of the table passed in.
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
    TCatalogueData dm;
    // MemTable has neither been given fields nor opened at this point.
    EXPECT_EQ(dm.GetFolderOfFile(dm.MemTable, 6), "");
    // An open table of the wrong schema: it has TypeID, TipusNev and Ext, but no FileID to search
    // by.
    DefineCategoryFields(dm.ExpMemT);
    dm.ExpMemT.Open();
    EXPECT_EQ(dm.GetFolderOfFile(dm.ExpMemT, 6), "");
}

TEST(GetCategoryNameTest, FindsTheNameByTypeID)
{
    TCatalogueData dm;
    DefineCategoryFields(dm.TypMemTable);
    dm.TypMemTable.Open();
    // The table is open but still empty.
    EXPECT_EQ(dm.GetCategoryName(0), "");
    std::vector<int> ids;
    for (const char* name : {"Zene", "Kép", "Videó"}) {
        dm.TypMemTable.Append();
        dm.TypMemTable.FieldByName("TipusNev").SetAsString(name);
        dm.TypMemTable.FieldByName("Ext").SetAsString("mp3;wav");
        dm.TypMemTable.Post();
        // The table assigns TypeID itself, so the ids are read back after Post instead of being
        // assumed.
        ids.push_back(dm.TypMemTable.FieldByName("TypeID").AsInteger());
    }
    ASSERT_TRUE(dm.TypMemTable.Locate("TipusNev", db::Variant("Kép"), 0));
    // Deleting the middle record leaves a gap: ids[1] was once valid and must now give an empty
    // string, while its neighbours keep their names.
    dm.TypMemTable.Delete();

    struct Case
    {
        int id;
        const char* expected;
    };
    // The last id is one past the highest assigned, so no record has it.
    const Case kCases[] = {
        {ids[0], "Zene"}, {ids[2], "Videó"}, {ids[1], ""}, {kNoCategory, ""}, {ids[2] + 1, ""}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(dm.GetCategoryName(c.id), c.expected);
    }
    // Even an id that was found a moment ago gives an empty string once the table is closed.
    dm.TypMemTable.Close();
    EXPECT_EQ(dm.GetCategoryName(ids[0]), "");
}

// The addresses show which format object each table uses: the three catalogue tables share the
// first and the category table has the second. Both formats must carry identical settings, since
// these decide what goes into the saved files.
TEST(TDMTest, FormatsCarryTheirSettings)
{
    TCatalogueData dm;
    EXPECT_EQ(dm.MemTable.DefaultFormat(), &dm.dmqBinaryStreamFormat1);
    EXPECT_EQ(dm.QueryMemT.DefaultFormat(), &dm.dmqBinaryStreamFormat1);
    EXPECT_EQ(dm.ExpMemT.DefaultFormat(), &dm.dmqBinaryStreamFormat1);
    EXPECT_EQ(dm.TypMemTable.DefaultFormat(), &dm.dmqBinaryStreamFormat2);
    EXPECT_TRUE(dm.QueryMemT.AutoReposition());
    for (dmq::TdmqBinaryStreamFormat* format :
         {&dm.dmqBinaryStreamFormat1, &dm.dmqBinaryStreamFormat2}) {
        // The value 3 is the two lowest flag bits together; the comparisons are exact, so a
        // missing bit fails as much as an additional one.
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
    // Each text is a 0x06 byte, a length byte and the characters, so TypeID starts 06 06 and
    // AutoInc 06 07. The pieces ending in a zero byte need an explicit length, or the zero would
    // end the string. "Data" stays a literal of its own because its D and a are hex digits, which
    // the escape before it would swallow.
    return "\x06" + std::string(1, static_cast<char>(name.size())) + name + "\x06" +
           std::string(1, static_cast<char>(type.size())) + type + size + "\x06" +
           std::string(1, static_cast<char>(name.size())) + name + std::string("\x06\x00", 2) +
           width + "\x08\x08" + "\x06\x04" + "Data" + std::string("\x06\x00", 2);
}

// The value must fit one signed byte, from -128 to 127: Int8(11) gives 02 0B. Larger numbers such
// as 255 take the two-byte form in kInt255.
std::string Int8(int value)
{
    return std::string("\x02", 1) + static_cast<char>(value);
}

// The 0x03 form holds two bytes, low byte first, so 255 is FF 00. The lengths given here and below
// keep the trailing zeros.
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
    // The field count, then one type ordinal per field in the order of the definitions above: 14
    // for AutoInc, 1 for String, 3 for Integer, 2 for SmallInt, 11 for DateTime, 25 for LargeInt,
    // 17 for Graphic and 16 for Memo. A field added to the schema changes both this list and the
    // count.
    expected += "\x01" + Int8(12);
    for (int ordinal : {14, 1, 1, 3, 2, 2, 11, 25, 3, 3, 17, 16}) {
        expected += Int8(ordinal);
    }
    expected += std::string(1, '\0') + kEmptyList;

    TempTree tree;
    TCatalogueData dm;
    DefineCatalogueFields(dm.MemTable);
    dm.MemTable.Open();
    const std::string file = tree.path("Uj.VRT");
    TCatalogueData::SaveTable(dm.MemTable, file);
    // The whole file is compared, so stray bytes at the end fail too.
    EXPECT_EQ(readFile(file), expected);
}

TEST(CatalogueFileTest, AnEmptyCategoryFileHasTheFileLayout)
{
    std::string expected = kHeader + "\x01";
    expected += FieldDefBytes("TypeID", "AutoInc", Int8(0), Int8(11));
    expected += FieldDefBytes("TipusNev", "String", Int8(32), Int8(32));
    expected += FieldDefBytes("Ext", "String", kInt255, kInt255);
    expected += std::string(1, '\0') + kEmptyList;
    // Three fields: one AutoInc and two Strings, with the same ordinals as in the catalogue file.
    expected += "\x01" + Int8(3) + Int8(14) + Int8(1) + Int8(1) + std::string(1, '\0');
    expected += kEmptyList;

    TempTree tree;
    TCatalogueData dm;
    DefineCategoryFields(dm.TypMemTable);
    dm.TypMemTable.Open();
    const std::string file = tree.path("Vortil.TYP");
    TCatalogueData::SaveTable(dm.TypMemTable, file);
    EXPECT_EQ(readFile(file), expected);

    // Nothing is defined in this second object, so the schema it has after loading can only come
    // from the file. LoadTable must also leave the table open.
    TCatalogueData other;
    TCatalogueData::LoadTable(other.TypMemTable, file);
    EXPECT_TRUE(other.TypMemTable.Active());
    EXPECT_TRUE(HasCategorySchema(other.TypMemTable));
}

} // namespace
} // namespace app
