/*
 * Exercises the main window from its bare construction to the program's start-up. The first group
 * looks at a window that was created but not activated: menus, shortcuts, icons, columns and
 * command states. The start-up groups put a catalogue, a category file and settings into the
 * test's folder, queue the boxes and the tip they expect, and then run FormActivate or let the
 * shown window do it. What opened, what was told and what was written is read from the window, the
 * dialog script and the ini file. Tests that start the program in several rounds share m_dm, so a
 * round ends by closing its tables and beginning a new script.
 */
#include "app/gui/MainUnit.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <qpa/qplatformwindow.h>

#include "app/core/BrowseUnit.h"
#include "app/gui/KatUnit.h"
#include "app/gui/KeresUnit.h"
#include "app/gui/MainUnit_ToolIcons.h"
#include "app/gui/TipUnit.h"
#include "platform/qt/DialogService.h"
#include "platform/qt/HandlerGuard.h"
#include "tests/app_gui/MainUnitFixture.h"
#include "tests/support/UnwritableFolder.h"

namespace app::maintest {
namespace {

using platform::MsgResult;

// The window is built but FormActivate is not run, so these tests see the state before settings or
// a catalogue have been read.
class MainFormTest : public MainFormFixture
{
protected:
    void SetUp() override { Create(); }
};

TEST_F(MainFormTest, HasTheNamedMenusCommandsAndShortcuts)
{
    EXPECT_EQ(m_form->objectName(), "TMainForm");
    struct Heading
    {
        const char* name;
        const char* title;
    };
    const Heading kHeadings[] = {
        {"Kilps2", "&Vortil"}, {"Nzet1", "&Nézet"}, {"Adatok1", "&Adatok"}, {"Sg1", "&Súgó"}};
    const QList<QAction*> bar = m_form->menuBar()->actions();
    // Fatal, because the loop below reads four entries of bar by index.
    ASSERT_EQ(bar.size(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(kHeadings[i].name);
        auto* menu = Child<QMenu>(kHeadings[i].name);
        ASSERT_NE(menu, nullptr);
        // The heading's caption, with Alt and its first letter opening it.
        EXPECT_EQ(menu->title(), QString::fromUtf8(kHeadings[i].title));
        // For "&Nézet" mid(1, 1) gives the letter after the ampersand, N, so the expected key is
        // Alt+N.
        EXPECT_EQ(QKeySequence::mnemonic(menu->title()),
                  QKeySequence(QStringLiteral("Alt+") + menu->title().mid(1, 1)));
        EXPECT_EQ(bar[i], menu->menuAction());
    }
    struct Command
    {
        const char* name;
        const char* text;
        const char* shortcut;
    };
    // The tool buttons SaveTB, ToolButton7 and ToolButton10 repeat menu commands but have no key
    // of their own: in Qt a key held by two enabled actions is ambiguous and triggers neither.
    const Command kCommands[] = {
        {"jadatbzis1", "Új katalógus létrehozása", "Ctrl+L"},
        {"Betlts1", "Katalógus betöltése", "Ctrl+B"},
        {"Katalgusmentse1", "Katalógus mentése", "Ctrl+M"},
        {"Mentsmsknt1", "Mentés másként", ""},
        {"Belltsok1", "Beállítások...", ""},
        {"Kilps3", "Kilépés", "Alt+F4"},
        {"SaveTB", "Katalógus mentése", ""},
        {"jCDbeolvassa1", "Új CD beolvasása", "Ctrl+U"},
        {"ToolButton7", "Új CD beolvasása", ""},
        {"Kategrik1", "Kategóriák módosítása", ""},
        {"Szrs1", "Szűrés", "Ctrl+S"},
        {"ToolButton10", "Szűrés", ""},
    };
    for (const Command& c : kCommands) {
        SCOPED_TRACE(c.name);
        auto* action = Child<QAction>(c.name);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), QString::fromUtf8(c.text));
        // toString gives the portable form by default, so the expected texts do not depend on the
        // language of the system.
        EXPECT_EQ(action->shortcut().toString(), QString::fromLatin1(c.shortcut));
    }
    // No platform-standard key sits where the filter command has Ctrl+S and the start command
    // has Ctrl+F.
    for (QAction* action : m_form->findChildren<QAction*>()) {
        // QKeySequence::Save and Find stand for the platform's own keys, Ctrl+S and Ctrl+F here,
        // so an action given one of these standard keys later would clash with the filter or the
        // start command.
        if (action != Child<QAction>("Szrs1")) {
            EXPECT_NE(action->shortcut(), QKeySequence(QKeySequence::Save))
                << qPrintable(action->objectName());
        }
        if (action->objectName() != QLatin1String("Kijelltllomnymegnyitsa1")) {
            EXPECT_NE(action->shortcut(), QKeySequence(QKeySequence::Find))
                << qPrintable(action->objectName());
        }
    }
    ASSERT_NE(m_form->VRTPopupMenu(), nullptr);
    EXPECT_EQ(m_form->VRTPopupMenu()->objectName(), "VRTPopupMenu");
    ASSERT_NE(m_form->ListPopupMenu(), nullptr);
    EXPECT_EQ(m_form->ListPopupMenu()->objectName(), "ListPopupMenu");
    EXPECT_TRUE(m_form->ListPopupMenu()->actions().contains(Child<QAction>("ulajdonsgok1")));
    EXPECT_TRUE(m_form->VRTPopupMenu()->actions().contains(Child<QAction>("jCDbeolvassa1")));
    const QList<QAction*> data = Child<QMenu>("Adatok1")->actions();
    EXPECT_TRUE(data.contains(Child<QAction>("jCDbeolvassa1")));
    EXPECT_TRUE(data.contains(Child<QAction>("Kategrik1")));
    EXPECT_TRUE(data.contains(Child<QAction>("Szrs1")));
    EXPECT_EQ(Child<QAction>("ToolButton10")->toolTip(), QString::fromUtf8("Szürés"));
    EXPECT_EQ(Child<QAction>("ToolButton7")->toolTip(), QString::fromUtf8("Új CD beolvasása"));
}

TEST_F(MainFormTest, ToolButtonsShowIconsWithTheirHintsAndLookDisabledWhenDisabled)
{
    auto* bar = Child<QToolBar>("ToolBar1");
    EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonFollowStyle);
    struct Button
    {
        const char* name;
        const char* hint;
    };
    const Button kButtons[] = {
        {"ToolButton7", "Új CD beolvasása"},
        {"ToolButton11", "Lemezborító nyomtatása"},
        {"SaveTB", "Katalógus mentése"},
        {"ToolButton3", "Egy szintel feljebb"},
        {"ToolButton1", "Keresés"},
        {"ToolButton10", "Szürés"},
        {"ToolButton13", "Kijelölt állomány futtatása, vagy mappa megnyitása az Intézőben"},
        {"ToolButton14", "Exportálás"},
        {"ToolButton4", "Súgó"},
        {"ToolButton9", "CD adatbázis állomány információk"},
    };
    for (const Button& b : kButtons) {
        SCOPED_TRACE(b.name);
        auto* action = Child<QAction>(b.name);
        EXPECT_TRUE(bar->actions().contains(action));
        EXPECT_EQ(action->toolTip(), QString::fromUtf8(b.hint));
        const QIcon icon = action->icon();
        // Two null pixmaps would make the comparison of the enabled and disabled states
        // meaningless, so a missing icon ends the test here.
        ASSERT_FALSE(icon.pixmap(22).isNull());
        // Pixmaps have no comparison of their own, hence the images. Differing pixels mean that
        // the disabled state is drawn in its own way.
        EXPECT_NE(icon.pixmap(22, QIcon::Disabled).toImage(),
                  icon.pixmap(22, QIcon::Normal).toImage());
    }
    // Goes over the whole bar, so a button added later without an icon fails here even if the
    // table above does not list it.
    for (QAction* action : bar->actions()) {
        SCOPED_TRACE(action->objectName().toStdString());
        EXPECT_TRUE(action->isSeparator() || !action->icon().isNull());
    }
    // A desktop theme without the icon gives our own picture.
    const QString theme = QIcon::themeName();
    // The theme name belongs to the whole application, so it is saved before this and put back
    // after the check. A name that no desktop has makes ToolIcon fall back to the built-in
    // picture.
    QIcon::setThemeName(QStringLiteral("no-such-theme"));
    EXPECT_EQ(ToolIcon(QStringLiteral("SaveTB")).pixmap(22).toImage(),
              QIcon(QStringLiteral(":/icons/save.png")).pixmap(22).toImage());
    QIcon::setThemeName(theme);
    // An unknown name gives a null icon rather than some default picture, so a button without an
    // entry shows up in the loop over the bar above.
    EXPECT_TRUE(ToolIcon(QStringLiteral("NoSuchButton")).isNull());
    // The save button starts disabled, and is drawn so.
    auto* save = qobject_cast<QToolButton*>(bar->widgetForAction(Child<QAction>("SaveTB")));
    ASSERT_NE(save, nullptr);
    EXPECT_FALSE(save->isEnabled());
}

TEST_F(MainFormTest, ListsHaveTheirColumnsAndTheStatusBarItsTexts)
{
    struct ColumnCase
    {
        const char* caption;
        int width; // -1: fills the width
        bool hidden;
        // The width is the least; the content's in the font may need more.
        bool atLeast = false;
    };
    const ColumnCase kDiscColumns[] = {
        {"CD sorsz.", 65, false}, {"Címke", 133, false}, {"#", 0, true}};
    const ColumnCase kContentsColumns[] = {{"Név", -1, false},
                                           {"Méret", 80, false, true},
                                           {"Kategória", 100, false},
                                           {"Módosítva", 120, false, true},
                                           {"#", 0, true},
                                           {"#TYPE", 0, true}};
    // The ASSERTs leave the lambda, not the test. The column count is checked first because the
    // loop reads that many entries of columns. Widths of hidden columns are not compared, so the 0
    // in their rows is a filler.
    auto check = [](QTableView* view, const ColumnCase* columns, int count) {
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(view->model()->columnCount(), count);
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE(columns[i].caption);
            EXPECT_EQ(view->model()->headerData(i, Qt::Horizontal).toString(),
                      QString::fromUtf8(columns[i].caption));
            EXPECT_EQ(view->isColumnHidden(i), columns[i].hidden);
            if (columns[i].width < 0) {
                EXPECT_EQ(view->horizontalHeader()->sectionResizeMode(i), QHeaderView::Stretch);
            } else if (columns[i].atLeast) {
                EXPECT_GE(view->columnWidth(i), columns[i].width);
            } else if (!columns[i].hidden) {
                EXPECT_EQ(view->columnWidth(i), columns[i].width);
            }
        }
    };
    check(Child<QTableView>("ListView1"), kDiscColumns, 3);
    check(Child<QTableView>("ListView2"), kContentsColumns, 6);
    // The role holds horizontal and vertical flags together; masking with AlignRight leaves the
    // one bit of interest.
    EXPECT_EQ(m_form->ContentsListModel()
                      .headerData(1, Qt::Horizontal, Qt::TextAlignmentRole)
                      .value<Qt::Alignment>() &
                  Qt::AlignRight,
              Qt::AlignRight);

    EXPECT_EQ(m_form->StatusPanelText(0), "Vortil");
    EXPECT_EQ(m_form->StatusPanelText(1), "<Nincs CD adatbázis állomány megnyitva>");
    EXPECT_EQ(Child<QLabel>("StatusPanel0")->width(), 200);
}

TEST_F(MainFormTest, CommandStatesFollowTheProgramState)
{
    auto* save = Child<QAction>("Katalgusmentse1");
    auto* saveButton = Child<QAction>("SaveTB");
    EXPECT_FALSE(m_form->Activated());
    EXPECT_EQ(m_form->Browser().SortColumn, 0);
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(saveButton->isEnabled());
    // Setting the flag does not by itself change the commands: UpdateSaveCommands reads it, so the
    // test calls that after each change.
    m_dm.CatalogueModified = true;
    m_form->UpdateSaveCommands();
    EXPECT_TRUE(save->isEnabled());
    EXPECT_TRUE(saveButton->isEnabled());
    m_dm.CatalogueModified = false;
    m_form->UpdateSaveCommands();
    EXPECT_FALSE(save->isEnabled());

    auto* up = Child<QAction>("ToolButton3");
    m_form->UpdateUpButton();
    EXPECT_FALSE(up->isEnabled());
    // The path is set straight in the browser, with no catalogue open and no such folder shown;
    // the up button follows this text alone, and a path below the root enables it.
    m_form->Browser().CurrentPath = "Docs\\";
    m_form->UpdateUpButton();
    EXPECT_TRUE(up->isEnabled());

    // The item commands need the focused contents list with a selected item; it is empty here.
    m_form->UpdateItemCommands(MainList::Contents);
    EXPECT_EQ(m_form->FocusedList, MainList::Contents);
    for (const char* name :
         {"ulajdonsgok1", "ulajdonsgok2", "Kijelltllomnymegnyitsa2", "ToolButton13"}) {
        EXPECT_FALSE(Child<QAction>(name)->isEnabled()) << name;
    }
    m_form->UpdateItemCommands(MainList::Discs);
    EXPECT_EQ(m_form->FocusedList, MainList::Discs);
}

// --- start-up ---

class StartUpTest : public MainFormFixture
{
protected:
    // Creates the window before the tests write their files and settings. This works because these
    // are read in FormActivate and not during construction; tests that need another program name
    // or parameters call Create again.
    void SetUp() override { Create(); }
    // A catalogue of three discs and two categories beside the program.
    void Files()
    {
        m_catalogue = Path("data/discs.VRT");
        fs::create_directories(Path("data"));
        WriteCatalogue(m_catalogue, {{1, "Első"}, {2, "Második"}, {3, "Harmadik"}});
        WriteCategories(Path("prog/Vortil.TYP"), {"Képek", "Zene"});
    }
    std::vector<std::string> BoxItems() const
    {
        std::vector<std::string> items;
        auto* box = Child<QComboBox>("XTipusokCB");
        for (int i = 0; i < box->count(); ++i) {
            items.push_back(box->itemText(i).toStdString());
        }
        return items;
    }

    std::string m_catalogue;
};

TEST_F(StartUpTest, AutoLoadAndModeDecideWhatOpensAndWhatIsWritten)
{
    struct Case
    {
        const char* program;
        bool autoLoad;
        bool opened;
        bool settingsWritten;
    };
    // Viewer mode, chosen by the program name, opens the catalogue whatever VRTAutoLoad says and
    // leaves the settings file alone. In normal mode the key decides both: with 0 nothing is
    // opened and nothing written.
    const Case kCases[] = {
        {"Vortil", true, true, true},
        {"Vortil", false, false, false},
        {"Vortil.DLL", true, true, false},
        {"Vortil.DLL", false, true, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.program) + (c.autoLoad ? " auto-load on" : " off"));
        // The whole program folder goes, so no settings or categories of the round before are left
        // over.
        fs::remove_all(Path("prog"));
        Program(c.program);
        Files();
        const std::string settings = "[Main]\nDefaultCatalog=" + m_catalogue +
                                     "\nVRTAutoLoad=" + (c.autoLoad ? "1" : "0") + "\n";
        m_tree.write("prog/Vortil.ini", settings);
        Create();
        // The tip of the day at start, in normal mode only.
        if (std::string(c.program) == "Vortil") {
            ExpectTip();
        }
        m_form->FormActivate();
        m_dialogs->verify();

        EXPECT_TRUE(m_form->Activated());
        EXPECT_EQ(m_form->windowTitle(), "Brennix  - Vortil");
        EXPECT_EQ(m_form->ViewerMode(), std::string(c.program) == "Vortil.DLL");
        EXPECT_EQ(m_dm.MemTable.Active(), c.opened);
        EXPECT_EQ(m_form->CatalogueFileName(), c.opened ? m_catalogue : "");
        EXPECT_EQ(m_form->StatusPanelText(1).toStdString(),
                  c.opened ? m_catalogue : "<Nincs CD adatbázis állomány megnyitva>");
        const std::vector<std::string> threeDiscs = {"Első", "Második", "Harmadik"};
        EXPECT_EQ(DiscLabels(*m_form), c.opened ? threeDiscs : std::vector<std::string>{});
        EXPECT_EQ(BoxItems(), (std::vector<std::string>{"Képek", "Zene"}));
        EXPECT_EQ(m_dm.MemTable.AutoIncMinValue(), kFirstFileID);
        // FullScreen is not among the keys written above, so finding it means that the program has
        // written the file itself. Where it must not, the text is compared in full.
        EXPECT_EQ(Ini().find("FullScreen=1") != std::string::npos, c.settingsWritten);
        if (!c.settingsWritten) {
            EXPECT_EQ(Ini(), settings);
        }
        // Viewer mode: no main menu, no save button, tables refuse changes.
        const bool viewer = m_form->ViewerMode();
        EXPECT_EQ(Child<QMenu>("Kilps2")->menuAction()->isVisible(), !viewer);
        EXPECT_EQ(Child<QMenu>("Sg1")->menuAction()->isVisible(), !viewer);
        EXPECT_EQ(Child<QAction>("SaveTB")->isVisible(), !viewer);
        EXPECT_EQ(Child<QAction>("ToolButton7")->isVisible(), !viewer);
        EXPECT_EQ(Child<QAction>("ToolButton11")->isVisible(), !viewer);
        EXPECT_EQ(Child<QAction>("Lemezbortnyomtatsa1")->isEnabled(), !viewer);
        EXPECT_EQ(Child<QAction>("jCDbeolvassa1")->isEnabled(), !viewer);
        EXPECT_EQ(Child<QAction>("Kategrik1")->isEnabled(), !viewer);
        EXPECT_EQ(Child<QToolButton>("MegjMentSB")->isHidden(), viewer);
        for (const char* contents : {"ListView2", "ListView2Items"}) {
            EXPECT_EQ(Child<QAbstractItemView>(contents)->contextMenuPolicy(),
                      viewer ? Qt::NoContextMenu : Qt::CustomContextMenu)
                << contents;
        }
        EXPECT_EQ(Child<QComboBox>("XTipusokCB")->isEnabled(), false);
        EXPECT_EQ(Child<QPlainTextEdit>("XMemo")->isReadOnly(), true);
        EXPECT_EQ(m_dm.MemTable.ReadOnly(), viewer);
        EXPECT_EQ(m_dm.TypMemTable.ReadOnly(), viewer);
        EXPECT_TRUE(m_form->windowState() & Qt::WindowMaximized);
        EXPECT_TRUE(Child<QTableView>("ListView1")->showGrid());
        NewScript();
        // The data module outlives the window of the round. Its tables are closed, and the
        // read-only state that viewer mode set is lifted, so that the next round can load and
        // change them.
        m_dm.MemTable.Close();
        m_dm.TypMemTable.Close();
        m_dm.MemTable.SetReadOnly(false);
        m_dm.TypMemTable.SetReadOnly(false);
    }
}

TEST_F(StartUpTest, ASecondActivationRunsNothing)
{
    Files();
    Settings("DefaultCatalog=" + m_catalogue + "\nFullScreen=0\nGridLines=0\n");
    // The tip comes at the first activation only.
    ExpectTip();
    m_form->FormActivate();
    m_dialogs->verify();
    EXPECT_FALSE(m_form->windowState() & Qt::WindowMaximized);
    EXPECT_FALSE(Child<QTableView>("ListView2")->showGrid());
    Settings("DefaultCatalog=\nFullScreen=1\n");
    // A title that the start-up would overwrite serves as the trace: if it is still there after
    // the second call, nothing ran. The new settings, with no catalogue and full screen on, serve
    // the same purpose.
    m_form->setWindowTitle("other");
    m_form->FormActivate();
    EXPECT_EQ(m_form->windowTitle(), "other");
    EXPECT_EQ(m_form->CatalogueFileName(), m_catalogue);
    EXPECT_FALSE(m_form->windowState() & Qt::WindowMaximized);
}

TEST_F(StartUpTest, TheFirstActivationOfTheShownWindowStartsTheProgram)
{
    Files();
    Settings("DefaultCatalog=" + m_catalogue + "\nFullScreen=0\n");
    ExpectTip();
    m_form->show();
    m_form->activateWindow();
    // Nothing calls FormActivate here; the window's own events have to. The wait processes them
    // until Activated turns true, for at most five seconds.
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_form->Activated(); }, 5000));
    EXPECT_EQ(m_form->CatalogueFileName(), m_catalogue);
    EXPECT_EQ(DiscLabels(*m_form).size(), 3u);
}

// Keeps every activation from a window, as a window manager that maps windows without focus
// (or no window manager at all) does.
class NoActivation : public QObject
{
public:
    // An event filter on the application sees events before their receivers do, so a true return
    // keeps the window from learning of its activation. The blocking lasts as long as this object,
    // since the destructor takes the filter off again.
    explicit NoActivation(QObject* window) : m_window(window) { qApp->installEventFilter(this); }
    ~NoActivation() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Events of other kinds and of other objects pass, so showing the window still works.
        if (watched == m_window && event->type() == QEvent::WindowActivate) {
            return true;
        }
        return false;
    }

private:
    QObject* m_window;
};

TEST_F(StartUpTest, TheFirstShowStartsTheProgramWithoutAnActivation)
{
    Files();
    Settings("DefaultCatalog=" + m_catalogue + "\nFullScreen=0\n");
    ExpectTip();
    {
        NoActivation noActivation(m_form.get());
        m_form->show();
        // Right after show the start-up has not run yet; it comes from the event loop, during the
        // wait below. The end of the block then lifts the filter for the second half, which needs
        // the activation to get through.
        EXPECT_FALSE(m_form->Activated());
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_form->Activated(); }, 5000));
    }
    EXPECT_EQ(m_form->CatalogueFileName(), m_catalogue);
    EXPECT_EQ(DiscLabels(*m_form).size(), 3u);

    // Shown again and activated at last: nothing of the start-up runs twice.
    m_form->setWindowTitle("other");
    m_form->hide();
    m_form->show();
    QEvent activation(QEvent::WindowActivate);
    QCoreApplication::sendEvent(m_form.get(), &activation);
    // Lets queued work run, so a start-up merely postponed by the second show or by the activation
    // would be noticed.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_form->windowTitle(), "other");
    EXPECT_EQ(DiscLabels(*m_form).size(), 3u);
}

TEST_F(StartUpTest, CategoryFileCases)
{
    enum class Typ
    {
        Missing,
        Current,
        Unreadable
    };
    struct Case
    {
        const char* name;
        Typ typ;
        bool library;
        int result;
        const char* box; // caption expected, or nullptr
        bool goesOn;     // the catalogue is opened afterwards
        std::vector<std::string> items;
    };
    // A conversion that fails with -2 is the one case that ends the start-up, before the catalogue
    // and the tip. Without the converter library the old file is reported too, but the start goes
    // on with no categories.
    const Case kCases[] = {
        {"missing: created empty", Typ::Missing, true, 0, nullptr, true, {}},
        {"current: loaded", Typ::Current, true, 0, nullptr, true, {"Képek", "Zene"}},
        {"old, converted", Typ::Unreadable, true, 0, "TYP konvertálás", true, {"Régi"}},
        {"old, conversion fails", Typ::Unreadable, true, -2, "Konvertálási hiba", false, {}},
        {"old, no converter", Typ::Unreadable, false, 0, "Vortil - Hiba", true, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Writes both files anew in each round, since a case may then remove or overwrite the
        // category file.
        Files();
        const std::string typ = Path("prog/Vortil.TYP");
        if (c.typ == Typ::Missing) {
            fs::remove(typ);
        } else if (c.typ == Typ::Unreadable) {
            m_tree.write("prog/Vortil.TYP", "TPF0 an old category file");
        }
        Settings("DefaultCatalog=" + m_catalogue + "\nFullScreen=0\n");
        m_converter = testsupport::FakeConverterBinding();
        m_converter.LibraryPresent = c.library;
        m_converter.TypConvertResult = c.result;
        // Plays the converter: it checks that the progress window is up during the call and, for
        // the result 0, writes a file in the current format, which the program then loads with the
        // one category Régi.
        m_converter.OnConvert = [&](const std::string& fileName, QProgressBar* progress) {
            EXPECT_TRUE(m_progress.isVisible());
            EXPECT_EQ(m_progress.UzenetL()->text(),
                      "Régi típusdefiníciós állomány konvertálása új TYP formátumra... Kérem "
                      "várjon.");
            EXPECT_EQ(progress, m_progress.ProgressBar1());
            if (c.result == 0) {
                WriteCategories(fileName, {"Régi"});
            }
        };
        if (c.box != nullptr) {
            m_dialogs->expectBox(QString::fromUtf8(c.box));
        }
        // A failed conversion ends the start-up before the tip.
        if (c.goesOn) {
            ExpectTip();
        }
        Create();
        m_form->FormActivate();
        m_dialogs->verify();

        if (c.box != nullptr) {
            ASSERT_EQ(m_dialogs->boxes().size(), 1u);
            const platform::MessageBoxRequest& box = m_dialogs->boxes().back();
            // The result is tested before the library flag. The case without a converter has the
            // result 0 as well, so the result alone would not tell it from a success.
            if (c.result == -2) {
                EXPECT_EQ(box.text,
                          "A TYP nem konvertálható új Vortil TYP formátumra. Lehetséges "
                          "hogy az állomány nem hozzáférhető, esetleg sérült.\rHibakód:-2\rA(z) " +
                              QString::fromStdString(typ) +
                              " állomány nem olvasható be, vagy nem alakítható át.");
                EXPECT_EQ(box.icon, platform::MsgIcon::Error);
            } else if (!c.library) {
                EXPECT_EQ(box.text, "A TYP állomány kezelésekor hiba lépett fel...");
                EXPECT_EQ(box.icon, platform::MsgIcon::Error);
            } else {
                EXPECT_EQ(box.text, "A régi típusdefiníciós állomány átalakítása megtörtént, az "
                                    "új Vortil TYP formátumra.");
                EXPECT_EQ(box.icon, platform::MsgIcon::Information);
            }
        } else {
            EXPECT_TRUE(m_dialogs->boxes().empty());
        }
        // Just the first three calls are compared; further calls after them are allowed. Free is
        // expected for the result -2 too, so the library is released after a failed conversion.
        if (c.typ == Typ::Unreadable && c.library) {
            const std::vector<std::string> typCalls = {"Load", "TYPConvert", "Free"};
            const auto calls = m_converter.CallNames();
            ASSERT_GE(calls.size(), 3u);
            EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 3), typCalls);
            EXPECT_EQ(m_converter.Calls()[1].FileName, typ);
            EXPECT_FALSE(m_converter.Calls()[1].ShowMessages);
        }
        EXPECT_FALSE(m_progress.isVisible());
        EXPECT_EQ(m_dm.MemTable.Active(), c.goesOn);
        EXPECT_EQ(BoxItems(), c.items);
        if (c.typ == Typ::Missing) {
            EXPECT_TRUE(fs::exists(typ));
            ASSERT_TRUE(m_dm.TypMemTable.Active());
            // The created file is empty but usable: its table has the category fields and no
            // record.
            EXPECT_TRUE(HasCategorySchema(m_dm.TypMemTable));
            EXPECT_EQ(m_dm.TypMemTable.RecordCount(), 0);
        }
        // The window goes first, while the tables it shows are still open; the data module and the
        // progress window are shared by the rounds.
        m_form.reset();
        m_dm.MemTable.Close();
        m_dm.TypMemTable.Close();
        NewScript();
    }
}

// The title that the X11 window system shows for a window, as Qt's xcb platform forms it.
class WindowSystemTitle : public QPlatformWindow
{
public:
    // Derives from QPlatformWindow just to reach its protected static helper; no object is made.
    // The helper can append the separator and the application's display name to a title, so
    // equality with the plain caption shows that nothing was added.
    static QString Of(const QWidget& window)
    {
        return formatWindowTitle(window.windowTitle(), QString::fromUtf8(" \u2014 "));
    }
};

TEST_F(StartUpTest, EveryWindowShowsExactlyItsCaption)
{
    Files();
    Settings("DefaultCatalog=" + m_catalogue + "\nFullScreen=0\nShowTip=0\n");
    m_form->FormActivate();
    struct Case
    {
        const QWidget* window;
        const char* caption;
    };
    const Case kCases[] = {
        {m_form.get(), "Brennix  - Vortil"},
        {&m_progress, "Betöltés..."},
        {&m_settingsForm, "Vortil - Beállítások"},
        {m_form->KatForm(), "Kategóriák"},
        {m_form->KatForm()->findChild<QDialog*>("TKatCHGForm"), "Kategóriák"},
        {m_form->KeresForm(), "Keresés"},
        {&m_form->TipDialog(), "Vortil"},
    };
    for (const Case& c : kCases) {
        ASSERT_NE(c.window, nullptr) << c.caption;
        EXPECT_EQ(WindowSystemTitle::Of(*c.window), QString::fromUtf8(c.caption));
    }
    QString newDiscTitle;
    // This form is reached through its dialog handler, so the title is taken there, while the form
    // exists, and compared after the command.
    m_dialogs->expectDialog("TUjCDForm", [&](QDialog& dialog) {
        newDiscTitle = WindowSystemTitle::Of(dialog);
        return int(QDialog::Rejected);
    });
    Child<QAction>("jCDbeolvassa1")->trigger();
    m_dialogs->verify();
    EXPECT_EQ(newDiscTitle, "Új CD felvétele");

    // A message box of the program's own dialog service, and the general error box's caption.
    platform::QtDialogService dialogs(m_form.get());
    QString boxTitle;
    // showMessage blocks until the box is closed, so the timer is set beforehand. It fires in the
    // box's own event loop, reads the title and closes the box, which lets showMessage return.
    QTimer::singleShot(0, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            boxTitle = WindowSystemTitle::Of(*box);
            box->close();
        }
    });
    dialogs.showMessage(platform::MsgIcon::Error, "Megnyitási hiba", "szöveg");
    EXPECT_EQ(boxTitle, "Megnyitási hiba");
    EXPECT_EQ(platform::applicationTitle(), "Vortil Lemezkatalógus");
}

// --- first start and command line ---

const char kSystemReg[] = R"(WINE REGISTRY Version 2

[Software\\Brennix software\\Vortil] 1700000000
"AppDir"="C:\\Program Files\\Vortil\\"

[Software\\Brennix software\\Vortil18] 1700000000
"AppDir"="C:\\Vortil18\\"
)";

// Start-ups in which the catalogue comes from somewhere else than an ordinary DefaultCatalog
// entry. DefaultCatalogue is the file beside the program that gets created, adopted or copied
// into; several tests bring about a first start with DefaultCatalog=x in the settings.
class MainFirstStartTest : public StartUpTest
{
protected:
    std::string DefaultCatalogue() const { return Path("prog/Vortil.VRT"); }
};

TEST_F(MainFirstStartTest, NoSettingsFileGivesDefaultsAndCreatesNothing)
{
    // ShowTip's default; the tip left as it was writes no settings file.
    ExpectTip();
    // A missing settings file is not treated as a first start: no catalogue is made and no box
    // comes, unlike with the value x in the next test.
    m_form->FormActivate();
    EXPECT_TRUE(m_dialogs->boxes().empty());
    EXPECT_FALSE(fs::exists(Path("prog/Vortil.ini")));
    EXPECT_FALSE(fs::exists(DefaultCatalogue()));
    EXPECT_FALSE(m_dm.MemTable.Active());
    EXPECT_EQ(m_form->CatalogueFileName(), "");
    EXPECT_TRUE(m_form->Settings().VRTAutoLoad);
    EXPECT_TRUE(m_form->windowState() & Qt::WindowMaximized);
}

TEST_F(MainFirstStartTest, NothingAnywhereCreatesAnEmptyCatalogueAndOpensIt)
{
    Settings("DefaultCatalog=x\n");
    m_dialogs->expectBox("Új adatbázis létrehozva");
    ExpectTip();
    m_form->FormActivate();
    m_dialogs->verify();
    ASSERT_EQ(m_dialogs->boxes().size(), 1u);
    EXPECT_EQ(m_dialogs->boxes()[0].text.toStdString(),
              "Ön most indította először a katalógus programot. Most a program automatikusan "
              "létrehozott Önnek egy új, üres CD katalógus adatállományt.\rEnnek neve: " +
                  DefaultCatalogue());
    EXPECT_TRUE(fs::exists(DefaultCatalogue()));
    EXPECT_TRUE(m_dm.MemTable.Active());
    EXPECT_TRUE(HasCatalogueSchema(m_dm.MemTable));
    EXPECT_EQ(m_form->CatalogueFileName(), DefaultCatalogue());
    EXPECT_EQ(m_form->SaveDialogFileName().toStdString(), DefaultCatalogue());
    // The new path goes in place of the x, so the settings name a real catalogue for the next
    // start.
    EXPECT_NE(Ini().find("DefaultCatalog=" + DefaultCatalogue() + "\n"), std::string::npos);
}

TEST_F(MainFirstStartTest, ACatalogueBesideTheProgramIsAdoptedAndTheCommandLineIgnored)
{
    Files();
    WriteCatalogue(DefaultCatalogue(), {{7, "Mellette"}});
    Settings("DefaultCatalog=x\n");
    // Passes an existing catalogue on the command line, which would open in an ordinary start; on
    // a first start the file beside the program goes before it.
    Create({m_catalogue});
    m_dialogs->expectBox("Telepítés után meglévő állomány megnyitása");
    ExpectTip();
    m_form->FormActivate();
    m_dialogs->verify();
    EXPECT_EQ(m_form->CatalogueFileName(), DefaultCatalogue());
    EXPECT_EQ(DiscLabels(*m_form), std::vector<std::string>{"Mellette"});
}

TEST_F(MainFirstStartTest, APreviousInstallationIsCopiedAndTheSecondKeyWins)
{
    m_tree.write("prefix/system.reg", kSystemReg);
    m_tree.mkdir("prefix/drive_c");
    m_tree.symlink("../drive_c", "prefix/dosdevices/c:");
    m_tree.mkdir("prefix/drive_c/Program Files/Vortil");
    m_tree.mkdir("prefix/drive_c/Vortil18");
    WriteCatalogue(Path("prefix/drive_c/Program Files/Vortil/Vortil.VRT"), {{1, "Előző"}});
    WriteCategories(Path("prefix/drive_c/Program Files/Vortil/Vortil.TYP"), {"Előző"});
    WriteCatalogue(Path("prefix/drive_c/Vortil18/Vortil.VRT"), {{1, "Régebbi"}, {2, "Még"}});
    WriteCategories(Path("prefix/drive_c/Vortil18/Vortil.TYP"), {"Régebbi"});
    Settings("DefaultCatalog=x\n");
    m_dialogs->expectBox("Telepítés után meglévő állomány megnyitása");
    ExpectTip();
    m_form->FormActivate();
    m_dialogs->verify();
    // The name shows that a copy beside the program was opened and not the file in the old folder.
    // The two labels and the category below identify it as the copy from the second registry key.
    EXPECT_EQ(m_form->CatalogueFileName(), DefaultCatalogue());
    EXPECT_EQ(DiscLabels(*m_form), (std::vector<std::string>{"Régebbi", "Még"}));
    EXPECT_EQ(BoxItems(), std::vector<std::string>{"Régebbi"});
}

TEST_F(MainFirstStartTest, AutoLoadOffCreatesButOpensNothing)
{
    const std::string settings = "[Main]\nDefaultCatalog=x\nVRTAutoLoad=0\n";
    m_tree.write("prog/Vortil.ini", settings);
    m_dialogs->expectBox("Új adatbázis létrehozva");
    ExpectTip();
    m_form->FormActivate();
    m_dialogs->verify();
    // The file is created although auto-load is off; just the opening is left out, and the
    // settings keep their x.
    EXPECT_TRUE(fs::exists(DefaultCatalogue()));
    EXPECT_EQ(m_form->CatalogueFileName(), "");
    // Nothing stays open under the cleared name, where a save would have no file to go to.
    EXPECT_FALSE(m_dm.MemTable.Active());
    EXPECT_EQ(m_form->StatusPanelText(1), "<Nincs CD adatbázis állomány megnyitva>");
    EXPECT_EQ(Ini(), settings);
}

TEST_F(MainFirstStartTest, AnUnwritableProgramFolderIsToldOnceAndNothingIsLeftHalfOpen)
{
    Files();
    const std::string folder = Path("prog");
    struct Case
    {
        const char* name;
        std::string defaultCatalog;
        std::string opened;
    };
    const Case kCases[] = {
        {"first start", "x", ""},
        {"a catalogue elsewhere", m_catalogue, m_catalogue},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Without the category file the program has to create one, which the unwritable folder
        // refuses even where the catalogue lies elsewhere.
        fs::remove(Path("prog/Vortil.TYP"));
        const std::string settings = "[Main]\nDefaultCatalog=" + c.defaultCatalog + "\n";
        m_tree.write("prog/Vortil.ini", settings);
        Create();
        {
            testsupport::UnwritableFolder unwritable(folder);
            // Folder permissions do not hold back some users, root for one; the test is then
            // skipped rather than failed.
            if (!unwritable.Made()) {
                GTEST_SKIP() << "no folder here can be made unwritable";
            }
            m_dialogs->expectBox("Vortil - Hiba");
            // Shown; the folder takes no change of ShowTip.
            m_dialogs->expectDialog("LMDTipDlg1", [](QDialog& tip) {
                // Unticking the box gives the program a setting to store in a folder it cannot
                // write. The single box counted below shows that this second obstacle is not told
                // again.
                tip.findChild<QCheckBox*>("ShowAtStart")->setChecked(false);
                return int(QDialog::Accepted);
            });
            m_form->FormActivate();
            m_dialogs->verify();
            ASSERT_EQ(m_dialogs->boxes().size(), 1u);
            EXPECT_EQ(m_dialogs->boxes()[0].icon, platform::MsgIcon::Warning);
            EXPECT_EQ(m_dialogs->boxes()[0].text.toStdString(),
                      "A program mappája nem írható:\r" + folder +
                          "\rA beállítások és a kategóriák nem menthetők, új katalógus nem "
                          "hozható létre benne. Adjon írási jogot a mappára, vagy telepítse a "
                          "programot egy írható mappába.");
            EXPECT_EQ(m_form->CatalogueFileName(), c.opened);
            EXPECT_EQ(m_dm.MemTable.Active(), !c.opened.empty());
            EXPECT_EQ(m_form->StatusPanelText(1).toStdString(),
                      c.opened.empty() ? "<Nincs CD adatbázis állomány megnyitva>" : c.opened);
            // The category table is there, empty, for the lookups of a disc reading.
            EXPECT_TRUE(m_dm.TypMemTable.Active());
            // -1 is the answer for no category: the empty table knows no extension.
            EXPECT_EQ(m_form->CategoryByExtension("a.txt"), -1);
            if (c.opened.empty()) {
                // The commands that need a catalogue say that none is open.
                m_dialogs->expectBox("Hiba").expectBox("Hiba");
                Child<QAction>("jCDbeolvassa1")->trigger();
                Child<QAction>("Mentsmsknt1")->trigger();
                m_dialogs->verify();
                EXPECT_TRUE(
                    m_dialogs->boxes().back().text.startsWith("Nincs aktuális adatbázis betöltve"));
            }
            // Closing tells nothing more and closes.
            m_form->show();
            EXPECT_TRUE(m_form->close());
            // One box from the start, plus two from the commands tried while no catalogue was
            // open, makes 3; closing adds none.
            EXPECT_EQ(m_dialogs->boxes().size(), c.opened.empty() ? 3u : 1u);
        }
        // Compared after the window was closed, to cover what closing might have written.
        EXPECT_EQ(Ini(), settings);
        EXPECT_FALSE(fs::exists(DefaultCatalogue()));
        EXPECT_FALSE(fs::exists(Path("prog/Vortil.TYP")));
        NewScript();
        m_dm.MemTable.Close();
        m_dm.TypMemTable.Close();
    }
}

TEST_F(MainFirstStartTest, TheCommandLineNamesTheCatalogue)
{
    // The expected names use the canonical root, so a link in the path to the test folder does not
    // make them differ from the name the window reports.
    const std::string root = fs::canonical(m_tree.root()).string();
    fs::create_directories(Path("my discs"));
    WriteCatalogue(Path("my discs/a b.VRT"), {{1, "Parancssor"}});
    WriteCatalogue(Path("default.VRT"), {{1, "Alap"}});
    struct Case
    {
        const char* name;
        std::vector<std::string> parameters;
        std::string opened;
        std::vector<std::string> labels;
    };
    // The middle case is the path of "a b.VRT" in "my discs" split at its blanks into three
    // parameters, which the program joins again. A name that leads to no file falls back to the
    // DefaultCatalog of the settings, without a box.
    const Case kCases[] = {
        {"one quoted argument",
         {root + "/my discs/a b.VRT"},
         root + "/my discs/a b.VRT",
         {"Parancssor"}},
        {"split at the blanks",
         {root + "/my", "discs/a", "b.VRT"},
         root + "/my discs/a b.VRT",
         {"Parancssor"}},
        {"a file that does not exist",
         {root + "/my discs/nope.VRT"},
         Path("default.VRT"),
         {"Alap"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Settings("DefaultCatalog=" + Path("default.VRT") + "\nShowTip=0\n");
        Create(c.parameters);
        m_form->FormActivate();
        EXPECT_EQ(m_form->CatalogueFileName(), c.opened);
        EXPECT_EQ(DiscLabels(*m_form), c.labels);
        EXPECT_TRUE(m_dialogs->boxes().empty());
        NewScript();
        m_dm.MemTable.Close();
        m_dm.TypMemTable.Close();
    }
}

TEST_F(MainFormTest, SettingsCommandWritesTheKeysAndAppliesTheGridLines)
{
    m_dialogs->expectDialog("TBeallitasokForm", [](QDialog& dialog) {
        dialog.findChild<QCheckBox*>("CellaRacsLathatoCB")->setChecked(false);
        dialog.findChild<QCheckBox*>("AutoBackupCB")->setChecked(false);
        return int(QDialog::Accepted);
    });
    Child<QAction>("Belltsok1")->trigger();
    m_dialogs->verify();
    EXPECT_FALSE(m_form->Settings().AutoBackup);
    EXPECT_FALSE(Child<QTableView>("ListView1")->showGrid());
    EXPECT_FALSE(Child<QTableView>("ListView2")->showGrid());
    // The whole file is compared, so the order of the keys counts too. AutoBackup and GridLines
    // are 0 from the dialog; the other values are those the window has without a settings file, as
    // it was not activated.
    EXPECT_EQ(Ini(), "[Main]\nDefaultCatalog=\nFullScreen=1\nAutoRunDisabled=1\nNRHidden=0\n"
                     "AutoBackup=0\nVRTAutoLoad=1\nProtectedMode=1\nGridLines=0\nShowTip=1\n");
}

} // namespace
} // namespace app::maintest
