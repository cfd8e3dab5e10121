/*
 * Asks for a disc and opens one catalogued path on it. Prepare has to run before the dialog is
 * shown, as it sets the drive and path from which FormActivate words the request and enables the
 * start button. The text of FNameS is the state the handlers share: EgyebDriveCBChange rewrites
 * its drive letter, and Button1Click opens whatever path it then holds.
 */
#include "app/gui/InditUnit.h"

#include <optional>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>

#include "app/core/InditUnit_Path.h"
#include "app/gui/DriveBox.h"
#include "app/gui/SegedUnit_Help.h"
#include "platform/Drives.h"
#include "platform/qt/DialogService.h"
#include "platform/qt/OpenService.h"

#include "ui_InditUnit.h"

namespace app {
namespace {

constexpr const char* kRequestText =
    "Kérem helyezze be a következő címkéjű lemezt a  %1:  maghajtóba,\nmajd nyomja le az Indít "
    "gombot:";
constexpr const char* kNoDriveText =
    "A gépen nem található CD-ROM meghajtó. Válassza ki alternatív lemezmeghajtóként azt, "
    "amelyikben a következő címkéjű lemez van,\nmajd nyomja le az Indít gombot:";
constexpr const char* kOpenFailedCaption = "Megnyitási hiba";

// Only the colon in second place is tested: "D:\A" has a drive, "\A\B" has none.
bool HasDrive(const QString& path)
{
    return path.size() >= 2 && path[1] == QLatin1Char(':');
}

} // namespace

TInditForm::TInditForm(platform::OpenService& opener, platform::DialogService& dialogs,
                       QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TInditForm>()), m_opener(opener),
      m_dialogs(dialogs), m_guard(dialogs)
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    m_ui->Image1->setPixmap(style()->standardIcon(QStyle::SP_DriveCDIcon).pixmap(32, 32));
    using platform::connectGuarded;
    connectGuarded(m_guard, m_ui->Button1, &QPushButton::clicked, this, &TInditForm::Button1Click);
    connect(m_ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->Button3, &QPushButton::clicked, this, &TInditForm::Button3Click);
    bindHelpKey(*this, *m_ui->Button3);
    // activated is emitted only for the user's choice, so the setCurrentIndex in Prepare does not
    // rewrite the path.
    connectGuarded(m_guard, m_ui->EgyebDriveCB, &QComboBox::activated, this,
                   &TInditForm::EgyebDriveCBChange);
}

TInditForm::~TInditForm() = default;

void TInditForm::Prepare(const std::string& path, const QString& discData, const std::string& drive)
{
    m_drive = drive;
    m_ui->FNameS->setText(QString::fromStdString(path));
    m_ui->DiskData->setText(discData);
    FillDriveBox(*m_ui->EgyebDriveCB, platform::currentDriveTable());
    // Drive "D" is looked up as "D:\". When no item has that data, findData gives -1, which leaves
    // the box without a choice, just as an empty drive does.
    m_ui->EgyebDriveCB->setCurrentIndex(
        drive.empty() ? -1 : m_ui->EgyebDriveCB->findData(QString::fromStdString(drive + ":\\")));
}

QString TInditForm::FNameSText() const
{
    return m_ui->FNameS->text();
}

void TInditForm::HideHelpButton()
{
    m_ui->Button3->setVisible(false);
}

void TInditForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, for example when the window is restored;
    // they leave the text and focus alone.
    if (!event->spontaneous()) {
        m_guard.run([this] { FormActivate(); });
    }
}

void TInditForm::FormActivate()
{
    m_ui->Label1->setText(
        m_drive.empty() ? QString::fromUtf8(kNoDriveText)
                        : QString::fromUtf8(kRequestText).arg(QString::fromStdString(m_drive)));
    m_ui->Button1->setEnabled(HasDrive(FNameSText()));
    // Comes after the enabling, since a disabled button cannot take the focus.
    m_ui->Button1->setFocus();
}

void TInditForm::EgyebDriveCBChange()
{
    const QString drive = m_ui->EgyebDriveCB->currentData().toString();
    if (drive.isEmpty()) {
        return;
    }
    const QString path = FNameSText();
    // With "E:\" chosen, "D:\A\b" becomes "E" and ":\A\b", while "\A\b" gets "E:" in front; both
    // give "E:\A\b".
    m_ui->FNameS->setText(HasDrive(path) ? drive.left(1) + path.mid(1) : drive.left(2) + path);
    m_ui->Button1->setEnabled(true);
}

void TInditForm::Button1Click()
{
    const std::string path = FNameSText().toStdString();
    const std::optional<std::string> native =
        NativeCataloguedPath(platform::currentDriveTable(), path);
    // The open service is asked only when the path could be turned into a native one; both
    // failures lead to the same box, which names the path's first character as the drive.
    if (!native || !m_opener.openFile(QString::fromStdString(*native))) {
        m_dialogs.showMessage(platform::MsgIcon::Error, QString::fromUtf8(kOpenFailedCaption),
                              QStringLiteral("A(z)  ") + FNameSText().left(1) +
                                  QString::fromUtf8(":  lemezegységen nem megnyitható az "
                                                    "állomány vagy nem található az állomány!"));
    }
    accept();
}

void TInditForm::Button3Click()
{
    emit HelpRequested(QString::fromLatin1(kHelpTopic));
}

} // namespace app
