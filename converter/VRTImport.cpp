// The converter library's six exports. Each one creates what it needs for the call and frees it
// before it returns; nothing raised inside reaches the caller.
#include "converter/VRTImport.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "catalogue/DirKodGENUnit.h"
#include "converter/CDCnvDMUnit.h"

// Lookup by name carries no type information, so these checks tie each export to the pointer type
// the program calls it through. A changed parameter list then fails to compile here and does not
// corrupt a call at run time.
static_assert(std::is_same_v<decltype(&VRTVersion), TVRTVersionProc>);
static_assert(std::is_same_v<decltype(&VRTSourceVer), TVRTVersionTextProc>);
static_assert(std::is_same_v<decltype(&VRTDestVer), TVRTVersionTextProc>);
static_assert(std::is_same_v<decltype(&VRTConvert), TVRTConvertProc>);
static_assert(std::is_same_v<decltype(&TYPConvert), TVRTConvertProc>);
static_assert(std::is_same_v<decltype(&DLLInfo), TDLLInfoProc>);

namespace {

using namespace vrtimport;

constexpr const char* kSourceVersions = "1.2; 1.5; 1.8";
constexpr const char* kDestVersion = "2.2";

// The text DLLInfo last returned; it lives until the next call or the library's unloading.
std::string g_info;

// The length byte decides where the text ends, not a terminator: the bytes 3, 'a', 'b', 'c' give
// "abc". A null pointer gives an empty name.
std::string NameOf(const unsigned char* text)
{
    if (text == nullptr) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// Writes no terminator, and the length has to fit its single byte, so text may hold at most 255
// characters. "1.2; 1.5; 1.8" stores 13 and fills 14 bytes of the buffer.
void PutText(unsigned char* buffer, const char* text)
{
    const std::size_t length = std::strlen(text);
    buffer[0] = static_cast<unsigned char>(length);
    std::memcpy(buffer + 1, text, length);
}

// The signature probe: 1 for "TPF0", 2 for "@LHC", 0 for anything else or no readable four bytes.
int SignatureOf(const std::string& name)
{
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) {
        return 0;
    }
    char signature[4];
    const std::size_t got = std::fread(signature, 1, sizeof signature, file);
    std::fclose(file);
    if (got != sizeof signature) {
        return 0;
    }
    if (std::memcmp(signature, "TPF0", 4) == 0) {
        return 1;
    }
    return std::memcmp(signature, "@LHC", 4) == 0 ? 2 : 0;
}

// The cheap look at the first four bytes comes first, so a file that cannot be opened or has
// neither signature is answered without creating a data module. Which of the two signatures was
// found makes no difference here.
std::int32_t VersionOf(const std::string& name)
{
    if (SignatureOf(name) == 0) {
        return kCatalogueVersionUnknown;
    }
    TDataModule1 module;
    return module.DetectCatalogueVersion(name);
}

void Setup(TDataModule1& module, const unsigned char* fileName, bool showMessages,
           TVRTProgressSink* sink)
{
    module.SourceFileName = NameOf(fileName);
    module.ShowMessages = showMessages;
    module.HostProgressBar = sink;
}

} // namespace

extern "C" {

std::int32_t VRTVersion(const unsigned char* fileName)
{
    try {
        return VersionOf(NameOf(fileName));
    } catch (...) {
        return kCatalogueVersionUnknown;
    }
}

void VRTSourceVer(unsigned char* text)
{
    PutText(text, kSourceVersions);
}

void VRTDestVer(unsigned char* text)
{
    PutText(text, kDestVersion);
}

std::int32_t VRTConvert(const unsigned char* fileName, bool showMessages, TVRTProgressSink* sink)
{
    try {
        // Declared before the module, which keeps a pointer to it: locals are destroyed in reverse
        // order, so the pointer stays valid for the module's whole life.
        app::TDirKodGen codes;
        TDataModule1 module;
        Setup(module, fileName, showMessages, sink);
        module.DirKodGen = &codes;
        // Detection runs in a second, short-lived module that is gone before the conversion
        // starts.
        const std::int32_t version = VersionOf(module.SourceFileName);
        if (version == kCatalogueVersion12) {
            return module.ConvertCatalogue12();
        }
        if (version == kCatalogueVersion18) {
            return module.ConvertCatalogue18();
        }
        return version;
    } catch (...) {
        return kConvertReadFailed;
    }
}

std::int32_t TYPConvert(const unsigned char* fileName, bool showMessages, TVRTProgressSink* sink)
{
    try {
        TDataModule1 module;
        Setup(module, fileName, showMessages, sink);
        // No version check precedes this, unlike in VRTConvert, and the module gets no DirKodGen.
        return module.ConvertTypeTable();
    } catch (...) {
        return kConvertReadFailed;
    }
}

const char* DLLInfo()
{
    try {
        g_info = std::string("VRTImport.DLL (Vortil 2.2) - Adatállomány átalakító, új VRT "
                             "formátumra\r\rForrás VRT változatok: ") +
                 kSourceVersions + "\rCél VRT változat:          " + kDestVersion + "\r\r" +
                 VORTIL_MAKER_LINE + "\r" + VORTIL_CONTACT_LINE;
    } catch (...) {
        // Clearing cannot throw, so after a failure the caller still receives a valid pointer, to
        // an empty text.
        g_info.clear();
    }
    return g_info.c_str();
}
}
