/*
 * Checks how the data module sets up its tables and how its progress handler drives the loading
 * window. A report carries a percentage and a code: load and save reports show the window, set its
 * text and bar and hide it at 100, while other codes leave it alone. The tests call the handler
 * themselves, so no real load or save is needed. The window's own properties and the check that a
 * catalogue is open, with its error box, are covered too.
 */
#include "app/gui/DMUnit.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>

#include "app/gui/BetoltesProgUnit.h"
#include "platform/qt/MessagePump.h"
#include "tests/support_qt/ScriptedDialogService.h"

namespace app {
namespace {

TEST(TDMTest, TablesCarryTheirSettings)
{
    using dmq::ProgressBit;
    // The flags are a bit set built from the progress codes. These three bits are common to the
    // four tables, and MemTable adds the one for packing.
    const dmq::TdmqProgressCodes loadSaveCopy =
        ProgressBit(dmq::mtpcLoad) | ProgressBit(dmq::mtpcSave) | ProgressBit(dmq::mtpcCopy);
    struct TableCase
    {
        const char* name;
        // A pointer to member lets the loop reach each table of the one dm below, so a new table
        // needs just a new row.
        dmq::TdmqMemTable TDM::*table;
        int attachMaxCount;
        dmq::TdmqProgressCodes progressFlags;
        bool hasProgressHandler;
    };
    const TableCase kTables[] = {
        {"MemTable", &TDM::MemTable, 2, loadSaveCopy | ProgressBit(dmq::mtpcPack), true},
        {"TypMemTable", &TDM::TypMemTable, 1, loadSaveCopy, false},
        {"QueryMemT", &TDM::QueryMemT, 1, loadSaveCopy, false},
        {"ExpMemT", &TDM::ExpMemT, 1, loadSaveCopy, false},
    };
    TDM dm;
    for (const TableCase& c : kTables) {
        SCOPED_TRACE(c.name);
        dmq::TdmqMemTable& table = dm.*c.table;
        EXPECT_EQ(table.Name(), c.name);
        EXPECT_EQ(table.AttachMaxCount(), c.attachMaxCount);
        EXPECT_EQ(table.ProgressFlags(), c.progressFlags);
        EXPECT_EQ(table.LocaleID(), 1024u);
        EXPECT_FALSE(table.EnableVersioning());
        EXPECT_EQ(table.FilterOptions(), 0);
        EXPECT_EQ(table.FieldDefs().Count(), 0);
        EXPECT_FALSE(table.Active());
        // The handler is a callable that converts to false while unset. MemTable alone has one, so
        // work on the other three tables does not move the window.
        EXPECT_EQ(static_cast<bool>(table.OnProgress), c.hasProgressHandler);
    }
    EXPECT_FALSE(dm.CatalogueModified);
}

class ProgressTest : public ::testing::Test
{
protected:
    // Gives the window a bar value and a text that no report in these tests produces. A test that
    // expects no change can then tell "left alone" from "set to 0" or "cleared".
    ProgressTest()
    {
        dm.SetProgressWindow(&form, &pump);
        form.ProgressBar1()->setValue(37);
        form.UzenetL()->setText(QStringLiteral("előző"));
    }
    // The body runs before the members are destroyed, so dm has let go of both pointers by the
    // time the window and the pump are gone.
    ~ProgressTest() override { dm.SetProgressWindow(nullptr, nullptr); }

    TBetoltesProgForm form;
    platform::MessagePump pump;
    TDM dm;
};

// One report and the window's state after it. The bar follows the percentage up to 98 and stays
// there: 99 does not move it, and 100 hides the window with the bar still at 98.
struct ProgressStep
{
    int percentage;
    bool visible;
    int bar;
};

// The engine's reports of one load or save and what the window shows after each.
const ProgressStep kProgressSteps[] = {
    {0, true, 0}, {1, true, 1}, {50, true, 50}, {98, true, 98}, {99, true, 98}, {100, false, 98},
};

TEST_F(ProgressTest, LoadAndSaveShowTheWindowAndHideItAtTheEnd)
{
    struct CodeCase
    {
        dmq::TdmqProgressCode code;
        const char* text;
    };
    const CodeCase kCodes[] = {
        {dmq::mtpcLoad, "Betöltés folyamatban, kérem várjon..."},
        {dmq::mtpcSave, "Adatok tárolása folyamatban, kérem várjon..."},
    };
    for (const CodeCase& c : kCodes) {
        SCOPED_TRACE(c.text);
        // The second code starts where the first ended, with a hidden window and the bar at 98, so
        // its 0 step also proves that a new run shows the window again and resets the bar.
        for (const ProgressStep& step : kProgressSteps) {
            SCOPED_TRACE(step.percentage);
            dm.MemTable.OnProgress(dm.MemTable, step.percentage, c.code);
            EXPECT_EQ(form.isVisible(), step.visible);
            EXPECT_EQ(form.ProgressBar1()->value(), step.bar);
            EXPECT_EQ(form.UzenetL()->text(), QString::fromUtf8(c.text));
        }
    }
}

TEST_F(ProgressTest, OtherCodesChangeNothing)
{
    for (dmq::TdmqProgressCode code : {dmq::mtpcPack, dmq::mtpcCopy, dmq::mtpcEmpty}) {
        SCOPED_TRACE(static_cast<int>(code));
        for (const ProgressStep& step : kProgressSteps) {
            dm.MemTableProgress(dm.MemTable, step.percentage, code);
            EXPECT_FALSE(form.isVisible());
            EXPECT_EQ(form.ProgressBar1()->value(), 37);
            EXPECT_EQ(form.UzenetL()->text(), QStringLiteral("előző"));
        }
    }
    // A copy that finishes while a load is under way must not close the load's window: after load
    // 0 and copy 100 it is still visible.
    dm.MemTableProgress(dm.MemTable, 0, dmq::mtpcLoad);
    dm.MemTableProgress(dm.MemTable, 100, dmq::mtpcCopy);
    EXPECT_TRUE(form.isVisible());
}

TEST(BetoltesProgFormTest, IsTheBorderlessProgressWindow)
{
    TBetoltesProgForm form;
    EXPECT_EQ(form.objectName(), "TBetoltesProgForm");
    EXPECT_EQ(form.windowTitle(), "Betöltés...");
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(form.size(), QSize(381, 76));
    auto* label = form.findChild<QLabel*>("UzenetL");
    auto* bar = form.findChild<QProgressBar*>("ProgressBar1");
    ASSERT_NE(label, nullptr);
    ASSERT_NE(bar, nullptr);
    // The accessors have to return the same widgets that are found by name, since the handler's
    // tests read the window through them.
    EXPECT_EQ(label, form.UzenetL());
    EXPECT_EQ(bar, form.ProgressBar1());
    EXPECT_TRUE(label->alignment().testFlag(Qt::AlignHCenter));
    // Plain text keeps a message that contains markup characters from being rendered as rich text.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);

    // A message can show the window by itself, without a percentage report before it.
    form.ShowMessage(QStringLiteral("Régi adatállomány konvertálása"));
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(label->text(), QStringLiteral("Régi adatállomány konvertálása"));
}

TEST(TDMTest, CatalogueOpenReportsAMissingCatalogue)
{
    TDM dm;
    testsupport::ScriptedDialogService dialogs;
    dialogs.expectBox(QStringLiteral("Hiba"));
    EXPECT_FALSE(dm.CatalogueOpen(dialogs));
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    const platform::MessageBoxRequest& box = dialogs.boxes()[0];
    EXPECT_EQ(box.icon, platform::MsgIcon::Error);
    EXPECT_EQ(box.caption, "Hiba");
    EXPECT_EQ(box.buttons, platform::MsgButtons::mbOK);
    // The request is compared as it was passed to the service, including the bare CR that
    // separates the two sentences.
    EXPECT_EQ(box.text,
              QString::fromUtf8(
                  "Nincs aktuális adatbázis betöltve, így nem lehet a kért műveleteket "
                  "elvégezni!\rNyisson meg egy CD katalógos állományt vagy hozzon létre újat a "
                  "\"Vortil\" főmenü alatt, majd próbálja újra."));
    dialogs.verify();

    // An open table without a record is enough: the check asks whether a catalogue is open, not
    // whether it has content. The box count staying at 1 shows that no second message appeared.
    DefineCatalogueFields(dm.MemTable);
    dm.MemTable.Open();
    EXPECT_TRUE(dm.CatalogueOpen(dialogs));
    EXPECT_EQ(dialogs.boxes().size(), 1u);
}

} // namespace
} // namespace app
