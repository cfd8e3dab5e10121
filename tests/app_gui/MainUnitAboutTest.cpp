// The "Súgó" menu's product page, tip of the day and about box, and the start-up's newer-version
// notice and tip.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>

#include "app/core/BuildSettings.h"
#include "app/gui/AboutUnit.h"
#include "app/gui/LabelL.h"
#include "app/gui/TipUnit.h"
#include "platform/Random.h"
#include "tests/app_gui/MainUnitFixture.h"

namespace app::maintest {
namespace {

// Expected addresses are built from MakerWebSite() rather than written out, so the tests follow
// whatever site the program is set to.
QString Web()
{
    return QString::fromStdString(MakerWebSite());
}

// Answers every draw with Next; counts the seeds.
class ScriptedRandom : public platform::RandomSource
{
public:
    void Randomize(platform::TDateTime) override { ++Seeds; }
    // The bound is ignored, so a test can set Next to whatever draw it needs, such as 80 or 81.
    int Random(int) override { return Next; }

    int Next = 0;
    int Seeds = 0;
};

class MainAboutTest : public MainFormFixture
{
protected:
    // The random source is set before the form is activated, because activation may draw from it.
    void SetUp() override
    {
        Create();
        m_form->SetRandomSource(m_random);
    }
    // The tip dialog as the test plays it: records what it showed and leaves the show-at-start
    // box as untick says.
    struct TipSeen
    {
        // The state of the box as the program set it, read before the test changes it.
        bool ShowAtStart = false;
        QString Text;
    };
    void ExpectTipAndSet(bool showAtStart, std::vector<TipSeen>& seen)
    {
        // The handler runs later, when the program shows the dialog, so seen must live until then;
        // showAtStart is copied. The entry is pushed before setChecked, which keeps the program's
        // own state apart from the state the test leaves behind.
        m_dialogs->expectDialog("LMDTipDlg1", [&seen, showAtStart](QDialog& dialog) {
            auto* box = dialog.findChild<QCheckBox*>("ShowAtStart");
            seen.push_back({box->isChecked(), dynamic_cast<TTipDlg&>(dialog).TipText()});
            box->setChecked(showAtStart);
            return int(QDialog::Accepted);
        });
    }
    // Plays a complete start-up with a new form, so pointers into the earlier form are no longer
    // valid. Settings, the clock and the expected dialogs must be prepared before the call, since
    // FormActivate shows the dialogs and verify checks them before returning. The program file's
    // name decides the mode: "Vortil.DLL" starts the viewer.
    void Start(const std::string& program = "Vortil")
    {
        fs::remove(m_program);
        Program(program);
        Create();
        m_form->SetRandomSource(m_random);
        m_form->FormActivate();
        m_dialogs->verify();
    }

    ScriptedRandom m_random;
};

TEST_F(MainAboutTest, TheHelpMenuEndsWithTheProductPageTheTipAndTheAboutBox)
{
    std::vector<std::string> items;
    // Turns the menu into text, a separator as "-" and a command as its object name and caption,
    // so that one comparison covers order, names and captions.
    for (const QAction* action : Child<QMenu>("Sg1")->actions()) {
        items.push_back(action->isSeparator() ? "-"
                                              : action->objectName().toStdString() + " " +
                                                    action->text().toStdString());
    }
    EXPECT_EQ(items,
              (std::vector<std::string>{"Sg2 Súgó", "jdonsgok1 Újdonságok", "-",
                                        "AVortilhonlapja1 A Vortil honlapja...",
                                        "Naptippje1 Nap tippje...", "-", "Nvjegy1 Névjegy"}));

    Child<QAction>("AVortilhonlapja1")->trigger();
    EXPECT_EQ(m_opener.Addresses, QStringList{Web() + "/hun/prg_vortil.htm"});
    // The page has to go out as a web address, not as a file to be opened.
    EXPECT_TRUE(m_opener.Files.isEmpty());
}

TEST_F(MainAboutTest, TheTipDialogHoldsTheEighteenTipsInOrder)
{
    TTipDlg& tip = m_form->TipDialog();
    EXPECT_EQ(tip.objectName(), "LMDTipDlg1");
    EXPECT_EQ(tip.windowTitle(), "Vortil");
    EXPECT_EQ(tip.Header(), "Nap tippje:");
    EXPECT_EQ(tip.parentWidget(), m_form.get());
    const QStringList& tips = tip.Tips();
    ASSERT_EQ(tips.size(), 18);
    EXPECT_EQ(tips[0], "Tudta, hogy nem csak állományoknak adhat megjegyzést vagy tetszőleges "
                       "kategóriát, hanem mappának és CD-nek is...");
    EXPECT_EQ(tips[5], "Az aktuális, megnyitott CD katalógus-állomány nevét a főablak alján, a "
                       "státuszsorban olvashatja. Az adatállományról bővebb információkat a "
                       "Ctrl-I leütésével kaphat. ");
    // This tip contains the web site, so it is put together with Web() like the program's other
    // addresses.
    EXPECT_EQ(tips[9], "Legyen mindig naprakész!   A program friss kiadását a " + Web() +
                           " címen találhatja.");
    EXPECT_EQ(tips[10], "A szűrés felgyorsítható ha nem csak szövegrészt ad meg, hanem beállít "
                        "egy kategóriát is, ha a szűrés nem indokolja a \"<Minden "
                        "kategóriában>\" használatát.");
    EXPECT_EQ(tips[13], "Új CD beolvasásakor tetszőleges, hosszabb név is adható a lemeznek. Ez "
                        "megkönnyíti a késöbbi azonosítást is.");
    EXPECT_EQ(tips[14], "Ne feledje!  A Vortil adatállományokról (*.VRT) érdemes időközönként "
                        "biztonsági másolatot készítenie!");
    EXPECT_EQ(tips[16], "A megjelenő listák szabadon rendezhetőek a Nézet főmenü segítségével... ");
    EXPECT_EQ(tips[17], "Ha új katalógust hoz létre, vagy egy másik katalógust nyit meg, a "
                        "program automatikusan tárolja az aktuális katalógus-állomány "
                        "módosításait.");
    for (const QString& text : tips) {
        EXPECT_FALSE(text.isEmpty());
    }

    // Next and previous go round.
    EXPECT_EQ(tip.CurrentTip(), 0);
    // Previous from tip 0 wraps to 17, the last of the eighteen. Two steps forward then go 17, 0,
    // 1, which crosses the end in the other direction as well.
    tip.findChild<QPushButton*>("PrevB")->click();
    EXPECT_EQ(tip.CurrentTip(), 17);
    EXPECT_EQ(tip.TipText(), tips[17]);
    tip.findChild<QPushButton*>("NextB")->click();
    tip.findChild<QPushButton*>("NextB")->click();
    EXPECT_EQ(tip.CurrentTip(), 1);
    EXPECT_EQ(tip.TipText(), tips[1]);
}

TEST_F(MainAboutTest, UntickingShowAtStartWritesShowTipOffAndOnlyTheMenuShowsTheTipThen)
{
    // ShowTip is left out, so the ticked box seen below proves that a missing entry means the tip
    // is shown.
    Settings("DefaultCatalog=\nFullScreen=0\n");
    std::vector<TipSeen> seen;
    ExpectTipAndSet(false, seen);
    Start();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].ShowAtStart);
    EXPECT_EQ(seen[0].Text, m_form->TipDialog().Tips()[0]);
    EXPECT_NE(Ini().find("ShowTip=0"), std::string::npos);

    // The next start shows no tip.
    NewScript();
    // No dialog is expected here, so an empty dialog list shows that ShowTip=0 was read back from
    // the file.
    Start();
    EXPECT_TRUE(m_dialogs->dialogs().isEmpty());
    EXPECT_NE(Ini().find("ShowTip=0"), std::string::npos);

    // The menu command still does, with the box as ShowTip has it; left so, nothing is written.
    const std::string before = Ini();
    ExpectTipAndSet(false, seen);
    Child<QAction>("Naptippje1")->trigger();
    m_dialogs->verify();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[1].ShowAtStart);
    // The whole file is compared, so rewriting any entry would be noticed and not just a changed
    // ShowTip.
    EXPECT_EQ(Ini(), before);

    // Ticked again, and the next showing goes on with the next tip.
    ExpectTipAndSet(true, seen);
    Child<QAction>("Naptippje1")->trigger();
    m_dialogs->verify();
    ASSERT_EQ(seen.size(), 3u);
    // The form made by the second Start has shown one tip from the menu by now, so this second
    // showing is at index 1.
    EXPECT_EQ(seen[2].Text, m_form->TipDialog().Tips()[1]);
    EXPECT_NE(Ini().find("ShowTip=1"), std::string::npos);
    NewScript();
    ExpectTipAndSet(true, seen);
    Start();
    EXPECT_EQ(seen.size(), 4u);
}

TEST_F(MainAboutTest, TheNoticeComesOnItsDaysBeforeTheFullScreenStepAndTheTip)
{
    // FullScreen is left out too, and every case below ends with a maximised window.
    Settings("DefaultCatalog=\n");
    struct Case
    {
        const char* name;
        platform::TDateTime day;
        int random;
        const char* program;
        QStringList dialogs;
    };
    // The first two cases sit on either side of the limit: on 10 October a draw of 81 brings the
    // notice and 80 does not. On the 16th even 99 brings none, and the viewer shows neither
    // dialog.
    const Case kCases[] = {
        {"due", platform::EncodeDate(2008, 10, 10), 81, "Vortil", {"T_VanUjVerForm", "LMDTipDlg1"}},
        {"not drawn above 80", platform::EncodeDate(2008, 10, 10), 80, "Vortil", {"LMDTipDlg1"}},
        {"not the day", platform::EncodeDate(2008, 10, 16), 99, "Vortil", {"LMDTipDlg1"}},
        {"a viewer package's program", platform::EncodeDate(2008, 10, 10), 99, "Vortil.DLL", {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        m_clock.set(c.day + platform::EncodeTime(10, 0, 0, 0));
        // Assigning a new value puts Seeds back to 0, so the count below belongs to this case
        // alone.
        m_random = ScriptedRandom();
        m_random.Next = c.random;
        // Starts as true so that the check below fails if the notice's handler did not run. The
        // handler stores false when the notice comes before the window is maximised.
        bool maximisedAtNotice = true;
        if (c.dialogs.contains("T_VanUjVerForm")) {
            m_dialogs->expectDialog("T_VanUjVerForm", [&](QDialog& notice) {
                maximisedAtNotice = m_form->windowState() & Qt::WindowMaximized;
                EXPECT_EQ(notice.windowTitle(), "Vortil frissítési információk");
                EXPECT_EQ(notice.parentWidget(), m_form.get());
                // Its link opens the web site through the program's service.
                auto* link = notice.findChild<TLabelL*>("URLLabel1");
                // A press without a release is enough, because a URL label makes its call on the
                // press.
                QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1),
                                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(link, &press);
                return int(QDialog::Accepted);
            });
        }
        if (c.dialogs.contains("LMDTipDlg1")) {
            ExpectTip();
        }
        Start(c.program);
        // The list holds the names in the order of showing, so this also proves that the notice
        // comes before the tip.
        EXPECT_EQ(m_dialogs->dialogs(), c.dialogs);
        // A normal start seeds the source once; the viewer start does not touch it.
        EXPECT_EQ(m_random.Seeds, std::string(c.program) == "Vortil" ? 1 : 0);
        if (c.dialogs.contains("T_VanUjVerForm")) {
            EXPECT_FALSE(maximisedAtNotice);
            EXPECT_EQ(m_opener.Addresses, QStringList{Web()});
        }
        EXPECT_TRUE(m_form->windowState() & Qt::WindowMaximized);
        NewScript();
        m_opener.Addresses.clear();
        // The data module outlives the form that each Start replaces, so its tables are made
        // writable again for whatever uses them next.
        m_dm.TypMemTable.Close();
        m_dm.TypMemTable.SetReadOnly(false);
        m_dm.MemTable.SetReadOnly(false);
    }
}

TEST_F(MainAboutTest, TheAboutBoxHoldsTheConverterLoadedWhileItIsOpen)
{
    m_converter.Info = "VRTImport.so - információ";
    bool loadedInside = false;
    // The state is sampled inside the handler, since the converter is free again by the time
    // trigger returns.
    m_dialogs->expectDialog("TAboutForm", [&](QDialog& about) {
        loadedInside = m_converter.ConverterLoaded();
        EXPECT_EQ(about.windowTitle(), "Névjegy");
        EXPECT_EQ(about.parentWidget(), m_form.get());
        dynamic_cast<TAboutForm&>(about).LabelL1Click();
        return int(QDialog::Accepted);
    });
    m_dialogs->expectBox("Adatkonvertáló modulról információk");
    Child<QAction>("Nvjegy1")->trigger();
    m_dialogs->verify();
    EXPECT_TRUE(loadedInside);
    EXPECT_FALSE(m_converter.ConverterLoaded());
    // The calls are nested: opening the box loads (1), asking for information loads again (2), and
    // the two frees go back to 1 and 0. The inner free therefore leaves the library loaded for the
    // open box.
    EXPECT_EQ(m_converter.CallNames(),
              (std::vector<std::string>{"Load", "Load", "DLLInfo", "Free", "Free"}));
    EXPECT_EQ(m_dialogs->boxes().back().text, "VRTImport.so - információ");

    // One box for the whole run; without the library it shows no information.
    QDialog* first = m_form->findChild<QDialog*>("TAboutForm");
    // A fresh binding empties the call list and the load state, so the second opening is judged by
    // itself.
    m_converter = testsupport::FakeConverterBinding();
    m_converter.LibraryPresent = false;
    m_dialogs->expectDialog("TAboutForm", [&](QDialog& about) {
        EXPECT_EQ(&about, first);
        dynamic_cast<TAboutForm&>(about).LabelL1Click();
        return int(QDialog::Accepted);
    });
    Child<QAction>("Nvjegy1")->trigger();
    m_dialogs->verify();
    // The count stays at the one box from the first opening, so the missing library brought no
    // message.
    EXPECT_EQ(m_dialogs->boxes().size(), 1u);
    // DLLInfo is missing, yet the loads and frees still pair up: a failed load is followed by its
    // free as well.
    EXPECT_EQ(m_converter.CallNames(), (std::vector<std::string>{"Load", "Load", "Free", "Free"}));
}

TEST_F(MainAboutTest, InViewerModeTheCommandsHideWithTheirMenuAndNoTipComes)
{
    Settings("DefaultCatalog=\n");
    Start("Vortil.DLL");
    EXPECT_TRUE(m_dialogs->dialogs().isEmpty());
    EXPECT_FALSE(Child<QMenu>("Sg1")->menuAction()->isVisible());
    // The actions are checked besides the menu, because an action can be triggered without its
    // menu being open.
    for (const char* name : {"AVortilhonlapja1", "Naptippje1", "Nvjegy1"}) {
        EXPECT_FALSE(Child<QAction>(name)->isEnabled()) << name;
    }
    // Takes back the read-only state on the data module's tables, which belong to the fixture and
    // not to the form.
    m_dm.MemTable.SetReadOnly(false);
    m_dm.TypMemTable.SetReadOnly(false);
}

// The tip dialog as it looks, for the report.
TEST_F(MainAboutTest, TipScreenshot)
{
    TTipDlg& tip = m_form->TipDialog();
    // Moves off the first tip, so the picture shows the second one.
    tip.NextClick();
    tip.SetShowAtStart(true);
    tip.show();
    const QString file = QStringLiteral(VORTIL_TEST_OUTPUT_DIR "/TipOfTheDay.png");
    ASSERT_TRUE(tip.grab().save(file, "PNG"));
    // The picture is read back from the disk. A missing or unreadable file gives an empty image,
    // whose size cannot match the dialog's.
    EXPECT_EQ(QImage(file).size(), tip.size());
}

} // namespace
} // namespace app::maintest
