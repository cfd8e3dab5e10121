/*
 * Turns millimetre positions on a cover into device pixels and passes the drawing to a print back
 * end. Construction and a successful selection refresh the cached printer names, index and page
 * metrics, and the conversions read only that cache. A cover is bracketed by BeginCover and either
 * EndCover or AbortCover, with the drawing calls between them.
 */
#include "app/core/PrUnit.h"

#include <utility>

#include "platform/DateTime.h"

namespace app {

TVnkPrinter::TVnkPrinter(TPrintBackEnd& backEnd, MessageFunction showMessage)
    : m_backEnd(backEnd), m_showMessage(std::move(showMessage))
{
    RefreshPrinter();
}

void TVnkPrinter::RefreshPrinter()
{
    // An empty list returns before any member is assigned, so the earlier names, index and metrics
    // stay.
    std::vector<std::string> printers = m_backEnd.Printers();
    if (printers.empty()) {
        return;
    }
    m_currentPrinterIndex = m_backEnd.PrinterIndex();
    m_printerNames = std::move(printers);
    if (TestPrinter(m_currentPrinterIndex)) {
        m_metrics = m_backEnd.Metrics();
    }
}

bool TVnkPrinter::TestPrinter(int index)
{
    int remembered = -1;
    bool usable = false;
    try {
        remembered = m_backEnd.PrinterIndex();
        m_backEnd.SetPrinterIndex(index);
        m_backEnd.Refresh();
        usable = m_backEnd.Metrics().HorzSizeMM > 0;
    } catch (const std::exception&) {
        usable = false;
    }
    // Runs after a failed probe too, since that may have left the tested printer selected.
    try {
        m_backEnd.SetPrinterIndex(remembered);
        m_backEnd.Refresh();
    } catch (const std::exception&) {
        // The printer selected before cannot come back: the answer stands all the same.
    }
    return usable;
}

void TVnkPrinter::SelectPrinter(int index)
{
    try {
        m_backEnd.SetPrinterIndex(index);
        m_backEnd.Refresh();
        // Inside the try, so a std::exception from re-reading the printer also leads to the
        // fallback and the message.
        RefreshPrinter();
    } catch (const std::exception&) {
        try {
            m_backEnd.SetPrinterIndex(-1);
        } catch (const std::exception&) {
            // Not even the default printer can be selected: the message says enough.
        }
        if (m_showMessage) {
            m_showMessage(kSelectFailedText);
        }
    }
}

bool TVnkPrinter::MetricsKnown() const
{
    return m_metrics.HorzSizeMM > 0 && m_metrics.VertSizeMM > 0 && m_metrics.PageWidthPx > 0 &&
           m_metrics.PageHeightPx > 0;
}

void TVnkPrinter::BeginCover()
{
    // Checked before BeginDoc, so no job is started when millimetres cannot be converted.
    if (!MetricsKnown()) {
        throw EPrinter(kNoPrinterText);
    }
    m_backEnd.BeginDoc(kJobTitlePrefix + platform::DateTimeToStr(platform::Now()));
}

void TVnkPrinter::EndCover()
{
    try {
        m_backEnd.EndDoc();
    } catch (...) {
        // The job is aborted before the original exception goes on to the caller.
        m_backEnd.Abort();
        throw;
    }
}

void TVnkPrinter::AbortCover() noexcept
{
    m_backEnd.Abort();
}

int TVnkPrinter::XPixels(int mm) const
{
    if (!MetricsKnown()) {
        throw EPrinter(kNoPrinterText);
    }
    // The division keeps its fraction and the cast drops the final one: 4960 pixels over 210 mm
    // put 100 mm at 2361.
    return static_cast<int>(static_cast<double>(m_metrics.PageWidthPx) / m_metrics.HorzSizeMM * mm);
}

int TVnkPrinter::YPixels(int mm) const
{
    if (!MetricsKnown()) {
        throw EPrinter(kNoPrinterText);
    }
    return static_cast<int>(static_cast<double>(m_metrics.PageHeightPx) / m_metrics.VertSizeMM *
                            mm);
}

void TVnkPrinter::TextOutMM(int x, int y, const std::string& text)
{
    m_backEnd.TextOut(XPixels(x), YPixels(y), text, TextFont);
}

void TVnkPrinter::VerticalTextOutMM(int x, int y, const std::string& text)
{
    TPrintFont turned;
    turned.Name = TextFont.Name;
    turned.Size = TextFont.Size;
    turned.Escapement = -900;
    m_backEnd.TextOut(XPixels(x), YPixels(y), text, turned);
}

void TVnkPrinter::FrameRectMM(int left, int top, int right, int bottom)
{
    // Edges are converted separately, so frames sharing a millimetre edge meet on the same pixel.
    m_backEnd.FrameRect(XPixels(left), YPixels(top), XPixels(right), YPixels(bottom));
}

} // namespace app
