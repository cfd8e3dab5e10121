/*
 * Turns the program's own dialog requests into Qt's modal dialogs and maps the answers back. A
 * message request passes through small helpers that translate icon, buttons and text, and the
 * button clicked is then translated back by the same button mapping. The open call and both save
 * calls meet in one routine, told apart by a flag and an optional filter index. Boxes and file
 * dialogs live on the stack for one call, so the parent widget is the only state kept between
 * calls.
 */
#include "platform/qt/DialogService.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace platform {

namespace {

QMessageBox::Icon qtIcon(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Error:
        return QMessageBox::Critical;
    case MsgIcon::Warning:
        return QMessageBox::Warning;
    case MsgIcon::Information:
        return QMessageBox::Information;
    case MsgIcon::Question:
        return QMessageBox::Question;
    case MsgIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// Used in both directions: to set the default button, and after the box closes to find which
// result the clicked button stands for.
QMessageBox::StandardButton qtButton(MsgResult button)
{
    switch (button) {
    case MsgResult::idOK:
        return QMessageBox::Ok;
    case MsgResult::idCancel:
        return QMessageBox::Cancel;
    case MsgResult::idYes:
        return QMessageBox::Yes;
    case MsgResult::idNo:
        return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

struct ButtonSet
{
    QMessageBox::StandardButtons buttons;
    // The answer when the box ends without a clicked button.
    MsgResult closed;
};

ButtonSet buttonSet(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::mbOKCancel:
        return {QMessageBox::Ok | QMessageBox::Cancel, MsgResult::idCancel};
    case MsgButtons::mbYesNo:
        return {QMessageBox::Yes | QMessageBox::No, MsgResult::idNo};
    case MsgButtons::mbYesNoCancel:
        return {QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, MsgResult::idCancel};
    case MsgButtons::mbOK:
        break;
    }
    return {QMessageBox::Ok, MsgResult::idOK};
}

QString displayText(QString text)
{
    // The pair goes first: replacing lone carriage returns first would turn "a\r\nb" into
    // "a\n\nb", an extra blank line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// "Vortil katalógus|*.VRT|Minden|*.*" -> "Vortil katalógus (*.VRT)", "Minden (*.*)".
QStringList nameFilters(const QString& filter)
{
    QStringList result;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Takes whole pairs only: "A|*.a|B" splits into three parts and yields just "A (*.a)". An
    // empty filter splits into one empty part and yields no entry.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        // Qt separates the patterns inside the parentheses by spaces, so "*.a;*.b;" becomes "*.a
        // *.b".
        const QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        result << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                      QLatin1Char(')');
    }
    return result;
}

} // namespace

void DialogService::showMessage(MsgIcon icon, const QString& caption, const QString& text)
{
    messageBox({icon, caption, text, MsgButtons::mbOK, MsgResult::idOK});
}

MsgResult DialogService::ask(MsgIcon icon, const QString& caption, const QString& text,
                             MsgButtons buttons, MsgResult defaultButton)
{
    return messageBox({icon, caption, text, buttons, defaultButton});
}

QtDialogService::QtDialogService(QWidget* parent) : m_parent(parent) {}

// The QPointer reads as null once its widget is destroyed, and the choice then falls back to the
// active windows. The result may be null, which leaves the dialog without a parent.
QWidget* QtDialogService::owner() const
{
    if (m_parent) {
        return m_parent;
    }
    // A modal form already open comes before the active window, so that a new dialog stacks above
    // it.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        return modal;
    }
    return QApplication::activeWindow();
}

MsgResult QtDialogService::messageBox(const MessageBoxRequest& request)
{
    QMessageBox box(owner());
    box.setIcon(qtIcon(request.icon));
    box.setWindowTitle(request.caption);
    // Without this Qt guesses the format and would render text that looks like markup as rich
    // text.
    box.setTextFormat(Qt::PlainText);
    box.setText(displayText(request.text));
    const ButtonSet set = buttonSet(request.buttons);
    // Must precede setDefaultButton, which has no effect for a button the box does not hold yet.
    box.setStandardButtons(set.buttons);
    box.setDefaultButton(qtButton(request.defaultButton));
    box.exec();
    const QAbstractButton* clicked = box.clickedButton();
    for (MsgResult result :
         {MsgResult::idOK, MsgResult::idCancel, MsgResult::idYes, MsgResult::idNo}) {
        // button() returns null for a button the box lacks. Without the null test, a Yes/No box
        // closed with no click would match the absent OK button and answer idOK.
        if (clicked != nullptr && clicked == box.button(qtButton(result))) {
            return result;
        }
    }
    return set.closed;
}

QString QtDialogService::runFileDialog(const FileDialogRequest& request, bool save,
                                       int* filterIndex)
{
    QFileDialog dialog(owner(), request.caption, request.folder);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    const QStringList filters = nameFilters(request.filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // Counted from 1, so 2 selects filters[1]; a value out of range leaves the dialog's own
        // first choice.
        if (filterIndex != nullptr && *filterIndex >= 1 && *filterIndex <= filters.size()) {
            dialog.selectNameFilter(filters[*filterIndex - 1]);
        }
    }
    dialog.setDefaultSuffix(request.defaultExt);
    if (!request.fileName.isEmpty()) {
        dialog.selectFile(request.fileName);
    }
    if (dialog.exec() != QDialog::Accepted) {
        // Leaves before filterIndex is written, so a cancelled dialog keeps the caller's value.
        return {};
    }
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) {
        return {};
    }
    if (filterIndex != nullptr) {
        // With the details hidden, the dialog names its entry without the patterns.
        const QString selected = dialog.selectedNameFilter();
        const QStringList parts = request.filter.split(QLatin1Char('|'));
        for (qsizetype i = 0; i < filters.size(); ++i) {
            // Entry i was built from parts[2 * i]: for "A|*.a|B|*.b", a selected "B" equals
            // parts[2], so i is 1 and the index becomes 2.
            if (selected == filters[i] || selected == parts[2 * i]) {
                *filterIndex = static_cast<int>(i) + 1;
                break;
            }
        }
    }
    return files.first();
}

QString QtDialogService::openFileName(const FileDialogRequest& request)
{
    return runFileDialog(request, false);
}

QString QtDialogService::saveFileName(const FileDialogRequest& request)
{
    return runFileDialog(request, true);
}

QString QtDialogService::saveFileNameWithFilter(const FileDialogRequest& request, int& filterIndex)
{
    return runFileDialog(request, true, &filterIndex);
}

int QtDialogService::execDialog(QDialog& dialog)
{
    return dialog.exec();
}

} // namespace platform
