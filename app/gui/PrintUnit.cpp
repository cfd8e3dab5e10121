/*
 * Drives a two-page wizard and turns its controls into the settings of a cover print. A printer
 * has to be lent through SetCoverPrinter before FormActivate fills the printer list, resets the
 * date and returns to page 1. NextClick then moves between the pages, and forward on the second
 * page ends in Button1Click, which accepts the dialog. No settings are stored apart from the
 * controls: Settings reads them at the moment of the call. The borrowed printer pointers may be
 * null, and the methods that use them check for that first.
 */
#include "app/gui/PrintUnit.h"

#include <exception>
#include <string>

#include <QComboBox>
#include <QDate>
#include <QEvent>
#include <QPainter>
#include <QPixmap>
#include <QPrintDialog>
#include <QPushButton>

#include "app/core/PrUnit.h"
#include "app/gui/DiscEdits.h"
#include "app/gui/SegedUnit_Help.h"
#include "platform/Convert.h"
#include "platform/DateTime.h"
#include "platform/FormatSettings.h"
#include "platform/qt/DialogService.h"

#include "ui_PrintUnit.h"

namespace app {
namespace {

using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

constexpr const char* kForwardCaption = "Tovább >>";
constexpr const char* kPrintCaption = "Nyomtatás !";

// A case seen from the front: one square, or two for the folded leaflet.
QPixmap CoverPicture(int squares)
{
    // With two squares the picture is 46 wide and 90 high. The frames start at y = 1 and y = 45; a
    // one-pixel pen draws a 43-wide rectangle over 44 pixels, so the squares touch without
    // overlapping and a one-pixel white margin stays around them.
    constexpr int kSide = 44;
    QPixmap picture(kSide + 2, squares * kSide + 2);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
    for (int i = 0; i < squares; ++i) {
        painter.drawRect(1, 1 + i * kSide, kSide - 1, kSide - 1);
        painter.drawEllipse(QPoint(1 + kSide / 2, 1 + i * kSide + kSide / 2), 6, 6);
    }
    return picture;
}

QDate ToQDate(platform::TDateTime value)
{
    const platform::CivilDateTime civil = platform::decodeDateTime(value);
    return QDate(civil.Year, civil.Month, civil.Day);
}

} // namespace

TPrintForm::TPrintForm(platform::DialogService& dialogs, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TPrintForm>()), m_dialogs(dialogs),
      m_guard(dialogs)
{
    m_ui->setupUi(this);
    m_ui->Image1->setPixmap(CoverPicture(1));
    m_ui->Image2->setPixmap(CoverPicture(2));
    // The pictures get no click handler of their own here; the filter passes their mouse events to
    // eventFilter, which does that work.
    m_ui->Image1->installEventFilter(this);
    m_ui->Image2->installEventFilter(this);
    limitDiscTyping(*m_ui->SorszEd, *m_ui->CimkeEd);
    // The date shows as it prints.
    m_ui->datePrn->setDisplayFormat(
        QString::fromStdString(platform::FormatSettings().ShortDateFormat));

    using platform::connectGuarded;
    connectGuarded(m_guard, m_ui->BackB, &QPushButton::clicked, this,
                   [](TPrintForm* form) { form->NextClick(kBack); });
    connectGuarded(m_guard, m_ui->NextB, &QPushButton::clicked, this,
                   [](TPrintForm* form) { form->NextClick(kForward); });
    connect(m_ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
    connectGuarded(m_guard, m_ui->Button3, &QPushButton::clicked, this, &TPrintForm::Button3Click);
    connect(m_ui->Button4, &QPushButton::clicked, this, &TPrintForm::Button4Click);
    bindHelpKey(*this, *m_ui->Button4);
    // The activated signal comes from a user's choice only. SelectCurrentPrinter can therefore set
    // the index from code without starting PrnNamesCBChange again.
    connectGuarded(m_guard, m_ui->PrnNamesCB, &QComboBox::activated, this,
                   &TPrintForm::PrnNamesCBChange);
}

// Defined here, where ui_PrintUnit.h makes Ui::TPrintForm complete; the header only declares it,
// and unique_ptr needs the full type to delete it.
TPrintForm::~TPrintForm() = default;

void TPrintForm::SetCoverPrinter(TVnkPrinter* printer, QPrinter* setupPrinter)
{
    m_printer = printer;
    m_setupPrinter = setupPrinter;
}

void TPrintForm::FormActivate()
{
    // The form is reused, so the names of the previous use must go before the current ones are
    // added.
    m_ui->PrnNamesCB->clear();
    if (m_printer != nullptr) {
        for (const std::string& name : m_printer->PrinterNames()) {
            m_ui->PrnNamesCB->addItem(QString::fromStdString(name));
        }
    }
    SelectCurrentPrinter();
    m_ui->datePrn->setDate(ToQDate(platform::Date()));
    ShowPage(0);
}

void TPrintForm::SelectCurrentPrinter()
{
    // An index of -1 leaves the box with nothing selected, as when no printer is lent.
    m_ui->PrnNamesCB->setCurrentIndex(m_printer != nullptr ? m_printer->CurrentPrinterIndex() : -1);
}

void TPrintForm::ShowPage(int index)
{
    m_ui->PageControl1->setCurrentIndex(index);
    // Pages count from 0, so index 1 is the second and last page; there the forward button takes
    // the print caption and going back becomes possible.
    const bool last = index == 1;
    m_ui->NextB->setText(QString::fromUtf8(last ? kPrintCaption : kForwardCaption));
    m_ui->BackB->setEnabled(last);
}

int TPrintForm::PageIndex() const
{
    return m_ui->PageControl1->currentIndex();
}

void TPrintForm::NextClick(int direction)
{
    const int page = PageIndex();
    // Back on page 0 matches no branch and does nothing. Forward goes from 0 to 1, and from 1 it
    // hands over to Button1Click, which may still keep the wizard open.
    if (direction == kBack && page != 0) {
        ShowPage(page - 1);
    } else if (direction == kForward && page == 0) {
        ShowPage(1);
    } else if (direction == kForward) {
        Button1Click();
    }
}

void TPrintForm::Button1Click()
{
    // Text made of blanks alone counts as empty for this question. The trimmed copies serve the
    // test only: Settings later passes on the text as typed.
    const bool blank = platform::Trim(m_ui->CimkeEd->text().toStdString()).empty() ||
                       platform::Trim(m_ui->SorszEd->text().toStdString()).empty();
    if (blank && m_dialogs.ask(MsgIcon::Warning, QStringLiteral("Figyelem"),
                               QString::fromUtf8(kEmptyFieldsQuestion), MsgButtons::mbYesNo,
                               MsgResult::idYes) != MsgResult::idYes) {
        // Any answer but yes keeps the wizard open with its values, so the fields can still be
        // filled in.
        return;
    }
    accept();
}

void TPrintForm::Button3Click()
{
    if (m_printer == nullptr || m_setupPrinter == nullptr) {
        return;
    }
    try {
        QPrintDialog dialog(m_setupPrinter, this);
        dialog.setObjectName(QStringLiteral("PrintDialog1"));
        dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
        if (m_dialogs.execDialog(dialog) == QDialog::Accepted) {
            // The dialog worked on m_setupPrinter directly, so m_printer has to refresh before its
            // current index is read for the list. After a cancel neither step runs.
            m_printer->RefreshPrinter();
            SelectCurrentPrinter();
        }
    } catch (const std::exception&) {
        // The printer stays as the dialog left it; printing reports what is wrong with it.
    }
}

void TPrintForm::Button4Click()
{
    emit HelpRequested(QString::fromLatin1(kHelpTopic));
}

void TPrintForm::PrnNamesCBChange(int index)
{
    if (m_printer == nullptr) {
        return;
    }
    try {
        // The index counts in the order of PrinterNames, because FormActivate added the names in
        // that order; sorting the box would select the wrong printer.
        m_printer->SelectPrinter(index);
        m_printer->RefreshPrinter();
        SelectCurrentPrinter();
    } catch (const std::exception&) {
        m_dialogs.showMessage(MsgIcon::None, QStringLiteral("Hiba"),
                              QString::fromUtf8(kUnusablePrinterText));
    }
}

void TPrintForm::Image1Click()
{
    m_ui->LabelSizeRB1->setChecked(true);
}

void TPrintForm::Image2Click()
{
    m_ui->LabelSizeRB2->setChecked(true);
}

bool TPrintForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == m_ui->Image1) {
            Image1Click();
        } else if (watched == m_ui->Image2) {
            Image2Click();
        }
    }
    // The event goes on to the base class in every case, so watching the pictures doesn't swallow
    // their events.
    return QDialog::eventFilter(watched, event);
}

void TPrintForm::SetLabelText(const QString& text)
{
    m_ui->CimkeEd->setText(text);
}

void TPrintForm::SetNumberText(const QString& text)
{
    m_ui->SorszEd->setText(text);
}

TCoverSettings TPrintForm::Settings() const
{
    TCoverSettings settings;
    // The combo index is cast straight to the enumeration, here and for Mode below. The items in
    // the form must therefore keep the order of the enumerators' values.
    settings.CoverType = static_cast<TCoverType>(m_ui->PageTypeCB->currentIndex());
    settings.DoubleSize = m_ui->LabelSizeRB2->isChecked();
    settings.CuttingFrame = m_ui->CDFrameCB->isChecked();
    settings.Label = m_ui->CimkeEd->text().toStdString();
    settings.Number = m_ui->SorszEd->text().toStdString();
    settings.Mode = static_cast<TContentMode>(m_ui->ModCB->currentIndex());
    settings.PrintDate = m_ui->YESdateRB->isChecked();
    const QDate date = m_ui->datePrn->date();
    settings.Date = platform::EncodeDate(date.year(), date.month(), date.day());
    return settings;
}

} // namespace app
