/*
 * Shows the details of a catalogue file and, if it has unsaved changes, a hint that disappears
 * after a while. Fill has to run before the dialog is shown, because it stores the flag that
 * decides about the hint. The show event only queues FormActivate, which places the hint, holds on
 * in m_wait and then hides it. SetWait can replace that wait, which by default keeps processing
 * events.
 */
#include "app/gui/FileInfoUnit.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

#include "app/core/FileInfoUnit_Data.h"
#include "app/gui/SegedUnit_Help.h"

#include "ui_FileInfoUnit.h"

namespace app {
namespace {

// Runs a nested event loop, so the windows go on painting and reacting while the caller is held
// here. The user can therefore close the dialog before the wait is over.
void WaitProcessingMessages(int milliseconds)
{
    QEventLoop loop;
    // The loop is the receiver of both the timer and the connection below, so neither can reach it
    // once it is destroyed at the end of this function.
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    // Ends the wait early when the application quits, so the hint does not hold up the exit.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &loop,
                     &QEventLoop::quit);
    loop.exec();
}

} // namespace

TFileInfoForm::TFileInfoForm(platform::DialogService& dialogs, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TFileInfoForm>()), m_guard(dialogs),
      m_wait(&WaitProcessingMessages)
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The ToolTip flag makes the label a window of its own, which can reach past the dialog's edge
    // and is placed in screen coordinates. The form is still its parent and deletes it.
    m_hint = new QLabel(this, Qt::ToolTip);
    m_hint->setObjectName(QStringLiteral("LMDShapeHint1"));
    m_hint->setTextFormat(Qt::PlainText);
    m_hint->setText(QString::fromUtf8(kHintText).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    m_hint->setStyleSheet(QStringLiteral("QLabel { background-color: #FFFFE1; color: black; "
                                         "border: 1px solid gray; padding: 4px; }"));
    m_hint->setEnabled(false);
    m_hint->hide();
    connect(m_ui->Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->SugoB, &QPushButton::clicked, this, &TFileInfoForm::SugoBClick);
    bindHelpKey(*this, *m_ui->SugoB);
}

TFileInfoForm::~TFileInfoForm() = default;

void TFileInfoForm::Fill(const std::string& fileName, const TCatalogueFileInfo& info, int discCount,
                         std::int64_t fileCount, bool unsavedChanges)
{
    m_ui->FNameL->setText(QString::fromStdString(fileName));
    m_ui->FileSizeL->setText(QString::fromStdString(info.SizeText));
    m_ui->LastModifyL->setText(QString::fromStdString(info.LastModifyText));
    m_ui->DiskNoL->setText(QString::number(discCount));
    m_ui->RecNoL->setText(QString::fromStdString(FileCountText(fileCount)));
    m_ui->LastBiztML->setText(QString::fromStdString(info.BackupText));
    m_unsavedChanges = unsavedChanges;
}

void TFileInfoForm::HideHelpButton()
{
    m_ui->SugoB->setVisible(false);
}

void TFileInfoForm::SetWait(Wait wait)
{
    m_wait = std::move(wait);
}

void TFileInfoForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The form is the context of the queued call, so the call is dropped if the form is destroyed
    // first. Show events from the window system do not bring the hint back.
    if (!event->spontaneous()) {
        // After the dialog is on screen, so that the hint stands beside it.
        QTimer::singleShot(0, this, [this] { m_guard.run([this] { FormActivate(); }); });
    }
}

void TFileInfoForm::FormActivate()
{
    if (!m_unsavedChanges) {
        return;
    }
    // mapTo gives the label's corner in the dialog's coordinates, even if the label sits inside
    // another widget. A corner at (100, 40) puts the hint at (220, 75) in the dialog, which
    // mapToGlobal turns into a screen position.
    const QPoint size = m_ui->FileSizeL->mapTo(this, QPoint(0, 0));
    m_hint->setEnabled(true);
    m_hint->adjustSize();
    m_hint->move(mapToGlobal(QPoint(size.x() + 120, size.y() + 35)));
    m_hint->show();
    m_hint->raise();
    m_wait(kHintMilliseconds);
    m_hint->hide();
    m_hint->setEnabled(false);
}

void TFileInfoForm::SugoBClick()
{
    emit HelpRequested(QString::fromLatin1(kHelpTopic));
}

} // namespace app
