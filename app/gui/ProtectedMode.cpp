/*
 * Tells a caller whether to give up a command, after showing the user why; the caller passes in
 * the mode and must itself stop on true.
 */
#include "app/gui/ProtectedMode.h"

#include <QString>

#include "platform/qt/DialogService.h"

namespace app {
namespace {

constexpr const char* kProtectedCaption = "Vortil - Védett mód aktív!";
constexpr const char* kProtectedText =
    "A program most Védett módban fut!\r\rEz a művelet veszélyesnek ítélt, így jelenleg "
    "tiltott.\r(A védelem feloldható a Beállítások panelen)";

} // namespace

bool RefusedInProtectedMode(platform::DialogService& dialogs, bool protectedMode)
{
    // Returning false without a box lets the command go on unnoticed.
    if (!protectedMode) {
        return false;
    }
    dialogs.showMessage(platform::MsgIcon::Warning, QString::fromUtf8(kProtectedCaption),
                        QString::fromUtf8(kProtectedText));
    return true;
}

} // namespace app
