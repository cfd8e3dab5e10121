/*
 * Checks that locating a record by key gives the same position with the locate cache as with a
 * plain scan, and that sorting by fields gives the same order as an index's own sort. The main
 * test changes a table at random, looks up a key in it and in an attached query after each change,
 * and compares both answers with the scan. It also counts how often the cache was active, so that
 * it cannot pass without using it. All random choices come from fixed seeds, and a failure shows
 * the seed.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/dmqMemTable.h"
#include "engine/dmqMemTable_Internal.h"
#include "tests/engine/LocateFixture.h"
#include "tests/support/SeededRandom.h"
#include "tests/support/UserLocaleScope.h"

namespace {

using enginetest::Catalogue;

// The scan of the current index, without the accelerator.
int plainScan(Catalogue& table, const std::string& fields, const db::Variant& values,
              db::TLocateOptions options)
{
    // The case and partial options are set for all the listed fields, as one Locate call applies
    // its options to the whole key.
    dmq::TdmqFieldList list;
    table.BuildFieldList(table, list, fields);
    if ((options & db::loCaseInsensitive) != 0) {
        table.SetFieldListOption(list, dmq::mtifoCaseInsensitive, fields);
    }
    if ((options & db::loPartialKey) != 0) {
        table.SetFieldListOption(list, dmq::mtifoPartial, fields);
    }
    dmq::TdmqRecord* key = table.Store().AllocateRecord();
    table.FillKeyRecord(key, fields, values);
    int position = -1;
    bool found = false;
    table.Indexes().FindByFieldList(list, key, false, true, false, position, found);
    // The key record belongs to this call and is freed before returning; thousands of scans would
    // otherwise pile up records in the store.
    table.Store().FreeRecord(key, false);
    // The position counts only when found is set. A miss becomes -1, the same value that
    // FindKeyPosition must return.
    return found ? position : -1;
}

class LocateCacheTest : public testsupport::HungarianCollationTest
{};

// Random changes of an owner and an attached, filtered query; after each one a random key is
// located in both tables, and every answer must equal the plain scan's.
TEST_F(LocateCacheTest, AnswersAsThePlainScanDoes)
{
    constexpr std::uint32_t kSeed = 20261215;
    testsupport::SeededRandom uniform(kSeed);
    SCOPED_TRACE("seed " + std::to_string(kSeed));

    Catalogue owner("Owner");
    owner.Define();
    owner.SetAttachMaxCount(2);
    owner.Open();
    Catalogue query("Query");
    query.SetAttachedTo(&owner);
    query.Open();
    // Records with CDID 3 are hidden in the query while its filter is on, so the two tables can
    // give different positions for one key.
    query.SetOnFilterRecordEvent(
        [](db::TDataSet& t, bool& accept) { accept = t.FieldByName("CDID").AsInteger() != 3; });

    const char* const kNames[] = {"alma", "Alma", "almafa", "körte", "Körte"};
    // Values that compare equal with different bits: zeros of both signs, NaNs of both signs.
    const double kSizes[] = {0.0,
                             -0.0,
                             1.5,
                             std::numeric_limits<double>::quiet_NaN(),
                             -std::numeric_limits<double>::quiet_NaN(),
                             2.0};
    const auto randomValues = [&]() {
        // FileID has 41 possible values for 150 or more starting records, so keys repeat and the
        // first match in index order is what counts.
        Catalogue::Values v{uniform(0, 40)};
        // The bounds are inclusive, so one draw in six leaves the field null. The same chance
        // applies to TipusKod and Meret.
        if (uniform(0, 5) > 0) {
            v.nev = kNames[uniform(0, 4)];
        }
        if (uniform(0, 5) > 0) {
            v.tipusKod = uniform(0, 2);
        }
        v.cdid = uniform(0, 6);
        if (uniform(0, 5) > 0) {
            v.meret = kSizes[uniform(0, 5)];
        }
        return v;
    };
    // An empty optional becomes a null variant, so null keys are looked up as well.
    const auto variantOf = [](const auto& value) {
        return value ? db::Variant(*value) : db::Variant::Null();
    };

    std::vector<dmq::TdmqRecord*> records;
    for (int i = 0; i < 150; ++i) {
        records.push_back(owner.Add(randomValues()));
    }

    const char* const kKeys[] = {"FileID",      "FileID;TipusKod", "CDID;TipusKod;Nev",
                                 "Meret",       "TipusKod;CDID",   "CDID",
                                 "CDID;FileID", "Nev;CDID"};
    int answeredByCache = 0;
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        // Rolls 0 to 75 make a change; 76 to 99 make none, which lets a cache from an earlier step
        // answer again.
        const int op = uniform(0, 99);
        // An empty list forces an insert, so the branches that pick an existing record have at
        // least one to choose from.
        if (op < 25 || records.empty()) {
            records.push_back(owner.Add(randomValues()));
        } else if (op < 27) {
            // An insert in the middle of the owner's row order.
            records.push_back(owner.Add(randomValues(), uniform(1, 20)));
        } else if (op < 45) {
            owner.Change(records[static_cast<std::size_t>(uniform(0, int(records.size()) - 1))],
                         randomValues());
        } else if (op < 50) {
            owner.Change(records[static_cast<std::size_t>(uniform(0, int(records.size()) - 1))],
                         randomValues(), false);
        } else if (op < 70) {
            const auto at = static_cast<std::size_t>(uniform(0, int(records.size()) - 1));
            owner.Remove(records[at]);
            // The pointer must go with the record, or a later step would change or read freed
            // memory.
            records.erase(records.begin() + static_cast<std::ptrdiff_t>(at));
        } else if (op < 73) {
            owner.SetEnableIndexes(!owner.EnableIndexes());
        } else if (op < 75) {
            query.SetFilteredValue(!query.Filtered());
        } else if (op < 76) {
            // What a load does.
            owner.Store().RefreshAllIndexes();
        }

        const char* fields = kKeys[uniform(0, 7)];
        db::Variant values;
        // Three keys in four are copied from an existing record. The rest are drawn at random and
        // may match nothing, so misses are tested too.
        if (uniform(0, 3) > 0 && !records.empty()) {
            // The key of a record that exists.
            dmq::TdmqRecord* record =
                records[static_cast<std::size_t>(uniform(0, int(records.size()) - 1))];
            // Makes the owner's fields read this record's values. It must be taken back before the
            // lookups, which read other records.
            owner.SetRecordOverride(record);
            std::vector<db::Variant> items;
            for (db::TField* field : owner.GetFieldList(fields)) {
                items.push_back(field->AsVariant());
            }
            owner.SetRecordOverride(nullptr);
            // A single field takes its bare value; several fields take an array in the order of
            // the field list.
            values = items.size() == 1 ? items[0] : db::Variant::Array(std::move(items));
        } else {
            const Catalogue::Values v = randomValues();
            std::vector<db::Variant> items;
            // Walks the same field list as the branch above, so the values line up with the names
            // in fields.
            for (db::TField* field : owner.GetFieldList(fields)) {
                const std::string& name = field->FieldName();
                items.push_back(name == "FileID"     ? db::Variant(v.fileId)
                                : name == "Nev"      ? variantOf(v.nev)
                                : name == "TipusKod" ? variantOf(v.tipusKod)
                                : name == "CDID"     ? db::Variant(v.cdid)
                                                     : variantOf(v.meret));
            }
            values = items.size() == 1 ? items[0] : db::Variant::Array(std::move(items));
        }
        const db::TLocateOptions options = uniform(0, 4) == 0 ? db::loCaseInsensitive : 0;
        for (Catalogue* table : {&owner, &query}) {
            SCOPED_TRACE(table->Name() + " " + fields);
            // The scan runs first, and both searches see the same data, key and options, so any
            // difference comes from the accelerated path.
            const int expected = plainScan(*table, fields, values, options);
            EXPECT_EQ(table->FindKeyPosition(fields, values, options), expected);
            answeredByCache += table->LocateCacheActive() ? 1 : 0;
        }
    }
    // 3000 steps in two tables give 6000 lookups. Without this bound the test could pass with the
    // cache hardly ever in use.
    EXPECT_GT(answeredByCache, 1500);
}

TEST_F(LocateCacheTest, ForgetsWhenTold)
{
    Catalogue table;
    table.Define();
    table.Open();
    for (int i = 0; i < 100; ++i) {
        // CDID is i % 7, so the first record with CDID 5 stands at position 5 and the first with 6
        // at position 6.
        table.Add({i, "x", 0, i % 7});
    }
    EXPECT_FALSE(table.LocateCacheActive());
    EXPECT_EQ(table.FindKeyPosition("CDID", db::Variant(5), 0), 5);
    EXPECT_TRUE(table.LocateCacheActive());
    // Dropping the cache must not affect answers: the next lookup is still right and makes the
    // cache active again.
    table.InvalidateLocateCache();
    EXPECT_FALSE(table.LocateCacheActive());
    EXPECT_EQ(table.FindKeyPosition("CDID", db::Variant(6), 0), 6);
    EXPECT_TRUE(table.LocateCacheActive());
    // Closing the table has to drop the cache too, since the records it describes go away.
    table.Close();
    EXPECT_FALSE(table.LocateCacheActive());
}

// SortByFields reads its keys once; the order must be the one the index's own sort gives.
TEST_F(LocateCacheTest, SortByFieldsOrdersAsTheIndexSortDoes)
{
    constexpr std::uint32_t kSeed = 31337;
    testsupport::SeededRandom uniform(kSeed);
    SCOPED_TRACE("seed " + std::to_string(kSeed));
    const char* const kWords[] = {"alma", "Alma",  "álom", "Álmos", "cukor", "csók",
                                  "Csak", "zebra", "zsák", "Zsófi", "öt",    "ő",
                                  "o",    "Ő",     "",     "a b"};

    Catalogue table;
    table.Define();
    table.Open();
    std::vector<dmq::TdmqRecord*> records;
    for (int i = 0; i < 600; ++i) {
        Catalogue::Values v{i};
        if (uniform(0, 7) > 0) {
            // One word, or two joined, so many names share a beginning; an empty word also gives
            // empty names, which must sort apart from or with nulls just as the index does it.
            v.nev =
                std::string(kWords[uniform(0, 15)]) + (uniform(0, 1) ? kWords[uniform(0, 15)] : "");
        }
        if (uniform(0, 7) > 0) {
            v.tipusKod = uniform(0, 3);
        }
        v.cdid = uniform(0, 4);
        records.push_back(table.Add(v));
    }
    // Mixed IndexPosition values, as posts into different current indexes leave them.
    for (dmq::TdmqRecord* record : records) {
        // About a third of the records lose their index position. Ties are then broken for some
        // pairs and not for others, and both sorts have to agree on the outcome.
        record->IndexPosition = uniform(0, 2) == 0 ? -1 : record->IndexPosition;
    }

    const struct
    {
        const char* fields;
        dmq::TdmqMemTableCompareOptions options;
    } kCases[] = {
        {"Nev", 0},
        {"Nev:D", 0},
        {"Nev:C", 0},
        {"Nev:L", 0},
        {"Nev:LC", 0},
        {"Nev:N;CDID", 0},
        {"CDID;Nev:CD", 0},
        {"TipusKod:N;Nev", 0},
        {"TipusKod;CDID:D;FileID", 0},
        {"Nev;TipusKod", dmq::mtcoDescending | dmq::mtcoCaseInsensitive},
        {"Nev:P", 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.fields);
        // A separate index over the same fields and options, sorted by its own method, is the
        // reference for SortByFields.
        dmq::TdmqIndex plain("Plain", table, c.fields, c.options, true, false);
        plain.RefreshIndex();
        table.SortByFields(c.fields, c.options);
        const dmq::TdmqIndex* sorted = table.DefaultSortIndex();
        ASSERT_NE(sorted, nullptr);
        ASSERT_EQ(sorted->Count(), plain.Count());
        EXPECT_TRUE(sorted->Sorted());
        // Counts the differing positions, so a wrong order gives one failure with its extent
        // instead of hundreds of messages.
        int differences = 0;
        for (int i = 0; i < plain.Count(); ++i) {
            differences += sorted->Entry(i) != plain.Entry(i) ? 1 : 0;
        }
        EXPECT_EQ(differences, 0);
    }
}

} // namespace
