/*
 * Checks that a file is replaced as a whole or not at all, by way of a temporary file in the
 * target's folder. Besides the contents, the tests count the folder's entries to show that no
 * temporary name is left, and read errno straight after a failed call, before another call can
 * change it. Helpers bring about the failures: a limit on file size, a refused change of mode, a
 * read-only mount, a FAT image, and a child process that dies with its temporary file in place.
 * Symbolic links are written through and stay links.
 */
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

#include "tests/support/FatImage.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ReadFile.h"
#include "tests/support/ReadOnlyMount.h"
#include "tests/support/RefusedChangeMode.h"
#include "tests/support/TempTree.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::TempTree;

// Hidden files count as well, "." and ".." do not. The folder must exist, since the iterator
// throws otherwise.
std::ptrdiff_t entriesIn(const std::string& folder)
{
    return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
}

TEST(WriteFileAtomicallyTest, ReplacesTheFileALinkNamesAndKeepsItsMode)
{
    TempTree tree;
    const std::string target = tree.write("b/real.ini", "old");
    // Narrower than the usual mode of a new file, so a replacement that did not take over the old
    // mode would show.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    tree.symlink(target, "b/link.ini");

    ASSERT_TRUE(writeFileAtomically(tree.path("b/link.ini"), "new bytes"));
    EXPECT_TRUE(fs::is_symlink(tree.path("b/link.ini")));
    EXPECT_EQ(readFile(target), "new bytes");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    // Empty contents still create the file, whereas a missing folder is not created.
    ASSERT_TRUE(writeFileAtomically(tree.path("b/new.ini"), ""));
    EXPECT_TRUE(fs::is_regular_file(tree.path("b/new.ini")));
    EXPECT_FALSE(writeFileAtomically(tree.path("gone/x.ini"), "bytes"));
    // The three are real.ini, link.ini and new.ini.
    EXPECT_EQ(entriesIn(tree.path("b")), 3);
}

TEST(WriteFileAtomicallyTest, PiecesFollowOneAnotherAndAFailedOneKeepsTheOldFile)
{
    TempTree tree;
    const std::string target = tree.write("c/page.html", "old");
    // The empty piece in the middle must not end the writing early.
    const std::vector<std::string> pieces{"first ", "", std::string(3000, 'x'), " last"};
    ASSERT_TRUE(writeFileAtomically(target, pieces));
    EXPECT_EQ(readFile(target), "first " + std::string(3000, 'x') + " last");
    // No pieces at all make an empty file; the old bytes do not stay.
    ASSERT_TRUE(writeFileAtomically(target, std::vector<std::string>{}));
    EXPECT_EQ(readFile(target), "");

    tree.write("c/page.html", "old");
    {
        // The first piece fits into 1000 bytes and the long one does not, so the write fails after
        // some bytes have already gone out. The limit ends with this block, before the checks that
        // follow.
        const testsupport::FileSizeLimit limit(1000);
        errno = 0;
        EXPECT_FALSE(writeFileAtomically(target, pieces));
        EXPECT_EQ(errno, EFBIG);
    }
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(entriesIn(tree.path("c")), 1);
    EXPECT_FALSE(writeFileAtomically(tree.path("gone/page.html"), pieces));
    EXPECT_EQ(errno, ENOENT);
}

TEST(ReplacementFileTest, WithoutCommitTheTargetStaysAndNothingIsLeft)
{
    TempTree tree;
    const std::string target = tree.write("real.VRT", "old");
    {
        // The block ends without a commit, so the destructor has to remove the half-written
        // temporary.
        ReplacementFile replacement(target);
        ASSERT_TRUE(replacement.isOpen());
        ASSERT_TRUE(writeAll(replacement.descriptor(), "half", 4));
        // It must lie in the target's folder, because a rename replaces a file in one step only
        // within one file system.
        EXPECT_EQ(fs::path(replacement.temporary()).parent_path(), tree.root());
    }
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(entriesIn(tree.root().string()), 1);
    // A folder that is missing shows in isOpen(), not as an exception.
    EXPECT_FALSE(ReplacementFile(tree.path("gone/x")).isOpen());
}

TEST(CopyFileOverTest, ReplacesTheTargetKeepingTheSourcesTimeAndMode)
{
    TempTree tree;
    const std::string source = tree.write("a/source.VRT", "new bytes");
    fs::permissions(source, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Fifty hours back, so that the time of a fresh copy cannot pass for the source's.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(50);
    fs::last_write_time(source, old);
    const std::string target = tree.write("b/real.VRT", "old");
    tree.symlink(target, "b/link.VRT");

    ASSERT_TRUE(CopyFileOver(source, tree.path("b/link.VRT")));
    EXPECT_TRUE(fs::is_symlink(tree.path("b/link.VRT")));
    EXPECT_EQ(readFile(target), "new bytes");
    EXPECT_EQ(fs::last_write_time(target), old);
    EXPECT_EQ(fs::status(target).permissions(), fs::status(source).permissions());

    // Three refusals: a missing source, a folder as source, and a target in a missing folder. The
    // target keeps its bytes through all of them.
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
        // The time is in nanoseconds. For -1'500'000'000 the system needs -2 seconds and
        // 500'000'000 nanoseconds, since the nanosecond part may not be negative; plain division
        // would give -1 and -500'000'000.
        ASSERT_TRUE(setModificationTime(tree.path("link.VRT"), time));
        // Read from the target itself, to show that the link was followed.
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
    // Nobody may write to the target, but a rename needs write permission on the folder, not on
    // the file. A copy therefore succeeds here, where writeFileAtomically refuses.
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
    // A start, at least one step in between and the end; a copy made in one go would report only
    // two.
    ASSERT_GE(steps.size(), 3u);
    EXPECT_EQ(steps.front(), std::make_pair(std::uint64_t{0}, std::uint64_t{200'000}));
    EXPECT_EQ(steps.back(), std::make_pair(std::uint64_t{200'000}, std::uint64_t{200'000}));
    // The copied count must grow with each report, so the end is not reported twice, and the total
    // stays fixed.
    for (std::size_t i = 1; i < steps.size(); ++i) {
        EXPECT_GT(steps[i].first, steps[i - 1].first);
        EXPECT_EQ(steps[i].second, 200'000u);
    }

    steps.clear();
    EXPECT_TRUE(CopyFileOver(tree.write("empty", ""), tree.path("empty.copy"),
                             [&steps](std::uint64_t copied, std::uint64_t total) {
                                 steps.emplace_back(copied, total);
                             }));
    // With nothing to copy, start and end are the same report, and it comes once.
    EXPECT_EQ(steps, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 0}}));
}

TEST(CopyFileOverTest, NeverReplacesAFileByItself)
{
    TempTree tree;
    const std::string program = tree.write("prog/Vortil", "running program");
    // The link is made first because that also brings the folder pkg into being, which
    // create_hard_link needs.
    tree.symlink(program, "pkg/link");
    fs::create_hard_link(program, tree.path("pkg/hard"));
    // stat follows links, so this gives the inode of the file behind a symbolic link. An unchanged
    // number shows that no new file took the program's place.
    const auto inode = [](const std::string& path) {
        struct stat info
        {};
        ::stat(path.c_str(), &info);
        return info.st_ino;
    };
    const auto before = inode(program);
    // The same file by its own path, by a symbolic link, by a hard link and by a roundabout path.
    // Comparing the path texts would recognise only the first.
    for (const char* target : {"prog/Vortil", "pkg/link", "pkg/hard", "prog/../prog/Vortil"}) {
        SCOPED_TRACE(target);
        std::uint64_t reported = 0;
        EXPECT_TRUE(
            CopyFileOver(program, tree.path(target),
                         [&reported](std::uint64_t copied, std::uint64_t) { reported = copied; }));
        // "running program" has 15 bytes: progress runs to its end although nothing is copied.
        EXPECT_EQ(reported, 15u);
        EXPECT_EQ(inode(program), before);
        EXPECT_EQ(inode(tree.path("pkg/hard")), before);
        EXPECT_EQ(readFile(program), "running program");
    }
    EXPECT_EQ(entriesIn(tree.path("prog")), 1);
}

// The backup of a file that is then replaced by rename: the second name keeps the old bytes.
TEST(LinkFileOverTest, GivesTheFileASecondNameThatItsReplacementLeaves)
{
    TempTree tree;
    const std::string source = tree.write("a/Katalog.VRT", "original");
    const std::string real = tree.write("b/real.CD$", "older backup");
    tree.symlink(real, "b/link.CD$");

    ASSERT_TRUE(LinkFileOver(source, tree.path("b/link.CD$")));
    EXPECT_TRUE(fs::is_symlink(tree.path("b/link.CD$")));
    // Both names now lead to one inode, so the older backup is gone without any bytes having been
    // copied.
    EXPECT_TRUE(fs::equivalent(source, real));
    // Again onto a name it has already: nothing changes, no temporary name is left.
    ASSERT_TRUE(LinkFileOver(source, real));
    // real.CD$ and its link.
    EXPECT_EQ(entriesIn(tree.path("b")), 2);

    // The rename gives the source's name a new inode. The backup keeps the old one, whose link
    // count falls from 2 to 1.
    ASSERT_TRUE(writeFileAtomically(source, "converted"));
    EXPECT_EQ(readFile(source), "converted");
    EXPECT_EQ(readFile(real), "original");
    EXPECT_EQ(fs::hard_link_count(real), 1u);
}

TEST(LinkFileOverTest, AFailureLeavesTheTargetAndNoTemporaryName)
{
    TempTree tree;
    const std::string source = tree.write("a/Katalog.VRT", "original");
    const std::string target = tree.write("b/Katalog.CD$", "backup");
    EXPECT_FALSE(LinkFileOver(tree.path("a/missing"), target));
    EXPECT_EQ(errno, ENOENT);
    // A folder cannot be given a second name in this way, and it is reported as a folder, not as a
    // lack of permission.
    EXPECT_FALSE(LinkFileOver(tree.path("a"), target));
    EXPECT_EQ(errno, EISDIR);
    EXPECT_FALSE(LinkFileOver(source, tree.path("gone/x")));
    EXPECT_EQ(readFile(target), "backup");
    EXPECT_EQ(entriesIn(tree.path("b")), 1);

    // This part comes last because GTEST_SKIP leaves the test; the checks above have run by then
    // on any system.
    testsupport::FatImage stick(tree.mkdir("fat"));
    if (!stick.Unavailable().empty()) {
        GTEST_SKIP() << "no FAT image: " << stick.Unavailable();
    }
    const std::string onStick = stick.Root() + "/KATALOG.VRT";
    ASSERT_TRUE(writeFileAtomically(onStick, "original"));
    ASSERT_TRUE(writeFileAtomically(stick.Root() + "/KATALOG.CD$", "backup"));
    // FAT keeps one name per file.
    EXPECT_FALSE(LinkFileOver(onStick, stick.Root() + "/KATALOG.CD$"));
    EXPECT_EQ(readFile(stick.Root() + "/KATALOG.CD$"), "backup");
    // The two catalogue files, with no temporary name beside them.
    EXPECT_EQ(entriesIn(stick.Root()), 2);
}

struct SameBytesCase
{
    // Becomes part of the test's name, so it must be unique and made of letters and digits only.
    const char* name;
    std::string first;
    std::string second;
    bool same;
};

class SameFileBytesTest : public testing::TestWithParam<SameBytesCase>
{};

TEST_P(SameFileBytesTest, ComparesEveryByte)
{
    const SameBytesCase& c = GetParam();
    TempTree tree;
    EXPECT_EQ(sameFileBytes(tree.write("a", c.first), tree.write("b", c.second)), c.same);
    // The other way round, so that the longer file comes once first and once second.
    EXPECT_EQ(sameFileBytes(tree.path("b"), tree.path("a")), c.same);
}

// Longer than one block of the comparison, so that the last bytes lie in a later block.
const std::string kLong(200'003, 'x');

// These cases copy kLong, which must stay defined above them: objects in one file are initialised
// in the order of their definition.
const SameBytesCase kSameBytesCases[] = {
    {"Equal", "catalogue", "catalogue", true},
    {"BothEmpty", "", "", true},
    {"OneByteDiffers", "catalogue", "catalogve", false},
    {"OneLonger", "catalogue", "catalogue!", false},
    {"OneEmpty", "", "x", false},
    {"LongEqual", kLong, kLong, true},
    {"LongDifferingInTheLastByte", kLong, kLong.substr(0, kLong.size() - 1) + "y", false},
    {"LongDifferingInTheFirstByte", kLong, "y" + kLong.substr(1), false},
};
INSTANTIATE_TEST_SUITE_P(Contents, SameFileBytesTest, testing::ValuesIn(kSameBytesCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SameFileBytesTest, FollowsLinksAndFindsNothingUnreadableTheSame)
{
    TempTree tree;
    const std::string file = tree.write("file", "bytes");
    tree.symlink(file, "link");
    EXPECT_TRUE(sameFileBytes(file, tree.path("link")));
    // A file compared with itself is the same as long as it can be read.
    EXPECT_TRUE(sameFileBytes(file, file));
    const std::string folder = tree.mkdir("folder");
    for (const std::string& other : {tree.path("missing"), folder}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(sameFileBytes(file, other));
        EXPECT_FALSE(sameFileBytes(other, file));
        // Even one unreadable path given twice is not the same, so a true result means that both
        // files were read.
        EXPECT_FALSE(sameFileBytes(other, other));
    }
}

// A process that leaves a temporary file beside target, as one killed during a save does; it
// lives until release() when asked to stay.
class TemporaryLeaver
{
public:
    // Two pipes keep parent and child in step: the child reports on ready once its temporary file
    // exists, then waits on m_hold if it is to stay. When the constructor returns, the file is
    // therefore in place.
    TemporaryLeaver(const std::string& target, bool stay)
    {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(m_hold), 0);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(m_hold[1]);
            // It is not committed, and _exit runs no destructors, so the temporary file remains
            // just as after a kill.
            ReplacementFile replacement(target);
            const bool written = replacement.isOpen() && writeAll(replacement.descriptor(), "x", 1);
            char byte = written ? 1 : 0;
            (void)!::write(ready[1], &byte, 1);
            // The read returns when the parent closes its end. That works only because the child
            // closed its own copy of the writing end above; otherwise it would wait for itself.
            if (stay) {
                (void)!::read(m_hold[0], &byte, 1);
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(m_hold[0]);
        // Blocks until the child has reported. The value 1 means that the file was opened and
        // written.
        char byte = 0;
        EXPECT_EQ(::read(ready[0], &byte, 1), 1);
        EXPECT_EQ(byte, 1) << "the child made its temporary file";
        ::close(ready[0]);
        // release() also waits for the child, so its process id is gone, not merely a zombie, when
        // the next replacement looks for leftovers.
        if (!stay) {
            release();
        }
    }
    ~TemporaryLeaver() { release(); }
    // May be called again, as the destructor does after an explicit call: m_pid is 0 by then. A
    // failed fork leaves -1 and is skipped too.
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
    // The parent uses only the writing end. Children forked later inherit it, so they must have
    // ended before an earlier, staying one is released.
    int m_hold[2] = {-1, -1};
};

TEST(ReplacementFileTest, TemporariesOfGoneProcessesGoAtTheNextReplace)
{
    TempTree tree;
    const std::string target = tree.write("real.VRT", "old");
    // The name begins like a temporary of real.VRT, but it must be left alone.
    tree.write("real.VRT.tmp-notes", "the user's");
    tree.write("other.VRT", "other");
    TemporaryLeaver alive(target, true);
    {
        const TemporaryLeaver gone(target, false);
    }
    {
        const TemporaryLeaver goneOther(tree.path("other.VRT"), false);
    }
    // Three files of the test and three temporaries: one of the living process, one of the dead
    // process for real.VRT, and one for other.VRT.
    ASSERT_EQ(entriesIn(tree.root().string()), 6);

    // Cleaning covers only the target's own leftovers from dead processes, so six entries become
    // five.
    ASSERT_TRUE(writeFileAtomically(target, "new"));
    EXPECT_EQ(readFile(target), "new");
    // The living process's file stays, and so do those of other files and the user's own.
    EXPECT_EQ(entriesIn(tree.root().string()), 5);
    alive.release();
    ASSERT_TRUE(writeFileAtomically(target, "newer"));
    ASSERT_TRUE(writeFileAtomically(tree.path("other.VRT"), "other"));
    // The write to real.VRT removed the leftover of the released process, and the write to
    // other.VRT removed its own, which brings five down to three.
    EXPECT_EQ(entriesIn(tree.root().string()), 3);
    EXPECT_EQ(readFile(tree.path("real.VRT.tmp-notes")), "the user's");
}

TEST(ReplacementFileTest, NamesUpToTheFileSystemsLimitAreReplaced)
{
    TempTree tree;
    // Common file systems allow 255 bytes in a name. Simply adding a suffix to a name of 250 would
    // exceed that, so the temporary's name has to be cut to fit.
    for (const std::size_t length : {200u, 247u, 250u, 255u}) {
        SCOPED_TRACE(length);
        const std::string target = tree.path(std::string(length - 4, 'k') + ".VRT");
        ASSERT_TRUE(writeFileAtomically(target, "first"));
        ASSERT_TRUE(writeFileAtomically(target, "second"));
        EXPECT_EQ(readFile(target), "second");
        EXPECT_TRUE(CopyFileOver(target, tree.path("copy.BAK")));
        EXPECT_TRUE(CopyFileOver(tree.path("copy.BAK"), target));
        // The target and copy.BAK. The target is removed after each round, while copy.BAK stays
        // and is overwritten in the next.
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
    // The refusal comes at opening, before any bytes are written.
    EXPECT_FALSE(ReplacementFile(target).isOpen());
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(entriesIn(tree.root().string()), 1);

    errno = 0;
    EXPECT_FALSE(writeFileAtomically(tree.path("gone/x.ini"), "bytes"));
    EXPECT_EQ(errno, ENOENT);
}

// A file system that keeps no permission bits refuses to change them; the file is written all
// the same. Any other failure of the change, or of the write, still fails.
struct ChangeModeCase
{
    const char* name;
    // The errno value with which each change of mode fails while the test runs.
    int error;
    // Whether the file is expected to be written in spite of that failure.
    bool written;
};

class RefusedChangeModeTest : public testing::TestWithParam<ChangeModeCase>
{};

TEST_P(RefusedChangeModeTest, WritesAndCopiesWithoutThePermissionBits)
{
    const ChangeModeCase& c = GetParam();
    TempTree tree;
    const std::string source = tree.write("prog/Vortil", "program");
    fs::permissions(source, fs::perms::owner_all);
    const std::string settings = tree.write("stick/Vortil.ini", "old");
    const std::string copy = tree.write("stick/Vortil.DLL", "old program");
    fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write);
    {
        // Kept to a block, so that the test's own checks and writes afterwards run without it.
        const testsupport::RefusedChangeMode refused(c.error);
        EXPECT_EQ(writeFileAtomically(settings, "new"), c.written);
        if (!c.written) {
            EXPECT_EQ(errno, c.error);
        }
        // Set to the opposite first, so that Target after a failure can only have come from the
        // call.
        CopySide side = CopySide::Source;
        EXPECT_EQ(CopyFileOver(source, copy, {}, &side), c.written);
        if (!c.written) {
            EXPECT_EQ(errno, c.error);
            EXPECT_EQ(side, CopySide::Target);
        }
        EXPECT_EQ(CopyFileOver(source, tree.path("stick/new"), {}), c.written);
    }
    EXPECT_EQ(readFile(settings), c.written ? "new" : "old");
    EXPECT_EQ(readFile(copy), c.written ? "program" : "old program");
    // The file for comparison is written outside the stick folder and so does not change the count
    // below.
    if (c.written) {
        // The copy has the bits that any new file gets there, not the source's.
        EXPECT_EQ(fs::status(copy).permissions(),
                  fs::status(tree.write("fresh", "")).permissions());
    }
    // Vortil.ini, Vortil.DLL and, if the copy succeeded, new. A failed copy to a new name must not
    // leave a partial file.
    EXPECT_EQ(entriesIn(tree.path("stick")), c.written ? 3 : 2);
}

const ChangeModeCase kChangeModeCases[] = {
    {"FatRefusesTheChange", EPERM, true},
    {"FuseDriverHasNoChange", ENOSYS, true},
    {"NotSupported", EOPNOTSUPP, true},
    {"DiscFails", EIO, false},
};
INSTANTIATE_TEST_SUITE_P(Errors, RefusedChangeModeTest, testing::ValuesIn(kChangeModeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RefusedChangeModeTest, AFailedWriteStillFails)
{
    TempTree tree;
    // Both files are written before the limit starts, as 100'000 bytes would run into it
    // themselves.
    const std::string source = tree.write("big", std::string(100'000, 'x'));
    const std::string target = tree.write("stick/Vortil.VRT", "old");
    const testsupport::RefusedChangeMode refused(EPERM);
    const testsupport::FileSizeLimit limit(1000);
    errno = 0;
    EXPECT_FALSE(writeFileAtomically(target, std::string(5000, 'y')));
    // The tolerated EPERM from the change of mode must not hide the real failure: 5000 bytes do
    // not fit into 1000.
    EXPECT_EQ(errno, EFBIG);
    CopySide side = CopySide::Source;
    EXPECT_FALSE(CopyFileOver(source, target, {}, &side));
    EXPECT_EQ(errno, EFBIG);
    EXPECT_EQ(side, CopySide::Target);
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(entriesIn(tree.path("stick")), 1);
}

TEST(CopyFileOverTest, TellsWhichSideFailed)
{
    TempTree tree;
    const std::string source = tree.write("a/source", "bytes");
    // Set before the call to the side that is not expected, here and again below; the last call
    // starts from the Source left by the one before it.
    CopySide side = CopySide::Target;
    EXPECT_FALSE(CopyFileOver(tree.path("a/missing"), tree.path("b"), {}, &side));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(side, CopySide::Source);
    side = CopySide::Target;
    EXPECT_FALSE(CopyFileOver(tree.path("a"), tree.path("b"), {}, &side));
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(side, CopySide::Source);
    EXPECT_FALSE(CopyFileOver(source, tree.path("gone/b"), {}, &side));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(side, CopySide::Target);
}

// A file that may not be written is refused with the real cause: a read-only file system, not a
// want of permission.
TEST(ReplacementFileTest, ARefusedTargetTellsTheRealCause)
{
    TempTree tree;
    const std::string target = tree.write("stick/Vortil.VRT", "old");
    // The result comes back as a number: 0 if the file was written, otherwise errno.
    // kReadOnlyMountUnavailable is a separate answer and must be checked first.
    const int error = testsupport::RunOnReadOnlyFolder(tree.path("stick"), [&target] {
        errno = 0;
        return writeFileAtomically(target, "new") ? 0 : errno;
    });
    if (error == testsupport::kReadOnlyMountUnavailable) {
        GTEST_SKIP() << "this system allows no private read-only mount (mount namespaces)";
    }
    EXPECT_EQ(error, EROFS);
    EXPECT_EQ(readFile(target), "old");
}

// A link to a file that does not exist yet is written through: the file it names is created and
// the link stays. Links that go round are refused.
struct DanglingCase
{
    const char* name;
    // Pairs of link and target, both relative to the tree. A target with a leading slash becomes
    // an absolute path inside the tree.
    std::vector<std::pair<std::string, std::string>> links;
    const char* created;
    // 0 means that the write must succeed and make the file named in created.
    int error;
};

class DanglingLinkTest : public testing::TestWithParam<DanglingCase>
{};

TEST_P(DanglingLinkTest, WritesThroughTheLinkAndKeepsIt)
{
    const DanglingCase& c = GetParam();
    TempTree tree;
    tree.mkdir("conf");
    tree.mkdir("data");
    for (const auto& [link, target] : c.links) {
        // A relative target is stored as it stands, because the system resolves it from the link's
        // folder and not from the current one.
        tree.symlink(target.front() == '/' ? tree.path(target.substr(1)) : target, link);
    }
    const std::string source = tree.write("source", "copied");
    const std::vector<std::pair<const char*, bool>> writes = {{"settings", false}, {"copy", true}};
    // Both ways of writing must treat links alike.
    for (const auto& [how, copy] : writes) {
        SCOPED_TRACE(how);
        const bool written = copy ? CopyFileOver(source, tree.path("conf/Vortil.ini"))
                                  : writeFileAtomically(tree.path("conf/Vortil.ini"), "copied");
        EXPECT_EQ(written, c.error == 0);
        if (c.error != 0) {
            EXPECT_EQ(errno, c.error);
        }
        EXPECT_TRUE(fs::is_symlink(tree.path("conf/Vortil.ini")));
        if (c.error == 0) {
            EXPECT_EQ(readFile(tree.path(c.created)), "copied");
            // Removed so that the link dangles again for the second way, and so that BesideIt
            // leaves nothing extra in conf.
            fs::remove(tree.path(c.created));
        }
    }
    // Nothing but the links is left in their folder.
    std::ptrdiff_t inConf = 0;
    // Only links inside conf are counted; the chain's second link lies in data.
    for (const auto& link : c.links) {
        inConf += link.first.starts_with("conf/") ? 1 : 0;
    }
    EXPECT_EQ(entriesIn(tree.path("conf")), inConf);
}

// In Chain, conf/Vortil.ini leads to data/second, whose target real.ini is resolved from data, so
// the file appears as data/real.ini. Resolving it from conf would put it in the wrong folder.
const DanglingCase kDanglingCases[] = {
    {"Relative", {{"conf/Vortil.ini", "../data/real.ini"}}, "data/real.ini", 0},
    {"Absolute", {{"conf/Vortil.ini", "/data/real.ini"}}, "data/real.ini", 0},
    {"BesideIt", {{"conf/Vortil.ini", "real.ini"}}, "conf/real.ini", 0},
    {"Chain",
     {{"conf/Vortil.ini", "../data/second"}, {"data/second", "real.ini"}},
     "data/real.ini",
     0},
    {"IntoAMissingFolder", {{"conf/Vortil.ini", "../gone/real.ini"}}, "", ENOENT},
    {"Loop", {{"conf/Vortil.ini", "other"}, {"conf/other", "Vortil.ini"}}, "", ELOOP},
};
INSTANTIATE_TEST_SUITE_P(Links, DanglingLinkTest, testing::ValuesIn(kDanglingCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace platform
