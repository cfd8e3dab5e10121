// Filling the export table: the whole-disc export's rows, the list exports' columns, the kinds.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/DMUnit_Export.h"
#include "catalogue/DMUnit_Schema.h"
#include "engine/dmqMemTable.h"
#include "tests/app_core/FindCatalogue.h"

namespace app {
namespace {

// Name becomes the suffix of the generated test's name, so it must be unique and made of letters,
// digits or underscores. Kind is -1 where the file name selects no export format.
struct KindCase
{
    const char* Name;
    const char* FileName;
    int Kind;
};

const KindCase kKindCases[] = {
    {"htm", "/tmp/list.htm", ekHtml},
    {"HTML", "/tmp/LIST.HTML", ekHtml},
    {"Txt", "list.Txt", ekTabText},
    {"csv", "/tmp/list.csv", ekCsvText},
    {"xls", "/tmp/list.xls", -1},
    {"none", "/tmp/list", -1},
    {"dotInFolderOnly", "/tmp/a.html/list", -1},
    {"lastExtensionCounts", "/tmp/list.csv.bak", -1},
    {"dotOnly", "/tmp/list.", -1},
};

class ExportKindTest : public testing::TestWithParam<KindCase>
{};

TEST_P(ExportKindTest, FollowsTheUpperCasedExtension)
{
    EXPECT_EQ(ExportKindOf(GetParam().FileName), GetParam().Kind);
}

INSTANTIATE_TEST_SUITE_P(Names, ExportKindTest, testing::ValuesIn(kKindCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The rows of the export table, fields joined with "|" in field order.
std::vector<std::string> Rows(dmq::TdmqCustomMemTable& table)
{
    std::vector<std::string> rows;
    // Walks from the first record and leaves the table at Eof, so a caller that reads fields
    // afterwards has to move back. An empty field still gets its bar: "1||autorun.inf|100||" is
    // number, no folder, name, size, no date, no category.
    for (table.First(); !table.Eof(); table.Next()) {
        std::string row;
        for (int i = 0; i < table.Fields().Count(); ++i) {
            row += (i > 0 ? "|" : "") + table.Fields()[i].AsString();
        }
        rows.push_back(row);
    }
    return rows;
}

// Categories 1 "Képek", 2 "Zene".
class Categories
{
public:
    Categories()
    {
        DefineCategoryFields(Table);
        // The start of the numbering is set before Open() and the rows are posted in this order,
        // which ties "Képek" to 1 and "Zene" to 2. The tests pass these numbers to
        // SetFileDetails().
        Table.SetAutoIncMinValue(1);
        Table.Open();
        for (const char* name : {"Képek", "Zene"}) {
            Table.Append();
            Table.FieldByName("TipusNev").SetAsString(name);
            Table.Post();
        }
    }
    dmq::TdmqMemTable Table;
};

class DiscExportTest : public testing::Test
{
protected:
    void SetFileDetails(std::int32_t id, std::int64_t size, std::int16_t category)
    {
        dmq::TdmqMemTable& t = m_catalogue.Table;
        // The assertion ends only this helper, not the calling test: on a missing id the edit is
        // skipped, the failure is recorded and the test goes on.
        ASSERT_TRUE(t.Locate("FileID", db::Variant(id), 0));
        t.Edit();
        // One test file has 3'221'225'472 bytes, more than the 2'147'483'647 that a signed 32-bit
        // value can hold.
        t.FieldByName("Meret").SetAsLargeInt(size);
        t.FieldByName("KategoriaKod").SetAsInteger(category);
        t.Post();
    }
    void FilterTo(std::int32_t disc)
    {
        // FillDiscExport() is given no disc number, so the filter on the table it reads is what
        // limits the export to one disc, and it has to be on before the fill. It also hides the
        // rows whose TipusKod is 2.
        m_catalogue.Table.SetFilter("CDID=" + std::to_string(disc) + " AND TipusKod <> 2");
        m_catalogue.Table.SetFilteredValue(true);
    }

    apptest::FindCatalogue m_catalogue;
    Categories m_categories;
    dmq::TdmqMemTable m_exp;
};

// A disc with three nested folders and ten files (three in the root), in reading order, and a
// second disc whose files stay out.
TEST_F(DiscExportTest, RowsAreSortedByFolderThenNameAndNumbered)
{
    apptest::FindCatalogue& c = m_catalogue;
    const std::int32_t disc = c.Disc(1, "Első", 0x1111);
    const std::int32_t zoo = c.Folder(disc, 1, "zoo");
    const std::int32_t zb = c.File(disc, zoo, "b.txt");
    c.File(disc, zoo, "a.txt");
    const std::int32_t docs = c.Folder(disc, 1, "Docs");
    const std::int32_t deep = c.Folder(disc, docs, "Docs\\Mély");
    c.File(disc, deep, "z.pdf");
    c.File(disc, deep, "c.pdf");
    c.File(disc, docs, "readme.txt");
    const std::int32_t big = c.File(disc, 1, "video.iso");
    c.File(disc, docs, "index.htm");
    c.File(disc, 1, "autorun.inf");
    c.File(disc, deep, "m.pdf");
    c.File(disc, 1, "Setup.exe");
    const std::int32_t other = c.Disc(2, "Más", 0x2222);
    c.File(other, 1, "elsewhere.txt");
    SetFileDetails(big, 3'221'225'472, 1);
    SetFileDetails(zb, 7, 2);
    FilterTo(disc);

    FillDiscExport(m_exp, c.Table, m_categories.Table);

    ASSERT_EQ(m_exp.Fields().Count(), 6);
    const char* names[] = {"Sorszám", "Mappa", "Név", "Méret", "Dátum", "Kategória"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(m_exp.Fields()[i].FieldName(), names[i]);
    }
    // Case is ignored in the sorting: "autorun.inf" precedes "Setup.exe", which byte order would
    // reverse, as "S" is 53 hex and "a" 61. The empty folder of the root comes first, and "Docs"
    // before "Docs\Mély". Numbers follow the sorted order: "b.txt" in "zoo" was the first file
    // added, yet it is row 10.
    EXPECT_EQ(Rows(m_exp), (std::vector<std::string>{
                               "1||autorun.inf|100||",
                               "2||Setup.exe|100||",
                               "3||video.iso|3221225472||Képek",
                               "4|Docs|index.htm|100||",
                               "5|Docs|readme.txt|100||",
                               "6|Docs\\Mély|c.pdf|100||",
                               "7|Docs\\Mély|m.pdf|100||",
                               "8|Docs\\Mély|z.pdf|100||",
                               "9|zoo|a.txt|100||",
                               "10|zoo|b.txt|7||Zene",
                           }));
}

TEST_F(DiscExportTest, LongNamesAreCutToSixtyFourCharacters)
{
    apptest::FindCatalogue& c = m_catalogue;
    const std::int32_t disc = c.Disc(1, "Első", 0x1111);
    const std::string ascii(70, 'a');
    // 63 letters, then two-byte letters: the cut keeps the 64th whole.
    const std::string accented = std::string(63, 'b') + "őőőőőőő";
    c.File(disc, 1, ascii);
    c.File(disc, 1, accented);
    FilterTo(disc);

    FillDiscExport(m_exp, c.Table, m_categories.Table);

    // The rows come in name order, so the "a" name is first. The cut counts characters, not bytes:
    // 63 one-byte letters and a two-byte "ő" make 64 characters in 65 bytes.
    m_exp.First();
    EXPECT_EQ(m_exp.FieldByName("Név").AsString(), std::string(64, 'a'));
    m_exp.Next();
    EXPECT_EQ(m_exp.FieldByName("Név").AsString(), std::string(63, 'b') + "ő");
}

TEST_F(DiscExportTest, ADiscWithoutFilesGivesNoRowsAndTheNextListExportWorks)
{
    apptest::FindCatalogue& c = m_catalogue;
    const std::int32_t disc = c.Disc(1, "Első", 0x1111);
    // The folder gives no row of its own, so the file "x" in the root is the one row exported.
    c.Folder(disc, 1, "empty");
    c.File(disc, 1, "x");
    FilterTo(disc);
    FillDiscExport(m_exp, c.Table, m_categories.Table);
    EXPECT_EQ(Rows(m_exp).size(), 1u);

    // The sort order of the disc export does not outlive its fields.
    m_exp.SetAutoIncMinValue(1);
    // The last argument is one more than the number of trailing columns left out: with three
    // titles and a 2, just "#" is dropped. The rows keep the order given, "2" before "1", and are
    // numbered in it.
    FillListExport(m_exp, {{"CD sorsz.", "Címke", "#"}, {{"2", "B", "9"}, {"1", "A", "8"}}}, 2);
    EXPECT_EQ(Rows(m_exp), (std::vector<std::string>{"1|2|B", "2|1|A"}));
}

TEST(ListExport, ExportsTheColumnsBeforeTheSkippedOnesAndLeavesTheParentRowOut)
{
    dmq::TdmqMemTable exp;
    exp.SetAutoIncMinValue(1);
    const std::string longName(70, 'n');
    const TExportList contents{{"Név", "Méret", "Kategória", "Módosítva", "#", "#TYPE"},
                               {
                                   {"<..>", "", "", "", "-1", ""},
                                   {longName, "1 234", "Zene", "2026. 03. 10. 12:00:00", "7", "0"},
                                   {"Docs", "[Mappa]", "", "2026. 03. 01.", "5", "1"},
                               }};
    // Six titles and a 3 leave four columns, and the leading number makes five. The parent row
    // takes no number, so the row after it is 1. The 70-letter name stays whole in its
    // 255-character field, where the disc export would cut it to 64.
    FillListExport(exp, contents, 3);
    ASSERT_EQ(exp.Fields().Count(), 5);
    EXPECT_EQ(exp.Fields()[0].DataType(), db::ftAutoInc);
    EXPECT_EQ(exp.Fields()[4].FieldName(), "Módosítva");
    EXPECT_EQ(exp.Fields()[1].Size(), 255);
    EXPECT_EQ(Rows(exp), (std::vector<std::string>{
                             "1|" + longName + "|1 234|Zene|2026. 03. 10. 12:00:00",
                             "2|Docs|[Mappa]||2026. 03. 01.",
                         }));

    // A list showing only the parent row exports no rows.
    FillListExport(exp, {contents.Titles, {contents.Rows[0]}}, 3);
    EXPECT_TRUE(Rows(exp).empty());
    EXPECT_TRUE(exp.Active());
}

TEST(ListExport, FilterListSkipCountKeepsSixColumns)
{
    dmq::TdmqMemTable exp;
    FillListExport(
        exp, {{"Név", "Méret", "Kategória", "Módosítva", "CD Sorszám", "Kötet", "#TYPE"}, {}}, 2);
    // Seven titles and a 2 drop just "#TYPE"; six columns and the number make seven.
    ASSERT_EQ(exp.Fields().Count(), 7);
    EXPECT_EQ(exp.Fields()[6].FieldName(), "Kötet");
}

TEST(ExportPage, FootLinksToTheHomePageWithoutItsScheme)
{
    const std::vector<std::string> foot =
        ExportPageFooter(platform::EncodeDate(2026, 1, 2), "http://www.example.hu");
    ASSERT_EQ(foot.size(), 3u);
    EXPECT_EQ(foot[1], "<a href=\"http://www.example.hu\">www.example.hu</a></small></center>");
    EXPECT_EQ(foot[2], "</body></html>");
    EXPECT_EQ(ExportPageHeader("T").back(), "T<br><br>");
}

} // namespace
} // namespace app
