// The viewer launcher's program block: starts the package's viewer program and ends.
#include <cstdlib>
#include <iostream>
#include <string>

#include <QApplication>
#include <QString>

#include "launcher/VortilShow.h"
#include "platform/Process.h"
#include "platform/qt/DialogService.h"

namespace {

// Without a display Qt could not start: the failure goes to standard error.
bool displayAvailable()
{
    // One non-empty variable is enough, and one set to an empty string counts as missing.
    // QT_QPA_PLATFORM counts too, since a platform such as offscreen needs no display server.
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    launcher::LauncherServices services;
    services.Spawn = platform::spawnProgram;
    services.Loader = platform::programInterpreter();
    // QApplication takes argc by reference, so it is captured that way; main's own argc outlives
    // the RunLauncher call.
    services.ShowError = [&argc, argv](const std::string& caption, const std::string& text) {
        if (!displayAvailable()) {
            std::string lines = text;
            for (char& c : lines) {
                // On a terminal a bare '\r' only returns to the line start, so the second line
                // would overwrite "HIBA!".
                c = c == '\r' ? '\n' : c;
            }
            std::cerr << caption << ": " << lines << '\n';
            return;
        }
        // Built only once a start has failed, so a successful launch never needs a display.
        QApplication application(argc, argv);
        platform::QtDialogService dialogs;
        dialogs.showMessage(platform::MsgIcon::None, QString::fromUtf8(caption),
                            QString::fromUtf8(text));
    };
    return launcher::RunLauncher(platform::runningProgramPath(), services);
}
