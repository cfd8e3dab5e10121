/*
 * Sets up the catalogue's tables, formats and export writers, and runs loading, saving, look-ups
 * and exports on them. A catalogue is loaded into a separate table and checked before MemTable
 * takes it over, and m_catalogueFile then remembers the file for later saves. Look-ups work by
 * moving a table's own cursor. Both exports refill the shared ExpMemT and then call writers bound
 * to it, so filling and writing must follow each other without another export between them.
 */
#include "app/core/DMUnit_Data.h"

#include <exception>

#include "platform/Exceptions.h"

namespace app {

namespace {

constexpr const char* kNotACatalogueText = "The file holds no catalogue table.";

void SetFormatSettings(dmq::TdmqBinaryStreamFormat& format)
{
    format.SetBufferSize(dmq::kDefaultBufferSize);
    format.sfData = dmq::sfSaveData | dmq::sfLoadData;
    format.sfNonVisible = dmq::sfSaveNonVisible | dmq::sfLoadNonVisible;
    format.sfBlobs = dmq::sfSaveBlobs | dmq::sfLoadBlobs;
    // The load half makes a table take its field definitions from the file, which
    // LoadCatalogueFile requires.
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
    // The table is given the format's address, so the format has to outlive it.
    table.SetDefaultFormat(&format);
    table.SetAttachMaxCount(attachMaxCount);
    table.SetProgressFlags(progressFlags);
    table.SetLocaleID(1024);
    table.SetEnableVersioning(false);
    table.SetFilterOptions(0);
    table.SetPersistentBackup(false);
}

} // namespace

TCatalogueData::TCatalogueData()
{
    using dmq::ProgressBit;
    const dmq::TdmqProgressCodes loadSaveCopy =
        ProgressBit(dmq::mtpcLoad) | ProgressBit(dmq::mtpcSave) | ProgressBit(dmq::mtpcCopy);
    SetFormatSettings(dmqBinaryStreamFormat1);
    SetFormatSettings(dmqBinaryStreamFormat2);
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
    // The call is virtual, so a derived class that overrides MemTableProgress gets the reports.
    // The captured pointer stays valid because the object cannot be copied or moved.
    MemTable.OnProgress = [this](db::TDataSet& dataSet, int percentage,
                                 dmq::TdmqProgressCode code) {
        MemTableProgress(dataSet, percentage, code);
    };
}

TCatalogueData::~TCatalogueData() = default;

void TCatalogueData::MemTableProgress(db::TDataSet&, int, dmq::TdmqProgressCode) {}

std::string TCatalogueData::GetCategoryName(int id)
{
    try {
        if (TypMemTable.Locate(TCategoryFields::kTypeID, db::Variant(static_cast<std::int32_t>(id)),
                               0)) {
            // Reads the record on which Locate has just placed the cursor.
            return TCategoryFields(TypMemTable).TipusNev.AsString();
        }
    } catch (const std::exception&) {
        // A failed lookup shows as no category.
    }
    return {};
}

// Takes two steps: finds the item by id, then the folder record whose FileID equals the item's
// SDirID. For item 12 with SDirID 3 the result is the Nev of folder 3. The kind is part of each
// key, so a file and a folder with the same id are told apart.
std::string TCatalogueData::GetFolderOfFile(dmq::TdmqCustomMemTable& table, int id)
{
    const auto key = [](std::int32_t fileId, std::int32_t kind) {
        return db::Variant::Array({db::Variant(fileId), db::Variant(kind)});
    };
    std::string result;
    try {
        const TCatalogueFields f(table);
        const std::string fileAndKind = TCatalogueFields::FileIDAndTipusKod();
        // Read before the first Locate moves the cursor; it is the way back to the caller's
        // record.
        const std::int32_t remembered = f.FileID.AsInteger();
        // The file is tried first, so it wins when a folder has the same id. The early return
        // moves nothing back and relies on a failed Locate leaving the cursor in place.
        if (!table.Locate(fileAndKind, key(id, rkFile), 0) &&
            !table.Locate(fileAndKind, key(id, rkFolder), 0)) {
            return result;
        }
        const std::int32_t code = f.SDirID.AsInteger();
        // Has its own handler so that a failure here still reaches the Locate that restores the
        // caller's record.
        try {
            if (table.Locate(fileAndKind, key(code, rkFolder), 0)) {
                result = f.Nev.AsString();
            }
        } catch (const std::exception&) {
            result.clear();
        }
        table.Locate(TCatalogueFields::kFileID, db::Variant(remembered), 0);
    } catch (const std::exception&) {
        // The lookup never raises; what was found stands.
    }
    return result;
}

void TCatalogueData::ExportListView(const TExportList& list, int skipCount,
                                    const std::string& title, int kind, const std::string& fileName)
{
    const std::int32_t autoIncMinValue = ExpMemT.AutoIncMinValue();
    try {
        // FillListExport numbers its rows with an auto-increment field, so this has to be set
        // before the fill for the numbers to start at 1.
        ExpMemT.SetAutoIncMinValue(1);
        FillListExport(ExpMemT, list, skipCount);
        WriteExport(KDataSetToHTML1, KDatasetToText1, kind, fileName, title);
    } catch (...) {
        ExpMemT.SetAutoIncMinValue(autoIncMinValue);
        throw;
    }
    ExpMemT.SetAutoIncMinValue(autoIncMinValue);
}

void TCatalogueData::ExportDiscFiles(dmq::TdmqCustomMemTable& source, const std::string& fileName,
                                     int kind, const std::string& title)
{
    // Needs no change of the auto-increment minimum, because this fill writes the row numbers
    // itself. It leaves the cursors of source and TypMemTable at their ends.
    FillDiscExport(ExpMemT, source, TypMemTable);
    WriteExport(KDataSetToHTML1, KDatasetToText1, kind, fileName, title);
}

void TCatalogueData::LoadTable(dmq::TdmqCustomMemTable& table, const std::string& fileName)
{
    table.LoadFromFile(fileName);
    if (!table.Active()) {
        table.Open();
    }
}

TCatalogueLoad TCatalogueData::LoadCatalogue(const std::string& fileName)
{
    // MemTable's record layout and counters, so that MemTable can take the records as they are.
    dmq::TdmqMemTable loaded;
    loaded.SetAttachMaxCount(MemTable.AttachMaxCount());
    loaded.SetAutoIncMinValue(MemTable.AutoIncMinValue());
    loaded.SetProgressFlags(MemTable.ProgressFlags());
    // The reports of this load thus reach the handler that MemTable uses.
    loaded.OnProgress = MemTable.OnProgress;
    const TCatalogueLoad load = LoadCatalogueFile(loaded, dmqBinaryStreamFormat1, fileName);
    if (!loaded.Active()) {
        loaded.Open();
    }
    // Has to precede the takeover: throwing here discards only the local table, and MemTable keeps
    // its records.
    if (!HasCatalogueSchema(loaded)) {
        throw platform::Exception(kNotACatalogueText);
    }
    MemTable.TakeOverTable(loaded);
    // Comes after the takeover so that a failure before it leaves the remembered file matching the
    // records still in MemTable.
    m_catalogueFile.RememberLoad(fileName, load);
    return load;
}

TCatalogueFileState::TSaveOutcome
TCatalogueData::SaveCatalogue(const std::string& fileName,
                              const TCatalogueFileState::TSaveConsent& consent)
{
    // CatalogueModified is left alone here. The caller takes Changes() beforehand and may clear
    // the flag only after Saved, since the other outcomes wrote nothing.
    return m_catalogueFile.Save(MemTable, fileName, consent);
}

void TCatalogueData::SaveTable(dmq::TdmqCustomMemTable& table, const std::string& fileName)
{
    // Does not consult or update m_catalogueFile. Saving the open catalogue this way would leave a
    // stale identity there, and the next SaveCatalogue would report ChangedOnDisk.
    table.SaveToFile(fileName);
}

} // namespace app
