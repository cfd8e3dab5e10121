// The HTML table writer and the delimited text writer, against bytes written by hand.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include "app/core/DMUnit_Export.h"
#include "app/core/kdb2text.h"
#include "app/core/kds2html.h"
#include "engine/dmqMemTable.h"
#include "platform/DateTime.h"
#include "platform/FormatSettings.h"
#include "platform/Win1250.h"
#include "tests/support/MessageOf.h"
#include "tests/support/ReadFile.h"
#include "tests/support/SeededRandom.h"
#include "tests/support/SystemErrorText.h"
#include "tests/support/TempTree.h"

namespace app {
namespace {

using testsupport::readFile;
using testsupport::TempTree;

// An export table as the list exports make it: "Sorszám" (auto-increment from 1) and two texts.
class ExportTable
{
public:
    ExportTable()
    {
        // The fields and the start of the numbering are laid down before Open(). Add() leaves
        // "Sorszám" alone, so the table numbers the rows itself.
        db::TFieldDefs& defs = Table.FieldDefs();
        defs.Add("Sorszám", db::ftAutoInc, 0, false);
        defs.Add("Név", db::ftString, 255, false);
        defs.Add("Megj", db::ftString, 255, false);
        Table.SetAutoIncMinValue(1);
        Table.Open();
    }
    void Add(const std::string& name, const std::string& note)
    {
        Table.Append();
        Table.FieldByName("Név").SetAsString(name);
        Table.FieldByName("Megj").SetAsString(note);
        Table.Post();
    }
    // A "<" and "&" in a name, an empty note; a letter of Windows-1250 (Ő, byte D5), a no-break
    // blank (A0) and a character it lacks (U+65E5); a note with quotes and a CR LF.
    void AddSample()
    {
        Add("a<b>&c", "");
        Add("\xC5\x90\xC2\xA0\xE6\x97\xA5", "say \"hi\"\r\nok");
    }

    dmq::TdmqMemTable Table;
};

class Hungarian : public testing::Test
{
protected:
    Hungarian() { platform::setFormatSettings(platform::hungarianFormatSettings()); }
    ~Hungarian() override { platform::setFormatSettings(m_saved); }

    // Filled before the constructor's body runs, so it holds the settings from before the switch,
    // and the destructor puts them back. Reading them after the switch would save the Hungarian
    // ones and leak them into later tests.
    platform::TFormatSettings m_saved = platform::FormatSettings();
    TempTree m_tree;
};

using HtmlWriterTest = Hungarian;
using TextWriterTest = Hungarian;

TEST_F(HtmlWriterTest, PageOfTwoRowsHasTheBytesOfTheLayout)
{
    ExportTable table;
    table.AddSample();
    TKDataSetToHTML html;
    html.DataSet = &table.Table;
    // Head and foot lines are written as they stand; the writer escapes the cells, not these. The
    // caller therefore escapes the variable part itself and can keep its own tags.
    html.Header = ExportPageHeader("CD: <strong>" + HtmlEscape("<script>&\"") + "</strong>");
    html.Footer =
        ExportPageFooter(platform::EncodeDate(2026, 3, 10) + platform::EncodeTime(12, 5, 9, 0),
                         "http://www.brennix.hu");
    const std::string file = m_tree.path("page.htm");
    html.SaveHTMLToFile(file);

    // The file is Windows-1250: "Ő" is D5 and the no-break blank A0, while U+65E5 has no byte
    // there and goes out as the decimal entity 26085. An empty cell gets a blank entity, and a CR
    // LF inside a cell is kept. In these literals a hex escape takes in every hex digit after it,
    // so a letter from a to f could not follow one directly.
    const std::string expected =
        "<html>\r\n"
        " <head>  \r\n"
        "   <meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1250\">\r\n"
        "   <meta name=\"GENERATOR\" content=\"Vortil - Brennix software\">\r\n"
        "   <title> Vortil </title>\r\n"
        " </head>\r\n"
        "<body>\r\n"
        "CD: <strong>&lt;script&gt;&amp;&quot;</strong><br><br>\r\n"
        "<table rows=\"2\" bgColor=\"#ffffff\" border=\"1\" Bordercolor=\"#000000\" "
        "cellpadding=\"2\" cellspacing=\"0\" Align=\"center\" >\r\n"
        "<tr>\r\n"
        "<th  >Sorsz\xE1m </th>\r\n"
        "<th  >N\xE9v </th>\r\n"
        "<th  >Megj </th>\r\n"
        "</tr>\r\n"
        "<tr>\r\n"
        "<td nowrap  >1 </td>\r\n"
        "<td nowrap  >a&lt;b&gt;&amp;c </td>\r\n"
        "<td nowrap  >&nbsp </td>\r\n"
        "</tr>\r\n"
        "<tr>\r\n"
        "<td nowrap  >2 </td>\r\n"
        "<td nowrap  >\xD5\xA0&#26085; </td>\r\n"
        "<td nowrap  >say &quot;hi&quot;\r\nok </td>\r\n"
        "</tr>\r\n"
        "</table>\r\n"
        "<br><br><center><small>Lista k\xE9sz\xFClt: 2026. 03. 10. 12:05:09<br><br>\r\n"
        "<a href=\"http://www.brennix.hu\">www.brennix.hu</a></small></center>\r\n"
        "</body></html>\r\n";
    EXPECT_EQ(readFile(file), expected);
    EXPECT_TRUE(table.Table.Eof());
}

// The page as its lines give it: each line followed by CR LF, the whole converted at once.
std::string PageOfLines(TKDataSetToHTML& html)
{
    std::vector<std::string> lines;
    html.WriteHTMLLines(&lines);
    std::string page;
    for (const std::string& line : lines) {
        page += line + "\r\n";
    }
    return platform::utf8ToWin1250Html(page);
}

// A random text: letters of the code page and outside it, the HTML special characters, invalid
// and cut sequences; now and then empty, and one in longOdds (none for 0) tens of kilobytes long.
std::string RandomText(testsupport::SeededRandom& random, int longOdds = 0)
{
    // Lone lead and trail bytes, an overlong form, a surrogate and cut sequences stand beside
    // whole letters. Joined at random they can also complete one another: C3 followed by 80 is the
    // valid "À".
    const char* const kParts[] = {"a",           "Z9",    " ",        "\t",       "&",
                                  "<",           ">",     "\"",       "&amp;",    "\r\n",
                                  "'",           "árvíz", "TŰRŐ",     "€",        "\xC2\xA0",
                                  "→",           "日本",  "😀",        "Ã",        "\xC3",
                                  "\xFF",        "\x80",  "\xE6\x97", "\xC0\xAF", "\xED\xA0\x80",
                                  "\xF0\x9F\x98"};
    if (random(0, 5) == 0) {
        return "";
    }
    std::string text;
    for (int i = random(1, 12); i > 0; --i) {
        text += kParts[random(0, static_cast<int>(std::size(kParts)) - 1)];
    }
    if (longOdds > 0 && random(1, longOdds) == 1) {
        // A copy is needed because text grows in the loop. It is not empty, as at least one part
        // was added above, so the loop ends; whole units are added, so the drawn size is passed by
        // less than one unit.
        const std::string unit = text;
        for (int size = random(20'000, 100'000); static_cast<int>(text.size()) < size;) {
            text += unit;
        }
    }
    return text;
}

// Random tables, their labels, page head, foot and table attributes: the page written to a file
// has the bytes of the page its lines give, with and without a cell handler, and visits the
// records as the lines do.
TEST_F(HtmlWriterTest, FileHasTheBytesOfItsLinesOnRandomTables)
{
    testsupport::SeededRandom random(20261216);
    std::size_t largest = 0;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        dmq::TdmqMemTable table;
        db::TFieldDefs& defs = table.FieldDefs();
        defs.Add("Sorszám", db::ftAutoInc, 0, false);
        defs.Add("Név", db::ftString, 255, false);
        defs.Add("Megjegyzés", db::ftMemo, 0, false);
        defs.Add("Méret", db::ftLargeint, 0, false);
        defs.Add("Dátum", db::ftDateTime, 0, false);
        table.Open();
        for (int i = 0; i < table.Fields().Count(); ++i) {
            db::TField& field = table.Fields()[i];
            // About one field in five is hidden, so the set of columns varies, and a round with no
            // visible field can occur.
            field.SetVisible(random(0, 4) != 0);
            if (random(0, 3) == 0) {
                field.SetDisplayLabel(RandomText(random));
            }
        }
        // A few tables have many long texts, which make a page of several megabytes.
        const int longOdds = random(0, 4) == 0 ? 2 : 50;
        for (int row = random(0, 40); row > 0; --row) {
            table.Append();
            table.FieldByName("Név").SetAsString(RandomText(random));
            table.FieldByName("Megjegyzés").SetAsString(RandomText(random, longOdds));
            if (random(0, 4) != 0) {
                // Sizes go up to 2 to the power 38, well past 32 bits. In about one row of five
                // the field is given no value, as with the date below.
                table.FieldByName("Méret").SetAsLargeInt(std::int64_t{random(-1, 1 << 30)} << 8);
            }
            if (random(0, 4) != 0) {
                table.FieldByName("Dátum").SetAsDateTime(random(1, 60'000) +
                                                         random(0, 999) / 1000.0);
            }
            table.Post();
        }
        TKDataSetToHTML html;
        html.DataSet = &table;
        if (random(0, 3) != 0) {
            html.Header = ExportPageHeader(RandomText(random));
            html.Footer = ExportPageFooter(platform::EncodeDate(2026, 3, 10), RandomText(random));
        }
        html.tableAttributes.style = RandomText(random);
        html.tableAttributes.hAlign = RandomText(random);
        int scrolls = 0;
        // Attached only after the rows are in, so the count holds just the moves made while a page
        // is written.
        table.AfterScroll = [&scrolls](db::TDataSet&) { ++scrolls; };

        const std::string file = m_tree.path("random.html");
        // The save has to come before PageOfLines(): it fills an empty Header and Footer with
        // default lines and leaves them in html, whereas WriteHTMLLines() writes only what is
        // there. In the reverse order the rounds without a head would compare unlike pages.
        html.SaveHTMLToFile(file);
        const int fileScrolls = scrolls;
        EXPECT_TRUE(table.Eof());
        scrolls = 0;
        const std::string expected = PageOfLines(html);
        EXPECT_EQ(fileScrolls, scrolls);
        ASSERT_EQ(readFile(file), expected);
        largest = std::max(largest, expected.size());

        html.OnFormatCell = [](TKDataSetToHTML&, int, int, const std::string&, std::string&,
                               std::string&) {};
        html.SaveHTMLToFile(file);
        ASSERT_EQ(readFile(file), expected);
    }
    // Some page was larger than the piece of a megabyte that a page is kept in.
    EXPECT_GT(largest, std::size_t{1} << 20);
}

TEST_F(HtmlWriterTest, EmptyTableGivesHeaderRowAndDefaultLinesThatStay)
{
    ExportTable table;
    TKDataSetToHTML html;
    html.DataSet = &table.Table;
    const std::string file = m_tree.path("empty.html");
    // Head and foot are empty here, so the save puts the default lines into them, and they remain
    // for later calls on the same object. With no records the row of titles is still written.
    html.SaveHTMLToFile(file);
    EXPECT_EQ(readFile(file),
              "<html>\r\n<head> <title> DataSet </title> </head>\r\n<body>\r\n"
              "<table rows=\"0\" bgColor=\"#ffffff\" border=\"1\" Bordercolor=\"#000000\" "
              "cellpadding=\"2\" cellspacing=\"0\" Align=\"center\" >\r\n"
              "<tr>\r\n<th  >Sorsz\xE1m </th>\r\n<th  >N\xE9v </th>\r\n<th  >Megj </th>\r\n"
              "</tr>\r\n</table>\r\n</body>\r\n</html>\r\n");
    EXPECT_EQ(html.Header, (std::vector<std::string>{
                               "<html>", "<head> <title> DataSet </title> </head>", "<body>"}));
    EXPECT_EQ(html.Footer, (std::vector<std::string>{"</body>", "</html>"}));
}

TEST_F(HtmlWriterTest, FormatCellSeesEscapedTextsAndHiddenFieldsAreLeftOut)
{
    ExportTable table;
    table.Add("x&y", "");
    table.Table.FieldByName("Megj").SetVisible(false);
    TKDataSetToHTML html;
    html.DataSet = &table.Table;
    std::vector<std::string> calls;
    // Row 0 is the row of titles; records and columns count from 1. The data arrives escaped, and
    // what the handler leaves is written without further escaping, which is how the bold tags
    // survive. A handler that adds raw text therefore has to escape it itself. Its attributes land
    // after "nowrap".
    html.OnFormatCell = [&](TKDataSetToHTML&, int row, int column, const std::string& field,
                            std::string& attributes, std::string& data) {
        calls.push_back(std::to_string(row) + "," + std::to_string(column) + "," + field + "," +
                        data);
        if (row == 1 && column == 2) {
            attributes = "class=\"n\"";
            data = "<b>" + data + "</b>";
        }
    };
    // The old line must disappear, as the list is replaced and not extended. Header was not set
    // and no save has filled it, so the result is the table alone, without a page head.
    std::vector<std::string> lines{"old"};
    html.WriteHTMLLines(&lines);
    EXPECT_EQ(calls, (std::vector<std::string>{"0,1,Sorszám,Sorszám", "0,2,Név,Név",
                                               "1,1,Sorszám,1", "1,2,Név,x&amp;y"}));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "<table rows=\"1\" bgColor=\"#ffffff\" border=\"1\" "
                         "Bordercolor=\"#000000\" cellpadding=\"2\" cellspacing=\"0\" "
                         "Align=\"center\" >",
                         "<tr>", "<th  >Sorszám </th>", "<th  >Név </th>", "</tr>", "<tr>",
                         "<td nowrap  >1 </td>", "<td nowrap class=\"n\" ><b>x&amp;y</b> </td>",
                         "</tr>", "</table>"}));
}

// The page into lines and into a file: both name what is missing, and no file is written.
TEST(HtmlWriterErrors, NamesWhatIsMissing)
{
    TempTree tree;
    ExportTable table;
    TKDataSetToHTML html;
    std::vector<std::string> lines;
    const std::string file = tree.path("page.html");
    const auto failures = [&] {
        return testsupport::messageOf([&] { html.WriteHTMLLines(&lines); }) + " / " +
               testsupport::messageOf([&] { html.SaveHTMLToFile(file); });
    };
    EXPECT_EQ(failures(), "Dataset is not specified / Dataset is not specified");
    html.DataSet = &table.Table;
    // The dataset is set and open by now, which leaves the missing list as the one thing to
    // report.
    EXPECT_EQ(testsupport::messageOf([&] { html.WriteHTMLLines(nullptr); }),
              "Strings not assigned");
    table.Table.Close();
    EXPECT_EQ(failures(), "Dataset is not active / Dataset is not active");
    // The dataset is checked before the file is made, so neither failed save leaves anything under
    // this name.
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(TableAttributes, FollowTheirOrderNegativeValuesAndFrame)
{
    TKHTMLTableAttrib attributes;
    EXPECT_EQ(attributes.GetAttributeText(),
              "bgColor=\"#ffffff\" border=\"1\" Bordercolor=\"#000000\" cellpadding=\"2\" "
              "cellspacing=\"0\" Align=\"center\" ");
    // After a negative value the attribute reads as its default: border -5 gives 1 and padding -1
    // gives 2, not 0. Zero itself is accepted, as the later border of 0 shows.
    attributes.setBorder(-5);
    attributes.setCellpadding(-1);
    attributes.setCellspacing(-2);
    EXPECT_EQ(attributes.border(), 1);
    EXPECT_EQ(attributes.cellpadding(), 2);
    EXPECT_EQ(attributes.cellspacing(), 0);
    attributes.Background = "bg.png";
    // An attribute with an empty text is left out, name included, while a number is written even
    // when it is 0. Each attribute ends in a blank, which parts it from the next one and from the
    // end of the tag.
    attributes.BGColor.clear();
    attributes.BorderColor.clear();
    attributes.vAlign.clear();
    attributes.hAlign = "left";
    attributes.style = "s";
    attributes.styleClass = "c";
    attributes.setBorder(0);
    attributes.FrameValue = TTableFrameType::ftBox;
    EXPECT_EQ(attributes.GetAttributeText(),
              "Background=\"bg.png\" border=\"0\" cellpadding=\"2\" cellspacing=\"0\" "
              "halign=\"left\" STYLE=\"s\" CLASS=\"c\" FRAME=\"box\" ");
    // With no frame value set, as in the first check, FRAME is absent; ftVoid is a value of its
    // own and is written.
    attributes.FrameValue = TTableFrameType::ftVoid;
    EXPECT_NE(attributes.GetAttributeText().find("FRAME=\"void\" "), std::string::npos);
}

TEST_F(TextWriterTest, TabAndSemicolonFilesHaveTheBytesOfTheLayout)
{
    ExportTable table;
    table.AddSample();
    TKDatasetToText text;
    text.Dataset = &table.Table;
    const std::string txt = m_tree.path("list.txt");
    // There is no line of titles, and the tab is the delimiter when none is set. Quotes inside a
    // value are doubled and markup is left alone; the character without a Windows-1250 byte
    // becomes "?", not an entity as in the page. The CR LF in the note is kept, so that record
    // spans two lines of the file.
    text.SaveTextToFile(txt);
    EXPECT_EQ(readFile(txt), "\"1\"\t\"a<b>&c\"\t\"\"\r\n"
                             "\"2\"\t\"\xD5\xA0?\"\t\"say \"\"hi\"\"\r\nok\"\r\n");
    text.Delimiter = ';';
    const std::string csv = m_tree.path("list.csv");
    // The first save left the table at its end, yet both records are written again, so a save does
    // not depend on where the cursor stands.
    text.SaveTextToFile(csv);
    EXPECT_EQ(readFile(csv), "\"1\";\"a<b>&c\";\"\"\r\n"
                             "\"2\";\"\xD5\xA0?\";\"say \"\"hi\"\"\r\nok\"\r\n");
    EXPECT_TRUE(table.Table.Eof());
    EXPECT_FALSE(std::filesystem::exists(m_tree.path("list.mem")));
}

TEST_F(TextWriterTest, NameWithoutExtensionGetsTxtAndEmptyTableGivesEmptyFile)
{
    ExportTable table;
    TKDatasetToText text;
    text.Dataset = &table.Table;
    // The dot in the folder's name must not pass for an extension: "a.b/list" still becomes
    // "a.b/list.txt". Without records the file is made all the same, with no bytes.
    const std::string folder = m_tree.mkdir("a.b");
    text.SaveTextToFile(folder + "/list");
    EXPECT_TRUE(std::filesystem::exists(folder + "/list.txt"));
    EXPECT_EQ(readFile(folder + "/list.txt"), "");
    EXPECT_FALSE(std::filesystem::exists(folder + "/list"));
}

TEST_F(TextWriterTest, BlobsGoToTheSideFileAndTheLineCarriesTheirLength)
{
    dmq::TdmqMemTable table;
    table.FieldDefs().Add("Nev", db::ftString, 20, false);
    table.FieldDefs().Add("Megjegyzes", db::ftMemo, 0, false);
    table.FieldDefs().Add("Kiskep", db::ftGraphic, 0, false);
    table.Open();
    // The values are held as C strings, so the picture's bytes must not include a zero, which
    // would end them early.
    for (const auto& [name, memo, picture] :
         {std::tuple{"a", "\xC5\x91r", "\x01\x02\x03"}, std::tuple{"b", "", ""}}) {
        table.Append();
        table.FieldByName("Nev").SetAsString(name);
        table.FieldByName("Megjegyzes").SetAsString(memo);
        table.FieldByName("Kiskep").SetAsString(picture);
        table.Post();
    }
    TKDatasetToText text;
    text.Dataset = &table;
    text.Delimiter = ';';
    const std::string folder = m_tree.mkdir("x.y");
    text.SaveTextToFile(folder + "/out.csv");
    // A memo or picture column carries the number of bytes put in the side file. "őr" is three
    // bytes in UTF-8 but two in Windows-1250, so its column says 2; the picture's 3 bytes go over
    // unchanged. The side file has no separators, just 2 + 3 = 5 bytes in field order, so a reader
    // needs these lengths to split it.
    EXPECT_EQ(readFile(folder + "/out.csv"), "\"a\";\"2\";\"3\"\r\n\"b\";\"0\";\"0\"\r\n");
    // The memo in Windows-1250 ("ő" is F5), then the picture's bytes.
    EXPECT_EQ(readFile(folder + "/out.mem"), "\xF5r\x01\x02\x03");
}

TEST(TextWriterErrors, NameWhatIsMissingAndWriteNothing)
{
    TempTree tree;
    ExportTable table;
    TKDatasetToText text;
    const std::string file = tree.path("none.txt");
    EXPECT_EQ(testsupport::messageOf([&] { text.SaveTextToFile(file); }),
              "Dataset is not specified");
    text.Dataset = &table.Table;
    table.Table.Close();
    EXPECT_EQ(testsupport::messageOf([&] { text.SaveTextToFile(file); }), "Dataset is not active");
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(TextRoutines, QuoteAndJoin)
{
    // Every value is quoted, the empty one as two quotes, which makes 5 + 1 + 2 = 8 characters. An
    // empty list gives an empty text, without quotes or delimiter.
    EXPECT_EQ(JoinQuotedValues({"abc", ""}, ';', '"'), "\"abc\";\"\"");
    EXPECT_EQ(JoinQuotedValues({"abc", ""}, ';', '"').size(), 8u);
    EXPECT_EQ(QuoteText("a\"b", '"'), "\"a\"\"b\"");
    EXPECT_EQ(JoinQuotedValues({}, ';', '"'), "");
}

// A write that fails half way (the file-size limit) leaves the older file whole and no
// temporary file beside it.
TEST(ExportFileWrite, FailedWriteLeavesTheOlderFileWhole)
{
    TempTree tree;
    const std::string file = tree.write("out/list.txt", std::string("old contents"));
    ExportTable table;
    // Each record takes more than 36 bytes, so 200 of them pass 7200 and run well over the 1024
    // allowed below.
    for (int i = 0; i < 200; ++i) {
        table.Add("a fairly long name to fill the file " + std::to_string(i), "note");
    }
    TKDatasetToText text;
    text.Dataset = &table.Table;

    // Writing past the limit raises SIGXFSZ, whose default action ends the process. With the
    // signal ignored the write fails with EFBIG instead, and the writer can report it.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Only the soft limit is lowered. An unprivileged process could not raise a lowered hard limit
    // again, and the restore below would fail.
    small.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit holds for the whole process, so just the save runs under it; the message is kept
    // and compared once limit and handler are back.
    const std::string message = testsupport::messageOf([&] { text.SaveTextToFile(file); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(message,
              "Cannot create file \"" + file + "\". " + testsupport::systemErrorText(EFBIG));
    EXPECT_EQ(readFile(file), "old contents");
    int entries = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(tree.path("out"))) {
        ++entries;
    }
    // The one entry is list.txt itself; a temporary file left behind would make it two.
    EXPECT_EQ(entries, 1);
}

TEST(ExportFileWrite, MissingFolderRaisesAndWritesNothing)
{
    TempTree tree;
    ExportTable table;
    TKDataSetToHTML html;
    html.DataSet = &table.Table;
    const std::string file = tree.path("missing/page.html");
    // A missing folder is not created on the way: the save fails with the system's text for
    // ENOENT, and "missing" still does not exist afterwards.
    EXPECT_EQ(testsupport::messageOf([&] { html.SaveHTMLToFile(file); }),
              "Cannot create file \"" + file + "\". " + testsupport::systemErrorText(ENOENT));
    EXPECT_FALSE(std::filesystem::exists(tree.path("missing")));
}

} // namespace
} // namespace app
