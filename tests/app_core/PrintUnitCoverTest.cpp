/*
 * Checks the disc cover printout at two levels. CoverContentsLines is tested alone first: it turns
 * a file list into text lines with a height in millimetres, and tables of cases cover the page
 * limits and the content modes. PrintCovers is then run as a whole on a recording back end of 10
 * pixels per millimetre, so the same heights come back multiplied by ten among the job's texts and
 * frames. The last tests make a chosen drawing operation fail, or remove the printers, to tell
 * which errors are absorbed and which stop the command.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/PrUnit.h"
#include "app/core/PrintUnit_Cover.h"
#include "platform/DateTime.h"
#include "platform/FormatSettings.h"
#include "tests/app_core/RecordingPrintBackEnd.h"

namespace app {
namespace {

using testsupport::RecordingPrintBackEnd;
using Op = RecordingPrintBackEnd::Op;

// The leading "<..>" entry is never printed, so Files(1) holds two items but gives one line. The
// second field of an item tells its kind: "0" is a file and "1" a folder.
std::vector<TCoverContentsItem> Files(int count)
{
    std::vector<TCoverContentsItem> items{{"<..>", ""}};
    for (int i = 1; i <= count; ++i) {
        items.push_back({"File" + std::to_string(i) + ".TXT", "0"});
    }
    return items;
}

std::vector<int> LineYs(const std::vector<TCoverLine>& lines)
{
    std::vector<int> ys;
    for (const TCoverLine& line : lines) {
        ys.push_back(line.Y);
    }
    return ys;
}

// Both ends are included: Steps(20, 105) gives 18 heights and Steps(20, 110) gives 19.
std::vector<int> Steps(int from, int to)
{
    std::vector<int> ys;
    for (int y = from; y <= to; y += 5) {
        ys.push_back(y);
    }
    return ys;
}

// Takes the first list by value so that it can be extended and returned, which lets the case table
// nest calls.
std::vector<int> Join(std::vector<int> a, const std::vector<int>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct LimitCase
{
    const char* Name;
    int Files;
    bool DoubleFront;
    // The y of every line, "..." included when Cut.
    std::vector<int> Ys;
    bool Cut;
};

class ContentsLimitTest : public testing::TestWithParam<LimitCase>
{};

TEST_P(ContentsLimitTest, LinesStandAtTheirPlacesAndTheCutIsMarked)
{
    const LimitCase& c = GetParam();
    const std::vector<TCoverLine> lines =
        CoverContentsLines(Files(c.Files), TContentMode::FilesAndFolders, c.DoubleFront);
    EXPECT_EQ(LineYs(lines), c.Ys);
    // Guards the call to back() below, which is undefined on an empty vector.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().Text == "...", c.Cut);
}

// A single cover is cut as soon as its 19th line at 110 is written, so 19 files also get "..." at
// 115 though none is left out, while 18 files end at 105 unmarked. A double front skips from 105
// to 125 to clear the fold: 25 files fill 18 lines above it and 7 below, ending at 155. It holds
// 18 + 16 = 34 lines before "..." at 205.
const LimitCase kLimitCases[] = {
    {"TwentyFiveSingle", 25, false, Join(Steps(20, 110), {115}), true},
    {"TwentyFiveDouble", 25, true, Join(Steps(20, 105), Steps(125, 155)), false},
    {"NineteenSingleStillCut", 19, false, Join(Steps(20, 110), {115}), true},
    {"EighteenSingle", 18, false, Steps(20, 105), false},
    {"EighteenDoubleJumpsTheFold", 18, true, Steps(20, 105), false},
    {"FortyDouble", 40, true, Join(Join(Steps(20, 105), Steps(125, 200)), {205}), true},
    {"OneSingle", 1, false, {20}, false},
};

// The case name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cover, ContentsLimitTest, testing::ValuesIn(kLimitCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The first and last items are neither file nor folder by their second field and must be missing
// in all modes. The accented names show which letters change case.
const std::vector<TCoverContentsItem> kMixed = {
    {"<..>", ""},       {"Readme.TXT", "0"}, {"ÁRVÍZ.doc", "0"},   {"Képek", "1"},
    {"setup.EXE", "0"}, {"forrás", "1"},     {"12345", "nonsense"}};

struct ModeCase
{
    const char* Name;
    TContentMode Mode;
    std::vector<std::string> Texts;
};

class ContentModeTest : public testing::TestWithParam<ModeCase>
{};

TEST_P(ContentModeTest, PrintsItsKindsFilesLowerAndFoldersUpperCasedAToZOnly)
{
    const ModeCase& c = GetParam();
    std::vector<std::string> texts;
    for (const TCoverLine& line : CoverContentsLines(kMixed, c.Mode, false)) {
        texts.push_back(line.Text);
    }
    EXPECT_EQ(texts, c.Texts);
}

// Only A to Z change case, so "ÁRVÍZ.doc" becomes "ÁrvÍz.doc" and "forrás" becomes "FORRáS". Files
// are indented by two blanks and folders are not, and the list order is kept.
const ModeCase kModeCases[] = {
    {"None", TContentMode::None, {}},
    {"FilesAndFolders",
     TContentMode::FilesAndFolders,
     {"  readme.txt", "  ÁrvÍz.doc", "KéPEK", "  setup.exe", "FORRáS"}},
    {"FilesOnly", TContentMode::FilesOnly, {"  readme.txt", "  ÁrvÍz.doc", "  setup.exe"}},
    {"FoldersOnly", TContentMode::FoldersOnly, {"KéPEK", "FORRáS"}},
};

INSTANTIATE_TEST_SUITE_P(Cover, ContentModeTest, testing::ValuesIn(kModeCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ContentsLinesTest, ItemsThatAreNotPrintedStillCountForTheCut)
{
    // Folders only: 19 folders after 30 files.
    std::vector<TCoverContentsItem> items = Files(30);
    // The 30 files before the folders leave no gap: the first folder still stands at 20. Nineteen
    // folders fill 20 to 110, and the twentieth gives way to "..." at 115, which makes 20 lines.
    for (int i = 0; i < 20; ++i) {
        items.push_back({"dir" + std::to_string(i), "1"});
    }
    const std::vector<TCoverLine> lines =
        CoverContentsLines(items, TContentMode::FoldersOnly, false);
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(lines.front(), (TCoverLine{20, "DIR0"}));
    EXPECT_EQ(lines.back(), (TCoverLine{115, "..."}));
}

// A printer of exactly 10 pixels per millimetre both ways.
class CoverPrintTest : public testing::Test
{
protected:
    CoverPrintTest()
    {
        m_backEnd.MetricsOf[0] = {200, 300, 2000, 3000};
        m_settings.Label = "NYARALAS";
        m_settings.Number = "7";
        m_settings.Date = platform::EncodeDate(2026, 3, 10);
        // The settings must be saved before the next line replaces them; the destructor restores
        // them even when a test stops at a failed ASSERT.
        m_savedFormats = platform::FormatSettings();
        platform::setFormatSettings(platform::hungarianFormatSettings());
    }
    ~CoverPrintTest() override { platform::setFormatSettings(m_savedFormats); }

    // Runs the whole print command on a new printer, with an empty message callback. An EPrinter
    // that PrintCovers lets through reaches the calling test.
    void Print(const std::vector<TCoverContentsItem>& contents = {})
    {
        TVnkPrinter printer(m_backEnd, {});
        PrintCovers(printer, m_settings, contents);
    }

    // Holds the part of a text operation that the tests compare. Whole vectors are compared, so
    // the order of drawing counts as well as the positions. Escapement defaults to 0, so only the
    // spine texts need to state it.
    struct Text
    {
        int X;
        int Y;
        std::string Value;
        int Size;
        int Escapement = 0;

        bool operator==(const Text&) const = default;
    };
    static std::vector<Text> Texts(const RecordingPrintBackEnd::Job& job)
    {
        std::vector<Text> texts;
        for (const Op& op : job.Texts()) {
            texts.push_back({op.X, op.Y, op.Text, op.Font.Size, op.Font.Escapement});
        }
        return texts;
    }
    // Right and Bottom are edge positions in pixels, as recorded, not a width and height.
    struct Frame
    {
        int Left;
        int Top;
        int Right;
        int Bottom;

        bool operator==(const Frame&) const = default;
    };
    static std::vector<Frame> Frames(const RecordingPrintBackEnd::Job& job)
    {
        std::vector<Frame> frames;
        for (const Op& op : job.Frames()) {
            frames.push_back({op.X, op.Y, op.Right, op.Bottom});
        }
        return frames;
    }

    RecordingPrintBackEnd m_backEnd;
    TCoverSettings m_settings;
    platform::TFormatSettings m_savedFormats;
};

TEST_F(CoverPrintTest, CompleteCoverIsTwoJobsFrontFirst)
{
    Print({{"<..>", ""}, {"Readme.TXT", "0"}, {"Képek", "1"}});
    ASSERT_EQ(m_backEnd.Jobs.size(), 2u);
    const RecordingPrintBackEnd::Job& front = m_backEnd.Jobs[0];
    const RecordingPrintBackEnd::Job& back = m_backEnd.Jobs[1];
    EXPECT_TRUE(front.Ended);
    EXPECT_TRUE(back.Ended);
    // The order is date, number, label, then contents. The contents heights 200 and 250 are the 20
    // and 25 mm of CoverContentsLines.
    EXPECT_EQ(Texts(front), (std::vector<Text>{{950, 1130, "2026. 03. 10.", 10},
                                               {100, 100, "7", 16},
                                               {350, 100, "NYARALAS", 16},
                                               {150, 200, "  readme.txt", 8},
                                               {150, 250, "KéPEK", 8}}));
    EXPECT_EQ(Frames(front), (std::vector<Frame>{{10, 10, 1200, 1200}}));
    // The back moves the heading up to 6 mm and the date right to 115 mm, and adds the turned
    // spine texts before the contents, whose places match the front.
    EXPECT_EQ(Texts(back), (std::vector<Text>{{1150, 1130, "2026. 03. 10.", 10},
                                              {100, 60, "7", 16},
                                              {350, 60, "NYARALAS", 16},
                                              {60, 80, "7 - NYARALAS", 10, -900},
                                              {1510, 80, "7 - NYARALAS", 10, -900},
                                              {150, 200, "  readme.txt", 8},
                                              {150, 250, "KéPEK", 8}}));
    // Three frames side by side share their edges: a 7 mm left spine, a 138 mm middle and a 6 mm
    // right spine, from 1 to 152 mm.
    EXPECT_EQ(Frames(back), (std::vector<Frame>{
                                {10, 10, 80, 1190}, {80, 10, 1460, 1190}, {1460, 10, 1520, 1190}}));
}

TEST_F(CoverPrintTest, BackOnlyIsOneJob)
{
    m_settings.CoverType = TCoverType::BackOnly;
    Print();
    ASSERT_EQ(m_backEnd.Jobs.size(), 1u);
    // Three frames identify the back, since a single front has one.
    EXPECT_EQ(Frames(m_backEnd.Jobs[0]).size(), 3u);
}

TEST_F(CoverPrintTest, DoubleFrontHasTwoFramesAndTakesTwentyFiveFiles)
{
    m_settings.CoverType = TCoverType::FrontOnly;
    m_settings.DoubleSize = true;
    Print(Files(25));
    ASSERT_EQ(m_backEnd.Jobs.size(), 1u);
    // The two halves meet at 1200, the fold. File 18 at 1050 is the last line above it and file 19
    // at 1250 the first below.
    EXPECT_EQ(Frames(m_backEnd.Jobs[0]),
              (std::vector<Frame>{{10, 10, 1200, 1200}, {10, 1200, 1200, 2400}}));
    const std::vector<Text> texts = Texts(m_backEnd.Jobs[0]);
    // The date, number and label come before the contents, so file n stands at index 3 + n - 1.
    ASSERT_EQ(texts.size(), 3u + 25u);
    EXPECT_EQ(texts[3 + 17], (Text{150, 1050, "  file18.txt", 8}));
    EXPECT_EQ(texts[3 + 18], (Text{150, 1250, "  file19.txt", 8}));
    EXPECT_EQ(texts.back(), (Text{150, 1550, "  file25.txt", 8}));
}

TEST_F(CoverPrintTest, SingleFrontAndBackCutTwentyFiveFilesAfterNineteen)
{
    Print(Files(25));
    for (const RecordingPrintBackEnd::Job& job : m_backEnd.Jobs) {
        const std::vector<Text> texts = Texts(job);
        ASSERT_GE(texts.size(), 20u);
        // The mark takes the line after the 19th file: 115 mm, one step of 5 below 110.
        EXPECT_EQ(texts.back(), (Text{150, 1150, "...", 8}));
        EXPECT_EQ(texts[texts.size() - 2], (Text{150, 1100, "  file19.txt", 8}));
    }
}

TEST_F(CoverPrintTest, WithoutFrameOrDateTheSpinesAreStillWrittenAndAnEmptyLabelLeavesTheDash)
{
    m_settings.CuttingFrame = false;
    m_settings.PrintDate = false;
    m_settings.Label.clear();
    m_settings.Mode = TContentMode::None;
    Print(Files(3));
    ASSERT_EQ(m_backEnd.Jobs.size(), 2u);
    EXPECT_TRUE(Frames(m_backEnd.Jobs[0]).empty());
    EXPECT_TRUE(Frames(m_backEnd.Jobs[1]).empty());
    // An empty label is still drawn as an empty text, and the date and contents are gone.
    EXPECT_EQ(Texts(m_backEnd.Jobs[0]),
              (std::vector<Text>{{100, 100, "7", 16}, {350, 100, "", 16}}));
    // The spine text joins number, " - " and label, so an empty label leaves "7 - " with its
    // trailing blank. Switching off the cutting frame removes the spine frames but not their
    // texts.
    EXPECT_EQ(Texts(m_backEnd.Jobs[1]), (std::vector<Text>{{100, 60, "7", 16},
                                                           {350, 60, "", 16},
                                                           {60, 80, "7 - ", 10, -900},
                                                           {1510, 80, "7 - ", 10, -900}}));
}

TEST_F(CoverPrintTest, AFailureInTheContentsEndsTheListAndThePrintedJob)
{
    m_settings.CoverType = TCoverType::FrontOnly;
    // Date, number, label, frame, then the contents: the third line fails.
    m_backEnd.FailAtDraw = 4 + 3;
    // Must not throw: an error while the contents are drawn ends only the list, and the job is
    // closed normally.
    Print(Files(10));
    ASSERT_EQ(m_backEnd.Jobs.size(), 1u);
    EXPECT_TRUE(m_backEnd.Jobs[0].Ended);
    // Date, number and label plus two files. The frame took a draw count as well but is not a
    // text.
    EXPECT_EQ(Texts(m_backEnd.Jobs[0]).size(), 3u + 2u);
}

TEST_F(CoverPrintTest, AFailureOutsideTheContentsAbandonsTheJobAndStopsTheCommand)
{
    // The front's frame fails: no half front is queued and no back follows.
    m_backEnd.FailAtDraw = 4;
    // Draws one to three are the date, number and label. Unlike a failure in the contents, this
    // one passes through PrintCovers to the caller.
    EXPECT_THROW(Print(Files(3)), EPrinter);
    ASSERT_EQ(m_backEnd.Jobs.size(), 1u);
    EXPECT_TRUE(m_backEnd.Jobs[0].Aborted);
    EXPECT_FALSE(m_backEnd.Jobs[0].Ended);
    EXPECT_FALSE(m_backEnd.Printing());
}

TEST_F(CoverPrintTest, WithoutAPrinterNoJobStarts)
{
    m_backEnd.Names.clear();
    try {
        Print(Files(3));
        FAIL() << "no error";
    } catch (const EPrinter& e) {
        // The error raised when a job cannot begin must pass through PrintCovers with its text
        // unchanged.
        EXPECT_EQ(e.Message(), kNoPrinterText);
    }
    EXPECT_TRUE(m_backEnd.Jobs.empty());
}

} // namespace
} // namespace app
