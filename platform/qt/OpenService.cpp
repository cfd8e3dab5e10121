/*
 * Checks a path or address first and hands only plausible ones to the desktop as a URL.
 */
#include "platform/qt/OpenService.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace platform {

bool QtOpenService::openFile(const QString& path)
{
    const QFileInfo file(path);
    if (path.isEmpty() || !file.exists()) {
        return false;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(file.absoluteFilePath()));
}

bool QtOpenService::openAddress(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    // A bare "page.html" parses as a valid relative URL, so the scheme is required too.
    if (!url.isValid() || url.scheme().isEmpty()) {
        return false;
    }
    return QDesktopServices::openUrl(url);
}

} // namespace platform
