// A catalogue cut at every byte and changed at random: each load either succeeds or raises the
// system's error, and a table that loaded saves and loads again.

#include <string>

#include <gtest/gtest.h>

#include "engine/dmqMemBinaryStreamFormat.h"
#include "engine/dmqMemTable.h"
#include "platform/Exceptions.h"
#include "tests/engine/SaveLoadFixture.h"
#include "tests/support/Corrupt.h"

namespace {

using namespace savetest;

Bytes sampleCatalogue()
{
    Table table;
    defineCatalogue(table.FieldDefs());
    table.SetAutoIncMinValue(2);
    table.Open();
    table.Add({db::Variant(2), db::Variant("CD001"), db::Variant(), db::Variant(1), db::Variant(2),
               db::Variant(-1), db::Variant::FromDateTime(0.0),
               db::Variant(std::int64_t{650000000}), db::Variant(0x1234ABCD), db::Variant(-1),
               db::Variant(), db::Variant("Info\r\nSor")});
    table.Add({db::Variant(3), db::Variant("Mappa"), db::Variant(), db::Variant(), db::Variant(1),
               db::Variant(-1), db::Variant::FromDateTime(45000.5), db::Variant(std::int64_t{-1}),
               db::Variant(2), db::Variant(1), db::Variant(std::string("\x00\x81\xFF", 3)),
               db::Variant("")});
    table.Add({db::Variant(4), db::Variant("\xC3\x9Cnnep.txt"), db::Variant(), db::Variant(),
               db::Variant(0), db::Variant(7), db::Variant::FromDateTime(45001.25),
               db::Variant(std::int64_t{4700000000}), db::Variant(2), db::Variant(3), db::Variant(),
               db::Variant("megjegyz\xC3\xA9s")});
    dmq::TdmqBinaryStreamFormat format;
    return saveBytes(table, format);
}

// Loads bytes into a fresh table; true when it loaded. Anything but the system's exceptions
// escapes and fails the test.
bool loadsOrFailsCleanly(const Bytes& bytes)
{
    dmq::TdmqBinaryStreamFormat format;
    Table table;
    try {
        loadBytes(table, format, bytes);
    } catch (const platform::Exception&) {
        return false;
    }
    if (table.Active()) {
        Table again;
        loadBytes(again, format, saveBytes(table, format));
        EXPECT_EQ(again.Rows(), table.Rows());
    }
    return true;
}

TEST(SaveLoadRobustness, TruncatedAtEveryOffset)
{
    const Bytes whole = sampleCatalogue();
    ASSERT_TRUE(loadsOrFailsCleanly(whole));
    for (std::size_t size = 0; size < whole.size(); ++size) {
        SCOPED_TRACE(size);
        EXPECT_FALSE(loadsOrFailsCleanly(
            Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size))));
    }
}

TEST(SaveLoadRobustness, RandomByteChanges)
{
    testsupport::SeededRandom random(20261215);
    const Bytes whole = sampleCatalogue();
    int loaded = 0;
    for (int i = 0; i < 10000; ++i) {
        SCOPED_TRACE(i);
        loaded += loadsOrFailsCleanly(testsupport::withRandomBytes(whole, random)) ? 1 : 0;
    }
    // Changed values inside records mostly still load; the loop must reach both outcomes.
    EXPECT_GT(loaded, 0);
    EXPECT_LT(loaded, 10000);
}

} // namespace
