#include <string>

#include <gtest/gtest.h>

#include "engine/dmqMemTable.h"
#include "engine/dmqMemTable_Internal.h"
#include "tests/engine/LocateFixture.h"
#include "tests/support/SeededRandom.h"
#include "tests/support/UserLocaleScope.h"

namespace {

using enginetest::Catalogue;

class KeyedSortTest : public testsupport::HungarianCollationTest
{};

// A table large enough that SortByFields reads its keys, sorts the parts of its partitions and
// makes its last insertion pass in parts, each on as many threads as the machine has, up to
// eight; the order must still be the one the index's own sort gives.
TEST_F(KeyedSortTest, LargeTableOrdersAsTheIndexSortDoes)
{
    constexpr std::uint32_t kSeed = 5150;
    testsupport::SeededRandom uniform(kSeed);
    SCOPED_TRACE("seed " + std::to_string(kSeed));
    const char* const kPieces[] = {"alma", "Alma", "álom", "cs", "Cs", "c", "zs",   "z",
                                   "ö",    "ő",    "o",    "Ő",  " ",  "-", "\xFF", "1"};

    Catalogue table;
    table.Define();
    table.Open();
    for (int i = 0; i < 70000; ++i) {
        Catalogue::Values v;
        v.fileId = i;
        if (uniform(0, 15) > 0) {
            std::string nev;
            for (int n = uniform(0, 4); n > 0; --n) {
                nev += kPieces[uniform(0, 15)];
            }
            v.nev = nev;
        }
        v.tipusKod = uniform(0, 3);
        v.cdid = uniform(0, 9);
        table.Add(v);
    }

    const struct
    {
        const char* fields;
        dmq::TdmqMemTableCompareOptions options;
    } kCases[] = {
        {"Nev", 0},
        {"Nev:D", 0},
        {"Nev:D;CDID", 0},
        {"TipusKod;Nev:C", 0},
        // A null skipped on one side only: the comparison is not a strict weak order.
        {"Nev:N;CDID", 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.fields);
        dmq::TdmqIndex plain("Plain", table, c.fields, c.options, true, false);
        plain.RefreshIndex();
        table.SortByFields(c.fields, c.options);
        const dmq::TdmqIndex* sorted = table.DefaultSortIndex();
        ASSERT_NE(sorted, nullptr);
        ASSERT_EQ(sorted->Count(), plain.Count());
        int differences = 0;
        for (int i = 0; i < plain.Count(); ++i) {
            differences += sorted->Entry(i) != plain.Entry(i) ? 1 : 0;
        }
        EXPECT_EQ(differences, 0);
    }
}

} // namespace
