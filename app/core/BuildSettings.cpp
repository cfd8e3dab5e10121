/*
 * Hands out the strings the build defines as macros, joining some of them into the maker line and
 * the product page address.
 */
#include "app/core/BuildSettings.h"

namespace app {

std::string ProgramVersion()
{
    return VORTIL_VERSION;
}

std::string MakerLine()
{
    return std::string(VORTIL_MAKER) + ", " + VORTIL_MAKER_YEAR;
}

std::string MakerWebSite()
{
    return VORTIL_WEB_SITE;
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
