/*
 * Checks the name and category filter from the typed text to the sorted and exported rows. The
 * first tests cover the pure functions: warnings, search text, filter expression, and sort keys
 * compared with the plain text comparison on random input. The others use FilterFillTest, which
 * attaches a query table to a small catalogue, sets the filter on it and lets TFilterResult
 * collect the rows. Sorting works on the rows already collected, so a test that wants table order
 * has to fill again. Expected rows depend on the Hungarian formats that the fixture sets for the
 * process.
 */
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/SzuresUnit_Filter.h"
#include "platform/FormatSettings.h"
#include "platform/TextCompare.h"
#include "tests/app_core/FilterCatalogue.h"
#include "tests/support/SeededRandom.h"

namespace app {
namespace {

TEST(FilterConditions, WarningsSearchTextAndExpression)
{
    struct Case
    {
        const char* Name;
        const char* Typed;
        bool AllCategories;
        TFilterWarning Warning;
        const char* SearchText;
    };
    // The length check counts characters as typed, blanks included: "   ab" has five and passes,
    // though only "AB" is searched, while "ééé" has three and is short in spite of its six bytes.
    // Nothing typed is a missing condition over all categories, but only a short name part within
    // one. The search text is trimmed and only a to z are raised.
    const Case kCases[] = {
        {"nothing", "", true, TFilterWarning::NoCondition, ""},
        {"blanks only", "  \t", true, TFilterWarning::NoCondition, ""},
        {"nothing within a category", "", false, TFilterWarning::ShortNamePart, ""},
        {"three letters", "abc", true, TFilterWarning::ShortNamePart, "ABC"},
        {"three blanks and two letters", "   ab", true, TFilterWarning::None, "AB"},
        {"three accented letters are three characters", "ééé", false, TFilterWarning::ShortNamePart,
         "ééé"},
        {"four characters", "zene", true, TFilterWarning::None, "ZENE"},
        {"accents keep their case", " élet ", true, TFilterWarning::None, "éLET"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(FilterWarningFor(c.Typed, c.AllCategories), c.Warning);
        EXPECT_EQ(FilterSearchText(c.Typed), c.SearchText);
    }
    // Without files only, the type condition lets folders through as well; with it, only type 0
    // remains. A missing category adds no condition, which differs from -1, the code that selects
    // files without a category.
    EXPECT_EQ(FilterExpression(false, std::nullopt), "TipusKod<2");
    EXPECT_EQ(FilterExpression(true, std::nullopt), "TipusKod=0");
    EXPECT_EQ(FilterExpression(true, 7), "TipusKod=0 AND KategoriaKod=7");
    EXPECT_EQ(FilterExpression(false, -1), "TipusKod<2 AND KategoriaKod=-1");
    EXPECT_EQ(CutFilterText(std::string(300, 'x')), std::string(255, 'x'));
    std::string accented;
    for (int i = 0; i < 256; ++i) {
        accented += "é";
    }
    // The limit is 255 characters, not bytes. Of 256 letters of two bytes each, 255 remain, which
    // makes 510 bytes and cuts no letter in half.
    EXPECT_EQ(CutFilterText(accented).size(), 255u * 2);
}

// The caption sort's keys and the name test against the plain comparison and search, on random
// texts of ASCII, code-page letters, characters outside the code page and broken UTF-8.
TEST(FilterSortKey, OrdersAsCompareTextAZAndMatchesAsFindTextAZ)
{
    const char* const kPieces[] = {"a", "A",  "z", "Z",    "\\",   ".", " ", "é",
                                   "É", "ő",  "Ő", "ß",    "˙",    "€", "ł", "Ł",
                                   "Ā", "中", "😀", "\xFF", "\xC3", "0", "~"};
    // The fixed seed gives the same texts in each run, so a failure can be repeated.
    testsupport::SeededRandom random(20261216);
    const auto text = [&] {
        std::string t;
        const int length = random(0, 6);
        for (int i = 0; i < length; ++i) {
            t += kPieces[random(0, static_cast<int>(std::size(kPieces)) - 1)];
        }
        return t;
    };
    // Both comparisons promise only the sign of their result, not its size, so the signs are
    // compared.
    const auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (int i = 0; i < 20000; ++i) {
        const std::string a = text();
        // Two random texts are seldom equal, so one pair in ten is made equal to test the zero
        // result too.
        const std::string b = i % 10 == 0 ? a : text();
        ASSERT_EQ(sign(TextSortKeyAZ(a).compare(TextSortKeyAZ(b))),
                  sign(platform::compareTextAZ(a, b)))
            << a << " / " << b;
        // The needle comes from the first half of b, which makes hits frequent. The half is
        // counted in bytes and may split a letter: "é" alone gives its first byte only. A text of
        // less than two bytes gives an empty needle.
        const std::string needle = FilterSearchText(b.substr(0, b.size() / 2));
        ASSERT_EQ(NameMatches(a + b, needle),
                  platform::findTextAZ(a + b, needle) != std::string::npos)
            << a + b << " / " << needle;
    }
}

// The window's run over the test catalogue: QueryMemT attached, filtered as the window filters.
class FilterFillTest : public testing::Test
{
protected:
    FilterFillTest()
    {
        // The formats are global to the process. m_savedFormats has its initial value before this
        // body runs, so it holds the formats from before the change.
        platform::setFormatSettings(platform::hungarianFormatSettings());
        m_query.SetName("QueryMemT");
        m_query.SetAttachedTo(&m_catalogue.Table);
        m_query.Open();
    }
    ~FilterFillTest() override
    {
        // Undoes the constructor's steps while the catalogue's table still exists, then gives the
        // old formats back to later tests.
        m_query.Close();
        m_query.SetAttachedTo(nullptr);
        platform::setFormatSettings(m_savedFormats);
    }

    // Runs a fill; cancelAfter > 0 stops it after that many records.
    std::size_t Fill(const char* typed, bool filesOnly = false,
                     std::optional<int> category = std::nullopt, std::size_t cancelAfter = 0)
    {
        // The filter is switched off before FolderPaths reads the query. With files only, the
        // folder records would be hidden, and "Docs\Old\a.txt" could not get its path.
        m_query.SetFilteredValue(false);
        TFolderPaths folders;
        // The fill can gather the paths itself only if the filter shows it the folders. Files only
        // or a category may hide them, so in those cases the paths are worked out beforehand.
        folders.Collect = !filesOnly && !category && Collect;
        folders.Complete = [this] { return FolderPaths(m_query); };
        if (!folders.Collect) {
            folders.Paths = FolderPaths(m_query);
        }
        m_query.SetFilter(FilterExpression(filesOnly, category));
        m_query.SetFilteredValue(true);
        std::size_t pumps = 0;
        m_result.Clear();
        // The first callback counts the steps and the second asks whether to stop. With
        // cancelAfter 3 the answer turns to yes at the third step; with 0 it stays no. Both refer
        // to local variables, so they must not be used after the call.
        return m_result.Fill(
            m_query, FilterSearchText(typed), folders, m_catalogue.Discs,
            CategoryNames(m_catalogue.Categories),
            {[&] { ++pumps; }, [&] { return cancelAfter > 0 && pumps >= cancelAfter; }});
    }
    // Each row's shown texts but the kind, joined by "|", rows by ";".
    std::string Shown() const
    {
        std::string shown;
        for (std::size_t row = 0; row < m_result.RowCount(); ++row) {
            for (int column = 0; column < kFilterColumnCount; ++column) {
                shown += m_result.ColumnText(row, column) +
                         (column + 1 < kFilterColumnCount ? "|" : ";");
            }
        }
        return shown;
    }
    std::vector<std::string> Captions() const
    {
        std::vector<std::string> captions;
        // Reads the rows in their present order, so after a sort this is the sorted order.
        for (const TFilterRow& row : m_result.Rows()) {
            captions.push_back(row.Caption);
        }
        return captions;
    }

    // Whether a fill that shows every folder collects their paths itself.
    bool Collect = true;
    platform::TFormatSettings m_savedFormats = platform::FormatSettings();
    apptest::FilterCatalogue m_catalogue;
    dmq::TdmqMemTable m_query;
    TFilterResult m_result;
};

TEST_F(FilterFillTest, EdgeCasesOfTheNamePart)
{
    struct Case
    {
        const char* Name;
        const char* Typed;
        bool FilesOnly;
        std::vector<std::string> Captions;
    };
    // A folder is compared by its whole path, so "zene" also finds "Zene\Rock", but a file by its
    // bare name, so rock.mp3 in that folder is not found. Case is ignored for a to z only, which
    // is why "élet" misses "ÉLET.txt".
    const Case kCases[] = {
        {"everything, in table order",
         "",
         false,
         {"Docs", "Docs\\Old", "Docs\\Old\\a.txt", "a.txt", "Zene", "Zene\\Rock",
          "Zene\\Rock\\rock.mp3", "ÉLET.txt", "EVENT.doc", "zene.txt"}},
        {"a folder matches by its whole path", "zene", false, {"Zene", "Zene\\Rock", "zene.txt"}},
        {"files only", "zene", true, {"zene.txt"}},
        {"blanks around two letters", "   ol", false, {"Docs\\Old"}},
        {"a file by its bare name, in a folder and in the root",
         "a.txt",
         false,
         {"Docs\\Old\\a.txt", "a.txt"}},
        {"a lower-case e finds an upper-case E", "eve", false, {"EVENT.doc"}},
        {"a lower-case é does not find an upper-case É", "élet", false, {}},
        {"an upper-case É finds it", "ÉLET", false, {"ÉLET.txt"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        Fill(c.Typed, c.FilesOnly);
        EXPECT_EQ(Captions(), c.Captions);
    }
}

TEST_F(FilterFillTest, RowsShowPathSizeCategoryDateAndDisc)
{
    // The fields are name, size, category, date, disc number, label and kind, where 1 is a folder.
    // Groups of digits are parted by a no-break space. The literals are broken after \xA0 because
    // a hex escape takes in the hex digits that follow, so the zeros would become part of it.
    const std::string kEverything = "Docs|[Mappa]||2026. 03. 10.|12|ARCHÍV|1;"
                                    "Docs\\Old|[Mappa]||2026. 03. 10.|12|ARCHÍV|1;"
                                    "Docs\\Old\\a.txt|999||2026. 03. 10. 9:00:00|12|ARCHÍV|0;"
                                    "a.txt|1\xC2\xA0"
                                    "000||2026. 03. 10. 10:00:00|12|ARCHÍV|0;"
                                    "Zene|[Mappa]||2026. 03. 10.|12|ARCHÍV|1;"
                                    "Zene\\Rock|[Mappa]||2026. 03. 10.|12|ARCHÍV|1;"
                                    "Zene\\Rock\\rock.mp3|12\xC2\xA0"
                                    "000|Zene|2026. 03. 10.|12|ARCHÍV|0;"
                                    "ÉLET.txt|3\xC2\xA0"
                                    "000\xC2\xA0"
                                    "000\xC2\xA0"
                                    "000||2026. 03. 10.|12|ARCHÍV|0;"
                                    "EVENT.doc||Dokumentum|2026. 03. 10.|12|ARCHÍV|0;"
                                    "zene.txt|5|||3|MÁSIK|0;";
    // The paths must come out the same whether the fill gathers them on the way or gets them ready
    // made.
    for (const bool collect : {true, false}) {
        SCOPED_TRACE(collect);
        Collect = collect;
        Fill("");
        EXPECT_EQ(Shown(), kEverything);
    }
}

TEST_F(FilterFillTest, UnknownDiscShowsQuestionMarks)
{
    // A disc the disc list does not hold shows "??" twice.
    m_catalogue.Discs.pop_back();
    Fill("zene.txt");
    EXPECT_EQ(Shown(), "zene.txt|5|||??|??|0;");
}

TEST_F(FilterFillTest, CategoryFilterListsOnlyThatCategory)
{
    // The folders have no such category and are filtered out, yet the file still shows its full
    // path, which comes from the paths read before filtering.
    Fill("", false, m_catalogue.Zene);
    EXPECT_EQ(Captions(), std::vector<std::string>{"Zene\\Rock\\rock.mp3"});
    // The two files that have a category, rock.mp3 and EVENT.doc, are missing from this list.
    Fill("", true, -1);
    EXPECT_EQ(Captions(),
              (std::vector<std::string>{"Docs\\Old\\a.txt", "a.txt", "ÉLET.txt", "zene.txt"}));
}

TEST_F(FilterFillTest, CancelKeepsTheRowsFoundSoFar)
{
    for (std::size_t k : {1u, 3u, 7u}) {
        SCOPED_TRACE(k);
        // The fill returns the number of rows it kept, and stopping at step k keeps the row of
        // that step.
        EXPECT_EQ(Fill("", false, std::nullopt, k), k);
        EXPECT_EQ(m_result.RowCount(), k);
    }
}

TEST_F(FilterFillTest, SortsAsTheCompareHandlerOrders)
{
    struct Case
    {
        const char* Name;
        bool FilesOnly;
        int Column;
        std::vector<std::string> Captions;
    };
    // Equal keys keep table order, as the labels show. The values are chosen so that sorting the
    // shown text would fail: 5 comes before 1 000, and disc 3 before 12. A missing size, date or
    // category comes first. Three thousand million bytes do not fit a signed 32-bit number. É is
    // not folded and sorts after Z.
    const Case kCases[] = {
        {"sizes as numbers, 3 GB last",
         true,
         fcSize,
         {"EVENT.doc", "zene.txt", "Docs\\Old\\a.txt", "a.txt", "Zene\\Rock\\rock.mp3",
          "ÉLET.txt"}},
        {"folders keep their places after the files",
         false,
         fcSize,
         {"EVENT.doc", "zene.txt", "Docs\\Old\\a.txt", "a.txt", "Zene\\Rock\\rock.mp3", "ÉLET.txt",
          "Docs", "Docs\\Old", "Zene", "Zene\\Rock"}},
        {"names ignoring the case of a to z; equal names files first",
         false,
         fcName,
         {"a.txt", "Docs", "Docs\\Old", "Docs\\Old\\a.txt", "EVENT.doc", "Zene", "zene.txt",
          "Zene\\Rock", "Zene\\Rock\\rock.mp3", "ÉLET.txt"}},
        {"dates by value: no date, 9:00 before 10:00",
         true,
         fcDate,
         {"zene.txt", "Zene\\Rock\\rock.mp3", "ÉLET.txt", "EVENT.doc", "Docs\\Old\\a.txt",
          "a.txt"}},
        {"disc numbers as numbers",
         true,
         fcDiscNumber,
         {"zene.txt", "Docs\\Old\\a.txt", "a.txt", "Zene\\Rock\\rock.mp3", "ÉLET.txt",
          "EVENT.doc"}},
        {"categories by name, none first",
         true,
         fcCategory,
         {"Docs\\Old\\a.txt", "a.txt", "ÉLET.txt", "zene.txt", "EVENT.doc",
          "Zene\\Rock\\rock.mp3"}},
        {"labels",
         true,
         fcDiscLabel,
         {"Docs\\Old\\a.txt", "a.txt", "Zene\\Rock\\rock.mp3", "ÉLET.txt", "EVENT.doc",
          "zene.txt"}},
        {"kind alone: files before folders, each in table order",
         false,
         fcKind,
         {"Docs\\Old\\a.txt", "a.txt", "Zene\\Rock\\rock.mp3", "ÉLET.txt", "EVENT.doc", "zene.txt",
          "Docs", "Docs\\Old", "Zene", "Zene\\Rock"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        // Fills again before each sort, since equal rows keep the order they arrive in and would
        // otherwise carry over the order of the previous case.
        Fill("", c.FilesOnly);
        m_result.Sort(c.Column);
        EXPECT_EQ(Captions(), c.Captions);
        EXPECT_EQ(m_result.SortColumn, c.Column);
    }
}

TEST_F(FilterFillTest, StableSecondPassKeepsFilesBeforeFoldersOfEqualName)
{
    // Adds a file whose name equals the folder "Zene" but for case. It comes last in table order,
    // so it can reach the front only by the rule that files precede folders of equal name.
    m_catalogue.File(m_catalogue.Disc3, 1, "ZENE", 1, 0);
    Fill("zene");
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Zene", "Zene\\Rock", "zene.txt", "ZENE"}));
    m_result.Sort(fcName);
    // "zene.txt" comes before "Zene\Rock" because the dot sorts before the backslash.
    EXPECT_EQ(Captions(), (std::vector<std::string>{"ZENE", "Zene", "zene.txt", "Zene\\Rock"}));
}

TEST_F(FilterFillTest, UnknownDiscsKeepTheirPlacesInTheNumberSort)
{
    // Disc 12 is not in the disc list: its rows show "??", equal to every number.
    m_catalogue.Discs.erase(m_catalogue.Discs.begin());
    // A second file on disc 3, after zene.txt. The only real number left is 3, so no two rows
    // differ and the whole list must stay in table order.
    m_catalogue.File(m_catalogue.Disc3, 1, "b.txt", 1, 0);
    Fill("", true);
    m_result.Sort(fcDiscNumber);
    EXPECT_EQ(Captions(),
              (std::vector<std::string>{"Docs\\Old\\a.txt", "a.txt", "Zene\\Rock\\rock.mp3",
                                        "ÉLET.txt", "EVENT.doc", "zene.txt", "b.txt"}));
}

TEST_F(FilterFillTest, ExportListHoldsTheShownTextsButTheKind)
{
    Fill("a.txt");
    const TExportList list = m_result.ExportList(
        {"Név", "Méret", "Kategória", "Módosítva", "CD Sorszám", "Kötet", "#TYPE"});
    // Stops the test if the count is wrong, because the next line reads the first row.
    ASSERT_EQ(list.Rows.size(), 2u);
    EXPECT_EQ(list.Rows[0], (std::vector<std::string>{"Docs\\Old\\a.txt", "999", "",
                                                      "2026. 03. 10. 9:00:00", "12", "ARCHÍV"}));
    // Seven titles are passed on unchanged, while a row holds six texts: the kind has a title but
    // no text of its own.
    EXPECT_EQ(list.Titles.size(), 7u);
}

} // namespace
} // namespace app
