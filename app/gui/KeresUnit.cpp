/*
 * Drives the find window: a click on Button1 places the walk's cursor, asks the walk for the next
 * match and shows the outcome. The text of the previous search decides where a click starts: an
 * equal text continues behind the last hit, a different one goes back to the first record.
 * FormActivate resets this state, both when the window is activated and after a search without a
 * hit. Walking() guards the handlers against being entered again while a search is under way.
 */
#include "app/gui/KeresUnit.h"

#include <QCheckBox>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

#include "app/core/KeresUnit_Find.h"
#include "app/gui/SegedUnit_Help.h"
#include "platform/Convert.h"
#include "platform/qt/DialogService.h"

#include "ui_KeresUnit.h"

namespace app {
namespace {

const char* const kSearchCaption = "Keresés";
const char* const kNextCaption = "Következő";
const char* const kNotFoundText = "Nem található az adatok közt a keresett szövegrész.";

} // namespace

TKeresForm::TKeresForm(TFindWalk& walk, platform::DialogService& dialogs, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TKeresForm>()), m_walk(walk), m_dialogs(dialogs),
      m_guard(dialogs)
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    m_ui->Image1->setPixmap(style()->standardIcon(QStyle::SP_FileDialogContentsView).pixmap(32));
    platform::connectGuarded(m_guard, m_ui->Button1, &QPushButton::clicked, this,
                             &TKeresForm::Button1Click);
    connect(m_ui->Button2, &QPushButton::clicked, this, &TKeresForm::Button2Click);
    connect(m_ui->SugoB, &QPushButton::clicked, this, &TKeresForm::SugoBClick);
    bindHelpKey(*this, *m_ui->SugoB);
    connect(m_ui->FindTextE, &QLineEdit::textChanged, this, &TKeresForm::FindTextEChange);
    // textChanged reports changes alone, so the button's first state has to be set by hand.
    FindTextEChange();
}

TKeresForm::~TKeresForm() = default;

QPoint TKeresForm::PlaceFor(const QRect& mainFrame, int bottomPanelTop, int discListTop, int width)
{
    // Centred on the main window: with a frame at left 100, 800 wide, and a find window 300 wide,
    // x is 400 + 100 - 150 = 350.
    return {mainFrame.width() / 2 + mainFrame.left() - width / 2,
            bottomPanelTop + mainFrame.top() + discListTop + 50};
}

void TKeresForm::ShowFor(const QRect& mainFrame, int bottomPanelTop, int discListTop)
{
    m_walk.SetLastFoundId(-1);
    // Placed once shown: only then are the layout's width and the frame known. Nothing is
    // painted before the event loop runs again.
    show();
    move(PlaceFor(mainFrame, bottomPanelTop, discListTop, frameGeometry().width()));
    raise();
    activateWindow();
}

void TKeresForm::FormActivate()
{
    if (m_walk.Walking()) {
        return;
    }
    m_ui->Button1->setText(QString::fromUtf8(kSearchCaption));
    // With an empty last text, the next click counts as a new search and starts at the first
    // record.
    m_lastSearchText.clear();
    FindTextEChange();
    m_walk.MoveToFirst();
}

void TKeresForm::FindTextEChange()
{
    m_ui->Button1->setEnabled(!m_walk.Walking() &&
                              !platform::Trim(m_ui->FindTextE->text().toStdString()).empty());
}

void TKeresForm::Button1Click()
{
    if (m_walk.Walking()) {
        return;
    }
    const std::string text = m_ui->FindTextE->text().toStdString();
    if (text != m_lastSearchText) {
        m_walk.MoveToFirst();
    } else {
        m_walk.MoveAfterLastFound();
    }
    m_lastSearchText = text;
    // A click during the walk would start a second search on the same cursor; the button comes
    // back through FindTextEChange on both ways out.
    m_ui->Button1->setEnabled(false);
    bool found = false;
    try {
        found = m_walk.FindNextMatch(text, m_ui->KerMEGJCB->isChecked());
    } catch (...) {
        FindTextEChange();
        throw;
    }
    FindTextEChange();
    if (found) {
        m_ui->Button1->setText(QString::fromUtf8(kNextCaption));
        return;
    }
    m_dialogs.showMessage(platform::MsgIcon::None, QString::fromUtf8(kSearchCaption),
                          QString::fromUtf8(kNotFoundText));
    FormActivate();
}

void TKeresForm::Button2Click()
{
    close();
}

void TKeresForm::HideHelpButton()
{
    m_ui->SugoB->setVisible(false);
}

void TKeresForm::SugoBClick()
{
    emit HelpRequested(QString::fromLatin1(kHelpTopic));
}

bool TKeresForm::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate) {
        // The reset runs before the base class handles the activation, and inside the guard
        // because Qt calls event() directly.
        m_guard.run([this] { FormActivate(); });
    }
    return QDialog::event(event);
}

} // namespace app
