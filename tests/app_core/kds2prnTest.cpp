/*
 * Prints a small in-memory table through TKDatasetToPrinter onto a recording back end and compares
 * the recorded texts with exact pixel positions. The fixture opens the table, sets the columns and
 * page measures, and begins the job; a test then adds records and header, title or footer as
 * needed before it calls PrintDataSet. Lines and NewPages read the result back from the last job.
 * The round page measures let positions be worked out by hand, so changing one of them shifts the
 * expected values throughout.
 */
#include "app/core/kds2prn.h"

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/dmqMemTable.h"
#include "tests/app_core/RecordingPrintBackEnd.h"

namespace app {
namespace {

using testsupport::RecordingPrintBackEnd;
using Op = RecordingPrintBackEnd::Op;

// A printed text as the tests compare it, without its font size or page.
struct Line
{
    int X;
    int Y;
    std::string Text;
    bool Bold = false;

    bool operator==(const Line&) const = default;
    // GoogleTest finds this by argument-dependent lookup and uses it to show a differing line in
    // readable form.
    friend void PrintTo(const Line& line, std::ostream* out)
    {
        *out << "(" << line.X << ", " << line.Y << ", \"" << line.Text << "\""
             << (line.Bold ? ", bold)" : ")");
    }
};

// A page of 1000 x 600 pixels, margin units of 2 and 3 pixels, a bottom margin of 50 and lines
// of 20 pixels; the recording canvas measures 10 pixels per byte and point.
class DatasetToPrinterTest : public testing::Test
{
protected:
    DatasetToPrinterTest()
    {
        m_table.FieldDefs().Add("Nev", db::ftString, 20, false);
        m_table.FieldDefs().Add("Meret", db::ftInteger, 0, false);
        m_table.Open();
        // Only this column gets a label of its own; the other is headed by its field name,
        // "Meret".
        m_table.FieldByName("Nev").SetDisplayLabel("Név");
        m_printer.SetDataSet(&m_table);
        m_printer.Columns = {{"Nev", 300}, {"Meret", 100}};
        // The first entry, Printer, stays null, so a test that expects page breaks must set it as
        // well as the canvas.
        m_printer.Output = {nullptr, &m_backEnd, 1000, 600, 2, 3, 50, 20};
        // Lines and NewPages read the last job, so one has to be begun before printing.
        m_backEnd.BeginDoc("lista");
    }

    // The number goes into both fields, so a printed "23" identifies the 23rd record.
    void AddRecords(int count)
    {
        for (int i = 1; i <= count; ++i) {
            m_table.Append();
            m_table.FieldByName("Nev").SetAsString("n" + std::to_string(i));
            m_table.FieldByName("Meret").SetAsInteger(i);
            m_table.Post();
        }
    }

    // Texts of the last job in drawing order, running on across page breaks.
    std::vector<Line> Lines() const
    {
        std::vector<Line> lines;
        for (const Op& op : m_backEnd.Jobs.back().Texts()) {
            lines.push_back({op.X, op.Y, op.Text, op.Font.Bold});
        }
        return lines;
    }
    int NewPages() const
    {
        int count = 0;
        for (const Op& op : m_backEnd.Jobs.back().Ops) {
            count += op.What == Op::Kind::NewPage ? 1 : 0;
        }
        return count;
    }

    // The printer is given pointers to the table and the back end, so it is declared last and
    // destroyed first.
    dmq::TdmqMemTable m_table;
    RecordingPrintBackEnd m_backEnd;
    TKDatasetToPrinter m_printer;
};

TEST_F(DatasetToPrinterTest, DefaultsAreThoseOfTheComponent)
{
    // A fresh component, because the fixture has already changed its own.
    const TKDatasetToPrinter printer;
    EXPECT_EQ(printer.DataSet(), nullptr);
    EXPECT_EQ(printer.LeftMargin, 10);
    EXPECT_EQ(printer.TopMargin, 5);
    EXPECT_TRUE(printer.Title.empty());
    EXPECT_TRUE(printer.Header().empty());
    EXPECT_TRUE(printer.Footer().empty());
    EXPECT_TRUE(printer.Columns.empty());
    EXPECT_EQ(printer.TitleFont, (TPrintFont{"Arial", 16, true}));
    EXPECT_EQ(printer.BodyFont, (TPrintFont{"Arial", 10}));
}

TEST_F(DatasetToPrinterTest, EmptyDatasetPrintsThePageHeadAndTheFooterOnOnePage)
{
    m_printer.SetHeader({"Vortil"});
    m_printer.Title = "Lista";
    m_printer.SetFooter({"1. oldal"});
    m_printer.PrintDataSet();
    // The left margin is 10 * 2 = 20 and the top margin 5 * 3 = 15. "Vortil" is 6 * 10 * 10 = 600
    // pixels wide and is centred at (1000 - 600) / 2 = 200; the title at 16 points is 800 wide and
    // starts at 100. The second column starts at 20 + 300 = 320.
    EXPECT_EQ(Lines(), (std::vector<Line>{{200, 15, "Vortil"},
                                          {100, 75, "Lista", true},
                                          {20, 115, "Név", true},
                                          {320, 115, "Meret", true},
                                          {100, 540, "1. oldal"}}));
    EXPECT_EQ(NewPages(), 0);
}

TEST_F(DatasetToPrinterTest, EmptyTitleLeavesNoLineAndNoGap)
{
    m_printer.SetHeader({"Vortil"});
    AddRecords(1);
    m_printer.PrintDataSet();
    // The labels take y 75, where the title would have stood, and the record follows one line of
    // 20 pixels below.
    EXPECT_EQ(Lines(), (std::vector<Line>{{200, 15, "Vortil"},
                                          {20, 75, "Név", true},
                                          {320, 75, "Meret", true},
                                          {20, 95, "n1"},
                                          {320, 95, "1"}}));
}

TEST_F(DatasetToPrinterTest, AssigningHeaderOrFooterCopiesOnlyThoseLines)
{
    std::vector<std::string> lines{"a", "b"};
    m_printer.SetFooter({"láb"});
    m_printer.SetHeader(lines);
    // The caller's list grows after the assignment, and the stored header must keep its two lines.
    lines.push_back("c");
    EXPECT_EQ(m_printer.Header(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(m_printer.Footer(), (std::vector<std::string>{"láb"}));
    m_printer.SetFooter({"x"});
    EXPECT_EQ(m_printer.Header(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(DatasetToPrinterTest, AFullPageGetsItsFooterAndThePrinterANewPage)
{
    m_printer.SetFooter({"láb"});
    m_printer.Output.Printer = &m_backEnd;
    // Record lines start at y 75; a page takes 23 of them (y 75 to 515).
    AddRecords(27);
    m_printer.PrintDataSet();
    EXPECT_EQ(NewPages(), 1);
    const std::vector<Line> lines = Lines();
    std::vector<Line> footers;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].Text == "láb") {
            footers.push_back(lines[i]);
            // The neighbours are checked only at the first footer, since the last one has no line
            // after it.
            if (footers.size() == 1) {
                // The 23rd record comes right before the footer, and the next page repeats the
                // column labels before its records.
                EXPECT_EQ(lines[i - 1], (Line{320, 515, "23"}));
                EXPECT_EQ(lines[i + 1], (Line{20, 55, "Név", true}));
            }
        }
    }
    // "láb" takes 4 bytes in UTF-8, so it measures 400 pixels and is centred at 300 on both pages.
    EXPECT_EQ(footers, (std::vector<Line>(2, Line{300, 540, "láb"})));
    EXPECT_EQ(lines.back(), footers.back());
}

TEST_F(DatasetToPrinterTest, AnotherCanvasGetsNoNewPage)
{
    // The same 27 records that overflow a page above, but with Printer left null.
    AddRecords(27);
    m_printer.PrintDataSet();
    EXPECT_EQ(NewPages(), 0);
}

TEST_F(DatasetToPrinterTest, PrintingStopsWhenTheJobIsAbandoned)
{
    m_printer.SetFooter({"láb"});
    m_printer.Output.Printer = &m_backEnd;
    AddRecords(40);
    // Two labels, then three records; the spooler gives up during the third.
    m_backEnd.AbortAfterDraws = 2 + 2 * 3;
    // An abandoned job ends the printing quietly, with no exception reaching the caller.
    EXPECT_NO_THROW(m_printer.PrintDataSet());
    EXPECT_TRUE(m_backEnd.Jobs.back().Aborted);
    // Two labels and three records of two fields make 8 texts, so neither a fourth record nor the
    // footer is drawn.
    EXPECT_EQ(Lines().size(), 8u);
    EXPECT_EQ(m_backEnd.Draws(), 8);
}

TEST_F(DatasetToPrinterTest, RemovingTheDatasetClearsTheReference)
{
    dmq::TdmqMemTable other;
    // Notice of a table that is not the printer's own must leave the reference alone.
    m_printer.Notification(other);
    EXPECT_EQ(m_printer.DataSet(), &m_table);
    m_printer.Notification(m_table);
    EXPECT_EQ(m_printer.DataSet(), nullptr);
}

} // namespace
} // namespace app
