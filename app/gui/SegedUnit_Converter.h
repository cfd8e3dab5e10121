#pragma once

#include <cstdint>
#include <string>

#include "converter/VRTImport.h"
#include "platform/SharedLibrary.h"

class QProgressBar;

// The binding of the converter library VRTImport, which the program loads from its own folder
// only for the moments it needs it: a catalogue's conversion check, a category-file conversion,
// the about box.
namespace app {

using vrtimport::kCatalogueVersion12;
using vrtimport::kCatalogueVersion18;
using vrtimport::kCatalogueVersionCurrent;
using vrtimport::kCatalogueVersionUnknown;
using vrtimport::kConvertBackupFailed;
using vrtimport::kConvertDone;
using vrtimport::kConvertReadFailed;
using vrtimport::kConvertWriteFailed;
using vrtimport::kMaxLibraryTextLength;

// The library's file beside the program.
inline constexpr const char* kConverterLibraryFile = "VRTImport.so";

// The library as the program calls it; tests put a double in its place. Every caller pairs one
// LoadConverterLibrary with one FreeConverterLibrary around its calls, and calls an entry point
// only while ConverterLoaded() holds.
//
// A file name longer than kMaxLibraryTextLength bytes never reaches the library, since the cut
// name could name another file, which would then be converted in place: VRTVersion answers
// kCatalogueVersionUnknown and the conversions kConvertReadFailed.
class TConverterBinding
{
public:
    virtual ~TConverterBinding() = default;

    // Loads and binds the library unless it is bound already. True also when it did not load
    // (callers test ConverterLoaded); false only when the attempt itself failed.
    virtual bool LoadConverterLibrary() = 0;
    // Unloads the library when it is bound; the binding is not counted, so this ends every
    // caller's binding. Always true.
    virtual bool FreeConverterLibrary() = 0;
    virtual bool ConverterLoaded() const = 0;

    // Requires: ConverterLoaded(). kCatalogueVersionUnknown, 12, 18 or 20.
    virtual std::int32_t VRTVersion(const std::string& fileName) = 0;
    // Requires: ConverterLoaded(). Converts the catalogue file in place; a conversion result
    // code, or the version code when no conversion was needed or possible. progress may be null.
    virtual std::int32_t VRTConvert(const std::string& fileName, bool showMessages,
                                    QProgressBar* progress) = 0;
    // Requires: ConverterLoaded(). Converts the category file in place; a conversion result code.
    virtual std::int32_t TYPConvert(const std::string& fileName, bool showMessages,
                                    QProgressBar* progress) = 0;
    // Requires: ConverterLoaded(). The library's information text.
    virtual std::string DLLInfo() = 0;
};

// The library file of the program at programPath: its folder followed by kConverterLibraryFile.
std::string ConverterLibraryPath(const std::string& programPath);

// The real library, loaded on an absolute path. A library lacking one of the six
// exports is refused as if it were missing. Called without a bound library, the entry points
// answer kCatalogueVersionUnknown, kConvertReadFailed and an empty text.
class TVRTImportBinding : public TConverterBinding
{
public:
    // libraryPath: absolute (see ConverterLibraryPath). Nothing is loaded yet.
    explicit TVRTImportBinding(std::string libraryPath);
    // Unloads the library when it is bound.
    ~TVRTImportBinding() override;
    TVRTImportBinding(const TVRTImportBinding&) = delete;
    TVRTImportBinding& operator=(const TVRTImportBinding&) = delete;

    const std::string& LibraryPath() const { return m_libraryPath; }

    bool LoadConverterLibrary() override;
    bool FreeConverterLibrary() override;
    bool ConverterLoaded() const override { return m_loaded; }
    std::int32_t VRTVersion(const std::string& fileName) override;
    std::int32_t VRTConvert(const std::string& fileName, bool showMessages,
                            QProgressBar* progress) override;
    std::int32_t TYPConvert(const std::string& fileName, bool showMessages,
                            QProgressBar* progress) override;
    std::string DLLInfo() override;

private:
    void Unbind();
    std::int32_t RunConversion(TVRTConvertProc proc, const std::string& fileName, bool showMessages,
                               QProgressBar* progress);

    std::string m_libraryPath;
    platform::SharedLibrary m_library;
    bool m_loaded = false;
    TVRTConvertProc m_VRTConvert = nullptr;
    TVRTConvertProc m_TYPConvert = nullptr;
    TDLLInfoProc m_DLLInfo = nullptr;
    TVRTVersionProc m_VRTVersion = nullptr;
};

} // namespace app
