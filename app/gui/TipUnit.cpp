/*
 * Steps through a list of tips in a modal dialog. The buttons and Execute all change the tip
 * through ShowTip, which keeps m_current within the list, while m_shownBefore lets the first
 * showing after SetTips start at the first tip.
 */
#include "app/gui/TipUnit.h"

#include <QIcon>
#include <QPalette>
#include <QPushButton>
#include <QStyle>

#include "platform/qt/DialogService.h"

#include "ui_TipUnit.h"

namespace app {

TTipDlg::TTipDlg(platform::DialogService& dialogs, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TTipDlg>()), m_dialogs(dialogs)
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("LMDTipDlg1"));
    // The style's standard icon stands in where the icon theme has no such entry.
    const QIcon bulb = QIcon::fromTheme(QStringLiteral("dialog-information"),
                                        style()->standardIcon(QStyle::SP_MessageBoxInformation));
    m_ui->TipImage->setPixmap(bulb.pixmap(48, 48));
    QPalette paper = m_ui->TipPanel->palette();
    paper.setColor(QPalette::Window, palette().color(QPalette::Base));
    m_ui->TipPanel->setPalette(paper);
    connect(m_ui->NextB, &QPushButton::clicked, this, &TTipDlg::NextClick);
    connect(m_ui->PrevB, &QPushButton::clicked, this, &TTipDlg::PrevClick);
    connect(m_ui->CloseB, &QPushButton::clicked, this, &QDialog::accept);
}

// Defined here, where Ui::TTipDlg is complete and the unique_ptr can delete it.
TTipDlg::~TTipDlg() = default;

void TTipDlg::SetHeader(const QString& header)
{
    m_ui->HeaderL->setText(header);
}

QString TTipDlg::Header() const
{
    return m_ui->HeaderL->text();
}

void TTipDlg::SetTitle(const QString& title)
{
    setWindowTitle(title);
}

void TTipDlg::SetTips(const QStringList& tips)
{
    m_tips = tips;
    m_shownBefore = false;
    ShowTip(0);
}

bool TTipDlg::ShowAtStart() const
{
    return m_ui->ShowAtStart->isChecked();
}

void TTipDlg::SetShowAtStart(bool on)
{
    m_ui->ShowAtStart->setChecked(on);
}

QString TTipDlg::TipText() const
{
    return m_ui->TipL->text();
}

void TTipDlg::ShowTip(int index)
{
    const int count = static_cast<int>(m_tips.size());
    // Without tips the remainder below would divide by zero.
    if (count == 0) {
        m_current = -1;
        m_ui->TipL->clear();
        return;
    }
    // In C++ the remainder of a negative number is negative, hence the added count: with 5 tips,
    // -1 becomes 4 and 5 becomes 0.
    m_current = ((index % count) + count) % count;
    m_ui->TipL->setText(m_tips[m_current]);
}

void TTipDlg::NextClick()
{
    ShowTip(m_current + 1);
}

void TTipDlg::PrevClick()
{
    ShowTip(m_current - 1);
}

bool TTipDlg::Execute(ExecuteMode mode)
{
    // Leaves before the step forward, so a suppressed start skips no tip.
    if (mode == ExecuteMode::Start && !ShowAtStart()) {
        return false;
    }
    if (m_shownBefore) {
        NextClick();
    }
    m_shownBefore = true;
    m_dialogs.execDialog(*this);
    return true;
}

} // namespace app
