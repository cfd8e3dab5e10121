#pragma once

#include <memory>
#include <string>

#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QString>

#include "platform/qt/HandlerGuard.h"

namespace Ui {
class TKeresForm;
}

namespace app {

class TFindWalk;

// The find window: modeless and on top of the other windows, so that "Következő" can be
// pressed again and again. Every activation starts the search over from the first record,
// except while a walk runs.
class TKeresForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr const char* kHelpTopic = "kereses.htm";

    // Requires: walk and dialogs outlive the form.
    TKeresForm(TFindWalk& walk, platform::DialogService& dialogs, QWidget* parent = nullptr);
    ~TKeresForm() override;

    // The window's place for a main window whose frame is mainFrame, whose bottom panel's top
    // is bottomPanelTop and whose disc list's top is discListTop (each within its parent), for
    // a find window width wide.
    static QPoint PlaceFor(const QRect& mainFrame, int bottomPanelTop, int discListTop, int width);
    // The find command once a catalogue is open: LastFoundId := -1, the window placed by
    // PlaceFor and shown without waiting.
    void ShowFor(const QRect& mainFrame, int bottomPanelTop, int discListTop);

    // The text of the previous search; empty after every activation.
    const std::string& LastSearchText() const { return m_lastSearchText; }

    // Resets the search to the first record: "Keresés" on Button1, LastSearchText empty, the
    // catalogue cursor on the first record. Does nothing while a walk runs.
    void FormActivate();
    // Button1 is enabled exactly when no walk runs and the text, trimmed, is not empty.
    void FindTextEChange();
    // Continues after the last hit when the text is the one searched before, else starts at
    // the first record; shows the next hit, or says that there is none and starts over.
    void Button1Click();
    void Button2Click();
    void SugoBClick();
    // Viewer mode: the window offers no help.
    void HideHelpButton();

signals:
    void HelpRequested(const QString& topic);

protected:
    bool event(QEvent* event) override;

private:
    std::unique_ptr<Ui::TKeresForm> m_ui;
    TFindWalk& m_walk;
    platform::DialogService& m_dialogs;
    platform::HandlerGuard m_guard;
    std::string m_lastSearchText;
};

} // namespace app
