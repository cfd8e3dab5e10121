#pragma once

#include <memory>

#include <QDialog>
#include <QString>

#include "app/core/PrintUnit_Cover.h"
#include "platform/qt/HandlerGuard.h"

class QPrinter;

namespace platform {
class DialogService;
}

namespace Ui {
class TPrintForm;
}

namespace app {

class TVnkPrinter;

// The cover printing wizard: page 1 the printer, the cover type, the front's size and the
// cutting frame; page 2 the label, the number, the contents and the date. Created once and
// reused: its controls keep their values from one use to the next.
class TPrintForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr const char* kHelpTopic = "nyomtatas.htm";
    static constexpr const char* kEmptyFieldsQuestion =
        "Ön nem adott meg adatot a Címke vagy a Sorszám mezőben.\rValóban nyomtatja így a "
        "borítót?";
    static constexpr const char* kUnusablePrinterText = "A kijelölt nyomtató nem használható";
    // The navigation buttons' marks.
    static constexpr int kBack = -1;
    static constexpr int kForward = 1;

    // dialogs: every box and the print dialog; must outlive the form.
    explicit TPrintForm(platform::DialogService& dialogs, QWidget* parent = nullptr);
    ~TPrintForm() override;

    // The printer of the running command (CoverPrinter) and the printer that "Beállítások" sets
    // up (none when the printer object has no print dialog); both borrowed until the next call.
    void SetCoverPrinter(TVnkPrinter* printer, QPrinter* setupPrinter);

    // The wizard is shown: the printer list with the current printer, today's date, page 1.
    void FormActivate();
    // A navigation button (kBack or kForward); forward on page 2 prints.
    void NextClick(int direction);
    // The print button: closes with OK, after a question when the label or the number is
    // blank.
    void Button1Click();
    // "Beállítások": the platform's print dialog, printing to a file disabled.
    void Button3Click();
    // "Súgó": asks for the wizard's help topic.
    void Button4Click();
    // A printer was picked in PrnNamesCB.
    void PrnNamesCBChange(int index);
    // The pictures check the radio button under them.
    void Image1Click();
    void Image2Click();

    // 0 for page 1, 1 for page 2.
    int PageIndex() const;
    void SetLabelText(const QString& text);
    void SetNumberText(const QString& text);
    // What the wizard holds now.
    TCoverSettings Settings() const;

signals:
    void HelpRequested(const QString& topic);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowPage(int index);
    void SelectCurrentPrinter();

    std::unique_ptr<Ui::TPrintForm> m_ui;
    platform::DialogService& m_dialogs;
    platform::HandlerGuard m_guard;
    TVnkPrinter* m_printer = nullptr;
    QPrinter* m_setupPrinter = nullptr;
};

} // namespace app
