/*
 * Checks TIniFile against real files in a temporary folder that is made anew for each test. The
 * tests put a file in place, read or change values through the object, and compare the bytes on
 * disk after UpdateFile. Written values stay in memory until UpdateFile, which touches the disk
 * only if something changed. The later tests make that write fail and check that the old content
 * survives and no extra file stays in the folder.
 */
#include "platform/IniFile.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/support/AsOtherUser.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/SystemErrorText.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testsupport::FileSizeLimit;

class IniFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "vortil-ini-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        m_path = m_folder + "/Vortil.ini";
    }
    void TearDown() override { fs::remove_all(m_folder); }

    void writeFile(const std::string& text) const
    {
        // The temporary stream closes at the end of the statement, so the text is on disk before a
        // TIniFile opens it. Binary mode keeps the line ends as given.
        std::ofstream(m_path, std::ios::binary) << text;
    }
    std::string readFile() const
    {
        std::ifstream file(m_path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    std::string m_folder;
    std::string m_path;
};

// The settings file's Booleans and integers, read as the platform's TIniFile reads them.
TEST_F(IniFileTest, ValuesReadAsThePlatformReadsThem)
{
    struct Case
    {
        const char* name;
        const char* line; // nullptr: no such key
        // Reading with both fallbacks tells a parsed value from a default: "1" gives true twice,
        // while "yes" is no number and returns whichever fallback was passed.
        bool boolWithTrue;
        bool boolWithFalse;
        int integer;      // fallback 7
        const char* text; // fallback "d"
    };
    // A Boolean is true for a nonzero integer, so -1 and 2 count as true. 4294967296 is 2^32, too
    // large for a 32-bit integer, and gives the fallback 7, though ReadString still returns its
    // text. An empty value reads as empty text, not as the fallback "d".
    const Case kCases[] = {
        {"one", "K=1", true, true, 1, "1"},
        {"two", "K=2", true, true, 2, "2"},
        {"minus one", "K=-1", true, true, -1, "-1"},
        {"blanks around", "K= 1 ", true, true, 1, "1"},
        {"zero", "K=0", false, false, 0, "0"},
        {"yes", "K=yes", true, false, 7, "yes"},
        {"empty", "K=", true, false, 7, ""},
        {"missing", nullptr, true, false, 7, "d"},
        {"quoted", "K=\"1\"", true, true, 1, "1"},
        {"hex", "K=0x1F", true, true, 31, "0x1F"},
        {"two numbers", "K=1 2", true, false, 7, "1 2"},
        {"overflow", "K=4294967296", true, false, 7, "4294967296"},
        {"blanks around the name", "  K  =x", true, false, 7, "x"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Other=5 keeps the section present even in the case without the key, so that case tests a
        // missing key and not a missing section.
        writeFile(std::string("[Main]\nOther=5\n") + (c.line ? c.line : "") + "\n");
        const TIniFile ini(m_path);
        EXPECT_EQ(ini.ReadBool("Main", "K", true), c.boolWithTrue);
        EXPECT_EQ(ini.ReadBool("Main", "K", false), c.boolWithFalse);
        EXPECT_EQ(ini.ReadInteger("Main", "K", 7), c.integer);
        EXPECT_EQ(ini.ReadString("Main", "K", "d"), c.text);
    }
}

TEST_F(IniFileTest, NamesIgnoreOnlyTheCaseOfAToZ)
{
    writeFile("[main]\nvrtautoload=0\nVRTAUTOLOAD=1\n[Árvíz]\nÉv=1\n");
    const TIniFile ini(m_path);
    EXPECT_FALSE(ini.ReadBool("Main", "VRTAutoLoad", true)) << "the first of equal keys counts";
    // This matches [Árvíz] because only r, v and z differ in case; the next lines change an
    // accented letter and so find nothing.
    EXPECT_EQ(ini.ReadInteger("ÁRVíZ", "Év", 7), 1);
    EXPECT_EQ(ini.ReadInteger("ÁRVÍZ", "Év", 7), 7);
    EXPECT_EQ(ini.ReadInteger("árvíz", "Év", 7), 7);
    EXPECT_EQ(ini.ReadInteger("Árvíz", "év", 7), 7);
}

TEST_F(IniFileTest, MissingFileReadsAsEmptyAndIsNotCreated)
{
    TIniFile ini(m_path);
    EXPECT_EQ(ini.ReadString("Main", "DefaultCatalog", ""), "");
    EXPECT_TRUE(ini.ReadBool("Main", "FullScreen", true));
    EXPECT_FALSE(ini.SectionExists("Main"));
    // Reading changes nothing, so there is nothing to write and the file must not appear.
    ini.UpdateFile();
    EXPECT_FALSE(fs::exists(m_path));
}

TEST_F(IniFileTest, RewriteKeepsWhatItDidNotChange)
{
    // The input has a byte order mark, CRLF line ends and no line end after the last line, to show
    // what a rewrite keeps and what it makes uniform.
    writeFile("\xEF\xBB\xBF; written by hand\r\n"
              "[Drives]\r\n"
              "D=cdrom,dir=/media/cd\r\n"
              "\r\n"
              "[Main]\r\n"
              "defaultcatalog = /old/Vortil.VRT\r\n"
              "; keep me\r\n"
              "Unknown=\"  quoted  \"\r\n"
              "stray line\r\n"
              "\r\n"
              "[Later]\r\n"
              "x=1");
    TIniFile ini(m_path);
    ini.WriteString("MAIN", "DefaultCatalog", "/új/Vortil.VRT");
    ini.WriteBool("Main", "FullScreen", true);
    ini.WriteBool("Main", "GridLines", false);
    ini.WriteInteger("New", "Count", -12);
    ini.UpdateFile();
    // The mark, comments, blank lines and stray line stay, while all line ends become LF. A
    // changed key keeps the file's spelling but loses the blanks around "=". New keys follow the
    // last key of their section, so FullScreen comes before the stray line, and a new section goes
    // to the end.
    EXPECT_EQ(readFile(), "\xEF\xBB\xBF; written by hand\n"
                          "[Drives]\n"
                          "D=cdrom,dir=/media/cd\n"
                          "\n"
                          "[Main]\n"
                          "defaultcatalog=/új/Vortil.VRT\n"
                          "; keep me\n"
                          "Unknown=\"  quoted  \"\n"
                          "FullScreen=1\n"
                          "GridLines=0\n"
                          "stray line\n"
                          "\n"
                          "[Later]\n"
                          "x=1\n"
                          "[New]\n"
                          "Count=-12\n");
    const TIniFile again(m_path);
    EXPECT_EQ(again.ReadString("Main", "DefaultCatalog", ""), "/új/Vortil.VRT");
    // The quotes stay in the file but are taken off on reading, which preserves the blanks inside
    // them.
    EXPECT_EQ(again.ReadString("Main", "Unknown", ""), "  quoted  ");
    // Comments and lines without "=" are not keys, so "stray line" is not listed.
    EXPECT_EQ(again.ReadSection("Main"),
              (std::vector<std::string>{"defaultcatalog", "Unknown", "FullScreen", "GridLines"}));
    EXPECT_EQ(again.ReadSectionValues("Main"),
              (std::vector<std::string>{"defaultcatalog=/új/Vortil.VRT", "Unknown=  quoted  ",
                                        "FullScreen=1", "GridLines=0"}));
    EXPECT_TRUE(again.SectionExists("new"));
}

TEST_F(IniFileTest, SectionWithoutKeysDoesNotExist)
{
    writeFile("[Empty]\n; only a comment\n\n[Main]\nA=1\nA=2\nb=3\n");
    const TIniFile ini(m_path);
    EXPECT_FALSE(ini.SectionExists("Empty"));
    EXPECT_TRUE(ini.SectionExists("main"));
    // A repeated key is listed once, in the place and spelling of its first line.
    EXPECT_EQ(ini.ReadSection("Main"), (std::vector<std::string>{"A", "b"}));
    EXPECT_TRUE(ini.ReadSection("Missing").empty());
}

TEST_F(IniFileTest, UnchangedValuesWriteNothing)
{
    writeFile("[Main]\nFullScreen=1\n");
    const auto before = fs::last_write_time(m_path);
    TIniFile ini(m_path);
    // Writing the value that is already there doesn't count as a change, so UpdateFile leaves the
    // file alone.
    ini.WriteBool("Main", "FullScreen", true);
    ini.UpdateFile();
    EXPECT_EQ(fs::last_write_time(m_path), before);
    EXPECT_EQ(fs::directory_iterator(m_folder)->path(), m_path);
}

TEST_F(IniFileTest, TextsTheFileCannotHoldAreRefused)
{
    writeFile("[Main]\nA=1\n");
    TIniFile ini(m_path);
    // Each text would read back as something else: a line break splits the line, "]" closes the
    // section name early, "=" ends the key, and a leading "[" or ";" makes the line a section or a
    // comment. A key of blanks alone is no name.
    const struct
    {
        const char* section;
        const char* ident;
        const char* value;
    } kCases[] = {
        {"Main", "A", "two\nlines"}, {"Main", "A", "cr\r"}, {"Ma]in", "A", "1"},
        {"Main", "A=B", "1"},        {"Main", "  ", "1"},   {"Main", "[A", "1"},
        {"Main", ";A", "1"},         {"Ma\nin", "A", "1"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.ident + "/" + c.value);
        EXPECT_THROW(ini.WriteString(c.section, c.ident, c.value), EIniFileException);
    }
    // The refusal comes from WriteString itself, and the refused values must leave nothing behind
    // to be written here.
    ini.UpdateFile();
    EXPECT_EQ(readFile(), "[Main]\nA=1\n");
}

TEST_F(IniFileTest, WriteKeepsLinkAndPermissions)
{
    const std::string real = m_folder + "/real.ini";
    std::ofstream(real) << "[Main]\nA=1\n";
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    // The target is relative, so it is looked up in the link's own folder. UpdateFile has to
    // change the file behind the link; a rename onto m_path would replace the link instead.
    fs::create_symlink("real.ini", m_path);
    TIniFile ini(m_path);
    ini.WriteInteger("Main", "A", 2);
    ini.UpdateFile();
    EXPECT_TRUE(fs::is_symlink(m_path));
    EXPECT_EQ(readFile(), "[Main]\nA=2\n");
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(IniFileTest, FailedWriteLeavesTheOldFileWhole)
{
    const std::string old = "[Main]\nDefaultCatalog=/a/b.VRT\nFullScreen=0\n";
    writeFile(old);
    TIniFile ini(m_path);
    // With 200 characters the new content can't fit the 16-byte limit below, so the write is sure
    // to break off with EFBIG.
    ini.WriteString("Main", "DefaultCatalog", std::string(200, 'x'));
    {
        // The limit ends with this block, so the second UpdateFile below runs without it.
        const FileSizeLimit limit(16);
        try {
            ini.UpdateFile();
            ADD_FAILURE() << "UpdateFile succeeded";
        } catch (const EIniFileException& e) {
            EXPECT_EQ(e.Message(),
                      "Unable to write to " + m_path + ". " + testsupport::systemErrorText(EFBIG));
        }
    }
    EXPECT_EQ(readFile(), old);
    EXPECT_EQ(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()), 1)
        << "the temporary file is removed";
    // The failed write keeps the changed value in memory, so a retry succeeds without another
    // WriteString.
    ini.UpdateFile();
    EXPECT_EQ(TIniFile(m_path).ReadString("Main", "DefaultCatalog", ""), std::string(200, 'x'));
}

TEST_F(IniFileTest, UnreadableOrUnreachableFileIsNotWrittenOver)
{
    // A folder in the file's place can't be read as a file, whatever the user's rights.
    fs::create_directory(m_path);
    TIniFile unreadable(m_path);
    // A changed value is needed, since without one UpdateFile would have nothing to write and no
    // reason to throw.
    unreadable.WriteBool("Main", "FullScreen", true);
    EXPECT_THROW(unreadable.UpdateFile(), EIniFileException);
    EXPECT_TRUE(fs::is_directory(m_path));

    TIniFile unreachable(m_folder + "/missing/Vortil.ini");
    unreachable.WriteBool("Main", "FullScreen", true);
    EXPECT_THROW(unreachable.UpdateFile(), EIniFileException);

    // A regular file that the user may not read, in a folder that takes new files: with no
    // permission at all, and with write permission only, which the refusal of a read-only file
    // lets through.
    const std::string hidden = m_folder + "/hidden/Vortil.ini";
    fs::create_directory(m_folder + "/hidden");
    // mkdtemp makes the folder for its owner only; another user must be able to pass through it to
    // reach the file.
    ASSERT_EQ(::chmod(m_folder.c_str(), 0755), 0);
    // Everyone may create files here, so a refusal can come only from the file itself. The mode is
    // set with chmod because the umask limits what create_directory gives.
    ASSERT_EQ(::chmod((m_folder + "/hidden").c_str(), 0777), 0);
    for (const mode_t mode : {mode_t{0}, mode_t{0222}}) {
        SCOPED_TRACE(mode);
        std::ofstream(hidden) << "[Main]\nFullScreen=0\n";
        ASSERT_EQ(::chmod(hidden.c_str(), mode), 0);
        // Root can read a file whatever its mode, so the attempt must run as another user. The
        // object is built inside, so its reading happens under that user too; true means that
        // UpdateFile refused.
        testsupport::runWithoutRoot([&] {
            TIniFile ini(hidden);
            ini.WriteBool("Main", "FullScreen", true);
            try {
                ini.UpdateFile();
            } catch (const EIniFileException&) {
                return true;
            }
            return false;
        });
        // Gives the owner access again, for the check below and for the next round, which writes
        // to the same file.
        ASSERT_EQ(::chmod(hidden.c_str(), 0600), 0);
        EXPECT_EQ(TIniFile(hidden).ReadString("Main", "FullScreen", ""), "0");
        EXPECT_EQ(
            std::distance(fs::directory_iterator(m_folder + "/hidden"), fs::directory_iterator()),
            1);
    }
}

// The settings file's own mode is kept: a read-only file is not replaced, and the failure names
// the file and its cause.
TEST_F(IniFileTest, ReadOnlyFileIsNotReplaced)
{
    writeFile("[Main]\nFullScreen=0\n");
    // The folder stays writable, so a rename onto the file would succeed; the refusal must come
    // from the file's own mode.
    ASSERT_EQ(::chmod(m_path.c_str(), 0444), 0);
    TIniFile ini(m_path);
    ini.WriteBool("Main", "FullScreen", true);
    try {
        ini.UpdateFile();
        // Without an exception the catch block and its checks would be passed over, so success has
        // to be reported as a failure here.
        ADD_FAILURE() << "UpdateFile succeeded";
    } catch (const EIniFileException& e) {
        EXPECT_EQ(e.Message(),
                  "Unable to write to " + m_path + ". " + testsupport::systemErrorText(EACCES));
    }
    EXPECT_EQ(readFile(), "[Main]\nFullScreen=0\n");
    EXPECT_EQ(fs::status(m_path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Counts the folder's entries: one means that no temporary file was left beside the settings
    // file.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()), 1);
}

} // namespace
} // namespace platform
