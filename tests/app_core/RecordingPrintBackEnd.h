#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/core/PrUnit.h"

namespace testsupport {

// A printer object that records what is drawn, job by job, in device pixels. Printers and
// their metrics are set by the test; failures are injected per printer or after a number of
// drawing calls.
class RecordingPrintBackEnd : public app::TPrintBackEnd
{
public:
    struct Op
    {
        enum class Kind
        {
            Text,
            Frame,
            NewPage
        };
        Kind What = Kind::Text;
        int X = 0;
        int Y = 0;
        // Frames only.
        int Right = 0;
        int Bottom = 0;
        std::string Text;
        app::TPrintFont Font;
    };
    struct Job
    {
        std::string Title;
        std::vector<Op> Ops;
        bool Ended = false;
        bool Aborted = false;

        std::vector<Op> Texts() const
        {
            std::vector<Op> texts;
            for (const Op& op : Ops) {
                if (op.What == Op::Kind::Text) {
                    texts.push_back(op);
                }
            }
            return texts;
        }
        std::vector<Op> Frames() const
        {
            std::vector<Op> frames;
            for (const Op& op : Ops) {
                if (op.What == Op::Kind::Frame) {
                    frames.push_back(op);
                }
            }
            return frames;
        }
    };

    // One printer of 203 x 290 mm and 4800 x 6850 pixels unless the test says otherwise.
    std::vector<std::string> Names{"Lézer"};
    std::map<int, app::TPrinterMetrics> MetricsOf{{0, {203, 290, 4800, 6850}}};
    // The platform's default printer.
    int DefaultIndex = 0;
    // Printers that cannot be selected.
    std::set<int> Unusable;
    // The drawing call of that number (1-based, over all jobs) raises EPrinter.
    int FailAtDraw = 0;
    // EndDoc raises.
    bool FailEnd = false;
    // The printer list cannot be read.
    bool FailList = false;
    // After that many drawing calls (over all jobs) the job is abandoned, as a spooler that
    // gives up does.
    int AbortAfterDraws = 0;

    std::vector<Job> Jobs;
    int Selected = 0;

    std::vector<std::string> Printers() override
    {
        if (FailList) {
            throw app::EPrinter("no list");
        }
        return Names;
    }
    int PrinterIndex() override { return Names.empty() ? -1 : Selected; }
    void SetPrinterIndex(int index) override
    {
        if (index == -1) {
            index = DefaultIndex;
        }
        if (index < 0 || index >= static_cast<int>(Names.size()) || Unusable.contains(index)) {
            throw app::EPrinter(app::kInvalidPrinterText);
        }
        Selected = index;
    }
    void Refresh() override {}
    app::TPrinterMetrics Metrics() override
    {
        if (Names.empty() || Unusable.contains(Selected)) {
            throw app::EPrinter(app::kInvalidPrinterText);
        }
        return MetricsOf[Selected];
    }
    void BeginDoc(const std::string& title) override
    {
        Jobs.push_back({title, {}, false, false});
        m_printing = true;
    }
    void NewPage() override { Draw({Op::Kind::NewPage, 0, 0, 0, 0, {}, {}}); }
    void EndDoc() override
    {
        if (FailEnd) {
            throw app::EPrinter("end failed");
        }
        Current().Ended = true;
        m_printing = false;
    }
    void Abort() noexcept override
    {
        if (m_printing) {
            Jobs.back().Aborted = true;
        }
        m_printing = false;
    }
    bool Printing() const override { return m_printing; }
    bool Aborted() const override { return !Jobs.empty() && Jobs.back().Aborted; }

    void TextOut(int x, int y, const std::string& text, const app::TPrintFont& font) override
    {
        Draw({Op::Kind::Text, x, y, 0, 0, text, font});
    }
    // Ten pixels per byte and point.
    int TextWidth(const std::string& text, const app::TPrintFont& font) override
    {
        return static_cast<int>(text.size()) * font.Size * 10;
    }
    void FrameRect(int left, int top, int right, int bottom) override
    {
        Draw({Op::Kind::Frame, left, top, right, bottom, {}, {}});
    }

    int Draws() const { return m_draws; }

private:
    Job& Current()
    {
        if (!m_printing) {
            throw app::EPrinter("no job");
        }
        return Jobs.back();
    }
    void Draw(const Op& op)
    {
        Job& job = Current();
        if (++m_draws == FailAtDraw) {
            throw app::EPrinter("draw failed");
        }
        job.Ops.push_back(op);
        if (m_draws == AbortAfterDraws) {
            Abort();
        }
    }

    bool m_printing = false;
    int m_draws = 0;
};

} // namespace testsupport
