#pragma once

#include <string>

// What the build sets for the program: its version, and the maker and its addresses (CMake cache
// variables VORTIL_MAKER, VORTIL_MAKER_YEAR, VORTIL_WEB_SITE and VORTIL_EMAIL).
namespace app {

// The program's version number ("1.2.3").
std::string ProgramVersion();
// The maker's name with the year beside it ("Brennix software, 2008").
std::string MakerLine();
// The maker's web site, an http address without a closing slash.
std::string MakerWebSite();
// The maker's e-mail address, without "mailto:".
std::string MakerEMail();
// The product page: the web site followed by "/hun/prg_vortil.htm".
std::string ProductPage();

} // namespace app
