/*
 * Runs the cover printing command on the main window's data. The click handler wraps the form in a
 * CoverPrintHost, through which the command gets the selected disc, the contents rows and a
 * printer device. The host only borrows the form and lives on the handler's stack, so it must not
 * be kept after the call.
 */
#include <cassert>
#include <utility>

#include "app/core/BrowseUnit.h"
#include "app/gui/DMUnit.h"
#include "app/gui/MainUnit.h"
#include "app/gui/MainUnit_Models.h"
#include "app/gui/PrintUnit.h"

namespace app {

// The main window as the cover printing command sees it.
class TMainForm::CoverPrintHost : public TCoverPrintHost
{
public:
    explicit CoverPrintHost(TMainForm& form) : m_form(form) {}

    bool CatalogueOpen() override { return m_form.DM().CatalogueOpen(m_form.m_dialogs); }
    bool SelectedDisc(QString& number, QString& label) override
    {
        const int row = m_form.SelectedRow(MainList::Discs);
        // With no row selected, number and label keep the caller's values.
        if (row < 0) {
            return false;
        }
        number = m_form.m_discList->RowAt(row)[0];
        label = m_form.m_discList->RowAt(row)[1];
        return true;
    }
    std::vector<TCoverContentsItem> ContentsItems() override
    {
        // Taken from the list's model, so the items follow the rows and order it holds now.
        const TListViewModel& list = *m_form.m_contentsList;
        std::vector<TCoverContentsItem> items;
        items.reserve(static_cast<std::size_t>(list.rowCount()));
        for (int row = 0; row < list.rowCount(); ++row) {
            const TListViewModel::Row texts = list.RowAt(row);
            items.push_back({texts[ccName].toStdString(), texts[ccType].toStdString()});
        }
        return items;
    }
    TPrinterDevice NewPrinterDevice() override
    {
        // An empty m_printerDevices falls back to the system's printers.
        return m_form.m_printerDevices ? m_form.m_printerDevices() : SystemPrinterDevice();
    }

private:
    TMainForm& m_form;
};

void TMainForm::Lemezbortnyomtatsa1Click()
{
    assert(m_printForm != nullptr);
    CoverPrintHost host(*this);
    RunCoverPrintCommand(host, *m_printForm, m_dialogs);
}

void TMainForm::SetPrinterDevices(std::function<TPrinterDevice()> devices)
{
    m_printerDevices = std::move(devices);
}

} // namespace app
