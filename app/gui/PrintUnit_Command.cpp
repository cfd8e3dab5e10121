/*
 * Carries one print command from the selected disc through the wizard to the print job. The
 * printer is built for the run and lent to the reused form, and the contents are fetched only
 * after the wizard is accepted.
 */
#include "app/gui/PrintUnit_Command.h"

#include <string>

#include <QDialog>
#include <QGuiApplication>

#include "app/gui/PrUnit_Qt.h"
#include "app/gui/PrintUnit.h"
#include "platform/qt/DialogService.h"

namespace app {

TPrinterDevice SystemPrinterDevice()
{
    auto backEnd = std::make_unique<TSystemPrintBackEnd>();
    // Taken before the move below empties backEnd. Moving the unique_ptr leaves the object where
    // it is, so the pointer stays valid as long as the device owns it.
    QPrinter* printer = &backEnd->Printer();
    return {std::move(backEnd), printer};
}

void RunCoverPrintCommand(TCoverPrintHost& host, TPrintForm& form, platform::DialogService& dialogs)
{
    if (!host.CatalogueOpen()) {
        return;
    }
    const TPrinterDevice device = host.NewPrinterDevice();
    TVnkPrinter coverPrinter(*device.BackEnd, [&dialogs](const std::string& text) {
        dialogs.showMessage(platform::MsgIcon::None, QGuiApplication::applicationDisplayName(),
                            QString::fromStdString(text));
    });
    QString number;
    QString label;
    if (!host.SelectedDisc(number, label)) {
        dialogs.showMessage(platform::MsgIcon::Information, QString::fromUtf8(kNoDiscCaption),
                            QString::fromUtf8(kNoDiscText));
        return;
    }
    form.SetLabelText(label);
    form.SetNumberText(number);
    form.SetCoverPrinter(&coverPrinter, device.SetupPrinter);
    // Declared after coverPrinter and device, so it is destroyed before them on every way out,
    // exceptions included. The form, which outlives this call, is thus never left with pointers to
    // a dead printer.
    struct Detach
    {
        TPrintForm& Form;
        ~Detach() { Form.SetCoverPrinter(nullptr, nullptr); }
    } detach{form};
    form.FormActivate();
    if (dialogs.execDialog(form) != QDialog::Accepted) {
        return;
    }
    PrintCovers(coverPrinter, form.Settings(), host.ContentsItems());
}

} // namespace app
