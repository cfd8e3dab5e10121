#include "platform/FileReplace.h"

#include <chrono>
#include <filesystem>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/ReadFile.h"
#include "tests/support/TempTree.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::TempTree;

std::ptrdiff_t entriesIn(const std::string& folder)
{
    return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
}

TEST(WriteFileAtomicallyTest, ReplacesTheFileALinkNamesAndKeepsItsMode)
{
    TempTree tree;
    const std::string target = tree.write("b/real.ini", "old");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    tree.symlink(target, "b/link.ini");

    ASSERT_TRUE(writeFileAtomically(tree.path("b/link.ini"), "new bytes"));
    EXPECT_TRUE(fs::is_symlink(tree.path("b/link.ini")));
    EXPECT_EQ(readFile(target), "new bytes");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    ASSERT_TRUE(writeFileAtomically(tree.path("b/new.ini"), ""));
    EXPECT_TRUE(fs::is_regular_file(tree.path("b/new.ini")));
    EXPECT_FALSE(writeFileAtomically(tree.path("gone/x.ini"), "bytes"));
    EXPECT_EQ(entriesIn(tree.path("b")), 3);
}

TEST(ReplacementFileTest, WithoutCommitTheTargetStaysAndNothingIsLeft)
{
    TempTree tree;
    const std::string target = tree.write("real.VRT", "old");
    {
        ReplacementFile replacement(target);
        ASSERT_TRUE(replacement.isOpen());
        ASSERT_TRUE(writeAll(replacement.descriptor(), "half", 4));
        EXPECT_EQ(fs::path(replacement.temporary()).parent_path(), tree.root());
    }
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(entriesIn(tree.root().string()), 1);
    EXPECT_FALSE(ReplacementFile(tree.path("gone/x")).isOpen());
}

TEST(CopyFileOverTest, ReplacesTheTargetKeepingTheSourcesTimeAndMode)
{
    TempTree tree;
    const std::string source = tree.write("a/source.VRT", "new bytes");
    fs::permissions(source, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(50);
    fs::last_write_time(source, old);
    const std::string target = tree.write("b/real.VRT", "old");
    tree.symlink(target, "b/link.VRT");

    ASSERT_TRUE(CopyFileOver(source, tree.path("b/link.VRT")));
    EXPECT_TRUE(fs::is_symlink(tree.path("b/link.VRT")));
    EXPECT_EQ(readFile(target), "new bytes");
    EXPECT_EQ(fs::last_write_time(target), old);
    EXPECT_EQ(fs::status(target).permissions(), fs::status(source).permissions());

    EXPECT_FALSE(CopyFileOver(tree.path("a/missing"), target));
    EXPECT_FALSE(CopyFileOver(tree.path("a"), target));
    EXPECT_FALSE(CopyFileOver(source, tree.path("gone/x")));
    EXPECT_EQ(readFile(target), "new bytes");
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(tree.path("b")), fs::directory_iterator()), 2);
}

} // namespace
} // namespace platform
