#pragma once

#include <memory>

#include <QDialog>
#include <QString>

#include "platform/qt/HandlerGuard.h"

class QShowEvent;

namespace Ui {
class TExpSelForm;
}

namespace platform {
class DialogService;
}

namespace app {

// The export dialog: the target file's name (an edit with a button for the save dialog), whether
// to open the result afterwards, "Exportálás !", "Mégsem" and "Súgó". Created once and reused:
// the name and the check box keep their values between exports; each command sets the caption.
class TExpSelForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr const char* kHelpTopic = "export.htm";
    static constexpr const char* kSaveDialogTitle = "Kimeneteti állomány neve";
    static constexpr const char* kSaveDialogFilter =
        "HTML állomány|*.html|Szöveges állomány|*.txt|CSV állomány|*.csv";

    // Requires: dialogs outlives the form.
    explicit TExpSelForm(platform::DialogService& dialogs, QWidget* parent = nullptr);
    ~TExpSelForm() override;

    // The name in the edit, as typed or chosen.
    QString FileName() const;
    // CelNyitCB: open the exported file afterwards.
    bool OpenAfterExport() const;

    // At every showing: "Exportálás !" enabled exactly when the trimmed name is not empty; the
    // focus on the name, selected.
    void FormActivate();
    void FilenameEdit1Change();
    // The edit's button: the save dialog on the edit's name; a chosen name goes into the edit
    // through FilenameEdit1AfterDialog. The dialog accepts a name that does not exist yet.
    void FilenameEdit1ButtonClick();
    // After the save dialog chose fileName with its filter entry filterIndex (from 1): the edit
    // shows fileName with the extension of that entry, ".TXT" for the second, ".CSV" for the
    // third, ".HTML" for the first and any other.
    void FilenameEdit1AfterDialog(const QString& fileName, int filterIndex);
    // "Exportálás !": closes with Accepted, unless the file exists: then the overwrite question
    // (Yes, No, Cancel; Yes the default): Yes closes with Accepted, No with Rejected, Cancel
    // keeps the dialog open.
    void Button1Click();
    // "Súgó": asks for the dialog's help topic.
    void Button3Click();

signals:
    void HelpRequested(const QString& topic);

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::TExpSelForm> m_ui;
    platform::DialogService& m_dialogs;
    platform::HandlerGuard m_guard;
};

} // namespace app
