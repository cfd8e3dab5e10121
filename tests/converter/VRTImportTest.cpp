// The converter library as the program loads it: its six exports, version detection, in-place
// conversion of catalogues and category files with their backups, and what it shows.

#include "converter/VRTImport.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/SharedLibrary.h"
#include "tests/converter/ConverterFiles.h"
#include "tests/support/FatImage.h"
#include "tests/support/ReadFile.h"
#include "tests/support/TempTree.h"
#include "tests/support/UnwritableFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace convtest;
using testsupport::readFile;

using Text = std::array<unsigned char, vrtimport::kVersionTextBufferSize>;

// Builds the string form the exports take: the length in byte 0, then the characters without a
// terminator, so "abc" becomes 3, 'a', 'b', 'c'. The value must be short enough for one byte to
// count it and for the buffer to hold it after that byte.
Text textOf(const std::string& value)
{
    Text text{};
    text[0] = static_cast<unsigned char>(value.size());
    std::copy(value.begin(), value.end(), text.begin() + 1);
    return text;
}

// Takes only as many characters as byte 0 counts, so whatever a longer text left further on in the
// buffer is ignored.
std::string fromText(const Text& text)
{
    return std::string(reinterpret_cast<const char*>(text.data() + 1), text[0]);
}

// The names in folder with their bytes.
std::vector<std::pair<std::string, std::string>> folderContents(const fs::path& folder)
{
    // Directory iteration has no fixed order, so the entries are sorted; lists compared with the
    // result must be sorted too. Entries are read as files and symbolic links are followed, so a
    // link shows up with the bytes of its target. Use it on folders that hold no subfolders.
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& entry : fs::directory_iterator(folder)) {
        entries.emplace_back(entry.path().filename().string(), readFile(entry.path().string()));
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// A record of a converted catalogue.
struct Row
{
    std::int32_t FileID;
    std::string Nev;
    std::int32_t SDirID;
    bool operator==(const Row&) const = default;
};

// Found by GoogleTest through the argument's type, so that a failed comparison of rows prints
// their values.
void PrintTo(const Row& row, std::ostream* os)
{
    *os << "{" << row.FileID << ", " << row.Nev << ", " << row.SDirID << "}";
}

// Gives the tests the library's exports as plain functions and a folder of their own. The library
// is shared by the tests of a suite, while the folder belongs to one test. The parameterised
// fixtures below inherit from this one and form suites of their own, so each of them opens the
// library again.
class VRTImportTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Opened at run time by path and not linked, so the tests reach the converter only through
        // its exported names.
        s_library = new platform::SharedLibrary;
        ASSERT_TRUE(s_library->open(VORTIL_VRTIMPORT));
    }
    static void TearDownTestSuite()
    {
        delete s_library;
        // The next suite that inherits this fixture assigns the pointer anew; until then it must
        // not refer to the deleted library.
        s_library = nullptr;
    }

    // Looks an export up by its plain name. The name says nothing about parameters, so Proc has to
    // match the exported function's signature exactly.
    template <typename Proc>
    static Proc Bind(const char* name)
    {
        Proc proc = nullptr;
        EXPECT_TRUE(s_library->resolve(name, proc)) << name;
        return proc;
    }

    static std::int32_t Version(const std::string& file)
    {
        const Text text = textOf(file);
        return Bind<TVRTVersionProc>("VRTVersion")(text.data());
    }
    // Gives a kConvert code when a conversion was tried. When there is nothing to convert, it
    // gives the file's version code instead, for a current file as well as for an unknown one.
    // Without a sink no progress is reported.
    static std::int32_t Convert(const std::string& file, bool showMessages = false,
                                TVRTProgressSink* sink = nullptr)
    {
        const Text text = textOf(file);
        return Bind<TVRTConvertProc>("VRTConvert")(text.data(), showMessages, sink);
    }
    static std::int32_t ConvertTypes(const std::string& file, bool showMessages = false,
                                     TVRTProgressSink* sink = nullptr)
    {
        const Text text = textOf(file);
        return Bind<TVRTConvertProc>("TYPConvert")(text.data(), showMessages, sink);
    }

    // The records of a converted catalogue, read by the current engine.
    static std::vector<Row> Rows(const std::string& file, dmq::TdmqMemTable& table)
    {
        // The caller owns the table, so it can go on to check other fields of the same loaded
        // file. The loop leaves it at its end, so such checks start with First().
        loadCurrent(table, file);
        EXPECT_TRUE(app::HasCatalogueSchema(table));
        std::vector<Row> rows;
        for (table.First(); !table.Eof(); table.Next()) {
            rows.push_back({table.FieldByName("FileID").AsInteger(),
                            table.FieldByName("Nev").AsString(),
                            table.FieldByName("SDirID").AsInteger()});
        }
        return rows;
    }

    // Static because the suite's setup and teardown run without a test object.
    static platform::SharedLibrary* s_library;
    testsupport::TempTree m_tree;
};

platform::SharedLibrary* VRTImportTest::s_library = nullptr;

TEST_F(VRTImportTest, ExportsTheSixFunctionsOnly)
{
    const std::string listing = m_tree.path("symbols.txt");
    // The tool lists the dynamic symbols the library defines, one bare name to a line. The quotes
    // keep paths with spaces whole in the shell.
    const std::string command = std::string(VORTIL_NM) +
                                " -D --defined-only --format=just-symbols '" + VORTIL_VRTIMPORT +
                                "' > '" + listing + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::set<std::string> symbols;
    std::string line;
    // A name is stored when its newline arrives, so the listing has to end with one for the last
    // name to count.
    for (const char c : readFile(listing)) {
        if (c == '\n') {
            symbols.insert(line);
            line.clear();
        } else {
            line += c;
        }
    }
    // Comparing whole sets catches a helper exported by mistake as well as a missing function.
    EXPECT_EQ(symbols, (std::set<std::string>{"DLLInfo", "TYPConvert", "VRTConvert", "VRTDestVer",
                                              "VRTSourceVer", "VRTVersion"}));
}

struct VersionCase
{
    const char* name;
    // The file's bytes; nullptr for no file.
    std::string (*bytes)();
    // The codes are 0 for a file that is not recognised or not there, 12 for an older catalogue,
    // 18 for a compressed one or one without SDirID, and 20 for a current one.
    std::int32_t version;
};

// The signature alone decides for a container: text that merely starts with it gives 18, so
// detection does not depend on unpacking. What separates 20 from 18 in an unpacked file is the
// SDirID field.
const VersionCase kVersionCases[] = {
    {"missing", nullptr, 0},
    {"empty", [] { return std::string(); }, 0},
    {"three bytes", [] { return std::string("TPF"); }, 0},
    {"plain text", [] { return std::string("Lemezek listája\r\n1. lemez\r\n"); }, 0},
    {"container", [] { return container(currentCatalogue(2, false)); }, 18},
    {"container signature only", [] { return std::string("@LHC and nothing of a container"); }, 18},
    {"current", [] { return currentCatalogue(2); }, 20},
    {"current without SDirID", [] { return currentCatalogue(2, false); }, 18},
    {"older headerless",
     [] {
         return olderCatalogue({{2, "CD001", app::rkDisc}});
     },
     12},
    {"corrupt TPF0", [] { return std::string("TPF0\x03\xFB\x00\x01\x06\x03") + "Nev"; }, 18},
    // Detection stops after the first record: damage further on is found when the file opens.
    {"current damaged past its first record",
     [] {
         // The 20 bytes are cut from the end, which leaves the header and the first record whole.
         const std::string bytes = currentCatalogue(2);
         return bytes.substr(0, bytes.size() - 20);
     },
     20},
};

class VRTVersionTable : public VRTImportTest, public testing::WithParamInterface<VersionCase>
{};

TEST_P(VRTVersionTable, GivesTheVersionCode)
{
    const VersionCase& c = GetParam();
    const std::string file = m_tree.path("Katalog.VRT");
    // In the "missing" case nothing is written, so the path handed to the library names no file.
    if (c.bytes != nullptr) {
        m_tree.write("Katalog.VRT", c.bytes());
    }
    EXPECT_EQ(Version(file), c.version);
}

INSTANTIATE_TEST_SUITE_P(Files, VRTVersionTable, testing::ValuesIn(kVersionCases),
                         [](const testing::TestParamInfo<VersionCase>& info) {
                             std::string name;
                             // Test names may hold only letters, digits and underscores, so
                             // "current without SDirID" becomes current_without_SDirID. The cast
                             // is needed because isalnum is undefined for negative char values.
                             for (const char* p = info.param.name; *p != '\0'; ++p) {
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

// One disc, a file in the root, a root folder with FileID 5 and a file in it; then a second disc
// whose root items restart the codes.
const std::vector<OldRecord> kExample = {
    {2, "CD001", app::rkDisc, 1, 0x1A2B3C4D, 650'000'000, "Info\r\nSor"},
    {3, "a.txt", app::rkFile, 0, 2, 5'000'000'000},
    {5, "dir", app::rkFolder, 0, 2, -1},
    {6, "dir\\b.txt", app::rkFile, 0, 2, 10},
    {7, "dir\\sub", app::rkFolder, 0, 2, -1},
    {8, "dir\\sub\\c.txt", app::rkFile, 0, 2, 11},
    {9, "CD002", app::rkDisc, 2, 0x11223344, 700'000'000},
    {10, "root.txt", app::rkFile, 0, 9, 12},
    {11, "x", app::rkFolder, 0, 9, -1},
    {12, "x\\d.txt", app::rkFile, 0, 9, 13},
};

TEST_F(VRTImportTest, ConvertsAnOlderCatalogueInPlaceWithItsFolderCodes)
{
    const std::string old = olderCatalogue(kExample);
    const std::string file = m_tree.write("Katalog.VRT", old);
    ASSERT_EQ(Convert(file), vrtimport::kConvertDone);

    dmq::TdmqMemTable table;
    // SDirID is worked out from the old path names. A disc has -1 and an item in a disc's root has
    // 1. An item in a folder has that folder's FileID: dir is 5, so dir\b.txt becomes b.txt with
    // 5, and dir\sub\c.txt becomes c.txt with 7. Folders keep their full path. CD002 starts over,
    // so root.txt has 1 again and d.txt has 11, the code of x.
    const std::vector<Row> expected = {
        {2, "CD001", -1},   {3, "a.txt", 1},   {5, "dir", 1},    {6, "b.txt", 5},
        {7, "dir\\sub", 5}, {8, "c.txt", 7},   {9, "CD002", -1}, {10, "root.txt", 1},
        {11, "x", 1},       {12, "d.txt", 11},
    };
    EXPECT_EQ(Rows(file, table), expected);
    // The index runs in step with the table, which works because conversion keeps the records in
    // their order, as the comparison of rows above has checked.
    int i = 0;
    for (table.First(); !table.Eof(); table.Next(), ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(table.FieldByName("NevLathato").AsString(), "");
        EXPECT_TRUE(table.FieldByName("Kiskep").IsNull());
        // Read as a 64-bit number because a.txt has 5,000,000,000, more than 32 bits can hold.
        EXPECT_EQ(table.FieldByName("Meret").AsLargeInt(), kExample[i].Meret);
        // For files and folders of the example this is the FileID of their disc, 2 or 9, and
        // conversion must leave it as it was.
        EXPECT_EQ(table.FieldByName("CDID").AsInteger(), kExample[i].CDID);
        EXPECT_EQ(table.FieldByName("Sorszam").AsInteger(), kExample[i].Sorszam);
        EXPECT_EQ(table.FieldByName("TipusKod").AsInteger(), kExample[i].Kind);
        EXPECT_EQ(table.FieldByName("KategoriaKod").AsInteger(), -1);
        EXPECT_EQ(table.FieldByName("Datum").AsDateTime(), 2.0);
        EXPECT_EQ(table.FieldByName("Megjegyzes").AsString(), kExample[i].Comment);
    }
    // The backup holds the file as it was; nothing else is left beside them.
    EXPECT_EQ(folderContents(m_tree.root()),
              (std::vector<std::pair<std::string, std::string>>{{"Katalog.CD$", old},
                                                                {"Katalog.VRT", readFile(file)}}));
    // The converted file is current now: a second conversion leaves it alone.
    EXPECT_EQ(Version(file), vrtimport::kCatalogueVersionCurrent);
}

TEST_F(VRTImportTest, ConvertsACompressedCatalogue)
{
    // The packed catalogue has no SDirID, so the codes have to be worked out here too: dir lies in
    // the root and gets 1, and a.txt lies in dir, whose FileID is 3. The same kind of bytes
    // without the container are refused, as AFailedConversionLeavesTheSourceAndItsBackup shows.
    const std::string file = m_tree.write("Katalog.VRT", container(currentCatalogue(1, false)));
    ASSERT_EQ(Convert(file), vrtimport::kConvertDone);
    dmq::TdmqMemTable table;
    EXPECT_EQ(Rows(file, table), (std::vector<Row>{{2, "CD", -1}, {3, "dir", 1}, {4, "a.txt", 3}}));
}

TEST_F(VRTImportTest, AnEmptySourceGivesOneRecordWithOnlyItsId)
{
    const std::string file = m_tree.write("Katalog.VRT", olderCatalogue({}));
    ASSERT_EQ(Convert(file), vrtimport::kConvertDone);
    dmq::TdmqMemTable table;
    loadCurrent(table, file);
    ASSERT_EQ(table.RecordCount(), 1);
    table.First();
    EXPECT_FALSE(table.FieldByName("FileID").IsNull());
    // Starts at 1 because field 0 is FileID, the one field that has a value.
    for (int i = 1; i < table.FieldCount(); ++i) {
        EXPECT_TRUE(table.Fields()[i].IsNull()) << table.Fields()[i].FieldName();
    }
}

TEST_F(VRTImportTest, ACurrentCatalogueIsLeftAsItIs)
{
    m_tree.write("Katalog.VRT", currentCatalogue(3));
    const auto before = folderContents(m_tree.root());
    // Messages are switched on for both calls, yet neither counts as a failed conversion: the
    // version code comes back, and the folder shows that no backup was made and no file created
    // under the missing name.
    EXPECT_EQ(Convert(m_tree.path("Katalog.VRT"), true), vrtimport::kCatalogueVersionCurrent);
    EXPECT_EQ(Convert(m_tree.path("none.VRT"), true), vrtimport::kCatalogueVersionUnknown);
    EXPECT_EQ(folderContents(m_tree.root()), before);
}

// The decompression refuses a current file without SDirID: the source stays, the backup is
// made and the temporary file is gone.
TEST_F(VRTImportTest, AFailedConversionLeavesTheSourceAndItsBackup)
{
    // Version detection gives 18 for these bytes, so the conversion starts and makes its backup
    // before the reading fails. That is why both names hold the same bytes at the end.
    const std::string bytes = currentCatalogue(1, false);
    const std::string file = m_tree.write("Katalog.VRT", bytes);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Convert(file, true), vrtimport::kConvertReadFailed);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Hiba: Konvertálási hiba!\nHiba a megnyitáskor/átalakításkor.\n");
    EXPECT_EQ(folderContents(m_tree.root()), (std::vector<std::pair<std::string, std::string>>{
                                                 {"Katalog.CD$", bytes}, {"Katalog.VRT", bytes}}));
}

TEST_F(VRTImportTest, ABackupThatCannotBeWrittenStopsTheConversion)
{
    const std::string old = olderCatalogue(kExample);
    // A subfolder is used so that only it loses write permission and the rest of the test's tree
    // stays writable.
    const std::string file = m_tree.write("data/Katalog.VRT", old);
    testsupport::UnwritableFolder folder(m_tree.path("data"));
    if (!folder.Made()) {
        GTEST_SKIP() << "the folder cannot be made unwritable here";
    }
    testing::internal::CaptureStderr();
    // The first run has messages off and must be silent; the second gives the same code and also
    // names the backup it could not create. The failure comes before the source is touched, so
    // only the old file remains.
    EXPECT_EQ(Convert(file, false), vrtimport::kConvertBackupFailed);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    EXPECT_EQ(Convert(file, true), vrtimport::kConvertBackupFailed);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Hiba: Konvertálási hiba!\nA biztonsági mentés (" + m_tree.path("data/Katalog.CD$") +
                  ") nem hozható létre.\n");
    EXPECT_EQ(folderContents(m_tree.path("data")),
              (std::vector<std::pair<std::string, std::string>>{{"Katalog.VRT", old}}));
}

// A source whose backup name leads back to the source itself, either because the two names are
// equal or through a symbolic link in one direction or the other.
struct OwnBackupCase
{
    const char* name;
    bool category;
    // The file converted.
    const char* source;
    enum
    {
        None,
        // The backup name is a symbolic link to the source.
        BackupToSource,
        // The file lies under the backup name and the source is a symbolic link to it.
        SourceToBackup
    } link;
};

const OwnBackupCase kOwnBackupCases[] = {
    {"catalogue_under_its_backup_name", false, "Katalog.CD$", OwnBackupCase::None},
    {"category_file_under_its_backup_name", true, "Vortil.TY$", OwnBackupCase::None},
    {"backup_a_symbolic_link_to_the_catalogue", false, "Katalog.VRT",
     OwnBackupCase::BackupToSource},
    {"catalogue_a_symbolic_link_to_its_backup_name", false, "Katalog.VRT",
     OwnBackupCase::SourceToBackup},
    {"backup_a_symbolic_link_to_the_category_file", true, "Vortil.TYP",
     OwnBackupCase::BackupToSource},
};

class OwnBackup : public VRTImportTest, public testing::WithParamInterface<OwnBackupCase>
{};

// Converted, the file would replace its only backup: no copy of the original would be left.
TEST_P(OwnBackup, IsRefusedBeforeAnythingIsWritten)
{
    const OwnBackupCase& c = GetParam();
    const std::string old =
        c.category ? olderCategoryFile({{1, "Video", "MPG;AVI"}}) : olderCatalogue(kExample);
    const std::string file = m_tree.path(c.source);
    // Repeats the library's naming: the source's stem with .CD$ for a catalogue or .TY$ for a
    // category file, so Katalog.VRT gives Katalog.CD$. A source already called Katalog.CD$ gives
    // its own name, which is the case without a link.
    const std::string backup = (fs::path(file).parent_path() / fs::path(c.source).stem()).string() +
                               (c.category ? ".TY$" : ".CD$");
    // The real file takes the backup name here and the source name becomes the link, so a
    // conversion through the link would reach the very file meant to be kept.
    if (c.link == OwnBackupCase::SourceToBackup) {
        m_tree.write(fs::path(backup).filename().string(), old);
        fs::create_symlink(backup, file);
    } else {
        m_tree.write(c.source, old);
    }
    if (c.link == OwnBackupCase::BackupToSource) {
        fs::create_symlink(file, backup);
    }
    // Taken after the links are made, so it describes the state the refused conversion has to
    // leave.
    const auto before = folderContents(m_tree.root());
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.category ? ConvertTypes(file, true) : Convert(file, true),
              vrtimport::kConvertBackupFailed);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Hiba: Konvertálási hiba!\nA biztonsági mentés (" + backup +
                  ") nem hozható létre.\n");
    EXPECT_EQ(folderContents(m_tree.root()), before);
    // The folder comparison reads through links and would not notice one replaced by a copy of its
    // target, so the links are checked by themselves.
    EXPECT_EQ(fs::is_symlink(backup), c.link == OwnBackupCase::BackupToSource);
    EXPECT_EQ(fs::is_symlink(file), c.link == OwnBackupCase::SourceToBackup);
}

INSTANTIATE_TEST_SUITE_P(Links, OwnBackup, testing::ValuesIn(kOwnBackupCases),
                         [](const testing::TestParamInfo<OwnBackupCase>& info) {
                             return std::string(info.param.name);
                         });

// The backup is a second name of the original file, which the converted file's rename leaves it;
// one that a stopped conversion left behind is taken again. A FAT stick, which keeps one name per
// file, gets a copy.
TEST_F(VRTImportTest, TheBackupKeepsTheOriginalAsALinkOrACopy)
{
    const std::string old = olderCatalogue(kExample);
    // A failed ASSERT leaves only this lambda and not the test, so the calls after it still run.
    const auto backupKeepsTheOriginal = [&old](const std::string& file) {
        SCOPED_TRACE(file);
        const std::string backup = fs::path(file).replace_extension(".CD$").string();
        ASSERT_EQ(Convert(file), vrtimport::kConvertDone);
        EXPECT_EQ(readFile(backup), old);
        EXPECT_NE(readFile(file), old);
        // The converted file has taken over the source's name, which leaves the original with the
        // backup as its single name. A count of 2 would mean that some other name still shares its
        // data.
        EXPECT_EQ(fs::hard_link_count(backup), 1u);
        EXPECT_EQ(Version(file), vrtimport::kCatalogueVersionCurrent);
    };
    backupKeepsTheOriginal(m_tree.write("new/Katalog.VRT", old));
    const std::string stopped = m_tree.write("stopped/Katalog.VRT", old);
    // Recreates the state between making the backup and replacing the source: one file under two
    // names. The next conversion must accept this backup and not start a numbered one.
    fs::create_hard_link(stopped, m_tree.path("stopped/Katalog.CD$"));
    backupKeepsTheOriginal(stopped);
    for (const char* folder : {"new", "stopped"}) {
        // Two entries, the result and its backup, mean that no temporary file and no second backup
        // were left.
        EXPECT_EQ(folderContents(m_tree.path(folder)).size(), 2u) << folder;
    }

    // The image comes last because a machine without one skips the rest of the test; the checks on
    // the ordinary file system have run by then.
    testsupport::FatImage stick(m_tree.mkdir("fat"));
    if (!stick.Unavailable().empty()) {
        GTEST_SKIP() << "no FAT image: " << stick.Unavailable();
    }
    // The tree's write() takes paths below its root, so the stick's root is turned into one.
    const std::string onStick = fs::relative(stick.Root(), m_tree.root()).string();
    backupKeepsTheOriginal(m_tree.write(onStick + "/KATALOG.VRT", old));
    EXPECT_EQ(folderContents(stick.Root()).size(), 2u);
    // FAT ignores letter case: a source named as its backup but for the case is its own backup.
    const std::string ownBackup = m_tree.write(onStick + "/Regi.cd$", old);
    EXPECT_EQ(Convert(ownBackup), vrtimport::kConvertBackupFailed);
    EXPECT_EQ(readFile(ownBackup), old);
}

// Replacing a file that the user made read-only would drop that: it is a failure to write the
// result back, and the file stays as it was, read-only.
TEST_F(VRTImportTest, AReadOnlySourceIsAWriteFailure)
{
    const std::string old = olderCatalogue(kExample);
    const std::string file = m_tree.write("Katalog.VRT", old);
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    testing::internal::CaptureStderr();
    // Reading and converting succeed and the backup is made; the failure comes at the last step,
    // when the result should take the source's name. It therefore has a code and a message of its
    // own, and the message names the source and not the backup.
    EXPECT_EQ(Convert(file, true), vrtimport::kConvertWriteFailed);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Hiba: Konvertálási hiba!\nAz átalakított állomány nem hozható létre új néven (" +
                  file + ").\n");
    // The mask leaves out the special mode bits, so only the read, write and execute bits are
    // compared.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(folderContents(m_tree.root()), (std::vector<std::pair<std::string, std::string>>{
                                                 {"Katalog.CD$", old}, {"Katalog.VRT", old}}));
}

// One number stored as floating point in the named field, and what should become of it. The limit
// depends on the target field: 3e9 is over 2,147,483,647 and fails in Sorszam, while 5e9 fits the
// 64-bit Meret. A fraction is no obstacle: 2.5 becomes 2.
struct FloatCase
{
    const char* field;
    double value;
    // The converted records' value of the field; none when the conversion fails.
    std::optional<std::int64_t> converted;
};

// Older files declare their own field types: a number that the catalogue's integer field cannot
// hold fails the conversion as a whole.
const FloatCase kFloatCases[] = {
    {"Sorszam", 1e300, std::nullopt},
    {"CDID", -1e300, std::nullopt},
    {"FileID", 1e300, std::nullopt},
    {"TipusKod", std::nan(""), std::nullopt},
    {"KategoriaKod", HUGE_VAL, std::nullopt},
    {"Meret", 1e300, std::nullopt},
    {"Sorszam", 3e9, std::nullopt},
    {"Sorszam", 2.5, 2},
    {"Meret", 5e9, 5'000'000'000},
};

class FloatFields : public VRTImportTest, public testing::WithParamInterface<FloatCase>
{};

TEST_P(FloatFields, ConvertOnlyWhenTheIntegerFieldHoldsThem)
{
    const FloatCase& c = GetParam();
    // The second argument replaces the named field's type and value in the otherwise ordinary
    // catalogue.
    const std::string old = olderCatalogue(
        {{2, "CD001", app::rkDisc, 1, 7, 650'000'000}, {3, "a.txt", app::rkFile, 0, 2, 10}},
        {c.field, c.value});
    const std::string file = m_tree.write("Katalog.VRT", old);
    // The changed field type must not affect detection, otherwise the conversion under test would
    // not be the one for older files.
    ASSERT_EQ(Version(file), vrtimport::kCatalogueVersion12);
    if (!c.converted) {
        EXPECT_EQ(Convert(file), vrtimport::kConvertReadFailed);
        // One unfit number stops the whole file: there is no partly converted result, and the
        // backup already made stays beside the unchanged source.
        EXPECT_EQ(folderContents(m_tree.root()), (std::vector<std::pair<std::string, std::string>>{
                                                     {"Katalog.CD$", old}, {"Katalog.VRT", old}}));
        return;
    }
    ASSERT_EQ(Convert(file), vrtimport::kConvertDone);
    dmq::TdmqMemTable table;
    loadCurrent(table, file);
    for (table.First(); !table.Eof(); table.Next()) {
        EXPECT_EQ(table.FieldByName(c.field).AsLargeInt(), *c.converted);
    }
}

INSTANTIATE_TEST_SUITE_P(Values, FloatFields, testing::ValuesIn(kFloatCases),
                         [](const testing::TestParamInfo<FloatCase>& info) {
                             // Field names repeat in the table, so the index keeps the test names
                             // distinct: Sorszam0, Sorszam6 and Sorszam7.
                             return info.param.field + std::to_string(info.index);
                         });

struct BackupCase
{
    const char* name;
    // Files beside the source before the conversion, with their bytes ("=" for the source's).
    std::vector<std::pair<std::string, std::string>> present;
    // Where the backup goes.
    const char* backup;
};

const BackupCase kBackupCases[] = {
    {"no backup yet", {}, "Katalog.CD$"},
    {"a backup of the same bytes", {{"Katalog.CD$", "="}}, "Katalog.CD$"},
    {"a backup that differs", {{"Katalog.CD$", "good copy"}}, "Katalog.CD$.BAK1"},
    {"two that differ",
     {{"Katalog.CD$", "good"}, {"Katalog.CD$.BAK1", "also"}},
     "Katalog.CD$.BAK2"},
    {"a numbered one of the same bytes",
     {{"Katalog.CD$", "good"}, {"Katalog.CD$.BAK1", "="}},
     "Katalog.CD$.BAK1"},
};

class BackupNames : public VRTImportTest, public testing::WithParamInterface<BackupCase>
{};

// A backup that holds something else may be the only good copy left by an earlier run.
TEST_P(BackupNames, NeverReplaceABackupThatDiffers)
{
    const BackupCase& c = GetParam();
    const std::string old = olderCatalogue(kExample);
    const std::string file = m_tree.write("Katalog.VRT", old);
    for (const auto& [name, bytes] : c.present) {
        m_tree.write(name, bytes == "=" ? old : bytes);
    }
    ASSERT_EQ(Convert(file), vrtimport::kConvertDone);
    // The source is read after the conversion, because the test is about which other files exist
    // and what they hold, not about the converted bytes.
    std::vector<std::pair<std::string, std::string>> expected = {{"Katalog.VRT", readFile(file)},
                                                                 {c.backup, old}};
    for (const auto& [name, bytes] : c.present) {
        // A file already present under the backup's name is in the list from the start; adding it
        // again would expect the same name twice.
        if (name != c.backup) {
            expected.emplace_back(name, bytes);
        }
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folderContents(m_tree.root()), expected);
}

INSTANTIATE_TEST_SUITE_P(Backups, BackupNames, testing::ValuesIn(kBackupCases),
                         [](const testing::TestParamInfo<BackupCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p != '\0'; ++p) {
                                 name += *p == ' ' ? '_' : *p;
                             }
                             return name;
                         });

TEST_F(VRTImportTest, ReportsProgressEveryThousandRecords)
{
    std::vector<OldRecord> records = {{2, "CD", app::rkDisc}};
    // One disc and the files 3 to 2501 make 2,500 records, a number that is no multiple of 1,000,
    // so the last report during conversion is at 2000 and the final 500 records pass without one.
    for (int i = 3; i <= 2501; ++i) {
        records.push_back({i, "f" + std::to_string(i), app::rkFile});
    }
    const std::string file = m_tree.write("Katalog.VRT", olderCatalogue(records));
    RecordingSink sink;
    ASSERT_EQ(Convert(file, false, &sink.Sink), vrtimport::kConvertDone);
    const std::vector<std::string>& calls = sink.Calls;
    const auto start = std::find(calls.begin(), calls.end(), "max 2500");
    ASSERT_NE(start, calls.end());
    // Searched from the start of the conversion on, so that a "max 100" reported earlier cannot be
    // taken for the beginning of the save.
    const auto saving = std::find(start, calls.end(), "max 100");
    EXPECT_EQ(std::vector<std::string>(start, saving),
              (std::vector<std::string>{"max 2500", "min 0", "step 1", "pos 1000", "pos 2000"}));
    // While the result is saved the bar shows percent, every hundred records of the 2500.
    // The save reports its start, then its first record.
    std::vector<std::string> percent = {"max 100", "max 100"};
    // With 2,500 records, each hundred adds 4 percent: record 100 gives "pos 4" and record 2400
    // gives "pos 96". The loop stops before 2500, so no "pos 100" is expected.
    for (int i = 100; i < 2500; i += 100) {
        percent.push_back("pos " + std::to_string(i * 100 / 2500));
    }
    EXPECT_EQ(std::vector<std::string>(saving, calls.end()), percent);
}

TEST_F(VRTImportTest, ConvertsAnOldCategoryFile)
{
    // The codes 1, 4 and 7 have gaps to show that they are kept and not numbered anew. The \xE9 in
    // the third name is one byte in the old file and has to come out as UTF-8.
    const std::string old = olderCategoryFile(
        {{1, "Video", "MPG;MPEG;AVI"}, {4, "Kis video", "mpg;avi"}, {7, "K\xE9p", "JPG;GIF"}});
    const std::string file = m_tree.write("Vortil.TYP", old);
    RecordingSink sink;
    ASSERT_EQ(ConvertTypes(file, false, &sink.Sink), vrtimport::kConvertDone);
    dmq::TdmqMemTable table;
    loadCurrent(table, file);
    EXPECT_TRUE(app::HasCategorySchema(table));
    std::vector<std::string> rows;
    for (table.First(); !table.Eof(); table.Next()) {
        rows.push_back(table.FieldByName("TypeID").AsString() + " " +
                       table.FieldByName("TipusNev").AsString() + " " +
                       table.FieldByName("Ext").AsString());
    }
    // The list "MPG;MPEG;AVI" gains ASF and ANI in the conversion, while the lower-case "mpg;avi"
    // of the second category and the picture types stay as they were.
    EXPECT_EQ(rows, (std::vector<std::string>{"1 Video MPG;MPEG;AVI;ASF;ANI", "4 Kis video mpg;avi",
                                              "7 Kép JPG;GIF"}));
    EXPECT_EQ(readFile(m_tree.path("Vortil.TY$")), old);
    // Category files report after every record.
    const auto start = std::find(sink.Calls.begin(), sink.Calls.end(), "max 3");
    ASSERT_NE(start, sink.Calls.end());
    EXPECT_EQ(std::vector<std::string>(start, start + 6),
              (std::vector<std::string>{"max 3", "min 0", "step 1", "pos 1", "pos 2", "pos 3"}));
}

TEST_F(VRTImportTest, VersionTextsAndInformation)
{
    Text text{};
    Bind<TVRTVersionTextProc>("VRTSourceVer")(text.data());
    EXPECT_EQ(fromText(text), "1.2; 1.5; 1.8");
    // Written into the same buffer over the longer text before it. Only the new length in byte 0
    // keeps the rest of "1.2; 1.5; 1.8" out of the result.
    Bind<TVRTVersionTextProc>("VRTDestVer")(text.data());
    EXPECT_EQ(fromText(text), "2.2");

    const TDLLInfoProc info = Bind<TDLLInfoProc>("DLLInfo");
    // Each result is copied into a string at once, so the comparison would show a second call that
    // builds a different text, for instance by appending to the first.
    const std::string first = info();
    const std::string second = info();
    EXPECT_EQ(first, second);
    // Lines of this text end in a bare carriage return, and a doubled one makes an empty line.
    const std::string head = "VRTImport.DLL (Vortil 2.2) - Adatállomány átalakító, új VRT "
                             "formátumra\r\rForrás VRT változatok: 1.2; 1.5; 1.8\r"
                             "Cél VRT változat:          2.2\r\r";
    EXPECT_EQ(first.substr(0, head.size()), head);
    // The maker with a year, then the contact line.
    const std::string tail = first.substr(head.size());
    // The first carriage return after the head ends the maker's line; what follows it is the
    // contact line. The assertion comes first because the searches below start from this position.
    const std::size_t lineEnd = tail.find('\r');
    ASSERT_NE(lineEnd, std::string::npos);
    EXPECT_NE(tail.find_first_of("0123456789"), std::string::npos);
    EXPECT_NE(tail.find('@', lineEnd), std::string::npos);
    // No carriage return after the contact line: the text ends with it.
    EXPECT_EQ(tail.find('\r', lineEnd + 1), std::string::npos);
}

} // namespace
