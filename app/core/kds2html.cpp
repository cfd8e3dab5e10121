#include "app/core/kds2html.h"

#include <string>
#include <string_view>
#include <vector>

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

// The dataset a page is written from: assigned and open.
db::TDataSet& ActiveDataSet(db::TDataSet* dataSet)
{
    if (dataSet == nullptr) {
        throw platform::Exception("Dataset is not specified");
    }
    if (!dataSet->Active()) {
        throw platform::Exception("Dataset is not active");
    }
    return *dataSet;
}

std::vector<const db::TField*> VisibleFields(const db::TDataSet& dataSet)
{
    std::vector<const db::TField*> visible;
    const db::TFields& fields = dataSet.Fields();
    for (int i = 0; i < fields.Count(); ++i) {
        if (fields[i].Visible()) {
            visible.push_back(&fields[i]);
        }
    }
    return visible;
}

std::string TableTag(db::TDataSet& dataSet, const TKHTMLTableAttrib& attributes)
{
    return "<table rows=\"" + std::to_string(dataSet.RecordCount()) + "\" " +
           attributes.GetAttributeText() + ">";
}

// The reference that stands for an HTML special character; none for any other byte.
const char* CharacterReference(char c)
{
    switch (c) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '"':
        return "&quot;";
    default:
        return nullptr;
    }
}

// Appends utf8ToWin1250Html(HtmlEscape(text)) to out in one pass: the special characters are
// ASCII, so they are replaced between the runs of bytes from 0x80 up that are converted.
void AppendEscapedWin1250(std::string& out, std::string_view text)
{
    std::size_t copied = 0;
    std::size_t pos = 0;
    const auto copyUpToPos = [&] { out.append(text, copied, pos - copied); };
    while (pos < text.size()) {
        const char c = text[pos];
        if (static_cast<unsigned char>(c) >= 0x80) {
            copyUpToPos();
            const std::size_t start = pos;
            while (pos < text.size() && static_cast<unsigned char>(text[pos]) >= 0x80) {
                ++pos;
            }
            platform::appendWin1250Html(out, text.substr(start, pos - start));
            copied = pos;
        } else if (const char* reference = CharacterReference(c)) {
            copyUpToPos();
            out += reference;
            copied = ++pos;
        } else {
            ++pos;
        }
    }
    copyUpToPos();
}

// A page kept in pieces of about a megabyte: a large page is then neither copied as it grows nor
// given more fresh memory than it fills.
class PagePieces
{
public:
    PagePieces() { StartPiece(); }
    // The piece that text is appended to now.
    std::string& Text() { return m_pieces.back(); }
    // A line as it is, converted, and its CR LF.
    void AddLine(std::string_view line)
    {
        platform::appendWin1250Html(Text(), line);
        Text() += "\r\n";
        EndLine();
    }
    // Starts the next piece once this one is full; called between lines.
    void EndLine()
    {
        if (m_pieces.back().size() >= kPieceSize) {
            StartPiece();
        }
    }
    const std::vector<std::string>& Pieces() const { return m_pieces; }

private:
    static constexpr std::size_t kPieceSize = std::size_t{1} << 20;
    // Room for the line that crosses kPieceSize.
    static constexpr std::size_t kSlack = std::size_t{1} << 16;

    void StartPiece() { m_pieces.emplace_back().reserve(kPieceSize + kSlack); }

    std::vector<std::string> m_pieces;
};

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
        if (const char* reference = CharacterReference(c)) {
            result += reference;
        } else {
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
    db::TDataSet& dataSet = ActiveDataSet(DataSet);
    std::vector<std::string>& lines = *strings;
    lines = Header;
    lines.push_back(TableTag(dataSet, tableAttributes));
    const std::vector<const db::TField*> visible = VisibleFields(dataSet);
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
    // Each line converts as it does within the page, since the line ends are ASCII.
    PagePieces page;
    if (OnFormatCell) {
        // A handler may change any cell, so the page goes through its lines.
        std::vector<std::string> lines;
        WriteHTMLLines(&lines);
        for (const std::string& line : lines) {
            page.AddLine(line);
        }
        WriteFileReplacing(fileName, page.Pieces());
        return;
    }
    // The lines as WriteHTMLLines builds them, straight into the page: the markup around each
    // text is ASCII, so the text converts as it does within its line.
    db::TDataSet& dataSet = ActiveDataSet(DataSet);
    for (const std::string& line : Header) {
        page.AddLine(line);
    }
    page.AddLine(TableTag(dataSet, tableAttributes));
    const std::vector<const db::TField*> visible = VisibleFields(dataSet);
    std::string& labels = page.Text();
    labels += "<tr>\r\n";
    for (const db::TField* field : visible) {
        labels += "<th  >";
        AppendEscapedWin1250(labels, field->DisplayLabel());
        labels += " </th>\r\n";
    }
    labels += "</tr>\r\n";
    page.EndLine();
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
        std::string& text = page.Text();
        text += "<tr>\r\n";
        for (const db::TField* field : visible) {
            const std::string value = field->AsString();
            text += "<td nowrap  >";
            if (value.empty()) {
                text += "&nbsp";
            } else {
                AppendEscapedWin1250(text, value);
            }
            text += " </td>\r\n";
        }
        text += "</tr>\r\n";
        page.EndLine();
    }
    page.Text() += "</table>\r\n";
    for (const std::string& line : Footer) {
        page.AddLine(line);
    }
    WriteFileReplacing(fileName, page.Pieces());
}

} // namespace app
