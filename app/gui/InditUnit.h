#pragma once

#include <memory>
#include <string>

#include <QDialog>
#include <QString>

#include "platform/qt/HandlerGuard.h"

class QShowEvent;

namespace Ui {
class TInditForm;
}

namespace platform {
class DialogService;
class OpenService;
} // namespace platform

namespace app {

// The start dialog: asks for the disc in the first CD-ROM drive, shows the disc (DiskData) and
// the catalogued file or folder's path (FNameS), lets the user pick another drive
// (EgyebDriveCB) and opens the path's file or folder through the open service ("Indít").
// Created once and reused.
class TInditForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr const char* kHelpTopic = "Indit.htm";

    // Requires: opener and dialogs outlive the form.
    TInditForm(platform::OpenService& opener, platform::DialogService& dialogs,
               QWidget* parent = nullptr);
    ~TInditForm() override;

    // The command's filling: path is the virtual path "D:\A\B\name" (or, with no CD-ROM drive,
    // the path below the root, "\A\B\name"), discData the disc's number " : " label, drive the
    // first CD-ROM drive's letter or empty for none. The drive box is refilled from the drive
    // table with that drive chosen.
    void Prepare(const std::string& path, const QString& discData, const std::string& drive);
    QString FNameSText() const;
    // Viewer mode: the dialog offers no help.
    void HideHelpButton();

    // Label1 asks for the disc in the drive (or, with none, for a drive to be chosen); the focus
    // on "Indít", which needs a drive.
    void FormActivate();
    // The drive box's choice: only the path's drive letter changes (or the letter is put before
    // a path without one).
    void EgyebDriveCBChange();
    // "Indít": the path's file or folder opened; when it does not exist or cannot be opened, the
    // "Megnyitási hiba" box. The dialog closes either way.
    void Button1Click();
    void Button3Click();

signals:
    void HelpRequested(const QString& topic);

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::TInditForm> m_ui;
    platform::OpenService& m_opener;
    platform::DialogService& m_dialogs;
    platform::HandlerGuard m_guard;
    std::string m_drive;
};

} // namespace app
