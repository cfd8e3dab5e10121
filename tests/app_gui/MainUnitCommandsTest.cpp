/*
 * Drives the main window's commands for reading in a new disc and for editing the categories
 * against a test folder that holds a catalogue, a category file and a simulated CD-ROM drive. Each
 * test first queues on m_dialogs how the expected dialogs and message boxes are to be answered,
 * then triggers the action, which runs through them before it returns. Results are read from the
 * window's lists, from the tables in m_dm and from the files on disk. The tables in m_dm stay open
 * from one window to the next, so a second Start within a test needs Restart before it.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "app/gui/KatUnit.h"
#include "app/gui/MainUnit.h"
#include "app/gui/UjCDUnit.h"
#include "platform/Drives.h"
#include "tests/app_gui/MainUnitFixture.h"

namespace app::maintest {
namespace {

using platform::MsgIcon;

// The disc list's selected rows.
std::vector<int> SelectedDiscRows(const TMainForm& form)
{
    std::vector<int> rows;
    const auto* view = form.findChild<QTableView*>("ListView1");
    for (const QModelIndex& index : view->selectionModel()->selectedRows()) {
        rows.push_back(index.row());
    }
    return rows;
}

// "Name|KategoriaKod" of every file record of the disc whose record has FileID discId.
std::vector<std::string> FilesOfDisc(dmq::TdmqMemTable& table, int discId)
{
    std::vector<std::string> files;
    // Walks the table itself, so its current record is lost: the table stands at Eof afterwards.
    // Files come out in table order, and the expected lists depend on that order.
    for (table.First(); !table.Eof(); table.Next()) {
        if (table.FieldByName("TipusKod").AsInteger() == rkFile &&
            table.FieldByName("CDID").AsInteger() == discId) {
            files.push_back(table.FieldByName("Nev").AsString() + "|" +
                            table.FieldByName("KategoriaKod").AsString());
        }
    }
    return files;
}

// A program with the categories "Képek" (EXT1) and "Zene" (EXT2) and a catalogue of two discs;
// drive D is a CD-ROM over a folder holding photo.ext1, .hidden and notes.txt.
class MainCommandsTest : public MainFormFixture
{
protected:
    void SetUp() override
    {
        m_catalogue = Path("data/discs.VRT");
        fs::create_directories(Path("data"));
        WriteCatalogue(m_catalogue, {{1, "Első"}, {2, "Második"}});
        WriteCategories(Path("prog/Vortil.TYP"), {"Képek", "Zene"});
        for (const char* file : {"photo.ext1", ".hidden", "notes.txt"}) {
            m_tree.write("disc/" + std::string(file), "x");
        }
        m_tree.write("proc/self/mountinfo", std::string("22 1 254:1 / / rw - ext4 /dev/vda1 rw\n"));
        // Drives are looked up in this description and in the folders under the test tree instead
        // of the machine's own, so the result is the same on every computer.
        platform::DriveSources sources;
        sources.Environment =
            "D=cdrom,dir=" + Path("disc") + ",label=Backup,serial=13345678,size=700000000";
        sources.ProcRoot = Path("proc");
        sources.SysRoot = Path("sys");
        sources.DevRoot = Path("dev");
        platform::setDriveSources(sources);
    }
    // The drive sources are set for the whole process; resetting them keeps the simulated drive D
    // out of later tests.
    void TearDown() override { platform::setDriveSources(platform::DriveSources()); }

    void Start(const std::string& settings)
    {
        // The extra settings are appended to the fixed ones as further lines, so each of them has
        // to end in its own line break. The file must be written before Create for the new window
        // to read it.
        Settings("DefaultCatalog=" + m_catalogue + "\nFullScreen=0\nShowTip=0\n" + settings);
        Create();
        m_form->FormActivate();
    }
    void Trigger(const char* action) { Child<QAction>(action)->trigger(); }
    // Ends the window and closes the tables, so that the next Start begins afresh.
    void Restart()
    {
        NewScript();
        m_dm.MemTable.Close();
        m_dm.TypMemTable.Close();
        // The "marked modified" case leaves this flag set; carried over, it would blur the next
        // case, which checks that the flag is clear.
        m_dm.CatalogueModified = false;
    }

    std::string m_catalogue;
};

TEST_F(MainCommandsTest, NewDiscCommandAddsTheDiscToTheDiscList)
{
    struct Case
    {
        const char* Name;
        const char* Action;
        // Read tells whether the dialog is carried through or cancelled; the two flags after it
        // are the dialog's check boxes and matter only when it is carried through.
        bool Read;
        bool SaveAtOnce;
        bool Cover;
    };
    const Case kCases[] = {
        {"menu, marked modified", "jCDbeolvassa1", true, false, false},
        {"tool button, saved at once, cover asked", "ToolButton7", true, true, true},
        {"cancelled", "jCDbeolvassa1", false, false, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        // The saving case leaves three discs in the file. Written afresh, the catalogue has two
        // again, so every case is offered number 3.
        WriteCatalogue(m_catalogue, {{1, "Első"}, {2, "Második"}});
        const std::string fileBefore = readFile(m_catalogue);
        Start("NRHidden=1\n");
        ASSERT_TRUE(m_dm.MemTable.Active());

        int newDiscId = -1;
        // The handler runs inside Trigger below, while this iteration's locals still exist, so
        // capturing them by reference is sound.
        m_dialogs->expectDialog("TUjCDForm", [&](QDialog& dialog) {
            auto& form = dynamic_cast<TUjCDForm&>(dialog);
            EXPECT_EQ(dialog.parent(), m_form.get());
            EXPECT_EQ(form.NumberText(), "3");
            // The drive's label is Backup; the dialog offers it in capitals.
            EXPECT_EQ(dialog.findChild<QLineEdit*>("DiskLabE")->text(), "BACKUP");
            if (!c.Read) {
                dialog.findChild<QPushButton*>("Button2")->click();
                return dialog.result();
            }
            dialog.findChild<QLineEdit*>("DiskLabE")->setText(QString::fromUtf8("Új lemez"));
            dialog.findChild<QCheckBox*>("CDBeolvMentCB")->setChecked(c.SaveAtOnce);
            dialog.findChild<QCheckBox*>("CDBoritoPrnCB")->setChecked(c.Cover);
            form.Button1Click();
            // The id has to be taken here, while the dialog still exists; the checks after the
            // command use it to find the new disc's files.
            newDiscId = form.NewDiscId();
            return dialog.result();
        });
        if (c.Cover) {
            // The cover printing wizard for the new disc, selected meanwhile.
            m_dialogs->expectDialog("TPrintForm", [](QDialog& dialog) {
                EXPECT_EQ(dialog.findChild<QLineEdit*>("CimkeEd")->text(),
                          QString::fromUtf8("Új lemez"));
                EXPECT_EQ(dialog.findChild<QLineEdit*>("SorszEd")->text(), "3");
                return int(QDialog::Rejected);
            });
        }
        Trigger(c.Action);

        const std::vector<std::string> two = {"Első", "Második"};
        const std::vector<std::string> three = {"Első", "Második", "Új lemez"};
        EXPECT_EQ(DiscLabels(*m_form), c.Read ? three : two);
        // Modified means read but not yet saved: true for the first case, false for the second
        // because the file already holds the disc, false for the cancelled one.
        EXPECT_EQ(m_dm.CatalogueModified, c.Read && !c.SaveAtOnce);
        EXPECT_EQ(Child<QAction>("Katalgusmentse1")->isEnabled(), c.Read && !c.SaveAtOnce);
        EXPECT_EQ(readFile(m_catalogue) != fileBefore, c.SaveAtOnce);
        // Rows count from 0, so the third disc is row 2. Only the cover request selects it;
        // otherwise nothing is selected and the status panel keeps the program's name.
        EXPECT_EQ(SelectedDiscRows(*m_form), c.Cover ? std::vector<int>{2} : std::vector<int>{});
        // The selected new disc is shown.
        EXPECT_EQ(m_form->StatusPanelText(0).toStdString(), c.Cover ? "3 : Új lemez" : "Vortil");
        if (c.Read) {
            // The hidden file is left out under NRHidden; the category comes from the extension.
            const std::string images = std::to_string(m_form->CategoryIdByName("Képek"));
            // notes.txt gets -1 because neither category covers its extension. It precedes
            // photo.ext1 although it was written to the folder after it.
            EXPECT_EQ(FilesOfDisc(m_dm.MemTable, newDiscId),
                      (std::vector<std::string>{"notes.txt|-1", "photo.ext1|" + images}));
        }
        if (c.SaveAtOnce) {
            // A second data module loads the file from disk, which proves that the files were
            // saved and not just held in the window's tables.
            TDM saved;
            saved.LoadCatalogue(m_catalogue);
            EXPECT_EQ(FilesOfDisc(saved.MemTable, newDiscId).size(), 2u);
        }
        Restart();
    }
}

TEST_F(MainCommandsTest, NewDiscCommandWithoutACatalogueShowsTheMessageOnly)
{
    // Without automatic loading the tables stay closed, and the command must stop at its message
    // before it opens the reading dialog.
    Start("VRTAutoLoad=0\n");
    ASSERT_FALSE(m_dm.MemTable.Active());
    m_dialogs->expectBox("Hiba");
    Trigger("jCDbeolvassa1");
    ASSERT_EQ(m_dialogs->boxes().size(), 1u);
    EXPECT_EQ(m_dialogs->boxes()[0].icon, MsgIcon::Error);
    EXPECT_EQ(m_dialogs->boxes()[0].caption, "Hiba");
    EXPECT_TRUE(m_dialogs->dialogs().isEmpty());
}

TEST_F(MainCommandsTest, CategoriesCommandRefillsTheCategoryBoxAndTheDiscList)
{
    // The highest id ever given, kept beside the category file, survives the restart.
    m_tree.write("prog/Vortil.TYP.maxid", std::string("7\n"));
    Start("");
    ASSERT_EQ(DiscLabels(*m_form), (std::vector<std::string>{"Első", "Második"}));
    // A leftover row in the contents list. If the command only added rows, the count below would
    // be 2; a single row "Docs" shows that the list was replaced.
    TContentsItem stale;
    stale.FileID = 5;
    stale.Caption = "x";
    stale.SizeText = "1";
    m_form->ContentsListModel().AppendRows({stale});
    // A disc added behind the list's back shows only when the command refills the list.
    dmq::TdmqMemTable& t = m_dm.MemTable;
    t.Append();
    t.FieldByName("Nev").SetAsString("Harmadik");
    t.FieldByName("TipusKod").SetAsInteger(rkDisc);
    t.Post();

    // Button3Click opens the edit dialog, so the handler queued next runs nested inside this one.
    // This dialog ends as Rejected, and the refill is expected all the same.
    m_dialogs->expectDialog("TKatForm", [](QDialog& dialog) {
        auto& form = dynamic_cast<TKatForm&>(dialog);
        form.FormActivate();
        form.Button3Click();
        return QDialog::Rejected;
    });
    m_dialogs->expectDialog("TKatCHGForm", [](QDialog& dialog) {
        dialog.findChild<QLineEdit*>("Edit1")->setText(QString::fromUtf8("Dokumentumok"));
        dialog.findChild<QLineEdit*>("Edit2")->setText("DOC;TXT");
        dialog.findChild<QPushButton*>("Button1")->click();
        return dialog.result();
    });
    Trigger("Kategrik1");

    auto* box = Child<QComboBox>("XTipusokCB");
    QStringList items;
    for (int i = 0; i < box->count(); ++i) {
        items << box->itemText(i);
    }
    EXPECT_EQ(items, QStringList({"Képek", "Zene", QString::fromUtf8("Dokumentumok")}));
    // One more than the 7 kept in the maxid file, although the category file lists only two
    // entries; the raised number is written back at once.
    EXPECT_EQ(m_form->CategoryIdByName("Dokumentumok"), 8);
    EXPECT_EQ(readFile(Path("prog/Vortil.TYP.maxid")), "8\n");
    EXPECT_EQ(DiscLabels(*m_form), (std::vector<std::string>{"Első", "Második", "Harmadik"}));
    // The first disc is selected and shown.
    EXPECT_EQ(SelectedDiscRows(*m_form), std::vector<int>{0});
    ASSERT_EQ(m_form->ContentsListModel().rowCount(), 1);
    EXPECT_EQ(m_form->ContentsListModel().RowAt(0)[0], "Docs");
    EXPECT_EQ(m_form->StatusPanelText(0), "1 : Első");
    EXPECT_TRUE(m_dialogs->boxes().empty());

    // The new category is in the file the next start reads.
    Restart();
    Start("");
    EXPECT_EQ(m_form->CategoryIdByName("Dokumentumok"), 8);
}

} // namespace
} // namespace app::maintest
