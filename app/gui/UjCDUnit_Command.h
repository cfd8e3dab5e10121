#pragma once

#include <cstdint>
#include <string_view>

#include <QString>

class QWidget;

namespace db {
class TDataSet;
}

namespace platform {
class DialogService;
}

namespace app {

// What the new-disc command needs of the main window.
class TNewDiscHost
{
public:
    virtual ~TNewDiscHost() = default;

    // CatalogueOpen: true when a catalogue is open; otherwise shows its message and gives false.
    virtual bool CatalogueOpen() = 0;
    // The owner of the new-disc dialog; may be none.
    virtual QWidget* DialogOwner() = 0;
    // The setting NRHidden as it is now.
    virtual bool NRHidden() = 0;
    // CategoryByExtension of a file's full path ("D:\A\b.txt"): its TypeID, -1 for none.
    virtual std::int16_t CategoryByExtension(std::string_view fullPath) = 0;
    // The catalogue changed: CatalogueModified := true, then UpdateSaveCommands.
    virtual void SetCatalogueModified() = 0;
    // The save command Katalgusmentse1Click. Failures propagate.
    virtual void SaveCatalogue() = 0;
    // FillDiscList.
    virtual void FillDiscList() = 0;
    // Selects the last disc of the disc list (the new disc) and shows it (ListView1Click).
    virtual void SelectLastDisc() = 0;
    // The cover-printing command on the disc shown.
    virtual void PrintCover() = 0;
    // Opens the help topic.
    virtual void ShowHelp(const QString& topic) = 0;
};

// The command "Új CD beolvasása" (the main window's jCDbeolvassa1Click): stops when no
// catalogue is open; otherwise runs the new-disc dialog through dialogs with the number of the
// last disc proposed plus one. When the dialog closes with OK the catalogue is marked modified
// (and saved at once when asked), the disc list is refilled and, when asked, the new disc is
// selected and its cover printed. Otherwise every record of the disc being read is deleted and
// the modified flag is left alone.
//
// The flag is set before the immediate save, which clears it on success: a failed save leaves
// the new disc marked as unsaved; the disc list is refilled all the same and the failure then
// propagates.
//
// catalogue: the catalogue table (the data module's MemTable).
void RunNewDiscCommand(db::TDataSet& catalogue, platform::DialogService& dialogs,
                       TNewDiscHost& host);

} // namespace app
