#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QDialog>
#include <QString>

#include "app/core/SegedUnit.h"

namespace platform {
class DialogService;
}

namespace Ui {
class TBeallitasokForm;
}

namespace app {

// The settings dialog: eight check boxes in four groups, "Ok", "Mégsem" and "Súgó".
class TBeallitasokForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr const char* kHelpTopic = "beallitasok.htm";

    explicit TBeallitasokForm(QWidget* parent = nullptr);
    ~TBeallitasokForm() override;

    // Sets the check boxes: seven from settings, DhowTipOfDayCB from showTip.
    void SetValues(const TSettings& settings, bool showTip);
    // The seven program values of the check boxes other than DhowTipOfDayCB.
    TSettings Values() const;
    bool ShowTipChecked() const;

    // The menu command "Beállítások..." on this dialog: shows settings and the file's ShowTip,
    // runs the dialog through dialogs and, on OK, takes the seven values into settings, saves
    // them with catalogueFileName as DefaultCatalog, then writes ShowTip. In every case, also
    // when writing fails (the failure propagates), applyGridLines gets settings.GridLines.
    // True on OK.
    bool ExecuteSettings(platform::DialogService& dialogs, const TSettingsFile& file,
                         const std::string& catalogueFileName, TSettings& settings,
                         const std::function<void(bool)>& applyGridLines);

    // "Súgó": asks for the dialog's help topic.
    void Button3Click();

signals:
    void HelpRequested(const QString& topic);

private:
    std::unique_ptr<Ui::TBeallitasokForm> m_ui;
};

} // namespace app
