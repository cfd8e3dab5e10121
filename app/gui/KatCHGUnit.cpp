/*
 * Edits a category's name and extension list: SetTexts fills the two fields, and Name and
 * Extensions read them back after the dialog is accepted.
 */
#include "app/gui/KatCHGUnit.h"

#include <QPushButton>

#include "platform/Convert.h"
#include "platform/qt/DialogService.h"

#include "ui_KatCHGUnit.h"

namespace app {

TKatCHGForm::TKatCHGForm(platform::DialogService& dialogs, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TKatCHGForm>()), m_dialogs(dialogs)
{
    m_ui->setupUi(this);
    connect(m_ui->Button1, &QPushButton::clicked, this, &TKatCHGForm::Button1Click);
    connect(m_ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TKatCHGForm::~TKatCHGForm() = default;

std::string TKatCHGForm::Name() const
{
    return m_ui->Edit1->text().toStdString();
}

std::string TKatCHGForm::Extensions() const
{
    return m_ui->Edit2->text().toStdString();
}

void TKatCHGForm::SetTexts(const std::string& name, const std::string& extensions)
{
    m_ui->Edit1->setText(QString::fromStdString(name));
    m_ui->Edit2->setText(QString::fromStdString(extensions));
}

void TKatCHGForm::FormActivate()
{
    m_ui->Edit1->setFocus();
}

void TKatCHGForm::Button1Click()
{
    // Trimming serves only this test: "  " is refused, while " a " is accepted and Name still
    // returns it with its spaces. The extensions are not checked and may be empty.
    if (platform::Trim(Name()).empty()) {
        m_dialogs.showMessage(platform::MsgIcon::Warning, QStringLiteral("Hiányos adatok"),
                              QStringLiteral("Adjon meg kategórianevet."));
        return;
    }
    accept();
}

void TKatCHGForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Runs at each show event, so a reused dialog starts in the name field again.
    FormActivate();
}

} // namespace app
