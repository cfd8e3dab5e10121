/*
 * Checks what is reported about a drive, which optical drive comes first, how a label follows the
 * case of the letter, and two helpers for file icons and numeric texts. Most drive tests describe
 * their drives in a short text passed to useDrives, while one builds a small imitation of the proc
 * and sys trees instead. Both ways replace the process-wide drive sources, so each such test must
 * put the default sources back when it ends.
 */
#include "app/core/AboutDisk.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "app/core/SegedUnit_Drives.h"
#include "platform/Drives.h"
#include "tests/platform/VolumeImages.h"
#include "tests/support/TempTree.h"
#include "tests/support/UserLocaleScope.h"

namespace app {
namespace {

namespace fs = std::filesystem;

// Drives from a drive text over folders of a temporary tree; detection finds only "/" (C).
class DriveFixture : public testsupport::HungarianCollationTest
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "vortil-aboutdisk-XXXXXX").string();
        // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        fs::create_directories(m_root / "disc");
    }

    void TearDown() override
    {
        // The sources are shared by the whole process; left in place, they would point later tests
        // at a deleted folder.
        platform::setDriveSources(platform::DriveSources());
        fs::remove_all(m_root);
    }

    // Drives are separated by ";" and written as letter=type followed by comma-separated settings.
    // The proc, sys and dev roots name folders that SetUp never creates, so the real machine's
    // drives cannot leak into a test.
    void useDrives(const std::string& text)
    {
        platform::DriveSources sources;
        sources.Environment = text;
        sources.ProcRoot = (m_root / "no-proc").string();
        sources.SysRoot = (m_root / "no-sys").string();
        sources.DevRoot = (m_root / "no-dev").string();
        platform::setDriveSources(sources);
    }

    std::string disc() const { return (m_root / "disc").string(); }

    fs::path m_root;
};

using AboutDiskTest = DriveFixture;

TEST_F(AboutDiskTest, DescribesDriveCUntilDiskIsSet)
{
    useDrives("");
    const TAboutDisk about;
    EXPECT_EQ(about.Disk(), 'C');
    EXPECT_EQ(about.DriveType(), TDriveType::dtFixed);
    EXPECT_GT(about.DiskSize(), 0);
    EXPECT_GE(about.DiskFree(), 0);
}

TEST_F(AboutDiskTest, ReadsTheDriveSetAndIgnoresNonLetters)
{
    useDrives("D=cdrom,dir=" + disc() + ",label=Backup,serial=ABCD,size=700000000");
    TAboutDisk about;
    about.SetDisk('d');
    EXPECT_EQ(about.Disk(), 'D');
    EXPECT_EQ(about.DriveType(), TDriveType::dtCDROM);
    EXPECT_EQ(about.VolumeLabel(), "Backup");
    EXPECT_EQ(about.SerialNumber(), 0xABCD);
    EXPECT_EQ(about.SerialNumberStr(), "0000-ABCD");
    EXPECT_EQ(about.DiskSize(), 700000000);
    EXPECT_LE(about.DiskFree(), 700000000);

    // A digit is no drive letter: the call must leave both the letter and the data already read
    // for D unchanged.
    about.SetDisk('1');
    EXPECT_EQ(about.Disk(), 'D');
    EXPECT_EQ(about.VolumeLabel(), "Backup");
}

TEST_F(AboutDiskTest, SerialNumberKeepsAllThirtyTwoBits)
{
    useDrives("D=cdrom,dir=" + disc() + ",serial=89AB-CDEF");
    TAboutDisk about;
    about.SetDisk('D');
    EXPECT_EQ(about.SerialNumberStr(), "89AB-CDEF");
    // 0x89ABCDEF is above 0x7FFFFFFF, the largest signed 32-bit value. The cast compares the bits,
    // whichever sign the returned number carries.
    EXPECT_EQ(static_cast<std::uint32_t>(about.SerialNumber()), 0x89ABCDEFu);
}

TEST_F(AboutDiskTest, DriveWithoutDiscAndMissingDriveGiveSizeMinusOne)
{
    useDrives("D=cdrom,dir=" + disc() + ",label=Backup,serial=1234;E=cdrom");
    TAboutDisk about;
    // D is read first on purpose: its label and serial would show up below if switching to the
    // empty drive E did not clear them.
    about.SetDisk('D');
    about.SetDisk('E');
    EXPECT_EQ(about.DriveType(), TDriveType::dtCDROM);
    EXPECT_EQ(about.DiskSize(), -1);
    EXPECT_EQ(about.DiskFree(), -1);
    EXPECT_EQ(about.VolumeLabel(), "") << "nothing left of drive D";
    EXPECT_EQ(about.SerialNumberStr(), "0000-0000");

    about.SetDisk('Q');
    EXPECT_EQ(about.DriveType(), TDriveType::dtNoDrive);
    EXPECT_EQ(about.DiskSize(), -1);
}

// A canned machine: "/", an optical drive sr0 without a disc, and an ISO image mounted from loop0.
TEST(AboutDiskDetectionTest, MountedImageIsACdromAndAnEmptyDriveHasNoDisc)
{
    using namespace testsupport;
    TempTree tree;
    // The path is resolved because the temporary folder may lie behind a symbolic link, while a
    // mount table lists resolved paths.
    const std::string mount = std::filesystem::canonical(tree.mkdir("mnt/image")).string();
    tree.write("proc/self/mountinfo", "22 1 254:1 / / rw - ext4 /dev/vda1 rw\n"
                                      "41 22 7:0 / " +
                                          mount + " ro - iso9660 /dev/loop0 ro\n");
    tree.write("sys/class/block/sr0/dev", std::string("11:0\n"));
    // The same 7:0 stands in the mount line above, which ties the loop device to its mount point.
    // The 11:0 of sr0 appears in no mount line, so that drive has no disc.
    tree.write("sys/class/block/loop0/dev", std::string("7:0\n"));
    // The inner write runs first and creates the image; its return value becomes the content of
    // backing_file.
    tree.write("sys/class/block/loop0/loop/backing_file", tree.write("disc.iso", discImage()));
    platform::DriveSources sources;
    sources.Environment = "";
    sources.ProcRoot = tree.path("proc");
    sources.SysRoot = tree.path("sys");
    sources.DevRoot = tree.path("dev");
    platform::setDriveSources(sources);

    TAboutDisk about;
    about.SetDisk('E');
    EXPECT_EQ(about.DriveType(), TDriveType::dtCDROM);
    EXPECT_EQ(about.VolumeLabel(), "DISC");
    EXPECT_EQ(about.SerialNumberStr(), "75BD-9873");
    EXPECT_EQ(about.FileSystem(), "iso9660");
    EXPECT_GT(about.DiskSize(), 0);

    about.SetDisk('D');
    EXPECT_EQ(about.DriveType(), TDriveType::dtCDROM);
    EXPECT_EQ(about.DiskSize(), -1) << "the reader's no-disc refusal";

    EXPECT_EQ(FirstCDROMDrive(), "D") << "an empty optical drive is still a drive";
    // The lower-case letter asks for a lower-case label, whereas VolumeLabel() above gives "DISC"
    // as it stands.
    EXPECT_EQ(VolumeLabelOf('e'), "disc");
    // This test has no fixture whose TearDown would restore the default sources.
    platform::setDriveSources(platform::DriveSources());
}

using SegedDrivesTest = DriveFixture;

TEST_F(SegedDrivesTest, FirstCDROMDriveIsTheLowestCdromLetter)
{
    // The text lists the drives out of order, and the lowest letter, D, is not an optical drive. E
    // must win although it comes after F in the text.
    useDrives("F=cdrom;E=cdrom,dir=" + disc() + ";D=fixed,dir=" + disc());
    EXPECT_EQ(FirstCDROMDrive(), "E");
    useDrives("D=fixed,dir=" + disc());
    EXPECT_EQ(FirstCDROMDrive(), "");
}

TEST_F(SegedDrivesTest, VolumeLabelOfFollowsTheCaseOfTheLetter)
{
    useDrives("D=cdrom,dir=" + disc() + ",label=Backup;E=cdrom;F=cdrom,dir=" + disc() +
              ",label=Nyári képek");
    EXPECT_EQ(VolumeLabelOf('d'), "backup");
    EXPECT_EQ(VolumeLabelOf('D'), "BACKUP");
    EXPECT_EQ(VolumeLabelOf('F'), "NYÁRI KÉPEK");
    EXPECT_EQ(VolumeLabelOf('f'), "nyári képek");
    EXPECT_EQ(VolumeLabelOf('E'), "");
    EXPECT_EQ(VolumeLabelOf('Q'), "");
}

TEST(FileIconIndexTest, FirstGroupHoldingTheExtension)
{
    struct Case
    {
        const char* name;
        int index;
    };
    // Only the last extension counts, so "a.tar.gz" gives the same 2 as a name without one. A dot
    // in a folder name is ignored, as "D:\dir.exe\file" shows. Case is folded for "HtMl" but the
    // accented "ÉXE" finds no group. An empty extension, as in "bare.", still gives 3.
    const Case kCases[] = {
        {"song.mid", 11},  {"README", 2},
        {"a.tar.gz", 2},   {"photo.jpeg", 5},
        {"page.HtMl", 9},  {"setup.exe", 3},
        {"x.ocx", 4},      {"notes.txt", 6},
        {"help.cnt", 7},   {"pack.zip", 8},
        {"film.avi", 10},  {"header.h", 7},
        {"main.c", 3},     {"x.d", 4},
        {"bare.", 3},      {"D:\\dir.exe\\file", 2},
        {"x.exe:data", 2}, {"D:\\a.b\\c.mp3", 11},
        {"x.Mp3", 11},     {"x.ÉXE", 2},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(FileIconIndex(c.name), c.index) << c.name;
    }
}

TEST(CompareNumericTextTest, ComparesSixtyFourBitNumbers)
{
    struct Case
    {
        const char* a;
        const char* b;
        int result;
    };
    // An empty text counts as zero, so "-5" sorts before it. A text that is no number compares
    // equal to everything tried here, and so does the twenty-digit value, which does not fit 64
    // bits. The pair 2147483647 and 2147483648 straddles the signed 32-bit limit.
    const Case kCases[] = {
        {"9", "10", -1},
        {"", "0", 0},
        {"[Mappa]", "5", 0},
        {"5", "[Mappa]", 0},
        {"-5", "", -1},
        {"10", "9", 1},
        {"3000000000", "2147483648", 1},
        {"2147483647", "2147483648", -1},
        {"4700000000", "4700000000", 0},
        {"-3000000000", "3000000000", -1},
        {"99999999999999999999", "1", 0},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(CompareNumericText(c.a, c.b), c.result) << c.a << " vs " << c.b;
    }
}

} // namespace
} // namespace app
