/*
 * Drives TVnkPrinter against a back end that records each print job instead of printing it. The
 * fixture supplies the printer list, the metrics and the broken index, and MakePrinter builds a
 * printer on that back end with a callback that collects messages. The tests then call the printer
 * in millimetres and read the result back from the recorded jobs in pixels. The remaining tests
 * check printer selection, the case of no printers and a failing end of job, through the back
 * end's selected index, the collected messages and the thrown EPrinter.
 */
#include "app/core/PrUnit.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/DateTime.h"
#include "platform/FormatSettings.h"
#include "tests/app_core/RecordingPrintBackEnd.h"
#include "tests/support/FixedClock.h"

namespace app {
namespace {

using testsupport::RecordingPrintBackEnd;
using Op = RecordingPrintBackEnd::Op;

// A printer of 203 x 290 mm and 4800 x 7000 pixels, and a second one that is broken.
class VnkPrinterTest : public testing::Test
{
protected:
    VnkPrinterTest()
    {
        // The position in Names is the printer index used throughout: 0 is the default, 1 has no
        // metrics and is unusable, and 2 is a second working printer with different metrics, so a
        // change of selection shows in the sizes.
        m_backEnd.Names = {"Lézer", "Hibás", "Tinta"};
        m_backEnd.MetricsOf = {{0, {203, 290, 4800, 7000}}, {2, {200, 287, 2362, 3390}}};
        m_backEnd.Unusable = {1};
        m_backEnd.DefaultIndex = 0;
    }

    TVnkPrinter MakePrinter()
    {
        // The printer works on the fixture's own back end, so a test can still change m_backEnd
        // after this call and the printer meets the change. The callback captures the fixture, so
        // the printer must not outlive it.
        return TVnkPrinter(m_backEnd,
                           [this](const std::string& text) { m_messages.push_back(text); });
    }

    RecordingPrintBackEnd m_backEnd;
    std::vector<std::string> m_messages;
};

TEST_F(VnkPrinterTest, MillimetresConvertToTruncatedPixelsOfTheSelectedPrinter)
{
    TVnkPrinter printer = MakePrinter();
    EXPECT_EQ(printer.HorzSizeMM(), 203);
    EXPECT_EQ(printer.PageWidthPx(), 4800);
    // 4800 / 203 * 10 = 236.45..., 7000 / 290 * 10 = 241.37...
    EXPECT_EQ(printer.XPixels(10), 236);
    EXPECT_EQ(printer.YPixels(10), 241);
    EXPECT_EQ(printer.XPixels(0), 0);
    // The full width must give exactly 4800: 4800 / 203 * 203 may not lose a pixel when the result
    // is truncated.
    EXPECT_EQ(printer.XPixels(203), 4800);

    printer.BeginCover();
    printer.TextFont.Size = 16;
    printer.TextOutMM(10, 10, "12");
    printer.EndCover();
    ASSERT_EQ(m_backEnd.Jobs.size(), 1u);
    const std::vector<Op> texts = m_backEnd.Jobs[0].Texts();
    ASSERT_EQ(texts.size(), 1u);
    // Drawing uses the same truncated conversion as XPixels and YPixels, so 10 mm lands on 236
    // across and 241 down.
    EXPECT_EQ(texts[0].X, 236);
    EXPECT_EQ(texts[0].Y, 241);
    EXPECT_EQ(texts[0].Text, "12");
    EXPECT_EQ(texts[0].Font.Size, 16);
    EXPECT_TRUE(m_backEnd.Jobs[0].Ended);
}

TEST_F(VnkPrinterTest, FrameOfTheLeftSpineIsSevenMillimetresWideAndTallAsTheCover)
{
    m_backEnd.MetricsOf[0] = {200, 300, 2000, 3000};
    TVnkPrinter printer = MakePrinter();
    printer.BeginCover();
    // The arguments are left, top, right and bottom edges, not a width and height. At 10 pixels
    // per millimetre, 8 mm gives a right edge of 80 and 119 mm a bottom edge of 1190.
    printer.FrameRectMM(1, 1, 8, 119);
    printer.EndCover();
    const std::vector<Op> frames = m_backEnd.Jobs[0].Frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].X, 10);
    EXPECT_EQ(frames[0].Y, 10);
    EXPECT_EQ(frames[0].Right, 80);
    EXPECT_EQ(frames[0].Bottom, 1190);
}

TEST_F(VnkPrinterTest, VerticalTextIsTurnedDownwardsAtNormalWeight)
{
    TVnkPrinter printer = MakePrinter();
    printer.BeginCover();
    printer.TextFont.Size = 10;
    printer.TextFont.Bold = true;
    printer.TextFont.Italic = true;
    printer.VerticalTextOutMM(6, 8, "7 - DISC");
    // Drawn after the vertical text to show that the turn and the plain weight held for that one
    // call: TextFont is still bold and upright here.
    printer.TextOutMM(20, 8, "bold");
    printer.EndCover();
    const std::vector<Op> texts = m_backEnd.Jobs[0].Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].Font.Escapement, -900);
    EXPECT_EQ(texts[0].Font.Size, 10);
    EXPECT_FALSE(texts[0].Font.Bold);
    EXPECT_FALSE(texts[0].Font.Italic);
    EXPECT_EQ(texts[0].Font.Name, printer.TextFont.Name);
    EXPECT_EQ(texts[0].X, printer.XPixels(6));
    EXPECT_EQ(texts[1].Font.Escapement, 0);
    EXPECT_TRUE(texts[1].Font.Bold);
}

TEST_F(VnkPrinterTest, JobIsTitledWithTheProductWordAndTheDateAndTime)
{
    // The title's date follows the process-wide format settings, so they are saved here. They are
    // put back before the first ASSERT, which would leave the test early on failure and carry the
    // Hungarian formats into later tests.
    const platform::TFormatSettings saved = platform::FormatSettings();
    platform::setFormatSettings(platform::hungarianFormatSettings());
    // Date and time add up to one moment, 9:05:07 on the day; the expected title shows the hour
    // without a leading zero.
    const testsupport::FixedClock clock(platform::EncodeDate(2026, 3, 10) +
                                        platform::EncodeTime(9, 5, 7, 0));
    TVnkPrinter printer = MakePrinter();
    printer.BeginCover();
    printer.EndCover();
    platform::setFormatSettings(saved);
    ASSERT_EQ(m_backEnd.Jobs.size(), 1u);
    EXPECT_EQ(m_backEnd.Jobs[0].Title, "Vortil lemezborító - 2026. 03. 10. 9:05:07");
}

TEST_F(VnkPrinterTest, TestingABrokenPrinterKeepsThePreviousSelection)
{
    TVnkPrinter printer = MakePrinter();
    // Index 2 differs from the default 0, so a selection that is kept can be told from one that
    // fell back to the default.
    m_backEnd.Selected = 2;
    EXPECT_FALSE(printer.TestPrinter(1));
    EXPECT_EQ(m_backEnd.Selected, 2);
    // Index 7 is past the end of the three names and must be refused just like the broken printer.
    EXPECT_FALSE(printer.TestPrinter(7));
    EXPECT_EQ(m_backEnd.Selected, 2);
    // A successful test also puts the earlier selection back, so 2 stays selected although printer
    // 0 works.
    EXPECT_TRUE(printer.TestPrinter(0));
    EXPECT_EQ(m_backEnd.Selected, 2);
}

TEST_F(VnkPrinterTest, SelectingAPrinterTakesItsListIndexAndMetrics)
{
    TVnkPrinter printer = MakePrinter();
    printer.SelectPrinter(2);
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(printer.CurrentPrinterIndex(), 2);
    EXPECT_EQ(printer.PrinterNames(), (std::vector<std::string>{"Lézer", "Hibás", "Tinta"}));
    EXPECT_EQ(printer.HorzSizeMM(), 200);
    EXPECT_EQ(printer.PageHeightPx(), 3390);
}

TEST_F(VnkPrinterTest, SelectingABrokenPrinterFallsBackToTheDefaultWithItsMessage)
{
    TVnkPrinter printer = MakePrinter();
    // Starting from 2 proves that the fallback goes to the default 0 and not to the printer chosen
    // before. The failure is reported once through the callback, without an exception.
    m_backEnd.Selected = 2;
    printer.SelectPrinter(1);
    EXPECT_EQ(m_backEnd.Selected, 0);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], "HIBA! A kiválasztott nyomtató nem használható. \rFeltétlenül "
                             "jelöljön ki egy másik nyomtatót!");
}

TEST_F(VnkPrinterTest, WithoutAPrinterNothingDividesAndAJobFailsWithItsMessage)
{
    m_backEnd.Names.clear();
    m_backEnd.MetricsOf.clear();
    TVnkPrinter printer = MakePrinter();
    EXPECT_TRUE(printer.PrinterNames().empty());
    EXPECT_EQ(printer.CurrentPrinterIndex(), -1);
    // A width of 0 mm cannot serve as a divisor in the pixel conversion, so the drawing calls
    // below must throw EPrinter before they convert anything.
    EXPECT_EQ(printer.HorzSizeMM(), 0);
    try {
        printer.BeginCover();
        FAIL() << "no error";
    } catch (const EPrinter& e) {
        EXPECT_EQ(e.Message(), kNoPrinterText);
    }
    EXPECT_THROW(printer.TextOutMM(10, 10, "x"), EPrinter);
    EXPECT_THROW(printer.FrameRectMM(1, 1, 8, 119), EPrinter);
    EXPECT_TRUE(m_backEnd.Jobs.empty());
}

TEST_F(VnkPrinterTest, RefreshWithoutPrintersKeepsTheLastListAndMetrics)
{
    TVnkPrinter printer = MakePrinter();
    // Emptied only after the printer has read its list, so the refresh finds nothing and the three
    // names read earlier must survive.
    m_backEnd.Names.clear();
    printer.RefreshPrinter();
    EXPECT_EQ(printer.PrinterNames().size(), 3u);
    EXPECT_EQ(printer.HorzSizeMM(), 203);
}

TEST_F(VnkPrinterTest, AFailedEndAbandonsTheJob)
{
    TVnkPrinter printer = MakePrinter();
    printer.BeginCover();
    // Set once the job is open, so only the ending fails. EndCover must abort the job as well as
    // throw; otherwise the back end would still count as printing.
    m_backEnd.FailEnd = true;
    EXPECT_THROW(printer.EndCover(), EPrinter);
    ASSERT_EQ(m_backEnd.Jobs.size(), 1u);
    EXPECT_TRUE(m_backEnd.Jobs[0].Aborted);
    EXPECT_FALSE(m_backEnd.Printing());
}

} // namespace
} // namespace app
