#include "app/core/BuildSettings.h"

namespace app {

std::string ProgramVersion()
{
    return VORTIL_VERSION;
}

std::string MakerWebSite()
{
    return VORTIL_HOME_PAGE;
}

std::string MakerEMail()
{
    return VORTIL_EMAIL;
}

std::string ProductPage()
{
    return MakerWebSite() + "/hun/prg_vortil.htm";
}

} // namespace app
