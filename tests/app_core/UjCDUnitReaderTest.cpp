/*
 * Checks the walk that turns a disc's folder tree into records, together with the information text
 * and the conversion of file times. The fixtures build a real tree; TDiscReader walks it, passes
 * records to a RecordingSink and progress to a RecordingPump, and the tests compare what these two
 * collected. Failures are injected through a TDiscFileSystem subclass, the sink's failAt or the
 * pump's cancelAt. Drive sources and format settings belong to the whole process, so they are put
 * back after use. The file system decides the order of entries, so expected positions come from a
 * complete walk or a fresh listing.
 */
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "app/core/AboutDisk.h"
#include "app/core/SegedUnit_Drives.h"
#include "app/core/UjCDUnit_Reader.h"
#include "platform/DateTime.h"
#include "platform/Drives.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "tests/support/FixedClock.h"
#include "tests/support/SystemErrorText.h"
#include "tests/support/TempTree.h"
#include "tests/support/TimeZoneScope.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using platform::CivilDateTime;
using testsupport::TempTree;

// Central European rules, written out so that no zone database is needed.
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

using testsupport::TimeZoneScope;

// Uses timegm, so the result does not depend on the zone a test has set. A std::tm counts years
// from 1900 and months from 0, so March 2024 is stored as 124 and 2.
std::time_t utc(int year, int month, int day, int hour, int minute, int second)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return ::timegm(&tm);
}

CivilDateTime civil(int year, int month, int day, int hour, int minute, int second)
{
    return CivilDateTime{year, month, day, hour, minute, second, 0};
}

// A copy of one appended record that owns its name, so it can be examined after the walk is over.
struct Recorded
{
    std::string Nev;
    std::int16_t TipusKod = 0;
    std::int16_t KategoriaKod = 0;
    platform::TDateTime Datum = 0;
    std::int64_t Meret = 0;
    std::int32_t SDirID = 0;
    std::int32_t FileID = 0;
};

// Keeps every record; FileIDs count from 3, after the disc record's 2. Raises at append
// number failAt (1-based) when set.
class RecordingSink : public TDiscRecordSink
{
public:
    std::int32_t append(const TDiscRecord& record) override
    {
        // The check runs before the record is stored: with failAt 2 the second call throws and one
        // record stays.
        if (failAt != 0 && static_cast<int>(records.size()) + 1 == failAt) {
            throw platform::Exception("Disk full");
        }
        records.push_back({std::string(record.Nev), record.TipusKod, record.KategoriaKod,
                           record.Datum, record.Meret, record.SDirID, m_nextId});
        // The counter is not reset when a test clears records, so ids keep rising across several
        // readings into the same sink.
        return m_nextId++;
    }

    std::vector<Recorded> records;
    int failAt = 0;

private:
    std::int32_t m_nextId = 3;
};

struct PumpCall
{
    int FolderCount;
    int FileCount;
    std::string CurrentPath;
};

// Runs on every call; asks to cancel at call number cancelAt (1-based) when set.
class RecordingPump : public TScanPump
{
public:
    bool pump(const TScanProgress& progress) override
    {
        calls.push_back(
            {progress.FolderCount, progress.FileCount, std::string(progress.CurrentPath)});
        // From call cancelAt on, each further call would answer true as well. A reader that went
        // on after the first request would show up as extra calls.
        return cancelAt != 0 && static_cast<int>(calls.size()) >= cancelAt;
    }

    std::vector<PumpCall> calls;
    int cancelAt = 0;
};

// The path below the root of each record, a file's through its SDirID ("Docs\a.txt").
// Requires each folder's record before the records that name it.
std::vector<std::string> pathsOf(const std::vector<Recorded>& records)
{
    std::map<std::int32_t, std::string> folders;
    std::vector<std::string> paths;
    for (const Recorded& record : records) {
        std::string parent;
        // SDirID 1 means the root, whose path is empty here and which has no record of its own in
        // the sink.
        if (record.SDirID != 1) {
            const auto found = folders.find(record.SDirID);
            if (found == folders.end()) {
                // A non-fatal failure, so the remaining records are still resolved, with "?"
                // marking the unknown parent.
                ADD_FAILURE() << record.Nev << ": SDirID " << record.SDirID << " names no folder";
                parent = "?";
            } else {
                parent = found->second;
            }
        }
        // A folder's Nev already holds its whole path below the root, while a file's Nev is the
        // bare name. For the folder "A\B" the part before the last backslash, "A", must equal the
        // path found through SDirID.
        if (record.TipusKod == rkFolder) {
            const std::size_t last = record.Nev.rfind('\\');
            EXPECT_EQ(last == std::string::npos ? std::string() : record.Nev.substr(0, last),
                      parent)
                << record.Nev;
            folders[record.FileID] = record.Nev;
            paths.push_back(record.Nev);
        } else {
            paths.push_back(parent.empty() ? record.Nev : parent + "\\" + record.Nev);
        }
    }
    return paths;
}

// "Docs\a.txt" gives "Docs"; a path without a backslash lies in the root and gives an empty
// string.
std::string parentOf(const std::string& path)
{
    const std::size_t last = path.rfind('\\');
    return last == std::string::npos ? std::string() : path.substr(0, last);
}

class DiscReaderTest : public ::testing::Test
{
protected:
    // The drive sources are global, so the default ones are set again for whatever test runs next.
    void TearDown() override { platform::setDriveSources(platform::DriveSources()); }

    // Drive D over the tree's root; detection finds only "/" (C).
    void useDriveD(const std::string& items)
    {
        platform::DriveSources sources;
        // items is appended as it stands, so it has to be empty or start with a comma, as in
        // ",label=Backup".
        sources.Environment = "D=cdrom,dir=" + m_tree.root().string() + items;
        // These three directories are not created in the tree, which keeps the drives of the
        // machine running the test out of the result.
        sources.ProcRoot = m_tree.path("no-proc");
        sources.SysRoot = m_tree.path("no-sys");
        sources.DevRoot = m_tree.path("no-dev");
        platform::setDriveSources(sources);
    }

    void setTime(const std::string& relative, std::time_t seconds) const
    {
        // Access and modification time are set alike. With AT_SYMLINK_NOFOLLOW a link gets the
        // time itself instead of its target.
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, m_tree.path(relative).c_str(), times, AT_SYMLINK_NOFOLLOW),
                  0)
            << relative;
    }

    TempTree m_tree;
};

// Lists every entry with the type DT_UNKNOWN, as some file systems do.
class UnknownTypeFileSystem : public TDiscFileSystem
{
public:
    dirent* nextEntry(DIR* listing) override
    {
        dirent* entry = TDiscFileSystem::nextEntry(listing);
        if (entry != nullptr) {
            // Overwrites the type in the entry that the base class returned, so the reader has to
            // find out in some other way whether it is a folder.
            entry->d_type = DT_UNKNOWN;
        }
        return entry;
    }
};

// Path is written as pathsOf builds it, with virtual names and backslashes. Folders have a Meret
// of -1.
struct ExpectedRecord
{
    std::string Path;
    std::int16_t TipusKod;
    std::int64_t Meret;
    CivilDateTime Datum;
    // Left out when NRHidden is on.
    bool Hidden = false;
};

// The tree of a disc: a dot folder, hidden files, nested folders, accented names, names holding
// a backslash, "Docs" beside "DOCS", a 3 GB sparse file, links to a file, to a folder and to
// nothing; drive D over it. Times are pinned to Central European time.
class FixtureTreeTest : public DiscReaderTest
{
protected:
    void SetUp() override
    {
        // On 10 March summer time has not begun, so 12:00 UTC is 13:00 local time.
        const std::time_t usual = utc(2024, 3, 10, 12, 0, 0);
        const CivilDateTime usualLocal = civil(2024, 3, 10, 13, 0, 0);

        // The two files under .svn do not appear in m_expected at all, not even as Hidden: a dot
        // folder is left out with its contents whether NRHidden is on or off.
        const std::vector<std::string> files = {
            "readme.txt",
            ".profile",
            ".svn/entries",
            ".svn/deep/inner.txt",
            "Docs/a.txt",
            "DOCS/b.txt",
            "Ékezetes mappa/árvíztűrő tükörfúrógép.txt",
            "Ékezetes mappa/Belső/mély.dat",
            "Ékezetes mappa/Belső/.rejtett",
            "back\\slash.txt",
            "x\\y/z.TXT",
        };
        const std::map<std::string, std::string> contents = {
            {"readme.txt", "hello"},
            {".profile", "p"},
            {"Docs/a.txt", "aa"},
            {"DOCS/b.txt", "bbb"},
            {"Ékezetes mappa/árvíztűrő tükörfúrógép.txt", "1234"},
            {"back\\slash.txt", "\\"}};
        for (const std::string& file : files) {
            const auto found = contents.find(file);
            // Files without an entry in contents are created empty and are expected with a Meret
            // of 0.
            m_tree.write(file, found == contents.end() ? std::string() : found->second);
            setTime(file, usual);
        }
        m_tree.write("big.iso", "");
        // Extending the empty file leaves a hole, so hardly any disk space is used. The size is
        // above 2147483647, the largest signed 32-bit value. Resizing changes the modification
        // time, which is why the time is set afterwards.
        fs::resize_file(m_tree.path("big.iso"), 3'000'000'000);
        setTime("big.iso", usual);
        // Of the three links just link-to-file has an expected record. A link to a folder is not
        // followed, and a dangling link yields nothing.
        m_tree.symlink("readme.txt", "link-to-file");
        m_tree.symlink("Docs", "link-to-folder");
        m_tree.symlink("missing", "dangling");
        // Gives the link a time far from its target's, so that reading the link's own time would
        // be noticed.
        setTime("link-to-file", utc(1999, 1, 1, 0, 0, 0));

        // Odd seconds are truncated; times outside the packed range are clamped.
        setTime("readme.txt", utc(2021, 6, 15, 10, 34, 57));
        setTime("Docs/a.txt", utc(1975, 3, 1, 12, 0, 0));
        setTime("DOCS/b.txt", utc(2110, 1, 1, 0, 0, 0));
        setTime("Ékezetes mappa/árvíztűrő tükörfúrógép.txt", utc(2020, 1, 10, 8, 0, 1));
        // Folders last, deepest first: creating entries changed their times.
        for (const char* folder :
             {"Ékezetes mappa/Belső", "Ékezetes mappa", "Docs", "DOCS", "x\\y"}) {
            setTime(folder, usual);
        }
        // Has to follow the loop, which gave Docs the usual time. 1:46:41 UTC in September is
        // 3:46:41 in summer time, stored as 3:46:40.
        setTime("Docs", utc(2001, 9, 9, 1, 46, 41));

        const CivilDateTime readme = civil(2021, 6, 15, 12, 34, 56);
        // A backslash inside a native name appears here as the full-width "＼", because a plain one
        // separates folders in virtual paths.
        m_expected = {
            {"readme.txt", rkFile, 5, readme},
            {".profile", rkFile, 1, usualLocal, true},
            {"Docs", rkFolder, -1, civil(2001, 9, 9, 3, 46, 40)},
            {"Docs\\a.txt", rkFile, 2, civil(1980, 1, 1, 0, 0, 0)},
            {"DOCS", rkFolder, -1, usualLocal},
            {"DOCS\\b.txt", rkFile, 3, civil(2107, 12, 31, 23, 59, 58)},
            {"Ékezetes mappa", rkFolder, -1, usualLocal},
            {"Ékezetes mappa\\árvíztűrő tükörfúrógép.txt", rkFile, 4, civil(2020, 1, 10, 9, 0, 0)},
            {"Ékezetes mappa\\Belső", rkFolder, -1, usualLocal},
            {"Ékezetes mappa\\Belső\\mély.dat", rkFile, 0, usualLocal},
            {"Ékezetes mappa\\Belső\\.rejtett", rkFile, 0, usualLocal, true},
            {"back＼slash.txt", rkFile, 1, usualLocal},
            {"x＼y", rkFolder, -1, usualLocal},
            {"x＼y\\z.TXT", rkFile, 0, usualLocal},
            {"big.iso", rkFile, 3'000'000'000, usualLocal},
            // The link's own time is not the file's.
            {"link-to-file", rkFile, 5, readme},
        };
        useDriveD(",label=Backup,serial=13345678,size=700000000");
    }

    // As a member it is constructed before SetUp runs and lives until the fixture is destroyed, so
    // the zone holds for the whole test.
    const TimeZoneScope m_zone{kCentralEurope};
    std::vector<ExpectedRecord> m_expected;
};

// Each folder's record comes directly before everything below it.
void expectPreOrder(const std::vector<Recorded>& records, const std::vector<std::string>& paths)
{
    for (std::size_t j = 0; j < paths.size(); ++j) {
        if (records[j].TipusKod != rkFolder) {
            continue;
        }
        // The trailing backslash keeps a folder such as "Docs2" from counting as being below
        // "Docs".
        const std::string below = paths[j] + "\\";
        std::size_t end = j + 1;
        // Walks over the unbroken run of paths below the folder. Any such path found after that
        // run was split off from its folder.
        while (end < paths.size() && paths[end].starts_with(below)) {
            ++end;
        }
        for (std::size_t i = end; i < paths.size(); ++i) {
            EXPECT_FALSE(paths[i].starts_with(below)) << paths[i] << " after " << paths[j];
        }
    }
}

// The entries of each folder come in the order the file system lists them.
void expectListingOrder(const fs::path& root, const std::vector<Recorded>& records,
                        const std::vector<std::string>& paths)
{
    // The paths that were really read. Entries the reader leaves out, such as dangling links, also
    // turn up in the fresh listing and are filtered out with this set.
    const std::set<std::string> read(paths.begin(), paths.end());
    std::set<std::string> folders = {""};
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (records[i].TipusKod == rkFolder) {
            folders.insert(paths[i]);
        }
    }
    for (const std::string& folder : folders) {
        SCOPED_TRACE("folder " + folder);
        fs::path native = root;
        for (std::size_t pos = 0; pos < folder.size();) {
            // std::min turns npos into the end of the string, so the last part needs no special
            // case. For "A\B" the parts are "A" at 0 and "B" at 2, and pos then becomes 4 and ends
            // the loop.
            const std::size_t end = std::min(folder.find('\\', pos), folder.size());
            native /= platform::nativeNameOf(folder.substr(pos, end - pos));
            pos = end + 1;
        }
        std::vector<std::string> listed;
        // This relies on two listings of an unchanged directory giving the same order; it does not
        // assume any particular one.
        for (const fs::directory_entry& entry : fs::directory_iterator(native)) {
            const std::string name = platform::virtualNameOf(entry.path().filename().string());
            const std::string path = folder.empty() ? name : folder + "\\" + name;
            if (read.count(path)) {
                listed.push_back(path);
            }
        }
        std::vector<std::string> inRecordOrder;
        for (const std::string& path : paths) {
            if (parentOf(path) == folder) {
                inRecordOrder.push_back(path);
            }
        }
        EXPECT_EQ(inRecordOrder, listed);
    }
}

TEST_F(FixtureTreeTest, ReadsTheTreeInPreOrderWithFolderCodesAndDatums)
{
    struct Pass
    {
        const char* Name;
        bool NRHidden;
        bool UnknownTypes;
    };
    const Pass kPasses[] = {
        {"NRHidden off", false, false},
        {"NRHidden on", true, false},
        {"readdir without entry types", false, true},
    };
    for (const Pass& pass : kPasses) {
        SCOPED_TRACE(pass.Name);
        const bool nrHidden = pass.NRHidden;
        UnknownTypeFileSystem unknownTypes;
        RecordingSink sink;
        RecordingPump pump;
        std::vector<std::string> categoryPaths;
        TDiscReaderOptions options;
        options.NRHidden = nrHidden;
        // Notes each path it is asked about and gives 7 to names ending in ".txt". The comparison
        // is case-sensitive, so z.TXT gets -1.
        options.CategoryByExtension = [&categoryPaths](std::string_view path) -> std::int16_t {
            categoryPaths.emplace_back(path);
            return path.ends_with(".txt") ? 7 : -1;
        };
        TDiscReader reader(sink, pump, options,
                           pass.UnknownTypes ? unknownTypes : TDiscFileSystem::system());
        // The letter is given in lower case, yet the paths checked below start with "D:\".
        const TDiscReadResult result = reader.read('d');
        ASSERT_EQ(result.Status, DiscReadStatus::Completed) << result.FailedPath << result.Error;

        const std::vector<std::string> paths = pathsOf(sink.records);
        std::map<std::string, std::size_t> indexOf;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            // emplace refuses a key it already holds, so a path that was read twice fails here.
            EXPECT_TRUE(indexOf.emplace(paths[i], i).second) << "twice: " << paths[i];
        }

        int folders = 0;
        std::set<std::string> expectedPaths;
        for (const ExpectedRecord& want : m_expected) {
            if (nrHidden && want.Hidden) {
                continue;
            }
            SCOPED_TRACE(want.Path);
            expectedPaths.insert(want.Path);
            const auto found = indexOf.find(want.Path);
            ASSERT_NE(found, indexOf.end());
            const Recorded& got = sink.records[found->second];
            EXPECT_EQ(got.TipusKod, want.TipusKod);
            EXPECT_EQ(got.Meret, want.Meret);
            EXPECT_EQ(platform::decodeDateTime(got.Datum), want.Datum);
            const bool txt = want.TipusKod == rkFile && want.Path.ends_with(".txt");
            EXPECT_EQ(got.KategoriaKod, txt ? 7 : -1);
            // The fixture has 16 expected records: 5 folders and 11 files. With NRHidden on two
            // files drop out, which leaves 9 files and the same 5 folders.
            folders += want.TipusKod == rkFolder ? 1 : 0;
        }
        // Comparing whole sets also catches surplus records, which the loop over m_expected cannot
        // see.
        EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()), expectedPaths);
        EXPECT_EQ(result.FolderCount, folders);
        EXPECT_EQ(result.FileCount, static_cast<int>(paths.size()) - folders);

        // "Docs" and "DOCS" are two folders, each holding its own file.
        ASSERT_TRUE(indexOf.count("Docs") && indexOf.count("DOCS"));
        // The names differ in case alone, so a reader that folded case would merge the two
        // folders.
        EXPECT_NE(sink.records[indexOf["Docs"]].FileID, sink.records[indexOf["DOCS"]].FileID);

        expectPreOrder(sink.records, paths);
        expectListingOrder(m_tree.root(), sink.records, paths);

        // Twice per record, showing its virtual path: before it is appended, then with the
        // new counts.
        ASSERT_EQ(pump.calls.size(), 2 * paths.size());
        // Record i owns calls 2i and 2i + 1. For i = 3 call 6 still counts 3 records and call 7
        // counts 4, both showing the same path.
        for (std::size_t i = 0; i < paths.size(); ++i) {
            const PumpCall& before = pump.calls[2 * i];
            const PumpCall& after = pump.calls[2 * i + 1];
            EXPECT_EQ(before.CurrentPath, "D:\\" + paths[i]);
            EXPECT_EQ(after.CurrentPath, before.CurrentPath);
            EXPECT_EQ(before.FolderCount + before.FileCount, static_cast<int>(i));
            EXPECT_EQ(after.FolderCount + after.FileCount, static_cast<int>(i) + 1);
        }
        // The category sees a file's full virtual path.
        EXPECT_EQ(std::count(categoryPaths.begin(), categoryPaths.end(), "D:\\Docs\\a.txt"), 1);
        // One question per file and none for folders.
        EXPECT_EQ(categoryPaths.size(), paths.size() - folders);
    }
}

TEST_F(FixtureTreeTest, InformationTextTellsSizeTimeLabelAndSerial)
{
    // The text contains the moment of reading, so the clock has to stand still for an exact
    // comparison.
    const testsupport::FixedClock clock(platform::EncodeDate(2026, 12, 15) +
                                        platform::EncodeTime(9, 42, 35, 0));
    // Kept as a copy to be restored at the end. The check in between is an EXPECT, which goes on
    // after a mismatch, so the restoring line is still reached.
    const platform::TFormatSettings saved = platform::FormatSettings();
    platform::setFormatSettings(platform::hungarianFormatSettings());
    TAboutDisk about;
    about.SetDisk('D');
    // The label configured as "Backup" comes out in capitals and the serial 13345678 is split into
    // two groups of four.
    EXPECT_EQ(DiscInformationText(about.DiskSize(), VolumeLabelOf('D'), about.SerialNumberStr()),
              "Foglalt lemezterület: ~700 MByte (700000000 byte)\r"
              "Lemez beolvasása: 2026. 12. 15. 9:42:35\r"
              "Eredeti lemezcímke: BACKUP\r"
              "Lemez szériaszám: 1334-5678");
    platform::setFormatSettings(saved);
}

TEST(DiscInformationTextTest, MegabytesAreRoundedDown)
{
    // A MByte is 1,000,000 bytes here: 4,699,999,999 bytes are 4699.999999 MByte, and the fraction
    // is dropped.
    EXPECT_TRUE(DiscInformationText(4'699'999'999, "L", "0000-0000")
                    .starts_with("Foglalt lemezterület: ~4699 MByte (4699999999 byte)\r"));
}

TEST(DiscDatumTest, LocalTimeTruncatedToTwoSecondsAndClamped)
{
    const TimeZoneScope zone(kCentralEurope);
    const CivilDateTime first = civil(1980, 1, 1, 0, 0, 0);
    const CivilDateTime last = civil(2107, 12, 31, 23, 59, 58);
    struct Case
    {
        const char* Name;
        std::time_t Seconds;
        CivilDateTime Datum;
    };
    // Both limits are in local time, one hour ahead of UTC in winter. 23:00:00 UTC on 31 December
    // 1979 is already 1980 and one second less is clamped to the same Datum. At the other end
    // 22:59:59 UTC is 23:59:59 local time, which truncation alone turns into 23:59:58. The largest
    // and smallest time_t have years that do not fit a std::tm, so the conversion to local time
    // cannot succeed and the clamp has to work without it.
    const Case kCases[] = {
        {"summer, odd second", utc(2021, 6, 15, 10, 34, 57), civil(2021, 6, 15, 12, 34, 56)},
        {"winter, even second", utc(2021, 1, 15, 10, 34, 58), civil(2021, 1, 15, 11, 34, 58)},
        {"first local second", utc(1979, 12, 31, 23, 0, 0), first},
        {"last second before", utc(1979, 12, 31, 22, 59, 59), first},
        {"before 1970", -1, first},
        {"last local second", utc(2107, 12, 31, 22, 59, 59), last},
        {"first second after", utc(2107, 12, 31, 23, 0, 0), last},
        {"beyond the C library", std::numeric_limits<std::time_t>::max(), last},
        {"far before", std::numeric_limits<std::time_t>::min(), first},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(platform::decodeDateTime(DiscDatumOf(c.Seconds)), c.Datum);
    }
}

// Files of one time, of another, and of the first again: each gets its own Datum, and a second
// reading by the same reader follows the zone as it is then.
TEST_F(DiscReaderTest, DatumFollowsEachFileAndTheZoneOfEachReading)
{
    const std::time_t summer = utc(2021, 6, 15, 10, 34, 56);
    const std::time_t winter = utc(2021, 1, 15, 10, 34, 58);
    // A converted time carried over wrongly from one file to the next would show where the time
    // changes between the files.
    const std::pair<const char*, std::time_t> kFiles[] = {
        {"a.txt", summer}, {"b.txt", summer}, {"c.txt", winter}, {"d.txt", summer}};
    for (const auto& [name, seconds] : kFiles) {
        m_tree.write(name, "x");
        setTime(name, seconds);
    }
    RecordingSink sink;
    RecordingPump pump;
    TDiscReader reader(sink, pump);
    // The same instants in both zones: 10:34 UTC is 12:34 in Central European summer and 11:34 in
    // winter, but 10:34 all year under UTC0.
    const struct
    {
        const char* Zone;
        int SummerHour;
        int WinterHour;
    } kReadings[] = {{kCentralEurope, 12, 11}, {"UTC0", 10, 10}};
    for (const auto& reading : kReadings) {
        SCOPED_TRACE(reading.Zone);
        const TimeZoneScope zone(reading.Zone);
        // The sink keeps adding, so without this the second reading would be counted on top of the
        // first.
        sink.records.clear();
        // The root is passed in directly; this test sets up no drive D.
        ASSERT_EQ(reader.read('D', m_tree.root().string()).Status, DiscReadStatus::Completed);
        ASSERT_EQ(sink.records.size(), std::size(kFiles));
        for (const Recorded& record : sink.records) {
            // Files are told apart by name, since the order of the listing is not fixed.
            const bool inWinter = record.Nev == "c.txt";
            EXPECT_EQ(platform::decodeDateTime(record.Datum),
                      inWinter ? civil(2021, 1, 15, reading.WinterHour, 34, 58)
                               : civil(2021, 6, 15, reading.SummerHour, 34, 56))
                << record.Nev;
        }
    }
}

// Makes one folder fail: its opening (by name, the root by its native path), or its listing
// after a number of entries other than "." and "..".
class FailingFileSystem : public TDiscFileSystem
{
public:
    std::string FailOpen;
    int OpenError = EACCES;
    std::string FailListing;
    // Number of entries still delivered before the listing breaks; 0 makes it fail at the first
    // real entry.
    int ListedBeforeFailure = 0;

    int openAt(int dirFd, const char* name, int flags) override
    {
        // The comparison uses the name as it was passed in: a single component for a folder below
        // the root, the full native path for the root.
        if (name == FailOpen) {
            // Mimics a failing openat, which returns -1 and leaves the reason in errno.
            errno = OpenError;
            return -1;
        }
        const int fd = TDiscFileSystem::openAt(dirFd, name, flags);
        if (name == FailListing) {
            // Later calls no longer carry a name, so the folder is followed by its descriptor and,
            // once openListing has run, by its DIR pointer.
            m_watchedFd = fd;
        }
        return fd;
    }
    DIR* openListing(int fd) override
    {
        DIR* listing = TDiscFileSystem::openListing(fd);
        if (fd == m_watchedFd) {
            m_watched = listing;
            m_listed = 0;
        }
        return listing;
    }
    dirent* nextEntry(DIR* listing) override
    {
        dirent* entry = TDiscFileSystem::nextEntry(listing);
        if (listing != m_watched || entry == nullptr) {
            return entry;
        }
        const std::string name = entry->d_name;
        // With ListedBeforeFailure 1 the first real entry passes and the second, though already
        // read, is replaced by an error. Like readdir, a null result means the end of the listing
        // unless errno was set, so EIO is what tells the two apart.
        if (name != "." && name != ".." && ++m_listed > ListedBeforeFailure) {
            errno = EIO;
            return nullptr;
        }
        return entry;
    }
    int closeListing(DIR* listing) override
    {
        if (listing == m_watched) {
            // Descriptor numbers and DIR addresses can be reused after closing, so both are
            // forgotten; otherwise a later folder could be taken for the watched one.
            m_watched = nullptr;
            m_watchedFd = -1;
        }
        return TDiscFileSystem::closeListing(listing);
    }

private:
    int m_watchedFd = -1;
    DIR* m_watched = nullptr;
    int m_listed = 0;
};

// a.txt, Sub (one.txt, two.txt, three.txt), Empty, z.txt.
class SmallDiscTest : public DiscReaderTest
{
protected:
    void SetUp() override
    {
        for (const char* file : {"a.txt", "Sub/one.txt", "Sub/two.txt", "Sub/three.txt", "z.txt"}) {
            m_tree.write(file, "x");
        }
        m_tree.mkdir("Empty");
        // The pump and reader are needed for this one walk. The records remain in m_full as the
        // yardstick for walks that end early.
        RecordingPump pump;
        TDiscReader reader(m_full, pump);
        const TDiscReadResult result = reader.read('D', m_tree.root().string());
        ASSERT_EQ(result.Status, DiscReadStatus::Completed) << result.Error;
        m_fullPaths = pathsOf(m_full.records);
        // Five files and the two folders Sub and Empty.
        ASSERT_EQ(m_fullPaths.size(), 7u);
    }

    // The index of path in the complete walk.
    std::size_t indexInFullWalk(const std::string& path) const
    {
        // Gives the number of paths, 7, when path was not read.
        return std::find(m_fullPaths.begin(), m_fullPaths.end(), path) - m_fullPaths.begin();
    }

    // Records equal to the first count records of the complete walk.
    void expectPrefix(const std::vector<Recorded>& records, std::size_t count) const
    {
        // SDirIDs can be compared directly because each RecordingSink starts at 3 and both walks
        // append in the same order. The size is asserted first, so the loop stays within records.
        ASSERT_EQ(records.size(), count);
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_EQ(records[i].Nev, m_full.records[i].Nev);
            EXPECT_EQ(records[i].SDirID, m_full.records[i].SDirID);
        }
    }

    RecordingSink m_full;
    std::vector<std::string> m_fullPaths;
};

TEST_F(SmallDiscTest, AFailurePartWayEndsTheWalkAndKeepsTheRecordsReadSoFar)
{
    const std::string root = m_tree.root().string();
    struct Case
    {
        const char* Name;
        std::string FailOpen;
        std::string FailListing;
        int ListedBeforeFailure;
        int FailAppendAt;
        DiscReadStatus Status;
        std::string FailedPath;
        std::string Error;
        // Records kept, counted in the complete walk.
        std::size_t Kept;
    };
    const std::size_t sub = indexInFullWalk("Sub");
    // Kept depends on where the file system lists Sub. If it comes second, sub is 1: a failed
    // opening keeps 2 records, since Sub's own record is appended before the folder is opened, and
    // a listing that breaks after one entry keeps 3. A failing root is reported as "D:" without a
    // backslash, and a failing append under the path of the record it refused.
    const Case kCases[] = {
        {"listing fails after one entry", "", "Sub", 1, 0, DiscReadStatus::ListingFailed, "D:\\Sub",
         testsupport::systemErrorText(EIO), sub + 2},
        {"folder cannot be opened", "Sub", "", 0, 0, DiscReadStatus::ListingFailed, "D:\\Sub",
         testsupport::systemErrorText(EACCES), sub + 1},
        {"root cannot be opened", root, "", 0, 0, DiscReadStatus::ListingFailed,
         "D:", testsupport::systemErrorText(EACCES), 0},
        {"root listing fails at once", "", root, 0, 0, DiscReadStatus::ListingFailed,
         "D:", testsupport::systemErrorText(EIO), 0},
        {"second append fails", "", "", 0, 2, DiscReadStatus::AppendFailed, "D:\\" + m_fullPaths[1],
         "Disk full", 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        FailingFileSystem failing;
        failing.FailOpen = c.FailOpen;
        failing.FailListing = c.FailListing;
        failing.ListedBeforeFailure = c.ListedBeforeFailure;
        RecordingSink sink;
        sink.failAt = c.FailAppendAt;
        RecordingPump pump;
        // The braces stand for default options, so the walk differs from the complete one in SetUp
        // through the injected failure alone.
        TDiscReader reader(sink, pump, {}, failing);
        const TDiscReadResult result = reader.read('D', root);
        EXPECT_EQ(result.Status, c.Status);
        EXPECT_EQ(result.FailedPath, c.FailedPath);
        EXPECT_EQ(result.Error, c.Error);
        expectPrefix(sink.records, c.Kept);
        // The counts in the result must match the records kept even when the walk ended in a
        // failure.
        int folders = 0;
        for (const Recorded& record : sink.records) {
            folders += record.TipusKod == rkFolder ? 1 : 0;
        }
        EXPECT_EQ(result.FolderCount, folders);
        EXPECT_EQ(result.FileCount, static_cast<int>(sink.records.size()) - folders);
    }
}

TEST_F(SmallDiscTest, CancelStopsAtThePumpThatReportsIt)
{
    struct Case
    {
        const char* Name;
        int CancelAt;
        std::size_t Kept;
    };
    // The pump is called before and after each record, so the records kept are CancelAt / 2
    // rounded down: call 7 comes before the fourth record and leaves 3. Call 14 follows the last
    // record, and the result is still Cancelled although everything has been read.
    const Case kCases[] = {
        {"before the first record", 1, 0},
        {"after the first record", 2, 1},
        {"mid-walk, before a record", 7, 3},
        {"after the last record", 14, 7},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        RecordingSink sink;
        RecordingPump pump;
        pump.cancelAt = c.CancelAt;
        TDiscReader reader(sink, pump);
        const TDiscReadResult result = reader.read('D', m_tree.root().string());
        EXPECT_EQ(result.Status, DiscReadStatus::Cancelled);
        // No call may follow the one that asked to cancel.
        EXPECT_EQ(pump.calls.size(), static_cast<std::size_t>(c.CancelAt));
        expectPrefix(sink.records, c.Kept);
        EXPECT_EQ(result.FolderCount + result.FileCount, static_cast<int>(c.Kept));
    }
}

TEST_F(DiscReaderTest, UnknownDriveFailsWithoutRecords)
{
    // Configures drive D, and detection adds just C, so the letter Q has nothing behind it.
    useDriveD("");
    RecordingSink sink;
    RecordingPump pump;
    TDiscReader reader(sink, pump);
    const TDiscReadResult result = reader.read('q');
    EXPECT_EQ(result.Status, DiscReadStatus::ListingFailed);
    // The letter is reported in upper case although it was given as 'q'.
    EXPECT_EQ(result.FailedPath, "Q:");
    EXPECT_EQ(result.Error, testsupport::systemErrorText(ENOMEDIUM));
    EXPECT_TRUE(sink.records.empty());
    // The reading ends before its first progress call, so a caller sees neither a record nor a
    // path.
    EXPECT_TRUE(pump.calls.empty());
}

} // namespace
} // namespace app
