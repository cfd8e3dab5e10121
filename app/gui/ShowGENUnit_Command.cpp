// The main window's command "Megjelenítő modul készítése...".
#include <QDir>

#include "app/gui/DMUnit.h"
#include "app/gui/MainUnit.h"
#include "app/gui/ShowGENUnit.h"
#include "platform/qt/DialogService.h"

namespace app {

void TMainForm::Megjelentmodulksztse1Click()
{
    if (!DM().CatalogueOpen(m_dialogs)) {
        return;
    }
    // The package takes the catalogue file as it is on disk.
    if (DM().CatalogueModified && !SaveModifiedCatalogueTo(m_catalogueFileName)) {
        return;
    }
    TShowGENForm form(m_dialogs, m_pump, m_environment.ProgramPath, this);
    platform::connectGuarded(m_guard, &form, &TShowGENForm::HelpRequested, this,
                             &TMainForm::ShowHelpTopic);
    form.SetCatalogueFileName(m_catalogueFileName);
    form.SetSelectedPath(QDir::homePath());
    m_dialogs.execDialog(form);
}

} // namespace app
