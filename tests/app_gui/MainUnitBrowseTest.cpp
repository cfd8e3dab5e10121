/*
 * Plays a user browsing a catalogue in the main window with real mouse and key events, then checks
 * the lists, labels, status panel and stored records. The fixture writes catalogue, category,
 * settings and program files first and starts the form on them, so a test begins with an open
 * catalogue of known discs. Clicking a disc fills the contents list, and opening a folder puts a
 * "<..>" row on top, so the file inside is at row 1. The viewer fixture reruns this start under
 * another program name. The last fixture swaps in a large catalogue and acts from a timer while a
 * save is running.
 */
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include "app/core/BrowseUnit.h"
#include "app/gui/KeresUnit.h"
#include "app/gui/MainUnit.h"
#include "platform/DateTime.h"
#include "platform/FormatSettings.h"
#include "tests/app_gui/MainUnitFixture.h"

namespace app::maintest {
namespace {

using namespace std::chrono_literals;

// The first column of every row of a list model, in its order.
std::vector<std::string> Captions(const TListViewModel& model)
{
    std::vector<std::string> captions;
    for (int row = 0; row < model.rowCount(); ++row) {
        captions.push_back(model.RowAt(row)[0].toStdString());
    }
    return captions;
}

// A shown main window after a start-up that opened a catalogue of three discs, each with the
// folder "Docs" holding "readme.txt", and the categories "Képek" and "Zene".
class MainBrowseTest : public MainFormFixture
{
protected:
    // The files must exist before Create and FormActivate, because the start-up reads them. The
    // list pointers fetched at the end belong to this form, and a test that calls Create again has
    // to fetch its own.
    void SetUp() override
    {
        fs::create_directories(Path("data"));
        const std::string catalogue = Path("data/discs.VRT");
        WriteCatalogue(catalogue, {{1, "Első"}, {2, "Második"}, {3, "Harmadik"}});
        WriteCategories(Path("prog/Vortil.TYP"), {"Képek", "Zene"});
        // FullScreen=0 lets the resize below take effect, and ShowTip=0 keeps the tip dialog,
        // which no test here scripts, from appearing.
        Settings("DefaultCatalog=" + catalogue + "\nFullScreen=0\nShowTip=0\n");
        // ProgramName is asked here and not in a constructor, so a derived fixture's override is
        // the one that counts.
        Program(ProgramName());
        Create();
        m_form->FormActivate();
        ASSERT_TRUE(m_dm.MemTable.Active());
        m_form->resize(800, 560);
        m_form->show();
        m_discs = Child<QTableView>("ListView1");
        m_contents = Child<QTableView>("ListView2");
    }
    // Dialogs that a test scripted but the program did not show are reported here, so the tests
    // need no verify of their own at the end.
    void TearDown() override { m_dialogs->verify(); }
    virtual const char* ProgramName() const { return "Vortil"; }

    static QPoint RowCentre(QAbstractItemView& view, int row)
    {
        // A refilled view lays out its items later, so the layout is forced now; otherwise
        // visualRect could give the place of an outdated or empty layout.
        view.doItemsLayout();
        return view.visualRect(view.model()->index(row, 0)).center();
    }
    static void Click(QAbstractItemView& view, int row)
    {
        // Item views take their mouse input on the viewport, and visualRect is in the viewport's
        // coordinates as well.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, RowCentre(view, row));
    }
    static void DoubleClick(QAbstractItemView& view, int row)
    {
        // A plain click comes first, as with a real mouse, so the row is already selected when the
        // double click arrives.
        Click(view, row);
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, RowCentre(view, row));
    }
    void ClickDisc(int row) { Click(*m_discs, row); }
    void ClickItem(int row) { Click(*m_contents, row); }
    void DoubleClickItem(int row) { DoubleClick(*m_contents, row); }
    std::vector<std::string> Contents() const { return Captions(m_form->ContentsListModel()); }
    std::string Label(const char* name) const { return Child<QLabel>(name)->text().toStdString(); }
    int SelectedRow(QAbstractItemView& view) const
    {
        const QModelIndexList rows = view.selectionModel()->selectedRows();
        // Gives -1 both for no selection and for several rows, so comparing with a row number also
        // proves that the selection is single.
        return rows.size() == 1 ? rows.front().row() : -1;
    }
    // The field of the record with that FileID.
    std::string FieldOf(int fileId, const char* field)
    {
        dmq::TdmqMemTable& t = m_dm.MemTable;
        for (t.First(); !t.Eof(); t.Next()) {
            if (t.FieldByName("FileID").AsInteger() == fileId) {
                return t.FieldByName(field).AsString();
            }
        }
        ADD_FAILURE() << "no record " << fileId;
        return {};
    }
    int ItemId(int row) const
    {
        // The browser's contents are taken to be in the order of the view's rows. The row is not
        // checked, so it has to be one that is shown.
        return m_form->Browser().Contents()[static_cast<std::size_t>(row)].FileID;
    }

    QTableView* m_discs = nullptr;
    QTableView* m_contents = nullptr;
};

TEST_F(MainBrowseTest, DiscsAndFoldersAreBrowsedWithTheMouseAndTheKeys)
{
    auto* up = Child<QAction>("ToolButton3");
    ClickDisc(1);
    EXPECT_EQ(m_form->StatusPanelText(0), "2 : Második");
    EXPECT_EQ(Contents(), std::vector<std::string>{"Docs"});
    EXPECT_EQ(Label("DefFileL"), "2 : Második");
    EXPECT_EQ(Label("DefDirL"), "");
    // A disc's root has nothing above it, so the up command is off until a folder is opened.
    EXPECT_FALSE(up->isEnabled());
    // The folder shows its picture.
    EXPECT_FALSE(m_form->ContentsListModel()
                     .data(m_form->ContentsListModel().index(0, 0), Qt::DecorationRole)
                     .isNull());

    DoubleClickItem(0);
    EXPECT_EQ(Contents(), (std::vector<std::string>{"<..>", "readme.txt"}));
    EXPECT_EQ(Label("DefDirL"), "Docs\\");
    // Entering a folder selects its first row, so the keys work at once without another click.
    EXPECT_EQ(SelectedRow(*m_contents), 0);
    EXPECT_TRUE(up->isEnabled());
    EXPECT_EQ(m_form->StatusPanelText(0), "2 : Második");

    ClickItem(1);
    EXPECT_EQ(Label("DefFileL"), "readme.txt");
    EXPECT_TRUE(Child<QComboBox>("XTipusokCB")->isEnabled());
    // A file is no place to go: Enter offers to start it and leaves the list as it is.
    m_dialogs->expectDialog("TInditForm", [](QDialog&) { return QDialog::Rejected; });
    // The handler above rejects the question, so nothing is started and the list can be compared
    // with its state before the key.
    QTest::keyClick(m_contents, Qt::Key_Return);
    EXPECT_EQ(Contents(), (std::vector<std::string>{"<..>", "readme.txt"}));

    // Backspace goes up from anywhere in the folder; here the file is selected, not the "<..>"
    // row.
    QTest::keyClick(m_contents, Qt::Key_Backspace);
    EXPECT_EQ(Contents(), std::vector<std::string>{"Docs"});
    EXPECT_EQ(Label("DefDirL"), "");
    EXPECT_FALSE(up->isEnabled());

    // Enter opens the folder as the double click does; the up button goes back.
    ClickItem(0);
    QTest::keyClick(m_contents, Qt::Key_Return);
    EXPECT_EQ(Contents(), (std::vector<std::string>{"<..>", "readme.txt"}));
    ASSERT_TRUE(
        m_form->grab().save(QStringLiteral(QT_TESTCASE_BUILDDIR "/MainWindowBrowsing.png"), "PNG"));
    up->trigger();
    EXPECT_EQ(Contents(), std::vector<std::string>{"Docs"});
    EXPECT_EQ(Label("DefDirL"), "");
}

TEST_F(MainBrowseTest, ASavedCommentIsStoredWithCrLfAndShownAgain)
{
    auto* memo = Child<QPlainTextEdit>("XMemo");
    ClickDisc(0);
    ClickItem(0);
    // The id is kept because it still finds the record after other discs have been shown, which a
    // row number would not.
    const int folderId = ItemId(0);
    EXPECT_EQ(Label("DefFileL"), "Docs");
    ASSERT_FALSE(memo->isReadOnly());
    memo->setPlainText(QStringLiteral("első sor\nmásodik"));
    QTest::mouseClick(Child<QToolButton>("MegjMentSB"), Qt::LeftButton);
    // The memo separates lines with a single \n. In the record each becomes \r\n and the last line
    // gets one too, so two lines end up with two line ends. Reading the comment back drops the
    // closing one, so no empty third line appears.
    EXPECT_EQ(FieldOf(folderId, "Megjegyzes"), "első sor\r\nmásodik\r\n");
    EXPECT_TRUE(m_dm.CatalogueModified);
    EXPECT_TRUE(Child<QAction>("Katalgusmentse1")->isEnabled());

    // Another disc empties the memo; coming back shows the comment's lines.
    ClickDisc(2);
    // Picking a disc leaves no item selected, so there is no comment to show.
    EXPECT_EQ(memo->toPlainText(), "");
    ClickDisc(0);
    ClickItem(0);
    EXPECT_EQ(memo->toPlainText(), "első sor\nmásodik");

    // Without a selected item nothing is saved and the panel is disabled.
    m_contents->clearSelection();
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_FALSE(Child<QComboBox>("XTipusokCB")->isEnabled());
}

TEST_F(MainBrowseTest, APickedCategoryIsStoredAndListedWithTheItemStillSelected)
{
    auto* box = Child<QComboBox>("XTipusokCB");
    ClickDisc(0);
    DoubleClickItem(0);
    ClickItem(1);
    const int fileId = ItemId(1);
    EXPECT_EQ(box->currentIndex(), -1);
    // Emits the signal that a user's pick gives. Setting the index from code would not emit
    // activated, so the form would not see it. Index 1 is "Zene", the second category.
    emit box->activated(1);
    // The record holds the category's code and not its name; the name is looked up for the list.
    EXPECT_EQ(FieldOf(fileId, "KategoriaKod"), std::to_string(m_form->CategoryIdByName("Zene")));
    EXPECT_EQ(m_form->ContentsListModel().RowAt(1)[ccCategory].toStdString(), "Zene");
    // Storing the category updates the list, and the file must still be selected afterwards so
    // that the details keep showing it.
    EXPECT_EQ(SelectedRow(*m_contents), 1);
    EXPECT_EQ(box->currentText().toStdString(), "Zene");
    EXPECT_TRUE(m_dm.CatalogueModified);
}

TEST_F(MainBrowseTest, HeaderClicksSortAndKeepTheSelection)
{
    ClickDisc(1);
    // Five pixels in from the column's left edge lands in the header section, well away from the
    // next column. The header too takes its clicks on its viewport.
    QTest::mouseClick(m_discs->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(m_discs->columnViewportPosition(1) + 5, 5));
    EXPECT_EQ(DiscLabels(*m_form), (std::vector<std::string>{"Első", "Harmadik", "Második"}));
    // The selection follows the disc and not the row: "Második" was at row 1 and is at row 2 after
    // sorting by name.
    EXPECT_EQ(SelectedRow(*m_discs), 2);
    EXPECT_EQ(m_form->DiscListModel().SortArrowColumn(), 1);
    // The browser has one SortColumn for both lists, holding the last sort made: 1 here, ccSize
    // after the contents header and 0 after the menu item. The arrows, in contrast, are kept per
    // list.
    EXPECT_EQ(m_form->Browser().SortColumn, 1);
    EXPECT_TRUE(Child<QAction>("Ktetnvszerint1")->isChecked());
    // The first activation put the arrow on the contents list's name column.
    EXPECT_EQ(m_form->ContentsListModel().SortArrowColumn(), 0);
    EXPECT_TRUE(Child<QAction>("NNNv1")->isChecked());
    EXPECT_FALSE(
        m_form->DiscListModel().headerData(1, Qt::Horizontal, Qt::DecorationRole).isNull());
    // A header without the arrow has no picture at all, so exactly the sorted one of these two
    // columns is marked.
    EXPECT_TRUE(m_form->DiscListModel().headerData(0, Qt::Horizontal, Qt::DecorationRole).isNull());

    QTest::mouseClick(m_contents->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(m_contents->columnViewportPosition(ccSize) + 5, 5));
    EXPECT_EQ(m_form->Browser().SortColumn, ccSize);
    EXPECT_EQ(m_form->ContentsListModel().SortArrowColumn(), ccSize);
    EXPECT_TRUE(Child<QAction>("Mretszerint1")->isChecked());
    EXPECT_FALSE(Child<QAction>("NNNv1")->isChecked());

    // The menu item sorts as its header does.
    Child<QAction>("Sorszmszerint1")->trigger();
    EXPECT_EQ(DiscLabels(*m_form), (std::vector<std::string>{"Első", "Második", "Harmadik"}));
    // "Második" goes back to row 1 with the original order and is still the selected disc.
    EXPECT_EQ(SelectedRow(*m_discs), 1);
    EXPECT_EQ(m_form->DiscListModel().SortArrowColumn(), 0);
    EXPECT_EQ(m_form->Browser().SortColumn, 0);
}

TEST_F(MainBrowseTest, TheViewItemsShowTheContentsInThreeStylesOnOneSelection)
{
    auto* styles = Child<QStackedWidget>("ListView2Styles");
    auto* items = Child<QListView>("ListView2Items");
    auto* report = Child<QAction>("Rszletes1");
    auto* smallIcons = Child<QAction>("Kisikonok1");
    auto* list = Child<QAction>("Lista1");
    EXPECT_TRUE(report->isChecked());
    EXPECT_EQ(styles->currentWidget(), m_contents);
    // The icon view shares the model and the selection model with the report. That is why changing
    // the style needs no copying, and why a selection made in one view shows in the other.
    EXPECT_EQ(items->model(), m_contents->model());
    EXPECT_EQ(items->selectionModel(), m_contents->selectionModel());

    ClickDisc(1);
    DoubleClickItem(0);
    ClickItem(1);
    smallIcons->trigger();
    EXPECT_TRUE(smallIcons->isChecked());
    EXPECT_FALSE(report->isChecked());
    EXPECT_EQ(styles->currentWidget(), items);
    EXPECT_EQ(items->flow(), QListView::LeftToRight);
    EXPECT_TRUE(items->isWrapping());
    // A valid grid size marks the small icons; the list style below has none. Both styles use the
    // same widget, so switching has to set flow and grid each time.
    EXPECT_TRUE(items->gridSize().isValid());
    // The selection carries over: the same item is shown, its picture and caption only.
    EXPECT_EQ(SelectedRow(*items), 1);
    EXPECT_EQ(items->modelColumn(), 0);

    // Clicks, double clicks and the keys work in the other styles as in the report.
    Click(*items, 0);
    EXPECT_EQ(Label("DefFileL"), "");
    // The "<..>" row stands for no record, so the selected id is -1 and the file label is empty.
    EXPECT_EQ(m_form->Browser().SelectedId, -1);
    DoubleClick(*items, 0);
    EXPECT_EQ(Contents(), std::vector<std::string>{"Docs"});
    // Going up selects the folder row again, and so the Enter that follows has something to open.
    EXPECT_EQ(SelectedRow(*items), 0);
    QTest::keyClick(items, Qt::Key_Return);
    EXPECT_EQ(Contents(), (std::vector<std::string>{"<..>", "readme.txt"}));

    list->trigger();
    EXPECT_TRUE(list->isChecked());
    EXPECT_FALSE(smallIcons->isChecked());
    EXPECT_EQ(styles->currentWidget(), items);
    EXPECT_EQ(items->flow(), QListView::TopToBottom);
    EXPECT_TRUE(items->isWrapping());
    EXPECT_FALSE(items->gridSize().isValid());
    Click(*items, 1);
    EXPECT_EQ(Label("DefFileL"), "readme.txt");
    EXPECT_TRUE(Child<QAction>("ToolButton13")->isEnabled());
    QTest::keyClick(items, Qt::Key_Backspace);
    EXPECT_EQ(Contents(), std::vector<std::string>{"Docs"});

    // The folder is opened and its file picked in the icon style, so that the return to the report
    // has a selection to carry over.
    DoubleClick(*items, 0);
    Click(*items, 1);
    report->trigger();
    EXPECT_EQ(styles->currentWidget(), m_contents);
    EXPECT_EQ(SelectedRow(*m_contents), 1);
    EXPECT_EQ(Label("DefFileL"), "readme.txt");
    // The disc list keeps its report view throughout.
    EXPECT_TRUE(m_discs->isVisible());
}

TEST_F(MainBrowseTest, EnteringAListUpdatesTheItemCommands)
{
    m_form->activateWindow();
    // Focus events reach a widget only while its window is active, so the focus checks below
    // depend on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
    auto* open = Child<QAction>("ToolButton13");
    ClickDisc(1);
    ClickItem(0);
    EXPECT_TRUE(open->isEnabled());
    m_discs->setFocus();
    EXPECT_EQ(m_form->FocusedList, MainList::Discs);
    // The item in the contents list is still selected; the commands go off because the focus has
    // moved to the discs.
    EXPECT_FALSE(open->isEnabled());
    EXPECT_FALSE(Child<QAction>("ulajdonsgok2")->isEnabled());
    // Entering the contents list with its item still selected enables them again.
    m_contents->setFocus();
    EXPECT_EQ(m_form->FocusedList, MainList::Contents);
    EXPECT_TRUE(open->isEnabled());
    EXPECT_TRUE(Child<QAction>("Kijelltllomnymegnyitsa2")->isEnabled());

    // The small icons take the focus over from the report and report it as well.
    Child<QAction>("Kisikonok1")->trigger();
    auto* items = Child<QListView>("ListView2Items");
    // The report view is hidden by the change of style, so the focus must pass to the view that
    // replaces it or the keys would go nowhere.
    EXPECT_TRUE(items->hasFocus());
    m_discs->setFocus();
    EXPECT_FALSE(open->isEnabled());
    items->setFocus();
    EXPECT_EQ(m_form->FocusedList, MainList::Contents);
    EXPECT_TRUE(open->isEnabled());
}

TEST_F(MainBrowseTest, FindSelectsEachHitInTheLists)
{
    Child<QAction>("Keress1")->trigger();
    TKeresForm* find = m_form->KeresForm();
    ASSERT_TRUE(find->isVisible());
    find->findChild<QLineEdit*>("FindTextE")->setText(QStringLiteral("readme"));
    struct Hit
    {
        int disc;
        const char* status;
    };
    // Each press of the button continues after the last hit. All the discs hold the same file, so
    // the first press finds it on disc 1 and the second on disc 2.
    for (const Hit hit : {Hit{0, "1 : Első"}, Hit{1, "2 : Második"}}) {
        SCOPED_TRACE(hit.status);
        find->Button1Click();
        EXPECT_EQ(SelectedRow(*m_discs), hit.disc);
        EXPECT_EQ(m_form->StatusPanelText(0), hit.status);
        EXPECT_EQ(Contents(), (std::vector<std::string>{"<..>", "readme.txt"}));
        // The hit is shown as if the user had gone there: disc selected, folder opened, and the
        // file at row 1 below "<..>".
        EXPECT_EQ(SelectedRow(*m_contents), 1);
        EXPECT_EQ(Label("DefFileL"), "readme.txt");
        EXPECT_EQ(Label("DefDirL"), "Docs\\");
    }
    find->close();
}

// A file of the third disc's root, appended after its records; the lists refilled.
void AddRootFile(dmq::TdmqMemTable& t, TMainForm& form, const std::string& name, std::int64_t size)
{
    // The discs' records: 2 to 4, 5 to 7, 8 to 10.
    constexpr int kThirdDisc = kFirstFileID + 6;
    // Fits the start-up catalogue alone, as the disc's id is worked out from its layout. Two discs
    // of three records come before the third, so its id is the first id plus 6, which is 8.
    t.Append();
    t.FieldByName("Nev").SetAsString(name);
    t.FieldByName("TipusKod").SetAsInteger(rkFile);
    t.FieldByName("KategoriaKod").SetAsInteger(kNoCategory);
    // Month, day, hour and minute all have two digits, which gives a date text of full length for
    // the column width check.
    t.FieldByName("Datum").SetAsDateTime(platform::EncodeDate(2026, 12, 28) +
                                         platform::EncodeTime(22, 58, 58, 0));
    t.FieldByName("Meret").SetAsLargeInt(size);
    // CDID takes the disc record's id, 8, and not the disc's number, 3.
    t.FieldByName("CDID").SetAsInteger(kThirdDisc);
    t.FieldByName("SDirID").SetAsInteger(kRootFolderCode);
    t.Post();
    form.FillDiscList();
}

TEST_F(MainBrowseTest, HomeAndEndGoToTheFirstAndLastRowOfBothLists)
{
    ClickDisc(1);
    QTest::keyClick(m_discs, Qt::Key_End);
    EXPECT_EQ(SelectedRow(*m_discs), 2);
    // The status panel changes along with the row, so the key does what a click on that disc does
    // and not just move the highlight.
    EXPECT_EQ(m_form->StatusPanelText(0), "3 : Harmadik");
    QTest::keyClick(m_discs, Qt::Key_Home);
    EXPECT_EQ(SelectedRow(*m_discs), 0);
    EXPECT_EQ(m_form->StatusPanelText(0), QString::fromUtf8("1 : Első"));

    DoubleClickItem(0);
    ASSERT_EQ(Contents(), (std::vector<std::string>{"<..>", "readme.txt"}));
    QTest::keyClick(m_contents, Qt::Key_End);
    EXPECT_EQ(SelectedRow(*m_contents), 1);
    // The current index is checked beside the selection, because the view's next key starts from
    // the current index.
    EXPECT_EQ(m_contents->currentIndex().row(), 1);
    EXPECT_EQ(Label("DefFileL"), "readme.txt");
    QTest::keyClick(m_contents, Qt::Key_Home);
    EXPECT_EQ(SelectedRow(*m_contents), 0);
    // Row 0 is "<..>", which has no file name to show.
    EXPECT_EQ(Label("DefFileL"), "");

    // The small icons and the list style go there as well.
    Child<QAction>("Kisikonok1")->trigger();
    auto* items = Child<QListView>("ListView2Items");
    QTest::keyClick(items, Qt::Key_End);
    EXPECT_EQ(Label("DefFileL"), "readme.txt");
    QTest::keyClick(items, Qt::Key_Home);
    EXPECT_EQ(Label("DefFileL"), "");
}

TEST_F(MainBrowseTest, TabMovesTheFocusBetweenTheListsAndTheDetails)
{
    m_form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
    ClickDisc(1);
    m_discs->setFocus();
    auto* category = Child<QComboBox>("XTipusokCB");
    // Tab skips disabled widgets, so the box must be enabled or the order checked below would be a
    // different one.
    ASSERT_TRUE(category->isEnabled());
    QTest::keyClick(m_discs, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), m_contents);
    EXPECT_EQ(SelectedRow(*m_discs), 1) << "Tab leaves the selected disc";
    QTest::keyClick(m_contents, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), category);
    QTest::keyClick(category, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Child<QPlainTextEdit>("XMemo"));
    QTest::keyClick(category, Qt::Key_Backtab);
    // Two steps back from the memo end at the contents list. The second key goes to whichever
    // widget has the focus by then.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), m_contents);
    QTest::keyClick(m_contents, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), m_discs);
    EXPECT_EQ(SelectedRow(*m_discs), 1);
    EXPECT_EQ(m_form->StatusPanelText(0), QString::fromUtf8("2 : Második"));
}

TEST_F(MainBrowseTest, AfterFindTheFoundEntryHasTheFocusAndEnterOpensIt)
{
    m_form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
    // The focus starts on the discs, so finding it on the contents list later proves that the
    // search moved it.
    m_discs->setFocus();
    Child<QAction>("Keress1")->trigger();
    TKeresForm* find = m_form->KeresForm();
    find->findChild<QLineEdit*>("FindTextE")->setText(QStringLiteral("Docs"));
    find->Button1Click();
    ASSERT_EQ(Contents(), std::vector<std::string>{"Docs"});
    ASSERT_EQ(SelectedRow(*m_contents), 0);
    find->close();
    // The main window gets the focus back some time after the find window closes, so the test
    // waits for it instead of checking at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_contents->hasFocus(); }));
    EXPECT_EQ(m_contents->currentIndex().row(), 0);
    // The key goes to the focused widget and not to m_contents directly, since the point is that
    // Enter works without a click.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(Contents(), (std::vector<std::string>{"<..>", "readme.txt"}));
}

TEST_F(MainBrowseTest, SizeAndDateColumnsHoldTheirTextsAndTheNameElidesInTheMiddle)
{
    // The format settings belong to the whole process, so they are put back at the end for the
    // tests that follow.
    const platform::TFormatSettings saved = platform::FormatSettings();
    for (const bool hungarian : {false, true}) {
        SCOPED_TRACE(hungarian ? "Hungarian formats" : "the process's formats");
        if (hungarian) {
            // Set before the form is created, so that both the texts and the column widths are
            // made with these formats.
            platform::setFormatSettings(platform::hungarianFormatSettings());
        }
        NewScript();
        Create();
        m_form->FormActivate();
        m_form->show();
        // Create has replaced the form, so the pointer from SetUp is out of date. The disc list is
        // looked up afresh below for the same reason.
        m_contents = Child<QTableView>("ListView2");
        // The size is above 2,147,483,647, the largest 32-bit signed value, so it needs the large
        // integer field and gives a long text.
        AddRootFile(m_dm.MemTable, *m_form, "nagy.iso", 3'000'000'000);
        Click(*Child<QTableView>("ListView1"), 2);
        const TListViewModel& model = m_form->ContentsListModel();
        ASSERT_EQ(model.RowAt(0)[ccName], "nagy.iso");
        const QFontMetrics fm = m_contents->fontMetrics();
        // Space that the view leaves on both sides of a cell's text: with a style margin of 2 this
        // is 2 * (2 + 1) = 6 pixels.
        const int margins =
            2 * (m_contents->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
        for (const int column : {int{ccSize}, int{ccDate}}) {
            const QString text = model.RowAt(0)[static_cast<std::size_t>(column)];
            SCOPED_TRACE(text.toStdString());
            // Guards against measuring a short text. Ten digits with three separators make 13
            // characters; a ten-character date, a blank and hours with minutes make 16.
            EXPECT_GE(text.size(), column == ccSize ? 13 : 16);
            EXPECT_GE(m_contents->columnWidth(column), fm.horizontalAdvance(text) + margins);
        }
        EXPECT_EQ(m_contents->textElideMode(), Qt::ElideMiddle);
        EXPECT_EQ(m_contents->horizontalHeader()->sectionResizeMode(ccName), QHeaderView::Stretch);
        // The disc list keeps the width of its columns; the name gets what the window gains.
        m_form->resize(1024, 768);
        // Applies the new size to the widgets now, since the layout would otherwise wait for the
        // event loop.
        m_form->layout()->activate();
        // The bound is 258 pixels. 133 is the default width of the label column, and the last 60
        // are room for the frame and a scroll bar.
        EXPECT_LT(Child<QTableView>("ListView1")->width(), 65 + 133 + 60);
        EXPECT_GE(m_contents->columnWidth(ccName), 250);
    }
    platform::setFormatSettings(saved);
}

TEST_F(MainBrowseTest, OpeningAnotherCatalogueShowsNoDiscOfThePreviousOne)
{
    ClickDisc(1);
    ASSERT_EQ(m_form->StatusPanelText(0), "2 : Második");
    const std::string other = Path("data/other.VRT");
    WriteCatalogue(other, {{7, "Hetedik"}});
    // The chosen file is scripted before the trigger, because the command asks for it at once.
    m_dialogs->expectOpenFile("", QString::fromStdString(other));
    Child<QAction>("Betlts1")->trigger();
    m_dialogs->verify();
    ASSERT_EQ(m_form->CatalogueFileName(), other);
    // With no disc picked the panel falls back to the program's name. The previous catalogue's "2
    // : Második" must not stay there.
    EXPECT_EQ(m_form->StatusPanelText(0), "Vortil");
    EXPECT_TRUE(Contents().empty());
    // The same row now has to give the new catalogue's disc, number 7.
    ClickDisc(0);
    EXPECT_EQ(m_form->StatusPanelText(0), "7 : Hetedik");
}

TEST_F(MainBrowseTest, TheLabelColumnWidensToTheLabelsAsFarAsTheWindowAllows)
{
    // What the label column should do: keep its default width, hold the whole label, or stop at
    // half the window and cut the label.
    enum class Fit
    {
        Default,
        Whole,
        HalfTheWindow
    };
    struct Case
    {
        const char* Name;
        std::string Label;
        Fit Expected;
    };
    // The order matters. The short label comes last, so the column has to shrink back after it was
    // widened. The second label is 83 characters long, far more than half the window can hold.
    const Case kCases[] = {
        {"longer than the column", "Lemez 04 – Dokumentumok és képek", Fit::Whole},
        {"longer than half the window", std::string(40, 'W') + " – " + std::string(40, 'W'),
         Fit::HalfTheWindow},
        {"short again", "Negyedik", Fit::Default},
    };
    const QFontMetrics fm = m_discs->fontMetrics();
    int catalogue = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        // A new file for each case, labels1 to labels3, so that every round really opens another
        // catalogue.
        const std::string file = Path("data/labels" + std::to_string(++catalogue) + ".VRT");
        WriteCatalogue(file, {{1, "Első"}, {4, c.Label}});
        m_dialogs->expectOpenFile("", QString::fromStdString(file));
        Child<QAction>("Betlts1")->trigger();
        m_dialogs->verify();
        // Widths are read straight after this, so the pending layout is carried out first.
        m_form->layout()->activate();
        const int label = m_discs->columnWidth(1);
        const int text = fm.horizontalAdvance(QString::fromStdString(c.Label));
        switch (c.Expected) {
        case Fit::Default:
            EXPECT_EQ(label, 133);
            break;
        case Fit::Whole:
            EXPECT_GT(label, text);
            break;
        case Fit::HalfTheWindow:
            // The label does not fit whole, and the list stays within 30 pixels below half the
            // window. For a window 800 wide that is between 370 and 400.
            EXPECT_LT(label, text);
            EXPECT_LE(m_discs->width(), m_form->width() / 2);
            EXPECT_GE(m_discs->width(), m_form->width() / 2 - 30);
            break;
        }
        // The list is as wide as its columns.
        EXPECT_GE(m_discs->viewport()->width(), m_discs->columnWidth(0) + label);
        // The upper limit allows less than 30 pixels of empty space beside the columns.
        EXPECT_LT(m_discs->viewport()->width(), m_discs->columnWidth(0) + label + 30);
    }
}

TEST_F(MainBrowseTest, SmallIconsKeepLongNamesInTheirCells)
{
    // A name of 124 characters, far wider than one cell of the icon grid.
    AddRootFile(m_dm.MemTable, *m_form, std::string(120, 'n') + ".txt", 10);
    ClickDisc(2);
    Child<QAction>("Kisikonok1")->trigger();
    auto* items = Child<QListView>("ListView2Items");
    items->doItemsLayout();
    // "Docs" and the new file. Without this check the loop could pass on cells that do not hold
    // the long name.
    ASSERT_EQ(items->model()->rowCount(), 2);
    for (int row = 0; row < 2; ++row) {
        EXPECT_LE(items->visualRect(items->model()->index(row, 0)).width(),
                  items->gridSize().width());
    }
    EXPECT_EQ(items->textElideMode(), Qt::ElideMiddle);
}

// Runs the same start-up as the viewer. The program name is all that differs, and the base SetUp
// picks it up through the virtual call.
class ViewerBrowseTest : public MainBrowseTest
{
protected:
    const char* ProgramName() const override { return "Vortil.DLL"; }
};

TEST_F(ViewerBrowseTest, TheViewerBrowsesButCannotEditTheDetails)
{
    ASSERT_TRUE(m_form->ViewerMode());
    ClickDisc(0);
    ClickItem(0);
    EXPECT_EQ(Label("DefFileL"), "Docs");
    // An item is selected, which would unlock the panel in the normal program, so the lock here
    // comes from the viewer mode.
    EXPECT_TRUE(Child<QPlainTextEdit>("XMemo")->isReadOnly());
    EXPECT_FALSE(Child<QComboBox>("XTipusokCB")->isEnabled());
    DoubleClickItem(0);
    EXPECT_EQ(Contents(), (std::vector<std::string>{"<..>", "readme.txt"}));
}

// The shown window on a catalogue of 200 discs (600 records: the save reports progress), whose
// data module drives the progress window with a pump that processes at every call.
class SaveProgressTest : public MainBrowseTest
{
protected:
    void SetUp() override
    {
        MainBrowseTest::SetUp();
        std::vector<FixtureDisc> discs;
        for (int i = 1; i <= 200; ++i) {
            discs.push_back({i, "CD" + std::to_string(i)});
        }
        m_catalogue = Path("data/big.VRT");
        WriteCatalogue(m_catalogue, discs);
        ASSERT_TRUE(m_form->OpenCatalogue(m_catalogue));
        // The progress window is attached after the catalogue is open, so it is first used by the
        // save that a test starts.
        m_dm.SetProgressWindow(&m_progress, &m_everyCall);
        // Sets by hand what an edit would set. The save command has to be updated as well, because
        // triggering a disabled action does nothing.
        m_dm.CatalogueModified = true;
        m_form->UpdateSaveCommands();
    }
    void TearDown() override
    {
        // The data module belongs to the base fixture and outlives m_everyCall, which goes with
        // this class, so the pointers are taken out first.
        m_dm.SetProgressWindow(nullptr, nullptr);
        MainBrowseTest::TearDown();
    }
    // Saves through the menu command; action runs once from a progress report in the middle of
    // the save.
    void SaveRunning(const std::function<void()>& action)
    {
        // Makes the action run once. It is set before the call, so events processed by the action
        // itself cannot start it a second time.
        bool ran = false;
        QTimer timer;
        // An interval of 0 fires whenever events are processed, and so at the progress reports
        // inside the save.
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            // A visible window with a bar above 0 means that part of the records is already
            // written and the save is still running.
            if (!ran && m_progress.isVisible() && m_progress.ProgressBar1()->value() > 0) {
                ran = true;
                action();
            }
        });
        timer.start();
        // Returns when the save is over, so the action has run inside this call or not at all,
        // which the check on ran tells.
        Child<QAction>("Katalgusmentse1")->trigger();
        timer.stop();
        EXPECT_TRUE(ran);
        EXPECT_FALSE(m_progress.isVisible());
    }
    // The Nev of every record of a catalogue, in table order.
    static std::vector<std::string> NamesOf(dmq::TdmqMemTable& t)
    {
        // Moves the table's cursor to the end, so it must not be called while something depends on
        // the current record.
        std::vector<std::string> names;
        for (t.First(); !t.Eof(); t.Next()) {
            names.push_back(t.FieldByName("Nev").AsString());
        }
        return names;
    }

    platform::MessagePump m_everyCall{
        [now = std::chrono::steady_clock::time_point{}]() mutable { return now += 1s; }};
    std::string m_catalogue;
};

TEST_F(SaveProgressTest, ACommentAndADiscAddedDuringASaveAreNotLost)
{
    // Row 150 is disc 151, beyond the middle of the catalogue, and the first item on it is its
    // folder.
    ClickDisc(150);
    ClickItem(0);
    const int folderId = ItemId(0);
    Child<QPlainTextEdit>("XMemo")->setPlainText(QStringLiteral("közben"));
    const std::vector<std::string> before = NamesOf(m_dm.MemTable);
    SaveRunning([&] {
        // Clicks the button in code, which reaches the form directly. User input would be held
        // back while the progress window shows, as the next test checks.
        Child<QToolButton>("MegjMentSB")->click();
        // As reading a disc adds its records.
        dmq::TdmqMemTable& t = m_dm.MemTable;
        t.Append();
        t.FieldByName("Nev").SetAsString("Új lemez");
        t.FieldByName("Sorszam").SetAsInteger(201);
        t.FieldByName("TipusKod").SetAsInteger(rkDisc);
        t.FieldByName("SDirID").SetAsInteger(-1);
        t.Post();
        // The change made during the save has to mark the catalogue again, or the end of the save
        // could hide it.
        m_dm.CatalogueModified = true;
        m_form->UpdateSaveCommands();
    });
    std::vector<std::string> expected = before;
    expected.push_back("Új lemez");
    EXPECT_EQ(NamesOf(m_dm.MemTable), expected);
    EXPECT_EQ(FieldOf(folderId, "Megjegyzes"), "közben\r\n");

    // Loads the file into a data module of its own, so the answer comes from the disk and not from
    // the table in memory.
    const auto fileHoldsBoth = [&] {
        TDM reread;
        reread.LoadCatalogue(m_catalogue);
        return NamesOf(reread.MemTable) == expected &&
               reread.MemTable.Locate("FileID", db::Variant(folderId), 0) &&
               reread.MemTable.FieldByName("Megjegyzes").AsString() == "közben\r\n";
    };
    // Two results are right: the changes are already in the file, or the catalogue still counts as
    // modified. A clear flag with a file that lacks them would mean lost data.
    EXPECT_TRUE(m_dm.CatalogueModified || fileHoldsBoth());
    if (m_dm.CatalogueModified) {
        // When the flag is still set, one more save must write both changes and clear it.
        Child<QAction>("Katalgusmentse1")->trigger();
        EXPECT_FALSE(m_dm.CatalogueModified);
        EXPECT_TRUE(fileHoldsBoth());
    }
}

TEST_F(SaveProgressTest, TheMainWindowTakesNoInputWhileTheProgressWindowShows)
{
    auto* memo = Child<QPlainTextEdit>("XMemo");
    auto* save = Child<QToolButton>("MegjMentSB");
    ClickDisc(0);
    ClickItem(0);
    // The key below goes to the focused widget, so without this the empty memo would prove
    // nothing.
    memo->setFocus();
    int saves = 0;
    QObject::connect(save, &QToolButton::clicked, [&] { ++saves; });
    // Input given to the window passes through Qt's check for a blocking modal window. Events sent
    // straight to a widget would go round that check.
    QWindow* window = m_form->windowHandle();
    ASSERT_NE(window, nullptr);
    // The click is given to the window, so the button's centre is converted to the form's
    // coordinates.
    const QPoint button = save->mapTo(m_form.get(), save->rect().center());
    const auto userInput = [&] {
        QTest::keyClick(window, Qt::Key_X);
        QTest::mouseClick(window, Qt::LeftButton, {}, button);
    };
    SaveRunning(userInput);
    EXPECT_EQ(memo->toPlainText().toStdString(), "");
    EXPECT_EQ(saves, 0);
    // The same input reaches the window once the save is over.
    userInput();
    // The same two inputs now work, which shows that they were aimed rightly and that the progress
    // window held them back before. The key without Shift types a small letter.
    EXPECT_EQ(memo->toPlainText().toStdString(), "x");
    EXPECT_EQ(saves, 1);
}

} // namespace
} // namespace app::maintest
