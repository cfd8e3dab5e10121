// The filter command of the main window.
#include <QAction>

#include "app/core/BrowseUnit.h"
#include "app/gui/DMUnit.h"
#include "app/gui/MainUnit.h"
#include "app/gui/SzuresUnit.h"

#include "ui_MainUnit.h"

namespace app {

// The main window as the filter window sees it.
class TMainForm::SzuresHost : public TSzuresHost
{
public:
    explicit SzuresHost(TMainForm& form) : m_form(form) {}

    int CategoryIdByName(const std::string& name) override { return m_form.CategoryIdByName(name); }
    // Hands out the browser's own list by reference, not a copy, so the filter window sees its
    // current state.
    const std::vector<TDiscItem>& Discs() override { return m_form.Browser().Discs(); }
    // Lets the filter window use the main window's export dialog, file type check and opening
    // step, supplying only the writing.
    void RunExport(const char* caption,
                   const std::function<void(int kind, const std::string& fileName)>& write) override
    {
        m_form.RunExport(caption, write);
    }

private:
    TMainForm& m_form;
};

// Has to run before Szrs1Click can, as that uses m_szuresForm without a test.
void TMainForm::CreateFilterWindow()
{
    // Created first because the filter window takes a reference to it.
    m_szuresHost = std::make_unique<SzuresHost>(*this);
    m_szuresForm =
        std::make_unique<TSzuresForm>(DM(), *m_szuresHost, m_dialogs, m_pump, &m_images, this);
    using platform::connectGuarded;
    connectGuarded(m_guard, m_ui->Szrs1, &QAction::triggered, this, &TMainForm::Szrs1Click);
    connectGuarded(m_guard, m_ui->ToolButton10, &QAction::triggered, this, &TMainForm::Szrs1Click);
}

void TMainForm::Szrs1Click()
{
    if (!DM().CatalogueOpen(m_dialogs)) {
        return;
    }
    // The main window's position and state go along at each call, so they are current even if it
    // was moved since.
    m_szuresForm->Execute(geometry(), windowState());
}

} // namespace app
