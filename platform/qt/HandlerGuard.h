#pragma once

#include <functional>
#include <type_traits>
#include <utility>

#include <QObject>
#include <QString>

#include "platform/qt/DialogService.h"

namespace platform {

// The application's title, the caption of the general error box; the application's name until
// it is set. It is not Qt's display name, which X11 would append to every window's title.
void setApplicationTitle(const QString& title);
QString applicationTitle();

// The application's general error handler: runs a handler and shows any exception escaping it
// in the general error box (error icon, the application's title as caption, the exception's own
// text, OK), so that no exception crosses Qt's event loop.
class HandlerGuard
{
public:
    // Requires: dialogs outlives the guard and every connection made through it.
    explicit HandlerGuard(DialogService& dialogs) : m_dialogs(&dialogs) {}

    // Runs handler; true when it returned normally, false after the error box.
    bool run(const std::function<void()>& handler) const noexcept;

    // The general error box for the exception being handled. Requires: called inside a catch.
    void showCurrentException() const noexcept;

private:
    DialogService* m_dialogs;
};

// Runs handler on receiver with the signal's arguments when it takes them, else without.
template <typename Receiver, typename Handler, typename... Args>
void invokeHandler(Receiver* receiver, const Handler& handler, Args&&... args)
{
    if constexpr (std::is_invocable_v<const Handler&, Receiver*, Args&&...>) {
        std::invoke(handler, receiver, std::forward<Args>(args)...);
    } else {
        std::invoke(handler, receiver);
    }
}

// Connects signal of sender to handler, a member function of receiver that takes the signal's
// arguments or none, run inside guard. The connection ends with sender or receiver.
template <typename Sender, typename Signal, typename Receiver, typename Handler>
QMetaObject::Connection connectGuarded(const HandlerGuard& guard, Sender* sender, Signal signal,
                                       Receiver* receiver, Handler handler)
{
    return QObject::connect(sender, signal, receiver, [guard, receiver, handler](auto&&... args) {
        guard.run([&] { invokeHandler(receiver, handler, std::forward<decltype(args)>(args)...); });
    });
}

} // namespace platform
