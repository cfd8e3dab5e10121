// Disc maintenance, starting catalogued files, properties and the catalogue file information,
// through the main window's commands.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

#include "app/core/BrowseUnit.h"
#include "app/gui/CDAdatModUnit.h"
#include "app/gui/FileInfoUnit.h"
#include "app/gui/InditUnit.h"
#include "app/gui/PropertiesUnit.h"
#include "platform/DateTime.h"
#include "platform/Drives.h"
#include "platform/FormatSettings.h"
#include "tests/app_gui/MainUnitFixture.h"
#include "tests/support/UserLocaleScope.h"

namespace app::maintest {
namespace {

using platform::MsgIcon;
using platform::MsgResult;

// The non-breaking space that the Hungarian formats put between thousands, so 1234 bytes reads as
// 1, this character and 234. As a macro it joins the neighbouring string literals at compile time,
// which a char constant could not do.
#define NB "\u00A0"

// Writes a catalogue of one disc 1 "ISO" as a catalogue read from a plain ISO 9660 disc holds
// it: the folder DOCS with README.TXT and the file ROOT.TXT in the root.
void WriteUpperCaseCatalogue(const std::string& path)
{
    TDM dm;
    dmq::TdmqMemTable& t = dm.MemTable;
    t.SetAutoIncMinValue(kFirstFileID);
    DefineCatalogueFields(t);
    t.Open();
    // Posts one record and returns the FileID it got, read after Post, so that the caller can link
    // children to it. Files get a size of 10, the disc and the folder get -1, and the disc number
    // is filled for the disc alone.
    auto add = [&t](const std::string& nev, int kind, int cdid, int sdir) {
        t.Append();
        t.FieldByName("Nev").SetAsString(nev);
        t.FieldByName("TipusKod").SetAsInteger(kind);
        t.FieldByName("KategoriaKod").SetAsInteger(kNoCategory);
        t.FieldByName("Meret").SetAsLargeInt(kind == rkFile ? 10 : -1);
        t.FieldByName("CDID").SetAsInteger(cdid);
        t.FieldByName("SDirID").SetAsInteger(sdir);
        if (kind == rkDisc) {
            t.FieldByName("Sorszam").SetAsInteger(1);
        }
        t.Post();
        return t.FieldByName("FileID").AsInteger();
    };
    // Parents go in first because their returned ids are the links: README.TXT gets the disc's id
    // as CDID and the id of DOCS as SDirID, while DOCS and ROOT.TXT carry kRootFolderCode. On the
    // disc record itself the CDID is a given number, not a link, and SDirID is -1.
    const int disc = add("ISO", rkDisc, 0x11112222, -1);
    const int docs = add("DOCS", rkFolder, disc, kRootFolderCode);
    add("README.TXT", rkFile, disc, docs);
    add("ROOT.TXT", rkFile, disc, kRootFolderCode);
    TDM::SaveTable(t, path);
}

// A shown main window on a catalogue of the discs 1 "Első", 2 "Második" and 3 "Harmadik" (each
// with Docs\readme.txt of 1234 bytes), Hungarian formats and collation, protected mode off, and
// the drives D (the first CD-ROM drive, over disc/) and E (over other/).
class MainMaintenanceTest : public MainFormFixture
{
protected:
    // m_savedFormats is initialised before this body runs, so it still catches the formats that
    // were in force before the Hungarian ones replace them.
    MainMaintenanceTest() { platform::setFormatSettings(platform::hungarianFormatSettings()); }
    ~MainMaintenanceTest() override
    {
        // Formats and drive sources are set process-wide, so both go back here; otherwise the next
        // test in the same process would run with Hungarian formats and the drives D and E.
        platform::setFormatSettings(m_savedFormats);
        platform::setDriveSources(platform::DriveSources());
    }

    // The catalogue, drives, program name and settings are in place before Create and FormActivate
    // run. A fatal failure in here leaves just this function, and the calling test runs on with
    // m_discs and m_contents possibly still null.
    void Start(const std::string& settings = "ProtectedMode=0\n", const char* program = "Vortil",
               const std::vector<FixtureDisc>& discs = {
                   {1, "Első"}, {2, "Második"}, {3, "Harmadik"}})
    {
        fs::create_directories(Path("data"));
        m_catalogue = Path("data/discs.VRT");
        // A catalogue that the test has written beforehand is kept, and discs is then ignored;
        // ADoubleClickOpensTheLowerCaseFileOfAnUpperCaseCatalogue depends on this.
        if (!fs::exists(m_catalogue)) {
            WriteCatalogue(m_catalogue, discs);
        }
        UseDrives("D=cdrom,dir=" + Path("disc") + ";E=cdrom,dir=" + Path("other"));
        Program(program);
        Settings("DefaultCatalog=" + m_catalogue + "\nFullScreen=0\nShowTip=0\n" + settings);
        Create();
        // Called directly, so the start-up has finished when this line returns and does not wait
        // for an activation event from the window system.
        m_form->FormActivate();
        ASSERT_TRUE(m_dm.MemTable.Active());
        m_form->resize(800, 560);
        m_form->show();
        m_discs = Child<QTableView>("ListView1");
        m_contents = Child<QTableView>("ListView2");
    }
    void UseDrives(const std::string& entries)
    {
        // Replaces the drive sources as a whole. The three roots point to names inside the test's
        // own folder instead of the system's, so the drives of the machine that runs the tests do
        // not get into the lists.
        platform::DriveSources sources;
        sources.Environment = entries;
        sources.ProcRoot = Path("no-proc");
        sources.SysRoot = Path("no-sys");
        sources.DevRoot = Path("no-dev");
        platform::setDriveSources(sources);
    }
    void TearDown() override { m_dialogs->verify(); }

    void SelectDisc(int row) { m_discs->selectRow(row); }
    void SelectItem(int row)
    {
        // The item commands follow the focused list, so the contents list takes the focus before
        // its row is selected.
        m_contents->setFocus();
        m_contents->selectRow(row);
    }
    // Into the Docs folder of the shown disc (the first when none is shown), readme.txt
    // selected.
    void OpenDocs()
    {
        // A disc chosen earlier stays chosen, so a test can open Docs on another disc, as the
        // properties test does with row 1. The steps after this count on the disc's root being
        // shown, where row 0 is Docs.
        if (SelectedDiscRow() < 0) {
            SelectDisc(0);
        }
        SelectItem(0);
        m_form->ListView2DblClick();
        // Inside the folder row 0 is the parent item "<..>", which pushes readme.txt to row 1.
        SelectItem(1);
    }
    int SelectedDiscRow() const
    {
        const QModelIndexList rows = m_discs->selectionModel()->selectedRows();
        return rows.size() == 1 ? rows.front().row() : -1;
    }
    std::vector<std::string> Contents() const
    {
        std::vector<std::string> captions;
        const TListViewModel& model = m_form->ContentsListModel();
        for (int row = 0; row < model.rowCount(); ++row) {
            captions.push_back(model.RowAt(row)[0].toStdString());
        }
        return captions;
    }
    // The start dialog is expected; act plays the user on it.
    void ExpectStart(const std::function<void(TInditForm&)>& act)
    {
        // act is copied into the handler because the dialog comes later, when the test triggers a
        // command after this function has returned. FormActivate runs before act, and the result
        // handed back is whatever act left on the form, through Button1Click or reject.
        m_dialogs->expectDialog("TInditForm", [act](QDialog& dialog) {
            auto& form = dynamic_cast<TInditForm&>(dialog);
            form.FormActivate();
            act(form);
            return dialog.result();
        });
    }
    static QString LabelOf(QDialog& dialog, const char* name)
    {
        // EXPECT is used because ASSERT cannot stand in a function that returns a value. A missing
        // label gives an empty text, so the test goes on and reports the name.
        auto* label = dialog.findChild<QLabel*>(name);
        EXPECT_NE(label, nullptr) << name;
        return label != nullptr ? label->text() : QString();
    }

    platform::TFormatSettings m_savedFormats = platform::FormatSettings();
    testsupport::UserLocaleScope m_locale{"hu_HU"};
    std::string m_catalogue;
    QTableView* m_discs = nullptr;
    QTableView* m_contents = nullptr;
};

TEST_F(MainMaintenanceTest, CommandsSitInTheirMenusAndPopUps)
{
    Start();
    const QList<QAction*> data = Child<QMenu>("Adatok1")->actions();
    const QList<QAction*> popup = m_form->VRTPopupMenu()->actions();
    for (const char* name : {"Lemeztrlseazadatbzisbl1", "CDazonostmdosts1"}) {
        auto* action = Child<QAction>(name);
        EXPECT_TRUE(data.contains(action)) << name;
        EXPECT_TRUE(popup.contains(action)) << name;
    }
    EXPECT_EQ(Child<QAction>("Lemeztrlseazadatbzisbl1")->text(),
              QString::fromUtf8("Lemez törlése"));
    EXPECT_EQ(Child<QAction>("CDazonostmdosts1")->text(),
              QString::fromUtf8("CD azonosító módosítás"));
    auto* start = Child<QAction>("Kijelltllomnymegnyitsa1");
    EXPECT_TRUE(data.contains(start));
    EXPECT_EQ(start->shortcut(), QKeySequence("Ctrl+F"));
    auto* info = Child<QAction>("Adatllomnyinformcik1");
    EXPECT_TRUE(data.contains(info));
    EXPECT_EQ(info->shortcut(), QKeySequence("Ctrl+I"));
    EXPECT_EQ(info->text(), QString::fromUtf8("CD adatbázis állomány információk"));
    EXPECT_EQ(m_form->ListPopupMenu()->defaultAction(), Child<QAction>("Kijelltllomnymegnyitsa2"));
    // The menu's start command works whatever list has the focus; the pop-up's follows it.
    m_discs->setFocus();
    m_form->UpdateItemCommands(MainList::Discs);
    EXPECT_TRUE(start->isEnabled());
    EXPECT_FALSE(Child<QAction>("Kijelltllomnymegnyitsa2")->isEnabled());
    EXPECT_TRUE(Child<QAction>("ToolButton9")->isVisible());
}

TEST_F(MainMaintenanceTest, ProtectedModeRefusesDeletingBeforeAnyOtherCheck)
{
    // No catalogue is open: the protected-mode box still comes first, and alone.
    Settings("FullScreen=0\nShowTip=0\n");
    // The settings hold no ProtectedMode key, so the box expected below also shows that protection
    // is on by default.
    Create();
    m_form->FormActivate();
    m_dialogs->expectBox("Vortil - Védett mód aktív!");
    m_form->Lemeztrlseazadatbzisbl1Click();
    ASSERT_EQ(m_dialogs->boxes().size(), 1u);
    EXPECT_EQ(m_dialogs->boxes()[0].icon, MsgIcon::Warning);
    EXPECT_EQ(m_dialogs->boxes()[0].text,
              QString::fromUtf8("A program most Védett módban fut!\r\rEz a művelet veszélyesnek "
                                "ítélt, így jelenleg tiltott.\r(A védelem feloldható a "
                                "Beállítások panelen)"));

    NewScript();
    Start("ProtectedMode=1\n");
    m_dialogs->expectBox("Vortil - Védett mód aktív!");
    m_form->Lemeztrlseazadatbzisbl1Click();
    EXPECT_EQ(DiscLabels(*m_form), (std::vector<std::string>{"Első", "Második", "Harmadik"}));
    EXPECT_FALSE(m_dm.CatalogueModified);
}

TEST_F(MainMaintenanceTest, DeletingADiscAsksAndRefillsTheListWithTheFirstDiscShown)
{
    Start();
    m_discs->clearSelection();
    m_dialogs->expectBox("Nem jelölt ki törlendő lemezt a bal oldali listából, így nincs mit "
                         "törölni.");
    m_form->Lemeztrlseazadatbzisbl1Click();

    SelectDisc(1);
    m_dialogs->expectBox("Valóban törli", MsgResult::idNo);
    m_form->Lemeztrlseazadatbzisbl1Click();
    // A reference into the recorded boxes, so it is read out before the next command records
    // another one.
    const platform::MessageBoxRequest& question = m_dialogs->boxes().back();
    EXPECT_EQ(question.text, QString::fromUtf8("Valóban törli a következő CD lemezt a "
                                               "nyilvántartásból:\r2 : Második\r\rFIGYELEM: A "
                                               "művelet nem visszavonható!"));
    EXPECT_EQ(question.caption, QString::fromUtf8("Figyelem"));
    EXPECT_EQ(question.buttons, platform::MsgButtons::mbYesNo);
    EXPECT_EQ(question.defaultButton, MsgResult::idNo);
    // Three discs with three records apiece, the disc, Docs and readme.txt, make 9. Deleting one
    // disc takes its folder and file along, which leaves 6 further down.
    EXPECT_EQ(m_dm.MemTable.RecordCount(), 9);

    m_dialogs->expectBox("Valóban törli", MsgResult::idYes);
    m_form->Lemeztrlseazadatbzisbl1Click();
    EXPECT_EQ(DiscLabels(*m_form), (std::vector<std::string>{"Első", "Harmadik"}));
    EXPECT_EQ(m_dm.MemTable.RecordCount(), 6);
    // Row 1 was deleted, yet the selection does not move to the disc that took its place: the
    // refilled list shows its first disc, and the status bar and the contents follow that one.
    EXPECT_EQ(SelectedDiscRow(), 0);
    EXPECT_EQ(m_form->StatusPanelText(0), QString::fromUtf8("1 : Első"));
    EXPECT_EQ(Contents(), std::vector<std::string>{"Docs"});
    EXPECT_TRUE(m_dm.CatalogueModified);
    EXPECT_TRUE(Child<QAction>("SaveTB")->isEnabled());
}

TEST_F(MainMaintenanceTest, DeletingTheOnlyDiscEmptiesBothListsWithoutAnError)
{
    Start("ProtectedMode=0\n", "Vortil", {{5, "Egyetlen"}});
    SelectDisc(0);
    m_dialogs->expectBox("Valóban törli", MsgResult::idYes);
    m_form->Lemeztrlseazadatbzisbl1Click();
    EXPECT_EQ(m_dialogs->boxes().size(), 1u);
    EXPECT_EQ(m_form->DiscListModel().rowCount(), 0);
    EXPECT_EQ(m_form->ContentsListModel().rowCount(), 0);
    EXPECT_EQ(m_dm.MemTable.RecordCount(), 0);
    EXPECT_TRUE(Child<QPlainTextEdit>("XMemo")->toPlainText().isEmpty());
}

TEST_F(MainMaintenanceTest, RelabellingStoresTheTextsAndShowsTheChangedDiscAfterASort)
{
    Start();
    // Sorted by label: Első, Harmadik, Második; the refilled list is in table order again.
    m_form->ListView1ColumnClick(1);
    // With this order the row of a disc differs from its place in the table: Harmadik sits in row
    // 1 here and in row 2 after the refill.
    ASSERT_EQ(DiscLabels(*m_form), (std::vector<std::string>{"Első", "Harmadik", "Második"}));
    SelectDisc(1);
    // The FileID is what identifies the disc once its row, number and label have changed; it is
    // compared again at the row selected after the refill.
    const int id = m_form->Browser().Discs()[1].FileID;
    m_dialogs->expectDialog("TCDAdatModForm", [](QDialog& dialog) {
        auto& form = dynamic_cast<TCDAdatModForm&>(dialog);
        EXPECT_EQ(form.NumberText(), "3");
        EXPECT_EQ(form.LabelText(), "Harmadik");
        form.FormActivate();
        form.findChild<QLineEdit*>("SorszE")->setText("33");
        form.findChild<QLineEdit*>("DiskLabE")->setText(QString::fromUtf8("Harmadik új "));
        form.Button1Click();
        return dialog.result();
    });
    m_form->CDazonostmdosts1Click();
    EXPECT_EQ(DiscLabels(*m_form), (std::vector<std::string>{"Első", "Második", "Harmadik új "}));
    ASSERT_EQ(SelectedDiscRow(), 2);
    EXPECT_EQ(m_form->Browser().Discs()[2].FileID, id);
    EXPECT_EQ(m_form->StatusPanelText(0), QString::fromUtf8("33 : Harmadik új "));
    EXPECT_TRUE(m_dm.CatalogueModified);

    // Cancelling changes nothing; no disc selected shows a warning.
    m_dm.CatalogueModified = false;
    m_dialogs->expectDialog("TCDAdatModForm", [](QDialog&) { return QDialog::Rejected; });
    m_form->CDazonostmdosts1Click();
    EXPECT_FALSE(m_dm.CatalogueModified);
    m_discs->clearSelection();
    m_dialogs->expectBox("Nem jelölt ki lemezt");
    m_form->CDazonostmdosts1Click();
    EXPECT_EQ(m_dialogs->boxes().back().caption, QString::fromUtf8("Figyelem"));
}

TEST_F(MainMaintenanceTest, TheStartDialogProposesThePathOnTheFirstCdRomDrive)
{
    Start();
    SelectDisc(0);
    struct Case
    {
        const char* Name;
        bool IntoDocs;
        int Row;
        const char* Path;
    };
    const Case kCases[] = {
        {"a folder of the root", false, 0, "D:\\Docs"},
        {"a file in Docs", true, 1, "D:\\Docs\\readme.txt"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        SelectDisc(0);
        if (c.IntoDocs) {
            OpenDocs();
        }
        SelectItem(c.Row);
        // The handler captures c by reference, which is valid because the command at the end of
        // the round runs it while c still exists.
        ExpectStart([&](TInditForm& form) {
            EXPECT_EQ(form.FNameSText(), QString::fromUtf8(c.Path));
            EXPECT_EQ(LabelOf(form, "DiskData"), QString::fromUtf8("1 : Első"));
            EXPECT_EQ(LabelOf(form, "Label1"),
                      QString::fromUtf8("Kérem helyezze be a következő címkéjű lemezt a  D:  "
                                        "maghajtóba,\nmajd nyomja le az Indít gombot:"));
            // Another drive changes only the letter.
            auto* drives = form.findChild<QComboBox*>("EgyebDriveCB");
            EXPECT_EQ(drives->currentData().toString(), "D:\\");
            drives->setCurrentIndex(drives->findData("E:\\"));
            form.EgyebDriveCBChange();
            EXPECT_EQ(form.FNameSText(), QString::fromUtf8(c.Path).replace(0, 1, "E"));
            form.reject();
        });
        m_form->ToolButton13Click();
    }

    // The parent item and no selection start nothing.
    SelectItem(0);
    ASSERT_EQ(m_form->ContentsListModel().RowAt(0)[0], "<..>");
    m_form->ToolButton13Click();
    m_contents->clearSelection();
    m_form->ToolButton13Click();
    // One dialog for each of the two cases above; the clicks on the parent item and without a
    // selection added none.
    EXPECT_EQ(m_dialogs->dialogs().size(), 2);
}

TEST_F(MainMaintenanceTest, AFileMissingFromTheDriveGivesTheFailureBox)
{
    Start();
    fs::create_directories(Path("disc/Docs"));
    OpenDocs();
    ExpectStart([](TInditForm& form) { form.Button1Click(); });
    m_dialogs->expectBox("Megnyitási hiba");
    m_form->ToolButton13Click();
    ASSERT_EQ(m_dialogs->boxes().size(), 1u);
    const platform::MessageBoxRequest& box = m_dialogs->boxes().back();
    EXPECT_EQ(box.icon, MsgIcon::Error);
    EXPECT_EQ(box.text, QString::fromUtf8("A(z)  D:  lemezegységen nem megnyitható az állomány "
                                          "vagy nem található az állomány!"));
    // The file was not found, so the opener was not called at all. In the second half the box is
    // the same, and the recorded path is what tells the two failures apart.
    EXPECT_TRUE(m_opener.Files.isEmpty());

    // The file is there but the desktop cannot open it.
    m_tree.write("disc/Docs/readme.txt", "r");
    m_opener.Result = false;
    ExpectStart([](TInditForm& form) { form.Button1Click(); });
    m_dialogs->expectBox("Megnyitási hiba");
    m_form->ToolButton13Click();
    EXPECT_EQ(m_opener.Files, QStringList{QString::fromStdString(Path("disc/Docs/readme.txt"))});
}

TEST_F(MainMaintenanceTest, ADoubleClickOpensTheLowerCaseFileOfAnUpperCaseCatalogue)
{
    fs::create_directories(Path("data"));
    WriteUpperCaseCatalogue(Path("data/discs.VRT"));
    // The drive holds lower-case names while the catalogue holds upper-case ones. On a file system
    // that tells case apart, the path taken straight from the catalogue would find nothing.
    m_tree.write("disc/docs/readme.txt", "r");
    m_tree.write("disc/root.txt", "r");
    Start();
    SelectDisc(0);
    // Files come before folders in the list, so ROOT.TXT is row 0 and DOCS is row 1.
    ASSERT_EQ(Contents(), (std::vector<std::string>{"ROOT.TXT", "DOCS"}));
    const auto doubleClick = [this](int row) {
        // The layout is brought up to date first, because visualRect takes the row's place from
        // it. The events go to the viewport, where an item view receives its mouse input.
        m_contents->doItemsLayout();
        const QPoint at = m_contents->visualRect(m_contents->model()->index(row, 0)).center();
        QTest::mouseClick(m_contents->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(m_contents->viewport(), Qt::LeftButton, {}, at);
    };
    doubleClick(1);
    ASSERT_EQ(Contents(), (std::vector<std::string>{"<..>", "README.TXT"}));
    ExpectStart([](TInditForm& form) {
        EXPECT_EQ(form.FNameSText(), "D:\\DOCS\\README.TXT");
        form.Button1Click();
    });
    doubleClick(1);
    EXPECT_EQ(m_opener.Files, QStringList{QString::fromStdString(Path("disc/docs/readme.txt"))});

    // Enter on a file starts it too; in the root, ROOT.TXT finds root.txt.
    ExpectStart([](TInditForm& form) { form.Button1Click(); });
    m_form->ToolButton3Click();
    SelectItem(0);
    QTest::keyClick(m_contents, Qt::Key_Return);
    EXPECT_EQ(m_opener.Files.back(), QString::fromStdString(Path("disc/root.txt")));
}

TEST_F(MainMaintenanceTest, WithoutACdRomDriveTheDialogAsksForADrive)
{
    Start();
    // Swapped after the window has been created, and the dialog still sees no CD-ROM drive: the
    // drives are looked up when the command runs, not remembered from the start.
    UseDrives("");
    OpenDocs();
    ExpectStart([](TInditForm& form) {
        EXPECT_EQ(form.FNameSText(), "\\Docs\\readme.txt");
        EXPECT_TRUE(LabelOf(form, "Label1")
                        .startsWith(QString::fromUtf8("A gépen nem található CD-ROM meghajtó.")));
        EXPECT_FALSE(form.findChild<QPushButton*>("Button1")->isEnabled());
        auto* drives = form.findChild<QComboBox*>("EgyebDriveCB");
        EXPECT_EQ(drives->currentIndex(), -1);
        drives->setCurrentIndex(drives->findData("C:\\"));
        form.EgyebDriveCBChange();
        EXPECT_EQ(form.FNameSText(), "C:\\Docs\\readme.txt");
        EXPECT_TRUE(form.findChild<QPushButton*>("Button1")->isEnabled());
        form.reject();
    });
    m_form->ToolButton13Click();
}

TEST_F(MainMaintenanceTest, PropertiesShowWhatTheListsKnow)
{
    Start();
    struct Case
    {
        const char* Name;
        bool IntoDocs;
        int Row;
        const char* Caption;
        const char* Size;
        const char* Category;
        const char* Path;
    };
    const Case kCases[] = {
        {"a folder of the root", false, 0, "Docs", "[Mappa]", "<Nincs>", "\\"},
        {"a file in Docs", true, 1, "readme.txt", "1" NB "234 byte", "<Nincs>", "Docs\\"},
        {"the parent item", true, 0, "<..>", " byte", "<Nincs>", "Docs\\"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        // Clearing first matters in the third round: Docs of row 1 is still shown from the second,
        // and selecting a row that is already selected changes nothing, so the root would not come
        // back and OpenDocs would step out of the folder.
        m_discs->clearSelection();
        SelectDisc(1);
        if (c.IntoDocs) {
            OpenDocs();
        }
        SelectItem(c.Row);
        m_dialogs->expectDialog("TPropertiesForm", [&](QDialog& dialog) {
            EXPECT_EQ(LabelOf(dialog, "ENevST"), QString::fromUtf8(c.Caption));
            EXPECT_EQ(LabelOf(dialog, "MeretST"), QString::fromUtf8(c.Size));
            EXPECT_EQ(LabelOf(dialog, "KatST"), QString::fromUtf8(c.Category));
            EXPECT_EQ(LabelOf(dialog, "UtST"), QString::fromUtf8(c.Path));
            EXPECT_EQ(LabelOf(dialog, "LSorszamST"), "2");
            EXPECT_EQ(LabelOf(dialog, "LCimkeST"), QString::fromUtf8("Második"));
            // Just the parent item has its date checked: it is empty there, as is the number in
            // its size, which leaves " byte".
            if (c.Row == 0 && c.IntoDocs) {
                EXPECT_EQ(LabelOf(dialog, "MDatumST"), "");
            }
            return QDialog::Rejected;
        });
        Child<QAction>("ulajdonsgok2")->trigger();
    }
    // No disc selected: nothing.
    m_discs->clearSelection();
    m_form->ulajdonsgok1Click();
}

TEST_F(MainMaintenanceTest, FileInformationReadsTheFileItsBackupAndCountsTheFiles)
{
    Start();
    std::vector<bool> hintShown;
    // The wait is replaced, so the test does not pause for three seconds. Each call records one
    // entry, which makes the length of hintShown the number of showings with the hint.
    m_form->FileInfoForm()->SetWait([&](int milliseconds) {
        EXPECT_EQ(milliseconds, 3000);
        QLabel* hint = m_form->FileInfoForm()->Hint();
        hintShown.push_back(hint->isVisible() && hint->isEnabled());
        EXPECT_EQ(hint->text(),
                  QString::fromUtf8("A méret és módosítási dátum az utolsó mentés\nadatait "
                                    "tartalmazza."));
    });
    const auto expectInfo = [&](const std::string& size, const std::string& backup,
                                const std::string& files) {
        m_dialogs->expectDialog("TFileInfoForm", [=, this](QDialog& dialog) {
            auto& form = dynamic_cast<TFileInfoForm&>(dialog);
            EXPECT_EQ(LabelOf(dialog, "FNameL"), QString::fromStdString(m_catalogue));
            EXPECT_EQ(LabelOf(dialog, "FileSizeL"), QString::fromStdString(size));
            EXPECT_EQ(LabelOf(dialog, "LastBiztML"), QString::fromStdString(backup));
            EXPECT_EQ(LabelOf(dialog, "RecNoL"), QString::fromStdString(files));
            EXPECT_EQ(LabelOf(dialog, "DiskNoL"), "3");
            form.FormActivate();
            return QDialog::Accepted;
        });
        Child<QAction>("ToolButton9")->trigger();
    };
    // The start-up's daily backup copy is taken away first.
    fs::remove(Path("data/discs.BAK"));
    const std::string size = std::to_string(fs::file_size(m_catalogue) / 1024) + " KByte";
    // Three files, one readme.txt on each disc; folders and disc records are not counted among
    // them. The Filtered check below sees that the counting has left no filter on the table.
    expectInfo(size, "[Nem található biztonsági mentés]", "3");
    EXPECT_TRUE(hintShown.empty());
    EXPECT_FALSE(m_dm.MemTable.Filtered());

    // A backup copy; unsaved changes show the hint once per showing.
    const std::string backup = m_tree.write("data/discs.BAK", "old");
    // Element 0 is the access time and element 1 the modification time, which is the one the
    // dialog is expected to show.
    const timespec times[2] = {{1'700'000'000, 0}, {1'700'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, backup.c_str(), times, 0), 0);
    m_dm.CatalogueModified = true;
    expectInfo(size, platform::DateTimeToStr(platform::unixToLocalDateTime(1'700'000'000)), "3");
    EXPECT_EQ(hintShown, std::vector<bool>{true});
    EXPECT_FALSE(m_form->FileInfoForm()->Hint()->isVisible());

    // The file gone from the disc: never stored as far as the dialog can tell.
    fs::remove(m_catalogue);
    // The size gives way to a message, while the date still comes from the backup copy, which is
    // left in place. The modified flag is also still set, so the hint is shown a second time.
    expectInfo("[Az állomány még nincs tárolva]",
               platform::DateTimeToStr(platform::unixToLocalDateTime(1'700'000'000)), "3");
    EXPECT_EQ(hintShown.size(), 2u);
}

TEST_F(MainMaintenanceTest, ViewerModeOffersNoMaintenanceAndHidesTheHelpButtons)
{
    // The program name turns on viewer mode here. The empty settings text also leaves
    // ProtectedMode at its default, and still no protection box is expected from the delete
    // command below.
    Start("", "Vortil.DLL");
    ASSERT_TRUE(m_form->ViewerMode());
    for (const char* name : {"Lemeztrlseazadatbzisbl1", "CDazonostmdosts1", "ToolButton9"}) {
        EXPECT_FALSE(Child<QAction>(name)->isVisible()) << name;
        EXPECT_FALSE(Child<QAction>(name)->isEnabled()) << name;
    }
    SelectDisc(0);
    // Called directly, past the disabled actions, so the handlers themselves have to do nothing in
    // viewer mode: the 9 records remain, and no box or dialog is queued.
    m_form->Lemeztrlseazadatbzisbl1Click();
    m_form->CDazonostmdosts1Click();
    EXPECT_EQ(m_dm.MemTable.RecordCount(), 9);
    EXPECT_TRUE(Child<QAction>("ToolButton13")->isVisible());
    // isHidden tells whether the button itself was hidden; isVisible would be false anyway as long
    // as the form around it is not shown.
    EXPECT_TRUE(m_form->InditForm()->findChild<QPushButton*>("Button3")->isHidden());
    EXPECT_TRUE(m_form->FileInfoForm()->findChild<QPushButton*>("SugoB")->isHidden());
    EXPECT_TRUE(m_form->CDAdatModForm()->findChild<QPushButton*>("Button3")->isHidden());

    // Starting files stays.
    OpenDocs();
    m_tree.write("disc/Docs/readme.txt", "r");
    ExpectStart([](TInditForm& form) { form.Button1Click(); });
    m_form->ToolButton13Click();
    EXPECT_EQ(m_opener.Files.size(), 1);
}

} // namespace
} // namespace app::maintest
