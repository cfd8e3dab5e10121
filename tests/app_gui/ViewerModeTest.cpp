// A viewer package built by the program and started as its launcher starts it: the main window
// in viewer mode over the package's catalogue, with every command that could change something
// out of reach.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QTest>
#include <QToolBar>

#include "app/gui/DMUnit.h"
#include "app/gui/KeresUnit.h"
#include "app/gui/MainUnit.h"
#include "app/gui/ShowGENUnit.h"
#include "launcher/VortilShow.h"
#include "tests/app_gui/MainUnitFixture.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using maintest::DiscLabels;
using testsupport::readFile;

// The commands a viewer keeps: up one level, find, filter and start the selected file.
const std::set<QString> kKept = {"ToolButton3", "ToolButton1", "ToolButton10", "ToolButton13"};

// Set-up runs in two phases: a normal window opens a small catalogue and generates a package from
// it, then the launcher's captured command line creates the second window that the tests drive.
// Both windows work on the same m_dm, while m_form refers to whichever was created last. The
// package's files are read once before the launch and serve as the reference for the later
// comparisons.
class ViewerPackageTest : public maintest::MainFormFixture
{
protected:
    void SetUp() override
    {
        m_catalogue = m_tree.mkdir("data") + "/discs.VRT";
        maintest::WriteCatalogue(m_catalogue, {{1, "Első"}, {2, "Második"}});
        maintest::WriteCategories(Path("prog/Vortil.TYP"), {"Képek", "Zene"});
        m_tree.write("prog/Vortil.shw", "launcher");
        Settings("DefaultCatalog=" + m_catalogue + "\nFullScreen=0\nShowTip=0\n");
        Create();
        // The first window is never shown, so its activation handler is called directly; the
        // active table checked next shows that the default catalogue was opened.
        m_form->FormActivate();
        ASSERT_TRUE(m_dm.MemTable.Active());
        BuildPackage();
        NewScript();
        // The second window uses the same tables, so they are closed first; the open and read-only
        // states seen in the tests then come from the viewer's own start.
        m_dm.MemTable.Close();
        m_dm.TypMemTable.Close();
        StartFromPackage();
    }
    void TearDown() override
    {
        // The pointer is still empty if set-up stopped before a window was created.
        if (m_form != nullptr) {
            m_form->close();
        }
    }

    // The package of the open catalogue in a folder whose path holds blanks and quotes.
    void BuildPackage()
    {
        // Only the outer folder is created here. The dialog gets that folder, and VortilShow is
        // the subfolder in which the generated files are expected.
        m_package = m_tree.mkdir("USB \"stick\" it's") + "/VortilShow";
        m_dialogs->expectDialog("TShowGENForm", [this](QDialog& dialog) {
            auto& form = dynamic_cast<TShowGENForm&>(dialog);
            form.SetPause([](int) {});
            // EXPECT and not ASSERT, because a fatal assertion returns without a value and this
            // lambda must return an int.
            EXPECT_TRUE(
                form.SetSelectedPath(QString::fromStdString(m_tree.path("USB \"stick\" it's"))));
            form.CreateBClick();
            return static_cast<int>(QDialog::Rejected);
        });
        // The expectation is registered before the trigger because the dialog is opened and
        // answered while the trigger runs. The package exists by the time it returns, although the
        // script answers Rejected.
        Child<QAction>("Megjelentmodulksztse1")->trigger();
        m_dialogs->verify();
        ASSERT_TRUE(fs::exists(m_package + "/Vortil.DLL"));
        // Both copies are read before the launcher runs, so any later difference arose during or
        // after the launch.
        m_packageCatalogue = readFile(m_package + "/Vortil.VRT");
        m_packageCategories = readFile(m_package + "/Vortil.typ");
        ASSERT_EQ(m_packageCatalogue, readFile(m_catalogue));
    }

    // The launcher of the package started in-process; the main window then starts as the program
    // it named, on the command line it built.
    void StartFromPackage()
    {
        launcher::LauncherServices services;
        // Stands in for starting a process: it records the program and its arguments, then reports
        // process 1 and the result 0 as success.
        services.Spawn = [this](const std::string& program,
                                const std::vector<std::string>& arguments, pid_t& pid) {
            m_program = program;
            // The first argument is the program's own name and is skipped, so the list must not be
            // empty. What remains is one element, the path of the package's Vortil.VRT, still
            // whole despite the blank and quotes in it.
            m_parameters.assign(arguments.begin() + 1, arguments.end());
            pid = 1;
            return 0;
        };
        services.ShowError = [](const std::string&, const std::string& text) {
            ADD_FAILURE() << text;
        };
        ASSERT_EQ(launcher::RunLauncher(m_package + "/Vortil", services), 0);
        ASSERT_EQ(m_program, m_package + "/Vortil.DLL");
        ASSERT_EQ(m_parameters, std::vector<std::string>{m_package + "/Vortil.VRT"});
        Create(m_parameters);
        m_form->show();
        m_form->activateWindow();
        // Key presses and focus need an active window, and both waits keep the event loop running.
        // The second one holds the tests back until the form reports its own activation as done.
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_form->Activated(); }));
    }

    // Every action of the window whose trigger is recorded in m_triggered.
    void RecordTriggers()
    {
        // Only actions that exist at the time of the call are connected. A disabled action does
        // not emit triggered, so an empty record means that no command ran.
        for (QAction* action : m_form->findChildren<QAction*>()) {
            QObject::connect(action, &QAction::triggered, m_form.get(),
                             [this, action] { m_triggered.push_back(action->objectName()); });
        }
    }

    // Every shortcut of the main window: its actions' and its shortcut objects'.
    std::vector<QKeySequence> AllShortcuts() const
    {
        std::vector<QKeySequence> keys;
        for (QAction* action : m_form->findChildren<QAction*>()) {
            for (const QKeySequence& key : action->shortcuts()) {
                keys.push_back(key);
            }
        }
        for (QShortcut* shortcut : m_form->findChildren<QShortcut*>()) {
            for (const QKeySequence& key : shortcut->keys()) {
                keys.push_back(key);
            }
        }
        return keys;
    }

    // The first disc shown, and the first item of its contents selected in the focused list.
    void SelectFirstItemOfFirstDisc()
    {
        Child<QTableView>("ListView1")->selectRow(0);
        // Selecting a row from code sends no click, so the click handler is called directly before
        // the second list is used.
        m_form->ListView1Click();
        auto* contents = Child<QTableView>("ListView2");
        contents->setFocus();
        contents->selectRow(0);
    }

    // Compares the modified flag, the bytes of both package files and the discs on display, so a
    // change that stayed in memory is noticed as well as one that was saved. The full disc list
    // must be showing when this is called.
    void ExpectNothingChanged()
    {
        EXPECT_FALSE(m_dm.CatalogueModified);
        EXPECT_EQ(readFile(m_package + "/Vortil.VRT"), m_packageCatalogue);
        EXPECT_EQ(readFile(m_package + "/Vortil.typ"), m_packageCategories);
        EXPECT_FALSE(fs::exists(m_package + "/Vortil.ini"));
        EXPECT_EQ(DiscLabels(*m_form), (std::vector<std::string>{"Első", "Második"}));
    }

    // The source lies in the data folder, outside the package, so a window reporting the package's
    // path cannot have opened this file instead.
    std::string m_catalogue;
    std::string m_package;
    std::string m_packageCatalogue;
    std::string m_packageCategories;
    std::vector<std::string> m_parameters;
    std::vector<QString> m_triggered;
};

TEST_F(ViewerPackageTest, TheLaunchedProgramShowsThePackagesCatalogueInViewerMode)
{
    EXPECT_TRUE(m_form->ViewerMode());
    EXPECT_EQ(m_form->CatalogueFileName(), m_package + "/Vortil.VRT");
    EXPECT_EQ(m_form->StatusPanelText(1).toStdString(), m_package + "/Vortil.VRT");
    EXPECT_TRUE(m_dm.MemTable.ReadOnly());
    EXPECT_TRUE(m_dm.TypMemTable.ReadOnly());
    ExpectNothingChanged();

    for (const char* heading : {"Kilps2", "Nzet1", "Adatok1", "Sg1"}) {
        // The menu's action is asked because a QMenu itself counts as visible only while it is
        // popped up, which would make the check pass for every closed menu.
        EXPECT_FALSE(Child<QMenu>(heading)->menuAction()->isVisible()) << heading;
    }
    std::vector<QString> shown;
    for (QAction* button : Child<QToolBar>("ToolBar1")->actions()) {
        if (button->isVisible()) {
            shown.push_back(button->objectName());
        }
    }
    // Every button shown must be a kept one, but only ToolButton1 and ToolButton13 are required. A
    // bar without ToolButton3 or ToolButton10 passes; one with any other name fails.
    for (const QString& name : shown) {
        EXPECT_TRUE(kKept.count(name) == 1) << name.toStdString();
    }
    EXPECT_TRUE(std::find(shown.begin(), shown.end(), "ToolButton1") != shown.end());
    EXPECT_TRUE(std::find(shown.begin(), shown.end(), "ToolButton13") != shown.end());
}

TEST_F(ViewerPackageTest, EveryHiddenCommandStaysDisabledAndNoShortcutActs)
{
    const auto expectHiddenDisabled = [this] {
        for (QAction* action : m_form->findChildren<QAction*>()) {
            if (kKept.count(action->objectName()) == 0) {
                EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
            }
        }
    };
    expectHiddenDisabled();
    // The lists' own enabling does not bring the commands back.
    auto* contents = Child<QTableView>("ListView2");
    contents->setFocus();
    // A selected row in the focused list gives the update calls below an item to enable commands
    // for.
    contents->selectRow(0);
    m_form->UpdateItemCommands(MainList::Contents);
    m_form->UpdateSaveCommands();
    expectHiddenDisabled();

    RecordTriggers();
    const std::vector<QKeySequence> keys = AllShortcuts();
    const auto has = [&keys](const char* key) {
        return std::find(keys.begin(), keys.end(), QKeySequence(QString::fromLatin1(key))) !=
               keys.end();
    };
    // Guards the loop below against passing for lack of keys: with an empty list it would send
    // nothing and find nothing wrong.
    EXPECT_TRUE(has("Ctrl+L") && has("Ctrl+M") && has("F1"));
    for (const char* list : {"ListView1", "ListView2"}) {
        // Each key is tried with either list focused, since a shortcut's reach can depend on the
        // widget that has the focus.
        Child<QWidget>(list)->setFocus();
        for (const QKeySequence& key : keys) {
            SCOPED_TRACE(key.toString().toStdString() + " in " + list);
            QTest::keySequence(m_form->windowHandle(), key);
            QApplication::processEvents();
            // Fatal, because a key that closed the window would leave the remaining ones without a
            // target.
            ASSERT_TRUE(m_form->isVisible());
            EXPECT_EQ(m_triggered, std::vector<QString>{});
            // Cleared for each key, so that one recorded trigger is not reported again under the
            // keys after it.
            m_triggered.clear();
            ExpectNothingChanged();
        }
    }
    // The scripted dialogs fail on any box or dialog that a key brought up.
    m_dialogs->verify();
    EXPECT_TRUE(m_dialogs->boxes().empty());
    EXPECT_TRUE(m_dialogs->fileDialogs().empty());
    EXPECT_TRUE(m_dialogs->dialogs().empty());
}

TEST_F(ViewerPackageTest, TheKeptToolButtonsBrowseAndFind)
{
    auto* bar = Child<QToolBar>("ToolBar1");
    SelectFirstItemOfFirstDisc();
    m_form->ListView2DblClick();
    EXPECT_EQ(m_form->ContentsListModel().RowAt(1)[0], "readme.txt");
    // A real click on the button's widget, so a disabled button would leave the list in the folder
    // and the next check would fail. Inside the folder readme.txt is at row 1; one level up, row 0
    // is Docs again.
    QTest::mouseClick(bar->widgetForAction(Child<QAction>("ToolButton3")), Qt::LeftButton);
    EXPECT_EQ(m_form->ContentsListModel().RowAt(0)[0], "Docs");

    QTest::mouseClick(bar->widgetForAction(Child<QAction>("ToolButton1")), Qt::LeftButton);
    // This window does not block the click that opens it, so the test goes on driving it directly,
    // without a scripted dialog.
    ASSERT_NE(m_form->KeresForm(), nullptr);
    ASSERT_TRUE(m_form->KeresForm()->isVisible());
    // For a child widget isHidden means hidden explicitly; isVisible would also be false merely
    // because its window was not shown.
    EXPECT_TRUE(m_form->KeresForm()->findChild<QPushButton*>("SugoB")->isHidden());
    m_form->KeresForm()->findChild<QLineEdit*>("FindTextE")->setText("readme");
    m_form->KeresForm()->Button1Click();
    EXPECT_EQ(Child<QLabel>("DefFileL")->text(), "readme.txt");
    m_form->KeresForm()->close();
    ExpectNothingChanged();
}

TEST_F(ViewerPackageTest, TheFilterAndStartWindowsOfferNoHelpAndNoExport)
{
    auto* bar = Child<QToolBar>("ToolBar1");
    // No row count can be -1, so this value remaining at the end shows that the script never got
    // as far as counting.
    int found = -1;
    m_dialogs->expectDialog("TSzuresForm", [&found](QDialog& dialog) {
        EXPECT_TRUE(dialog.findChild<QPushButton*>("Button1")->isHidden());
        EXPECT_TRUE(dialog.findChild<QPushButton*>("ExpB")->isHidden());
        dialog.findChild<QLineEdit*>("SzuroE")->setText("readme");
        dialog.findChild<QPushButton*>("Button2")->click();
        found = dialog.findChild<QTableView*>("ListView2")->model()->rowCount();
        return static_cast<int>(QDialog::Rejected);
    });
    QTest::mouseClick(bar->widgetForAction(Child<QAction>("ToolButton10")), Qt::LeftButton);
    m_dialogs->verify();
    EXPECT_EQ(found, 2);

    SelectFirstItemOfFirstDisc();
    m_form->ListView2Click();
    m_dialogs->expectDialog("TInditForm", [](QDialog& dialog) {
        EXPECT_TRUE(dialog.findChild<QPushButton*>("Button3")->isHidden());
        return static_cast<int>(QDialog::Rejected);
    });
    QTest::mouseClick(bar->widgetForAction(Child<QAction>("ToolButton13")), Qt::LeftButton);
    m_dialogs->verify();
    ExpectNothingChanged();
}

TEST_F(ViewerPackageTest, ClosingWritesNothing)
{
    m_form->close();
    // The closed table shows that closing ran its course before the files are compared.
    EXPECT_FALSE(m_dm.MemTable.Active());
    EXPECT_EQ(readFile(m_package + "/Vortil.VRT"), m_packageCatalogue);
    EXPECT_EQ(readFile(m_package + "/Vortil.typ"), m_packageCategories);
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(m_package)) {
        files.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified, hence the sort. Upper case sorts before lower case, which
    // puts Vortil.VRT ahead of Vortil.typ. The exact list also rules out a settings file or any
    // other leftover.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files,
              (std::vector<std::string>{"Vortil", "Vortil.DLL", "Vortil.VRT", "Vortil.typ"}));
}

TEST_F(ViewerPackageTest, Screenshot)
{
    // Without settings the viewer starts maximised.
    m_form->showNormal();
    m_form->resize(800, 560);
    // The window system may apply the new size later, so the picture waits for it.
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_form->size() == QSize(800, 560); }));
    Child<QTableView>("ListView1")->selectRow(0);
    m_form->ListView1Click();
    const QString file = QStringLiteral(QT_TESTCASE_BUILDDIR "/ViewerMainWindow.png");
    ASSERT_TRUE(m_form->grab().save(file, "PNG"));
    // Reading the file back proves that it was written as a valid image. The pixel size equals the
    // window size only at a device pixel ratio of 1.
    EXPECT_EQ(QImage(file).size(), QSize(800, 560));
}

// The keys reach the commands in normal mode, so their silence above is viewer mode's doing.
class NormalModeShortcutTest : public maintest::MainFormFixture
{};

TEST_F(NormalModeShortcutTest, TheKeysReachTheirCommands)
{
    Settings("FullScreen=0\nShowTip=0\n");
    Create();
    QStringList triggered;
    for (QAction* action : m_form->findChildren<QAction*>()) {
        QObject::connect(action, &QAction::triggered, m_form.get(),
                         [&triggered, action] { triggered << action->objectName(); });
    }
    m_form->show();
    m_form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_form->Activated(); }));
    // Registered before Ctrl+L is sent, because the box appears while that key is handled; the
    // answer No declines it. The names recorded below must come in the order of the keys, Ctrl+L
    // first and F1 second.
    m_dialogs->expectBox("Új adatbázis létrehozása", platform::MsgResult::idNo);
    QTest::keySequence(m_form->windowHandle(), QKeySequence(QStringLiteral("Ctrl+L")));
    QTest::keySequence(m_form->windowHandle(), QKeySequence(Qt::Key_F1));
    EXPECT_EQ(triggered, (QStringList{"jadatbzis1", "Sg2"}));
    m_dialogs->verify();
    m_form->close();
}

} // namespace
} // namespace app
