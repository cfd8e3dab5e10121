#pragma once

#include <QIcon>
#include <QString>

class QToolBar;

namespace app {

// The icon of a tool button by its objectName: the desktop theme's icon of the button's kind,
// with our own bundled picture where the theme has none. A null icon for a name not listed.
QIcon ToolIcon(const QString& objectName);
// Gives every action of the tool bar whose objectName is listed its ToolIcon; the bar shows
// text under or beside the icons only when the desktop's style says so.
void ApplyToolIcons(QToolBar& toolBar);

} // namespace app
