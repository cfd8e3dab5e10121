#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "app/core/DMUnit_CatalogueFile.h"
#include "app/core/DMUnit_Export.h"
#include "app/core/kdb2text.h"
#include "app/core/kds2html.h"
#include "app/core/kds2prn.h"
#include "catalogue/DMUnit_Schema.h"
#include "engine/dmqMemBinaryStreamFormat.h"
#include "engine/dmqMemTable.h"

namespace app {

// The unsaved-changes flag of the open catalogue. Every setting counts as a change, so that a
// save or a load clears the flag only when nothing set it while it ran: its progress reports
// let pending events through.
class TCatalogueModified
{
public:
    TCatalogueModified& operator=(bool value)
    {
        m_value = value;
        m_changes += value ? 1 : 0;
        return *this;
    }
    operator bool() const { return m_value; }

    // The changes so far, taken before a save or a load.
    std::uint64_t Changes() const { return m_changes; }
    // Clears the flag unless it was set after changes was taken.
    void ClearUnlessChangedSince(std::uint64_t changes)
    {
        if (m_changes == changes) {
            m_value = false;
        }
    }

private:
    bool m_value = false;
    std::uint64_t m_changes = 0;
};

// The tables, formats and writers of the data module and what it does with them without a
// window: loading, saving, the look-ups and the exports. The data module adds its progress window
// and its error box. Used from the user-interface thread only.
class TCatalogueData
{
public:
    // Creates the tables and formats with their settings; no table has fields yet. MemTable's
    // progress goes to MemTableProgress.
    TCatalogueData();
    virtual ~TCatalogueData();
    TCatalogueData(const TCatalogueData&) = delete;
    TCatalogueData& operator=(const TCatalogueData&) = delete;

    // The file format of MemTable, QueryMemT and ExpMemT, and that of TypMemTable; identical
    // settings. Declared first: the tables use them and must go before them.
    dmq::TdmqBinaryStreamFormat dmqBinaryStreamFormat1;
    dmq::TdmqBinaryStreamFormat dmqBinaryStreamFormat2;

    // The open catalogue: discs, folders and files in one table, in row order (no index).
    dmq::TdmqMemTable MemTable;
    // The category table, file named after the program with the extension ".TYP".
    dmq::TdmqMemTable TypMemTable;
    // A second cursor over the catalogue's records, attached to MemTable by the filter window and
    // the whole-disc export only.
    dmq::TdmqMemTable QueryMemT;
    // The export table, redefined and refilled by every export.
    dmq::TdmqMemTable ExpMemT;
    // The dataset printer on ExpMemT; no command prints with it.
    TKDatasetToPrinter KDatasetToPrinter1;
    // The two export writers, bound to ExpMemT.
    TKDatasetToText KDatasetToText1;
    TKDataSetToHTML KDataSetToHTML1;

    // True while the open catalogue has changes that are not in its file. Every command that
    // changes MemTable's records sets it; saving, opening and the viewer-package command clear
    // it with ClearUnlessChangedSince. After every change the caller runs the main window's
    // UpdateSaveCommands.
    TCatalogueModified CatalogueModified;

    // MemTable.OnProgress; shows nothing here.
    virtual void MemTableProgress(db::TDataSet& dataSet, int percentage,
                                  dmq::TdmqProgressCode code);

    // TipusNev of the category whose TypeID is id; empty when there is none or the lookup fails.
    // Moves TypMemTable's cursor. Never raises.
    std::string GetCategoryName(int id);
    // The Nev of the folder holding the file or folder record whose FileID is id in table
    // (MemTable or an attached QueryMemT); empty for an item in the disc root and for an id that
    // no file or folder record has. The table's current record is the same afterwards. Never
    // raises.
    std::string GetFolderOfFile(dmq::TdmqCustomMemTable& table, int id);

    // Exports list (see FillListExport, which skipCount feeds) into fileName as kind
    // (TExportKind), with title for an HTML page. ExpMemT's auto-increment minimum is 1 while it
    // is filled and written, and is restored afterwards, also when writing fails. Raises the
    // writers' failures.
    void ExportListView(const TExportList& list, int skipCount, const std::string& title, int kind,
                        const std::string& fileName);
    // Exports the file records of source (QueryMemT filtered to one disc; see FillDiscExport,
    // with TypMemTable's categories) into fileName as kind, with title for an HTML page.
    void ExportDiscFiles(dmq::TdmqCustomMemTable& source, const std::string& fileName, int kind,
                         const std::string& title);

    // Loads the catalogue file fileName into MemTable and leaves it open; MemTable keeps its
    // identity (formats, attached tables, handlers). The file is loaded once, with MemTable's
    // progress, into a fresh table, which must come out with the catalogue schema; only then
    // does MemTable take its records over. When the file cannot be read, is damaged or holds
    // another schema, the exception propagates and MemTable's records, fields and state are as
    // they were. Remembers the file loaded, for SaveCatalogue; returns how much of it the load
    // read (a damaged file leaves bytes unread after the end of its record list).
    TCatalogueLoad LoadCatalogue(const std::string& fileName);
    // Saves MemTable to fileName through TCatalogueFileState::Save: unless consent covers it,
    // nothing is written over the file that LoadCatalogue or the last SaveCatalogue left there
    // when it loaded damaged (LoadedDamaged) or another program has replaced it since
    // (ChangedOnDisk). Raises the save's failures.
    TCatalogueFileState::TSaveOutcome
    SaveCatalogue(const std::string& fileName, const TCatalogueFileState::TSaveConsent& consent);
    // The damage of the catalogue file that LoadCatalogue loaded, until a save replaces it or
    // another file is loaded or saved; none for a whole file.
    const std::optional<TCatalogueDamage>& CatalogueDamage() const
    {
        return m_catalogueFile.Damage();
    }
    // Names the copy kept of the damaged catalogue file. Requires: CatalogueDamage().
    void SetDamagedCopy(std::string copy) { m_catalogueFile.SetDamagedCopy(std::move(copy)); }
    // Loads table from fileName through its DefaultFormat and leaves it open. A failure
    // propagates; the table then holds what was read before it.
    static void LoadTable(dmq::TdmqCustomMemTable& table, const std::string& fileName);
    // Saves table (through its DefaultFormat) to fileName by way of a temporary file in the same
    // folder that is flushed and renamed over fileName: a failure leaves the old file whole.
    // Raises the engine's failures and platform::EFCreateError when the file cannot be
    // written. Requires: table is active.
    static void SaveTable(dmq::TdmqCustomMemTable& table, const std::string& fileName);

private:
    TCatalogueFileState m_catalogueFile;
};

} // namespace app
