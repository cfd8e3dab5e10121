// The main window's disc maintenance, start, properties and catalogue file information commands.
#include <cstdint>
#include <string>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTableView>

#include "app/core/BrowseUnit.h"
#include "app/core/FileInfoUnit_Data.h"
#include "app/core/InditUnit_Path.h"
#include "app/core/SegedUnit_Drives.h"
#include "app/core/UjCDUnit_Catalogue.h"
#include "app/gui/CDAdatModUnit.h"
#include "app/gui/DMUnit.h"
#include "app/gui/FileInfoUnit.h"
#include "app/gui/InditUnit.h"
#include "app/gui/MainUnit.h"
#include "app/gui/MainUnit_Models.h"
#include "app/gui/PropertiesUnit.h"
#include "app/gui/ProtectedMode.h"
#include "catalogue/DMUnit_Schema.h"
#include "platform/Convert.h"

#include "ui_MainUnit.h"

namespace app {
namespace {

using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

// Carries out the commands that change, start or describe what is selected in the two lists. Each
// one checks its preconditions, turns a selected row into the browser's item at the same index and
// then works through a dialog or on MemTable. The two changing commands end alike: mark the
// catalogue as modified, update the save commands, refill the disc list and select a disc. They
// change only the table in memory; the file follows with a save.
constexpr const char* kAttentionCaption = "Figyelem";
constexpr const char* kNoDiscToDeleteText =
    "Nem jelölt ki törlendő lemezt a bal oldali listából, így nincs mit törölni.";
constexpr const char* kNoDiscToChangeText =
    "Nem jelölt ki lemezt a bal oldali listából, így nincs minek az azonosítóját módosítani.";
constexpr const char* kErrorCaption = "Hiba";
constexpr const char* kLocateFailedText =
    "Adatkeresési hiba történt! A lemez azonosítót nem sikerült megváltoztatni!";

} // namespace

// Expects m_vrtPopupMenu to exist already, as the disc commands are appended to it.
void TMainForm::ConnectMaintenance()
{
    using platform::connectGuarded;
    // The start and information commands' shortcuts stay usable while the menu bar's headings
    // are hidden; the start command is always enabled, so that Ctrl+F works whichever list has
    // the focus.
    addAction(m_ui->Kijelltllomnymegnyitsa1);
    addAction(m_ui->Adatllomnyinformcik1);
    m_vrtPopupMenu->addSeparator();
    m_vrtPopupMenu->addAction(m_ui->Lemeztrlseazadatbzisbl1);
    m_vrtPopupMenu->addAction(m_ui->CDazonostmdosts1);

    connectGuarded(m_guard, m_ui->Lemeztrlseazadatbzisbl1, &QAction::triggered, this,
                   &TMainForm::Lemeztrlseazadatbzisbl1Click);
    connectGuarded(m_guard, m_ui->CDazonostmdosts1, &QAction::triggered, this,
                   &TMainForm::CDazonostmdosts1Click);
    // Several actions share one slot, so the menus and the toolbar cannot drift apart in what they
    // do.
    for (QAction* action :
         {m_ui->Kijelltllomnymegnyitsa1, m_ui->ToolButton13, m_ui->Kijelltllomnymegnyitsa2}) {
        connectGuarded(m_guard, action, &QAction::triggered, this, &TMainForm::ToolButton13Click);
    }
    for (QAction* action : {m_ui->ulajdonsgok1, m_ui->ulajdonsgok2}) {
        connectGuarded(m_guard, action, &QAction::triggered, this, &TMainForm::ulajdonsgok1Click);
    }
    for (QAction* action : {m_ui->Adatllomnyinformcik1, m_ui->ToolButton9}) {
        connectGuarded(m_guard, action, &QAction::triggered, this,
                       &TMainForm::Adatllomnyinformcik1Click);
    }
}

// Must run before the commands are used, since their slots dereference these forms without a test.
void TMainForm::CreateMaintenanceForms()
{
    // Bound to MemTable itself, the same table that CDazonostmdosts1Click edits after the dialog
    // is accepted.
    m_cdAdatModForm = std::make_unique<TCDAdatModForm>(DM().MemTable, m_dialogs, this);
    m_inditForm = std::make_unique<TInditForm>(*m_parts.Opener, m_dialogs, this);
    m_propertiesForm = std::make_unique<TPropertiesForm>(this);
    m_fileInfoForm = std::make_unique<TFileInfoForm>(m_dialogs, this);
}

// Removes a disc's records after a confirmation whose default is No, because the deletion cannot
// be undone.
void TMainForm::Lemeztrlseazadatbzisbl1Click()
{
    // The order matters: viewer mode ends the command silently, and the checks to its right, which
    // are given the dialogs to speak through, run only if those before them let the command pass.
    if (m_viewerMode || RefusedInProtectedMode(m_dialogs, m_settings.ProtectedMode) ||
        !DM().CatalogueOpen(m_dialogs)) {
        return;
    }
    const int row = SelectedRow(MainList::Discs);
    if (row < 0) {
        m_dialogs.showMessage(MsgIcon::Warning, QString::fromUtf8(kAttentionCaption),
                              QString::fromUtf8(kNoDiscToDeleteText));
        return;
    }
    // The number and label are taken from the displayed list, so the question names the disc just
    // as the user sees it.
    const TListViewModel::Row disc = m_discList->RowAt(row);
    const QString question = QStringLiteral("Valóban törli a következő CD lemezt a "
                                            "nyilvántartásból:\r") +
                             disc[0] + QStringLiteral(" : ") + disc[1] +
                             QStringLiteral("\r\rFIGYELEM: A művelet nem visszavonható!");
    if (m_dialogs.ask(MsgIcon::Question, QString::fromUtf8(kAttentionCaption), question,
                      MsgButtons::mbYesNo, MsgResult::idNo) != MsgResult::idYes) {
        return;
    }
    // The row indexes both the displayed list and Discs(), so the two must keep the same order:
    // row 2 on screen is Discs()[2]. The id is read before the deletion and the refill, after
    // which the same row may stand for another disc.
    const std::int32_t id = Browser().Discs()[static_cast<std::size_t>(row)].FileID;
    DeleteDiscRecords(DM().MemTable, id);
    DM().CatalogueModified = true;
    UpdateSaveCommands();
    FillDiscList();
    try {
        SelectDisc(0);
    } catch (...) {
        // The disc is deleted and the list refilled; a first disc that cannot be shown leaves
        // the contents empty.
    }
}

// Changes a disc's number and label. The dialog only collects the texts; the record is found and
// written here.
void TMainForm::CDazonostmdosts1Click()
{
    if (m_viewerMode || !DM().CatalogueOpen(m_dialogs)) {
        return;
    }
    const int row = SelectedRow(MainList::Discs);
    if (row < 0) {
        m_dialogs.showMessage(MsgIcon::Warning, QString::fromUtf8(kAttentionCaption),
                              QString::fromUtf8(kNoDiscToChangeText));
        return;
    }
    const TListViewModel::Row disc = m_discList->RowAt(row);
    TCDAdatModForm& form = *m_cdAdatModForm;
    form.SetTexts(disc[0], disc[1]);
    if (m_dialogs.execDialog(form) != QDialog::Accepted) {
        return;
    }
    // The id, unlike the row, still identifies the disc after the list is refilled, so it serves
    // both to find the record and to select it again.
    const std::int32_t id = Browser().Discs()[static_cast<std::size_t>(row)].FileID;
    dmq::TdmqMemTable& table = DM().MemTable;
    table.First();
    // If no record has this id, the command ends before Edit, with nothing changed or marked as
    // modified.
    if (!table.Locate(TCatalogueFields::kFileID, db::Variant(id), 0)) {
        m_dialogs.showMessage(MsgIcon::Warning, QString::fromUtf8(kErrorCaption),
                              QString::fromUtf8(kLocateFailedText));
        return;
    }
    // From here the table is in edit state, which must end with Post or Cancel on every path.
    table.Edit();
    try {
        const TCatalogueFields f(table);
        f.Nev.SetAsString(form.LabelText().toStdString());
        // The conversion can throw on a text that is not a number. The label is already set in the
        // edit buffer by then, which is why the handler cancels the edit before passing the
        // exception on.
        f.Sorszam.SetAsInteger(platform::StrToInt(form.NumberText().toStdString()));
        table.Post();
    } catch (...) {
        table.Cancel();
        throw;
    }
    // Reached only after a successful Post, so a failed edit does not mark the catalogue as
    // changed.
    DM().CatalogueModified = true;
    UpdateSaveCommands();
    FillDiscList();
    try {
        // The row is looked up again by id, since the refilled list may show the disc at a
        // different place.
        SelectDisc(Browser().DiscRowOf(id));
    } catch (...) {
        // The record is changed and the list refilled; a disc that cannot be shown leaves the
        // contents empty.
    }
}

// Prepares the start window for the selected contents item. With no selection, or on the entry
// that leads to the parent folder, it does nothing.
void TMainForm::ToolButton13Click()
{
    if (!DM().CatalogueOpen(m_dialogs)) {
        return;
    }
    const int row = SelectedRow(MainList::Contents);
    if (row < 0) {
        return;
    }
    const TContentsItem& item = Browser().Contents()[static_cast<std::size_t>(row)];
    if (item.ItemKind == TContentsItem::Kind::Parent) {
        return;
    }
    const std::string drive = FirstCDROMDrive();
    // With no drive found the path is joined without a drive letter: CurrentPath "Docs\" and
    // Caption "a.txt" give "\Docs\a.txt". The empty drive is passed to Prepare as well, so the
    // window can tell the two cases apart.
    const std::string path = drive.empty()
                                 ? "\\" + Browser().CurrentPath + item.Caption
                                 : CataloguedItemPath(drive, Browser().CurrentPath, item.Caption);
    m_inditForm->Prepare(path, StatusPanelText(0), drive);
    m_dialogs.execDialog(*m_inditForm);
}

// Needs a row in both lists, since the window shows the item together with the disc it is on; if
// either is missing it returns without a message.
void TMainForm::ulajdonsgok1Click()
{
    const int row = SelectedRow(MainList::Contents);
    const int discRow = SelectedRow(MainList::Discs);
    if (row < 0 || discRow < 0) {
        return;
    }
    const TContentsItem& item = Browser().Contents()[static_cast<std::size_t>(row)];
    const TDiscItem& disc = Browser().Discs()[static_cast<std::size_t>(discRow)];
    // The texts are copied into a separate value, so the window works on these and not on the
    // browser's items. The comment comes from the memo on screen, not from the item.
    TPropertiesValues values;
    values.Caption = item.Caption;
    values.SizeText = item.SizeText;
    values.CategoryText = item.CategoryText;
    values.DateText = item.DateText;
    values.CurrentPath = Browser().CurrentPath;
    values.DiscNumber = disc.Number;
    values.DiscLabel = disc.Label;
    values.Comment = m_ui->XMemo->toPlainText();
    m_propertiesForm->Fill(values);
    m_dialogs.execDialog(*m_propertiesForm);
}

// Combines two sources: the file information is looked up by name, while the disc and file counts
// come from the open catalogue. With unsaved changes the two can differ, which is why the modified
// mark is passed along.
void TMainForm::Adatllomnyinformcik1Click()
{
    if (!DM().CatalogueOpen(m_dialogs)) {
        return;
    }
    const TCatalogueFileInfo info = CatalogueFileInfo(m_catalogueFileName);
    const std::int64_t files = CountFileRecords(DM().MemTable);
    m_fileInfoForm->Fill(m_catalogueFileName, info, m_discList->rowCount(), files,
                         DM().CatalogueModified);
    m_dialogs.execDialog(*m_fileInfoForm);
}

} // namespace app
