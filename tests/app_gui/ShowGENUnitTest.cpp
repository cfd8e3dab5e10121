/*
 * Checks the dialog that copies a program, its launcher, a catalogue and a category file into a
 * "VortilShow" folder, and the main window command that opens it. The dialog tests work on real
 * files in a temporary tree, with scripted message boxes and a pause callback that records the
 * dialog's state instead of waiting. A test prepares the folders, scripts the expected boxes,
 * starts the build and then compares files, texts and pauses. The last fixture drives the whole
 * main window instead, to see that a modified catalogue is saved before the dialog gets it.
 */
#include "app/gui/ShowGENUnit.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QDir>
#include <QFileSystemModel>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include "app/core/ShowGENUnit_Package.h"
#include "platform/Exceptions.h"
#include "platform/qt/MessagePump.h"
#include "tests/app_gui/MainUnitFixture.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ReadFile.h"
#include "tests/support/TempTree.h"
#include "tests/support_qt/ScriptedDialogService.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using platform::MsgResult;
using testsupport::readFile;

// Mode 0755: everything for the owner, read and execute for group and others. The sources get it
// before a build, and the copies of program and launcher must have it too.
constexpr fs::perms kExecutable = fs::perms::owner_all | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read |
                                  fs::perms::others_exec;

// What the dialog shows at one moment.
struct Shown
{
    // The values are read inside the pause callback, so they show the dialog in the middle of a
    // build, which can't be seen once CreateBClick has returned.
    bool CreateEnabled;
    bool BarsVisible;
    // Value of ProgressBarSUM, which runs from 0 to 4.
    int Sum;
    bool InfoVisible;
};

// A program folder holding the program, its launcher and its categories, a catalogue elsewhere,
// and the dialog on them with its pauses recorded instead of made.
class ShowGENFormTest : public testing::Test
{
protected:
    // The body runs after the members are built, so the files and the form exist already. The
    // modes are set here so that the build finds sources that can be executed.
    ShowGENFormTest()
    {
        fs::permissions(m_program, kExecutable);
        fs::permissions(m_launcher, kExecutable);
        m_form.SetCatalogueFileName(m_catalogue);
        // Each pause adds one entry to both vectors, so m_pauses[n] and m_shown[n] belong to the
        // same moment.
        m_form.SetPause([this](int ms) {
            m_pauses.push_back(ms);
            m_shown.push_back({Child<QPushButton>("CreateB")->isEnabled(),
                               Child<QProgressBar>("ProgressBarSUM")->isVisible(),
                               Child<QProgressBar>("ProgressBarSUM")->value(),
                               Child<QLabel>("InfoTextL")->isVisible()});
        });
        // A child widget reports isVisible() only while its window is shown, so without this the
        // visibility checks would be false throughout.
        m_form.show();
    }

    // Finds a widget by type and object name. A miss is recorded as a failure with the name, and
    // null goes back to the caller.
    template <typename T>
    T* Child(const char* name) const
    {
        T* found = m_form.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QString DefDirSt() const { return Child<QLabel>("DefDirSt")->text(); }
    QString Info() const { return Child<QLabel>("InfoTextL")->text(); }
    bool InfoVisible() const { return Child<QLabel>("InfoTextL")->isVisible(); }
    // Selects the folder chosen (made first) and builds the package into its "VortilShow".
    void BuildInto(const std::string& chosen)
    {
        // Makes the chosen folder but not the "VortilShow" in it, so a first build finds no such
        // folder and asks nothing.
        fs::create_directories(chosen);
        // A refused path ends only this helper, before the build starts; the calling test goes on
        // to its own checks.
        ASSERT_TRUE(m_form.SetSelectedPath(QString::fromStdString(chosen)));
        m_form.CreateBClick();
    }
    // Names of the entries directly in the folder, subfolders included. A missing folder gives the
    // same empty list as an empty one. The sort is needed because directory iteration has no fixed
    // order.
    std::vector<std::string> FilesIn(const std::string& folder) const
    {
        std::vector<std::string> names;
        if (fs::is_directory(folder)) {
            for (const auto& entry : fs::directory_iterator(folder)) {
                names.push_back(entry.path().filename().string());
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // The order of the members matters: the tree comes first because the paths below are written
    // into it, and the dialogs, the pump and m_program come before the form that is built from
    // them.
    testsupport::TempTree m_tree;
    std::string m_program = m_tree.write("prog/Vortil", "program bytes");
    std::string m_launcher = m_tree.write("prog/Vortil.shw", "launcher bytes");
    // The source ends in upper-case "TYP", while its copy in the package is named "Vortil.typ".
    std::string m_categories = m_tree.write("prog/Vortil.TYP", "category bytes");
    std::string m_catalogue = m_tree.write("data/my discs.VRT", "catalogue bytes");
    testsupport::ScriptedDialogService m_dialogs;
    platform::MessagePump m_pump;
    TShowGENForm m_form{m_dialogs, m_pump, m_program};
    std::vector<int> m_pauses;
    std::vector<Shown> m_shown;
};

// In the byte order that FilesIn sorts by: upper-case letters come before lower-case ones, so
// "Vortil.VRT" stands before "Vortil.typ".
const std::vector<std::string> kPackage = {"Vortil", "Vortil.DLL", "Vortil.VRT", "Vortil.typ"};

TEST_F(ShowGENFormTest, BuildsThePackageInTheChosenFoldersVortilShow)
{
    EXPECT_EQ(m_form.windowTitle(), "Vortil megjelenítő modul előállítása");
    EXPECT_EQ(Child<QLabel>("VRTFNameL")->text().toStdString(), m_catalogue);
    EXPECT_FALSE(Child<QProgressBar>("ProgressBarFILE")->isVisible());
    EXPECT_FALSE(InfoVisible());
    // One step for each of the four files in kPackage.
    EXPECT_EQ(Child<QProgressBar>("ProgressBarSUM")->maximum(), 4);

    // Blanks and both kinds of quotes in the name would break a copy that passed the path unquoted
    // through a shell.
    const std::string chosen = m_tree.path("USB \"stick\" it's");
    BuildInto(chosen);
    const std::string target = chosen + "/VortilShow";
    EXPECT_EQ(DefDirSt().toStdString(), target);
    EXPECT_TRUE(m_dialogs.boxes().empty());
    EXPECT_EQ(FilesIn(target), kPackage);
    // The names change places: the launcher becomes "Vortil", and the program itself is stored as
    // "Vortil.DLL".
    EXPECT_EQ(readFile(target + "/Vortil"), "launcher bytes");
    EXPECT_EQ(readFile(target + "/Vortil.DLL"), "program bytes");
    EXPECT_EQ(readFile(target + "/Vortil.VRT"), "catalogue bytes");
    EXPECT_EQ(readFile(target + "/Vortil.typ"), "category bytes");
    EXPECT_EQ(fs::status(target + "/Vortil").permissions(), kExecutable);
    EXPECT_EQ(fs::status(target + "/Vortil.DLL").permissions(), kExecutable);

    // Two pauses frame the copying: at the first the sum bar stands at 0, at the second at 4. At
    // both the bars are visible and the button is disabled.
    EXPECT_EQ(m_pauses, (std::vector<int>{500, 500}));
    ASSERT_EQ(m_shown.size(), 2u);
    EXPECT_FALSE(m_shown[0].CreateEnabled);
    EXPECT_TRUE(m_shown[0].BarsVisible);
    EXPECT_EQ(m_shown[0].Sum, 0);
    EXPECT_FALSE(m_shown[0].InfoVisible);
    EXPECT_EQ(m_shown[1].Sum, 4);
    EXPECT_TRUE(m_shown[1].BarsVisible);
    EXPECT_FALSE(m_shown[1].CreateEnabled);
    // Once the build has returned, the message takes the place of the bars and the button can be
    // pressed again.
    EXPECT_EQ(Info(), "A készlet előállítása megtörtént.");
    EXPECT_TRUE(InfoVisible());
    EXPECT_FALSE(Child<QProgressBar>("ProgressBarSUM")->isVisible());
    EXPECT_TRUE(Child<QPushButton>("CreateB")->isEnabled());
}

// Each answer gets its own folder, so the first build of a case goes through without a question
// and the second one finds "VortilShow" there.
TEST_F(ShowGENFormTest, BuildingTwiceAsksTheSecondTime)
{
    struct Case
    {
        const char* name;
        MsgResult answer;
        bool copied;
    };
    const Case kCases[] = {{"Yes", MsgResult::idYes, true}, {"No", MsgResult::idNo, false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string chosen = m_tree.path(c.name);
        const std::size_t boxes = m_dialogs.boxes().size();
        BuildInto(chosen);
        ASSERT_EQ(m_dialogs.boxes().size(), boxes);
        // The catalogue changes between the two builds, so the content of the copy tells whether
        // the second build wrote it.
        m_tree.write("data/my discs.VRT", "changed catalogue");
        // Drops the first build's two pauses, so the count below belongs to the second: 2 after
        // Yes, 0 after No.
        m_pauses.clear();

        m_dialogs.expectBox("Figyelem", c.answer);
        m_form.CreateBClick();
        m_dialogs.verify();
        ASSERT_EQ(m_dialogs.boxes().size(), boxes + 1);
        const platform::MessageBoxRequest& box = m_dialogs.boxes().back();
        EXPECT_EQ(box.text, "A kiválasztott mappa már létezik!\rBiztosan ebbe a mappába "
                            "másoljam az állományokat?");
        EXPECT_EQ(box.icon, platform::MsgIcon::None);
        EXPECT_EQ(box.buttons, platform::MsgButtons::mbYesNo);
        EXPECT_EQ(box.defaultButton, MsgResult::idYes);
        EXPECT_EQ(readFile(chosen + "/VortilShow/Vortil.VRT"),
                  c.copied ? "changed catalogue" : "catalogue bytes");
        EXPECT_EQ(m_pauses.size(), c.copied ? 2u : 0u);

        // The next case must start from the old content, because after No it expects the first
        // build's "catalogue bytes".
        m_tree.write("data/my discs.VRT", "catalogue bytes");
    }
}

// A failed copy names the file and the cause below the failure text, and takes back what the
// build made: the files it copied and the folder it created, never what was there before.
TEST_F(ShowGENFormTest, AFailedCopyTellsItsCauseAndTakesBackWhatTheBuildMade)
{
    struct Case
    {
        const char* name;
        // Source removed before the build. Null stands for the case that fails by the file size
        // limit instead.
        const char* missing;
        // Files in the chosen folder's VortilShow before the build; none: no such folder.
        std::vector<std::string> before;
        // Names left after the failure. "Vortil.DLL" is also a name the build writes, so its
        // presence shows that a file from before the build isn't taken back.
        std::vector<std::string> after;
        // Part of the second message line: the end of the path followed by the failure text.
        const char* failed;
        // The errno value whose system message must end that line.
        int cause;
    };
    const Case kCases[] = {
        {"no launcher",
         "prog/Vortil.shw",
         {},
         {},
         "prog/Vortil.shw állomány nem olvasható",
         ENOENT},
        {"no categories",
         "prog/Vortil.TYP",
         {},
         {},
         "prog/Vortil.typ állomány nem olvasható",
         ENOENT},
        {"into a package with the user's files",
         "prog/Vortil.TYP",
         {"Vortil.DLL", "notes.txt"},
         {"Vortil.DLL", "notes.txt"},
         "prog/Vortil.typ állomány nem olvasható",
         ENOENT},
        {"disc full", nullptr, {}, {}, "/VortilShow/Vortil.VRT állomány nem írható", EFBIG},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The content is kept so that the source can be put back after the case; with no missing
        // file there is nothing to read.
        const std::string kept = c.missing ? readFile(m_tree.path(c.missing)) : "";
        if (c.missing) {
            fs::remove(m_tree.path(c.missing));
        }
        const std::string chosen = m_tree.path(c.name);
        for (const std::string& file : c.before) {
            m_tree.write(std::string(c.name) + "/VortilShow/" + file, "the user's " + file);
        }
        // Files from before mean that "VortilShow" exists, so the build asks first, and Yes lets
        // it run on to the failing copy.
        if (!c.before.empty()) {
            m_dialogs.expectBox("Figyelem", MsgResult::idYes);
        }
        {
            // The limit is lifted at the end of this block, before the checks and before the
            // catalogue is written again. It is set after the 5000-byte catalogue is written,
            // since that write would exceed it. The other sources are 13 or 14 bytes long and stay
            // under 1000, so the catalogue is the copy that fails.
            std::optional<testsupport::FileSizeLimit> limit;
            if (!c.missing) {
                m_tree.write("data/my discs.VRT", std::string(5000, 'c'));
                limit.emplace(1000);
            }
            BuildInto(chosen);
        }
        m_dialogs.verify();
        // Without files from before, the "VortilShow" made by the build must be gone again;
        // otherwise it stays.
        EXPECT_EQ(FilesIn(chosen), c.before.empty() ? std::vector<std::string>{}
                                                    : std::vector<std::string>{"VortilShow"});
        EXPECT_EQ(FilesIn(chosen + "/VortilShow"), c.after);
        if (!c.before.empty()) {
            EXPECT_EQ(readFile(chosen + "/VortilShow/notes.txt"), "the user's notes.txt");
        }
        const QStringList lines = Info().split('\n');
        // Stops here if the line count is wrong, since both lines are indexed below.
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(lines[0], "HIBA a készlet előállításakor!");
        EXPECT_TRUE(lines[1].startsWith("A(z) ")) << lines[1].toStdString();
        EXPECT_TRUE(lines[1].contains(QString::fromUtf8(c.failed))) << lines[1].toStdString();
        EXPECT_TRUE(
            lines[1].endsWith(QString::fromStdString(": " + platform::SystemErrorMessage(c.cause))))
            << lines[1].toStdString();
        EXPECT_TRUE(InfoVisible());
        EXPECT_TRUE(Child<QPushButton>("CreateB")->isEnabled());
        // Puts the source back, so the next case fails on its own missing file and not on this
        // one.
        if (c.missing) {
            m_tree.write(c.missing, kept);
        }
        m_tree.write("data/my discs.VRT", "catalogue bytes");
    }
}

TEST_F(ShowGENFormTest, AFolderThatCannotBeMadeIsToldWithItsCause)
{
    // A plain file takes the name of the target folder. The dialog sees no existing folder, so it
    // asks nothing, and making the folder fails with ENOTDIR before any pause.
    m_tree.write("file/VortilShow", "a file, no folder");
    ASSERT_TRUE(m_form.SetSelectedPath(QString::fromStdString(m_tree.path("file"))));
    m_form.CreateBClick();
    EXPECT_TRUE(m_dialogs.boxes().empty());
    EXPECT_TRUE(m_pauses.empty());
    EXPECT_TRUE(InfoVisible());
    EXPECT_EQ(Info().toStdString(),
              "HIBA a készlet előállításakor!\nA(z) " + m_tree.path("file/VortilShow") +
                  " mappa nem hozható létre: " + platform::SystemErrorMessage(ENOTDIR));
    EXPECT_EQ(readFile(m_tree.path("file/VortilShow")), "a file, no folder");
}

// A folder where the copies would write over their own sources is refused before anything is
// copied, with the reason: the program's own folder (also through a link), or a target that is a
// second name of a source.
TEST_F(ShowGENFormTest, AFolderWhereTheCopiesWouldOverwriteTheirSourcesIsRefused)
{
    struct Case
    {
        const char* name;
        // Lays out "inst" for the case and returns the program path the form is to be opened with.
        std::function<std::string(testsupport::TempTree&)> prepare;
        // A part of the box text, which goes on with the request to choose another folder.
        const char* reason;
    };
    const Case kCases[] = {
        {"the program's own folder",
         [](testsupport::TempTree& tree) {
             // The program runs from "inst/VortilShow" itself, so choosing "inst" makes its own
             // folder the target.
             for (const char* file : {"Vortil", "Vortil.shw", "Vortil.TYP"}) {
                 fs::copy_file(tree.path(std::string("prog/") + file),
                               tree.path(std::string("inst/VortilShow/") + file));
             }
             return tree.path("inst/VortilShow/Vortil");
         },
         "A készlet nem kerülhet a program saját mappájába!"},
        {"a link to the program's folder",
         [](testsupport::TempTree& tree) {
             // The two paths differ as text but lead to one folder, so comparing the strings would
             // not be enough.
             tree.symlink(tree.path("prog"), "inst/VortilShow");
             return tree.path("prog/Vortil");
         },
         "A készlet nem kerülhet a program saját mappájába!"},
        {"a target that is the catalogue",
         [](testsupport::TempTree& tree) {
             // The hard link makes the target "Vortil" and the catalogue one file: copying the
             // launcher there would overwrite the catalogue.
             fs::create_hard_link(tree.path("data/my discs.VRT"),
                                  tree.path("inst/VortilShow/Vortil"));
             return tree.path("prog/Vortil");
         },
         "/inst/VortilShow/Vortil állomány azonos a(z) "},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Clears the case before. remove_all deletes a link itself and not what it leads to, so
        // "prog" survives the link case.
        fs::remove_all(m_tree.path("inst"));
        m_tree.mkdir("inst");
        // The link case needs the name "VortilShow" free, because a link can't be made over an
        // existing folder.
        if (std::string(c.name) != "a link to the program's folder") {
            m_tree.mkdir("inst/VortilShow");
        }
        const std::string program = c.prepare(m_tree);
        // The whole tree as sorted "path=content" texts, with empty content for folders. Comparing
        // two of them shows files that were added, removed or changed.
        const auto snapshot = [this] {
            std::vector<std::string> contents;
            for (const auto& entry : fs::recursive_directory_iterator(m_tree.root())) {
                contents.push_back(
                    entry.path().string() + "=" +
                    (entry.is_regular_file() ? readFile(entry.path().string()) : ""));
            }
            std::sort(contents.begin(), contents.end());
            return contents;
        };
        const std::vector<std::string> before = snapshot();
        // A separate form is needed because the program path is fixed at construction and differs
        // from case to case.
        testsupport::ScriptedDialogService dialogs;
        TShowGENForm form(dialogs, m_pump, program);
        form.SetPause([](int) {});
        form.SetCatalogueFileName(m_catalogue);
        ASSERT_TRUE(form.SetSelectedPath(QString::fromStdString(m_tree.path("inst"))));
        dialogs.expectBox(QString::fromUtf8(c.reason));
        form.CreateBClick();
        dialogs.verify();
        // One box only: the refusal comes instead of the question about the existing folder,
        // although "VortilShow" exists in all three cases.
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        const platform::MessageBoxRequest& box = dialogs.boxes()[0];
        EXPECT_EQ(box.caption, "Figyelem");
        EXPECT_EQ(box.icon, platform::MsgIcon::Warning);
        EXPECT_TRUE(box.text.endsWith("\rKérem válasszon másik mappát.")) << box.text.toStdString();
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(ShowGENFormTest, TheTreeShowsFoldersOnlyFromTheRoot)
{
    auto* tree = Child<QTreeView>("ShellTreeView1");
    m_tree.write("pick/a file.txt", "x");
    fs::create_directories(m_tree.path("pick/sub"));
    ASSERT_TRUE(m_form.SetSelectedPath(QString::fromStdString(m_tree.path("pick"))));
    const QModelIndex pick = tree->currentIndex();
    tree->expand(pick);
    // QFileSystemModel reads folders in the background, so the rows arrive through the event loop.
    // The count must be 1, because "a file.txt" is not to be listed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tree->model()->rowCount(pick) == 1; }));
    EXPECT_EQ(tree->model()->index(0, 0, pick).data().toString(), "sub");
    // Climbs from the selected folder to its topmost ancestor, which must be the root of the file
    // system.
    QModelIndex top = pick;
    while (top.parent().isValid()) {
        top = top.parent();
    }
    EXPECT_EQ(top.data(QFileSystemModel::FilePathRole).toString(), "/");
    EXPECT_FALSE(m_form.SetSelectedPath(QString::fromStdString(m_tree.path("missing"))));
}

TEST_F(ShowGENFormTest, HelpAsksForTheDialogsTopic)
{
    QStringList topics;
    QObject::connect(&m_form, &TShowGENForm::HelpRequested,
                     [&topics](const QString& topic) { topics << topic; });
    QTest::mouseClick(Child<QPushButton>("Button2"), Qt::LeftButton);
    EXPECT_EQ(topics, QStringList{"megjelenitokeszit.htm"});
}

TEST_F(ShowGENFormTest, Screenshot)
{
    BuildInto(m_tree.path("USB stick"));
    // The picture goes to the build directory, outside the temporary tree, so it remains after the
    // test. It shows the dialog after a finished build.
    const QString file = QStringLiteral(QT_TESTCASE_BUILDDIR "/ShowGENForm.png");
    ASSERT_TRUE(m_form.grab().save(file, "PNG"));
    EXPECT_FALSE(QImage(file).isNull());
}

// --- the main window's command ---

class PackageCommandTest : public maintest::MainFormFixture
{
protected:
    // The files and the settings are written before Create and FormActivate, after which the
    // catalogue named in DefaultCatalog must be open. A failed assertion here keeps the test body
    // from running.
    void SetUp() override
    {
        m_catalogue = m_tree.mkdir("data") + "/discs.VRT";
        maintest::WriteCatalogue(m_catalogue, {{1, "Első"}});
        maintest::WriteCategories(Path("prog/Vortil.TYP"), {"Képek"});
        Settings("DefaultCatalog=" + m_catalogue + "\nFullScreen=0\nShowTip=0\n");
        Create();
        m_form->FormActivate();
        ASSERT_TRUE(m_dm.MemTable.Active());
    }

    std::string m_catalogue;
};

TEST_F(PackageCommandTest, SavesAModifiedCatalogueThenRunsTheDialogOnIt)
{
    dmq::TdmqMemTable& t = m_dm.MemTable;
    t.First();
    t.Edit();
    t.FieldByName("Nev").SetAsString("Átnevezett");
    t.Post();
    // The flag is set by hand after the edit, and UpdateSaveCommands then brings the save commands
    // in line with it.
    m_dm.CatalogueModified = true;
    m_form->UpdateSaveCommands();
    const std::string before = readFile(m_catalogue);

    QString shownName;
    QString shownTarget;
    // The script runs when the command opens the dialog. It stores the texts in the outer
    // variables for the checks below, and Rejected closes the dialog without a build.
    m_dialogs->expectDialog("TShowGENForm", [&](QDialog& dialog) {
        // The catalogue is in its file before the dialog shows.
        EXPECT_NE(readFile(m_catalogue), before);
        shownName = dialog.findChild<QLabel*>("VRTFNameL")->text();
        shownTarget = dialog.findChild<QLabel*>("DefDirSt")->text();
        return static_cast<int>(QDialog::Rejected);
    });
    Child<QAction>("Megjelentmodulksztse1")->trigger();
    m_dialogs->verify();
    EXPECT_FALSE(m_dm.CatalogueModified);
    EXPECT_FALSE(Child<QAction>("SaveTB")->isEnabled());
    EXPECT_EQ(shownName.toStdString(), m_catalogue);
    // With no folder chosen yet, the target starts in the user's home folder.
    EXPECT_EQ(shownTarget, QDir::homePath() + "/VortilShow");
    EXPECT_EQ(Child<QAction>("Megjelentmodulksztse1")->text(), "Megjelenítő modul készítése...");

    // With the table closed, the command must end in a message box; the dialog count stays at 1
    // from the first part.
    m_dm.MemTable.Close();
    m_dialogs->expectBox("Nincs");
    Child<QAction>("Megjelentmodulksztse1")->trigger();
    m_dialogs->verify();
    EXPECT_TRUE(m_dialogs->dialogs().size() == 1);
}

} // namespace
} // namespace app
