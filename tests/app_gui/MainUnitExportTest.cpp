// The export commands of the main window, through its menus, pop-ups and tool button.
#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

#include "app/gui/ExpSelUnit.h"
#include "platform/FormatSettings.h"
#include "tests/app_gui/MainUnitFixture.h"
#include "tests/support/SystemErrorText.h"

namespace app::maintest {
namespace {

using platform::MsgIcon;

// A catalogue of the discs 1 "<b>&" and 2 "Második", each holding Docs\readme.txt of 1234
// bytes; the window open on it with Hungarian formats.
class MainExportTest : public MainFormFixture
{
protected:
    // m_savedFormats is initialised before this body runs, so it holds the formats in force until
    // then, and the destructor can put them back. The expected sizes depend on the Hungarian
    // thousands separator.
    MainExportTest() { platform::setFormatSettings(platform::hungarianFormatSettings()); }
    ~MainExportTest() override { platform::setFormatSettings(m_savedFormats); }

    // Everything the window reads at its start, the catalogue, the program name and the settings,
    // is prepared before Create. A program name of Vortil.DLL starts the window in viewer mode. A
    // test that calls this twice has to end the window and close the tables in between.
    void Start(const std::string& settings = "", const char* program = "Vortil")
    {
        fs::create_directories(Path("data"));
        // Only this target folder is made; the failing write test relies on "missing" not being
        // there.
        fs::create_directories(Path("out"));
        m_catalogue = Path("data/discs.VRT");
        WriteCatalogue(m_catalogue, {{1, "<b>&"}, {2, "Második"}});
        Program(program);
        Settings("DefaultCatalog=" + m_catalogue + "\nFullScreen=0\nShowTip=0\n" + settings);
        Create();
        m_form->FormActivate();
    }
    void SelectDisc(int row) { Child<QTableView>("ListView1")->selectRow(row); }
    // Into the Docs folder of the shown disc.
    void OpenDocs()
    {
        // Docs is the only entry at the root of either disc, hence row 0. A disc must be selected
        // first, otherwise there is nothing to open.
        Child<QTableView>("ListView2")->selectRow(0);
        m_form->ListView2DblClick();
    }
    // The export dialog is expected with caption; it exports to fileName.
    void ExpectExport(const char* caption, const std::string& fileName, bool open = true)
    {
        // Captures by value because the handler runs after this method has returned, when its
        // parameters are gone. The caption is copied only as a pointer, so it has to be a string
        // literal or something else that lives as long.
        m_dialogs->expectDialog("TExpSelForm", [=](QDialog& dialog) {
            auto& form = dynamic_cast<TExpSelForm&>(dialog);
            EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(caption));
            form.FormActivate();
            dialog.findChild<QLineEdit*>("FilenameEdit1")
                ->setText(QString::fromStdString(fileName));
            // With the box checked, the written file is handed to the desktop, which m_opener
            // records; unchecked, m_opener.Files must stay empty.
            dialog.findChild<QCheckBox*>("CelNyitCB")->setChecked(open);
            form.Button1Click();
            return dialog.result();
        });
    }
    QAction* ActionIn(QMenu* menu, const char* name) const
    {
        // Looks by object name among the menu's own entries, not in submenus. A name that is
        // missing is reported as a test failure along with the menu it was sought in.
        for (QAction* action : menu->actions()) {
            if (action->objectName() == QLatin1String(name)) {
                return action;
            }
        }
        ADD_FAILURE() << name << " is not in " << menu->objectName().toStdString();
        return nullptr;
    }
    QMenu* DropDown() const
    {
        // The menu hangs on the button that the toolbar made for the action, not on the action
        // itself, so the button has to be fetched from the toolbar first.
        auto* button = qobject_cast<QToolButton*>(
            Child<QToolBar>("ToolBar1")->widgetForAction(Child<QAction>("ToolButton14")));
        EXPECT_NE(button, nullptr);
        return button != nullptr ? button->menu() : nullptr;
    }

    platform::TFormatSettings m_savedFormats = platform::FormatSettings();
    std::string m_catalogue;
};

TEST_F(MainExportTest, CurrentFolderIsExportedFromEveryPlaceOfItsCommand)
{
    Start();
    SelectDisc(0);
    OpenDocs();
    struct Case
    {
        const char* Name;
        std::function<void()> Trigger;
    };
    const Case kCases[] = {
        {"menu", [&] { Child<QAction>("Szvegesllomnyba1")->trigger(); }},
        {"pop-up", [&] { ActionIn(m_form->ListPopupMenu(), "Szvegesllomnyba1")->trigger(); }},
        {"tool button's drop-down", [&] { ActionIn(DropDown(), "Szvegesllomnyba1")->trigger(); }},
        {"tool button with the contents list focused",
         [&] {
             // The tool button exports whatever belongs to the list last made current: the folder
             // for the contents list, the whole disc for the disc list. Setting it directly spares
             // the test from moving the real keyboard focus.
             m_form->UpdateItemCommands(MainList::Contents);
             Child<QAction>("ToolButton14")->trigger();
         }},
    };
    int n = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        // A new name for each case avoids the overwrite question, which no case here expects. The
        // mixed case of the extension shows that the kind is recognised regardless of capitals.
        const std::string file = Path("out/folder" + std::to_string(++n) + ".Csv");
        ExpectExport("Aktuális mappa exportálása", file);
        c.Trigger();
        // The parent row stays out; the size as shown, with its no-break blank (A0).
        EXPECT_EQ(readFile(file), "\"1\";\"readme.txt\";\"1\xA0"
                                  "234\";\"\";\"\"\r\n");
        EXPECT_EQ(m_opener.Files.back().toStdString(), file);
    }
    // One opened file for each of the four cases, so no trigger exported twice.
    EXPECT_EQ(m_opener.Files.size(), 4);
    // The auto-increment minimum of the export table is back.
    EXPECT_EQ(m_dm.ExpMemT.AutoIncMinValue(), 0);
}

TEST_F(MainExportTest, CurrentFolderPageIsTitledWithTheEscapedDiscAndFolder)
{
    Start();
    SelectDisc(0);
    OpenDocs();
    const std::string file = Path("out/folder.htm");
    ExpectExport("Aktuális mappa exportálása", file, false);
    Child<QAction>("Szvegesllomnyba1")->trigger();
    const std::string page = readFile(file);
    // The label <b>& must arrive as &lt;b&gt;&amp;, or it would act as markup in the page. The
    // table counts one row, as the parent folder's row is left out here too.
    EXPECT_NE(page.find("\r\nCD sorsz\xE1ma: <strong>1</strong><br>CD k\xF6tet: "
                        "<strong>&lt;b&gt;&amp;</strong><br>Aktu\xE1lis mappa: "
                        "<strong>Docs\\</strong><br><br>\r\n<table rows=\"1\" "),
              std::string::npos)
        << page;
    // The split after \xF3 is needed because the following "d" is itself a hex digit and would be
    // drawn into the escape.
    EXPECT_NE(page.find("<th  >N\xE9v </th>\r\n<th  >M\xE9ret </th>\r\n<th  >Kateg\xF3ria "
                        "</th>\r\n<th  >M\xF3"
                        "dos\xEDtva </th>\r\n</tr>"),
              std::string::npos);
    EXPECT_TRUE(m_opener.Files.isEmpty());
}

TEST_F(MainExportTest, WholeDiscIsExportedFromEveryPlaceOfItsCommandAndReleasesTheQuery)
{
    Start();
    // Takes the second disc on purpose: the first column is still "1" in the output below, so it
    // numbers the exported lines and not the discs.
    SelectDisc(1);
    struct Case
    {
        const char* Name;
        std::function<void()> Trigger;
    };
    const Case kCases[] = {
        {"menu", [&] { Child<QAction>("KijelltCDexportlsa1")->trigger(); }},
        {"pop-up", [&] { ActionIn(m_form->VRTPopupMenu(), "KijelltCDexportlsa1")->trigger(); }},
        {"tool button's drop-down",
         [&] { ActionIn(DropDown(), "KijelltCDexportlsa1")->trigger(); }},
        {"tool button with the disc list focused",
         [&] {
             m_form->UpdateItemCommands(MainList::Discs);
             Child<QAction>("ToolButton14")->trigger();
         }},
    };
    int n = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        const std::string file = Path("out/disc" + std::to_string(++n) + ".txt");
        ExpectExport("Kijelölt, teljes CD exportálása", file);
        c.Trigger();
        // The .txt kind separates the fields with tabs where .csv uses semicolons. The size is the
        // plain 1234, unlike the folder export, which writes it as shown on the screen.
        EXPECT_EQ(readFile(file), "\"1\"\t\"Docs\"\t\"readme.txt\"\t\"1234\"\t\"\"\t\"\"\r\n");
        EXPECT_EQ(m_opener.Files.back().toStdString(), file);
        // The query table is shared by all exports. Left open, attached or filtered, it would
        // carry this disc's state into the next case of the loop.
        EXPECT_FALSE(m_dm.QueryMemT.Active());
        EXPECT_EQ(m_dm.QueryMemT.AttachedTo(), nullptr);
        EXPECT_FALSE(m_dm.QueryMemT.Filtered());
    }
}

TEST_F(MainExportTest, DiscListIsExportedFromEveryPlaceOfItsCommand)
{
    Start();
    // Three places and not four, since the tool button itself exports the folder or the whole
    // disc, depending on the current list.
    const std::vector<std::function<void()>> triggers = {
        [&] { Child<QAction>("CDlistaexportlsa1")->trigger(); },
        [&] { ActionIn(m_form->VRTPopupMenu(), "CDlistaexportlsa1")->trigger(); },
        [&] { ActionIn(DropDown(), "CDlistaexportlsa1")->trigger(); },
    };
    for (std::size_t i = 0; i < triggers.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string file = Path("out/discs" + std::to_string(i) + ".csv");
        ExpectExport("CD-k lista exportálása", file);
        triggers[i]();
        // Text kinds take the label unchanged, so <b>& stands here as it is; only the page further
        // down escapes it.
        EXPECT_EQ(readFile(file), "\"1\";\"1\";\"<b>&\"\r\n\"2\";\"2\";\"M\xE1sodik\"\r\n");
    }
    const std::string page = Path("out/discs.HTML");
    ExpectExport("CD-k lista exportálása", page);
    triggers[0]();
    // The heading names the catalogue by its full path, so it is put together from m_catalogue.
    EXPECT_NE(readFile(page).find("CD katal\xF3gus \xE1llom\xE1ny: <strong>" + m_catalogue +
                                  "</strong><br><br>\r\n"),
              std::string::npos);
    EXPECT_NE(readFile(page).find("<td nowrap  >&lt;b&gt;&amp; </td>"), std::string::npos);
}

TEST_F(MainExportTest, ChecksRefuseWithTheirMessages)
{
    struct Case
    {
        const char* Name;
        const char* Action;
        bool Catalogue;
        bool Disc;
        const char* Caption;
        MsgIcon Icon;
        const char* Text;
    };
    // The message holds a bare carriage return between its sentences, which has to match as well.
    const char* noDisc = "Nincs kijelölt CD lemez, így nincs miről exportálni.\rA főablakban, a "
                         "CD-k közül jelöljön ki egyet, majd próbálja újra.";
    // The first case has neither contents nor a selected disc, yet only the empty list is
    // reported: that check comes before the one for the disc. An empty list is an error, a missing
    // selection just information.
    const Case kCases[] = {
        {"empty contents list", "Szvegesllomnyba1", false, false, "Hiba", MsgIcon::Error,
         "A lista üres. Üres lista nem exportálható, jelöljön ki egy CD-t."},
        {"folder without a disc", "Szvegesllomnyba1", true, false, "Export", MsgIcon::Information,
         noDisc},
        {"whole disc without a disc", "KijelltCDexportlsa1", true, false, "Export",
         MsgIcon::Information, noDisc},
        {"empty disc list", "CDlistaexportlsa1", false, false, "Hiba", MsgIcon::Error,
         "A CD lista üres. Üres lista nem exportálható, töltsön be egy katalógust."},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        Start(c.Catalogue ? "" : "VRTAutoLoad=0\n");
        if (c.Catalogue) {
            // A shown folder whose disc is no longer selected.
            SelectDisc(0);
            // Clearing the selection leaves the contents list filled, which the assertion
            // confirms. Without rows the command would stop at the empty list message and never
            // reach the check for the disc.
            Child<QTableView>("ListView1")->clearSelection();
            ASSERT_GT(m_form->ContentsListModel().rowCount(), 0);
        }
        m_dialogs->expectBox(QString::fromUtf8(c.Text));
        Child<QAction>(c.Action)->trigger();
        ASSERT_EQ(m_dialogs->boxes().size(), 1u);
        EXPECT_EQ(m_dialogs->boxes()[0].caption, c.Caption);
        EXPECT_EQ(m_dialogs->boxes()[0].icon, c.Icon);
        EXPECT_TRUE(m_dialogs->dialogs().isEmpty());
        EXPECT_FALSE(m_dm.QueryMemT.Active());
        // The next pass calls Start again, so the window, the script and both tables have to be
        // ended here. A fresh script also lets every pass expect exactly one box.
        NewScript();
        m_dm.MemTable.Close();
        m_dm.TypMemTable.Close();
    }
}

TEST_F(MainExportTest, RefusedKindWritesNothingAndOpensNothing)
{
    Start();
    SelectDisc(0);
    // The kind is judged by the extension after the dialog has been accepted, so the dialog is
    // expected first and the refusal second.
    const std::string file = Path("out/list.xls");
    ExpectExport("Kijelölt, teljes CD exportálása", file);
    m_dialogs->expectBox(QString::fromUtf8(
        "Nem lehet exportálni! Az állománytípus csak .HTM, .TXT vagy .CSV típusú lehet."));
    Child<QAction>("KijelltCDexportlsa1")->trigger();
    EXPECT_EQ(m_dialogs->boxes().back().caption, "Export");
    EXPECT_EQ(m_dialogs->boxes().back().icon, MsgIcon::Information);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(m_opener.Files.isEmpty());
    EXPECT_FALSE(m_dm.QueryMemT.Active());
}

TEST_F(MainExportTest, OverwriteAnsweredNoExportsNothingAndYesReplaces)
{
    Start();
    const std::string file = m_tree.write("out/discs.csv", std::string("old"));
    // No comes first, while the old file is still there; Yes then replaces it. The final content
    // alone would not show what No did, but the single opened file does: a first export would have
    // made it two.
    for (const auto answer : {platform::MsgResult::idNo, platform::MsgResult::idYes}) {
        ExpectExport("CD-k lista exportálása", file);
        m_dialogs->expectBox(QString::fromUtf8("Felülírás"), answer);
        Child<QAction>("CDlistaexportlsa1")->trigger();
    }
    EXPECT_EQ(readFile(file), "\"1\";\"1\";\"<b>&\"\r\n\"2\";\"2\";\"M\xE1sodik\"\r\n");
    EXPECT_EQ(m_opener.Files.size(), 1);
}

TEST_F(MainExportTest, FileTheDesktopCannotOpenStaysWrittenWithItsMessage)
{
    Start();
    // Makes the desktop refuse the file. Opening comes after writing, so the export itself is
    // complete and the file must remain.
    m_opener.Result = false;
    const std::string file = Path("out/discs.htm");
    ExpectExport("CD-k lista exportálása", file);
    m_dialogs->expectBox("Megnyitási hiba");
    Child<QAction>("CDlistaexportlsa1")->trigger();
    EXPECT_EQ(m_dialogs->boxes().back().icon, MsgIcon::Error);
    EXPECT_EQ(m_dialogs->boxes().back().text,
              QString::fromUtf8("Állomány megnyitási hiba! Lehetséges, hogy nincs a számítógépre "
                                "telepítve az állományt megjelenítését végző program!"));
    EXPECT_TRUE(fs::exists(file));
}

TEST_F(MainExportTest, FailedWholeDiscWriteShowsTheFailureAndStillReleasesTheQuery)
{
    Start();
    SelectDisc(0);
    // The folder does not exist, so creating the file fails with ENOENT. The expected message
    // takes its system part from the same error code instead of a fixed text, which may differ
    // between systems.
    const std::string file = Path("missing/disc.csv");
    ExpectExport("Kijelölt, teljes CD exportálása", file);
    m_dialogs->expectBox("Cannot create file \"" + QString::fromStdString(file) + "\". " +
                         QString::fromStdString(testsupport::systemErrorText(ENOENT)));
    Child<QAction>("KijelltCDexportlsa1")->trigger();
    // The failure interrupts the export midway; the query must be closed and detached on this path
    // just as after a successful one.
    EXPECT_FALSE(m_dm.QueryMemT.Active());
    EXPECT_EQ(m_dm.QueryMemT.AttachedTo(), nullptr);
    EXPECT_TRUE(m_opener.Files.isEmpty());
}

TEST_F(MainExportTest, QueryLeftAttachedIsReleasedBeforeItIsEmptied)
{
    Start();
    SelectDisc(0);
    // An attached table works on the records of the table it is attached to. Emptying the query
    // before detaching it would take the catalogue's records along, and the count taken here would
    // reveal that.
    const int records = m_dm.MemTable.RecordCount();
    m_dm.QueryMemT.SetAttachedTo(&m_dm.MemTable);
    m_dm.QueryMemT.Open();
    const std::string file = Path("out/disc.csv");
    ExpectExport("Kijelölt, teljes CD exportálása", file, false);
    Child<QAction>("KijelltCDexportlsa1")->trigger();
    EXPECT_EQ(m_dm.MemTable.RecordCount(), records);
    EXPECT_EQ(readFile(file), "\"1\";\"Docs\";\"readme.txt\";\"1234\";\"\";\"\"\r\n");
    EXPECT_EQ(m_dm.QueryMemT.AttachedTo(), nullptr);
}

TEST_F(MainExportTest, ToolButtonAndDropDownCarryTheirTexts)
{
    Start();
    auto* button = Child<QAction>("ToolButton14");
    EXPECT_EQ(button->toolTip(), QString::fromUtf8("Exportálás"));
    QStringList items;
    for (QAction* action : DropDown()->actions()) {
        items << action->text();
    }
    // Compares the whole list, so the order of the entries counts as well as their wording.
    EXPECT_EQ(items, (QStringList{QString::fromUtf8("Aktuális mappa exportálása..."),
                                  QString::fromUtf8("Kijelölt, teljes CD exportálása..."),
                                  QString::fromUtf8("CD-k lista exportálása...")}));
    auto* exportMenu = Child<QMenu>("Export1");
    EXPECT_EQ(exportMenu->title(), "Export");
    EXPECT_EQ(exportMenu->actions().size(), 3);
    // A submenu appears among its parent's actions through its menuAction, so that is what has to
    // be looked for.
    EXPECT_TRUE(Child<QMenu>("Adatok1")->actions().contains(exportMenu->menuAction()));
}

TEST_F(MainExportTest, ViewerModeHidesTheExportCommands)
{
    Start("", "Vortil.DLL");
    ASSERT_TRUE(m_form->ViewerMode());
    auto* button = qobject_cast<QToolButton*>(
        Child<QToolBar>("ToolBar1")->widgetForAction(Child<QAction>("ToolButton14")));
    EXPECT_FALSE(Child<QAction>("ToolButton14")->isVisible());
    // The toolbar may have no button for a hidden action, so null is accepted. isVisibleTo asks
    // whether the button would show if the window did; isVisible would be false for any button in
    // a window that is not shown.
    EXPECT_TRUE(button == nullptr || !button->isVisibleTo(m_form.get()));
    // The commands are also disabled, not just out of sight with their menu, so they cannot be
    // triggered from another place such as a pop-up.
    for (const char* name : {"Szvegesllomnyba1", "KijelltCDexportlsa1", "CDlistaexportlsa1"}) {
        EXPECT_FALSE(Child<QAction>(name)->isEnabled()) << name;
    }
    EXPECT_FALSE(Child<QMenu>("Adatok1")->menuAction()->isVisible());
}

} // namespace
} // namespace app::maintest
