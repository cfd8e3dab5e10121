#pragma once

#include <memory>
#include <string>

#include <QDialog>

namespace platform {
class DialogService;
}

namespace Ui {
class TKatCHGForm;
}

namespace app {

// The category edit dialog: a name (at most 32 characters) and a free list of extensions (at
// most 255), "OK" and "Mégsem".
class TKatCHGForm : public QDialog
{
    Q_OBJECT

public:
    // Requires: dialogs outlives the form.
    explicit TKatCHGForm(platform::DialogService& dialogs, QWidget* parent = nullptr);
    ~TKatCHGForm() override;

    // The two edits, as typed (untrimmed).
    std::string Name() const;
    std::string Extensions() const;
    void SetTexts(const std::string& name, const std::string& extensions);

    // Focuses Edit1; runs whenever the dialog is shown.
    void FormActivate();
    // "OK": accepts unless Edit1 is blank after trimming; then the "Hiányos adatok" box and the
    // dialog stays open.
    void Button1Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::TKatCHGForm> m_ui;
    platform::DialogService& m_dialogs;
};

} // namespace app
