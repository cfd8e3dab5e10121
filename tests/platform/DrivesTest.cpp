/*
 * Checks three things: the parsing of drive entries, the building of a drive table from entries
 * and detected mounts, and the mapping between drive-letter paths and native ones. DetectionTest
 * fakes the proc, sys and dev folders in a temporary tree and passes them on in a DriveSources, so
 * the machine's own mount table plays no part. A test then either builds a DriveTable from these
 * sources or installs them with setDriveSources, which the Windows-style functions read as shared
 * state. VirtualPathTest needs no mounts, only a table with a few entries.
 */
#include "platform/Drives.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/VolumeInfo.h"
#include "tests/platform/VolumeImages.h"
#include "tests/support/TempTree.h"

namespace platform {
namespace {

using namespace testsupport;

TEST(ParseDriveEntryTest, AcceptsTheDocumentedForm)
{
    // The value has stray blanks, a trailing slash and a serial in mixed case. Blanks around the
    // parts are trimmed while the one inside the label stays, the slash of the root goes, and the
    // lower-case key becomes the letter D.
    const auto drive =
        parseDriveEntry("d", " cdrom , dir=/srv/disc/ , label=Nyári képek, serial=1a2b-3C4D ,"
                             "size=700000000");
    ASSERT_TRUE(drive);
    EXPECT_EQ(drive->Letter, 'D');
    EXPECT_EQ(drive->Type, kDriveCdrom);
    EXPECT_EQ(drive->Root, "/srv/disc");
    EXPECT_EQ(drive->Label, "Nyári képek");
    // The dash only separates: 1a2b-3C4D is read as the eight hexadecimal digits 1A2B3C4D.
    EXPECT_EQ(drive->Serial, 0x1A2B3C4Du);
    EXPECT_EQ(drive->Size, 700000000);

    struct Case
    {
        const char* key;
        const char* value;
        int type;
        const char* root;
    };
    // An entry without a type is a CD-ROM drive, as E and F show, and one without dir has an empty
    // root. Type names match in either case, and a trailing comma adds nothing. The root "/" keeps
    // its slash, which longer roots lose.
    const Case kValid[] = {
        {"E", "", kDriveCdrom, ""},
        {"F", "dir=/", kDriveCdrom, "/"},
        {"Z", "FIXED,dir=/home", kDriveFixed, "/home"},
        {"G", "removable", kDriveRemovable, ""},
        {"H", "remote,dir=/net", kDriveRemote, "/net"},
        {"I", "ramdisk,", kDriveRamdisk, ""},
    };
    for (const Case& c : kValid) {
        const auto parsed = parseDriveEntry(c.key, c.value);
        // Asserted rather than expected, since the lines below dereference the optional.
        ASSERT_TRUE(parsed) << c.key << "=" << c.value;
        EXPECT_EQ(parsed->Type, c.type) << c.value;
        EXPECT_EQ(parsed->Root, c.root) << c.value;
    }

    // One bad part refuses the whole entry. The key must be a single letter and neither A nor B;
    // the type must come before the options; dir must be an absolute path; a serial of nine digits
    // is too long; a size takes plain digits without sign or unit; an unknown option is not
    // skipped.
    const std::pair<const char*, const char*> kInvalid[] = {
        {"A", "cdrom"},          {"B", "cdrom"},        {"DD", "cdrom"},
        {"1", "cdrom"},          {"D", "floppy"},       {"D", "dir=/x,cdrom"},
        {"D", "dir=relative"},   {"D", "dir="},         {"D", "serial=123456789"},
        {"D", "serial=12-34-5"}, {"D", "serial=-1234"}, {"D", "serial=XYZ"},
        {"D", "size=-1"},        {"D", "size=12k"},     {"D", "colour=blue"},
    };
    for (const auto& [key, value] : kInvalid) {
        EXPECT_FALSE(parseDriveEntry(key, value)) << key << "=" << value;
    }
}

// A machine in a temporary tree: "/" on vda1, an empty optical drive sr0, a disc in sr1 mounted
// at "media/cd one", ISO images on loop0 and (a deleted one) on loop2 mounted as ISO 9660 and UDF,
// an ext4 image on loop1.
class DetectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The kernel lists mount points with links resolved, so the faked lines do the same. For
        // this reason the tests also compare detected roots with canonical paths.
        const std::string root = std::filesystem::canonical(m_tree.root()).string();
        m_cd = m_tree.mkdir("media/cd one");
        m_image = m_tree.mkdir("mnt/image");
        m_udf = m_tree.mkdir("mnt/udf");
        m_tree.mkdir("mnt/ext");
        // A line gives mount id, parent id, major:minor, the root within the file system, the
        // mount point and options; after the lone dash come type, source and further options. \040
        // is the octal escape for the blank in "cd one". The major:minor pairs match the dev files
        // written below. loop0 is listed twice, to show that a second mount of the same device
        // adds no second drive.
        m_tree.write("proc/self/mountinfo",
                     "22 1 254:1 / / rw,relatime shared:1 - ext4 /dev/vda1 rw\n"
                     "40 22 11:1 / " +
                         root +
                         "/media/cd\\040one ro master:2 - iso9660 /dev/sr1 ro\n"
                         "41 22 7:0 / " +
                         root +
                         "/mnt/image ro - iso9660 /dev/loop0 ro\n"
                         "42 22 7:1 / " +
                         root +
                         "/mnt/ext ro - ext4 /dev/loop1 ro\n"
                         "43 22 7:2 / " +
                         root +
                         "/mnt/udf ro - udf /dev/loop2 ro\n"
                         "44 22 7:0 / " +
                         root + "/mnt/again ro - iso9660 /dev/loop0 ro\n");
        m_tree.write("sys/class/block/vda1/dev", std::string("254:1\n"));
        m_tree.write("sys/class/block/sr1/dev", std::string("11:1\n"));
        m_tree.write("sys/class/block/sr0/dev", std::string("11:0\n"));
        m_tree.write("sys/class/block/loop0/dev", std::string("7:0\n"));
        m_tree.write("sys/class/block/loop1/dev", std::string("7:1\n"));
        m_tree.write("sys/class/block/loop2/dev", std::string("7:2\n"));
        m_discIso = m_tree.write("images/disc.iso", discImage());
        m_tree.write("sys/class/block/loop0/loop/backing_file", m_discIso + "\n");
        // Neither images/ext.img nor images/gone.udf is ever written, so loop2 is a mounted volume
        // whose image cannot be read.
        m_tree.write("sys/class/block/loop1/loop/backing_file", m_tree.path("images/ext.img"));
        m_tree.write("sys/class/block/loop2/loop/backing_file", m_tree.path("images/gone.udf"));
        // Kept in a member so that a test can work out the expected serial from the very bytes on
        // the faked disc.
        m_optical = isoDescriptor(1, "OPTICAL", 20);
        // ISO 9660 volume descriptors start at sector 16, and type 255 ends their list. The device
        // node is an ordinary file here, which is enough for reading the label and the serial.
        m_tree.write("dev/sr1", assemble({{16, m_optical}, {17, isoDescriptor(255)}}));
    }

    // The installed sources outlive a test, so the defaults are put back; otherwise later tests
    // would look into a tree that is gone.
    void TearDown() override { setDriveSources(DriveSources()); }

    // Environment is given a text even when that text is empty, which keeps the tests independent
    // of a VORTIL_DRIVES variable in the process. A test that wants the variable read has to reset
    // the field.
    DriveSources sources(const std::string& environment = "") const
    {
        DriveSources s;
        s.Environment = environment;
        s.ProcRoot = m_tree.path("proc");
        s.SysRoot = m_tree.path("sys");
        s.DevRoot = m_tree.path("dev");
        return s;
    }

    TempTree m_tree;
    std::string m_cd;
    std::string m_image;
    std::string m_udf;
    std::string m_discIso;
    Bytes m_optical;
};

TEST_F(DetectionTest, FindsRootOpticalDrivesAndImageMounts)
{
    const DriveTable table = DriveTable::build(sources());
    const std::vector<Drive>& drives = table.drives();
    // Six mount lines and an empty drive make five drives: the root, sr0, sr1, loop0 and loop2.
    // The ext4 image on loop1 gets none, nor does the second mount of loop0.
    ASSERT_EQ(drives.size(), 5u);

    EXPECT_EQ(drives[0].Letter, 'C');
    EXPECT_EQ(drives[0].Type, kDriveFixed);
    EXPECT_EQ(drives[0].Root, "/");
    EXPECT_EQ(drives[0].FileSystem, "ext4");
    EXPECT_EQ(drives[0].DeviceName, "vda1");

    // sr0 comes before sr1 although it has no disc, so an empty optical drive still takes up a
    // letter.
    EXPECT_EQ(drives[1].Letter, 'D');
    EXPECT_EQ(drives[1].Type, kDriveCdrom);
    EXPECT_EQ(drives[1].Root, "") << "sr0 holds no mounted disc";

    EXPECT_EQ(drives[2].Letter, 'E');
    EXPECT_EQ(drives[2].Type, kDriveCdrom);
    EXPECT_EQ(drives[2].Root, std::filesystem::canonical(m_cd).string());
    EXPECT_EQ(drives[2].DeviceName, "sr1");
    EXPECT_EQ(drives[2].Image, m_tree.path("dev/sr1"));
    // True because the drive's root is the mount point itself. EntriesComeFirstAndKeepTheirLetters
    // has the opposite case, a folder inside a larger file system.
    EXPECT_TRUE(drives[2].WholeVolume);

    EXPECT_EQ(drives[3].Letter, 'F');
    EXPECT_EQ(drives[3].Type, kDriveCdrom);
    EXPECT_EQ(drives[3].Root, std::filesystem::canonical(m_image).string());
    EXPECT_EQ(drives[3].Image, m_discIso) << "a loop device is read through its backing file";

    EXPECT_EQ(drives[4].Letter, 'G');
    EXPECT_EQ(drives[4].FileSystem, "udf");
    EXPECT_EQ(drives[4].Root, std::filesystem::canonical(m_udf).string());
}

TEST_F(DetectionTest, WindowsFunctionsDescribeTheDetectedDrives)
{
    setDriveSources(sources());
    // The length is passed because the text holds NULs, at the first of which a plain literal
    // would end. Five drives of four bytes each, such as "C:\" and its NUL, make 20, and the NUL
    // that closes the list makes 21.
    EXPECT_EQ(GetLogicalDriveStrings(), std::string("C:\\\0D:\\\0E:\\\0F:\\\0G:\\\0\0", 21));
    EXPECT_EQ(GetDriveType("C:\\"), kDriveFixed);
    EXPECT_EQ(GetDriveType("d:"), kDriveCdrom);
    EXPECT_EQ(GetDriveType("F"), kDriveCdrom);
    // A letter may stand alone, with a colon or with colon and backslash, in either case. An
    // unknown letter, a longer path and an empty text all give the same answer as a missing root.
    EXPECT_EQ(GetDriveType("Q:\\"), kDriveNoRootDir);
    EXPECT_EQ(GetDriveType("D:\\x"), kDriveNoRootDir);
    EXPECT_EQ(GetDriveType(""), kDriveNoRootDir);

    // The starting values are markers: a failed call must leave the caller's variables as they
    // were.
    std::string label = "unchanged";
    std::uint32_t serial = 7;
    std::string fileSystem;
    EXPECT_FALSE(GetVolumeInformation("D:\\", label, serial, fileSystem));
    EXPECT_EQ(label, "unchanged");
    EXPECT_EQ(serial, 7u);
    // Drives are numbered from A = 1, so 4 is D, 6 is F and 17 is Q.
    EXPECT_EQ(DiskSize(4), -1) << "an optical drive without a mounted disc";
    EXPECT_EQ(DiskFree(4), -1);

    ASSERT_TRUE(GetVolumeInformation("E:\\", label, serial, fileSystem));
    EXPECT_EQ(label, "OPTICAL");
    // The span has a fixed extent, so m_optical must hold at least kDescriptorSize bytes.
    EXPECT_EQ(serial, descriptorSerial(std::span<const std::uint8_t, kDescriptorSize>(
                          m_optical.data(), kDescriptorSize)));
    EXPECT_EQ(fileSystem, "iso9660");

    ASSERT_TRUE(GetVolumeInformation("F:\\", label, serial, fileSystem));
    EXPECT_EQ(label, "DISC");
    EXPECT_EQ(serial, kDiscImageSerial);
    // Only the sign can be checked, because the mount is faked and the figure comes from whatever
    // file system holds the temporary tree.
    EXPECT_GT(DiskSize(6), 0);

    ASSERT_TRUE(GetVolumeInformation("G:\\", label, serial, fileSystem));
    EXPECT_EQ(label, "udf") << "a deleted backing file leaves the mount folder's name";
    // Without a readable image there is no serial either, and yet the call succeeds.
    EXPECT_EQ(serial, 0u);
    EXPECT_EQ(fileSystem, "udf");

    // 0 and 27 lie just outside the range from A to Z.
    EXPECT_EQ(DiskSize(0), -1);
    EXPECT_EQ(DiskSize(17), -1) << "Q is no drive";
    EXPECT_EQ(DiskSize(27), -1);
}

TEST_F(DetectionTest, EntriesComeFirstAndKeepTheirLetters)
{
    const std::string disc = m_tree.mkdir("disc");
    // The first D wins over the second. "junk" has no equals sign and X has an unknown type; both
    // are dropped without harm to the entries around them.
    DriveSources s = sources("D=cdrom,dir=" + disc + ",label=Mine,size=1000;E=fixed,dir=" + m_cd +
                             ";D=fixed;junk;X=floppy");
    // Settings rank below the environment text: their D finds the letter taken, H is still free,
    // and "bad" is not a single letter.
    s.Settings = {{"D", "remote"}, {"H", "remote,dir=" + disc}, {"bad", "cdrom"}};
    const DriveTable table = DriveTable::build(s);

    std::string letters;
    for (const Drive& drive : table.drives()) {
        letters += drive.Letter;
    }
    // C "/", then sr0 on F (sr1's mount is E's root), loop0 on G, loop2 on I.
    EXPECT_EQ(letters, "CDEFGHI");
    EXPECT_EQ(table.find('D')->Type, kDriveCdrom);
    EXPECT_EQ(table.find('D')->Label, "Mine");
    // The entry's type stands even though the folder is the mount point of the optical drive sr1.
    EXPECT_EQ(table.find('E')->Type, kDriveFixed);
    EXPECT_EQ(table.find('E')->DeviceName, "sr1") << "an entry learns its mount's facts";
    EXPECT_TRUE(table.find('E')->WholeVolume);
    EXPECT_FALSE(table.find('D')->WholeVolume) << "a folder inside the root file system";
    EXPECT_EQ(table.find('F')->Root, "");
    EXPECT_EQ(table.find('H')->Type, kDriveRemote);
    EXPECT_EQ(table.find('I')->FileSystem, "udf");

    setDriveSources(s);
    EXPECT_EQ(DiskSize(4), 1000);
    // The free space of the file system underneath may be far larger, so the result must be held
    // down to the size of 1000 that the entry claims.
    EXPECT_LE(DiskFree(4), 1000);
    std::string label;
    std::uint32_t serial = 0;
    std::string fileSystem;
    ASSERT_TRUE(GetVolumeInformation("E:\\", label, serial, fileSystem));
    EXPECT_EQ(label, "OPTICAL") << "an entry without a label reads its volume";
}

// A folder mounted over again shows the later mount, which hides the earlier one.
TEST_F(DetectionTest, TheLaterOfTwoMountsOnOneFolderDescribesTheDrive)
{
    const std::string root = std::filesystem::canonical(m_tree.root()).string();
    const std::string ext = "50 22 7:1 / " + root + "/mnt/ext rw - ext4 /dev/loop1 rw\n";
    // The ids stay the same in both cases below. In "ext4 over udf" the line with id 50 comes last
    // and still wins, so the order of the lines decides, not the mount ids.
    const std::string udf = "51 50 7:2 / " + root + "/mnt/ext ro - udf /dev/loop2 ro\n";
    struct Case
    {
        const char* name;
        std::string lines;
        const char* fileSystem;
        const char* device;
    };
    const Case kCases[] = {
        {"udf over ext4", ext + udf, "udf", "loop2"},
        {"ext4 over udf", udf + ext, "ext4", "loop1"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Written to a second proc folder, while the device names still come from the sys folder
        // of SetUp.
        m_tree.write("proc2/self/mountinfo",
                     "22 1 254:1 / / rw,relatime shared:1 - ext4 /dev/vda1 rw\n" + c.lines);
        DriveSources s = sources("D=fixed,dir=" + m_tree.path("mnt/ext"));
        s.ProcRoot = m_tree.path("proc2");
        const DriveTable table = DriveTable::build(s);
        ASSERT_NE(table.find('D'), nullptr);
        EXPECT_EQ(table.find('D')->FileSystem, c.fileSystem);
        EXPECT_EQ(table.find('D')->DeviceName, c.device);
        EXPECT_TRUE(table.find('D')->WholeVolume);
    }
}

TEST_F(DetectionTest, FolderPresentedAsDiscHoldsItsContents)
{
    const std::string disc = m_tree.mkdir("folder-disc");
    m_tree.write("folder-disc/a.bin", std::string(1000, 'a'));
    // The hidden folder must be counted: 1000 + 2345 = 3345. Following link.bin would add another
    // 50000.
    m_tree.write("folder-disc/Sub/.hidden/b.bin", std::string(2345, 'b'));
    m_tree.write("outside.bin", std::string(50000, 'c'));
    m_tree.symlink(m_tree.path("outside.bin"), "folder-disc/link.bin");
    const std::string empty = m_tree.mkdir("empty-disc");
    struct Case
    {
        const char* name;
        std::string entry;
        std::int64_t size; // -2: the file system's size
        std::int64_t free; // -2: at most the size
    };
    // A folder shown as a CD-ROM is as large as its files and has no free space, like a pressed
    // disc. This holds only for a plain folder without a given size; m_cd is a mount point and so
    // reports its file system instead.
    const Case kCases[] = {
        {"the drive table's size wins", "cdrom,dir=" + disc + ",size=700000000", 700'000'000, -2},
        {"the files below it, links not followed", "cdrom,dir=" + disc, 3345, 0},
        {"an empty folder is an empty disc", "cdrom,dir=" + empty, 0, 0},
        {"a fixed drive keeps its file system's", "fixed,dir=" + disc, -2, -2},
        {"a mounted volume's root keeps its own", "cdrom,dir=" + m_cd, -2, -2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        setDriveSources(sources("D=" + c.entry));
        const std::int64_t size = DiskSize(4);
        if (c.size == -2) {
            // Any real file system is larger than the 3345 bytes of the folder, so this tells the
            // two ways of measuring apart.
            EXPECT_GT(size, 3345);
        } else {
            EXPECT_EQ(size, c.size);
        }
        if (c.free == -2) {
            EXPECT_LE(DiskFree(4), size);
        } else {
            EXPECT_EQ(DiskFree(4), c.free);
        }
    }
}

TEST_F(DetectionTest, EnvironmentVariableIsReadWhenNoTextIsGiven)
{
    DriveSources s = sources();
    s.Environment.reset();
    ::setenv("VORTIL_DRIVES", "K=cdrom,dir=/srv/k", 1);
    // Built while the variable is set. The variable is removed before the first assertion, whose
    // early return would otherwise leave it to the tests that follow.
    const DriveTable table = DriveTable::build(s);
    ::unsetenv("VORTIL_DRIVES");
    // A lower-case letter finds the drive too.
    ASSERT_NE(table.find('k'), nullptr);
    EXPECT_EQ(table.find('K')->Root, "/srv/k");
}

// Without a mount list there is nothing to detect, but the root folder exists on any system and
// still becomes C.
TEST_F(DetectionTest, MissingProcAndSysLeaveTheRootAsC)
{
    DriveSources s;
    s.Environment = "";
    s.ProcRoot = m_tree.path("none");
    s.SysRoot = m_tree.path("none");
    const DriveTable table = DriveTable::build(s);
    ASSERT_EQ(table.drives().size(), 1u);
    EXPECT_EQ(table.drives()[0].Letter, 'C');
    EXPECT_EQ(table.drives()[0].Root, "/");
}

TEST(DriveLettersTest, DetectedDrivesBeyondZAreDropped)
{
    std::string entries;
    // C to Z are 24 letters, so the entries use up all that detection could give out.
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        entries += std::string(1, letter) + "=cdrom;";
    }
    DriveSources s;
    s.Environment = entries;
    s.ProcRoot = "/nonexistent";
    s.SysRoot = "/nonexistent";
    const DriveTable table = DriveTable::build(s);
    EXPECT_EQ(table.drives().size(), 24u);
    EXPECT_EQ(table.find('C')->Root, "") << "the entry's C, not the detected root";
}

class VirtualPathTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DriveSources s;
        // F lies inside D, and E has no root. These folders are not created, since the tests only
        // compare path texts.
        s.Environment = "D=cdrom,dir=/media/disc;E=cdrom;F=cdrom,dir=/media/disc/inner";
        s.ProcRoot = "/nonexistent";
        s.SysRoot = "/nonexistent";
        m_table = DriveTable::build(s);
    }

    DriveTable m_table;
};

TEST_F(VirtualPathTest, VirtualPathsMapToNativeOnes)
{
    struct Case
    {
        const char* path;
        std::optional<std::string> native;
    };
    // Either slash separates, and empty parts, "." and a trailing slash vanish. ".." stops at the
    // drive's root, so D:\..\..\etc\passwd stays below /media/disc and does not reach /etc/passwd.
    // The bytes EF BC BC, a fullwidth reverse solidus, stand for a backslash within a name. There
    // is no native path for a drive without a root, an unknown letter or a text without a colon in
    // second place.
    const Case kCases[] = {
        {"D:\\A\\B", "/media/disc/A/B"},
        {"d:/A/B/", "/media/disc/A/B"},
        {"D:", "/media/disc"},
        {"D:\\", "/media/disc"},
        {"D:\\A\\\\.\\B", "/media/disc/A/B"},
        {"D:\\..\\..\\etc\\passwd", "/media/disc/etc/passwd"},
        {"D:\\A\\..\\B", "/media/disc/B"},
        {"D:\\a\xEF\xBC\xBC"
         "b\\Ős",
         "/media/disc/a\\b/Ős"},
        {"C:\\home", "/home"},
        {"C:\\", "/"},
        {"E:\\A", std::nullopt},
        {"Q:\\A", std::nullopt},
        {"D", std::nullopt},
        {"DX\\A", std::nullopt},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(m_table.nativePathOf(c.path), c.native) << c.path;
    }
    // The length keeps the NUL in the string. Such a path is refused, not cut short at the NUL.
    EXPECT_EQ(m_table.nativePathOf(std::string("D:\\A\0B", 7)), std::nullopt);
}

TEST_F(VirtualPathTest, NativePathsMapBackToTheClosestDrive)
{
    struct Case
    {
        const char* native;
        const char* path;
    };
    // The longest matching root wins, so inner/x is on F and not D:\inner\x. A root matches whole
    // names only: /media/discs merely begins like /media/disc and falls to C.
    const Case kCases[] = {
        {"/media/disc/a\\b/c", "D:\\a\xEF\xBC\xBC"
                               "b\\c"},
        {"/media/disc", "D:\\"},
        {"/media/disc/", "D:\\"},
        {"/media/disc/inner/x", "F:\\x"},
        {"/media/discs/x", "C:\\media\\discs\\x"},
        {"/", "C:\\"},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(m_table.virtualPathOf(c.native), c.path) << c.native;
    }
    // A relative path belongs to no drive, not even to C.
    EXPECT_EQ(m_table.virtualPathOf("relative/x"), std::nullopt);
}

TEST(VirtualNameTest, BackslashesRoundTripThroughFullwidthReverseSolidus)
{
    // The literals are split because a hexadecimal escape runs on as long as hexadecimal digits
    // follow, and it would swallow the b.
    EXPECT_EQ(virtualNameOf("a\\b\\"), "a\xEF\xBC\xBC"
                                       "b\xEF\xBC\xBC");
    EXPECT_EQ(nativeNameOf("a\xEF\xBC\xBC"
                           "b\xEF\xBC\xBC"),
              "a\\b\\");
    EXPECT_EQ(nativeNameOf(virtualNameOf("Nyár\\tél")), "Nyár\\tél");
    // Two of the three bytes are no full character and must pass through unchanged, without a read
    // past the end.
    EXPECT_EQ(nativeNameOf("\xEF\xBC"), "\xEF\xBC") << "a truncated sequence stays";
}

} // namespace
} // namespace platform
