/*
 * Drives the category list dialog. A command button reads the selected row or the edit dialog,
 * hands the change to the category editor and then rebuilds the list from the editor's table. A
 * hidden column carries the TypeID, which links a row to its category. Add, modify and delete end
 * alike: the list is refilled, then conflicts left by the editor are reported; if the editor
 * throws, the list is refilled and the exception goes on to the guarded connection. Showing the
 * dialog fills the list and hiding it empties it, so reopening picks up the current table.
 */
#include "app/gui/KatUnit.h"

#include <vector>

#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidgetItem>

#include "app/core/KatUnit_Categories.h"
#include "app/gui/KatCHGUnit.h"
#include "app/gui/ProtectedMode.h"
#include "app/gui/SegedUnit_Help.h"
#include "platform/qt/DialogService.h"

#include "ui_KatUnit.h"

namespace app {
namespace {

using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

const char* const kModifyCaption = "Módosítás";
const char* const kModifyNoneText = "Nincs kijelölve kategória a listán, így nem lehet módosítani.";
const char* const kModifyQuestion =
    "FIGYELEM!\r  Csak indokolt esetben ajánlott módosítani a kategóriát, mert a katalógusokban "
    "megváltozik minden kategórianév.\r  (Bővebb információk a súgóban)\r\rValóban módosítja a "
    "kijelölt kategóriát?";
const char* const kDeleteCaption = "Törlés";
const char* const kDeleteNoneText = "Nincs kijelölve kategória a listán, így nem lehet törölni.";
const char* const kDeleteQuestion =
    "FIGYELEM!\r  Nem ajánlott kitörölni a kategóriát, mert a katalógusokból eltűnik ez a "
    "kategória.\r  (Bővebb információk a súgóban)\r\rMost valóban törli a kijelölt kategóriát?  "
    "A művelet nem visszavonható!";

// A category as the conflict message names it: „name” (extensions).
QString Described(const TCategory& category)
{
    QString text =
        QStringLiteral("„") + QString::fromStdString(category.TipusNev) + QStringLiteral("”");
    // Without extensions the brackets are left out: the name Zene alone gives „Zene”, with MP3 it
    // gives „Zene” (MP3).
    if (!category.Ext.empty()) {
        text += QStringLiteral(" (") + QString::fromStdString(category.Ext) + QStringLiteral(")");
    }
    return text;
}

// The columns of the list; the last one is hidden.
enum Column
{
    ColName = 0,
    ColExt = 1,
    ColTypeId = 2
};

} // namespace

// m_editForm owns nothing: the edit dialog is created with this form as its parent, and Qt deletes
// it along with the form.
TKatForm::TKatForm(TCategoryEditor& editor, platform::DialogService& dialogs,
                   const TSettings& settings, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TKatForm>()), m_editor(editor), m_dialogs(dialogs),
      m_settings(settings), m_guard(dialogs), m_editForm(new TKatCHGForm(dialogs, this))
{
    m_ui->setupUi(this);
    m_ui->ListView1->setColumnWidth(ColName, 120);
    m_ui->ListView1->setColumnHidden(ColTypeId, true);
    m_ui->ListView1->header()->setSectionResizeMode(ColExt, QHeaderView::Stretch);
    m_ui->ListView1->header()->setSectionsClickable(false);
    connect(m_ui->Button1, &QPushButton::clicked, this, &QDialog::accept);
    // These three handlers rethrow what the editor throws, and an exception must not travel out of
    // a slot into Qt's event loop; the guarded connection stands in between.
    platform::connectGuarded(m_guard, m_ui->Button3, &QPushButton::clicked, this,
                             &TKatForm::Button3Click);
    platform::connectGuarded(m_guard, m_ui->Button4, &QPushButton::clicked, this,
                             &TKatForm::Button4Click);
    platform::connectGuarded(m_guard, m_ui->Button5, &QPushButton::clicked, this,
                             &TKatForm::Button5Click);
    connect(m_ui->SugoB, &QPushButton::clicked, this, &TKatForm::SugoBClick);
    bindHelpKey(*this, *m_ui->SugoB);
}

TKatForm::~TKatForm() = default;

// Clearing deletes the old items and with them the selection, so after a change the user has to
// select a row again before the next modify or delete.
void TKatForm::FormActivate()
{
    m_ui->ListView1->clear();
    for (const TCategory& category : m_editor.Categories()) {
        auto* item = new QTreeWidgetItem(m_ui->ListView1);
        item->setText(ColName, QString::fromStdString(category.TipusNev));
        item->setText(ColExt, QString::fromStdString(category.Ext));
        item->setText(ColTypeId, QString::number(category.TypeID));
    }
}

void TKatForm::FormClose()
{
    m_ui->ListView1->clear();
}

void TKatForm::Button3Click()
{
    // Adding and modifying share one edit dialog, so the texts of the last run have to be wiped
    // first.
    m_editForm->SetTexts({}, {});
    if (m_dialogs.execDialog(*m_editForm) != QDialog::Accepted) {
        return;
    }
    try {
        m_editor.Add(m_editForm->Name(), m_editForm->Extensions());
    } catch (...) {
        // The table may have changed before the exception came, so the rows are read afresh before
        // it is passed on.
        FormActivate();
        throw;
    }
    FormActivate();
    TellConflicts();
}

// The steps run in the order protection, selection, question, then texts. A return on the way
// changes no category.
void TKatForm::Button4Click()
{
    if (RefusedInProtectedMode()) {
        return;
    }
    const std::int32_t typeId = SelectedTypeId();
    if (typeId < 0) {
        m_dialogs.showMessage(MsgIcon::Warning, QString::fromUtf8(kModifyCaption),
                              QString::fromUtf8(kModifyNoneText));
        return;
    }
    if (m_dialogs.ask(MsgIcon::Warning, QString::fromUtf8(kModifyCaption),
                      QString::fromUtf8(kModifyQuestion), MsgButtons::mbYesNo,
                      MsgResult::idNo) != MsgResult::idYes) {
        return;
    }
    const std::optional<TCategory> category = m_editor.Find(typeId);
    // The id came from the list, but the editor may no longer have the category; then there is
    // nothing to edit.
    if (!category) {
        return;
    }
    m_editForm->SetTexts(category->TipusNev, category->Ext);
    if (m_dialogs.execDialog(*m_editForm) != QDialog::Accepted) {
        return;
    }
    try {
        m_editor.Modify(typeId, m_editForm->Name(), m_editForm->Extensions());
    } catch (...) {
        FormActivate();
        throw;
    }
    FormActivate();
    TellConflicts();
}

void TKatForm::Button5Click()
{
    if (RefusedInProtectedMode()) {
        return;
    }
    const std::int32_t typeId = SelectedTypeId();
    if (typeId < 0) {
        m_dialogs.showMessage(MsgIcon::Warning, QString::fromUtf8(kDeleteCaption),
                              QString::fromUtf8(kDeleteNoneText));
        return;
    }
    if (m_dialogs.ask(MsgIcon::Warning, QString::fromUtf8(kDeleteCaption),
                      QString::fromUtf8(kDeleteQuestion), MsgButtons::mbYesNo,
                      MsgResult::idNo) != MsgResult::idYes) {
        return;
    }
    try {
        m_editor.Delete(typeId);
    } catch (...) {
        FormActivate();
        throw;
    }
    FormActivate();
    TellConflicts();
}

// Turns the editor's conflicts into one message, a line for each. A missing Kept means deleted
// here, a missing Lost means deleted by the other program, and both present means both changed it.
void TKatForm::TellConflicts()
{
    const std::vector<TCategoryConflict>& conflicts = m_editor.Conflicts();
    if (conflicts.empty()) {
        return;
    }
    QString text = QStringLiteral("A(z) ") + QString::fromStdString(m_editor.FileName()) +
                   QStringLiteral(" kategóriaállományt egy másik program (talán egy másik "
                                  "Vortil) is megváltoztatta, mióta ez a program betöltötte vagy "
                                  "utoljára mentette. A mentés megtartotta a másik program "
                                  "változásait is; ahol mindkét program ugyanazt a kategóriát "
                                  "változtatta meg, az itteni változás maradt:");
    for (const TCategoryConflict& conflict : conflicts) {
        text += QStringLiteral("\r");
        // A conflict has to hold at least one of the two versions: without Kept, Lost is
        // dereferenced unchecked.
        if (!conflict.Kept) {
            text += QStringLiteral("a törlés marad; a másik program változata, ") +
                    Described(*conflict.Lost) + QStringLiteral(", elvész");
        } else if (!conflict.Lost) {
            text +=
                Described(*conflict.Kept) + QStringLiteral(" marad, bár a másik program törölte");
        } else {
            text += Described(*conflict.Kept) +
                    QStringLiteral(" marad; a másik program változata, ") +
                    Described(*conflict.Lost) + QStringLiteral(", elvész");
        }
    }
    m_dialogs.showMessage(MsgIcon::Warning, QStringLiteral("Kategóriák"), text);
}

void TKatForm::SugoBClick()
{
    emit HelpRequested(QString::fromLatin1(kHelpTopic));
}

void TKatForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Qt itself calls showEvent, so the filling, which may throw, runs inside the guard.
    m_guard.run([this] { FormActivate(); });
}

void TKatForm::hideEvent(QHideEvent* event)
{
    FormClose();
    QDialog::hideEvent(event);
}

bool TKatForm::RefusedInProtectedMode()
{
    // The app:: prefix is needed: without it the name would find this member, which takes no
    // arguments. The setting is read at each call, so a change applies at once.
    return app::RefusedInProtectedMode(m_dialogs, m_settings.ProtectedMode);
}

std::int32_t TKatForm::SelectedTypeId() const
{
    const QList<QTreeWidgetItem*> selected = m_ui->ListView1->selectedItems();
    if (selected.isEmpty()) {
        return -1;
    }
    bool ok = false;
    const int typeId = selected.first()->text(ColTypeId).toInt(&ok);
    // Text that is no number gives -1 as well, so the callers treat such a row like no selection.
    return ok ? typeId : -1;
}

} // namespace app
