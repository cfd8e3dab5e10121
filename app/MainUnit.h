#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QMainWindow>
#include <QString>

#include "app/SegedUnit.h"
#include "platform/qt/DialogService.h"
#include "platform/qt/HandlerGuard.h"

class QCloseEvent;
class QEvent;
class QLabel;
class QMenu;

namespace platform {
class MessagePump;
}

namespace Ui {
class TMainForm;
}

namespace app {

class TBeallitasokForm;
class TBetoltesProgForm;
class TCategoryEditor;
class TConverterBinding;
class TDM;
class TKatForm;
class TListViewModel;

// What the running program brings to the main window; tests place a program anywhere.
struct TMainFormEnvironment
{
    // The program's own file (RunningProgramPath for the real program). Its extension decides
    // normal and viewer mode; its settings, category and default catalogue files lie beside it.
    std::string ProgramPath;
    // The command-line parameters, the program's name not among them.
    std::vector<std::string> Parameters;
    // The Wine prefix whose registry may name a previous installation; empty for none.
    std::string RegistryPrefix;
};

// The parts the program block creates after the main window. Each must outlive the window.
struct TMainFormParts
{
    TDM* DM = nullptr;
    TBetoltesProgForm* BetoltesProgForm = nullptr;
    TBeallitasokForm* BeallitasokForm = nullptr;
    TConverterBinding* Converter = nullptr;
};

// The main window: menus, tool bar, the disc list ListView1, the contents list ListView2, the
// details panel and the status bar; the catalogue-file commands, start-up at the first
// activation and shut-down when it closes. Every handler that Qt calls runs inside the general
// error handler (HandlerGuard); the public handlers raise their failures to the caller.
class TMainForm : public QMainWindow
{
    Q_OBJECT

public:
    // Status bar texts.
    static constexpr const char* kNoCatalogueText = "<Nincs CD adatbázis állomány megnyitva>";
    static constexpr const char* kStatusProgramText = "Vortil";
    static constexpr int kStatusPanel0Width = 200;

    // Runs FormCreate. dialogs and pump must outlive the window.
    TMainForm(platform::DialogService& dialogs, platform::MessagePump& pump,
              TMainFormEnvironment environment, QWidget* parent = nullptr);
    ~TMainForm() override;

    // Requires: called once, before the first activation, with every part set. Creates the
    // categories dialog on the data module's category table.
    void SetParts(const TMainFormParts& parts);

    // The window's creation: nothing of the data module is touched.
    void FormCreate();
    // The start-up sequence; runs only at the first call.
    void FormActivate();
    // Closing: saves a modified catalogue, closes the tables and, in normal mode, writes the
    // settings. Always true; a failing catalogue save raises, leaving the program usable (the
    // category table open again, the category box as it was) and the window open.
    bool FormCloseQuery();

    // Menu commands.
    void jadatbzis1Click();
    void Betlts1Click();
    void Katalgusmentse1Click();
    void Mentsmsknt1Click();
    void Belltsok1Click();
    void Kilps3Click();
    // "Új CD beolvasása": reads a disc into the open catalogue (RunNewDiscCommand).
    void jCDbeolvassa1Click();
    // "Kategóriák módosítása": the categories dialog, then the category box refilled and, when
    // there are discs, the disc list refilled with the first disc selected.
    void Kategrik1Click();

    // Opens the catalogue file name; true on success. A missing file gives false silently; a
    // failed conversion or load shows its message and leaves the catalogue open before, its
    // name and its records as they were.
    bool OpenCatalogue(const std::string& name);
    // Makes an empty catalogue under SaveDialog1's file name and opens it. Failures propagate.
    void CreateCatalogue();

    // Command states.
    void UpdateSaveCommands();
    // list: 1 the disc list, 2 the contents list (the one that has the focus).
    void UpdateItemCommands(int list);
    void UpdateUpButton();

    // Refills the disc list from MemTable in table order; empties the contents list.
    // Requires: MemTable is active.
    void FillDiscList();
    // Refills the category box from TypMemTable in table order; never raises.
    void FillCategoryLists();
    // TypeID of the first category whose extension list holds fileName's extension (a to z
    // folded), -1 for none or for a name without extension. Never raises.
    int CategoryByExtension(const std::string& fileName);
    // TypeID of the first category named exactly name, -1 for none. Never raises.
    int CategoryIdByName(const std::string& name);

    // State read by tests and by the other commands.
    const std::string& CatalogueFileName() const { return m_catalogueFileName; }
    bool Activated() const { return m_activated; }
    bool ViewerMode() const { return m_viewerMode; }
    const TSettings& Settings() const { return m_settings; }
    QString StatusPanelText(int panel) const;
    // The file name SaveDialog1 holds.
    const QString& SaveDialogFileName() const { return m_saveDialog1.fileName; }
    TListViewModel& DiscListModel() const { return *m_discList; }
    TListViewModel& ContentsListModel() const { return *m_contentsList; }
    QMenu* VRTPopupMenu() const { return m_vrtPopupMenu; }
    QMenu* ListPopupMenu() const { return m_listPopupMenu; }
    // The categories dialog; exists once SetParts has run.
    TKatForm* KatForm() const { return m_katForm.get(); }

    // The view state shared by the browsing commands.
    int SortColumn = 0;
    std::string CurrentDiscId;
    std::string CurrentPath;
    int SelectedId = -1;
    int FocusedList = 1;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    class FirstStartHost;
    class NewDiscHost;

    TDM& DM() const;
    void ConnectCommands();
    void SetUpViewerMode();
    // Start-up step: the category file. False when a failed conversion ends the start-up.
    bool LoadCategoryFile();
    void LoadCategoryTable(const std::string& fileName);
    // The catalogue conversion check; false when a conversion failed and the open ends.
    bool ConvertOldCatalogue(const std::string& name);
    void MakeDailyBackup(const std::string& name) const;
    void ShowProgressText(const char* text);
    void HideProgress();
    // Runs the save dialog until the user confirms a name (an existing file only after a Yes
    // to the overwrite question); empty when cancelled. SaveDialog1 keeps the confirmed name.
    std::string RunSaveDialog();
    void SaveCatalogueTo(const std::string& name);
    void SaveSettings();
    void SetStatusPanel(int panel, const QString& text);
    void ApplyGridLines(bool on);
    // No catalogue is open under an empty name: closes what start-up left open.
    void ForgetCatalogue();
    // Selects that row of the disc list.
    void SelectDisc(int row);

    std::unique_ptr<Ui::TMainForm> m_ui;
    platform::DialogService& m_dialogs;
    platform::MessagePump& m_pump;
    platform::HandlerGuard m_guard;
    TMainFormEnvironment m_environment;
    TSettingsFile m_settingsFile;
    TMainFormParts m_parts;
    std::unique_ptr<TListViewModel> m_discList;
    std::unique_ptr<TListViewModel> m_contentsList;
    QMenu* m_vrtPopupMenu = nullptr;
    QMenu* m_listPopupMenu = nullptr;
    std::vector<QLabel*> m_statusPanels;
    platform::FileDialogRequest m_openDialog1;
    platform::FileDialogRequest m_saveDialog1;

    TSettings m_settings;
    std::string m_catalogueFileName;
    bool m_activated = false;
    bool m_viewerMode = false;
    // Declared last: the dialog uses the editor and the settings and goes first.
    std::unique_ptr<TCategoryEditor> m_cat;
    std::unique_ptr<TKatForm> m_katForm;
};

} // namespace app
