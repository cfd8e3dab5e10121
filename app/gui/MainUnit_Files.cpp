// The catalogue-file commands of the main window: open, create, save, save as, the conversion
// check and the daily backup.
#include <string>

#include <QProgressBar>

#include <sys/stat.h>

#include "app/gui/BetoltesProgUnit.h"
#include "app/gui/DMUnit.h"
#include "app/gui/MainUnit.h"
#include "app/gui/SegedUnit_Converter.h"
#include "platform/DateTime.h"
#include "platform/qt/MessagePump.h"

namespace app {
namespace {

using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

bool TMainForm::OpenCatalogue(const std::string& name)
{
    if (!FileExists(name)) {
        HideProgress();
        return false;
    }
    if (!m_viewerMode && !ConvertOldCatalogue(name)) {
        HideProgress();
        return false;
    }
    try {
        m_pump.processMessages();
        const std::uint64_t changes = DM().CatalogueModified.Changes();
        DM().LoadCatalogue(name);
        if (m_settings.AutoBackup && !m_viewerMode) {
            MakeDailyBackup(name);
        }
        // The window shows the new catalogue before the settings are written, so that a
        // failure there cannot leave the old name over the new records.
        SetStatusPanel(1, Text(name));
        m_catalogueFileName = name;
        FillDiscList();
        DM().CatalogueModified.ClearUnlessChangedSince(changes);
        UpdateSaveCommands();
        if (!m_viewerMode) {
            SaveSettings();
        }
    } catch (...) {
        HideProgress();
        m_dialogs.showMessage(MsgIcon::Error, QStringLiteral("Megnyitási hiba"),
                              QStringLiteral("A(z) ") + Text(name) +
                                  QStringLiteral(" állomány nem megnyitható. Lehetséges hogy "
                                                 "sérült, esetleg egy másik program használja."));
        return false;
    }
    HideProgress();
    return true;
}

bool TMainForm::ConvertOldCatalogue(const std::string& name)
{
    TConverterBinding& converter = *m_parts.Converter;
    try {
        converter.LoadConverterLibrary();
        if (converter.ConverterLoaded()) {
            const std::int32_t version = converter.VRTVersion(name);
            if (version == kCatalogueVersion12 || version == kCatalogueVersion18) {
                ShowProgressText(
                    "Régi adatállomány konvertálása új VRT formátumra... Kérem várjon.");
                m_pump.processMessages();
                const std::int32_t result =
                    converter.VRTConvert(name, false, m_parts.BetoltesProgForm->ProgressBar1());
                m_pump.processMessages();
                HideProgress();
                if (result != kConvertDone) {
                    m_dialogs.showMessage(
                        MsgIcon::Error, QStringLiteral("Konvertálási hiba"),
                        QStringLiteral("A forrásállomány nem konvertálható új Vortil formátumra. "
                                       "Lehetséges hogy az állomány nem hozzáférhető, esetleg "
                                       "sérült.\rHibakód:") +
                            QString::number(result));
                    converter.FreeConverterLibrary();
                    return false;
                }
            }
        }
    } catch (...) {
        // A converter that fails in any way is skipped: the file is loaded as it is.
    }
    converter.FreeConverterLibrary();
    return true;
}

void TMainForm::MakeDailyBackup(const std::string& name) const
{
    const std::string backup = ChangeFileExt(name, ".BAK");
    struct stat info
    {};
    // The copy carries the catalogue's own time, so the backup is renewed at every opening
    // until the catalogue has been saved on the day.
    if (::stat(backup.c_str(), &info) != 0 ||
        platform::Date() > platform::unixToLocalDateTime(info.st_mtime)) {
        CopyFileOver(name, backup);
    }
}

void TMainForm::CreateCatalogue()
{
    const std::string name = m_saveDialog1.fileName.toStdString();
    {
        // The empty catalogue is written from a table of its own, in MemTable's format, and
        // MemTable takes it only from the file: a file that cannot be made leaves the open
        // catalogue, its name, its lists and the status bar as they were.
        dmq::TdmqMemTable empty;
        empty.SetDefaultFormat(DM().MemTable.DefaultFormat());
        DefineCatalogueFields(empty);
        empty.Open();
        TDM::SaveTable(empty, name);
    }
    DM().LoadCatalogue(name);
    m_catalogueFileName = name;
    SetStatusPanel(1, Text(name));
    FillDiscList();
}

void TMainForm::jadatbzis1Click()
{
    const MsgResult answer = m_dialogs.ask(
        MsgIcon::Question, QStringLiteral("Új adatbázis létrehozása"),
        QStringLiteral("Valóban létrehoz most egy új CD adatbázist?\rÁllománynév megadása után "
                       "az új CD-adatbázis lesz az alapértelmezett."),
        MsgButtons::mbYesNo, MsgResult::idYes);
    if (answer != MsgResult::idYes) {
        return;
    }
    dmq::TdmqMemTable& table = DM().MemTable;
    const bool editing = table.State() == db::dsEdit || table.State() == db::dsInsert;
    if (table.Active() && ((editing && table.Modified()) || DM().CatalogueModified)) {
        table.Refresh();
        SaveModifiedCatalogueTo(m_catalogueFileName);
    }
    if (!RunSaveDialog().empty()) {
        CreateCatalogue();
    }
}

void TMainForm::Betlts1Click()
{
    if (DM().CatalogueModified) {
        SaveModifiedCatalogueTo(m_catalogueFileName);
    }
    const QString chosen = m_dialogs.openFileName(m_openDialog1);
    if (!chosen.isEmpty()) {
        m_openDialog1.fileName = chosen;
        OpenCatalogue(chosen.toStdString());
    }
}

void TMainForm::Katalgusmentse1Click()
{
    DM().MemTable.Refresh();
    SaveModifiedCatalogueTo(m_catalogueFileName);
}

void TMainForm::Mentsmsknt1Click()
{
    if (!DM().CatalogueOpen(m_dialogs)) {
        return;
    }
    const std::string name = RunSaveDialog();
    if (name.empty()) {
        return;
    }
    DM().MemTable.Refresh();
    // The new name is taken only once the catalogue is in it: a failed save keeps the old one.
    const std::uint64_t changes = DM().CatalogueModified.Changes();
    SaveCatalogueTo(name);
    m_catalogueFileName = name;
    SetStatusPanel(1, Text(name));
    DM().CatalogueModified.ClearUnlessChangedSince(changes);
    UpdateSaveCommands();
}

std::string TMainForm::RunSaveDialog()
{
    for (;;) {
        const QString chosen = m_dialogs.saveFileName(m_saveDialog1);
        if (chosen.isEmpty()) {
            return {};
        }
        const std::string name = chosen.toStdString();
        // Creating a catalogue empties the file it is given, so an existing one needs a Yes.
        if (FileExists(name) &&
            m_dialogs.ask(MsgIcon::Question, m_saveDialog1.caption,
                          QStringLiteral("A(z) ") + chosen +
                              QStringLiteral(" állomány már létezik.\rFelülírja?"),
                          MsgButtons::mbYesNo, MsgResult::idNo) != MsgResult::idYes) {
            continue;
        }
        m_saveDialog1.fileName = chosen;
        return name;
    }
}

void TMainForm::SaveCatalogueTo(const std::string& name)
{
    TDM::SaveTable(DM().MemTable, name);
}

void TMainForm::SaveModifiedCatalogueTo(const std::string& name)
{
    const std::uint64_t changes = DM().CatalogueModified.Changes();
    SaveCatalogueTo(name);
    DM().CatalogueModified.ClearUnlessChangedSince(changes);
    UpdateSaveCommands();
}

void TMainForm::SaveSettings()
{
    // The start told that the program's folder takes no settings file; once is enough.
    if (m_programFolderReadOnly) {
        return;
    }
    m_settingsFile.SaveSettings(m_catalogueFileName, m_settings);
}

void TMainForm::ShowProgressText(const char* text)
{
    TBetoltesProgForm& form = *m_parts.BetoltesProgForm;
    form.ProgressBar1()->setValue(0);
    form.ShowMessage(QString::fromUtf8(text));
}

void TMainForm::HideProgress()
{
    m_parts.BetoltesProgForm->hide();
}

} // namespace app
