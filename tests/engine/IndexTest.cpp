/*
 * Checks the memory table's indexes against orders worked out by hand, a second copy of the sort,
 * and plain vectors. A test adds records, builds an index by name and fields, and compares its
 * entries, mostly written out as names by Order, with the expected list. Searches use key records
 * taken from the table's store, which the fixture collects and frees at the end. Several tests
 * turn indexes off, reuse store slots or filter records in between, to see that an index is
 * rebuilt and searched correctly afterwards.
 */
#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/dmqMemTable_Internal.h"
#include "tests/engine/MemTableFixture.h"

namespace {

using dmq::TdmqIndex;
using dmq::TdmqRecord;
using enginetest::MemTable;

// Gives a test its own open table, so slots and index definitions start afresh. Tests that need
// several independent runs build further tables of their own.
class IndexTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        table.Define();
        table.Open();
    }

    TdmqIndex& addIndex(const std::string& name, const std::string& fields,
                        db::TIndexOptions options = 0)
    {
        return table.AddTableIndex(name, fields, options);
    }

    // A key record with Kod set.
    TdmqRecord* kodKey(std::int32_t kod)
    {
        TdmqRecord* key = table.Store().AllocateRecord();
        table.StoreVariantInField(key, table.FieldByName("Kod"), db::Variant(kod));
        // TearDown gives the record back to the store, so the calling test must not free it.
        keys.push_back(key);
        return key;
    }

    // Runs before the members are destroyed, while the store that owns the key records still
    // exists.
    void TearDown() override
    {
        for (TdmqRecord* key : keys) {
            table.Store().FreeRecord(key, false);
        }
    }

    MemTable table;
    std::vector<TdmqRecord*> keys;
};

TEST_F(IndexTest, EqualKeysSortByStoreSlotAndDescendingReversesThem)
{
    // By slot, key 1 is at 1, 3, 5 (b d f), key 2 at 0, 2, 6 (a c g) and key 3 at 4 (e). That
    // gives the ascending order expected below.
    const std::int32_t kods[] = {2, 1, 2, 1, 3, 1, 2};
    const char* names[] = {"a", "b", "c", "d", "e", "f", "g"};
    for (int i = 0; i < 7; ++i) {
        // As loaded records: no index position of their own.
        table.Add(names[i], kods[i])->IndexPosition = -1;
    }
    EXPECT_EQ(table.Order(addIndex("ByKod", "Kod")), "b d f a c g e");
    db::TIndexDef& def = table.IndexDefs().Add("ByKodDesc", "Kod", db::ixDescending);
    def.DescFields = "Kod";
    // The definition alone builds nothing that can be listed; this call creates the index, which
    // is then fetched by name.
    table.SyncIndexesWithDefs();
    // Built by name and options: every field descending, ties in descending slot order.
    EXPECT_EQ(table.Order(*table.Indexes().IndexByName("ByKodDesc")), "e g c a f d b");
}

// The sort exactly as given: recursive median-of-three partitions, then one insertion pass.
void referenceSort(const TdmqIndex& index, std::vector<TdmqRecord*>& v, int lo, int hi)
{
    const auto cmp = [&](TdmqRecord* a, TdmqRecord* b) {
        return index.CompareKeys(nullptr, a, b, true, false);
    };
    // Parts of five elements or fewer are left unsorted here; the caller's insertion pass puts
    // them in order.
    if (hi - lo <= 4) {
        return;
    }
    // Three compare-and-swap steps order the first, middle and last elements, so the middle one is
    // their median. For 0 to 599 the middle is 299. The order of these steps decides where equal
    // keys end up, so it must not be changed.
    const int mid = (lo + hi) / 2;
    if (cmp(v[lo], v[mid]) > 0) {
        std::swap(v[lo], v[mid]);
    }
    if (cmp(v[lo], v[hi]) > 0) {
        std::swap(v[lo], v[hi]);
    }
    if (cmp(v[mid], v[hi]) > 0) {
        std::swap(v[mid], v[hi]);
    }
    std::swap(v[mid], v[hi - 1]);
    // Held as a record pointer, not as a position, because the swaps below move records about
    // while the scans still compare with this one.
    TdmqRecord* pivot = v[hi - 1];
    int i = lo;
    int j = hi - 1;
    for (;;) {
        // Both scans stop at a key equal to the pivot, so equal records are swapped too. The
        // bounds keep i at hi or below, whatever the comparison returns.
        while (i + 1 <= hi && cmp(v[i], pivot) < 0) {
            ++i;
        }
        while (j - 1 >= lo && cmp(v[j], pivot) > 0) {
            --j;
        }
        if (i > j) {
            break;
        }
        // Also runs when i equals j; the swap then changes nothing, but the two steps after it
        // make the indexes cross and end the loop.
        std::swap(v[i], v[j]);
        ++i;
        --j;
    }
    std::swap(v[i], v[hi - 1]);
    referenceSort(index, v, lo, j);
    referenceSort(index, v, i + 1, hi);
}

TEST_F(IndexTest, SortMatchesThePlainAlgorithmOnRandomKeysWithTies)
{
    const std::uint32_t seed = 4711;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::vector<TdmqRecord*> collected;
    for (int i = 0; i < 600; ++i) {
        // 600 records share seven keys, 0 to 6, so there are long runs of ties.
        TdmqRecord* record = table.Add("r" + std::to_string(i), static_cast<int>(random() % 7));
        // Half without an index position: ties are then broken, the others stay equal.
        if (random() % 2 == 0) {
            record->IndexPosition = -1;
        }
        collected.push_back(record);
    }
    TdmqIndex& index = addIndex("ByKod", "Kod");
    // Starts from the order in which the records were added. Equal keys stay where the partitions
    // leave them, so the result depends on this starting order as well as on the keys.
    std::vector<TdmqRecord*> expected = collected;
    referenceSort(index, expected, 0, static_cast<int>(expected.size()) - 1);
    // The closing insertion pass runs over the whole array. An entry moves left past strictly
    // greater ones only, which leaves equal ones in the order the partitions gave them.
    for (int i = 1; i < static_cast<int>(expected.size()); ++i) {
        TdmqRecord* v = expected[static_cast<std::size_t>(i)];
        int j = i;
        while (j > 0 && index.CompareKeys(nullptr, expected[static_cast<std::size_t>(j - 1)], v,
                                          true, false) > 0) {
            expected[static_cast<std::size_t>(j)] = expected[static_cast<std::size_t>(j - 1)];
            --j;
        }
        expected[static_cast<std::size_t>(j)] = v;
    }
    ASSERT_EQ(index.Count(), 600);
    for (int i = 0; i < 600; ++i) {
        // Compares record pointers, not keys: two records with equal keys in swapped places count
        // as a failure.
        ASSERT_EQ(index.Entry(i), expected[static_cast<std::size_t>(i)]) << "position " << i;
    }
}

// One search and its expected outcome. The entry counts 20 and 21 lie on either side of the limit
// between scanning and bisecting, so most searches appear once for each method.
struct FindCase
{
    const char* name;
    int entries;
    int kodStep; // Kod of entry i: i * step / 3 with step 3 giving runs of equal keys
    std::int32_t key;
    bool nearest;
    int position;
    bool found;
    // The sign of FindKey's result, as -1, 0 or 1; the size of the number is not part of what is
    // tested.
    int resultSign;
};

// Even keys 0, 2, 4, ... (step 6 / 3 = 2); with step 1, runs of three equal keys.
const FindCase kFindCases[] = {
    {"ScanBetweenKeysTakesTheGreaterAsFound", 20, 6, 5, true, 3, true, -1},
    {"BisectBetweenKeysGivesTheGreaterAsNotFound", 21, 6, 5, true, 3, false, -1},
    {"ScanBeyondEveryKey", 20, 6, 100, true, 20, false, 1},
    {"BisectBeyondEveryKey", 21, 6, 100, true, 21, false, 1},
    {"ScanExact", 20, 6, 8, false, 4, true, 0},
    {"BisectExact", 21, 6, 8, false, 4, true, 0},
    {"BisectFirstOfEqualKeys", 21, 1, 4, false, 12, true, 0},
    {"ScanFirstOfEqualKeys", 20, 1, 4, false, 12, true, 0},
};

class FindKeyTest : public IndexTest, public ::testing::WithParamInterface<FindCase>
{};

// With step 6 the keys run 0, 2, 4, 6, so a nearest search for 5 lands on 6 at position 3; the
// scan reports it as found, the bisection does not. With step 1, entry i has key i / 3, so key 4
// fills positions 12 to 14 and the first of them, 12, is expected.
TEST_P(FindKeyTest, ScanUpToTwentyEntriesBisectAbove)
{
    const FindCase& c = GetParam();
    for (int i = 0; i < c.entries; ++i) {
        table.Add("r" + std::to_string(i), i * c.kodStep / 3);
    }
    TdmqIndex& index = addIndex("ByKod", "Kod");
    // No case expects -2, so a position that FindKey leaves unwritten fails the test.
    int position = -2;
    bool found = false;
    const int result = index.FindKey(nullptr, kodKey(c.key), c.nearest, false, position, found);
    EXPECT_EQ(position, c.position);
    EXPECT_EQ(found, c.found);
    // Reduces the result to its sign: a positive number gives 1 - 0, a negative one 0 - 1.
    EXPECT_EQ((result > 0) - (result < 0), c.resultSign);
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Index, FindKeyTest, ::testing::ValuesIn(kFindCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IndexTest, EmptyIndexFindsNothing)
{
    TdmqIndex& index = addIndex("ByKod", "Kod");
    // Both variables start with values opposite to the expected ones, which proves that FindKey
    // writes them even when there are no entries.
    int position = 0;
    bool found = true;
    EXPECT_EQ(index.FindKey(nullptr, kodKey(1), true, false, position, found), 0);
    EXPECT_EQ(position, -1);
    EXPECT_FALSE(found);
}

// Follows one key index and the row order through an insert, two edits and a delete, without
// asking for a rebuild in between.
TEST_F(IndexTest, InsertEditAndDeleteKeepTheirPlaceInAKeyIndex)
{
    TdmqRecord* a = table.Add("a", 10);
    TdmqRecord* b = table.Add("b", 30);
    TdmqRecord* c = table.Add("c", 20);
    TdmqIndex& index = addIndex("ByKod", "Kod");
    TdmqIndex& rowOrder = table.Indexes().RowOrder();
    EXPECT_EQ(table.Order(index), "a c b");
    table.Add("d", 25);
    EXPECT_EQ(table.Order(index), "a c d b");
    // The key falls from 30 to 5, so b must leave the last place and go to the front.
    table.SetKod(b, 5);
    EXPECT_EQ(table.Order(index), "b a c d");
    // Writes the key that a already has; the entry must be found and put back in the same place.
    table.SetKod(a, 10);
    EXPECT_EQ(table.Order(index), "b a c d");
    table.Remove(c);
    EXPECT_EQ(table.Order(index), "b a d");
    // The row order ignores Kod: the edits moved nothing in it, and only the removed c is gone.
    EXPECT_EQ(table.Order(rowOrder), "a b d");
    EXPECT_TRUE(index.Sorted());
    EXPECT_TRUE(rowOrder.Sorted());
}

// Equal keys lie in store-slot order, so the first record added is entry 0 of the index; a
// change must find it there and leave no freed record behind.
TEST_F(IndexTest, ChangingTheFirstOfEqualKeysAtEntryZero)
{
    struct Case
    {
        const char* name;
        const char* changed;
        bool remove;
        // Used by the edit cases only; a case that removes its record carries 0 here.
        std::int32_t kod;
        const char* order;
    };
    const Case kCases[] = {
        {"delete entry 0", "a", true, 0, "b c d"},
        {"edit entry 0 to a greater key", "a", false, 3, "b c d a"},
        {"edit entry 0 to a smaller key", "a", false, 0, "a b c d"},
        {"edit entry 0 keeping its key", "a", false, 1, "a b c d"},
        {"delete the middle one", "b", true, 0, "a c d"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Every case needs the same four records in their first state, so it gets a new table, not
        // the fixture's.
        MemTable fresh;
        fresh.Define();
        fresh.Open();
        std::map<std::string, TdmqRecord*> records;
        for (const char* nev : {"a", "b", "c"}) {
            records[nev] = fresh.Add(nev, 1);
        }
        // The one greater key. Changing a to 3 must carry it past d, while 0 or 1 leaves it in
        // front.
        records["d"] = fresh.Add("d", 2);
        TdmqIndex& index = fresh.AddTableIndex("ByKod", "Kod", 0);
        ASSERT_EQ(fresh.Order(index), "a b c d");
        if (c.remove) {
            fresh.Remove(records[c.changed]);
        } else {
            fresh.SetKod(records[c.changed], c.kod);
        }
        EXPECT_EQ(fresh.Order(index), c.order);
        EXPECT_EQ(index.Count(), c.remove ? 3 : 4);
        EXPECT_TRUE(index.Sorted());
    }
}

// The same above the limit from which a change finds its record by bisecting the key: the search
// must start at the first of the equal keys, entry 0, not where the bisection met them. The sort
// leaves equal keys in no set order, so the entries are taken as it left them.
TEST_F(IndexTest, ChangingTheFirstOfEqualKeysAtEntryZeroOfABisectedIndex)
{
    // Together with the record "last" this makes 24 entries before the change and 23 after a
    // delete. The middle case takes entry 23 / 2 = 11, the last equal one entry 22.
    constexpr int kEqual = 23;
    struct Case
    {
        const char* name;
        int entry;
        bool remove;
    };
    const Case kCases[] = {
        {"delete entry 0", 0, true},
        {"edit entry 0 to a greater key", 0, false},
        {"delete the middle one", kEqual / 2, true},
        {"delete the last equal one", kEqual - 1, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        MemTable fresh;
        fresh.Define();
        fresh.Open();
        for (int i = 0; i < kEqual; ++i) {
            fresh.Add("r" + std::to_string(i), 1);
        }
        fresh.Add("last", 2);
        TdmqIndex& index = fresh.AddTableIndex("ByKod", "Kod", 0);
        // Taken before the change: afterwards the index itself can no longer say where the record
        // used to be.
        std::vector<TdmqRecord*> entries;
        for (int i = 0; i < index.Count(); ++i) {
            entries.push_back(index.Entry(i));
        }
        TdmqRecord* changed = entries[static_cast<std::size_t>(c.entry)];
        // What remains is the full expected order after a delete, and the front part of it after
        // an edit.
        entries.erase(entries.begin() + c.entry);
        std::string expected;
        for (TdmqRecord* entry : entries) {
            expected += (expected.empty() ? "" : " ") + fresh.NevOf(entry);
        }
        if (c.remove) {
            fresh.Remove(changed);
        } else {
            // The new key 3 is greater than the 2 of "last", so the changed record goes to the
            // very end.
            expected += " " + fresh.NevOf(changed);
            fresh.SetKod(changed, 3);
        }
        EXPECT_EQ(fresh.Order(index), expected);
        EXPECT_EQ(index.Count(), c.remove ? kEqual : kEqual + 1);
        EXPECT_TRUE(index.Sorted());
    }
}

TEST_F(IndexTest, UniqueIndexRefusesADuplicateAndChangesNothing)
{
    TdmqRecord* a = table.Add("a", 1);
    table.Add("b", 2);
    TdmqIndex& index = addIndex("ByNev", "Nev", db::ixUnique);
    // A second record with the same Nev as a stands for values about to be posted. It is put in
    // keys so that TearDown frees it.
    TdmqRecord* values = table.Store().CopyRecord(a, true);
    keys.push_back(values);
    try {
        // With nullptr no record is exempt from the comparison, as for an insert, so the equal key
        // of a counts as a duplicate.
        table.Indexes().CheckUnique(values, nullptr);
        ADD_FAILURE() << "no duplicate reported";
    } catch (const dmq::EMemTableDupKey& error) {
        EXPECT_STREQ(error.what(), "Duplicate index value. Operation aborted.");
    }
    // Naming a as the record being edited exempts its own entry; otherwise saving a record with
    // its key unchanged would be refused.
    EXPECT_NO_THROW(table.Indexes().CheckUnique(values, a));
    // The copied record takes no slot, and a refused check adds none, so the count is still that
    // of a and b.
    EXPECT_EQ(table.Store().SlotCount(), 2);
    EXPECT_EQ(table.Order(index), "a b");
    EXPECT_TRUE(index.Sorted());
}

TEST_F(IndexTest, CheckUniqueSeesEveryEqualKey)
{
    table.Add("a", 1);
    TdmqIndex& index = addIndex("ByNev", "Nev", db::ixUnique);
    // Two equal keys that reached the index without a check.
    TdmqRecord* x1 = table.Add("x", 2);
    TdmqRecord* x2 = table.Add("x", 3);
    ASSERT_EQ(table.Order(index), "a x x");
    // Each of the two equal records is exempted in turn. Whichever one the search meets first, a
    // check that stopped there would miss the other in one of these two calls.
    EXPECT_THROW(table.Indexes().CheckUnique(x1, x1), dmq::EMemTableDupKey);
    EXPECT_THROW(table.Indexes().CheckUnique(x2, x2), dmq::EMemTableDupKey);
}

TEST_F(IndexTest, SortOfAUniqueIndexOverDuplicatesFailsAndDropsTheDefinition)
{
    table.Add("x", 1);
    table.Add("x", 2);
    EXPECT_THROW(addIndex("ByNev", "Nev", db::ixUnique), dmq::EMemTableDupKey);
    // The failed build must leave neither a definition nor an index. The last line then uses the
    // same name again without the unique option, which succeeds over the same duplicates.
    EXPECT_EQ(table.IndexDefs().IndexOf("ByNev"), -1);
    EXPECT_EQ(table.Indexes().IndexByName("ByNev"), nullptr);
    EXPECT_NO_THROW(addIndex("ByNev", "Nev"));
}

TEST_F(IndexTest, AnIndexThatMissedChangesIsRebuiltNotMarkedSorted)
{
    table.Add("c", 3);
    TdmqIndex& index = addIndex("ByKod", "Kod");
    table.SetEnableIndexes(false);
    // Added while indexes are off, so ByKod does not hold it and has to report itself as not
    // sorted.
    table.Add("a", 1);
    EXPECT_FALSE(index.Sorted());
    table.SetEnableIndexes(true);
    // Placing b in the stale index would give "b c" and lose a. The whole index has to be rebuilt
    // at this point, which gives "a b c".
    table.Add("b", 2);
    EXPECT_TRUE(index.Sorted());
    EXPECT_EQ(table.Order(index), "a b c");
    EXPECT_EQ(table.Order(table.Indexes().RowOrder()), "c a b");
    int position = -1;
    bool found = false;
    // A search by key has to reach the record that was added while indexes were off, now at the
    // front.
    index.FindKey(nullptr, kodKey(1), false, false, position, found);
    EXPECT_TRUE(found);
    EXPECT_EQ(position, 0);
}

TEST_F(IndexTest, AnIndexThatMissesADeleteHoldsNoFreedRecord)
{
    table.Add("a", 1);
    TdmqRecord* b = table.Add("b", 2);
    table.Add("c", 3);
    TdmqIndex& index = addIndex("ByKod", "Kod");
    table.SetEnableIndexes(false);
    // Frees the record while ByKod is not being maintained; a pointer kept there would refer to
    // freed memory.
    table.Remove(b);
    // The current row order still drops it; the other index holds nothing it could misread.
    EXPECT_EQ(table.Order(table.Indexes().RowOrder()), "a c");
    EXPECT_EQ(index.Count(), 0);
    EXPECT_FALSE(index.Sorted());
    table.SetEnableIndexes(true);
    // Once indexes are on again and this one is selected, it must list exactly the two remaining
    // records.
    table.SelectIndex(&index);
    EXPECT_EQ(table.Order(index), "a c");
}

TEST_F(IndexTest, RowOrderStaysAppendOrderAfterSlotsAreReused)
{
    std::vector<TdmqRecord*> records;
    for (const char* nev : {"a", "b", "c", "d", "e", "f", "g", "h"}) {
        records.push_back(table.Add(nev, 0));
    }
    // Frees slot 1, then slot 4. The store hands out the slot freed last first, so i gets 4 and j
    // gets 1, as the two assertions confirm.
    table.Remove(records[1]);
    table.Remove(records[4]);
    TdmqRecord* i = table.Add("i", 0);
    TdmqRecord* j = table.Add("j", 0);
    ASSERT_EQ(i->StoreSlot, 4);
    ASSERT_EQ(j->StoreSlot, 1);
    TdmqIndex& rowOrder = table.Indexes().RowOrder();
    EXPECT_EQ(table.Order(rowOrder), "a c d f g h i j");
    // Forces a rebuild from the store. Taken in slot order the records would come out as "a j c d
    // i f g h"; the append order has to survive instead.
    rowOrder.SetSorted(false);
    rowOrder.RefreshIndex();
    EXPECT_EQ(table.Order(rowOrder), "a c d f g h i j");
    EXPECT_TRUE(rowOrder.Sorted());
    // Looking up an entry by its slot number and by its pointer must both give its own position,
    // including for i and j, whose slots are out of order.
    for (int n = 0; n < rowOrder.Count(); ++n) {
        int position = -1;
        rowOrder.FindRecordIDPosition(rowOrder.Entry(n)->StoreSlot, position);
        EXPECT_EQ(position, n);
        rowOrder.FindRecordPosition(rowOrder.Entry(n), position, false);
        EXPECT_EQ(position, n);
    }
}

// A rebuild without an OnFilterIndex handler writes the entries in place; with a handler that
// takes every record it appends them one by one. On random stores, slots reused and records of
// every status, both give the same entries and the same sorted and append-ordered states.
TEST_F(IndexTest, RebuildsWithoutAFilterAsWithOneThatTakesEverything)
{
    const unsigned seed = 20261216;
    std::printf("seed %u\n", seed);
    std::mt19937 random(seed);
    // Created while the table is still empty, so this index goes through all the random changes.
    TdmqIndex& byKod = addIndex("ByKod", "Kod");
    TdmqIndex& rowOrder = table.Indexes().RowOrder();
    std::vector<TdmqRecord*> records;
    int slotsOutOfOrder = 0;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // The count is drawn once, so a round makes 0 to 11 changes. About one in three is a
        // removal, provided there is something to remove.
        for (int n = static_cast<int>(random() % 12); n > 0; --n) {
            if (!records.empty() && random() % 3 == 0) {
                const auto victim = random() % records.size();
                table.Remove(records[victim]);
                // Forgets the pointer along with the record, so that a later draw cannot remove it
                // twice.
                records.erase(records.begin() + static_cast<std::ptrdiff_t>(victim));
            } else {
                records.push_back(table.Add("r" + std::to_string(round) + "." + std::to_string(n),
                                            static_cast<std::int32_t>(random() % 5)));
                records.back()->ChangeStatus = static_cast<std::uint8_t>(random() % 4);
            }
        }
        table.Store().SetEnableVersioning(random() % 2 == 0);
        // Both indexes go through the comparison: one follows the append order, the other sorts by
        // a key with many ties.
        for (TdmqIndex* index : {&rowOrder, &byKod}) {
            // The build with the handler comes first and its three results are kept; the second
            // build of the same data is then compared with them.
            table.OnFilterIndex = [](db::TDataSet&, dmq::TdmqIndex&, bool& accept) {
                accept = true;
            };
            index->RefreshIndex();
            const std::string appended = table.Order(*index);
            const bool sorted = index->Sorted();
            const bool appendOrdered = index->AppendOrdered();
            table.OnFilterIndex = nullptr;
            index->RefreshIndex();
            EXPECT_EQ(table.Order(*index), appended);
            EXPECT_EQ(index->Sorted(), sorted);
            EXPECT_EQ(index->AppendOrdered(), appendOrdered);
        }
        for (int i = 1; i < rowOrder.Count(); ++i) {
            if (rowOrder.Entry(i)->StoreSlot < rowOrder.Entry(i - 1)->StoreSlot) {
                ++slotsOutOfOrder;
                // A round counts once, however many inversions it has, so the final check means
                // more than 50 of the 300 rounds had slots out of order.
                break;
            }
        }
    }
    // Reused slots put the store's order and the append order apart.
    EXPECT_GT(slotsOutOfOrder, 50);
}

TEST_F(IndexTest, SearchesThatRespectVisibilityNeverReturnAHiddenRecord)
{
    std::vector<TdmqRecord*> records;
    for (int n = 0; n < 8; ++n) {
        // The names a to h get the keys 0 to 7, so both indexes hold the same order and the same
        // positions can be expected of both. Record 2 is "c", the one the filter hides.
        records.push_back(table.Add(std::string(1, static_cast<char>('a' + n)), n));
    }
    TdmqIndex& byKod = addIndex("ByKod", "Kod");
    table.SetOnFilterRecordEvent([](db::TDataSet& dataSet, bool& accept) {
        accept = dataSet.FieldByName("Nev").AsString() != "c";
    });
    table.SetFilteredValue(true);
    // Without active record checks the searches would have nothing to hide, and the expectations
    // below would not test visibility.
    ASSERT_TRUE(table.NeedsRecordChecks());
    // Passing a field list explicitly lets the row order be searched by Kod in the same way as
    // ByKod.
    dmq::TdmqFieldList kod;
    table.BuildFieldList(table, kod, "Kod");
    for (TdmqIndex* index : {&table.Indexes().RowOrder(), &byKod}) {
        SCOPED_TRACE(index->Name());
        int position = -1;
        // With true the hidden record is reported as -1; with false, just below, the same record
        // is found at 2.
        index->FindRecordPosition(records[2], position, true);
        EXPECT_EQ(position, -1);
        index->FindRecordPosition(records[2], position, false);
        EXPECT_EQ(position, 2);
        // The visible neighbour keeps position 3: hidden records still count as entries.
        index->FindRecordPosition(records[3], position, true);
        EXPECT_EQ(position, 3);
        bool found = false;
        index->FindKey(&kod, kodKey(2), false, true, position, found);
        EXPECT_FALSE(found);
        index->FindKey(&kod, kodKey(2), false, false, position, found);
        EXPECT_TRUE(found);
    }
}

TEST_F(IndexTest, RemovingTheCurrentIndexFallsBackToRowOrder)
{
    table.Add("a", 1);
    TdmqIndex& index = addIndex("ByKod", "Kod");
    table.SelectIndex(&index);
    EXPECT_EQ(table.IndexName(), "ByKod");
    // The row order cannot be removed: the call returns nullptr and the table still has an index
    // to fall back on.
    EXPECT_EQ(table.Indexes().RemoveIndex(&table.Indexes().RowOrder()), nullptr);
    // The caller takes ownership of the removed index. Holding it here keeps the reference named
    // index valid for the comparison that follows.
    std::unique_ptr<TdmqIndex> removed = table.Indexes().RemoveIndex(&index);
    EXPECT_EQ(removed.get(), &index);
    EXPECT_EQ(table.CurrentIndex(), &table.Indexes().RowOrder());
}

// Applies the same random inserts and deletes to the entry list and to a plain vector, then
// compares the two. About a third of the steps delete, so the list grows to several hundred
// entries.
TEST_F(IndexTest, GapBufferKeepsEntryOrderUnderMixedEdits)
{
    const std::uint32_t seed = 99;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    dmq::TdmqIndexEntries entries;
    std::vector<TdmqRecord*> plain;
    // Records are drawn from 64 with repetition, so one pointer can stand at several positions;
    // the list must treat entries by position, not by identity.
    std::vector<TdmqRecord> pool(64);
    for (int step = 0; step < 2000; ++step) {
        const int n = static_cast<int>(plain.size());
        if (n > 0 && random() % 3 == 0) {
            const int at = static_cast<int>(random() % static_cast<unsigned>(n));
            entries.Delete(at);
            plain.erase(plain.begin() + at);
        } else {
            // The range includes n itself, so appending at the end is covered too.
            const int at = static_cast<int>(random() % static_cast<unsigned>(n + 1));
            TdmqRecord* record = &pool[random() % pool.size()];
            entries.Insert(at, record);
            plain.insert(plain.begin() + at, record);
        }
    }
    ASSERT_EQ(entries.Count(), static_cast<int>(plain.size()));
    for (int n = 0; n < entries.Count(); ++n) {
        ASSERT_EQ(entries[n], plain[static_cast<std::size_t>(n)]);
    }
    // Data must present the entries as one unbroken run, wherever the last edits left the gap, so
    // the result is checked against the vector again.
    TdmqRecord** data = entries.Data();
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), data));
}

} // namespace
