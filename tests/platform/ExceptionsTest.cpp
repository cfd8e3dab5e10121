/*
 * Checks the texts of the file and stream exceptions and of Format, taking the system's reasons
 * from systemErrorText so that no wording of the C library is fixed here.
 */
#include "platform/Exceptions.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "tests/support/SystemErrorText.h"

namespace platform {
namespace {

TEST(ExceptionsTest, FileErrorsNameTheFile)
{
    // Without an error number the file name stands bare at the end; with one, it is put in quotes
    // and the reason follows it.
    EXPECT_EQ(EFCreateError::ForFile("/tmp/a.VRT").Message(), "Cannot create file /tmp/a.VRT");
    EXPECT_EQ(EFOpenError::ForFile("x y").Message(), "Cannot open file x y");
    EXPECT_STREQ(EReadError().what(), "Stream read error");
    EXPECT_STREQ(EWriteError().what(), "Stream write error");
    // The forms with the system's reason.
    EXPECT_EQ(EFCreateError::ForFile("/tmp/a.VRT", EACCES).Message(),
              "Cannot create file \"/tmp/a.VRT\". " + testsupport::systemErrorText(EACCES));
    EXPECT_EQ(EFOpenError::ForFile("x y", ENOENT).Message(),
              "Cannot open file \"x y\". " + testsupport::systemErrorText(ENOENT));
    EXPECT_EQ(EWriteError::ForFile("/tmp/a.VRT", ENOSPC).Message(),
              "Stream write error: \"/tmp/a.VRT\". " + testsupport::systemErrorText(ENOSPC));
}

TEST(ExceptionsTest, FormatFillsPrintfPatterns)
{
    EXPECT_EQ(Format("Bookmark %d not found.", -200), "Bookmark -200 not found.");
    EXPECT_EQ(Format("%s: %s", "MemTable", "Field 'X' not found"), "MemTable: Field 'X' not found");
    // An empty result is a valid one.
    EXPECT_EQ(Format("%s", ""), "");
}

} // namespace
} // namespace platform
