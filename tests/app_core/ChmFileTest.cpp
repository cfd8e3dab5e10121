/*
 * Checks sitemap parsing, help page decoding and failed loads, with no compiled help file needed.
 * Sitemap markup goes through ParseSitemap into a tree, which Outline flattens so that one string
 * comparison covers names, targets, order and depth. Page bytes go through DeclaredCharset and
 * DecodeHelpText, and the loading cases expect null pointers.
 */
#include "app/core/ChmFile.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace app {
namespace {

// Writes an entry as name=local on its own line, then its children two spaces deeper, so a wrong
// parent shows up as a wrong indent.
std::string Outline(const std::vector<TSitemapEntry>& entries, const std::string& indent = "")
{
    std::string text;
    for (const TSitemapEntry& entry : entries) {
        text += indent + entry.Name + "=" + entry.Local + "\n";
        text += Outline(entry.Children, indent + "  ");
    }
    return text;
}

TEST(ChmSitemapTest, NestsEntriesByTheirLists)
{
    // The form that help workshops write: upper-case tags, a properties object that is no
    // entry, unquoted and single-quoted values, a comment and character references.
    const std::string hhc = R"(<HTML><BODY>
<OBJECT type="text/site properties"><param name="Window Styles" value="0x800025"></OBJECT>
<UL>
  <LI> <OBJECT type="text/sitemap">
       <param name="Name" value="Kezd&#337; &amp; m&aacute;s">
       <param name="Local" value="Kezdo.htm">
       </OBJECT>
  <UL>
    <LI><OBJECT type="text/sitemap"><param name=Name value=Masodik><param name='Local' value='a/b.htm#x'></OBJECT>
    <!-- <LI><OBJECT type="text/sitemap"><param name="Name" value="kimarad"></OBJECT> -->
    <UL><LI><OBJECT type="text/sitemap"><param name="Name" value="Mély"></OBJECT></UL>
  </UL>
  <LI><OBJECT TYPE="TEXT/SITEMAP"><PARAM NAME="Name" VALUE="Harmadik"><PARAM NAME="Local" VALUE="c.htm"></OBJECT>
</UL>
</BODY></HTML>)";
    // Only &#337; and &amp; are replaced, while &aacute; stays as written. Mély has no Local, so
    // nothing follows its equals sign, and it hangs under Masodik because the commented-out item
    // between them adds no entry.
    EXPECT_EQ(Outline(ParseSitemap(hhc)), "Kezdő & m&aacute;s=Kezdo.htm\n"
                                          "  Masodik=a/b.htm#x\n"
                                          "    Mély=\n"
                                          "Harmadik=c.htm\n");
}

TEST(ChmSitemapTest, ToleratesUnbalancedAndTruncatedLists)
{
    // Closing tags without an open list are skipped, and the input ends inside an OBJECT tag, so
    // only A comes out, at the top level.
    EXPECT_EQ(Outline(ParseSitemap("</UL></UL><UL><LI><OBJECT type=\"text/sitemap\">"
                                   "<param name=\"Name\" value=\"A\"></OBJECT><UL><LI><OBJECT")),
              "A=\n");
    EXPECT_TRUE(ParseSitemap("").empty());
}

TEST(ChmTextTest, DecodesByTheDeclaredCharsetElseWindows1250)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* charset;
        const char* text;
    };
    // Byte 0x8A is Š in Windows-1250 but a control code in ISO-8859-2, so that row tells the two
    // apart. In the last row 0xC5 starts a UTF-8 sequence that never finishes and becomes U+FFFD,
    // the bytes EF BF BD.
    const Case kCases[] = {
        {"utf-8 meta", "<meta charset=\"UTF-8\">\xC5\x91", "utf-8", "<meta charset=\"UTF-8\">ő"},
        {"http-equiv iso-8859-2",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-2\">\xF5\xFB",
         "iso-8859-2",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-2\">őű"},
        {"none: Windows-1250", "\xC1rv\xEDzt\xFBr\xF5 \x8A", "", "Árvíztűrő Š"},
        {"unknown charset: Windows-1250", "<meta charset=x-nincs-ilyen>\xF5", "x-nincs-ilyen",
         "<meta charset=x-nincs-ilyen>ő"},
        {"declared utf-8, broken bytes", "<meta charset=utf-8>a\xC5", "utf-8",
         "<meta charset=utf-8>a\xEF\xBF\xBD"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DeclaredCharset(c.bytes), c.charset);
        EXPECT_EQ(DecodeHelpText(c.bytes), c.text);
    }
}

TEST(ChmLibraryTest, AMissingLibraryOrFileGivesNothing)
{
    EXPECT_EQ(TChmLibrary::Load("/nonexistent/libchm.so.1"), nullptr);
    EXPECT_EQ(TChmFile::Open(nullptr, "/nonexistent/a.chm"), nullptr);
    const auto library = TChmLibrary::Load(TChmLibrary::kDefaultPath);
    // The last two checks need a loaded library, so the test fails here, and is not skipped, where
    // the default path gives none.
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(TChmFile::Open(library, "/nonexistent/a.chm"), nullptr);
    EXPECT_EQ(TChmFile::Open(library, VORTIL_TEST_DATA_DIR), nullptr);
}

} // namespace
} // namespace app
