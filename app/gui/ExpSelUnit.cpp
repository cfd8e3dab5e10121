/*
 * Asks for the name of an export file and settles whether an existing one may be overwritten; the
 * export itself is left to the caller, who reads the name and the check box afterwards. A name is
 * typed or comes from the save dialog, whose filter entry decides the extension. Both ways change
 * the edit's text, and its change signal keeps the export button's state in step. Each showing by
 * the program centres the dialog and prepares the edit again.
 */
#include "app/gui/ExpSelUnit.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QToolButton>

#include "app/core/SegedUnit.h"
#include "app/gui/SegedUnit_Help.h"
#include "platform/qt/DialogService.h"

#include "ui_ExpSelUnit.h"

namespace app {
namespace {

constexpr const char* kExplanationText =
    "A név kiválasztásakor módosíthatja a célállomány típusát is, \r\nígy nem csak HTML, hanem "
    "TXT és CSV típusú is lehet az exportált állomány.";
constexpr const char* kOverwriteCaption = "Felülírás";

// The label shows the text's line break; the text itself keeps its CR LF.
QString DisplayText(const char* text)
{
    QString shown = QString::fromUtf8(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

} // namespace

TExpSelForm::TExpSelForm(platform::DialogService& dialogs, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TExpSelForm>()), m_dialogs(dialogs),
      m_guard(dialogs)
{
    m_ui->setupUi(this);
    // Replaces the whole set of window flags, so it has to come before the first showing: changing
    // the flags of a visible window hides it.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    m_ui->Label2->setText(DisplayText(kExplanationText));
    using platform::connectGuarded;
    connectGuarded(m_guard, m_ui->Button1, &QPushButton::clicked, this, &TExpSelForm::Button1Click);
    connect(m_ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->Button3, &QPushButton::clicked, this, &TExpSelForm::Button3Click);
    bindHelpKey(*this, *m_ui->Button3);
    connectGuarded(m_guard, m_ui->FilenameEdit1Button, &QToolButton::clicked, this,
                   &TExpSelForm::FilenameEdit1ButtonClick);
    connect(m_ui->FilenameEdit1, &QLineEdit::textChanged, this, &TExpSelForm::FilenameEdit1Change);
}

TExpSelForm::~TExpSelForm() = default;

QString TExpSelForm::FileName() const
{
    return m_ui->FilenameEdit1->text();
}

bool TExpSelForm::OpenAfterExport() const
{
    return m_ui->CelNyitCB->isChecked();
}

void TExpSelForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A show event from the window system, such as a restore after minimising, is left alone;
    // otherwise the dialog would jump back to the centre and the name being edited would be
    // selected again.
    if (!event->spontaneous()) {
        if (const QScreen* screen = this->screen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
        m_guard.run([this] { FormActivate(); });
    }
}

void TExpSelForm::FormActivate()
{
    m_ui->Button1->setEnabled(false);
    // The edit keeps its name between showings, so no change signal need arrive when the dialog
    // opens. The direct call works out the button's state from the text that is there.
    FilenameEdit1Change();
    // Whatever was used last time, a name typed now replaces the one shown.
    m_ui->FilenameEdit1->setFocus(Qt::OtherFocusReason);
    m_ui->FilenameEdit1->selectAll();
}

void TExpSelForm::FilenameEdit1Change()
{
    m_ui->Button1->setEnabled(!m_ui->FilenameEdit1->text().trimmed().isEmpty());
}

void TExpSelForm::FilenameEdit1ButtonClick()
{
    platform::FileDialogRequest request;
    request.caption = QString::fromUtf8(kSaveDialogTitle);
    request.filter = QString::fromUtf8(kSaveDialogFilter);
    request.fileName = m_ui->FilenameEdit1->text();
    // Passed to the dialog as a variable, starting at the first filter entry, and read back
    // afterwards to pick the extension. An empty name means that nothing was chosen, and the edit
    // then keeps its text.
    int filterIndex = 1;
    const QString chosen = m_dialogs.saveFileNameWithFilter(request, filterIndex);
    if (!chosen.isEmpty()) {
        FilenameEdit1AfterDialog(chosen, filterIndex);
    }
}

void TExpSelForm::FilenameEdit1AfterDialog(const QString& fileName, int filterIndex)
{
    const char* extension = ".HTML";
    if (filterIndex == 2) {
        extension = ".TXT";
    } else if (filterIndex == 3) {
        extension = ".CSV";
    }
    // Replaces an extension that the name already has: "list.html" with filter entry 3 becomes
    // "list.CSV". Setting the text also updates the export button through the change signal.
    m_ui->FilenameEdit1->setText(
        QString::fromStdString(ChangeFileExt(fileName.toStdString(), extension)));
}

void TExpSelForm::Button1Click()
{
    const QString name = m_ui->FilenameEdit1->text();
    // A name that does not exist yet needs no question, so the dialog closes at once.
    if (!FileExists(name.toStdString())) {
        done(QDialog::Accepted);
        return;
    }
    // Both markers are filled by one arg call, so a "%2" inside the path itself is not replaced.
    // The absolute path shows the user which folder a relative name leads to.
    const QString text = QString::fromUtf8("%1 állomány már létezik!%2Kivánja felülírni a létező "
                                           "állományt?")
                             .arg(QFileInfo(name).absoluteFilePath(), QStringLiteral("\r"));
    switch (m_dialogs.ask(platform::MsgIcon::Question, QString::fromUtf8(kOverwriteCaption), text,
                          platform::MsgButtons::mbYesNoCancel, platform::MsgResult::idYes)) {
    case platform::MsgResult::idYes:
        done(QDialog::Accepted);
        break;
    case platform::MsgResult::idNo:
        done(QDialog::Rejected);
        break;
    // Any other answer calls no done(), so the name stays in the edit and can be changed for
    // another try.
    default:
        break;
    }
}

void TExpSelForm::Button3Click()
{
    emit HelpRequested(QString::fromLatin1(kHelpTopic));
}

} // namespace app
