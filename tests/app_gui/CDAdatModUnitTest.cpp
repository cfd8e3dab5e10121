// The disc number and label dialog on its own: the "Ok" rule and the clash checks.
#include "app/gui/CDAdatModUnit.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "tests/app_core/UjCDUnitTestSupport.h"
#include "tests/support_qt/ScriptedDialogService.h"

namespace app {
namespace {

using testsupport::CatalogueTestTable;

// Discs 7 "Backup" and 12 "Fotók" in the catalogue; the dialog filled with disc 7.
class CDAdatModTest : public testing::Test
{
protected:
    // Disc 7 is both a catalogue entry and the disc being edited. That lets the clash tests below
    // find the disc's own number and label as well as those of disc 12.
    CDAdatModTest()
    {
        m_table.AddDisc(7, "Backup", 100, 1);
        m_table.AddDisc(12, "Fotók", 200, 1);
        m_form.SetTexts(QStringLiteral("7"), QStringLiteral("Backup"));
        m_form.FormActivate();
    }
    // setText emits textChanged but not textEdited, so the Ok rule must follow every change of the
    // text and not just typing, or these calls would leave the button in its old state.
    void Type(const QString& number, const QString& label)
    {
        m_form.findChild<QLineEdit*>("SorszE")->setText(number);
        m_form.findChild<QLineEdit*>("DiskLabE")->setText(label);
    }
    bool OkEnabled() const { return m_form.findChild<QPushButton*>("Button1")->isEnabled(); }

    // The table and the dialog service come before the form because its constructor takes both.
    // Destruction runs in reverse order, so they also outlive it.
    CatalogueTestTable m_table;
    testsupport::ScriptedDialogService m_dialogs;
    TCDAdatModForm m_form{m_table, m_dialogs};
};

TEST_F(CDAdatModTest, OkIsEnabledExactlyForTwoFilledTextsAndAWholeNumber)
{
    struct Case
    {
        const char* Name;
        const char* Number;
        const char* Label;
        bool Enabled;
    };
    // The whole number text has to convert: "8a" and "8,5" are refused although they start with a
    // digit. A leading blank, a $ prefix for hexadecimal ($1F is 31) and a minus sign pass, so Ok
    // says nothing about the range. A label of blanks counts as empty.
    const Case kCases[] = {
        {"both filled", "8", "Új", true},
        {"blank label", "8", "   ", false},
        {"empty label", "8", "", false},
        {"empty number", "", "Új", false},
        {"blank number", "  ", "Új", false},
        {"no whole number", "8a", "Új", false},
        {"fraction", "8,5", "Új", false},
        {"leading blanks are read", " 8", "Új", true},
        {"hexadecimal as the platform reads it", "$1F", "Új", true},
        {"negative", "-3", "Új", true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        Type(QString::fromUtf8(c.Number), QString::fromUtf8(c.Label));
        EXPECT_EQ(OkEnabled(), c.Enabled);
    }
    // The command's filling runs the rule too.
    m_form.SetTexts(QString(), QStringLiteral("x"));
    EXPECT_FALSE(OkEnabled());
    m_form.SetTexts(QStringLiteral("3"), QStringLiteral("x"));
    EXPECT_TRUE(OkEnabled());
}

TEST_F(CDAdatModTest, ChangedTextsAreCheckedAgainstTheOtherDiscsNumberFirst)
{
    struct Case
    {
        const char* Name;
        const char* Number;
        const char* Label;
        // Captions of the warnings in the order they must appear. An empty list means that the
        // dialog closes as accepted without a question.
        std::vector<const char*> Boxes;
    };
    // The texts are compared as typed before the catalogue is searched. "007" differs from "7" as
    // text, so the check runs, reads it as 7 and finds the disc itself; "BACKUP" likewise matches
    // "Backup" regardless of case. In the last case the number warning does not end the checks,
    // because "fotók" still matches "Fotók" and brings up the second box.
    const Case kCases[] = {
        {"unchanged texts are stored without checks", "7", "Backup", {}},
        {"a free number and label", "8", "Új lemez", {}},
        {"another disc's number", "12", "Backup", {"Lemez sorszáma"}},
        {"7 to 007 is the disc's own number", "007", "Backup", {"Lemez sorszáma"}},
        {"a case-only relabel is the disc's own label",
         "7",
         "BACKUP",
         {"Nyilvántartott lemez címke"}},
        {"both clash, number first",
         "12",
         "fotók",
         {"Lemez sorszáma", "Nyilvántartott lemez címke"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        // A fresh service and form for each case keep dialogs.boxes() down to the warnings of that
        // case. The table is shared, since the checks leave the discs as they are.
        testsupport::ScriptedDialogService dialogs;
        TCDAdatModForm form(m_table, dialogs);
        form.SetTexts(QStringLiteral("7"), QStringLiteral("Backup"));
        form.FormActivate();
        form.findChild<QLineEdit*>("SorszE")->setText(QString::fromUtf8(c.Number));
        form.findChild<QLineEdit*>("DiskLabE")->setText(QString::fromUtf8(c.Label));
        for (const char* box : c.Boxes) {
            dialogs.expectBox(QString::fromUtf8(box));
        }
        // Clears the result so that Accepted can come only from this click. 0 is also
        // QDialog::Rejected, so the comparison below tells accepted from not accepted and no more.
        form.setResult(0);
        form.Button1Click();
        EXPECT_EQ(form.result(), c.Boxes.empty() ? QDialog::Accepted : 0);
        for (const platform::MessageBoxRequest& box : dialogs.boxes()) {
            EXPECT_EQ(box.caption, QString::fromUtf8("Figyelmeztetés"));
            EXPECT_EQ(box.icon, platform::MsgIcon::Warning);
        }
    }
}

TEST_F(CDAdatModTest, ShowsItsTextsAndAsksForItsHelpTopic)
{
    EXPECT_EQ(m_form.windowTitle(), QString::fromUtf8("CD azonosító módosítás"));
    // The constant keeps CR LF line ends while the label shows plain LF, so the expected text is
    // converted before comparing.
    EXPECT_EQ(m_form.findChild<QLabel*>("Label1")->text(),
              QString::fromUtf8(TCDAdatModForm::kLabel1Text).replace("\r\n", "\n"));
    // left(50) counts UTF-16 units, not UTF-8 bytes: the sentence with its trailing blank has 48
    // characters and the line end adds two. Counting bytes would cut the text earlier because of
    // the accented letters.
    EXPECT_EQ(QString::fromUtf8(TCDAdatModForm::kLabel1Text).left(50),
              QString::fromUtf8("Most lehetősége van a CD azonosítót módosítani. \r\n"));
    QString topic;
    // The lambda writes to a local through a reference, which holds because the click below emits
    // the signal while topic is still in scope.
    QObject::connect(&m_form, &TCDAdatModForm::HelpRequested,
                     [&](const QString& asked) { topic = asked; });
    m_form.findChild<QPushButton*>("Button3")->click();
    EXPECT_EQ(topic, "cdadatmod.htm");
    // Typing is limited; a longer text that the command fills in is taken whole.
    auto* number = m_form.findChild<QLineEdit*>("SorszE");
    number->clear();
    // Eight keys are sent and six digits stay. The seven digits and 65 letters passed to SetTexts
    // afterwards must survive uncut, so the typing limit may not shorten what the command fills
    // in.
    QTest::keyClicks(number, "12345678");
    EXPECT_EQ(number->text(), "123456");
    m_form.SetTexts(QStringLiteral("1234567"), QString(65, QLatin1Char('x')));
    EXPECT_EQ(m_form.NumberText().size(), 7);
    EXPECT_EQ(m_form.LabelText().size(), 65);
}

} // namespace
} // namespace app
