/*
 * Exercises the walk a delta handler makes over the records of a memory table, and the tie between
 * handler and table. RecordingHandler sends its four operations through Note, which logs the
 * record and then lets the test react by changing retry, status or the table itself. The fixture
 * ties one such handler to an open table; tests fill the table, call WalkChangedRecords and
 * compare the log. The moment versioning is switched on matters, because a record stored before it
 * counts as unchanged until it is touched again. CloseBlob is tested at the end, on a table
 * without a handler.
 */
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/dmqMemTable.h"
#include "tests/engine/MemTableFixture.h"
#include "tests/support/MessageOf.h"

namespace {

using namespace dmq;
using enginetest::MemTable;
using testsupport::messageOf;

// Indexed by the numeric value of db::TUpdateStatus, so the order has to follow the enumerators; a
// swapped pair would log wrong names for right calls.
const char* const kStatusNames[] = {"unchanged", "modified", "inserted", "deleted"};

// Records each call as "Nev:status" and runs the reaction set for that status.
class RecordingHandler : public TdmqCustomDeltaHandler
{
public:
    explicit RecordingHandler(MemTable& table) : m_table(table) {}

    std::vector<std::string> calls;
    // When empty, calls are only logged. A reaction runs inside the walk, and what it writes to
    // retry and status goes back to the walk.
    std::function<void(bool& retry, db::TUpdateStatus& status)> react;

    void HandleInsertedRecord(bool& retry, db::TUpdateStatus& status) override
    {
        Note(db::usInserted, retry, status);
    }
    void HandleDeletedRecord(bool& retry, db::TUpdateStatus& status) override
    {
        Note(db::usDeleted, retry, status);
    }
    void HandleModifiedRecord(bool& retry, db::TUpdateStatus& status) override
    {
        Note(db::usModified, retry, status);
    }
    void HandleUnmodifiedRecord(bool& retry, db::TUpdateStatus& status) override
    {
        Note(db::usUnmodified, retry, status);
    }

private:
    // The checks come first because react may overwrite both arguments: on entry status must match
    // the operation called and retry must be false, on a repeated call too. The entry is logged
    // before react runs, so it survives a reaction that throws, and the name is read before a
    // reaction can delete the record.
    void Note(db::TUpdateStatus called, bool& retry, db::TUpdateStatus& status)
    {
        EXPECT_EQ(status, called);
        EXPECT_FALSE(retry);
        calls.push_back(m_table.NevOf(CurrentRecord()) + ":" + kStatusNames[called]);
        if (react) {
            react(retry, status);
        }
    }

    // Held by reference, so the table has to outlive the handler's use of it.
    MemTable& m_table;
};

class DeltaHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        table.Define();
        table.Open();
        table.SetDeltaHandler(&handler);
    }

    void Append(const std::string& nev)
    {
        table.Append();
        table.FieldByName("Nev").SetAsString(nev);
        table.Post();
    }
    // Locate moves the table to the record that is then edited. A failed ASSERT_TRUE leaves only
    // this helper; the calling test goes on.
    void Edit(const std::string& nev, int kod)
    {
        ASSERT_TRUE(table.Locate("Nev", db::Variant(nev), 0));
        table.Edit();
        table.FieldByName("Kod").SetAsInteger(kod);
        table.Post();
    }
    void Delete(const std::string& nev)
    {
        ASSERT_TRUE(table.Locate("Nev", db::Variant(nev), 0));
        table.Delete();
    }

    // Declared before handler, which binds to it on construction and is destroyed first.
    MemTable table;
    RecordingHandler handler{table};
};

struct StatusCase
{
    const char* name;
    // Applied to record "R" with versioning on: a = append, e = edit, d = delete. Without
    // "a" the record was stored before versioning began.
    const char* steps;
    const char* call;
};

const StatusCase kStatusCases[] = {
    {"Unchanged", "", "R:unchanged"},
    {"Modified", "e", "R:modified"},
    {"ModifiedTwice", "ee", "R:modified"},
    {"Inserted", "a", "R:inserted"},
    {"InsertedThenChangedCountsAsInserted", "ae", "R:inserted"},
    {"InsertedThenDeletedCountsAsUnchanged", "ad", "R:unchanged"},
    {"InsertedChangedDeletedCountsAsUnchanged", "aed", "R:unchanged"},
    {"Deleted", "d", "R:deleted"},
    {"ModifiedThenDeletedCountsAsDeleted", "ed", "R:deleted"},
};

class DeltaStatusTest : public DeltaHandlerTest, public ::testing::WithParamInterface<StatusCase>
{};

TEST_P(DeltaStatusTest, HandsTheRecordToTheOperationOfItsHistory)
{
    const StatusCase& c = GetParam();
    const std::string steps = c.steps;
    // Appended after versioning begins, the record would count as inserted. For "ed" R is stored
    // here, Kod becomes 1, R is deleted, and the one call is R:deleted.
    if (steps.find('a') == std::string::npos) {
        Append("R");
    }
    table.SetEnableVersioning(true);
    table.SetVersioningMode(mtvmAllSinceCheckPoint);
    int kod = 0;
    for (const char step : steps) {
        if (step == 'a') {
            Append("R");
        } else if (step == 'e') {
            // Counting up gives each edit a new value, 1 and then 2 for "ee", so no edit writes
            // back what is already stored.
            Edit("R", ++kod);
        } else {
            Delete("R");
        }
    }
    handler.WalkChangedRecords();
    // Comparing the whole list also proves that the record is handed over once, however many steps
    // it went through.
    EXPECT_EQ(handler.calls, std::vector<std::string>{c.call});
}

INSTANTIATE_TEST_SUITE_P(Histories, DeltaStatusTest, ::testing::ValuesIn(kStatusCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Append leaves Kod empty and the edits write 1 and 2, so the chain runs 2, 1, empty. The oldest
// version must give "" and the current record "2"; a "1" would mean the search stopped one version
// early.
TEST_F(DeltaHandlerTest, OldestVersionIsTheEndOfTheChain)
{
    Append("R");
    table.SetEnableVersioning(true);
    table.SetVersioningMode(mtvmAllSinceCheckPoint);
    Edit("R", 1);
    Edit("R", 2);
    std::vector<std::string> kods;
    handler.react = [&](bool&, db::TUpdateStatus&) {
        TdmqRecord* oldest = handler.OldestVersion();
        EXPECT_EQ(table.Store().PriorVersionOf(oldest), nullptr);
        EXPECT_NE(oldest, handler.CurrentRecord());
        // Field reads follow the override, which is how one field object shows two versions. It is
        // lifted with nullptr before the walk goes on.
        table.SetRecordOverride(oldest);
        kods.push_back(table.FieldByName("Kod").AsString());
        table.SetRecordOverride(handler.CurrentRecord());
        kods.push_back(table.FieldByName("Kod").AsString());
        table.SetRecordOverride(nullptr);
    };
    handler.WalkChangedRecords();
    EXPECT_EQ(kods, (std::vector<std::string>{"", "2"}));
    EXPECT_EQ(handler.CurrentRecord(), nullptr);
}

TEST_F(DeltaHandlerTest, RetryCallsTheOperationOfTheStatusTheHandlerChose)
{
    table.SetEnableVersioning(true);
    Append("R");
    handler.react = [&](bool& retry, db::TUpdateStatus& status) {
        // Only the first status is answered with a retry. The second call arrives as usModified,
        // leaves retry false and so ends the repetition.
        if (status == db::usInserted) {
            retry = true;
            status = db::usModified;
        }
    };
    handler.WalkChangedRecords();
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"R:inserted", "R:modified"}));
}

TEST_F(DeltaHandlerTest, AStatusOutsideTheFourEndsTheRetries)
{
    Append("R");
    // Retry is requested on each call, so the status 7, which belongs to no operation, is the only
    // thing that can stop the repetition.
    handler.react = [&](bool& retry, db::TUpdateStatus& status) {
        retry = true;
        status = static_cast<db::TUpdateStatus>(7);
    };
    handler.WalkChangedRecords();
    EXPECT_EQ(handler.calls, std::vector<std::string>{"R:unchanged"});
}

TEST_F(DeltaHandlerTest, EmptyStoreCallsNothingAndStillRefreshesEveryTableOfTheStore)
{
    table.Close();
    table.SetAttachMaxCount(2);
    table.Open();
    MemTable attached("Attached");
    attached.SetAttachedTo(&table);
    attached.Open();
    for (const bool autoRefresh : {true, false}) {
        SCOPED_TRACE(autoRefresh);
        int ownRefreshes = 0;
        int attachedRefreshes = 0;
        // Both counters start at zero in each round. With automatic refresh on, a walk over no
        // records still refreshes each table once; with it off, neither is refreshed, and the flag
        // keeps the value it had before the walk.
        table.AfterRefresh = [&](db::TDataSet&) { ++ownRefreshes; };
        attached.AfterRefresh = [&](db::TDataSet&) { ++attachedRefreshes; };
        table.SetAttachedAutoRefresh(autoRefresh);
        handler.react = [&](bool&, db::TUpdateStatus&) {
            EXPECT_FALSE(table.AttachedAutoRefresh());
        };
        handler.WalkChangedRecords();
        EXPECT_TRUE(handler.calls.empty());
        EXPECT_EQ(ownRefreshes, autoRefresh ? 1 : 0);
        EXPECT_EQ(attachedRefreshes, autoRefresh ? 1 : 0);
        EXPECT_EQ(table.AttachedAutoRefresh(), autoRefresh);
    }
}

// The throw comes while A is handled, so B is never reached. The exception arrives at the caller
// unchanged, yet automatic refresh is on again, one refresh has run and the table accepts another
// record.
TEST_F(DeltaHandlerTest, AFailingHandlerEndsTheWalkAfterTheTableIsGivenBack)
{
    Append("A");
    Append("B");
    int refreshes = 0;
    table.AfterRefresh = [&](db::TDataSet&) { ++refreshes; };
    handler.react = [](bool&, db::TUpdateStatus&) { throw EMemTableError("stop"); };
    EXPECT_EQ(messageOf([&] { handler.WalkChangedRecords(); }), "stop");
    EXPECT_EQ(handler.calls, std::vector<std::string>{"A:unchanged"});
    EXPECT_TRUE(table.AttachedAutoRefresh());
    EXPECT_EQ(refreshes, 1);
    Append("C");
    EXPECT_EQ(table.RecordCount(), 3);
}

TEST_F(DeltaHandlerTest, HandlerThatDeletesAndAppendsRecordsDuringTheWalk)
{
    for (const char* nev : {"A", "B", "C", "D"}) {
        Append(nev);
    }
    handler.react = [&](bool& retry, db::TUpdateStatus&) {
        // Note logs before it reacts, so the size is 1 during the first call; later calls leave
        // the table alone.
        if (handler.calls.size() > 1) {
            return;
        }
        // The current record and a later one leave the store; enough new ones are appended to
        // make the slot list grow, and the freed slots are taken again.
        Delete("A");
        Delete("C");
        for (int i = 0; i < 300; ++i) {
            Append("N" + std::to_string(i));
        }
        // Asks for A again although A has just been deleted, so the walk must notice that its
        // record is gone.
        retry = true;
    };
    handler.WalkChangedRecords();
    // Slot 0 and 2 hold new records now: A is not handed on again, C not at all; of the new
    // records only the one in slot 2 lies inside the walk.
    ASSERT_EQ(handler.calls.size(), 4u);
    EXPECT_EQ(handler.calls[0], "A:unchanged");
    EXPECT_EQ(handler.calls[1], "B:unchanged");
    EXPECT_EQ(handler.calls[2].substr(0, 1), "N");
    EXPECT_EQ(handler.calls[3], "D:unchanged");
    // Four records less two deleted plus 300 appended.
    EXPECT_EQ(table.RecordCount(), 302);
}

// A handler serves one table and a table has one handler, so each assignment must undo the older
// tie on both sides. A handler left without a table refuses to walk.
TEST_F(DeltaHandlerTest, AssigningAHandlerTakesTheTableFromThePreviousOne)
{
    RecordingHandler second(table);
    EXPECT_EQ(handler.DataSet(), &table);
    table.SetDeltaHandler(&second);
    EXPECT_EQ(table.DeltaHandler(), &second);
    EXPECT_EQ(second.DataSet(), &table);
    EXPECT_EQ(handler.DataSet(), nullptr);
    EXPECT_EQ(messageOf([&] { handler.WalkChangedRecords(); }),
              "Delta handler is not assigned to any memorytables.");

    // The same rule seen from the handler: moving it to another table clears the first table's
    // pointer.
    MemTable other("Other");
    other.SetDeltaHandler(&second);
    EXPECT_EQ(table.DeltaHandler(), nullptr);
    EXPECT_EQ(second.DataSet(), &other);
}

// Tries both orders of destruction, since either side would otherwise keep a dangling pointer:
// first the table goes before its handler, then the handler before its table.
TEST(DeltaHandler, EachForgetsTheOtherWhenItGoesAway)
{
    TdmqCustomDeltaHandler handler;
    {
        MemTable table;
        table.Define();
        table.Open();
        table.SetDeltaHandler(&handler);
        handler.WalkChangedRecords();
    }
    EXPECT_EQ(handler.DataSet(), nullptr);
    EXPECT_EQ(messageOf([&] { handler.WalkChangedRecords(); }),
              "Delta handler is not assigned to any memorytables.");

    MemTable table;
    {
        TdmqCustomDeltaHandler shortLived;
        table.SetDeltaHandler(&shortLived);
    }
    EXPECT_EQ(table.DeltaHandler(), nullptr);
}

// CloseBlob is the framework's; a table exposes it here.
class BlobTable : public MemTable
{
public:
    using MemTable::CloseBlob;
};

TEST(CloseBlob, BrowseBufferShowsTheStoredValueAgainAndAnEditKeepsItsValue)
{
    BlobTable table;
    table.Define();
    table.Open();
    table.Append();
    table.FieldByName("Megj").SetAsString("posted");
    table.Post();
    // While browsing, closing the blob must not lose the posted value.
    table.CloseBlob(table.FieldByName("Megj"));
    EXPECT_EQ(table.FieldByName("Megj").AsString(), "posted");

    table.Edit();
    table.FieldByName("Megj").SetAsString("edited");
    // During an edit the unposted text has to survive the call, or Post would store the old value.
    table.CloseBlob(table.FieldByName("Megj"));
    EXPECT_EQ(table.FieldByName("Megj").AsString(), "edited");
    table.Post();
    EXPECT_EQ(table.FieldByName("Megj").AsString(), "edited");

    table.Append();
    table.FieldByName("Megj").SetAsString("new");
    table.CloseBlob(table.FieldByName("Megj"));
    // Kod is closed as well, in the middle of an insert, and the pending Megj must stay as it was.
    table.CloseBlob(table.FieldByName("Kod"));
    EXPECT_EQ(table.FieldByName("Megj").AsString(), "new");
    table.Post();
    EXPECT_EQ(table.FieldByName("Megj").AsString(), "new");
}

} // namespace
