#include "app/gui/DMUnit.h"

#include <QLabel>
#include <QProgressBar>
#include <QString>

#include "app/gui/BetoltesProgUnit.h"
#include "platform/qt/DialogService.h"
#include "platform/qt/MessagePump.h"

namespace app {

namespace {

constexpr const char* kNoCatalogueText =
    "Nincs aktuális adatbázis betöltve, így nem lehet a kért műveleteket elvégezni!\r"
    "Nyisson meg egy CD katalógos állományt vagy hozzon létre újat a \"Vortil\" főmenü alatt, "
    "majd próbálja újra.";

} // namespace

void TDM::SetProgressWindow(TBetoltesProgForm* form, platform::MessagePump* pump)
{
    m_progressForm = form;
    m_pump = pump;
}

void TDM::MemTableProgress(db::TDataSet&, int percentage, dmq::TdmqProgressCode code)
{
    if ((code != dmq::mtpcLoad && code != dmq::mtpcSave) || m_progressForm == nullptr) {
        return;
    }
    if (percentage == 0) {
        m_progressForm->show();
        m_progressForm->ProgressBar1()->setValue(0);
        m_progressForm->UzenetL()->setText(
            QString::fromUtf8(code == dmq::mtpcLoad ? kProgressLoadText : kProgressSaveText));
        if (m_pump != nullptr) {
            m_pump->processNonInputMessages();
        }
    }
    if (percentage > 99) {
        m_progressForm->hide();
    }
    if (percentage != 0 && percentage != 99 && percentage != 100) {
        m_progressForm->ProgressBar1()->setValue(percentage);
        if (m_pump != nullptr) {
            m_pump->processNonInputMessages();
        }
    }
}

bool TDM::CatalogueOpen(platform::DialogService& dialogs) const
{
    if (MemTable.Active()) {
        return true;
    }
    dialogs.showMessage(platform::MsgIcon::Error, QStringLiteral("Hiba"),
                        QString::fromUtf8(kNoCatalogueText));
    return false;
}

} // namespace app
