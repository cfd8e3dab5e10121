// The filter window, through the main window's command and the scripted dialog service.
#include "app/gui/SzuresUnit.h"

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTimer>

#include "app/core/BrowseUnit.h"
#include "app/core/DMUnit_Query.h"
#include "app/gui/ExpSelUnit.h"
#include "platform/FormatSettings.h"
#include "tests/app_core/FilterCatalogue.h"
#include "tests/app_gui/MainUnitFixture.h"
#include "tests/support/SeededRandom.h"

namespace app::maintest {
namespace {

using platform::MsgResult;

// Both texts are fragments that pick out the expected warning box. The full wording is compared
// once, in WarningsAndTheirAnswers.
const char* const kNoConditionText = "Ön nem adott meg szűrőfeltételt";
const char* const kShortText = "4 betűnél rövidebb szöveget adott meg";

// The main window open on the filter test catalogue (FilterCatalogue) with its categories, in
// Hungarian formats. Every message pump processes the pending events.
class SzuresFormTest : public MainFormFixture
{
protected:
    // The format settings are global to the process, so the destructor puts them back for the
    // tests that follow. The checks on dates and grouped sizes rely on the Hungarian ones.
    SzuresFormTest() { platform::setFormatSettings(platform::hungarianFormatSettings()); }
    ~SzuresFormTest() override { platform::setFormatSettings(m_savedFormats); }

    // Writes the catalogue, the categories and the settings first and then creates and activates
    // the main window, which must end with the catalogue open. The program name decides the mode:
    // "Vortil.DLL" gives the viewer.
    void Start(const char* program = "Vortil")
    {
        fs::create_directories(Path("data"));
        fs::create_directories(Path("out"));
        m_catalogue = Path("data/filter.VRT");
        {
            // The source tables live only in this block; the window works from the saved files.
            apptest::FilterCatalogue catalogue;
            dmq::TdmqBinaryStreamFormat format;
            catalogue.Table.SaveToFileUsingFormat(m_catalogue, &format);
            catalogue.Categories.SaveToFileUsingFormat(Path("prog/Vortil.TYP"), &format);
        }
        Program(program);
        Settings("DefaultCatalog=" + m_catalogue + "\nFullScreen=0\nShowTip=0\n");
        Create({m_catalogue});
        m_form->FormActivate();
        ASSERT_TRUE(m_dm.MemTable.Active());
    }
    TSzuresForm& Form() const { return *m_form->SzuresForm(); }
    // Like the fixture's Child, but searches the filter window. A miss is recorded with the name
    // and gives null.
    template <typename T>
    T* In(const char* name) const
    {
        T* found = Form().findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // The filter window is expected; act plays the user inside it.
    void ExpectWindow(std::function<void()> act)
    {
        m_dialogs->expectDialog("TSzuresForm", [this, act](QDialog& dialog) {
            // The window shown is the one the main form holds, not a new one, which is why some of
            // its state lasts from one opening to the next.
            EXPECT_EQ(&dialog, &Form());
            act();
            return QDialog::Rejected;
        });
    }
    // Types typed, picks category entry and presses "Szűrés!".
    void Run(const char* typed, int category = 0, bool filesOnly = false)
    {
        In<QLineEdit>("SzuroE")->setText(QString::fromUtf8(typed));
        In<QComboBox>("TipusokCB")->setCurrentIndex(category);
        In<QCheckBox>("CsakFilesCB")->setChecked(filesOnly);
        Form().Button2Click();
    }
    // First column of the result, in the order of the rows, so comparisons check the order as
    // well.
    std::vector<std::string> Captions() const
    {
        std::vector<std::string> captions;
        const TSzuresListModel& model = Form().ResultModel();
        for (int row = 0; row < model.rowCount(); ++row) {
            captions.push_back(model.index(row, 0).data().toString().toStdString());
        }
        return captions;
    }
    std::string Status() const { return Form().StatusText().toStdString(); }

    // Initialized before the constructor body changes the settings, so it holds the values from
    // before the test.
    platform::TFormatSettings m_savedFormats = platform::FormatSettings();
    std::string m_catalogue;
};

TEST_F(SzuresFormTest, LooksAsItsPartsSayAndFillsItsCategoryBox)
{
    Start();
    TSzuresForm& form = Form();
    EXPECT_EQ(form.objectName(), "TSzuresForm");
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Vortil - Szűrés"));
    EXPECT_TRUE(form.isModal());
    EXPECT_EQ(form.minimumSize(), QSize(640, 400));
    const char* const kButtons[][2] = {{"Button2", "Szűrés!"},
                                       {"Button3", "Megszakít"},
                                       {"Button1", "Súgó"},
                                       {"ExpB", "Export..."},
                                       {"KilepB", "Bezárás"}};
    for (const auto& button : kButtons) {
        ASSERT_NE(In<QPushButton>(button[0]), nullptr);
        EXPECT_EQ(In<QPushButton>(button[0])->text(), QString::fromUtf8(button[1]));
    }
    EXPECT_TRUE(In<QPushButton>("Button2")->isDefault());
    EXPECT_EQ(In<QCheckBox>("CsakFilesCB")->text(),
              QString::fromUtf8("Csak állománynevek figyelembevétele"));
    const QComboBox& box = *In<QComboBox>("TipusokCB");
    // The entry for all categories comes first, followed by the two categories of the catalogue.
    ASSERT_EQ(box.count(), 3);
    EXPECT_EQ(box.itemText(0), QString::fromUtf8("<Minden kategóriában>"));
    EXPECT_EQ(box.itemText(1), "Zene");
    EXPECT_EQ(box.itemText(2), "Dokumentum");
    EXPECT_EQ(box.maxVisibleItems(), 12);

    const QTableView& list = *In<QTableView>("ListView2");
    const char* const kTitles[] = {"Név",        "Méret", "Kategória", "Módosítva",
                                   "CD Sorszám", "Kötet", "#TYPE"};
    // A -1 means that no width is checked: for the name column and for the hidden "#TYPE" column.
    const int kWidths[] = {-1, 80, 100, 120, 70, 127, -1};
    for (int column = 0; column < kFilterColumnCount; ++column) {
        SCOPED_TRACE(column);
        EXPECT_EQ(list.model()->headerData(column, Qt::Horizontal).toString(),
                  QString::fromUtf8(kTitles[column]));
        if (kWidths[column] > 0) {
            // The listed width is a lower bound, and the title must fit as well, since its width
            // depends on the font.
            EXPECT_GE(list.columnWidth(column), kWidths[column]);
            EXPECT_GT(list.columnWidth(column),
                      list.fontMetrics().horizontalAdvance(QString::fromUtf8(kTitles[column])));
        }
    }
    // A grouped 13-digit size and a date-time with two-digit parts fit whole.
    const QFontMetrics fm = list.fontMetrics();
    EXPECT_GT(list.columnWidth(fcSize), fm.horizontalAdvance(QStringLiteral("9 999 999 999 999")));
    EXPECT_GT(list.columnWidth(fcDate),
              fm.horizontalAdvance(QStringLiteral("2028. 12. 28. 22:58:58")));
    EXPECT_TRUE(list.isColumnHidden(fcKind));
    // The mask leaves only the horizontal flag, so a vertical alignment combined with it doesn't
    // matter.
    EXPECT_EQ(list.model()
                      ->headerData(fcSize, Qt::Horizontal, Qt::TextAlignmentRole)
                      .value<Qt::Alignment>() &
                  Qt::AlignRight,
              Qt::AlignRight);

    // Panel2 keeps its left edge 100 pixels from the window's right side: at a width of 900 it
    // starts at 800. The events have to be processed before the new geometry can be read.
    form.resize(900, 500);
    form.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(In<QWidget>("Panel2")->geometry().left(), form.width() - 100);
    // A request below the minimum of 640 by 400 is held at the minimum, and the panel follows the
    // resulting width.
    form.resize(300, 200);
    QCoreApplication::processEvents();
    EXPECT_GE(form.width(), 640);
    EXPECT_EQ(In<QWidget>("Panel2")->geometry().left(), form.width() - 100);
    form.hide();

    QSignalSpy help(&form, &TSzuresForm::HelpRequested);
    In<QPushButton>("Button1")->click();
    ASSERT_EQ(help.count(), 1);
    EXPECT_EQ(help.at(0).at(0).toString(), "szures.htm");
}

// Both commands must open the same window. The second round also shows that the first one's text
// and rows are gone.
TEST_F(SzuresFormTest, OpensFromMenuAndToolButtonWithTheQueryAttachedOnlyMeanwhile)
{
    Start();
    for (const char* command : {"Szrs1", "ToolButton10"}) {
        SCOPED_TRACE(command);
        ExpectWindow([this] {
            // While the window is open the query works on the records of the main table. The
            // checks after the trigger show that it is detached, closed and unfiltered again.
            EXPECT_EQ(m_dm.QueryMemT.AttachedTo(), &m_dm.MemTable);
            EXPECT_TRUE(m_dm.QueryMemT.Active());
            EXPECT_EQ(Form().geometry(), m_form->geometry());
            EXPECT_EQ(In<QComboBox>("TipusokCB")->currentIndex(), 0);
            EXPECT_TRUE(In<QLineEdit>("SzuroE")->text().isEmpty());
            EXPECT_EQ(Form().ResultModel().rowCount(), 0);
            Run("zene");
            // Upper and lower case are not told apart, and the record's own name is searched, not
            // the path before it: "Zene\Rock\rock.mp3" is not found, although its caption contains
            // "Zene".
            EXPECT_EQ(Captions(), (std::vector<std::string>{"Zene", "Zene\\Rock", "zene.txt"}));
            EXPECT_EQ(Status(), "Találatok száma: 3");
            EXPECT_TRUE(m_dm.QueryMemT.Filtered());
            // Set after the run, because Run itself clears the box; the state is then checked once
            // the window has closed.
            In<QCheckBox>("CsakFilesCB")->setChecked(true);
        });
        Child<QAction>(command)->trigger();
        EXPECT_EQ(m_dm.QueryMemT.AttachedTo(), nullptr);
        EXPECT_FALSE(m_dm.QueryMemT.Active());
        EXPECT_FALSE(m_dm.QueryMemT.Filtered());
        // The check box keeps its state from one opening to the next.
        EXPECT_TRUE(In<QCheckBox>("CsakFilesCB")->isChecked());
    }
    EXPECT_EQ(m_dialogs->dialogs(), (QStringList{"TSzuresForm", "TSzuresForm"}));
}

TEST_F(SzuresFormTest, NoCatalogueNoWindow)
{
    // The table is closed after a normal start, so the command has to notice it itself and answer
    // with a box instead of the window.
    Start();
    m_dm.MemTable.Close();
    m_dialogs->expectBox("Hiba");
    Child<QAction>("Szrs1")->trigger();
    EXPECT_TRUE(m_dialogs->dialogs().isEmpty());
}

TEST_F(SzuresFormTest, AFailureInsideTheWindowDetachesTheQueryAndLeavesTheCatalogueWhole)
{
    Start();
    const int records = m_dm.MemTable.RecordCount();
    // The exception is thrown after a run, while the query is attached, open and filtered. It must
    // come out as a message box, with the query released on the way.
    m_dialogs->expectDialog("TSzuresForm", [this](QDialog&) -> int {
        Run("zene");
        throw std::runtime_error("Hiba a szűrőablakban");
    });
    m_dialogs->expectBox("Hiba a szűrőablakban");
    Child<QAction>("Szrs1")->trigger();
    EXPECT_EQ(m_dm.QueryMemT.AttachedTo(), nullptr);
    EXPECT_FALSE(m_dm.QueryMemT.Active());
    EXPECT_EQ(m_dm.MemTable.RecordCount(), records);
    // A query still attached is released before it is emptied for the next opening.
    m_dm.QueryMemT.SetAttachedTo(&m_dm.MemTable);
    // Leaves the query attached and open, as if an earlier opening had not cleaned up. Emptying it
    // in that state would reach the catalogue's records, which the final record count would show.
    m_dm.QueryMemT.Open();
    ExpectWindow([this] {
        Run("a.txt");
        EXPECT_EQ(Captions(), (std::vector<std::string>{"Docs\\Old\\a.txt", "a.txt"}));
    });
    Child<QAction>("Szrs1")->trigger();
    EXPECT_EQ(m_dm.MemTable.RecordCount(), records);
}

TEST_F(SzuresFormTest, WarningsAndTheirAnswers)
{
    Start();
    struct Case
    {
        const char* Name;
        const char* Typed;
        int Category;
        // Part of the warning to be answered; null means that the run must not ask.
        const char* Box;
        MsgResult Answer;
        std::vector<std::string> Captions;
    };
    // Result of the run for "event" that comes before each case. After No it must still be in the
    // list.
    const std::vector<std::string> kPrevious = {"EVENT.doc"};
    // The ten records in table order. Folders carry their path in their own name, files get it
    // from their folder.
    const std::vector<std::string> kEverything = {
        "Docs",      "Docs\\Old",  "Docs\\Old\\a.txt",     "a.txt",
        "Zene",      "Zene\\Rock", "Zene\\Rock\\rock.mp3", "ÉLET.txt",
        "EVENT.doc", "zene.txt"};
    // An empty text with a category counts as too short, not as no condition. Five characters pass
    // the limit of four even if three are blanks, but the search itself drops the blanks: "   ol"
    // finds "Docs\Old".
    const Case kCases[] = {
        {"no condition, No", "", 0, kNoConditionText, MsgResult::idNo, kPrevious},
        {"no condition, Yes", "", 0, kNoConditionText, MsgResult::idYes, kEverything},
        {"a category without name part, No", "", 1, kShortText, MsgResult::idNo, kPrevious},
        {"a category without name part, Yes",
         "",
         1,
         kShortText,
         MsgResult::idYes,
         {"Zene\\Rock\\rock.mp3"}},
        {"three letters, No", "eve", 0, kShortText, MsgResult::idNo, kPrevious},
        {"three letters, Yes", "OLD", 0, kShortText, MsgResult::idYes, {"Docs\\Old"}},
        {"three blanks and two letters ask nothing",
         "   ol",
         0,
         nullptr,
         MsgResult::idOK,
         {"Docs\\Old"}},
    };
    ExpectWindow([&] {
        for (const Case& c : kCases) {
            SCOPED_TRACE(c.Name);
            // Five letters ask nothing, so this run gives every case the same starting list.
            Run("event");
            ASSERT_EQ(Captions(), kPrevious);
            // The service collects the boxes of all cases, so each case is measured by the
            // difference.
            const std::size_t boxes = m_dialogs->boxes().size();
            if (c.Box != nullptr) {
                m_dialogs->expectBox(QString::fromUtf8(c.Box), c.Answer);
            }
            Run(c.Typed, c.Category);
            EXPECT_EQ(Captions(), c.Captions);
            if (c.Box != nullptr) {
                ASSERT_EQ(m_dialogs->boxes().size(), boxes + 1);
                const platform::MessageBoxRequest& box = m_dialogs->boxes().back();
                EXPECT_EQ(box.caption, QString::fromUtf8("Figyelmeztetés"));
                EXPECT_EQ(box.icon, platform::MsgIcon::Warning);
                EXPECT_EQ(box.buttons, platform::MsgButtons::mbYesNo);
                // No is the default, so pressing Enter doesn't start a long listing.
                EXPECT_EQ(box.defaultButton, MsgResult::idNo);
            } else {
                EXPECT_EQ(m_dialogs->boxes().size(), boxes);
            }
        }
        // Boxes are kept in the order they were shown: the first two cases ask about the missing
        // condition, so index 0 is that text and index 2 is the first warning about a short one.
        EXPECT_EQ(m_dialogs->boxes()[0].text.toStdString(),
                  "Figyelem!  Ön nem adott meg szűrőfeltételt, így az összes nyilvántartott adat "
                  "megjelenítésre kerül.\rNem ajánlott az összes elem listázása, a listázás "
                  "esetleg nagyon hosszú időt vehet igénybe.\r\rValóban szeretné az összes adatot "
                  "kilistázni?");
        EXPECT_EQ(m_dialogs->boxes()[2].text.toStdString(),
                  "Figyelem!  Ön a keresett szövegrész mezőben 4 betűnél rövidebb szöveget adott "
                  "meg.\rÍgy a listázás hosszabb időt vehet igénybe.\r\rValóban szeretné most a "
                  "kilistázni?");
    });
    Child<QAction>("Szrs1")->trigger();
}

// A pump whose every call processes the pending events, counting the calls.
class SzuresRunTest : public SzuresFormTest
{
protected:
    SzuresRunTest()
    {
        // The function that gives the pump its time serves as a hook. The time moves on 25 ms per
        // call without waiting, and OnPump gets the number of the call, starting at 1. It is
        // installed before Start creates the main window.
        m_pump = platform::MessagePump([this] {
            ++m_pumps;
            if (OnPump) {
                OnPump(m_pumps);
            }
            m_now += std::chrono::milliseconds(25);
            return m_now;
        });
    }

    // Acts as the user during a run. Tests set it back to null after the run, before the local
    // variables it captures go out of scope.
    std::function<void(int)> OnPump;
    // Counts on through all runs of a test and isn't reset, so call numbers such as 4 or 6 fit
    // only the first run that pumps.
    int m_pumps = 0;
    std::chrono::steady_clock::time_point m_now{};
};

TEST_F(SzuresRunTest, CancelKeepsTheRowsFoundAndSaysSo)
{
    Start();
    ExpectWindow([this] {
        // Stays true only if the inputs are disabled and the progress panel is shown at every
        // single call.
        bool inputsDisabled = true;
        OnPump = [&](int pumps) {
            inputsDisabled = inputsDisabled && !In<QPushButton>("Button2")->isEnabled() &&
                             !In<QLineEdit>("SzuroE")->isEnabled() &&
                             !In<QPushButton>("KilepB")->isEnabled() &&
                             !In<QPushButton>("ExpB")->isEnabled() &&
                             In<QWidget>("ProgressPanel")->isVisibleTo(&Form());
            if (pumps == 6) {
                // The queued click arrives when the pending events are processed, like a real one,
                // and not in the middle of this callback.
                QMetaObject::invokeMethod(In<QPushButton>("Button3"), "click",
                                          Qt::QueuedConnection);
            }
        };
        m_dialogs->expectBox(QString::fromUtf8(kNoConditionText), MsgResult::idYes);
        // An empty text lists everything, so the walk has ten records and cancelling leaves a
        // number of rows from 1 to 9.
        Run("");
        OnPump = nullptr;
        EXPECT_TRUE(inputsDisabled);
        const int rows = Form().ResultModel().rowCount();
        EXPECT_GT(rows, 0);
        EXPECT_LT(rows, 10);
        EXPECT_EQ(Status(), "Találatok száma: " + std::to_string(rows) +
                                ", de a szűrést a felhasználó megszakította.");
        // The flag stays set after the cancelled run, so it can still be read here; the start of
        // the next run clears it.
        EXPECT_TRUE(Form().CancelRequested);
        EXPECT_TRUE(In<QPushButton>("Button2")->isEnabled());
        EXPECT_FALSE(In<QWidget>("ProgressPanel")->isVisibleTo(&Form()));
        // The next run starts with the flag cleared.
        Run("zene");
        EXPECT_EQ(Status(), "Találatok száma: 3");
    });
    Child<QAction>("Szrs1")->trigger();
}

TEST_F(SzuresRunTest, CloseBoxAndHeaderClicksWaitForTheEndOfTheRun)
{
    Start();
    ExpectWindow([this] {
        // The window must be visible, otherwise isVisible() could not tell a delayed close from
        // one carried out at once.
        Form().show();
        bool closedMeanwhile = false;
        OnPump = [&](int pumps) {
            // Tries the ways out and the sorting together during the run: closing, two header
            // clicks and the Escape key.
            if (pumps == 4) {
                Form().close();
                Form().ListView2ColumnClick(fcName);
                In<QTableView>("ListView2")->horizontalHeader()->sectionClicked(fcSize);
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(&Form(), &escape);
            }
            // Remembers a close seen at any call, even if the window were visible again later.
            closedMeanwhile = closedMeanwhile || !Form().isVisible();
        };
        m_dialogs->expectBox(QString::fromUtf8(kNoConditionText), MsgResult::idYes);
        Run("");
        OnPump = nullptr;
        EXPECT_FALSE(closedMeanwhile);
        // The close request is kept and carried out after the run, while the header clicks are
        // dropped and not made up for.
        EXPECT_FALSE(Form().isVisible());
        EXPECT_EQ(Form().result(), QDialog::Rejected);
        // Not sorted: table order, no arrow.
        EXPECT_EQ(Captions().front(), "Docs");
        EXPECT_EQ(Captions().back(), "zene.txt");
        EXPECT_EQ(Form().ResultModel().SortArrowColumn(), -1);
        EXPECT_EQ(Status(), "Találatok száma: 10");
    });
    Child<QAction>("Szrs1")->trigger();
}

TEST_F(SzuresRunTest, ClearingTheListCountsDownOnTheProgressBar)
{
    Start();
    ExpectWindow([this] {
        m_dialogs->expectBox(QString::fromUtf8(kNoConditionText), MsgResult::idYes);
        Run("");
        ASSERT_EQ(Form().ResultModel().rowCount(), 10);
        // Created after the first run, so it records only the second one. The bar reports a value
        // only when it changes.
        QSignalSpy values(In<QProgressBar>("ProgressBar1"), &QProgressBar::valueChanged);
        Run("zene");
        std::vector<int> countDown;
        for (const QList<QVariant>& value : values) {
            countDown.push_back(value.at(0).toInt());
        }
        // From 0 at the start, the count-down of the ten rows, then the walk's 10 records.
        EXPECT_EQ(countDown, (std::vector<int>{0, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 10}));
    });
    Child<QAction>("Szrs1")->trigger();
}

TEST_F(SzuresFormTest, SortsByAColumnWithTheArrowAndKeepsItAcrossRuns)
{
    Start();
    ExpectWindow([this] {
        Run("a.txt");
        // The signal is emitted directly, as if the user had clicked the header of the size
        // column.
        In<QTableView>("ListView2")->horizontalHeader()->sectionClicked(fcSize);
        EXPECT_EQ(Form().SortColumn(), fcSize);
        EXPECT_EQ(Form().ResultModel().SortArrowColumn(), fcSize);
        // The arrow is the header's decoration, so only the sorted column may have one.
        EXPECT_FALSE(
            Form().ResultModel().headerData(fcSize, Qt::Horizontal, Qt::DecorationRole).isNull());
        EXPECT_TRUE(
            Form().ResultModel().headerData(fcName, Qt::Horizontal, Qt::DecorationRole).isNull());
        // Sizes are 999 and 1 000, which as numbers stand in this order; as texts "1 000" would
        // come first.
        EXPECT_EQ(Captions(), (std::vector<std::string>{"Docs\\Old\\a.txt", "a.txt"}));
        m_dialogs->expectBox(QString::fromUtf8(kNoConditionText), MsgResult::idYes);
        // Files only and no text, so the run asks first and then lists the six files without the
        // folders.
        Run("", 0, true);
        // A fill is not sorted again; the arrow stays.
        EXPECT_EQ(Captions().front(), "Docs\\Old\\a.txt");
        EXPECT_EQ(Captions().back(), "zene.txt");
        EXPECT_EQ(Form().ResultModel().SortArrowColumn(), fcSize);
        // A second click on the same column sorts upwards again and doesn't reverse the order: 999
        // still stands before 1 000, and "ÉLET.txt" with its 3 000 000 000 comes last.
        Form().ListView2ColumnClick(fcSize);
        EXPECT_EQ(Captions(),
                  (std::vector<std::string>{"EVENT.doc", "zene.txt", "Docs\\Old\\a.txt", "a.txt",
                                            "Zene\\Rock\\rock.mp3", "ÉLET.txt"}));
    });
    Child<QAction>("Szrs1")->trigger();
}

TEST_F(SzuresFormTest, ExportsTheResultTitledWithTheLastCompletedRun)
{
    Start();
    const std::string file = Path("out/szures.html");
    ExpectWindow([&] {
        // Nothing has been run yet, so the export must stop at this box and not open the export
        // dialog.
        m_dialogs->expectBox(
            QString::fromUtf8("A szűrés lista üres. Üres lista nem exportálható."));
        Form().ExpBClick();
        EXPECT_EQ(m_dialogs->boxes().back().caption, "Hiba");
        EXPECT_EQ(m_dialogs->boxes().back().icon, platform::MsgIcon::Error);

        Run("ÉLET", 0);
        // The inputs are changed after the run. The exported title must still name "ÉLET" and all
        // categories, since those belong to the rows in the list.
        In<QComboBox>("TipusokCB")->setCurrentIndex(1);
        In<QLineEdit>("SzuroE")->setText("mást mutat");
        // Coming back from a box or the export dialog is no new showing.
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(&Form(), &activate);
        m_dialogs->expectDialog("TExpSelForm", [&](QDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Szűrés eredményének exportálása"));
            auto& expSel = dynamic_cast<TExpSelForm&>(dialog);
            expSel.FormActivate();
            dialog.findChild<QLineEdit*>("FilenameEdit1")->setText(QString::fromStdString(file));
            // Asks for the finished file to be opened, which m_opener records below.
            dialog.findChild<QCheckBox*>("CelNyitCB")->setChecked(true);
            expSel.Button1Click();
            return dialog.result();
        });
        In<QPushButton>("ExpB")->click();
    });
    Child<QAction>("Szrs1")->trigger();
    const std::string page = readFile(file);
    // The page is written in a single-byte Central European encoding, where \xFB is "ű". The
    // literal is split after \xE1 because the "b" that follows would otherwise be read as another
    // hex digit.
    EXPECT_NE(page.find("Keresett sz\xF6vegr\xE9sz: <strong>\xC9LET</strong>  Kateg\xF3ria: "
                        "<strong>&lt;Minden kateg\xF3ri\xE1"
                        "ban&gt;</strong> <br><br>Sz\xFBr\xE9s eredm\xE9nye:<br><br>\r\n"),
              std::string::npos)
        << page;
    // The row of titles ends with "Kötet": the hidden "#TYPE" column isn't exported.
    EXPECT_NE(page.find("<th  >CD Sorsz\xE1m </th>\r\n<th  >K\xF6tet </th>\r\n</tr>"),
              std::string::npos);
    EXPECT_EQ(page.find("#TYPE"), std::string::npos);
    // The 3 GB size as shown, with its no-break blanks.
    EXPECT_NE(page.find("<td nowrap  >3\xA0"
                        "000\xA0"
                        "000\xA0"
                        "000 </td>"),
              std::string::npos);
    ASSERT_EQ(m_opener.Files.size(), 1);
    EXPECT_EQ(m_opener.Files.back().toStdString(), file);

    // A text export of the same list.
    const std::string text = Path("out/szures.txt");
    ExpectWindow([&] {
        Run("a.txt");
        m_dialogs->expectDialog("TExpSelForm", [&](QDialog& dialog) {
            dialog.findChild<QLineEdit*>("FilenameEdit1")->setText(QString::fromStdString(text));
            // Switched off explicitly, because the first export had it on.
            dialog.findChild<QCheckBox*>("CelNyitCB")->setChecked(false);
            dynamic_cast<TExpSelForm&>(dialog).Button1Click();
            return dialog.result();
        });
        Form().ExpBClick();
    });
    Child<QAction>("Szrs1")->trigger();
    // Each line starts with a row number, followed by the visible columns in quotes with tabs
    // between them. The category of these files is empty but keeps its place.
    EXPECT_EQ(readFile(text), "\"1\"\t\"Docs\\Old\\a.txt\"\t\"999\"\t\"\"\t\"2026. 03. 10. "
                              "9:00:00\"\t\"12\"\t\"ARCH\xCDV\"\r\n"
                              "\"2\"\t\"a.txt\"\t\"1\xA0"
                              "000\"\t\"\"\t\"2026. 03. 10. 10:00:00\"\t\"12\"\t\"ARCH\xCDV\"\r\n");
}

TEST_F(SzuresFormTest, ShowingClearsTheLastRunsTexts)
{
    Start();
    ExpectWindow([this] {
        Run("zene");
        EXPECT_EQ(Form().LastFilterText(), "zene");
        EXPECT_EQ(Form().LastCategoryText(), "<Minden kategóriában>");
        // The text searched for is the upper-case form, while LastFilterText keeps what was typed.
        EXPECT_EQ(Form().SearchText(), "ZENE");
        // Showing the window is what clears the texts; they are filled again by the next run.
        Form().show();
        EXPECT_EQ(Form().LastFilterText(), "");
        EXPECT_EQ(Form().LastCategoryText(), "");
        EXPECT_EQ(Status(), "");
        Form().hide();
        // The text kept for the title is cut at 255 characters, so 300 typed letters leave the
        // first 255.
        const std::string longText(300, 'q');
        Run(longText.c_str(), 2);
        EXPECT_EQ(Form().LastFilterText(), std::string(255, 'q'));
        EXPECT_EQ(Form().LastCategoryText(), "Dokumentum");
        EXPECT_EQ(Status(), "Találatok száma: 0");
    });
    Child<QAction>("Szrs1")->trigger();
}

TEST_F(SzuresFormTest, ViewerModeHidesHelpAndExportButKeepsTheFilter)
{
    Start("Vortil.DLL");
    ASSERT_TRUE(m_form->ViewerMode());
    // The window isn't open here, so isVisible() would be false for every child. isVisibleTo tells
    // whether the button would appear with its window.
    EXPECT_FALSE(In<QPushButton>("Button1")->isVisibleTo(&Form()));
    EXPECT_FALSE(In<QPushButton>("ExpB")->isVisibleTo(&Form()));
    EXPECT_TRUE(Child<QAction>("ToolButton10")->isVisible());
    ExpectWindow([this] {
        Run("zene");
        EXPECT_EQ(Form().ResultModel().rowCount(), 3);
    });
    Child<QAction>("ToolButton10")->trigger();
}

// The one-pass folder and disc look-ups against GetFolderOfFile and GetDiscNumberAndLabel per
// row, on random catalogues.
TEST(SzuresLookups, OnePassMapsGiveWhatThePerRowLookUpsGive)
{
    // The fixed seed gives the same catalogues each time, so a failing round can be repeated.
    testsupport::SeededRandom random(20261216);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        TDM dm;
        dmq::TdmqMemTable& t = dm.MemTable;
        DefineCatalogueFields(t);
        // Set before the table is opened, so that the first record already gets its FileID from
        // this start.
        t.SetAutoIncMinValue(kFirstFileID);
        t.Open();
        // Appends one record and returns the FileID the table gave it, which later records use as
        // their parent folder.
        const auto add = [&](const std::string& nev, int kind, int cdid, int sdir) {
            t.Append();
            t.FieldByName("Nev").SetAsString(nev);
            t.FieldByName("Sorszam").SetAsInteger(random(1, 20));
            t.FieldByName("TipusKod").SetAsInteger(kind);
            t.FieldByName("CDID").SetAsInteger(cdid);
            t.FieldByName("SDirID").SetAsInteger(sdir);
            t.FieldByName("Meret").SetAsLargeInt(kind == rkFolder ? -1 : random(0, 5000));
            t.Post();
            return t.FieldByName("FileID").AsInteger();
        };
        // Starts with the root code, so a parent can be drawn from the first step on, before there
        // is any folder.
        std::vector<int> folders = {kRootFolderCode};
        int disc = add("lemez", rkDisc, 0x100, -1);
        for (int i = 0; i < 80; ++i) {
            const int choice = random(0, 9);
            const int parent =
                folders[static_cast<std::size_t>(random(0, static_cast<int>(folders.size()) - 1))];
            // Of ten values, 0 adds a disc, 1 to 3 add a folder and the other six add a file.
            if (choice == 0) {
                disc = add("lemez" + std::to_string(i), rkDisc, 0x100 + i, -1);
            } else if (choice < 4) {
                folders.push_back(add("mappa\\" + std::to_string(i), rkFolder, disc, parent));
            } else {
                // Some parents are codes no folder has or records that come later; some discs
                // are not in the list.
                const int later = t.FieldByName("FileID").AsInteger() + random(2, 6);
                // One file in five gets a code from 10 000 up that no folder has; of the others
                // one in four points to a later record, and the rest have a real folder or the
                // root.
                const int code =
                    random(0, 4) == 0 ? 10'000 + i : (random(0, 3) == 0 ? later : parent);
                // One file in seven names disc 77, which isn't in the list, as disc codes start at
                // 0x100, that is 256.
                add("f" + std::to_string(i), rkFile, random(0, 6) == 0 ? 77 : disc, code);
            }
        }
        TBrowser browser(t, dm.TypMemTable);
        // The list must be filled before Fill and the row-by-row look-up use it.
        browser.FillDiscs();
        TFilterResult result;
        // Some walks stop early and complete the paths afterwards.
        const std::size_t stop = round % 3 == 1 ? 30 : 0;
        {
            // The query is attached only within this block, so the comparison below works on the
            // table alone.
            const TQueryAttachment attachment(dm.QueryMemT, t);
            TFolderPaths paths;
            paths.Collect = round % 2 == 0;
            // For a walk that ends early: folders it has not reached are then looked up in a
            // separate pass.
            paths.Complete = [&] { return FolderPaths(dm.QueryMemT); };
            if (!paths.Collect) {
                paths.Paths = FolderPaths(dm.QueryMemT);
            }
            dm.QueryMemT.SetFilter(FilterExpression(false, std::nullopt));
            dm.QueryMemT.SetFilteredValue(true);
            std::size_t visited = 0;
            // The first callback counts the records, the second one ends the walk when the count
            // reaches stop; with stop at 0 it doesn't end it.
            result.Fill(dm.QueryMemT, "", paths, browser.Discs(), {},
                        {[&] { ++visited; }, [&] { return stop > 0 && visited >= stop; }});
            // Whatever passes were needed for the folders, the filter set above must be in force
            // again afterwards.
            EXPECT_EQ(dm.QueryMemT.Filter(), "TipusKod<2");
            EXPECT_TRUE(dm.QueryMemT.Filtered());
        }
        // Guards against a comparison over too few rows: at least 30 after a stop and at least 41
        // after a full walk.
        ASSERT_GT(result.RowCount(), stop > 0 ? 29u : 40u);
        for (std::size_t row = 0; row < result.RowCount(); ++row) {
            SCOPED_TRACE(row);
            const TFilterRow& r = result.Rows()[row];
            // The slow look-up for a single record is the measure for the path that Fill put
            // together.
            const std::string folder = dm.GetFolderOfFile(t, r.FileID);
            ASSERT_TRUE(t.Locate("FileID", db::Variant(r.FileID), 0));
            const std::string nev = t.FieldByName("Nev").AsString();
            // A folder's name already holds its path, and a file without a folder stands alone.
            // Otherwise the two are joined: "mappa\3" and "f7" give "mappa\3\f7".
            EXPECT_EQ(r.Caption, r.Kind == rkFolder || folder.empty() ? nev : folder + "\\" + nev);
            std::string number;
            std::string label;
            // For disc 77, which isn't in the list, both ways must give the same texts too.
            browser.GetDiscNumberAndLabel(t.FieldByName("CDID").AsInteger(), number, label);
            EXPECT_EQ(result.ColumnText(row, fcDiscNumber), number);
            EXPECT_EQ(result.ColumnText(row, fcDiscLabel), label);
        }
    }
}

} // namespace
} // namespace app::maintest
