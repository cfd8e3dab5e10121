#pragma once

#include <memory>
#include <vector>

#include <QString>

#include "app/core/PrUnit.h"
#include "app/core/PrintUnit_Cover.h"

class QPrinter;

namespace platform {
class DialogService;
}

namespace app {

class TPrintForm;

// The printer object of one cover printing command.
struct TPrinterDevice
{
    std::unique_ptr<TPrintBackEnd> BackEnd;
    // The printer that the wizard's print dialog sets up; none when the printer object has no
    // print dialog. Owned by BackEnd.
    QPrinter* SetupPrinter = nullptr;
};

// The installed printers of the system.
TPrinterDevice SystemPrinterDevice();

// What the cover printing command needs of the main window.
class TCoverPrintHost
{
public:
    virtual ~TCoverPrintHost() = default;

    // CatalogueOpen: true when a catalogue is open; otherwise shows its message and gives false.
    virtual bool CatalogueOpen() = 0;
    // The first selected item of the disc list: its caption (the number) and first sub-item
    // (the label). False when no disc is selected.
    virtual bool SelectedDisc(QString& number, QString& label) = 0;
    // The items of the contents list in their shown order.
    virtual std::vector<TCoverContentsItem> ContentsItems() = 0;
    // A printer object for this command.
    virtual TPrinterDevice NewPrinterDevice() = 0;
};

inline constexpr const char* kNoDiscCaption = "Nyomtatás";
inline constexpr const char* kNoDiscText =
    "Nincs kijelölt CD lemez, így nincs miről borítót nyomtatni.\rA főablakban, a CD-k közül "
    "jelöljön ki egyet, majd próbálja újra a nyomtatást.";

// The command "Lemezborító nyomtatása..." (the main window's Lemezbortnyomtatsa1Click): stops
// when no catalogue is open; tells when no disc is selected; otherwise runs the wizard with the
// disc's label and number and, when it closes with OK, prints the covers it asks for on the
// printer chosen in it, the front first. A failure of a job abandons that job and propagates;
// the printer object lives for the command only.
void RunCoverPrintCommand(TCoverPrintHost& host, TPrintForm& form,
                          platform::DialogService& dialogs);

} // namespace app
