/*
 * Runs RunLauncher on package folders built in a temporary tree and checks its return value, the
 * starts it asks for and the error boxes it shows. The launcher reaches the system through a
 * LauncherServices value, which RecordingServices fills with functions that log their calls and
 * either start the program or answer a chosen error. The first test starts a real script and uses
 * a FIFO to show that the launcher returns while its program still runs. The others cover how file
 * names are chosen, the second start through the loader, and the failures that end in a box and
 * result 1.
 */
#include "launcher/VortilShow.h"

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Process.h"
#include "tests/support/ReadFile.h"
#include "tests/support/TempTree.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::TempTree;

// Holds copies of the strings, because Spawn receives references and the tests look at them after
// RunLauncher has returned.
struct SpawnCall
{
    std::string Program;
    std::vector<std::string> Arguments;
};

// Launcher services that record every start and every failure box; starts really run the
// program when real is set, else answer error.
struct RecordingServices
{
    // The returned functions capture this, so the RecordingServices object must stay in place and
    // outlive them. With real false and error 0 a start counts as successful although no process
    // exists and Pid stays 0.
    LauncherServices Services(bool real, int error = 0)
    {
        LauncherServices services;
        services.Spawn = [this, real, error](const std::string& program,
                                             const std::vector<std::string>& arguments,
                                             pid_t& pid) {
            // Logged before the outcome is known, so a failed start counts in Calls too.
            Calls.push_back({program, arguments});
            if (!real) {
                return error;
            }
            const int result = platform::spawnProgram(program, arguments, pid);
            // A failed start leaves the pid of the last successful one.
            Pid = result == 0 ? pid : Pid;
            return result;
        };
        services.ShowError = [this](const std::string& caption, const std::string& text) {
            Boxes.push_back(caption + "|" + text);
        };
        services.Loader = "/lib/loader";
        return services;
    }

    std::vector<SpawnCall> Calls;
    std::vector<std::string> Boxes;
    pid_t Pid = 0;
};

// Joined with the same "|" as ShowError uses, so a whole box compares as one string.
const std::string kBox = std::string(kErrorCaption) + "|" + kErrorText;

// A stand-in viewer program: writes what it received ($0, then its arguments, one a line), then
// waits until its gate (a FIFO beside it) is opened for writing and closed.
const char kRecordingProgram[] = "#!/bin/sh\n"
                                 "dir=$(dirname \"$0\")\n"
                                 "printf '%s\\n' \"$0\" \"$@\" > \"$dir/received\"\n"
                                 "read line < \"$dir/gate\" || true\n";

TEST(VortilShowTest, StartsTheViewerBesideItOnTheCatalogueWithoutWaiting)
{
    TempTree tree;
    const std::string folder = tree.mkdir("USB \"stick\" it's/VortilShow");
    const std::string launcher = tree.write("USB \"stick\" it's/VortilShow/Vortil", "launcher");
    const std::string program = folder + "/Vortil.DLL";
    tree.write("USB \"stick\" it's/VortilShow/Vortil.DLL", kRecordingProgram);
    // The execute bit lets the script start directly, without the loader.
    fs::permissions(program, fs::perms::owner_all);
    const std::string catalogue = tree.write("USB \"stick\" it's/VortilShow/Vortil.VRT", "VRT");
    const std::string gate = folder + "/gate";
    // The FIFO must exist before the start: without it the script's read would fail at once, and
    // the script could end before the check that it still runs.
    ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);

    RecordingServices recording;
    ASSERT_EQ(RunLauncher(launcher, recording.Services(true)), 0);
    ASSERT_EQ(recording.Calls.size(), 1u);
    EXPECT_EQ(recording.Calls[0].Program, program);
    EXPECT_EQ(recording.Calls[0].Arguments, (std::vector<std::string>{program, catalogue}));
    EXPECT_TRUE(recording.Boxes.empty());

    // The launcher has returned while its program still waits at the gate.
    ASSERT_GT(recording.Pid, 0);
    int status = 0;
    // With WNOHANG, waitpid answers 0 for a child that exists but has not ended.
    EXPECT_EQ(::waitpid(recording.Pid, &status, WNOHANG), 0);
    // Opening for writing blocks until the script has opened the gate for reading, which it does
    // after writing its received file. Closing then gives its read end of file, and "|| true"
    // turns that into exit status 0.
    const int opened = ::open(gate.c_str(), O_WRONLY);
    ASSERT_GE(opened, 0);
    ::close(opened);
    ASSERT_EQ(::waitpid(recording.Pid, &status, 0), recording.Pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readFile(folder + "/received"), program + "\n" + catalogue + "\n");
}

TEST(VortilShowTest, StartsTheDllOfItsOwnBaseNameWithTheCatalogueInAnyCase)
{
    struct Case
    {
        const char* name;
        const char* launcher;
        std::vector<const char*> files;
        const char* program;
        const char* catalogue;
    };
    // The renamed launcher takes Nezegeto.DLL although Vortil.DLL lies beside it, yet the
    // catalogue stays Vortil.VRT. Files found in another case are passed as spelled on disk:
    // vortil.dll, vortil.vrt. Vortil.EXE drops its extension before .DLL is added. Where no
    // catalogue exists, the name Vortil.vrt is passed all the same.
    const Case kCases[] = {
        {"renamed",
         "Nezegeto",
         {"Nezegeto.DLL", "Vortil.VRT", "Vortil.DLL"},
         "Nezegeto.DLL",
         "Vortil.VRT"},
        {"lower-case files", "Vortil", {"vortil.dll", "vortil.vrt"}, "vortil.dll", "vortil.vrt"},
        {"with an extension", "Vortil.EXE", {"Vortil.DLL"}, "Vortil.DLL", "Vortil.vrt"},
        {"no catalogue", "Vortil", {"Vortil.DLL"}, "Vortil.DLL", "Vortil.vrt"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        // The launcher file itself is not created here; its path alone decides the names.
        for (const char* file : c.files) {
            tree.write(std::string("pkg/") + file, "x");
        }
        RecordingServices recording;
        EXPECT_EQ(
            RunLauncher(tree.path(std::string("pkg/") + c.launcher), recording.Services(false)), 0);
        const std::string program = tree.path(std::string("pkg/") + c.program);
        ASSERT_EQ(recording.Calls.size(), 1u);
        EXPECT_EQ(recording.Calls[0].Program, program);
        EXPECT_EQ(
            recording.Calls[0].Arguments,
            (std::vector<std::string>{program, tree.path(std::string("pkg/") + c.catalogue)}));
        EXPECT_TRUE(recording.Boxes.empty());
    }
}

TEST(VortilShowTest, AMissingProgramShowsTheErrorBoxAndEnds)
{
    TempTree tree;
    const std::string launcher = tree.write("pkg/Vortil", "launcher");
    tree.write("pkg/Vortil.VRT", "VRT");
    RecordingServices recording;
    EXPECT_EQ(RunLauncher(launcher, recording.Services(true)), 1);
    // A missing program is tried once and not again through the loader.
    EXPECT_EQ(recording.Calls.size(), 1u);
    EXPECT_EQ(recording.Boxes, std::vector<std::string>{kBox});

    RecordingServices refused;
    tree.write("pkg/Vortil.DLL", "x");
    EXPECT_EQ(RunLauncher(launcher, refused.Services(false, ENOEXEC)), 1);
    EXPECT_EQ(refused.Boxes, std::vector<std::string>{kBox});
}

TEST(VortilShowTest, AProgramWithoutExecuteBitsStartsThroughTheLoader)
{
    TempTree tree;
    const std::string launcher = tree.write("pkg/Vortil", "launcher");
    const std::string program = tree.path("pkg/Vortil.DLL");
    fs::copy_file("/bin/true", program);
    const std::string catalogue = tree.write("pkg/Vortil.VRT", "VRT");
    // Must follow the copy, since copy_file also copies the execute bits of /bin/true.
    fs::permissions(program, fs::perms::owner_read | fs::perms::owner_write);

    RecordingServices recording;
    LauncherServices services = recording.Services(true);
    services.Loader = platform::programInterpreter();
    ASSERT_FALSE(services.Loader.empty());
    // The system's answer for the program; the loader's start is only recorded.
    services.Spawn = [&recording, real = services.Spawn](const std::string& file,
                                                         const std::vector<std::string>& arguments,
                                                         pid_t& pid) {
        // The captured real is the recording Spawn, copied before this assignment replaces it. It
        // logs the first start itself, so Calls is no longer empty at the second, which is logged
        // here and answered with success, leaving no process behind.
        if (recording.Calls.empty()) {
            return real(file, arguments, pid);
        }
        recording.Calls.push_back({file, arguments});
        return 0;
    };
    EXPECT_EQ(RunLauncher(launcher, services), 0);
    ASSERT_EQ(recording.Calls.size(), 2u);
    EXPECT_EQ(recording.Calls[1].Program, services.Loader);
    EXPECT_EQ(recording.Calls[1].Arguments,
              (std::vector<std::string>{services.Loader, program, catalogue}));
    EXPECT_TRUE(recording.Boxes.empty());

    // The program still lacks its execute bits, but an empty Loader leaves nothing to fall back
    // on.
    RecordingServices noLoader;
    LauncherServices without = noLoader.Services(true);
    without.Loader.clear();
    EXPECT_EQ(RunLauncher(launcher, without), 1);
    EXPECT_EQ(noLoader.Boxes, std::vector<std::string>{kBox});
}

// The loader would take any file and only then fail, with the launcher gone: a file that it
// cannot start is a failure to start, told in the box.
TEST(VortilShowTest, AFileTheLoaderCannotStartShowsTheErrorBox)
{
    TempTree tree;
    const std::string launcher = tree.write("pkg/Vortil", "launcher");
    tree.write("pkg/Vortil.VRT", "VRT");
    const std::string program = tree.write("pkg/Vortil.DLL", "no program at all");
    // Without execute bits the direct start is refused, which leads to the loader's case.
    fs::permissions(program, fs::perms::owner_read | fs::perms::owner_write);
    RecordingServices recording;
    LauncherServices services = recording.Services(true);
    services.Loader = platform::programInterpreter();
    EXPECT_EQ(RunLauncher(launcher, services), 1);
    // The one call is the direct start; the loader was never asked to run the file.
    EXPECT_EQ(recording.Calls.size(), 1u);
    EXPECT_EQ(recording.Boxes, std::vector<std::string>{kBox});
}

// Without a path of its own (an unreadable /proc/self/exe) the launcher starts nothing, least of
// all a ".DLL" of the current folder.
TEST(VortilShowTest, WithoutItsOwnPathItStartsNothing)
{
    TempTree tree;
    // These are the names that an empty path and a bare "Vortil" would give in the current folder.
    tree.write(".DLL", "x");
    tree.write("Vortil.DLL", "x");
    const fs::path before = fs::current_path();
    fs::current_path(tree.root());
    for (const char* path : {"", "Vortil"}) {
        SCOPED_TRACE(path);
        RecordingServices recording;
        // Spawn would answer success here, so result 1 comes from the launcher's own refusal.
        EXPECT_EQ(RunLauncher(path, recording.Services(false)), 1);
        EXPECT_TRUE(recording.Calls.empty());
        EXPECT_EQ(recording.Boxes, std::vector<std::string>{kBox});
    }
    // The current folder belongs to the whole process, so it is restored before the tree goes
    // away.
    fs::current_path(before);
}

} // namespace
} // namespace launcher
