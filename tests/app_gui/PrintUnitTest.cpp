/*
 * Tests the cover-printing wizard and the printing path beneath it, from form widgets down to the
 * marks on the paper. The wizard tests drive the form against a recording back end and scripted
 * dialogs, and read the results back from its widgets, its settings and the boxes it asked for.
 * The PDF tests print covers into a temporary folder and measure them with pdftotext, pdftoppm and
 * pdfinfo, which must be installed. A fixed clock, and in the PDF tests Hungarian formats too,
 * keep dates and titles predictable. The last tests check the system back end with no CUPS server
 * to reach, and one binding in the data module.
 */
#include "app/gui/PrintUnit.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <cups/cups.h>

#include "app/core/PrUnit.h"
#include "app/gui/DMUnit.h"
#include "app/gui/PrUnit_Qt.h"
#include "app/gui/PrintUnit_Command.h"
#include "platform/DateTime.h"
#include "platform/FormatSettings.h"
#include "tests/app_core/RecordingPrintBackEnd.h"
#include "tests/support/FixedClock.h"
#include "tests/support/TempTree.h"
#include "tests/support_qt/ScriptedDialogService.h"

namespace app {
namespace {

using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;
using testsupport::RecordingPrintBackEnd;
using testsupport::ScriptedDialogService;

// Finds a widget by object name, so renaming a control in the form breaks these tests. A missing
// name or a wrong type records a failure and still returns null, because gtest's ASSERT macros
// cannot be used in a function that returns a value.
template <typename T>
T* child(QObject& parent, const char* name)
{
    T* found = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Pins the Hungarian formats for its lifetime.
class HungarianFormats
{
public:
    HungarianFormats() { platform::setFormatSettings(platform::hungarianFormatSettings()); }
    ~HungarianFormats() { platform::setFormatSettings(m_saved); }

private:
    // The initialiser runs before the constructor's body, so this holds the formats that were in
    // force before the Hungarian ones replaced them.
    platform::TFormatSettings m_saved = platform::FormatSettings();
};

// The wizard on a recording printer object with two printers, the second one broken.
class PrintFormTest : public testing::Test
{
protected:
    // The printer names and the unusable index are set before RefreshPrinter reads the list, and
    // the form gets the printer once that list is filled. Index 1 is "Hibás", so index 0 is the
    // one to fall back to.
    PrintFormTest()
    {
        m_backEnd.Names = {"Lézer", "Hibás"};
        m_backEnd.Unusable = {1};
        m_printer.RefreshPrinter();
        m_form.SetCoverPrinter(&m_printer, nullptr);
    }
    // A destructor's body runs before the members are destroyed, so the form lets go of the
    // printer while both still exist.
    ~PrintFormTest() override { m_form.SetCoverPrinter(nullptr, nullptr); }

    template <typename T>
    T* Child(const char* name)
    {
        return child<T>(m_form, name);
    }

    // Declared ahead of the form, so the time is already fixed when the form is built and stays
    // fixed until it is gone.
    testsupport::FixedClock m_clock{platform::EncodeDate(2026, 3, 10) +
                                    platform::EncodeTime(12, 0, 0, 0)};
    ScriptedDialogService m_dialogs;
    RecordingPrintBackEnd m_backEnd;
    // Sends the printer object's own messages to the scripted dialogs, with no icon and the
    // application's name as caption. The broken printer test relies on both to tell these boxes
    // from the form's own.
    TVnkPrinter m_printer{m_backEnd, [this](const std::string& text) {
                              m_dialogs.showMessage(MsgIcon::None,
                                                    QGuiApplication::applicationDisplayName(),
                                                    QString::fromStdString(text));
                          }};
    // Comes last so that it is destroyed first, ahead of the dialog service and the printer it was
    // given.
    TPrintForm m_form{m_dialogs};
};

// Reads the form as constructed, without FormActivate, so the captions, list entries and settings
// checked here are the ones in place before any printer list is loaded.
TEST_F(PrintFormTest, ControlsCarryTheirCaptionsAndInitialValues)
{
    EXPECT_EQ(m_form.windowTitle(), QString::fromUtf8("CD borító nyomtatása"));
    struct Text
    {
        const char* Name;
        const char* Caption;
    };
    const Text kTexts[] = {
        {"Label1", "Kérem adja meg a nyomtatáshoz szükséges beállításokat"},
        {"Label2", "Aktuális nyomtató:"},
        {"Label3", "A borító típusa:"},
        {"Label4", "CD előlap mérete:"},
        {"Label5", "Kérem adja meg a nyomtatandó adatokat"},
        {"Label6", "Lemez címke:"},
        {"Label7", "Lemez sorszáma:"},
        {"Label8", "Tartalomjegyzék jellege:"},
        {"Label9", "A tartalom csak a gyökérkönyvtárra vonatkozik!"},
        {"Label10", "Szeretne dátumot is nyomtatni a borítóra?"},
    };
    for (const Text& t : kTexts) {
        EXPECT_EQ(Child<QLabel>(t.Name)->text(), QString::fromUtf8(t.Caption)) << t.Name;
    }
    const Text kButtons[] = {
        {"Button3", "Beállítások"},
        {"Button4", "Súgó"},
        {"Button2", "Mégsem"},
        {"BackB", "<< Vissza"},
        {"NextB", "Tovább >>"},
        {"LabelSizeRB1", "Eredeti méretű"},
        {"LabelSizeRB2", "Dupla, hajtogatott borító"},
        {"NODeteRB", "Nem kell dátumot nyomtatni"},
        {"YESdateRB", "Igen, a nyomtatott dátum legyen:"},
        {"CDFrameCB", "A kivágási segédkeret nyomtatása (ajánlott)"},
    };
    // Push buttons, radio buttons and the check box share QAbstractButton, so a single table
    // covers them all.
    for (const Text& t : kButtons) {
        EXPECT_EQ(Child<QAbstractButton>(t.Name)->text(), QString::fromUtf8(t.Caption)) << t.Name;
    }
    // Collects a combo box's entries in order. Comparing whole lists also catches an extra,
    // missing or moved entry, which matters where a position stands for a choice.
    auto items = [this](const char* name) {
        QStringList texts;
        auto* box = Child<QComboBox>(name);
        for (int i = 0; i < box->count(); ++i) {
            texts << box->itemText(i);
        }
        return texts;
    };
    EXPECT_EQ(items("PageTypeCB"),
              QString::fromUtf8("Csak előlap nyomtatása|Csak hátlap nyomtatása (gerincekkel)|"
                                "Komplett borító elő- és hátlappal")
                  .split('|'));
    EXPECT_EQ(items("ModCB"),
              QString::fromUtf8("<Nincs tartalomjegyzék nyomtatás>|A teljes tartalom "
                                "nyomtatása|Csak állományok nyomtatása|Csak könyvtárak nyomtatása")
                  .split('|'));

    // The settings are derived from the controls, so this pins which choices are preselected:
    // complete cover, normal size, cutting frame, files and folders, and a printed date.
    const TCoverSettings settings = m_form.Settings();
    EXPECT_EQ(settings.CoverType, TCoverType::Complete);
    EXPECT_FALSE(settings.DoubleSize);
    EXPECT_TRUE(settings.CuttingFrame);
    EXPECT_EQ(settings.Mode, TContentMode::FilesAndFolders);
    EXPECT_TRUE(settings.PrintDate);
}

TEST_F(PrintFormTest, ActivationListsThePrintersAndSetsToday)
{
    const HungarianFormats formats;
    // The fixture built m_form before the Hungarian formats were set, so the date's text is
    // checked on a second form built while they are in force.
    TPrintForm form(m_dialogs);
    form.SetCoverPrinter(&m_printer, nullptr);
    form.FormActivate();
    EXPECT_EQ(child<QDateEdit>(form, "datePrn")->text(), QString::fromUtf8("2026. 03. 10."));
    // Both forms use the same printer object, so the local one is detached before m_form is
    // activated and before it goes out of scope.
    form.SetCoverPrinter(nullptr, nullptr);
    m_form.FormActivate();
    auto* printers = Child<QComboBox>("PrnNamesCB");
    // Stops the test here if the list is short, as the next lines read its first entry.
    ASSERT_EQ(printers->count(), 2);
    EXPECT_EQ(printers->itemText(0), QString::fromUtf8("Lézer"));
    EXPECT_EQ(printers->currentIndex(), 0);
    EXPECT_EQ(Child<QDateEdit>("datePrn")->date(), QDate(2026, 3, 10));
    // The clock stands at noon, yet the setting must equal the bare date, with no time of day
    // added.
    EXPECT_EQ(m_form.Settings().Date, platform::EncodeDate(2026, 3, 10));
}

TEST_F(PrintFormTest, NavigationButtonsTurnThePagesAndChangeTheirCaptions)
{
    enum Action
    {
        Activate,
        Back,
        Forward
    };
    struct Step
    {
        const char* Name;
        Action Do;
        int Page;
        const char* Forward;
        bool BackEnabled;
        bool Accepted;
    };
    // The rows form one sequence: each starts from the state the row before it left, so they
    // cannot be reordered or run alone. For example, "shown again" proves that activation returns
    // from page 1 to page 0, and the last row needs the forward step before it to be on the
    // printing page.
    const Step kSteps[] = {
        {"shown", Activate, 0, "Tovább >>", false, false},
        {"back on page 1 stays", Back, 0, "Tovább >>", false, false},
        {"forward", Forward, 1, "Nyomtatás !", true, false},
        {"back", Back, 0, "Tovább >>", false, false},
        {"forward again", Forward, 1, "Nyomtatás !", true, false},
        {"shown again starts on page 1", Activate, 0, "Tovább >>", false, false},
        {"forward to page 2", Forward, 1, "Nyomtatás !", true, false},
        {"forward on page 2 prints", Forward, 1, "Nyomtatás !", true, true},
    };
    // Both fields are filled in so that the last forward step accepts the form without asking
    // about blank data.
    m_form.SetLabelText("NYARALAS");
    m_form.SetNumberText("7");
    auto* back = Child<QPushButton>("BackB");
    auto* forward = Child<QPushButton>("NextB");
    // Counts over the whole loop, so a premature accept in an early row would also fail the rows
    // after it.
    QSignalSpy accepted(&m_form, &QDialog::accepted);
    for (const Step& step : kSteps) {
        SCOPED_TRACE(step.Name);
        switch (step.Do) {
        case Activate:
            m_form.FormActivate();
            break;
        case Back:
            back->click();
            break;
        case Forward:
            forward->click();
            break;
        }
        EXPECT_EQ(m_form.PageIndex(), step.Page);
        EXPECT_EQ(Child<QStackedWidget>("PageControl1")->currentIndex(), step.Page);
        EXPECT_EQ(forward->text(), QString::fromUtf8(step.Forward));
        EXPECT_EQ(back->isEnabled(), step.BackEnabled);
        EXPECT_EQ(accepted.count(), step.Accepted ? 1 : 0);
    }
    EXPECT_TRUE(m_dialogs.boxes().empty());
}

// Pins what the last forward click does when a field is blank: a warning with Yes preselected
// comes up, Yes accepts the form and No leaves it open on the second page.
TEST_F(PrintFormTest, BlankLabelOrNumberAsksAndNoKeepsTheWizardOpen)
{
    struct Case
    {
        const char* Name;
        const char* Label;
        const char* Number;
        std::optional<MsgResult> Answer;
        bool Accepted;
    };
    // Blanks count as empty: three spaces in the label or one in the number bring up the question
    // just as an empty string does. A case without an answer expects no box at all.
    const Case kCases[] = {
        {"both given", "NYARALAS", "7", std::nullopt, true},
        {"blank label, No", "   ", "7", MsgResult::idNo, false},
        {"blank label, Yes", "", "7", MsgResult::idYes, true},
        {"blank number, No", "NYARALAS", " ", MsgResult::idNo, false},
    };
    // Each case gets its own form and dialog script, so neither an accepted form nor a leftover
    // box can carry over into the next.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        ScriptedDialogService dialogs;
        TPrintForm form(dialogs);
        form.SetLabelText(QString::fromUtf8(c.Label));
        form.SetNumberText(QString::fromUtf8(c.Number));
        form.FormActivate();
        // Moves to the second page before any box is scripted, as the question belongs to the
        // second forward click and not to this one.
        form.NextClick(TPrintForm::kForward);
        if (c.Answer) {
            dialogs.expectBox("Figyelem", *c.Answer);
        }
        QSignalSpy accepted(&form, &QDialog::accepted);
        form.NextClick(TPrintForm::kForward);
        EXPECT_EQ(accepted.count(), c.Accepted ? 1 : 0);
        // The page stays at 1 whether the form was accepted or kept open, so the accepted signal
        // is what tells the two outcomes apart.
        EXPECT_EQ(form.PageIndex(), 1);
        dialogs.verify();
        if (c.Answer) {
            ASSERT_EQ(dialogs.boxes().size(), 1u);
            const platform::MessageBoxRequest& box = dialogs.boxes()[0];
            EXPECT_EQ(box.icon, MsgIcon::Warning);
            EXPECT_EQ(box.text, QString::fromUtf8("Ön nem adott meg adatot a Címke vagy a Sorszám "
                                                  "mezőben.\rValóban nyomtatja így a borítót?"));
            EXPECT_EQ(box.buttons, MsgButtons::mbYesNo);
            EXPECT_EQ(box.defaultButton, MsgResult::idYes);
        }
    }
}

// The length limits apply to keystrokes: of 70 typed letters 64 stay, and of 8 digits 6 stay. Text
// set by the program goes past them, so a long disc label must reach the settings uncut.
TEST_F(PrintFormTest, TypingIsLimitedButAFilledInLabelAndNumberPrintWhole)
{
    auto* label = Child<QLineEdit>("CimkeEd");
    auto* number = Child<QLineEdit>("SorszEd");
    // Text already in the fields would use up part of the limit and spoil the counts below.
    label->clear();
    number->clear();
    QTest::keyClicks(label, QString(70, QLatin1Char('x')));
    QTest::keyClicks(number, QStringLiteral("12345678"));
    EXPECT_EQ(label->text(), QString(64, QLatin1Char('x')));
    EXPECT_EQ(number->text(), "123456");

    const std::string longLabel = "Lemez 04 – Dokumentumok, képek és a nyaralás videói 2019 "
                                  "nyarától 2021 őszéig";
    m_form.SetLabelText(QString::fromStdString(longLabel));
    m_form.SetNumberText(QStringLiteral("1234567"));
    const TCoverSettings settings = m_form.Settings();
    // Guards the sample itself: it has to exceed the typing limit, or the comparison below would
    // prove nothing. It is measured as a QString because accented letters take more than one byte
    // in UTF-8.
    EXPECT_GT(QString::fromStdString(settings.Label).size(), 64);
    EXPECT_EQ(settings.Label, longLabel);
    EXPECT_EQ(settings.Number, "1234567");
}

TEST_F(PrintFormTest, EscapeAndCancelReject)
{
    QSignalSpy rejected(&m_form, &QDialog::rejected);
    Child<QPushButton>("Button2")->click();
    EXPECT_EQ(rejected.count(), 1);
    // Rejecting hides a dialog, so it is shown again to receive the key. The spy keeps counting,
    // hence 2 after Escape.
    m_form.show();
    QTest::keyClick(&m_form, Qt::Key_Escape);
    EXPECT_EQ(rejected.count(), 2);
}

TEST_F(PrintFormTest, PicturesCheckTheirRadioButtons)
{
    m_form.show();
    // The double size comes first because the form starts with the normal size, so each click has
    // to change the selection.
    QTest::mouseClick(Child<QLabel>("Image2"), Qt::LeftButton);
    EXPECT_TRUE(Child<QRadioButton>("LabelSizeRB2")->isChecked());
    EXPECT_TRUE(m_form.Settings().DoubleSize);
    QTest::mouseClick(Child<QLabel>("Image1"), Qt::LeftButton);
    EXPECT_TRUE(Child<QRadioButton>("LabelSizeRB1")->isChecked());
    EXPECT_FALSE(m_form.Settings().DoubleSize);
}

TEST_F(PrintFormTest, HelpAsksForTheWizardsTopic)
{
    QSignalSpy help(&m_form, &TPrintForm::HelpRequested);
    Child<QPushButton>("Button4")->click();
    ASSERT_EQ(help.count(), 1);
    // The first index picks the emission, the second its argument: the help page the wizard asks
    // for.
    EXPECT_EQ(help[0][0].toString(), "nyomtatas.htm");
}

// Choosing the broken printer must show the printer object's message and put both the back end and
// the combo box back on printer 0. The second half makes the printer list fail as well, which adds
// the form's own error box.
TEST_F(PrintFormTest, PickingABrokenPrinterFallsBackWithBothMessages)
{
    m_form.FormActivate();
    m_dialogs.expectBox("HIBA! A kiválasztott nyomtató nem használható.");
    m_form.PrnNamesCBChange(1);
    EXPECT_EQ(m_backEnd.Selected, 0);
    EXPECT_EQ(Child<QComboBox>("PrnNamesCB")->currentIndex(), 0);

    // A printer list that cannot be read fails the refresh after the selection too.
    m_backEnd.FailList = true;
    m_dialogs.expectBox("HIBA! A kiválasztott nyomtató nem használható.");
    m_dialogs.expectBox("Hiba");
    // Even index 0, which worked before, now fails, since the list can no longer be read. Two
    // boxes follow, in the order they were scripted.
    m_form.PrnNamesCBChange(0);
    m_dialogs.verify();
    // One box from the first change and two from the second. Index 0 is the printer object's
    // message, with no icon and the application's name; index 2 is the form's own, with a single
    // OK button.
    ASSERT_EQ(m_dialogs.boxes().size(), 3u);
    EXPECT_EQ(m_dialogs.boxes()[0].caption, QGuiApplication::applicationDisplayName());
    EXPECT_EQ(m_dialogs.boxes()[0].icon, MsgIcon::None);
    EXPECT_EQ(m_dialogs.boxes()[2].text, QString::fromUtf8("A kijelölt nyomtató nem használható"));
    EXPECT_EQ(m_dialogs.boxes()[2].buttons, MsgButtons::mbOK);
}

TEST_F(PrintFormTest, SettingsButtonRunsThePrintDialogWithoutPrintingToAFile)
{
    // Without a printer to set up nothing opens.
    Child<QPushButton>("Button3")->click();
    EXPECT_TRUE(m_dialogs.dialogs().isEmpty());

    testsupport::TempTree tree;
    // The back end puts the number of the job in place of %1 in the file name. This test opens the
    // dialog without printing a job.
    TPdfPrintBackEnd pdf(QString::fromStdString(tree.path("c-%1.pdf")), QPageSize(QPageSize::A4),
                         QMarginsF(5, 5, 5, 5));
    TVnkPrinter printer(pdf, {});
    m_form.SetCoverPrinter(&printer, &pdf.Printer());
    m_form.FormActivate();
    // Starts as true so that the check below fails if the handler never runs, as well as when the
    // option is left on.
    bool printToFile = true;
    m_dialogs.expectDialog("PrintDialog1", [&](QDialog& dialog) {
        // Casting to a reference throws if the dialog is of another type, so the lines below
        // always deal with a real QPrintDialog.
        auto& print = dynamic_cast<QPrintDialog&>(dialog);
        printToFile = print.testOption(QAbstractPrintDialog::PrintToFile);
        EXPECT_EQ(print.printer(), &pdf.Printer());
        return int(QDialog::Accepted);
    });
    Child<QPushButton>("Button3")->click();
    m_dialogs.verify();
    EXPECT_FALSE(printToFile);
    EXPECT_EQ(Child<QComboBox>("PrnNamesCB")->currentText(), "PDF");
}

// One word of pdftotext -bbox, in millimetres from the page's top-left corner.
struct Word
{
    double XMin;
    double YMin;
    double XMax;
    double YMax;
    QString Text;
};

// Runs a command line tool to its end, for 30 seconds at most, and returns what it wrote to
// standard output. A timeout or a non-zero exit code records a failure, but the function still
// returns, so callers may get empty text.
QString RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(30000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Passes the page as both first and last, so words from other pages cannot mix in; the final "-"
// sends the result to standard output, where RunTool reads it.
std::vector<Word> PdfWords(const QString& pdf, int page)
{
    const QString html =
        RunTool(QStringLiteral("pdftotext"),
                {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page),
                 QStringLiteral("-l"), QString::number(page), pdf, QStringLiteral("-")});
    // The groups are the four edges and then the text, in the order of Word's fields. The text
    // stays as pdftotext escaped it, so a word with an ampersand would not compare equal to its
    // plain form.
    const QRegularExpression word(
        QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                       "yMax=\"([\\d.]+)\">([^<]*)</word>"));
    // A PDF point is 1/72 inch, so an edge at 28.35 points becomes about 10 mm.
    constexpr double kMmPerPoint = 25.4 / 72;
    std::vector<Word> words;
    for (const QRegularExpressionMatch& m : word.globalMatch(html)) {
        words.push_back({m.captured(1).toDouble() * kMmPerPoint,
                         m.captured(2).toDouble() * kMmPerPoint,
                         m.captured(3).toDouble() * kMmPerPoint,
                         m.captured(4).toDouble() * kMmPerPoint, m.captured(5)});
    }
    return words;
}

// The word with that text nearest to (x, y) mm; none when the page has no such word.
const Word* NearestWord(const std::vector<Word>& words, const char* text, double x, double y)
{
    const Word* nearest = nullptr;
    double best = 0;
    for (const Word& w : words) {
        const double distance = std::hypot(w.XMin - x, w.YMin - y);
        // A text such as "7" can stand in several places on a cover, so the distance between
        // top-left corners decides. On a tie the earlier word stays. The pointer leads into the
        // caller's vector and lasts no longer than that vector.
        if (w.Text == QString::fromUtf8(text) && (nearest == nullptr || distance < best)) {
            nearest = &w;
            best = distance;
        }
    }
    return nearest;
}

// The words whose right edge lies at x mm, top to bottom.
std::vector<Word> WordsEndingAt(const std::vector<Word>& words, double x)
{
    std::vector<Word> found;
    for (const Word& w : words) {
        if (std::abs(w.XMax - x) <= 0.5) {
            found.push_back(w);
        }
    }
    // The order in which pdftotext reports words need not follow a turned line, so they are sorted
    // by their top edges.
    std::sort(found.begin(), found.end(),
              [](const Word& a, const Word& b) { return a.YMin < b.YMin; });
    return found;
}

// Covers printed to PDF on A4: what a test prints and the files it gets.
class PdfCoverFixture : public testing::Test
{
protected:
    // Pages whose printable area lies margins (millimetres) in from the paper's edges.
    explicit PdfCoverFixture(const QMarginsF& margins)
        : m_pdf(QString::fromStdString(m_tree.path("cover-%1.pdf")), QPageSize(QPageSize::A4),
                margins)
    {}

    // Takes the settings by value so that it can set the date without touching the caller's copy.
    // Each call adds its jobs to the same back end, so Files() grows when a test prints again.
    void PrintCovers(TCoverSettings settings, const std::vector<TCoverContentsItem>& contents)
    {
        settings.Date = platform::EncodeDate(2026, 3, 10);
        TVnkPrinter printer(m_pdf, {});
        // The qualification is needed: the unqualified name would find this member, which hides
        // the function of the same name in the namespace.
        app::PrintCovers(printer, settings, contents);
    }

    // Page 1 of the job's file at dpi dots per inch, written to png with ".png" added.
    QImage RenderFirstPage(int job, const QString& png, int dpi) const
    {
        // With -singlefile pdftoppm adds no page number to the name, so the picture is at exactly
        // png plus ".png". If the tool fails, loading it gives a null image, which the callers
        // check for.
        RunTool(QStringLiteral("pdftoppm"),
                {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi),
                 QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                 QStringLiteral("1"), QStringLiteral("-singlefile"),
                 m_pdf.Files()[static_cast<qsizetype>(job)], png});
        return QImage(png + QStringLiteral(".png"));
    }

    // Must stay ahead of m_pdf, whose file name pattern is made from this folder's path: members
    // are initialised in the order they are declared, whatever the constructor's list says.
    testsupport::TempTree m_tree;
    HungarianFormats m_formats;
    testsupport::FixedClock m_clock{platform::EncodeDate(2026, 3, 10) +
                                    platform::EncodeTime(12, 0, 0, 0)};
    TPdfPrintBackEnd m_pdf;
};

// The first pixel that is not white, in millimetres, going right along the row at y mm or down
// the column at x mm of a page rendered at dpi; -1 when there is none.
double FirstInkAlongRow(const QImage& page, double y, int dpi)
{
    // Converts millimetres to a pixel row: 60 mm at 150 dpi is 354.3, cut to row 354. The caller
    // must keep y on the page, as the row is not checked against the height.
    const int row = static_cast<int>(y / 25.4 * dpi);
    for (int x = 0; x < page.width(); ++x) {
        // The limit lies a little below full white, so faint smoothing at an edge does not count
        // as ink.
        if (qGray(page.pixel(x, row)) < 250) {
            return x * 25.4 / dpi;
        }
    }
    return -1;
}

double FirstInkDownColumn(const QImage& page, double x, int dpi)
{
    // The same search as along a row with the axes swapped: the column is fixed and the result is
    // a distance from the top.
    const int column = static_cast<int>(x / 25.4 * dpi);
    for (int y = 0; y < page.height(); ++y) {
        if (qGray(page.pixel(column, y)) < 250) {
            return y * 25.4 / dpi;
        }
    }
    return -1;
}

// A printer's printable area on A4: its margins in millimetres, and the size it reports.
struct PrintableArea
{
    const char* Name;
    QMarginsF Margins;
    int HorzSizeMM;
    int VertSizeMM;
};

// The reported sizes are what the margins leave of A4's 210 by 297 mm, rounded to whole
// millimetres. For the PCL printer that is 210 - 2 * 6.35 = 197.3, so 197, and 297 - 2 * 4.23 =
// 288.54, so 289.
const PrintableArea kPrintableAreas[] = {
    {"WholeSheet", QMarginsF(0, 0, 0, 0), 210, 297},
    // The margins of a generic PCL laser printer.
    {"GenericPclPrinter", QMarginsF(6.35, 4.23, 6.35, 4.23), 197, 289},
};

// Positions are millimetres of the printable area: on paper they lie the margins further in.
class PdfCoverPositionTest : public PdfCoverFixture,
                             public testing::WithParamInterface<PrintableArea>
{
protected:
    PdfCoverPositionTest() : PdfCoverFixture(GetParam().Margins) {}

    // Turns a position in the printable area into one on the sheet, which is what the PDF tools
    // report. With the PCL margins, x 10 is looked for at 16.35 mm.
    static double PaperX(double x) { return GetParam().Margins.left() + x; }
    static double PaperY(double y) { return GetParam().Margins.top() + y; }
};

constexpr double kTolerance = 0.5;

// Prints a front and a back with default settings and looks for each text at its place, once for
// each printable area. The contents are expected 5 mm apart, at y 20, 25 and 30, in the order they
// are passed in.
TEST_P(PdfCoverPositionTest, TextsStandAtTheirMillimetres)
{
    TCoverSettings settings;
    settings.Label = "NYARALAS";
    settings.Number = "7";
    PrintCovers(settings, {{"<..>", ""}, {"KEPEK", "1"}, {"Readme.TXT", "0"}, {"ZENE", "1"}});
    ASSERT_EQ(m_pdf.Files().size(), 2u);
    EXPECT_EQ(m_pdf.Metrics().HorzSizeMM, GetParam().HorzSizeMM);
    EXPECT_EQ(m_pdf.Metrics().VertSizeMM, GetParam().VertSizeMM);

    struct Item
    {
        const char* Word;
        double X;
        double Y;
    };
    const Item kFront[] = {{"2026.", 95, 113},
                           {"7", 10, 10},
                           {"NYARALAS", 35, 10},
                           {"KEPEK", 15, 20},
                           {"ZENE", 15, 30}};
    const Item kBack[] = {{"2026.", 115, 113},
                          {"7", 10, 6},
                          {"NYARALAS", 35, 6},
                          {"KEPEK", 15, 20},
                          {"ZENE", 15, 30}};
    // Each side is a print job of its own with its own file: job 0 is the front and job 1 the
    // back.
    for (int job = 0; job < 2; ++job) {
        SCOPED_TRACE(job == 0 ? "front" : "back");
        const std::vector<Word> words = PdfWords(m_pdf.Files()[job], 1);
        // Spans give both tables one type, so the choice still compiles if their lengths come to
        // differ.
        for (const Item& item :
             job == 0 ? std::span<const Item>(kFront) : std::span<const Item>(kBack)) {
            SCOPED_TRACE(item.Word);
            const Word* word = NearestWord(words, item.Word, PaperX(item.X), PaperY(item.Y));
            ASSERT_NE(word, nullptr);
            EXPECT_NEAR(word->XMin, PaperX(item.X), kTolerance);
            EXPECT_NEAR(word->YMin, PaperY(item.Y), kTolerance);
        }
        // The entry was passed as "Readme.TXT"; file names are printed in lower case while folder
        // names keep their capitals.
        const Word* file = NearestWord(words, "readme.txt", PaperX(15), PaperY(25));
        ASSERT_NE(file, nullptr);
        EXPECT_NEAR(file->YMin, PaperY(25), kTolerance);
        // Two blanks before the name.
        EXPECT_GT(file->XMin, PaperX(15) + kTolerance);
        EXPECT_LT(file->XMin, PaperX(18));
    }
}

TEST_P(PdfCoverPositionTest, SpineTextsRunDownwardsInsideTheSpines)
{
    TCoverSettings settings;
    settings.CoverType = TCoverType::BackOnly;
    settings.Label = "NYARALAS";
    settings.Number = "7";
    // With no contents and one cover type there is a single file, and the words found at the
    // spines' edges come from the spine texts alone.
    settings.Mode = TContentMode::None;
    PrintCovers(settings, {});
    ASSERT_EQ(m_pdf.Files().size(), 1u);
    const std::vector<Word> words = PdfWords(m_pdf.Files()[0], 1);
    for (const double right : {6.0, 151.0}) {
        SCOPED_TRACE(right);
        // Turned clockwise: the glyphs' tops face right, at x, and the text runs down from y 8.
        const std::vector<Word> spine = WordsEndingAt(words, PaperX(right));
        // The spine reads "7 - NYARALAS", which pdftotext reports as three words. The number is
        // checked first, then what follows it further down.
        ASSERT_EQ(spine.size(), 3u);
        EXPECT_EQ(spine[0].Text, "7");
        EXPECT_EQ(spine[1].Text, "-");
        EXPECT_EQ(spine[2].Text, "NYARALAS");
        EXPECT_NEAR(spine[0].YMin, PaperY(8), kTolerance);
        EXPECT_GT(spine[2].YMin, spine[1].YMax);
        // The box of a word turned by a quarter is narrow and tall: its height is the length of
        // the text and its width the height of the font. For 10 points that is 10 * 25.4 / 72,
        // about 3.53 mm.
        EXPECT_GT(spine[2].YMax - spine[2].YMin, 3 * (spine[2].XMax - spine[2].XMin));
        // Inside its spine, 10 points high.
        EXPECT_NEAR(spine[2].XMax - spine[2].XMin, 10 * 25.4 / 72, 0.6);
    }
}

TEST_P(PdfCoverPositionTest, CuttingFramesStartAtTheirMillimetres)
{
    TCoverSettings settings;
    settings.Label = "NYARALAS";
    settings.Number = "7";
    settings.Mode = TContentMode::None;
    // Leaving out the date and the contents keeps other ink away from the lines scanned below, so
    // the first dark pixel belongs to a frame.
    settings.PrintDate = false;
    PrintCovers(settings, {});
    ASSERT_EQ(m_pdf.Files().size(), 2u);
    // At 150 dpi a pixel is about 0.17 mm, well within the tolerance of 0.5 mm.
    constexpr int kDpi = 150;
    // The front's frame and the back's left spine both start 1 mm in; their left edges come
    // first along a row through the middle, their top edges first down a column of the face.
    for (int job = 0; job < 2; ++job) {
        SCOPED_TRACE(job == 0 ? "front" : "back");
        // Both jobs render to the same picture file. That works because the image is loaded into
        // memory before the next round overwrites it.
        const QImage page = RenderFirstPage(job, QString::fromStdString(m_tree.path("page")), kDpi);
        ASSERT_FALSE(page.isNull());
        EXPECT_NEAR(FirstInkAlongRow(page, PaperY(60), kDpi), PaperX(1), kTolerance);
        EXPECT_NEAR(FirstInkDownColumn(page, PaperX(60), kDpi), PaperY(1), kTolerance);
    }
}

// The name becomes part of the test's name, so an area's Name may hold only letters and digits and
// must be unique.
INSTANTIATE_TEST_SUITE_P(Printers, PdfCoverPositionTest, testing::ValuesIn(kPrintableAreas),
                         [](const testing::TestParamInfo<PrintableArea>& info) {
                             return std::string(info.param.Name);
                         });

// Covers on a printer whose printable area lies 5 mm in from the sides and 7 mm from the top
// and the bottom.
class PdfCoverTest : public PdfCoverFixture
{
protected:
    PdfCoverTest() : PdfCoverFixture(QMarginsF(5, 7, 5, 7)) {}
};

TEST_F(PdfCoverTest, EachJobIsTitledAndAnAbandonedJobLeavesNoFile)
{
    TCoverSettings settings;
    settings.Label = "NYARALAS";
    settings.Number = "7";
    PrintCovers(settings, {});
    ASSERT_EQ(m_pdf.Files().size(), 2u);
    // pdfinfo prints one field per line, so the multiline option lets ^ and $ match the title line
    // alone. The time in the title comes from the fixed clock.
    const QString info = RunTool(QStringLiteral("pdfinfo"), {m_pdf.Files()[0]});
    EXPECT_TRUE(info.contains(QRegularExpression(
        QString::fromUtf8("^Title: +Vortil lemezborító - 2026\\. 03\\. 10\\. 12:00:00$"),
        QRegularExpression::MultilineOption)))
        << info.toStdString();

    // Drives the printer object directly, because PrintCovers would finish its jobs. Two jobs were
    // printed before, so this one would be cover-3.pdf; after the abort neither that file nor an
    // entry in Files() may remain.
    TVnkPrinter printer(m_pdf, {});
    printer.BeginCover();
    printer.TextOutMM(10, 10, "fél");
    printer.AbortCover();
    EXPECT_TRUE(m_pdf.Aborted());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(m_tree.path("cover-3.pdf"))));
    EXPECT_EQ(m_pdf.Files().size(), 2u);
}

TEST_F(PdfCoverTest, FirstPageOfTheFrontRendersToAPicture)
{
    TCoverSettings settings;
    settings.Label = "NYARALAS";
    settings.Number = "7";
    settings.DoubleSize = true;
    std::vector<TCoverContentsItem> contents{{"<..>", ""}, {"KEPEK", "1"}};
    // Adds 24 files after the folder to give the cover a longer list. The test checks just the
    // size of the rendered page, not where the entries stand.
    for (int i = 1; i <= 24; ++i) {
        contents.push_back({"Dal" + std::to_string(i) + ".MP3", "0"});
    }
    PrintCovers(settings, contents);
    ASSERT_EQ(m_pdf.Files().size(), 2u);
    // Written to the test output folder rather than the temporary tree, so the picture is still
    // there to look at after the run.
    const QImage image =
        RenderFirstPage(0, QStringLiteral(VORTIL_TEST_OUTPUT_DIR "/cover-front"), 150);
    ASSERT_FALSE(image.isNull());
    // A4 at 150 dpi.
    EXPECT_EQ(image.width(), 1240);
    // 297 mm is 1753.9 pixels at this resolution, so a difference of one pixel from rounding is
    // allowed.
    EXPECT_NEAR(image.height(), 1754, 1);
}

// Points CUPS at a print server that is not there, for its lifetime.
class NoPrintServer
{
public:
    NoPrintServer()
    {
        // The path lies in a new temporary folder where nothing listens, so connecting fails
        // whether or not the machine runs a print server.
        const std::string socket = m_tree.path("no-cupsd.sock");
        qputenv("CUPS_SERVER", QByteArray::fromStdString(socket));
        // CUPS keeps the server it found first.
        cupsSetServer(socket.c_str());
    }
    ~NoPrintServer()
    {
        // A null array means the variable was not set at all, which differs from set but empty, so
        // in that case it is removed instead of being set to nothing.
        if (m_saved.isNull()) {
            qunsetenv("CUPS_SERVER");
        } else {
            qputenv("CUPS_SERVER", m_saved);
        }
        // Passing null returns CUPS to its default server. It comes after the variable is
        // restored, so that the old value is in place when CUPS looks for that default.
        cupsSetServer(nullptr);
    }

private:
    testsupport::TempTree m_tree;
    // Initialised before the constructor's body changes the variable, so it keeps the value to put
    // back.
    QByteArray m_saved = qgetenv("CUPS_SERVER");
};

TEST(SystemPrintBackEndTest, WithoutAPrintServerNoPrinterIsListedAndAJobFailsWithItsMessage)
{
    const NoPrintServer noServer;
    TSystemPrintBackEnd backEnd;
    EXPECT_TRUE(backEnd.Printers().empty());
    EXPECT_EQ(backEnd.PrinterIndex(), -1);
    EXPECT_THROW(backEnd.SetPrinterIndex(-1), EPrinter);
    EXPECT_THROW(backEnd.Metrics(), EPrinter);
    TVnkPrinter printer(backEnd, {});
    // A try block is used in place of EXPECT_THROW because the message has to be checked too.
    // Reaching the line after BeginCover is itself a failure.
    try {
        printer.BeginCover();
        ADD_FAILURE() << "no error";
    } catch (const EPrinter& e) {
        EXPECT_EQ(e.Message(), kNoPrinterText);
    }
    EXPECT_FALSE(backEnd.Printing());
}

TEST(SystemPrintBackEndTest, AJobThePrintingSystemRefusesSaysSoWithTheCauseOnItsOwnLine)
{
    const NoPrintServer noServer;
    TSystemPrintBackEnd backEnd;
    // Called directly on the back end, BeginDoc and TextOut go through without a server; the error
    // is expected when EndDoc hands the job over.
    backEnd.BeginDoc("Vortil lemezborító - próba");
    backEnd.TextOut(100, 100, "7", TPrintFont());
    try {
        backEnd.EndDoc();
        ADD_FAILURE() << "no error";
    } catch (const EPrinter& e) {
        const std::string head = "A nyomtatási feladatot nem sikerült átadni a nyomtatási "
                                 "rendszernek:\r";
        EXPECT_TRUE(e.Message().starts_with(head)) << e.Message();
        // The cause after the line break comes from the printing system and may vary, so the test
        // asks just that some text follows the fixed opening.
        EXPECT_GT(e.Message().size(), head.size()) << e.Message();
    }
    // A refused job must not leave the back end in the middle of printing: it counts as aborted
    // once EndDoc has thrown.
    EXPECT_FALSE(backEnd.Printing());
    EXPECT_TRUE(backEnd.Aborted());
}

// Compares addresses, so the printer component must point at this module's own export table and
// not at another or a copy.
TEST(DatasetPrinterOfTheDataModuleTest, IsBoundToTheExportTable)
{
    const TDM dm;
    EXPECT_EQ(dm.KDatasetToPrinter1.DataSet(), &dm.ExpMemT);
}

} // namespace
} // namespace app
