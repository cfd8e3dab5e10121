#pragma once

#include <cstdint>
#include <memory>

#include <QDialog>
#include <QString>

#include "app/core/SegedUnit.h"
#include "platform/qt/HandlerGuard.h"

namespace Ui {
class TKatForm;
}

namespace app {

class TCategoryEditor;
class TKatCHGForm;

// The categories dialog: the list of categories (name, extensions, hidden id) with "Új
// hozzáadása", "Módosít", "Töröl", "Bezár" and "Súgó". Every change goes through the editor,
// which saves the category file at once. The command that runs it refills the main window's
// category lists and disc list afterwards.
class TKatForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr const char* kHelpTopic = "ketegoriak.htm";

    // Requires: editor, dialogs and settings outlive the form. settings.ProtectedMode is read
    // at each "Módosít" and "Töröl".
    TKatForm(TCategoryEditor& editor, platform::DialogService& dialogs, const TSettings& settings,
             QWidget* parent = nullptr);
    ~TKatForm() override;

    // The edit dialog the form runs for adding and modifying.
    TKatCHGForm& EditForm() const { return *m_editForm; }

    // Refills the list, one item per category in table order; runs whenever the dialog is
    // shown and after every change.
    void FormActivate();
    // Empties the list; runs when the dialog is hidden.
    void FormClose();
    // "Új hozzáadása": the edit dialog with both edits empty; on OK a new category.
    void Button3Click();
    // "Módosít": refused in protected mode and without a selection; asks (No by default), then
    // the edit dialog with the category's texts; on OK stores them.
    void Button4Click();
    // "Töröl": refused in protected mode and without a selection; asks (No by default), then
    // deletes the category.
    void Button5Click();
    // "Súgó": asks for the dialog's help topic.
    void SugoBClick();

signals:
    void HelpRequested(const QString& topic);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool RefusedInProtectedMode();
    // Tells where the last change's save kept this program's version of a category that
    // another program changed as well.
    void TellConflicts();
    // TypeID of the selected item, or -1 when none is selected.
    std::int32_t SelectedTypeId() const;

    std::unique_ptr<Ui::TKatForm> m_ui;
    TCategoryEditor& m_editor;
    platform::DialogService& m_dialogs;
    const TSettings& m_settings;
    platform::HandlerGuard m_guard;
    TKatCHGForm* m_editForm;
};

} // namespace app
