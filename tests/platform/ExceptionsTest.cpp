#include "platform/Exceptions.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(ExceptionsTest, FileErrorsNameTheFile)
{
    EXPECT_EQ(EFCreateError::ForFile("/tmp/a.VRT").Message(), "Cannot create file /tmp/a.VRT");
    EXPECT_EQ(EFOpenError::ForFile("x y").Message(), "Cannot open file x y");
    EXPECT_STREQ(EReadError().what(), "Stream read error");
    EXPECT_STREQ(EWriteError().what(), "Stream write error");
}

TEST(ExceptionsTest, FormatFillsPrintfPatterns)
{
    EXPECT_EQ(Format("Bookmark %d not found.", -200), "Bookmark -200 not found.");
    EXPECT_EQ(Format("%s: %s", "MemTable", "Field 'X' not found"), "MemTable: Field 'X' not found");
    EXPECT_EQ(Format("%s", ""), "");
}

} // namespace
} // namespace platform
