/*
 * Fills the about box from the program's own texts and wires its links. The two address links work
 * through the opener, while LabelL1 loads the converter library just for the time its information
 * is shown. The dialogs and the converter are held by reference, so the box does not own them.
 */
#include "app/gui/AboutUnit.h"

#include <QPalette>
#include <QPushButton>
#include <QString>

#include "app/core/BuildSettings.h"
#include "app/gui/SegedUnit_Converter.h"
#include "platform/qt/DialogService.h"

#include "ui_AboutUnit.h"

namespace app {

TAboutForm::TAboutForm(platform::DialogService& dialogs, TConverterBinding& converter,
                       platform::OpenService& opener, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TAboutForm>()), m_dialogs(dialogs),
      m_converter(converter), m_guard(dialogs)
{
    m_ui->setupUi(this);
    QPalette navy = m_ui->Label1->palette();
    navy.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80));
    m_ui->Label1->setPalette(navy);
    m_ui->Label4->setText(QStringLiteral("Készítette: ") + QString::fromStdString(MakerLine()));
    m_ui->VersionL->setText(QStringLiteral("Változat: ") +
                            QString::fromStdString(ProgramVersion()));

    const QString web = QString::fromStdString(MakerWebSite());
    const QString mail = QString::fromStdString(MakerEMail());
    m_ui->URLLabel1->setText(QStringLiteral("WEB: ") + web);
    m_ui->URLLabel1->SetURLAddress(web);
    m_ui->URLLabel2->setText(QStringLiteral("EMail: ") + mail);
    m_ui->URLLabel2->SetURLAddress(QStringLiteral("mailto:") + mail);
    // The casts give the braced list a single element type, which the loop needs.
    for (TLabelL* link : {static_cast<TLabelL*>(m_ui->URLLabel1),
                          static_cast<TLabelL*>(m_ui->URLLabel2), m_ui->LabelL1}) {
        UseFormLinkFonts(*link);
    }
    m_ui->URLLabel1->SetOpener(opener, m_guard);
    m_ui->URLLabel2->SetOpener(opener, m_guard);

    platform::connectGuarded(m_guard, m_ui->LabelL1, &TLabelL::clicked, this,
                             &TAboutForm::LabelL1Click);
    connect(m_ui->Button1, &QPushButton::clicked, this, &QDialog::accept);
}

// Defined here, where Ui::TAboutForm is complete, because unique_ptr must see the whole type to
// delete it.
TAboutForm::~TAboutForm() = default;

void TAboutForm::LabelL1Click()
{
    m_converter.LoadConverterLibrary();
    // Unloaded however the box ends.
    struct Unload
    {
        TConverterBinding& converter;
        // Runs after showMessage returns, when the library turned out not to be loaded, and when a
        // call below throws. A throw from LoadConverterLibrary itself comes before this object
        // exists, so nothing is freed then.
        ~Unload() { converter.FreeConverterLibrary(); }
    } unload{m_converter};
    if (m_converter.ConverterLoaded()) {
        m_dialogs.showMessage(platform::MsgIcon::None, QString::fromUtf8(kConverterInfoCaption),
                              QString::fromStdString(m_converter.DLLInfo()));
    }
}

} // namespace app
