/*
 * Checks how resolveDotNames splits a path into names and settles "." and "..". The table rows run
 * as separate tests, and the whole list of names is compared.
 */
#include "platform/Files.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace platform {
namespace {

struct DotNamesCase
{
    const char* name;
    const char* path;
    // Each character here separates by itself: "\\/" splits at backslash and slash, while with "/"
    // alone a\..\b stays one name.
    const char* separators;
    std::vector<std::string> names;
};

class ResolveDotNamesTest : public testing::TestWithParam<DotNamesCase>
{};

TEST_P(ResolveDotNamesTest, LeavesOutDotsAndTakesAwayTheNameBeforeTwoDots)
{
    const DotNamesCase& c = GetParam();
    EXPECT_EQ(resolveDotNames(c.path, c.separators), c.names);
}

// In AboveTheFirst the first ".." has nothing to take, the second removes a, the third again finds
// nothing, so b remains.
const DotNamesCase kDotNamesCases[] = {
    {"Plain", "/home/ág/Vortil", "/", {"home", "ág", "Vortil"}},
    {"Empty", "", "/", {}},
    {"RootOnly", "/", "/", {}},
    {"DoubledAndTrailingSeparators", "//a//b/", "/", {"a", "b"}},
    {"OneDot", "/a/./b/.", "/", {"a", "b"}},
    {"TwoDots", "/a/b/../c", "/", {"a", "c"}},
    {"TwoDotsAtTheEnd", "/a/b/..", "/", {"a"}},
    {"AboveTheFirst", "/../a/../../b", "/", {"b"}},
    {"DotsInANameStay", "/a/.x/..y/...", "/", {"a", ".x", "..y", "..."}},
    {"EitherSeparator", "\\Program Files/x\\..\\Vortil\\", "\\/", {"Program Files", "Vortil"}},
    {"OtherSeparatorsAreText", "a\\..\\b", "/", {"a\\..\\b"}},
};
INSTANTIATE_TEST_SUITE_P(Paths, ResolveDotNamesTest, testing::ValuesIn(kDotNamesCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace platform
