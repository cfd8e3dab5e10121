#pragma once

#include <memory>

#include <QDialog>
#include <QString>

#include "platform/qt/HandlerGuard.h"

class QShowEvent;

namespace Ui {
class TCDAdatModForm;
}

namespace db {
class TDataSet;
}

namespace platform {
class DialogService;
}

namespace app {

// The disc number and label dialog: "Lemez sorszáma:" (SorszE, at most 6 characters typed) and
// "Nyilvántartott lemezcímke:" (DiskLabE, at most 64), "Ok" enabled while both are filled and
// the number is whole, and the checks that a changed number or label is not another disc's.
// Created once and reused.
class TCDAdatModForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr const char* kHelpTopic = "cdadatmod.htm";
    static constexpr const char* kLabel1Text =
        "Most lehetősége van a CD azonosítót módosítani. \r\n\r\nÚjracimkézés nélkül a CD-n az "
        "eredeti, a programban viszont a módosított név lesz olvasható, ez félreértésekhez "
        "vezethet.";
    // The result that keeps the dialog open after a refused check.
    static constexpr int kResultNone = -1;

    // Requires: catalogue and dialogs outlive the form; the checks read the catalogue, which
    // must then be active with the catalogue fields.
    TCDAdatModForm(db::TDataSet& catalogue, platform::DialogService& dialogs,
                   QWidget* parent = nullptr);
    ~TCDAdatModForm() override;

    // The command's filling of both edits; DiskLabEChange follows.
    void SetTexts(const QString& number, const QString& label);
    QString NumberText() const;
    QString LabelText() const;
    // Viewer mode: the dialog offers no help.
    void HideHelpButton();

    // OrigNumber and OrigLabel := the edits' texts; the focus on "Ok".
    void FormActivate();
    // Either edit changed: "Ok" enabled exactly when both trimmed texts are not empty and the
    // number text is a whole number.
    void DiskLabEChange();
    // "Ok": closes with Accepted unless a changed number (checked first) or a changed label is
    // already a disc's; each clash shows its warning and keeps the dialog open.
    void Button1Click();
    void Button3Click();

signals:
    void HelpRequested(const QString& topic);

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::TCDAdatModForm> m_ui;
    db::TDataSet& m_catalogue;
    platform::DialogService& m_dialogs;
    platform::HandlerGuard m_guard;
    QString m_origNumber;
    QString m_origLabel;
};

} // namespace app
