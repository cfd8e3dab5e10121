/*
 * Compiles filter texts and checks what the resulting filters do with a small in-memory catalogue:
 * which records they accept, which value they evaluate to, or which error they raise. Most cases
 * are table rows run through Accepted, which compiles a text against m_rows and moves
 * m_rows.current over the records, since the filter reads whatever record that cursor names. Mask
 * matching is also tested on its own, without a filter around it. The last test sets random
 * integers in the rows and compares two spellings of the same comparison with each other instead
 * of with a fixed answer.
 */
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/dmqFilterExpr.h"
#include "engine/dmqMemTable.h"
#include "platform/DateTime.h"
#include "platform/FormatSettings.h"
#include "tests/engine/FilterFixture.h"
#include "tests/support/FixedClock.h"
#include "tests/support/UserLocaleScope.h"

namespace dmq {
namespace {

using enginetest::FilterRows;

constexpr db::TFilterOptions kCase = db::foCaseInsensitive;
constexpr db::TFilterOptions kWhole = db::foNoPartialCompare;

class FilterExprTest : public testsupport::HungarianCollationTest
{
protected:
    // The filter texts write dates as '2020. 06. 15.' and a half as 0,5, so these settings must be
    // in force before a text is compiled or evaluated.
    void SetUp() override { platform::setFormatSettings(platform::hungarianFormatSettings()); }

    // The FileIDs of the records the filter accepts.
    std::vector<int> Accepted(const std::string& text, db::TFilterOptions options = 0)
    {
        std::vector<int> ids;
        try {
            const auto filter = CompileFilterExpression(text, options, m_rows, nullptr);
            // The filter reads the record at m_rows.current, so the loop counter is the cursor
            // itself. It ends one past the last row, and a test that evaluates a filter directly
            // has to set the cursor first.
            for (m_rows.current = 0; m_rows.current < m_rows.rows.size(); ++m_rows.current) {
                if (filter->Matches(m_rows)) {
                    ids.push_back(static_cast<int>(m_rows.current) + 1);
                }
            }
        } catch (const platform::Exception& e) {
            // A platform exception, from compiling or from a record, becomes a non-fatal failure.
            // The ids gathered so far are still returned, so the caller's loop goes on to its next
            // case.
            ADD_FAILURE() << e.Message();
        }
        return ids;
    }

    // GoogleTest builds a new fixture object for each test, so a test may overwrite these rows
    // without disturbing the others.
    FilterRows m_rows = enginetest::catalogueRows();
};

struct MatchCase
{
    const char* text;
    db::TFilterOptions options;
    // In ascending order, because Accepted collects in row order and the vectors are compared
    // element by element.
    std::vector<int> accepted;
};

TEST_F(FilterExprTest, AcceptsTheRecordsOfEachFilter)
{
    // Record 12 has a null KategoriaKod, so it appears under neither "KategoriaKod = 3" nor
    // "KategoriaKod <> 3", which together give the other eleven records. A comparison with a null
    // operand yields false, not null: record 9, whose Nev is null, fails "Nev = 'abc'" and
    // therefore passes "NOT Nev = 'abc'". For the bitwise AND, record 6 combines -1 with 0, gets 0
    // and is rejected.
    const MatchCase kCases[] = {
        // The application's own filters.
        {"TipusKod=0", 0, {1, 2, 6, 8, 9}},
        {"TipusKod<2 AND KategoriaKod=3", 0, {1, 3, 7, 9}},
        {"TipusKod<2 AND KategoriaKod=5", 0, {2, 4, 8}},
        {"TipusKod<2 AND KategoriaKod=-1", 0, {6, 11}},
        {"CDID=7 AND TipusKod <> 2", 0, {1, 2, 3, 4, 9, 11}},
        {"(TipusKod = 0 OR TipusKod = 1) AND CDID = 8", 0, {6, 7, 8}},
        // Every comparison over integers, texts and dates; a null compares as nothing.
        {"KategoriaKod = 3", 0, {1, 3, 7, 9, 10}},
        {"KategoriaKod <> 3", 0, {2, 4, 5, 6, 8, 11}},
        {"KategoriaKod < 3", 0, {6, 11}},
        {"KategoriaKod <= 3", 0, {1, 3, 6, 7, 9, 10, 11}},
        {"KategoriaKod > 3", 0, {2, 4, 5, 8}},
        {"KategoriaKod >= 3", 0, {1, 2, 3, 4, 5, 7, 8, 9, 10}},
        {"KategoriaKod IS NULL", 0, {12}},
        {"Nev = 'b1'", 0, {10}},
        {"Nev <> 'b1'", 0, {1, 2, 3, 4, 5, 6, 7, 8, 11, 12}},
        {"Nev < 'b1'", 0, {1, 2, 3, 6, 8, 11, 12}},
        {"Nev <= 'b1'", 0, {1, 2, 3, 6, 8, 10, 11, 12}},
        {"Nev > 'b1'", 0, {4, 5, 7}},
        {"Nev >= 'b1'", 0, {4, 5, 7, 10}},
        {"Nev IS NULL", 0, {9}},
        {"Datum = '2020. 06. 15.'", 0, {6}},
        {"Datum <> '2020. 06. 15.'", 0, {1, 2, 4, 7, 8, 9, 10, 11}},
        {"Datum < '2020. 06. 15.'", 0, {1, 4, 7, 9, 11}},
        {"Datum <= '2020. 06. 15.'", 0, {1, 4, 6, 7, 9, 11}},
        {"Datum >= '2020. 06. 15.'", 0, {2, 6, 8, 10}},
        // Texts: byte by byte by default, locale case folding with foCaseInsensitive.
        {"Nev = 'abc'", 0, {1}},
        {"Nev = 'abc'", kCase, {1, 2}},
        {"Nev = 'árvíz'", 0, {5}},
        {"Nev = 'ÁRVÍZ'", kCase, {4, 5}},
        {"Nev > 'b'", 0, {4, 5, 7, 10}},
        {"[Nev] IN ('abc', 'xyz')", 0, {1, 7}},
        // A trailing "*" compares a prefix unless foNoPartialCompare.
        {"Nev = 'abc*'", 0, {1, 3, 6}},
        {"Nev = 'abc*'", kWhole, {6}},
        {"Nev = 'abc*'", kCase, {1, 2, 3, 6}},
        {"Nev <> 'abc*'", 0, {2, 4, 5, 7, 8, 10, 11, 12}},
        {"Nev = '*'", 0, {}},
        // LIKE: the "*" taken off as a partial length leaves a whole-text pattern.
        {"Nev LIKE 'abc*'", 0, {1, 2}},
        {"Nev LIKE 'abc*'", kWhole, {1, 2, 3, 6}},
        {"Nev LIKE '*z'", 0, {4, 5, 7}},
        {"Nev LIKE 'a?c'", 0, {1, 2, 11}},
        {"Nev LIKE '[ax]*c'", 0, {1, 2, 11}},
        {"Nev LIKE '[!a-b]*'", kWhole, {4, 5, 7, 8, 12}},
        {"Nev LIKE 'x*?'", kWhole, {7, 8}},
        {"Megjegyzes LIKE '*OT?'", 0, {7}},
        {"Megjegyzes LIKE 'no*'", 0, {}},
        {"Megjegyzes LIKE 'no*'", kWhole, {7}},
        // Nulls.
        {"Datum IS NULL", 0, {3, 5, 12}},
        {"Datum IS NOT NULL", 0, {1, 2, 4, 6, 7, 8, 9, 10, 11}},
        {"Nev = NULL", 0, {9}},
        {"NULL <> Nev", 0, {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12}},
        {"TipusKod > NULL", 0, {}},
        {"Megjegyzes IS NULL", 0, {}},
        {"Megjegyzes IS NOT NULL", 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"NOT (TipusKod = 0)", 0, {3, 4, 5, 7, 10, 11, 12}},
        {"NOT Nev = 'abc'", 0, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        // A Boolean field stands for itself being true.
        {"Aktiv", 0, {1, 4, 6, 9, 10}},
        {"NOT Aktiv", 0, {2, 3, 5, 7, 8, 11, 12}},
        {"Aktiv = False", 0, {2, 5, 8, 11}},
        {"Aktiv AND TipusKod = 0", 0, {1, 6, 9}},
        // IN: "1,2" is one number under a decimal comma, "1, 2" two.
        {"TipusKod IN (1, 2)", 0, {3, 4, 5, 7, 10, 11}},
        {"TipusKod IN (1,2)", 0, {}},
        {"KategoriaKod IN (3, 5, -1)", 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"Datum IN ('2020. 01. 05.', '2021. 03. 01.')", 0, {1, 2, 7, 9, 11}},
        // Functions.
        {"UPPER(Nev) = 'ABC'", 0, {1, 2}},
        {"lower(Nev) = 'xyz.txt'", 0, {8}},
        {"TRIM('  abc ') = Nev", 0, {1}},
        {"SUBSTRING(Nev, 2) = 'bc'", 0, {1}},
        {"SUBSTRING(Nev, 2, 3) = 'bcd'", 0, {3}},
        {"SUBSTRING(Nev, 2,3) = 'bcd'", 0, {3}},
        {"YEAR(Datum) = 2020", 0, {1, 6, 7, 9, 11}},
        {"MONTH(Datum) = 1 AND DAY(Datum) = 5", 0, {1, 7, 9, 11}},
        {"DATE('2020-01-05', 'yyyy-MM-dd') = Datum", 0, {1, 7, 9, 11}},
        {"GETDATE() > Datum", 0, {1, 4, 6, 7, 9, 11}},
        // Constants on the left, dates as text, arithmetic.
        {"5 = KategoriaKod", 0, {2, 4, 5, 8}},
        {"2 > TipusKod", 0, {1, 2, 3, 4, 6, 7, 8, 9, 11}},
        {"Datum = '2020. 01. 05.'", 0, {1, 7, 9, 11}},
        {"Datum > '2020. 06. 15.'", 0, {2, 8, 10}},
        {"Datum - 1 = '2020. 01. 04.'", 0, {1, 7, 9, 11}},
        {"FileID * 2 = 8", 0, {4}},
        {"FileID / 4 = 0,5", 0, {2}},
        {"Nev + 'x' = 'abcx'", 0, {1}},
        // AND of two integers combines them bit by bit.
        {"KategoriaKod AND TipusKod", 0, {3, 4, 7, 10, 11}},
        // Comments and blanks.
        {" /* disc */ CDID = 8 ", 0, {6, 7, 8, 10}},
    };
    // Fixes GETDATE() at 1 January 2021, after the 2020 dates and before record 2's 1 March 2021.
    // Without it the GETDATE() case would change its answer with the day of the run.
    const testsupport::FixedClock clock(platform::EncodeDate(2021, 1, 1));
    for (const MatchCase& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Accepted(c.text, c.options), c.accepted);
    }
}

TEST_F(FilterExprTest, EvaluateGivesTheRootValue)
{
    // Index 2 is record 3, with KategoriaKod 3 and TipusKod 1, so the bitwise OR gives 3 and the
    // value stays an integer. Its Datum is null, which the second filter below needs: the sum is
    // null, and so is its negation.
    m_rows.current = 2;
    const auto bits = CompileFilterExpression("KategoriaKod OR TipusKod", 0, m_rows, nullptr);
    const db::Variant value = bits->Evaluate(m_rows);
    EXPECT_EQ(value.kind(), db::Variant::Kind::Integer);
    EXPECT_EQ(value.AsInteger(), 3);

    // A null root is not accepted.
    const auto negated = CompileFilterExpression("NOT (FileID + Datum)", 0, m_rows, nullptr);
    EXPECT_TRUE(negated->Evaluate(m_rows).IsNull());
    EXPECT_FALSE(negated->Matches(m_rows));
}

TEST_F(FilterExprTest, BlankTextCompilesToNothing)
{
    // Blank text gives a null pointer instead of a filter that accepts everything, so a caller has
    // to test the result before using it.
    EXPECT_EQ(CompileFilterExpression(" \t\r\n ", 0, m_rows, nullptr), nullptr);
    EXPECT_EQ(CompileFilterExpression("", 0, m_rows, nullptr), nullptr);
}

// Names the handler that must catch a case's error, so that a right message on the wrong exception
// type still fails.
enum class ErrorClass
{
    Filter,
    Mask,
    Conversion,
    Bounds
};

struct MaskCase
{
    const char* text;
    const char* pattern;
    bool matches;
};

TEST(FilterMaskTest, MatchesWholeTextsAgainstPatterns)
{
    // Case is folded for plain letters but not for accented ones: "ABC" fits "abc", while "ábc"
    // does not fit "ÁBC". A "?" needs a character, except after "*", where "a*?" accepts "a"
    // alone. A hyphen just before "]" stands for itself.
    const MaskCase kCases[] = {
        {"", "", true},           {"", "*", true},          {"a", "", false},
        {"abc", "ABC", true},     {"ÁBC", "ábc", false},    {"ÁBC", "?BC", true},
        {"abc", "a*", true},      {"abc", "*c", true},      {"abc", "*b", false},
        {"abc", "a*?", true},     {"a", "a*?", true},       {"a", "a?", false},
        {"abcabd", "*ab?", true}, {"aXbXc", "a*b*c", true}, {"aXbXd", "a*b*c", false},
        {"m", "[a-z]", true},     {"M", "[a-z]", true},     {"m", "[!a-z]", false},
        {"-", "[a-]", true},      {"7", "[0-9x]", true},    {"x7", "[0-9x][0-9x]", true},
        {"ő", "[!a-z]", true},    {"ő", "[ő]", true},
    };
    for (const MaskCase& c : kCases) {
        SCOPED_TRACE(std::string(c.text) + " LIKE " + c.pattern);
        EXPECT_EQ(MatchesMask(c.text, c.pattern), c.matches);
    }
    // Thirty "*a" groups are still a valid mask. The error test below uses thirty-one and expects
    // a failure.
    std::string thirty;
    for (int i = 0; i < 30; ++i) {
        thirty += "*a";
    }
    EXPECT_TRUE(MatchesMask(std::string(30, 'a'), thirty));
    // A negated set with nothing in it is refused, not taken as matching any character.
    EXPECT_THROW(MatchesMask("a", "[!]"), EMaskException);
}

// Compiles, then fails for the record, leaving the other records to evaluate.
TEST_F(FilterExprTest, EvaluationErrorsCarryTheirTextAlone)
{
    std::string list52 = "TipusKod IN (";
    for (int i = 1; i <= 52; ++i) {
        // The blank after each comma matters: under the decimal comma "1,2" would be read as one
        // number, and the list would not have 52 entries.
        list52 += std::to_string(i) + (i < 52 ? ", " : ")");
    }
    std::string stars = "Nev LIKE '";
    for (int i = 0; i < 31; ++i) {
        stars += "*a";
    }
    stars += "'";
    // Cuts the bare pattern out of the text: "Nev LIKE '" is 10 characters and the closing quote
    // one more, so 73 - 11 leaves the 62 characters of the mask. The expected position 61 is that
    // of the 31st "*".
    const std::string starPattern = stars.substr(10, stars.size() - 11);

    using enum ErrorClass;
    const struct
    {
        std::string text;
        // An index into the rows, not a FileID: the 2 of the DATE case is record 3, whose Datum is
        // null.
        std::size_t record;
        std::string message;
        ErrorClass kind;
    } kCases[] = {
        {"Meret = 100", 0, "Unknown fieldtype (25)", Filter},
        {"FOO(Nev) = 1", 0, "Invalid function name FOO", Filter},
        {"SUBSTRING(Nev) = 'a'", 0, "Invalid or missing parameter for function SUBSTRING", Filter},
        {"DATE(Datum) = 5", 2, "Could not convert variant of type (Null) into type (Date)",
         Conversion},
        {"Nev = TipusKod", 0, "Could not convert variant of type (String) into type (Double)",
         Conversion},
        {list52, 0, "Variant or safe array index out of bounds", Bounds},
        {"Nev LIKE 'a[]'", 0, "'a[]' is an invalid mask at (3)", Mask},
        {"Nev LIKE 'a[bc'", 0, "'a[bc' is an invalid mask at (5)", Mask},
        {"Nev LIKE '[-a]'", 0, "'[-a]' is an invalid mask at (2)", Mask},
        {stars, 0, "'" + starPattern + "' is an invalid mask at (61)", Mask},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        // Compiling stands outside the try, so an error raised already here is not mistaken for
        // the evaluation error the case expects.
        const auto filter = CompileFilterExpression(c.text, 0, m_rows, nullptr);
        ASSERT_NE(filter, nullptr);
        m_rows.current = c.record;
        // Each handler checks the class as well as the text. An exception of some other type
        // leaves the loop and fails the test.
        try {
            filter->Matches(m_rows);
            ADD_FAILURE() << "no error";
        } catch (const EMemTableFilterError& e) {
            EXPECT_EQ(c.kind, Filter);
            EXPECT_EQ(e.Message(), c.message);
        } catch (const EMaskException& e) {
            EXPECT_EQ(c.kind, Mask);
            EXPECT_EQ(e.Message(), c.message);
        } catch (const db::EVariantBoundsError& e) {
            EXPECT_EQ(c.kind, Bounds);
            EXPECT_EQ(e.Message(), c.message);
        } catch (const db::EVariantTypeCastError& e) {
            EXPECT_EQ(c.kind, Conversion);
            EXPECT_EQ(e.Message(), c.message);
        }
    }
    // A null argument gives null before any check.
    m_rows.current = 8;
    EXPECT_FALSE(
        CompileFilterExpression("SUBSTRING(Nev) = 'a'", 0, m_rows, nullptr)->Matches(m_rows));
    // Back to record 1, dated 5 January 2020, which is day number 43835. The date function that
    // failed on a null gives a plain day here.
    m_rows.current = 0;
    EXPECT_TRUE(
        CompileFilterExpression("DATE(Datum) = 43835", 0, m_rows, nullptr)->Matches(m_rows));
}

// The integer comparison's shortcut gives what the general comparison of the same values gives.
TEST_F(FilterExprTest, IntegerShortcutAgreesWithGeneralComparison)
{
    // The seed is fixed and traced, so a failing round can be repeated.
    const std::uint32_t seed = 20261215;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(-5, 5);
    for (auto& row : m_rows.rows) {
        const int v = value(random);
        // A drawn 5 becomes null, which leaves values from -5 to 4. The constants below may still
        // be 5, a value that no row then holds.
        row[2] = v == 5 ? db::Variant::Null() : db::Variant(v);
    }
    const char* const kOperators[] = {"=", "<>", "<", ">", "<=", ">="};
    for (int i = 0; i < 40; ++i) {
        const std::string op = kOperators[random() % 6];
        const std::string constant = std::to_string(value(random));
        SCOPED_TRACE(op + constant);
        // Adding 0 changes no value and keeps a null null, but the left side is no longer a bare
        // field, so the second text takes the general comparison.
        EXPECT_EQ(Accepted("TipusKod " + op + " " + constant),
                  Accepted("TipusKod + 0 " + op + " " + constant));
    }
}

} // namespace
} // namespace dmq
