/*
 * Shows help pages in a single window that is created on the first request with an existing file
 * and then reused. The Show methods go through WindowOn, which resolves the file and opens it, and
 * they do nothing when it gives null. The window shares ownership of the library that
 * StartHtmlHelp loaded.
 */
#include "app/gui/YvHTMLHelp.h"

#include <utility>

#include "app/core/SegedUnit.h"
#include "app/gui/HelpWindow.h"
#include "platform/qt/DialogService.h"

namespace app {

TYvHelpViewer::TYvHelpViewer(std::shared_ptr<const TChmLibrary> library)
    : m_library(std::move(library))
{}

TYvHelpViewer::~TYvHelpViewer()
{
    CloseAllHelp();
}

std::string TYvHelpViewer::GetHelpFileName(const std::string& name) const
{
    // An empty name stands for m_helpFile. The result is empty when no name is left or the file
    // does not exist.
    const std::string& candidate = name.empty() ? m_helpFile : name;
    return !candidate.empty() && FileExists(candidate) ? candidate : std::string();
}

THelpWindow* TYvHelpViewer::WindowOn(const std::string& fileName)
{
    const std::string found = GetHelpFileName(fileName);
    if (found.empty()) {
        return nullptr;
    }
    if (m_window == nullptr) {
        m_window = std::make_unique<THelpWindow>(m_library);
    }
    // If the file cannot be opened the caller gets null, but the window is kept for the next
    // request.
    return m_window->OpenFile(found) ? m_window.get() : nullptr;
}

void TYvHelpViewer::ShowHelpContents()
{
    if (THelpWindow* window = WindowOn({})) {
        window->ShowContents();
    }
}

void TYvHelpViewer::ShowHelpKeyword(const QString& keyword)
{
    if (THelpWindow* window = WindowOn({})) {
        window->ShowKeyword(keyword);
    }
}

void TYvHelpViewer::ShowHelpTopicPage(const QString& topic)
{
    if (THelpWindow* window = WindowOn({})) {
        window->ShowTopic(topic);
    }
}

void TYvHelpViewer::ShowHelpContext(int context, const std::string& fileName)
{
    if (THelpWindow* window = WindowOn(fileName)) {
        // A negative context wraps around, so -1 is passed as 4294967295.
        window->ShowContext(static_cast<std::uint32_t>(context));
    }
}

void TYvHelpViewer::CloseAllHelp()
{
    if (m_window != nullptr) {
        // Closes the window without releasing it, so a later request can use it again.
        m_window->close();
    }
}

std::unique_ptr<TYvHelpViewer> StartHtmlHelp(platform::DialogService& dialogs,
                                             const std::string& libraryPath)
{
    std::shared_ptr<const TChmLibrary> library = TChmLibrary::Load(libraryPath);
    if (library == nullptr) {
        dialogs.showMessage(platform::MsgIcon::Warning,
                            QString::fromLatin1(TYvHelpViewer::kWarningCaption),
                            QString::fromLatin1(TYvHelpViewer::kWarningText));
        // Null means running without help, so callers must check the result.
        return nullptr;
    }
    return std::make_unique<TYvHelpViewer>(std::move(library));
}

} // namespace app
