/*
 * Checks that GetFieldText gives a view equal to the field's own text, or refuses and leaves the
 * caller's view alone, under several storage modes and handlers. The fixture opens one table with
 * a column for each kind of text, and the tests drive it through insert, edit, post, cancel and
 * close. Random values come from one seeded generator, so the order of the draws decides what data
 * a test sees. Two further tests check what a setter hands to validation and that posted records
 * read back as their buffers did.
 */
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/dmqMemTable.h"

namespace dmq {
namespace {

// Text fields of every storage kind: short (in line by reference in every mode), long (out of
// line unless fast), fixed characters, a memo, a blob, a calculated text, and a number.
struct Layout
{
    const char* name;
    TdmqPerformance performance;
    // Values of compressed fields, or blob streams, go through a handler.
    bool decompressHandler;
    bool blobStreamHandler;
};
// The last two layouts, those with a handler, are the only ones in which ExpectViewsMatchReads
// accepts a refused text field.
const Layout kLayouts[] = {
    {"Fast", mtpfFast, false, false},
    {"Balanced", mtpfBalanced, false, false},
    {"Small", mtpfSmall, false, false},
    {"SmallWithDecompressHandler", mtpfSmall, true, false},
    {"BalancedWithBlobStreamHandler", mtpfBalanced, false, true},
};

// Szam is left out because GetFieldText refuses a number, which has a check of its own below.
const char* const kTextFields[] = {"Rovid", "Hosszu", "Fix", "Megj", "Kep", "Szamolt"};

class FieldTextTest : public testing::TestWithParam<Layout>
{
protected:
    FieldTextTest()
    {
        const Layout& layout = GetParam();
        m_table.SetName("MemTable");
        m_table.SetPerformance(layout.performance);
        m_table.FieldDefs().Add("Rovid", db::ftString, 8);
        m_table.FieldDefs().Add("Hosszu", db::ftString, 200);
        m_table.FieldDefs().Add("Fix", db::ftFixedChar, 10);
        m_table.FieldDefs().Add("Megj", db::ftMemo);
        m_table.FieldDefs().Add("Kep", db::ftBlob);
        m_table.FieldDefs().Add("Szam", db::ftInteger);
        for (const char* name : {"Rovid", "Hosszu"}) {
            // Only two names reach this loop, so the first letter is enough to pick the size: 'R'
            // gives 8, the other 200, as in the definitions above.
            m_table.AddField(
                std::make_unique<db::TField>(name, db::ftString, name[0] == 'R' ? 8 : 200));
        }
        m_table.AddField(std::make_unique<db::TField>("Fix", db::ftFixedChar, 10));
        m_table.AddField(std::make_unique<db::TField>("Megj", db::ftMemo, 0));
        m_table.AddField(std::make_unique<db::TField>("Kep", db::ftBlob, 0));
        m_table.AddField(std::make_unique<db::TField>("Szam", db::ftInteger, 0));
        m_table.AddField(
            std::make_unique<db::TField>("Szamolt", db::ftString, 30, db::fkCalculated));
        m_table.OnCalcFields = [](db::TDataSet& dataSet) {
            const std::int32_t szam = dataSet.FieldByName("Szam").AsInteger();
            // A multiple of three leaves Szamolt unset, so the views also meet a calculated field
            // without a value: 7 gives "sz7", 9 gives nothing.
            if (szam % 3 != 0) {
                dataSet.FieldByName("Szamolt").SetAsString("sz" + std::to_string(szam));
            }
        };
        // The handlers give another text than the stored one, so a view of the stored bytes
        // would show.
        if (layout.decompressHandler) {
            m_table.OnDecompressField = [](db::TDataSet&, db::TField&, const void*, int& size,
                                           const void*& result) {
                // Static, because the caller reads the result after the handler has returned. The
                // size counts the closing zero, so 9 bytes are reported for 8 letters.
                static const char kUnpacked[] = "kibontva";
                result = kUnpacked;
                size = sizeof kUnpacked;
            };
        }
        if (layout.blobStreamHandler) {
            m_table.OnDecompressBlobStream = [](db::TDataSet&, platform::TStream&,
                                                platform::TStream& to) {
                to.WriteBuffer("kibontva", 8);
            };
        }
        m_table.Open();
    }

    // Null, empty, short, long (cut at the field's size), with CR LF, accents and a zero byte.
    std::string RandomText()
    {
        // The zero byte needs the counted constructor, since a plain literal would end at its zero
        // and give an empty piece.
        static const std::string kPieces[] = {
            "a",         "Árvíz", "\r\n", " ", "tűrő", "xyz", "\\", ":", std::string(1, '\0'),
            "0123456789"};
        std::string text;
        // Thirty pieces of at most ten bytes reach 300 bytes, enough to pass the 200 characters of
        // Hosszu and have the text cut.
        const int pieces = std::uniform_int_distribution<int>(0, 30)(m_random);
        for (int i = 0; i < pieces; ++i) {
            // The bounds are written out by hand and must follow the number of pieces, now ten.
            text += kPieces[std::uniform_int_distribution<std::size_t>(0, 9)(m_random)];
        }
        return text;
    }

    void SetRandomValues()
    {
        for (const char* name : {"Rovid", "Hosszu", "Fix", "Megj", "Kep"}) {
            db::TField& field = m_table.FieldByName(name);
            // One draw in four clears the field; the others may still set an empty text, so null
            // and empty both occur.
            if (std::uniform_int_distribution<int>(0, 3)(m_random) == 0) {
                field.Clear();
            } else {
                field.SetAsString(RandomText());
            }
        }
        m_table.FieldByName("Szam").SetAsInteger(
            std::uniform_int_distribution<int>(0, 99)(m_random));
    }

    // The view equals what the field reads, or is refused only where the contract allows.
    void ExpectViewsMatchReads(const char* where)
    {
        const Layout& layout = GetParam();
        for (const char* name : kTextFields) {
            SCOPED_TRACE(std::string(where) + " " + name);
            db::TField& field = m_table.FieldByName(name);
            // A marker for refused calls: it must still be there afterwards, as a refusal may not
            // touch the view.
            std::string_view text = "untouched";
            if (!m_table.GetFieldText(field, text)) {
                EXPECT_EQ(text, "untouched");
                // Restates which fields are compressed. Of the fields here only Hosszu with size
                // 200 passes; Rovid with 8 and Fix with 10 are too short, and Szamolt is
                // calculated.
                const bool compressed = layout.performance == mtpfSmall && !field.IsBlob() &&
                                        field.FieldKind() == db::fkData && field.Size() > 12;
                // A refusal is permitted here, not demanded. A view that is given instead has to
                // pass the comparison below.
                EXPECT_TRUE((layout.decompressHandler && compressed) ||
                            (layout.blobStreamHandler && field.IsBlob()));
                continue;
            }
            EXPECT_EQ(std::string(text), field.AsString());
        }
    }

    TdmqMemTable m_table;
    // The fixture is built anew for each test, so each one starts from this seed whatever ran
    // before it.
    std::mt19937 m_random{20261216};
};

TEST_P(FieldTextTest, ViewsEqualTheFieldsReadsInEveryState)
{
    std::printf("seed 20261216\n");
    {
        std::string_view text = "untouched";
        // An empty table has no record to read.
        EXPECT_TRUE(m_table.GetFieldText(m_table.FieldByName("Rovid"), text));
        EXPECT_EQ(text, "");
    }
    for (int i = 0; i < 60; ++i) {
        m_table.Append();
        SetRandomValues();
        ExpectViewsMatchReads("insert");
        m_table.Post();
        ExpectViewsMatchReads("posted");
    }
    for (m_table.First(); !m_table.Eof(); m_table.Next()) {
        ExpectViewsMatchReads("browse");
        // About one record in three is edited and half of those edits are cancelled, so the views
        // must follow both newly stored values and restored ones.
        if (std::uniform_int_distribution<int>(0, 2)(m_random) == 0) {
            m_table.Edit();
            ExpectViewsMatchReads("edit before a change");
            SetRandomValues();
            ExpectViewsMatchReads("edit");
            if (std::uniform_int_distribution<int>(0, 1)(m_random) == 0) {
                m_table.Post();
            } else {
                m_table.Cancel();
            }
            ExpectViewsMatchReads("after the edit");
        }
    }
}

TEST_P(FieldTextTest, OtherTypesTablesAndValidationReadThroughTheField)
{
    m_table.Append();
    m_table.FieldByName("Rovid").SetAsString("abc");
    m_table.FieldByName("Szam").SetAsInteger(7);
    m_table.Post();
    std::string_view text = "untouched";
    EXPECT_FALSE(m_table.GetFieldText(m_table.FieldByName("Szam"), text));
    TdmqMemTable other;
    other.FieldDefs().Add("Rovid", db::ftString, 8);
    other.Open();
    // Name and type match a field of m_table, but the field belongs to another table, so the call
    // must refuse instead of reading its own Rovid.
    EXPECT_FALSE(m_table.GetFieldText(other.FieldByName("Rovid"), text));
    EXPECT_EQ(text, "untouched");
    db::TField& rovid = m_table.FieldByName("Rovid");
    // Starts as true, so the check below also fails if the handler never ran.
    bool viewed = true;
    rovid.OnValidate = [&](db::TField& field) { viewed = m_table.GetFieldText(field, text); };
    m_table.Edit();
    rovid.SetAsString("new");
    m_table.Cancel();
    EXPECT_FALSE(viewed);
    m_table.Close();
    // A closed table behaves like the empty one: the call succeeds with an empty text.
    EXPECT_TRUE(m_table.GetFieldText(rovid, text));
    EXPECT_EQ(text, "");
}

// A text setter hands over the text cut at the field's size and zeros up to the native size,
// also after a longer text went through the same setter.
TEST_P(FieldTextTest, SettersHandOverTheCutTextAndZerosAfterIt)
{
    struct Case
    {
        const char* field;
        std::string text;
        std::string handed;
    };
    const Case cases[] = {
        {"Rovid", "", ""},
        {"Rovid", "abc", "abc"},
        {"Rovid", "abcdefgh", "abcdefgh"},
        {"Rovid", "abcdefghijk", "abcdefgh"},
        {"Rovid", "tűrő", "tűrő"},
        {"Hosszu", std::string(250, 'x'), std::string(200, 'x')},
        {"Hosszu", "rövid", "rövid"},
        {"Fix", "0123456789AB", "0123456789"},
        {"Fix", "ab", "ab"},
    };
    m_table.Append();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " '" + c.text + "'");
        db::TField& field = m_table.FieldByName(c.field);
        const auto size = static_cast<std::size_t>(field.DataSize());
        std::vector<char> handed;
        field.OnValidate = [&](db::TField& validated) {
            // The filler makes a byte that GetData leaves unwritten differ from the zeros expected
            // after the text.
            handed.assign(size, '\x55');
            ASSERT_TRUE(validated.GetData(handed.data()));
        };
        // Longer than any field here, so remains of it would show behind the shorter text set
        // next.
        field.SetAsString(std::string(300, 'y'));
        field.SetAsString(c.text);
        // The handler refers to locals of this pass and must be gone before they are.
        field.OnValidate = nullptr;
        ASSERT_EQ(handed.size(), size);
        EXPECT_EQ(std::string(handed.data(), c.handed.size()), c.handed);
        // For "abc" in Rovid the line above compares three bytes, and the remaining size - 3 must
        // all be zero.
        EXPECT_EQ(std::string(handed.begin() + static_cast<std::ptrdiff_t>(c.handed.size()),
                              handed.end()),
                  std::string(size - c.handed.size(), '\0'));
    }
    m_table.Cancel();
}

// Records appended and edited at random read back from the table as their buffers read before
// the post, and again when walked at the end.
TEST_P(FieldTextTest, PostedRecordsReadBackAsTheirBuffers)
{
    const char* const names[] = {"Rovid", "Hosszu", "Fix", "Megj", "Kep", "Szam"};
    using Values = std::vector<std::string>;
    const auto read = [&] {
        Values values;
        for (const char* name : names) {
            db::TField& field = m_table.FieldByName(name);
            // The marker keeps a null field apart from an empty text, which AsString alone might
            // not show.
            values.push_back(field.IsNull() ? std::string("<null>") : field.AsString());
        }
        return values;
    };
    std::vector<Values> model;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const int choice = std::uniform_int_distribution<int>(0, 9)(m_random);
        // Choices 0 to 5 append, 6 to 8 edit one field with a new text and 9 clears it. An empty
        // model forces an append, as there is no record to go to.
        if (model.empty() || choice < 6) {
            m_table.Append();
            SetRandomValues();
        } else {
            const int at =
                std::uniform_int_distribution<int>(1, static_cast<int>(model.size()))(m_random);
            m_table.SetRecNo(at);
            m_table.Edit();
            // The - 2 stops before Szam, the last name: with six names the index runs from 0 to 4.
            db::TField& field = m_table.FieldByName(names[std::uniform_int_distribution<int>(
                0, static_cast<int>(std::size(names)) - 2)(m_random)]);
            if (choice == 9) {
                field.Clear();
            } else {
                field.SetAsString(RandomText());
            }
        }
        const Values buffered = read();
        // Has to be read before Post, which ends the insert state.
        const bool inserting = m_table.State() == db::dsInsert;
        m_table.Post();
        EXPECT_EQ(read(), buffered);
        if (inserting) {
            model.push_back(buffered);
        } else {
            // Record numbers start at 1, the model at 0.
            model[static_cast<std::size_t>(m_table.RecNo() - 1)] = buffered;
        }
    }
    std::size_t at = 0;
    for (m_table.First(); !m_table.Eof(); m_table.Next()) {
        // Stops before model[at] would run past the end if the table shows too many records; the
        // count after the loop catches too few.
        ASSERT_LT(at, model.size());
        EXPECT_EQ(read(), model[at]) << "record " << at;
        ++at;
    }
    EXPECT_EQ(at, model.size());
}

INSTANTIATE_TEST_SUITE_P(Layouts, FieldTextTest, testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace dmq
