/*
 * Lets the user change a disc's number and label, and refuses a value that the catalogue already
 * holds. The caller fills both edits and then shows the dialog; that showing records the two texts
 * as the originals. "Ok" compares the edits with the originals and looks up only what differs,
 * because the disc's own record would otherwise count as a clash. Each text change works out anew
 * whether "Ok" is enabled.
 */
#include "app/gui/CDAdatModUnit.h"

#include <cstdint>
#include <string>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include "app/core/UjCDUnit_Catalogue.h"
#include "app/gui/DiscEdits.h"
#include "app/gui/SegedUnit_Help.h"
#include "platform/Convert.h"
#include "platform/qt/DialogService.h"

#include "ui_CDAdatModUnit.h"

namespace app {
namespace {

constexpr const char* kClashCaption = "Figyelmeztetés";
constexpr const char* kNumberClashText =
    "Ön által megadott azonosítóval (\"Lemez sorszáma\") már van lemez az adatbázisban!\r"
    "Lehetséges, hogy a lemez már fel lett véve, vagy csak az azonosító egyezik.\r"
    "Kérem adjon más azonosítót.";

// TryStrToInt reports a failure through its result and does not raise, so this can run on
// half-typed text at every keystroke.
bool IsWholeNumber(const QString& text, std::int32_t& value)
{
    return platform::TryStrToInt(text.toStdString(), value);
}

} // namespace

TCDAdatModForm::TCDAdatModForm(db::TDataSet& catalogue, platform::DialogService& dialogs,
                               QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TCDAdatModForm>()), m_catalogue(catalogue),
      m_dialogs(dialogs), m_guard(dialogs)
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The label shows the line breaks; the text keeps its CR LF.
    m_ui->Label1->setText(
        QString::fromUtf8(kLabel1Text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    limitDiscTyping(*m_ui->SorszE, *m_ui->DiskLabE);
    using platform::connectGuarded;
    connectGuarded(m_guard, m_ui->Button1, &QPushButton::clicked, this,
                   &TCDAdatModForm::Button1Click);
    connect(m_ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->Button3, &QPushButton::clicked, this, &TCDAdatModForm::Button3Click);
    bindHelpKey(*this, *m_ui->Button3);
    connect(m_ui->SorszE, &QLineEdit::textChanged, this, &TCDAdatModForm::DiskLabEChange);
    connect(m_ui->DiskLabE, &QLineEdit::textChanged, this, &TCDAdatModForm::DiskLabEChange);
    // The edits have sent no signal since they were connected, so the first state of "Ok" is set
    // by a direct call.
    DiskLabEChange();
}

TCDAdatModForm::~TCDAdatModForm() = default;

void TCDAdatModForm::SetTexts(const QString& number, const QString& label)
{
    m_ui->SorszE->setText(number);
    m_ui->DiskLabE->setText(label);
    // textChanged fires only when a text really differs. The form is reused, so filling it with
    // the values it already shows sends no signal, and this call keeps "Ok" right in that case
    // too.
    DiskLabEChange();
}

QString TCDAdatModForm::NumberText() const
{
    return m_ui->SorszE->text();
}

QString TCDAdatModForm::LabelText() const
{
    return m_ui->DiskLabE->text();
}

void TCDAdatModForm::HideHelpButton()
{
    m_ui->Button3->setVisible(false);
}

void TCDAdatModForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored. Taking the originals again at that point would make half-edited texts count as
    // unchanged, and Button1Click would skip their lookups.
    if (!event->spontaneous()) {
        m_guard.run([this] { FormActivate(); });
    }
}

void TCDAdatModForm::FormActivate()
{
    m_origNumber = NumberText();
    m_origLabel = LabelText();
    m_ui->Button1->setFocus();
}

void TCDAdatModForm::DiskLabEChange()
{
    std::int32_t number = 0;
    m_ui->Button1->setEnabled(!platform::Trim(LabelText().toStdString()).empty() &&
                              !platform::Trim(NumberText().toStdString()).empty() &&
                              IsWholeNumber(NumberText(), number));
}

void TCDAdatModForm::Button1Click()
{
    int result = QDialog::Accepted;
    std::int32_t number = 0;
    // With "12" as the original, typing "15" leads to a search for 15, while going back to "12"
    // leads to none. The conversion comes before the lookup because it fills number.
    if (NumberText() != m_origNumber && IsWholeNumber(NumberText(), number) &&
        DiscNumberExists(m_catalogue, number)) {
        result = kResultNone;
        m_dialogs.showMessage(platform::MsgIcon::Warning, QString::fromUtf8(kClashCaption),
                              QString::fromUtf8(kNumberClashText));
    }
    // Runs even after a number clash, so one click can show both warnings. result only ever moves
    // away from Accepted, so a good label cannot undo a refused number.
    if (LabelText() != m_origLabel && DiscLabelExists(m_catalogue, LabelText().toStdString())) {
        result = kResultNone;
        m_dialogs.showMessage(platform::MsgIcon::Warning, QString::fromUtf8(kClashCaption),
                              QString::fromUtf8(kDiscLabelClashText));
    }
    if (result == QDialog::Accepted) {
        accept();
    }
}

void TCDAdatModForm::Button3Click()
{
    emit HelpRequested(QString::fromLatin1(kHelpTopic));
}

} // namespace app
