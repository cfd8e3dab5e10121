/*
 * Prints the covers of a disc by placing texts and frames at fixed millimetre positions on a
 * TVnkPrinter. PrintCovers picks the covers, and each one runs its drawing as a single job through
 * PrintJob: the heading, the frames, the spine texts on the back, and the contents last.
 * CoverContentsLines needs no printer; it turns the items into lines with their heights, which
 * WriteContents then writes. The printer's TextFont is shared by these steps, so each sets the
 * size before it writes. Because the contents come last, a failure swallowed there costs only list
 * lines.
 */
#include "app/core/PrintUnit_Cover.h"

#include <cstdint>
#include <exception>
#include <functional>

#include "app/core/PrUnit.h"
#include "platform/Convert.h"
#include "platform/TextCompare.h"

namespace app {
namespace {

constexpr int kFileKind = 0;
constexpr int kFolderKind = 1;
constexpr int kContentsTop = 20;
constexpr int kLineStep = 5;
// The offsets that cut the lists, and the jump over a double front's fold.
constexpr int kSingleLimit = 90;
// The offsets count from kContentsTop, so 90 stands for y 110 and 105 for y 125. The jump between
// them keeps text off the fold at 120 mm.
constexpr int kFoldOffset = 90;
constexpr int kBelowFoldOffset = 105;
constexpr int kDoubleLimit = 180;

constexpr int kDateSize = 10;
constexpr int kTitleSize = 16;
constexpr int kSpineSize = 10;
constexpr int kContentsSize = 8;

// A text that is no integer gives -1, which no mode prints. This keeps the parent item, whose kind
// text is empty, off the cover.
int ItemKind(const std::string& kindText)
{
    std::int32_t kind = -1;
    return platform::TryStrToInt(kindText, kind) ? kind : -1;
}

bool Printed(TContentMode mode, int kind)
{
    switch (mode) {
    case TContentMode::FilesAndFolders:
        return kind == kFileKind || kind == kFolderKind;
    case TContentMode::FilesOnly:
        return kind == kFileKind;
    case TContentMode::FoldersOnly:
        return kind == kFolderKind;
    case TContentMode::None:
        break;
    }
    return false;
}

void WriteContents(TVnkPrinter& printer, const TCoverSettings& settings,
                   const std::vector<TCoverContentsItem>& contents, bool doubleFront)
{
    if (settings.Mode == TContentMode::None) {
        return;
    }
    try {
        printer.TextFont.Size = kContentsSize;
        for (const TCoverLine& line : CoverContentsLines(contents, settings.Mode, doubleFront)) {
            printer.TextOutMM(kContentsX, line.Y, line.Text);
        }
    } catch (const std::exception&) {
        // The cover keeps the lines written so far.
    }
}

// One print job: abandoned when drawing fails, so that no half cover stays queued.
void PrintJob(TVnkPrinter& printer, const std::function<void()>& draw)
{
    // BeginCover stays outside the try: when no job could be started, its exception passes on
    // without AbortCover. Once drawing has begun, any exception first abandons the job and is then
    // rethrown unchanged.
    printer.BeginCover();
    try {
        draw();
    } catch (...) {
        printer.AbortCover();
        throw;
    }
    printer.EndCover();
}

// The height of 113 mm is the same on both covers. With the date switched off the font size is
// left as it was, so the next text must set its own.
void WriteDate(TVnkPrinter& printer, const TCoverSettings& settings, int x)
{
    if (settings.PrintDate) {
        printer.TextFont.Size = kDateSize;
        printer.TextOutMM(x, 113, platform::DateToStr(settings.Date));
    }
}

// The date, then the disc's number and label in the title font on one line.
void WriteHeading(TVnkPrinter& printer, const TCoverSettings& settings, int dateX, int titleY)
{
    WriteDate(printer, settings, dateX);
    printer.TextFont.Size = kTitleSize;
    printer.TextOutMM(10, titleY, settings.Number);
    printer.TextOutMM(35, titleY, settings.Label);
}

} // namespace

std::vector<TCoverLine> CoverContentsLines(const std::vector<TCoverContentsItem>& items,
                                           TContentMode mode, bool doubleFront)
{
    std::vector<TCoverLine> lines;
    int offset = 0;
    for (const TCoverContentsItem& item : items) {
        const int kind = ItemKind(item.KindText);
        if (Printed(mode, kind)) {
            lines.push_back({kContentsTop + offset, kind == kFileKind
                                                        ? "  " + platform::lowerCaseAZ(item.Caption)
                                                        : platform::upperCaseAZ(item.Caption)});
            offset += kLineStep;
        }
        // Steps of 5 reach 90 exactly, after 18 lines at y 20 to 105, and the next line goes to y
        // 125. A changed kLineStep must still hit kFoldOffset, or the equality never holds and the
        // lines run across the fold.
        if (doubleFront && offset == kFoldOffset) {
            offset = kBelowFoldOffset;
        }
        // A single list is cut at offset 95, after 19 lines down to y 110, with the dots at y 115.
        // A double one is cut at 185, after 16 lines below the fold down to y 200, with the dots
        // at y 205.
        if (offset > (doubleFront ? kDoubleLimit : kSingleLimit)) {
            lines.push_back({kContentsTop + offset, "..."});
            break;
        }
    }
    return lines;
}

void PrintFrontCover(TVnkPrinter& printer, const TCoverSettings& settings,
                     const std::vector<TCoverContentsItem>& contents)
{
    PrintJob(printer, [&] {
        WriteHeading(printer, settings, 95, 10);
        if (settings.CuttingFrame) {
            printer.FrameRectMM(1, 1, 120, 120);
            if (settings.DoubleSize) {
                // Shares the edge at y 120 with the first frame, which is where the cover folds.
                printer.FrameRectMM(1, 120, 120, 240);
            }
        }
        WriteContents(printer, settings, contents, settings.DoubleSize);
    });
}

void PrintBackCover(TVnkPrinter& printer, const TCoverSettings& settings,
                    const std::vector<TCoverContentsItem>& contents)
{
    PrintJob(printer, [&] {
        WriteHeading(printer, settings, 115, 6);
        if (settings.CuttingFrame) {
            // Three strips side by side: a spine 7 mm wide, the back of 138 mm and a second spine
            // of 6 mm.
            printer.FrameRectMM(1, 1, 8, 119);
            printer.FrameRectMM(8, 1, 146, 119);
            printer.FrameRectMM(146, 1, 152, 119);
        }
        printer.TextFont.Size = kSpineSize;
        const std::string spine = settings.Number + " - " + settings.Label;
        // Turned downwards around its corner, the text extends to the left of x. So 6 puts it
        // inside the strip from 1 to 8, and 151 inside the one from 146 to 152.
        printer.VerticalTextOutMM(6, 8, spine);
        printer.VerticalTextOutMM(151, 8, spine);
        WriteContents(printer, settings, contents, false);
    });
}

void PrintCovers(TVnkPrinter& printer, const TCoverSettings& settings,
                 const std::vector<TCoverContentsItem>& contents)
{
    // Complete passes both tests and gives two separate jobs. If the front cover throws, the back
    // is not tried; if the back throws, the front's job has already ended.
    if (settings.CoverType != TCoverType::BackOnly) {
        PrintFrontCover(printer, settings, contents);
    }
    if (settings.CoverType != TCoverType::FrontOnly) {
        PrintBackCover(printer, settings, contents);
    }
}

} // namespace app
