/*
 * Binds a separately loaded library and passes file names and progress reports across its C-style
 * interface. LoadConverterLibrary resolves the exports, and m_loaded becomes true only once all of
 * them are found; the entry points test it before using a function pointer. Names travel as
 * length-prefixed byte arrays, and a progress bar travels as an untyped context with a set of
 * callbacks.
 */
#include "app/gui/SegedUnit_Converter.h"

#include <algorithm>
#include <array>
#include <utility>

#include <QProgressBar>

namespace app {

namespace {

using ShortText = std::array<unsigned char, kMaxLibraryTextLength + 1>;

// False, leaving text unset, for a name that does not fit.
bool ToShortText(const std::string& value, ShortText& text)
{
    if (value.size() > kMaxLibraryTextLength) {
        return false;
    }
    // The first byte holds the length and the characters follow: "abc" becomes 3, 'a', 'b', 'c'.
    // The array has one element more than the longest text for this byte, so a text of full length
    // has no terminating zero.
    text[0] = static_cast<unsigned char>(value.size());
    std::copy(value.begin(), value.end(), text.begin() + 1);
    return true;
}

QProgressBar* BarOf(void* context)
{
    // The context is the bar that RunConversion put into the sink, so the cast restores its real
    // type.
    return static_cast<QProgressBar*>(context);
}

void SinkSetMin(void* context, std::int32_t value)
{
    BarOf(context)->setMinimum(value);
}

void SinkSetMax(void* context, std::int32_t value)
{
    BarOf(context)->setMaximum(value);
}

// QProgressBar has no step of its own; the library moves the bar by position.
void SinkSetStep(void*, std::int32_t) {}

void SinkSetPosition(void* context, std::int32_t value)
{
    BarOf(context)->setValue(value);
}

} // namespace

std::string ConverterLibraryPath(const std::string& programPath)
{
    // The slash is kept: "/opt/app/main" gives "/opt/app/" plus the library's file name. Without a
    // slash the result is the bare file name.
    const std::size_t slash = programPath.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : programPath.substr(0, slash + 1);
    return folder + kConverterLibraryFile;
}

TVRTImportBinding::TVRTImportBinding(std::string libraryPath)
    : m_libraryPath(std::move(libraryPath))
{}

TVRTImportBinding::~TVRTImportBinding()
{
    FreeConverterLibrary();
}

bool TVRTImportBinding::LoadConverterLibrary()
{
    if (m_loaded) {
        return true;
    }
    if (!m_library.open(m_libraryPath)) {
        return true;
    }
    // The two version texts are never called, but a library without them is not ours.
    TVRTVersionTextProc destVer = nullptr;
    TVRTVersionTextProc sourceVer = nullptr;
    // The chain stops at the first export that can't be resolved, which may leave some pointers
    // already set.
    const bool complete =
        m_library.resolve("VRTConvert", m_VRTConvert) &&
        m_library.resolve("TYPConvert", m_TYPConvert) && m_library.resolve("VRTDestVer", destVer) &&
        m_library.resolve("VRTSourceVer", sourceVer) && m_library.resolve("DLLInfo", m_DLLInfo) &&
        m_library.resolve("VRTVersion", m_VRTVersion);
    if (!complete) {
        // FreeConverterLibrary would do nothing here, as m_loaded is still false; Unbind closes
        // the library and clears the partly filled pointers.
        Unbind();
        return true;
    }
    m_loaded = true;
    return true;
}

bool TVRTImportBinding::FreeConverterLibrary()
{
    if (m_loaded) {
        Unbind();
    }
    return true;
}

void TVRTImportBinding::Unbind()
{
    // The function pointers lead into the library's code and are useless once it is closed, so
    // they are cleared with it.
    m_library.close();
    m_loaded = false;
    m_VRTConvert = nullptr;
    m_TYPConvert = nullptr;
    m_DLLInfo = nullptr;
    m_VRTVersion = nullptr;
}

std::int32_t TVRTImportBinding::VRTVersion(const std::string& fileName)
{
    ShortText text{};
    if (!m_loaded || !ToShortText(fileName, text)) {
        return kCatalogueVersionUnknown;
    }
    return m_VRTVersion(text.data());
}

std::int32_t TVRTImportBinding::VRTConvert(const std::string& fileName, bool showMessages,
                                           QProgressBar* progress)
{
    return RunConversion(m_VRTConvert, fileName, showMessages, progress);
}

std::int32_t TVRTImportBinding::TYPConvert(const std::string& fileName, bool showMessages,
                                           QProgressBar* progress)
{
    return RunConversion(m_TYPConvert, fileName, showMessages, progress);
}

std::int32_t TVRTImportBinding::RunConversion(TVRTConvertProc proc, const std::string& fileName,
                                              bool showMessages, QProgressBar* progress)
{
    ShortText text{};
    if (!m_loaded || !ToShortText(fileName, text)) {
        return kConvertReadFailed;
    }
    // The sink lives on the stack for this one call, so the library can use it only until proc
    // returns. Without a bar it gets a null sink.
    TVRTProgressSink sink{progress, &SinkSetMin, &SinkSetMax, &SinkSetStep, &SinkSetPosition};
    return proc(text.data(), showMessages, progress != nullptr ? &sink : nullptr);
}

std::string TVRTImportBinding::DLLInfo()
{
    if (!m_loaded) {
        return {};
    }
    const char* info = m_DLLInfo();
    // The text is copied into a string of its own, so it stays usable after the library is
    // unloaded.
    return info != nullptr ? std::string(info) : std::string();
}

} // namespace app
