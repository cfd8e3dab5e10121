/*
 * Checks how discs are written to, looked up in and removed from a catalogue table. The tests
 * share one pattern: fill a CatalogueTestTable, call the function under test, then compare its
 * result or the table's Rows() with what is expected. Several cases turn on the two meanings of
 * CDID: a disc's own record holds the disc's serial there, while a folder's or file's record holds
 * the FileID of its disc. A lookup or deletion therefore has to look at TipusKod before it reads
 * CDID. Row order counts too, because the lists of names are compared in sequence.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/UjCDUnit_Catalogue.h"
#include "engine/dmqMemTable.h"
#include "platform/DateTime.h"
#include "tests/app_core/UjCDUnitTestSupport.h"
#include "tests/support/SeededRandom.h"

namespace app {
namespace {

using testsupport::CatalogueTestTable;

TEST(UjCDCatalogueTest, SinkAppendsTheDiscRecordAndItsContents)
{
    CatalogueTestTable table;
    TCatalogueDiscSink sink(table);
    // The size needs more than 32 bits and the serial is negative, so a value narrowed or made
    // unsigned on its way would show in the row. The bare carriage return in the note must come
    // back unchanged.
    const TNewDiscRecord disc{"Backup 1", 17, 4'700'000'000, -559038737, "line 1\rline 2"};
    const std::int32_t discId = sink.AddDiscRecord(disc);
    EXPECT_EQ(discId, kFirstFileID);

    TDiscRecord folder;
    folder.Nev = "Docs";
    folder.TipusKod = rkFolder;
    folder.Datum = platform::EncodeDate(2001, 9, 9);
    folder.Meret = -1;
    // SDirID 1 stands for the root of the disc and is not the FileID of a record.
    folder.SDirID = 1;
    const std::int32_t folderId = sink.append(folder);
    TDiscRecord file;
    file.Nev = "big.iso";
    file.KategoriaKod = 4;
    // A TDateTime counts days with the time as a fraction, so 13:00 adds 13/24. The row is
    // compared for equality below, which leaves no room for rounding when it is stored.
    file.Datum = platform::EncodeDate(2024, 3, 10) + platform::EncodeTime(13, 0, 0, 0);
    file.Meret = 3'000'000'000;
    // The parent is the id that append returned, so a folder has to be appended before anything
    // inside it.
    file.SDirID = folderId;
    const std::int32_t fileId = sink.append(file);
    EXPECT_EQ(folderId, discId + 1);
    EXPECT_EQ(fileId, discId + 2);

    const std::vector<testsupport::CatalogueRow> rows = table.Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].FileID, discId);
    EXPECT_EQ(rows[0].Nev, "Backup 1");
    EXPECT_EQ(rows[0].Sorszam, "17");
    EXPECT_EQ(rows[0].TipusKod, rkDisc);
    EXPECT_EQ(rows[0].KategoriaKod, -1);
    EXPECT_EQ(rows[0].Datum, 0.0);
    EXPECT_EQ(rows[0].Meret, 4'700'000'000);
    EXPECT_EQ(rows[0].CDID, -559038737);
    EXPECT_EQ(rows[0].SDirID, -1);
    EXPECT_EQ(rows[0].Megjegyzes, "line 1\rline 2");

    EXPECT_EQ(rows[1].FileID, folderId);
    EXPECT_EQ(rows[1].Nev, "Docs");
    EXPECT_EQ(rows[1].Sorszam, "");
    EXPECT_EQ(rows[1].TipusKod, rkFolder);
    // The test gave the folder no category, so this -1 is the default of TDiscRecord.
    EXPECT_EQ(rows[1].KategoriaKod, -1);
    EXPECT_EQ(rows[1].Datum, folder.Datum);
    EXPECT_EQ(rows[1].Meret, -1);
    // The sink supplies this link itself: the folder was appended without a CDID and gets the id
    // of the disc record added before it.
    EXPECT_EQ(rows[1].CDID, discId);
    EXPECT_EQ(rows[1].SDirID, 1);

    EXPECT_EQ(rows[2].Nev, "big.iso");
    EXPECT_EQ(rows[2].TipusKod, rkFile);
    EXPECT_EQ(rows[2].KategoriaKod, 4);
    EXPECT_EQ(rows[2].Datum, file.Datum);
    EXPECT_EQ(rows[2].Meret, 3'000'000'000);
    EXPECT_EQ(rows[2].CDID, discId);
    EXPECT_EQ(rows[2].SDirID, folderId);
    for (const testsupport::CatalogueRow& row : rows) {
        EXPECT_EQ(row.NevLathato, "");
    }
    // Browse state shows that no appended record is still waiting to be posted.
    EXPECT_EQ(table.State(), db::dsBrowse);
}

TEST(UjCDCatalogueTest, LastDiscNumberIsTheDiscNearestToTheEnd)
{
    struct Case
    {
        const char* Name;
        std::vector<std::int32_t> Numbers;
        std::int32_t Last;
    };
    // Position decides, not size: with 12 stored before 3 the answer is 3. An empty catalogue
    // answers 0.
    const Case kCases[] = {
        {"empty catalogue", {}, 0},
        {"one disc", {4}, 4},
        {"a higher number earlier", {12, 3}, 3},
        {"three discs", {1, 2, 7}, 7},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        CatalogueTestTable table;
        for (const std::int32_t number : c.Numbers) {
            // The last argument is the number of files, so each disc record is followed by a
            // folder and two files. The table therefore ends with records that are no discs, and
            // the search has to pass over them.
            table.AddDisc(number, "L" + std::to_string(number), number, 2);
        }
        EXPECT_EQ(LastDiscNumber(table), c.Last);
    }
}

// Discs 5 "Backup" (serial 0x1334_5678) and 9 "ábc" (serial -1), each with a folder and files
// whose Sorszam is null.
class DiscLookupTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_table.AddDisc(5, "Backup", 0x13345678, 2);
        m_table.AddDisc(9, "ábc", -1, 1);
    }
    CatalogueTestTable m_table;
};

TEST_F(DiscLookupTest, NumbersLabelsAndSerialsMatchDiscRecordsOnly)
{
    struct Case
    {
        const char* Name;
        // A plain function pointer, so the lambdas assigned to it must not capture anything.
        bool (*Exists)(db::TDataSet&, const std::string&);
        std::string Value;
        bool Expected;
    };
    const auto number = [](db::TDataSet& t, const std::string& v) {
        return DiscNumberExists(t, std::stoi(v));
    };
    const auto label = [](db::TDataSet& t, const std::string& v) { return DiscLabelExists(t, v); };
    const auto serial = [](db::TDataSet& t, const std::string& v) {
        // Base 0 lets the prefix choose the notation: "0x13345678" is read as hexadecimal and "-1"
        // as decimal.
        return DiscSerialExists(t, static_cast<std::int32_t>(std::stoll(v, nullptr, 0)));
    };
    // A null Sorszam reads as 0 when taken as an integer, so looking for number 0 must not hit the
    // files. Labels match without regard to case for a-z alone: "áBC" finds "ábc", but "Ábc" does
    // not.
    const Case kCases[] = {
        {"number of a disc", number, "9", true},
        {"number of no disc", number, "6", false},
        {"null Sorszam of files is no 0", number, "0", false},
        {"label as stored", label, "Backup", true},
        {"label in other a-z case", label, "bACKUP", true},
        {"accented label, same case", label, "ábc", true},
        {"accented label, other a-z case", label, "áBC", true},
        {"accented letter in other case", label, "Ábc", false},
        {"label with a trailing blank", label, "Backup ", false},
        {"a folder's name is no label", label, "Docs", false},
        {"serial of a disc", serial, "0x13345678", true},
        {"negative serial", serial, "-1", true},
        {"a folder's CDID is no serial", serial, "2", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(c.Exists(m_table, c.Value), c.Expected);
    }
}

TEST_F(DiscLookupTest, DeleteNewDiscRemovesOnlyThatDisc)
{
    const std::vector<testsupport::CatalogueRow> before = m_table.Rows();
    // A record that claims CDID -1 must survive a cancel before any disc record existed.
    m_table.AddFile(-1, 1, "stray.txt");
    DeleteNewDisc(m_table, -1);
    // One row more than before means that the stray file is still there and nothing else went.
    EXPECT_EQ(m_table.Rows().size(), before.size() + 1);

    const std::int32_t thirdDisc = m_table.AddDisc(11, "Third", 77, 3);
    // A record of the first disc behind the new disc's records keeps its place.
    m_table.AddFile(before[0].FileID, 1, "late.txt");
    DeleteNewDisc(m_table, thirdDisc);
    std::vector<std::string> names;
    for (const testsupport::CatalogueRow& row : m_table.Rows()) {
        // The type has to be checked along with CDID, because a disc record whose serial happened
        // to equal this id would be no content of the new disc.
        EXPECT_FALSE(row.CDID == thirdDisc && row.TipusKod < rkDisc) << row.Nev;
        EXPECT_NE(row.FileID, thirdDisc);
        names.push_back(row.Nev);
    }
    // The surviving names must also keep their order: the original rows, then the two files in the
    // order they were added.
    std::vector<std::string> expected;
    for (const testsupport::CatalogueRow& row : before) {
        expected.push_back(row.Nev);
    }
    expected.push_back("stray.txt");
    expected.push_back("late.txt");
    EXPECT_EQ(names, expected);
}

TEST(UjCDCatalogueTest, DeleteDiscRecordsRemovesExactlyTheDiscWhereverItsRecordsLie)
{
    // Discs are made with FileIDs from kFirstFileID on: A first, then B, then C when asked.
    struct Case
    {
        const char* Name;
        // The serial (CDID) of disc B: the id of disc A makes B's record look like A's content.
        bool SerialOfBIsIdOfA;
        bool WithC;
        // A file of disc A appended after the other discs.
        bool LateFileOfA;
        std::vector<std::string> Remaining;
    };
    const Case kCases[] = {
        {"the only disc", false, false, false, {}},
        {"a serial equal to the id keeps the other disc",
         true,
         false,
         false,
         {"B", "Docs", "f1.txt"}},
        {"records after other discs",
         false,
         true,
         true,
         {"B", "Docs", "f1.txt", "C", "Docs", "f1.txt"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        CatalogueTestTable table;
        const std::int32_t a = table.AddDisc(1, "A", 100, 2);
        std::vector<std::string> remaining;
        // An empty Remaining also marks the case in which disc A stands alone, so B is not created
        // there.
        if (!c.Remaining.empty()) {
            table.AddDisc(2, "B", c.SerialOfBIsIdOfA ? a : 200, 1);
        }
        if (c.WithC) {
            table.AddDisc(3, "C", 300, 1);
        }
        if (c.LateFileOfA) {
            table.AddFile(a, a + 1, "late.txt");
        }
        DeleteDiscRecords(table, a);
        std::vector<std::string> names;
        for (const testsupport::CatalogueRow& row : table.Rows()) {
            names.push_back(row.Nev);
        }
        EXPECT_EQ(names, c.Remaining);
    }
}

TEST(UjCDCatalogueTest, DeleteDiscRecordsMatchesAPlainWalkOnRandomCatalogues)
{
    // The fixed seed makes each run build the same catalogues, so a failing round can be repeated.
    testsupport::SeededRandom random(20261216);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        CatalogueTestTable table;
        // Records of a few discs in random order; CDIDs drawn from the ids in use, so that
        // serials equal to ids and orphaned records occur, and some CDIDs stay null (read as 0,
        // which is no id).
        const int records = random(1, 60);
        for (int i = 0; i < records; ++i) {
            table.Append();
            const int kind = random(0, 3) == 0 ? rkDisc : random(0, 1);
            table.FieldByName("TipusKod").SetAsInteger(kind);
            table.FieldByName("Nev").SetAsString("r" + std::to_string(i));
            // About one record in ten gets no CDID.
            if (random(0, 9) != 0) {
                table.FieldByName("CDID").SetAsInteger(kFirstFileID + random(0, records));
            }
            table.Post();
        }
        // The range reaches one past the last FileID: with 3 records the ids are kFirstFileID to
        // kFirstFileID + 2, but + 3 can be drawn too. Then no disc record matches, though orphaned
        // contents still may.
        const std::int32_t id = kFirstFileID + random(0, records);
        std::vector<std::string> expected;
        for (const testsupport::CatalogueRow& row : table.Rows()) {
            // The reference rule: contents go by CDID, disc records by FileID. It is applied
            // before the deletion, while all rows are still present.
            const bool deleted = row.TipusKod < rkDisc ? row.CDID == id : row.FileID == id;
            if (!deleted) {
                expected.push_back(row.Nev);
            }
        }
        // A filter text that is set but not switched on. The deletion has to hand back the same
        // text and leave filtering off, whatever it does with the filter meanwhile.
        table.SetFilter("TipusKod=1");
        DeleteDiscRecords(table, id);
        EXPECT_EQ(table.Filter(), "TipusKod=1");
        EXPECT_FALSE(table.Filtered());
        std::vector<std::string> names;
        for (const testsupport::CatalogueRow& row : table.Rows()) {
            names.push_back(row.Nev);
        }
        EXPECT_EQ(names, expected);
    }
}

} // namespace
} // namespace app
