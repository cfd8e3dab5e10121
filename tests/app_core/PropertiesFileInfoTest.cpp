// The properties dialog's size text and the catalogue file information's texts and file count.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "app/core/FileInfoUnit_Data.h"
#include "app/core/PropertiesUnit_Size.h"
#include "catalogue/DMUnit_Schema.h"
#include "engine/dmqMemTable.h"
#include "platform/DateTime.h"
#include "platform/FormatSettings.h"
#include "tests/support/ProcessLocaleScope.h"
#include "tests/support/TempTree.h"

namespace app {
namespace {

using testsupport::TempTree;

// Hungarian formats (no-break blank grouping, decimal comma) for the test's lifetime.
class HungarianFormats : public testing::Test
{
protected:
    HungarianFormats() { platform::setFormatSettings(platform::hungarianFormatSettings()); }
    ~HungarianFormats() override { platform::setFormatSettings(m_saved); }

private:
    // Member initialisers run before the constructor body, so this copies the earlier settings
    // before the body installs the Hungarian ones. Moving the copy into the body after that call
    // would save the wrong settings.
    platform::TFormatSettings m_saved = platform::FormatSettings();
};

// A macro and not a constant, so that it joins the string literals next to it.
#define NB "\u00A0"

using PropertiesSizeTest = HungarianFormats;

TEST_F(PropertiesSizeTest, BytesKilobytesAndMegabytesFollowTheListText)
{
    struct Case
    {
        const char* Name;
        const char* ListText;
        const char* Shown;
    };
    // Up to 9 999 the text is shown in bytes, from 10 000 in KByte and from 1 000 000 in MByte. 10
    // 496 / 1024 = 10.25 rounds up to 10,3. A megabyte here is 1000 times 1024 bytes: 4 700 000
    // 000 / 1 024 000 gives 4589,8. A zero decimal is dropped, so 1 048 576 shows as 1 MByte. The
    // list text is repeated unchanged in the brackets, and text that is no number just gets "
    // byte", except for a folder.
    const Case kCases[] = {
        {"a file of 0 bytes", "", " byte"},
        {"512", "512", "512 byte"},
        {"9 999", "9" NB "999", "9" NB "999 byte"},
        {"10 000", "10" NB "000", "9,8 KByte  (10" NB "000 byte)"},
        {"10 496 rounds half up", "10" NB "496", "10,3 KByte  (10" NB "496 byte)"},
        {"999 999, the last in kilobytes", "999" NB "999", "976,6 KByte  (999" NB "999 byte)"},
        {"1 000 000, the first in megabytes", "1" NB "000" NB "000",
         "1 MByte  (1" NB "000" NB "000 byte)"},
        {"2 500 000", "2" NB "500" NB "000", "2,4 MByte  (2" NB "500" NB "000 byte)"},
        {"1 048 576", "1" NB "048" NB "576", "1 MByte  (1" NB "048" NB "576 byte)"},
        {"plain blanks", "10 000", "9,8 KByte  (10 000 byte)"},
        {"a folder", "[Mappa]", "[Mappa]"},
        {"no number", "<..>", "<..> byte"},
        {"beyond 32 bits", "4" NB "700" NB "000" NB "000",
         "4589,8 MByte  (4" NB "700" NB "000" NB "000 byte)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(PropertiesSizeText(c.ListText), c.Shown);
    }
    platform::TFormatSettings apostrophe = platform::hungarianFormatSettings();
    apostrophe.ThousandSeparator = "'";
    // The separator comes from the settings passed in, not from the Hungarian ones installed by
    // the fixture.
    EXPECT_EQ(PropertiesSizeText("10'000", apostrophe), "9,8 KByte  (10'000 byte)");
}

using FileInfoTest = HungarianFormats;

TEST_F(FileInfoTest, SizeAndCountTexts)
{
    struct Case
    {
        std::int64_t Size;
        const char* Text;
    };
    // Whole kilobytes are cut off, not rounded: 1000 gives 0 and 1536 gives 1. The size -1 stands
    // for a file that is not stored, so it gets a message in place of a number.
    const Case kCases[] = {
        {-1, "[Az állomány még nincs tárolva]"},
        {0, "0 KByte"},
        {1000, "0 KByte"},
        {1536, "1 KByte"},
        {5'000'000'000, "4" NB "882" NB "812 KByte"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Size);
        EXPECT_EQ(CatalogueSizeText(c.Size), c.Text);
    }
    // A count of zero gives an empty text, not "0".
    EXPECT_EQ(FileCountText(0), "");
    EXPECT_EQ(FileCountText(1234567), "1" NB "234" NB "567");
}

// Under LANG=hu_HU.UTF-8 the program runs with that C library locale and with its settings
// (grouping dot, decimal comma).
TEST(UserLocaleNumbersTest, PropertiesAndFileInfoUnderTheCommaLocale)
{
    const testsupport::ProcessLocaleScope locale(testsupport::kCommaLocale);
    const platform::TFormatSettings settings =
        platform::formatSettingsFromLocale(testsupport::kCommaLocale);
    ASSERT_EQ(settings.DecimalSeparator, ",");
    ASSERT_EQ(settings.ThousandSeparator, ".");
    const platform::TFormatSettings saved = platform::FormatSettings();
    // CatalogueSizeText and FileCountText take no settings argument here, so the process-wide ones
    // must be replaced too.
    platform::setFormatSettings(settings);

    // The dots are grouping, not decimal points, even while the C library itself uses a comma: 1
    // 536 000 / 1 024 000 = 1,5.
    EXPECT_EQ(PropertiesSizeText("1.536.000", settings), "1,5 MByte  (1.536.000 byte)");
    EXPECT_EQ(PropertiesSizeText("10.496", settings), "10,3 KByte  (10.496 byte)");
    EXPECT_EQ(CatalogueSizeText(452'686), "442 KByte");
    EXPECT_EQ(CatalogueSizeText(5'000'000'000), "4.882.812 KByte");
    EXPECT_EQ(FileCountText(5703), "5.703");
    platform::setFormatSettings(saved);
}

TEST_F(FileInfoTest, ReadsTheFileAndItsBackupCopy)
{
    TempTree tree;
    const std::string catalogue = tree.write("discs.VRT", std::string(1536, 'x'));
    EXPECT_EQ(GetFileSizeByName(catalogue), 1536);
    EXPECT_EQ(GetFileSizeByName(tree.path("missing.VRT")), -1);

    TCatalogueFileInfo info = CatalogueFileInfo(catalogue);
    EXPECT_EQ(info.SizeText, "1 KByte");
    EXPECT_FALSE(info.LastModifyText.empty());
    EXPECT_EQ(info.BackupText, "[Nem található biztonsági mentés]");

    // The backup is found by name: the catalogue's own path with the extension BAK.
    const std::string backup = tree.write("discs.BAK", "old");
    // The pair holds the access time and then the modification time; both are set to the same
    // second.
    const timespec times[2] = {{1'700'000'000, 0}, {1'700'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, backup.c_str(), times, 0), 0);
    info = CatalogueFileInfo(catalogue);
    // The expected text goes through the same local time conversion, so the test holds in any time
    // zone.
    EXPECT_EQ(info.BackupText,
              platform::DateTimeToStr(platform::unixToLocalDateTime(1'700'000'000)));

    info = CatalogueFileInfo(tree.path("never-saved.VRT"));
    EXPECT_EQ(info.SizeText, "[Az állomány még nincs tárolva]");
    EXPECT_EQ(info.LastModifyText, "[Az állomány még nincs tárolva]");

    // A file that exists but cannot be read counts as not stored.
    if (::geteuid() != 0) {
        ::chmod(catalogue.c_str(), 0);
        // Root is left out because it can read the file whatever its mode bits say.
        EXPECT_EQ(CatalogueFileInfo(catalogue).SizeText, "[Az állomány még nincs tárolva]");
    }
}

TEST(FileCountTest, CountsFileRecordsAndSwitchesTheFilterOffOnEveryWayOut)
{
    dmq::TdmqMemTable table;
    DefineCatalogueFields(table);
    table.Open();
    EXPECT_EQ(CountFileRecords(table), 0);
    for (const int kind : {rkDisc, rkFolder, rkFile, rkFile, rkDisc, rkFile}) {
        table.Append();
        table.FieldByName("TipusKod").SetAsInteger(kind);
        table.Post();
    }
    // Three of the six records are files. The filter text stays set afterwards but is switched
    // off, so RecordCount sees all six again.
    EXPECT_EQ(CountFileRecords(table), 3);
    EXPECT_FALSE(table.Filtered());
    EXPECT_EQ(table.Filter(), "TipusKod=0");
    EXPECT_EQ(table.RecordCount(), 6);

    // A filter the engine cannot use fails the count, and leaves filtering off.
    table.SetFilter("");
    table.Close();
    // Without the TipusKod field the filter has nothing to refer to. The table is closed first
    // because its field definitions are being replaced.
    table.FieldDefs().Clear();
    table.FieldDefs().Add("Nev", db::ftString, 10);
    table.Open();
    EXPECT_ANY_THROW(CountFileRecords(table));
    // Filtering must be off after the exception as well, or the caller's table would be left
    // filtered.
    EXPECT_FALSE(table.Filtered());
}

} // namespace
} // namespace app
