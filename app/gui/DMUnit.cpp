/*
 * Sets up the catalogue's in-memory tables and runs their loads, saves, lookups and exports. The
 * constructor gives the tables their stream formats and binds both export writers to ExpMemT, so
 * each export first fills that table and then writes it out. A catalogue is loaded into a
 * temporary table, which MemTable takes over only after the schema check. Progress of either table
 * ends up in MemTableProgress, which drives the progress window if one has been set.
 */
#include "app/gui/DMUnit.h"

#include <exception>
#include <string_view>

#include <QLabel>
#include <QProgressBar>
#include <QString>

#include "app/gui/BetoltesProgUnit.h"
#include "platform/Exceptions.h"
#include "platform/qt/DialogService.h"
#include "platform/qt/MessagePump.h"

namespace app {

namespace {

constexpr const char* kNoCatalogueText =
    "Nincs aktuális adatbázis betöltve, így nem lehet a kért műveleteket elvégezni!\r"
    "Nyisson meg egy CD katalógos állományt vagy hozzon létre újat a \"Vortil\" főmenü alatt, "
    "majd próbálja újra.";

constexpr const char* kNotACatalogueText = "The file holds no catalogue table.";

// Most options take a save flag and a load flag; those from sfUsingIndex to sfFieldKind get only a
// save flag, and sfFromStart only a load flag. The constructor calls this for both stream formats,
// so a change here affects the files of every table that uses either one.
void SetFormatSettings(dmq::TdmqBinaryStreamFormat& format)
{
    format.SetBufferSize(dmq::kDefaultBufferSize);
    format.sfData = dmq::sfSaveData | dmq::sfLoadData;
    format.sfNonVisible = dmq::sfSaveNonVisible | dmq::sfLoadNonVisible;
    format.sfBlobs = dmq::sfSaveBlobs | dmq::sfLoadBlobs;
    format.sfDef = dmq::sfSaveDef | dmq::sfLoadDef;
    format.sfIndexDef = dmq::sfSaveIndexDef | dmq::sfLoadIndexDef;
    format.sfDataTypeHeader = dmq::sfSaveDataTypeHeader | dmq::sfLoadDataTypeHeader;
    format.sfUsingIndex = dmq::sfSaveUsingIndex;
    format.sfFiltered = dmq::sfSaveFiltered;
    format.sfIgnoreRange = dmq::sfSaveIgnoreRange;
    format.sfIgnoreMasterDetail = dmq::sfSaveIgnoreMasterDetail;
    format.sfFieldKind = dmq::sfSaveFieldKind;
    format.sfFromStart = dmq::sfLoadFromStart;
    format.sfCalculated = 0;
    format.sfLookup = 0;
    format.sfDeltas = 0;
    format.sfDontFilterDeltas = 0;
    format.sfAppend = 0;
}

void SetCommonSettings(dmq::TdmqMemTable& table, const char* name, int attachMaxCount,
                       dmq::TdmqProgressCodes progressFlags, dmq::TdmqBinaryStreamFormat& format)
{
    table.SetName(name);
    table.SetDefaultFormat(&format);
    table.SetAttachMaxCount(attachMaxCount);
    table.SetProgressFlags(progressFlags);
    table.SetLocaleID(1024);
    table.SetEnableVersioning(false);
    table.SetFilterOptions(0);
    table.SetPersistentBackup(false);
}

} // namespace

TDM::TDM()
{
    using dmq::ProgressBit;
    const dmq::TdmqProgressCodes loadSaveCopy =
        ProgressBit(dmq::mtpcLoad) | ProgressBit(dmq::mtpcSave) | ProgressBit(dmq::mtpcCopy);
    SetFormatSettings(dmqBinaryStreamFormat1);
    SetFormatSettings(dmqBinaryStreamFormat2);
    // ProgressBit turns a code into a bit, so that several codes can be joined with |. MemTable
    // alone reports packing as well, which MemTableProgress then ignores, and it alone gets an
    // attach limit of 2 instead of 1.
    SetCommonSettings(MemTable, "MemTable", 2, loadSaveCopy | ProgressBit(dmq::mtpcPack),
                      dmqBinaryStreamFormat1);
    SetCommonSettings(TypMemTable, "TypMemTable", 1, loadSaveCopy, dmqBinaryStreamFormat2);
    SetCommonSettings(QueryMemT, "QueryMemT", 1, loadSaveCopy, dmqBinaryStreamFormat1);
    SetCommonSettings(ExpMemT, "ExpMemT", 1, loadSaveCopy, dmqBinaryStreamFormat1);
    QueryMemT.SetAutoReposition(true);
    KDatasetToPrinter1.SetDataSet(&ExpMemT);
    // No table attaches to the export table, so its store needs no lock around each access.
    ExpMemT.SetStandalone(true);
    KDatasetToText1.Dataset = &ExpMemT;
    KDataSetToHTML1.DataSet = &ExpMemT;
    // The lambda holds this, so the data module must stay at its address while the handler is in
    // use. LoadCatalogue gives the same handler to its temporary table.
    MemTable.OnProgress = [this](db::TDataSet& dataSet, int percentage,
                                 dmq::TdmqProgressCode code) {
        MemTableProgress(dataSet, percentage, code);
    };
}

TDM::~TDM() = default;

void TDM::SetProgressWindow(TBetoltesProgForm* form, platform::MessagePump* pump)
{
    m_progressForm = form;
    m_pump = pump;
}

void TDM::MemTableProgress(db::TDataSet&, int percentage, dmq::TdmqProgressCode code)
{
    // Without a window, loads and saves simply run with no display. The test comes first because
    // everything below uses the pointer.
    if ((code != dmq::mtpcLoad && code != dmq::mtpcSave) || m_progressForm == nullptr) {
        return;
    }
    // The bar is reset and the text set before messages are pumped, so the window is painted with
    // its new content before the long work goes on and not with what the last run left there.
    if (percentage == 0) {
        m_progressForm->show();
        m_progressForm->ProgressBar1()->setValue(0);
        m_progressForm->UzenetL()->setText(
            QString::fromUtf8(code == dmq::mtpcLoad ? kProgressLoadText : kProgressSaveText));
        if (m_pump != nullptr) {
            m_pump->processNonInputMessages();
        }
    }
    // For the sequence 0, 50, 99, 100 the window appears, the bar moves to 50, nothing happens at
    // 99, and the window is hidden at 100.
    if (percentage > 99) {
        m_progressForm->hide();
    }
    if (percentage != 0 && percentage != 99 && percentage != 100) {
        m_progressForm->ProgressBar1()->setValue(percentage);
        if (m_pump != nullptr) {
            m_pump->processNonInputMessages();
        }
    }
}

std::string TDM::GetCategoryName(int id)
{
    try {
        // An id without a row falls through to the empty string, the same result as a failed
        // lookup, so callers cannot tell the two apart. A successful search leaves TypMemTable on
        // the row found.
        if (TypMemTable.Locate("TypeID", db::Variant(static_cast<std::int32_t>(id)), 0)) {
            return TypMemTable.FieldByName("TipusNev").AsString();
        }
    } catch (const std::exception&) {
        // A failed lookup shows as no category.
    }
    return {};
}

// Finds the name of the folder that holds an entry in two steps. The entry is searched by id,
// first as a file and then as a folder, and its SDirID is the id of the folder to search next. For
// example, an entry 7 with SDirID 3 gives the Nev of the folder row whose FileID is 3. The kind is
// part of the key, so the second search accepts folder rows only. No match gives an empty string.
std::string TDM::GetFolderOfFile(dmq::TdmqCustomMemTable& table, int id)
{
    const auto key = [](std::int32_t fileId, std::int32_t kind) {
        return db::Variant::Array({db::Variant(fileId), db::Variant(kind)});
    };
    std::string result;
    try {
        // The searches below move the table's current row, so its FileID is read before them and
        // used at the end to go back.
        const std::int32_t remembered = table.FieldByName("FileID").AsInteger();
        if (!table.Locate("FileID;TipusKod", key(id, rkFile), 0) &&
            !table.Locate("FileID;TipusKod", key(id, rkFolder), 0)) {
            return result;
        }
        const std::int32_t code = table.FieldByName("SDirID").AsInteger();
        // Has its own handler so that a failure while the folder is searched still reaches the
        // Locate that goes back to the remembered row. The outer handler alone would skip it.
        try {
            if (table.Locate("FileID;TipusKod", key(code, rkFolder), 0)) {
                result = table.FieldByName("Nev").AsString();
            }
        } catch (const std::exception&) {
            result.clear();
        }
        table.Locate("FileID", db::Variant(remembered), 0);
    } catch (const std::exception&) {
        // The lookup never raises; what was found stands.
    }
    return result;
}

void TDM::ExportListView(const TExportList& list, int skipCount, const std::string& title, int kind,
                         const std::string& fileName)
{
    const std::int32_t autoIncMinValue = ExpMemT.AutoIncMinValue();
    // Numbering starts at 1 for each list export. ExpMemT is shared with ExportDiscFiles, so its
    // former minimum is put back on both ways out, and an error still reaches the caller through
    // the rethrow.
    try {
        ExpMemT.SetAutoIncMinValue(1);
        FillListExport(ExpMemT, list, skipCount);
        WriteExport(KDataSetToHTML1, KDatasetToText1, kind, fileName, title);
    } catch (...) {
        ExpMemT.SetAutoIncMinValue(autoIncMinValue);
        throw;
    }
    ExpMemT.SetAutoIncMinValue(autoIncMinValue);
}

void TDM::ExportDiscFiles(dmq::TdmqCustomMemTable& source, const std::string& fileName, int kind,
                          const std::string& title)
{
    // Both writers read from ExpMemT, so it has to be filled completely before WriteExport runs.
    FillDiscExport(ExpMemT, source, TypMemTable);
    WriteExport(KDataSetToHTML1, KDatasetToText1, kind, fileName, title);
}

bool TDM::CatalogueOpen(platform::DialogService& dialogs) const
{
    if (MemTable.Active()) {
        return true;
    }
    dialogs.showMessage(platform::MsgIcon::Error, QStringLiteral("Hiba"),
                        QString::fromUtf8(kNoCatalogueText));
    return false;
}

void TDM::LoadTable(dmq::TdmqCustomMemTable& table, const std::string& fileName)
{
    table.LoadFromFile(fileName);
    // Opens the table only if the load left it closed, so callers can count on an active table
    // when this returns without raising.
    if (!table.Active()) {
        table.Open();
    }
}

// Works on a local table so that a file that fails to load, or that lacks the catalogue's schema,
// raises before MemTable is touched and the catalogue already open stays in place. Remember comes
// last, so the remembered file name and identity change only once MemTable holds that file's
// records.
TCatalogueLoad TDM::LoadCatalogue(const std::string& fileName)
{
    // MemTable's record layout and counters, so that MemTable can take the records as they are.
    dmq::TdmqMemTable loaded;
    loaded.SetAttachMaxCount(MemTable.AttachMaxCount());
    loaded.SetAutoIncMinValue(MemTable.AutoIncMinValue());
    loaded.SetProgressFlags(MemTable.ProgressFlags());
    // MemTable itself loads nothing here, so without its handler on the temporary table the
    // progress window would not appear.
    loaded.OnProgress = MemTable.OnProgress;
    const TCatalogueLoad load = LoadCatalogueFile(loaded, dmqBinaryStreamFormat1, fileName);
    if (!loaded.Active()) {
        loaded.Open();
    }
    if (!HasCatalogueSchema(loaded)) {
        throw platform::Exception(kNotACatalogueText);
    }
    MemTable.TakeOverTable(loaded);
    m_catalogueFile.Remember(fileName, load.Identity);
    return load;
}

TCatalogueFileState::TSaveOutcome TDM::SaveCatalogue(const std::string& fileName,
                                                     bool overwriteChanges)
{
    // Goes through m_catalogueFile, which LoadCatalogue gave the identity of the loaded file,
    // while SaveTable writes to its file directly. The outcome is returned and no message is
    // shown, so the caller has to look at it.
    return m_catalogueFile.Save(MemTable, fileName, overwriteChanges);
}

void TDM::SaveTable(dmq::TdmqCustomMemTable& table, const std::string& fileName)
{
    table.SaveToFile(fileName);
}

} // namespace app
