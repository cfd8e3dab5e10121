/*
 * Checks when the notice of a newer version falls due, by passing NewerVersionNoticeDue a program
 * path, a moment and a scripted generator. The tests compare the answer and also the calls made on
 * the generator, so a seed or draw too many fails even when the answer is right. The date cases
 * share one parameterised body, while the program paths run in a loop on a date that qualifies.
 * The real generator is tested separately for range, repeatability and rough distribution, and the
 * build settings for their form.
 */
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/BuildSettings.h"
#include "app/core/_VANUJVERUnit_Rule.h"
#include "platform/DateTime.h"
#include "platform/Random.h"

namespace app {
namespace {

// Answers every draw with Next and records the seeds and the ranges asked for.
class ScriptedRandom : public platform::RandomSource
{
public:
    explicit ScriptedRandom(int next) : Next(next) {}
    void Randomize(platform::TDateTime now) override { Seeds.push_back(now); }
    int Random(int range) override
    {
        Ranges.push_back(range);
        return Next;
    }

    // Returned as it stands, whatever range is asked for.
    int Next;
    std::vector<platform::TDateTime> Seeds;
    std::vector<int> Ranges;
};

// A date, the number the generator will answer with, and the outcome expected of the rule.
struct Case
{
    const char* name;
    int year, month, day;
    int random;
    // Whether the rule should ask for a number at all; outside the date window it must decide
    // without one.
    bool drawn;
    bool shown;
};

// The rows sit on both sides of the limits: draws 80 and 81, days 4 and 5, days 15 and 16. Rows
// that expect no draw carry 99, a number that would show the notice if the date were ignored.
const Case kCases[] = {
    {"tenth of October, 81", 2008, 10, 10, 81, true, true},
    {"tenth of October, 99", 2008, 10, 10, 99, true, true},
    {"tenth of October, 80", 2008, 10, 10, 80, true, false},
    {"tenth of October, 0", 2008, 10, 10, 0, true, false},
    {"the fifth", 2008, 10, 5, 81, true, true},
    {"the fifteenth", 2008, 10, 15, 81, true, true},
    {"the fourth", 2008, 10, 4, 99, false, false},
    {"the sixteenth", 2008, 10, 16, 99, false, false},
    {"September", 2008, 9, 10, 99, false, false},
    {"December", 2008, 12, 10, 81, true, true},
    {"2007", 2007, 10, 10, 99, false, false},
    {"a later year", 2026, 11, 15, 81, true, true},
};

class NewerVersionRule : public testing::TestWithParam<Case>
{};

TEST_P(NewerVersionRule, DateAndDrawDecideAndTheGeneratorIsSeededWhateverTheDate)
{
    const Case& c = GetParam();
    const platform::TDateTime now =
        platform::EncodeDate(c.year, c.month, c.day) + platform::EncodeTime(9, 30, 0, 0);
    ScriptedRandom random(c.random);
    EXPECT_EQ(NewerVersionNoticeDue("/opt/vortil/Vortil", now, random), c.shown);
    // Exactly one seeding, with the very moment passed in, even on dates that need no draw.
    EXPECT_EQ(random.Seeds, std::vector<platform::TDateTime>{now});
    EXPECT_EQ(random.Ranges, c.drawn ? std::vector<int>{100} : std::vector<int>{});
}

INSTANTIATE_TEST_SUITE_P(Days, NewerVersionRule, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             // Test names allow only letters, digits and underscores, so "the
                             // fifth" becomes "the_fifth". Case names must still differ after this
                             // replacement.
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 // The cast keeps a negative char out of isalnum, where it would
                                 // be undefined behaviour.
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

TEST(NewerVersionRuleProgram, AProgramFileEndingInDllNeverSeedsDrawsOrShows)
{
    // This date with a draw of 99 makes the notice due, so the program path alone decides the
    // outcome below.
    const platform::TDateTime due = platform::EncodeDate(2008, 10, 10);
    struct Program
    {
        const char* path;
        bool checked;
    };
    // The ending is matched in any case; another ending, or none, leaves the rule in force.
    const Program kPrograms[] = {
        {"/pkg/VortilShow/Vortil.DLL", false}, {"/pkg/VortilShow/vortil.dll", false},
        {"/pkg/VortilShow/Vortil.Dll", false}, {"/opt/vortil/Vortil", true},
        {"/opt/vortil/Vortil.EXE", true},      {"/opt/vortil/Vortil.shw", true},
    };
    for (const Program& program : kPrograms) {
        SCOPED_TRACE(program.path);
        ScriptedRandom random(99);
        EXPECT_EQ(NewerVersionNoticeDue(program.path, due, random), program.checked);
        EXPECT_EQ(random.Seeds.size(), program.checked ? 1u : 0u);
        EXPECT_EQ(random.Ranges.size(), program.checked ? 1u : 0u);
    }
}

TEST(StdRandomSource, DrawsInRangeAndRepeatsFromTheSameSeed)
{
    platform::StdRandomSource first;
    platform::StdRandomSource second;
    // The fraction is a time of day, about 02:57:46, so the seed is not a whole day.
    const platform::TDateTime seed = platform::EncodeDate(2008, 10, 10) + 0.123456;
    first.Randomize(seed);
    second.Randomize(seed);
    std::vector<int> drawn;
    for (int i = 0; i < 1000; ++i) {
        const int value = first.Random(100);
        ASSERT_GE(value, 0);
        ASSERT_LT(value, 100);
        EXPECT_EQ(value, second.Random(100));
        drawn.push_back(value);
    }
    // About one draw in five is above 80.
    const auto above80 = std::count_if(drawn.begin(), drawn.end(), [](int v) { return v > 80; });
    // The values 81 to 99 are 19 of 100, so about 190 of 1000 draws are expected. The wide limits
    // leave room for a different random sequence.
    EXPECT_GT(above80, 120);
    EXPECT_LT(above80, 260);
    // A start a second later draws otherwise.
    second.Randomize(seed + 1.0 / 86400.0);
    std::vector<int> later;
    for (int i = 0; i < 20; ++i) {
        later.push_back(second.Random(100));
    }
    // Seeding again restarts the sequence, so the same first 20 positions are compared for both
    // seeds.
    first.Randomize(seed);
    std::vector<int> again;
    for (int i = 0; i < 20; ++i) {
        again.push_back(first.Random(100));
    }
    EXPECT_NE(later, again);
}

TEST(BuildSettings, TheProductPageIsTheWebSiteWithItsPath)
{
    EXPECT_EQ(ProductPage(), MakerWebSite() + "/hun/prg_vortil.htm");
    // A search backwards from position 0 can only match at the start, so 0 means that the address
    // begins with "http".
    EXPECT_EQ(MakerWebSite().rfind("http", 0), 0u);
    EXPECT_NE(MakerEMail().find('@'), std::string::npos);
    EXPECT_FALSE(ProgramVersion().empty());
}

} // namespace
} // namespace app
