#pragma once

#include <string>
#include <vector>

#include "app/core/PrUnit.h"

namespace db {
class TDataSet;
}

// The dataset printer component of the data module.
namespace app {

// TKDatasetToPrinter: lays out the records of a dataset as a printed list: centred header
// lines, a centred title, the column labels, one line per record and centred footer lines at
// the bottom of every page, with a new page when the next line would not fit. It neither
// starts nor ends a print job.
class TKDatasetToPrinter
{
public:
    // One column: the field of that name and the column's width in pixels.
    struct TColumn
    {
        std::string FieldName;
        int Width = 0;
    };

    // Where and how the list is drawn; set by the caller before PrintDataSet.
    struct TOutput
    {
        // The printer, when the list goes to a print job; it is then also the canvas.
        TPrintBackEnd* Printer = nullptr;
        // Another canvas, used when Printer is none.
        TPrintCanvas* Canvas = nullptr;
        int PageWidth = 0;
        int PageHeight = 0;
        // Pixels of one horizontal and one vertical margin unit.
        int HorzUnit = 1;
        int VertUnit = 1;
        int BottomMargin = 0;
        int LineHeight = 0;
    };

    TKDatasetToPrinter();
    virtual ~TKDatasetToPrinter() = default;

    // The dataset printed; borrowed. Notification clears it when that dataset goes.
    db::TDataSet* DataSet() const { return m_dataSet; }
    void SetDataSet(db::TDataSet* dataSet) { m_dataSet = dataSet; }
    void Notification(const db::TDataSet& removed);

    // Lines printed centred at the top (Header) and the bottom (Footer) of every page; set
    // copies the lines.
    const std::vector<std::string>& Header() const { return m_header; }
    void SetHeader(const std::vector<std::string>& lines) { m_header = lines; }
    const std::vector<std::string>& Footer() const { return m_footer; }
    void SetFooter(const std::vector<std::string>& lines) { m_footer = lines; }

    // In horizontal and vertical units.
    int LeftMargin = 10;
    int TopMargin = 5;
    // Printed under the header lines; none when empty.
    std::string Title;

    TPrintFont TitleFont{"Arial", 16, true};
    TPrintFont BodyFont{"Arial", 10};
    std::vector<TColumn> Columns;
    TOutput Output;

    // Prints every record of DataSet from the first on the output's canvas, page by page.
    // Stops when the printer's job has been abandoned. Requires: DataSet and a canvas are set;
    // every column names a field of DataSet (FieldByName raises otherwise).
    virtual void PrintDataSet();

protected:
    void PrintPageHead();
    void PrintCentredLines(const std::vector<std::string>& lines);
    void PrintColumnLabels();
    void PrintRecordLine();
    // True only when the output is the printer and its job was abandoned.
    bool PrintAborted() const;
    // A new printer page; nothing for another canvas.
    void StartNewPage();

private:
    TPrintCanvas& Canvas() const;
    void PrintFooter();

    db::TDataSet* m_dataSet = nullptr;
    std::vector<std::string> m_header;
    std::vector<std::string> m_footer;
    // The position on the page, in pixels.
    int m_x = 0;
    int m_y = 0;
};

} // namespace app
