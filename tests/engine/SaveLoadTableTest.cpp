// The table's side of saving and loading: files, streams, the steps around a format run, the
// faults a save or load must not cause, emptying and the table's own file.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/dmqMemBinaryStreamFormat.h"
#include "engine/dmqMemTable.h"
#include "engine/dmqMemTable_Internal.h"
#include "platform/Exceptions.h"
#include "tests/engine/SaveLoadFixture.h"
#include "tests/support/ReadFile.h"
#include "tests/support/SeededRandom.h"

namespace {

namespace fs = std::filesystem;
using namespace savetest;
using testsupport::readFile;

// Nev String(20), Kod Integer, Azon AutoInc, Megj Memo.
class SmallTable : public Table
{
public:
    // With open false the fields are defined but the table stays closed, so that a load can open
    // it or a test can first make settings that belong before Open, such as the attach count.
    explicit SmallTable(bool open = true)
    {
        FieldDefs().Add("Nev", db::ftString, 20);
        FieldDefs().Add("Kod", db::ftInteger);
        FieldDefs().Add("Azon", db::ftAutoInc);
        FieldDefs().Add("Megj", db::ftMemo);
        if (open) {
            Open();
        }
    }
    // An azon of 0 or less is handed to Add as a null value. The memo is derived from the name, so
    // Put("B", 2) stores "mB" in Megj and a test can tell whose memo it reads. The returned record
    // is what Remove and the StoreSlot check work on.
    dmq::TdmqRecord* Put(const std::string& nev, int kod, int azon = 0)
    {
        return Add({db::Variant(nev), db::Variant(kod),
                    azon > 0 ? db::Variant(azon) : db::Variant(), db::Variant("m" + nev)});
    }
    // Joins the Nev values in row order with single spaces, so one comparison checks count, order
    // and content together. An empty table gives an empty string.
    std::string Names()
    {
        std::string text;
        for (int i = 0; i < Rows(); ++i) {
            text += (i > 0 ? " " : "") + TextAt(i, "Nev");
        }
        return text;
    }
};

// A directory of its own for one test, deleted with all its content when the object goes out of
// scope. Because no other test writes there, FileCount can show whether a save left something
// behind.
class TempDir
{
public:
    TempDir()
    {
        // mkdtemp writes the generated name over the six X characters, so this must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/vortil-saveload-XXXXXX";
        m_path = ::mkdtemp(pattern);
    }
    ~TempDir() { fs::remove_all(m_path); }
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }
    // Counts the entries directly inside the directory; the empty braces stand for the
    // default-constructed iterator, which marks the end.
    int FileCount() const
    {
        return static_cast<int>(std::distance(fs::directory_iterator(m_path), {}));
    }

private:
    fs::path m_path;
};

// Replaces what the file held. The stream is a temporary, so it is flushed and closed at the end
// of the statement, and a later read sees the full content.
void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

TEST(SaveLoadTable, SavingFollowsTheRowOrderSoSlotReuseKeepsIt)
{
    SmallTable table;
    table.Put("A", 1);
    dmq::TdmqRecord* b = table.Put("B", 2);
    table.Put("C", 3);
    // A, B and C took slots 0, 1 and 2. Removing B frees slot 1 and D then moves into it, so the
    // rows run A, C, D while the slots run A, D, C.
    table.Remove(b);
    dmq::TdmqRecord* d = table.Put("D", 4);
    // If D had not reused the slot, both orders would be the same and the comparisons below would
    // prove nothing.
    ASSERT_EQ(d->StoreSlot, 1);
    ASSERT_EQ(table.Names(), "A C D");

    dmq::TdmqBinaryStreamFormat format;
    SmallTable loaded(false);
    loadBytes(loaded, format, saveBytes(table, format));
    EXPECT_EQ(loaded.Names(), "A C D");
    // Store order would have put D into B's place.
    format.sfUsingIndex = 0;
    SmallTable byStore(false);
    loadBytes(byStore, format, saveBytes(table, format));
    EXPECT_EQ(byStore.Names(), "A D C");
}

TEST(SaveLoadTable, AutoIncValuesSurviveAndRaiseTheRunningMaximum)
{
    SmallTable table;
    table.SetAutoIncMinValue(2);
    // The greatest value stands in the middle on purpose: a load that simply kept the last value
    // would end at 5 instead of 9, and the append would then give 6 instead of 10.
    table.Put("A", 1, 2);
    table.Put("B", 1, 9);
    table.Put("C", 1, 5);
    dmq::TdmqBinaryStreamFormat format;
    // This table has no fields of its own, so the definitions must come out of the stream.
    Table loaded;
    loadBytes(loaded, format, saveBytes(table, format));
    ASSERT_EQ(loaded.Rows(), 3);
    EXPECT_EQ(loaded.ValueAt(0, "Azon").AsInteger(), 2);
    EXPECT_EQ(loaded.ValueAt(1, "Azon").AsInteger(), 9);
    EXPECT_EQ(loaded.ValueAt(2, "Azon").AsInteger(), 5);
    EXPECT_EQ(loaded.Store().AutoIncRunningMax(), 9);
    loaded.Append();
    loaded.Post();
    EXPECT_EQ(loaded.ValueAt(3, "Azon").AsInteger(), 10);
}

// A table that stays open has handed out values up to its running maximum; a load must not
// lower it, or the next append would repeat an id. New field definitions reopen the table, and
// an open starts the maximum afresh.
TEST(SaveLoadTable, LoadIntoAnOpenTableNeverLowersTheRunningMaximum)
{
    // Here defs is the format's sfDef during the load, and expected is the running maximum after
    // it; the next append must then get expected + 1. The loaded ids are 3 and 5, so a kept
    // maximum of 20 stays and gives 21, while a fresh one rises to 5 and gives 6.
    struct Case
    {
        const char* name;
        dmq::TdmqStreamFlags defs;
        int expected;
    } const cases[] = {
        {"fields kept", dmq::sfSaveDef, 20},
        {"fields replaced", dmq::sfSaveDef | dmq::sfLoadDef, 5},
    };
    SmallTable source;
    source.Put("A", 1, 3);
    source.Put("B", 1, 5);
    dmq::TdmqBinaryStreamFormat format;
    // Both cases load the same bytes, saved before sfDef is changed, so a difference in the result
    // comes from the flags of the load alone.
    const Bytes bytes = saveBytes(source, format);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmallTable table;
        table.SetAutoIncMinValue(2);
        // Puts the maximum at 20 without adding records. The EmptyTable call after it must leave
        // that value alone, or the first case could not end at 20.
        table.Store().SetAutoIncRunningMax(20);
        table.EmptyTable();
        format.sfDef = c.defs;
        loadBytes(table, format, bytes);
        EXPECT_EQ(table.Rows(), 2);
        EXPECT_EQ(table.Store().AutoIncRunningMax(), c.expected);
        table.Append();
        table.Post();
        EXPECT_EQ(table.ValueAt(2, "Azon").AsInteger(), c.expected + 1);
    }
}

// Tries three failures against one existing file: an error in the middle of the records, no
// format, and a closed table. After each one the old content must still be there, so the target
// may not be truncated before the save has succeeded.
TEST(SaveLoadTable, AFailedSaveLeavesTheOldFileWhole)
{
    TempDir dir;
    const std::string file = dir / "Vortil.VRT";
    writeFile(file, "old catalogue");
    SmallTable table;
    table.Put("A", 1);
    table.Put("B", 2);
    dmq::TdmqBinaryStreamFormat format;
    table.SetDefaultFormat(&format);
    int seen = 0;
    table.OnSaveRecord = [&](db::TDataSet&, bool&) {
        // Throwing at the second record lets the first one through, so the save fails when it is
        // already under way and not at its start.
        if (++seen == 2) {
            throw platform::EWriteError();
        }
    };
    EXPECT_THROW(table.SaveToFile(file), platform::EWriteError);
    EXPECT_EQ(readFile(file), "old catalogue");
    // A count of 1 means that the old file stands alone, with no partial output left beside it.
    EXPECT_EQ(dir.FileCount(), 1);
    EXPECT_FALSE(table.ControlsDisabled());

    table.SetDefaultFormat(nullptr);
    // The message is checked as well as the type, hence the catch block; ADD_FAILURE is reached
    // when nothing was thrown.
    try {
        table.SaveToFile(file);
        ADD_FAILURE() << "saved";
    } catch (const dmq::EMemTableError& e) {
        EXPECT_EQ(e.Message(), "No format specified.");
    }
    EXPECT_EQ(readFile(file), "old catalogue");

    SmallTable closed(false);
    try {
        closed.SaveToFileUsingFormat(file, &format);
        ADD_FAILURE() << "saved";
    } catch (const db::EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "MemTable: Cannot perform this operation on a closed dataset");
    }
    EXPECT_EQ(readFile(file), "old catalogue");
}

// The comparisons count on a save being repeatable: the same table and format must give the same
// bytes each time. With sfSaveAppend the file then holds two complete streams, one after the
// other.
TEST(SaveLoadTable, SecondSaveReplacesUnlessAppending)
{
    TempDir dir;
    SmallTable table;
    table.Put("A", 1);
    dmq::TdmqBinaryStreamFormat format;
    const std::string once = dir / "once";
    table.SaveToFileUsingFormat(once, &format);
    const std::string single = readFile(once);
    table.SaveToFileUsingFormat(once, &format);
    EXPECT_EQ(readFile(once), single);

    format.sfAppend = dmq::sfSaveAppend;
    table.SaveToFileUsingFormat(once, &format);
    EXPECT_EQ(readFile(once), single + single);
    // Appending to a file that is not there creates it.
    const std::string fresh = dir / "fresh";
    table.SaveToFileUsingFormat(fresh, &format);
    EXPECT_EQ(readFile(fresh), single);
}

TEST(SaveLoadTable, FileLoadsRoundTripAndAMissingFileLeavesTheTable)
{
    TempDir dir;
    SmallTable table;
    table.Put("A", 1);
    table.Put("B", 2);
    dmq::TdmqBinaryStreamFormat format;
    table.SetDefaultFormat(&format);
    table.SaveToFile(dir / "t.VRT");

    Table loaded;
    loaded.SetDefaultFormat(&format);
    // Collects one entry per OnLoad call. The single mtstFile expected at the end shows that the
    // good load raised the event once and that the failed one never got that far.
    std::vector<dmq::TdmqMemTableStorageType> events;
    loaded.OnLoad = [&](db::TDataSet&, dmq::TdmqMemTableStorageType type, platform::TStream*) {
        events.push_back(type);
    };
    loaded.LoadFromFile(dir / "t.VRT");
    EXPECT_EQ(loaded.Rows(), 2);
    EXPECT_EQ(loaded.BlobAt(1, "Megj"), "mB");
    // The open fails before the table is touched, so the two rows from the first load remain and
    // the table stays active.
    EXPECT_THROW(loaded.LoadFromFile(dir / "missing.VRT"), platform::EFOpenError);
    EXPECT_EQ(loaded.Rows(), 2);
    EXPECT_TRUE(loaded.Active());
    EXPECT_EQ(events, std::vector<dmq::TdmqMemTableStorageType>{dmq::mtstFile});
}

// Linux has no deny-write sharing: a load holds a shared advisory lock, which writers of this
// program respect; readers share it.
TEST(SaveLoadTable, LoadingLocksOutWritersButNotReaders)
{
    TempDir dir;
    const std::string file = dir / "t.VRT";
    SmallTable table;
    table.Put("A", 1);
    dmq::TdmqBinaryStreamFormat format;
    table.SaveToFileUsingFormat(file, &format);
    {
        // The exclusive lock lasts until the end of this block. The load must be refused while it
        // is held, and refused before it opens the table.
        platform::TFileStream writer(file, platform::fmOpenReadWrite | platform::fmShareExclusive);
        Table loaded;
        EXPECT_THROW(loaded.LoadFromFileUsingFormat(file, &format), platform::EFOpenError);
        EXPECT_FALSE(loaded.Active());
    }
    {
        // Two shared holders go together, so this load succeeds while the reader still has the
        // file open.
        platform::TFileStream reader(file, platform::fmOpenRead | platform::fmShareDenyWrite);
        Table loaded;
        loaded.LoadFromFileUsingFormat(file, &format);
        EXPECT_EQ(loaded.Rows(), 1);
    }
    Table loaded;
    bool writerRefused = false;
    // The handler runs in the middle of a load, which is the moment when the load's own lock is
    // held. The flag is set just when the writer's open fails, so a handler that never ran would
    // fail the test too.
    loaded.OnLoad = [&](db::TDataSet&, dmq::TdmqMemTableStorageType, platform::TStream*) {
        try {
            platform::TFileStream writer(file, platform::fmOpenWrite | platform::fmShareDenyWrite);
        } catch (const platform::EFOpenError&) {
            writerRefused = true;
        }
    };
    loaded.LoadFromFileUsingFormat(file, &format);
    EXPECT_TRUE(writerRefused);
}

TEST(SaveLoadTable, FilteredTableSavesAllRecordsUnlessAsked)
{
    SmallTable table;
    table.Put("A", 1);
    table.Put("B", 2);
    table.Put("C", 3);
    // Hides the record with Kod 2, leaving A and C visible out of three.
    table.SetOnFilterRecordEvent(
        [](db::TDataSet& t, bool& accept) { accept = t.FieldByName("Kod").AsInteger() != 2; });
    table.SetFilteredValue(true);
    ASSERT_EQ(table.RecordCount(), 2);
    dmq::TdmqBinaryStreamFormat format;
    SmallTable all(false);
    loadBytes(all, format, saveBytes(table, format));
    EXPECT_EQ(all.Names(), "A B C");
    // The save wrote the hidden record too, yet the filter must be on again afterwards, with the
    // same two records visible.
    EXPECT_TRUE(table.Filtered());
    EXPECT_EQ(table.RecordCount(), 2);

    // Clearing sfFiltered narrows the save to the records that pass the filter.
    format.sfFiltered = 0;
    SmallTable visible(false);
    loadBytes(visible, format, saveBytes(table, format));
    EXPECT_EQ(visible.Names(), "A C");
}

// Reversing is its own inverse, so the two handlers have the same body. Comparing packed with the
// whole of plain reversed also shows that the handler got the complete output in one piece, since
// reversing it in parts would give other bytes.
TEST(SaveLoadTable, CompressionEventsStandBetweenTableAndStream)
{
    SmallTable table;
    table.Put("A", 1);
    dmq::TdmqBinaryStreamFormat format;
    const Bytes plain = saveBytes(table, format);
    // The "compression" reverses the bytes.
    format.OnCompress = [](db::TDataSet&, platform::TStream& in, platform::TStream& out) {
        // Reading Size() bytes works because the handler is given the stream positioned at its
        // start.
        Bytes bytes(static_cast<std::size_t>(in.Size()));
        in.ReadBuffer(bytes.data(), bytes.size());
        // The reversed copy is a temporary that lives until the end of the statement, so data()
        // stays valid during the write.
        out.WriteBuffer(Bytes(bytes.rbegin(), bytes.rend()).data(), bytes.size());
    };
    format.OnDeCompress = [](db::TDataSet&, platform::TStream& in, platform::TStream& out) {
        Bytes bytes(static_cast<std::size_t>(in.Size()));
        in.ReadBuffer(bytes.data(), bytes.size());
        out.WriteBuffer(Bytes(bytes.rbegin(), bytes.rend()).data(), bytes.size());
    };
    const Bytes packed = saveBytes(table, format);
    EXPECT_EQ(packed, Bytes(plain.rbegin(), plain.rend()));
    SmallTable loaded(false);
    loadBytes(loaded, format, packed);
    EXPECT_EQ(loaded.Names(), "A");
}

// A stream whose size cannot be set: the save fails inside the format's before-step.
class UnsizableStream : public platform::TMemoryStream
{
public:
    void SetSize(std::int64_t) override { throw platform::EWriteError(); }
};

// Fails once in a save and once in a load, each time before a record is handled, and checks that
// the table's switches are back in their normal state. A switch left over would change how the
// table behaves long after the error.
TEST(SaveLoadTable, AFailingStepGivesTheTableBack)
{
    SmallTable table;
    table.Put("A", 1);
    table.Put("B", 2);
    // This filter accepts every record, so it hides nothing and serves just to make Filtered()
    // true, which the failed save must restore.
    table.SetOnFilterRecordEvent([](db::TDataSet&, bool& accept) { accept = true; });
    table.SetFilteredValue(true);
    dmq::TdmqBinaryStreamFormat format;
    UnsizableStream stream;
    EXPECT_THROW(table.SaveToStreamUsingFormat(stream, &format), platform::EWriteError);
    EXPECT_TRUE(table.Filtered());
    EXPECT_TRUE(table.MasterDetailEnabled());
    EXPECT_FALSE(table.ControlsDisabled());
    // Made before the failing handler is set, so the stream itself is good and the load below
    // fails in the decompression step alone.
    const Bytes saved = saveBytes(table, format);

    format.OnDeCompress = [](db::TDataSet&, platform::TStream&, platform::TStream&) {
        throw platform::EReadError();
    };
    table.SetPersistent(false);
    EXPECT_THROW(loadBytes(table, format, saved), platform::EReadError);
    EXPECT_TRUE(table.EnableIndexes());
    EXPECT_FALSE(table.IgnoreReadOnly());
    EXPECT_FALSE(table.SuppressAutoInc());
    EXPECT_FALSE(table.ControlsDisabled());
    // The two records put in at the start are still there, because the load broke off before
    // reading any.
    EXPECT_EQ(table.RecordCount(), 2);
}

TEST(SaveLoadTable, AFailedLoadKeepsTheRecordsReadBefore)
{
    SmallTable table;
    for (const char* name : {"A", "B", "C"}) {
        table.Put(name, 1);
    }
    dmq::TdmqBinaryStreamFormat format;
    const Bytes saved = saveBytes(table, format);
    SmallTable loaded(false);
    // Cut inside the last record.
    EXPECT_THROW(loadBytes(loaded, format, Bytes(saved.begin(), saved.end() - 6)),
                 platform::EReadError);
    // The record that was cut off must not stay behind half filled: C is gone, while A and B can
    // still be read from a table that is open.
    EXPECT_EQ(loaded.Names(), "A B");
    EXPECT_EQ(loaded.RecordCount(), 2);
}

TEST(SaveLoadTable, LoadLimitStopsWithoutError)
{
    SmallTable table;
    for (int i = 0; i < 25; ++i) {
        table.Put("N" + std::to_string(i), i);
    }
    dmq::TdmqBinaryStreamFormat format;
    const Bytes saved = saveBytes(table, format);
    SmallTable loaded(false);
    // Of 25 records the load takes 10 and stops. That is no error, so LoadedCompletely() is how a
    // caller learns that records were left out.
    loaded.SetLoadLimit(10);
    loadBytes(loaded, format, saved);
    EXPECT_EQ(loaded.Rows(), 10);
    EXPECT_FALSE(loaded.LoadedCompletely());
    EXPECT_EQ(loaded.LoadedCount(), 10);
    table.SetSaveLimit(7);
    // The bytes do not matter here; the save is run for its counters, with 7 of 25 records
    // written.
    saveBytes(table, format);
    EXPECT_FALSE(table.SavedCompletely());
    EXPECT_EQ(table.SavedCount(), 7);
}

TEST(SaveLoadTable, ProgressReportsLoadAndSave)
{
    SmallTable table;
    for (int i = 0; i < 250; ++i) {
        table.Put("N", i);
    }
    std::vector<std::pair<int, int>> reports;
    table.OnProgress = [&](db::TDataSet&, int percent, dmq::TdmqProgressCode code) {
        reports.emplace_back(code, percent);
    };
    dmq::TdmqBinaryStreamFormat format;
    const Bytes saved = saveBytes(table, format);
    // The steps 40 and 80 are 100 and 200 records out of 250. The second report of 0 is expected
    // as well, so leaving out repeated percentages would break this.
    EXPECT_EQ(reports, (std::vector<std::pair<int, int>>{{dmq::mtpcSave, 0},
                                                         {dmq::mtpcSave, 0},
                                                         {dmq::mtpcSave, 40},
                                                         {dmq::mtpcSave, 80},
                                                         {dmq::mtpcSave, 100}}));
    reports.clear();
    loadBytes(table, format, saved);
    // For the load the number of reports is fixed at four, but of their percentages just the first
    // and the last.
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports.front(), std::make_pair(int{dmq::mtpcLoad}, 0));
    EXPECT_EQ(reports.back(), std::make_pair(int{dmq::mtpcLoad}, 100));
}

// A save fed with records made one at a time writes, reports and counts what the save of a table
// holding them writes: random records, saved whole, up to a limit and with records left out.
TEST(SaveLoadTable, AFedSaveWritesWhatATableHoldingItsRecordsWrites)
{
    // The fixed seed makes each run draw the same values, so a round that fails can be repeated.
    testsupport::SeededRandom random(20261218);
    const auto defineFields = [](Table& table) {
        defineCatalogue(table.FieldDefs());
        table.FieldDefs().Add("Arany", db::ftFloat);
        table.FieldDefs().Add("Kesz", db::ftBoolean);
        table.Open();
    };
    // The argument limits the number of pieces, not bytes: a piece has one to four bytes, so 300
    // pieces can reach 1200 bytes. Drawing 0 gives an empty string, which is not the same as a
    // null value. The index bounds 0 and 6 must match the seven entries of kPieces.
    const auto text = [&random](int longest) {
        static const char* const kPieces[] = {"a",        "Z",          " ", "\xC3\xA1",
                                              "\xC5\x91", "k\xC3\xA9p", "."};
        std::string value;
        for (int n = random(0, longest); n > 0; --n) {
            value += kPieces[random(0, 6)];
        }
        return value;
    };
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        Table held;
        Table fed;
        defineFields(held);
        defineFields(fed);
        std::vector<std::vector<db::Variant>> rows;
        // The draw may be 0, so a save without records can come up as well.
        for (int n = random(0, 450); n > 0; --n) {
            // Each value null now and then.
            const auto maybe = [&random](db::Variant value) {
                return random(0, 9) == 0 ? db::Variant() : value;
            };
            // The values must follow the order of the field definitions: those of the catalogue
            // first, Arany and Kesz last. A braced list is evaluated from left to right, which
            // keeps the random draws in a fixed order. Dates are eighths of a day from -100 to
            // 10000, the shifted integer goes far past 32 bits, and dividing by 7.0 gives
            // fractions with no exact binary form.
            rows.push_back(
                {maybe(random(1, 1 << 30)), maybe(db::Variant(text(random(0, 1) ? 8 : 300))),
                 maybe(db::Variant(text(3))), maybe(random(-1000, 1000)), maybe(random(-3, 3)),
                 maybe(random(0, 30)), maybe(db::Variant::FromDateTime(random(-800, 80000) / 8.0)),
                 maybe(db::Variant(static_cast<std::int64_t>(random(0, 1 << 30)) << 12)),
                 maybe(random(1, 5)), maybe(random(-1, 9)), db::Variant(),
                 maybe(db::Variant(text(40))), maybe(random(-4000, 4000) / 7.0),
                 maybe(random(0, 1) != 0)});
            held.Add(rows.back());
        }
        // The rounds take turns: 0, 3, 6 and 9 save everything, 1, 4, 7 and 10 set a limit, and 2,
        // 5, 8 and 11 leave records out. A limit of 0 means no limit, so a limited round that
        // draws 0 saves everything too.
        const int limit = round % 3 == 1 ? random(0, 60) : 0;
        const bool leaveOut = round % 3 == 2;
        std::vector<std::pair<int, int>> heldReports;
        std::vector<std::pair<int, int>> fedReports;
        // Gives both tables the same limit, flags and handlers, so that a difference in output
        // must come from the feed.
        const auto watch = [&](Table& table, std::vector<std::pair<int, int>>& reports) {
            table.SetSaveLimit(limit);
            table.SetProgressFlags(dmq::ProgressBit(dmq::mtpcSave));
            table.OnProgress = [&reports](db::TDataSet&, int percent, dmq::TdmqProgressCode code) {
                reports.emplace_back(code, percent);
            };
            if (leaveOut) {
                // The handler reads CDID through the table's fields. In the fed save the table has
                // no rows, so the fields must show the fed record while this runs.
                table.OnSaveRecord = [](db::TDataSet& t, bool& accept) {
                    accept = t.FieldByName("CDID").AsInteger() != 2;
                };
            }
        };
        watch(held, heldReports);
        watch(fed, fedReports);
        dmq::TdmqBinaryStreamFormat format;
        const Bytes expected = saveBytes(held, format);
        // The records do not exist yet when the save starts, so Count has to state their number
        // beforehand.
        dmq::TdmqSaveFeed feed;
        feed.Count = static_cast<int>(rows.size());
        // Each record is made when it is asked for and freed at the next call.
        int asked = 0;
        int handed = 0;
        // The record handed out last, owned by this test and not by the save. It is null at the
        // first call of Next, so FreeRecord is called with null there and has to accept it.
        dmq::TdmqRecord* current = nullptr;
        feed.Next = [&]() -> dmq::TdmqRecord* {
            ++asked;
            fed.Store().FreeRecord(current, false);
            current = handed < static_cast<int>(rows.size())
                          ? fed.Make(rows[static_cast<std::size_t>(handed++)])
                          : nullptr;
            return current;
        };
        format.SetSaveFeed(&feed);
        const Bytes written = saveBytes(fed, format);
        // The format holds a pointer to the local feed; clearing it makes later saves take their
        // records from the table again.
        format.SetSaveFeed(nullptr);
        // The save does not ask again after its last record, so Next never gets to free that one.
        fed.Store().FreeRecord(current, false);
        // The sizes are compared on their own to give a readable message; the check of the content
        // then reports a difference without printing both byte sequences.
        EXPECT_EQ(written.size(), expected.size());
        EXPECT_TRUE(written == expected);
        EXPECT_EQ(fedReports, heldReports);
        EXPECT_EQ(fed.SavedCount(), held.SavedCount());
        EXPECT_EQ(fed.SavedCompletely(), held.SavedCompletely());
        // The save asks for Count records, or up to a limit; the table's own are not saved.
        EXPECT_EQ(asked, limit > 0 ? std::min<int>(limit, static_cast<int>(rows.size()))
                                   : static_cast<int>(rows.size()));
        // A call after the last record would raise asked but not handed, so equality shows that
        // the save never asks beyond the end.
        EXPECT_EQ(handed, asked);
        // Records from Make belong to the store but never become rows of the table.
        EXPECT_EQ(fed.Rows(), 0);
    }
}

// A progress handler may let other commands run: what they change lands in the records they
// name, and no record of the save or the load shows through the table's fields meanwhile.
TEST(SaveLoadTable, ChangesMadeDuringAProgressReportLandInTheirOwnRecords)
{
    SmallTable table;
    for (int i = 0; i < 250; ++i) {
        table.Put("N" + std::to_string(i), i);
    }
    bool changed = false;
    int overridden = 0;
    table.OnProgress = [&](db::TDataSet&, int percent, dmq::TdmqProgressCode) {
        // Counts the reports during which a record override was in force. While one is, the fields
        // would show the save's record, and the edits below could land in it.
        overridden += table.RecordOverride() != nullptr ? 1 : 0;
        // The reports at the start and the end are skipped, so the changes are made at 40 percent,
        // with the save between two records.
        if (changed || percent == 0 || percent == 100) {
            return;
        }
        // Set before the changes, so that a report raised by them or after them does not make them
        // a second time.
        changed = true;
        ASSERT_TRUE(table.Locate("Kod", db::Variant(7), 0));
        table.Edit();
        table.FieldByName("Megj").SetAsString("megjegyzés");
        table.Post();
        table.Append();
        table.FieldByName("Nev").SetAsString("új");
        table.FieldByName("Kod").SetAsInteger(1000);
        table.Post();
    };
    dmq::TdmqBinaryStreamFormat format;
    const Bytes saved = saveBytes(table, format);
    ASSERT_TRUE(changed);
    EXPECT_EQ(overridden, 0);
    ASSERT_EQ(table.Rows(), 251);
    // Checks each old record, not just the edited one, because a change that went astray would
    // show up in some other row. The memo of row 7 is the one allowed difference.
    for (int i = 0; i < 250; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(table.TextAt(i, "Nev"), "N" + std::to_string(i));
        EXPECT_EQ(table.ValueAt(i, "Kod").AsInteger(), i);
        EXPECT_EQ(table.BlobAt(i, "Megj"), i == 7 ? "megjegyzés" : "mN" + std::to_string(i));
    }
    EXPECT_EQ(table.TextAt(250, "Nev"), "új");
    EXPECT_EQ(table.ValueAt(250, "Kod").AsInteger(), 1000);

    SmallTable loaded(false);
    loaded.OnProgress = [&](db::TDataSet&, int, dmq::TdmqProgressCode) {
        overridden += loaded.RecordOverride() != nullptr ? 1 : 0;
    };
    loadBytes(loaded, format, saved);
    EXPECT_EQ(overridden, 0);
    // Whether the record appended during the save is written too is left open, so 250 and 251 are
    // both accepted.
    EXPECT_GE(loaded.Rows(), 250);
}

// At 40 percent 100 of the 250 records are done. Deleting from the end down to 120 leaves 20 still
// to save, and the save must stop there instead of going on to records that no longer exist. The
// stream must also load without error although it holds fewer records than the table had at the
// start.
TEST(SaveLoadTable, RecordsDeletedDuringAProgressReportEndTheSaveEarly)
{
    SmallTable table;
    for (int i = 0; i < 250; ++i) {
        table.Put("N", i);
    }
    table.OnProgress = [&](db::TDataSet&, int percent, dmq::TdmqProgressCode) {
        // Once 120 rows are left the last condition is false, so later reports delete nothing.
        if (percent > 0 && percent < 100 && table.Rows() > 120) {
            table.Last();
            while (table.Rows() > 120) {
                table.Delete();
            }
        }
    };
    dmq::TdmqBinaryStreamFormat format;
    const Bytes saved = saveBytes(table, format);
    table.OnProgress = nullptr;
    SmallTable loaded(false);
    loadBytes(loaded, format, saved);
    EXPECT_EQ(loaded.Rows(), 120);
}

// A table takes over what another table loaded: its fields, index definitions and records,
// keeping its own settings, handlers and attached table; a layout that could differ is refused
// before either table changes.
TEST(SaveLoadTable, TakeOverTableGivesATableWhatAnotherLoaded)
{
    Table file;
    file.FieldDefs().Add("Kod", db::ftAutoInc);
    file.FieldDefs().Add("Megj", db::ftMemo);
    file.IndexDefs().Add("ByKod", "Kod", db::ixDescending);
    file.Open();
    file.FieldByName("Megj").SetDisplayLabel("Megjegyzés");
    file.Add({db::Variant(5), db::Variant("öt")});
    file.Add({db::Variant(9), db::Variant("kilenc")});
    dmq::TdmqBinaryStreamFormat format;
    const Bytes bytes = saveBytes(file, format);

    SmallTable table(false);
    // Set while the table is still closed; it makes room for the attached table below.
    table.SetAttachMaxCount(2);
    table.Open();
    table.Put("régi", 1);
    Table attached("Attached");
    attached.SetAttachedTo(&table);
    attached.Open();
    // Does nothing; it is there so that the test can see that the table keeps its own handler.
    table.OnProgress = [](db::TDataSet&, int, dmq::TdmqProgressCode) {};

    Table loaded;
    loadBytes(loaded, format, bytes);
    // The attach counts differ here, as loaded still has its default, so the take-over is refused.
    // The row and field counts below show that neither table was changed by the attempt.
    EXPECT_THROW(table.TakeOverTable(loaded), dmq::EMemTableError);
    EXPECT_EQ(table.FieldCount(), 4);
    EXPECT_EQ(table.Rows(), 1);
    EXPECT_EQ(loaded.Rows(), 2);

    // Closes the table so that the attach count can be changed, then loads the same bytes again;
    // with equal counts the take-over is accepted.
    loaded.SetActive(false);
    loaded.SetAttachMaxCount(2);
    loadBytes(loaded, format, bytes);
    table.TakeOverTable(loaded);
    EXPECT_FALSE(loaded.Active());
    // The source ends up closed and without records, so the two tables do not go on sharing them.
    EXPECT_EQ(loaded.Store().SlotCount(), 0);
    ASSERT_TRUE(table.Active());
    ASSERT_EQ(table.FieldCount(), 2);
    EXPECT_EQ(table.FieldByName("Megj").DisplayLabel(), "Megjegyzés");
    ASSERT_EQ(table.IndexDefs().Count(), 1);
    EXPECT_EQ(table.IndexDefs()[0].Fields, "Kod");
    ASSERT_EQ(table.Rows(), 2);
    EXPECT_EQ(table.BlobAt(1, "Megj"), "kilenc");
    EXPECT_EQ(table.FieldByName("Kod").AsInteger(), 5);
    EXPECT_TRUE(static_cast<bool>(table.OnProgress));
    EXPECT_EQ(table.AttachMaxCount(), 2);
    table.Append();
    table.Post();
    // The running maximum came over with the records: the greatest loaded id is 9, so the append
    // gets 10.
    EXPECT_EQ(table.FieldByName("Kod").AsInteger(), 10);

    // The attached table is closed by the take-over but keeps its link to this table.
    EXPECT_FALSE(attached.Active());
    EXPECT_EQ(attached.AttachedTo(), &table);
}

TEST(SaveLoadTable, EmptyTableEmptiesEveryAttachedTableAndKeepsTheMaximum)
{
    SmallTable owner(false);
    owner.SetAttachMaxCount(2);
    owner.SetAutoIncMinValue(2);
    owner.Open();
    SmallTable attached(false);
    attached.SetAttachedTo(&owner);
    attached.Open();
    owner.Put("A", 1, 2);
    owner.Put("B", 1, 5);
    // The records were put into the owner, yet the attached table counts them too, because both
    // work on one store. That is why emptying through either one must empty both.
    ASSERT_EQ(attached.RecordCount(), 2);
    owner.First();
    attached.Last();
    // The two tables have cursors of their own, on the first and the last record. Each bookmark
    // must become invalid, or it would point to a record that is gone.
    const db::TBookmark ownerMark = owner.GetBookmark();
    const db::TBookmark attachedMark = attached.GetBookmark();
    ASSERT_TRUE(owner.BookmarkValid(ownerMark));
    std::vector<int> reports;
    attached.OnProgress = [&](db::TDataSet&, int percent, dmq::TdmqProgressCode code) {
        EXPECT_EQ(code, dmq::mtpcEmpty);
        reports.push_back(percent);
    };
    attached.SetProgressFlags(dmq::ProgressBit(dmq::mtpcEmpty));
    attached.EmptyTable();
    EXPECT_EQ(reports, (std::vector<int>{0, 100}));
    EXPECT_EQ(owner.RecordCount(), 0);
    EXPECT_EQ(attached.RecordCount(), 0);
    EXPECT_TRUE(owner.IsEmpty());
    EXPECT_TRUE(attached.Active());
    EXPECT_FALSE(owner.BookmarkValid(ownerMark));
    EXPECT_FALSE(attached.BookmarkValid(attachedMark));
    EXPECT_EQ(owner.Store().AutoIncRunningMax(), 5);
    owner.Append();
    owner.Post();
    // Emptying does not start the ids again: the greatest was 5, so the new record gets 6 and no
    // id is given out twice.
    EXPECT_EQ(owner.ValueAt(0, "Azon").AsInteger(), 6);
}

// A load returns to the record that was current when it is still there; new definitions reopen
// the table, so the cursor then starts at the first record.
TEST(SaveLoadTable, AutoRepositionReturnsToTheCurrentRecord)
{
    SmallTable source;
    source.Put("X", 9);
    dmq::TdmqBinaryStreamFormat format;
    const Bytes bytes = saveBytes(source, format);
    struct Case
    {
        const char* name;
        dmq::TdmqStreamFlags defs;
        const char* current;
    } const cases[] = {
        {"records added", dmq::sfSaveDef, "B"},
        {"table reopened", dmq::sfSaveDef | dmq::sfLoadDef, "X"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmallTable table;
        table.SetAutoReposition(true);
        table.Put("A", 1);
        table.Put("B", 2);
        table.Put("C", 3);
        table.First();
        // Puts the cursor on B, which is neither the first nor the last record, so returning to it
        // cannot be mistaken for a plain First or Last.
        table.Next();
        ASSERT_EQ(table.FieldByName("Nev").AsString(), "B");
        format.sfDef = c.defs;
        loadBytes(table, format, bytes);
        EXPECT_EQ(table.FieldByName("Nev").AsString(), c.current);
    }
}

TEST(SaveLoadTable, ClosingCancelsAPendingEdit)
{
    SmallTable table;
    table.Put("A", 1);
    table.First();
    int cancels = 0;
    table.BeforeCancel = [&](db::TDataSet&) { ++cancels; };
    table.Edit();
    table.FieldByName("Nev").SetAsString("B");
    // Closing with an edit pending must go through Cancel, which BeforeCancel records once, and
    // must not leave the table open.
    table.Close();
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(table.Active());
}

TEST(SaveLoadTable, PersistentFileWithBackup)
{
    TempDir dir;
    const std::string file = dir / "own.dat";
    dmq::TdmqBinaryStreamFormat format;
    {
        SmallTable first;
        first.Put("A", 1);
        first.SaveToFileUsingFormat(file, &format);
    }
    const std::string before = readFile(file);
    // Created closed, because the settings for the table's own file have to be in place when Open
    // loads from it.
    SmallTable table(false);
    table.SetPersistentFormat(&format);
    table.SetPersistentFile(file);
    table.SetPersistentBackup(true);
    table.SetPersistentBackupExt(".BAK");
    table.SetPersistent(true);
    table.Open();
    ASSERT_EQ(table.Names(), "A");
    EXPECT_TRUE(table.Persistent());
    table.Put("B", 2);
    // Closing writes both records to own.dat and keeps the former content as own.BAK, so the
    // backup extension replaces .dat and is not added to it.
    table.Close();
    EXPECT_EQ(readFile(dir / "own.BAK"), before);
    SmallTable check(false);
    check.LoadFromFileUsingFormat(file, &format);
    EXPECT_EQ(check.Names(), "A B");
    EXPECT_FALSE(fs::exists(dir / "own.$$$"));
}

// Closing inside a destructor cannot raise: a failed save of the table's own file goes to the
// application's exception handler.
TEST(SaveLoadTable, PersistentSaveFailureInADestructorReachesTheHandler)
{
    std::vector<std::string> handled;
    db::SetApplicationExceptionHandler([&](std::exception_ptr failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const platform::Exception& e) {
            handled.push_back(e.Message());
        }
    });
    dmq::TdmqBinaryStreamFormat format;
    {
        // The table is open before it is made persistent, so it does not try to load the missing
        // file. The save fails when the block ends and the destructor closes the table; the format
        // is declared outside and is still alive then.
        auto table = std::make_unique<SmallTable>();
        table->SetPersistentFormat(&format);
        table->SetPersistentFile("/nonexistent-folder/own.dat");
        table->SetPersistent(true);
    }
    // The handler is set for the whole program and refers to the local vector, so it must be taken
    // out before this test returns.
    db::SetApplicationExceptionHandler(nullptr);
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_NE(handled[0].find("Cannot create file"), std::string::npos);
}

TEST(SaveLoadTable, FormatVersionsAndBufferSize)
{
    dmq::TdmqCustomStreamFormat base;
    // A version the format does not know is ignored without an error, and each class goes on
    // reporting its own.
    base.SetVersion("9.99");
    EXPECT_EQ(base.Version(), "1.00");
    dmq::TdmqBinaryStreamFormat binary;
    binary.SetVersion("9.99");
    EXPECT_EQ(binary.Version(), "3.00");
    // A size of 100 is not accepted as it stands and reads back as 16384, while 65536 is taken
    // unchanged.
    binary.SetBufferSize(100);
    EXPECT_EQ(binary.BufferSize(), 16384);
    binary.SetBufferSize(65536);
    EXPECT_EQ(binary.BufferSize(), 65536);
    base.sfAppend = dmq::sfSaveAppend;
    base.sfData = 0;
    // The source is of the base class, so the flags that both formats share must carry over
    // without the binary format's own settings being present.
    binary.Assign(base);
    EXPECT_EQ(binary.sfAppend, dmq::sfSaveAppend);
    EXPECT_EQ(binary.sfData, 0);
}

} // namespace
