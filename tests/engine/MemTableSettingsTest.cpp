#include <gtest/gtest.h>

#include "engine/dmqMemTable.h"
#include "tests/engine/MemTableFixture.h"

namespace {

using enginetest::MemTable;

// The locale, its parts and the performance policy belong to the store: an attached table reads
// and writes the owner's, and a detached one has its own again.
TEST(MemTableSettingsTest, StoreSettingsAreSharedThroughTheStore)
{
    MemTable owner{"MemTable"};
    MemTable query{"QueryMemT"};
    owner.Define();
    query.SetAttachedTo(&owner);

    EXPECT_EQ(query.Version(), "4.08b");
    EXPECT_EQ(query.LocaleID(), 1024u);
    EXPECT_EQ(query.LanguageID(), 0);
    EXPECT_EQ(query.SubLanguageID(), 1);
    EXPECT_EQ(query.SortID(), 0);
    EXPECT_EQ(query.Performance(), dmq::mtpfFast);

    query.SetSubLanguageID(2);
    EXPECT_EQ(owner.LocaleID(), 2048u);
    query.SetSortID(5);
    query.SetLanguageID(0x0E);
    EXPECT_EQ(owner.LocaleID(), 0x0005080Eu);
    owner.SetLocaleID(0x0003040E);
    EXPECT_EQ(query.SortID(), 3);
    EXPECT_EQ(query.SubLanguageID(), 1);
    EXPECT_EQ(query.LanguageID(), 0x0E);
    query.SetPerformance(dmq::mtpfSmall);
    EXPECT_EQ(owner.Performance(), dmq::mtpfSmall);

    query.SetAttachedTo(nullptr);
    EXPECT_EQ(query.LocaleID(), 1024u);
    EXPECT_EQ(query.Performance(), dmq::mtpfFast);
    EXPECT_EQ(owner.LocaleID(), 0x0003040Eu);
}

} // namespace
