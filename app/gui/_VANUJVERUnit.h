#pragma once

#include <memory>

#include <QDialog>

#include "platform/qt/HandlerGuard.h"

namespace platform {
class DialogService;
class OpenService;
} // namespace platform

namespace Ui {
class T_VanUjVerForm;
}

namespace app {

// The newer-version notice "Vortil frissítési információk": its texts, the maker's web site as
// a link, and "Bezár". Created for one showing.
class T_VanUjVerForm : public QDialog
{
    Q_OBJECT

public:
    // dialogs and opener must outlive the form.
    T_VanUjVerForm(platform::DialogService& dialogs, platform::OpenService& opener,
                   QWidget* parent = nullptr);
    ~T_VanUjVerForm() override;

private:
    std::unique_ptr<Ui::T_VanUjVerForm> m_ui;
    platform::HandlerGuard m_guard;
};

} // namespace app
