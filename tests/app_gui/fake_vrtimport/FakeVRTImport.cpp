// A stand-in for the converter library, loaded by the binding's tests through dlopen. Its
// answers show what crossed the boundary: VRTVersion gives the length byte it received,
// TYPConvert writes the received name's bytes into the file of that name, VRTConvert drives the
// progress sink. Built once more without DLLInfo, as a library the binding must refuse.
#include <cstdint>
#include <cstdio>
#include <string>

#include "converter/VRTImport.h"

namespace {

std::string NameOf(const unsigned char* text)
{
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

void PutText(unsigned char* buffer, const char* text)
{
    const std::string value(text);
    buffer[0] = static_cast<unsigned char>(value.size());
    value.copy(reinterpret_cast<char*>(buffer + 1), value.size());
}

} // namespace

extern "C" {

std::int32_t VRTVersion(const unsigned char* fileName)
{
    return fileName[0];
}

std::int32_t VRTConvert(const unsigned char*, bool showMessages, TVRTProgressSink* sink)
{
    if (sink == nullptr) {
        return -2;
    }
    sink->SetMin(sink->Context, 0);
    sink->SetMax(sink->Context, 200);
    sink->SetStep(sink->Context, 1);
    sink->SetPosition(sink->Context, 150);
    return showMessages ? -1 : -3;
}

std::int32_t TYPConvert(const unsigned char* fileName, bool, TVRTProgressSink*)
{
    const std::string name = NameOf(fileName);
    std::FILE* file = std::fopen(name.c_str(), "wb");
    if (file == nullptr) {
        return -2;
    }
    std::fwrite(name.data(), 1, name.size(), file);
    std::fclose(file);
    return 0;
}

void VRTSourceVer(unsigned char* text)
{
    PutText(text, "1.2; 1.5; 1.8");
}

void VRTDestVer(unsigned char* text)
{
    PutText(text, "2.2");
}

#ifndef FAKE_VRTIMPORT_WITHOUT_DLLINFO
const char* DLLInfo()
{
    return "VRTImport.so (teszt) - Adatállomány átalakító";
}
#endif
}
