#pragma once

#include <string>

// What the build sets for the program: its version and the maker's addresses (CMake cache
// variables VORTIL_HOME_PAGE and VORTIL_EMAIL).
namespace app {

// The program's version number ("1.2.3").
std::string ProgramVersion();
// The maker's web site, an http address without a closing slash.
std::string MakerWebSite();
// The maker's e-mail address, without "mailto:".
std::string MakerEMail();
// The product page: the web site followed by "/hun/prg_vortil.htm".
std::string ProductPage();

} // namespace app
