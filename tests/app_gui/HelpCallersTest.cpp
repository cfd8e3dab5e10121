/*
 * Drives the main window with keys, clicks and menu commands and checks which page the help window
 * then shows. The fixture lays out a program folder, Start builds and activates the window over
 * it, and RunWithHelp performs one caller's steps and checks that no message box came up. The
 * callers sit in one table, kCallers, which two parameterised suites index: one runs the entries
 * with and without the help file, the other repeats the dialog entries with F1. The remaining
 * tests cover window reuse, a broken help file, a help library that fails to load, viewer mode,
 * and the pages of the program's own help file.
 */
#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeySequence>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include "app/core/ChmFile.h"
#include "app/gui/CDAdatModUnit.h"
#include "app/gui/FileInfoUnit.h"
#include "app/gui/HelpWindow.h"
#include "app/gui/InditUnit.h"
#include "app/gui/KeresUnit.h"
#include "app/gui/MainUnit.h"
#include "app/gui/SzuresUnit.h"
#include "app/gui/YvHTMLHelp.h"
#include "platform/Drives.h"
#include "tests/app_gui/MainUnitFixture.h"

namespace app::maintest {
namespace {

using platform::MsgIcon;

// A program folder with the program's own help file beside it, a catalogue of one disc and a
// CD-ROM drive over a folder; the main window is shown and active, so that its shortcuts work.
class HelpCallersFixture : public MainFormFixture
{
protected:
    void SetUp() override
    {
        m_catalogue = Path("data/discs.VRT");
        fs::create_directories(Path("data"));
        WriteCatalogue(m_catalogue, {{1, "Első"}});
        WriteCategories(Path("prog/Vortil.TYP"), {"Képek"});
        m_tree.write("disc/a.txt", "x");
        // One root mount in the kernel's mountinfo format. ProcRoot below points at this tree, so
        // the drive list does not depend on the mounts of the machine that runs the test.
        m_tree.write("proc/self/mountinfo", std::string("22 1 254:1 / / rw - ext4 /dev/vda1 rw\n"));
        platform::DriveSources sources;
        sources.Environment = "D=cdrom,dir=" + Path("disc") + ",label=Disc,serial=1A2B3C4D";
        sources.ProcRoot = Path("proc");
        sources.SysRoot = Path("sys");
        sources.DevRoot = Path("dev");
        // The drive sources are set for the whole process, not for one window, so they must be in
        // place before Start, and TearDown has to put the defaults back for the tests that follow.
        platform::setDriveSources(sources);
        // A copy, because some tests delete or overwrite the help file. The call throws if the
        // target already exists.
        fs::copy_file(VORTIL_HELP_FILE, Path("prog/Vortil.CHM"));
    }
    void TearDown() override
    {
        // The form is null when a test fails before Start or never calls it. It is destroyed here,
        // ahead of the fixture's members, because it holds plain pointers to them, the help viewer
        // among them.
        if (m_form != nullptr) {
            m_form->close();
        }
        m_form.reset();
        platform::setDriveSources(platform::DriveSources());
    }

    // The main window with help (none when help could not start), activated and shown.
    void Start(TYvHelpViewer* help)
    {
        // The settings are written before the form exists, and they name the catalogue to open.
        // The order after that matters too: SetParts hands over the helpers, FormActivate uses
        // them, and the wait at the end is needed because Qt delivers shortcuts to the active
        // window.
        Settings("DefaultCatalog=" + m_catalogue + "\nFullScreen=0\nShowTip=0\n");
        m_form = std::make_unique<TMainForm>(
            *m_dialogs, m_pump, TMainFormEnvironment{m_program, {}, m_tree.path("prefix")});
        m_form->SetParts({&m_dm, &m_progress, &m_settingsForm, &m_converter, help, &m_opener});
        m_form->FormActivate();
        m_form->show();
        m_form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
    }

    void PressF1() { QTest::keyClick(m_form.get(), Qt::Key_F1); }

public:
    // Asks for help in a dialog as the user would, with the dialog on screen: clicks its help
    // button, or presses F1 in it when m_pressF1 is set.
    std::function<int(QDialog&)> AskForHelpIn(const char* button)
    {
        // The handler runs later, when the dialog opens, so button must still be valid then; the
        // callers pass string literals. The method is public because the lambdas in kCallers are
        // not members of the fixture.
        return [this, button](QDialog& dialog) {
            dialog.show();
            // findChild also returns hidden buttons, which lets the viewer mode test use this
            // handler on a window whose help button is hidden.
            auto* found = dialog.findChild<QPushButton*>(QString::fromLatin1(button));
            EXPECT_NE(found, nullptr) << button;
            if (m_pressF1) {
                dialog.activateWindow();
                // A dialog counts as active while its owner is: wait for the dialog itself.
                EXPECT_TRUE(
                    QTest::qWaitFor([&] { return QApplication::activeWindow() == &dialog; }));
                // The key goes to the widget that has the focus, as a real key press would, so the
                // dialog has to catch F1 whichever of its controls is focused.
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
            } else if (found != nullptr) {
                QTest::mouseClick(found, Qt::LeftButton);
            }
            dialog.hide();
            // The dialog ends as cancelled. Where the handler is called directly, as in the
            // FindWindow entry, the result is dropped.
            return static_cast<int>(QDialog::Rejected);
        };
    }

protected:
    // The main window started with help, act done in it as the user would; no box comes up.
    template <typename Act>
    void RunWithHelp(const Act& act)
    {
        // m_help is null when the help library could not be loaded. Stopping here keeps that apart
        // from a caller that asks for the wrong page.
        ASSERT_NE(m_help, nullptr);
        Start(m_help.get());
        act(*this, *m_form, *m_dialogs);
        m_dialogs->verify();
        EXPECT_TRUE(m_dialogs->boxes().empty());
    }
    // The help window is shown with topic.
    void ExpectTopicShown(const char* topic) const
    {
        // The viewer has no window until a page is first shown, hence the null check. The topic is
        // compared exactly, so the expected name needs the letter case that the help file stores,
        // as in Indit.htm.
        THelpWindow* window = m_help->Window();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->CurrentTopic().toStdString(), topic);
    }

    std::string m_catalogue;
    // Read when the handler from AskForHelpIn runs, not when it is made, so a test sets it before
    // the dialog opens.
    bool m_pressF1 = false;
    // Created with the fixture, before SetUp, from the base class's m_dialogs. A failed start
    // would already have recorded a warning box by the time a test begins.
    std::unique_ptr<TYvHelpViewer> m_help = StartHtmlHelp(*m_dialogs);
};

// The main window's row of list (ListView1 or ListView2) selected, with the list focused.
void SelectRow(TMainForm& form, const char* list, int row)
{
    // The list takes the focus along with the selection, so after two calls the list named last
    // has it.
    auto* view = form.findChild<QTableView*>(QString::fromLatin1(list));
    ASSERT_NE(view, nullptr);
    view->setFocus();
    view->selectRow(row);
}

// One way for the user to ask for help, with the page that must come up. The act runs after the
// main window has been started and is given the fixture, the form and the scripted dialogs.
struct Caller
{
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    std::function<void(HelpCallersFixture&, TMainForm&, testsupport::ScriptedDialogService&)> act;
    const char* topic;
    // The caller is a dialog's help button (AskForHelpIn), which F1 in the dialog stands for.
    bool inDialog = false;
};

// Clicks the item in the opened menu instead of triggering its action, so the item must really be
// in the menu and enabled for the click to count.
void ClickMenuItem(TMainForm& form, const char* item)
{
    auto* menu = form.findChild<QMenu*>("Sg1");
    auto* action = form.findChild<QAction*>(QString::fromLatin1(item));
    ASSERT_TRUE(menu != nullptr && action != nullptr);
    // popup returns at once, where exec would block the test. The item's rectangle can be relied
    // on after the menu has been laid out, hence the wait before the click.
    menu->popup(form.mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
}

// The tests refer to entries by index, and their ranges are computed from this array, so a new
// entry is picked up without further changes. An entry that opens a dialog must call expectDialog
// before the action, because the handler runs while that action is still in progress.
const Caller kCallers[] = {
    {"F1", [](HelpCallersFixture&, TMainForm& form, auto&) { QTest::keyClick(&form, Qt::Key_F1); },
     "tartalom.htm"},
    {"HelpMenuItem", [](auto&, TMainForm& form, auto&) { ClickMenuItem(form, "Sg2"); },
     "tartalom.htm"},
    {"HelpToolButton",
     [](auto&, TMainForm& form, auto&) {
         // widgetForAction returns the button that the tool bar made for the action, so the click
         // takes the same way as the user's.
         auto* bar = form.findChild<QToolBar*>("ToolBar1");
         QTest::mouseClick(bar->widgetForAction(form.findChild<QAction*>("ToolButton4")),
                           Qt::LeftButton);
     },
     "tartalom.htm"},
    {"WhatIsNewMenuItem", [](auto&, TMainForm& form, auto&) { ClickMenuItem(form, "jdonsgok1"); },
     "ujdonsagok.htm"},
    {"NewDiscDialog",
     [](HelpCallersFixture& f, TMainForm& form, testsupport::ScriptedDialogService& dialogs) {
         dialogs.expectDialog("TUjCDForm", f.AskForHelpIn("SugoB"));
         QTest::keyClick(&form, Qt::Key_U, Qt::ControlModifier);
     },
     "ujcdd.htm", true},
    {"CategoriesDialog",
     [](HelpCallersFixture& f, TMainForm& form, testsupport::ScriptedDialogService& dialogs) {
         dialogs.expectDialog("TKatForm", f.AskForHelpIn("SugoB"));
         form.findChild<QAction*>("Kategrik1")->trigger();
     },
     "ketegoriak.htm", true},
    {"SettingsDialog",
     [](HelpCallersFixture& f, TMainForm& form, testsupport::ScriptedDialogService& dialogs) {
         dialogs.expectDialog("TBeallitasokForm", f.AskForHelpIn("Button3"));
         form.findChild<QAction*>("Belltsok1")->trigger();
     },
     "beallitasok.htm", true},
    {"PackageDialog",
     [](HelpCallersFixture& f, TMainForm& form, testsupport::ScriptedDialogService& dialogs) {
         dialogs.expectDialog("TShowGENForm", f.AskForHelpIn("Button2"));
         form.findChild<QAction*>("Megjelentmodulksztse1")->trigger();
     },
     "megjelenitokeszit.htm", true},
    {"FindWindow",
     [](HelpCallersFixture& f, TMainForm& form, auto&) {
         // This window does not come through the dialog service: the main form shows its own
         // KeresForm. The handler is therefore called directly on it once the shortcut has made it
         // visible.
         QTest::keyClick(&form, Qt::Key_K, Qt::ControlModifier);
         ASSERT_TRUE(form.KeresForm()->isVisible());
         f.AskForHelpIn("SugoB")(*form.KeresForm());
     },
     "kereses.htm", true},
    {"ExportDialog",
     [](HelpCallersFixture& f, TMainForm& form, testsupport::ScriptedDialogService& dialogs) {
         dialogs.expectDialog("TExpSelForm", f.AskForHelpIn("Button3"));
         form.findChild<QAction*>("CDlistaexportlsa1")->trigger();
     },
     "export.htm", true},
    {"FilterWindow",
     [](HelpCallersFixture& f, TMainForm& form, testsupport::ScriptedDialogService& dialogs) {
         dialogs.expectDialog("TSzuresForm", f.AskForHelpIn("Button1"));
         QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
     },
     "szures.htm", true},
    {"DiscChangeDialog",
     [](HelpCallersFixture& f, TMainForm& form, testsupport::ScriptedDialogService& dialogs) {
         SelectRow(form, "ListView1", 0);
         dialogs.expectDialog("TCDAdatModForm", f.AskForHelpIn("Button3"));
         form.findChild<QAction*>("CDazonostmdosts1")->trigger();
     },
     "cdadatmod.htm", true},
    {"StartDialog",
     [](HelpCallersFixture& f, TMainForm& form, testsupport::ScriptedDialogService& dialogs) {
         // The order leaves the focus in ListView2 when Ctrl+F arrives.
         SelectRow(form, "ListView1", 0);
         SelectRow(form, "ListView2", 0);
         dialogs.expectDialog("TInditForm", f.AskForHelpIn("Button3"));
         QTest::keyClick(&form, Qt::Key_F, Qt::ControlModifier);
     },
     "Indit.htm", true},
    {"FileInfoDialog",
     [](HelpCallersFixture& f, TMainForm& form, testsupport::ScriptedDialogService& dialogs) {
         // Unlike the entries around it, this one selects no row first: the dialog opens without a
         // selection.
         dialogs.expectDialog("TFileInfoForm", f.AskForHelpIn("SugoB"));
         QTest::keyClick(&form, Qt::Key_I, Qt::ControlModifier);
     },
     "allomanyinfo.htm", true},
    {"CoverWizard",
     [](HelpCallersFixture& f, TMainForm& form, testsupport::ScriptedDialogService& dialogs) {
         SelectRow(form, "ListView1", 0);
         dialogs.expectDialog("TPrintForm", f.AskForHelpIn("Button4"));
         QTest::keyClick(&form, Qt::Key_N, Qt::ControlModifier);
     },
     "nyomtatas.htm", true},
};

// The parameter pairs an index into kCallers with whether the help file is there. The 15 entries
// give 30 tests.
class HelpCallersTest : public HelpCallersFixture,
                        public testing::WithParamInterface<std::tuple<int, bool>>
{};

TEST_P(HelpCallersTest, EachCallerAsksForItsTopicOrNothingWithoutTheFile)
{
    const Caller& caller = kCallers[std::get<0>(GetParam())];
    const bool fileThere = std::get<1>(GetParam());
    if (!fileThere) {
        // The viewer already exists at this point, but it has not been asked for a page yet, so
        // the file is missing from the first request on.
        fs::remove(Path("prog/Vortil.CHM"));
    }
    // A fatal assertion in RunWithHelp, Start or an entry's lambda leaves just that function. This
    // macro turns it into the end of the test, so the checks below do not run on a half-started
    // window.
    ASSERT_NO_FATAL_FAILURE(RunWithHelp(caller.act));
    if (fileThere) {
        ExpectTopicShown(caller.topic);
    } else {
        THelpWindow* window = m_help->Window();
        // Either outcome counts as nothing shown: no window was made, or there is one that stays
        // hidden. RunWithHelp has already checked that no message box came up.
        EXPECT_TRUE(window == nullptr || !window->isVisible());
    }
}

INSTANTIATE_TEST_SUITE_P(Callers, HelpCallersTest,
                         testing::Combine(testing::Range(0, static_cast<int>(std::size(kCallers))),
                                          testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<int, bool>>& info) {
                             // For entry 0 the pair (0, true) gives the name F1 and (0, false)
                             // gives F1WithoutHelpFile.
                             return std::string(kCallers[std::get<0>(info.param)].name) +
                                    (std::get<1>(info.param) ? "" : "WithoutHelpFile");
                         });

// The callers that are a dialog's help button.
std::vector<int> DialogCallers()
{
    // Collects indices, not entries, so the suite can look up both the steps and the name. With
    // the present table these are 4 to 14, eleven tests.
    std::vector<int> callers;
    for (int i = 0; i < static_cast<int>(std::size(kCallers)); ++i) {
        if (kCallers[i].inDialog) {
            callers.push_back(i);
        }
    }
    return callers;
}

class HelpKeyTest : public HelpCallersFixture, public testing::WithParamInterface<int>
{};

TEST_P(HelpKeyTest, F1InADialogAsksForTheTopicOfItsHelpButton)
{
    const Caller& caller = kCallers[GetParam()];
    // Set before the entry runs, so that its handler presses F1 where it would otherwise click the
    // button. The expected page stays the same.
    m_pressF1 = true;
    ASSERT_NO_FATAL_FAILURE(RunWithHelp(caller.act));
    ExpectTopicShown(caller.topic);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, HelpKeyTest, testing::ValuesIn(DialogCallers()),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(kCallers[info.param].name);
                         });

class HelpSystemTest : public HelpCallersFixture
{};

TEST_F(HelpSystemTest, OneWindowServesEveryRequestAndClosesWithTheMainWindow)
{
    Start(m_help.get());
    PressF1();
    THelpWindow* window = m_help->Window();
    ASSERT_NE(window, nullptr);
    // The second request comes from the tool bar and the third, below, straight from a topic name.
    // All three must end up in the window that F1 opened.
    QTest::mouseClick(
        m_form->findChild<QToolBar*>("ToolBar1")->widgetForAction(Child<QAction>("ToolButton4")),
        Qt::LeftButton);
    // The name is given in capitals and comes back as the help file stores it, so lookup ignores
    // letter case.
    m_form->ShowHelpTopic(QStringLiteral("SZURES.HTM"));
    EXPECT_EQ(m_help->Window(), window);
    EXPECT_EQ(window->CurrentTopic(), "szures.htm");
    EXPECT_EQ(m_help->HelpFile(), Path("prog/Vortil.CHM"));
    m_form->close();
    // The viewer owns the help window, so the pointer can still be used after the main window has
    // closed: the help window is hidden, not destroyed.
    EXPECT_FALSE(window->isVisible());
}

TEST_F(HelpSystemTest, TheHelpCommandsSitInTheHelpMenuAndTheToolBar)
{
    Start(m_help.get());
    auto* menu = Child<QMenu>("Sg1");
    auto* help = Child<QAction>("Sg2");
    auto* news = Child<QAction>("jdonsgok1");
    // The tool bar has an action of its own, separate from the menu's Sg2, so the two are checked
    // one by one here and in viewer mode.
    auto* button = Child<QAction>("ToolButton4");
    EXPECT_EQ(menu->title(), "&Súgó");
    EXPECT_TRUE(menu->actions().contains(help));
    EXPECT_TRUE(menu->actions().contains(news));
    EXPECT_EQ(help->text(), "Súgó");
    EXPECT_EQ(help->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_EQ(news->text(), "Újdonságok");
    EXPECT_TRUE(Child<QToolBar>("ToolBar1")->actions().contains(button));
    EXPECT_TRUE(button->isVisible());
}

TEST_F(HelpSystemTest, AnUnreadableHelpFileShowsNothing)
{
    // Replaces the copy made by SetUp. The text starts with ITSF, the signature of a CHM file, so
    // a check of the first bytes alone would let it through.
    m_tree.write("prog/Vortil.CHM", "ITSF, but no help file");
    Start(m_help.get());
    PressF1();
    m_form->ShowHelpTopic(QStringLiteral("kereses.htm"));
    EXPECT_TRUE(m_help->Window() == nullptr || !m_help->Window()->isVisible());
    EXPECT_TRUE(m_dialogs->boxes().empty());
}

TEST_F(HelpSystemTest, AHelpSystemThatCannotStartWarnsOnceAndTheProgramRunsOn)
{
    // Expected before the call, because the warning comes up inside StartHtmlHelp. The path below
    // names no file, which makes loading the library fail.
    m_dialogs->expectBox("Warning!");
    const std::unique_ptr<TYvHelpViewer> help =
        StartHtmlHelp(*m_dialogs, "/nonexistent/libchm.so.1");
    EXPECT_EQ(help, nullptr);
    ASSERT_EQ(m_dialogs->boxes().size(), 1u);
    const platform::MessageBoxRequest& box = m_dialogs->boxes()[0];
    EXPECT_EQ(box.icon, MsgIcon::Warning);
    EXPECT_EQ(box.caption, "Warning!");
    EXPECT_EQ(box.text, "Unable to view HTML help (*.chm). Update windows help system. Get new "
                        "\"HHCTRL.OCX\" library.");
    EXPECT_EQ(box.buttons, platform::MsgButtons::mbOK);

    // The pointer is null from here on. F1, the menu item and a dialog's help button are then
    // tried in turn, and the count of boxes must stay at one.
    Start(help.get());
    PressF1();
    ClickMenuItem(*m_form, "jdonsgok1");
    m_dialogs->expectDialog("TBeallitasokForm", AskForHelpIn("Button3"));
    Child<QAction>("Belltsok1")->trigger();
    m_dialogs->verify();
    EXPECT_EQ(m_dialogs->boxes().size(), 1u);
    EXPECT_TRUE(m_dialogs->dialogs().contains("TBeallitasokForm"));
    // The catalogue named in the settings is open, so the missing help did not stop the start.
    EXPECT_EQ(m_form->CatalogueFileName(), m_catalogue);
}

TEST_F(HelpSystemTest, ViewerModeOffersNoHelp)
{
    // Vortil.DLL is the name under which a viewer package carries the program, and starting under
    // it puts the main window into viewer mode. The help file stays in the folder, so its absence
    // cannot be what keeps help away.
    fs::remove(Path("prog/Vortil"));
    Program("Vortil.DLL");
    Start(m_help.get());
    ASSERT_TRUE(m_form->ViewerMode());
    EXPECT_FALSE(Child<QAction>("ToolButton4")->isVisible());
    EXPECT_FALSE(Child<QAction>("Sg2")->isEnabled());
    EXPECT_FALSE(Child<QAction>("jdonsgok1")->isEnabled());
    // These windows are not on screen, and isVisible would be false for any button in them.
    // isHidden tells whether the button itself has been hidden.
    EXPECT_TRUE(m_form->KeresForm()->findChild<QPushButton*>("SugoB")->isHidden());
    EXPECT_TRUE(m_form->SzuresForm()->findChild<QPushButton*>("Button1")->isHidden());
    EXPECT_TRUE(m_form->CDAdatModForm()->findChild<QPushButton*>("Button3")->isHidden());
    EXPECT_TRUE(m_form->InditForm()->findChild<QPushButton*>("Button3")->isHidden());
    EXPECT_TRUE(m_form->FileInfoForm()->findChild<QPushButton*>("SugoB")->isHidden());
    PressF1();
    // Nor does F1 in a dialog whose help button is hidden.
    m_pressF1 = true;
    AskForHelpIn("SugoB")(*m_form->KeresForm());
    // Stricter than in the tests without a help file: the viewer must not even have created a
    // window.
    EXPECT_EQ(m_help->Window(), nullptr);
}

// The program's own help file: every topic that the program asks for, each page naming the
// window it describes, and a picture of the find topic for the eye.
TEST(ProgramHelpFileTest, HoldsEveryTopicNamingItsWindow)
{
    const auto library = TChmLibrary::Load(TChmLibrary::kDefaultPath);
    ASSERT_NE(library, nullptr);
    const std::unique_ptr<TChmFile> file = TChmFile::Open(library, VORTIL_HELP_FILE);
    ASSERT_NE(file, nullptr);
    struct Topic
    {
        const char* page;
        const char* window;
    };
    // Covers the same pages as kCallers, whose 15 entries ask for 13 different ones, since
    // tartalom.htm serves three of them. A topic added there belongs here too.
    const Topic kTopics[] = {
        {"tartalom.htm", "Tartalom"},
        {"ujdonsagok.htm", "Újdonságok"},
        {"ujcdd.htm", "Új CD felvétele"},
        {"ketegoriak.htm", "Kategóriák"},
        {"cdadatmod.htm", "CD azonosító módosítás"},
        {"beallitasok.htm", "Vortil - Beállítások"},
        {"export.htm", "Exportálás"},
        {"szures.htm", "Vortil - Szűrés"},
        {"kereses.htm", "Keresés"},
        {"nyomtatas.htm", "CD borító nyomtatása"},
        {"allomanyinfo.htm", "CD adatbázis állomány információk"},
        {"Indit.htm", "Állomány indítása"},
        {"megjelenitokeszit.htm", "Vortil megjelenítő modul előállítása"},
    };
    for (const Topic& topic : kTopics) {
        SCOPED_TRACE(topic.page);
        // Names lists the files with a leading slash and in their stored letter case. A count of
        // exactly one rules out a missing page, a different case and a duplicate.
        EXPECT_TRUE(std::count(file->Names().begin(), file->Names().end(),
                               std::string("/") + topic.page) == 1);
        const std::optional<std::string> page = file->Read(topic.page);
        ASSERT_TRUE(page.has_value());
        // The page is decoded before the search, because the window names in the table are UTF-8
        // while a page may be stored in another character set.
        const std::string text = DecodeHelpText(*page);
        const std::size_t heading = text.find("<h1>");
        ASSERT_NE(heading, std::string::npos);
        // Takes the text from the opening tag up to the closing one. With the tags at 10 and 25
        // that is 15 characters, the 4 of the opening tag included, which does not disturb the
        // search for the name.
        const std::string title = text.substr(heading, text.find("</h1>", heading) - heading);
        EXPECT_NE(title.find(topic.window), std::string::npos) << title;
    }
    EXPECT_EQ(file->DefaultTopic(), "tartalom.htm");
    EXPECT_EQ(file->Title(), "Vortil súgó");

    THelpWindow window(library);
    ASSERT_TRUE(window.OpenFile(VORTIL_HELP_FILE));
    window.resize(960, 640);
    window.ShowTopic(QStringLiteral("kereses.htm"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_GE(window.ContentsTree().topLevelItemCount(), 1);
    // The contents tree follows the page shown, although the page was asked for by file name and
    // not chosen in the tree.
    EXPECT_EQ(window.ContentsTree().currentItem()->text(0), "Keresés");
    // The picture goes into the build folder under a fixed name, so each run replaces the last
    // one.
    const std::string shot = std::string(VORTIL_BUILD_DIR) + "/help-kereses.png";
    EXPECT_TRUE(window.grab().save(QString::fromStdString(shot), "PNG"));
}

} // namespace
} // namespace app::maintest
