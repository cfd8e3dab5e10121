// The catalogue-file commands of the main window: open, create, save and save as.
#include <memory>
#include <string>
#include <utility>

#include <QProgressBar>

#include "app/core/DMUnit_CatalogueFile.h"
#include "app/core/SegedUnit.h"
#include "app/gui/BetoltesProgUnit.h"
#include "app/gui/DMUnit.h"
#include "app/gui/MainUnit.h"
#include "app/gui/SegedUnit_Converter.h"
#include "platform/qt/MessagePump.h"

namespace app {
namespace {

using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

// Opens, creates and saves catalogue files and keeps the window in step with the file in use.
// Opening is left to TCatalogueOpening, which calls back through CatalogueOpeningHost for
// progress, conversion and display, and whose outcome is then turned into messages. The save
// commands meet in SaveCatalogueTo, which repeats a refused save until it succeeds, gets another
// name or is given up. They share m_catalogueFileName, the name shown in status panel 1 and the
// target of the next save, and the CatalogueModified mark, which is cleared only after a
// successful save.
QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

// The main window as the opening of a catalogue sees it, with the converter library moving the
// progress window's bar.
class TMainForm::CatalogueOpeningHost : public TCatalogueOpeningHost, public TCatalogueConverter
{
public:
    // Keeps a reference to the form, so the host must not be used after the form is gone.
    explicit CatalogueOpeningHost(TMainForm& form) : m_form(form) {}

    void ProcessMessages() override { m_form.m_pump.processMessages(); }
    void ShowConversionProgress() override
    {
        m_form.ShowProgressText(
            "Régi adatállomány konvertálása új VRT formátumra... Kérem várjon.");
    }
    void HideProgress() override { m_form.HideProgress(); }
    // Stores the name as well as showing it, so that later saves go to the catalogue now
    // displayed, and then refills the disc list from it.
    void ShowCatalogue(const std::string& name) override
    {
        m_form.SetStatusPanel(1, Text(name));
        m_form.m_catalogueFileName = name;
        m_form.FillDiscList();
    }
    void UpdateSaveCommands() override { m_form.UpdateSaveCommands(); }
    void SaveSettings() override { m_form.SaveSettings(); }

    bool LoadConverterLibrary() override { return Converter().LoadConverterLibrary(); }
    bool FreeConverterLibrary() override { return Converter().FreeConverterLibrary(); }
    bool ConverterLoaded() const override { return Converter().ConverterLoaded(); }
    std::int32_t VRTVersion(const std::string& fileName) override
    {
        return Converter().VRTVersion(fileName);
    }
    std::int32_t VRTConvert(const std::string& fileName) override
    {
        return Converter().VRTConvert(fileName, false,
                                      m_form.m_parts.BetoltesProgForm->ProgressBar1());
    }

private:
    // Looks the binding up on each call instead of storing it; m_parts.Converter has to be set
    // before the first conversion call.
    TConverterBinding& Converter() const { return *m_form.m_parts.Converter; }

    TMainForm& m_form;
};

// Has to run before OpenCatalogue, which uses m_opening without a test.
void TMainForm::CreateCatalogueOpening()
{
    auto host = std::make_unique<CatalogueOpeningHost>(*this);
    // The one host is passed twice, once as the view of the window and once as the converter.
    m_opening = std::make_unique<TCatalogueOpening>(DM(), *host, *host);
    // Moving the pointer transfers ownership but leaves the object where it is, so references to
    // it taken by the opening remain valid.
    m_openingHost = std::move(host);
}

// Returns true once the catalogue is open, even if warnings about damage, backup or settings were
// shown on the way; false means that no catalogue was opened by this call.
bool TMainForm::OpenCatalogue(const std::string& name)
{
    using TResult = TCatalogueOpenOutcome::TResult;
    const TCatalogueOpenOutcome outcome = m_opening->OpenCatalogue(
        name, {.ViewerMode = m_viewerMode, .AutoBackup = m_settings.AutoBackup});
    switch (outcome.Result) {
    // Reported by the return value alone, so a caller that wants to tell the user about a missing
    // file has to do it itself.
    case TResult::Missing:
        return false;
    // Shows the converter's numeric result together with a line of text derived from it and the
    // name.
    case TResult::ConversionFailed:
        m_dialogs.showMessage(
            MsgIcon::Error, QStringLiteral("Konvertálási hiba"),
            QStringLiteral("A forrásállomány nem konvertálható új Vortil formátumra. "
                           "Lehetséges hogy az állomány nem hozzáférhető, esetleg "
                           "sérült.\rHibakód:") +
                QString::number(outcome.ConversionResult) + QStringLiteral("\r") +
                Text(ConversionFailureLine(outcome.ConversionResult, name)));
        return false;
    case TResult::OpenFailed:
        m_dialogs.showMessage(MsgIcon::Error, QStringLiteral("Megnyitási hiba"),
                              QStringLiteral("A(z) ") + Text(name) +
                                  QStringLiteral(" állomány nem megnyitható. Lehetséges hogy "
                                                 "sérült, esetleg egy másik program használja."));
        return false;
    case TResult::Opened:
        break;
    }
    // A partly read catalogue still counts as opened. With a FileSize of 1000 and 200 UnreadBytes
    // the text says that 200 of the 1000 bytes were not read, so data may be missing.
    if (outcome.UnreadBytes > 0) {
        QString text = QStringLiteral("A(z) ") + Text(name) + QStringLiteral(" állomány sérült: ") +
                       QString::number(outcome.FileSize) + QStringLiteral(" bájtjából ") +
                       QString::number(outcome.UnreadBytes) +
                       QStringLiteral(" bájt nem került beolvasásra, így a katalógusból adatok "
                                      "hiányozhatnak.");
        // The copy is mentioned only if one was attempted; an empty KeptCopy then means that the
        // attempt failed, and KeepFailure gives the reason.
        if (outcome.CopyTried) {
            text += outcome.KeptCopy.empty()
                        ? QStringLiteral("\rAz eredeti állományról nem készült másolat: ") +
                              Text(outcome.KeepFailure)
                        : QStringLiteral("\rAz eredeti állomány változatlan másolata: ") +
                              Text(outcome.KeptCopy);
        }
        if (outcome.BackupSkipped) {
            text += QStringLiteral("\rA napi archiválás most elmarad.");
        }
        m_dialogs.showMessage(MsgIcon::Warning, QStringLiteral("Sérült katalógus"), text);
    }
    if (!outcome.BackupFailure.empty()) {
        m_dialogs.showMessage(MsgIcon::Warning, QStringLiteral("Napi archiválás"),
                              Text(outcome.BackupFailure));
    }
    // Here the backup is held back on purpose: a newer damaged copy lies beside it, and refreshing
    // would overwrite the state from before the damage. The message tells the user that deleting
    // the damaged copy lets the daily backup go on.
    if (!outcome.BackupHeldBy.empty()) {
        m_dialogs.showMessage(
            MsgIcon::Warning, QStringLiteral("Napi archiválás"),
            QStringLiteral("A(z) ") + Text(DailyBackupFileName(name)) +
                QStringLiteral(" napi biztonsági másolat nem frissül: a katalógus sérült "
                               "példánya, a(z) ") +
                Text(outcome.BackupHeldBy) +
                QStringLiteral(" újabb nála, így a másolat a sérülés előtti állapotot "
                               "őrzi.\rHa a sérült példányra már nincs szükség, törölje, és "
                               "a napi archiválás folytatódik."));
    }
    // Settings that cannot be saved do not undo the opening; the method goes on to return true.
    if (outcome.SettingsFailure) {
        m_dialogs.showMessage(MsgIcon::Warning, QStringLiteral("Beállítások mentése"),
                              QStringLiteral("A beállítások nem menthetők:\r") +
                                  Text(*outcome.SettingsFailure));
    }
    return true;
}

// Takes the name from m_saveDialog1, so RunSaveDialog must have returned a name just before; it
// also got the user's consent if the file existed.
void TMainForm::CreateCatalogue()
{
    const std::string name = m_saveDialog1.fileName.toStdString();
    {
        // The empty catalogue is written from a table of its own, in MemTable's format, and
        // MemTable takes it only from the file: a file that cannot be made leaves the open
        // catalogue, its name, its lists and the status bar as they were.
        dmq::TdmqMemTable empty;
        // The format is copied before the table is written, so that MemTable can read the file
        // back in the format it uses itself.
        empty.SetDefaultFormat(DM().MemTable.DefaultFormat());
        DefineCatalogueFields(empty);
        empty.Open();
        TDM::SaveTable(empty, name);
    }
    // The name and the status panel follow the load, so an exception from it leaves them as they
    // were.
    DM().LoadCatalogue(name);
    m_catalogueFileName = name;
    SetStatusPanel(1, Text(name));
    FillDiscList();
}

// Goes through three steps, each of which can end the command: the confirmation, the saving of the
// present catalogue, and the choice of a name for the new one.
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
    // An edit not yet posted may not have set CatalogueModified, so the table's own state is
    // checked too.
    const bool editing = table.State() == db::dsEdit || table.State() == db::dsInsert;
    if (table.Active() && ((editing && table.Modified()) || DM().CatalogueModified)) {
        table.Refresh();
        // False means that the user gave up the save; going on would replace the unsaved catalogue
        // with an empty one.
        if (!SaveModifiedCatalogueTo(m_catalogueFileName)) {
            return;
        }
    }
    // The name is not passed on: RunSaveDialog leaves it in m_saveDialog1.fileName, where
    // CreateCatalogue reads it.
    if (!RunSaveDialog().empty()) {
        CreateCatalogue();
    }
}

void TMainForm::Betlts1Click()
{
    // A modified catalogue is saved before the file dialog appears, and a save given up ends the
    // command, so its changes are not lost to the newly opened file.
    if (DM().CatalogueModified && !SaveModifiedCatalogueTo(m_catalogueFileName)) {
        return;
    }
    const QString chosen = m_dialogs.openFileName(m_openDialog1);
    if (!chosen.isEmpty()) {
        // Remembered before the opening is tried, so the dialog keeps this choice even if the file
        // turns out to be unusable.
        m_openDialog1.fileName = chosen;
        OpenCatalogue(chosen.toStdString());
    }
}

// Saves without looking at CatalogueModified, so the file is written even when nothing is marked
// as changed.
void TMainForm::Katalgusmentse1Click()
{
    DM().MemTable.Refresh();
    SaveModifiedCatalogueTo(m_catalogueFileName);
}

// Unlike SaveModifiedCatalogueTo, which keeps the present name unless the user picks another
// during the save, this adopts the new name on success.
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
    // The result can differ from the name passed in, because the user may choose yet another one
    // while answering a question.
    const std::string saved = SaveCatalogueTo(name);
    if (saved.empty()) {
        return;
    }
    // Needed here because SaveCatalogueTo sets the name itself only when its target changed on the
    // way.
    m_catalogueFileName = saved;
    SetStatusPanel(1, Text(saved));
    // The count was taken before the save, so a change made while the save or its questions were
    // running is not cleared along with those written.
    DM().CatalogueModified.ClearUnlessChangedSince(changes);
    UpdateSaveCommands();
}

// Returns an empty string on cancel, otherwise a name that is either new or confirmed for
// overwriting.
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
            // A No brings the file dialog back instead of ending the command; only cancelling that
            // dialog ends it.
            continue;
        }
        // Stored only for an accepted name, so a refused overwrite leaves the earlier file name in
        // the dialog settings.
        m_saveDialog1.fileName = chosen;
        return name;
    }
}

// Returns the name actually written, or an empty string if the user gave up. Each question answers
// one refusal: with a damaged catalogue that was also changed on disk, a first Yes permits the
// damage, the next try may be refused for the change, a second Yes permits that, and the third try
// carries both consents.
std::string TMainForm::SaveCatalogueTo(const std::string& name)
{
    using TSaveOutcome = TCatalogueFileState::TSaveOutcome;
    // A copy is needed: callers pass m_catalogueFileName by reference, and this method may assign
    // to that same string below.
    std::string target = name;
    TCatalogueFileState::TSaveConsent consent;
    for (;;) {
        const TSaveOutcome outcome = DM().SaveCatalogue(target, consent);
        if (outcome == TSaveOutcome::Saved) {
            break;
        }
        // An outcome that is neither Saved nor LoadedDamaged is treated as a change made by
        // another program.
        const MsgResult answer =
            outcome == TSaveOutcome::LoadedDamaged
                ? AskSaveOverDamaged(target)
                : m_dialogs.ask(
                      MsgIcon::Warning, QStringLiteral("Megváltozott katalógus"),
                      QStringLiteral("A(z) ") + Text(target) +
                          QStringLiteral(" katalógust egy másik program (talán egy másik "
                                         "Vortil) megváltoztatta, mióta ez a program betöltötte "
                                         "vagy utoljára mentette.\r\rIgen: a másik program "
                                         "változásai elvesznek, a katalógus felülíródik\rNem: "
                                         "Mentés másként\rMégse: a katalógus most nem kerül "
                                         "mentésre"),
                      MsgButtons::mbYesNoCancel, MsgResult::idCancel);
        // Yes permits only the danger just asked about, so a refusal for the other reason still
        // gets its own question.
        if (answer == MsgResult::idYes) {
            (outcome == TSaveOutcome::LoadedDamaged ? consent.LoadedDamaged
                                                    : consent.ChangedOnDisk) = true;
            continue;
        }
        // Cancel, or an answer that is neither Yes nor No, gives the save up and leaves the name
        // and the modified mark alone.
        if (answer != MsgResult::idNo) {
            return {};
        }
        // The other name was confirmed over an existing file already.
        target = RunSaveDialog();
        if (target.empty()) {
            return {};
        }
        // Assigning a whole new value also drops a Yes given for the damage under the former name,
        // so that question can come up again for the new target.
        consent = {.ChangedOnDisk = true, .LoadedDamaged = false};
    }
    // Compared before the assignment, since name may refer to m_catalogueFileName itself. Callers
    // that save under the present name thus need to test only for an empty result.
    if (target != name) {
        m_catalogueFileName = target;
        SetStatusPanel(1, Text(target));
    }
    return target;
}

// To be called only after a LoadedDamaged outcome, because the damage record is dereferenced
// without a test. It just builds the question and returns the answer; SaveCatalogueTo acts on it.
MsgResult TMainForm::AskSaveOverDamaged(const std::string& name)
{
    const TCatalogueDamage& damage = *DM().CatalogueDamage();
    QString text = QStringLiteral("A(z) ") + Text(name) +
                   QStringLiteral(" katalógus sérülten töltődött be: ") +
                   QString::number(damage.FileSize) + QStringLiteral(" bájtjából ") +
                   QString::number(damage.UnreadBytes) +
                   QStringLiteral(" bájt nem került beolvasásra.\rA mentés az állományt a "
                                  "beolvasott adatokkal cseréli le, így ami nem került "
                                  "beolvasásra, kimarad belőle.");
    // The backup taken before the damage stays while the copy lies beside the catalogue; without
    // a copy, the next daily backup is made of what the save writes.
    if (!UnresolvedDamagedCopy(name).empty()) {
        text += QStringLiteral(" A(z) ") + Text(DailyBackupFileName(name)) +
                QStringLiteral(" napi biztonsági másolat a sérülés előtti állapotot őrzi, amíg a "
                               "sérült példány a katalógus mellett van.");
    } else if (m_settings.AutoBackup) {
        // Said only with automatic backup switched on and no damaged copy present: then the next
        // daily backup replaces the older one with the incomplete data.
        text += QStringLiteral(" Mentés után a napi archiválás a(z) ") +
                Text(DailyBackupFileName(name)) +
                QStringLiteral(" biztonsági másolatot is erre az állapotra cseréli.");
    }
    text += damage.KeptCopy.empty()
                ? QStringLiteral("\rAz eredeti állományról nem készült másolat.")
                : QStringLiteral("\rAz eredeti állomány változatlan másolata: ") +
                      Text(damage.KeptCopy);
    text += QStringLiteral("\r\rIgen: a katalógus felülíródik a beolvasott adatokkal\rNem: "
                           "Mentés másként\rMégse: a katalógus most nem kerül mentésre");
    // The default is No, which leads to saving under another name, so pressing Enter does not
    // overwrite the damaged original.
    return m_dialogs.ask(MsgIcon::Warning, QStringLiteral("Sérült katalógus"), text,
                         MsgButtons::mbYesNoCancel, MsgResult::idNo);
}

// Returns false if the save was given up; the modified mark then stays, and callers about to
// replace the catalogue must stop.
bool TMainForm::SaveModifiedCatalogueTo(const std::string& name)
{
    // Read before the save, so that the mark is cleared only for changes that the save could have
    // included.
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
    // The catalogue's name is stored with the settings, so it has to be up to date before this is
    // called.
    m_settingsFile.SaveSettings(m_catalogueFileName, m_settings);
}

void TMainForm::ShowProgressText(const char* text)
{
    TBetoltesProgForm& form = *m_parts.BetoltesProgForm;
    // Reset before the window is shown, so that the bar does not appear at the position where an
    // earlier conversion left it.
    form.ProgressBar1()->setValue(0);
    form.ShowMessage(QString::fromUtf8(text));
}

// The window is hidden, not destroyed, so ShowProgressText can use it again.
void TMainForm::HideProgress()
{
    m_parts.BetoltesProgForm->hide();
}

} // namespace app
