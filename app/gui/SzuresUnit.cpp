/*
 * Runs the filter window from the typed condition to the exported list. Button2Click turns the
 * inputs into a filter on QueryMemT, FillResultList walks the filtered records into m_result, and
 * TSzuresListModel then tells the table about the new rows in one batch. The walk lets window
 * messages through, so other slots can be entered in the middle of a run; m_running and
 * CancelRequested carry the state between them and the walk. RunningState brackets the run and
 * restores the window on success and failure alike. Execute surrounds it all, because it holds the
 * attachment of QueryMemT to MemTable.
 */
#include "app/gui/SzuresUnit.h"

#include <algorithm>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>

#include "app/core/DMUnit_Query.h"
#include "app/core/kds2html.h"
#include "app/gui/DMUnit.h"
#include "app/gui/ImageList.h"
#include "app/gui/ListColumns.h"
#include "app/gui/SegedUnit_Help.h"
#include "platform/qt/DialogService.h"
#include "platform/qt/MessagePump.h"

#include "ui_SzuresUnit.h"

namespace app {
namespace {

// The literals hold accented letters, so they become QStrings through fromUtf8; fromLatin1 serves
// only the help topic. kExportCaption goes to the host as it stands.
const char* const kWarningCaption = "Figyelmeztetés";
const char* const kNoConditionText =
    "Figyelem!  Ön nem adott meg szűrőfeltételt, így az összes nyilvántartott adat "
    "megjelenítésre kerül.\rNem ajánlott az összes elem listázása, a listázás esetleg nagyon "
    "hosszú időt vehet igénybe.\r\rValóban szeretné az összes adatot kilistázni?";
const char* const kShortNamePartText =
    "Figyelem!  Ön a keresett szövegrész mezőben 4 betűnél rövidebb szöveget adott meg.\rÍgy a "
    "listázás hosszabb időt vehet igénybe.\r\rValóban szeretné most a kilistázni?";
const char* const kRunningText = "Szűrés folyamatban...";
const char* const kCountText = "Találatok száma: ";
const char* const kCancelledText = ", de a szűrést a felhasználó megszakította.";
const char* const kExportCaption = "Szűrés eredményének exportálása";
const char* const kEmptyListText = "A szűrés lista üres. Üres lista nem exportálható.";

// The progress bar follows the walk in steps of this many records: moving it costs more than
// checking a record.
constexpr int kProgressStep = 256;
// A count-down clears the list in about this many steps.
constexpr std::size_t kCountDownSteps = 100;

} // namespace

// An entry's position is the column number that the view passes to CellText and Sort, and also the
// order of the export titles. Reordering entries therefore has to go together with the numbering
// used by TFilterResult.
const TSzuresListModel::Column TSzuresListModel::kColumns[kFilterColumnCount] = {
    {"Név", 0},
    {"Méret", 80, Qt::AlignRight | Qt::AlignVCenter},
    {"Kategória", 100},
    {"Módosítva", 120},
    {"CD Sorszám", 70},
    {"Kötet", 127},
    {"#TYPE", 0, Qt::AlignLeft | Qt::AlignVCenter, true},
};

TSzuresListModel::TSzuresListModel(TFilterResult& result, const TImageList* images, QObject* parent)
    : TListViewModel(kColumns, images, parent), m_result(result)
{}

// The result may already hold more rows than the view knows of; this closes the gap. With 0 shown
// and 300 held, rows 0 to 299 are announced, as Qt expects an inclusive last row. Without new rows
// nothing is announced, so a repeated call is harmless.
void TSzuresListModel::ShowNewRows()
{
    const std::size_t total = m_result.RowCount();
    if (total <= m_shown) {
        return;
    }
    beginInsertRows({}, static_cast<int>(m_shown), static_cast<int>(total) - 1);
    m_shown = total;
    endInsertRows();
}

// Cutting 50 shown rows to 40 announces the removal of rows 40 to 49. The result is cut between
// the begin and end calls, so that the view and the data change together. A count at or above
// m_shown leaves even unannounced rows of the result in place.
void TSzuresListModel::TruncateTo(std::size_t count)
{
    if (count >= m_shown) {
        return;
    }
    beginRemoveRows({}, static_cast<int>(count), static_cast<int>(m_shown) - 1);
    m_result.Truncate(count);
    m_shown = count;
    endRemoveRows();
}

void TSzuresListModel::Clear()
{
    beginResetModel();
    m_result.Clear();
    m_shown = 0;
    endResetModel();
}

// Sorting can move every row, so the view is reset instead of being told of single moves; the
// number of shown rows stays as it was.
void TSzuresListModel::Sort(int column)
{
    beginResetModel();
    m_result.Sort(column);
    endResetModel();
}

// Answers with m_shown and not with the result's own count, because the result grows during a fill
// before the view has been told. A valid parent gets 0, as the rows of a table have no children.
int TSzuresListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_shown);
}

std::string TSzuresListModel::CellText(int row, int column) const
{
    return m_result.ColumnText(static_cast<std::size_t>(row), column);
}

// The running state of Button2Click for as long as it lives: the progress panel shown and the
// inputs disabled; afterwards the rows found shown, the inputs enabled, the panel hidden and a
// close asked for meanwhile carried out.
class TSzuresForm::RunningState
{
public:
    explicit RunningState(TSzuresForm& form) : m_form(form) { m_form.SetRunning(true); }
    // Runs on every way out of Button2Click, an exception included.
    ~RunningState()
    {
        m_form.m_folders = TFolderPaths();
        // After a completed fill this finds nothing to do; after a failed one it shows the rows
        // found up to then, so that view and result agree again.
        m_form.m_model->ShowNewRows();
        m_form.m_ui->ListView2->setUpdatesEnabled(true);
        // Has to come before reject(), which does nothing while m_running is set.
        m_form.SetRunning(false);
        if (m_form.m_closeAfterRun) {
            m_form.m_closeAfterRun = false;
            m_form.reject();
        }
    }
    RunningState(const RunningState&) = delete;
    RunningState& operator=(const RunningState&) = delete;

private:
    TSzuresForm& m_form;
};

// The model keeps a reference to m_result, which the class declares before m_model so that it is
// built first and destroyed last.
TSzuresForm::TSzuresForm(TDM& dm, TSzuresHost& host, platform::DialogService& dialogs,
                         platform::MessagePump& pump, const TImageList* images, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TSzuresForm>()), m_dm(dm), m_host(host),
      m_dialogs(dialogs), m_pump(pump), m_guard(dialogs),
      m_model(std::make_unique<TSzuresListModel>(m_result, images))
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);

    QTableView& list = *m_ui->ListView2;
    SetUpListView(list, *m_model);
    QHeaderView& header = *list.horizontalHeader();
    header.setSectionsClickable(true);
    FitSizeAndDateColumns(list, fcSize, fcDate);

    using platform::connectGuarded;
    // Slots that work on the data are connected through m_guard; the plain connections only set a
    // flag, emit a signal or close the window.
    connectGuarded(m_guard, m_ui->Button2, &QPushButton::clicked, this, &TSzuresForm::Button2Click);
    connect(m_ui->Button3, &QPushButton::clicked, this, &TSzuresForm::Button3Click);
    connect(m_ui->Button1, &QPushButton::clicked, this, &TSzuresForm::Button1Click);
    bindHelpKey(*this, *m_ui->Button1);
    connectGuarded(m_guard, m_ui->ExpB, &QPushButton::clicked, this, &TSzuresForm::ExpBClick);
    connect(m_ui->KilepB, &QPushButton::clicked, this, &TSzuresForm::reject);
    connectGuarded(m_guard, &header, &QHeaderView::sectionClicked, this,
                   &TSzuresForm::ListView2ColumnClick);
}

// Defined here because the unique_ptr needs the complete Ui::TSzuresForm to delete it, and the
// header only declares that type.
TSzuresForm::~TSzuresForm() = default;

QComboBox& TSzuresForm::TipusokCB() const
{
    return *m_ui->TipusokCB;
}

void TSzuresForm::HideViewerCommands()
{
    m_ui->Button1->setVisible(false);
    m_ui->ExpB->setVisible(false);
}

QString TSzuresForm::StatusText() const
{
    return m_ui->StatusBar1->text();
}

void TSzuresForm::SetStatus(const QString& text)
{
    m_ui->StatusBar1->setText(text);
}

void TSzuresForm::Execute(const QRect& mainGeometry, Qt::WindowStates mainState)
{
    // Declared first and so destroyed last: the table stays attached until the dialog has ended
    // and the list is cleared, also when an exception leaves the function.
    const TQueryAttachment attachment(m_dm.QueryMemT, m_dm.MemTable);
    setGeometry(mainGeometry);
    setWindowState(mainState);
    m_ui->TipusokCB->setCurrentIndex(0);
    SetStatus({});
    m_ui->SzuroE->clear();
    ClearResultList();
    m_dialogs.execDialog(*this);
    // Nothing reads the rows of a closed window; the next opening would clear them anyway.
    ClearResultList();
}

void TSzuresForm::FormActivate()
{
    SetStatus({});
    m_lastFilterText.clear();
    m_lastCategoryText.clear();
    m_ui->SzuroE->setFocus();
}

void TSzuresForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A window restored by the window system is no new showing.
    if (!event->spontaneous()) {
        m_guard.run([this] { FormActivate(); });
    }
}

void TSzuresForm::closeEvent(QCloseEvent* event)
{
    // Closing now would end the dialog while Button2Click is still on the stack. The wish is noted
    // instead, and ~RunningState carries it out; the run itself is not cancelled by it.
    if (m_running) {
        m_closeAfterRun = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TSzuresForm::reject()
{
    // Esc reaches the dialog while "Bezárás" is disabled; a run ends first.
    if (m_running) {
        return;
    }
    QDialog::reject();
}

// Button3 is left out of the list of inputs, since it must stay usable to cancel the run.
void TSzuresForm::SetRunning(bool running)
{
    m_running = running;
    m_ui->ProgressPanel->setVisible(running);
    for (QWidget* input : std::initializer_list<QWidget*>{
             m_ui->Button2, m_ui->Label1, m_ui->Label2, m_ui->SzuroE, m_ui->TipusokCB,
             m_ui->CsakFilesCB, m_ui->KilepB, m_ui->ExpB}) {
        input->setEnabled(!running);
    }
}

// Called back by the walk. The bar moves at counts 256, 512 and so on, but messages are handled on
// each call, which is what lets a click on the cancel button arrive.
void TSzuresForm::ProcessMessages()
{
    if (++m_progress % kProgressStep == 0) {
        m_ui->ProgressBar1->setValue(m_progress);
    }
    m_pump.processMessages();
}

void TSzuresForm::Button2Click()
{
    // Messages handled during a run could start a second one, which would refill the same list and
    // table under the first.
    if (m_running) {
        return;
    }
    const std::string typed = m_ui->SzuroE->text().toStdString();
    // Index 0 stands for all categories, and so does -1, the index of an empty box.
    const bool allCategories = m_ui->TipusokCB->currentIndex() <= 0;
    const TFilterWarning warning = FilterWarningFor(typed, allCategories);
    if (warning != TFilterWarning::None &&
        m_dialogs.ask(platform::MsgIcon::Warning, QString::fromUtf8(kWarningCaption),
                      QString::fromUtf8(warning == TFilterWarning::NoCondition
                                            ? kNoConditionText
                                            : kShortNamePartText),
                      platform::MsgButtons::mbYesNo,
                      platform::MsgResult::idNo) != platform::MsgResult::idYes) {
        return;
    }

    dmq::TdmqMemTable& query = m_dm.QueryMemT;
    // Created only after the question has been answered, so declining it leaves the window and the
    // old list untouched.
    const RunningState running(*this);
    m_ui->ProgressLabel->setText(QString::fromUtf8(kRunningText));
    m_ui->ProgressBar1->setValue(0);
    // The filter of an earlier run must be off before the folder paths are collected, or folders
    // it hides would be missed.
    query.SetFilteredValue(false);
    SetStatus(QString::fromUtf8(kRunningText));
    try {
        const bool filesOnly = m_ui->CsakFilesCB->isChecked();
        // The folder paths come from one pass: the walk's own when it shows every folder,
        // else one of its own beforehand.
        m_folders = TFolderPaths();
        // Only a walk with neither restriction meets every folder and can gather the paths as it
        // goes. With files only, or with one category chosen, FolderPaths makes its own pass
        // before the filter is set.
        m_folders.Collect = !filesOnly && allCategories;
        m_folders.Complete = [&query] { return FolderPaths(query); };
        if (!m_folders.Collect) {
            m_folders.Paths = FolderPaths(query);
        }
        m_searchText = FilterSearchText(typed);
        std::optional<int> category;
        if (!allCategories) {
            // A name the host does not know gives -1, which still counts as a chosen category and
            // not as an empty optional.
            category = m_host.CategoryIdByName(m_ui->TipusokCB->currentText().toStdString());
        }
        query.SetFilter(FilterExpression(filesOnly, category));
        m_pump.processMessages();
        query.SetFilteredValue(true);
        // Read after the filter is switched on, so that the bar's range fits the filtered records;
        // a negative count is raised to 0.
        m_ui->ProgressBar1->setRange(0, std::max(query.RecordCount(), 0));
        m_pump.processMessages();
        FillResultList();
    } catch (...) {
        // Takes away the running text before the failure travels on; ~RunningState does the rest
        // of the restoring.
        SetStatus({});
        throw;
    }
    // Reached by cancelled runs too, but not by failed ones, so the export title keeps the texts
    // of the last run that got this far.
    m_lastFilterText = CutFilterText(typed);
    m_lastCategoryText = CutFilterText(m_ui->TipusokCB->currentText().toStdString());
    QString status = QString::fromUtf8(kCountText) +
                     QString::number(static_cast<qulonglong>(m_result.RowCount()));
    if (CancelRequested) {
        status += QString::fromUtf8(kCancelledText);
    }
    SetStatus(status);
}

void TSzuresForm::FillResultList()
{
    // Cleared at the start, so that a cancel from an earlier run does not stop this one at once.
    CancelRequested = false;
    m_ui->ListView2->setUpdatesEnabled(false);
    ClearResultList();
    m_progress = 0;
    m_result.Fill(m_dm.QueryMemT, m_searchText, m_folders, m_host.Discs(),
                  CategoryNames(m_dm.TypMemTable),
                  {[this] { ProcessMessages(); }, [this] { return CancelRequested; }});
    // Shows the records left over since the last full step: after 600 records the bar stood at
    // 512.
    m_ui->ProgressBar1->setValue(m_progress);
    m_model->ShowNewRows();
    m_ui->ListView2->setUpdatesEnabled(true);
}

void TSzuresForm::ClearResultList()
{
    if (m_ui->ProgressPanel->isVisibleTo(this)) {
        // With 1050 rows the step is 10 and the loop makes 105 cuts. Below 100 rows the division
        // gives 0, and the lower bound of 1 keeps the loop moving towards its end.
        const std::size_t step = std::max<std::size_t>(m_result.RowCount() / kCountDownSteps, 1);
        for (std::size_t remaining = m_result.RowCount(); remaining > 0;) {
            remaining -= std::min(step, remaining);
            m_model->TruncateTo(remaining);
            ListView2Deletion(remaining);
        }
    }
    // Also drops rows that the result holds but the view was never told of, which TruncateTo may
    // leave behind.
    m_model->Clear();
}

void TSzuresForm::ListView2Deletion(std::size_t remaining)
{
    QProgressBar& bar = *m_ui->ProgressBar1;
    // QProgressBar ignores a value outside its range, so a longer list is held at the maximum
    // until the count falls below it.
    bar.setValue(static_cast<int>(std::min<std::size_t>(remaining, bar.maximum())));
}

void TSzuresForm::Button3Click()
{
    // Only sets the flag; the walk asks for it through the second callback given to Fill, and the
    // rows found so far are kept.
    CancelRequested = true;
}

void TSzuresForm::Button1Click()
{
    emit HelpRequested(QString::fromLatin1(kHelpTopic));
}

void TSzuresForm::ExpBClick()
{
    if (m_result.RowCount() == 0) {
        m_dialogs.showMessage(platform::MsgIcon::Error, QStringLiteral("Hiba"),
                              QString::fromUtf8(kEmptyListText));
        return;
    }
    // The typed text is escaped so that characters such as < show up as text in the HTML page.
    // Other export kinds get an empty title.
    const std::string title = "Keresett szövegrész: <strong>" + HtmlEscape(m_lastFilterText) +
                              "</strong>  Kategória: <strong>" + HtmlEscape(m_lastCategoryText) +
                              "</strong> <br><br>Szűrés eredménye:";
    std::vector<std::string> titles;
    for (const TSzuresListModel::Column& column : TSzuresListModel::kColumns) {
        titles.emplace_back(column.Caption);
    }
    // The callback refers to title and titles on this stack frame, so the host must call it before
    // RunExport returns and must not keep it.
    m_host.RunExport(kExportCaption, [&](int kind, const std::string& fileName) {
        m_dm.ExportListView(m_result.ExportList(titles), kFilterSkipCount,
                            kind == ekHtml ? title : std::string(), kind, fileName);
    });
}

void TSzuresForm::ListView2ColumnClick(int column)
{
    // A half-filled list is not sorted; its rows are not even shown yet.
    if (m_running || column < 0 || column >= kFilterColumnCount) {
        return;
    }
    m_model->Sort(column);
    m_model->SetSortArrow(column);
}

} // namespace app
