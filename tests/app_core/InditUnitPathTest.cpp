// The start command's paths: the virtual path it proposes and the native file it opens.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/core/InditUnit_Path.h"
#include "platform/Drives.h"
#include "tests/support/TempTree.h"

namespace app {
namespace {

using testsupport::TempTree;

TEST(InditPathTest, TheProposedPathJoinsDriveFolderAndCaption)
{
    struct Case
    {
        const char* Name;
        const char* Drive;
        const char* CurrentPath;
        const char* Caption;
        const char* Path;
    };
    // The drive comes without its colon, and the folder is either empty, for the root, or ends in
    // a backslash. "D", "A\B\" and "readme.txt" therefore need only ":\" after the letter.
    const Case kCases[] = {
        {"file in A\\B", "D", "A\\B\\", "readme.txt", "D:\\A\\B\\readme.txt"},
        {"folder in the root has no trailing backslash", "D", "", "A", "D:\\A"},
        {"file in the root", "E", "", "x.doc", "E:\\x.doc"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(CataloguedItemPath(c.Drive, c.CurrentPath, c.Caption), c.Path);
    }
    // Only the letter changes; an empty path has none and stays empty.
    EXPECT_EQ(WithDriveLetter("D:\\A\\B\\readme.txt", 'E'), "E:\\A\\B\\readme.txt");
    EXPECT_EQ(WithDriveLetter("", 'E'), "");
}

// Drive D over a folder holding docs/readme.txt, a name with a backslash and a folder whose
// name differs from another only in case.
class NativePathTest : public testing::Test
{
protected:
    NativePathTest()
    {
        m_tree.write("disc/docs/readme.txt", "r");
        // This is one file whose name contains a backslash, not b.txt in a folder a: on Linux only
        // "/" separates names.
        m_tree.write("disc/a\\b.txt", "b");
        m_tree.write("disc/Mixed/inner.txt", "i");
        platform::DriveSources sources;
        sources.Environment = "D=cdrom,dir=" + m_tree.path("disc") + ";E=cdrom";
        // The fixture never creates these three roots, so D and E come from the Environment text,
        // where E has no folder.
        sources.ProcRoot = m_tree.path("no-proc");
        sources.SysRoot = m_tree.path("no-sys");
        sources.DevRoot = m_tree.path("no-dev");
        m_drives = platform::DriveTable::build(sources);
    }

    TempTree m_tree;
    platform::DriveTable m_drives;
};

TEST_F(NativePathTest, MapsTheDriveAndEachNameFindingAnotherCaseWhenTheExactNameIsMissing)
{
    struct Case
    {
        const char* Name;
        const char* VirtualPath;
        std::optional<std::string> Native;
    };
    const std::string disc = m_tree.path("disc");
    // The bytes EF BC BC are U+FF3C, the fullwidth backslash, which stands for a backslash inside
    // a name because a plain one separates folders. The literal is split after them since the "b"
    // that follows would be read as another hex digit. The path with ".." would lead back to the
    // existing docs folder, so its empty result comes from refusing such names, not from a missing
    // file.
    const Case kCases[] = {
        {"exact file", "D:\\docs\\readme.txt", disc + "/docs/readme.txt"},
        {"upper-case names of an ISO 9660 catalogue", "D:\\DOCS\\README.TXT",
         disc + "/docs/readme.txt"},
        {"lower-case drive letter and mixed case", "d:\\mixed\\INNER.txt",
         disc + "/Mixed/inner.txt"},
        {"folder", "D:\\docs", disc + "/docs"},
        {"the catalogue's form of a backslash",
         "D:\\a\xEF\xBC\xBC"
         "b.txt",
         disc + "/a\\b.txt"},
        {"missing file", "D:\\docs\\gone.txt", std::nullopt},
        {"unknown drive", "Q:\\docs\\readme.txt", std::nullopt},
        {"drive without a folder", "E:\\docs\\readme.txt", std::nullopt},
        {"no drive letter", "\\docs\\readme.txt", std::nullopt},
        {"a name leaving the disc", "D:\\docs\\..\\..\\disc\\docs", std::nullopt},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(NativeCataloguedPath(m_drives, c.VirtualPath), c.Native);
    }
}

} // namespace
} // namespace app
