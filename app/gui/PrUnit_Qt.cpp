/*
 * Draws each print job into a PDF file and hands the finished file on, to CUPS or to a list of
 * files. BeginDoc copies the settings of Printer() to a separate job printer and opens a painter
 * on it; that painter's existence is what marks a job as running. Drawing and NewPage need a
 * running job, while TextWidth also works without one. EndDoc and Abort both close the job through
 * EndJob, and the subclasses supply the file's path and decide its fate through JobFileName,
 * JobFinished and JobAbandoned.
 */
#include "app/gui/PrUnit_Qt.h"

#include <utility>

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryFile>

#include <cups/cups.h>

namespace app {
namespace {

QFont ToQFont(const TPrintFont& font)
{
    QFont result;
    // An empty name leaves Qt's default family in place.
    if (!font.Name.empty()) {
        result.setFamily(QString::fromStdString(font.Name));
    }
    result.setPointSize(font.Size);
    result.setBold(font.Bold);
    result.setItalic(font.Italic);
    result.setUnderline(font.Underline);
    result.setStrikeOut(font.StrikeOut);
    return result;
}

std::unique_ptr<QPrinter> PdfPrinter(const QPageSize& pageSize, const QMarginsF& margins,
                                     int resolution)
{
    // Only a holder of settings: BeginDoc reads its resolution and page layout, and the pages are
    // drawn on the job's own printer.
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setResolution(resolution);
    printer->setPageLayout(
        QPageLayout(pageSize, QPageLayout::Portrait, margins, QPageLayout::Millimeter));
    return printer;
}

const char* CupsSides(QPrinter::DuplexMode mode)
{
    switch (mode) {
    case QPrinter::DuplexLongSide:
        return "two-sided-long-edge";
    case QPrinter::DuplexShortSide:
        return "two-sided-short-edge";
    // DuplexAuto ends up here as well as DuplexNone, so it prints on one side.
    default:
        return "one-sided";
    }
}

} // namespace

TQPrinterBackEnd::TQPrinterBackEnd(std::unique_ptr<QPrinter> printer)
    : m_printer(std::move(printer))
{}

TQPrinterBackEnd::~TQPrinterBackEnd()
{
    Abort();
}

TPrinterMetrics TQPrinterBackEnd::Metrics()
{
    return {m_printer->widthMM(), m_printer->heightMM(), m_printer->width(), m_printer->height()};
}

void TQPrinterBackEnd::BeginDoc(const std::string& title)
{
    // One job at a time: a second BeginDoc fails and leaves the running job untouched.
    if (m_painter != nullptr) {
        throw EPrinter(kJobStartFailedText);
    }
    m_aborted = false;
    m_title = title;
    m_jobFile = JobFileName();
    auto job = std::make_unique<QPrinter>(QPrinter::HighResolution);
    job->setOutputFormat(QPrinter::PdfFormat);
    job->setOutputFileName(m_jobFile);
    job->setResolution(m_printer->resolution());
    job->setPageLayout(m_printer->pageLayout());
    job->setDocName(QString::fromStdString(title));
    job->setCreator(QStringLiteral("Vortil"));
    auto painter = std::make_unique<QPainter>();
    // Beginning the painter also starts the first page, so NewPage is needed only from the second
    // page on.
    if (!painter->begin(job.get())) {
        QFile::remove(m_jobFile);
        JobAbandoned();
        throw EPrinter(kJobStartFailedText);
    }
    // The members are set only after a successful start, so a failed one leaves Printing() false.
    m_job = std::move(job);
    m_painter = std::move(painter);
}

void TQPrinterBackEnd::RequirePage() const
{
    if (m_painter == nullptr) {
        throw EPrinter(kJobFailedText);
    }
}

void TQPrinterBackEnd::NewPage()
{
    RequirePage();
    if (!m_job->newPage()) {
        throw EPrinter(kJobFailedText);
    }
}

void TQPrinterBackEnd::EndJob(bool keep)
{
    // end() completes the PDF and tells whether that worked. The painter has to go before the
    // printer it paints on.
    const bool written = m_painter->end();
    m_painter.reset();
    m_job.reset();
    if (!keep || !written) {
        QFile::remove(m_jobFile);
        m_aborted = true;
        JobAbandoned();
    }
    // Reached with keep false, as from Abort, this never throws, which Abort's noexcept relies on.
    if (keep && !written) {
        throw EPrinter(kJobFailedText);
    }
}

void TQPrinterBackEnd::EndDoc()
{
    RequirePage();
    EndJob(true);
    // EndJob has already dropped the painter, so a later Abort would do nothing; a failed
    // hand-over therefore has to remove the file and mark the job aborted here.
    try {
        JobFinished(m_jobFile, m_title);
    } catch (...) {
        QFile::remove(m_jobFile);
        m_aborted = true;
        JobAbandoned();
        throw;
    }
}

void TQPrinterBackEnd::Abort() noexcept
{
    if (m_painter != nullptr) {
        EndJob(false);
    }
}

void TQPrinterBackEnd::TextOut(int x, int y, const std::string& text, const TPrintFont& font)
{
    RequirePage();
    m_painter->setFont(ToQFont(font));
    // y is the top of the text but drawText wants the baseline, so the text is moved down by the
    // ascent. This happens after the rotation, which keeps (x, y) the pivot.
    const int ascent = m_painter->fontMetrics().ascent();
    m_painter->save();
    m_painter->setPen(Qt::black);
    m_painter->translate(x, y);
    // Escapement is in tenths of a degree: 900 gives rotate(-90), and the text runs upwards.
    if (font.Escapement != 0) {
        // The escapement turns counter-clockwise; Qt's rotation, on a y axis pointing down,
        // clockwise.
        m_painter->rotate(-font.Escapement / 10.0);
    }
    m_painter->drawText(0, ascent, QString::fromStdString(text));
    m_painter->restore();
}

int TQPrinterBackEnd::TextWidth(const std::string& text, const TPrintFont& font)
{
    // Measured on the job's printer while one runs and otherwise on Printer(), whose resolution
    // the job copies, so a layout can be worked out before BeginDoc.
    const QFontMetrics metrics(ToQFont(font), m_job != nullptr ? m_job.get() : m_printer.get());
    return metrics.horizontalAdvance(QString::fromStdString(text));
}

void TQPrinterBackEnd::FrameRect(int left, int top, int right, int bottom)
{
    RequirePage();
    const int width = right - left;
    const int height = bottom - top;
    if (width <= 0 || height <= 0) {
        return;
    }
    // right and bottom are exclusive and the one-pixel lines lie inside them: with left 10 and
    // right 20 the vertical lines are at 10 and 19.
    m_painter->fillRect(left, top, width, 1, Qt::black);
    m_painter->fillRect(left, bottom - 1, width, 1, Qt::black);
    m_painter->fillRect(left, top, 1, height, Qt::black);
    m_painter->fillRect(right - 1, top, 1, height, Qt::black);
}

TSystemPrintBackEnd::TSystemPrintBackEnd()
    : TQPrinterBackEnd(std::make_unique<QPrinter>(QPrinter::HighResolution))
{}

TSystemPrintBackEnd::~TSystemPrintBackEnd()
{
    // Needed although the base destructor aborts too: by then m_file is destroyed and the call to
    // JobAbandoned would no longer reach this class.
    Abort();
}

std::vector<std::string> TSystemPrintBackEnd::Printers()
{
    std::vector<std::string> names;
    for (const QString& name : QPrinterInfo::availablePrinterNames()) {
        names.push_back(name.toStdString());
    }
    return names;
}

int TSystemPrintBackEnd::PrinterIndex()
{
    // Gives -1 when the selected printer is not among the installed ones.
    return static_cast<int>(QPrinterInfo::availablePrinterNames().indexOf(Printer().printerName()));
}

void TSystemPrintBackEnd::SetPrinterIndex(int index)
{
    const QStringList names = QPrinterInfo::availablePrinterNames();
    QString name;
    // -1 asks for the default printer, or the first one when no default is set. Any other index
    // outside the list leaves name empty and is refused below: with two printers, 2 fails.
    if (index == -1) {
        name = QPrinterInfo::defaultPrinterName();
        if (name.isEmpty() && !names.isEmpty()) {
            name = names.first();
        }
    } else if (index >= 0 && index < names.size()) {
        name = names[index];
    }
    if (name.isEmpty()) {
        throw EPrinter(kInvalidPrinterText);
    }
    Printer().setPrinterName(name);
    // Read back to find out whether the printer accepted the name.
    if (Printer().printerName() != name) {
        throw EPrinter(kInvalidPrinterText);
    }
}

void TSystemPrintBackEnd::Refresh()
{
    const QString name = Printer().printerName();
    if (name.isEmpty() || QPrinterInfo::printerInfo(name).isNull()) {
        throw EPrinter(kInvalidPrinterText);
    }
}

TPrinterMetrics TSystemPrintBackEnd::Metrics()
{
    // Raises EPrinter if the selected printer has gone, before its measures are used.
    Refresh();
    return TQPrinterBackEnd::Metrics();
}

QString TSystemPrintBackEnd::JobFileName()
{
    // Opening the temporary file creates it under a unique name. It is closed again so that the
    // job can write to that path, but the object is kept because destroying it deletes the file.
    m_file =
        std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/vortil-XXXXXX.pdf"));
    if (!m_file->open()) {
        m_file.reset();
        throw EPrinter(kJobStartFailedText);
    }
    m_file->close();
    return m_file->fileName();
}

void TSystemPrintBackEnd::JobFinished(const QString& fileName, const std::string& title)
{
    cups_option_t* options = nullptr;
    // BeginDoc does not copy copies and duplex into the PDF job, so they travel as CUPS options.
    int count = 0;
    count = cupsAddOption("copies", QByteArray::number(Printer().copyCount()).constData(), count,
                          &options);
    count = cupsAddOption("sides", CupsSides(Printer().duplex()), count, &options);
    const int job =
        cupsPrintFile(Printer().printerName().toUtf8().constData(),
                      QFile::encodeName(fileName).constData(), title.c_str(), count, options);
    cupsFreeOptions(count, options);
    // cupsPrintFile has sent the file by the time it returns, so the temporary one can go whether
    // or not the job was accepted. A job number of 0 means refusal.
    m_file.reset();
    if (job == 0) {
        std::string text = kJobNotHandedOverText;
        const char* cause = cupsLastErrorString();
        if (cause != nullptr && *cause != '\0') {
            text += std::string("\r") + cause;
        }
        throw EPrinter(text);
    }
}

void TSystemPrintBackEnd::JobAbandoned()
{
    m_file.reset();
}

TPdfPrintBackEnd::TPdfPrintBackEnd(QString filePattern, const QPageSize& pageSize,
                                   const QMarginsF& margins, int resolution)
    : TQPrinterBackEnd(PdfPrinter(pageSize, margins, resolution)),
      m_filePattern(std::move(filePattern))
{}

std::vector<std::string> TPdfPrintBackEnd::Printers()
{
    return {kPrinterName};
}

void TPdfPrintBackEnd::SetPrinterIndex(int index)
{
    if (index != -1 && index != 0) {
        throw EPrinter(kInvalidPrinterText);
    }
}

QString TPdfPrintBackEnd::JobFileName()
{
    // The number is used up even if the job is then abandoned: when job 1 is aborted and job 2
    // finishes, Files() holds only the file numbered 2.
    return m_filePattern.arg(++m_jobs);
}

void TPdfPrintBackEnd::JobFinished(const QString& fileName, const std::string&)
{
    m_files.push_back(fileName);
}

} // namespace app
