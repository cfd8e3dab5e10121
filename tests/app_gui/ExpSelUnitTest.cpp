/*
 * Tests the dialog that asks for an export's target file. The name reaches the edit field by
 * typing or through the save dialog, which also decides the extension, and the export button
 * follows the trimmed name. Pressing it accepts a new file at once, while an existing file leads
 * to a question whose answer accepts, rejects or keeps the dialog open. File dialogs and message
 * boxes are scripted, so a test queues the answer before the click that needs it.
 */
#include "app/gui/ExpSelUnit.h"

#include <string>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "tests/support/TempTree.h"
#include "tests/support_qt/ScriptedDialogService.h"

namespace app {
namespace {

using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

class ExpSelFormTest : public testing::Test
{
protected:
    // Dereferences the result of findChild directly, so the object name has to exist on the form:
    // a renamed widget ends in a null dereference, not in a failed check.
    QLineEdit& Edit() { return *m_form.findChild<QLineEdit*>("FilenameEdit1"); }
    QPushButton& Button(const char* name) { return *m_form.findChild<QPushButton*>(name); }

    // The tree and the dialog service stand before the form, which is given the service in its
    // constructor, so the service exists first and is destroyed after it.
    testsupport::TempTree m_tree;
    testsupport::ScriptedDialogService m_dialogs;
    TExpSelForm m_form{m_dialogs};
};

TEST_F(ExpSelFormTest, ShowsItsTextsAndStartsWithTheOpenBoxChecked)
{
    EXPECT_EQ(m_form.findChild<QLabel*>("Label1")->text(), QString::fromUtf8("Célállomány neve:"));
    EXPECT_EQ(m_form.findChild<QLabel*>("Label2")->text(),
              QString::fromUtf8("A név kiválasztásakor módosíthatja a célállomány típusát is, "
                                "\nígy nem csak HTML, hanem TXT és CSV típusú is lehet az "
                                "exportált állomány."));
    auto* open = m_form.findChild<QCheckBox*>("CelNyitCB");
    EXPECT_EQ(open->text(), QString::fromUtf8("Exportálás után végeredmény megjelenítése"));
    EXPECT_TRUE(m_form.OpenAfterExport());
    EXPECT_EQ(Button("Button1").text(), QString::fromUtf8("Exportálás !"));
    // As the default button it also answers Enter in the dialog.
    EXPECT_TRUE(Button("Button1").isDefault());
    EXPECT_EQ(Button("Button2").text(), QString::fromUtf8("Mégsem"));
    EXPECT_EQ(Button("Button3").text(), QString::fromUtf8("Súgó"));
}

TEST_F(ExpSelFormTest, ExportButtonFollowsTheTrimmedName)
{
    m_form.FormActivate();
    EXPECT_FALSE(Button("Button1").isEnabled());
    Edit().setText("   ");
    EXPECT_FALSE(Button("Button1").isEnabled());
    // Blanks alone keep the button off, but a name with a leading blank is enough, since the rule
    // looks at the trimmed text. Activating the form again must run the same rule and not simply
    // switch the button off.
    Edit().setText(" a.csv");
    EXPECT_TRUE(Button("Button1").isEnabled());
    m_form.FormActivate();
    EXPECT_TRUE(Button("Button1").isEnabled());
}

TEST_F(ExpSelFormTest, EachShowingPutsTheFocusOnTheNameReadyToBeTypedOver)
{
    // Keys go to the dialog's focus widget.
    const auto showAndType = [this](const QString& typed) {
        m_form.show();
        ASSERT_EQ(m_form.focusWidget(), &Edit());
        QTest::keyClicks(m_form.focusWidget(), typed);
    };
    // The typed name must replace this one entirely. If the text were not selected on showing, the
    // keys would be added to "/old/lista.html" instead.
    Edit().setText("/old/lista.html");
    showAndType(QStringLiteral("elso.csv"));
    EXPECT_EQ(m_form.FileName(), "elso.csv");
    // The control used last keeps no focus into the next showing.
    for (QWidget* last : {static_cast<QWidget*>(&Button("Button1")),
                          static_cast<QWidget*>(m_form.findChild<QCheckBox*>("CelNyitCB"))}) {
        SCOPED_TRACE(last->objectName().toStdString());
        // A disabled widget does not take the focus; the export button can, because a name is
        // already filled in at this point.
        last->setFocus();
        m_form.hide();
        showAndType(QStringLiteral("masodik.txt"));
        EXPECT_EQ(m_form.FileName(), "masodik.txt");
    }
    m_form.hide();
}

TEST_F(ExpSelFormTest, SaveDialogNameTakesTheExtensionOfItsFilterEntry)
{
    struct Case
    {
        const char* Name;
        const char* Chosen;
        // Counts the filter entries from 1: HTML, TXT, CSV. 0 also leads to the HTML extension in
        // the last case.
        int FilterIndex;
        const char* Shown;
    };
    // The extension follows the chosen entry, not the chosen name: "/tmp/list.html" under entry 3
    // becomes "/tmp/list.CSV". In "/tmp/a.b/list" the dot belongs to the folder, so the name
    // counts as having no extension and gets one added.
    const Case kCases[] = {
        {"html under the CSV entry", "/tmp/list.html", 3, "/tmp/list.CSV"},
        {"TXT entry", "/tmp/list.csv", 2, "/tmp/list.TXT"},
        {"HTML entry", "/tmp/list.txt", 1, "/tmp/list.HTML"},
        {"no extension", "/tmp/new", 3, "/tmp/new.CSV"},
        {"entry kept as shown", "/tmp/a.b/list", 0, "/tmp/a.b/list.HTML"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        // Reset in each round because the round before has changed the name. The request recorded
        // below must carry this name as the dialog's starting point.
        Edit().setText("/old/name.txt");
        m_dialogs.expectSaveFile(QString::fromUtf8("Kimeneteti állomány neve"),
                                 QString::fromUtf8(c.Chosen), c.FilterIndex);
        m_form.findChild<QToolButton*>("FilenameEdit1Button")->click();
        EXPECT_EQ(Edit().text().toStdString(), c.Shown);
        const platform::FileDialogRequest& request = m_dialogs.fileDialogs().back();
        EXPECT_EQ(request.fileName, "/old/name.txt");
        EXPECT_EQ(
            request.filter,
            QString::fromUtf8("HTML állomány|*.html|Szöveges állomány|*.txt|CSV állomány|*.csv"));
    }
    // A cancelled dialog leaves the name.
    Edit().setText("/old/name.txt");
    m_dialogs.expectSaveFile(QString(), QString());
    m_form.findChild<QToolButton*>("FilenameEdit1Button")->click();
    EXPECT_EQ(Edit().text(), "/old/name.txt");
}

TEST_F(ExpSelFormTest, ExistingFileAsksAndEachAnswerDoesItsPart)
{
    // The file has to exist on disk, as its presence is what triggers the overwrite question.
    const std::string existing = m_tree.write("old.html", std::string("x"));
    struct Case
    {
        const char* Name;
        MsgResult Answer;
        int Result;
    };
    // 42 stands for the dialog still open: nothing set its result.
    const Case kCases[] = {
        {"yes", MsgResult::idYes, QDialog::Accepted},
        {"no", MsgResult::idNo, QDialog::Rejected},
        {"cancel", MsgResult::idCancel, 42},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        Edit().setText(QString::fromStdString(existing));
        // Set anew in each round, otherwise the result of the previous answer would remain and the
        // cancel case could not show that nothing touched it.
        m_form.setResult(42);
        m_dialogs.expectBox(QString::fromUtf8("Felülírás"), c.Answer);
        m_form.Button1Click();
        EXPECT_EQ(m_form.result(), c.Result);
        // The service collects the boxes of all rounds, so the newest one is at the end.
        const platform::MessageBoxRequest& box = m_dialogs.boxes().back();
        EXPECT_EQ(box.icon, MsgIcon::Question);
        EXPECT_EQ(box.buttons, MsgButtons::mbYesNoCancel);
        EXPECT_EQ(box.defaultButton, MsgResult::idYes);
        EXPECT_EQ(box.text, QString::fromStdString(existing) +
                                QString::fromUtf8(" állomány már létezik!\rKivánja felülírni a "
                                                  "létező állományt?"));
        EXPECT_EQ(Edit().text().toStdString(), existing);
    }
}

TEST_F(ExpSelFormTest, NewFileIsAcceptedWithoutAQuestion)
{
    // path() gives a name in the tree without creating the file, so there is nothing to overwrite
    // and no box is expected.
    Edit().setText(QString::fromStdString(m_tree.path("new.csv")));
    m_form.setResult(42);
    m_form.Button1Click();
    EXPECT_EQ(m_form.result(), QDialog::Accepted);
    EXPECT_TRUE(m_dialogs.boxes().empty());
}

TEST_F(ExpSelFormTest, HelpAsksForTheExportTopic)
{
    // Connected before the click to catch the signal. The form just names its help topic and
    // leaves showing it to whoever listens.
    QSignalSpy help(&m_form, &TExpSelForm::HelpRequested);
    Button("Button3").click();
    ASSERT_EQ(help.count(), 1);
    EXPECT_EQ(help.at(0).at(0).toString(), "export.htm");
}

} // namespace
} // namespace app
