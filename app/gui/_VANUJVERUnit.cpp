/*
 * Builds the dialog from its form, colours one label navy, makes the maker's web site both the
 * text and the target of the link, and lets the button accept the dialog.
 */
#include "app/gui/_VANUJVERUnit.h"

#include <QPalette>
#include <QPushButton>
#include <QString>

#include "app/core/BuildSettings.h"

#include "ui__VANUJVERUnit.h"

namespace app {

T_VanUjVerForm::T_VanUjVerForm(platform::DialogService& dialogs, platform::OpenService& opener,
                               QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::T_VanUjVerForm>()), m_guard(dialogs)
{
    m_ui->setupUi(this);
    QPalette navy = m_ui->Label1->palette();
    navy.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80));
    m_ui->Label1->setPalette(navy);
    const QString web = QString::fromStdString(MakerWebSite());
    m_ui->URLLabel1->setText(web);
    m_ui->URLLabel1->SetURLAddress(web);
    UseFormLinkFonts(*m_ui->URLLabel1);
    m_ui->URLLabel1->SetOpener(opener, m_guard);
    connect(m_ui->Button1, &QPushButton::clicked, this, &QDialog::accept);
}

// Defined here because deleting the Ui object needs its complete type, which the header only
// forward-declares.
T_VanUjVerForm::~T_VanUjVerForm() = default;

} // namespace app
