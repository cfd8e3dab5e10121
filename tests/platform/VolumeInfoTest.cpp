/*
 * Checks how a volume's label, serial number and size are read from disc images, and how they are
 * chosen when no image can be read. Most images are put together in memory, written into a
 * temporary tree and passed to readVolumeDescriptors; others come from xorriso and are skipped
 * where it is not installed. The last fixture runs volumeIdentity, which goes from descriptors to
 * disk links to the folder name. Expected serials are mostly computed by serialOf from the
 * descriptor that should have been used, so the sum itself is first pinned down with literal
 * values.
 */
#include "platform/VolumeInfo.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "tests/platform/VolumeImages.h"
#include "tests/support/TempTree.h"

namespace platform {
namespace {

using namespace testsupport;

// The span has a fixed extent and takes the length on trust: the descriptor must hold at least
// kDescriptorSize bytes.
std::uint32_t serialOf(const Bytes& descriptor)
{
    return descriptorSerial(
        std::span<const std::uint8_t, kDescriptorSize>(descriptor.data(), kDescriptorSize));
}

TEST(DescriptorSerialTest, SumsBytesInFourWrappingAccumulators)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<std::size_t, std::uint8_t>> bytes;
        std::uint32_t serial;
    };
    // Byte i goes to accumulator i mod 4, and the first accumulator is the highest byte of the
    // serial. In the first row bytes 0 and 4 add up to 0x12 + 0x01 = 0x13; byte 2047 falls in the
    // last accumulator. Three times 0x80 is 0x180, of which 0x80 stays.
    const Case kCases[] = {
        {"12 34 56 78 01", {{0, 0x12}, {1, 0x34}, {2, 0x56}, {3, 0x78}, {4, 0x01}}, 0x13345678},
        {"wraps at 256", {{0, 0x80}, {4, 0x80}, {8, 0x80}}, 0x80000000},
        {"last byte counts", {{2047, 0x05}}, 0x00000005},
        {"all zero", {}, 0},
    };
    for (const Case& c : kCases) {
        Bytes descriptor(kDescriptorSize, 0);
        for (const auto& [at, value] : c.bytes) {
            descriptor[at] = value;
        }
        EXPECT_EQ(serialOf(descriptor), c.serial) << c.name;
    }
    // Shows that no carry passes between accumulators: each sums to 512 * 255 = 510 * 256, which
    // leaves 0, while adding whole 32-bit words would give 0xFFFFFE00.
    EXPECT_EQ(serialOf(Bytes(kDescriptorSize, 0xFF)), 0u) << "512 times 0xFF wraps to 0";
}

TEST(SerialFromUuidTest, TakesTheLastEightHexadecimalDigits)
{
    // Separators are skipped before the digits are counted, so the date-like identifier below
    // reads as 2026121508205300 and keeps 08205300. Fewer than eight digits still give a number;
    // no digit at all gives no value, which differs from a serial of 0.
    EXPECT_EQ(serialFromUuid("1A2B-3C4D"), 0x1A2B3C4Du);
    EXPECT_EQ(serialFromUuid("2026-12-15-08-20-53-00"), 0x08205300u);
    EXPECT_EQ(serialFromUuid("0123456789abcdef"), 0x89ABCDEFu);
    EXPECT_EQ(serialFromUuid("ab"), 0xABu);
    EXPECT_EQ(serialFromUuid("--"), std::nullopt);
}

class VolumeDescriptorsTest : public ::testing::Test
{
protected:
    // Each call writes to the same file name, so a test can read several images one after another.
    std::optional<VolumeDescriptors> read(const Bytes& image,
                                          VolumeFormat preferred = VolumeFormat::Iso9660)
    {
        return readVolumeDescriptors(m_tree.write("image.iso", image), preferred);
    }

    TempTree m_tree;
};

TEST_F(VolumeDescriptorsTest, JolietDescriptorIsPreferredToThePrimary)
{
    const Bytes primary = isoDescriptor(1, "PRIMARY", 20);
    // The identifier field holds 16 characters; the 11 given here are followed by blanks, which
    // the label must not keep.
    const Bytes joliet = jolietDescriptor(u"Nyári képek", 20);
    const auto volume = read(assemble({{16, primary}, {17, joliet}, {18, isoDescriptor(255)}}));
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->Format, VolumeFormat::Iso9660);
    EXPECT_TRUE(volume->Joliet);
    EXPECT_EQ(volume->Label, "Nyári képek");
    EXPECT_EQ(volume->Serial, serialOf(joliet));
    // Without this difference the check above could not tell which descriptor the serial came
    // from.
    EXPECT_NE(serialOf(joliet), serialOf(primary));
    // The size is the descriptor's block count times 2048, not the file's length: this image holds
    // just 19 sectors.
    EXPECT_EQ(volume->VolumeSize, 20 * 2048);
}

TEST_F(VolumeDescriptorsTest, PrimaryDescriptorServesWithoutJoliet)
{
    // A supplementary descriptor without Joliet's escape sequence is no Joliet descriptor.
    const Bytes primary = isoDescriptor(1, "PRIMARY", 20);
    // The primary descriptor is not at sector 16 here, so the reader has to pass over a descriptor
    // of type 0 to reach it.
    const auto volume = read(assemble({{16, isoDescriptor(0)},
                                       {17, primary},
                                       {18, isoDescriptor(2, "OTHER", 20)},
                                       {19, isoDescriptor(255)}}));
    ASSERT_TRUE(volume);
    EXPECT_FALSE(volume->Joliet);
    EXPECT_EQ(volume->Label, "PRIMARY");
    EXPECT_EQ(volume->Serial, serialOf(primary));
}

TEST_F(VolumeDescriptorsTest, PrimaryLabelIsUtf8OrWindows1250)
{
    // The bytes decide the encoding: C3 A1 is valid UTF-8 for á, while E1 followed by r is not, so
    // the second label is read as Windows-1250, where E1 is á and 8A is Š.
    const std::pair<const char*, const char*> kCases[] = {
        {"Ny\xC3\xA1r", "Nyár"},
        {"Ny\xE1r \x8A", "Nyár Š"},
        {"PLAIN", "PLAIN"},
    };
    for (const auto& [bytes, label] : kCases) {
        // The image ends right after its primary descriptor, so a missing terminator does not
        // prevent reading.
        const auto volume = read(assemble({{16, isoDescriptor(1, bytes, 20)}}));
        ASSERT_TRUE(volume);
        EXPECT_EQ(volume->Label, label);
    }
}

TEST_F(VolumeDescriptorsTest, UnreadableOrForeignFilesGiveNothing)
{
    Bytes truncated = assemble({{16, isoDescriptor(1, "X", 20)}});
    // The label and size fields lie within the 1000 bytes that remain, yet a descriptor cut short
    // is rejected as a whole.
    truncated.resize(16 * kSector + 1000);
    EXPECT_FALSE(read(truncated));
    EXPECT_FALSE(read(Bytes(40 * kSector, 0)));
    // A Joliet descriptor is not enough by itself; a primary one has to be present.
    EXPECT_FALSE(read(assemble({{16, jolietDescriptor(u"NOPRIMARY", 1)}})));
    EXPECT_FALSE(readVolumeDescriptors(m_tree.path("missing.iso")));
    EXPECT_FALSE(readVolumeDescriptors(m_tree.mkdir("folder")));
}

// A UDF volume: recognition sequence at 16, descriptor sequence at 32 (reserve at 64), anchor at
// 256.
class UdfImage
{
public:
    // Entries 0 to 2 are the recognition sectors and entry 3 is the anchor, so the first
    // descriptor added later is entry 4. Tests that damage an image rely on these positions.
    UdfImage()
    {
        m_sectors = {{16, recognitionSector("BEA01")},
                     {17, recognitionSector("NSR02")},
                     {18, recognitionSector("TEA01")}};
        Bytes anchor(kSector, 0);
        // Two extents, each a length in bytes and a starting sector: the main sequence, then the
        // reserve. Three sectors hold two descriptors and the terminator; a longer sequence would
        // run past the extent.
        putLe32(anchor, 16, 3 * kSector);
        putLe32(anchor, 20, 32);
        putLe32(anchor, 24, 3 * kSector);
        putLe32(anchor, 28, 64);
        putUdfTag(anchor, 2, 256);
        m_sectors.emplace_back(256, anchor);
    }

    // A sequence of descriptors from sector first: (tag, sequence number, identifier field
    // offset and length, compression, characters) and a terminating descriptor.
    struct Descriptor
    {
        std::uint16_t tag;
        std::uint32_t sequence;
        std::uint8_t compression;
        Bytes identifier;
        // Used for tag 1 alone. The serial comes from the hexadecimal digits that lead this text:
        // the default has 16 of them, and the last eight give 0x89ABCDEF.
        Bytes volumeSet = latin1("0123456789ABCDEFLinux");
    };
    // Gives each descriptor a sector of its own and closes with a terminator. The anchor points at
    // 32 and 64, so a sequence that starts elsewhere would not be found.
    void sequence(std::uint32_t first, const std::vector<Descriptor>& descriptors)
    {
        std::uint32_t sector = first;
        for (const Descriptor& d : descriptors) {
            Bytes s(kSector, 0);
            putLe32(s, 16, d.sequence);
            // A descriptor with tag 1 has a 32-byte identifier at 24 and the volume set identifier
            // at 72; the others are laid out as a logical volume, with a 128-byte identifier at
            // 84.
            if (d.tag == 1) {
                putDString(s, 24, 32, d.compression, d.identifier);
                putDString(s, 72, 128, 8, d.volumeSet);
            } else {
                putDString(s, 84, 128, d.compression, d.identifier);
            }
            // The tag records the sector it is written to, because the reader rejects a tag whose
            // location differs. Its checksum covers the first 16 bytes alone, so the fields after
            // them do not affect it.
            putUdfTag(s, d.tag, sector);
            m_sectors.emplace_back(sector++, s);
        }
        Bytes terminator(kSector, 0);
        putUdfTag(terminator, 8, sector);
        m_sectors.emplace_back(sector, terminator);
    }

    Bytes bytes() const { return assemble(m_sectors); }
    // Open to changes, so that a test can damage or replace sectors before bytes() lays them out.
    std::vector<std::pair<std::uint32_t, Bytes>>& sectors() { return m_sectors; }

private:
    std::vector<std::pair<std::uint32_t, Bytes>> m_sectors;
};

// Characters for compression code 16: two bytes each, the high one first.
const Bytes kUcs2Nyar = {0x00, 'N', 0x00, 'y', 0x00, 0xE1, 0x00, 'r'};

TEST_F(VolumeDescriptorsTest, UdfLabelComesFromTheLogicalVolume)
{
    struct Case
    {
        const char* name;
        std::vector<UdfImage::Descriptor> descriptors;
        const char* label;
        std::optional<std::uint32_t> serial;
    };
    // The logical volume names the disc wherever it stands in the sequence; the tag 1 identifier
    // serves if that name is empty or absent. Without a tag 1 descriptor there is no serial. Only
    // leading hexadecimal digits count: "none" gives nothing despite its e, and "5f3c2a1b
    // LinuxUDF" gives 0x5F3C2A1B, where counting the D and F of the suffix would give 0x3C2A1BDF.
    const Case kCases[] = {
        {"logical volume, 16-bit",
         {{1, 0, 8, latin1("PVDLABEL")}, {6, 0, 16, kUcs2Nyar}},
         "Nyár",
         0x89ABCDEF},
        {"logical volume, 8-bit",
         {{6, 0, 8, {'K', 0xE9, 'p'}}, {1, 0, 8, latin1("PVDLABEL")}},
         "Kép",
         0x89ABCDEF},
        {"empty logical volume identifier",
         {{1, 0, 8, latin1("PVDLABEL")}, {6, 0, 8, {}}},
         "PVDLABEL",
         0x89ABCDEF},
        {"highest sequence number prevails",
         {{6, 2, 8, latin1("NEW")}, {6, 1, 8, latin1("OLD")}},
         "NEW",
         std::nullopt},
        {"volume set without hexadecimal digits",
         {{1, 0, 8, latin1("PVDLABEL"), latin1("none")}},
         "PVDLABEL",
         std::nullopt},
        {"volume set with a short hexadecimal prefix",
         {{1, 0, 8, latin1("PVDLABEL"), latin1("5f3c2a1b LinuxUDF")}},
         "PVDLABEL",
         0x5F3C2A1B},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        UdfImage image;
        image.sequence(32, c.descriptors);
        const auto volume = read(image.bytes());
        ASSERT_TRUE(volume);
        EXPECT_EQ(volume->Format, VolumeFormat::Udf);
        EXPECT_EQ(volume->Label, c.label);
        EXPECT_EQ(volume->Serial, c.serial);
    }
}

TEST_F(VolumeDescriptorsTest, UdfDamageIsDetected)
{
    UdfImage reserveOnly;
    reserveOnly.sequence(32, {{6, 0, 8, latin1("MAIN")}});
    reserveOnly.sequence(64, {{6, 0, 8, latin1("RESERVE")}});
    reserveOnly.sectors()[4].second[5] ^= 1; // the main sequence's tag checksum no longer holds
    const auto volume = read(reserveOnly.bytes());
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->Label, "RESERVE");

    UdfImage badAnchor;
    badAnchor.sequence(32, {{6, 0, 8, latin1("MAIN")}});
    // Byte 4 is the checksum itself. The main sequence is intact, but without a valid anchor
    // nothing leads to it.
    badAnchor.sectors()[3].second[4] ^= 1;
    EXPECT_FALSE(read(badAnchor.bytes()));

    UdfImage misplaced;
    misplaced.sequence(32, {{6, 0, 8, latin1("ELSEWHERE")}});
    // Writing the tag anew keeps its checksum right, so the location is the one thing wrong. The
    // reserve at 64 is empty and cannot help out.
    putUdfTag(misplaced.sectors()[4].second, 6, 99);
    EXPECT_FALSE(read(misplaced.bytes())) << "a tag whose location is not its sector";
}

TEST_F(VolumeDescriptorsTest, BridgeDiscFollowsThePreferredFormat)
{
    UdfImage image;
    image.sequence(32, {{6, 0, 8, latin1("UDF LABEL")}});
    auto& sectors = image.sectors();
    sectors[0] = {16, isoDescriptor(1, "ISO LABEL", 300)};
    sectors[1] = {17, isoDescriptor(255)};
    // Entry 2 still places TEA01 at sector 18. assemble copies in list order, so this later entry
    // overwrites it.
    sectors.emplace_back(18, recognitionSector("BEA01"));
    sectors.emplace_back(19, recognitionSector("NSR03"));
    sectors.emplace_back(20, recognitionSector("TEA01"));

    const auto iso = read(image.bytes(), VolumeFormat::Iso9660);
    ASSERT_TRUE(iso);
    EXPECT_EQ(iso->Label, "ISO LABEL");
    const auto udf = read(image.bytes(), VolumeFormat::Udf);
    ASSERT_TRUE(udf);
    EXPECT_EQ(udf->Format, VolumeFormat::Udf);
    EXPECT_EQ(udf->Label, "UDF LABEL");
}

// Images made by xorriso with a fixed time stamp.
class XorrisoTest : public ::testing::Test
{
protected:
    // Runs before each test; a skip here also keeps the test body from running.
    void SetUp() override
    {
        if (std::system("command -v xorriso >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "xorriso is not installed";
        }
        m_tree.write("tree/a.txt", std::string("hello\n"));
        m_tree.write("tree/Képek/b.txt", std::string("world\n"));
    }

    // The options go into the shell command as they are, so callers quote labels that contain
    // blanks. The epoch fixes the time stamps, which makes images repeatable. A failure is
    // recorded without stopping, because a fatal assertion cannot be used in a function that
    // returns a value.
    std::string make(const std::string& name, const std::string& options, long epoch)
    {
        const std::string image = m_tree.path(name);
        // The labels hold accented letters: name the charset, since the environment may not.
        const std::string command = "SOURCE_DATE_EPOCH=" + std::to_string(epoch) +
                                    " xorriso -as mkisofs -quiet -input-charset UTF-8 " + options +
                                    " -o '" + image + "' '" + m_tree.path("tree") +
                                    "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return image;
    }

    // Reads the raw sector without the code under test, so that the expected serial does not
    // depend on which descriptor that code picked. Bytes past the end of the file stay zero.
    static Bytes sector(const std::string& image, std::uint32_t number)
    {
        std::ifstream in(image, std::ios::binary);
        Bytes bytes(kSector);
        in.seekg(static_cast<std::streamoff>(number) * kSector);
        in.read(reinterpret_cast<char*>(bytes.data()), kSector);
        return bytes;
    }

    TempTree m_tree;
};

TEST_F(XorrisoTest, JolietImageGivesLabelSerialAndSize)
{
    const std::string image = make("joliet.iso", "-V 'Nyár 2026' -J", 1700000000);
    const auto volume = readVolumeDescriptors(image);
    ASSERT_TRUE(volume);
    EXPECT_TRUE(volume->Joliet);
    EXPECT_EQ(volume->Label, "Nyár 2026");
    EXPECT_EQ(volume->VolumeSize, static_cast<std::int64_t>(std::filesystem::file_size(image)));

    // xorriso writes the primary descriptor at 16 and the Joliet one at 17.
    const Bytes joliet = sector(image, 17);
    // Confirms the assumed layout first: type 2 marks a supplementary descriptor.
    ASSERT_EQ(joliet[0], 2);
    EXPECT_EQ(volume->Serial, serialOf(joliet));
    EXPECT_NE(volume->Serial, serialOf(sector(image, 16)));

    // Another file name with the same options and time must give the same serial; two seconds more
    // must change it.
    const auto same = readVolumeDescriptors(make("again.iso", "-V 'Nyár 2026' -J", 1700000000));
    const auto later = readVolumeDescriptors(make("later.iso", "-V 'Nyár 2026' -J", 1700000002));
    ASSERT_TRUE(same && later);
    EXPECT_EQ(same->Serial, volume->Serial) << "the serial depends on the image alone";
    EXPECT_NE(later->Serial, volume->Serial) << "the time stamps are part of the descriptor";
}

TEST_F(XorrisoTest, PlainImageUsesThePrimaryDescriptor)
{
    const std::string image = make("plain.iso", "-V LABEL", 1700000000);
    const auto volume = readVolumeDescriptors(image);
    ASSERT_TRUE(volume);
    EXPECT_FALSE(volume->Joliet);
    EXPECT_EQ(volume->Label, "LABEL");
    // With no Joliet descriptor in the image, the serial is that of sector 16.
    EXPECT_EQ(volume->Serial, serialOf(sector(image, 16)));
    EXPECT_EQ(volume->VolumeSize, static_cast<std::int64_t>(std::filesystem::file_size(image)));
}

class VolumeIdentityTest : public ::testing::Test
{
protected:
    // A whole optical volume on sr0. DevRoot lies in the temporary tree, so the disk links are the
    // test's own and not those of the running machine. Image is left for each test to set.
    VolumeSource source()
    {
        VolumeSource s;
        s.FileSystem = "iso9660";
        s.DeviceName = "sr0";
        s.Folder = m_tree.mkdir("media/Mappa neve");
        s.WholeVolume = true;
        s.DevRoot = m_tree.path("dev");
        return s;
    }

    TempTree m_tree;
};

TEST_F(VolumeIdentityTest, DescriptorsComeFirst)
{
    // From dev/disk/by-label the target leads to dev/sr0, the device named in source(). The link
    // offers a competing label that the descriptors must override.
    m_tree.symlink("../../sr0", "dev/disk/by-label/OTHER");
    VolumeSource s = source();
    const Bytes primary = isoDescriptor(1, "FROM DISC", 20);
    s.Image = m_tree.write("dev/sr0", assemble({{16, primary}, {17, isoDescriptor(255)}}));
    const VolumeIdentity identity = volumeIdentity(s);
    EXPECT_EQ(identity.Label, "FROM DISC");
    EXPECT_EQ(identity.Serial, serialOf(primary));

    // The image stays readable; the file system type alone turns the lookup to the disk link.
    s.FileSystem = "ext4";
    EXPECT_EQ(volumeIdentity(s).Label, "OTHER") << "only optical file systems are read";
}

TEST_F(VolumeIdentityTest, FallsBackToDiskLinksThenTheFolderName)
{
    // The link name contains the four characters \x20, the escape for a blank, which the label
    // must show decoded. The next link leads to another device and must be ignored.
    m_tree.symlink("../../sr0", "dev/disk/by-label/My\\x20Disc");
    m_tree.symlink("../../sda1", "dev/disk/by-label/ROOT");
    m_tree.symlink("../../sr0", "dev/disk/by-uuid/2026-12-15-08-20-53-00");
    VolumeSource s = source();
    // No file of this name is created, so there are no descriptors to use.
    s.Image = m_tree.path("dev/unreadable");
    VolumeIdentity identity = volumeIdentity(s);
    EXPECT_EQ(identity.Label, "My Disc");
    EXPECT_EQ(identity.Serial, 0x08205300u);

    // This affects the label alone: the serial still comes from the device's by-uuid link.
    s.WholeVolume = false;
    identity = volumeIdentity(s);
    EXPECT_EQ(identity.Label, "Mappa neve") << "a folder inside a volume is named by itself";
    EXPECT_EQ(identity.Serial, 0x08205300u);

    // No link leads to sr1, and a serial that cannot be found is reported as 0.
    s.DeviceName = "sr1";
    identity = volumeIdentity(s);
    EXPECT_EQ(identity.Label, "Mappa neve");
    EXPECT_EQ(identity.Serial, 0u);
}

} // namespace
} // namespace platform
