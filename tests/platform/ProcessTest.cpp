/*
 * Starts a small probe program directly and through the system's ELF loader, and checks that it
 * reports the same program path and loader both ways. The probe writes its answer to the file
 * named by its last argument, which is read only after the child has been waited for. A second
 * test alters ELF headers to see which files are accepted for a start through the loader.
 */
#include "platform/Process.h"

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include <elf.h>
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
    // A child ended by a signal has no exit status, so it gives -1 as well.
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

    // The argument list includes argv[0], so the program's path is passed twice.
    ASSERT_EQ(runToEnd(program, {program, out}), 0);
    EXPECT_EQ(readFile(out), program + "\n" + loader);

    // Without the execute bit a direct start fails with EACCES, but the loader only has to read
    // the file, so the same copy still runs through it.
    fs::permissions(program, fs::perms::owner_read | fs::perms::owner_write);
    pid_t pid = 0;
    EXPECT_EQ(spawnProgram(program, {program, out}, pid), EACCES);
    ASSERT_EQ(runToEnd(loader, {loader, program, out}), 0);
    EXPECT_EQ(readFile(out), program + "\n" + loader);

    EXPECT_EQ(spawnProgram(tree.path("missing"), {"missing"}, pid), ENOENT);
}

// The loader starts only a program of its own machine; any other file it would take and then
// fail on, after the start counted as done.
TEST(ProcessTest, TheLoaderCanStartOnlyProgramsOfItsMachine)
{
    struct Case
    {
        const char* name;
        std::function<void(std::string&)> change;
        bool starts;
    };
    const Case kCases[] = {
        {"the program", [](std::string&) {}, true},
        {"a script", [](std::string& bytes) { bytes = "#!/bin/sh\necho this is no program\n"; },
         false},
        {"empty", [](std::string& bytes) { bytes.clear(); }, false},
        {"cut after the identification", [](std::string& bytes) { bytes.resize(EI_NIDENT); },
         false},
        {"another class",
         [](std::string& bytes) {
             bytes[EI_CLASS] = bytes[EI_CLASS] == ELFCLASS64 ? ELFCLASS32 : ELFCLASS64;
         },
         false},
        {"another machine", [](std::string& bytes) { bytes[EI_NIDENT + 2] ^= 0x7F; }, false},
        {"an object file",
         [](std::string& bytes) {
             // The type is set as a little-endian number, low byte first.
             bytes[EI_NIDENT] = ET_REL;
             bytes[EI_NIDENT + 1] = 0;
         },
         false},
    };
    const std::string loader = programInterpreter();
    ASSERT_FALSE(loader.empty());
    const std::string probe = readFile(VORTIL_PROGRAM_PATH_PROBE);
    ASSERT_GT(probe.size(), 64u);
    TempTree tree;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A 64-bit ELF header is 64 bytes long, so the unchanged case shows that the header alone
        // decides the answer.
        std::string bytes = probe.substr(0, 64);
        c.change(bytes);
        EXPECT_EQ(loaderCanStart(loader, tree.write("Vortil.DLL", bytes)), c.starts);
    }
    EXPECT_FALSE(loaderCanStart(loader, tree.path("missing")));
    EXPECT_FALSE(loaderCanStart(tree.path("missing"), VORTIL_PROGRAM_PATH_PROBE));
}

} // namespace
} // namespace platform
