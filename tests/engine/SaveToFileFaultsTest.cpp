// Saving a table to a file under the faults of the file system: what is left on disk and what
// the failure tells the user.

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "engine/dmqMemBinaryStreamFormat.h"
#include "platform/Exceptions.h"
#include "tests/engine/SaveLoadFixture.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/MessageOf.h"
#include "tests/support/ReadFile.h"
#include "tests/support/SystemErrorText.h"
#include "tests/support/TempTree.h"

namespace {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::TempTree;

// Both tests save this same table. Its two memos alone hold 600 bytes, so a save cannot fit under
// the 64-byte limit of the full-disc test.
class TwoRows : public savetest::Table
{
public:
    TwoRows()
    {
        FieldDefs().Add("Nev", db::ftString, 20);
        FieldDefs().Add("Megj", db::ftMemo);
        Open();
        Add({db::Variant("A"), db::Variant(std::string(300, 'a'))});
        Add({db::Variant("B"), db::Variant(std::string(300, 'b'))});
    }
};

// Counts the direct entries only: a subfolder or a link counts as one and is not entered, so a
// file made in "real" does not show in the root's count.
std::ptrdiff_t entriesIn(const fs::path& folder)
{
    return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
}

struct Case
{
    const char* name;
    // Prepares the tree; returns the name to save under.
    std::function<std::string(const TempTree&)> prepare;
    // The failure's text for the name saved under, or empty when the save succeeds.
    std::function<std::string(const std::string&)> failure;
};

// The last case's name is 247 + 4 = 251 bytes, four short of the usual limit of 255, so a
// temporary name that adds more than four bytes to it would be refused.
const Case kCases[] = {
    {"read-only file",
     [](const TempTree& tree) {
         const std::string file = tree.write("cat.VRT", "old");
         ::chmod(file.c_str(), 0444);
         return file;
     },
     [](const std::string& file) {
         return "Cannot create file \"" + file + "\". " + testsupport::systemErrorText(EACCES);
     }},
    {"missing folder", [](const TempTree& tree) { return tree.path("gone/cat.VRT"); },
     [](const std::string& file) {
         return "Cannot create file \"" + file + "\". " + testsupport::systemErrorText(ENOENT);
     }},
    {"link to a file elsewhere",
     [](const TempTree& tree) {
         tree.write("real/cat.VRT", "old");
         // The target comes first, then the link's name. This target is built from the tree's
         // path, while the next case gives one relative to the link's folder.
         tree.symlink(tree.path("real/cat.VRT"), "cat.VRT");
         return tree.path("cat.VRT");
     },
     nullptr},
    {"link to a file not made yet",
     [](const TempTree& tree) {
         tree.mkdir("real");
         tree.symlink("real/cat.VRT", "cat.VRT");
         return tree.path("cat.VRT");
     },
     nullptr},
    {"links that go round",
     [](const TempTree& tree) {
         // Each link names the other, so following either never reaches a file and the system
         // gives ELOOP.
         tree.symlink("other.VRT", "cat.VRT");
         tree.symlink("cat.VRT", "other.VRT");
         return tree.path("cat.VRT");
     },
     [](const std::string& file) {
         return "Cannot create file \"" + file + "\". " + testsupport::systemErrorText(ELOOP);
     }},
    {"name of 251 bytes",
     [](const TempTree& tree) { return tree.write(std::string(247, 'n') + ".VRT", "old"); },
     nullptr},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case;
// failures then show the case's name.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class SaveToFileFaults : public testing::TestWithParam<Case>
{};

TEST_P(SaveToFileFaults, TheFileIsReplacedOrLeftWithTheCauseNamed)
{
    const Case& c = GetParam();
    TempTree tree;
    const std::string file = c.prepare(tree);
    const std::string before = readFile(file);
    // Counted after prepare and before the save, so the two counts differ only by what the save
    // adds or removes.
    const std::ptrdiff_t entries = entriesIn(tree.root());
    TwoRows table;
    dmq::TdmqBinaryStreamFormat format;
    table.SetDefaultFormat(&format);
    const std::string message = testsupport::messageOf([&] { table.SaveToFile(file); });
    // Holds for successful saves too: the name is already in the root as a file or a link, and a
    // file made through the link goes into "real".
    EXPECT_EQ(entriesIn(tree.root()), entries) << "no temporary file is left";
    if (c.failure) {
        EXPECT_EQ(message, c.failure(file));
        EXPECT_EQ(readFile(file), before);
        // Only the case of links that go round makes "other.VRT". is_symlink looks at the link
        // itself, so the loop does not make it fail.
        if (fs::is_symlink(tree.path("other.VRT"))) {
            EXPECT_TRUE(fs::is_symlink(file)) << "the links stay";
        }
        return;
    }
    ASSERT_EQ(message, "(no error)");
    // No fields are defined here, so the fields and the rows both come from the file.
    savetest::Table loaded;
    loaded.LoadFromFileUsingFormat(file, &format);
    EXPECT_EQ(loaded.Rows(), 2);
    // The cases whose name is a link into "real", made yet or not.
    const std::string linked = tree.path("real/cat.VRT");
    if (fs::is_directory(tree.path("real"))) {
        // A save that renamed its new file over the name itself would turn the link into a plain
        // file.
        EXPECT_TRUE(fs::is_symlink(file)) << "the link stays and its file is replaced";
        EXPECT_EQ(readFile(linked), readFile(file));
        // The root's count does not cover this folder, so a temporary file left beside the link's
        // target would show only here.
        EXPECT_EQ(entriesIn(tree.path("real")), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveToFileFaults, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 // GoogleTest takes only letters, digits and underscores in these
                                 // names: "read-only file" becomes "read_only_file". The cast is
                                 // needed because isalnum is undefined for negative char values.
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

// A full disc: the write fails part-way, and the failure names the file and the cause.
TEST(SaveToFileFaultsTest, AFullDiscNamesTheFileAndLeavesItWhole)
{
    TempTree tree;
    const std::string file = tree.write("cat.VRT", "old");
    TwoRows table;
    dmq::TdmqBinaryStreamFormat format;
    table.SetDefaultFormat(&format);
    std::string message;
    {
        // The block ends the limit before the files are read back and the results reported.
        const testsupport::FileSizeLimit limit(64);
        message = testsupport::messageOf([&] { table.SaveToFile(file); });
    }
    EXPECT_EQ(message,
              "Stream write error: \"" + file + "\". " + testsupport::systemErrorText(EFBIG));
    EXPECT_EQ(readFile(file), "old");
    EXPECT_EQ(entriesIn(tree.root()), 1);
}

} // namespace
