/*
 * Prints by moving one position down the page: the helpers draw at m_y and move it on, so the
 * order of the calls sets the layout. PrintDataSet draws the page head, then a line per record,
 * and closes the page with the footer when space runs out. Drawing goes through Canvas, while page
 * changes and the abandon check concern only a printer.
 */
#include "app/core/kds2prn.h"

#include <cassert>

#include "engine/DB.h"

namespace app {

TKDatasetToPrinter::TKDatasetToPrinter() = default;

void TKDatasetToPrinter::Notification(const db::TDataSet& removed)
{
    if (m_dataSet == &removed) {
        m_dataSet = nullptr;
    }
}

TPrintCanvas& TKDatasetToPrinter::Canvas() const
{
    TPrintCanvas* canvas = Output.Printer != nullptr ? Output.Printer : Output.Canvas;
    assert(canvas != nullptr);
    return *canvas;
}

bool TKDatasetToPrinter::PrintAborted() const
{
    return Output.Printer != nullptr && Output.Printer->Aborted();
}

void TKDatasetToPrinter::StartNewPage()
{
    if (Output.Printer != nullptr) {
        Output.Printer->NewPage();
    }
}

void TKDatasetToPrinter::PrintCentredLines(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines) {
        // Half of the space left over goes before the text: a 600 pixel line on a 2000 pixel page
        // starts at 700.
        Canvas().TextOut((Output.PageWidth - Canvas().TextWidth(line, BodyFont)) / 2, m_y, line,
                         BodyFont);
        m_y += Output.LineHeight;
    }
}

void TKDatasetToPrinter::PrintPageHead()
{
    m_x = LeftMargin * Output.HorzUnit;
    m_y = TopMargin * Output.VertUnit;
    PrintCentredLines(m_header);
    m_y += 2 * Output.LineHeight;
    if (!Title.empty()) {
        Canvas().TextOut((Output.PageWidth - Canvas().TextWidth(Title, TitleFont)) / 2, m_y, Title,
                         TitleFont);
        m_y += 2 * Output.LineHeight;
    }
    PrintColumnLabels();
}

void TKDatasetToPrinter::PrintColumnLabels()
{
    TPrintFont bold = BodyFont;
    bold.Bold = true;
    m_x = LeftMargin * Output.HorzUnit;
    for (const TColumn& column : Columns) {
        Canvas().TextOut(m_x, m_y, m_dataSet->FieldByName(column.FieldName).DisplayLabel(), bold);
        // Advances by the set width whatever the text measures, as PrintRecordLine does, which
        // keeps labels above their values.
        m_x += column.Width;
    }
    m_y += Output.LineHeight;
}

void TKDatasetToPrinter::PrintRecordLine()
{
    m_x = LeftMargin * Output.HorzUnit;
    for (const TColumn& column : Columns) {
        Canvas().TextOut(m_x, m_y, m_dataSet->FieldByName(column.FieldName).AsString(), BodyFont);
        m_x += column.Width;
    }
    m_y += Output.LineHeight;
}

void TKDatasetToPrinter::PrintFooter()
{
    // Measured from the bottom of the page, not from the last record: a height of 3000 and a
    // margin of 100 put the first footer line at 2890.
    m_y = Output.PageHeight - Output.BottomMargin - 10;
    PrintCentredLines(m_footer);
}

void TKDatasetToPrinter::PrintDataSet()
{
    assert(m_dataSet != nullptr);
    PrintPageHead();
    m_dataSet->First();
    while (!m_dataSet->Eof()) {
        PrintRecordLine();
        m_dataSet->Next();
        // An abandoned job ends here, with no further footer or page.
        if (PrintAborted()) {
            return;
        }
        // With height 3000, margin 100 and line height 50, the next record may still start at
        // 2850, but 2851 leads to a new page.
        if (Output.PageHeight - Output.BottomMargin < m_y + Output.LineHeight) {
            PrintFooter();
            StartNewPage();
            PrintPageHead();
        }
    }
    if (!PrintAborted()) {
        PrintFooter();
    }
}

} // namespace app
