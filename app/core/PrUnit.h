#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/Exceptions.h"

// The millimetre printer of the cover printing, over the platform's printer object.
namespace app {

// A failure of the printer object: no usable printer, a job that could not be started, ended
// or drawn on. The text is shown as it is.
class EPrinter : public platform::Exception
{
public:
    using Exception::Exception;
};

// Texts of EPrinter.
inline constexpr const char* kNoPrinterText =
    "Nincs használható nyomtató telepítve, így nem lehet nyomtatni.";
inline constexpr const char* kInvalidPrinterText = "A kiválasztott nyomtató nem érvényes.";

// A font of the printer canvas; its size in points holds on the printer's resolution.
struct TPrintFont
{
    // Empty for the platform's default face.
    std::string Name;
    int Size = 10;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    // In tenths of a degree, counter-clockwise; -900 turns the text to run downwards.
    int Escapement = 0;

    bool operator==(const TPrintFont&) const = default;
};

// What the printer device reports of its printable area.
struct TPrinterMetrics
{
    int HorzSizeMM = 0;
    int VertSizeMM = 0;
    int PageWidthPx = 0;
    int PageHeightPx = 0;
};

// A surface drawn on in device pixels, measured from the printable area's top-left corner.
class TPrintCanvas
{
public:
    virtual ~TPrintCanvas() = default;

    // Writes text with the top-left corner of its cell at (x, y); a turned font turns the cell
    // around that corner.
    virtual void TextOut(int x, int y, const std::string& text, const TPrintFont& font) = 0;
    virtual int TextWidth(const std::string& text, const TPrintFont& font) = 0;
    // A frame one pixel wide along the rectangle's border; its right and bottom edges are the
    // pixels right - 1 and bottom - 1, as the platform's frame drawing does.
    virtual void FrameRect(int left, int top, int right, int bottom) = 0;
};

// The platform's printer object: the installed printers, the selected one and its print jobs.
// Every call may raise EPrinter.
class TPrintBackEnd : public TPrintCanvas
{
public:
    // The installed printers' names, in the platform's order.
    virtual std::vector<std::string> Printers() = 0;
    // Index of the selected printer in Printers(); -1 when none is selected.
    virtual int PrinterIndex() = 0;
    // Selects the printer at index; -1 selects the default printer.
    virtual void SetPrinterIndex(int index) = 0;
    // Reads the selected printer's settings afresh.
    virtual void Refresh() = 0;
    // The selected printer's printable area.
    virtual TPrinterMetrics Metrics() = 0;

    // A print job titled title, drawn on through the canvas calls; a page is open after it.
    virtual void BeginDoc(const std::string& title) = 0;
    virtual void NewPage() = 0;
    // Ends the job, which sends it to the printer.
    virtual void EndDoc() = 0;
    // Abandons the running job: nothing of it is printed. Never raises.
    virtual void Abort() noexcept = 0;
    // A job is running (between BeginDoc and EndDoc or Abort).
    virtual bool Printing() const = 0;
    // The last job was abandoned.
    virtual bool Aborted() const = 0;
};

// TVnkPrinter: places texts and frames in whole millimetres of the printable area. One instance
// per cover printing command. Positions convert to pixels as trunc(PageWidthPx / HorzSizeMM * mm)
// (and the vertical counterpart), computed in floating point with the division first.
class TVnkPrinter
{
public:
    // Shows SelectPrinter's message box (a plain box with OK).
    using MessageFunction = std::function<void(const std::string& text)>;

    static constexpr const char* kSelectFailedText =
        "HIBA! A kiválasztott nyomtató nem használható. \rFeltétlenül jelöljön ki egy másik "
        "nyomtatót!";
    static constexpr const char* kJobTitlePrefix = "Vortil lemezborító - ";

    // Requires: backEnd outlives the printer. Runs RefreshPrinter.
    TVnkPrinter(TPrintBackEnd& backEnd, MessageFunction showMessage);

    // The printer list and the selected printer's metrics afresh; nothing when the platform
    // lists no printer. The metrics stay as they were when the selected printer cannot report.
    void RefreshPrinter();
    // Whether the printer at index can be selected and asked for its size; the selected
    // printer is the same afterwards.
    bool TestPrinter(int index);
    // Selects the printer at index and refreshes. On a failure the default printer is selected
    // and kSelectFailedText shown; the failure goes no further.
    void SelectPrinter(int index);

    // Starts the print job "Vortil lemezborító - " + the current date and time. Raises EPrinter
    // kNoPrinterText when no printer has ever reported its size.
    void BeginCover();
    // Ends the job, which prints it.
    void EndCover();
    // Abandons the running job, so that no part of it is printed. Never raises.
    void AbortCover() noexcept;

    // Texts in TextFont, with their top-left corner at (x, y) mm.
    void TextOutMM(int x, int y, const std::string& text);
    // The text turned to run downwards, in TextFont's face and size at normal weight.
    void VerticalTextOutMM(int x, int y, const std::string& text);
    // A one-pixel frame along the converted rectangle.
    void FrameRectMM(int left, int top, int right, int bottom);

    // The conversions; raise EPrinter kNoPrinterText while the metrics are 0.
    int XPixels(int mm) const;
    int YPixels(int mm) const;

    int HorzSizeMM() const { return m_metrics.HorzSizeMM; }
    int VertSizeMM() const { return m_metrics.VertSizeMM; }
    int PageWidthPx() const { return m_metrics.PageWidthPx; }
    int PageHeightPx() const { return m_metrics.PageHeightPx; }
    // -1 until a refresh has found a selected printer.
    int CurrentPrinterIndex() const { return m_currentPrinterIndex; }
    const std::vector<std::string>& PrinterNames() const { return m_printerNames; }

    // The face (platform default) and size of every text; callers set the size.
    TPrintFont TextFont;

private:
    bool MetricsKnown() const;

    TPrintBackEnd& m_backEnd;
    MessageFunction m_showMessage;
    TPrinterMetrics m_metrics;
    int m_currentPrinterIndex = -1;
    std::vector<std::string> m_printerNames;
};

} // namespace app
