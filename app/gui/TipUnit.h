#pragma once

#include <memory>

#include <QDialog>
#include <QString>
#include <QStringList>

namespace platform {
class DialogService;
}

namespace Ui {
class TTipDlg;
}

namespace app {

// A tip-of-the-day dialog: its title as caption, a header above one tip at a time, buttons to
// the previous and the next tip (each wrapping round), "Bezár" and the show-at-start check box
// ShowAtStart. It keeps the tip last shown, so that each showing goes on with the next one.
class TTipDlg : public QDialog
{
    Q_OBJECT

public:
    enum class ExecuteMode
    {
        // Shown only when ShowAtStart is set.
        Start,
        // Always shown.
        Normal,
    };

    // dialogs runs the dialog and must outlive it.
    explicit TTipDlg(platform::DialogService& dialogs, QWidget* parent = nullptr);
    ~TTipDlg() override;

    void SetHeader(const QString& header);
    QString Header() const;
    // The caption.
    void SetTitle(const QString& title);
    // Shows the first tip.
    void SetTips(const QStringList& tips);
    const QStringList& Tips() const { return m_tips; }

    // The check box.
    bool ShowAtStart() const;
    void SetShowAtStart(bool on);

    // The index of the tip shown; -1 without tips.
    int CurrentTip() const { return m_current; }
    QString TipText() const;

    // The buttons "Következő >" and "< Előző".
    void NextClick();
    void PrevClick();

    // Runs the dialog modally through the dialog service, with the tip after the one shown
    // before (the first at the first showing); true when it was shown.
    bool Execute(ExecuteMode mode);

private:
    void ShowTip(int index);

    std::unique_ptr<Ui::TTipDlg> m_ui;
    platform::DialogService& m_dialogs;
    QStringList m_tips;
    int m_current = -1;
    bool m_shownBefore = false;
};

} // namespace app
