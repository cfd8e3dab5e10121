/*
 * Drives the cover-printing commands of a real main window and checks what would reach the paper.
 * SetUp opens a catalogue of two discs and gives the window a printer factory; the Forward objects
 * it makes pass their calls to the one m_backEnd, so the jobs can still be read when a command is
 * over. A test clicks a disc, queues the wizard or a message box, and then triggers the command. A
 * run that succeeds leaves two jobs, the front and after it the back. Font size 8 is how the tests
 * pick the contents lines out of a job.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include "app/gui/MainUnit.h"
#include "app/gui/PrintUnit.h"
#include "app/gui/PrintUnit_Command.h"
#include "tests/app_core/RecordingPrintBackEnd.h"
#include "tests/app_gui/MainUnitFixture.h"

namespace app::maintest {
namespace {

using platform::MsgIcon;
using testsupport::RecordingPrintBackEnd;

// A shown main window on a catalogue of two discs, each with the folder "Docs" holding
// "readme.txt"; covers go to a recording printer object that outlives each command.
class MainPrintTest : public MainFormFixture
{
protected:
    void SetUp() override
    {
        fs::create_directories(Path("data"));
        const std::string catalogue = Path("data/discs.VRT");
        WriteCatalogue(catalogue, {{7, "Nyaralás"}, {8, "Munka"}});
        Settings("DefaultCatalog=" + catalogue + "\nFullScreen=0\nShowTip=0\n");
        Create();
        m_form->SetPrinterDevices([this] {
            // The factory makes a new back end for each call because the device takes it over
            // through the unique_ptr; m_backEnd itself is just referred to.
            auto backEnd = std::make_unique<Forward>(m_backEnd);
            return TPrinterDevice{std::move(backEnd), nullptr};
        });
        m_form->FormActivate();
        // A fatal failure in SetUp keeps the test body from running, so the tests can take the
        // open catalogue for granted.
        ASSERT_TRUE(m_dm.MemTable.Active());
        m_form->resize(800, 560);
        m_form->show();
    }
    void TearDown() override { m_dialogs->verify(); }

    // Hands every call to the recording printer object of the test.
    class Forward : public TPrintBackEnd
    {
    public:
        explicit Forward(RecordingPrintBackEnd& target) : m_target(target) {}
        std::vector<std::string> Printers() override { return m_target.Printers(); }
        int PrinterIndex() override { return m_target.PrinterIndex(); }
        void SetPrinterIndex(int index) override { m_target.SetPrinterIndex(index); }
        void Refresh() override { m_target.Refresh(); }
        TPrinterMetrics Metrics() override { return m_target.Metrics(); }
        void BeginDoc(const std::string& title) override { m_target.BeginDoc(title); }
        void NewPage() override { m_target.NewPage(); }
        void EndDoc() override { m_target.EndDoc(); }
        void Abort() noexcept override { m_target.Abort(); }
        bool Printing() const override { return m_target.Printing(); }
        bool Aborted() const override { return m_target.Aborted(); }
        void TextOut(int x, int y, const std::string& text, const TPrintFont& font) override
        {
            m_target.TextOut(x, y, text, font);
        }
        int TextWidth(const std::string& text, const TPrintFont& font) override
        {
            return m_target.TextWidth(text, font);
        }
        void FrameRect(int left, int top, int right, int bottom) override
        {
            m_target.FrameRect(left, top, right, bottom);
        }

    private:
        RecordingPrintBackEnd& m_target;
    };

    static void Click(QAbstractItemView& view, int row, bool twice = false)
    {
        // visualRect needs a current layout to find the row. The double click is sent after a
        // plain click, which selects the row first.
        view.doItemsLayout();
        const QPoint at = view.visualRect(view.model()->index(row, 0)).center();
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
        if (twice) {
            QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, at);
        }
    }
    void ClickDisc(int row) { Click(*Child<QTableView>("ListView1"), row); }

    // The wizard run by the next command, holding the disc's label and number: it prints.
    void ExpectWizard(const char* label, const char* number)
    {
        m_dialogs->expectDialog("TPrintForm", [label, number](QDialog& dialog) {
            EXPECT_EQ(dialog.findChild<QLineEdit*>("CimkeEd")->text(), QString::fromUtf8(label));
            EXPECT_EQ(dialog.findChild<QLineEdit*>("SorszEd")->text(), QString::fromUtf8(number));
            auto& form = dynamic_cast<TPrintForm&>(dialog);
            // Two steps forward finish the wizard, and dialog.result() then tells the command to
            // go on and print.
            form.NextClick(TPrintForm::kForward);
            form.NextClick(TPrintForm::kForward);
            return dialog.result();
        });
    }
    std::vector<std::string> ContentsTexts(int job) const
    {
        std::vector<std::string> texts;
        // at throws for a job that was not printed instead of reading past the end.
        for (const RecordingPrintBackEnd::Op& op : m_backEnd.Jobs.at(job).Texts()) {
            if (op.Font.Size == 8) {
                texts.push_back(op.Text);
            }
        }
        return texts;
    }

    RecordingPrintBackEnd m_backEnd;
};

TEST_F(MainPrintTest, MenuAndToolButtonPrintTheSelectedDiscsCovers)
{
    EXPECT_EQ(Child<QAction>("Lemezbortnyomtatsa1")->text(),
              QString::fromUtf8("Lemezborító nyomtatása..."));
    EXPECT_EQ(Child<QAction>("Lemezbortnyomtatsa1")->shortcut(), QKeySequence("Ctrl+N"));
    EXPECT_EQ(Child<QAction>("ToolButton11")->toolTip(),
              QString::fromUtf8("Lemezborító nyomtatása"));
    ClickDisc(1);
    for (const char* command : {"Lemezbortnyomtatsa1", "ToolButton11"}) {
        SCOPED_TRACE(command);
        // Both commands share m_backEnd, so the first one's jobs are dropped to let the second be
        // counted from zero.
        m_backEnd.Jobs.clear();
        ExpectWizard("Munka", "8");
        Child<QAction>(command)->trigger();
        m_dialogs->verify();
        ASSERT_EQ(m_backEnd.Jobs.size(), 2u);
        EXPECT_TRUE(m_backEnd.Jobs[0].Ended);
        EXPECT_TRUE(m_backEnd.Jobs[1].Ended);
        // The folder Docs is printed in capitals, and a file, as the next test shows, in its own
        // case behind two blanks.
        EXPECT_EQ(ContentsTexts(0), (std::vector<std::string>{"DOCS"}));
        EXPECT_EQ(ContentsTexts(1), (std::vector<std::string>{"DOCS"}));
    }
}

TEST_F(MainPrintTest, ContentsOfTheShownSubfolderWithoutTheParentRow)
{
    ClickDisc(0);
    Click(*Child<QTableView>("ListView2"), 0, true);
    // The opened folder lists "<..>" and readme.txt; of these two rows just the second may reach
    // the cover.
    ASSERT_EQ(m_form->ContentsListModel().rowCount(), 2);
    ExpectWizard("Nyaralás", "7");
    m_form->Lemezbortnyomtatsa1Click();
    ASSERT_EQ(m_backEnd.Jobs.size(), 2u);
    EXPECT_EQ(ContentsTexts(0), (std::vector<std::string>{"  readme.txt"}));
}

TEST_F(MainPrintTest, ContentsKindsComeFromTheListNotFromTheTable)
{
    ClickDisc(0);
    // The records behind the list are gone; the list still says what it shows.
    m_dm.MemTable.EmptyTable();
    ExpectWizard("Nyaralás", "7");
    m_form->Lemezbortnyomtatsa1Click();
    ASSERT_EQ(m_backEnd.Jobs.size(), 2u);
    // The capitals show that DOCS was still taken for a folder although the table had no record
    // left to say so.
    EXPECT_EQ(ContentsTexts(0), (std::vector<std::string>{"DOCS"}));
}

TEST_F(MainPrintTest, NoSelectedDiscTellsSoAndPrintsNothing)
{
    m_dialogs->expectBox("Nyomtatás");
    m_form->Lemezbortnyomtatsa1Click();
    m_dialogs->verify();
    ASSERT_EQ(m_dialogs->boxes().size(), 1u);
    EXPECT_EQ(m_dialogs->boxes()[0].icon, MsgIcon::Information);
    EXPECT_EQ(m_dialogs->boxes()[0].text,
              QString::fromUtf8("Nincs kijelölt CD lemez, így nincs miről borítót nyomtatni.\rA "
                                "főablakban, a CD-k közül jelöljön ki egyet, majd próbálja újra a "
                                "nyomtatást."));
    // No wizard was opened: the check for a selected disc comes before it.
    EXPECT_TRUE(m_dialogs->dialogs().isEmpty());
    EXPECT_TRUE(m_backEnd.Jobs.empty());
}

TEST_F(MainPrintTest, CancelledWizardPrintsNothing)
{
    ClickDisc(0);
    m_dialogs->expectDialog("TPrintForm", [](QDialog&) { return int(QDialog::Rejected); });
    m_form->Lemezbortnyomtatsa1Click();
    EXPECT_TRUE(m_backEnd.Jobs.empty());
}

TEST_F(MainPrintTest, WithoutAPrinterTheCommandEndsWithTheMessageAndNoJob)
{
    m_backEnd.Names.clear();
    ClickDisc(0);
    // The missing printer does not keep the wizard from opening; it is reported after the wizard
    // has been finished.
    ExpectWizard("Nyaralás", "7");
    m_dialogs->expectBox(QString::fromUtf8(kNoPrinterText));
    Child<QAction>("Lemezbortnyomtatsa1")->trigger();
    m_dialogs->verify();
    ASSERT_EQ(m_dialogs->boxes().size(), 1u);
    EXPECT_EQ(m_dialogs->boxes()[0].icon, MsgIcon::Error);
    EXPECT_TRUE(m_backEnd.Jobs.empty());
    EXPECT_FALSE(m_backEnd.Printing());
}

TEST_F(MainPrintTest, AFailingFrontIsAbandonedReportedAndNoBackFollows)
{
    // Date, number, label, then the frame fails.
    m_backEnd.FailAtDraw = 4;
    ClickDisc(0);
    ExpectWizard("Nyaralás", "7");
    m_dialogs->expectBox("draw failed");
    Child<QAction>("ToolButton11")->trigger();
    m_dialogs->verify();
    // The frame is the fourth draw call of the front, so the job has begun and is aborted. A
    // second entry would mean that the back was started in spite of the failure.
    ASSERT_EQ(m_backEnd.Jobs.size(), 1u);
    EXPECT_TRUE(m_backEnd.Jobs[0].Aborted);
    EXPECT_FALSE(m_backEnd.Printing());
    EXPECT_EQ(m_dialogs->boxes().at(0).icon, MsgIcon::Error);
}

TEST_F(MainPrintTest, WizardIsCreatedOnceWithTheMainWindow)
{
    ASSERT_NE(m_form->PrintForm(), nullptr);
    // The main window is the Qt parent, so it owns the wizard and deletes it.
    EXPECT_EQ(m_form->PrintForm()->parent(), m_form.get());
}

} // namespace
} // namespace app::maintest
