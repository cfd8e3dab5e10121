/*
 * Runs a save or a load of a memory table as before-step, sequence and after-step, leaving the
 * bytes themselves to overrides of the Def and Data methods. The before-step locks the store,
 * changes table settings and picks the work stream, noting its changes in m_run; the after-step
 * reads m_run to put them back. Data goes through m_workStream, which is the target stream itself
 * or, while a compression handler is assigned, a memory buffer converted to or from the target.
 * The target must be set before a run starts, and the field maps are built before the data step
 * uses them.
 */
#include "engine/dmqMemStreamFormat.h"

#include <exception>

#include "engine/dmqMemBinaryStreamFormat.h"
#include "engine/dmqMemTable.h"
#include "engine/dmqMemTable_Internal.h"

namespace DMQ_NAMESPACE {

TdmqCustomStreamFormat::TdmqCustomStreamFormat() = default;

TdmqCustomStreamFormat::~TdmqCustomStreamFormat() = default;

// Event handlers, streams and maps stay as they are in this format. A newly added flag set needs
// its own line here, or it is silently not copied.
void TdmqCustomStreamFormat::Assign(const TdmqCustomStreamFormat& source)
{
    sfData = source.sfData;
    sfCalculated = source.sfCalculated;
    sfLookup = source.sfLookup;
    sfNonVisible = source.sfNonVisible;
    sfBlobs = source.sfBlobs;
    sfDef = source.sfDef;
    sfIndexDef = source.sfIndexDef;
    sfFiltered = source.sfFiltered;
    sfIgnoreRange = source.sfIgnoreRange;
    sfIgnoreMasterDetail = source.sfIgnoreMasterDetail;
    sfDeltas = source.sfDeltas;
    sfDontFilterDeltas = source.sfDontFilterDeltas;
    sfAppend = source.sfAppend;
    sfFieldKind = source.sfFieldKind;
    sfFromStart = source.sfFromStart;
}

void TdmqCustomStreamFormat::ClearStreams()
{
    m_workStream = nullptr;
    m_ownedWorkStream.reset();
    m_targetStream = nullptr;
}

void TdmqCustomStreamFormat::DetermineSaveFields(TdmqCustomMemTable& table)
{
    m_saveMap.assign(static_cast<std::size_t>(table.FieldCount()), -1);
    for (int i = 0; i < table.FieldCount(); ++i) {
        const db::TField& field = table.Fields()[i];
        int& entry = m_saveMap[static_cast<std::size_t>(i)];
        // A blob is decided by sfBlobs alone: the continue skips both the field kind and the
        // visibility test.
        if (field.IsBlob()) {
            if ((sfBlobs & sfSaveBlobs) != 0) {
                entry = i;
            }
            continue;
        }
        switch (field.FieldKind()) {
        case db::fkData:
        case db::fkInternalCalc:
            entry = (sfData & sfSaveData) != 0 ? i : -1;
            break;
        case db::fkCalculated:
            entry = (sfCalculated & sfSaveCalculated) != 0 ? i : -1;
            break;
        case db::fkLookup:
            entry = (sfLookup & sfSaveLookup) != 0 ? i : -1;
            break;
        default:
            entry = -1;
            break;
        }
        // Runs after the kind test and can only take a field out. A hidden data field gets entry =
        // i above and falls back to -1 here unless sfSaveNonVisible is set.
        if (!field.Visible() && (sfNonVisible & sfSaveNonVisible) == 0) {
            entry = -1;
        }
    }
}

void TdmqCustomStreamFormat::BeforeSave(TdmqCustomMemTable& table)
{
    m_run = RunState();
    try {
        table.DisableControls();
        m_run.ControlsDisabled = true;
        table.Store().LockStore();
        m_run.StoreLocked = true;
        table.ReportProgress(0, mtpcSave);
        m_run.WasFiltered = table.Filtered();
        if (m_run.WasFiltered && (sfFiltered & sfSaveFiltered) != 0) {
            // Raised before the setter runs, so that a setter which throws halfway is still
            // undone. The controls and lock flags are raised after their calls instead, because a
            // lock that was not obtained must not be released.
            m_run.FilterSwitchedOff = true;
            table.SetFilteredValue(false);
        }
        if (table.MasterDetailEnabled() && (sfIgnoreMasterDetail & sfSaveIgnoreMasterDetail) != 0) {
            m_run.MasterDetailSwitchedOff = true;
            table.SetMasterDetailEnabled(false);
        }
        if (OnCompress) {
            m_ownedWorkStream = std::make_unique<platform::TMemoryStream>();
            m_workStream = m_ownedWorkStream.get();
        } else {
            m_workStream = m_targetStream;
        }
        // Append is tested first and wins if both bits are set. With sfAppend 0 the work stream is
        // emptied, with 1 writing starts at its end, and with 2 (insert) it starts at the current
        // position.
        if ((sfAppend & sfSaveAppend) != 0) {
            m_workStream->Seek(0, platform::SeekOrigin::End);
        } else if ((sfAppend & sfSaveInsert) == 0) {
            m_workStream->SetSize(0);
            m_workStream->SetPosition(0);
        }
        DetermineSaveFields(table);
        table.FollowRecordChecks();
    } catch (...) {
        UndoSaveSwitches(table);
        throw;
    }
}

// Has no handler for exceptions: one thrown by a step or event leaves the switches in place until
// AfterSave undoes them.
void TdmqCustomStreamFormat::SaveSequence(TdmqCustomMemTable& table)
{
    if (OnBeforeSave) {
        OnBeforeSave(*this);
    }
    SaveDef(table);
    SaveData(table);
    if (OnAfterSave) {
        OnAfterSave(*this);
    }
}

// Controls come back last, once the link and filter are restored and the store is unlocked.
// Resetting m_run makes a second call find no switches left to undo.
void TdmqCustomStreamFormat::UndoSaveSwitches(TdmqCustomMemTable& table)
{
    if (m_run.MasterDetailSwitchedOff) {
        table.SetMasterDetailEnabled(true);
    }
    if (m_run.FilterSwitchedOff) {
        table.SetFilteredValue(m_run.WasFiltered);
    }
    if (m_run.StoreLocked) {
        table.ReportProgress(100, mtpcSave);
        table.Store().UnlockStore();
    }
    table.FollowRecordChecks();
    if (m_run.ControlsDisabled) {
        table.EnableControls();
    }
    m_run = RunState();
    if (m_workStream != m_targetStream) {
        m_workStream = nullptr;
        m_ownedWorkStream.reset();
    }
}

void TdmqCustomStreamFormat::AfterSave(TdmqCustomMemTable& table)
{
    try {
        if (OnCompress && m_workStream != nullptr && m_targetStream != nullptr) {
            // Saving leaves the position behind the last byte written, so without the rewind the
            // handler would start reading at the end.
            m_workStream->SetPosition(0);
            OnCompress(table, *m_workStream, *m_targetStream);
        }
    } catch (...) {
        UndoSaveSwitches(table);
        throw;
    }
    UndoSaveSwitches(table);
}

void TdmqCustomStreamFormat::ListStreamFields(TdmqCustomMemTable& table,
                                              std::vector<std::string>& names, bool)
{
    names.clear();
    for (int i = 0; i < table.FieldCount(); ++i) {
        names.push_back(table.Fields()[i].DisplayName());
    }
}

void TdmqCustomStreamFormat::DetermineLoadFields(TdmqCustomMemTable& table, bool secondPass)
{
    std::vector<std::string> names;
    ListStreamFields(table, names, secondPass);
    const int count = static_cast<int>(names.size());
    m_loadMap.assign(names.size(), -1);
    for (int i = 0; i < count; ++i) {
        int fieldIndex = -1;
        MapStreamField(table, names[static_cast<std::size_t>(i)], secondPass, fieldIndex, i, count);
        // Catches columns that MapStreamField left at -1 as well as indexes outside the table;
        // their entry keeps the -1 from the assign.
        if (fieldIndex < 0 || fieldIndex >= table.FieldCount()) {
            continue;
        }
        const db::TField& field = table.Fields()[fieldIndex];
        bool loaded = true;
        switch (field.FieldKind()) {
        case db::fkCalculated:
            loaded = (sfCalculated & sfLoadCalculated) != 0;
            break;
        case db::fkLookup:
            loaded = (sfLookup & sfLoadLookup) != 0;
            break;
        case db::fkData:
        case db::fkInternalCalc:
            loaded = (sfData & sfLoadData) != 0;
            break;
        default:
            loaded = false;
            break;
        }
        if (field.IsBlob() && (sfBlobs & sfLoadBlobs) == 0) {
            loaded = false;
        }
        if (!field.Visible() && (sfNonVisible & sfLoadNonVisible) == 0) {
            loaded = false;
        }
        // If column 0 maps to field 2 and that is a lookup field, the default sfLookup of 0 gives
        // m_loadMap[0] = -1, so the column has no receiving field.
        m_loadMap[static_cast<std::size_t>(i)] = loaded ? fieldIndex : -1;
    }
}

// Unlike BeforeSave, it does not clean up after its own failure; AbandonLoad does, guided by the
// flags raised so far.
void TdmqCustomStreamFormat::BeforeLoad(TdmqCustomMemTable& table)
{
    m_run = RunState();
    table.DisableControls();
    m_run.ControlsDisabled = true;
    table.Store().LockStore();
    m_run.StoreLocked = true;
    // Both settings must be read before they are switched off below, as UndoLoadSwitches restores
    // these values.
    m_run.Persistent = table.Persistent();
    m_run.EnableIndexes = table.EnableIndexes();
    m_run.TableSettingsSaved = true;
    table.SetPersistent(false);
    table.SetEnableIndexes(false);
    table.SetIgnoreReadOnly(true);
    table.SetSuppressAutoInc(true);
    m_run.WritesUnchecked = true;
    if (table.Active() && !table.IsEmpty() && table.AutoReposition()) {
        m_run.Bookmark = table.GetBookmark();
        m_run.HasBookmark = !m_run.Bookmark.empty();
    }
    table.ReportProgress(0, mtpcLoad);
    m_run.ProgressStarted = true;
    if (OnDeCompress) {
        m_ownedWorkStream = std::make_unique<platform::TMemoryStream>();
        m_workStream = m_ownedWorkStream.get();
        if ((sfFromStart & sfLoadFromStart) != 0) {
            m_targetStream->SetPosition(0);
        }
        OnDeCompress(table, *m_targetStream, *m_workStream);
        // The handler leaves the buffer positioned after its output; loading has to begin at the
        // first byte.
        m_workStream->SetPosition(0);
    } else {
        m_workStream = m_targetStream;
        if ((sfFromStart & sfLoadFromStart) != 0) {
            m_workStream->SetPosition(0);
        }
    }
    DetermineLoadFields(table, false);
}

void TdmqCustomStreamFormat::LoadSequence(TdmqCustomMemTable& table)
{
    if (OnBeforeLoad) {
        OnBeforeLoad(*this);
    }
    LoadDef(table);
    // Mapping is repeated because LoadDef may have changed the fields that the first pass in
    // BeforeLoad was matched against.
    DetermineLoadFields(table, true);
    // Tests the number of columns, not of mapped ones: three columns that are all -1 pass, an
    // empty name list does not.
    if (m_loadMap.empty()) {
        throw EMemTableError(SNoLoadFieldCount);
    }
    LoadData(table);
    if (OnAfterLoad) {
        OnAfterLoad(*this);
    }
}

// The index setting is restored before the indexes are rebuilt, and the rebuild happens under the
// store lock. If it throws, the lock is released before the exception goes on.
void TdmqCustomStreamFormat::UndoLoadSwitches(TdmqCustomMemTable& table)
{
    if (m_run.TableSettingsSaved) {
        table.SetPersistent(m_run.Persistent);
        table.SetEnableIndexes(m_run.EnableIndexes);
    }
    if (m_run.WritesUnchecked) {
        table.SetIgnoreReadOnly(false);
        table.SetSuppressAutoInc(false);
    }
    if (m_run.StoreLocked) {
        try {
            table.Store().MarkAllIndexesUnsorted();
            table.Store().RefreshAllIndexes();
        } catch (...) {
            table.Store().UnlockStore();
            m_run.StoreLocked = false;
            throw;
        }
        table.Store().UnlockStore();
        m_run.StoreLocked = false;
    }
}

void TdmqCustomStreamFormat::EndLoadRun(TdmqCustomMemTable& table, const RunState& run)
{
    // The run argument must be a copy, since passing m_run itself would clear the flags read
    // below.
    m_run = RunState();
    if (run.ControlsDisabled) {
        table.EnableControls();
    }
    if (run.ProgressStarted) {
        table.ReportProgress(100, mtpcLoad);
    }
    if (m_workStream != m_targetStream) {
        m_workStream = nullptr;
        m_ownedWorkStream.reset();
    }
}

void TdmqCustomStreamFormat::AbandonLoad(TdmqCustomMemTable& table)
{
    const RunState run = m_run;
    try {
        UndoLoadSwitches(table);
    } catch (...) {
        // The failure of BeforeLoad is the one the caller hears of.
    }
    EndLoadRun(table, run);
}

void TdmqCustomStreamFormat::AfterLoad(TdmqCustomMemTable& table)
{
    // Copied first because EndLoadRun clears m_run, while the bookmark and flags are still needed
    // afterwards.
    const RunState run = m_run;
    std::exception_ptr failure;
    try {
        UndoLoadSwitches(table);
        // Without AutoReposition the older generation leaves the cursor to the closing refresh.
        if (table.Active() && table.State() == db::dsBrowse &&
            (!kOlderGeneration || table.AutoReposition())) {
            table.ClearBuffers();
            if (run.HasBookmark && table.BookmarkValid(run.Bookmark)) {
                table.GotoBookmark(run.Bookmark);
            } else {
                table.First();
            }
        }
    } catch (...) {
        // Held back so that controls, progress and the work stream are given back before the
        // caller sees the error; the closing refresh is then skipped.
        failure = std::current_exception();
    }
    EndLoadRun(table, run);
    if (failure) {
        std::rethrow_exception(failure);
    }
    if (table.Active() && table.State() == db::dsBrowse) {
        table.Refresh();
    }
}

} // namespace DMQ_NAMESPACE
