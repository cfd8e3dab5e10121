#include "app/core/kds2html.h"

#include <string>

#include "app/core/kdb2text.h"
#include "engine/DB.h"
#include "platform/Exceptions.h"
#include "platform/Win1250.h"

namespace app {

namespace {

const char* FrameText(TTableFrameType frame)
{
    switch (frame) {
    case TTableFrameType::ftVoid:
        return "void";
    case TTableFrameType::ftAbove:
        return "above";
    case TTableFrameType::ftBelow:
        return "below";
    case TTableFrameType::ftHsides:
        return "hsides";
    case TTableFrameType::ftLhs:
        return "lhs";
    case TTableFrameType::ftRhs:
        return "rhs";
    case TTableFrameType::ftVsides:
        return "vsides";
    case TTableFrameType::ftBox:
        return "box";
    case TTableFrameType::ftNONE:
        break;
    }
    return "";
}

void AddAttribute(std::string& text, const char* name, const std::string& value)
{
    text += name;
    text += "=\"";
    text += value;
    text += "\" ";
}

void AddTextAttribute(std::string& text, const char* name, const std::string& value)
{
    if (!value.empty()) {
        AddAttribute(text, name, value);
    }
}

} // namespace

void TKHTMLTableAttrib::setBorder(int value)
{
    if (value >= 0) {
        m_border = value;
    }
}

void TKHTMLTableAttrib::setCellpadding(int value)
{
    if (value >= 0) {
        m_cellpadding = value;
    }
}

void TKHTMLTableAttrib::setCellspacing(int value)
{
    if (value >= 0) {
        m_cellspacing = value;
    }
}

std::string TKHTMLTableAttrib::GetAttributeText() const
{
    std::string text;
    AddTextAttribute(text, "Background", Background);
    AddTextAttribute(text, "bgColor", BGColor);
    AddAttribute(text, "border", std::to_string(m_border));
    AddTextAttribute(text, "Bordercolor", BorderColor);
    AddAttribute(text, "cellpadding", std::to_string(m_cellpadding));
    AddAttribute(text, "cellspacing", std::to_string(m_cellspacing));
    AddTextAttribute(text, "Align", vAlign);
    AddTextAttribute(text, "halign", hAlign);
    AddTextAttribute(text, "STYLE", style);
    AddTextAttribute(text, "CLASS", styleClass);
    if (FrameValue != TTableFrameType::ftNONE) {
        AddAttribute(text, "FRAME", FrameText(FrameValue));
    }
    return text;
}

std::string HtmlEscape(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            result += "&amp;";
            break;
        case '<':
            result += "&lt;";
            break;
        case '>':
            result += "&gt;";
            break;
        case '"':
            result += "&quot;";
            break;
        default:
            result += c;
        }
    }
    return result;
}

void TKDataSetToHTML::WriteHTMLLines(std::vector<std::string>* strings)
{
    if (strings == nullptr) {
        throw platform::Exception("Strings not assigned");
    }
    if (DataSet == nullptr) {
        throw platform::Exception("Dataset is not specified");
    }
    db::TDataSet& dataSet = *DataSet;
    if (!dataSet.Active()) {
        throw platform::Exception("Dataset is not active");
    }
    std::vector<std::string>& lines = *strings;
    lines = Header;
    lines.push_back("<table rows=\"" + std::to_string(dataSet.RecordCount()) + "\" " +
                    tableAttributes.GetAttributeText() + ">");
    std::vector<const db::TField*> visible;
    const db::TFields& fields = dataSet.Fields();
    for (int i = 0; i < fields.Count(); ++i) {
        if (fields[i].Visible()) {
            visible.push_back(&fields[i]);
        }
    }
    std::string attributes;
    std::string cell;
    const auto format = [&](int row, int column, const db::TField& field) {
        attributes.clear();
        if (OnFormatCell) {
            OnFormatCell(*this, row, column, field.FieldName(), attributes, cell);
        }
    };
    lines.push_back("<tr>");
    for (std::size_t i = 0; i < visible.size(); ++i) {
        cell = HtmlEscape(visible[i]->DisplayLabel());
        format(0, static_cast<int>(i) + 1, *visible[i]);
        lines.push_back("<th " + attributes + " >" + cell + " </th>");
    }
    lines.push_back("</tr>");
    int row = 1;
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next(), ++row) {
        lines.push_back("<tr>");
        for (std::size_t i = 0; i < visible.size(); ++i) {
            cell = HtmlEscape(visible[i]->AsString());
            if (cell.empty()) {
                cell = "&nbsp";
            }
            format(row, static_cast<int>(i) + 1, *visible[i]);
            std::string& line = lines.emplace_back("<td nowrap ");
            line.reserve(line.size() + attributes.size() + cell.size() + 8);
            line += attributes;
            line += " >";
            line += cell;
            line += " </td>";
        }
        lines.push_back("</tr>");
    }
    lines.push_back("</table>");
    lines.insert(lines.end(), Footer.begin(), Footer.end());
}

void TKDataSetToHTML::SaveHTMLToFile(const std::string& fileName)
{
    if (Header.empty()) {
        Header = {"<html>", "<head> <title> DataSet </title> </head>", "<body>"};
    }
    if (Footer.empty()) {
        Footer = {"</body>", "</html>"};
    }
    std::vector<std::string> lines;
    WriteHTMLLines(&lines);
    // The line ends are ASCII, which the conversion keeps, so the page converts in one piece.
    std::size_t size = 0;
    for (const std::string& line : lines) {
        size += line.size() + 2;
    }
    std::string page;
    page.reserve(size);
    for (const std::string& line : lines) {
        page += line;
        page += "\r\n";
    }
    WriteFileReplacing(fileName, platform::utf8ToWin1250Html(page));
}

} // namespace app
