/*
 * Checks how folder paths get their numbers: a new path takes the next value of a counter, and a
 * known one, found by its text, gives back the number stored with it. The tests go from the
 * counter of TDirKodGen to the text and number pairs of TMultiStringList, then to what counts as
 * equal text, and end with the lookup run beside a plain search. In default mode equality follows
 * the user locale, a shared setting that one test switches, so a result depends on the locale in
 * force at the lookup.
 */
#include "catalogue/DirKodGENUnit.h"

#include <iostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Collation.h"
#include "platform/Exceptions.h"
#include "tests/support/UserLocaleScope.h"

namespace app {
namespace {

class DirKodGenTest : public testsupport::HungarianCollationTest
{};

// A path is looked up without its trailing backslash, so "X:" and "X:\" share code 1. The list
// keeps the first spelling: "x:\DOCS" finds code 2, but Strings(1) stays "X:\Docs".
TEST_F(DirKodGenTest, FreshGeneratorCountsNewPathsAndIgnoresCaseAndTrailingBackslash)
{
    TDirKodGen gen;
    EXPECT_EQ(gen.LastCode(), 0);
    EXPECT_EQ(gen.GetCode("X:"), 1);
    EXPECT_EQ(gen.GetCode("X:\\Docs"), 2);
    EXPECT_EQ(gen.GetCode("x:\\DOCS"), 2);
    EXPECT_EQ(gen.GetCode("X:\\Docs\\"), 2);
    EXPECT_EQ(gen.GetCode("X:\\"), 1);
    EXPECT_EQ(gen.LastCode(), 2);
    ASSERT_EQ(gen.Count(), 2);
    EXPECT_EQ(gen.Strings(1), "X:\\Docs");
    EXPECT_EQ(gen.Numbers(), (std::vector<std::string>{"1", "2"}));
}

TEST_F(DirKodGenTest, RegisteredFolderKeepsItsNumberAndLeavesTheCounter)
{
    TDirKodGen gen;
    EXPECT_EQ(gen.GetCode("X:"), 1);
    // A number given from outside bypasses the counter: with 57 stored, LastCode() is still 1, so
    // the next unknown path would get 2, not 58.
    gen.AddWithNumber("X:\\DOCS", 57);
    EXPECT_EQ(gen.GetCode("x:\\docs\\"), 57);
    EXPECT_EQ(gen.LastCode(), 1);
    // A root-level folder's parent is looked up as the root.
    EXPECT_EQ(gen.GetCode(ParentDirectoryOf("X:\\DOCS")), 1);
    EXPECT_EQ(gen.LastCode(), 1);
}

TEST_F(DirKodGenTest, ClearCodesForgetsEveryPathAndRestartsTheCounter)
{
    TDirKodGen gen;
    gen.GetCode("X:");
    gen.AddWithNumber("X:\\A", 40);
    gen.ClearCodes();
    EXPECT_EQ(gen.Count(), 0);
    EXPECT_EQ(gen.GetCode("X:\\A"), 1);
    EXPECT_EQ(gen.GetCode("X:"), 2);

    // Resetting without clearing lets numbers repeat: "X:\A" keeps its 1 and the new "X:\B" gets 1
    // as well. ClearCodes() avoids that by emptying the list too.
    gen.ResetCounter();
    EXPECT_EQ(gen.GetCode("X:\\A"), 1) << "ResetCounter keeps the entries";
    EXPECT_EQ(gen.GetCode("X:\\B"), 1) << "and restarts the counter";
}

TEST_F(DirKodGenTest, SortAndDeleteKeepTextsAndNumbersPaired)
{
    TMultiStringList list;
    list.AddWithNumber("b", 2);
    list.AddWithNumber("a", 1);
    list.AddWithNumber("c", 3);
    list.Sort();
    EXPECT_EQ(list.Strings(0), "b");
    EXPECT_EQ(list.GetWithNumber(0), 2);
    // The entries stand in the order they were added: b, a, c. Removing index 0 takes "b" and its
    // 2 away together, and "c" moves down to index 1 with its 3.
    list.Delete(0);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Strings(0), "a");
    EXPECT_EQ(list.GetWithNumber(1), 3);
    EXPECT_EQ(list.IndexOf("C"), 1);
    EXPECT_EQ(list.IndexOf("b"), -1);
}

TEST_F(DirKodGenTest, IndexOutsideTheListIsARangeError)
{
    TMultiStringList list;
    list.AddWithNumber("a", 1);
    try {
        list.Delete(1);
        FAIL() << "Delete(1) of a one-entry list succeeded";
    } catch (const platform::ERangeError& e) {
        EXPECT_EQ(e.Message(), "List index out of bounds (1)");
    }
    EXPECT_THROW(list.GetWithNumber(-1), platform::ERangeError);
    EXPECT_THROW(list.Strings(1), platform::ERangeError);
}

TEST_F(DirKodGenTest, ExactModeTellsApartWhatTheDefaultModeJoins)
{
    struct Case
    {
        const char* name;
        const char* first;
        const char* second;
        bool sameIgnoringCase;
    };
    const Case kCases[] = {
        {"ascii case", "D:\\Docs", "D:\\DOCS", true},
        {"accented case", "D:\\Nyár", "D:\\NYÁR", true},
        {"accent", "D:\\a", "D:\\á", false},
        {"same bytes", "D:\\Képek", "D:\\Képek", true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        for (const bool exact : {false, true}) {
            TDirKodGen gen;
            gen.SetExactMatch(exact);
            gen.AddWithNumber(c.first, 10);
            // Adding does not merge equal texts, so both are stored and the first match wins: 10
            // means the mode finds the two equal, 11 that it tells them apart. For "D:\DOCS" the
            // default mode gives 10 and the exact mode 11. A path not found would get 1 from the
            // counter.
            gen.AddWithNumber(c.second, 11);
            const bool sameBytes = std::string(c.first) == c.second;
            const int expected = (exact ? sameBytes : c.sameIgnoringCase) ? 10 : 11;
            EXPECT_EQ(gen.GetCode(std::string(c.second) + "\\"), expected) << "exact " << exact;
        }
    }
}

TEST_F(DirKodGenTest, SwitchingModeAppliesToEntriesAlreadyThere)
{
    TMultiStringList list;
    list.AddWithNumber("Docs", 1);
    EXPECT_EQ(list.IndexOf("DOCS"), 0);
    // The entry went in under the other mode, so whatever the lookup prepared for that mode must
    // not outlive the switch.
    list.SetExactMatch(true);
    EXPECT_EQ(list.IndexOf("DOCS"), -1);
    list.SetExactMatch(false);
    EXPECT_EQ(list.IndexOf("DOCS"), 0);
}

TEST_F(DirKodGenTest, ChangingTheUserLocaleChangesTheEquality)
{
    // Turkish folds the dotless and dotted i apart from English.
    TMultiStringList list;
    list.AddWithNumber("I", 1);
    platform::setUserDefaultLocale("en_US");
    const int english = list.IndexOf("ı");
    platform::setUserDefaultLocale("tr_TR");
    const int turkish = list.IndexOf("ı");
    const auto linear = [&] {
        return platform::CompareStringA(platform::kLocaleUserDefault, platform::kNormIgnoreCase,
                                        "I", "ı") == platform::kCstrEqual
                   ? 0
                   : -1;
    };
    // linear() reads the locale in force when it is called, so each check has to run under the
    // locale of its own lookup: Turkish now, English after the switch back. The last check makes
    // sure that the two locales really disagree.
    EXPECT_EQ(turkish, linear());
    platform::setUserDefaultLocale("en_US");
    EXPECT_EQ(english, linear());
    EXPECT_NE(english, turkish);
}

// The hashed lookup against a linear search from the first entry, over random lists that hold
// case variants, accents, contractions and expansions of Hungarian collation.
TEST_F(DirKodGenTest, HashedLookupEqualsLinearSearch)
{
    const unsigned seed = 20261215;
    std::cout << "seed " << seed << "\n";
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    const std::vector<std::string> fragments = {"a", "A",  "á", "Á",         "cs", "CS",  "Cs", "c",
                                                "s", "ss", "ß", "e\xCC\x81", "é",  "É",   "\\", " ",
                                                "-", "1",  "ő", "Ő",         "o",  "dzs", "DZS"};
    const auto randomText = [&] {
        std::string text;
        for (int n = std::uniform_int_distribution<int>(0, 4)(random); n > 0; --n) {
            text += fragments[std::uniform_int_distribution<std::size_t>(0, fragments.size() -
                                                                                1)(random)];
        }
        return text;
    };

    for (const bool exact : {false, true}) {
        TMultiStringList list;
        list.SetExactMatch(exact);
        // The model holds the same entries in the same order. The step serves as the number and is
        // not used twice, so duplicates of one text can still be told apart.
        std::vector<std::pair<std::string, int>> model;
        const auto linearIndexOf = [&](const std::string& text) {
            for (std::size_t i = 0; i < model.size(); ++i) {
                const bool equal =
                    exact ? model[i].first == text
                          : platform::CompareStringA(platform::kLocaleUserDefault,
                                                     platform::kNormIgnoreCase, model[i].first,
                                                     text) == platform::kCstrEqual;
                if (equal) {
                    return static_cast<int>(i);
                }
            }
            return -1;
        };

        int matches = 0;
        for (int step = 0; step < 3000; ++step) {
            const int action = std::uniform_int_distribution<int>(0, 99)(random);
            // Of 100 draws 45 add, 3 delete and 52 look up, so the list grows to roughly 1260
            // entries (42 percent of 3000). A delete drawn while the model is empty becomes a
            // lookup, as there is no index to draw.
            if (action < 45) {
                const std::string text = randomText();
                list.AddWithNumber(text, step);
                model.emplace_back(text, step);
            } else if (action < 48 && !model.empty()) {
                const int index = std::uniform_int_distribution<int>(
                    0, static_cast<int>(model.size()) - 1)(random);
                list.Delete(index);
                model.erase(model.begin() + index);
            } else {
                const std::string text = randomText();
                const int expected = linearIndexOf(text);
                ASSERT_EQ(list.IndexOf(text), expected) << "step " << step << " text " << text;
                if (expected >= 0) {
                    ++matches;
                    ASSERT_EQ(list.GetWithNumber(expected), model[expected].second);
                }
            }
        }
        EXPECT_GT(matches, 100) << "the random texts should meet often";
    }
}

// The rows fit one rule: drop the backslashes at the end, then keep the text up to and including
// the last one left. "X:\A\B\" becomes "X:\A\B" and then "X:\A\", while "X:\\" has none left and
// gives an empty text.
TEST(ParentDirectoryOfTest, GivesTheParentWithItsBackslash)
{
    struct Case
    {
        const char* path;
        const char* parent;
    };
    const Case kCases[] = {
        {"X:\\A\\B", "X:\\A\\"},
        {"X:\\A\\B\\", "X:\\A\\"},
        {"X:\\A", "X:\\"},
        {"X:\\", ""},
        {"X:", ""},
        {"", ""},
        {"A\\B", "A\\"},
        {"A", ""},
        {"X:\\\\", ""},
        {"X:\\Nyár\\Ős", "X:\\Nyár\\"},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(ParentDirectoryOf(c.path), c.parent) << "path " << c.path;
    }
}

} // namespace
} // namespace app
