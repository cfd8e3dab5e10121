// The catalogue-file commands of the main window: open, create, save, save as, the conversion
// check and the daily backup.
#include <cerrno>
#include <string>

#include <QProgressBar>

#include <sys/stat.h>

#include "app/core/DMUnit_CatalogueFile.h"
#include "app/gui/BetoltesProgUnit.h"
#include "app/gui/DMUnit.h"
#include "app/gui/MainUnit.h"
#include "app/gui/SegedUnit_Converter.h"
#include "platform/DateTime.h"
#include "platform/Exceptions.h"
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
    TCatalogueLoad load;
    std::string kept;
    int keepError = 0;
    std::string backupFailure;
    try {
        m_pump.processMessages();
        const std::uint64_t changes = DM().CatalogueModified.Changes();
        load = DM().LoadCatalogue(name);
        // A damaged file is kept as it is before anything is saved over it, and it does not
        // become the daily backup over a good one.
        if (load.UnreadBytes > 0 && !m_viewerMode) {
            kept = KeepDamagedCatalogue(name);
            keepError = errno;
        }
        if (m_settings.AutoBackup && !m_viewerMode && load.UnreadBytes == 0) {
            backupFailure = MakeDailyBackup(name);
        }
        SetStatusPanel(1, Text(name));
        m_catalogueFileName = name;
        FillDiscList();
        DM().CatalogueModified.ClearUnlessChangedSince(changes);
        UpdateSaveCommands();
    } catch (...) {
        HideProgress();
        m_dialogs.showMessage(MsgIcon::Error, QStringLiteral("Megnyitási hiba"),
                              QStringLiteral("A(z) ") + Text(name) +
                                  QStringLiteral(" állomány nem megnyitható. Lehetséges hogy "
                                                 "sérült, esetleg egy másik program használja."));
        return false;
    }
    HideProgress();
    if (load.UnreadBytes > 0) {
        QString text = QStringLiteral("A(z) ") + Text(name) + QStringLiteral(" állomány sérült: ") +
                       QString::number(load.FileSize) + QStringLiteral(" bájtjából ") +
                       QString::number(load.UnreadBytes) +
                       QStringLiteral(" bájt nem került beolvasásra, így a katalógusból adatok "
                                      "hiányozhatnak.");
        if (!m_viewerMode) {
            text +=
                kept.empty()
                    ? QStringLiteral("\rAz eredeti állományról nem készült másolat: ") +
                          Text(platform::SystemErrorMessage(keepError))
                    : QStringLiteral("\rAz eredeti állomány változatlan másolata: ") + Text(kept);
        }
        if (m_settings.AutoBackup && !m_viewerMode) {
            text += QStringLiteral("\rA napi archiválás most elmarad.");
        }
        m_dialogs.showMessage(MsgIcon::Warning, QStringLiteral("Sérült katalógus"), text);
    }
    if (!backupFailure.empty() && !m_backupFailureTold) {
        m_backupFailureTold = true;
        m_dialogs.showMessage(MsgIcon::Warning, QStringLiteral("Napi archiválás"),
                              Text(backupFailure));
    }
    if (!m_viewerMode) {
        // The catalogue is open whatever becomes of the settings: their failure is their own.
        try {
            SaveSettings();
        } catch (const std::exception& e) {
            m_dialogs.showMessage(MsgIcon::Warning, QStringLiteral("Beállítások mentése"),
                                  QStringLiteral("A beállítások nem menthetők:\r") +
                                      QString::fromUtf8(e.what()));
        }
    }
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

std::string TMainForm::MakeDailyBackup(const std::string& name) const
{
    const std::string backup = ChangeFileExt(name, ".BAK");
    struct stat info
    {};
    // The copy carries the catalogue's own time, so the backup is renewed at every opening
    // until the catalogue has been saved on the day.
    if ((::stat(backup.c_str(), &info) != 0 ||
         platform::Date() > platform::unixToLocalDateTime(info.st_mtime)) &&
        !CopyFileOver(name, backup)) {
        return "A(z) " + backup + " napi biztonsági másolat nem készíthető el:\r" +
               platform::SystemErrorMessage(errno);
    }
    return {};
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
        if (!SaveModifiedCatalogueTo(m_catalogueFileName)) {
            return;
        }
    }
    if (!RunSaveDialog().empty()) {
        CreateCatalogue();
    }
}

void TMainForm::Betlts1Click()
{
    if (DM().CatalogueModified && !SaveModifiedCatalogueTo(m_catalogueFileName)) {
        return;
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
    const std::string saved = SaveCatalogueTo(name);
    if (saved.empty()) {
        return;
    }
    m_catalogueFileName = saved;
    SetStatusPanel(1, Text(saved));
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

std::string TMainForm::SaveCatalogueTo(const std::string& name)
{
    if (DM().SaveCatalogue(name, false) == TCatalogueFileState::TSaveOutcome::Saved) {
        return name;
    }
    const MsgResult answer = m_dialogs.ask(
        MsgIcon::Warning, QStringLiteral("Megváltozott katalógus"),
        QStringLiteral("A(z) ") + Text(name) +
            QStringLiteral(" katalógust egy másik program (talán egy másik Vortil) "
                           "megváltoztatta, mióta ez a program betöltötte vagy utoljára "
                           "mentette.\r\rIgen: a másik program változásai elvesznek, a "
                           "katalógus felülíródik\rNem: Mentés másként\rMégsem: a katalógus "
                           "most nem kerül mentésre"),
        MsgButtons::mbYesNoCancel, MsgResult::idCancel);
    if (answer == MsgResult::idYes) {
        DM().SaveCatalogue(name, true);
        return name;
    }
    if (answer != MsgResult::idNo) {
        return {};
    }
    const std::string other = RunSaveDialog();
    if (other.empty()) {
        return {};
    }
    DM().SaveCatalogue(other, true);
    m_catalogueFileName = other;
    SetStatusPanel(1, Text(other));
    return other;
}

bool TMainForm::SaveModifiedCatalogueTo(const std::string& name)
{
    const std::uint64_t changes = DM().CatalogueModified.Changes();
    if (SaveCatalogueTo(name).empty()) {
        return false;
    }
    DM().CatalogueModified.ClearUnlessChangedSince(changes);
    UpdateSaveCommands();
    return true;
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
