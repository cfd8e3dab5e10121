/*
 * Runs the new-disc dialog for the main window and carries out what its result asks for, reaching
 * the window only through TNewDiscHost. The form lives in an inner block, so it is destroyed
 * before the final Refresh of the table.
 */
#include "app/gui/UjCDUnit_Command.h"

#include <exception>

#include "app/core/UjCDUnit_Catalogue.h"
#include "app/gui/UjCDUnit.h"
#include "engine/DB.h"
#include "platform/qt/DialogService.h"
#include "platform/qt/HandlerGuard.h"
#include "platform/qt/MessagePump.h"

namespace app {

void RunNewDiscCommand(db::TDataSet& catalogue, platform::DialogService& dialogs,
                       TNewDiscHost& host)
{
    if (!host.CatalogueOpen()) {
        return;
    }
    catalogue.Refresh();
    {
        TUjCDForm form(catalogue, dialogs, host.DialogOwner());
        TDiscReaderOptions options;
        options.NRHidden = host.NRHidden();
        options.CategoryByExtension = [&host](std::string_view fullPath) {
            return host.CategoryByExtension(fullPath);
        };
        form.SetReaderOptions(std::move(options));
        const platform::HandlerGuard guard(dialogs);
        QObject::connect(
            &form, &TUjCDForm::HelpRequested, &form,
            [&host, guard](const QString& topic) { guard.run([&] { host.ShowHelp(topic); }); });
        // The last number must be in place before FormActivate, which raises it by one: a last
        // disc 7 is proposed as 8.
        form.SetNumberText(QString::number(LastDiscNumber(catalogue)));
        form.FormActivate();

        if (dialogs.execDialog(form) == QDialog::Accepted) {
            host.SetCatalogueModified();
            std::exception_ptr saveFailure;
            if (form.SaveAtOnceChecked()) {
                try {
                    host.SaveCatalogue();
                } catch (...) {
                    // The failure is held back so that the list is still refilled with the new
                    // disc. Rethrowing it afterwards skips the cover printing.
                    saveFailure = std::current_exception();
                }
            }
            host.FillDiscList();
            platform::MessagePump().processMessages();
            if (saveFailure) {
                std::rethrow_exception(saveFailure);
            }
            if (form.CoverPrintingChecked()) {
                host.SelectLastDisc();
                host.PrintCover();
            }
        } else {
            form.SetNumberText(QString());
            // The id is still -1 when the dialog was cancelled before a disc record existed.
            DeleteNewDisc(catalogue, form.NewDiscId());
        }
    }
    catalogue.Refresh();
}

} // namespace app
