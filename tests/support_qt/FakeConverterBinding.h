#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/gui/SegedUnit_Converter.h"

class QProgressBar;

namespace testsupport {

// The converter library of tests: answers the version code and results a test chose and records
// every call. An entry point called while the library is not bound records a test failure, since
// no caller may do that.
class FakeConverterBinding : public app::TConverterBinding
{
public:
    struct Call
    {
        // "Load", "Free", "VRTVersion", "VRTConvert", "TYPConvert" or "DLLInfo".
        std::string Name;
        std::string FileName;
        bool ShowMessages = false;
        QProgressBar* Progress = nullptr;
    };

    // Whether a library lies beside the program: LoadConverterLibrary binds it.
    bool LibraryPresent = true;
    // LoadConverterLibrary's attempt fails: it answers false and binds nothing.
    bool LoadFails = false;
    std::int32_t Version = app::kCatalogueVersionCurrent;
    std::int32_t ConvertResult = app::kConvertDone;
    std::int32_t TypConvertResult = app::kConvertDone;
    std::string Info = "VRTImport.so (teszt)";
    // Runs inside VRTConvert and TYPConvert before they answer: the test's conversion (rewriting
    // the file, moving the bar). May throw.
    std::function<void(const std::string& fileName, QProgressBar* progress)> OnConvert;

    const std::vector<Call>& Calls() const { return m_calls; }
    std::vector<std::string> CallNames() const
    {
        std::vector<std::string> names;
        for (const Call& call : m_calls) {
            names.push_back(call.Name);
        }
        return names;
    }

    bool LoadConverterLibrary() override
    {
        m_calls.push_back({"Load", {}, false, nullptr});
        if (LoadFails) {
            return false;
        }
        if (LibraryPresent) {
            m_loaded = true;
        }
        return true;
    }

    bool FreeConverterLibrary() override
    {
        m_calls.push_back({"Free", {}, false, nullptr});
        m_loaded = false;
        return true;
    }

    bool ConverterLoaded() const override { return m_loaded; }

    std::int32_t VRTVersion(const std::string& fileName) override
    {
        Record("VRTVersion", fileName, false, nullptr);
        return Version;
    }

    std::int32_t VRTConvert(const std::string& fileName, bool showMessages,
                            QProgressBar* progress) override
    {
        Record("VRTConvert", fileName, showMessages, progress);
        if (OnConvert) {
            OnConvert(fileName, progress);
        }
        return ConvertResult;
    }

    std::int32_t TYPConvert(const std::string& fileName, bool showMessages,
                            QProgressBar* progress) override
    {
        Record("TYPConvert", fileName, showMessages, progress);
        if (OnConvert) {
            OnConvert(fileName, progress);
        }
        return TypConvertResult;
    }

    std::string DLLInfo() override
    {
        Record("DLLInfo", {}, false, nullptr);
        return Info;
    }

private:
    void Record(const char* name, const std::string& fileName, bool showMessages,
                QProgressBar* progress)
    {
        if (!m_loaded) {
            ADD_FAILURE() << name << " called while the converter library is not bound";
        }
        m_calls.push_back({name, fileName, showMessages, progress});
    }

    bool m_loaded = false;
    std::vector<Call> m_calls;
};

} // namespace testsupport
