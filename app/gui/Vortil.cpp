// The program block: the application object, the windows and the data module in their order,
// then the message loop.
#include <memory>
#include <string>
#include <vector>

#include <QApplication>

#include "app/core/SegedUnit.h"
#include "app/gui/BeallitasokUnit.h"
#include "app/gui/BetoltesProgUnit.h"
#include "app/gui/DMUnit.h"
#include "app/gui/MainUnit.h"
#include "app/gui/SegedUnit_Converter.h"
#include "app/gui/YvHTMLHelp.h"
#include "platform/Registry.h"
#include "platform/qt/DialogService.h"
#include "platform/qt/MessagePump.h"
#include "platform/qt/OpenService.h"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    app::InitialiseApplication();

    platform::QtDialogService dialogs;
    platform::MessagePump pump;
    platform::QtOpenService opener;
    const std::string programPath = app::RunningProgramPath();
    // Help starts before the windows, as the help binding's unit initialisation does.
    const std::unique_ptr<app::TYvHelpViewer> help = app::StartHtmlHelp(dialogs);

    // The main window comes before the data module, so its creation touches no table.
    app::TMainForm mainForm(dialogs, pump,
                            {programPath, std::vector<std::string>(argv + 1, argv + argc),
                             platform::TRegistry::DefaultPrefix()});
    app::TDM dm;
    app::TBetoltesProgForm betoltesProgForm;
    app::TBeallitasokForm beallitasokForm(&mainForm);
    app::TVRTImportBinding converter(app::ConverterLibraryPath(programPath));
    dm.SetProgressWindow(&betoltesProgForm, &pump);
    mainForm.SetParts({&dm, &betoltesProgForm, &beallitasokForm, &converter, help.get(), &opener});

    mainForm.show();
    const int result = QApplication::exec();
    dm.SetProgressWindow(nullptr, nullptr);
    return result;
}
