#pragma once

#include <memory>

#include <QDialog>

#include "platform/qt/HandlerGuard.h"

namespace platform {
class DialogService;
class OpenService;
} // namespace platform

namespace Ui {
class TAboutForm;
}

namespace app {

class TConverterBinding;

// The about box "Névjegy": the product, the program's version, the maker's web and e-mail links,
// the link LabelL1 "ITT" to the converter library's information, the maker's lines and "Ok".
class TAboutForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr const char* kConverterInfoCaption = "Adatkonvertáló modulról információk";

    // dialogs, converter and opener must outlive the box.
    TAboutForm(platform::DialogService& dialogs, TConverterBinding& converter,
               platform::OpenService& opener, QWidget* parent = nullptr);
    ~TAboutForm() override;

    // The converter information link: loads the converter library and, when it is there,
    // shows its DLLInfo text with the caption kConverterInfoCaption, OK and no icon; unloads
    // the library afterwards, which also ends the binding that opened the box. Nothing is
    // shown when the library is missing.
    void LabelL1Click();

private:
    std::unique_ptr<Ui::TAboutForm> m_ui;
    platform::DialogService& m_dialogs;
    TConverterBinding& m_converter;
    platform::HandlerGuard m_guard;
};

} // namespace app
