#pragma once

#include <memory>
#include <string>

#include <QString>

#include "app/core/ChmFile.h"

namespace platform {
class DialogService;
}

namespace app {

class THelpWindow;

// The program's help viewer: contents, keyword, topic and context requests on a compiled help
// file, shown in the one help window (created at the first request that finds its file).
class TYvHelpViewer
{
public:
    static constexpr const char* kViewerName = "HtmlHelp";
    static constexpr const char* kWarningCaption = "Warning!";
    static constexpr const char* kWarningText =
        "Unable to view HTML help (*.chm). Update windows help system. Get new \"HHCTRL.OCX\" "
        "library.";

    // Requires: library is loaded.
    explicit TYvHelpViewer(std::shared_ptr<const TChmLibrary> library);
    // Closes the help window.
    ~TYvHelpViewer();
    TYvHelpViewer(const TYvHelpViewer&) = delete;
    TYvHelpViewer& operator=(const TYvHelpViewer&) = delete;

    // The application's help file, which the requests without a file name use.
    void SetHelpFile(std::string fileName) { m_helpFile = std::move(fileName); }
    const std::string& HelpFile() const { return m_helpFile; }
    // name when given, else the help file; empty when no file of that name exists.
    std::string GetHelpFileName(const std::string& name) const;

    // Each request does nothing, and shows nothing, when its help file does not exist or cannot
    // be read.
    void ShowHelpContents();
    void ShowHelpKeyword(const QString& keyword);
    void ShowHelpTopicPage(const QString& topic);
    void ShowHelpContext(int context, const std::string& fileName);
    // Closes every help window.
    void CloseAllHelp();

    // The help window; nullptr before the first request that found its file.
    THelpWindow* Window() const { return m_window.get(); }

private:
    // The help window on fileName's help file, or nullptr when there is none to show.
    THelpWindow* WindowOn(const std::string& fileName);

    std::shared_ptr<const TChmLibrary> m_library;
    std::string m_helpFile;
    std::unique_ptr<THelpWindow> m_window;
};

// The start of the help system, before the program's windows: loads chmlib from libraryPath.
// When it cannot, shows the warning (kWarningCaption, kWarningText) once through dialogs and
// gives nullptr: the program runs on without help.
std::unique_ptr<TYvHelpViewer>
StartHtmlHelp(platform::DialogService& dialogs,
              const std::string& libraryPath = TChmLibrary::kDefaultPath);

} // namespace app
