#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <QDialog>
#include <QRect>
#include <QString>

#include "app/core/BrowseUnit.h"
#include "app/core/SzuresUnit_Filter.h"
#include "app/gui/ListViewModel.h"
#include "platform/qt/HandlerGuard.h"

class QCloseEvent;
class QComboBox;
class QShowEvent;

namespace Ui {
class TSzuresForm;
}

namespace platform {
class DialogService;
class MessagePump;
} // namespace platform

namespace app {

class TImageList;
class TDM;

// What the filter window needs of the main window.
class TSzuresHost
{
public:
    virtual ~TSzuresHost() = default;

    // CategoryIdByName: the TypeID of the first category named exactly name, -1 for none.
    virtual int CategoryIdByName(const std::string& name) = 0;
    // The main window's disc list, in its order.
    virtual const std::vector<TDiscItem>& Discs() = 0;
    // The export commands' common part: the export dialog captioned caption, then for an
    // accepted name of a known kind write (kind, file name), then the file opened when asked.
    virtual void
    RunExport(const char* caption,
              const std::function<void(int kind, const std::string& fileName)>& write) = 0;
};

// The result list's model: the rows of a TFilterResult in its order, the rows of a running fill
// held back until the fill ends (one batch).
class TSzuresListModel : public TListViewModel
{
    Q_OBJECT

public:
    static const Column kColumns[kFilterColumnCount];

    // result and images (when given) must outlive the model.
    TSzuresListModel(TFilterResult& result, const TImageList* images, QObject* parent = nullptr);

    // Shows the rows the result holds beyond those shown, in one batch.
    void ShowNewRows();
    // Removes the shown rows after the first count.
    void TruncateTo(std::size_t count);
    // Removes every row (TFilterResult::Clear).
    void Clear();
    // TFilterResult::Sort, the rows shown again.
    void Sort(int column);

    int rowCount(const QModelIndex& parent = {}) const override;

protected:
    std::string CellText(int row, int column) const override;

private:
    TFilterResult& m_result;
    std::size_t m_shown = 0;
};

// The filter window: every file and folder of the open catalogue whose name holds a text,
// within a category, into a sortable result list that can be exported. Modal; created once and
// reused. A run lets pending messages through after every record; meanwhile only "Megszakít"
// acts, a click on a column header is ignored and the close box closes the window once the run
// has ended.
class TSzuresForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr const char* kHelpTopic = "szures.htm";

    // Requires: dm, host, dialogs, pump and images (when given) outlive the form.
    TSzuresForm(TDM& dm, TSzuresHost& host, platform::DialogService& dialogs,
                platform::MessagePump& pump, const TImageList* images, QWidget* parent = nullptr);
    ~TSzuresForm() override;

    // Szrs1Click once a catalogue is open: QueryMemT attached to MemTable and opened, the
    // window given mainGeometry and mainState, the first category selected, the edit, the
    // status and the list cleared, the window run modally through the dialog service. Whatever
    // happens meanwhile, a failure included, QueryMemT is afterwards unfiltered, closed and
    // detached. Failures propagate.
    void Execute(const QRect& mainGeometry, Qt::WindowStates mainState);

    // The category box, which FillCategoryLists fills.
    QComboBox& TipusokCB() const;
    // Viewer mode: "Súgó" and "Export..." hidden.
    void HideViewerCommands();

    // State read by tests and the export.
    const std::string& SearchText() const { return m_searchText; }
    const std::string& LastFilterText() const { return m_lastFilterText; }
    const std::string& LastCategoryText() const { return m_lastCategoryText; }
    int SortColumn() const { return m_result.SortColumn; }
    bool Running() const { return m_running; }
    const TFilterResult& Result() const { return m_result; }
    TSzuresListModel& ResultModel() const { return *m_model; }
    QString StatusText() const;

    // Set by "Megszakít", cleared when a fill starts.
    bool CancelRequested = false;

    // At every showing: the status, LastFilterText and LastCategoryText cleared, the focus in
    // SzuroE. Coming back from a message box or the export dialog is no showing.
    void FormActivate();
    // "Szűrés!": the warnings, then the run (see the class).
    void Button2Click();
    // "Megszakít".
    void Button3Click();
    // "Súgó".
    void Button1Click();
    // "Export...": the result list exported, titled with the last completed run's texts.
    void ExpBClick();
    // A column header: sorted by kind, then by column; the sort arrow on column. Nothing while
    // a run goes on.
    void ListView2ColumnClick(int column);
    // The walk of a run: the result list cleared (counting down while the progress panel
    // shows) and refilled from QueryMemT.
    void FillResultList();

signals:
    void HelpRequested(const QString& topic);

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    class RunningState;

    void SetRunning(bool running);
    void ClearResultList();
    // ListView2Deletion: the progress bar shows the rows still in the list.
    void ListView2Deletion(std::size_t remaining);
    void SetStatus(const QString& text);
    void ProcessMessages();

    std::unique_ptr<Ui::TSzuresForm> m_ui;
    TDM& m_dm;
    TSzuresHost& m_host;
    platform::DialogService& m_dialogs;
    platform::MessagePump& m_pump;
    platform::HandlerGuard m_guard;
    TFilterResult m_result;
    std::unique_ptr<TSzuresListModel> m_model;
    std::string m_searchText;
    std::string m_lastFilterText;
    std::string m_lastCategoryText;
    // The folder paths of the running fill.
    TFolderPaths m_folders;
    int m_progress = 0;
    bool m_running = false;
    bool m_closeAfterRun = false;
};

} // namespace app
