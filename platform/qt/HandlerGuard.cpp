/*
 * Holds the process-wide title and stops exceptions at the edge of a handler, showing their text
 * through the dialog service and falling back to the log when even that throws.
 */
#include "platform/qt/HandlerGuard.h"

#include <exception>

#include <QCoreApplication>
#include <QtDebug>

namespace platform {
namespace {

QString& titleStore()
{
    static QString title;
    return title;
}

} // namespace

void setApplicationTitle(const QString& title)
{
    titleStore() = title;
}

QString applicationTitle()
{
    const QString& title = titleStore();
    return title.isEmpty() ? QCoreApplication::applicationName() : title;
}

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
        // Rethrows the exception being handled to learn its type; with none active, this would end
        // the program.
        throw;
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("Unknown exception");
    }
    try {
        m_dialogs->showMessage(MsgIcon::Error, applicationTitle(), text);
    } catch (...) {
        // The error box itself failed: nothing is left to show it with.
        qCritical("%s", qUtf8Printable(text));
    }
}

} // namespace platform
