#pragma once

#include <functional>
#include <optional>

#include <QString>

#include "app/gui/LabelL.h"
#include "platform/qt/HandlerGuard.h"

namespace platform {
class OpenService;
}

namespace app {

// The events around a link label's call, each with the label as sender.
using THivasElott = std::function<void(QObject* sender)>;
using THivasUtan = std::function<void(QObject* sender)>;

// A link label that opens its URLAddress when the left button is pressed on it: OnBeforeCall,
// the address opened under the hourglass cursor, OnAfterCall. No click follows the press.
class TURLLabel : public TLabelL
{
    Q_OBJECT

public:
    // The hand cursor, the current font blue and underlined, FontOnMouse green.
    explicit TURLLabel(QWidget* parent = nullptr);

    const QString& URLAddress() const { return m_urlAddress; }
    // With AUTOChange, the caption becomes the address too.
    void SetURLAddress(const QString& address);
    bool AUTOChange() const { return m_autoChange; }
    void SetAUTOChange(bool on) { m_autoChange = on; }

    // Where the address is opened; guard runs a press's call, so that a failing event is shown
    // and crosses no event loop. Until this is set a press does nothing and CallURL opens
    // nothing. Both must outlive the label.
    void SetOpener(platform::OpenService& opener, const platform::HandlerGuard& guard);

    // OnBeforeCall, the address opened (its result not examined), OnAfterCall; true.
    virtual bool CallURL();

    THivasElott OnBeforeCall;
    THivasUtan OnAfterCall;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString m_urlAddress;
    bool m_autoChange = false;
    platform::OpenService* m_opener = nullptr;
    std::optional<platform::HandlerGuard> m_guard;
};

} // namespace app
