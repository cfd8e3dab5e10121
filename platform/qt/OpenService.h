#pragma once

#include <QString>

namespace platform {

// Opens files, folders and addresses with the desktop's program for them (the shell's "open").
// Nothing is ever run through a command line built from the name. Injected, so that tests
// record what would be opened.
class OpenService
{
public:
    virtual ~OpenService() = default;

    // Opens the existing file or folder at the native path. False, without asking the desktop,
    // when nothing exists there; false too when the desktop cannot open it.
    virtual bool openFile(const QString& path) = 0;
    // Opens a web or mail address ("http://...", "mailto:..."); false when the desktop cannot.
    virtual bool openAddress(const QString& address) = 0;
};

// The service on QDesktopServices::openUrl.
class QtOpenService : public OpenService
{
public:
    bool openFile(const QString& path) override;
    bool openAddress(const QString& address) override;
};

} // namespace platform
