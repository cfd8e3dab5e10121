#include "app/gui/MainUnit_ToolIcons.h"

#include <QAction>
#include <QToolBar>

// The bundled pictures live in a static library, whose resources are registered by hand; the
// registration's name is declared in the global namespace.
static void InitialiseIconResources()
{
    Q_INIT_RESOURCE(icons);
}

namespace app {
namespace {

struct TToolIconName
{
    const char* ObjectName;
    // The freedesktop.org icon name, then the bundled picture.
    const char* ThemeName;
    const char* Fallback;
};

// One line per tool button.
constexpr TToolIconName kToolIcons[] = {
    {"ToolButton7", "media-optical", ":/icons/disc.png"},
    {"ToolButton11", "document-print", ":/icons/print.png"},
    {"SaveTB", "document-save", ":/icons/save.png"},
    {"ToolButton3", "go-up", ":/icons/up.png"},
    {"ToolButton1", "edit-find", ":/icons/find.png"},
    {"ToolButton10", "view-filter", ":/icons/filter.png"},
    {"ToolButton13", "system-run", ":/icons/run.png"},
    {"ToolButton14", "document-export", ":/icons/export.png"},
    {"ToolButton9", "dialog-information", ":/icons/info.png"},
    {"ToolButton4", "help-contents", ":/icons/help.png"},
};

} // namespace

QIcon ToolIcon(const QString& objectName)
{
    static const bool registered = (InitialiseIconResources(), true);
    (void)registered;
    for (const TToolIconName& entry : kToolIcons) {
        if (objectName == QLatin1String(entry.ObjectName)) {
            return QIcon::fromTheme(QLatin1String(entry.ThemeName),
                                    QIcon(QLatin1String(entry.Fallback)));
        }
    }
    return {};
}

void ApplyToolIcons(QToolBar& toolBar)
{
    toolBar.setToolButtonStyle(Qt::ToolButtonFollowStyle);
    for (QAction* action : toolBar.actions()) {
        const QIcon icon = ToolIcon(action->objectName());
        if (!icon.isNull()) {
            action->setIcon(icon);
        }
    }
}

} // namespace app
