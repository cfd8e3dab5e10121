/*
 * Shows the values of one item in a dialog that is created once and refilled through Fill, which
 * converts the texts and puts replacements where an empty one has a meaning.
 */
#include "app/gui/PropertiesUnit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/core/PropertiesUnit_Size.h"

#include "ui_PropertiesUnit.h"

namespace app {
namespace {

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

TPropertiesForm::TPropertiesForm(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TPropertiesForm>())
{
    m_ui->setupUi(this);
    // This call replaces the whole set of window flags, so a button that isn't listed here, such
    // as maximise, isn't requested.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // "Bezár" closes the dialog both as its default and as its cancel button (Esc).
    connect(m_ui->Button1, &QPushButton::clicked, this, &QDialog::reject);
}

TPropertiesForm::~TPropertiesForm() = default;

// Every field is written on each call, even with an empty text; a skipped one would still show the
// previous item's value.
void TPropertiesForm::Fill(const TPropertiesValues& values)
{
    m_ui->NevE->clear();
    m_ui->ENevST->setText(Text(values.Caption));
    m_ui->MeretST->setText(Text(PropertiesSizeText(values.SizeText)));
    m_ui->KatST->setText(values.CategoryText.empty() ? QStringLiteral("<Nincs>")
                                                     : Text(values.CategoryText));
    m_ui->MDatumST->setText(Text(values.DateText));
    // An empty path means the disc root, so a single backslash is shown for it.
    m_ui->UtST->setText(values.CurrentPath.empty() ? QStringLiteral("\\")
                                                   : Text(values.CurrentPath));
    m_ui->LSorszamST->setText(Text(values.DiscNumber));
    m_ui->LCimkeST->setText(Text(values.DiscLabel));
    m_ui->MegjM->setPlainText(values.Comment);
}

} // namespace app
