#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QDialog>
#include <QString>

#include "platform/qt/HandlerGuard.h"

class QFileSystemModel;

namespace Ui {
class TShowGENForm;
}

namespace platform {
class DialogService;
class MessagePump;
} // namespace platform

namespace app {

// The dialog that builds a viewer package of the open catalogue: the user picks a folder in the
// folder tree, and "A készlet előállítása!" copies the package's files into its "VortilShow"
// folder (PackageFiles), each with its progress.
class TShowGENForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr const char* kHelpTopic = "megjelenitokeszit.htm";
    static constexpr const char* kExistsCaption = "Figyelem";
    static constexpr const char* kExistsText =
        "A kiválasztott mappa már létezik!\rBiztosan ebbe a mappába másoljam az állományokat?";
    // A folder where the copies would write over their sources.
    static constexpr const char* kClashCaption = "Figyelem";
    static constexpr const char* kDoneText = "A készlet előállítása megtörtént.";
    static constexpr const char* kFailedText = "HIBA a készlet előállításakor!";
    // The pauses before and after the copies, in milliseconds.
    static constexpr int kPauseMs = 500;

    // Requires: dialogs and pump outlive the form. programPath is the running program, the
    // source of the package's program and beside which its launcher and categories lie.
    TShowGENForm(platform::DialogService& dialogs, platform::MessagePump& pump,
                 std::string programPath, QWidget* parent = nullptr);
    ~TShowGENForm() override;

    // The catalogue the package gets; shown in VRTFNameL.
    void SetCatalogueFileName(const std::string& fileName);
    // Selects folder in the folder tree (running ShellTreeView1Change); false when the tree
    // has no such folder.
    bool SetSelectedPath(const QString& folder);
    // How a pause is made; by default the windows repaint meanwhile and take no input.
    void SetPause(std::function<void(int milliseconds)> pause);

    // Both progress bars 0 and hidden, InfoTextL hidden.
    void FormActivate();
    // DefDirSt := the selected folder's path, a slash and "VortilShow".
    void ShellTreeView1Change();
    // Builds the package in DefDirSt: refuses a folder where the copies would write over their
    // own sources (PackageClash), asks before using an existing folder, creates a missing one
    // with its parents, then copies the files in order, stopping at the first failure, and tells
    // the outcome in InfoTextL. A failure names the file or folder and the cause below the
    // failure text, and takes back the files and folders that the build made.
    void CreateBClick();
    // "Súgó": asks for the dialog's help topic.
    void Button2Click();

signals:
    void HelpRequested(const QString& topic);

protected:
    bool event(QEvent* event) override;

private:
    void Pause(int milliseconds);
    // The failure text, and below it what failed and why.
    static QString FailureText(const std::string& cause);
    // Shows FailureText in InfoTextL.
    void ShowFailure(const std::string& cause);

    std::unique_ptr<Ui::TShowGENForm> m_ui;
    platform::DialogService& m_dialogs;
    platform::MessagePump& m_pump;
    platform::HandlerGuard m_guard;
    std::string m_programPath;
    std::string m_catalogueFileName;
    QFileSystemModel* m_folders = nullptr;
    std::function<void(int)> m_pause;
    bool m_activated = false;
};

} // namespace app
