/*
 * Feeds literal mount table text to the parser and compares the decoded fields, so no real mounts
 * are needed. The unescaping is tested alone first, then again as part of a parsed mount point.
 */
#include "platform/MountInfo.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(MountInfoTest, UnescapesOctalSequencesOnly)
{
    struct Case
    {
        const char* field;
        const char* text;
    };
    // A backslash needs three octal digits after it: \040 is 4 * 8 = 32, a space. \08 has a digit
    // that is not octal, \04 is too short and a final backslash has none, so they stay as written.
    const Case kCases[] = {
        {"/media/cd\\040one", "/media/cd one"}, {"/a\\011b\\012c", "/a\tb\nc"},
        {"/back\\134slash", "/back\\slash"},    {"/not\\08", "/not\\08"},
        {"/short\\04", "/short\\04"},           {"/end\\", "/end\\"},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(unescapeMountField(c.field), c.text) << c.field;
    }
}

TEST(MountInfoTest, ParsesEntriesWithAndWithoutOptionalFields)
{
    // Eight lines give four entries: the garbage, the non-numeric device, the line without a dash
    // and the blank one are skipped without ending the parse.
    const char* text =
        "22 1 254:1 / / rw,relatime shared:1 - ext4 /dev/vda1 rw\n"
        "40 22 11:0 / /media/user/MY\\040DISC ro,nosuid shared:5 master:2 - iso9660 /dev/sr0 "
        "ro,uid=1000\n"
        "41 22 7:3 /sub /mnt/bind rw - udf /dev/loop3 rw\n"
        "garbage line\n"
        "42 22 x:y / /bad rw - ext4 /dev/x rw\n"
        "43 22 8:1 / /nodash rw ext4 /dev/sda1 rw\n"
        "\n"
        "44 22 0:50 / /fuse rw - fuse.sshfs host:/dir\n";
    const std::vector<MountEntry> entries = parseMountInfo(text);
    ASSERT_EQ(entries.size(), 4u);

    EXPECT_EQ(entries[0].Major, 254u);
    EXPECT_EQ(entries[0].Minor, 1u);
    EXPECT_EQ(entries[0].Root, "/");
    EXPECT_EQ(entries[0].MountPoint, "/");
    EXPECT_EQ(entries[0].FileSystem, "ext4");
    EXPECT_EQ(entries[0].Source, "/dev/vda1");

    EXPECT_EQ(entries[1].MountPoint, "/media/user/MY DISC");
    EXPECT_EQ(entries[1].FileSystem, "iso9660");
    EXPECT_EQ(entries[1].Source, "/dev/sr0");

    EXPECT_EQ(entries[2].Root, "/sub");
    EXPECT_EQ(entries[2].Minor, 3u);

    EXPECT_EQ(entries[3].FileSystem, "fuse.sshfs");
    EXPECT_EQ(entries[3].Source, "host:/dir");
}

} // namespace
} // namespace platform
