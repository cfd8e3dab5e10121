/*
 * Feeds MountWatcher mount tables from a temporary file and checks when it reports a change. Most
 * tests rewrite the file, call check() and compare its answer with the number of mountsChanged
 * signals, so both have to agree at each step. One test leaves the discovery to the watcher's own
 * poll, and the last reads the real table of the process.
 */
#include "platform/qt/MountWatcher.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace platform {
namespace {

using namespace std::chrono_literals;

// Lines in the form of Linux mountinfo. The lone dash ends a variable number of optional fields;
// the file system type and the device follow it.
const std::string kRootLine =
    "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw,errors=remount-ro\n";
const std::string kDiscLine =
    "40 22 11:0 / /media/cdrom0 ro,nosuid,nodev shared:20 - iso9660 /dev/sr0 ro,nojoliet\n";

class MountWatcherTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    void write(const std::string& text) const
    {
        std::ofstream(m_path, std::ios::binary | std::ios::trunc) << text;
    }

    QTemporaryDir m_dir;
    // Built from m_dir, so it must stay declared after it. The file itself does not exist until
    // write() is called.
    const std::string m_path = m_dir.filePath("mountinfo").toStdString();
};

TEST_F(MountWatcherTest, SignalsOnlyWhenTheParsedTableChanges)
{
    write(kRootLine);
    // No event loop runs in this test, so the explicit check() calls alone bring changes to light.
    MountWatcher watcher(m_path, 0ms);
    QSignalSpy changed(&watcher, &MountWatcher::mountsChanged);
    ASSERT_EQ(watcher.mounts().size(), 1u);
    EXPECT_EQ(watcher.mounts()[0].MountPoint, "/");

    struct Step
    {
        const char* name;
        std::string text;
        bool changes;
    };
    // The order matters, as each step is compared with the table the step before it left. The
    // expected signal count runs 0, 1, 1, 1, 2, 3.
    const Step kSteps[] = {
        {"same content rewritten", kRootLine, false},
        {"disc mounted", kRootLine + kDiscLine, true},
        {"same table again", kRootLine + kDiscLine, false},
        // Mount ids and options are not part of the table a disc dialog cares for.
        {"only ids and options differ",
         "23 1 8:2 / / ro shared:1 - ext4 /dev/sda2 ro\n"
         "41 23 11:0 / /media/cdrom0 ro shared:20 - iso9660 /dev/sr0 ro\n",
         false},
        {"another device at the same place",
         kRootLine + "40 22 11:1 / /media/cdrom0 ro - iso9660 /dev/sr1 ro\n", true},
        {"disc unmounted", kRootLine, true},
    };
    int expected = 0;
    for (const Step& step : kSteps) {
        SCOPED_TRACE(step.name);
        write(step.text);
        EXPECT_EQ(watcher.check(), step.changes);
        expected += step.changes ? 1 : 0;
        EXPECT_EQ(changed.count(), expected);
    }
    EXPECT_EQ(watcher.mounts().size(), 1u);
}

TEST_F(MountWatcherTest, MalformedOrMissingFilesCountAsTablesWithoutTheirBadLines)
{
    MountWatcher watcher(m_path, 0ms);
    QSignalSpy changed(&watcher, &MountWatcher::mountsChanged);
    EXPECT_TRUE(watcher.mounts().empty()) << "a missing file is an empty table";

    struct Step
    {
        const char* name;
        std::string text;
        bool changes;
        std::size_t entries;
    };
    // The truncated line ends after the file system type, without a device, so it is dropped and
    // the root entry stays: one entry, no change. The garbage then empties the table, which is a
    // change, while going from one empty table to another is none. The length 14 is given because
    // the text begins with a zero byte, where a plain C string would end.
    const Step kSteps[] = {
        {"file appears", kRootLine, true, 1},
        {"truncated line added", kRootLine + "40 22 11:0 / /media/cdrom0 ro - iso9660", false, 1},
        {"garbage only", std::string("\0\xff\n- - -\n\\\\\\ \n", 14), true, 0},
        {"other garbage", std::string(100000, 'x'), false, 0},
        {"empty file", "", false, 0},
        {"valid again", kDiscLine, true, 1},
    };
    int expected = 0;
    for (const Step& step : kSteps) {
        SCOPED_TRACE(step.name);
        write(step.text);
        EXPECT_EQ(watcher.check(), step.changes);
        expected += step.changes ? 1 : 0;
        EXPECT_EQ(changed.count(), expected);
        EXPECT_EQ(watcher.mounts().size(), step.entries);
    }

    // The step before left one entry, so losing the file is a change to the empty table.
    std::filesystem::remove(m_path);
    EXPECT_TRUE(watcher.check()) << "the file vanished";
    EXPECT_TRUE(watcher.mounts().empty());
}

TEST_F(MountWatcherTest, FallbackPollNoticesAChangeWithoutACheck)
{
    write(kRootLine);
    MountWatcher watcher(m_path, 1ms);
    QSignalSpy changed(&watcher, &MountWatcher::mountsChanged);
    // Written only after the watcher has read the first table; otherwise there would be no change
    // to notice.
    write(kRootLine + kDiscLine);
    // qWaitFor() runs the event loop, which the poll needs, and returns at the first signal or
    // after ten seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return changed.count() > 0; }, 10000));
    EXPECT_EQ(changed.count(), 1) << "a change is told once";
    EXPECT_EQ(watcher.mounts().size(), 2u);
}

// The process's own table holds at least the proc mount it is read from; "/" itself is missing
// in a chroot, where the root is no mount point.
TEST(MountWatcherProcTest, ReadsTheProcessMountTable)
{
    MountWatcher watcher;
    EXPECT_FALSE(watcher.mounts().empty());
}

} // namespace
} // namespace platform
