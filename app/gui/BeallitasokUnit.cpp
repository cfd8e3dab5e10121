/*
 * Carries the settings between TSettings, the check boxes and the settings file. ExecuteSettings
 * fills the boxes, runs the dialog and stores the result on OK. SetValues and Values mirror each
 * other, so a box added to one must be added to the other. The tip box travels apart from them as
 * a separate bool.
 */
#include "app/gui/BeallitasokUnit.h"

#include <QPushButton>

#include "app/gui/SegedUnit_Help.h"
#include "platform/qt/DialogService.h"

#include "ui_BeallitasokUnit.h"

namespace app {

TBeallitasokForm::TBeallitasokForm(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TBeallitasokForm>())
{
    m_ui->setupUi(this);
    connect(m_ui->Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->Button3, &QPushButton::clicked, this, &TBeallitasokForm::Button3Click);
    bindHelpKey(*this, *m_ui->Button3);
}

TBeallitasokForm::~TBeallitasokForm() = default;

void TBeallitasokForm::SetValues(const TSettings& settings, bool showTip)
{
    m_ui->ShowFullScreenCB->setChecked(settings.FullScreen);
    m_ui->VRTAutoLoadCB->setChecked(settings.VRTAutoLoad);
    m_ui->DhowTipOfDayCB->setChecked(showTip);
    m_ui->CellaRacsLathatoCB->setChecked(settings.GridLines);
    m_ui->AutoRunDisCB->setChecked(settings.AutoRunDisabled);
    m_ui->NRHiddensCB->setChecked(settings.NRHidden);
    m_ui->ProtectedModeCB->setChecked(settings.ProtectedMode);
    m_ui->AutoBackupCB->setChecked(settings.AutoBackup);
}

TSettings TBeallitasokForm::Values() const
{
    // Starts from a default TSettings, so a member without a box here would hold its default, not
    // the value given to SetValues.
    TSettings settings;
    settings.FullScreen = m_ui->ShowFullScreenCB->isChecked();
    settings.VRTAutoLoad = m_ui->VRTAutoLoadCB->isChecked();
    settings.GridLines = m_ui->CellaRacsLathatoCB->isChecked();
    settings.AutoRunDisabled = m_ui->AutoRunDisCB->isChecked();
    settings.NRHidden = m_ui->NRHiddensCB->isChecked();
    settings.ProtectedMode = m_ui->ProtectedModeCB->isChecked();
    settings.AutoBackup = m_ui->AutoBackupCB->isChecked();
    return settings;
}

bool TBeallitasokForm::ShowTipChecked() const
{
    return m_ui->DhowTipOfDayCB->isChecked();
}

bool TBeallitasokForm::ExecuteSettings(platform::DialogService& dialogs, const TSettingsFile& file,
                                       const std::string& catalogueFileName, TSettings& settings,
                                       const std::function<void(bool)>& applyGridLines)
{
    // Outside the try block: if reading or the dialog throws, settings is unchanged and
    // applyGridLines is not called.
    SetValues(settings, file.ReadShowTip());
    const bool accepted = dialogs.execDialog(*this) == QDialog::Accepted;
    try {
        if (accepted) {
            // Assigned before saving, so a failed save leaves the new values in settings and the
            // grid follows them. After a cancel the old values are applied again.
            settings = Values();
            file.SaveSettings(catalogueFileName, settings);
            file.WriteShowTip(ShowTipChecked());
        }
    } catch (...) {
        // Repeated here because an exception skips the call after the block; the bare throw then
        // passes the same exception on.
        applyGridLines(settings.GridLines);
        throw;
    }
    applyGridLines(settings.GridLines);
    return accepted;
}

void TBeallitasokForm::Button3Click()
{
    // Only signals the topic; showing it is up to whoever is connected.
    emit HelpRequested(QString::fromLatin1(kHelpTopic));
}

} // namespace app
