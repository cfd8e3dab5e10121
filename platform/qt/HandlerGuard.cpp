#include "platform/qt/HandlerGuard.h"

#include <exception>

#include <QGuiApplication>
#include <QtDebug>

namespace platform {

bool HandlerGuard::run(const std::function<void()>& handler) const noexcept
{
    try {
        handler();
        return true;
    } catch (...) {
        showCurrentException();
        return false;
    }
}

void HandlerGuard::showCurrentException() const noexcept
{
    QString text;
    try {
        throw;
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("Unknown exception");
    }
    try {
        m_dialogs->showMessage(MsgIcon::Error, QGuiApplication::applicationDisplayName(), text);
    } catch (...) {
        // The error box itself failed: nothing is left to show it with.
        qCritical("%s", qUtf8Printable(text));
    }
}

} // namespace platform
