/*
 * Checks ScanForward, which walks on from the current record and hands each one to a visitor,
 * against plain stepping with Next. Random tables are walked both ways from the same start and
 * must show the same values and end in the same position. The remaining tests cover the cases
 * where the scan declines: it reports NotQuiet without moving, or a record refuses to give a text,
 * and the caller falls back to Next and the fields. A scan starts after the current record, so
 * tests call First and expect visits from the second record on.
 */
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/dmqMemTable.h"
#include "tests/engine/MemTableFixture.h"

namespace {

using enginetest::MemTable;
using TScanEnd = dmq::TdmqCustomMemTable::TScanEnd;
using TScanRecord = dmq::TdmqCustomMemTable::TScanRecord;

// Where a walk left the table.
struct Position
{
    int recNo;
    bool eof;
    bool bof;
    std::int32_t azon;

    // Lets the gtest macros compare whole positions, so a difference in any one of the four
    // members fails the check.
    bool operator==(const Position&) const = default;
};

Position PositionOf(db::TDataSet& table)
{
    return {table.RecNo(), table.Eof(), table.Bof(), table.FieldByName("Azon").AsInteger()};
}

// Both walks build their entries here, so the lists can be compared directly. The result owns its
// characters, and the views passed in need not outlive the call.
std::string Values(std::string_view nev, std::string_view megj)
{
    return std::string(nev) + "|" + std::string(megj);
}

// What a scan from the current record gives: the records it showed, how it ended, and where the
// table stands after it (and after one more Next when it did not stop, as the end of a walk).
struct Outcome
{
    std::vector<std::string> seen;
    bool stopped;
    Position position;
};

using Stop = std::function<bool(std::string_view nev, std::string_view megj)>;

// The visitor's result decides the walk: true stops on the record just shown, false goes on.
Outcome Scan(MemTable& table, const Stop& stop)
{
    db::TField& nev = table.FieldByName("Nev");
    db::TField& megj = table.FieldByName("Megj");
    Outcome outcome;
    const TScanEnd end = table.ScanForward([&](const TScanRecord& record) {
        std::string_view nevText;
        std::string_view megjText;
        EXPECT_TRUE(record.Text(nev, nevText));
        EXPECT_TRUE(record.Text(megj, megjText));
        outcome.seen.push_back(Values(nevText, megjText));
        return stop(nevText, megjText);
    });
    EXPECT_NE(end, TScanEnd::NotQuiet);
    // NoneAfter has to mean that the visitor was not called, and every other end that it was
    // called at least once.
    EXPECT_EQ(end == TScanEnd::NoneAfter, outcome.seen.empty());
    outcome.stopped = end == TScanEnd::Stopped;
    // A scan that runs out stays on the last record it showed, while the loop in Step ends only
    // after the Next that reaches the end. One more Next brings both to the same place.
    if (!outcome.stopped) {
        table.Next();
    }
    outcome.position = PositionOf(table);
    return outcome;
}

// The same by stepping with Next and reading through the fields.
Outcome Step(MemTable& table, const Stop& stop)
{
    Outcome outcome{{}, false, {}};
    // Next comes before the first read because a scan leaves out the record it starts from.
    for (table.Next(); !table.Eof(); table.Next()) {
        const std::string nev = table.FieldByName("Nev").AsString();
        const std::string megj = table.FieldByName("Megj").AsString();
        outcome.seen.push_back(Values(nev, megj));
        if (stop(nev, megj)) {
            outcome.stopped = true;
            break;
        }
    }
    outcome.position = PositionOf(table);
    return outcome;
}

// Random tables in every way a step can pass records over (a filter, a sort order, deleted
// records kept by versioning): a scan from random records shows the records stepping reaches
// and ends where stepping ends.
TEST(ScanForwardTest, RandomTablesEndWhereSteppingEnds)
{
    const unsigned seed = 214;
    std::printf("seed %u\n", seed);
    std::mt19937 random(seed);
    const auto text = [&](int most) { return enginetest::RandomText(random, most); };
    for (int round = 0; round < 48; ++round) {
        // The round number picks the setup: round 13 is filtered (odd), unsorted (6 is even),
        // versioned (3 is odd) and has performance 1. The 24 combinations each come up twice in 48
        // rounds.
        const bool filtered = round % 2 != 0;
        const bool sorted = round / 2 % 2 != 0;
        const bool versioned = round / 4 % 2 != 0;
        SCOPED_TRACE("round " + std::to_string(round));
        MemTable table;
        table.Define();
        table.SetEnableVersioning(versioned);
        table.SetPerformance(static_cast<dmq::TdmqPerformance>(round / 8 % 3));
        table.Open();
        // The first eight rounds have 0 to 7 records, so empty and very small tables are certain
        // to be covered.
        const int count = round < 8 ? round : std::uniform_int_distribution<int>(0, 60)(random);
        for (int i = 0; i < count; ++i) {
            table.Append();
            table.FieldByName("Nev").SetAsString(text(6));
            table.FieldByName("Kod").SetAsInteger(std::uniform_int_distribution<int>(0, 9)(random));
            // About a third of the records keep a null Megj, which both walks must show as an
            // empty text.
            if (random() % 3 != 0) {
                table.FieldByName("Megj").SetAsString(text(300));
            }
            table.Post();
        }
        // Delete already leaves the cursor on the record that followed, so only the other branch
        // steps; a Next after a Delete would pass over a record.
        for (table.First(); !table.Eof();) {
            if (random() % 5 == 0) {
                table.Delete();
            } else {
                table.Next();
            }
        }
        // The filter and the sort order are set only now, so that filling and deleting work on all
        // the records in row order.
        if (filtered) {
            table.SetFilter("Kod > 4");
            table.SetFilteredValue(true);
        }
        if (sorted) {
            table.SortByFields("Nev", 0);
        }
        for (int walk = 0; walk < 12; ++walk) {
            const char wanted = "abcXYZ"[random() % 6];
            const Stop stop = [wanted](std::string_view nev, std::string_view megj) {
                // The size test must come first, as index 200 exists only in texts of 201 bytes or
                // more. This condition makes the stop depend on the far part of a long Megj.
                return nev.find(wanted) != std::string_view::npos ||
                       (megj.size() > 200 && megj[200] == wanted);
            };
            // The skip can exceed the largest table of 60 records, so some walks begin at the end,
            // where the scan must report NoneAfter.
            const int skip = std::uniform_int_distribution<int>(0, 70)(random);
            table.First();
            table.MoveBy(skip);
            if (table.Eof()) {
                EXPECT_EQ(table.ScanForward([](const TScanRecord&) { return true; }),
                          TScanEnd::NoneAfter);
                continue;
            }
            const Position start = PositionOf(table);
            const Outcome scanned = Scan(table, stop);
            table.First();
            table.MoveBy(skip);
            // The comparison means something only if both walks begin on the same record, so a
            // wrong start ends the test here.
            ASSERT_EQ(PositionOf(table), start);
            const Outcome stepped = Step(table, stop);
            EXPECT_EQ(scanned.seen, stepped.seen);
            EXPECT_EQ(scanned.stopped, stepped.stopped);
            EXPECT_EQ(scanned.position, stepped.position);
        }
    }
}

// Each condition under which a step could be seen, or read otherwise: the scan refuses and
// nothing moves. Those that stay hidden leave it quiet.
struct QuietCase
{
    // Becomes part of the test's name, for which gtest accepts only letters, digits and
    // underscores, and no duplicates.
    const char* name;
    // Runs with the cursor on the first of three records, just before the scan.
    std::function<void(MemTable& table, db::TDataSource& source)> set;
    bool quiet;
};

const QuietCase kQuietCases[] = {
    {"Browsing", [](MemTable&, db::TDataSource&) {}, true},
    {"EditInProgress", [](MemTable& table, db::TDataSource&) { table.Edit(); }, false},
    {"InsertInProgress", [](MemTable& table, db::TDataSource&) { table.Insert(); }, false},
    {"BeforeScroll",
     [](MemTable& table, db::TDataSource&) { table.BeforeScroll = [](db::TDataSet&) {}; }, false},
    {"AfterScroll",
     [](MemTable& table, db::TDataSource&) { table.AfterScroll = [](db::TDataSet&) {}; }, false},
    {"DataSource", [](MemTable& table, db::TDataSource& source) { source.SetDataSet(&table); },
     false},
    {"DataSourceWithControlsDisabled",
     [](MemTable& table, db::TDataSource& source) {
         // The source is attached as in the DataSource case, so disabling the controls is all that
         // turns the refusal into a scan.
         source.SetDataSet(&table);
         table.DisableControls();
     },
     true},
    {"DataSourceWithEventsMuted",
     [](MemTable& table, db::TDataSource& source) {
         source.SetDataSet(&table);
         table.LockTable();
     },
     true},
    {"FilterRecordHandlerOnAFilteredTable",
     [](MemTable& table, db::TDataSource&) {
         // The handler does nothing, and its presence alone counts once Filtered is on; the next
         // case sets the same handler without the filter and stays quiet.
         table.SetOnFilterRecordEvent([](db::TDataSet&, bool&) {});
         table.SetFilteredValue(true);
     },
     false},
    {"FilterRecordHandlerUnfiltered",
     [](MemTable& table, db::TDataSource&) {
         table.SetOnFilterRecordEvent([](db::TDataSet&, bool&) {});
     },
     true},
    {"RecordOverride",
     [](MemTable& table, db::TDataSource&) {
         table.SetRecordOverride(table.ActiveRecordOfState());
     },
     false},
};

class ScanForwardQuietTest : public testing::TestWithParam<QuietCase>
{};

TEST_P(ScanForwardQuietTest, RefusesWhereAStepCouldBeSeen)
{
    MemTable table;
    table.Define();
    table.Open();
    for (const char* nev : {"a", "b", "c"}) {
        table.Append();
        table.FieldByName("Nev").SetAsString(nev);
        table.Post();
    }
    table.First();
    db::TDataSource source;
    GetParam().set(table, source);
    const int recNo = table.RecNo();
    const db::TDataSetState state = table.State();
    int visits = 0;
    const TScanEnd end = table.ScanForward([&](const TScanRecord&) {
        ++visits;
        return false;
    });
    // Undoes what the RecordOverride case set, before the fields and the position are read below.
    table.SetRecordOverride(nullptr);
    if (GetParam().quiet) {
        // From the first of three records the scan visits b and c, hence two visits, and rests on
        // c.
        EXPECT_EQ(end, TScanEnd::Passed);
        EXPECT_EQ(visits, 2);
        EXPECT_EQ(table.FieldByName("Nev").AsString(), "c");
    } else {
        EXPECT_EQ(end, TScanEnd::NotQuiet);
        EXPECT_EQ(visits, 0);
        // The state is compared as well, because the edit and insert cases must still be in
        // progress after the refusal.
        EXPECT_EQ(table.RecNo(), recNo);
        EXPECT_EQ(table.State(), state);
    }
    source.SetDataSet(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScanForwardQuietTest, testing::ValuesIn(kQuietCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A fetch computes calculated fields through OnCalcFields: the scan leaves such tables to
// stepping.
TEST(ScanForwardTest, CalculatedFieldsAreLeftToStepping)
{
    // The fields are added by hand instead of through Define, because the table needs a calculated
    // one, Dupla, which the handler sets to twice Kod.
    MemTable table;
    table.AddField(std::make_unique<db::TField>("Kod", db::ftInteger));
    table.AddField(std::make_unique<db::TField>("Dupla", db::ftInteger, 0, db::fkCalculated));
    table.OnCalcFields = [](db::TDataSet& t) {
        t.FieldByName("Dupla").SetAsInteger(t.FieldByName("Kod").AsInteger() * 2);
    };
    table.Open();
    for (int kod = 1; kod <= 3; ++kod) {
        table.Append();
        table.FieldByName("Kod").SetAsInteger(kod);
        table.Post();
    }
    table.First();
    // The visitor would stop at the first record shown, so a scan that did run would return
    // Stopped and leave record 1.
    EXPECT_EQ(table.ScanForward([](const TScanRecord&) { return true; }), TScanEnd::NotQuiet);
    EXPECT_EQ(table.RecNo(), 1);
}

// A text the store cannot show as it is (a compressed value read through OnDecompressField, a
// field of another table, another type) is refused, so that the caller reads it through the
// field.
TEST(ScanForwardTest, TextsTheStoreCannotShowAreRefused)
{
    MemTable table;
    table.Define();
    table.Open();
    // Defined just like the first table, so its Nev differs from the accepted one only in the
    // table it belongs to.
    MemTable other;
    other.Define();
    other.Open();
    for (const char* nev : {"a", "b"}) {
        table.Append();
        table.FieldByName("Nev").SetAsString(nev);
        table.FieldByName("Kod").SetAsInteger(7);
        table.Post();
    }
    table.First();
    table.ScanForward([&](const TScanRecord& record) {
        // The preset text shows that a refused call leaves its argument alone.
        std::string_view text = "kept";
        EXPECT_FALSE(record.Text(table.FieldByName("Kod"), text));
        EXPECT_FALSE(record.Text(other.FieldByName("Nev"), text));
        EXPECT_EQ(text, "kept");
        // Megj was not set on these records: a null text is not refused but given as empty.
        EXPECT_TRUE(record.Text(table.FieldByName("Megj"), text));
        EXPECT_EQ(text, "");
        return false;
    });
    // The handler's presence is enough for the refusal. It is expected for the null Megj of b as
    // well as for the text stored in c.
    table.OnDecompressBlobStream = [](db::TDataSet&, platform::TStream&, platform::TStream&) {};
    table.Append();
    table.FieldByName("Nev").SetAsString("c");
    table.FieldByName("Megj").SetAsString("jegyzet");
    table.Post();
    table.First();
    table.ScanForward([&](const TScanRecord& record) {
        std::string_view text;
        EXPECT_FALSE(record.Text(table.FieldByName("Megj"), text));
        return false;
    });
}

// A filter that raises on a record (a malformed pattern): the scan ends on the record before it,
// and from there the caller's Next raises as stepping does.
TEST(ScanForwardTest, ARaisingRecordCheckIsLeftToNext)
{
    MemTable table;
    table.Define();
    table.Open();
    // Each Nev serves as a pattern for the text x: the first three match, "[!]" raises, and the
    // last record lies beyond the failure.
    for (const char* nev : {"*", "x", "?", "[!]", "*"}) {
        table.Append();
        table.FieldByName("Nev").SetAsString(nev);
        table.Post();
    }
    table.SetFilter("'x' LIKE Nev");
    table.SetFilteredValue(true);
    table.First();
    std::vector<std::string> seen;
    const auto visit = [&](const TScanRecord& record) {
        std::string_view nev;
        record.Text(table.FieldByName("Nev"), nev);
        seen.emplace_back(nev);
        return false;
    };
    // From the first record the scan shows x and ?, then meets the malformed pattern. It still
    // returns Passed, since it showed records, and stays on ?.
    EXPECT_EQ(table.ScanForward(visit), TScanEnd::Passed);
    EXPECT_EQ(table.FieldByName("Nev").AsString(), "?");
    // Now the very next record raises, so the scan has nothing to show and hands over to Next,
    // with the cursor unmoved.
    EXPECT_EQ(table.ScanForward(visit), TScanEnd::NotQuiet);
    EXPECT_EQ(table.FieldByName("Nev").AsString(), "?");
    EXPECT_ANY_THROW(table.Next());
    // The second scan added nothing, so the two entries come from the first one.
    EXPECT_EQ(seen, (std::vector<std::string>{"x", "?"}));
}

} // namespace
