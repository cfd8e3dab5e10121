#pragma once

#include "app/core/DMUnit_Data.h"

namespace platform {
class DialogService;
class MessagePump;
} // namespace platform

namespace app {

class TBetoltesProgForm;

// The texts MemTableProgress shows for a load and a save.
inline constexpr const char* kProgressLoadText = "Betöltés folyamatban, kérem várjon...";
inline constexpr const char* kProgressSaveText = "Adatok tárolása folyamatban, kérem várjon...";

// The data module: the catalogue's tables with the progress window of their loads and saves and
// the no-catalogue error box. One instance, created after the main window and living until the
// program ends.
class TDM : public TCatalogueData
{
public:
    TDM() = default;

    // The window MemTableProgress shows and the pump it lets pending messages through; both
    // must outlive this data module, or be detached with nullptr first.
    void SetProgressWindow(TBetoltesProgForm* form, platform::MessagePump* pump);
    TBetoltesProgForm* ProgressWindow() const { return m_progressForm; }

    // MemTable.OnProgress: shows the progress window at 0 of a load or a save with its text, moves
    // the bar for 1 to 98, hides the window above 99; ignores other codes. The window is modal
    // and pending messages are processed without user input, so the other windows only repaint.
    void MemTableProgress(db::TDataSet& dataSet, int percentage,
                          dmq::TdmqProgressCode code) override;

    // True when MemTable is active; otherwise shows the no-catalogue error box through dialogs
    // and returns false.
    bool CatalogueOpen(platform::DialogService& dialogs) const;

private:
    TBetoltesProgForm* m_progressForm = nullptr;
    platform::MessagePump* m_pump = nullptr;
};

} // namespace app
