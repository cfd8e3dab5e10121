/*
 * Builds a small frameless window from its generated layout and hands out its label and bar, so
 * that callers set text and progress directly, and centres it on the primary screen at every show
 * event.
 */
#include "app/gui/BetoltesProgUnit.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QShowEvent>

#include "ui_BetoltesProgUnit.h"

namespace app {

TBetoltesProgForm::TBetoltesProgForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_ui(std::make_unique<Ui::TBetoltesProgForm>())
{
    m_ui->setupUi(this);
    setFixedSize(kClientWidth, kClientHeight);
    // While a load, a save or a conversion runs, the other windows only repaint.
    setWindowModality(Qt::ApplicationModal);
}

TBetoltesProgForm::~TBetoltesProgForm() = default;

void TBetoltesProgForm::ShowMessage(const QString& text)
{
    m_ui->UzenetL->setText(text);
    show();
}

QLabel* TBetoltesProgForm::UzenetL() const
{
    return m_ui->UzenetL;
}

QProgressBar* TBetoltesProgForm::ProgressBar1() const
{
    return m_ui->ProgressBar1;
}

void TBetoltesProgForm::showEvent(QShowEvent* event)
{
    // primaryScreen() is null when no screen is attached; the window then stays where it is.
    // moveCenter shifts the rectangle without resizing it, and the frame is used so that any
    // window border counts too.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    QWidget::showEvent(event);
}

} // namespace app
