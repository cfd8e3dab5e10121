#pragma once

#include <memory>

#include <QWidget>

class QLabel;
class QProgressBar;
class QShowEvent;

namespace Ui {
class TBetoltesProgForm;
}

namespace app {

// The loading-progress window: borderless, above the other windows, centred on the screen,
// client size 381 x 76, a centred message UzenetL over ProgressBar1 (0 to 100). Shown and hidden
// by MemTableProgress and by the conversions, which hand ProgressBar1 to the converter library.
class TBetoltesProgForm : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kClientWidth = 381;
    static constexpr int kClientHeight = 76;

    explicit TBetoltesProgForm(QWidget* parent = nullptr);
    ~TBetoltesProgForm() override;

    // Sets UzenetL to text and shows the window.
    void ShowMessage(const QString& text);

    QLabel* UzenetL() const;
    QProgressBar* ProgressBar1() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::TBetoltesProgForm> m_ui;
};

} // namespace app
