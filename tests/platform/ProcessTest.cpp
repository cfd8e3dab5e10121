#include "platform/Process.h"

#include <cerrno>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include "tests/support/ReadFile.h"
#include "tests/support/TempTree.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::TempTree;

// Runs program with arguments and waits for it; its exit status, or -1 when it did not start.
int runToEnd(const std::string& program, const std::vector<std::string>& arguments)
{
    pid_t pid = 0;
    if (spawnProgram(program, arguments, pid) != 0) {
        return -1;
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

TEST(ProcessTest, TheProgramStartedThroughTheLoaderIsTheRunningProgram)
{
    const std::string loader = programInterpreter();
    ASSERT_FALSE(loader.empty());
    TempTree tree;
    // A copy without execute permission, as on a file system that has no execute bits.
    const std::string program = tree.path("pkg \"x\"/Vortil.DLL");
    fs::create_directories(tree.path("pkg \"x\""));
    fs::copy_file(VORTIL_PROGRAM_PATH_PROBE, program);
    const std::string out = tree.path("out");

    ASSERT_EQ(runToEnd(program, {program, out}), 0);
    EXPECT_EQ(readFile(out), program + "\n" + loader);

    fs::permissions(program, fs::perms::owner_read | fs::perms::owner_write);
    pid_t pid = 0;
    EXPECT_EQ(spawnProgram(program, {program, out}, pid), EACCES);
    ASSERT_EQ(runToEnd(loader, {loader, program, out}), 0);
    EXPECT_EQ(readFile(out), program + "\n" + loader);

    EXPECT_EQ(spawnProgram(tree.path("missing"), {"missing"}, pid), ENOENT);
}

} // namespace
} // namespace platform
