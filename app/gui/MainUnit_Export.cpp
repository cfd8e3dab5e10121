// The export commands of the main window.
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include "app/core/DMUnit_Export.h"
#include "app/core/DMUnit_Query.h"
#include "app/core/kds2html.h"
#include "app/gui/DMUnit.h"
#include "app/gui/ExpSelUnit.h"
#include "app/gui/MainUnit.h"
#include "app/gui/MainUnit_Models.h"
#include "catalogue/DMUnit_Schema.h"
#include "platform/qt/OpenService.h"

#include "ui_MainUnit.h"

namespace app {
namespace {

// Exports the window's data to a file in one of three ways: the shown folder's contents, all of
// one disc, or the list of discs. Each command checks that it has something to export, builds a
// title and hands RunExport a callback; RunExport shows the file dialog, derives the format from
// the file name and only then calls back to write. The list exports take a snapshot of a list
// model, while the disc export reads records through a filtered query held open for the whole
// command. ConnectExport has to run first, since it creates the dialog that RunExport uses.
constexpr const char* kExportCaption = "Export";
constexpr const char* kErrorCaption = "Hiba";
constexpr const char* kEmptyContentsText =
    "A lista üres. Üres lista nem exportálható, jelöljön ki egy CD-t.";
constexpr const char* kNoExportDiscText =
    "Nincs kijelölt CD lemez, így nincs miről exportálni.\rA főablakban, a CD-k közül jelöljön "
    "ki egyet, majd próbálja újra.";
constexpr const char* kEmptyDiscListText =
    "A CD lista üres. Üres lista nem exportálható, töltsön be egy katalógust.";
constexpr const char* kWrongKindText =
    "Nem lehet exportálni! Az állománytípus csak .HTM, .TXT vagy .CSV típusú lehet.";
constexpr const char* kOpenFailedCaption = "Megnyitási hiba";
constexpr const char* kOpenFailedText =
    "Állomány megnyitási hiba! Lehetséges, hogy nincs a számítógépre telepítve az állományt "
    "megjelenítését végző program!";

// Skip counts of the list exports: the columns after position count minus skip stay out.
constexpr int kContentsSkipCount = 3;
constexpr int kDiscListSkipCount = 2;

// Copies captions and cell texts into plain strings, in the model's column and row order. The
// export callbacks call it after the dialog is accepted, so the file gets the list as it stands
// then.
TExportList ExportListOf(const TListViewModel& model)
{
    TExportList list;
    for (const TListViewModel::Column& column : model.Columns()) {
        list.Titles.emplace_back(column.Caption);
    }
    for (int row = 0; row < model.rowCount(); ++row) {
        // The reference stays valid while the cells are added, because no further row is appended
        // until the inner loop has ended.
        std::vector<std::string>& texts = list.Rows.emplace_back();
        for (const QString& text : model.RowAt(row)) {
            texts.push_back(text.toStdString());
        }
    }
    return list;
}

// QueryMemT attached to the catalogue and filtered to one disc's folders and files for as long
// as it lives; released (filter off, closed, detached) however the command ends.
class DiscQuery
{
public:
    // The id goes into the filter as bare text, so it has to be written as a number: "12" gives
    // the kCDID field name, "=12", then the condition that leaves out records of kind rkDisc,
    // which keeps the disc's own record from being listed among its files.
    DiscQuery(TDM& dm, const std::string& discId) : m_attachment(dm.QueryMemT, dm.MemTable)
    {
        // The attachment is made in the initializer list, so the query already has its table when
        // the filter is set and switched on.
        m_attachment.Query().SetFilter(std::string(TCatalogueFields::kCDID) + "=" + discId +
                                       " AND " + TCatalogueFields::kTipusKod + " <> " +
                                       std::to_string(rkDisc));
        m_attachment.Query().SetFilteredValue(true);
    }

private:
    TQueryAttachment m_attachment;
};

} // namespace

// Expects the actions of m_ui to exist already.
void TMainForm::ConnectExport()
{
    using platform::connectGuarded;
    m_expSelForm = std::make_unique<TExpSelForm>(m_dialogs, this);
    connectGuarded(m_guard, m_ui->Szvegesllomnyba1, &QAction::triggered, this,
                   &TMainForm::Szvegesllomnyba1Click);
    connectGuarded(m_guard, m_ui->KijelltCDexportlsa1, &QAction::triggered, this,
                   &TMainForm::KijelltCDexportlsa1Click);
    connectGuarded(m_guard, m_ui->CDlistaexportlsa1, &QAction::triggered, this,
                   &TMainForm::CDlistaexportlsa1Click);
    connectGuarded(m_guard, m_ui->ToolButton14, &QAction::triggered, this,
                   &TMainForm::ToolButton14Click);
    auto* dropDown = new QMenu(this);
    dropDown->setObjectName(QStringLiteral("ExpPopupMenu"));
    dropDown->addAction(m_ui->Szvegesllomnyba1);
    dropDown->addAction(m_ui->KijelltCDexportlsa1);
    dropDown->addAction(m_ui->CDlistaexportlsa1);
    // Without a tool button for this action the cast gives null and just the drop-down is left
    // out; the actions connected above still work.
    if (auto* button =
            qobject_cast<QToolButton*>(m_ui->ToolBar1->widgetForAction(m_ui->ToolButton14))) {
        button->setMenu(dropDown);
        // In this mode the arrow opens the menu, while a click on the button itself triggers its
        // action and so ToolButton14Click.
        button->setPopupMode(QToolButton::MenuButtonPopup);
    }
}

// Chooses the export by the list that has the focus: the contents list exports the current folder,
// and any other value of FocusedList exports the whole selected disc.
void TMainForm::ToolButton14Click()
{
    if (FocusedList == MainList::Contents) {
        Szvegesllomnyba1Click();
    } else {
        KijelltCDexportlsa1Click();
    }
}

// Builds HTML, so the number, label and folder texts are escaped before they are put between the
// tags: a label "A&B" must not be read as markup. The row has to be a valid one, which the callers
// ensure by testing SelectedRow first.
std::string TMainForm::DiscExportTitle(int row) const
{
    const TListViewModel::Row disc = m_discList->RowAt(row);
    return "CD sorszáma: <strong>" + HtmlEscape(disc[0].toStdString()) +
           "</strong><br>CD kötet: <strong>" + HtmlEscape(disc[1].toStdString()) +
           "</strong><br>Aktuális mappa: <strong>" +
           HtmlEscape(m_ui->DefDirL->text().toStdString()) + "</strong>";
}

// Calls write at most once, and before it returns, so callers may capture their locals by
// reference. A cancelled dialog or an unknown file type ends the command with nothing written.
void TMainForm::RunExport(const char* caption,
                          const std::function<void(int kind, const std::string& fileName)>& write)
{
    TExpSelForm& form = *m_expSelForm;
    form.setWindowTitle(QString::fromUtf8(caption));
    if (m_dialogs.execDialog(form) != QDialog::Accepted) {
        return;
    }
    const std::string fileName = form.FileName().toStdString();
    // The format comes from the file name alone; a negative kind means that the name fits none of
    // the supported types.
    const int kind = ExportKindOf(fileName);
    if (kind < 0) {
        m_dialogs.showMessage(platform::MsgIcon::Information, QString::fromUtf8(kExportCaption),
                              QString::fromUtf8(kWrongKindText));
        return;
    }
    // An exception thrown by write leaves from here, so a file whose export failed is not opened
    // afterwards.
    write(kind, fileName);
    // The opener runs only when the dialog asked for it, and gets an absolute path, since a
    // relative name would depend on the current folder.
    if (form.OpenAfterExport() &&
        !m_parts.Opener->openFile(QFileInfo(QString::fromStdString(fileName)).absoluteFilePath())) {
        m_dialogs.showMessage(platform::MsgIcon::Error, QString::fromUtf8(kOpenFailedCaption),
                              QString::fromUtf8(kOpenFailedText));
    }
}

// Needs a filled contents list and also a selected disc, because the title names the disc.
void TMainForm::Szvegesllomnyba1Click()
{
    if (m_contentsList->rowCount() == 0) {
        m_dialogs.showMessage(platform::MsgIcon::Error, QString::fromUtf8(kErrorCaption),
                              QString::fromUtf8(kEmptyContentsText));
        return;
    }
    const int disc = SelectedRow(MainList::Discs);
    if (disc < 0) {
        m_dialogs.showMessage(platform::MsgIcon::Information, QString::fromUtf8(kExportCaption),
                              QString::fromUtf8(kNoExportDiscText));
        return;
    }
    const std::string title = DiscExportTitle(disc);
    // The title holds HTML tags, so the other formats get an empty one.
    RunExport("Aktuális mappa exportálása", [&](int kind, const std::string& fileName) {
        DM().ExportListView(ExportListOf(*m_contentsList), kContentsSkipCount,
                            kind == ekHtml ? title : std::string(), kind, fileName);
    });
}

void TMainForm::KijelltCDexportlsa1Click()
{
    const int disc = SelectedRow(MainList::Discs);
    if (disc < 0) {
        m_dialogs.showMessage(platform::MsgIcon::Information, QString::fromUtf8(kExportCaption),
                              QString::fromUtf8(kNoExportDiscText));
        return;
    }
    const std::string title = DiscExportTitle(disc);
    // Made before the dialog opens and kept until the method returns, so the filter is on while
    // the callback reads QueryMemT; a cancelled dialog releases it as well. Column 2 of the disc
    // list supplies the id for the filter.
    DiscQuery query(DM(), m_discList->RowAt(disc)[2].toStdString());
    RunExport("Kijelölt, teljes CD exportálása", [&](int kind, const std::string& fileName) {
        DM().ExportDiscFiles(DM().QueryMemT, fileName, kind,
                             kind == ekHtml ? title : std::string());
    });
}

// Needs no selected disc, just a list that is not empty; the title names the catalogue file
// instead of a disc.
void TMainForm::CDlistaexportlsa1Click()
{
    if (m_discList->rowCount() == 0) {
        m_dialogs.showMessage(platform::MsgIcon::Error, QString::fromUtf8(kErrorCaption),
                              QString::fromUtf8(kEmptyDiscListText));
        return;
    }
    const std::string title =
        "CD katalógus állomány: <strong>" + HtmlEscape(m_catalogueFileName) + "</strong>";
    RunExport("CD-k lista exportálása", [&](int kind, const std::string& fileName) {
        DM().ExportListView(ExportListOf(*m_discList), kDiscListSkipCount,
                            kind == ekHtml ? title : std::string(), kind, fileName);
    });
}

} // namespace app
