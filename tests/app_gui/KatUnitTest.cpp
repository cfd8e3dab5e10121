/*
 * Drives the category list form and its edit dialog with scripted answers in place of a user, then
 * checks the list, the table behind it and the number of saves. The fixture starts with two
 * categories and a save function that only counts. Tests about several programs use editors that
 * write real files, to check how changes are merged and how ids are handed out. Expected boxes and
 * dialogs are queued before a handler runs, in the order in which it will ask for them, because
 * the dialog service answers during the call.
 */
#include "app/gui/KatUnit.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>

#include "app/core/KatUnit_Categories.h"
#include "app/gui/DMUnit.h"
#include "app/gui/KatCHGUnit.h"
#include "platform/Exceptions.h"
#include "tests/support/ReadFile.h"
#include "tests/support/TempTree.h"
#include "tests/support_qt/ScriptedDialogService.h"

namespace app {
namespace {

using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;
using testsupport::readFile;
using testsupport::TempTree;

const char* const kProtectedText =
    "A program most Védett módban fut!\r\rEz a művelet veszélyesnek ítélt, így jelenleg "
    "tiltott.\r(A védelem feloldható a Beállítások panelen)";
const char* const kModifyQuestion =
    "FIGYELEM!\r  Csak indokolt esetben ajánlott módosítani a kategóriát, mert a katalógusokban "
    "megváltozik minden kategórianév.\r  (Bővebb információk a súgóban)\r\rValóban módosítja a "
    "kijelölt kategóriát?";
const char* const kDeleteQuestion =
    "FIGYELEM!\r  Nem ajánlott kitörölni a kategóriát, mert a katalógusokból eltűnik ez a "
    "kategória.\r  (Bővebb információk a súgóban)\r\rMost valóban törli a kijelölt kategóriát?  "
    "A művelet nem visszavonható!";

// The user of the edit dialog: types the texts (untrimmed) and presses "OK".
std::function<int(QDialog&)> typeAndPressOk(const char* name, const char* extensions)
{
    // The function keeps the two pointers, not copies of the texts, so the arguments must outlive
    // it; string literals do. Clicking Button1 runs the dialog's own check, and result() hands its
    // outcome back to the form.
    return [name, extensions](QDialog& dialog) {
        dialog.findChild<QLineEdit*>("Edit1")->setText(QString::fromUtf8(name));
        dialog.findChild<QLineEdit*>("Edit2")->setText(QString::fromUtf8(extensions));
        dialog.findChild<QPushButton*>("Button1")->click();
        return dialog.result();
    };
}

// Gives each test an activated form over a table with "Programok" (id 0) and "Dokumentumok" (id
// 1), outside protected mode and with nothing selected.
class KatFormTest : public testing::Test
{
protected:
    KatFormTest()
    {
        // The fields come first, then the table is opened, and only then can the editor add
        // records to it.
        DefineCategoryFields(m_dm.TypMemTable);
        m_dm.TypMemTable.Open();
        m_editor.Add("Programok", "EXE;COM");
        m_editor.Add("Dokumentumok", "DOC;TXT");
        // The two additions above were saved too, so the counter is put back to zero and each test
        // counts only its own saves.
        m_saves = 0;
        // Activation fills the list from the table, so it has to follow the additions.
        m_form.FormActivate();
    }

    QTreeWidget* list() const { return m_form.findChild<QTreeWidget*>("ListView1"); }
    // Takes the position in the list, not the category id; the two differ once an earlier category
    // is deleted.
    void select(int row) { list()->setCurrentItem(list()->topLevelItem(row)); }
    // The list as "name|extensions|id" rows joined with ",".
    std::string rows() const
    {
        std::string text;
        for (int i = 0; i < list()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = list()->topLevelItem(i);
            text += (i ? "," : "") +
                    (item->text(0) + "|" + item->text(1) + "|" + item->text(2)).toStdString();
        }
        return text;
    }

    // Members are constructed in the order of declaration and the later ones use the earlier ones:
    // the editor needs the table and the folder, the form needs the editor, the dialogs and the
    // settings. Keep this order when adding members.
    TempTree m_tree;
    TDM m_dm;
    int m_saves = 0;
    // Counts the calls and writes no category file, so m_saves tells how often the editor wanted
    // to save.
    TCategoryEditor m_editor{m_dm.TypMemTable, m_tree.path("Vortil.TYP"),
                             [this](dmq::TdmqCustomMemTable&, const std::string&) { ++m_saves; }};
    testsupport::ScriptedDialogService m_dialogs;
    // The form follows later changes to this object: a test switches ProtectedMode on after the
    // form is made and expects the handlers to obey.
    TSettings m_settings{.ProtectedMode = false};
    TKatForm m_form{m_editor, m_dialogs, m_settings};
};

TEST_F(KatFormTest, TextsOfBothDialogs)
{
    EXPECT_EQ(m_form.objectName(), "TKatForm");
    EXPECT_EQ(m_form.windowTitle(), "Kategóriák");
    EXPECT_EQ(m_form.findChild<QLabel*>("Label1")->text(),
              "Az állományhoz, mappához és CD-hez rendelhető kategóriák:");
    const QTreeWidgetItem* header = list()->headerItem();
    EXPECT_EQ(header->text(0), "Kategória");
    EXPECT_EQ(header->text(1), "Kiterjesztések");
    EXPECT_EQ(header->text(2), "#");
    // The id column is hidden from the user, but its text stays readable, which rows() relies on.
    EXPECT_TRUE(list()->isColumnHidden(2));
    EXPECT_EQ(list()->columnWidth(0), 120);
    EXPECT_FALSE(list()->header()->sectionsClickable());
    const char* const kButtons[][2] = {{"Button3", "Új hozzáadása"},
                                       {"Button4", "Módosít"},
                                       {"Button5", "Töröl"},
                                       {"Button1", "Bezár"},
                                       {"SugoB", "Súgó"}};
    for (const auto& button : kButtons) {
        const auto* pushButton = m_form.findChild<QPushButton*>(button[0]);
        ASSERT_NE(pushButton, nullptr) << button[0];
        EXPECT_EQ(pushButton->text(), QString::fromUtf8(button[1]));
    }
    // The spy must exist before the click, as it records only signals emitted after it is
    // connected.
    QSignalSpy help(&m_form, &TKatForm::HelpRequested);
    m_form.findChild<QPushButton*>("SugoB")->click();
    ASSERT_EQ(help.count(), 1);
    EXPECT_EQ(help.at(0).at(0).toString(), "ketegoriak.htm");

    TKatCHGForm& edit = m_form.EditForm();
    EXPECT_EQ(edit.objectName(), "TKatCHGForm");
    EXPECT_EQ(edit.windowTitle(), "Kategóriák");
    const char* const kLabels[][2] = {{"Label1", "Kategória:"},
                                      {"Label2", "Állomány kiterjesztések:"},
                                      {"Label3", "Nem kötelező kiterjesztést adni"}};
    for (const auto& label : kLabels) {
        ASSERT_NE(edit.findChild<QLabel*>(label[0]), nullptr) << label[0];
        EXPECT_EQ(edit.findChild<QLabel*>(label[0])->text(), QString::fromUtf8(label[1]));
    }
    // QLineEdit cuts longer text, so these limits bound what can reach the table: 32 characters
    // for the name and 255 for the extensions.
    EXPECT_EQ(edit.findChild<QLineEdit*>("Edit1")->maxLength(), 32);
    EXPECT_EQ(edit.findChild<QLineEdit*>("Edit2")->maxLength(), 255);
    EXPECT_EQ(edit.findChild<QPushButton*>("Button1")->text(), "OK");
    EXPECT_TRUE(edit.findChild<QPushButton*>("Button1")->isDefault());
    EXPECT_EQ(edit.findChild<QPushButton*>("Button2")->text(), "Mégsem");
}

TEST_F(KatFormTest, ListShowsTheCategoriesInTableOrder)
{
    EXPECT_EQ(rows(), "Programok|EXE;COM|0,Dokumentumok|DOC;TXT|1");
    // Closing empties the list, and the next activation fills it anew.
    m_form.FormClose();
    EXPECT_EQ(list()->topLevelItemCount(), 0);
}

TEST_F(KatFormTest, AddStoresTrimmedTextsAndSaves)
{
    // Blanks and the tab are cut from both ends, so "  Képek \t" is stored as "Képek". The ids 0
    // and 1 are taken, which makes the new one 2.
    m_dialogs.expectDialog("TKatCHGForm", typeAndPressOk("  Képek \t", " JPG;GIF  "));
    m_form.Button3Click();
    EXPECT_EQ(rows(), "Programok|EXE;COM|0,Dokumentumok|DOC;TXT|1,Képek|JPG;GIF|2");
    EXPECT_EQ(m_saves, 1);
}

TEST_F(KatFormTest, AddStartsWithEmptyEditsAndCancelChangesNothing)
{
    // Plants texts as if left over from an earlier use; they must be gone when the dialog opens
    // for a new category.
    m_form.EditForm().SetTexts("régi", "X");
    m_dialogs.expectDialog("TKatCHGForm", [](QDialog& dialog) {
        EXPECT_EQ(dialog.findChild<QLineEdit*>("Edit1")->text(), "");
        EXPECT_EQ(dialog.findChild<QLineEdit*>("Edit2")->text(), "");
        // Returns Rejected without pressing a button, which the form takes as a cancelled dialog.
        return int(QDialog::Rejected);
    });
    m_form.Button3Click();
    EXPECT_EQ(m_editor.Categories().size(), 2u);
    EXPECT_EQ(m_saves, 0);
}

TEST_F(KatFormTest, BlankNameIsRefusedAndTheDialogStaysOpen)
{
    TKatCHGForm& edit = m_form.EditForm();
    for (const char* name : {"", "   ", " \t "}) {
        SCOPED_TRACE(name);
        // The dialog is reused in each round, so its result is reset first; an Accepted found
        // afterwards could come only from Button1Click.
        edit.setResult(QDialog::Rejected);
        edit.SetTexts(name, "TXT");
        m_dialogs.expectBox("Adjon meg kategórianevet.");
        edit.Button1Click();
        EXPECT_EQ(edit.result(), QDialog::Rejected);
        ASSERT_FALSE(m_dialogs.boxes().empty());
        EXPECT_EQ(m_dialogs.boxes().back().caption, "Hiányos adatok");
        EXPECT_EQ(m_dialogs.boxes().back().icon, MsgIcon::Warning);
    }
    // The extensions may be empty and blanks around a name do no harm: " x " still has a letter
    // after trimming, so the dialog closes with Accepted.
    edit.SetTexts(" x ", "");
    edit.Button1Click();
    EXPECT_EQ(edit.result(), QDialog::Accepted);
}

// In protected mode "Módosít" and "Töröl" refuse before looking at the selection.
TEST_F(KatFormTest, ProtectedModeRefusesModifyAndDeleteButNotAdd)
{
    m_settings.ProtectedMode = true;
    // Two selection states and two handlers make four refusals, each with the same box and no
    // question asked first.
    for (const bool selected : {false, true}) {
        for (const auto handler : {&TKatForm::Button4Click, &TKatForm::Button5Click}) {
            SCOPED_TRACE(selected);
            list()->clearSelection();
            if (selected) {
                select(0);
            }
            m_dialogs.expectBox(kProtectedText);
            (m_form.*handler)();
            ASSERT_FALSE(m_dialogs.boxes().empty());
            EXPECT_EQ(m_dialogs.boxes().back().caption, "Vortil - Védett mód aktív!");
            EXPECT_EQ(m_dialogs.boxes().back().icon, MsgIcon::Warning);
        }
    }
    m_dialogs.expectDialog("TKatCHGForm", typeAndPressOk("Zene", "MP3"));
    m_form.Button3Click();
    EXPECT_EQ(m_editor.Categories().size(), 3u);
    // The one save belongs to the new category, which shows that the four refused calls saved
    // nothing.
    EXPECT_EQ(m_saves, 1);
}

TEST_F(KatFormTest, ModifyAndDeleteNeedASelection)
{
    // The fixture selects nothing after activation, so both handlers meet an empty selection here.
    const struct
    {
        void (TKatForm::*handler)();
        const char* caption;
        const char* text;
    } kCases[] = {
        {&TKatForm::Button4Click, "Módosítás",
         "Nincs kijelölve kategória a listán, így nem lehet módosítani."},
        {&TKatForm::Button5Click, "Törlés",
         "Nincs kijelölve kategória a listán, így nem lehet törölni."},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.caption);
        m_dialogs.expectBox(QString::fromUtf8(c.text));
        (m_form.*c.handler)();
        ASSERT_FALSE(m_dialogs.boxes().empty());
        EXPECT_EQ(m_dialogs.boxes().back().caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(m_dialogs.boxes().back().icon, MsgIcon::Warning);
    }
    EXPECT_EQ(m_saves, 0);
}

TEST_F(KatFormTest, QuestionsDefaultToNoAndNoChangesNothing)
{
    const struct
    {
        void (TKatForm::*handler)();
        const char* caption;
        const char* text;
    } kCases[] = {
        {&TKatForm::Button4Click, "Módosítás", kModifyQuestion},
        {&TKatForm::Button5Click, "Törlés", kDeleteQuestion},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.caption);
        select(1);
        // The second argument is the scripted answer. No edit dialog is queued, because a "no"
        // must end the handler before one is opened.
        m_dialogs.expectBox(QString::fromUtf8(c.text), MsgResult::idNo);
        (m_form.*c.handler)();
        ASSERT_FALSE(m_dialogs.boxes().empty());
        const platform::MessageBoxRequest& box = m_dialogs.boxes().back();
        EXPECT_EQ(box.caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(box.icon, MsgIcon::Warning);
        EXPECT_EQ(box.buttons, MsgButtons::mbYesNo);
        // With "no" as the default button, pressing Enter without reading keeps the category as it
        // is.
        EXPECT_EQ(box.defaultButton, MsgResult::idNo);
    }
    // Checked after both rounds, so neither the modification nor the deletion may have left a
    // trace.
    EXPECT_EQ(rows(), "Programok|EXE;COM|0,Dokumentumok|DOC;TXT|1");
    EXPECT_EQ(m_saves, 0);
}

TEST_F(KatFormTest, ModifyShowsTheTextsAndStoresThemTrimmed)
{
    select(1);
    // The question comes before the edit dialog, and only a "yes" leads on to it.
    m_dialogs.expectBox(kModifyQuestion, MsgResult::idYes);
    m_dialogs.expectDialog("TKatCHGForm", [](QDialog& dialog) {
        EXPECT_EQ(dialog.findChild<QLineEdit*>("Edit1")->text(), "Dokumentumok");
        EXPECT_EQ(dialog.findChild<QLineEdit*>("Edit2")->text(), "DOC;TXT");
        // typeAndPressOk only builds a function; it is called at once on this dialog, after the
        // old texts have been checked and before they are overwritten.
        return typeAndPressOk(" Iratok ", "DOC;TXT;RTF ")(dialog);
    });
    m_form.Button4Click();
    // A modified category keeps its id 1 and its place in the list.
    EXPECT_EQ(rows(), "Programok|EXE;COM|0,Iratok|DOC;TXT;RTF|1");
    EXPECT_EQ(m_saves, 1);
}

TEST_F(KatFormTest, DeleteRemovesTheSelectedCategory)
{
    select(0);
    m_dialogs.expectBox(kDeleteQuestion, MsgResult::idYes);
    m_form.Button5Click();
    // The remaining category moves up to the first row but keeps id 1, so an id must not be read
    // as a row number.
    EXPECT_EQ(rows(), "Dokumentumok|DOC;TXT|1");
    EXPECT_EQ(m_saves, 1);
}

TEST_F(KatFormTest, FailedSaveIsReportedAndTheListFollowsTheTable)
{
    // Works on the fixture's table, so it starts with the same two categories, but each save
    // throws after the table has been given the new record.
    TCategoryEditor failing(m_dm.TypMemTable, m_tree.path("Vortil.TYP"),
                            [](dmq::TdmqCustomMemTable&, const std::string& name) {
                                throw platform::EFCreateError::ForFile(name);
                            });
    TKatForm form(failing, m_dialogs, m_settings);
    m_dialogs.expectDialog("TKatCHGForm", typeAndPressOk("Zene", "MP3"));
    m_dialogs.expectBox("Cannot create file");
    // Goes through the button's signal, and the exception must end in a box without reaching the
    // test.
    form.findChild<QPushButton*>("Button3")->click();
    // The category that could not be saved is not kept either.
    const auto* formList = form.findChild<QTreeWidget*>("ListView1");
    // This form was never activated, so the click itself filled the list, after the failed save
    // and from a table that is back to two records.
    ASSERT_EQ(formList->topLevelItemCount(), 2);
    EXPECT_EQ(formList->topLevelItem(1)->text(0), "Dokumentumok");
    EXPECT_EQ(failing.Categories().size(), 2u);
}

// Another program changed the category that this one changes: the user is told which stays.
TEST_F(KatFormTest, ACategoryChangedByAnotherProgramToo)
{
    const std::string fileName = m_tree.path("Vortil.TYP");
    // Two separate tables on one file name stand for two running programs.
    TDM mine;
    TDM theirs;
    for (TDM* dm : {&mine, &theirs}) {
        DefineCategoryFields(dm->TypMemTable);
        dm->TypMemTable.Open();
    }
    // This save function writes the real file, through which the two editors learn of each other's
    // changes.
    TCategoryEditor editor(mine.TypMemTable, fileName, &TDM::SaveTable);
    // The ids are kept in variables, not written as numbers, because the fixture's editor has
    // already handed out ids under the same file name.
    const std::int32_t programs = editor.Add("Programok", "EXE;COM");
    const std::int32_t documents = editor.Add("Dokumentumok", "DOC;TXT");
    const std::int32_t music = editor.Add("Zene", "MP3");
    TCategoryEditor other(theirs.TypMemTable, fileName, &TDM::SaveTable);
    // Loads what the first editor saved. The three changes that follow reach the file, while the
    // first editor's table still holds the old names.
    other.Load();
    ASSERT_TRUE(other.Modify(documents, "Iratok", "DOC"));
    ASSERT_TRUE(other.Modify(music, "Hangok", "MP3;WAV"));
    ASSERT_TRUE(other.Delete(programs));

    TKatForm form(editor, m_dialogs, m_settings);
    form.FormActivate();
    auto* formList = form.findChild<QTreeWidget*>("ListView1");
    // The form shows its own table, so the second row is still "Dokumentumok", which the other
    // program has already renamed to "Iratok".
    formList->setCurrentItem(formList->topLevelItem(1));
    m_dialogs.expectBox(kModifyQuestion, MsgResult::idYes);
    m_dialogs.expectDialog("TKatCHGForm", typeAndPressOk("Szövegek", "DOC;TXT;RTF"));
    // This box is queued last, because the conflict is found only while the new texts are being
    // saved.
    m_dialogs.expectBox("Kategóriák");
    form.Button4Click();
    m_dialogs.verify();
    const platform::MessageBoxRequest& box = m_dialogs.boxes().back();
    EXPECT_EQ(box.icon, MsgIcon::Warning);
    // Only this category was changed on both sides, so the message names no other. The deleted
    // "Programok" and the renamed "Zene" are taken over without being listed.
    EXPECT_EQ(box.text.toStdString(),
              "A(z) " + fileName +
                  " kategóriaállományt egy másik program (talán egy másik Vortil) is "
                  "megváltoztatta, mióta ez a program betöltötte vagy utoljára mentette. A mentés "
                  "megtartotta a másik program változásait is; ahol mindkét program ugyanazt a "
                  "kategóriát változtatta meg, az itteni változás maradt:\r„Szövegek” "
                  "(DOC;TXT;RTF) marad; a másik program változata, „Iratok” (DOC), elvész");
    // The other program's deletion and change stand beside this one's change.
    ASSERT_EQ(formList->topLevelItemCount(), 2);
    EXPECT_EQ(formList->topLevelItem(0)->text(0), "Szövegek");
    EXPECT_EQ(formList->topLevelItem(1)->text(0), "Hangok");
}

// A deleted category's id is not given again, also after the program starts anew.
TEST(CategoryIdsTest, HighestIdSurvivesARestart)
{
    TempTree tree;
    const std::string fileName = tree.path("Vortil.TYP");
    {
        // The block ends the life of the first editor and table, so the rounds below have only the
        // files to go by.
        TDM dm;
        DefineCategoryFields(dm.TypMemTable);
        dm.TypMemTable.Open();
        TCategoryEditor editor(dm.TypMemTable, fileName, &TDM::SaveTable);
        EXPECT_EQ(editor.Add("A", "AAA"), 0);
        EXPECT_EQ(editor.Add("B", "BBB"), 1);
        EXPECT_EQ(editor.Add("C", "CCC"), 2);
        EXPECT_TRUE(editor.Delete(2));
        // The highest id still in the table is 1, yet "D" gets 3 and not 2, because the deleted id
        // 2 counts as used.
        EXPECT_EQ(editor.Add("D", "DDD"), 3);
        EXPECT_TRUE(editor.Delete(3));
        EXPECT_FALSE(editor.Delete(3));
    }
    // The mark file holds the highest id ever handed out, here 3, although only the ids 0 and 1
    // are left in the category file.
    EXPECT_EQ(readFile(CategoryIdMarkFileName(fileName)), "3\n");
    // Covers both orders, the editor made before the table is loaded and after it, as the mark
    // must be obeyed in either case.
    for (const bool markFirst : {true, false}) {
        SCOPED_TRACE(markFirst);
        TDM dm;
        std::unique_ptr<TCategoryEditor> editor;
        if (markFirst) {
            editor = std::make_unique<TCategoryEditor>(dm.TypMemTable, fileName, &TDM::SaveTable);
        }
        TDM::LoadTable(dm.TypMemTable, fileName);
        if (!markFirst) {
            editor = std::make_unique<TCategoryEditor>(dm.TypMemTable, fileName, &TDM::SaveTable);
        }
        ASSERT_EQ(editor->Categories().size(), 2u);
        EXPECT_EQ(editor->Categories()[1].TipusNev, "B");
        // The second round finds the mark the first round left: 4.
        const std::int32_t id = editor->Add("E", "EEE");
        EXPECT_EQ(id, markFirst ? 4 : 5);
        // Deleting brings the file back to two categories for the next round's size check, while
        // the mark stays raised.
        EXPECT_TRUE(editor->Delete(id));
    }
}

// Two programs on one category file, each with its editor made before either adds: the ids they
// hand out differ.
TEST(CategoryIdsTest, TwoProgramsNeverHandOutTheSameId)
{
    TempTree tree;
    const std::string fileName = tree.path("Vortil.TYP");
    TDM first;
    TDM second;
    for (TDM* dm : {&first, &second}) {
        DefineCategoryFields(dm->TypMemTable);
        dm->TypMemTable.Open();
    }
    // Neither editor can have seen an id of the other when it is made, so the mark has to be read
    // again at each addition.
    TCategoryEditor one(first.TypMemTable, fileName, &TDM::SaveTable);
    TCategoryEditor two(second.TypMemTable, fileName, &TDM::SaveTable);
    EXPECT_EQ(one.Add("A", "AAA"), 0);
    // The second table is still empty, so the 1 can come only from what the first editor left on
    // disk.
    EXPECT_EQ(two.Add("B", "BBB"), 1);
    EXPECT_EQ(one.Add("C", "CCC"), 2);
    EXPECT_EQ(readFile(CategoryIdMarkFileName(fileName)), "2\n");
}

TEST(CategoryIdsTest, MissingOrDamagedMarkChangesNothing)
{
    TempTree tree;
    const std::string fileName = tree.path("Vortil.TYP");
    // The cast gives the list one element type, as a bare nullptr would not match the string
    // literals.
    for (const char* mark : {static_cast<const char*>(nullptr), "", "abc", "-5\n"}) {
        SCOPED_TRACE(mark ? mark : "none");
        if (mark) {
            // Opening the stream replaces what the round before left, and the temporary object
            // closes the file at the end of the statement, before the editor is made.
            std::ofstream(CategoryIdMarkFileName(fileName), std::ios::binary) << mark;
        }
        TDM dm;
        DefineCategoryFields(dm.TypMemTable);
        dm.TypMemTable.Open();
        TCategoryEditor editor(dm.TypMemTable, fileName,
                               [](dmq::TdmqCustomMemTable&, const std::string&) {});
        // An unusable mark counts as none. The table is new in each round and nothing is saved
        // into the category file, so numbering starts at 0.
        EXPECT_EQ(editor.Add("A", ""), 0);
    }
}

// The category editor with two categories, grabbed offscreen for the closing note.
TEST_F(KatFormTest, Screenshot)
{
    select(1);
    m_form.show();
    // Tests run in the build folder's test directory.
    const QString path = QDir::current().filePath("kat-editor.png");
    EXPECT_TRUE(m_form.grab().save(path));
    m_form.hide();
    // Hiding the form empties the list as closing does, so the picture has to be grabbed first.
    EXPECT_EQ(list()->topLevelItemCount(), 0);
}

} // namespace
} // namespace app
