#include "tests/support_qt/ScriptedDialogService.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>

namespace testsupport {
namespace {

using platform::FileDialogRequest;
using platform::MessageBoxRequest;
using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

const MessageBoxRequest kNewCatalogue{MsgIcon::Question, "Új adatbázis létrehozása",
                                      "Valóban létrehoz most egy új CD adatbázist?\rÁllománynév",
                                      MsgButtons::mbYesNo, MsgResult::idYes};
const MessageBoxRequest kOpenError{MsgIcon::Error, "Megnyitási hiba",
                                   "A(z) x.VRT állomány nem megnyitható.", MsgButtons::mbOK,
                                   MsgResult::idOK};
// The default is No, neither the first button nor the idYes that the test below starts from, so an
// answer of idNo can be told apart.
const MessageBoxRequest kOverwrite{MsgIcon::Question, "Felülírás", "x.VRT már létezik",
                                   MsgButtons::mbYesNoCancel, MsgResult::idNo};

TEST(ScriptedDialogServiceTest, AnswersInOrderAndRecordsEverything)
{
    ScriptedDialogService dialogs;
    // The expected words may stand in the caption, as here, or in the text, as with "nem
    // megnyitható" below.
    dialogs.expectBox("Új adatbázis létrehozása", MsgResult::idNo)
        .expectSaveFile("A CD Katalógus állomány nevének megadása", "/tmp/uj.VRT")
        .expectBox("nem megnyitható")
        .expectDialog("TBeallitasokForm",
                      [](QDialog& dialog) {
                          // Plays the user on the form. The check box is looked up by object name,
                          // so the test must name it before execDialog(); an unknown name would
                          // give a null pointer.
                          dialog.findChild<QCheckBox*>("GridLinesCB")->setChecked(true);
                          return int(QDialog::Accepted);
                      })
        .expectOpenFile("", "");

    EXPECT_EQ(dialogs.messageBox(kNewCatalogue), MsgResult::idNo);
    EXPECT_EQ(dialogs.saveFileName({"A CD Katalógus állomány nevének megadása", "/tmp", "x.VRT",
                                    "Vortil katalógus|*.VRT", "VRT"}),
              "/tmp/uj.VRT");
    // No answer was scripted for this box; it gets idOK.
    EXPECT_EQ(dialogs.messageBox(kOpenError), MsgResult::idOK);
    QDialog form;
    form.setObjectName("TBeallitasokForm");
    auto* box = new QCheckBox(&form);
    box->setObjectName("GridLinesCB");
    EXPECT_EQ(dialogs.execDialog(form), QDialog::Accepted);
    EXPECT_TRUE(box->isChecked());
    // The handler's code is both returned and stored in the form, so code that asks result() later
    // sees the same value.
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(dialogs.openFileName({"Katalógus betöltése", {}, {}, {}, "VRT"}), "")
        << "an empty path is a cancelled dialog";
    dialogs.verify();

    // Boxes and file dialogs are recorded in separate lists, each in its own order: the error box
    // was the third request but is boxes()[1]. Save and open dialogs share one list.
    ASSERT_EQ(dialogs.boxes().size(), 2u);
    const MessageBoxRequest& first = dialogs.boxes()[0];
    EXPECT_EQ(first.icon, MsgIcon::Question);
    EXPECT_EQ(first.caption, kNewCatalogue.caption);
    EXPECT_EQ(first.text, kNewCatalogue.text);
    EXPECT_EQ(first.buttons, MsgButtons::mbYesNo);
    EXPECT_EQ(first.defaultButton, MsgResult::idYes);
    EXPECT_EQ(dialogs.boxes()[1].caption, "Megnyitási hiba");
    ASSERT_EQ(dialogs.fileDialogs().size(), 2u);
    EXPECT_EQ(dialogs.fileDialogs()[0].fileName, "x.VRT");
    EXPECT_EQ(dialogs.fileDialogs()[1].caption, "Katalógus betöltése");
    EXPECT_EQ(dialogs.dialogs(), QStringList{"TBeallitasokForm"});
}

TEST(ScriptedDialogServiceTest, UnexpectedRequestsFailAndNeverBlock)
{
    ScriptedDialogService dialogs;
    // Starts with a value other than the expected one, so the check below cannot pass unless the
    // call really answered. The path and the result further down do the same.
    MsgResult answer = MsgResult::idYes;
    EXPECT_NONFATAL_FAILURE(answer = dialogs.messageBox(kOverwrite),
                            "Unexpected message box: caption \"Felülírás\"");
    EXPECT_EQ(answer, MsgResult::idNo) << "the default button";
    EXPECT_EQ(dialogs.boxes().size(), 1u) << "recorded all the same";

    QString path = "x";
    EXPECT_NONFATAL_FAILURE(path = dialogs.saveFileName({"Mentés", {}, {}, {}, {}}),
                            "Unexpected save dialog");
    // An unexpected file dialog answers like a cancelled one, and an unexpected form is rejected.
    EXPECT_TRUE(path.isEmpty());
    QDialog form;
    form.setObjectName("TKatForm");
    int result = QDialog::Accepted;
    EXPECT_NONFATAL_FAILURE(result = dialogs.execDialog(form), "Unexpected form: \"TKatForm\"");
    EXPECT_EQ(result, QDialog::Rejected);
}

TEST(ScriptedDialogServiceTest, ExpectationsAreMetInOrder)
{
    ScriptedDialogService dialogs;
    dialogs.expectBox("Megnyitási hiba").expectBox("Felülírás", MsgResult::idYes);
    // The mismatch does not use up the expectation: the error box still meets it in the next call.
    EXPECT_NONFATAL_FAILURE(dialogs.messageBox(kOverwrite),
                            "expected next: message box \"Megnyitási hiba\"");
    EXPECT_EQ(dialogs.messageBox(kOpenError), MsgResult::idOK);
    // The overwrite box did come, but out of turn, so its expectation is still open. verify()
    // reports it and also clears it, as the next failure names only the newly added open dialog.
    EXPECT_NONFATAL_FAILURE(dialogs.verify(), "message box \"Felülírás\" never came");

    dialogs.expectOpenFile("", "/tmp/a.VRT");
    // A request of another kind leaves the expectation waiting too, so the open dialog after it
    // still gets its path.
    EXPECT_NONFATAL_FAILURE(dialogs.messageBox(kOpenError), "expected next: open dialog");
    EXPECT_EQ(dialogs.openFileName({}), "/tmp/a.VRT");
}

TEST(ScriptedDialogServiceTest, DestructorReportsMissingBoxesOnce)
{
    // The inner braces end the service's life inside the macro, so that the destructor's report is
    // caught there.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedDialogService dialogs;
            dialogs.expectBox("Új adatbázis létrehozva");
        },
        "message box \"Új adatbázis létrehozva\" never came");
    // The macro accepts exactly one failure, so a second report from the destructor after verify()
    // would fail this test. The null handler is never called, as no form is shown.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedDialogService dialogs;
            dialogs.expectDialog("TAboutForm", nullptr);
            dialogs.verify();
        },
        "form \"TAboutForm\" never came");
}

} // namespace
} // namespace testsupport
