/*
 * Runs the settings dialog and the command around it without a user: a scripted dialog service
 * opens the form and an act clicks its widgets. The kBoxes table ties a check box to its text, its
 * group and the TSettings member it edits, so the tests can loop over the boxes. In the command
 * tests data goes from the settings into the boxes, then on Ok back into the settings and the INI
 * file, while a callback reports the grid-lines value. The outcomes covered are Ok, Cancel and a
 * write that fails.
 */
#include "app/gui/BeallitasokUnit.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLayout>
#include <QPushButton>
#include <QSignalSpy>

#include "platform/IniFile.h"
#include "tests/support/ReadFile.h"
#include "tests/support/TempTree.h"
#include "tests/support_qt/ScriptedDialogService.h"

namespace app {
namespace {

using testsupport::readFile;
using testsupport::TempTree;

// Looks a box up by object name. EXPECT_NE records a failure but does not stop the test, so a
// wrong name still returns nullptr here, and a caller that goes on to use the pointer needs its
// own ASSERT to end cleanly.
QCheckBox* box(QDialog& dialog, const char* name)
{
    QCheckBox* found = dialog.findChild<QCheckBox*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// The check boxes and the settings they show, in the order of the dialog.
struct BoxCase
{
    const char* name;
    const char* text;
    const char* group;
    bool TSettings::*value; // nullptr: ShowTip
};
// The names are lookup keys for findChild and have to match the form's object names letter for
// letter, so a spelling such as DhowTipOfDayCB must change in both places or in neither.
const BoxCase kBoxes[] = {
    {"ShowFullScreenCB", "Induláskor a program teljes képernyős módban jelenik meg",
     "Program indítása", &TSettings::FullScreen},
    {"VRTAutoLoadCB", "Induláskor az utoljára megnyitott CD katalógus betöltése",
     "Program indítása", &TSettings::VRTAutoLoad},
    {"DhowTipOfDayCB", "Induláskor jelenjen meg a \"Nap tippje\" ablak", "Program indítása",
     nullptr},
    {"CellaRacsLathatoCB", "Cellarácsok megjelenítése", "Megjelenítés", &TSettings::GridLines},
    {"AutoRunDisCB", "A Vortil futása közben az automatikusan induló CD-k indításának tiltása",
     "CD beolvasás", &TSettings::AutoRunDisabled},
    {"NRHiddensCB", "Rejtett állományok nem kerülnek beolvasásra a CD-ről", "CD beolvasás",
     &TSettings::NRHidden},
    {"ProtectedModeCB", "Védett mód! (Veszélyes műveletek tiltása)", "Archiválás / Adatvédelem",
     &TSettings::ProtectedMode},
    {"AutoBackupCB", "Automatikus napi adatállomány archiválás", "Archiválás / Adatvédelem",
     &TSettings::AutoBackup},
};

TEST(BeallitasokFormTest, HasTheNamedWidgetsAndTexts)
{
    TBeallitasokForm form;
    EXPECT_EQ(form.objectName(), "TBeallitasokForm");
    EXPECT_EQ(form.windowTitle(), "Vortil - Beállítások");
    // The platform's fixed dialog border: the user cannot resize it.
    EXPECT_EQ(form.layout()->sizeConstraint(), QLayout::SetFixedSize);
    for (const BoxCase& c : kBoxes) {
        SCOPED_TRACE(c.name);
        QCheckBox* checkBox = box(form, c.name);
        ASSERT_NE(checkBox, nullptr);
        EXPECT_EQ(checkBox->text(), QString::fromUtf8(c.text));
        // The cast gives nullptr unless the box's direct parent is a group box, so a box moved
        // into a nested container fails here even if it still appears under the right title.
        const auto* group = qobject_cast<QGroupBox*>(checkBox->parentWidget());
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->title(), QString::fromUtf8(c.group));
    }
    const char* const kButtons[][2] = {
        {"Button1", "Ok"}, {"Button2", "Mégsem"}, {"Button3", "Súgó"}};
    for (const auto& button : kButtons) {
        const auto* pushButton = form.findChild<QPushButton*>(button[0]);
        ASSERT_NE(pushButton, nullptr) << button[0];
        EXPECT_EQ(pushButton->text(), QString::fromUtf8(button[1]));
    }

    // The spy has to exist before the click, since it records just the signals emitted after its
    // construction. at(0).at(0) is then the first argument of the first emission, the help page's
    // name.
    QSignalSpy help(&form, &TBeallitasokForm::HelpRequested);
    form.findChild<QPushButton*>("Button3")->click();
    ASSERT_EQ(help.count(), 1);
    EXPECT_EQ(help.at(0).at(0).toString(), "beallitasok.htm");
}

class SettingsDialogTest : public testing::Test
{
protected:
    // The settings file is constructed from the path "Vortil" without an extension, and what it
    // writes turns up as "Vortil.ini".
    std::string iniPath() const { return m_tree.path("Vortil.ini"); }

    // Runs the command with the user's act; records every grid-lines value applied.
    bool execute(const std::function<int(QDialog&)>& act)
    {
        // The expectation is queued first because the dialog opens and closes inside
        // ExecuteSettings. By the time that call returns, act has already run.
        m_dialogs.expectDialog("TBeallitasokForm", act);
        return m_form.ExecuteSettings(m_dialogs, m_file, "/home/u/a.VRT", m_settings,
                                      [this](bool on) { m_gridLines.push_back(on); });
    }

    // Flips every check box, then closes the dialog with button.
    static std::function<int(QDialog&)> flipAllAndPress(const char* button)
    {
        return [button](QDialog& dialog) {
            for (const BoxCase& c : kBoxes) {
                QCheckBox* checkBox = box(dialog, c.name);
                checkBox->setChecked(!checkBox->isChecked());
            }
            dialog.findChild<QPushButton*>(button)->click();
            // The act hands back what the button's click made of the dialog, not a fixed code, so
            // the command sees the same result as with a real user.
            return dialog.result();
        };
    }

    // Declared before m_file, whose initializer calls m_tree.path(). Members are initialized in
    // declaration order, so swapping them would use the tree before it is constructed.
    TempTree m_tree;
    TSettingsFile m_file{m_tree.path("Vortil")};
    TSettings m_settings;
    TBeallitasokForm m_form;
    testsupport::ScriptedDialogService m_dialogs;
    std::vector<bool> m_gridLines;
};

TEST_F(SettingsDialogTest, OkWritesTheEightKeysThenShowTip)
{
    // These two values are set by hand and the other members keep their TSettings defaults. The
    // FullScreen=1, AutoRunDisabled=1 and VRTAutoLoad=1 lines expected in the file below come from
    // those defaults.
    m_settings.NRHidden = true;
    m_settings.AutoBackup = false;
    const bool accepted = execute([](QDialog& dialog) {
        for (const BoxCase& c : kBoxes) {
            SCOPED_TRACE(c.name);
            const TSettings shown{.NRHidden = true, .AutoBackup = false};
            // The ShowTip row has no TSettings member, so its starting state is given directly:
            // with no INI file written beforehand, the box is expected to be checked.
            EXPECT_EQ(box(dialog, c.name)->isChecked(), c.value ? shown.*c.value : true);
        }
        box(dialog, "CellaRacsLathatoCB")->setChecked(false);
        box(dialog, "DhowTipOfDayCB")->setChecked(false);
        box(dialog, "ProtectedModeCB")->setChecked(false);
        dialog.findChild<QPushButton*>("Button1")->click();
        return dialog.result();
    });
    EXPECT_TRUE(accepted);
    EXPECT_FALSE(m_settings.GridLines);
    EXPECT_FALSE(m_settings.ProtectedMode);
    EXPECT_TRUE(m_settings.NRHidden);
    // Comparing whole vectors checks the number of calls as well as the value: a second call with
    // false would fail too.
    EXPECT_EQ(m_gridLines, std::vector<bool>{false});
    // The complete text is compared, so a changed key order or an extra key fails. The catalogue
    // path passed to the command comes first, ShowTip comes last, and the three boxes cleared
    // above appear as 0.
    EXPECT_EQ(readFile(iniPath()), "[Main]\n"
                                   "DefaultCatalog=/home/u/a.VRT\n"
                                   "FullScreen=1\n"
                                   "AutoRunDisabled=1\n"
                                   "NRHidden=1\n"
                                   "AutoBackup=0\n"
                                   "VRTAutoLoad=1\n"
                                   "ProtectedMode=0\n"
                                   "GridLines=0\n"
                                   "ShowTip=0\n");
}

TEST_F(SettingsDialogTest, CancelChangesNothingButTheGridLines)
{
    // The comment line and the absence of the other keys make a rewrite visible: a save would add
    // keys and the bytes would differ. GridLines=1 in the file also contradicts the false set in
    // m_settings below, which shows which of the two the callback receives.
    const std::string before = "; mine\n[Main]\nShowTip=0\nGridLines=1\n";
    m_tree.write("Vortil.ini", before);
    m_settings.GridLines = false;
    const TSettings original = m_settings;

    EXPECT_FALSE(execute(flipAllAndPress("Button2")));
    EXPECT_EQ(readFile(iniPath()), before);
    for (const BoxCase& c : kBoxes) {
        // ShowTip has no member to compare, so for that row the unchanged file above is the
        // evidence.
        if (c.value != nullptr) {
            EXPECT_EQ(m_settings.*c.value, original.*c.value) << c.name;
        }
    }
    // The flip had turned the grid-lines box on before Cancel, yet the callback gets false, the
    // stored setting, and gets it once.
    EXPECT_EQ(m_gridLines, std::vector<bool>{false});
}

TEST_F(SettingsDialogTest, AFailedWriteStillAppliesTheGridLines)
{
    // The folder "gone" is not created, so the file cannot be written and Ok ends in an exception.
    m_file = TSettingsFile(m_tree.path("gone/Vortil"));
    EXPECT_THROW(execute(flipAllAndPress("Button1")), platform::EIniFileException);
    // The flip turned grid lines from true to false. The settings in memory already hold the new
    // value when the exception leaves the command, and the callback has had it too, so a failed
    // write does not undo the choice for the running program.
    EXPECT_FALSE(m_settings.GridLines);
    EXPECT_EQ(m_gridLines, std::vector<bool>{false});
}

} // namespace
} // namespace app
