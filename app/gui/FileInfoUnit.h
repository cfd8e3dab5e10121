#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QDialog>
#include <QString>

#include "platform/qt/HandlerGuard.h"

class QLabel;
class QShowEvent;

namespace Ui {
class TFileInfoForm;
}

namespace platform {
class DialogService;
}

namespace app {

struct TCatalogueFileInfo;

// The catalogue file information dialog: the catalogue's path, size and modification time, its
// disc and file counts and the time of its backup copy; with unsaved changes a hint says for
// three seconds that size and time are those of the last save. Created once and refilled at
// every use.
class TFileInfoForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr const char* kHelpTopic = "allomanyinfo.htm";
    static constexpr const char* kHintText =
        "A méret és módosítási dátum az utolsó mentés\radatait tartalmazza.";
    static constexpr int kHintMilliseconds = 3000;

    // Waits that many milliseconds while letting pending messages through.
    using Wait = std::function<void(int milliseconds)>;

    // Requires: dialogs outlives the form.
    explicit TFileInfoForm(platform::DialogService& dialogs, QWidget* parent = nullptr);
    ~TFileInfoForm() override;

    // The command's filling. unsavedChanges decides the hint at the next showing.
    void Fill(const std::string& fileName, const TCatalogueFileInfo& info, int discCount,
              std::int64_t fileCount, bool unsavedChanges);
    // Viewer mode: the dialog offers no help.
    void HideHelpButton();
    // The hint's wait; by default an event loop that ends after the time or when the
    // application quits.
    void SetWait(Wait wait);
    // LMDShapeHint1: shown and enabled only during the hint's wait.
    QLabel* Hint() const { return m_hint; }

    // With unsaved changes: the hint shown below and to the right of the size line for
    // kHintMilliseconds, then removed.
    void FormActivate();
    void SugoBClick();

signals:
    void HelpRequested(const QString& topic);

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::TFileInfoForm> m_ui;
    platform::HandlerGuard m_guard;
    QLabel* m_hint = nullptr;
    Wait m_wait;
    bool m_unsavedChanges = false;
};

} // namespace app
