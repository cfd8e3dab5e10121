#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QMainWindow>
#include <QString>

#include "app/core/KeresUnit_Find.h"
#include "app/core/MainUnit_Open.h"
#include "app/core/SegedUnit.h"
#include "app/gui/ImageList.h"
#include "app/gui/PrintUnit_Command.h"
#include "platform/Random.h"
#include "platform/qt/DialogService.h"
#include "platform/qt/HandlerGuard.h"

class QAbstractItemView;
class QAction;
class QCloseEvent;
class QEvent;
class QLabel;
class QMenu;
class QTableView;
class QTranslator;

namespace platform {
class MessagePump;
class OpenService;
} // namespace platform

namespace Ui {
class TMainForm;
}

namespace app {

class TAboutForm;
class TBeallitasokForm;
class TBetoltesProgForm;
class TBrowser;
class TCDAdatModForm;
class TCategoryEditor;
class TCategoryExtensions;
class TContentsListModel;
class TConverterBinding;
class TDM;
class TDiscListModel;
class TExpSelForm;
class TFileInfoForm;
class TInditForm;
class TKatForm;
class TKeresForm;
class TPrintForm;
class TPropertiesForm;
class TTipDlg;
struct TRecordDetails;
class TSzuresForm;
class TSzuresHost;
class TYvHelpViewer;

// The program block's set-up of the application object: its name; its title, which the
// general error box takes as caption; and Qt's own Hungarian texts (LoadQtTranslation of the
// system's translations folder), installed once. No display name: X11 would append it to every
// window's title. Requires: the QApplication exists.
void InitialiseApplication();
// Qt's Hungarian translation qtbase_hu.qm from folder, which makes standard buttons and file
// dialogs speak Hungarian; nullptr when the file is missing or unreadable.
std::unique_ptr<QTranslator> LoadQtTranslation(const QString& folder);

// The contents list's "Méret" and "Módosítva" columns made wide enough, in view's font, for a
// grouped 13-digit size and a date-time in the user's short date and long time format; never
// narrower than they are. Requires: view shows the contents list's model.
void FitContentsColumns(QTableView& view);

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
    // The help viewer; none when help could not start, and every help request does nothing.
    TYvHelpViewer* Help = nullptr;
    // Opens files and addresses with the desktop's program for them.
    platform::OpenService* Opener = nullptr;
};

// The main window's two lists, numbered as FocusedList and UpdateItemCommands number them.
enum class MainList : int
{
    Discs = 1,
    Contents = 2,
};

// The main window: menus, tool bar, the disc list ListView1, the contents list ListView2, the
// details panel and the status bar; the catalogue-file commands, start-up at the first show or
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
    // The contents list's styles, by the tags of their "Nézet" items.
    static constexpr int kReportStyle = 1;
    static constexpr int kSmallIconsStyle = 3;
    static constexpr int kListStyle = 4;

    // Runs FormCreate. dialogs and pump must outlive the window.
    TMainForm(platform::DialogService& dialogs, platform::MessagePump& pump,
              TMainFormEnvironment environment, QWidget* parent = nullptr);
    ~TMainForm() override;

    // Requires: called once, before the first activation, with every part set. Creates the
    // categories dialog on the data module's category table, the browsing state on its tables
    // and the find window.
    void SetParts(const TMainFormParts& parts);

    // The window's creation: nothing of the data module is touched.
    void FormCreate();
    // The start-up sequence; runs only at the first call.
    void FormActivate();
    // Closing: saves a modified catalogue, closes the tables and, in normal mode, writes the
    // settings. A catalogue that cannot be saved asks whether to quit without saving (No the
    // default); No gives false, leaving the program usable (the category table open again, the
    // category box as it was) and the window open.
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
    // "Keresés": the find window for the open catalogue, placed over the lists.
    void Keress1Click();
    // "Súgó" (F1) and the help tool button: the help file's contents.
    void Sg2Click();
    // "Újdonságok": the help topic of what is new.
    void jdonsgok1Click();
    // "A Vortil honlapja...": the product page opened.
    void AVortilhonlapja1Click();
    // "Nap tippje...": the tip of the day, whatever ShowTip says; ShowTip written afterwards
    // when the user changed the show-at-start box.
    void Naptippje1Click();
    // "Névjegy": the about box, with the converter library loaded while it is open.
    void Nvjegy1Click();

    // Help on topic (the contents when empty) through ShowHelpTopic; the dialogs' "Súgó"
    // buttons come here.
    void ShowHelpTopic(const QString& topic);
    // "Lemezborító nyomtatása...": the cover printing wizard for the selected disc, with the
    // contents list as it is shown (RunCoverPrintCommand).
    void Lemezbortnyomtatsa1Click();
    // "Megjelenítő modul készítése...": saves a modified catalogue, then runs the viewer-package
    // dialog on it with the home folder selected.
    void Megjelentmodulksztse1Click();
    // Where the cover printing prints; the system's printers unless set.
    void SetPrinterDevices(std::function<TPrinterDevice()> devices);
    // "Szűrés": the filter window for the open catalogue, over the main window.
    void Szrs1Click();
    // Export commands (the export dialog, then the file written and opened when asked): the
    // current folder's contents list, every file of the selected disc, the disc list.
    void Szvegesllomnyba1Click();
    void KijelltCDexportlsa1Click();
    void CDlistaexportlsa1Click();
    // The export tool button itself: the current folder while the contents list has the focus,
    // else the whole selected disc.
    void ToolButton14Click();

    // Disc maintenance (not offered in viewer mode). "Lemez törlése": after the protected-mode
    // check, the open catalogue and a Yes to the question, the selected disc's records deleted
    // and the disc list refilled with its first disc shown. "CD azonosító módosítás": the number
    // and label dialog for the selected disc; its record changed and the disc list refilled with
    // the changed disc (found by its FileID) shown.
    void Lemeztrlseazadatbzisbl1Click();
    void CDazonostmdosts1Click();
    // "Kijelölt állomány megnyitása": the start dialog for the selected contents file or folder.
    void ToolButton13Click();
    // "Tulajdonságok": the properties of the selected contents item and disc.
    void ulajdonsgok1Click();
    // "CD adatbázis állomány információk".
    void Adatllomnyinformcik1Click();
    // The random generator of the start-up's newer-version notice; the program's own unless
    // set. Must outlive the window.
    void SetRandomSource(platform::RandomSource& random);

    // Browsing. ListView1Click shows the selected disc (or none); ListView2Click the details of
    // the selected contents item (or none); ListView2DblClick enters the selected folder, goes
    // up at the parent item or starts a file (ToolButton13Click); ToolButton3Click goes up one
    // level.
    void ListView1Click();
    void ListView2Click();
    void ListView2DblClick();
    void ToolButton3Click();
    // Saves the memo as the comment of the shown record.
    void MegjMentSBClick();
    // The category box's entry index was picked: the shown record gets that category.
    void XTipusokCBChange(int index);
    // Sorting by a column header or a "CD lista rendezés" or "Állománylista rendezés" item
    // (its column).
    void ListView1ColumnClick(int column);
    void ListView2ColumnClick(int column);
    // A "Nézet" style item: the contents list shows its items in that style (kReportStyle,
    // kSmallIconsStyle, kListStyle), with the item checked; other tags change nothing.
    void Tbl1Click(int tag);

    // Opens the catalogue file name; true on success. A missing file gives false silently; a
    // failed conversion or load shows its message and leaves the catalogue open before, its
    // name and its records as they were.
    bool OpenCatalogue(const std::string& name);
    // Makes an empty catalogue under SaveDialog1's file name and opens it. Failures propagate,
    // leaving the open catalogue, its name and the window as they were.
    void CreateCatalogue();

    // Command states.
    void UpdateSaveCommands();
    // list: the one that has the focus.
    void UpdateItemCommands(MainList list);
    void UpdateUpButton();

    // Refills the disc list from MemTable in table order; empties the contents list.
    // Requires: MemTable is active.
    void FillDiscList();
    // Refills the category box from TypMemTable in table order; never raises.
    void FillCategoryLists();
    // TypeID of the first category whose extension list holds fileName's extension (a to z
    // folded), -1 for none or for a name without extension. Never raises.
    int CategoryByExtension(const std::string& fileName);
    // The same through categories read from TypMemTable before, as a reading does for each file.
    static int CategoryByExtension(const std::string& fileName,
                                   const TCategoryExtensions& categories);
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
    TDiscListModel& DiscListModel() const { return *m_discList; }
    TContentsListModel& ContentsListModel() const { return *m_contentsList; }
    QMenu* VRTPopupMenu() const { return m_vrtPopupMenu; }
    QMenu* ListPopupMenu() const { return m_listPopupMenu; }
    // The categories dialog and the find window; exist once SetParts has run.
    TKatForm* KatForm() const { return m_katForm.get(); }
    TKeresForm* KeresForm() const { return m_keresForm.get(); }
    // The cover printing wizard; exists once SetParts has run.
    TPrintForm* PrintForm() const { return m_printForm.get(); }
    TExpSelForm* ExpSelForm() const { return m_expSelForm.get(); }
    // The filter window; exists once SetParts has run.
    TSzuresForm* SzuresForm() const { return m_szuresForm.get(); }
    TCDAdatModForm* CDAdatModForm() const { return m_cdAdatModForm.get(); }
    TInditForm* InditForm() const { return m_inditForm.get(); }
    TPropertiesForm* PropertiesForm() const { return m_propertiesForm.get(); }
    TFileInfoForm* FileInfoForm() const { return m_fileInfoForm.get(); }
    // The tip-of-the-day dialog LMDTipDlg1.
    TTipDlg& TipDialog() const { return *m_tipDlg; }
    // The browsing state (CurrentDiscId, CurrentPath, SelectedId, SortColumn) and the lists'
    // items. Requires: SetParts has run.
    TBrowser& Browser() const;

    // The list that has the focus.
    MainList FocusedList = MainList::Discs;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class CatalogueOpeningHost;
    class CoverPrintHost;
    class FindView;
    class FirstStartHost;
    class NewDiscHost;
    class SzuresHost;

    TDM& DM() const;
    void ConnectCommands();
    void SetUpViewerMode();
    // Start-up step: the category file. False when a failed conversion ends the start-up.
    bool LoadCategoryFile();
    // Loads the category table from the category file, which the category editor remembers.
    void LoadCategoryTable();
    void ShowProgressText(const char* text);
    void HideProgress();
    // Runs the save dialog until the user confirms a name (an existing file only after a Yes
    // to the overwrite question); empty when cancelled. SaveDialog1 keeps the confirmed name.
    std::string RunSaveDialog();
    // Saves the catalogue to name. When the file there loaded damaged, or another program has
    // replaced it since it was loaded or last saved, asks whether to overwrite it, save under
    // another name or not save. Returns the name saved to, empty when nothing was saved. Raises
    // the save's failures.
    std::string SaveCatalogueTo(const std::string& name);
    // The question before the first save over the damaged catalogue file name.
    platform::MsgResult AskSaveOverDamaged(const std::string& name);
    // Saves the modified catalogue at close; when it cannot be saved, asks whether to quit
    // without saving. True when the window may close.
    bool SaveCatalogueAtClose();
    // The folder of the program's file, where its settings, categories and default catalogue lie.
    std::string ProgramFolder() const;
    // Saves the catalogue to name (SaveCatalogueTo), then clears CatalogueModified unless a change
    // came in while the save ran, and runs UpdateSaveCommands. False when nothing was saved.
    bool SaveModifiedCatalogueTo(const std::string& name);
    void SaveSettings();
    void SetStatusPanel(int panel, const QString& text);
    void ApplyGridLines(bool on);
    // No catalogue is open under an empty name: closes what start-up left open.
    void ForgetCatalogue();
    // Selects that row of the disc list and shows it.
    void SelectDisc(int row);
    void ConnectBrowsing();
    void CreateFindWindow();
    // The opening of catalogue files, on the data module and the converter library.
    void CreateCatalogueOpening();
    // The tip dialog and the commands of the about box, the product page and the tip.
    void SetUpAboutCommands();
    // Start-up steps: the newer-version notice on its days, and the tip of the day.
    void ShowNewerVersionNotice();
    void ShowTipAtStart();
    // ShowTip as the tip dialog's box was left, when it differs from before.
    void WriteShowTipChange(bool before);
    // After the find window closes: the list of the last hit focused, on its current item.
    void FocusFoundEntry();
    void CreateFilterWindow();
    void ConnectExport();
    // The maintenance, start, properties and file information commands; their dialogs once
    // the parts are set.
    void ConnectMaintenance();
    void CreateMaintenanceForms();
    // The export commands' common part: the export dialog captioned caption; for an accepted
    // name of a known kind, write (kind, file name), then the file opened when asked.
    void RunExport(const char* caption,
                   const std::function<void(int kind, const std::string& fileName)>& write);
    // The HTML title of the disc exports for the disc list's row.
    std::string DiscExportTitle(int row) const;
    // The disc list and the contents list again from the browser's items.
    void RefillDiscModel();
    // The disc list's label column as wide as its labels and the list as wide as its columns,
    // taking at most half the window so that a long label leaves the contents their room.
    void FitDiscList();
    // The disc list's width with all its columns shown.
    int DiscListWidth() const;
    void RefillContentsModel();
    // Runs listing with "Listázás..." in status panel 0 and the busy cursor, both restored
    // after it, even when it raises.
    void RunListing(const std::function<void()>& listing);
    // The browser's contents shown, with the current folder and no item.
    void ShowListedFolder();
    // Lists the folder code (with path, when given, as the new current path).
    void ListFolderShown(const std::string* path, std::int32_t code);
    void ShowDetails(const TRecordDetails& details);
    void ClearDetails();
    // The shown view of the contents list: the report table or the icon and list view, both on
    // one model and one selection.
    QAbstractItemView& ContentsView() const;
    bool IsContentsView(const QObject* object) const;
    // The selected row of a list, -1 for none.
    int SelectedRow(MainList list) const;
    // Selects row of the list (none for -1), scrolled to the top when asked, without running
    // the list's click.
    void SelectRowQuietly(MainList list, int row, bool toTop = false);
    // Selects row of the contents list and runs ListView2Click once.
    void SelectContentsRow(int row);
    // After a navigation: the new folder shown with its first item selected.
    void ShowNavigatedFolder();
    // The sort arrow of list on column, and the sort item of that column checked.
    void SetSortArrow(MainList list, int column);
    // The first activation's sort of the contents list by kind, then by name.
    void InitialContentsSort();

    std::unique_ptr<Ui::TMainForm> m_ui;
    platform::DialogService& m_dialogs;
    platform::MessagePump& m_pump;
    platform::HandlerGuard m_guard;
    TMainFormEnvironment m_environment;
    TSettingsFile m_settingsFile;
    TMainFormParts m_parts;
    std::unique_ptr<TDiscListModel> m_discList;
    std::unique_ptr<TContentsListModel> m_contentsList;
    QMenu* m_vrtPopupMenu = nullptr;
    QMenu* m_listPopupMenu = nullptr;
    std::vector<QLabel*> m_statusPanels;
    // The sort items of the disc list and of the contents list, by column.
    std::vector<QAction*> m_discSortItems;
    std::vector<QAction*> m_contentsSortItems;
    platform::FileDialogRequest m_openDialog1;
    platform::FileDialogRequest m_saveDialog1;

    TSettings m_settings;
    std::string m_catalogueFileName;
    bool m_activated = false;
    bool m_viewerMode = false;
    // Normal mode in a program folder that takes no new file, as the start has told: nothing is
    // written there.
    bool m_programFolderReadOnly = false;
    bool m_inClick = false;
    // Set while a command selects a row itself: the selection change runs no click.
    bool m_selecting = false;
    TImageList m_images;
    std::function<TPrinterDevice()> m_printerDevices;
    platform::StdRandomSource m_ownRandom;
    platform::RandomSource* m_random = &m_ownRandom;
    // Declared last: each dialog uses what is declared before it and goes first.
    std::unique_ptr<TCategoryEditor> m_cat;
    std::unique_ptr<TKatForm> m_katForm;
    std::unique_ptr<TPrintForm> m_printForm;
    std::unique_ptr<TBrowser> m_browser;
    std::unique_ptr<TCatalogueOpeningHost> m_openingHost;
    std::unique_ptr<TCatalogueOpening> m_opening;
    std::unique_ptr<TFindView> m_findView;
    std::unique_ptr<TFindWalk> m_walk;
    std::unique_ptr<TKeresForm> m_keresForm;
    std::unique_ptr<TExpSelForm> m_expSelForm;
    std::unique_ptr<TSzuresHost> m_szuresHost;
    std::unique_ptr<TSzuresForm> m_szuresForm;
    std::unique_ptr<TCDAdatModForm> m_cdAdatModForm;
    std::unique_ptr<TInditForm> m_inditForm;
    std::unique_ptr<TPropertiesForm> m_propertiesForm;
    std::unique_ptr<TFileInfoForm> m_fileInfoForm;
    std::unique_ptr<TTipDlg> m_tipDlg;
    // Made at its first showing, then kept for the run.
    std::unique_ptr<TAboutForm> m_aboutForm;
};

} // namespace app
