// The installed programs at work: a package built from the program folder, its launcher run as
// a process, and the real program started by it as "Vortil.DLL".
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QTest>

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/gui/ShowGENUnit.h"
#include "platform/Process.h"
#include "platform/qt/MessagePump.h"
#include "tests/app_gui/MainUnitFixture.h"
#include "tests/support/ReadFile.h"
#include "tests/support/TempTree.h"
#include "tests/support_qt/ScriptedDialogService.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using testsupport::readFile;

// The processes whose parent is this one and whose command line holds program.
std::vector<pid_t> ChildrenRunning(const std::string& program)
{
    std::vector<pid_t> children;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        return children;
    }
    while (const dirent* entry = ::readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0) {
            continue;
        }
        const std::string folder = "/proc/" + std::string(entry->d_name);
        const std::string stat = readFile(folder + "/stat");
        const std::size_t end = stat.rfind(')');
        // After the name: the state, then the parent's id.
        if (end == std::string::npos || std::atoi(stat.c_str() + end + 4) != ::getpid()) {
            continue;
        }
        if (readFile(folder + "/cmdline").find(program) != std::string::npos) {
            children.push_back(pid);
        }
    }
    ::closedir(proc);
    return children;
}

// Orphans of this process's descendants come to it while alive.
class SubreaperScope
{
public:
    SubreaperScope() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
    ~SubreaperScope() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
};

// What the package folder saw: files read to the end, files written.
struct FolderEvents
{
    std::set<std::string> Read;
    std::set<std::string> Written;
};

// Runs the package's launcher and waits for the program it starts to read the package's
// catalogue and categories; then ends that program. Nothing in the package may be written.
void RunAndWatch(const std::string& package, bool executable)
{
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, package.c_str(),
                                  IN_CLOSE_NOWRITE | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO),
              0);
    FolderEvents events;
    const auto readEvents = [&] {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                const std::string name = event->len > 0 ? event->name : "";
                if (event->mask & IN_CLOSE_NOWRITE) {
                    events.Read.insert(name);
                } else {
                    events.Written.insert(name);
                }
                at += sizeof(inotify_event) + event->len;
            }
        }
    };

    SubreaperScope subreaper;
    const std::string launcher = package + "/Vortil";
    pid_t launcherPid = 0;
    ASSERT_EQ(platform::spawnProgram(launcher, {launcher}, launcherPid), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(launcherPid, &status, 0), launcherPid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    std::vector<pid_t> started;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !(started = ChildrenRunning(package + "/Vortil.DLL")).empty(); }));
    ASSERT_EQ(started.size(), 1u);
    const pid_t program = started[0];
    const std::string proc = "/proc/" + std::to_string(program);
    const std::string arguments = package + "/Vortil.DLL" + '\0' + package + "/Vortil.VRT" + '\0';
    if (executable) {
        EXPECT_EQ(fs::read_symlink(proc + "/exe").string(), package + "/Vortil.DLL");
        EXPECT_EQ(readFile(proc + "/cmdline"), arguments);
    } else {
        const std::string loader = platform::programInterpreter();
        EXPECT_EQ(readFile(proc + "/cmdline"), loader + '\0' + arguments);
    }

    // The viewer reads its categories and its catalogue.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            readEvents();
            return events.Read.count("Vortil.VRT") == 1 && events.Read.count("Vortil.typ") == 1;
        },
        60'000));
    ::kill(program, SIGKILL);
    ::waitpid(program, &status, 0);
    readEvents();
    ::close(watch);
    EXPECT_EQ(events.Written, std::set<std::string>{});
}

// Builds a package from a program folder laid out as the install step lays it out, runs its
// launcher and watches the program it starts until that has read its catalogue and categories.
// Without execute bits on the program (a package on a FAT stick) the launcher starts it through
// the loader, and the program still knows itself as the package's "Vortil.DLL".
TEST(ViewerProcessTest, TheLauncherStartsTheRealProgramOnThePackageWhichWritesNothing)
{
    testsupport::TempTree tree;
    tree.symlink(VORTIL_PROGRAM_FILE, "prog/Vortil");
    tree.symlink(VORTIL_LAUNCHER_FILE, "prog/Vortil.shw");
    maintest::WriteCategories(tree.path("prog/Vortil.TYP"), {"Képek"});
    const std::string catalogue = tree.mkdir("data") + "/discs.VRT";
    maintest::WriteCatalogue(catalogue, {{1, "Első"}});

    for (const bool executable : {true, false}) {
        SCOPED_TRACE(executable ? "executable" : "no execute bits");
        const std::string chosen = tree.mkdir(executable ? "stick \"A\" b's" : "FAT stick");
        testsupport::ScriptedDialogService dialogs;
        platform::MessagePump pump;
        {
            TShowGENForm form(dialogs, pump, tree.path("prog/Vortil"));
            form.SetPause([](int) {});
            form.SetCatalogueFileName(catalogue);
            ASSERT_TRUE(form.SetSelectedPath(QString::fromStdString(chosen)));
            form.CreateBClick();
        }
        const std::string package = chosen + "/VortilShow";
        const std::string before = readFile(package + "/Vortil.VRT");
        ASSERT_EQ(before, readFile(catalogue));
        if (!executable) {
            fs::permissions(package + "/Vortil.DLL",
                            fs::perms::owner_read | fs::perms::owner_write);
        }
        RunAndWatch(package, executable);
        EXPECT_EQ(readFile(package + "/Vortil.VRT"), before);
        EXPECT_FALSE(fs::exists(package + "/Vortil.ini"));
    }
}

} // namespace
} // namespace app
