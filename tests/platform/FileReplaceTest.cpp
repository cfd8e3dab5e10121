#include "platform/FileReplace.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

TEST(SetModificationTimeTest, SetsTheTimeThroughALinkAndKeepsTheBytes)
{
    TempTree tree;
    const std::string target = tree.write("real.VRT", "bytes");
    tree.symlink(target, "link.VRT");
    // Before and after the epoch, with a fraction of a second.
    for (const std::int64_t time :
         {std::int64_t{1'700'000'000'123'456'789}, std::int64_t{-1'500'000'000}}) {
        SCOPED_TRACE(time);
        ASSERT_TRUE(setModificationTime(tree.path("link.VRT"), time));
        EXPECT_EQ(fileIdentityOf(target)->ModifiedNs, time);
    }
    EXPECT_EQ(readFile(target), "bytes");
    EXPECT_FALSE(setModificationTime(tree.path("missing"), 0));
    EXPECT_EQ(errno, ENOENT);
}

TEST(CopyFileOverTest, KeepsTheExecuteBitsAndReplacesAReadOnlyTarget)
{
    TempTree tree;
    const std::string source = tree.write("a/Vortil", "program");
    fs::permissions(source, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    const std::string target = tree.write("b/Vortil.DLL", "old program");
    fs::permissions(target, fs::perms::owner_read | fs::perms::group_read);

    ASSERT_TRUE(CopyFileOver(source, target));
    EXPECT_EQ(readFile(target), "program");
    EXPECT_EQ(fs::status(target).permissions(), fs::status(source).permissions());
    EXPECT_EQ(entriesIn(tree.path("b")), 1);
}

TEST(CopyFileOverTest, ReportsItsProgressUpToTheSourcesSize)
{
    TempTree tree;
    const std::string source = tree.write("a/big.VRT", std::string(200'000, 'x'));
    std::vector<std::pair<std::uint64_t, std::uint64_t>> steps;
    ASSERT_TRUE(CopyFileOver(source, tree.path("b.VRT"),
                             [&steps](std::uint64_t copied, std::uint64_t total) {
                                 steps.emplace_back(copied, total);
                             }));
    ASSERT_GE(steps.size(), 3u);
    EXPECT_EQ(steps.front(), std::make_pair(std::uint64_t{0}, std::uint64_t{200'000}));
    EXPECT_EQ(steps.back(), std::make_pair(std::uint64_t{200'000}, std::uint64_t{200'000}));
    for (std::size_t i = 1; i < steps.size(); ++i) {
        EXPECT_GT(steps[i].first, steps[i - 1].first);
        EXPECT_EQ(steps[i].second, 200'000u);
    }

    steps.clear();
    EXPECT_TRUE(CopyFileOver(tree.write("empty", ""), tree.path("empty.copy"),
                             [&steps](std::uint64_t copied, std::uint64_t total) {
                                 steps.emplace_back(copied, total);
                             }));
    EXPECT_EQ(steps, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 0}}));
}

TEST(CopyFileOverTest, NeverReplacesAFileByItself)
{
    TempTree tree;
    const std::string program = tree.write("prog/Vortil", "running program");
    tree.symlink(program, "pkg/link");
    fs::create_hard_link(program, tree.path("pkg/hard"));
    const auto inode = [](const std::string& path) {
        struct stat info
        {};
        ::stat(path.c_str(), &info);
        return info.st_ino;
    };
    const auto before = inode(program);
    for (const char* target : {"prog/Vortil", "pkg/link", "pkg/hard", "prog/../prog/Vortil"}) {
        SCOPED_TRACE(target);
        std::uint64_t reported = 0;
        EXPECT_TRUE(
            CopyFileOver(program, tree.path(target),
                         [&reported](std::uint64_t copied, std::uint64_t) { reported = copied; }));
        EXPECT_EQ(reported, 15u);
        EXPECT_EQ(inode(program), before);
        EXPECT_EQ(inode(tree.path("pkg/hard")), before);
        EXPECT_EQ(readFile(program), "running program");
    }
    EXPECT_EQ(entriesIn(tree.path("prog")), 1);
}

// A process that leaves a temporary file beside target, as one killed during a save does; it
// lives until release() when asked to stay.
class TemporaryLeaver
{
public:
    TemporaryLeaver(const std::string& target, bool stay)
    {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(m_hold), 0);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(m_hold[1]);
            ReplacementFile replacement(target);
            const bool written = replacement.isOpen() && writeAll(replacement.descriptor(), "x", 1);
            char byte = written ? 1 : 0;
            (void)!::write(ready[1], &byte, 1);
            if (stay) {
                (void)!::read(m_hold[0], &byte, 1);
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(m_hold[0]);
        char byte = 0;
        EXPECT_EQ(::read(ready[0], &byte, 1), 1);
        EXPECT_EQ(byte, 1) << "the child made its temporary file";
        ::close(ready[0]);
        if (!stay) {
            release();
        }
    }
    ~TemporaryLeaver() { release(); }
    void release()
    {
        if (m_pid > 0) {
            ::close(m_hold[1]);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = 0;
        }
    }

private:
    pid_t m_pid = 0;
    int m_hold[2] = {-1, -1};
};

TEST(ReplacementFileTest, TemporariesOfGoneProcessesGoAtTheNextReplace)
{
    TempTree tree;
    const std::string target = tree.write("real.VRT", "old");
    tree.write("real.VRT.tmp-notes", "the user's");
    tree.write("other.VRT", "other");
    TemporaryLeaver alive(target, true);
    {
        const TemporaryLeaver gone(target, false);
    }
    {
        const TemporaryLeaver goneOther(tree.path("other.VRT"), false);
    }
    ASSERT_EQ(entriesIn(tree.root().string()), 6);

    ASSERT_TRUE(writeFileAtomically(target, "new"));
    EXPECT_EQ(readFile(target), "new");
    // The living process's file stays, and so do those of other files and the user's own.
    EXPECT_EQ(entriesIn(tree.root().string()), 5);
    alive.release();
    ASSERT_TRUE(writeFileAtomically(target, "newer"));
    ASSERT_TRUE(writeFileAtomically(tree.path("other.VRT"), "other"));
    EXPECT_EQ(entriesIn(tree.root().string()), 3);
    EXPECT_EQ(readFile(tree.path("real.VRT.tmp-notes")), "the user's");
}

TEST(ReplacementFileTest, NamesUpToTheFileSystemsLimitAreReplaced)
{
    TempTree tree;
    for (const std::size_t length : {200u, 247u, 250u, 255u}) {
        SCOPED_TRACE(length);
        const std::string target = tree.path(std::string(length - 4, 'k') + ".VRT");
        ASSERT_TRUE(writeFileAtomically(target, "first"));
        ASSERT_TRUE(writeFileAtomically(target, "second"));
        EXPECT_EQ(readFile(target), "second");
        EXPECT_TRUE(CopyFileOver(target, tree.path("copy.BAK")));
        EXPECT_TRUE(CopyFileOver(tree.path("copy.BAK"), target));
        EXPECT_EQ(entriesIn(tree.root().string()), 2);
        fs::remove(target);
    }
}

// A file whose mode forbids writing is not replaced, also for root, whom permissions do not
// stop; errno tells why. (Copies replace it: CopyFileOverTest.)
TEST(ReplacementFileTest, AReadOnlyTargetIsNotReplaced)
{
    TempTree tree;
    const std::string target = tree.write("real.VRT", "old");
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    errno = 0;
    EXPECT_FALSE(writeFileAtomically(target, "new"));
    EXPECT_EQ(errno, EACCES);
    EXPECT_FALSE(ReplacementFile(target).isOpen());
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(entriesIn(tree.root().string()), 1);

    errno = 0;
    EXPECT_FALSE(writeFileAtomically(tree.path("gone/x.ini"), "bytes"));
    EXPECT_EQ(errno, ENOENT);
}

} // namespace
} // namespace platform
