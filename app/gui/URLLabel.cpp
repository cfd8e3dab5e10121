/*
 * A left press runs CallURL through the guard stored by SetOpener, and CallURL brackets the
 * opening of the address with the two optional events. The opener is borrowed while the guard is
 * kept as a copy.
 */
#include "app/gui/URLLabel.h"

#include <QApplication>
#include <QMouseEvent>

#include "platform/qt/OpenService.h"

namespace app {
namespace {

// The hourglass cursor for the scope's lifetime.
class BusyCursor
{
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace

TURLLabel::TURLLabel(QWidget* parent) : TLabelL(parent)
{
    TLabelFont onMouse = FontOnMouse();
    onMouse.Color = Qt::green;
    SetFontOnMouse(onMouse);
}

void TURLLabel::SetURLAddress(const QString& address)
{
    m_urlAddress = address;
    // The caption follows only at this moment: switching AUTOChange on later leaves the old
    // caption until the next address is set.
    if (m_autoChange) {
        setText(address);
    }
}

void TURLLabel::SetOpener(platform::OpenService& opener, const platform::HandlerGuard& guard)
{
    m_opener = &opener;
    m_guard = guard;
}

bool TURLLabel::CallURL()
{
    if (OnBeforeCall) {
        OnBeforeCall(this);
    }
    {
        // The inner block restores the cursor before OnAfterCall runs, and also when openAddress
        // throws.
        BusyCursor busy;
        if (m_opener != nullptr) {
            m_opener->openAddress(m_urlAddress);
        }
    }
    if (OnAfterCall) {
        OnAfterCall(this);
    }
    return true;
}

void TURLLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(event);
        return;
    }
    event->accept();
    // Empty until SetOpener, so an earlier press is accepted and ends here. A direct CallURL has
    // no guard, and its exceptions reach the caller.
    if (m_guard.has_value()) {
        m_guard->run([this] { CallURL(); });
    }
}

} // namespace app
