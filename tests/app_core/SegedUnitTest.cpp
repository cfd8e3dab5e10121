/*
 * Checks the code that turns a program path into the names of its settings, type and catalogue
 * files, reads and writes the settings, builds a file name from command-line words, and runs the
 * first start. Most tests go through tables of cases, with SCOPED_TRACE naming the failing one.
 * Files live in a TempTree, so that the real file system decides about letter case, missing
 * folders and symbolic links. The first-start tests add a small Wine prefix and a FakeHost, which
 * stands in for the window: it records what it is told and writes a marker file when asked for a
 * new catalogue. What ends up on disk and in the host's record is then compared with the expected
 * outcome.
 */
#include "app/core/SegedUnit.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/IniFile.h"
#include "tests/support/ReadFile.h"
#include "tests/support/TempTree.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::TempTree;

// Compares the seven switches one by one. A switch added to TSettings has to be added here too,
// otherwise a wrong value in it goes unnoticed by the tests that compare whole settings.
bool sameSettings(const TSettings& a, const TSettings& b)
{
    return a.FullScreen == b.FullScreen && a.AutoRunDisabled == b.AutoRunDisabled &&
           a.NRHidden == b.NRHidden && a.AutoBackup == b.AutoBackup &&
           a.VRTAutoLoad == b.VRTAutoLoad && a.ProtectedMode == b.ProtectedMode &&
           a.GridLines == b.GridLines;
}

TEST(ConversionFailureLineTest, TellsTheFileAndWhatFailed)
{
    struct Case
    {
        std::int32_t result;
        const char* line;
    };
    // The three negative codes each have their own sentence: no backup copy, unreadable or not
    // convertible, not writable. 20 stands for a code without one and gets the general line that
    // names no stage.
    const Case kCases[] = {
        {-1, "A(z) /adat/Régi.VRT állományról nem készíthető biztonsági másolat."},
        {-2, "A(z) /adat/Régi.VRT állomány nem olvasható be, vagy nem alakítható át."},
        {-3, "Az átalakított állomány nem írható a(z) /adat/Régi.VRT helyére."},
        {20, "A(z) /adat/Régi.VRT állomány nem alakítható át."},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(ConversionFailureLine(c.result, "/adat/Régi.VRT"), c.line) << c.result;
    }
}

TEST(ProgramFileNamesTest, ExtensionsAndModeFollowTheProgramsName)
{
    struct Case
    {
        const char* program;
        const char* ini;
        bool viewer;
    };
    // The extension is what follows the last dot of the file name: "Vortil.x.DLL" becomes
    // "Vortil.x.ini", and the dot in the folder "vortil.d" does not count. Viewer mode depends on
    // a DLL extension in either case, not on the folder's name.
    const Case kCases[] = {
        {"/opt/Vortil/Vortil", "/opt/Vortil/Vortil.ini", false},
        {"/opt/Vortil/Vortil.exe", "/opt/Vortil/Vortil.ini", false},
        {"/opt/Vortil/Vortil.EXE", "/opt/Vortil/Vortil.ini", false},
        {"/opt/VortilShow/Vortil.DLL", "/opt/VortilShow/Vortil.ini", true},
        {"/opt/VortilShow/Vortil.dll", "/opt/VortilShow/Vortil.ini", true},
        {"/opt/vortil.d/Vortil", "/opt/vortil.d/Vortil.ini", false},
        {"/opt/a.b/Vortil.x.DLL", "/opt/a.b/Vortil.x.ini", true},
        {"Vortil", "Vortil.ini", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(SettingsFileName(c.program), c.ini);
        EXPECT_EQ(IsViewerMode(c.program), c.viewer);
    }
    // The running program is the test executable itself, so renaming that build target breaks this
    // line.
    EXPECT_EQ(fs::path(RunningProgramPath()).filename(), "app_core_tests");
    EXPECT_EQ(ExtractFileExt("/a.b/c"), "");
    // A name ending in a dot has an empty extension that is replaced with its dot, so "Vortil."
    // gives "Vortil.VRT" and not "Vortil..VRT".
    EXPECT_EQ(ChangeFileExt("/a/Vortil.", ".VRT"), "/a/Vortil.VRT");
}

TEST(ProgramFileNamesTest, FixedNamesReuseTheCaseVariantOnDisk)
{
    TempTree tree;
    const std::string program = tree.path("Vortil.DLL");
    // With no such file on disk the name comes back in its fixed spelling, with TYP in capitals.
    EXPECT_EQ(CategoryFileName(program), tree.path("Vortil.TYP"));
    tree.write("Vortil.typ", "types");
    // Needs a file system that tells upper from lower case; elsewhere the two ini files written
    // below would be one. Neither of them has the exact name "Vortil.ini", and "Vortil.INI" is the
    // variant that has to be chosen.
    tree.write("Vortil.INI", "");
    tree.write("vortil.ini", "");
    EXPECT_EQ(CategoryFileName(program), tree.path("Vortil.typ"));
    EXPECT_EQ(SettingsFileName(program), tree.path("Vortil.INI"));
    // Once the exact spelling exists it wins over both variants, which are still there.
    tree.write("Vortil.ini", "");
    EXPECT_EQ(SettingsFileName(program), tree.path("Vortil.ini"));
    // Only a to z fold: "Vörtil" is another name than "VÖRTIL".
    tree.write("VÖRTIL.VRT", "");
    EXPECT_EQ(DefaultCatalogueFileName(tree.path("Vörtil")), tree.path("Vörtil.VRT"));
}

// Gives each test an empty folder of its own. The program file is never created, since only its
// path is needed to find the ini file beside it.
class SettingsFileTest : public testing::Test
{
protected:
    std::string program() const { return m_tree.path("Vortil"); }
    std::string iniPath() const { return m_tree.path("Vortil.ini"); }

    TempTree m_tree;
};

TEST_F(SettingsFileTest, MissingFileGivesDefaultsAndCreatesNothing)
{
    const TSettingsFile file(program());
    // A value other than the empty one shows that LoadSettings overwrites the catalogue name even
    // when there is no file to read it from.
    std::string catalogue = "before";
    EXPECT_TRUE(sameSettings(file.LoadSettings(catalogue), TSettings{}));
    EXPECT_EQ(catalogue, "");
    EXPECT_TRUE(file.ReadShowTip());
    // Loading must stay a pure read: neither the settings nor the tip flag may leave a file
    // behind.
    EXPECT_TRUE(fs::is_empty(m_tree.root()));
    const TSettings defaults;
    EXPECT_TRUE(defaults.FullScreen && defaults.AutoRunDisabled && !defaults.NRHidden &&
                defaults.AutoBackup && defaults.VRTAutoLoad && defaults.ProtectedMode &&
                defaults.GridLines);
}

TEST_F(SettingsFileTest, BooleanValuesAreAnyNonZeroIntegerElseTheDefault)
{
    struct Case
    {
        const char* name;
        const char* line; // nullptr: the key is missing
        bool fullScreen;  // default true
        bool nrHidden;    // default false
    };
    // The same text is stored under a key that defaults to true and one that defaults to false. A
    // parsed value makes both results equal, as "2" gives true and true, while a rejected one
    // shows the two defaults, as "yes" gives true and false.
    const Case kCases[] = {
        {"one", "1", true, true},        {"two", "2", true, true},
        {"minus one", "-1", true, true}, {"blanks", " 1 ", true, true},
        {"zero", "0", false, false},     {"yes", "yes", true, false},
        {"empty", "", true, false},      {"missing", nullptr, true, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The section is written as MAIN and one key as nrhidden to show that names are matched
        // without regard to case.
        std::string text = "[MAIN]\n";
        if (c.line != nullptr) {
            text += std::string("FullScreen=") + c.line + "\nnrhidden=" + c.line + "\n" +
                    "ShowTip=" + c.line + "\n";
        }
        m_tree.write("Vortil.ini", text);
        const TSettingsFile file(program());
        std::string catalogue;
        const TSettings settings = file.LoadSettings(catalogue);
        EXPECT_EQ(settings.FullScreen, c.fullScreen);
        EXPECT_EQ(settings.NRHidden, c.nrHidden);
        // The tip flag also defaults to true, so it shares the expected value of FullScreen.
        EXPECT_EQ(file.ReadShowTip(), c.fullScreen);
    }
}

TEST_F(SettingsFileTest, EachKeyReachesItsOwnValue)
{
    struct Case
    {
        const char* key;
        bool TSettings::*value;
    };
    const Case kCases[] = {
        {"FullScreen", &TSettings::FullScreen},   {"AutoRunDisabled", &TSettings::AutoRunDisabled},
        {"NRHidden", &TSettings::NRHidden},       {"AutoBackup", &TSettings::AutoBackup},
        {"VRTAutoLoad", &TSettings::VRTAutoLoad}, {"ProtectedMode", &TSettings::ProtectedMode},
        {"GridLines", &TSettings::GridLines},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.key);
        TSettings expected;
        // Turns one switch away from its default and writes only that key. NRHidden, false by
        // default, is written as 1; FullScreen, true by default, as 0. A key wired to another
        // field would leave two switches wrong and fail the comparison.
        expected.*c.value = !(expected.*c.value);
        m_tree.write("Vortil.ini", std::string("[Main]\nDefaultCatalog=/d/k.VRT\n") + c.key + "=" +
                                       (expected.*c.value ? "1" : "0") + "\n");
        std::string catalogue;
        EXPECT_TRUE(sameSettings(TSettingsFile(program()).LoadSettings(catalogue), expected));
        EXPECT_EQ(catalogue, "/d/k.VRT");
    }
}

TEST_F(SettingsFileTest, SaveWritesTheEightKeysAndKeepsEverythingElse)
{
    // Starts from a file with a foreign section, comments, an unknown key and a lower-case
    // "fullscreen", to see what a save leaves alone.
    m_tree.write("Vortil.ini", "; Vortil settings\n"
                               "[Drives]\n"
                               "D=cdrom,dir=/mnt/x\n"
                               "\n"
                               "[main]\n"
                               "fullscreen=0\n"
                               "; kept comment\n"
                               "Extra=keep me\n"
                               "ShowTip=0\n");
    const TSettingsFile file(program());
    TSettings settings;
    settings.NRHidden = true;
    settings.GridLines = false;
    file.SaveSettings("/home/u/a b.VRT", settings);
    // A key already present keeps its line and its spelling, and only its value changes:
    // "fullscreen=0" becomes "fullscreen=1". The seven missing keys are appended at the end of the
    // section, in a fixed order. ShowTip is not among the saved keys and stays 0.
    EXPECT_EQ(readFile(iniPath()), "; Vortil settings\n"
                                   "[Drives]\n"
                                   "D=cdrom,dir=/mnt/x\n"
                                   "\n"
                                   "[main]\n"
                                   "fullscreen=1\n"
                                   "; kept comment\n"
                                   "Extra=keep me\n"
                                   "ShowTip=0\n"
                                   "DefaultCatalog=/home/u/a b.VRT\n"
                                   "AutoRunDisabled=1\n"
                                   "NRHidden=1\n"
                                   "AutoBackup=1\n"
                                   "VRTAutoLoad=1\n"
                                   "ProtectedMode=1\n"
                                   "GridLines=0\n");

    std::string catalogue;
    EXPECT_TRUE(sameSettings(file.LoadSettings(catalogue), settings));
    EXPECT_EQ(catalogue, "/home/u/a b.VRT");
    EXPECT_FALSE(file.ReadShowTip());
    file.WriteShowTip(true);
    EXPECT_TRUE(file.ReadShowTip());
    // Ten keys: the eight saved ones, Extra and ShowTip. The comment line is not counted, and
    // WriteShowTip changed its existing line instead of adding a second.
    EXPECT_EQ(platform::TIniFile(iniPath()).ReadSection("Main").size(), 10u);
}

TEST_F(SettingsFileTest, WriteFailuresRaiseAndLeaveTheOldFile)
{
    // The folder "gone" does not exist, and saving must report that by an exception.
    const TSettingsFile missingFolder(m_tree.path("gone/Vortil"));
    EXPECT_THROW(missingFolder.SaveSettings("", TSettings{}), platform::EIniFileException);
    EXPECT_THROW(missingFolder.WriteShowTip(false), platform::EIniFileException);

    m_tree.write("Vortil.ini", "[Main]\nDefaultCatalog=/old.VRT\n");
    const TSettingsFile file(program());
    // A line break inside a value would split it into two lines of the ini file, so the save is
    // refused. The next check shows that it is refused before the old file is touched.
    EXPECT_THROW(file.SaveSettings("/line\nbreak.VRT", TSettings{}), platform::EIniFileException);
    EXPECT_EQ(readFile(iniPath()), "[Main]\nDefaultCatalog=/old.VRT\n");
}

TEST(CommandLineTest, ParametersAreJoinedAndTakeTheCaseOnDisk)
{
    TempTree tree;
    // The expected names are compared as text with resolved paths, so the root is resolved first
    // in case the temporary folder is reached through a symbolic link.
    const std::string root = fs::canonical(tree.root()).string();
    tree.write("My Discs/Old  Two.VRT", "");
    tree.write("My Discs/Gyűjtemény 2008.VRT", "");
    const std::string catalogue = root + "/My Discs/Gyűjtemény 2008.VRT";
    struct Case
    {
        const char* name;
        std::vector<std::string> parameters;
        std::string expected;
    };
    // Parameters are joined with one blank and trimmed, then each part that exists takes its
    // spelling from the disk. Only a to z fold: "GYűJTEMÉNY" does not match "Gyűjtemény" because
    // of its É, so the file name stays as typed while the folder is still corrected. After a
    // missing folder the rest is kept as typed.
    const Case kCases[] = {
        {"none", {}, ""},
        {"blank", {"  "}, ""},
        {"one quoted parameter", {catalogue}, catalogue},
        {"split at the blanks", {root + "/My", "Discs/Gyűjtemény", "2008.VRT"}, catalogue},
        {"another case",
         {root + "/my discs/GYűJTEMÉNY 2008.vrt"},
         root + "/My Discs/GYűJTEMÉNY 2008.vrt"},
        {"a to z case", {root + "/MY DISCS/gyűjtemény 2008.vrt"}, catalogue},
        {"dots", {" " + root + "/./My Discs/../My Discs/Gyűjtemény 2008.VRT "}, catalogue},
        {"double blank split",
         {root + "/My", "Discs/Old", "Two.VRT"},
         root + "/My Discs/Old Two.VRT"},
        {"missing folder", {root + "/my discs/nope/x.vrt"}, root + "/My Discs/nope/x.vrt"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CommandLineFileName(c.parameters), c.expected);
    }
    // The file on disk has two blanks in its name. The shell's splitting loses one of them, so the
    // joined name leads to no file.
    EXPECT_FALSE(FileExists(CommandLineFileName({root + "/My", "Discs/Old", "Two.VRT"})));

    // The current folder belongs to the whole process, so it is put back for the tests that
    // follow. EXPECT_EQ does not leave the function on failure, so the restoring line is still
    // reached.
    const fs::path before = fs::current_path();
    fs::current_path(root + "/My Discs");
    EXPECT_EQ(CommandLineFileName({"Gyűjtemény", "2008.VRT"}), catalogue);
    fs::current_path(before);
}

// A Wine prefix whose registry names a previous (Vortil) and an older (Vortil18) installation,
// as a 64-bit prefix keeps a 32-bit program's keys.
const char kSystemReg[] = R"(WINE REGISTRY Version 2
;; All keys relative to \\Machine

#arch=win64

[Software\\Wow6432Node\\Brennix software\\Vortil] 1700000000
"AppDir"="C:\\Program Files\\Vortil\\"

[Software\\Wow6432Node\\Brennix software\\Vortil18] 1700000000
"AppDir"="C:\\Vortil18\\"
)";

// Stands in for the window during a first start. CreateCatalogue writes to the name last given to
// SetSaveDialogFileName, so the code under test must set that name first.
class FakeHost : public TFirstStartHost
{
public:
    void SetSaveDialogFileName(const std::string& fileName) override
    {
        saveDialogFileName = fileName;
    }
    std::string CreateCatalogue() override
    {
        ++created;
        // The text differs from the contents the tests put into existing catalogues, so reading
        // the file back tells a new one from an adopted or copied one.
        std::ofstream(saveDialogFileName, std::ios::binary) << "empty catalogue";
        return saveDialogFileName;
    }
    void ShowInformation(const std::string& caption, const std::string& text) override
    {
        // Caption and text are joined by "|" so that one string comparison covers both.
        messages.push_back(caption + "|" + text);
    }

    std::string saveDialogFileName;
    int created = 0;
    std::vector<std::string> messages;
};

// Builds a program folder and a Wine prefix side by side in one tree. At first the prefix has a
// drive C but no registry, which is the state of a user without earlier installations.
class FirstStartTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_root = fs::canonical(m_tree.root()).string();
        m_program = m_tree.path("prog/Vortil");
        m_tree.write("prog/Vortil", "program");
        m_tree.mkdir("prefix/dosdevices");
        // The link target is relative to dosdevices, so it leads to prefix/drive_c. It may be made
        // before that folder, as a symbolic link need not point to something that exists.
        m_tree.symlink("../drive_c", "prefix/dosdevices/c:");
        m_tree.mkdir("prefix/drive_c");
    }

    // The registry, with the installation folders that exist and the files they hold.
    void installations(bool previous, bool older)
    {
        // The registry names both installations whatever the flags are. The flags decide only
        // which folders exist, so a test can have an entry whose folder is gone.
        m_tree.write("prefix/system.reg", kSystemReg);
        if (previous) {
            m_tree.mkdir("prefix/drive_c/Program Files/Vortil");
        }
        if (older) {
            m_tree.mkdir("prefix/drive_c/Vortil18");
        }
    }
    std::string previousDir() const { return m_tree.path("prefix/drive_c/Program Files/Vortil/"); }
    std::string olderDir() const { return m_tree.path("prefix/drive_c/Vortil18/"); }
    std::string prefix() const { return m_tree.path("prefix"); }
    std::string defaultCatalogue() const { return m_tree.path("prog/Vortil.VRT"); }

    std::string run(const std::string& catalogue, const std::vector<std::string>& parameters = {})
    {
        // The catalogue "x" marks a first start. Other values, the empty one included, go straight
        // to the command line.
        return FirstStartAndCommandLine(m_program, prefix(), catalogue, parameters, m_host);
    }

    static std::string createdMessage(const std::string& name)
    {
        return "Új adatbázis létrehozva|Ön most indította először a katalógus programot. Most "
               "a program automatikusan létrehozott Önnek egy új, üres CD katalógus "
               "adatállományt.\rEnnek neve: " +
               name;
    }
    static std::string adoptedMessage(const std::string& name)
    {
        return "Telepítés után meglévő állomány megnyitása|Ön most indította először a katalógus "
               "programot, de a program talált egy meglévő CD katalógus adatállományt.\rA "
               "talált állomány megnyitásra kerül.\rAz adatállomány neve: " +
               name;
    }

    TempTree m_tree;
    std::string m_root;
    std::string m_program;
    FakeHost m_host;
};

TEST_F(FirstStartTest, InstallFoldersComeFromTheRegistry)
{
    // There is no system.reg yet, and in the next line not even a prefix. Both give an empty name
    // instead of an error.
    EXPECT_EQ(PreviousInstallDir(prefix()), "");
    EXPECT_EQ(PreviousInstallDir(""), "");
    installations(true, false);
    // The Windows path from the registry comes back as a path on this system, with drive C
    // resolved to drive_c and the closing slash kept.
    EXPECT_EQ(PreviousInstallDir(prefix()), m_root + "/prefix/drive_c/Program Files/Vortil/");
    // The older installation's folder is gone.
    EXPECT_EQ(OlderInstallDir(prefix()), "");

    // Here AppDir is a number instead of a text, so it names no folder, although the folder of the
    // earlier check still exists.
    m_tree.write("prefix/system.reg", "WINE REGISTRY Version 2\n\n"
                                      "[Software\\\\Brennix software\\\\Vortil] 1\n"
                                      "\"AppDir\"=dword:00000001\n");
    EXPECT_EQ(PreviousInstallDir(prefix()), "");
}

TEST_F(FirstStartTest, NothingAnywhereCreatesAnEmptyCatalogue)
{
    const std::string name = run("x");
    EXPECT_EQ(name, defaultCatalogue());
    EXPECT_EQ(m_host.created, 1);
    EXPECT_EQ(m_host.saveDialogFileName, defaultCatalogue());
    EXPECT_EQ(m_host.messages, std::vector<std::string>{createdMessage(defaultCatalogue())});
}

TEST_F(FirstStartTest, ACatalogueBesideTheProgramIsAdoptedAndTheCommandLineIgnored)
{
    // The extension is in lower case on disk, and the adopted name has to keep that spelling.
    m_tree.write("prog/Vortil.vrt", "mine");
    const std::string other = m_tree.write("other.VRT", "other");
    // The file given on the command line exists, yet it is ignored because a catalogue was
    // adopted. After a newly created catalogue it would be opened, as the last case of
    // TheCommandLineReplacesTheCatalogueWhenItsFileExists shows.
    const std::string name = run("x", {other});
    EXPECT_EQ(name, m_tree.path("prog/Vortil.vrt"));
    EXPECT_EQ(m_host.saveDialogFileName, name);
    EXPECT_EQ(m_host.created, 0);
    EXPECT_EQ(m_host.messages, std::vector<std::string>{adoptedMessage(name)});
    EXPECT_EQ(readFile(name), "mine");
}

TEST_F(FirstStartTest, BothInstallationsAreCopiedAndTheOlderOneWins)
{
    installations(true, true);
    m_tree.write("prefix/drive_c/Program Files/Vortil/Vortil.TYP", "types 1");
    m_tree.write("prefix/drive_c/Program Files/Vortil/Vortil.VRT", "catalogue 1");
    // Other letter cases than the fixed names: the files must still be found, and their copies
    // must land under "Vortil.TYP" and "Vortil.VRT".
    m_tree.write("prefix/drive_c/Vortil18/vortil.typ", "types 2");
    m_tree.write("prefix/drive_c/Vortil18/VORTIL.VRT", "catalogue 2");
    EXPECT_TRUE(ImportPreviousInstallation(m_program, prefix()));
    EXPECT_EQ(readFile(defaultCatalogue()), "catalogue 2");
    EXPECT_EQ(readFile(m_tree.path("prog/Vortil.TYP")), "types 2");

    // Removes the copies made by the direct call. Otherwise the first start would find a catalogue
    // beside the program, and its result would not show that it imports by itself.
    fs::remove(defaultCatalogue());
    fs::remove(m_tree.path("prog/Vortil.TYP"));
    const std::string name = run("x");
    EXPECT_EQ(name, defaultCatalogue());
    EXPECT_EQ(m_host.created, 0);
    EXPECT_EQ(m_host.messages, std::vector<std::string>{adoptedMessage(defaultCatalogue())});
    EXPECT_EQ(readFile(defaultCatalogue()), "catalogue 2");
    EXPECT_EQ(readFile(m_tree.path("prog/Vortil.TYP")), "types 2");
}

TEST_F(FirstStartTest, AnOlderInstallationWithoutCatalogueMakesANewOne)
{
    // The older installation's folder exists but is empty, while the previous one holds both
    // files.
    installations(true, true);
    m_tree.write("prefix/drive_c/Program Files/Vortil/Vortil.TYP", "types 1");
    m_tree.write("prefix/drive_c/Program Files/Vortil/Vortil.VRT", "catalogue 1");
    const std::string name = run("x");
    EXPECT_EQ(name, defaultCatalogue());
    EXPECT_EQ(m_host.created, 1);
    EXPECT_EQ(m_host.messages, std::vector<std::string>{createdMessage(defaultCatalogue())});
    // The previous catalogue is not taken over, because the older installation has none, but its
    // types are: a missing type file in the older folder does not remove the copy already made.
    EXPECT_EQ(readFile(defaultCatalogue()), "empty catalogue");
    EXPECT_EQ(readFile(m_tree.path("prog/Vortil.TYP")), "types 1");
}

TEST_F(FirstStartTest, TheCommandLineReplacesTheCatalogueWhenItsFileExists)
{
    const std::string other = m_tree.write("my discs/a b.VRT", "other");
    const std::string canonicalOther = m_root + "/my discs/a b.VRT";
    struct Case
    {
        const char* name;
        std::string catalogue;
        std::vector<std::string> parameters;
        std::string expected;
        int created;
    };
    // A missing file or a folder on the command line leaves the given catalogue as it was. In the
    // last case the first start creates a catalogue and tells so, and the command line then still
    // replaces the name that is returned.
    const Case kCases[] = {
        {"existing file", "/old.VRT", {m_root + "/my", "discs/a", "b.VRT"}, canonicalOther, 0},
        {"missing file", "/old.VRT", {m_root + "/my discs/nope.VRT"}, "/old.VRT", 0},
        {"a folder", "/old.VRT", {m_root + "/my discs"}, "/old.VRT", 0},
        {"no parameters", "", {}, "", 0},
        {"over a new first-start catalogue", "x", {other}, canonicalOther, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Clears what an earlier case may have left, so that the first start in the last case
        // creates a catalogue instead of adopting one. Removing a file that does not exist is no
        // error.
        fs::remove(defaultCatalogue());
        m_host = FakeHost();
        EXPECT_EQ(run(c.catalogue, c.parameters), c.expected);
        EXPECT_EQ(m_host.created, c.created);
        EXPECT_EQ(m_host.messages.size(), static_cast<std::size_t>(c.created));
    }
}

TEST_F(FirstStartTest, AutoLoadOffStillCreatesAndLeavesTheSettingsAlone)
{
    const std::string settings = "[Main]\nDefaultCatalog=x\nVRTAutoLoad=0\n";
    m_tree.write("prog/Vortil.ini", settings);
    std::string catalogue;
    const TSettings values = TSettingsFile(m_program).LoadSettings(catalogue);
    EXPECT_FALSE(values.VRTAutoLoad);
    // Stops here if the value is not "x", since the run below would then not be a first start.
    ASSERT_EQ(catalogue, "x");
    EXPECT_EQ(run(catalogue), defaultCatalogue());
    EXPECT_EQ(m_host.created, 1);
    // The file must be the same byte for byte: the first start returns the new catalogue's name
    // but does not store it.
    EXPECT_EQ(readFile(m_tree.path("prog/Vortil.ini")), settings);
}

} // namespace
} // namespace app
