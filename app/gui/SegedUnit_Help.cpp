#include "app/gui/SegedUnit_Help.h"

#include "app/core/SegedUnit.h"
#include "app/gui/YvHTMLHelp.h"

namespace app {

void ShowHelpTopic(TYvHelpViewer* viewer, const std::string& programPath, const QString& topic)
{
    if (viewer == nullptr) {
        return;
    }
    viewer->SetHelpFile(ProgramFileWithExt(programPath, ".CHM"));
    if (topic.isEmpty()) {
        viewer->ShowHelpContents();
    } else {
        viewer->ShowHelpTopicPage(topic);
    }
}

} // namespace app
