#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "app/core/DMUnit_Data.h"
#include "app/core/KatUnit_Categories.h"
#include "catalogue/DMUnit_Schema.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/MessageOf.h"
#include "tests/support/ReadFile.h"
#include "tests/support/SystemErrorText.h"
#include "tests/support/TempTree.h"

namespace app {
namespace {

using testsupport::readFile;
using testsupport::TempTree;

// Categories written as "id:name=extensions" items joined with ",".
std::vector<TCategory> Parse(const std::string& text)
{
    std::vector<TCategory> categories;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string item = text.substr(start, end - start);
        const std::size_t colon = item.find(':');
        const std::size_t equals = item.find('=');
        categories.push_back({std::stoi(item.substr(0, colon)),
                              item.substr(colon + 1, equals - colon - 1), item.substr(equals + 1)});
        start = end + 1;
    }
    return categories;
}

std::string Text(const std::vector<TCategory>& categories)
{
    std::string text;
    for (const TCategory& c : categories) {
        text +=
            (text.empty() ? "" : ",") + std::to_string(c.TypeID) + ":" + c.TipusNev + "=" + c.Ext;
    }
    return text;
}

std::string Text(const std::vector<TCategoryConflict>& conflicts)
{
    std::string text;
    for (const TCategoryConflict& c : conflicts) {
        text += (text.empty() ? "" : ",") + (c.Kept ? c.Kept->TipusNev : std::string("-")) + "|" +
                (c.Lost ? c.Lost->TipusNev : std::string("-"));
    }
    return text;
}

TEST(MergeCategoriesTest, KeepsWhatEitherSideDidAndThisSidesChangeWhereBothDid)
{
    struct Case
    {
        const char* name;
        const char* base;
        const char* mine;
        const char* theirs;
        const char* merged;
        // "kept|lost" per clash, "-" for a deletion.
        const char* conflicts;
    };
    const Case kCases[] = {
        {"added by either", "1:A=a", "1:A=a,2:B=b", "1:A=a,3:C=c", "1:A=a,3:C=c,2:B=b", ""},
        {"changed here", "1:A=a,2:B=b", "1:A=x,2:B=b", "1:A=a,2:B=b", "1:A=x,2:B=b", ""},
        {"changed there", "1:A=a,2:B=b", "1:A=a,2:B=b", "1:A=a,2:Z=b", "1:A=a,2:Z=b", ""},
        {"the same change on both", "1:A=a", "1:Q=q", "1:Q=q", "1:Q=q", ""},
        {"changed by both", "1:A=a,2:B=b", "1:Mine=a,2:B=b", "1:Theirs=a,2:B=b", "1:Mine=a,2:B=b",
         "Mine|Theirs"},
        {"deleted here", "1:A=a,2:B=b", "2:B=b", "1:A=a,2:B=b", "2:B=b", ""},
        {"deleted there", "1:A=a,2:B=b", "1:A=a,2:B=b", "1:A=a", "1:A=a", ""},
        {"deleted by both", "1:A=a,2:B=b", "2:B=b", "2:B=b", "2:B=b", ""},
        {"deleted here, changed there", "1:A=a,2:B=b", "2:B=b", "1:Theirs=a,2:B=b", "2:B=b",
         "-|Theirs"},
        {"changed here, deleted there", "1:A=a,2:B=b", "1:Mine=a,2:B=b", "2:B=b", "2:B=b,1:Mine=a",
         "Mine|-"},
        {"a file never loaded, the same on both", "", "1:A=a", "1:A=a", "1:A=a", ""},
        {"a file never loaded, different", "", "1:Mine=a", "1:Theirs=a", "1:Mine=a", "Mine|Theirs"},
        {"another's table order", "1:A=a,2:B=b", "1:A=a,2:B=b,5:E=e", "2:B=b,1:A=a,4:D=d",
         "2:B=b,1:A=a,4:D=d,5:E=e", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const TCategoryMerge merge = MergeCategories(Parse(c.base), Parse(c.mine), Parse(c.theirs));
        EXPECT_EQ(Text(merge.Categories), c.merged);
        EXPECT_EQ(Text(merge.Conflicts), c.conflicts);
    }
}

// One program on the category file: its data module and its editor, which loaded the file.
struct Program
{
    explicit Program(const std::string& fileName)
        : editor(std::make_unique<TCategoryEditor>(data.TypMemTable, fileName,
                                                   &TCatalogueData::SaveTable))
    {
        editor->Load();
    }

    TCatalogueData data;
    std::unique_ptr<TCategoryEditor> editor;
};

// A category file with the given categories (extensions "E0", "E1", ...), written by an
// editor of its own.
std::string WriteCategoryFile(const TempTree& tree, const std::string& relative,
                              const std::vector<std::string>& names)
{
    const std::string fileName = tree.path(relative);
    std::filesystem::create_directories(std::filesystem::path(fileName).parent_path());
    TCatalogueData data;
    DefineCategoryFields(data.TypMemTable);
    data.TypMemTable.Open();
    TCategoryEditor editor(data.TypMemTable, fileName, &TCatalogueData::SaveTable);
    for (const std::string& name : names) {
        editor.Add(name, "E" + std::to_string(editor.Categories().size()));
    }
    return fileName;
}

// The categories of a category file, read by a program of its own.
std::string InFile(const std::string& fileName)
{
    return Text(Program(fileName).editor->Categories());
}

// Two programs started on one category file, each adding a category: the file holds both, with
// different ids, and so do both programs after their saves.
TEST(TwoProgramsTest, CategoriesAddedByBothAreKept)
{
    const TempTree tree;
    const std::string fileName = WriteCategoryFile(tree, "Vortil.TYP", {"Képek", "Zene"});
    Program first(fileName);
    Program second(fileName);
    EXPECT_EQ(first.editor->Add("Filmek", "AVI;MPG"), 2);
    EXPECT_EQ(second.editor->Add("Könyvek", "PDF"), 3);
    EXPECT_TRUE(second.editor->Conflicts().empty());
    const std::string both = "0:Képek=E0,1:Zene=E1,2:Filmek=AVI;MPG,3:Könyvek=PDF";
    EXPECT_EQ(InFile(fileName), both);
    EXPECT_EQ(Text(second.editor->Categories()), both);
    // The first program learns of the other's category at its next change.
    EXPECT_TRUE(first.editor->Delete(1));
    EXPECT_EQ(InFile(fileName), "0:Képek=E0,2:Filmek=AVI;MPG,3:Könyvek=PDF");
    EXPECT_EQ(Text(first.editor->Categories()), "0:Képek=E0,2:Filmek=AVI;MPG,3:Könyvek=PDF");
    EXPECT_EQ(readFile(CategoryIdMarkFileName(fileName)), "3\n");
}

// Two programs adding a category at the same time: the second waits for the lock that the first
// holds through its save, then merges what that save wrote instead of writing over it.
TEST(TwoProgramsTest, AChangeWaitsForTheSaveUnderWay)
{
    const TempTree tree;
    const std::string fileName = WriteCategoryFile(tree, "Vortil.TYP", {"Képek", "Zene"});
    Program second(fileName);
    int saving[2];
    ASSERT_EQ(::pipe(saving), 0);
    const pid_t first = ::fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        ::close(saving[0]);
        try {
            TCatalogueData data;
            TCategoryEditor editor(
                data.TypMemTable, fileName,
                [&saving](dmq::TdmqCustomMemTable& table, const std::string& name) {
                    // Time for the other program's change to reach the lock.
                    const char started = 'S';
                    if (::write(saving[1], &started, 1) == 1) {
                        ::usleep(500'000);
                    }
                    TCatalogueData::SaveTable(table, name);
                });
            editor.Load();
            ::_exit(editor.Add("Filmek", "AVI") == 2 ? 0 : 1);
        } catch (...) {
            ::_exit(1);
        }
    }
    ::close(saving[1]);
    char started = 0;
    ASSERT_EQ(::read(saving[0], &started, 1), 1);
    ::close(saving[0]);
    EXPECT_EQ(second.editor->Add("Könyvek", "PDF"), 3);
    int status = 0;
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(InFile(fileName), "0:Képek=E0,1:Zene=E1,2:Filmek=AVI,3:Könyvek=PDF");
}

// Both change one category: this program's change stays, and the editor says so.
TEST(TwoProgramsTest, BothChangingOneCategoryIsTold)
{
    const TempTree tree;
    const std::string fileName = WriteCategoryFile(tree, "Vortil.TYP", {"Képek", "Zene"});
    Program first(fileName);
    Program second(fileName);
    ASSERT_TRUE(first.editor->Modify(1, "Hangok", "MP3"));
    ASSERT_TRUE(second.editor->Modify(1, "Zenék", "MP3;OGG"));
    ASSERT_EQ(second.editor->Conflicts().size(), 1u);
    EXPECT_EQ(second.editor->Conflicts()[0].Kept->Ext, "MP3;OGG");
    EXPECT_EQ(second.editor->Conflicts()[0].Lost->TipusNev, "Hangok");
    EXPECT_EQ(InFile(fileName), "0:Képek=E0,1:Zenék=MP3;OGG");
    // A save without a clash forgets the last one.
    second.editor->Add("Filmek", "AVI");
    EXPECT_TRUE(second.editor->Conflicts().empty());
}

// A full disc: the change fails and is taken back out of the table, which keeps what the file
// holds.
TEST(CategoryEditorTest, AFailedChangeIsTakenBackOutOfTheTable)
{
    struct Case
    {
        const char* name;
        void (*change)(TCategoryEditor&);
        // The id the next category gets: a failed add has used one.
        int nextId;
    };
    const Case kCases[] = {
        {"add", [](TCategoryEditor& e) { e.Add("Filmek, mozgóképek", "AVI;MPG;MKV;MP4;WMV"); }, 3},
        {"modify", [](TCategoryEditor& e) { e.Modify(0, "Fényképek és rajzok", "JPG;PNG;GIF"); },
         2},
        {"delete", [](TCategoryEditor& e) { e.Delete(0); }, 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const TempTree tree;
        const std::string fileName = WriteCategoryFile(tree, "Vortil.TYP", {"Képek", "Zene"});
        const std::string before = readFile(fileName);
        Program program(fileName);
        std::string message;
        {
            // Room for the id mark, not for the category file.
            const testsupport::FileSizeLimit full(16);
            message = testsupport::messageOf([&] { c.change(*program.editor); });
        }
        EXPECT_EQ(message, "Stream write error: \"" + fileName + "\". " +
                               testsupport::systemErrorText(EFBIG));
        EXPECT_EQ(readFile(fileName), before);
        EXPECT_EQ(Text(program.editor->Categories()), "0:Képek=E0,1:Zene=E1");
        // The next change saves only itself.
        program.editor->Add("Filmek", "AVI");
        EXPECT_EQ(InFile(fileName),
                  "0:Képek=E0,1:Zene=E1," + std::to_string(c.nextId) + ":Filmek=AVI");
    }
}

// A category file reached through a link has one id mark, beside the file itself, so that the
// programs that reach it by either way hand out different ids.
TEST(CategoryEditorTest, TheIdMarkLiesBesideTheFileALinkNames)
{
    const TempTree tree;
    const std::string real = WriteCategoryFile(tree, "data/cats.TYP", {"Képek"});
    tree.symlink(real, "prog/Vortil.TYP");
    const std::string link = tree.path("prog/Vortil.TYP");
    EXPECT_EQ(CategoryIdMarkFileName(link), real + ".maxid");
    Program byLink(link);
    Program byFile(real);
    EXPECT_EQ(byLink.editor->Add("Zene", "MP3"), 1);
    EXPECT_EQ(byFile.editor->Add("Filmek", "AVI"), 2);
    EXPECT_EQ(InFile(link), "0:Képek=E0,1:Zene=MP3,2:Filmek=AVI");
    EXPECT_FALSE(std::filesystem::exists(link + ".maxid"));
}

} // namespace
} // namespace app
