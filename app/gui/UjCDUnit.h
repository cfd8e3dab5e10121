#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include <QDialog>
#include <QString>

#include "app/core/AboutDisk.h"
#include "app/core/UjCDUnit_Reader.h"
#include "platform/qt/HandlerGuard.h"
#include "platform/qt/MessagePump.h"

class QCloseEvent;

namespace db {
class TDataSet;
}

namespace platform {
class DialogService;
}

namespace Ui {
class TUjCDForm;
}

namespace app {

// The new-disc dialog: proposes a drive, a number and a label, checks them and reads the disc
// into the catalogue table. Like the platform's modal forms it closes only once a handler has
// returned: a cancel pressed (or the close box used) during a reading is remembered, and the
// dialog closes with it when the reading ends, staying visible until then.
class TUjCDForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr const char* kHelpTopic = "ujcdd.htm";

    // catalogue: the catalogue table the reading appends to; dialogs: every message box. Both
    // are borrowed and must outlive the form. Fills the drive box from the drive table and
    // watches the drive sources' mountinfo, so that a disc inserted meanwhile is proposed.
    TUjCDForm(db::TDataSet& catalogue, platform::DialogService& dialogs, QWidget* parent = nullptr);
    ~TUjCDForm() override;

    // NRHidden and the category of a file by its full path, for the reading.
    void SetReaderOptions(TDiscReaderOptions options);
    // The system calls of the walk; borrowed. The plain POSIX calls by default.
    void SetFileSystem(TDiscFileSystem& fileSystem);
    // The clock of the message pump; steady_clock by default.
    void SetClock(platform::MessagePump::Clock clock);

    // The dialog becomes active: resets the reading's state, picks the first CD-ROM drive,
    // proposes its label and raises a numeric SorszE by one ("0" on an empty catalogue gives 1).
    void FormActivate();
    // DiskLabE := VolumeLabelOf the picker's drive letter; empty when no drive is picked.
    void ShellComboBox1Change();
    // The start button: checks the drive, the number, the label and the disc in their order,
    // each refusal with its warning (the dialog then stays open); otherwise reads the disc and
    // closes with OK, or with Cancel when the user cancelled meanwhile. A failure part-way is
    // reported ("HIBA"); the records read so far stay.
    void Button1Click();
    // "Mégsem", also Esc: closes with Cancel; during a reading it asks first and, on Yes, stops
    // the walk at the next record; on No the dialog closes with OK when the reading ends.
    void Button2Click();
    // "Súgó": asks for the dialog's help topic.
    void SugoBClick();
    // Frees DiskInfo; runs when the dialog closes.
    void FormClose();
    // A disc was inserted (the counterpart of the shell's AutoPlay query): picks the first
    // CD-ROM drive and proposes its label.
    void QueryCancelAutoPlay();

    // The picker's path, "D:\" for drive D; empty when no drive is picked.
    QString PickerPath() const;
    // Picks the drive whose path is path ("D:\", either case); false when there is none.
    bool SetPickerPath(const QString& path);

    bool Scanning() const { return m_scanning; }
    bool CancelRequested() const { return m_cancelRequested; }
    int FolderCount() const { return m_folderCount; }
    int FileCount() const { return m_fileCount; }
    // FileID of the disc record of this dialog's reading; -1 before it exists.
    std::int32_t NewDiscId() const { return m_newDiscId; }
    // The facts of the chosen drive; none before FormActivate and after FormClose.
    const TAboutDisk* DiskInfo() const { return m_diskInfo.get(); }

    // SorszE's text.
    QString NumberText() const;
    void SetNumberText(const QString& text);
    bool CoverPrintingChecked() const;
    bool SaveAtOnceChecked() const;

signals:
    void HelpRequested(const QString& topic);

protected:
    // Esc and every other rejection run Button2Click.
    void reject() override;
    // During a reading the close box only makes the dialog close with Cancel once the reading
    // has ended.
    void closeEvent(QCloseEvent* event) override;
    // FileNL shows its path elided anew when its width changes.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Pump;
    // The dialog's result as the platform's modal form keeps it until its handler returns.
    enum class ModalResult
    {
        None,
        OK,
        Cancel
    };

    // The drive box from the current drive table, keeping the picked drive where it still
    // exists. True when a drive has a medium now that had none at the last filling.
    bool FillDrives();
    void MountsChanged();
    // Button1Click once nothing stops it: the checks, then the reading.
    void Start();
    // The checks of the start button; true when the reading may start.
    bool StartAccepted(char& letter, std::int32_t& number, std::string& label);
    bool warn(const std::string& text);
    // Appends the disc record and walks the disc; false on a failure. A cancel counts as
    // success.
    bool ReadDisc(char letter, std::int32_t number, const std::string& label);
    bool pumpScan(const TScanProgress& progress);
    void processMessages();
    // FileNL: the path being read, its middle elided to the label's width, so that a long path
    // neither widens the dialog nor moves its buttons.
    void showCurrentPath(const QString& path);
    void setInputsEnabled(bool enabled);
    void closeWithModalResult();

    std::unique_ptr<Ui::TUjCDForm> m_ui;
    db::TDataSet& m_catalogue;
    platform::DialogService& m_dialogs;
    platform::HandlerGuard m_guard;
    TDiscReaderOptions m_options;
    TDiscFileSystem* m_fileSystem;
    platform::MessagePump::Clock m_clock;
    // The instant of the pump's current call, which both the label update and the message pump
    // judge by, so that the labels change exactly when messages are processed.
    std::chrono::steady_clock::time_point m_now{};
    std::chrono::steady_clock::time_point m_lastShown{};
    bool m_progressShown = false;
    QString m_currentPath;
    platform::MessagePump m_messages;
    // "D:/mount/point" of each drive with a medium at the last filling of the drive box.
    std::set<std::string> m_mounted;

    std::unique_ptr<TAboutDisk> m_diskInfo;
    bool m_scanning = false;
    bool m_cancelRequested = false;
    int m_folderCount = 0;
    int m_fileCount = 0;
    std::int32_t m_newDiscId = -1;
    ModalResult m_modalResult = ModalResult::None;
};

} // namespace app
