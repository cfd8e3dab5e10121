/*
 * Checks the exact messages raised when a filter expression cannot be compiled. The rows supply
 * the fields an expression may name, while the table passed along is there for its name, which is
 * put in front of the message. Each text goes through CompileFilterExpression and must throw
 * db::EDatabaseError.
 */
#include <string>

#include <gtest/gtest.h>

#include "engine/dmqFilterExpr.h"
#include "platform/FormatSettings.h"
#include "tests/engine/FilterFixture.h"
#include "tests/engine/StoreTestTable.h"

namespace dmq {
namespace {

// One faulty expression and the message it must raise, written without the table name, which the
// test adds.
struct CompileErrorCase
{
    const char* text;
    const char* message;
};

class FilterExprErrorsTest : public ::testing::Test
{
protected:
    // Number constants are read with these settings, so the expected messages depend on them and
    // every test needs them set first.
    void SetUp() override { platform::setFormatSettings(platform::hungarianFormatSettings()); }

    enginetest::FilterRows m_rows = enginetest::catalogueRows();
};

TEST_F(FilterExprErrorsTest, CompileErrorsAreDatabaseErrorsNamingTheDataSet)
{
    // The cases run from bad characters and names through misplaced keywords and types to brackets
    // and constants. With a decimal comma, "(1,2,3)" holds the single constant '1,2,3' and not
    // three numbers, hence the floating point message. In "TipusKod = 1 AND OR" the word after AND
    // is reported, as an operand was due there.
    const CompileErrorCase kCases[] = {
        {"Nev = 'abc", "Unterminated string constant"},
        {"[Nev = 'a'", "Unterminated field name"},
        {"Nev # 1", "Invalid filter expression character: '#'"},
        {"Nev = \"a\"", "Invalid filter expression character: '\"'"},
        {"Nincs = 1", "Field 'Nincs' not found"},
        {"Szamitott = 1", "Field 'Szamitott' cannot be used in a filter expression"},
        {"TipusKod IS 1", "Invalid use of keyword"},
        {"TipusKod IS NOT 1", "Invalid use of keyword"},
        {"UPPER() = 'A'", "Type mismatch in expression"},
        {"SUM(TipusKod) > 1", "Aggregate expressions not allowed in filters"},
        {"count (*) > 1", "Aggregate expressions not allowed in filters"},
        {"Megjegyzes = 'x'", "Type mismatch in expression"},
        {"Kep LIKE 'x'", "Type mismatch in expression"},
        {"Nev - 1 = 'a'", "Type mismatch in expression"},
        {"Aktiv + 1 = 2", "Type mismatch in expression"},
        {"TipusKod", "Incorrectly formed filter expression"},
        {"True", "Incorrectly formed filter expression"},
        {"FileID + 1", "Incorrectly formed filter expression"},
        {"TipusKod = 1 Nev", "Filter expression incorrectly terminated"},
        {"TipusKod = 1)", "Filter expression incorrectly terminated"},
        {"TipusKod IN 1", "'(' expected but '1' found"},
        {"(TipusKod = 1", "')' expected but nothing found"},
        {"TipusKod IN (1 2)", "')' or ',' expected but '2' found"},
        {"UPPER(Nev Nev) = 'A'", "')' or ',' expected but 'Nev' found"},
        {"TipusKod = ", "Expression expected but nothing found"},
        {"TipusKod = )", "Expression expected but ')' found"},
        {"TipusKod = 1 AND OR", "Expression expected but 'OR' found"},
        {"TipusKod IN ()", "IN predicate list may not be empty"},
        {"Nev LIKE NULL", "NULL only allowed with '=' and '<>'"},
        {"TipusKod = 40000", "Constant out of range"},
        {"Nyers = 'x'", "Constant is not correct type VarBytes"},
        {"TipusKod = 'x'", "'x' is not a valid integer value"},
        {"TipusKod = 1,5", "'1,5' is not a valid integer value"},
        {"TipusKod IN (1,2,3)", "'1,2,3' is not a valid floating point value"},
        {"Datum = 'tegnap'", "'tegnap' is not a valid date"},
        {"Ido = 'dél'", "'dél' is not a valid time"},
        {"Mikor = 'most'", "'most' is not a valid date and time"},
        {"Aktiv = 'talán'", "'talán' is not a valid boolean value"},
    };
    enginetest::StoreTestTable table("MemTable");
    for (const CompileErrorCase& c : kCases) {
        SCOPED_TRACE(c.text);
        try {
            CompileFilterExpression(c.text, 0, m_rows, &table);
            // Records the failure without leaving the test, so the remaining texts are still
            // tried.
            ADD_FAILURE() << "compiled";
        } catch (const db::EDatabaseError& e) {
            // The whole message is compared, prefix included: "Nincs = 1" must give "MemTable:
            // Field 'Nincs' not found".
            EXPECT_EQ(e.Message(), std::string("MemTable: ") + c.message);
        }
    }
}

TEST_F(FilterExprErrorsTest, UnnamedDataSetGivesTheMessageAlone)
{
    // With an empty name the colon and space must go too, leaving the bare message.
    enginetest::StoreTestTable table("");
    try {
        CompileFilterExpression("Nincs = 1", 0, m_rows, &table);
        ADD_FAILURE() << "compiled";
    } catch (const db::EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Field 'Nincs' not found");
    }
}

} // namespace
} // namespace dmq
