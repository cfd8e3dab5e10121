// The application's set-up, start-up at the main window's first show or activation, the
// viewer-mode set-up and shut-down.
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTranslator>

#include "app/core/KatUnit_Categories.h"
#include "app/core/SegedUnit.h"
#include "app/gui/BetoltesProgUnit.h"
#include "app/gui/CDAdatModUnit.h"
#include "app/gui/DMUnit.h"
#include "app/gui/FileInfoUnit.h"
#include "app/gui/InditUnit.h"
#include "app/gui/KeresUnit.h"
#include "app/gui/MainUnit.h"
#include "app/gui/MainUnit_Models.h"
#include "app/gui/SegedUnit_Converter.h"
#include "app/gui/SzuresUnit.h"
#include "platform/FileReplace.h"
#include "platform/qt/MessagePump.h"

#include "ui_MainUnit.h"

namespace app {
namespace {

using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

} // namespace

void InitialiseApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Vortil"));
    platform::setApplicationTitle(QStringLiteral("Vortil Lemezkatalógus"));
    // Installed once per application, as its child; without the file Qt's texts stay English.
    QCoreApplication* application = QCoreApplication::instance();
    const QString name = QStringLiteral("QtTranslation");
    if (application->findChild<QTranslator*>(name, Qt::FindDirectChildrenOnly) != nullptr) {
        return;
    }
    std::unique_ptr<QTranslator> translator =
        LoadQtTranslation(QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (translator != nullptr) {
        translator->setObjectName(name);
        QCoreApplication::installTranslator(translator.get());
        translator.release()->setParent(application);
    }
}

std::unique_ptr<QTranslator> LoadQtTranslation(const QString& folder)
{
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_hu"), folder)) {
        return nullptr;
    }
    return translator;
}

// The first start's view of the main window.
class TMainForm::FirstStartHost : public TFirstStartHost
{
public:
    explicit FirstStartHost(TMainForm& form) : m_form(form) {}

    void SetSaveDialogFileName(const std::string& fileName) override
    {
        m_form.m_saveDialog1.fileName = QString::fromStdString(fileName);
    }
    std::string CreateCatalogue() override
    {
        m_form.CreateCatalogue();
        return m_form.m_catalogueFileName;
    }
    void ShowInformation(const std::string& caption, const std::string& text) override
    {
        m_form.m_dialogs.showMessage(MsgIcon::Information, QString::fromStdString(caption),
                                     QString::fromStdString(text));
    }

private:
    TMainForm& m_form;
};

void TMainForm::FormActivate()
{
    if (m_activated) {
        return;
    }
    m_activated = true;
    DM().MemTable.SetAutoIncMinValue(kFirstFileID);
    setWindowTitle(QStringLiteral("Brennix  - Vortil"));
    if (m_viewerMode) {
        SetUpViewerMode();
    }
    m_settings = m_settingsFile.LoadSettings(m_catalogueFileName);
    const std::string programFolder = ProgramFolder();
    m_programFolderReadOnly = !m_viewerMode && !platform::folderTakesNewFiles(programFolder);
    if (m_programFolderReadOnly) {
        m_dialogs.showMessage(
            MsgIcon::Warning, QStringLiteral("Vortil - Hiba"),
            QStringLiteral("A program mappája nem írható:\r") +
                QString::fromStdString(programFolder) +
                QStringLiteral("\rA beállítások és a kategóriák nem menthetők, új katalógus nem "
                               "hozható létre benne. Adjon írási jogot a mappára, vagy telepítse "
                               "a programot egy írható mappába."));
        // The first start's catalogue could not be made beside the program; the marker stays
        // for a start in a folder that takes it.
        if (m_catalogueFileName == kFirstStartMarker) {
            m_catalogueFileName.clear();
        }
    }
    FirstStartHost host(*this);
    m_catalogueFileName =
        FirstStartAndCommandLine(m_environment.ProgramPath, m_environment.RegistryPrefix,
                                 m_catalogueFileName, m_environment.Parameters, host);
    if (!LoadCategoryFile()) {
        return;
    }
    FillCategoryLists();
    if (m_settings.VRTAutoLoad || m_viewerMode) {
        if (!OpenCatalogue(m_catalogueFileName)) {
            ForgetCatalogue();
        }
    } else {
        ForgetCatalogue();
    }
    InitialContentsSort();
    ShowNewerVersionNotice();
    if (m_settings.FullScreen) {
        setWindowState(windowState() | Qt::WindowMaximized);
    }
    ApplyGridLines(m_settings.GridLines);
    if (!m_viewerMode) {
        ShowTipAtStart();
    }
}

void TMainForm::ForgetCatalogue()
{
    m_catalogueFileName.clear();
    // A catalogue that the first start created, or that stayed open when the one named later
    // failed, would otherwise be saved under the empty name.
    if (DM().MemTable.Active()) {
        DM().MemTable.Close();
        m_discList->Clear();
        m_contentsList->Clear();
        DM().CatalogueModified = false;
        UpdateSaveCommands();
        SetStatusPanel(1, QString::fromUtf8(kNoCatalogueText));
    }
}

bool TMainForm::LoadCategoryFile()
{
    const std::string fileName = CategoryFileName(m_environment.ProgramPath);
    dmq::TdmqMemTable& table = DM().TypMemTable;
    try {
        if (FileExists(fileName)) {
            try {
                LoadCategoryTable();
            } catch (...) {
                TConverterBinding& converter = *m_parts.Converter;
                converter.LoadConverterLibrary();
                if (!converter.ConverterLoaded()) {
                    throw;
                }
                ShowProgressText("Régi típusdefiníciós állomány konvertálása új TYP formátumra... "
                                 "Kérem várjon.");
                m_pump.processMessages();
                const std::int32_t result =
                    converter.TYPConvert(fileName, false, m_parts.BetoltesProgForm->ProgressBar1());
                m_pump.processMessages();
                HideProgress();
                converter.FreeConverterLibrary();
                if (result != kConvertDone) {
                    m_dialogs.showMessage(
                        MsgIcon::Error, QStringLiteral("Konvertálási hiba"),
                        QStringLiteral("A TYP nem konvertálható új Vortil TYP formátumra. "
                                       "Lehetséges hogy az állomány nem hozzáférhető, esetleg "
                                       "sérült.\rHibakód:") +
                            QString::number(result) + QStringLiteral("\r") +
                            QString::fromStdString(ConversionFailureLine(result, fileName)));
                    return false;
                }
                m_dialogs.showMessage(MsgIcon::Information, QStringLiteral("TYP konvertálás"),
                                      QStringLiteral("A régi típusdefiníciós állomány átalakítása "
                                                     "megtörtént, az új Vortil TYP formátumra."));
            }
        } else {
            if (table.Active()) {
                table.Close();
            }
            DefineCategoryFields(table);
            table.Open();
            if (m_programFolderReadOnly || m_viewerMode) {
                // Kept in memory only: the start told that the folder takes no file, or the
                // viewer writes none.
                return true;
            }
            TDM::SaveTable(table, fileName);
        }
        LoadCategoryTable();
    } catch (...) {
        m_dialogs.showMessage(MsgIcon::Error, QStringLiteral("Vortil - Hiba"),
                              QStringLiteral("A TYP állomány kezelésekor hiba lépett fel..."));
    }
    return true;
}

void TMainForm::LoadCategoryTable()
{
    m_cat->Load();
}

void TMainForm::SetUpViewerMode()
{
    for (QMenu* heading : {m_ui->Kilps2, m_ui->Nzet1, m_ui->Adatok1, m_ui->Sg1}) {
        heading->menuAction()->setVisible(false);
    }
    // The tool bar keeps up, find, filter and start; everything else of it goes, separators too.
    const QStringList kept = {QStringLiteral("ToolButton3"), QStringLiteral("ToolButton1"),
                              QStringLiteral("ToolButton10"), QStringLiteral("ToolButton13")};
    for (QAction* button : m_ui->ToolBar1->actions()) {
        if (!kept.contains(button->objectName())) {
            button->setVisible(false);
        }
    }
    // Every other command is out of reach, by shortcut too: a hidden menu leaves its items'
    // shortcuts working. The commands that enable themselves as the lists change stay off.
    for (QAction* command : findChildren<QAction*>()) {
        if (kept.contains(command->objectName())) {
            continue;
        }
        command->setEnabled(false);
        connect(command, &QAction::enabledChanged, this, [command](bool enabled) {
            if (enabled) {
                command->setEnabled(false);
            }
        });
    }
    // The maintenance commands are not offered in their pop-up menu either.
    for (QAction* maintenance : {m_ui->Lemeztrlseazadatbzisbl1, m_ui->CDazonostmdosts1}) {
        maintenance->setVisible(false);
    }
    if (m_keresForm != nullptr) {
        m_keresForm->HideHelpButton();
    }
    DM().MemTable.SetReadOnly(true);
    DM().TypMemTable.SetReadOnly(true);
    m_ui->XTipusokCB->setEnabled(false);
    m_ui->XMemo->setReadOnly(true);
    m_ui->MegjMentSB->setVisible(false);
    m_ui->ListView1->setContextMenuPolicy(Qt::NoContextMenu);
    m_ui->ListView2->setContextMenuPolicy(Qt::NoContextMenu);
    m_ui->ListView2Items->setContextMenuPolicy(Qt::NoContextMenu);
    m_szuresForm->HideViewerCommands();
    m_cdAdatModForm->HideHelpButton();
    m_inditForm->HideHelpButton();
    m_fileInfoForm->HideHelpButton();
}

bool TMainForm::FormCloseQuery()
{
    QComboBox& categories = *m_ui->XTipusokCB;
    const bool categoriesEnabled = categories.isEnabled();
    categories.setEnabled(false);
    m_pump.processMessages();
    DM().TypMemTable.Close();
    if (DM().CatalogueModified && !SaveCatalogueAtClose()) {
        // The window stays open: the program goes on working with its categories.
        try {
            LoadCategoryTable();
        } catch (...) {
            // Unreadable now: the lookups find no category until the next start.
        }
        categories.setEnabled(categoriesEnabled);
        return false;
    }
    DM().MemTable.Close();
    if (!m_viewerMode) {
        try {
            SaveSettings();
        } catch (...) {
            m_guard.showCurrentException();
        }
    }
    return true;
}

bool TMainForm::SaveCatalogueAtClose()
{
    QString reason;
    try {
        // Not saved at the user's word: the window stays open with the changes.
        return !SaveCatalogueTo(m_catalogueFileName).empty();
    } catch (const std::exception& e) {
        reason = QString::fromUtf8(e.what());
    }
    // Without a way out the user could only close the program by killing it.
    return m_dialogs.ask(MsgIcon::Warning, QStringLiteral("Mentési hiba"),
                         QStringLiteral("A(z) ") + QString::fromStdString(m_catalogueFileName) +
                             QStringLiteral(" katalógus nem menthető:\r") + reason +
                             QStringLiteral("\r\rKilép mentés nélkül? A módosítások elvesznek."),
                         MsgButtons::mbYesNo, MsgResult::idNo) == MsgResult::idYes;
}

std::string TMainForm::ProgramFolder() const
{
    const std::string folder = std::filesystem::path(m_environment.ProgramPath).parent_path();
    return folder.empty() ? std::string(".") : folder;
}

} // namespace app
