#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QDialog;

namespace platform {

// The buttons of a message box, as the platform's MessageBox offers them.
enum class MsgButtons
{
    mbOK,
    mbOKCancel,
    mbYesNo,
    mbYesNoCancel
};

// The button that closed a message box, as the platform's MessageBox answers.
enum class MsgResult
{
    idOK,
    idCancel,
    idYes,
    idNo
};

enum class MsgIcon
{
    None,
    Error,
    Warning,
    Information,
    Question
};

struct MessageBoxRequest
{
    MsgIcon icon = MsgIcon::None;
    QString caption;
    // Plain text; a lone carriage return, as the program's texts hold it, is a line break.
    QString text;
    MsgButtons buttons = MsgButtons::mbOK;
    // Requires: one of the buttons.
    MsgResult defaultButton = MsgResult::idOK;
};

struct FileDialogRequest
{
    QString caption;
    // The folder shown first; empty for the folder of fileName or the current one.
    QString folder;
    // The name proposed (save) or selected (open) first; may be empty.
    QString fileName;
    // The platform's filter text: description and patterns alternating, separated by "|",
    // patterns of one entry by ";" ("Vortil katalógus|*.VRT").
    QString filter;
    // Appended with a dot to a chosen name that has no extension ("VRT").
    QString defaultExt;
};

// Every message box, file dialog and modal form of the program goes through this service, so
// that tests can answer them. Nothing of it may be called while no QApplication exists.
class DialogService
{
public:
    virtual ~DialogService() = default;

    // Shows the box modally and returns the button pressed. A box closed without a button
    // answers idCancel when it has a Cancel button, idNo for Yes and No, else idOK.
    virtual MsgResult messageBox(const MessageBoxRequest& request) = 0;
    // The full path of the existing file chosen, or empty when the dialog was cancelled.
    virtual QString openFileName(const FileDialogRequest& request) = 0;
    // The full path chosen, or empty when cancelled. The dialog itself asks nothing about an
    // existing file: the caller decides.
    virtual QString saveFileName(const FileDialogRequest& request) = 0;
    // As saveFileName; filterIndex (counted from 1) names the filter entry shown first and, when
    // a name was chosen, becomes the entry selected at that moment.
    virtual QString saveFileNameWithFilter(const FileDialogRequest& request, int& filterIndex) = 0;
    // Runs the form modally; its result code (QDialog::Accepted, Rejected or what done() set).
    virtual int execDialog(QDialog& dialog) = 0;

    // A box with the OK button.
    void showMessage(MsgIcon icon, const QString& caption, const QString& text);
    MsgResult ask(MsgIcon icon, const QString& caption, const QString& text, MsgButtons buttons,
                  MsgResult defaultButton);
};

// The service on Qt's own dialogs; texts always as plain text.
class QtDialogService : public DialogService
{
public:
    // The boxes and dialogs are modal on the active window (or on parent when given).
    explicit QtDialogService(QWidget* parent = nullptr);

    MsgResult messageBox(const MessageBoxRequest& request) override;
    QString openFileName(const FileDialogRequest& request) override;
    QString saveFileName(const FileDialogRequest& request) override;
    QString saveFileNameWithFilter(const FileDialogRequest& request, int& filterIndex) override;
    int execDialog(QDialog& dialog) override;

private:
    QWidget* owner() const;
    // filterIndex, when given, as saveFileNameWithFilter's.
    QString runFileDialog(const FileDialogRequest& request, bool save, int* filterIndex = nullptr);

    QPointer<QWidget> m_parent;
};

} // namespace platform
