/*
 * Exercises the new-disc dialog TUjCDForm and the command around it, RunNewDiscCommand, against
 * folders in a temporary tree that stand for drives. Some tests build the form directly and call
 * its handlers; others run the command, whose dialog is handed to a script that fills in the
 * fields and starts the reading inside the call. Results are read from three places: the rows of
 * the test table, the message boxes recorded by the scripted dialog service, and the ordered call
 * list of FakeHost. Drive sources are process-wide, so they are put back after use.
 */
#include "app/gui/UjCDUnit.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

#include "app/gui/DMUnit.h"
#include "app/gui/UjCDUnit_Command.h"
#include "platform/DateTime.h"
#include "platform/Drives.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "platform/qt/MountWatcher.h"
#include "tests/app_core/UjCDUnitTestSupport.h"
#include "tests/support/FixedClock.h"
#include "tests/support/TempTree.h"
#include "tests/support_qt/ScriptedDialogService.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;
using testsupport::CatalogueRow;
using testsupport::CatalogueTestTable;
using testsupport::ScriptedDialogService;
using testsupport::TempTree;

// These texts are compared with what the dialog shows, down to the "\r" line breaks and double
// blanks, so a change of wording in the dialog must be repeated here. Two of them name a drive
// letter and fit only the F and E drives that the fixture sets up.
const QString kWarning = QString::fromUtf8("Figyelmeztetés");
const char* const kUnusableDrive =
    "Nem használható a megadott lemezegység, vagy nem olvasható a CD!";
const char* const kNotANumber = "Ön a \"Lemez sorszáma\" mezőben nem sorszámot adott meg, vagy "
                                "nem adott meg értelmezhető adatot. ";
const char* const kNumberUsed = "A \"lemez sorszáma\" mezőben megadott sorszám már tartozik egy "
                                "lemezhez!\rKérem adjon más sorszámot.";
const char* const kNoLabel = "Ön a \"Nyilvántartott lemez címke\" mezőben nem adott meg adatot, "
                             "így a lemezt nem lehet majd azonosítani!";
const char* const kLabelUsed =
    "Ön által megadott azonosítóval (\"Nyilvántartott lemez címke\") már van lemez az "
    "adatbázisban!\rLehetséges, hogy a lemez már fel lett véve, vagy csak az azonosító "
    "egyezik.\rKérem adjon más azonosítót.";
const char* const kNoDiscInF = "Nincs lemez a(z)  F:  egységben, vagy még üres, esetleg Audio CD!";
const char* const kFixedE =
    "A(z)  E:  lemezegység nem CD/DVD egység! A program csak CD/DVD lemezről készít katalógust!";
const char* const kSerialKnown = "Ön által beolvasandó lemez már szerepel az adatbázisban!\r\r"
                                 "Mindenképp felveszi ezt a lemezt újra az adatbázisba?";
const char* const kReadFailed =
    "Az CD adatbázisba több lemez nem vehető fel.\rLehetséges, hogy túl nagy már az "
    "adatállomány, vagy egy másik program használja az adatállományt.";
const char* const kCancelQuestion = "Valóban megszakítja a keresési folyamatot?";

// The same number as the text "serial=13345678" given to drive D in SetUp: that text is read as
// hexadecimal. It comes back in the disc's note as 1334-5678.
constexpr std::int32_t kDiscSerial = 0x13345678;
// Central European rules, written out so that no zone database is needed.
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

// The type is part of the search: findChild looks through all levels below parent for an object
// with this name that is also a T. Asking for a base class therefore works, as when labels are
// looked up as QFrame.
template <typename T>
T* child(QObject& parent, const char* name)
{
    T* found = parent.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// The main window as the command sees it; records what it is asked to do.
class FakeHost : public TNewDiscHost
{
public:
    bool Open = true;
    bool Hidden = false;
    bool SaveFails = false;
    // Holds calls in the order they were made, because tests compare the whole sequence.
    // DialogOwner, NRHidden and CategoryByExtension are plain queries and leave no entry, so how
    // often they are asked does not matter to a test.
    std::vector<std::string> Calls;

    bool CatalogueOpen() override
    {
        Calls.push_back("CatalogueOpen");
        return Open;
    }
    QWidget* DialogOwner() override { return nullptr; }
    bool NRHidden() override { return Hidden; }
    // Gives category 7 to a path ending in ".txt" and -1, no category, to any other. The tree test
    // works out its expected categories by the same rule, so the two must change together.
    std::int16_t CategoryByExtension(std::string_view fullPath) override
    {
        return fullPath.ends_with(".txt") ? 7 : -1;
    }
    void SetCatalogueModified() override { Calls.push_back("SetCatalogueModified"); }
    void SaveCatalogue() override
    {
        // Recorded before the throw, so that a failed save still shows up in the sequence.
        Calls.push_back("SaveCatalogue");
        if (SaveFails) {
            throw platform::Exception("Disk full");
        }
    }
    void FillDiscList() override { Calls.push_back("FillDiscList"); }
    void SelectLastDisc() override { Calls.push_back("SelectLastDisc"); }
    void PrintCover() override { Calls.push_back("PrintCover"); }
    void ShowHelp(const QString& topic) override
    {
        Calls.push_back("ShowHelp " + topic.toStdString());
    }
};

// The pump's clock: 20 ms later at every reading, so that every pump processes messages; at
// reading number At (1-based) it runs Action first.
class ScriptedClock
{
public:
    int At = 0;
    std::function<void()> Action;
    int Calls = 0;

    std::chrono::steady_clock::time_point operator()()
    {
        ++Calls;
        // Calls has already been raised, so the first reading is number 1. Since the count only
        // grows, Action runs at most once, and with At left at 0 it never runs and the clock
        // merely advances.
        if (Calls == At && Action) {
            Action();
        }
        m_now += 20ms;
        return m_now;
    }

private:
    std::chrono::steady_clock::time_point m_now{};
};

// Drives: C the root (detected), D a CD-ROM over the disc folder (label Backup, serial
// 1334-5678, 700,000,000 bytes), E a fixed drive, F a CD-ROM drive without a disc.
class UjCDFormTest : public testing::Test
{
protected:
    // The disc folder holds five files and the folder Sub, which makes six entries. With the
    // disc's own record a complete reading adds seven rows, the number that several tests count
    // on.
    void SetUp() override
    {
        for (const char* file : {"a.txt", "Sub/one.txt", "Sub/two.txt", "Sub/three.txt", "z.dat"}) {
            m_tree.write("disc/" + std::string(file), "x");
        }
        m_tree.mkdir("other");
        // One mount line for "/" is what makes C the root drive. The proc, sys and dev roots all
        // point into the temporary tree, so the machine's real drives do not appear in the list.
        m_tree.write("proc/self/mountinfo", std::string("22 1 254:1 / / rw - ext4 /dev/vda1 rw\n"));
        platform::DriveSources sources;
        sources.Environment =
            "D=cdrom,dir=" + m_tree.path("disc") +
            ",label=Backup,serial=13345678,size=700000000;E=fixed,dir=" + m_tree.path("other") +
            ",label=Data;F=cdrom";
        sources.ProcRoot = m_tree.path("proc");
        sources.SysRoot = m_tree.path("sys");
        sources.DevRoot = m_tree.path("dev");
        platform::setDriveSources(sources);
    }
    // The drive sources outlive the fixture object, so default ones are set again before the next
    // test runs.
    void TearDown() override { platform::setDriveSources(platform::DriveSources()); }

    // Records of the disc whose record has FileID discId, the disc record first.
    std::vector<CatalogueRow> discRows(std::int32_t discId)
    {
        std::vector<CatalogueRow> rows;
        for (const CatalogueRow& row : m_table.Rows()) {
            if ((row.TipusKod == rkDisc && row.FileID == discId) ||
                (row.TipusKod != rkDisc && row.CDID == discId)) {
                rows.push_back(row);
            }
        }
        return rows;
    }

    TempTree m_tree;
    CatalogueTestTable m_table;
    ScriptedDialogService m_dialogs;
    FakeHost m_host;
};

TEST_F(UjCDFormTest, HasTheNamedWidgetsTextsAndDrives)
{
    TUjCDForm form(m_table, m_dialogs);
    EXPECT_EQ(form.objectName(), "TUjCDForm");
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Új CD felvétele"));
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form.layout()->sizeConstraint(), QLayout::SetFixedSize);

    struct Text
    {
        const char* Name;
        const char* Text;
    };
    const Text kLabels[] = {
        {"Label1", "Forrás lemezegység:"},
        {"Label2", "Sorszám:"},
        {"Label3", "Címke:"},
        {"Label4", "Ha szükséges, itt módosíthatja az új lemez adatait"},
        {"Label5", "Adathordozó olvasása folyamatban, kérem várjon..."},
        {"Label6", "Beolvasott mappák:"},
        {"Label7", "Beolvasott állományok:"},
    };
    // SCOPED_TRACE adds the widget's name to a failure, which would otherwise show only the two
    // texts.
    for (const Text& t : kLabels) {
        SCOPED_TRACE(t.Name);
        EXPECT_EQ(child<QLabel>(form, t.Name)->text(), QString::fromUtf8(t.Text));
    }
    EXPECT_TRUE(child<QLabel>(form, "Label4")->font().bold());
    EXPECT_TRUE(child<QLabel>(form, "Label5")->font().bold());
    EXPECT_TRUE(child<QLabel>(form, "FileNL")->wordWrap());
    // isHidden tells whether the panel itself was hidden. isVisible would prove nothing here, as
    // it is false for every child while the form has not been shown.
    EXPECT_TRUE(child<QFrame>(form, "ReadPanel")->isHidden());
    for (const char* name : {"FileNL", "BeolvDirNumL", "BeolvFileNumL"}) {
        // The search starts at ReadPanel instead of the form, which proves that these labels lie
        // inside the panel and so appear and vanish with it. Looking for QFrame finds them because
        // QLabel derives from it.
        EXPECT_TRUE(child<QFrame>(*child<QFrame>(form, "ReadPanel"), name)) << name;
    }

    const Text kChecks[] = {{"CDBoritoPrnCB", "Beolvasás után CD borító nyomtatás"},
                            {"CDBeolvMentCB", "Beolvasás után azonnali mentés"}};
    for (const Text& t : kChecks) {
        SCOPED_TRACE(t.Name);
        EXPECT_EQ(child<QCheckBox>(form, t.Name)->text(), QString::fromUtf8(t.Text));
        EXPECT_FALSE(child<QCheckBox>(form, t.Name)->isChecked());
    }
    const Text kButtons[] = {
        {"Button1", "Beolvasás indítása"}, {"Button2", "Mégsem"}, {"SugoB", "Súgó"}};
    for (const Text& t : kButtons) {
        SCOPED_TRACE(t.Name);
        EXPECT_EQ(child<QPushButton>(form, t.Name)->text(), QString::fromUtf8(t.Text));
    }
    EXPECT_TRUE(child<QPushButton>(form, "Button1")->isDefault());

    // Typing stops at 6 and 64 characters.
    QLineEdit* number = child<QLineEdit>(form, "SorszE");
    // Key events are sent instead of calling setText, so the limit is met the way a user meets it:
    // of eight digits the last two are dropped, and of 70 letters 64 remain.
    QTest::keyClicks(number, "12345678");
    EXPECT_EQ(number->text(), "123456");
    QLineEdit* label = child<QLineEdit>(form, "DiskLabE");
    QTest::keyClicks(label, QString(70, QLatin1Char('x')));
    EXPECT_EQ(label->text().size(), 64);

    QComboBox* drives = child<QComboBox>(form, "ShellComboBox1");
    QStringList texts;
    // Starts at 1 because item 0, the root drive, is checked through its data alone. For the
    // others the text is the path followed by the volume label, and a drive without a label, such
    // as F, shows just the path.
    for (int i = 1; i < drives->count(); ++i) {
        texts << drives->itemText(i);
    }
    EXPECT_EQ(drives->itemData(0).toString(), "C:\\");
    EXPECT_EQ(texts, (QStringList{"D:\\ Backup", "E:\\ Data", "F:\\"}));

    // The form does not open help itself; it emits a signal carrying the topic. Turning that
    // signal into a ShowHelp call is the command's part, which a later test covers.
    QSignalSpy help(&form, &TUjCDForm::HelpRequested);
    child<QPushButton>(form, "SugoB")->click();
    ASSERT_EQ(help.count(), 1);
    EXPECT_EQ(help.at(0).at(0).toString(), "ujcdd.htm");
}

TEST_F(UjCDFormTest, ActivationProposesTheNextNumberAndTheFirstCdRomsLabel)
{
    struct Case
    {
        const char* Number;
        const char* Proposed;
    };
    // Activation adds one to a number it can read and leaves other text as it stands. 2147483647
    // is the largest signed 32-bit value, so it has no successor in that type and must stay
    // unchanged instead of wrapping to a negative number.
    const Case kCases[] = {
        {"0", "1"},
        {"41", "42"},
        // The edit's length limits typing only.
        {"999999", "1000000"},
        {"abc", "abc"},
        {"", ""},
        {"2147483647", "2147483647"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Number);
        TUjCDForm form(m_table, m_dialogs);
        // Picks the root drive first, so that finding D selected afterwards shows that activation
        // moved the picker to the first CD-ROM drive.
        child<QComboBox>(form, "ShellComboBox1")->setCurrentIndex(0);
        form.SetNumberText(QString::fromUtf8(c.Number));
        form.FormActivate();
        EXPECT_EQ(form.NumberText(), QString::fromUtf8(c.Proposed));
        EXPECT_EQ(form.PickerPath(), "D:\\");
        // The volume label is "Backup"; the proposal is in capitals.
        EXPECT_EQ(child<QLineEdit>(form, "DiskLabE")->text(), "BACKUP");
        ASSERT_NE(form.DiskInfo(), nullptr);
        // -1 means that no disc has been given a FileID yet. Activation prepares DiskInfo but
        // reserves nothing in the catalogue.
        EXPECT_EQ(form.NewDiscId(), -1);
        EXPECT_FALSE(form.CancelRequested());
    }

    // Choosing a drive proposes its label; a lower-case path would give a lower-case one.
    TUjCDForm form(m_table, m_dialogs);
    QComboBox* drives = child<QComboBox>(form, "ShellComboBox1");
    drives->setCurrentIndex(drives->findData("E:\\"));
    form.ShellComboBox1Change();
    EXPECT_EQ(child<QLineEdit>(form, "DiskLabE")->text(), "DATA");
    // Index -1 leaves the combo box without a drive, and the label proposed for E must then be
    // cleared instead of lingering beside an empty picker.
    drives->setCurrentIndex(-1);
    form.ShellComboBox1Change();
    EXPECT_EQ(child<QLineEdit>(form, "DiskLabE")->text(), "");
}

TEST_F(UjCDFormTest, StartChecksRefuseInTheirOrderWithTheirTexts)
{
    struct Case
    {
        const char* Name;
        // The picker's path; empty for no drive.
        QString Drive;
        const char* Number;
        const char* Label;
        // The warnings expected, in order.
        std::vector<const char*> Warnings;
        // The serial number already catalogued (default: another one) and the answer.
        std::int32_t Serial = 1;
        std::optional<MsgResult> SerialAnswer;
        bool Accepted = false;
    };
    // The rows fix the order of the checks. A missing drive is reported without stopping, so "12a"
    // brings a second warning; after that the first failure ends the start. Number comes before
    // label, label before the disc in the drive, and the question about a known serial number
    // comes last. The label comparison ignores case for a-z only: "bACKUP" clashes with "Backup",
    // while "Ábc" and "ábc" count as different. Number 0 must not be taken for the empty number
    // that file records carry.
    const Case kCases[] = {
        {"no drive, letters", "", "12a", "New", {kUnusableDrive, kNotANumber}, 1, {}, false},
        {"no drive alone", "", "6", "New", {kUnusableDrive}, 1, {}, false},
        {"number blank after trimming", "D:\\", "  ", "New", {kNotANumber}, 1, {}, false},
        {"number used by a disc", "D:\\", "5", "New", {kNumberUsed}, 1, {}, false},
        {"number and label both bad: number first", "D:\\", "9", "", {kNumberUsed}, 1, {}, false},
        {"label blank after trimming", "D:\\", "6", " \t", {kNoLabel}, 1, {}, false},
        {"label used, other a-z case", "D:\\", "6", "bACKUP", {kLabelUsed}, 1, {}, false},
        {"label used, bad drive comes later", "F:\\", "6", "Backup", {kLabelUsed}, 1, {}, false},
        {"no disc in the drive", "F:\\", "6", "New", {kNoDiscInF}, 1, {}, false},
        {"a fixed drive", "E:\\", "6", "New", {kFixedE}, 1, {}, false},
        {"known serial answered No", "D:\\", "6", "New", {}, kDiscSerial, MsgResult::idNo, false},
        {"known serial answered Yes", "D:\\", "6", "New", {}, kDiscSerial, MsgResult::idYes, true},
        {"0 is no file's empty number", "D:\\", "0", "New", {}, 1, {}, true},
        {"á against Á is another label", "D:\\", "6", "Ábc", {}, 1, {}, true},
        {"blanks around the number", "D:\\", " 7 ", "New", {}, 1, {}, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        CatalogueTestTable table;
        // Number 5 takes the serial number of the case, so a clash can be set up without also
        // clashing in number or label. Number 9 is there for the accented label and for the case
        // where number and label are both bad.
        table.AddDisc(5, "Backup", c.Serial, 2);
        table.AddDisc(9, "ábc", 2, 1);
        const std::size_t before = table.Rows().size();
        ScriptedDialogService dialogs;
        // Boxes are scripted in the order they should appear, with the yes/no question after any
        // warnings.
        for (const char* warning : c.Warnings) {
            dialogs.expectBox(QString::fromUtf8(warning));
        }
        if (c.SerialAnswer) {
            dialogs.expectBox(QString::fromUtf8(kSerialKnown), *c.SerialAnswer);
        }

        TUjCDForm form(table, dialogs);
        // Activation writes its own proposals into the picker, number and label, so it has to run
        // before the case's values are entered or it would overwrite them.
        form.FormActivate();
        QComboBox* drives = child<QComboBox>(form, "ShellComboBox1");
        drives->setCurrentIndex(c.Drive.isEmpty() ? -1 : drives->findData(c.Drive));
        child<QLineEdit>(form, "SorszE")->setText(QString::fromUtf8(c.Number));
        child<QLineEdit>(form, "DiskLabE")->setText(QString::fromUtf8(c.Label));
        QSignalSpy finished(&form, &QDialog::finished);
        // The reading runs to its end inside this call, which is why the finished signal, the rows
        // and the enabled state can be checked straight after it.
        form.Button1Click();
        dialogs.verify();

        const std::size_t boxes = c.Warnings.size() + (c.SerialAnswer ? 1 : 0);
        ASSERT_EQ(dialogs.boxes().size(), boxes);
        for (const platform::MessageBoxRequest& box : dialogs.boxes()) {
            EXPECT_EQ(box.caption, kWarning);
            EXPECT_EQ(box.icon, MsgIcon::Warning);
        }
        if (c.SerialAnswer) {
            EXPECT_EQ(dialogs.boxes().back().buttons, MsgButtons::mbYesNo);
            // No is the default button, so pressing Enter without reading does not add the same
            // disc twice.
            EXPECT_EQ(dialogs.boxes().back().defaultButton, MsgResult::idNo);
        }
        // Holds for refused and accepted starts alike: after the call no scan is running and the
        // inputs can be used again.
        EXPECT_FALSE(form.Scanning());
        EXPECT_TRUE(child<QPushButton>(form, "Button1")->isEnabled());
        EXPECT_TRUE(child<QLineEdit>(form, "SorszE")->isEnabled());
        if (c.Accepted) {
            ASSERT_EQ(finished.count(), 1);
            EXPECT_EQ(finished.at(0).at(0).toInt(), QDialog::Accepted);
            const std::vector<CatalogueRow> rows = table.Rows();
            // Seven new rows: the disc record, then five files and one folder.
            ASSERT_EQ(rows.size(), before + 7);
            EXPECT_EQ(rows[before].FileID, form.NewDiscId());
            EXPECT_EQ(rows[before].Nev, c.Label);
            // Both sides go through stoi, which skips leading blanks and stops at the trailing
            // one, so " 7 " compares as 7 whether or not the stored text was trimmed.
            EXPECT_EQ(std::stoi(rows[before].Sorszam), std::stoi(c.Number));
        } else {
            EXPECT_EQ(finished.count(), 0) << "a refused start keeps the dialog open";
            EXPECT_EQ(form.NewDiscId(), -1);
            EXPECT_EQ(table.Rows().size(), before);
        }
    }
}

// A folder with a dot folder, hidden files, nested and accented folders, a name holding "\",
// "Docs" beside "DOCS", a 3 GB sparse file and links to a file and to a folder, read through the
// command with the proposed number and label.
TEST_F(UjCDFormTest, ReadsTheTreeIntoTheCatalogue)
{
    // File times are stored as local time, so the expected hours depend on the zone. Fixing it
    // keeps the result the same on every machine.
    const testsupport::TimeZoneScope zone(kCentralEurope);
    // This moment reappears in the disc's note as the time of reading, written in the Hungarian
    // format set below as "2026. 12. 15. 9:42:35".
    const testsupport::FixedClock clock(platform::EncodeDate(2026, 12, 15) +
                                        platform::EncodeTime(9, 42, 35, 0));
    const platform::TFormatSettings savedFormat = platform::FormatSettings();
    platform::setFormatSettings(platform::hungarianFormatSettings());

    // Clears away the fixture's files, since the test later demands that the catalogue hold
    // exactly the entries listed in kExpected.
    fs::remove_all(m_tree.path("disc"));
    for (const char* file :
         {"readme.txt", ".profile", ".svn/entries", ".svn/deep/inner.txt", "Docs/a.txt",
          "DOCS/b.txt", "Ékezetes mappa/Belső/mély.dat", "Ékezetes mappa/Belső/.rejtett",
          "back\\slash.txt", ".rejtett mappa/látható.txt"}) {
        m_tree.write("disc/" + std::string(file), "12345");
    }
    m_tree.write("disc/big.iso", "");
    // 3,000,000,000 is above 2,147,483,647, so the size survives only if it is carried in 64 bits
    // all the way into the record.
    fs::resize_file(m_tree.path("disc/big.iso"), 3'000'000'000);
    m_tree.symlink("readme.txt", "disc/link-to-file");
    m_tree.symlink("Docs", "disc/link-to-folder");
    // 2021-06-15 10:34:57 UTC: 12:34:56 in summer time, truncated to two seconds.
    const timespec odd[2] = {{1623753297, 0}, {1623753297, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, m_tree.path("disc/readme.txt").c_str(), odd, 0), 0);
    // Has to come after a.txt is written, because creating an entry in a folder updates the
    // folder's own modification time.
    ASSERT_EQ(::utimensat(AT_FDCWD, m_tree.path("disc/Docs").c_str(), odd, 0), 0);
    const platform::TDateTime readmeTime =
        platform::EncodeDate(2021, 6, 15) + platform::EncodeTime(12, 34, 56, 0);

    struct Expected
    {
        const char* Path;
        std::int16_t TipusKod;
        std::int64_t Meret;
        bool Hidden = false;
    };
    // Thirteen entries, of which the two marked hidden drop out when NRHidden is on, leaving
    // eleven. The contents of the two dot folders and link-to-folder are missing on purpose, and
    // the size check below would catch them. Folders carry size -1. The backslash in a file name
    // becomes a full-width "＼", because the plain one separates folders in catalogue paths.
    // link-to-file appears with the size and time of the file it points to.
    const Expected kExpected[] = {
        {"readme.txt", rkFile, 5},
        {".profile", rkFile, 5, true},
        {"Docs", rkFolder, -1},
        {"Docs\\a.txt", rkFile, 5},
        {"DOCS", rkFolder, -1},
        {"DOCS\\b.txt", rkFile, 5},
        {"Ékezetes mappa", rkFolder, -1},
        {"Ékezetes mappa\\Belső", rkFolder, -1},
        {"Ékezetes mappa\\Belső\\mély.dat", rkFile, 5},
        {"Ékezetes mappa\\Belső\\.rejtett", rkFile, 5, true},
        {"back＼slash.txt", rkFile, 5},
        {"big.iso", rkFile, 3'000'000'000},
        {"link-to-file", rkFile, 5},
    };

    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "NRHidden on" : "NRHidden off");
        CatalogueTestTable table;
        ScriptedDialogService dialogs;
        FakeHost host;
        host.Hidden = hidden;
        int folders = 0;
        int files = 0;
        // The command hands its dialog to this script in place of a user. Number and label are
        // already proposed when it starts: 1 because the table is empty, BACKUP from drive D. The
        // value returned is taken as the dialog's result, so it must be the one that the reading
        // has set.
        dialogs.expectDialog("TUjCDForm", [&](QDialog& dialog) {
            auto& form = dynamic_cast<TUjCDForm&>(dialog);
            EXPECT_EQ(form.NumberText(), "1");
            QLineEdit* label = child<QLineEdit>(form, "DiskLabE");
            EXPECT_EQ(label->text(), "BACKUP");
            // The double blank checks that the label is stored as typed. The volume's own label
            // stays on record in the note.
            label->setText(QString::fromUtf8("Mentés  2026"));
            form.Button1Click();
            // Copied out here because the form belongs to the command and the reference is meant
            // for use inside the script.
            folders = form.FolderCount();
            files = form.FileCount();
            EXPECT_EQ(child<QLabel>(form, "BeolvDirNumL")->text(), QString::number(folders));
            EXPECT_EQ(child<QLabel>(form, "BeolvFileNumL")->text(), QString::number(files));
            return dialog.result();
        });
        RunNewDiscCommand(table, dialogs, host);

        const std::vector<CatalogueRow> rows = table.Rows();
        ASSERT_FALSE(rows.empty());
        const CatalogueRow& disc = rows[0];
        // The disc record is written before its entries and takes the first FileID in an empty
        // table.
        EXPECT_EQ(disc.FileID, kFirstFileID);
        EXPECT_EQ(disc.Nev, "Mentés  2026");
        EXPECT_EQ(disc.Sorszam, "1");
        EXPECT_EQ(disc.TipusKod, rkDisc);
        EXPECT_EQ(disc.KategoriaKod, -1);
        EXPECT_EQ(disc.Datum, 0.0);
        EXPECT_EQ(disc.Meret, 700'000'000);
        // In a disc record this field holds the volume serial number; in the records of its files
        // and folders the same field holds the disc's FileID.
        EXPECT_EQ(disc.CDID, kDiscSerial);
        EXPECT_EQ(disc.SDirID, -1);
        EXPECT_EQ(disc.Megjegyzes, "Foglalt lemezterület: ~700 MByte (700000000 byte)\r"
                                   "Lemez beolvasása: 2026. 12. 15. 9:42:35\r"
                                   "Eredeti lemezcímke: BACKUP\r"
                                   "Lemez szériaszám: 1334-5678");

        // Each record's path through its SDirID: 1 is the root, else a folder's FileID.
        std::map<std::int32_t, std::string> folderPaths{{1, ""}};
        std::map<std::string, CatalogueRow> byPath;
        for (std::size_t i = 1; i < rows.size(); ++i) {
            const CatalogueRow& row = rows[i];
            EXPECT_EQ(row.CDID, disc.FileID) << row.Nev;
            ASSERT_TRUE(folderPaths.count(row.SDirID)) << row.Nev << " before its folder";
            const std::string& parent = folderPaths[row.SDirID];
            std::string path = row.Nev;
            // Folder records store their whole path in Nev and file records just the name.
            // "Ékezetes mappa\Belső" is thus a path already, and the part before its last
            // backslash must equal its parent's path, while "mély.dat" gets its folder's path put
            // in front.
            if (row.TipusKod == rkFolder) {
                const std::size_t last = row.Nev.rfind('\\');
                EXPECT_EQ(last == std::string::npos ? "" : row.Nev.substr(0, last), parent);
                folderPaths[row.FileID] = row.Nev;
            } else if (!parent.empty()) {
                path = parent + "\\" + row.Nev;
            }
            // emplace refuses a key it already holds, so an entry catalogued twice is reported
            // instead of silently replacing the first.
            EXPECT_TRUE(byPath.emplace(path, row).second) << "twice: " << path;
        }

        std::size_t expectedCount = 0;
        for (const Expected& want : kExpected) {
            if (hidden && want.Hidden) {
                EXPECT_FALSE(byPath.count(want.Path)) << want.Path;
                continue;
            }
            SCOPED_TRACE(want.Path);
            ++expectedCount;
            // Must stop the test when the path is missing: the subscript on the next line would
            // otherwise insert an empty row and distort the size compared after the loop.
            ASSERT_TRUE(byPath.count(want.Path));
            const CatalogueRow& row = byPath[want.Path];
            EXPECT_EQ(row.TipusKod, want.TipusKod);
            EXPECT_EQ(row.Meret, want.Meret);
            const bool txt = want.TipusKod == rkFile && std::string(want.Path).ends_with(".txt");
            EXPECT_EQ(row.KategoriaKod, txt ? 7 : -1);
            EXPECT_EQ(row.Megjegyzes, "");
            EXPECT_EQ(row.Sorszam, "");
        }
        // Folders beginning with a dot are left out with their contents whatever NRHidden says.
        EXPECT_FALSE(byPath.count(".rejtett mappa\\látható.txt"));
        EXPECT_EQ(byPath.size(), expectedCount);
        EXPECT_EQ(rows.size(), 1 + expectedCount);
        EXPECT_EQ(byPath["readme.txt"].Datum, readmeTime);
        EXPECT_EQ(byPath["link-to-file"].Datum, readmeTime);
        EXPECT_EQ(byPath["Docs"].Datum, readmeTime);
        // The names differ only in case, yet they are two folders on the disc and must not be
        // merged into one.
        EXPECT_NE(byPath["Docs\\a.txt"].SDirID, byPath["DOCS\\b.txt"].SDirID);
        // The counters cover entries, not the disc itself: four folders and nine files with hidden
        // files included, four and seven without.
        EXPECT_EQ(folders + files, static_cast<int>(expectedCount));
        EXPECT_EQ(host.Calls, (std::vector<std::string>{"CatalogueOpen", "SetCatalogueModified",
                                                        "FillDiscList"}));
    }
    platform::setFormatSettings(savedFormat);
}

// Fails the listing of folder Sub with EIO after its first entry.
class FailingListing : public TDiscFileSystem
{
public:
    int openAt(int dirFd, const char* name, int flags) override
    {
        const int fd = TDiscFileSystem::openAt(dirFd, name, flags);
        if (std::string(name) == "Sub") {
            m_subFd = fd;
        }
        return fd;
    }
    DIR* openListing(int fd) override
    {
        DIR* listing = TDiscFileSystem::openListing(fd);
        if (fd == m_subFd) {
            m_sub = listing;
        }
        return listing;
    }
    dirent* nextEntry(DIR* listing) override
    {
        dirent* entry = TDiscFileSystem::nextEntry(listing);
        // Skips "." and "..", which a file system may return at any position, so that the first
        // entry counted is a real file.
        while (listing == m_sub && entry != nullptr && entry->d_name[0] == '.') {
            entry = TDiscFileSystem::nextEntry(listing);
        }
        if (listing == m_sub && entry != nullptr && ++m_listed > 1) {
            // A null entry alone means the end of a listing; it is the value in errno that marks
            // it as an error. Without it the reading would look complete with one file in Sub.
            errno = EIO;
            return nullptr;
        }
        return entry;
    }

private:
    int m_subFd = -1;
    DIR* m_sub = nullptr;
    int m_listed = 0;
};

TEST_F(UjCDFormTest, ListingErrorPartWayReportsAndKeepsTheRecordsReadSoFar)
{
    // Declared outside the script so that it is still alive for as long as the command's form may
    // use it.
    FailingListing failing;
    m_dialogs.expectDialog("TUjCDForm", [&](QDialog& dialog) {
        auto& form = dynamic_cast<TUjCDForm&>(dialog);
        form.SetFileSystem(failing);
        form.Button1Click();
        return dialog.result();
    });
    m_dialogs.expectBox(QString::fromUtf8(kReadFailed));
    RunNewDiscCommand(m_table, m_dialogs, m_host);
    m_dialogs.verify();

    ASSERT_EQ(m_dialogs.boxes().size(), 1u);
    EXPECT_EQ(m_dialogs.boxes()[0].caption, "HIBA");
    EXPECT_EQ(m_dialogs.boxes()[0].icon, MsgIcon::Error);
    const std::vector<CatalogueRow> rows = m_table.Rows();
    // The disc, whatever came before Sub in the listing, Sub and its first file.
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0].TipusKod, rkDisc);
    std::size_t sub = 0;
    // The order of a listing is up to the file system, so Sub is searched for by name instead of
    // being expected at a fixed row.
    while (sub < rows.size() && rows[sub].Nev != "Sub") {
        ++sub;
    }
    ASSERT_LT(sub + 1, rows.size());
    // One row follows Sub and nothing after it: the contents of a folder are read right after its
    // own record, and the error ends the whole reading, not just that folder. Depending on where
    // Sub was listed, three to five rows exist in total.
    EXPECT_EQ(rows.size(), sub + 2);
    EXPECT_EQ(rows[sub + 1].SDirID, rows[sub].FileID);
    // A partly read disc is treated as a change to the catalogue: it is marked modified and the
    // list is refilled.
    EXPECT_EQ(m_host.Calls,
              (std::vector<std::string>{"CatalogueOpen", "SetCatalogueModified", "FillDiscList"}));
}

TEST_F(UjCDFormTest, CancelDuringTheReadingLeavesNoRecordOfTheNewDisc)
{
    enum class Trigger
    {
        CancelButton,
        EscKey,
        CloseBox
    };
    struct Case
    {
        const char* Name;
        // The pump's clock reading at which the user acts: 1 while the start is on its way, 2
        // before the disc record, 3 before the first entry, 4 after it, then two per entry.
        int At;
        Trigger Act;
        // The answer to the question; none for the close box, which asks nothing.
        std::optional<MsgResult> Answer;
        bool Kept;
    };
    const Case kCases[] = {
        {"Mégsem while the start is on its way", 1, Trigger::CancelButton, MsgResult::idYes, false},
        {"Mégsem before the disc record", 2, Trigger::CancelButton, MsgResult::idYes, false},
        {"Mégsem before the first entry", 3, Trigger::CancelButton, MsgResult::idYes, false},
        {"Mégsem after the first entry", 4, Trigger::CancelButton, MsgResult::idYes, false},
        {"Mégsem mid-walk", 8, Trigger::CancelButton, MsgResult::idYes, false},
        {"Esc mid-walk", 8, Trigger::EscKey, MsgResult::idYes, false},
        {"Mégsem answered No", 8, Trigger::CancelButton, MsgResult::idNo, true},
        {"close box mid-walk", 8, Trigger::CloseBox, {}, false},
    };
    // One older disc stays in the table through all the cases. Its rows are the reference that
    // shows a cancelled reading removes its own records and no others.
    const std::int32_t oldDisc = m_table.AddDisc(3, "Régi", 99, 2);
    const std::vector<CatalogueRow> oldRows = m_table.Rows();
    constexpr int kEntries = 6;

    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        ScriptedDialogService dialogs;
        FakeHost host;
        ScriptedClock clock;
        std::int32_t newDiscId = -1;
        int read = 0;
        // What the dialog shows when the user acts, and whether it is visible right after.
        struct Shown
        {
            bool VisibleAfter = false;
            bool Panel = false;
            bool InputsEnabled = true;
            QString Path;
            int Count = -1;
        } shown;
        dialogs.expectDialog("TUjCDForm", [&](QDialog& dialog) {
            auto& form = dynamic_cast<TUjCDForm&>(dialog);
            // The scripted dialog has to be on screen, as the checks below depend on isVisible for
            // the form and its panel.
            form.show();
            clock.At = c.At;
            clock.Action = [&form, &c] {
                // The action is queued, not run on the spot. The clock is read from within the
                // pump, and a queued call is delivered when the pump processes messages, which is
                // how a real click would arrive.
                QMetaObject::invokeMethod(
                    &form,
                    [&form, &c] {
                        switch (c.Act) {
                        case Trigger::CancelButton:
                            child<QPushButton>(form, "Button2")->click();
                            break;
                        case Trigger::EscKey:
                            QTest::keyClick(&form, Qt::Key_Escape);
                            break;
                        case Trigger::CloseBox:
                            form.close();
                            break;
                        }
                    },
                    Qt::QueuedConnection);
            };
            form.SetClock([&clock, &form, &shown] {
                // True at the reading after number At, when the queued action has had its turn:
                // the count is raised only by the clock() call at the end of this function.
                if (clock.Calls == clock.At) {
                    shown.VisibleAfter = form.isVisible();
                }
                // True while reading number At is being made, just before the action is queued, so
                // this captures the dialog as the user sees it when acting. For At 8 seven
                // readings have passed: two per entry after the fourth bring the count to two
                // entries.
                if (clock.Calls + 1 == clock.At) {
                    shown.Panel = child<QFrame>(form, "ReadPanel")->isVisible();
                    shown.InputsEnabled = child<QPushButton>(form, "Button1")->isEnabled() ||
                                          child<QLineEdit>(form, "SorszE")->isEnabled() ||
                                          child<QLineEdit>(form, "DiskLabE")->isEnabled() ||
                                          child<QComboBox>(form, "ShellComboBox1")->isEnabled();
                    shown.Path = child<QLabel>(form, "FileNL")->text();
                    shown.Count = child<QLabel>(form, "BeolvDirNumL")->text().toInt() +
                                  child<QLabel>(form, "BeolvFileNumL")->text().toInt();
                }
                return clock();
            });
            form.Button1Click();
            newDiscId = form.NewDiscId();
            read = form.FolderCount() + form.FileCount();
            return dialog.result();
        });
        if (c.Answer) {
            dialogs.expectBox(QString::fromUtf8(kCancelQuestion), *c.Answer);
        }
        RunNewDiscCommand(m_table, dialogs, host);
        dialogs.verify();

        if (c.Answer) {
            ASSERT_EQ(dialogs.boxes().size(), 1u);
            EXPECT_EQ(dialogs.boxes()[0].caption, QString::fromUtf8("Megszakítás"));
            EXPECT_EQ(dialogs.boxes()[0].icon, MsgIcon::Question);
            EXPECT_EQ(dialogs.boxes()[0].buttons, MsgButtons::mbYesNo);
            EXPECT_EQ(dialogs.boxes()[0].defaultButton, MsgResult::idNo);
        } else {
            EXPECT_TRUE(dialogs.boxes().empty());
        }
        // An id is handed out between the first and second readings, before the disc record is
        // written. Cancelling at reading 2 therefore leaves an id with no rows, while at reading 1
        // there is still none.
        EXPECT_EQ(newDiscId == -1, c.At == 1);
        if (c.At == 8) {
            // Mid-walk: two entries read, the third one's path shown, the inputs disabled.
            EXPECT_TRUE(shown.Panel);
            EXPECT_FALSE(shown.InputsEnabled);
            EXPECT_TRUE(shown.Path.startsWith("D:\\")) << shown.Path.toStdString();
            EXPECT_EQ(shown.Count, 2);
        }
        if (c.Act == Trigger::CloseBox) {
            // Closing the window does not break off the reading: all six entries are read with the
            // dialog still open, and then the new disc is dropped as with a confirmed cancel.
            EXPECT_EQ(read, kEntries) << "the reading runs to its end";
            EXPECT_TRUE(shown.VisibleAfter) << "the dialog stays until the reading ends";
        }
        if (c.Kept) {
            EXPECT_EQ(discRows(newDiscId).size(), 1u + kEntries);
            EXPECT_EQ(host.Calls[1], "SetCatalogueModified");
            // The table is shared by the cases, so the disc kept after the answer No is deleted
            // here to bring it back to the older rows.
            DeleteNewDisc(m_table, newDiscId);
        } else {
            EXPECT_TRUE(discRows(newDiscId).empty());
            // Nothing after the first call: a cancelled reading neither marks the catalogue as
            // modified nor refills the list.
            EXPECT_EQ(host.Calls, std::vector<std::string>{"CatalogueOpen"});
        }
        const std::vector<CatalogueRow> rows = m_table.Rows();
        ASSERT_EQ(rows.size(), oldRows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].FileID, oldRows[i].FileID);
        }
        EXPECT_EQ(discRows(oldDisc).size(), 4u);
    }
}

TEST_F(UjCDFormTest, ALongPathIsElidedInTheMiddleAndKeepsTheDialogsSize)
{
    fs::remove_all(m_tree.path("disc"));
    // "D:\" and 300 characters more, without a blank.
    const std::string deep = std::string(150, 'a') + "/" + std::string(137, 'b') + "/vege.txt";
    m_tree.write("disc/" + deep, "x");
    CatalogueTestTable table;
    ScriptedDialogService dialogs;
    FakeHost host;
    struct Seen
    {
        QSize Before;
        QPoint ButtonBefore;
        std::vector<QSize> Sizes;
        std::vector<QPoint> Buttons;
        std::vector<QString> Paths;
        bool LabelFits = true;
        bool Busy = false;
    } seen;
    dialogs.expectDialog("TUjCDForm", [&](QDialog& dialog) {
        auto& form = dynamic_cast<TUjCDForm&>(dialog);
        form.show();
        // The size with the reading panel shown, before any path.
        child<QFrame>(form, "ReadPanel")->show();
        // Layout changes are normally applied when events are processed. Activating the layout
        // applies them at once, so the size read next already includes the panel.
        form.layout()->activate();
        seen.Before = form.size();
        seen.ButtonBefore = child<QPushButton>(form, "Button2")->pos();
        // Hidden again so that the reading starts from the usual state and shows the panel itself.
        child<QFrame>(form, "ReadPanel")->hide();
        ScriptedClock clock;
        form.SetClock([&] {
            auto* path = child<QLabel>(form, "FileNL");
            // Early readings come before any path is shown and are skipped.
            if (!path->text().isEmpty()) {
                form.layout()->activate();
                seen.Sizes.push_back(form.size());
                seen.Buttons.push_back(child<QPushButton>(form, "Button2")->pos());
                seen.Paths.push_back(path->text());
                // Combined with the earlier result, so a single path too wide for the label is
                // enough to fail the check at the end.
                seen.LabelFits =
                    seen.LabelFits && path->fontMetrics().horizontalAdvance(path->text()) <=
                                          path->contentsRect().width();
                auto* busy = child<QProgressBar>(form, "BusyBar");
                // A range from 0 to 0 is how QProgressBar is told to show a moving busy indicator
                // in place of a percentage.
                seen.Busy = busy->isVisible() && busy->minimum() == 0 && busy->maximum() == 0;
            }
            return clock();
        });
        form.Button1Click();
        return dialog.result();
    });
    RunNewDiscCommand(table, dialogs, host);
    dialogs.verify();

    ASSERT_FALSE(seen.Paths.empty());
    EXPECT_TRUE(seen.Busy) << "a busy indicator moves while the disc is read";
    EXPECT_TRUE(seen.LabelFits);
    for (std::size_t i = 0; i < seen.Sizes.size(); ++i) {
        // The button's position is compared as well as the size, since the contents could shift
        // inside a window that keeps its size.
        EXPECT_EQ(seen.Sizes[i], seen.Before) << seen.Paths[i].toStdString();
        EXPECT_EQ(seen.Buttons[i], seen.ButtonBefore);
    }
    // The last path shown keeps its drive and its file name, and loses its middle.
    const QString last = seen.Paths.back();
    EXPECT_TRUE(last.startsWith(QStringLiteral("D:\\aaa"))) << last.toStdString();
    EXPECT_TRUE(last.endsWith(QStringLiteral("vege.txt"))) << last.toStdString();
    // U+2026 is the ellipsis character put in place of the middle part that was cut out.
    EXPECT_TRUE(last.contains(QChar(0x2026)));
}

TEST_F(UjCDFormTest, CommandSavesRefillsAndPrintsAsAsked)
{
    struct Case
    {
        const char* Name;
        bool Save;
        bool Cover;
        bool SaveFails;
        std::vector<std::string> Calls;
    };
    // The catalogue is marked modified before a save is tried, so a failed save leaves it marked.
    // The list is refilled even then, but the cover is not printed although it was asked for.
    const Case kCases[] = {
        {"mark modified",
         false,
         false,
         false,
         {"CatalogueOpen", "SetCatalogueModified", "FillDiscList"}},
        {"save at once",
         true,
         false,
         false,
         {"CatalogueOpen", "SetCatalogueModified", "SaveCatalogue", "FillDiscList"}},
        {"print the cover",
         false,
         true,
         false,
         {"CatalogueOpen", "SetCatalogueModified", "FillDiscList", "SelectLastDisc", "PrintCover"}},
        // The new disc stays marked unsaved and listed; the failure is reported by the caller.
        {"save fails",
         true,
         true,
         true,
         {"CatalogueOpen", "SetCatalogueModified", "SaveCatalogue", "FillDiscList"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        CatalogueTestTable table;
        ScriptedDialogService dialogs;
        FakeHost host;
        host.SaveFails = c.SaveFails;
        dialogs.expectDialog("TUjCDForm", [&c](QDialog& dialog) {
            child<QCheckBox>(dialog, "CDBeolvMentCB")->setChecked(c.Save);
            child<QCheckBox>(dialog, "CDBoritoPrnCB")->setChecked(c.Cover);
            dynamic_cast<TUjCDForm&>(dialog).Button1Click();
            return dialog.result();
        });
        if (c.SaveFails) {
            // The exception must pass through the command to its caller, and the call list and
            // rows are still checked after it.
            EXPECT_THROW(RunNewDiscCommand(table, dialogs, host), platform::Exception);
        } else {
            RunNewDiscCommand(table, dialogs, host);
        }
        EXPECT_EQ(host.Calls, c.Calls);
        // The seven rows stay in the table in all four cases, including the one where saving
        // fails.
        EXPECT_EQ(table.Rows().size(), 7u);
    }
}

TEST_F(UjCDFormTest, CommandProposesTheLastAppendedDiscsNumberPlusOne)
{
    // Disc 12 is added before disc 3, so the proposal is 3 + 1 = 4. Taking the highest number
    // would give 13.
    m_table.AddDisc(12, "A", 1, 0);
    m_table.AddDisc(3, "B", 2, 0);
    m_dialogs.expectDialog("TUjCDForm", [](QDialog& dialog) {
        EXPECT_EQ(dynamic_cast<TUjCDForm&>(dialog).NumberText(), "4");
        child<QPushButton>(dialog, "SugoB")->click();
        // Mégsem without a reading closes at once and asks nothing.
        child<QPushButton>(dialog, "Button2")->click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(dynamic_cast<TUjCDForm&>(dialog).DiskInfo(), nullptr) << "freed on closing";
        return dialog.result();
    });
    const std::vector<CatalogueRow> before = m_table.Rows();
    RunNewDiscCommand(m_table, m_dialogs, m_host);
    // The help topic reaches the host through the command, and a dialog left without a reading
    // causes no further call.
    EXPECT_EQ(m_host.Calls, (std::vector<std::string>{"CatalogueOpen", "ShowHelp ujcdd.htm"}));
    EXPECT_EQ(m_table.Rows().size(), before.size());
}

TEST_F(UjCDFormTest, CommandStopsWithoutACatalogue)
{
    m_host.Open = false;
    RunNewDiscCommand(m_table, m_dialogs, m_host);
    // The question whether a catalogue is open comes first, and with the answer no the dialog is
    // not even created for the dialog service.
    EXPECT_TRUE(m_dialogs.dialogs().isEmpty());
    EXPECT_EQ(m_host.Calls, std::vector<std::string>{"CatalogueOpen"});
}

// A machine whose optical drive sr0 (D) gets a disc while the dialog is open.
TEST(UjCDMountTest, ADiscInsertedMeanwhileIsProposed)
{
    TempTree tree;
    // The mount table names real paths, so a symbolic link in the temporary folder's path has to
    // be resolved before the path goes into the mount line.
    const std::string root = fs::canonical(tree.root()).string();
    tree.mkdir("media/disc1");
    const std::string rootLine = "22 1 254:1 / / rw - ext4 /dev/vda1 rw\n";
    // The device number 11:0 is the same as in the sys entry of sr0 below, which ties this mount
    // to the drive. The mount folder's name, disc1, is where the proposed label DISC1 comes from.
    const std::string discLine = "40 22 11:0 / " + root + "/media/disc1 ro - iso9660 /dev/sr0 ro\n";
    tree.write("proc/self/mountinfo", rootLine);
    tree.write("sys/class/block/sr0/dev", std::string("11:0\n"));
    platform::DriveSources sources;
    sources.Environment = "";
    sources.ProcRoot = tree.path("proc");
    sources.SysRoot = tree.path("sys");
    sources.DevRoot = tree.path("dev");
    platform::setDriveSources(sources);

    CatalogueTestTable table;
    ScriptedDialogService dialogs;
    TUjCDForm form(table, dialogs);
    form.FormActivate();
    EXPECT_EQ(form.PickerPath(), "D:\\") << "the drive is proposed without a disc too";
    QLineEdit* label = child<QLineEdit>(form, "DiskLabE");
    EXPECT_EQ(label->text(), "");
    // A lower-case drive letter is accepted too.
    ASSERT_TRUE(form.SetPickerPath("c:\\"));
    label->setText("typed");

    auto* watcher = form.findChild<platform::MountWatcher*>();
    ASSERT_NE(watcher, nullptr);
    struct Step
    {
        const char* Name;
        std::string Mounts;
        const char* Picked;
        const char* Label;
    };
    // Each step's mount table differs from the one before it, so check has a change to report
    // every time. An inserted disc moves the picker and replaces the label; a removed one leaves
    // both as the user had them.
    const Step kSteps[] = {
        {"disc inserted", rootLine + discLine, "D:\\", "DISC1"},
        {"disc removed: nothing proposed", rootLine, "C:\\", "kept"},
        {"inserted again", rootLine + discLine, "D:\\", "DISC1"},
    };
    for (const Step& step : kSteps) {
        SCOPED_TRACE(step.Name);
        // Puts known values back before each step, so that whatever differs afterwards comes from
        // the mount change. Choosing the path through SetPickerPath does not touch the label, as
        // the second step shows by still finding "kept".
        label->setText("kept");
        form.SetPickerPath("C:\\");
        tree.write("proc/self/mountinfo", step.Mounts);
        // Asks for the comparison directly instead of waiting for a notification, which keeps the
        // test free of timing.
        ASSERT_TRUE(watcher->check());
        EXPECT_EQ(form.PickerPath(), step.Picked);
        EXPECT_EQ(label->text(), step.Label);
    }
    // This test does not use the fixture, so it has to restore the default drive sources itself.
    platform::setDriveSources(platform::DriveSources());
}

} // namespace
} // namespace app
