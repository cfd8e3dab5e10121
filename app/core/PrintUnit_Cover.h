#pragma once

#include <string>
#include <vector>

#include "platform/DateTime.h"

// The layouts of the disc covers: what the cover printing wizard prints, in millimetres.
namespace app {

class TVnkPrinter;

// PageTypeCB's entries.
enum class TCoverType : int
{
    FrontOnly = 0,
    BackOnly = 1,
    Complete = 2,
};

// ModCB's entries.
enum class TContentMode : int
{
    None = 0,
    FilesAndFolders = 1,
    FilesOnly = 2,
    FoldersOnly = 3,
};

// What the wizard gathered.
struct TCoverSettings
{
    TCoverType CoverType = TCoverType::Complete;
    // "Dupla, hajtogatott borító": a front cover folded at 120 mm.
    bool DoubleSize = false;
    bool CuttingFrame = true;
    std::string Label;
    std::string Number;
    TContentMode Mode = TContentMode::FilesAndFolders;
    bool PrintDate = true;
    platform::TDateTime Date = 0;
};

// One item of the contents list, as it is shown.
struct TCoverContentsItem
{
    std::string Caption;
    // The text of the list's hidden kind column: "0" a file, "1" a folder, empty for the
    // parent item.
    std::string KindText;
};

// One line of a cover's contents list.
struct TCoverLine
{
    int Y = 0;
    std::string Text;

    bool operator==(const TCoverLine&) const = default;
};

// The contents lines of a cover, all at x kContentsX: the items printed by mode in their
// order, 5 mm apart from y 20, files as two blanks and the caption lower-cased, folders
// upper-cased (a to z only); "..." where the list is cut. A single front and every back take
// 19 lines; a double front 18 above the fold at 120 mm and 16 below it.
inline constexpr int kContentsX = 15;
std::vector<TCoverLine> CoverContentsLines(const std::vector<TCoverContentsItem>& items,
                                           TContentMode mode, bool doubleFront);

// Front and back cover, each one print job on printer. A failure while the contents are
// written ends the list and the job is printed; any other failure abandons the job and
// propagates.
void PrintFrontCover(TVnkPrinter& printer, const TCoverSettings& settings,
                     const std::vector<TCoverContentsItem>& contents);
void PrintBackCover(TVnkPrinter& printer, const TCoverSettings& settings,
                    const std::vector<TCoverContentsItem>& contents);
// The covers that the cover type asks for: the front first.
void PrintCovers(TVnkPrinter& printer, const TCoverSettings& settings,
                 const std::vector<TCoverContentsItem>& contents);

} // namespace app
