#pragma once

namespace platform {
class DialogService;
}

namespace app {

// The refusal of a command judged dangerous: with protectedMode on, shows the protected-mode
// box ("Vortil - Védett mód aktív!", warning icon) and returns true; otherwise shows nothing.
bool RefusedInProtectedMode(platform::DialogService& dialogs, bool protectedMode);

} // namespace app
