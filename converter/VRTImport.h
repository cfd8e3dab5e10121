#pragma once

#include <cstddef>
#include <cstdint>

// The C interface of the converter library VRTImport, which the program loads from its own folder
// only for the moments it needs it and binds export by export (by name). The library and the
// program both build against this header.
//
// Texts are in the system's code page (UTF-8). A length-prefixed text is one length byte (0 to
// 255) followed by that many bytes; the callee copies it on entry. Nothing allocated on one side
// is freed on the other, and no exception crosses the boundary.

#if defined(VRTIMPORT_LIBRARY)
#define VRTIMPORT_EXPORT __attribute__((visibility("default")))
#else
#define VRTIMPORT_EXPORT
#endif

extern "C" {

// The caller's progress bar, which the library drives during one call only, on the caller's
// thread: minimum, maximum, step and position.
struct TVRTProgressSink
{
    void* Context;
    void (*SetMin)(void* context, std::int32_t value);
    void (*SetMax)(void* context, std::int32_t value);
    void (*SetStep)(void* context, std::int32_t value);
    void (*SetPosition)(void* context, std::int32_t value);
};

// "VRTConvert" and "TYPConvert": file name, show-messages flag, progress sink or null.
using TVRTConvertProc = std::int32_t (*)(const unsigned char* fileName, bool showMessages,
                                         TVRTProgressSink* sink);
// "VRTSourceVer" and "VRTDestVer": a length-prefixed text into the caller's 256-byte buffer.
using TVRTVersionTextProc = void (*)(unsigned char* text);
// "DLLInfo": a zero-terminated text owned by the library, valid until its next call or the
// library's unloading.
using TDLLInfoProc = const char* (*)();
// "VRTVersion": the version code of a catalogue file.
using TVRTVersionProc = std::int32_t (*)(const unsigned char* fileName);

// The six exports, defined by the library only.
VRTIMPORT_EXPORT std::int32_t VRTVersion(const unsigned char* fileName);
VRTIMPORT_EXPORT void VRTSourceVer(unsigned char* text);
VRTIMPORT_EXPORT void VRTDestVer(unsigned char* text);
// Converts the catalogue file in place when it is of an older version; a conversion result, or
// the version code when no conversion was needed or possible (the file is then untouched).
VRTIMPORT_EXPORT std::int32_t VRTConvert(const unsigned char* fileName, bool showMessages,
                                         TVRTProgressSink* sink);
// Converts the category file in place; a conversion result.
VRTIMPORT_EXPORT std::int32_t TYPConvert(const unsigned char* fileName, bool showMessages,
                                         TVRTProgressSink* sink);
VRTIMPORT_EXPORT const char* DLLInfo();
}

namespace vrtimport {

// The longest text a length-prefixed text holds.
inline constexpr std::size_t kMaxLibraryTextLength = 255;
// The size of the buffer the version texts are written into.
inline constexpr std::size_t kVersionTextBufferSize = 256;

// Version codes of VRTVersion. Part of the library's interface; never renumber.
inline constexpr std::int32_t kCatalogueVersionUnknown = 0;
inline constexpr std::int32_t kCatalogueVersion12 = 12;
inline constexpr std::int32_t kCatalogueVersion18 = 18;
inline constexpr std::int32_t kCatalogueVersionCurrent = 20;
// Results of the conversions besides the version codes VRTConvert passes through: done, backup
// copy failed, reading or converting failed, writing the result (its temporary file, or that
// file over the source) failed.
inline constexpr std::int32_t kConvertDone = 0;
inline constexpr std::int32_t kConvertBackupFailed = -1;
inline constexpr std::int32_t kConvertReadFailed = -2;
inline constexpr std::int32_t kConvertWriteFailed = -3;

} // namespace vrtimport
