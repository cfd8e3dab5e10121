#pragma once

#include <string>

#include <QString>

class QAbstractButton;
class QWidget;

namespace app {

class TYvHelpViewer;

// The program's one way of asking for help: sets the viewer's help file to the program's path
// with the extension ".CHM" (the case variant on disk), then shows topic, or the contents when
// topic is empty. Does nothing without a viewer (help could not start).
void ShowHelpTopic(TYvHelpViewer* viewer, const std::string& programPath, const QString& topic);

// F1 in window clicks helpButton, a "Súgó" button, while the button is shown and enabled.
// Requires: helpButton lies inside window.
void bindHelpKey(QWidget& window, QAbstractButton& helpButton);

} // namespace app
