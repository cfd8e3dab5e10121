#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QMarginsF>
#include <QPageSize>
#include <QString>
#include <QStringList>

#include "app/core/PrUnit.h"

class QPainter;
class QPrinter;
class QTemporaryFile;

// The printer objects of the cover printing on Qt's printing support.
namespace app {

// Texts of the jobs' failures.
inline constexpr const char* kJobStartFailedText = "A nyomtatási feladat nem indítható el.";
inline constexpr const char* kJobFailedText = "A nyomtatási feladat nem készült el.";
// A finished job that the printing system refused; the cause follows on a line of its own.
inline constexpr const char* kJobNotHandedOverText =
    "A nyomtatási feladatot nem sikerült átadni a nyomtatási rendszernek:";

// A printer object whose jobs are drawn with QPainter into a PDF file with the page layout and
// resolution of Printer(); what happens to a finished file is the subclass's business. Every
// position is in the printable area: (0, 0) pixels is its top-left corner, which lies the page
// layout's left and top margins in from the paper's. An abandoned job's file is removed.
class TQPrinterBackEnd : public TPrintBackEnd
{
public:
    ~TQPrinterBackEnd() override;

    // The printer whose settings the jobs take; the print dialog sets it up.
    QPrinter& Printer() const { return *m_printer; }

    // The printable area of Printer(), as it reports it.
    TPrinterMetrics Metrics() override;

    void BeginDoc(const std::string& title) override;
    void NewPage() override;
    void EndDoc() override;
    void Abort() noexcept override;
    bool Printing() const override { return m_painter != nullptr; }
    bool Aborted() const override { return m_aborted; }

    void TextOut(int x, int y, const std::string& text, const TPrintFont& font) override;
    int TextWidth(const std::string& text, const TPrintFont& font) override;
    void FrameRect(int left, int top, int right, int bottom) override;

protected:
    explicit TQPrinterBackEnd(std::unique_ptr<QPrinter> printer);

    // A path for the job's PDF file, taken just before it starts.
    virtual QString JobFileName() = 0;
    // The job's file is complete: hands it on. Raises EPrinter when it cannot.
    virtual void JobFinished(const QString& fileName, const std::string& title) = 0;
    // The job was abandoned; its file is gone.
    virtual void JobAbandoned() {}

private:
    void RequirePage() const;
    void EndJob(bool keep);

    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<QPrinter> m_job;
    std::unique_ptr<QPainter> m_painter;
    QString m_jobFile;
    std::string m_title;
    bool m_aborted = false;
};

// The printers installed on the system (CUPS). A job goes to the selected printer only once it
// is complete, so that an abandoned one leaves nothing queued.
class TSystemPrintBackEnd : public TQPrinterBackEnd
{
public:
    // The system's default printer selected, when there is one.
    TSystemPrintBackEnd();
    ~TSystemPrintBackEnd() override;

    std::vector<std::string> Printers() override;
    int PrinterIndex() override;
    void SetPrinterIndex(int index) override;
    void Refresh() override;
    TPrinterMetrics Metrics() override;

protected:
    QString JobFileName() override;
    void JobFinished(const QString& fileName, const std::string& title) override;
    void JobAbandoned() override;

private:
    std::unique_ptr<QTemporaryFile> m_file;
};

// One printer, "PDF", whose jobs become PDF files: job n (from 1) is written to filePattern
// with %1 replaced by n.
class TPdfPrintBackEnd : public TQPrinterBackEnd
{
public:
    static constexpr const char* kPrinterName = "PDF";

    // Pages of pageSize whose printable area lies within margins (millimetres), at resolution
    // dots per inch.
    TPdfPrintBackEnd(QString filePattern, const QPageSize& pageSize, const QMarginsF& margins,
                     int resolution = 1200);

    std::vector<std::string> Printers() override;
    int PrinterIndex() override { return 0; }
    void SetPrinterIndex(int index) override;
    void Refresh() override {}

    // The files of the finished jobs, in their order.
    const QStringList& Files() const { return m_files; }

protected:
    QString JobFileName() override;
    void JobFinished(const QString& fileName, const std::string& title) override;

private:
    QString m_filePattern;
    int m_jobs = 0;
    QStringList m_files;
};

} // namespace app
