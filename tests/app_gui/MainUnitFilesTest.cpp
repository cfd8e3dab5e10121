#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

#include "app/core/KatUnit_Categories.h"
#include "app/gui/MainUnit.h"
#include "tests/app_gui/MainUnitFixture.h"
#include "tests/support/SystemErrorText.h"

namespace app::maintest {
namespace {

using namespace std::chrono_literals;
using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

const char kSaveCaption[] = "A CD Katalógus állomány nevének megadása";
const char kApplicationTitle[] = "Vortil Lemezkatalógus";

std::time_t ModificationTime(const std::string& path)
{
    struct stat info
    {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mtime;
}

void SetModificationTime(const std::string& path, platform::TDateTime time)
{
    const std::time_t seconds = platform::localDateTimeToUnix(time);
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// The labels of the discs in a catalogue file, read through a data module of its own.
std::vector<std::string> LabelsInFile(const std::string& path)
{
    TDM dm;
    dm.LoadCatalogue(path);
    std::vector<std::string> labels;
    dmq::TdmqMemTable& t = dm.MemTable;
    for (t.First(); !t.Eof(); t.Next()) {
        if (t.FieldByName("TipusKod").AsInteger() == rkDisc) {
            labels.push_back(t.FieldByName("Nev").AsString());
        }
    }
    return labels;
}

// The number of records in a catalogue file.
std::size_t RecordsInFile(const std::string& path)
{
    TDM dm;
    dm.LoadCatalogue(path);
    return static_cast<std::size_t>(dm.MemTable.RecordCount());
}

// A main window after a start-up that opened a catalogue of three discs.
class CatalogueFilesTest : public MainFormFixture
{
protected:
    void SetUp() override
    {
        fs::create_directories(Path("data"));
        m_catalogue = Path("data/discs.VRT");
        WriteCatalogue(m_catalogue, {{1, "Első"}, {2, "Második"}, {3, "Harmadik"}});
        WriteCategories(Path("prog/Vortil.TYP"), {"Képek"});
        Settings("DefaultCatalog=" + m_catalogue + "\nFullScreen=0\nShowTip=0\n");
        Create();
        m_form->FormActivate();
        ASSERT_TRUE(m_dm.MemTable.Active());
    }

    // Adds a disc record to the open catalogue as a command would.
    void AddDisc(const std::string& label)
    {
        dmq::TdmqMemTable& t = m_dm.MemTable;
        t.Append();
        t.FieldByName("Nev").SetAsString(label);
        t.FieldByName("Sorszam").SetAsInteger(9);
        t.FieldByName("TipusKod").SetAsInteger(rkDisc);
        t.FieldByName("SDirID").SetAsInteger(-1);
        t.Post();
        m_dm.CatalogueModified = true;
        m_form->UpdateSaveCommands();
        m_form->FillDiscList();
    }

    // Where the record list of a catalogue of one disc "Első" (number 1) ends.
    std::size_t FirstDiscEnd() const
    {
        const std::string one = m_tree.path("first-disc.VRT");
        WriteCatalogue(one, {{1, "Első"}});
        return readFile(one).size() - 1;
    }
    // The bytes of a catalogue file whose first disc is "Első" (number 1), with an end-of-list
    // byte where its second disc's record begins.
    std::string DamagedAfterFirstDisc(std::string bytes) const
    {
        const std::size_t end = FirstDiscEnd();
        EXPECT_EQ(bytes[end], '\x01');
        bytes[end] = '\0';
        return bytes;
    }

    const std::vector<std::string> kThree = {"Első", "Második", "Harmadik"};
    std::string m_catalogue;
};

TEST_F(CatalogueFilesTest, OpenCreateSaveAndSaveAsShowTheirFileInTheStatusBar)
{
    EXPECT_EQ(m_form->StatusPanelText(1).toStdString(), m_catalogue);
    EXPECT_EQ(DiscLabels(*m_form), kThree);
    EXPECT_NE(Ini().find("DefaultCatalog=" + m_catalogue + "\n"), std::string::npos);

    // New catalogue.
    const std::string created = Path("data/new.VRT");
    m_dialogs->expectBox("Új adatbázis létrehozása", MsgResult::idYes)
        .expectSaveFile(kSaveCaption, QString::fromStdString(created));
    Child<QAction>("jadatbzis1")->trigger();
    m_dialogs->verify();
    const platform::MessageBoxRequest& question = m_dialogs->boxes().back();
    EXPECT_EQ(question.text, "Valóban létrehoz most egy új CD adatbázist?\rÁllománynév megadása "
                             "után az új CD-adatbázis lesz az alapértelmezett.");
    EXPECT_EQ(question.icon, MsgIcon::Question);
    EXPECT_EQ(question.buttons, MsgButtons::mbYesNo);
    EXPECT_EQ(question.defaultButton, MsgResult::idYes);
    const platform::FileDialogRequest& save = m_dialogs->fileDialogs().back();
    EXPECT_EQ(save.filter, "Vortil katalógus|*.VRT");
    EXPECT_EQ(save.defaultExt, "VRT");
    EXPECT_EQ(m_form->CatalogueFileName(), created);
    EXPECT_EQ(m_form->StatusPanelText(1).toStdString(), created);
    EXPECT_TRUE(DiscLabels(*m_form).empty());
    EXPECT_TRUE(HasCatalogueSchema(m_dm.MemTable));
    EXPECT_TRUE(LabelsInFile(created).empty());

    // Open.
    m_dialogs->expectOpenFile("", QString::fromStdString(m_catalogue));
    Child<QAction>("Betlts1")->trigger();
    m_dialogs->verify();
    EXPECT_EQ(m_dialogs->fileDialogs().back().filter, "Vortil katalógus|*.VRT");
    EXPECT_EQ(m_form->StatusPanelText(1).toStdString(), m_catalogue);
    EXPECT_EQ(DiscLabels(*m_form), kThree);

    // Save: enabled only while modified.
    auto* saveCommand = Child<QAction>("Katalgusmentse1");
    EXPECT_FALSE(saveCommand->isEnabled());
    AddDisc("Negyedik");
    EXPECT_TRUE(saveCommand->isEnabled());
    Child<QAction>("SaveTB")->trigger();
    EXPECT_FALSE(m_dm.CatalogueModified);
    EXPECT_FALSE(saveCommand->isEnabled());
    EXPECT_EQ(LabelsInFile(m_catalogue),
              (std::vector<std::string>{"Első", "Második", "Harmadik", "Negyedik"}));

    // Save as: the new name, no settings written.
    const std::string settings = Ini();
    const std::string copy = Path("data/copy.VRT");
    AddDisc("Ötödik");
    m_dialogs->expectSaveFile(kSaveCaption, QString::fromStdString(copy));
    Child<QAction>("Mentsmsknt1")->trigger();
    m_dialogs->verify();
    EXPECT_EQ(m_form->CatalogueFileName(), copy);
    EXPECT_EQ(m_form->StatusPanelText(1).toStdString(), copy);
    EXPECT_FALSE(m_dm.CatalogueModified);
    EXPECT_EQ(LabelsInFile(copy).size(), 5u);
    EXPECT_EQ(LabelsInFile(m_catalogue).size(), 4u);
    EXPECT_EQ(Ini(), settings);
}

TEST_F(CatalogueFilesTest, AnExistingFileIsTakenOnlyAfterAYes)
{
    const std::string other = Path("data/other.VRT");
    m_tree.write("data/other.VRT", "keep me");
    struct Case
    {
        const char* name;
        const char* command;
    };
    const Case kCases[] = {{"save as", "Mentsmsknt1"}, {"new catalogue", "jadatbzis1"}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.command) == "jadatbzis1") {
            m_dialogs->expectBox("Új adatbázis létrehozása", MsgResult::idYes);
        }
        m_dialogs->expectSaveFile(kSaveCaption, QString::fromStdString(other))
            .expectBox("már létezik", MsgResult::idNo)
            .expectSaveFile(kSaveCaption, "");
        Child<QAction>(c.command)->trigger();
        m_dialogs->verify();
        const platform::MessageBoxRequest& ask = m_dialogs->boxes().back();
        EXPECT_EQ(ask.text.toStdString(), "A(z) " + other + " állomány már létezik.\rFelülírja?");
        EXPECT_EQ(ask.caption, QString::fromUtf8(kSaveCaption));
        EXPECT_EQ(ask.buttons, MsgButtons::mbYesNo);
        EXPECT_EQ(ask.defaultButton, MsgResult::idNo);
        EXPECT_EQ(readFile(other), "keep me");
        EXPECT_EQ(m_form->CatalogueFileName(), m_catalogue);
    }
    m_dialogs->expectSaveFile(kSaveCaption, QString::fromStdString(other))
        .expectBox("már létezik", MsgResult::idYes);
    Child<QAction>("Mentsmsknt1")->trigger();
    m_dialogs->verify();
    EXPECT_EQ(LabelsInFile(other), kThree);
    EXPECT_EQ(m_form->CatalogueFileName(), other);
}

TEST_F(CatalogueFilesTest, AFailedNewCatalogueKeepsTheOpenOne)
{
    fs::create_directories(Path("data/a folder.VRT"));
    struct Case
    {
        const char* name;
        std::string file;
    };
    const Case kCases[] = {
        {"a folder that does not exist", Path("data/none/new.VRT")},
        {"the name of a folder", Path("data/a folder.VRT")},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        m_dialogs->expectBox("Új adatbázis létrehozása", MsgResult::idYes)
            .expectSaveFile(kSaveCaption, QString::fromStdString(c.file))
            .expectBox(kApplicationTitle);
        Child<QAction>("jadatbzis1")->trigger();
        m_dialogs->verify();
        EXPECT_EQ(m_dialogs->boxes().back().icon, MsgIcon::Error);
        EXPECT_EQ(m_form->CatalogueFileName(), m_catalogue);
        EXPECT_EQ(m_form->StatusPanelText(1).toStdString(), m_catalogue);
        EXPECT_EQ(DiscLabels(*m_form), kThree);
        EXPECT_TRUE(HasCatalogueSchema(m_dm.MemTable));
        EXPECT_EQ(m_dm.MemTable.RecordCount(), 3 * 3);
        EXPECT_FALSE(fs::exists(Path("data/none")));
    }
    // A later change goes to the catalogue that stayed open.
    AddDisc("Negyedik");
    EXPECT_TRUE(m_form->close());
    EXPECT_EQ(LabelsInFile(m_catalogue),
              (std::vector<std::string>{"Első", "Második", "Harmadik", "Negyedik"}));
}

TEST_F(CatalogueFilesTest, CommandsThatChangeNothing)
{
    AddDisc("Negyedik");
    const std::string before = readFile(m_catalogue);
    // No to the new-catalogue question: nothing is saved or created.
    m_dialogs->expectBox("Új adatbázis létrehozása", MsgResult::idNo);
    Child<QAction>("jadatbzis1")->trigger();
    m_dialogs->verify();
    EXPECT_EQ(readFile(m_catalogue), before);
    EXPECT_TRUE(m_dm.CatalogueModified);

    // The open command saves first, also when its dialog is cancelled.
    m_dialogs->expectOpenFile("", "");
    Child<QAction>("Betlts1")->trigger();
    m_dialogs->verify();
    EXPECT_FALSE(m_dm.CatalogueModified);
    EXPECT_EQ(LabelsInFile(m_catalogue).size(), 4u);

    // A missing file: false, no message, nothing changes.
    EXPECT_FALSE(m_form->OpenCatalogue(Path("data/none.VRT")));
    EXPECT_EQ(m_form->CatalogueFileName(), m_catalogue);
    EXPECT_EQ(DiscLabels(*m_form).size(), 4u);

    // Save as without a catalogue: the data module's message.
    m_dm.MemTable.Close();
    m_dialogs->expectBox("Hiba");
    Child<QAction>("Mentsmsknt1")->trigger();
    m_dialogs->verify();
    EXPECT_TRUE(m_dialogs->fileDialogs().size() == 1u);
}

TEST_F(CatalogueFilesTest, AFailedOpenKeepsTheOpenCatalogue)
{
    AddDisc("Negyedik");
    struct Case
    {
        const char* name;
        std::string file;
    };
    WriteCategories(Path("data/types.VRT"), {"Képek"});
    m_tree.write("data/damaged.VRT", readFile(m_catalogue).substr(0, 200));
    const Case kCases[] = {
        {"damaged file", Path("data/damaged.VRT")},
        {"a category file renamed", Path("data/types.VRT")},
        {"not a table at all", m_tree.write("data/text.VRT", "hello")},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        m_dialogs->expectBox("Megnyitási hiba");
        EXPECT_FALSE(m_form->OpenCatalogue(c.file));
        m_dialogs->verify();
        EXPECT_EQ(m_dialogs->boxes().back().text.toStdString(),
                  "A(z) " + c.file +
                      " állomány nem megnyitható. Lehetséges hogy sérült, esetleg egy másik "
                      "program használja.");
        EXPECT_EQ(m_dialogs->boxes().back().icon, MsgIcon::Error);
        EXPECT_EQ(m_form->CatalogueFileName(), m_catalogue);
        EXPECT_EQ(m_form->StatusPanelText(1).toStdString(), m_catalogue);
        EXPECT_EQ(DiscLabels(*m_form).size(), 4u);
        EXPECT_TRUE(HasCatalogueSchema(m_dm.MemTable));
        EXPECT_EQ(m_dm.MemTable.RecordCount(), 3 * 3 + 1);
        EXPECT_TRUE(m_dm.CatalogueModified);
        EXPECT_FALSE(m_progress.isVisible());
    }
    // The old records, not partial ones, reach the old file.
    Child<QAction>("Katalgusmentse1")->trigger();
    EXPECT_EQ(LabelsInFile(m_catalogue),
              (std::vector<std::string>{"Első", "Második", "Harmadik", "Negyedik"}));
}

TEST_F(CatalogueFilesTest, TheConversionCheck)
{
    const std::string old = Path("data/old.VRT");
    struct Case
    {
        const char* name;
        std::int32_t version;
        std::int32_t result;
        bool library;
        bool opened;
        std::vector<std::string> calls;
    };
    const Case kCases[] = {
        {"current file", 20, 0, true, true, {"Load", "VRTVersion", "Free"}},
        {"unknown file", 0, 0, true, true, {"Load", "VRTVersion", "Free"}},
        {"version 12 converted", 12, 0, true, true, {"Load", "VRTVersion", "VRTConvert", "Free"}},
        {"version 18 fails", 18, -2, true, false, {"Load", "VRTVersion", "VRTConvert", "Free"}},
        {"no library", 12, 0, false, true, {"Load", "Free"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        WriteCatalogue(old, {{5, "Régi"}});
        m_converter = testsupport::FakeConverterBinding();
        m_converter.Version = c.version;
        m_converter.ConvertResult = c.result;
        m_converter.LibraryPresent = c.library;
        m_converter.OnConvert = [&](const std::string& fileName, QProgressBar* progress) {
            EXPECT_EQ(fileName, old);
            EXPECT_EQ(progress, m_progress.ProgressBar1());
            EXPECT_TRUE(m_progress.isVisible());
            EXPECT_EQ(m_progress.UzenetL()->text(),
                      "Régi adatállomány konvertálása új VRT formátumra... Kérem várjon.");
            WriteCatalogue(old, {{5, "Átalakított"}});
        };
        if (!c.opened) {
            m_dialogs->expectBox("Konvertálási hiba");
        }
        EXPECT_EQ(m_form->OpenCatalogue(old), c.opened);
        m_dialogs->verify();
        EXPECT_EQ(m_converter.CallNames(), c.calls);
        EXPECT_FALSE(m_converter.ConverterLoaded());
        EXPECT_FALSE(m_progress.isVisible());
        if (c.opened) {
            EXPECT_EQ(m_form->CatalogueFileName(), old);
            EXPECT_EQ(DiscLabels(*m_form),
                      std::vector<std::string>{c.calls.size() == 4 ? "Átalakított" : "Régi"});
            m_converter.Version = kCatalogueVersionCurrent;
            ASSERT_TRUE(m_form->OpenCatalogue(m_catalogue));
        } else {
            EXPECT_EQ(m_dialogs->boxes().back().text,
                      "A forrásállomány nem konvertálható új Vortil formátumra. Lehetséges hogy "
                      "az állomány nem hozzáférhető, esetleg sérült.\rHibakód:-2\rA(z) " +
                          QString::fromStdString(old) +
                          " állomány nem olvasható be, vagy nem alakítható át.");
            EXPECT_EQ(m_form->CatalogueFileName(), m_catalogue);
            EXPECT_EQ(DiscLabels(*m_form), kThree);
        }
    }
}

// --- the daily backup ---

class BackupTest : public MainFormFixture
{
protected:
    void SetUp() override
    {
        fs::create_directories(Path("data"));
        m_catalogue = Path("data/discs.VRT");
        m_backup = Path("data/discs.BAK");
        WriteCatalogue(m_catalogue, {{1, "Első"}});
        SetModificationTime(m_catalogue, Yesterday());
    }
    static platform::TDateTime Yesterday() { return Today() - 1 + 0.5; }
    void Start(const std::string& program, const std::string& settings)
    {
        fs::remove(m_program);
        Program(program);
        Settings("DefaultCatalog=" + m_catalogue + "\nShowTip=0\n" + settings);
        Create();
        m_form->FormActivate();
        ASSERT_TRUE(m_dm.MemTable.Active());
    }

    std::string m_catalogue;
    std::string m_backup;
};

TEST_F(BackupTest, TheBackupIsRenewedUntilTheCatalogueIsSavedOnTheDay)
{
    struct Case
    {
        const char* name;
        // The backup's time before the opening; 0 for none.
        platform::TDateTime backupTime;
        bool copied;
    };
    const Case kCases[] = {
        {"missing", 0, true},
        {"older than today", Today() - 0.0001, true},
        {"made today", Today() + 0.0001, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_backup);
        if (c.backupTime != 0) {
            m_tree.write("data/discs.BAK", "older backup");
            SetModificationTime(m_backup, c.backupTime);
        }
        Start("Vortil", "");
        EXPECT_EQ(readFile(m_backup), c.copied ? readFile(m_catalogue) : "older backup");
        if (c.copied) {
            EXPECT_EQ(ModificationTime(m_backup), ModificationTime(m_catalogue));
        }
        NewScript();
        m_dm.MemTable.Close();
        m_dm.TypMemTable.Close();
    }

    // A backup that carries yesterday's catalogue time is copied again at every opening...
    fs::remove(m_backup);
    Start("Vortil", "");
    for (int opening = 0; opening < 2; ++opening) {
        EXPECT_EQ(ModificationTime(m_backup), platform::localDateTimeToUnix(Yesterday()));
        m_tree.write("data/discs.BAK", "stale");
        SetModificationTime(m_backup, Yesterday());
        ASSERT_TRUE(m_form->OpenCatalogue(m_catalogue));
        EXPECT_EQ(readFile(m_backup), readFile(m_catalogue));
    }
    // ...until the catalogue has been saved today; then the first opening takes that state and
    // later ones keep it.
    m_form->Katalgusmentse1Click();
    SetModificationTime(m_catalogue, Today() + 0.4);
    ASSERT_TRUE(m_form->OpenCatalogue(m_catalogue));
    const std::string savedToday = readFile(m_catalogue);
    EXPECT_EQ(readFile(m_backup), savedToday);
    WriteCatalogue(m_catalogue, {{1, "Első"}, {2, "Később"}});
    SetModificationTime(m_catalogue, Today() + 0.45);
    ASSERT_TRUE(m_form->OpenCatalogue(m_catalogue));
    EXPECT_EQ(readFile(m_backup), savedToday);
}

TEST_F(BackupTest, NoBackupWhenSwitchedOffOrInViewerMode)
{
    struct Case
    {
        const char* name;
        const char* program;
        const char* settings;
    };
    const Case kCases[] = {
        {"AutoBackup off", "Vortil", "AutoBackup=0\n"},
        {"viewer mode", "Vortil.DLL", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Start(c.program, c.settings);
        EXPECT_FALSE(fs::exists(m_backup));
        NewScript();
        m_dm.MemTable.Close();
        m_dm.TypMemTable.Close();
        m_dm.MemTable.SetReadOnly(false);
        m_dm.TypMemTable.SetReadOnly(false);
    }
}

// The shown, active main window, whose data module drives the progress window as the program's
// does.
class ShownCatalogueFilesTest : public CatalogueFilesTest
{
protected:
    void SetUp() override
    {
        CatalogueFilesTest::SetUp();
        m_quiet.processMessages();
        m_form->show();
        m_form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
    }
    void TearDown() override { m_dm.SetProgressWindow(nullptr, nullptr); }

    // Ctrl and key pressed in the main window once the window system has caught up.
    void Press(Qt::Key key)
    {
        QCoreApplication::processEvents();
        QTest::keyClick(m_form.get(), key, Qt::ControlModifier);
    }

    // Never due again once it has processed: a load that ends at once hides the progress window
    // before its activation is handled, as a window system's activation may come late.
    platform::MessagePump m_quiet{[] { return std::chrono::steady_clock::time_point{}; }};
    // Processes at every call: the progress window's activation is handled while it shows.
    platform::MessagePump m_everyCall{
        [now = std::chrono::steady_clock::time_point{}]() mutable { return now += 1s; }};
};

// The keyboard commands still reach the main window after a catalogue of no discs is opened
// or made: Ctrl+B then opens the catalogue of three discs.
TEST_F(ShownCatalogueFilesTest, TheShortcutsWorkAfterAnEmptyCatalogueIsOpenedOrMade)
{
    const std::string empty = Path("data/empty.VRT");
    WriteCatalogue(empty, {});
    int made = 0;
    const struct
    {
        const char* name;
        Qt::Key key;
        std::function<void()> script;
    } commands[] = {
        {"open", Qt::Key_B, [&] { m_dialogs->expectOpenFile("", QString::fromStdString(empty)); }},
        {"new", Qt::Key_L,
         [&] {
             const std::string name = Path("data/new" + std::to_string(++made) + ".VRT");
             m_dialogs->expectBox("Új adatbázis létrehozása", MsgResult::idYes)
                 .expectSaveFile(kSaveCaption, QString::fromStdString(name));
         }},
    };
    for (platform::MessagePump* pump : {&m_quiet, &m_everyCall}) {
        SCOPED_TRACE(pump == &m_quiet ? "late activation" : "activation while shown");
        m_dm.SetProgressWindow(&m_progress, pump);
        for (const auto& command : commands) {
            SCOPED_TRACE(command.name);
            command.script();
            Press(command.key);
            m_dialogs->verify();
            ASSERT_TRUE(DiscLabels(*m_form).empty());
            QCoreApplication::processEvents();
            EXPECT_EQ(QApplication::activeWindow(), m_form.get());
            m_dialogs->expectOpenFile("", QString::fromStdString(m_catalogue));
            Press(Qt::Key_B);
            m_dialogs->verify();
            EXPECT_EQ(DiscLabels(*m_form), kThree);
        }
    }
}

// --- closing ---

TEST_F(CatalogueFilesTest, ClosingSavesAModifiedCatalogueAndWritesTheSettings)
{
    AddDisc("Negyedik");
    fs::remove(Path("prog/Vortil.ini"));
    m_form->show();
    Child<QAction>("Kilps3")->trigger();
    EXPECT_FALSE(m_form->isVisible());
    EXPECT_EQ(LabelsInFile(m_catalogue).size(), 4u);
    EXPECT_FALSE(m_dm.MemTable.Active());
    EXPECT_FALSE(m_dm.TypMemTable.Active());
    EXPECT_NE(Ini().find("DefaultCatalog=" + m_catalogue + "\n"), std::string::npos);
}

TEST_F(CatalogueFilesTest, ClosingLeavesAnUnmodifiedCatalogueUntouched)
{
    SetModificationTime(m_catalogue, Today() - 3);
    const std::string before = readFile(m_catalogue);
    EXPECT_TRUE(m_form->FormCloseQuery());
    EXPECT_EQ(readFile(m_catalogue), before);
    EXPECT_EQ(ModificationTime(m_catalogue), platform::localDateTimeToUnix(Today() - 3));
}

TEST_F(CatalogueFilesTest, AFailingSaveAtCloseAsksWhetherToQuitWithoutSaving)
{
    AddDisc("Negyedik");
    // As a shown record leaves it; refilling the disc list cleared the details.
    auto* categories = Child<QComboBox>("XTipusokCB");
    categories->setEnabled(true);
    // The catalogue's folder has gone: the save cannot write.
    fs::remove_all(Path("data"));
    m_form->show();
    // No, the default: the window stays open and usable, as often as the user closes it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        m_dialogs->expectBox("Mentési hiba", MsgResult::idNo);
        EXPECT_FALSE(m_form->close());
        m_dialogs->verify();
        ASSERT_EQ(m_dialogs->boxes().size(), attempt + 1u);
        const platform::MessageBoxRequest& question = m_dialogs->boxes().back();
        EXPECT_EQ(question.text.toStdString(),
                  "A(z) " + m_catalogue + " katalógus nem menthető:\rCannot create file \"" +
                      m_catalogue + "\". " + testsupport::systemErrorText(ENOENT) +
                      "\r\rKilép mentés nélkül? A módosítások elvesznek.");
        EXPECT_EQ(question.icon, MsgIcon::Warning);
        EXPECT_EQ(question.buttons, MsgButtons::mbYesNo);
        EXPECT_EQ(question.defaultButton, MsgResult::idNo);
        EXPECT_TRUE(m_form->isVisible());
        EXPECT_TRUE(m_dm.TypMemTable.Active());
        EXPECT_EQ(m_form->CategoryIdByName("Képek"), 0);
        EXPECT_TRUE(categories->isEnabled());
        EXPECT_TRUE(m_dm.MemTable.Active());
        EXPECT_TRUE(m_dm.CatalogueModified);
    }

    // Once the folder is back, the next close saves.
    fs::create_directories(Path("data"));
    EXPECT_TRUE(m_form->close());
    EXPECT_EQ(LabelsInFile(m_catalogue).size(), 4u);
}

TEST_F(CatalogueFilesTest, YesQuitsWithoutSavingAndWritesTheSettings)
{
    AddDisc("Negyedik");
    fs::remove_all(Path("data"));
    fs::remove(Path("prog/Vortil.ini"));
    m_dialogs->expectBox("Mentési hiba", MsgResult::idYes);
    m_form->show();
    EXPECT_TRUE(m_form->close());
    m_dialogs->verify();
    EXPECT_EQ(m_dialogs->boxes().size(), 1u);
    EXPECT_FALSE(m_form->isVisible());
    EXPECT_FALSE(m_dm.MemTable.Active());
    EXPECT_FALSE(m_dm.TypMemTable.Active());
    EXPECT_FALSE(fs::exists(m_catalogue));
    EXPECT_NE(Ini().find("DefaultCatalog=" + m_catalogue + "\n"), std::string::npos);
}

TEST_F(CatalogueFilesTest, AFailingSettingsWriteAtCloseIsShownAndTheWindowCloses)
{
    fs::remove(Path("prog/Vortil.ini"));
    fs::create_directories(Path("prog/Vortil.ini"));
    m_dialogs->expectBox(kApplicationTitle);
    m_form->show();
    EXPECT_TRUE(m_form->close());
    m_dialogs->verify();
    EXPECT_FALSE(m_form->isVisible());
}

TEST_F(CatalogueFilesTest, CategoryLookups)
{
    WriteCategories(Path("prog/Vortil.TYP"), {"Képek", "Dokumentumok", "Képek"});
    m_dm.TypMemTable.Close();
    TDM::LoadTable(m_dm.TypMemTable, Path("prog/Vortil.TYP"));
    m_dm.TypMemTable.First();
    m_dm.TypMemTable.Edit();
    m_dm.TypMemTable.FieldByName("Ext").SetAsString("EXE;com");
    m_dm.TypMemTable.Post();
    m_dm.TypMemTable.Next();
    m_dm.TypMemTable.Edit();
    m_dm.TypMemTable.FieldByName("Ext").SetAsString("DOC;TXT");
    m_dm.TypMemTable.Post();
    struct Case
    {
        const char* fileName;
        int category;
    };
    const Case kCases[] = {
        {"setup.exe", 0},
        {"A.COM", 0},
        {"b.doc", 1},
        {"c.Txt", 1},
        // A part of a listed extension counts; the first category holding it wins.
        {"a.c", 0},
        {"A.Ex", 0},
        {"x.OC", 1},
        {"Makefile", -1},
        {"dot.", -1},
        {"x.png", -1},
    };
    // A reading looks its files up in categories read once; it must find the same.
    const TCategoryExtensions categories(m_dm.TypMemTable);
    for (const Case& c : kCases) {
        EXPECT_EQ(m_form->CategoryByExtension(c.fileName), c.category) << c.fileName;
        EXPECT_EQ(TMainForm::CategoryByExtension(c.fileName, categories), c.category) << c.fileName;
    }
    // The category table's ids start at 0; the first of two equal names counts.
    EXPECT_EQ(m_form->CategoryIdByName("Képek"), 0);
    EXPECT_EQ(m_form->CategoryIdByName("képek"), -1);
    EXPECT_EQ(m_form->CategoryIdByName("Dokumentumok"), 1);
    m_form->FillCategoryLists();
    EXPECT_EQ(Child<QComboBox>("XTipusokCB")->count(), 3);
    m_dm.TypMemTable.Close();
    m_form->FillCategoryLists();
    EXPECT_EQ(Child<QComboBox>("XTipusokCB")->count(), 0);
    EXPECT_EQ(m_form->CategoryByExtension("a.jpg"), -1);
    EXPECT_EQ(m_form->CategoryByExtension("setup.exe"), -1);
}

TEST_F(CatalogueFilesTest, CategoryByExtensionTakesTheLastNameOfAVirtualPath)
{
    // The extension lists are free text: a user may separate them with backslashes too.
    m_dm.TypMemTable.Close();
    DefineCategoryFields(m_dm.TypMemTable);
    m_dm.TypMemTable.Open();
    for (const char* ext : {"EXE;COM", "DOC\\TXT"}) {
        m_dm.TypMemTable.Append();
        m_dm.TypMemTable.FieldByName("TipusNev").SetAsString(ext);
        m_dm.TypMemTable.FieldByName("Ext").SetAsString(ext);
        m_dm.TypMemTable.Post();
    }
    struct Case
    {
        const char* path;
        int category;
    };
    const Case kCases[] = {
        {"D:\\v1.2\\Makefile", -1},         {"D:\\old.doc\\txt", -1}, {"D:\\v1.2\\setup.exe", 0},
        {"D:\\Docs.old\\A\\readme.TXT", 1}, {"D:\\readme.txt", 1},    {"D:\\x.doc\\dot.", -1},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(m_form->CategoryByExtension(c.path), c.category) << c.path;
    }
}

TEST_F(CatalogueFilesTest, Screenshot)
{
    m_form->resize(800, 560);
    m_form->show();
    const QString file = QStringLiteral(QT_TESTCASE_BUILDDIR "/MainWindow.png");
    ASSERT_TRUE(m_form->grab().save(file, "PNG"));
    EXPECT_EQ(QImage(file).size(), QSize(800, 560));
}

// --- the install step ---

TEST(InstallStepTest, WritesTheFirstStartMarkerOnlyIntoAFolderWithoutSettings)
{
    const std::string script = std::string(VORTIL_APP_SOURCE_DIR) + "/FirstStartMarker.cmake";
    struct Case
    {
        const char* name;
        const char* existing; // a settings file there before, or nullptr
    };
    const Case kCases[] = {{"fresh folder", nullptr},
                           {"settings kept", "Vortil.ini"},
                           {"another letter case kept", "VORTIL.INI"}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        testsupport::TempTree tree;
        if (c.existing != nullptr) {
            tree.write(c.existing, "[Main]\nDefaultCatalog=/mine.VRT\n");
        }
        const std::string command = std::string(VORTIL_CMAKE_COMMAND) + " -DPROGRAM_DIR='" +
                                    tree.root().string() + "' -P '" + script + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        if (c.existing == nullptr) {
            EXPECT_EQ(readFile(tree.path("Vortil.ini")), "[Main]\nDefaultCatalog=x\n");
        } else {
            EXPECT_EQ(readFile(tree.path(c.existing)), "[Main]\nDefaultCatalog=/mine.VRT\n");
            EXPECT_EQ(std::distance(fs::directory_iterator(tree.root()), {}), 1);
        }
    }
}

// One end-of-list byte where the second disc's record begins: the load keeps the first disc and
// stops there, as the format reads, with the rest of the file unread.
TEST_F(CatalogueFilesTest, ADamagedCatalogueOpensWithAWarningAndIsKeptAsItWas)
{
    const std::string bytes = DamagedAfterFirstDisc(readFile(m_catalogue));
    const std::string damaged = m_tree.write("data/damaged.VRT", bytes);
    const std::string backup = m_tree.write("data/damaged.BAK", "yesterday's good catalogue");
    SetModificationTime(backup, Today() - 1);
    const std::size_t unread = bytes.size() - FirstDiscEnd() - 1;

    m_dialogs->expectBox("Sérült katalógus");
    ASSERT_TRUE(m_form->OpenCatalogue(damaged));
    m_dialogs->verify();
    const platform::MessageBoxRequest& warning = m_dialogs->boxes().back();
    EXPECT_EQ(warning.icon, MsgIcon::Warning);
    EXPECT_EQ(warning.text.toStdString(),
              "A(z) " + damaged + " állomány sérült: " + std::to_string(bytes.size()) +
                  " bájtjából " + std::to_string(unread) +
                  " bájt nem került beolvasásra, így a katalógusból adatok hiányozhatnak.\rAz "
                  "eredeti állomány változatlan másolata: " +
                  damaged + ".damaged\rA napi archiválás most elmarad.");
    EXPECT_EQ(DiscLabels(*m_form), std::vector<std::string>{"Első"});
    EXPECT_EQ(readFile(backup), "yesterday's good catalogue");
    EXPECT_EQ(readFile(damaged + ".damaged"), bytes);
    EXPECT_EQ(readFile(damaged), bytes);

    // The first save over it asks; Cancel writes nothing and the changes wait.
    AddDisc("Negyedik");
    m_dialogs->expectBox("Sérült katalógus", MsgResult::idCancel);
    Child<QAction>("SaveTB")->trigger();
    m_dialogs->verify();
    const platform::MessageBoxRequest& question = m_dialogs->boxes().back();
    EXPECT_EQ(question.icon, MsgIcon::Warning);
    EXPECT_EQ(question.buttons, MsgButtons::mbYesNoCancel);
    EXPECT_EQ(question.defaultButton, MsgResult::idNo);
    EXPECT_EQ(question.text.toStdString(),
              "A(z) " + damaged + " katalógus sérülten töltődött be: " +
                  std::to_string(bytes.size()) + " bájtjából " + std::to_string(unread) +
                  " bájt nem került beolvasásra.\rA mentés az állományt a beolvasott adatokkal "
                  "cseréli le, így ami nem került beolvasásra, kimarad belőle. A(z) " +
                  backup +
                  " napi biztonsági másolat a sérülés előtti állapotot őrzi, amíg a sérült "
                  "példány a katalógus mellett van.\rAz eredeti állomány változatlan másolata: " +
                  damaged +
                  ".damaged\r\rIgen: a katalógus felülíródik a beolvasott adatokkal\rNem: "
                  "Mentés másként\rMégse: a katalógus most nem kerül mentésre");
    EXPECT_EQ(readFile(damaged), bytes);
    EXPECT_TRUE(m_dm.CatalogueModified);

    // Yes writes what was read; the damaged bytes stay beside it, and the next save asks nothing.
    m_dialogs->expectBox("Sérült katalógus", MsgResult::idYes);
    Child<QAction>("SaveTB")->trigger();
    m_dialogs->verify();
    EXPECT_EQ(LabelsInFile(damaged), (std::vector<std::string>{"Első", "Negyedik"}));
    EXPECT_EQ(readFile(damaged + ".damaged"), bytes);
    EXPECT_FALSE(m_dm.CatalogueModified);
    AddDisc("Ötödik");
    Child<QAction>("SaveTB")->trigger();
    EXPECT_EQ(LabelsInFile(damaged).size(), 3u);
    // The saved file opens whole; yesterday's backup stays as it was before the damage, which
    // the opening tells.
    m_dialogs->expectBox("Napi archiválás");
    EXPECT_TRUE(m_form->OpenCatalogue(damaged));
    m_dialogs->verify();
    EXPECT_EQ(m_dialogs->boxes().size(), 4u);
    EXPECT_EQ(readFile(backup), "yesterday's good catalogue");
}

// Without room for a copy the question says that none was made.
TEST_F(CatalogueFilesTest, TheQuestionTellsWhenNoCopyWasKept)
{
    const std::string damaged =
        m_tree.write("data/damaged.VRT", DamagedAfterFirstDisc(readFile(m_catalogue)));
    for (const char* name :
         {"damaged.VRT.damaged", "damaged.VRT.damaged2", "damaged.VRT.damaged3",
          "damaged.VRT.damaged4", "damaged.VRT.damaged5", "damaged.VRT.damaged6",
          "damaged.VRT.damaged7", "damaged.VRT.damaged8", "damaged.VRT.damaged9"}) {
        m_tree.write(std::string("data/") + name, "another");
    }
    m_dialogs->expectBox("Sérült katalógus");
    ASSERT_TRUE(m_form->OpenCatalogue(damaged));
    AddDisc("Negyedik");
    m_dialogs->expectBox("Az eredeti állományról nem készült másolat.\r\rIgen:",
                         MsgResult::idCancel);
    Child<QAction>("SaveTB")->trigger();
    m_dialogs->verify();
}

// The steps after a damaged opening with a good daily backup: save 222 records; open with the
// daily backup on; one byte changes so that the load is short; open, add a record and save as
// the Save command does; two days on, open again with the daily backup on. Whatever the user
// answers, and also when another program saves over the file, the backup still holds the 222
// records, until the user deletes the damaged copy.
TEST_F(CatalogueFilesTest, ADamagedCatalogueKeepsItsLastWholeBackup)
{
    struct Case
    {
        const char* name;
        MsgResult answer;
        // After No: the name given to the save dialog, empty to cancel it.
        const char* saveAs;
        // After the question: another program writes a whole, short catalogue over the file.
        bool overwrittenElsewhere;
        // The box that the last opening shows: the file is still damaged, or whole.
        const char* lastOpening;
    };
    const Case kCases[] = {
        {"yes", MsgResult::idYes, "", false, "Napi archiválás"},
        {"no, the save dialog cancelled", MsgResult::idNo, "", false, "Sérült katalógus"},
        {"no, saved under another name", MsgResult::idNo, "data/other.VRT", false,
         "Sérült katalógus"},
        {"cancel", MsgResult::idCancel, "", false, "Sérült katalógus"},
        {"saved over by another program", MsgResult::idCancel, "", true, "Napi archiválás"},
    };
    std::vector<FixtureDisc> discs{{1, "Első"}};
    for (int number = 2; number <= 74; ++number) {
        discs.push_back({number, "Lemez " + std::to_string(number)});
    }
    const std::string name = Path("data/big.VRT");
    const std::string backup = Path("data/big.BAK");
    const std::string held = "A(z) " + backup +
                             " napi biztonsági másolat nem frissül: a katalógus sérült példánya, "
                             "a(z) " +
                             name +
                             ".damaged újabb nála, így a másolat a sérülés előtti állapotot "
                             "őrzi.\rHa a sérült példányra már nincs szükség, törölje, és a napi "
                             "archiválás folytatódik.";
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        NewScript();
        Create();
        fs::remove(backup);
        fs::remove(name + ".damaged");
        fs::remove(Path("data/other.VRT"));
        // 222 records saved three days ago, opened with the daily backup on.
        WriteCatalogue(name, discs);
        ASSERT_EQ(RecordsInFile(name), 222u);
        SetModificationTime(name, Today() - 3);
        ASSERT_TRUE(m_form->OpenCatalogue(name));
        ASSERT_EQ(RecordsInFile(backup), 222u);
        m_dialogs->verify();

        // One byte changes, as a failing disc changes it: the file keeps its time. The opening
        // warns, the user adds a record and saves.
        const std::string bytes = DamagedAfterFirstDisc(readFile(name));
        m_tree.write("data/big.VRT", bytes);
        SetModificationTime(name, Today() - 3);
        m_dialogs->expectBox("Sérült katalógus");
        ASSERT_TRUE(m_form->OpenCatalogue(name));
        ASSERT_EQ(m_dm.MemTable.RecordCount(), 3);
        AddDisc("Negyedik");
        m_dialogs->expectBox("Sérült katalógus", c.answer);
        if (c.answer == MsgResult::idNo) {
            m_dialogs->expectSaveFile(kSaveCaption,
                                      *c.saveAs ? QString::fromStdString(Path(c.saveAs)) : "");
        }
        Child<QAction>("SaveTB")->trigger();
        m_dialogs->verify();
        EXPECT_EQ(m_dialogs->boxes().back().defaultButton, MsgResult::idNo);
        if (c.answer == MsgResult::idYes) {
            EXPECT_EQ(LabelsInFile(name), (std::vector<std::string>{"Első", "Negyedik"}));
        } else {
            EXPECT_EQ(readFile(name), bytes);
        }
        if (*c.saveAs) {
            EXPECT_EQ(LabelsInFile(Path(c.saveAs)), (std::vector<std::string>{"Első", "Negyedik"}));
            EXPECT_EQ(m_form->CatalogueFileName(), Path(c.saveAs));
        }
        if (c.overwrittenElsewhere) {
            WriteCatalogue(name, {{1, "Első"}, {5, "Másik programé"}});
        }

        // Two days on.
        SetModificationTime(backup, Today() - 2);
        m_dialogs->expectBox(c.lastOpening);
        ASSERT_TRUE(m_form->OpenCatalogue(name));
        m_dialogs->verify();
        EXPECT_EQ(RecordsInFile(backup), 222u);
        EXPECT_EQ(readFile(name + ".damaged"), bytes);
        if (std::string(c.lastOpening) == "Napi archiválás") {
            EXPECT_EQ(m_dialogs->boxes().back().text.toStdString(), held);
        }
        m_dm.CatalogueModified = false;
    }

    // Once the user deletes the damaged copy, the daily backup follows the catalogue again.
    fs::remove(name + ".damaged");
    SetModificationTime(backup, Today() - 2);
    NewScript();
    Create();
    ASSERT_TRUE(m_form->OpenCatalogue(name));
    EXPECT_EQ(readFile(backup), readFile(name));
}

// Closing saves a modified catalogue: over a damaged one it asks first, and only Yes writes over
// it; No saves under another name, then closes.
TEST_F(CatalogueFilesTest, ClosingOverADamagedCatalogueAsksFirst)
{
    const std::string bytes = DamagedAfterFirstDisc(readFile(m_catalogue));
    m_tree.write("data/discs.VRT", bytes);
    m_dialogs->expectBox("Sérült katalógus");
    ASSERT_TRUE(m_form->OpenCatalogue(m_catalogue));
    AddDisc("Negyedik");
    m_form->show();
    // Cancel, and No with the save dialog cancelled: the window stays open with the changes.
    m_dialogs->expectBox("Sérült katalógus", MsgResult::idCancel);
    EXPECT_FALSE(m_form->close());
    m_dialogs->expectBox("Sérült katalógus", MsgResult::idNo).expectSaveFile(kSaveCaption, "");
    EXPECT_FALSE(m_form->close());
    m_dialogs->verify();
    EXPECT_TRUE(m_form->isVisible());
    EXPECT_TRUE(m_dm.CatalogueModified);
    EXPECT_EQ(readFile(m_catalogue), bytes);

    const std::string other = Path("data/rescued.VRT");
    m_dialogs->expectBox("Sérült katalógus", MsgResult::idNo)
        .expectSaveFile(kSaveCaption, QString::fromStdString(other));
    EXPECT_TRUE(m_form->close());
    m_dialogs->verify();
    EXPECT_EQ(readFile(m_catalogue), bytes);
    EXPECT_EQ(LabelsInFile(other), (std::vector<std::string>{"Első", "Negyedik"}));
    EXPECT_NE(Ini().find("DefaultCatalog=" + other + "\n"), std::string::npos);
}

// Another program (another Vortil) replaced the catalogue after this one loaded it.
TEST_F(CatalogueFilesTest, ASaveOverAnotherProgramsChangesAsksFirst)
{
    WriteCatalogue(m_catalogue, {{1, "Első"}, {5, "Másik programé"}});
    const std::string theirs = readFile(m_catalogue);
    AddDisc("Negyedik");

    // Cancel, the default: nothing is written and the changes wait.
    m_dialogs->expectBox("Megváltozott katalógus", MsgResult::idCancel);
    Child<QAction>("SaveTB")->trigger();
    m_dialogs->verify();
    const platform::MessageBoxRequest& question = m_dialogs->boxes().back();
    EXPECT_EQ(question.icon, MsgIcon::Warning);
    EXPECT_EQ(question.buttons, MsgButtons::mbYesNoCancel);
    EXPECT_EQ(question.defaultButton, MsgResult::idCancel);
    EXPECT_NE(question.text.toStdString().find("Nem: Mentés másként\rMégse: a katalógus most nem "
                                               "kerül mentésre"),
              std::string::npos);
    EXPECT_EQ(readFile(m_catalogue), theirs);
    EXPECT_TRUE(m_dm.CatalogueModified);

    // Opening another catalogue saves first; a cancelled save opens nothing.
    m_dialogs->expectBox("Megváltozott katalógus", MsgResult::idCancel);
    Child<QAction>("Betlts1")->trigger();
    m_dialogs->verify();
    EXPECT_EQ(m_dialogs->fileDialogs().size(), 0u);
    EXPECT_EQ(readFile(m_catalogue), theirs);

    // "Mentés másként": the other program's file stays, ours goes under the new name.
    const std::string other = Path("data/mine.VRT");
    m_dialogs->expectBox("Megváltozott katalógus", MsgResult::idNo)
        .expectSaveFile(kSaveCaption, QString::fromStdString(other));
    Child<QAction>("SaveTB")->trigger();
    m_dialogs->verify();
    EXPECT_EQ(readFile(m_catalogue), theirs);
    EXPECT_EQ(LabelsInFile(other),
              (std::vector<std::string>{"Első", "Második", "Harmadik", "Negyedik"}));
    EXPECT_EQ(m_form->CatalogueFileName(), other);
    EXPECT_EQ(m_form->StatusPanelText(1).toStdString(), other);
    EXPECT_FALSE(m_dm.CatalogueModified);

    // Saving again over our own file asks nothing; Yes overwrites another's change.
    AddDisc("Ötödik");
    Child<QAction>("SaveTB")->trigger();
    EXPECT_EQ(LabelsInFile(other).size(), 5u);
    WriteCatalogue(other, {{7, "Harmadik programé"}});
    AddDisc("Hatodik");
    m_dialogs->expectBox("Megváltozott katalógus", MsgResult::idYes);
    Child<QAction>("SaveTB")->trigger();
    m_dialogs->verify();
    EXPECT_EQ(LabelsInFile(other).size(), 6u);
    EXPECT_FALSE(m_dm.CatalogueModified);
}

// Closing with changes over another program's: cancelling the question keeps the window open.
TEST_F(CatalogueFilesTest, ACancelledSaveAtCloseKeepsTheWindowOpen)
{
    WriteCatalogue(m_catalogue, {{5, "Másik programé"}});
    const std::string theirs = readFile(m_catalogue);
    AddDisc("Negyedik");
    m_form->show();
    m_dialogs->expectBox("Megváltozott katalógus", MsgResult::idCancel);
    EXPECT_FALSE(m_form->close());
    m_dialogs->verify();
    EXPECT_EQ(readFile(m_catalogue), theirs);
    EXPECT_TRUE(m_dm.CatalogueModified);
    m_dialogs->expectBox("Megváltozott katalógus", MsgResult::idYes);
    EXPECT_TRUE(m_form->close());
    EXPECT_EQ(LabelsInFile(m_catalogue).size(), 4u);
}

// A settings file that cannot be written leaves the catalogue open; the failure is told as
// what it is.
TEST_F(CatalogueFilesTest, ASettingsFailureAtOpenKeepsTheCatalogueOpen)
{
    const std::string other = Path("data/other.VRT");
    WriteCatalogue(other, {{8, "Nyolcadik"}});
    ASSERT_EQ(::chmod(Path("prog/Vortil.ini").c_str(), 0444), 0);
    m_dialogs->expectBox("Beállítások mentése");
    EXPECT_TRUE(m_form->OpenCatalogue(other));
    m_dialogs->verify();
    EXPECT_EQ(m_dialogs->boxes().back().text.toStdString(),
              "A beállítások nem menthetők:\rUnable to write to " + Path("prog/Vortil.ini") + ". " +
                  testsupport::systemErrorText(EACCES));
    EXPECT_TRUE(m_dm.MemTable.Active());
    EXPECT_EQ(m_form->CatalogueFileName(), other);
    EXPECT_EQ(DiscLabels(*m_form), std::vector<std::string>{"Nyolcadik"});
    EXPECT_EQ(m_form->StatusPanelText(1).toStdString(), other);
}

// A daily backup that cannot be made is told, once a run.
TEST_F(CatalogueFilesTest, AFailedDailyBackupIsToldOnce)
{
    const std::string other = Path("data/other.VRT");
    WriteCatalogue(other, {{8, "Nyolcadik"}});
    fs::create_directories(Path("data/other.BAK"));
    SetModificationTime(Path("data/other.BAK"), Today() - 1);
    m_dialogs->expectBox("Napi archiválás");
    EXPECT_TRUE(m_form->OpenCatalogue(other));
    m_dialogs->verify();
    EXPECT_EQ(m_dialogs->boxes().back().text.toStdString(),
              "A(z) " + Path("data/other.BAK") + " napi biztonsági másolat nem készíthető el:\r" +
                  testsupport::systemErrorText(EISDIR));
    EXPECT_TRUE(m_form->OpenCatalogue(other));
    EXPECT_EQ(m_dialogs->boxes().size(), 1u);
}

} // namespace
} // namespace app::maintest
