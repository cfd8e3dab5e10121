/*
 * Tests the find window: its texts, its placement and the way repeated presses of Button1 walk
 * through the catalogue. The fixture builds two discs with one matching file each, and a recording
 * view takes the place of the main window, logging selections as text from which the tests read
 * the hit. A search continues from its last hit until the text changes, nothing more is found, the
 * window is activated after the table has moved, or the window is shown anew.
 */
#include "app/gui/KeresUnit.h"

#include <string>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include "app/core/KeresUnit_Find.h"
#include "tests/app_core/FindCatalogue.h"
#include "tests/support_qt/ScriptedDialogService.h"

namespace app {
namespace {

const char* const kNotFound = "Nem található az adatok közt a keresett szövegrész.";

TEST(KeresFormLook, TextsFlagsAndHelp)
{
    apptest::FindCatalogue catalogue;
    apptest::RecordingView view;
    TFindWalk walk(catalogue.Table, view);
    testsupport::ScriptedDialogService dialogs;
    TKeresForm form(walk, dialogs);
    EXPECT_EQ(form.objectName(), "TKeresForm");
    EXPECT_EQ(form.windowTitle(), "Keresés");
    EXPECT_FALSE(form.isModal());
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    const char* const kTexts[][2] = {
        {"Label1", "Kérem adja meg a keresendő állomány nevének egy részét:"},
        {"Label2", "Ha megtalálta a keresett szövegrészt a program, \na főablakban aláhúzásra "
                   "kerül a találat."},
    };
    for (const auto& text : kTexts) {
        const auto* label = form.findChild<QLabel*>(text[0]);
        ASSERT_NE(label, nullptr) << text[0];
        EXPECT_EQ(label->text(), QString::fromUtf8(text[1]));
    }
    const auto* box = form.findChild<QCheckBox*>("KerMEGJCB");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Keresés a megjegyzés szövegben is    (lassabb keresés)");
    EXPECT_FALSE(box->isChecked());
    const char* const kButtons[][2] = {
        {"Button1", "Keresés"}, {"Button2", "Mégsem"}, {"SugoB", "Súgó"}};
    for (const auto& button : kButtons) {
        const auto* pushButton = form.findChild<QPushButton*>(button[0]);
        ASSERT_NE(pushButton, nullptr) << button[0];
        EXPECT_EQ(pushButton->text(), QString::fromUtf8(button[1]));
    }
    EXPECT_TRUE(form.findChild<QPushButton*>("Button1")->isDefault());
    QSignalSpy help(&form, &TKeresForm::HelpRequested);
    form.findChild<QPushButton*>("SugoB")->click();
    ASSERT_EQ(help.count(), 1);
    EXPECT_EQ(help.at(0).at(0).toString(), "kereses.htm");
}

TEST(KeresFormLook, PlaceFollowsTheMainWindow)
{
    struct Case
    {
        QRect main;
        int bottomPanelTop, discListTop, width;
        QPoint expected;
    };
    // The expected x is the main window's left edge plus half its width, minus half the find
    // window's width: 100 + 400 - 150 = 350. The expected y is its top edge plus both offsets plus
    // 50: 50 + 400 + 30 + 50 = 530. Negative results stay as they are: -20 + 50 - 100 = -70.
    const Case kCases[] = {
        {QRect(100, 50, 800, 600), 400, 30, 300, QPoint(350, 530)},
        // Whole-number halves of odd widths.
        {QRect(0, 0, 801, 600), 10, 0, 301, QPoint(250, 60)},
        {QRect(-20, -5, 100, 100), 0, 0, 200, QPoint(-70, 45)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(TKeresForm::PlaceFor(c.main, c.bottomPanelTop, c.discListTop, c.width),
                  c.expected);
    }
}

class KeresFormTest : public testing::Test
{
protected:
    KeresFormTest()
    {
        const std::int32_t alfa = m_catalogue.Disc(1, "ALFA", 0x1234);
        const std::int32_t kepek = m_catalogue.Folder(alfa, 1, "Kepek");
        // "Titkos" stands only in this file's comment and in no name, so a hit on it proves that
        // comments were searched.
        m_strand = m_catalogue.File(alfa, kepek, "strand.jpg", "Titkos");
        const std::int32_t beta = m_catalogue.Disc(2, "BETA", 0x5678);
        // Lies on the second disc, so going on from the first hit has to cross from one disc to
        // the next.
        m_strand2 = m_catalogue.File(beta, 1, "strand2.jpg");
        m_view.Discs = {alfa, beta};
    }

    QPushButton* button1() const { return m_form.findChild<QPushButton*>("Button1"); }
    void type(const char* text) { m_form.findChild<QLineEdit*>("FindTextE")->setText(text); }
    void activate()
    {
        // The event is delivered directly and handled before the call returns, so the window need
        // not be shown or hold the real focus.
        QEvent event(QEvent::WindowActivate);
        QCoreApplication::sendEvent(&m_form, &event);
    }
    // Presses Button1; the id of the item then selected in the contents list, or -1.
    std::int32_t press()
    {
        // Clears the log first, so a press that finds nothing cannot report the hit of an earlier
        // one.
        m_view.Calls.clear();
        m_form.Button1Click();
        // Takes the last selection logged and skips the five characters of "item ", so "item 7"
        // gives 7.
        const std::size_t item = m_view.Calls.rfind("item ");
        return item == std::string::npos ? -1 : std::stoi(m_view.Calls.substr(item + 5));
    }

    apptest::FindCatalogue m_catalogue;
    apptest::RecordingView m_view;
    TFindWalk m_walk{m_catalogue.Table, m_view};
    testsupport::ScriptedDialogService m_dialogs;
    TKeresForm m_form{m_walk, m_dialogs};
    std::int32_t m_strand, m_strand2;
};

TEST_F(KeresFormTest, Button1NeedsATextThatIsNotBlank)
{
    // The last text is a no-break space in UTF-8. It counts as text here, although Qt itself
    // classes that character as a space.
    const struct
    {
        const char* text;
        bool enabled;
    } kCases[] = {{"", false}, {"   ", false}, {"\t ", false}, {" a ", true}, {"\xC2\xA0", true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        type(c.text);
        EXPECT_EQ(button1()->isEnabled(), c.enabled);
    }
}

TEST_F(KeresFormTest, NextHitsThenNotFoundThenFromTheFirstAgain)
{
    activate();
    type("strand");
    EXPECT_EQ(press(), m_strand);
    EXPECT_EQ(button1()->text(), "Következő");
    EXPECT_EQ(press(), m_strand2);
    // Both matching files have been visited, so the third press runs off the end and needs its box
    // queued beforehand.
    m_dialogs.expectBox(kNotFound);
    EXPECT_EQ(press(), -1);
    ASSERT_EQ(m_dialogs.boxes().size(), 1u);
    EXPECT_EQ(m_dialogs.boxes()[0].caption, "Keresés");
    EXPECT_EQ(m_dialogs.boxes()[0].icon, platform::MsgIcon::None);
    EXPECT_EQ(m_dialogs.boxes()[0].buttons, platform::MsgButtons::mbOK);
    EXPECT_EQ(button1()->text(), "Keresés");
    // The forgotten text makes the next press begin at the first record, although the edit still
    // holds the same word.
    EXPECT_EQ(m_form.LastSearchText(), "");
    EXPECT_EQ(press(), m_strand);
}

TEST_F(KeresFormTest, ChangedTextStartsFromTheFirstRecord)
{
    activate();
    type("strand");
    EXPECT_EQ(press(), m_strand);
    type("strand2");
    EXPECT_EQ(press(), m_strand2);
    // The last hit was the second file, so finding the first one again shows that the search did
    // not simply go on from there.
    type("strand");
    EXPECT_EQ(press(), m_strand);
}

TEST_F(KeresFormTest, CommentsAreSearchedOnlyWithTheBox)
{
    activate();
    // Written in lower case while the comment has "Titkos", so the search must ignore case.
    type("titkos");
    m_dialogs.expectBox(kNotFound);
    EXPECT_EQ(press(), -1);
    m_form.findChild<QCheckBox*>("KerMEGJCB")->setChecked(true);
    EXPECT_EQ(press(), m_strand);
}

TEST_F(KeresFormTest, ClickInTheMainWindowBetweenPressesStartsOver)
{
    activate();
    type("strand");
    EXPECT_EQ(press(), m_strand);
    // The main window took the focus; pressing again activates the find window first.
    m_catalogue.Table.Last();
    activate();
    // Activation alone resets the caption and the remembered text, before the button is pressed
    // again.
    EXPECT_EQ(button1()->text(), "Keresés");
    EXPECT_EQ(m_form.LastSearchText(), "");
    EXPECT_EQ(press(), m_strand);
}

TEST_F(KeresFormTest, AWalkKeepsButton1DisabledAndIgnoresActivation)
{
    activate();
    type("strand");
    EXPECT_EQ(press(), m_strand);
    bool enabledDuringWalk = true;
    // Runs in the middle of a walk and does what would otherwise restart the search or enable the
    // button: activation, a text change and a move of the table.
    m_view.OnPump = [&] {
        activate();
        m_form.FindTextEChange();
        // Starts as true and turns false once the button is found disabled, so the check below
        // also proves that this function ran.
        enabledDuringWalk = enabledDuringWalk && button1()->isEnabled();
        m_catalogue.Table.First();
    };
    // The walk reaches the second file even though the table was sent back to its first record, so
    // it does not depend on the table staying put.
    EXPECT_EQ(press(), m_strand2);
    EXPECT_FALSE(enabledDuringWalk);
    EXPECT_TRUE(button1()->isEnabled());
    EXPECT_EQ(button1()->text(), "Következő");
    EXPECT_EQ(m_form.LastSearchText(), "strand");
}

TEST_F(KeresFormTest, ShowForForgetsTheLastHitAndPlacesTheWindow)
{
    activate();
    type("strand");
    EXPECT_EQ(press(), m_strand);
    const QRect main(100, 50, 800, 600);
    m_form.ShowFor(main, 400, 30);
    EXPECT_TRUE(m_form.isVisible());
    // The id -1 means that there is no last hit.
    EXPECT_EQ(m_walk.LastFoundId(), -1);
    // The real frame width is used, since the centring depends on it.
    EXPECT_EQ(m_form.frameGeometry().topLeft(),
              TKeresForm::PlaceFor(main, 400, 30, m_form.frameGeometry().width()));
    m_form.Button2Click();
    EXPECT_FALSE(m_form.isVisible());
}

} // namespace
} // namespace app
