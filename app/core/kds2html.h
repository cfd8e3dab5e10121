#pragma once

#include <functional>
#include <string>
#include <vector>

namespace db {
class TDataSet;
}

namespace app {

enum class TTableFrameType
{
    ftNONE,
    ftVoid,
    ftAbove,
    ftBelow,
    ftHsides,
    ftLhs,
    ftRhs,
    ftVsides,
    ftBox,
};

// The attributes of the table tag.
class TKHTMLTableAttrib
{
public:
    std::string BorderColor = "#000000";
    std::string BGColor = "#ffffff";
    std::string Background;
    std::string styleClass;
    std::string style;
    TTableFrameType FrameValue = TTableFrameType::ftNONE;
    std::string hAlign;
    std::string vAlign = "center";

    int border() const { return m_border; }
    int cellpadding() const { return m_cellpadding; }
    int cellspacing() const { return m_cellspacing; }
    // A negative value leaves the attribute as it was.
    void setBorder(int value);
    void setCellpadding(int value);
    void setCellspacing(int value);

    // Each attribute written as name="value" followed by one blank, in the fixed order
    // Background, bgColor, border, Bordercolor, cellpadding, cellspacing, Align (from vAlign),
    // halign, STYLE, CLASS, FRAME; texts only when not empty, FRAME only when not ftNONE.
    std::string GetAttributeText() const;

private:
    int m_border = 1;
    int m_cellpadding = 2;
    int m_cellspacing = 0;
};

class TKDataSetToHTML;

// Called for every header cell (cellRow 0) and data cell (cellRow from 1); cellColumn counts the
// visible fields from 1. cellData arrives with the HTML special characters already replaced.
using TKHTMLFormatCellEvent = std::function<void(TKDataSetToHTML& sender, int cellRow,
                                                 int cellColumn, const std::string& fieldName,
                                                 std::string& customAttrs, std::string& cellData)>;

// Writes the records of a dataset as one HTML table between the Header and Footer lines.
class TKDataSetToHTML
{
public:
    // Not owned; must outlive every call.
    db::TDataSet* DataSet = nullptr;
    // Written as they are, so their markup reaches the page.
    std::vector<std::string> Header;
    std::vector<std::string> Footer;
    TKHTMLTableAttrib tableAttributes;
    TKHTMLFormatCellEvent OnFormatCell;

    // The page, in UTF-8, into strings (replacing its lines): Header, the table tag with the
    // record count, the header row of display labels, one row per record from the first (the
    // cursor stands at the end afterwards), "</table>", Footer. Cell texts have "&", "<", ">"
    // and '"' replaced by character references; an empty one is "&nbsp". Raises "Strings not
    // assigned" for no strings, "Dataset is not specified" and "Dataset is not active".
    void WriteHTMLLines(std::vector<std::string>* strings);
    // Fills an empty Header and an empty Footer with their default lines (which stay), then
    // writes the page to fileName, creating or replacing it through a temporary file: each line
    // followed by CR LF, in Windows-1250, a character it lacks as "&#N;". Raises as
    // WriteHTMLLines and platform::EFCreateError.
    void SaveHTMLToFile(const std::string& fileName);
};

// text with "&", "<", ">" and '"' replaced by their character references.
std::string HtmlEscape(const std::string& text);

} // namespace app
