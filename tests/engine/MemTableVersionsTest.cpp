/*
 * Checks record versioning: how edits, inserts and deletes inside nested transactions are kept as
 * chains of prior versions, then undone by rollback or settled by commit. A helper table makes
 * changes through the dataset calls, so that each goes through the normal Edit, Append, Delete and
 * Post path, and looks at the outcome both through the cursor and directly in the store's slots.
 * The two views differ on purpose, since a deleted record disappears from the cursor but can
 * remain in its slot. The last tests build long chains and take them through store growth, a save
 * and load, and a rollback.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/dmqMemBinaryStreamFormat.h"
#include "engine/dmqMemTable.h"
#include "engine/dmqMemTable_Internal.h"
#include "platform/Streams.h"
#include "tests/engine/MemTableFixture.h"

namespace {

using enginetest::MemTable;

// Adds name-based shortcuts to the test table. Those that go through the dataset move its cursor,
// so a test can't rely on the current record after calling them.
class VersionTable : public MemTable
{
public:
    // Puts the cursor on the record named nev.
    void Go(const std::string& nev)
    {
        // The first match wins. A missing name marks the test as failed but doesn't stop it, so
        // the caller carries on with the cursor at the end.
        for (First(); !Eof(); Next()) {
            if (FieldByName("Nev").AsString() == nev) {
                return;
            }
        }
        ADD_FAILURE() << "no record " << nev;
    }

    // One call is one Edit and Post, and so at most one new prior version; the chain lengths
    // expected in the tests count on this.
    void SetKodOf(const std::string& nev, std::int32_t kod)
    {
        Go(nev);
        Edit();
        FieldByName("Kod").SetAsInteger(kod);
        Post();
    }

    void AppendRow(const std::string& nev, std::int32_t kod)
    {
        Append();
        FieldByName("Nev").SetAsString(nev);
        FieldByName("Kod").SetAsInteger(kod);
        Post();
    }

    // Nev=Kod of every record the table shows, in row order.
    std::string Contents()
    {
        std::string text;
        for (First(); !Eof(); Next()) {
            text += (text.empty() ? "" : " ") + FieldByName("Nev").AsString() + "=" +
                    FieldByName("Kod").AsString();
        }
        return text;
    }

    // Scans the slots instead of using the cursor, so it also finds deleted records that are still
    // kept. Freed slots stay in the count and read as null, hence the null check.
    dmq::TdmqRecord* StoreRecordOf(const std::string& nev)
    {
        for (int i = 0; i < Store().SlotCount(); ++i) {
            dmq::TdmqRecord* record = Store().SlotRecord(i);
            if (record != nullptr && NevOf(record) == nev) {
                return record;
            }
        }
        return nullptr;
    }
};

// Multi-version versioning; a=1, b=2, c=3 stored before any transaction.
class VersionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        table.Define();
        table.SetEnableVersioning(true);
        table.SetVersioningMode(dmq::mtvmAllSinceCheckPoint);
        table.Open();
        table.AppendRow("a", 1);
        table.AppendRow("b", 2);
        table.AppendRow("c", 3);
    }

    std::int32_t Level() { return table.Store().StoreTransactionLevel(); }

    VersionTable table;
};

// Covers the ways a record can change in one level: edited twice, inserted, inserted and then
// edited, deleted. Rollback must pass over the intermediate 10 and return a to 1, and remove d
// altogether instead of undoing only its edit.
TEST_F(VersionsTest, RollbackUndoesEveryChangeOfTheLevel)
{
    table.BeginTransaction();
    EXPECT_EQ(Level(), 1);
    table.SetKodOf("a", 10);
    table.SetKodOf("a", 11);
    table.AppendRow("d", 4);
    table.SetKodOf("d", 40);
    table.Go("b");
    table.Delete();
    EXPECT_EQ(table.Store().DeletedKeptCount(), 1u);
    table.AppendRow("e", 5);
    EXPECT_EQ(table.Contents(), "a=11 c=3 d=40 e=5");
    // Noted before the rollback, since afterwards e can no longer be looked up.
    const std::int32_t eSlot = table.StoreRecordOf("e")->StoreSlot;

    table.RollbackTransaction();
    EXPECT_EQ(Level(), 0);
    EXPECT_EQ(table.Contents(), "a=1 b=2 c=3");
    EXPECT_EQ(table.Store().DeletedKeptCount(), 0u) << "the rolled-back delete is no longer kept";
    // The record a is back to the state it had before the transaction, status included: inserted,
    // not modified, and with no prior version left over.
    dmq::TdmqRecord* a = table.StoreRecordOf("a");
    EXPECT_EQ(a->ChangeStatus, db::usInserted);
    EXPECT_EQ(table.Store().PriorVersionOf(a), nullptr);

    // The slots of the records inserted inside the transaction are free again, the last
    // freed taken first.
    EXPECT_EQ(table.Store().SlotRecord(eSlot), nullptr);
    // The rollback freed the slots of d and e, so f fits without the store growing and takes the
    // slot of e.
    const int slots = table.Store().SlotCount();
    table.AppendRow("f", 6);
    EXPECT_EQ(table.Store().SlotCount(), slots);
    EXPECT_EQ(table.StoreRecordOf("f")->StoreSlot, eSlot);
}

// Committing the outermost level drops both older states of a, 1 and 10, but keeps its modified
// status. The delete of b stays on record: b is hidden from the cursor, yet its slot holds it with
// deleted status and it still counts as kept.
TEST_F(VersionsTest, CommitKeepsTheLatestStateWithoutVersions)
{
    table.BeginTransaction();
    table.SetKodOf("a", 10);
    table.SetKodOf("a", 11);
    table.Go("b");
    table.Delete();
    table.CommitTransaction();

    EXPECT_EQ(Level(), 0);
    EXPECT_EQ(table.Contents(), "a=11 c=3");
    dmq::TdmqRecord* a = table.StoreRecordOf("a");
    EXPECT_EQ(a->ChangeStatus, db::usModified);
    EXPECT_EQ(table.Store().PriorVersionOf(a), nullptr);
    EXPECT_EQ(a->VersionLevel, 0);
    dmq::TdmqRecord* b = table.StoreRecordOf("b");
    ASSERT_NE(b, nullptr) << "a committed delete stays in its slot";
    EXPECT_EQ(b->ChangeStatus, db::usDeleted);
    EXPECT_EQ(table.Store().DeletedKeptCount(), 1u);
}

// An inner commit hands its changes to the outer level, whose rollback then undoes them too.
TEST_F(VersionsTest, InnerCommitKeepsWhatTheOuterRollbackNeeds)
{
    // Level 2 changes a from 10 to 20, adds d and deletes b. After the inner commit these belong
    // to level 1, so the store must still know that a was 1 before the outer transaction and that
    // b existed.
    table.BeginTransaction();
    table.SetKodOf("a", 10);
    table.BeginTransaction();
    EXPECT_EQ(Level(), 2);
    table.SetKodOf("a", 20);
    table.AppendRow("d", 4);
    table.SetKodOf("d", 40);
    table.Go("b");
    table.Delete();
    table.CommitTransaction();
    EXPECT_EQ(Level(), 1);
    EXPECT_EQ(table.Contents(), "a=20 c=3 d=40");

    table.RollbackTransaction();
    EXPECT_EQ(Level(), 0);
    EXPECT_EQ(table.Contents(), "a=1 b=2 c=3");
    EXPECT_EQ(table.Store().DeletedKeptCount(), 0u);
}

// Only the changes of level 2 are undone: a goes from 20 back to 10, not to 1, and d disappears.
// The outer commit then settles on 10 and leaves no prior version.
TEST_F(VersionsTest, InnerRollbackKeepsTheOuterLevelsChanges)
{
    table.BeginTransaction();
    table.SetKodOf("a", 10);
    table.BeginTransaction();
    table.SetKodOf("a", 20);
    table.AppendRow("d", 4);
    table.RollbackTransaction();
    EXPECT_EQ(table.Contents(), "a=10 b=2 c=3");
    table.CommitTransaction();
    EXPECT_EQ(table.Contents(), "a=10 b=2 c=3");
    EXPECT_EQ(table.Store().PriorVersionOf(table.StoreRecordOf("a")), nullptr);
}

// An edit that changes nothing inside a transaction does not make the record part of it: the
// rollback keeps the change made before the transaction.
TEST_F(VersionsTest, AnUnchangedEditIsNoChangeOfTheLevel)
{
    // This edit leaves a prior version with Kod 1 behind. If the empty edit below marked the
    // record as changed at level 1, the rollback would step back to that version and show a=1.
    table.SetKodOf("a", 10);
    table.BeginTransaction();
    table.Go("a");
    table.Edit();
    table.Post();
    table.RollbackTransaction();
    EXPECT_EQ(table.Contents(), "a=10 b=2 c=3");
}

// With no level open both calls must leave the chain alone: the prior version with Kod 1 survives,
// where a real commit would have dropped it. The level also can't go below 0.
TEST_F(VersionsTest, CommitAndRollbackOutsideATransactionDoNothing)
{
    table.SetKodOf("a", 10);
    table.CommitTransaction();
    table.RollbackTransaction();
    EXPECT_EQ(Level(), 0);
    EXPECT_EQ(table.Contents(), "a=10 b=2 c=3");
    EXPECT_NE(table.Store().PriorVersionOf(table.StoreRecordOf("a")), nullptr);
    table.Store().LowerTransactionLevel();
    EXPECT_EQ(Level(), 0);
}

// One version since the check point: three edits keep only the state before the first one.
TEST(VersionsOneSinceCheckPoint, ThreeEditsKeepOnePriorVersion)
{
    // No versioning mode is set, so the table runs in its default, which keeps one version. The
    // values go 1, 2, 3, 4, and the single prior version holds 1, not 3.
    VersionTable table;
    table.Define();
    table.SetEnableVersioning(true);
    table.Open();
    table.AppendRow("a", 1);
    table.SetKodOf("a", 2);
    table.SetKodOf("a", 3);
    table.SetKodOf("a", 4);
    dmq::TdmqRecord* a = table.StoreRecordOf("a");
    EXPECT_EQ(a->ChangeStatus, db::usModified);
    dmq::TdmqRecord* prior = table.Store().PriorVersionOf(a);
    ASSERT_NE(prior, nullptr);
    EXPECT_EQ(table.Store().PriorVersionOf(prior), nullptr);
    table.SetRecordOverride(prior);
    EXPECT_EQ(table.FieldByName("Kod").AsInteger(), 1);
    table.SetRecordOverride(nullptr);
    // One version per record isn't enough to undo nested levels, so transactions are refused in
    // this mode.
    EXPECT_THROW(table.BeginTransaction(), dmq::EMemTableError);
}

// Long chains of prior versions, in records the slab holds (one attach slot) and in records
// too large for it (600): every version keeps its state while the store grows around the chain,
// through a save with the deltas (of the records the table shows) and a load into another table,
// and a rollback walks back through all of them.
class LongChainsTest : public ::testing::TestWithParam<int>
{
protected:
    void Prepare(VersionTable& table)
    {
        table.SetAttachMaxCount(GetParam());
        table.Define();
        table.SetEnableVersioning(true);
        table.SetVersioningMode(dmq::mtvmAllSinceCheckPoint);
        table.Open();
        // Makes sure the parameter really selects the intended kind of storage: 600 attach slots
        // must push a record past the slab's largest block, and 1 must not. Otherwise both runs
        // would test the same path.
        ASSERT_EQ(table.Store().RecordAllocSize() >
                      static_cast<int>(dmq::TdmqStoreSlab::kLargestBlock),
                  GetParam() > 1);
    }

    // Kod and ChangeStatus of every older version of record, newest first.
    static std::vector<std::pair<std::int32_t, int>> ChainOf(VersionTable& table,
                                                             dmq::TdmqRecord* record)
    {
        // Follows the prior-version links until null. Each version is made the record override for
        // a moment so its Kod can be read through the ordinary field, and the override is cleared
        // at the end.
        std::vector<std::pair<std::int32_t, int>> chain;
        for (dmq::TdmqRecord* v = table.Store().PriorVersionOf(record); v != nullptr;
             v = table.Store().PriorVersionOf(v)) {
            table.SetRecordOverride(v);
            chain.emplace_back(table.FieldByName("Kod").AsInteger(), v->ChangeStatus);
        }
        table.SetRecordOverride(nullptr);
        return chain;
    }
};

TEST_P(LongChainsTest, VersionsKeepTheirStatesThroughGrowthSaveLoadAndRollback)
{
    VersionTable table;
    Prepare(table);
    table.AppendRow("a", 0);
    table.AppendRow("b", -1);
    table.BeginTransaction();
    std::vector<std::pair<std::int32_t, int>> expected;
    constexpr int kEdits = 200;
    // After edit i the newest prior version holds i - 1, so entries go in at the front: i = 2
    // gives {1, modified}, {0, inserted}. Only the oldest has inserted status. The row appended
    // after each edit makes the store grow while the chain is in use.
    for (int i = 1; i <= kEdits; ++i) {
        table.SetKodOf("a", i);
        expected.insert(expected.begin(), {i - 1, i == 1 ? db::usInserted : db::usModified});
        table.AppendRow("n" + std::to_string(i), i);
    }
    table.Go("b");
    table.Delete();
    ASSERT_EQ(ChainOf(table, table.StoreRecordOf("a")), expected);
    // The delete keeps the state before it as a prior version, so b has a chain of one although it
    // was never edited.
    const std::vector<std::pair<std::int32_t, int>> deleted = {{-1, db::usInserted}};
    EXPECT_EQ(ChainOf(table, table.StoreRecordOf("b")), deleted);

    dmq::TdmqBinaryStreamFormat format;
    format.sfDeltas = dmq::sfSaveDeltas;
    format.sfDontFilterDeltas = dmq::sfSaveDontFilterDeltas;
    platform::TMemoryStream stream;
    table.SaveToStreamUsingFormat(stream, &format);
    VersionTable loaded;
    // The loading table gets the same definitions, versioning mode and attach count before it
    // reads. The stream has to be rewound, because saving leaves its position at the end.
    Prepare(loaded);
    stream.SetPosition(0);
    loaded.LoadFromStreamUsingFormat(stream, &format);
    ASSERT_NE(loaded.StoreRecordOf("a"), nullptr);
    EXPECT_EQ(ChainOf(loaded, loaded.StoreRecordOf("a")), expected);
    ASSERT_NE(loaded.StoreRecordOf("n1"), nullptr);
    EXPECT_EQ(ChainOf(loaded, loaded.StoreRecordOf("n1")),
              ChainOf(table, table.StoreRecordOf("n1")));

    // The rollback has to undo 200 edits of a, remove the 200 added rows and bring back b, leaving
    // no chain behind.
    table.RollbackTransaction();
    EXPECT_EQ(table.Contents(), "a=0 b=-1");
    EXPECT_TRUE(ChainOf(table, table.StoreRecordOf("a")).empty());
}

// The suffix names each run after where its records are stored, so a failure shows which of the
// two is affected.
INSTANTIATE_TEST_SUITE_P(Records, LongChainsTest, ::testing::Values(1, 600), [](const auto& info) {
    return std::string(info.param > 1 ? "OnTheHeap" : "InTheSlab");
});

} // namespace
