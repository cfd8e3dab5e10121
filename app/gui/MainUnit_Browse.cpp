// Browsing the disc and contents lists, the details panel, sorting and the find command.
#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>

#include "app/core/BrowseUnit.h"
#include "app/gui/BetoltesProgUnit.h"
#include "app/gui/DMUnit.h"
#include "app/gui/KeresUnit.h"
#include "app/gui/MainUnit.h"
#include "app/gui/MainUnit_Models.h"
#include "platform/qt/MessagePump.h"

#include "ui_MainUnit.h"

namespace app {
namespace {

// Drives the disc list and the contents list of the main window, with the details panel, the
// labels, sorting and the find command. The browser holds the rows and the current position; a
// command has it list, move or sort, then copies its rows into the list models and refreshes the
// labels. Listings run inside RunListing(), which shows the wait state and takes it back. A user's
// selection change reaches the click handlers through signals, while code selects with
// SelectRowQuietly(), which mutes them, and calls the handler itself where details are wanted.
// FindView lets the find walk steer the same lists.
QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

// A cell of the small-icons style: the picture and about twenty characters of the name.
constexpr int kSmallIconCellChars = 20;

// These are the keys whose release makes eventFilter() show the selected disc again.
bool IsNavigationKey(int key)
{
    switch (key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Up:
    case Qt::Key_Down:
        return true;
    default:
        return false;
    }
}

// Cells of the small-icons style are no wider than the grid, so that a long name is elided in
// its cell instead of running over its neighbours.
class TGridCellDelegate : public QStyledItemDelegate
{
public:
    // The view is also the delegate's parent, so Qt deletes the delegate along with it and the new
    // in ConnectBrowsing() needs no delete.
    explicit TGridCellDelegate(QListView& view) : QStyledItemDelegate(&view), m_view(view) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // Only the small-icons style sets a grid; the list style sets an invalid size, and the
        // natural width stays. With a grid 136 wide, a hint of 300 becomes 136 and one of 90 stays
        // 90.
        if (m_view.gridSize().isValid()) {
            size.setWidth(std::min(size.width(), m_view.gridSize().width()));
        }
        return size;
    }

private:
    QListView& m_view;
};

} // namespace

// The main window as the find walk sees it.
class TMainForm::FindView : public TFindView
{
public:
    explicit FindView(TMainForm& form) : m_form(form) {}

    // Returns false, with nothing changed, when the disc has no row in the list.
    bool SelectDisc(std::int32_t discId) override
    {
        TBrowser& browser = m_form.Browser();
        const int row = browser.DiscRowOf(discId);
        if (row < 0) {
            return false;
        }
        m_form.SelectRowQuietly(MainList::Discs, row, true);
        // The quiet selection bypasses ListView1Click(), so the browser is given the disc here, as
        // text: id 12 becomes "12".
        browser.CurrentDiscId = std::to_string(discId);
        std::string number;
        std::string label;
        browser.GetDiscNumberAndLabel(discId, number, label);
        // Number 7 and label Photos show as "7 : Photos".
        m_form.SetStatusPanel(0, Text(number + " : " + label));
        return true;
    }
    void ListFolder(const std::string& path, std::int32_t code) override
    {
        m_form.ListFolderShown(&path, code);
    }
    void ShowSelectedDisc() override { m_form.ListView1Click(); }
    // A row outside the list clears the selection, and ListView2Click() then works with row -1.
    // Both calls after the selection are needed because the quiet selection runs no handler.
    void SelectItem(std::int32_t id) override
    {
        const int row = m_form.Browser().ContentsRowOf(id);
        m_form.SelectRowQuietly(MainList::Contents, row, true);
        m_form.UpdateItemCommands(MainList::Contents);
        m_form.ListView2Click();
    }
    bool ProcessMessages() override
    {
        m_form.m_pump.processMessages();
        return m_form.m_pump.processedLastCall();
    }
    bool MessagesDue() override { return m_form.m_pump.messagesDue(); }

private:
    TMainForm& m_form;
};

// The order matters: the walk takes a reference to the view, and the window one to the walk. The
// event filter lets eventFilter() notice when the window hides.
void TMainForm::CreateFindWindow()
{
    m_findView = std::make_unique<FindView>(*this);
    m_walk = std::make_unique<TFindWalk>(DM().MemTable, *m_findView);
    m_keresForm = std::make_unique<TKeresForm>(*m_walk, m_dialogs, this);
    m_keresForm->installEventFilter(this);
}

void TMainForm::FocusFoundEntry()
{
    // The list that shows the last hit takes the focus, its current item the hit, so Enter opens
    // it.
    activateWindow();
    if (FocusedList == MainList::Contents) {
        ContentsView().setFocus(Qt::OtherFocusReason);
    } else {
        m_ui->ListView1->setFocus(Qt::OtherFocusReason);
    }
}

// The contents table must have its model before this runs, and keep it: setting a model gives a
// view a new selection model, which would undo both the sharing and the connections made here.
void TMainForm::ConnectBrowsing()
{
    using platform::connectGuarded;
    QTableView& discs = *m_ui->ListView1;
    QTableView& contents = *m_ui->ListView2;
    QListView& items = *m_ui->ListView2Items;
    items.setModel(m_contentsList.get());
    // setModel() gave the item view a selection model of its own. It is replaced by the table's,
    // so both contents views show one selection, and it is deleted here because Qt does not delete
    // it on replacement.
    QItemSelectionModel* ownSelection = items.selectionModel();
    items.setSelectionModel(contents.selectionModel());
    delete ownSelection;
    items.setIconSize(QSize(16, 16));
    items.setItemDelegate(new TGridCellDelegate(items));
    items.setWrapping(true);
    // m_selecting is tested when the signal arrives, so rows selected by SelectRowQuietly() start
    // no listing.
    connect(discs.selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_selecting) {
            m_guard.run([this] { ListView1Click(); });
        }
    });
    connect(contents.selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_selecting) {
            m_guard.run([this] {
                UpdateItemCommands(MainList::Contents);
                ListView2Click();
            });
        }
    });
    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(&contents), static_cast<QAbstractItemView*>(&items)}) {
        connectGuarded(m_guard, view, &QAbstractItemView::doubleClicked, this,
                       &TMainForm::ListView2DblClick);
        view->installEventFilter(this);
    }
    connectGuarded(m_guard, discs.horizontalHeader(), &QHeaderView::sectionClicked, this,
                   &TMainForm::ListView1ColumnClick);
    connectGuarded(m_guard, contents.horizontalHeader(), &QHeaderView::sectionClicked, this,
                   &TMainForm::ListView2ColumnClick);
    connectGuarded(m_guard, m_ui->ToolButton3, &QAction::triggered, this,
                   &TMainForm::ToolButton3Click);
    connectGuarded(m_guard, m_ui->MegjMentSB, &QToolButton::clicked, this,
                   &TMainForm::MegjMentSBClick);
    // The activated signal comes only from the user's choice. ShowDetails() and ClearDetails() can
    // therefore set the box without assigning a category.
    connectGuarded(m_guard, m_ui->XTipusokCB, &QComboBox::activated, this,
                   &TMainForm::XTipusokCBChange);
    connectGuarded(m_guard, m_ui->Keress1, &QAction::triggered, this, &TMainForm::Keress1Click);
    connectGuarded(m_guard, m_ui->ToolButton1, &QAction::triggered, this, &TMainForm::Keress1Click);
    // The position in these lists is the column number, used both to sort and to check the item in
    // SetSortArrow(). Mretszerint1 at index 1 sorts contents column 1, so the order must follow
    // the columns.
    m_discSortItems = {m_ui->Sorszmszerint1, m_ui->Ktetnvszerint1};
    m_contentsSortItems = {m_ui->NNNv1, m_ui->Mretszerint1, m_ui->Ketegriaszerint1,
                           m_ui->Mdostsdtumaszerint1};
    for (const bool isDiscs : {true, false}) {
        // An action group is exclusive by default, so checking one item unchecks the others of its
        // list.
        auto* group = new QActionGroup(this);
        const std::vector<QAction*>& items = isDiscs ? m_discSortItems : m_contentsSortItems;
        for (int column = 0; column < static_cast<int>(items.size()); ++column) {
            QAction* item = items[static_cast<std::size_t>(column)];
            group->addAction(item);
            // The column is captured by value, since the loop variable is gone by the time the
            // item is triggered.
            connect(item, &QAction::triggered, this, [this, isDiscs, column] {
                m_guard.run([&] {
                    if (isDiscs) {
                        ListView1ColumnClick(column);
                    } else {
                        ListView2ColumnClick(column);
                    }
                });
            });
        }
    }
    auto* styles = new QActionGroup(this);
    for (const auto& [item, tag] :
         {std::pair{m_ui->Rszletes1, kReportStyle}, std::pair{m_ui->Kisikonok1, kSmallIconsStyle},
          std::pair{m_ui->Lista1, kListStyle}}) {
        styles->addAction(item);
        // The tag is copied by an init capture because a structured binding cannot be captured by
        // its plain name before C++20.
        connect(item, &QAction::triggered, this,
                [this, tag = tag] { m_guard.run([&] { Tbl1Click(tag); }); });
    }
    discs.installEventFilter(this);
}

// Gives the contents view that is on top. Focus and scrolling must go to this one, while the
// selection can be read from either.
QAbstractItemView& TMainForm::ContentsView() const
{
    if (m_ui->ListView2Styles->currentWidget() == m_ui->ListView2Items) {
        return *m_ui->ListView2Items;
    }
    return *m_ui->ListView2;
}

bool TMainForm::IsContentsView(const QObject* object) const
{
    return object == m_ui->ListView2 || object == m_ui->ListView2Items;
}

void TMainForm::Tbl1Click(int tag)
{
    QListView& items = *m_ui->ListView2Items;
    QAction* item = nullptr;
    switch (tag) {
    case kReportStyle:
        item = m_ui->Rszletes1;
        break;
    case kSmallIconsStyle:
        item = m_ui->Kisikonok1;
        items.setFlow(QListView::LeftToRight);
        // With icons 16 wide and an average character of 6, a cell is 16 + 6 * 20 = 136 wide. With
        // a font height of 13 it is 16 + 4 = 20 high.
        items.setGridSize(QSize(
            items.iconSize().width() + items.fontMetrics().averageCharWidth() * kSmallIconCellChars,
            std::max(items.iconSize().height(), items.fontMetrics().height()) + 4));
        break;
    case kListStyle:
        item = m_ui->Lista1;
        items.setFlow(QListView::TopToBottom);
        // The invalid size turns the grid off, so each item takes its own width and
        // TGridCellDelegate no longer limits it.
        items.setGridSize(QSize());
        break;
    default:
        // An unknown tag leaves the style and the menu as they were.
        return;
    }
    // setChecked() does not emit triggered, so this keeps the menu in step without calling back
    // here.
    item->setChecked(true);
    // The focus has to be read before the page changes; afterwards ContentsView() names the other
    // view.
    const bool focused = ContentsView().hasFocus();
    m_ui->ListView2Styles->setCurrentWidget(tag == kReportStyle
                                                ? static_cast<QWidget*>(m_ui->ListView2)
                                                : static_cast<QWidget*>(&items));
    // The wrapping is kept across flow changes only when set after them.
    items.setWrapping(true);
    QAbstractItemView& shown = ContentsView();
    if (focused) {
        shown.setFocus();
    }
    // The views share the current item but not the scroll position, so the one now shown has to be
    // brought to it.
    if (shown.currentIndex().isValid()) {
        shown.scrollTo(shown.currentIndex());
    }
}

// Returning true swallows an event, returning false lets the watched object handle it too. The two
// windows are dealt with first; below them only the three list views are left, and other objects
// go to the base class.
bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_keresForm.get() && event->type() == QEvent::Hide) {
        FocusFoundEntry();
        return false;
    }
    if (watched == m_parts.BetoltesProgForm) {
        const QWidget* active = QApplication::activeWindow();
        // The main window is brought forward when this window hides while it, or no window, is
        // active, and also when it is activated though not visible. Another active window keeps
        // its place when this one hides.
        if ((event->type() == QEvent::Hide && (active == nullptr || active == watched)) ||
            (event->type() == QEvent::WindowActivate && !m_parts.BetoltesProgForm->isVisible())) {
            activateWindow();
        }
        return false;
    }
    const bool isDiscs = watched == m_ui->ListView1;
    if (!isDiscs && !IsContentsView(watched)) {
        return QMainWindow::eventFilter(watched, event);
    }
    if (event->type() == QEvent::FontChange && watched == m_ui->ListView2) {
        FitContentsColumns(*m_ui->ListView2);
        return false;
    }
    if (event->type() == QEvent::FocusIn) {
        m_guard.run([&] { UpdateItemCommands(isDiscs ? MainList::Discs : MainList::Contents); });
        return false;
    }
    // Past this test the event is a key press or a key release, which is what makes the cast to
    // QKeyEvent valid.
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) {
        return false;
    }
    const int key = static_cast<QKeyEvent*>(event)->key();
    // A table view moves Home and End along the row's cells; the lists go to their first and
    // last row. The selection change then shows the row.
    auto* table = qobject_cast<QTableView*>(watched);
    // The cast gives null for the item view, which keeps its own Home and End. In a table of 40
    // rows End goes to row 39; an empty table falls through, having no row to go to.
    if (event->type() == QEvent::KeyPress && table != nullptr &&
        (key == Qt::Key_Home || key == Qt::Key_End) && table->model()->rowCount() > 0) {
        const QModelIndex row =
            table->model()->index(key == Qt::Key_Home ? 0 : table->model()->rowCount() - 1, 0);
        table->setCurrentIndex(row);
        table->scrollTo(row);
        return true;
    }
    if (isDiscs) {
        // A selection change that arrives while ListView1Click() is still listing is dropped by
        // m_inClick. Releasing the key therefore handles the waiting messages and asks again for
        // the row selected by then.
        if (event->type() == QEvent::KeyRelease && IsNavigationKey(key)) {
            m_guard.run([this] {
                m_pump.processMessages();
                ListView1Click();
            });
        }
        return false;
    }
    // Only the contents views get this far, so Backspace and Enter do nothing special in the disc
    // list.
    if (event->type() == QEvent::KeyPress && key == Qt::Key_Backspace) {
        m_guard.run([this] { ToolButton3Click(); });
        return true;
    }
    if (event->type() == QEvent::KeyPress && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        m_guard.run([this] { ListView2DblClick(); });
        return true;
    }
    return false;
}

// Gives the topmost selected row, or -1 when none is selected. The table answers for the contents
// even while the item view is shown, because the selection is shared.
int TMainForm::SelectedRow(MainList list) const
{
    const QTableView& view = list == MainList::Discs ? *m_ui->ListView1 : *m_ui->ListView2;
    const QModelIndexList rows = view.selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        return -1;
    }
    // The selected rows come in no promised order, so the smallest is sought: 5, 2 and 9 give 2.
    int first = rows.front().row();
    for (const QModelIndex& index : rows) {
        first = std::min(first, index.row());
    }
    return first;
}

// Selects a row without running the click handlers. A row outside the list, such as -1 from a
// failed lookup, clears the selection instead.
void TMainForm::SelectRowQuietly(MainList list, int row, bool toTop)
{
    QTableView& view = list == MainList::Discs ? *m_ui->ListView1 : *m_ui->ListView2;
    // The flag must be up before the selection changes. It gets its earlier value back on both
    // ways out, so a nested call does not unmute the signals too soon.
    const QScopedValueRollback selecting(m_selecting, true);
    if (row < 0 || row >= view.model()->rowCount()) {
        view.clearSelection();
        return;
    }
    // The contents views share the table's selection; the shown one scrolls.
    view.selectRow(row);
    if (toTop) {
        QAbstractItemView& shown =
            list == MainList::Discs ? static_cast<QAbstractItemView&>(view) : ContentsView();
        shown.scrollTo(view.model()->index(row, 0), QAbstractItemView::PositionAtTop);
    }
}

// A row outside the list leaves the selection alone here, unlike in SelectContentsRow(), and the
// disc that is selected is shown again.
void TMainForm::SelectDisc(int row)
{
    if (row >= 0 && row < m_discList->rowCount()) {
        SelectRowQuietly(MainList::Discs, row);
    }
    ListView1Click();
}

void TMainForm::SelectContentsRow(int row)
{
    // The quiet selection keeps the connected handler from running, so its two steps follow here
    // by hand, exactly once.
    SelectRowQuietly(MainList::Contents, row);
    UpdateItemCommands(MainList::Contents);
    ListView2Click();
}

void TMainForm::RefillDiscModel()
{
    // AppendRows() adds to what is there, so the old rows have to go first.
    m_discList->Clear();
    m_discList->AppendRows(Browser().Discs());
}

void TMainForm::RefillContentsModel()
{
    m_contentsList->Clear();
    m_contentsList->AppendRows(Browser().Contents());
}

// Runs the listing before returning, so callers may capture locals by reference. The old status
// text is back afterwards, hence a caller with a new status must set it after this call.
void TMainForm::RunListing(const std::function<void()>& listing)
{
    const QString panel0 = StatusPanelText(0);
    SetStatusPanel(0, QStringLiteral("Listázás..."));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // Handling messages first lets the status text be painted before the listing keeps the
        // thread busy. It stands inside the try because it can throw too.
        m_pump.processMessages();
        listing();
    } catch (...) {
        // Override cursors stack in Qt, so the one set above needs exactly one restore on each way
        // out.
        QApplication::restoreOverrideCursor();
        SetStatusPanel(0, panel0);
        throw;
    }
    QApplication::restoreOverrideCursor();
    SetStatusPanel(0, panel0);
}

// Call it after the browser has listed a folder, since rows and path are read from there. The file
// label is emptied because no item of the new folder has been chosen yet.
void TMainForm::ShowListedFolder()
{
    RefillContentsModel();
    m_ui->DefFileL->clear();
    m_ui->DefDirL->setText(Text(Browser().CurrentPath));
    m_ui->DefDirL->setToolTip(Text(Browser().CurrentPath));
    UpdateUpButton();
}

// A null path lists by the folder code alone; otherwise both path and code are passed on. If the
// listing throws, the model and labels keep what they showed.
void TMainForm::ListFolderShown(const std::string* path, std::int32_t code)
{
    RunListing([&] {
        if (path != nullptr) {
            Browser().ListFolderAt(*path, code);
        } else {
            Browser().ListFolder(code);
        }
    });
    ShowListedFolder();
}

void TMainForm::ShowDetails(const TRecordDetails& details)
{
    if (!details.Found) {
        ClearDetails();
        return;
    }
    m_ui->XMemo->setPlainText(Text(details.MemoText));
    QComboBox& box = *m_ui->XTipusokCB;
    // A negative category shows an empty box, and so does an id the box does not hold, as
    // findData() then returns -1.
    box.setCurrentIndex(details.CategoryId < 0 ? -1 : box.findData(int{details.CategoryId}));
    m_ui->XMemo->setReadOnly(m_viewerMode);
    box.setEnabled(!m_viewerMode);
}

void TMainForm::ClearDetails()
{
    m_ui->XMemo->clear();
    m_ui->XMemo->setReadOnly(true);
    m_ui->XTipusokCB->setCurrentIndex(-1);
    // XTipusokCBChange() returns early for a disabled box, so no category can be assigned without
    // a record.
    m_ui->XTipusokCB->setEnabled(false);
}

void TMainForm::ListView1Click()
{
    // RunListing() handles messages, which can bring another selection change while a disc is
    // being listed. This test keeps such a call from starting a second listing inside the first.
    if (m_inClick) {
        return;
    }
    const QScopedValueRollback inClick(m_inClick, true);
    TBrowser& browser = Browser();
    const int row = SelectedRow(MainList::Discs);
    if (row >= 0) {
        std::string status;
        RunListing([&] { status = browser.ShowDisc(row); });
        RefillContentsModel();
        // The text is set only now because RunListing() has just put the former one back.
        SetStatusPanel(0, Text(status));
        m_ui->DefDirL->setText(Text(browser.CurrentPath));
        m_ui->DefDirL->setToolTip(Text(browser.CurrentPath));
        m_ui->DefFileL->setText(Text(status));
        ShowDetails(browser.RecordDetails(browser.SelectedId));
    } else {
        browser.ShowNoDisc();
        m_ui->DefDirL->setText(Text(browser.CurrentPath));
        m_ui->DefFileL->clear();
        ClearDetails();
    }
    UpdateUpButton();
}

void TMainForm::ListView2Click()
{
    TBrowser& browser = Browser();
    const int row = SelectedRow(MainList::Contents);
    const TRecordDetails details = browser.SelectContentsItem(row);
    if (details.Found) {
        // The row is -1 when nothing is selected, so it serves as an index only once a record was
        // found.
        m_ui->DefFileL->setText(Text(browser.Contents()[static_cast<std::size_t>(row)].Caption));
        ShowDetails(details);
        return;
    }
    m_ui->DefFileL->clear();
    m_ui->DefDirL->setText(Text(browser.CurrentPath));
    ClearDetails();
    UpdateUpButton();
}

void TMainForm::ShowNavigatedFolder()
{
    ShowListedFolder();
    try {
        // In an empty folder row 0 is out of range; SelectRowQuietly() then clears the selection
        // and the details follow.
        SelectContentsRow(0);
    } catch (...) {
        // The folder is listed; an item whose details cannot be read shows none.
    }
}

void TMainForm::ListView2DblClick()
{
    const int row = SelectedRow(MainList::Contents);
    TBrowser::TOpenResult result = TBrowser::TOpenResult::Nothing;
    // Only the opening runs under the wait cursor. Its result is acted on afterwards, so
    // ToolButton13Click() starts with the normal cursor and status text.
    RunListing([&] { result = Browser().OpenItem(row); });
    if (result == TBrowser::TOpenResult::Navigated) {
        ShowNavigatedFolder();
    } else if (result == TBrowser::TOpenResult::File) {
        ToolButton13Click();
    }
}

void TMainForm::ToolButton3Click()
{
    if (!DM().CatalogueOpen(m_dialogs)) {
        return;
    }
    bool wentUp = false;
    // When GoUp() returns false, the models and the selection stay as they are.
    RunListing([&] { wentUp = Browser().GoUp(); });
    if (wentUp) {
        ShowNavigatedFolder();
    }
}

void TMainForm::MegjMentSBClick()
{
    // Only a comment that SaveComment() reports as saved marks the catalogue modified and
    // refreshes the save commands.
    if (Browser().SaveComment(m_ui->XMemo->toPlainText().toStdString())) {
        DM().CatalogueModified = true;
        UpdateSaveCommands();
    }
}

void TMainForm::XTipusokCBChange(int index)
{
    QComboBox& box = *m_ui->XTipusokCB;
    if (!box.isEnabled() || index < 0) {
        return;
    }
    TBrowser& browser = Browser();
    if (!browser.AssignCategory(static_cast<std::int16_t>(box.itemData(index).toInt()))) {
        return;
    }
    DM().CatalogueModified = true;
    UpdateSaveCommands();
    // The folder is listed again so that its rows are read anew after the assignment. The null
    // path keeps to the current folder's code.
    ListFolderShown(nullptr, browser.CurrentFolderCode());
    if (FocusedList == MainList::Contents) {
        // Row numbers from before the listing no longer count, so the row is looked up again by
        // id. The list that was in use also gets the focus back from the box.
        SelectContentsRow(browser.ContentsRowOf(browser.SelectedId));
        ContentsView().setFocus();
    } else {
        SelectDisc(browser.DiscRowOf(browser.SelectedId));
        m_ui->ListView1->setFocus();
    }
}

void TMainForm::SetSortArrow(MainList list, int column)
{
    TListViewModel& model =
        list == MainList::Discs ? static_cast<TListViewModel&>(*m_discList) : *m_contentsList;
    model.SetSortArrow(column);
    const std::vector<QAction*>& items =
        list == MainList::Discs ? m_discSortItems : m_contentsSortItems;
    // A column without a menu item gets only the arrow. Checking the item does not trigger it, so
    // no second sort starts.
    if (column >= 0 && column < static_cast<int>(items.size())) {
        items[static_cast<std::size_t>(column)]->setChecked(true);
    }
}

void TMainForm::ListView1ColumnClick(int column)
{
    TBrowser& browser = Browser();
    const int row = SelectedRow(MainList::Discs);
    // The id is noted before sorting because row numbers change: a disc with id 17 at row 3 may
    // end at row 0 and is found again by 17.
    const std::int32_t selected =
        row >= 0 ? browser.Discs()[static_cast<std::size_t>(row)].FileID : -1;
    browser.SortDiscs(column);
    RefillDiscModel();
    // The sort keeps the selected disc selected, as it was shown.
    if (row >= 0) {
        // The quiet selection matters here, as an ordinary one would list the same disc again.
        SelectRowQuietly(MainList::Discs, browser.DiscRowOf(selected));
    }
    SetSortArrow(MainList::Discs, column);
}

void TMainForm::ListView2ColumnClick(int column)
{
    TBrowser& browser = Browser();
    const int row = SelectedRow(MainList::Contents);
    const std::int32_t selected =
        row >= 0 ? browser.Contents()[static_cast<std::size_t>(row)].FileID : -1;
    browser.SortContents(column);
    RefillContentsModel();
    // The parent item stays first; any other selected item stays selected where it went.
    if (row >= 0) {
        // A negative id stands for the parent item, for which row 0 is taken without a lookup.
        SelectRowQuietly(MainList::Contents, selected < 0 ? 0 : browser.ContentsRowOf(selected));
    }
    SetSortArrow(MainList::Contents, column);
}

// Sorts the contents by column 0 and sets arrow and menu item to match, so the display agrees with
// the order from the start.
void TMainForm::InitialContentsSort()
{
    Browser().SortContents(0);
    RefillContentsModel();
    SetSortArrow(MainList::Contents, 0);
    try {
        ListView2Click();
    } catch (...) {
        // Nothing shown yet is no failure of the start-up.
    }
}

void TMainForm::Keress1Click()
{
    if (!DM().CatalogueOpen(m_dialogs)) {
        return;
    }
    // The window's frame and the tops of the bottom panel and the disc list are read at each call,
    // so the find window gets the present layout.
    m_keresForm->ShowFor(frameGeometry(), m_ui->BottomPanel->y(), m_ui->ListView1->y());
}

} // namespace app
