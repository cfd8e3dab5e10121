/*
 * Opens the program's help in a viewer and ties the F1 key to a window's help button.
 */
#include "app/gui/SegedUnit_Help.h"

#include <QAbstractButton>
#include <QKeySequence>
#include <QShortcut>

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

void bindHelpKey(QWidget& window, QAbstractButton& helpButton)
{
    auto* key = new QShortcut(QKeySequence(Qt::Key_F1), &window);
    // The key clicks the button, so both run the same handler. isVisibleTo also rejects a button
    // whose parent inside the window is hidden. The window owns the shortcut, and the connection
    // ends with the button.
    QObject::connect(key, &QShortcut::activated, &helpButton, [&window, &helpButton] {
        if (helpButton.isVisibleTo(&window) && helpButton.isEnabled()) {
            helpButton.click();
        }
    });
}

} // namespace app
