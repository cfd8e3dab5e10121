/*
 * Exercises the catalogue browser: listing discs and folders, moving up and down, sorting,
 * lookups, comments and categories. Each test appends records to in-memory tables, builds a
 * browser over them and compares the rows it would show. Items are opened by row number, so a test
 * depends on the sort order in force and on whether a parent row stands first. Formatting settings
 * are process-wide, so the fixture installs Hungarian ones and restores the old ones afterwards.
 */
#include "app/core/BrowseUnit.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/DMUnit_Data.h"
#include "platform/DateTime.h"
#include "platform/FormatSettings.h"

namespace app {
namespace {

// The Hungarian settings group digits with a no-break space, so an ordinary space in the expected
// sizes would not match.
const std::string kNbsp = "\u00A0";

// A catalogue in a data module of its own, built record by record in table order.
class BrowseUnitTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Saved before the Hungarian settings replace them, so that TearDown can put back what
        // other tests rely on.
        m_savedSettings = platform::FormatSettings();
        platform::setFormatSettings(platform::hungarianFormatSettings());
        dmq::TdmqMemTable& t = m_dm.MemTable;
        t.SetAutoIncMinValue(kFirstFileID);
        DefineCatalogueFields(t);
        t.Open();
        DefineCategoryFields(m_dm.TypMemTable);
        m_dm.TypMemTable.Open();
    }
    void TearDown() override { platform::setFormatSettings(m_savedSettings); }

    // A disc's CDID field holds its serial number, while in files and folders the same field holds
    // the FileID of their disc. The returned FileID is therefore what the other Add methods expect
    // as disc.
    std::int32_t AddDisc(int number, const std::string& label, std::int32_t serial)
    {
        return Add(label, rkDisc, serial, -1, 0, 0, number);
    }
    // sdir is the FileID of the folder above, or 1 for the disc's root. A folder's name is its
    // whole path from the root, such as "Docs\\Sub", whereas a file is stored under its bare name.
    std::int32_t AddFolder(const std::string& nev, std::int32_t disc, std::int32_t sdir,
                           platform::TDateTime date = 0)
    {
        return Add(nev, rkFolder, disc, sdir, -1, date);
    }
    std::int32_t AddFile(const std::string& nev, std::int32_t disc, std::int32_t sdir,
                         std::int64_t size = 1, platform::TDateTime date = 0)
    {
        return Add(nev, rkFile, disc, sdir, size, date);
    }
    std::int32_t AddCategory(const std::string& name)
    {
        dmq::TdmqMemTable& t = m_dm.TypMemTable;
        t.Append();
        t.FieldByName("TipusNev").SetAsString(name);
        t.Post();
        // Read after Post, when the table has given the new record its number.
        return t.FieldByName("TypeID").AsInteger();
    }
    // Field of the record with FileID id, read straight from the table.
    std::string FieldOf(std::int32_t id, const char* field)
    {
        // Scans from the first record and leaves the table standing on the match, so the current
        // record is not preserved.
        dmq::TdmqMemTable& t = m_dm.MemTable;
        t.First();
        while (!t.Eof()) {
            if (t.FieldByName("FileID").AsInteger() == id) {
                return t.FieldByName(field).AsString();
            }
            t.Next();
        }
        // The fatal ASSERT macros need a function returning void; this one returns a string, so it
        // records the failure and goes on.
        ADD_FAILURE() << "no record " << id;
        return {};
    }
    void SetField(std::int32_t id, const char* field, std::int32_t value)
    {
        dmq::TdmqMemTable& t = m_dm.MemTable;
        // A failed assertion leaves only this helper, not the test that called it.
        ASSERT_TRUE(t.Locate("FileID", db::Variant(id), 0));
        t.Edit();
        t.FieldByName(field).SetAsInteger(value);
        t.Post();
    }

    static std::vector<std::string> Captions(const TBrowser& browser)
    {
        std::vector<std::string> captions;
        for (const TContentsItem& item : browser.Contents()) {
            captions.push_back(item.Caption);
        }
        return captions;
    }
    static std::vector<std::string> Column(const TBrowser& browser, int column)
    {
        std::vector<std::string> texts;
        for (const TContentsItem& item : browser.Contents()) {
            texts.push_back(item.ColumnText(column));
        }
        return texts;
    }
    // The disc list is filled here because ShowDisc takes a row of that list. Records added to the
    // tables afterwards are not in it.
    TBrowser MakeBrowser()
    {
        TBrowser browser(m_dm.MemTable, m_dm.TypMemTable);
        browser.FillDiscs();
        return browser;
    }

    TCatalogueData m_dm;

private:
    std::int32_t Add(const std::string& nev, std::int16_t kind, std::int32_t cdid,
                     std::int32_t sdir, std::int64_t size, platform::TDateTime date,
                     int number = -1)
    {
        dmq::TdmqMemTable& t = m_dm.MemTable;
        t.Append();
        t.FieldByName("Nev").SetAsString(nev);
        // Only discs pass a number; for files and folders the default of -1 leaves the field
        // unset.
        if (number >= 0) {
            t.FieldByName("Sorszam").SetAsInteger(number);
        }
        t.FieldByName("TipusKod").SetAsInteger(kind);
        t.FieldByName("KategoriaKod").SetAsInteger(kNoCategory);
        // Zero means no date: the field stays unset and the list shows an empty text for it.
        if (date != 0) {
            t.FieldByName("Datum").SetAsDateTime(date);
        }
        t.FieldByName("Meret").SetAsLargeInt(size);
        t.FieldByName("CDID").SetAsInteger(cdid);
        t.FieldByName("SDirID").SetAsInteger(sdir);
        t.Post();
        return t.FieldByName("FileID").AsInteger();
    }

    platform::TFormatSettings m_savedSettings;
};

// Disc 1 "Mentés": root files b.txt and A.txt, folder Docs holding Docs\Sub (holding
// Docs\Sub\Deep and deep.txt) and doc.txt; then disc 2 "Másik" with one file.
class BrowseTreeTest : public BrowseUnitTest
{
protected:
    // The records are deliberately not in display order: Docs is added before the root files, and
    // "b.txt" before "A.txt". A listing that merely followed the table would fail the order
    // checks.
    void SetUp() override
    {
        BrowseUnitTest::SetUp();
        m_disc = AddDisc(1, "Mentés", 0x1A2B3C4D);
        m_docs = AddFolder("Docs", m_disc, 1);
        m_doc = AddFile("doc.txt", m_disc, m_docs);
        m_sub = AddFolder("Docs\\Sub", m_disc, m_docs);
        m_deep = AddFolder("Docs\\Sub\\Deep", m_disc, m_sub);
        AddFile("deep.txt", m_disc, m_sub);
        AddFile("b.txt", m_disc, 1);
        AddFile("A.txt", m_disc, 1);
        m_other = AddDisc(2, "Másik", 0x55);
        AddFile("other.txt", m_other, 1);
    }

    std::int32_t m_disc = 0;
    std::int32_t m_docs = 0;
    std::int32_t m_doc = 0;
    std::int32_t m_sub = 0;
    std::int32_t m_deep = 0;
    std::int32_t m_other = 0;
};

TEST_F(BrowseTreeTest, ShowingADiscListsItsRootWithoutParentFilesFirst)
{
    TBrowser browser = MakeBrowser();
    ASSERT_EQ(browser.Discs().size(), 2u);
    EXPECT_EQ(browser.ShowDisc(0), "1 : Mentés");
    EXPECT_EQ(browser.CurrentDiscId, std::to_string(m_disc));
    EXPECT_EQ(browser.CurrentPath, "");
    EXPECT_EQ(browser.SelectedId, m_disc);
    EXPECT_EQ(browser.CurrentFolderCode(), 1);
    EXPECT_FALSE(browser.CanGoUp());
    // Files come before folders, and "A.txt" and "b.txt" are ordered by name although the table
    // holds them the other way round.
    EXPECT_EQ(Captions(browser), (std::vector<std::string>{"A.txt", "b.txt", "Docs"}));
    EXPECT_EQ(Column(browser, ccType), (std::vector<std::string>{"0", "0", "1"}));
    EXPECT_EQ(browser.Contents()[2].ColumnText(ccSize), kFolderSizeText);
    EXPECT_EQ(browser.Contents()[2].Picture, 1);
    EXPECT_EQ(browser.Contents()[2].ColumnText(ccId), std::to_string(m_docs));

    EXPECT_EQ(browser.ShowDisc(1), "2 : Másik");
    EXPECT_EQ(Captions(browser), (std::vector<std::string>{"other.txt"}));
}

TEST_F(BrowseTreeTest, EnteringAFolderPutsTheParentFirstAndNeverListsAGrandchild)
{
    TBrowser browser = MakeBrowser();
    browser.ShowDisc(0);
    // The root lists A.txt, b.txt and Docs, so row 2 is the folder.
    ASSERT_EQ(browser.OpenItem(2), TBrowser::TOpenResult::Navigated);
    EXPECT_EQ(browser.CurrentPath, "Docs\\");
    EXPECT_EQ(browser.CurrentFolderCode(), m_docs);
    EXPECT_TRUE(browser.CanGoUp());
    // Deep is missing because its parent is Sub, not Docs. Sub is stored as "Docs\\Sub", but its
    // caption is only the last part of the path.
    EXPECT_EQ(Captions(browser), (std::vector<std::string>{"<..>", "doc.txt", "Sub"}));
    const TContentsItem& parent = browser.Contents()[0];
    EXPECT_EQ(parent.Picture, 0);
    EXPECT_EQ(parent.ColumnText(ccId), "-1");
    EXPECT_EQ(parent.ColumnText(ccType), "");
    EXPECT_EQ(parent.ColumnText(ccSize), "");

    // Row 2 again, but now it is Sub: the parent row has taken place 0 and doc.txt place 1.
    ASSERT_EQ(browser.OpenItem(2), TBrowser::TOpenResult::Navigated);
    EXPECT_EQ(browser.CurrentPath, "Docs\\Sub\\");
    EXPECT_EQ(Captions(browser), (std::vector<std::string>{"<..>", "deep.txt", "Deep"}));
}

TEST_F(BrowseTreeTest, EveryWayUpShowsTheFolderAbove)
{
    struct Case
    {
        const char* name;
        bool (*up)(TBrowser&);
    };
    // Row 0 of any folder below the root is the parent item, so opening it must have the same
    // effect as the up command. The lambdas capture nothing, which lets them convert to plain
    // function pointers.
    const Case kCases[] = {
        {"parent item",
         [](TBrowser& b) { return b.OpenItem(0) == TBrowser::TOpenResult::Navigated; }},
        {"up command", [](TBrowser& b) { return b.GoUp(); }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TBrowser browser = MakeBrowser();
        browser.ShowDisc(0);
        browser.OpenItem(2);
        browser.OpenItem(2);
        ASSERT_EQ(browser.CurrentPath, "Docs\\Sub\\");

        ASSERT_TRUE(c.up(browser));
        EXPECT_EQ(browser.CurrentPath, "Docs\\");
        EXPECT_EQ(browser.CurrentFolderCode(), m_docs);
        EXPECT_EQ(Captions(browser), (std::vector<std::string>{"<..>", "doc.txt", "Sub"}));

        ASSERT_TRUE(c.up(browser));
        EXPECT_EQ(browser.CurrentPath, "");
        EXPECT_EQ(browser.CurrentFolderCode(), 1);
        EXPECT_EQ(Captions(browser), (std::vector<std::string>{"A.txt", "b.txt", "Docs"}));
        EXPECT_FALSE(browser.CanGoUp());
        // At the root there is nowhere to go: the call reports false, and the listing checked next
        // must be unchanged.
        EXPECT_FALSE(browser.GoUp());
        EXPECT_EQ(Captions(browser), (std::vector<std::string>{"A.txt", "b.txt", "Docs"}));
    }
}

TEST_F(BrowseTreeTest, OpeningAFileOrAVanishedItemKeepsTheView)
{
    TBrowser browser = MakeBrowser();
    browser.ShowDisc(0);
    browser.OpenItem(2);
    EXPECT_EQ(browser.OpenItem(1), TBrowser::TOpenResult::File);
    EXPECT_EQ(browser.OpenItem(-1), TBrowser::TOpenResult::Nothing);
    // The view has rows 0 to 2, so 3 is the first row past the end, just as -1 stands for no row.
    EXPECT_EQ(browser.OpenItem(3), TBrowser::TOpenResult::Nothing);
    // Sub is deleted from the table while the view still lists it in row 2. Opening it must notice
    // the lost record and leave path and rows alone.
    m_dm.MemTable.Locate("FileID", db::Variant(m_sub), 0);
    m_dm.MemTable.Delete();
    EXPECT_EQ(browser.OpenItem(2), TBrowser::TOpenResult::Nothing);
    EXPECT_EQ(browser.CurrentPath, "Docs\\");
    EXPECT_EQ(Captions(browser), (std::vector<std::string>{"<..>", "doc.txt", "Sub"}));
}

TEST_F(BrowseTreeTest, GoingUpToAFolderWhoseRecordHasGoneKeepsTheView)
{
    TBrowser browser = MakeBrowser();
    browser.ShowDisc(0);
    browser.OpenItem(2);
    browser.OpenItem(2);
    // The view stands in Docs\Sub, so going up needs the record of Docs, which is removed here.
    // The path must stay at the deeper folder rather than change halfway.
    m_dm.MemTable.Locate("FileID", db::Variant(m_docs), 0);
    m_dm.MemTable.Delete();
    EXPECT_FALSE(browser.GoUp());
    EXPECT_EQ(browser.CurrentPath, "Docs\\Sub\\");
}

// The second disc's FileID is the first disc's serial number (its CDID): the first record whose
// CDID equals the second disc's id is the first disc's record.
TEST_F(BrowseUnitTest, ADiscWhoseSerialEqualsAnotherDiscsIdDoesNotHijackItsList)
{
    const std::int32_t first = AddDisc(1, "Első", 0);
    const std::int32_t firstFolder = AddFolder("Képek", first, 1);
    AddFile("kép.jpg", first, firstFolder);
    const std::int32_t second = AddDisc(2, "Második", 0x77);
    const std::int32_t secondFolder = AddFolder("Zene", second, 1);
    AddFile("dal.mp3", second, secondFolder);
    AddFile("lista.txt", second, 1);
    // Done last because the second disc's FileID is known only once it has been added. From here
    // on the first disc's own record carries the same CDID as everything on the second disc.
    SetField(first, "CDID", second);

    TBrowser browser = MakeBrowser();
    browser.ShowDisc(1);
    EXPECT_EQ(Captions(browser), (std::vector<std::string>{"lista.txt", "Zene"}));
    ASSERT_EQ(browser.OpenItem(1), TBrowser::TOpenResult::Navigated);
    EXPECT_EQ(Captions(browser), (std::vector<std::string>{"<..>", "dal.mp3"}));
    ASSERT_TRUE(browser.GoUp());
    EXPECT_EQ(Captions(browser), (std::vector<std::string>{"lista.txt", "Zene"}));

    browser.ShowDisc(0);
    // The first disc still lists its folder, since that folder's CDID is the first disc's FileID,
    // which did not change.
    EXPECT_EQ(Captions(browser), (std::vector<std::string>{"Képek"}));
}

TEST_F(BrowseUnitTest, SizesSortByValueAndShowWithThousandSeparators)
{
    const std::int32_t disc = AddDisc(1, "D", 1);
    const std::int32_t folder = AddFolder("F", disc, 1);
    AddFolder("F\\Z", disc, folder);
    AddFile("a", disc, folder, 12'000);
    // Above 2,147,483,647, the largest signed 32-bit number, so a size cut to 32 bits would land
    // in the wrong place.
    AddFile("b", disc, folder, 3'221'225'472);
    AddFolder("F\\Y", disc, folder);
    AddFile("c", disc, folder, 999);
    AddFile("d", disc, folder, 1'000);
    AddFile("e", disc, folder, 0);
    AddFile("f", disc, folder, 1'234'567);

    TBrowser browser = MakeBrowser();
    browser.ShowDisc(0);
    // The root has no parent row and only one entry, so row 0 is the folder F.
    browser.OpenItem(0);
    browser.SortContents(ccSize);
    EXPECT_EQ(browser.SortColumn, ccSize);
    // By value the files run 0, 999, 1000, 12000, 1234567 and 3221225472; as text, "999" would
    // come after "12 000". The parent row stays first and the folders last, ordered by name
    // although Z was added before Y.
    EXPECT_EQ(Captions(browser),
              (std::vector<std::string>{"<..>", "e", "c", "d", "a", "f", "b", "Y", "Z"}));
    // The first empty text belongs to the parent row, the second to the file of size 0.
    EXPECT_EQ(Column(browser, ccSize),
              (std::vector<std::string>{"", "", "999", "1" + kNbsp + "000", "12" + kNbsp + "000",
                                        "1" + kNbsp + "234" + kNbsp + "567",
                                        "3" + kNbsp + "221" + kNbsp + "225" + kNbsp + "472",
                                        kFolderSizeText, kFolderSizeText}));

    browser.SortContents(ccName);
    EXPECT_EQ(Captions(browser),
              (std::vector<std::string>{"<..>", "a", "b", "c", "d", "e", "f", "Y", "Z"}));
}

TEST_F(BrowseUnitTest, DatesSortByValueNotByText)
{
    const std::int32_t disc = AddDisc(1, "D", 1);
    const platform::TDateTime day = platform::EncodeDate(2026, 3, 10);
    AddFile("ten", disc, 1, 1, day + platform::EncodeTime(10, 0, 0, 0));
    AddFile("nine", disc, 1, 1, day + platform::EncodeTime(9, 0, 0, 0));
    AddFolder("evening", disc, 1, day + platform::EncodeTime(21, 30, 0, 0));
    AddFile("undated", disc, 1, 1);
    AddFile("earlier", disc, 1, 1, platform::EncodeDate(2025, 12, 31));

    TBrowser browser = MakeBrowser();
    browser.ShowDisc(0);
    browser.SortContents(ccDate);
    // As text, 10:00:00 would precede 9:00:00, since "1" sorts before "9". The undated file comes
    // first, and the folder stays behind all files.
    EXPECT_EQ(Captions(browser),
              (std::vector<std::string>{"undated", "earlier", "nine", "ten", "evening"}));
    // A date at midnight is shown without a time, as for the file "earlier".
    EXPECT_EQ(Column(browser, ccDate),
              (std::vector<std::string>{"", "2025. 12. 31.", "2026. 03. 10. 9:00:00",
                                        "2026. 03. 10. 10:00:00", "2026. 03. 10. 21:30:00"}));
}

TEST_F(BrowseUnitTest, NamesFoldOnlyAToZAndTheSharedSortColumnOrdersTheNextListing)
{
    const std::int32_t disc = AddDisc(1, "D", 1);
    AddFile("b", disc, 1, 5);
    AddFile("Á", disc, 1, 1);
    AddFile("B2", disc, 1, 3);
    AddFile("a", disc, 1, 9);
    AddFolder("a mappa", disc, 1);
    AddDisc(2, "C", 2);

    TBrowser browser = MakeBrowser();
    browser.ShowDisc(0);
    // Folding case puts "b" before "B2"; unfolded, the capital B would come before both "a" and
    // "b". "Á" is not folded to a plain letter and follows the ASCII names.
    EXPECT_EQ(Captions(browser), (std::vector<std::string>{"a", "b", "B2", "Á", "a mappa"}));

    // "Kötet név szerint" on the disc list, then another listing: the contents sort by size.
    browser.SortDiscs(1);
    EXPECT_EQ(browser.Discs()[0].Label, "C");
    // Sorting by label has moved disc "D" to row 1. Column 1 is the size column in the contents,
    // so the files now run by their sizes 1, 3, 5 and 9.
    browser.ShowDisc(1);
    EXPECT_EQ(Captions(browser), (std::vector<std::string>{"Á", "B2", "b", "a", "a mappa"}));
}

TEST_F(BrowseUnitTest, DiscListSortsNumbersAsNumbers)
{
    AddDisc(10, "b", 1);
    AddDisc(9, "C", 2);
    AddDisc(100, "a", 3);
    TBrowser browser = MakeBrowser();
    auto numbers = [&browser] {
        std::vector<std::string> texts;
        for (const TDiscItem& disc : browser.Discs()) {
            texts.push_back(disc.Number);
        }
        return texts;
    };
    EXPECT_EQ(numbers(), (std::vector<std::string>{"10", "9", "100"}));
    // As text the order would be 10, 100, 9; the expected one shows that the numbers are compared
    // as numbers.
    browser.SortDiscs(0);
    EXPECT_EQ(numbers(), (std::vector<std::string>{"9", "10", "100"}));
    browser.SortDiscs(1);
    // The labels sort as a, b, C regardless of case; by raw character codes the capital C would
    // come first.
    EXPECT_EQ(numbers(), (std::vector<std::string>{"100", "10", "9"}));
}

TEST_F(BrowseTreeTest, LookupsByIdAndDiscNumberAndLabel)
{
    TBrowser browser = MakeBrowser();
    EXPECT_EQ(browser.RecordKindById(m_disc), rkDisc);
    EXPECT_EQ(browser.RecordKindById(m_docs), rkFolder);
    EXPECT_EQ(browser.RecordKindById(m_doc), rkFile);
    EXPECT_EQ(browser.RecordKindById(9999), -1);

    std::string number;
    std::string label;
    browser.GetDiscNumberAndLabel(m_other, number, label);
    EXPECT_EQ(number, "2");
    EXPECT_EQ(label, "Másik");
    browser.GetDiscNumberAndLabel(m_docs, number, label);
    EXPECT_EQ(number, "??");
    EXPECT_EQ(label, "??");
}

TEST(BrowseMemoTest, CommentAndMemoTextConvertLineBreaks)
{
    struct Case
    {
        const char* comment;
        const char* memo;
    };
    // Every kind of line break becomes a single "\n", and the one break that ends the comment is
    // dropped. Empty lines at the start are kept.
    const Case kToMemo[] = {
        {"", ""},
        {"egy", "egy"},
        {"egy\r\nkettő\r\n", "egy\nkettő"},
        {"egy\rkettő\nhárom", "egy\nkettő\nhárom"},
        {"\r\n\r\nvég\r\n", "\n\nvég"},
    };
    for (const Case& c : kToMemo) {
        SCOPED_TRACE(c.comment);
        EXPECT_EQ(MemoTextFromComment(c.comment), c.memo);
    }
    // Here the second member is the input and the first the expected result. Each line gets a
    // "\r\n", including the last, so "egy\nkettő" gives the same comment with or without a final
    // "\n". Empty text stays empty rather than becoming one blank line.
    const Case kToComment[] = {
        {"", ""},
        {"egy\r\n", "egy"},
        {"egy\r\nkettő\r\n", "egy\nkettő"},
        {"egy\r\nkettő\r\n", "egy\nkettő\n"},
        {"egy\r\n\r\nhárom\r\n", "egy\n\nhárom"},
    };
    for (const Case& c : kToComment) {
        SCOPED_TRACE(c.memo);
        EXPECT_EQ(CommentFromMemoText(c.memo), c.comment);
    }
}

TEST_F(BrowseTreeTest, ACommentIsSavedWithCrLfAndShownAgain)
{
    TBrowser browser = MakeBrowser();
    browser.ShowDisc(0);
    const int docs = browser.ContentsRowOf(m_docs);
    ASSERT_GE(docs, 0);
    TRecordDetails details = browser.SelectContentsItem(docs);
    EXPECT_TRUE(details.Found);
    EXPECT_EQ(details.MemoText, "");
    EXPECT_EQ(browser.SelectedId, m_docs);

    ASSERT_TRUE(browser.SaveComment("első sor\nmásodik sor"));
    EXPECT_EQ(FieldOf(m_docs, "Megjegyzes"), "első sor\r\nmásodik sor\r\n");

    // Selecting another row and coming back makes the browser fetch the details again, so the next
    // check sees the saved comment in the form shown to the user.
    browser.SelectContentsItem(0);
    details = browser.SelectContentsItem(docs);
    EXPECT_EQ(details.MemoText, "első sor\nmásodik sor");

    // The parent item and no selection show nothing; a comment for a vanished record is lost.
    browser.OpenItem(docs);
    EXPECT_FALSE(browser.SelectContentsItem(0).Found);
    EXPECT_EQ(browser.SelectedId, -1);
    EXPECT_FALSE(browser.SelectContentsItem(-1).Found);
    // With nothing selected there is no record to write to, so the text is refused and the call
    // reports false.
    EXPECT_FALSE(browser.SaveComment("elveszik"));
}

TEST_F(BrowseTreeTest, DetailsKeepTheCataloguesCurrentRecord)
{
    TBrowser browser = MakeBrowser();
    // Puts the table on a record other than the one asked for, so that a lookup which failed to
    // return to it would be seen.
    ASSERT_TRUE(m_dm.MemTable.Locate("FileID", db::Variant(m_deep), 0));
    const TRecordDetails details = browser.RecordDetails(m_docs);
    EXPECT_TRUE(details.Found);
    EXPECT_EQ(m_dm.MemTable.FieldByName("FileID").AsInteger(), m_deep);
    EXPECT_FALSE(browser.RecordDetails(9999).Found);
}

TEST_F(BrowseTreeTest, AssigningACategoryStoresItsIdAndTheListShowsItsName)
{
    const std::int32_t first = AddCategory("Szöveg");
    // Two categories share one name, so only the stored number can show that the chosen one was
    // assigned.
    const std::int32_t twin = AddCategory("Szöveg");
    ASSERT_NE(first, twin);
    TBrowser browser = MakeBrowser();
    browser.ShowDisc(0);
    const int docs = browser.ContentsRowOf(m_docs);
    browser.SelectContentsItem(docs);
    ASSERT_TRUE(browser.AssignCategory(static_cast<std::int16_t>(twin)));
    EXPECT_EQ(FieldOf(m_docs, "KategoriaKod"), std::to_string(twin));

    // The folder is listed again before the category column is checked, and the row is looked up
    // anew instead of relying on the earlier position.
    browser.ListCurrentFolder();
    const int row = browser.ContentsRowOf(m_docs);
    ASSERT_GE(row, 0);
    EXPECT_EQ(browser.Contents()[static_cast<std::size_t>(row)].ColumnText(ccCategory), "Szöveg");
    EXPECT_EQ(browser.SelectContentsItem(row).CategoryId, twin);
    // doc.txt was added without a category, which the details report as -1.
    EXPECT_EQ(browser.SelectContentsItem(browser.ContentsRowOf(m_doc)).CategoryId, -1);
}

} // namespace
} // namespace app
