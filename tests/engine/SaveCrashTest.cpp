// A process killed at random moments while it saves a catalogue: the file must always load
// whole, with the old or the new content, and the next save must leave no temporary file.

#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "engine/dmqMemBinaryStreamFormat.h"
#include "tests/engine/SaveLoadFixture.h"
#include "tests/support/SeededRandom.h"
#include "tests/support/TempTree.h"

namespace {

namespace fs = std::filesystem;

constexpr int kKills = 60;

// rows catalogue records named "<tag><i>", each with a comment of 40 tags.
class Catalogue : public savetest::Table
{
public:
    Catalogue(char tag, int rows)
    {
        savetest::defineCatalogue(FieldDefs());
        Open();
        for (int i = 0; i < rows; ++i) {
            Add({db::Variant(i + 2), db::Variant(tag + std::to_string(i)), db::Variant(),
                 db::Variant(i), db::Variant(0), db::Variant(-1), db::Variant(),
                 db::Variant(static_cast<std::int64_t>(i) * 1000), db::Variant(1), db::Variant(1),
                 db::Variant(), db::Variant(std::string(40, tag))});
        }
    }
};

std::ptrdiff_t entriesIn(const fs::path& folder)
{
    return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
}

// Kills in a folder on the disc, where most of a save is its flush, and in one in memory
// (tmpfs), where it is the writing.
TEST(SaveCrashTest, AKilledSaveLeavesTheOldOrTheNewFile)
{
    testsupport::TempTree disc;
    std::vector<fs::path> folders = {disc.root()};
    char memory[] = "/dev/shm/vortil-crash-XXXXXX";
    if (fs::is_directory("/dev/shm") && ::mkdtemp(memory) != nullptr) {
        folders.emplace_back(memory);
    }
    dmq::TdmqBinaryStreamFormat format;
    Catalogue oldContent('a', 300);
    Catalogue newContent('b', 400);
    oldContent.SetDefaultFormat(&format);
    newContent.SetDefaultFormat(&format);
    testsupport::SeededRandom random(20240229);
    int kills = 0;
    int loadsChecked = 0;
    int leftByKills = 0;
    int leftAfterNextSave = 0;
    for (const fs::path& folder : folders) {
        SCOPED_TRACE(folder.string());
        const std::string file = (folder / "Vortil.VRT").string();
        const auto started = std::chrono::steady_clock::now();
        oldContent.SaveToFile(file);
        const auto saveTime = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - started);
        for (int kill = 0; kill < kKills / static_cast<int>(folders.size()); ++kill) {
            SCOPED_TRACE(kill);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                for (int round = 0;; ++round) {
                    (round % 2 == 0 ? newContent : oldContent).SaveToFile(file);
                }
            }
            // Anywhere within the first two saves of the child.
            ::usleep(static_cast<useconds_t>(random(0, static_cast<int>(2 * saveTime.count()))));
            ::kill(child, SIGKILL);
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFSIGNALED(status));
            ++kills;

            savetest::Table loaded;
            ASSERT_NO_THROW(loaded.LoadFromFileUsingFormat(file, &format));
            ++loadsChecked;
            ASSERT_TRUE(loaded.Rows() == 300 || loaded.Rows() == 400) << loaded.Rows();
            const char tag = loaded.Rows() == 300 ? 'a' : 'b';
            EXPECT_EQ(loaded.TextAt(loaded.Rows() - 1, "Nev"),
                      tag + std::to_string(loaded.Rows() - 1));
            EXPECT_EQ(loaded.BlobAt(loaded.Rows() - 1, "Megjegyzes"), std::string(40, tag));
            leftByKills += static_cast<int>(entriesIn(folder) - 1);

            oldContent.SaveToFile(file);
            leftAfterNextSave += static_cast<int>(entriesIn(folder) - 1);
        }
    }
    if (folders.size() > 1) {
        fs::remove_all(folders.back());
    }
    EXPECT_GE(kills, 50);
    EXPECT_EQ(leftAfterNextSave, 0) << "the next save removes what a killed save left";
    std::cout << "kills " << kills << ", loads checked " << loadsChecked
              << ", temporary files left by the kills " << leftByKills
              << ", left after the next save " << leftAfterNextSave << '\n';
}

} // namespace
