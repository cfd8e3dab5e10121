/*
 * Implements an in-memory dataset table whose records live in a store reached through m_store. The
 * store is either the table's own, held in m_ownStore, or shared with the table named by
 * m_attachedTo; a null m_attachedTo marks the owner, which alone computes the record layout and
 * empties the store. InternalOpen prepares definitions, fields, layout and index objects;
 * DoAfterOpen then sorts the indexes, restores the selected one, loads the persistent file and
 * compiles the filter. Closing passes through DoBeforeClose and InternalClose, with
 * m_beforeCloseDone keeping the first from repeating its work. Index, filter and structure changes
 * end by placing the cursor again or by closing the tables on the store.
 */
#include <algorithm>

#include "engine/dmqMemTable.h"
#include "engine/dmqMemTable_Internal.h"

namespace DMQ_NAMESPACE {

namespace {

// Strips spaces and tabs only, so other whitespace stays. For " a" first and last are both 1,
// which gives "a"; blank text gives an empty string, which BuildFieldList skips.
std::string trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return std::string();
    }
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// Byte data may be stored in a field but is refused as an index key; BuildFieldList turns false
// into an error.
bool isIndexableType(db::TFieldType type)
{
    return IsSupportedType(type) && !db::IsByteDataType(type);
}

// The older generation takes a WideString or Guid as a String.
db::TFieldType asSupportedType(db::TFieldType type)
{
    if (kOlderGeneration && (type == db::ftWideString || type == db::ftGuid)) {
        return db::ftString;
    }
    return type;
}

// Appends to target without clearing it, so callers empty the target first. Types pass through
// asSupportedType on the way, at every nesting level.
void copyFieldDefs(const db::TFieldDefs& source, db::TFieldDefs& target)
{
    for (int i = 0; i < source.Count(); ++i) {
        const db::TFieldDef& from = source[i];
        db::TFieldDef& to = target.AddFieldDef();
        to.SetName(from.Name());
        to.SetDataType(asSupportedType(from.DataType()));
        to.SetSize(from.Size());
        to.SetPrecision(from.Precision());
        to.SetAttributes(from.Attributes());
        to.SetInternalCalcField(from.InternalCalcField());
        if (from.ChildDefsIfAny() != nullptr) {
            // The recursive call appends as well, so the nested list must start empty.
            to.ChildDefs().Clear();
            copyFieldDefs(*from.ChildDefsIfAny(), to.ChildDefs());
        }
    }
}

} // namespace

TdmqCustomMemTable::TdmqCustomMemTable()
{
    TakeOwnStore();
    m_indexes = std::make_unique<TdmqIndexes>(*this);
    // The current index is dereferenced elsewhere without a null test, so it points at the row
    // order from the start.
    m_currentIndex = &m_indexes->RowOrder();
    m_masterLink.OnMasterChange = [this] { MasterChanged(); };
    m_masterLink.OnMasterDisable = [this] { MasterDisabled(); };
}

// The order matters: the key record is freed through m_store, so that comes before the detach, and
// m_ownStore goes last because m_store may point into it.
TdmqCustomMemTable::~TdmqCustomMemTable()
{
    if (m_deltaHandler != nullptr) {
        m_deltaHandler->Notification(*this);
    }
    m_masterLink.SetDataSource(nullptr);
    if (m_masterKeyRecord != nullptr) {
        m_store->FreeRecord(m_masterKeyRecord, false);
    }
    m_store->DetachTable(this);
    m_ownStore.reset();
}

TdmqMemTable::~TdmqMemTable()
{
    // The close happens here rather than in the base destructor, where virtual calls would no
    // longer reach this class. Destroying() comes first because InternalClose tests
    // IsDestroying().
    Destroying();
    Close();
}

// Replaces any store owned before, which the assignment destroys, and redirects m_store at once so
// that it does not keep the old address.
void TdmqCustomMemTable::TakeOwnStore()
{
    m_ownStore = std::make_unique<TdmqCommon>(this);
    m_store = m_ownStore.get();
    m_store->AttachTable(this);
}

// This setting and the forwarded ones below are held by the store, so a change made through one
// table applies to the other tables sharing that store.
int TdmqCustomMemTable::AttachMaxCount() const
{
    return m_store->AttachMaxCount();
}

void TdmqCustomMemTable::SetAttachMaxCount(int value)
{
    m_store->SetAttachMaxCount(value);
}

std::int32_t TdmqCustomMemTable::AutoIncRunningMax() const
{
    return m_store->AutoIncRunningMax();
}

std::int32_t TdmqCustomMemTable::AutoIncMinValue() const
{
    return m_store->AutoIncMinValue();
}

void TdmqCustomMemTable::SetAutoIncMinValue(std::int32_t value)
{
    m_store->SetAutoIncMinValue(value);
}

bool TdmqCustomMemTable::EnableVersioning() const
{
    return m_store->EnableVersioning();
}

void TdmqCustomMemTable::SetEnableVersioning(bool value)
{
    m_store->SetEnableVersioning(value);
}

TdmqVersioningMode TdmqCustomMemTable::VersioningMode() const
{
    return m_store->VersioningMode();
}

void TdmqCustomMemTable::SetVersioningMode(TdmqVersioningMode value)
{
    m_store->SetVersioningMode(value);
}

std::uint32_t TdmqCustomMemTable::LocaleID()
{
    return m_store->LocaleID();
}

void TdmqCustomMemTable::SetLocaleID(std::uint32_t value)
{
    m_store->SetLocaleID(value);
}

std::int32_t TdmqCustomMemTable::LanguageID()
{
    return m_store->LanguageID();
}

void TdmqCustomMemTable::SetLanguageID(std::int32_t value)
{
    m_store->SetLanguageID(value);
}

std::int32_t TdmqCustomMemTable::SubLanguageID()
{
    return m_store->SubLanguageID();
}

void TdmqCustomMemTable::SetSubLanguageID(std::int32_t value)
{
    m_store->SetSubLanguageID(value);
}

std::int32_t TdmqCustomMemTable::SortID()
{
    return m_store->SortID();
}

void TdmqCustomMemTable::SetSortID(std::int32_t value)
{
    m_store->SetSortID(value);
}

TdmqPerformance TdmqCustomMemTable::Performance() const
{
    return m_store->Performance();
}

void TdmqCustomMemTable::SetPerformance(TdmqPerformance value)
{
    m_store->SetPerformance(value);
}

bool TdmqCustomMemTable::Standalone() const
{
    return m_store->Standalone();
}

// Setting the present value returns before the checks, so it is accepted even on an open or
// attached table. A real change needs the table closed and unattached, and the guard covers both
// the test and the change.
void TdmqCustomMemTable::SetStandalone(bool value)
{
    TdmqCommon::Guard guard(*m_store);
    if (value == m_store->Standalone()) {
        return;
    }
    if (Active()) {
        throw EMemTableError(STableMustBeClosed);
    }
    if (m_attachedTo != nullptr) {
        throw EMemTableError(STableIsAttached);
    }
    m_store->SetStandalone(value);
}

// An attached table copies its owner's definitions and leaves the shared auto-increment counter
// alone. An owner with persistent fields rebuilds the definitions from them, leaving out lookup
// and calculated fields; with default fields the existing definitions stay as they are.
void TdmqCustomMemTable::InternalInitFieldDefs()
{
    if (m_attachedTo != nullptr) {
        // This pointer refers to a field object of the owner, not of this table;
        // RaiseAutoIncMaximum allows for that.
        m_autoIncField = m_attachedTo->m_autoIncField;
        FieldDefs().Clear();
        copyFieldDefs(m_attachedTo->FieldDefs(), FieldDefs());
        return;
    }
    if (!DefaultFields() && FieldCount() > 0) {
        FieldDefs().Clear();
        for (int i = 0; i < FieldCount(); ++i) {
            const db::TField& field = Fields()[i];
            if (field.FieldKind() == db::fkData || field.FieldKind() == db::fkInternalCalc) {
                FieldDefs().Add(field.FieldName(), field.DataType(), field.Size(),
                                field.Required());
            }
        }
    }
    ResetAutoIncrement();
}

void TdmqCustomMemTable::InternalOpen()
{
    // The owner's definitions are copied below, so the owner has to be open first. This happens
    // before the guard on the store is taken.
    if (m_attachedTo != nullptr && !m_attachedTo->Active()) {
        m_attachedTo->Open();
    }
    TdmqCommon::Guard guard(*m_store);
    InternalInitFieldDefs();
    const bool owner = m_attachedTo == nullptr;
    // In the older generation only the owner creates fields.
    if (DefaultFields() && (owner || !kOlderGeneration)) {
        if (owner && FieldDefs().Count() == 0) {
            throw EMemTableError(SNoFields);
        }
        CreateFields();
    }
    BindFields(true);
    if (owner) {
        // InternalInitFieldDefs already reset the counter, but default fields did not exist then.
        // The second call can find the auto-increment field among the fields just created.
        ResetAutoIncrement();
        m_store->ComputeRecordLayout(FieldCount());
    }
    m_cursorOpen = true;
    m_cursorPosition = -1;
    m_repositionTarget = -1;
#if !DMQ_OLDER_GENERATION
    // A filter kept from before the close is bound to the old fields: the open fetches unchecked,
    // and the after-open step compiles the filter again and re-reads.
    m_needsRecordChecks = false;
#endif
    BuildIndexesFromDefs();
    // Rebuilding removed every index but the row order, so an older pointer could refer to a
    // destroyed index. DoAfterOpen selects the remembered index again.
    m_currentIndex = &m_indexes->RowOrder();
    RebuildMasterFieldList();
    RebuildDetailFieldList();
    ClearBuffers();
    m_beforeCloseDone = false;
}

void TdmqCustomMemTable::DoAfterOpen()
{
    // A load of the table's own file reopens the table from inside this step.
    if (m_inAfterOpen) {
        return;
    }
    m_inAfterOpen = true;
    struct Reset
    {
        bool& flag;
        // The destructor lowers the flag on every way out, including an exception from the load or
        // the filter; otherwise later opens would skip this whole step.
        ~Reset() { flag = false; }
    } reset{m_inAfterOpen};
    // SyncIndexesWithDefs rebuilds only unsorted indexes, so marking them all makes it rebuild
    // each one.
    m_indexes->MarkAllUnsorted();
    SyncIndexesWithDefs();
    // Names set while the table was closed, or left from the last selection, are applied now.
    // Field names win when both are present.
    if (!m_indexFieldNames.empty()) {
        SetIndexFieldNames(m_indexFieldNames);
    } else if (!m_indexName.empty()) {
        SetIndexName(m_indexName);
    }
    // If the load reopens the table, the nested DoAfterOpen returns early. The filter steps below
    // then run once, in this outer call, against the reopened table.
    LoadPersistentFile();
    if (!Filter().empty()) {
        CompileFilterOrHide();
    }
    FollowRecordChecks();
    // The open fetched its first record unchecked.
    if (RecordChecksNeeded()) {
        First();
    }
    TdmqStoreTable::DoAfterOpen();
}

// Cancel runs on every call, but the rest runs once per close: the flag stays up until
// InternalClose ends or the next InternalOpen.
void TdmqCustomMemTable::DoBeforeClose()
{
    Cancel();
    if (m_beforeCloseDone) {
        return;
    }
    m_beforeCloseDone = true;
    TdmqStoreTable::DoBeforeClose();
    // The older generation saves its own file when it is closed, not when it is deactivated.
    if (kOlderGeneration && m_persistent) {
        SavePersistentFile();
    }
}

void TdmqCustomMemTable::InternalClose()
{
    // Covers a close that arrives without DoBeforeClose having run; it is left out while the
    // object is being destroyed.
    if (!m_beforeCloseDone && !IsDestroying()) {
        DoBeforeClose();
    }
    {
        TdmqCommon::Guard guard(*m_store);
        // Only the owner empties the store and closes the other tables on it. An attached table
        // leaves the records for those still using them.
        if (m_attachedTo == nullptr) {
            m_indexes->ClearAllEntries();
            ReportProgress(0, mtpcEmpty);
            m_store->EmptyTables();
            ReportProgress(100, mtpcEmpty);
            m_store->CloseTables(this);
        }
    }
    // The older generation leaves it to the next open.
    if (!kOlderGeneration) {
        m_cursorPosition = -1;
    }
    ClearTableIndexes();
    // The selected index may just have been removed, so the pointer returns to the row order. The
    // remembered index names are kept, which lets the next open select the same index.
    m_currentIndex = &m_indexes->RowOrder();
    m_cursorOpen = false;
    BindFields(false);
    if (m_masterKeyRecord != nullptr) {
        m_store->FreeRecord(m_masterKeyRecord, false);
        // Nulled so that neither the destructor nor a later close frees the record twice.
        m_masterKeyRecord = nullptr;
    }
    if (DefaultFields()) {
        DestroyFields();
    }
    m_beforeCloseDone = false;
}

void TdmqCustomMemTable::ClearTableView()
{
    // A pending edit or insert is ended while the index entries it relies on still exist.
    if (State() == db::dsEdit || State() == db::dsInsert) {
        CheckBrowseMode();
    }
    m_indexes->ClearAllEntries();
    m_cursorPosition = -1;
    // The buffers would still show records that are about to be freed.
    if (Active()) {
        ClearBuffers();
        DataEvent(db::deDataSetChange, 0);
    }
}

void TdmqCustomMemTable::RefreshIndexesAll()
{
    m_indexes->RefreshAll();
}

void TdmqCustomMemTable::MarkIndexesUnsorted()
{
    m_indexes->MarkAllUnsorted();
}

// Carries one store change into this table's indexes, cursor and locate cache. An insert may come
// without newValues, in which case the stored record supplies them.
void TdmqCustomMemTable::ReflectChange(int kind, int position, TdmqRecord* newValues,
                                       TdmqRecord* storeRecord)
{
    if (kind == kChangeInsert && newValues == nullptr) {
        newValues = storeRecord;
    }
    m_indexes->ReflectChange(kind, storeRecord, newValues, position);
    // The entries moved under the cursor: the next placement finds the active record again.
    if (m_cursorPosition > m_currentIndex->Count()) {
        // The cursor may stand one past the last entry but no further. With the cursor at 5 and 4
        // entries left, it moves to 4.
        m_cursorPosition = m_currentIndex->Count();
    }
    CursorPosChanged();
    ReflectLocateCache(kind, kind == kChangeInsert ? newValues : storeRecord);
}

// Makes the table an owner again: the attachment is dropped, all indexes but the row order go, and
// a fresh store takes the place of the old one so that m_store stays usable.
void TdmqCustomMemTable::StoreReleased()
{
    m_attachedTo = nullptr;
    m_indexes->RemoveAllButRowOrder();
    TakeOwnStore();
}

// Closes through the store instead of closing just this table, because tables sharing the store
// also share the record layout its callers are about to change.
void TdmqCustomMemTable::CloseStoreTables()
{
    if (m_store->IsAnyTableActive()) {
        m_store->CloseTables(nullptr);
    }
}

void TdmqCustomMemTable::ClearStructure()
{
    CloseStoreTables();
    DestroyFields();
}

// Rebuilds the definitions and fields from source. A null source still closes the tables but
// leaves the definitions unchanged.
void TdmqCustomMemTable::CopyStructure(db::TDataSet* source, TdmqCopyFlags flags)
{
    CloseStoreTables();
    if (source == nullptr) {
        return;
    }
    // A closed source may not have filled its definitions yet, so it is asked to update them
    // before they are counted and copied.
    if (!source->Active()) {
        source->FieldDefs().Update();
    }
    if (source->FieldDefs().Count() > DMQ_MAX_FIELDS) {
        throw EMemTableError(STooManyFieldDefs);
    }
    FieldDefs().Clear();
    copyFieldDefs(source->FieldDefs(), FieldDefs());
    // Runs from the end so that Delete(i) does not shift definitions still to be visited.
    for (int i = FieldDefs().Count() - 1; i >= 0; --i) {
        db::TFieldDef& def = FieldDefs()[i];
        if (!IsSupportedType(def.DataType()) ||
            ((flags & cfSourceFieldsOnly) != 0 && source->FindField(def.Name()) == nullptr)) {
            FieldDefs().Delete(i);
            continue;
        }
#if !DMQ_OLDER_GENERATION
        if ((flags & cfTextAsWide) != 0 &&
            (def.DataType() == db::ftString || def.DataType() == db::ftFixedChar)) {
            def.SetDataType(db::ftWideString);
        }
#endif
    }
    DestroyFields();
    // Persistent fields are made only when the source has them; otherwise the fields are created
    // from the definitions at open.
    if (!source->DefaultFields() && source->FieldCount() > 0) {
        CreateFields();
    }
    for (int i = 0; i < source->FieldCount(); ++i) {
        const db::TField& field = source->Fields()[i];
        if ((field.FieldKind() == db::fkLookup && (flags & cfLookupFields) != 0) ||
            (field.FieldKind() == db::fkCalculated && (flags & cfCalculatedFields) != 0)) {
            db::TField* twin = CloneField(field);
            if (twin != nullptr && (flags & cfKeepFieldOrder) != 0) {
                // Moves the clone to its place in the source. With source fields A, L, B, where L
                // is a lookup, A and B exist already and L moves to index 1.
                twin->SetIndex(i);
            }
        }
    }
    if ((flags & cfFieldProperties) != 0) {
        CopyAllFieldProperties(*source);
    }
    ResetAutoIncrement();
}

// Returns null when the type is unsupported even after mapping, and CopyStructure then skips the
// field. The table takes ownership through AddField, so the returned pointer must not be deleted.
db::TField* TdmqCustomMemTable::CloneField(const db::TField& field)
{
    const db::TFieldType type = asSupportedType(field.DataType());
    if (!IsSupportedType(type)) {
        return nullptr;
    }
    auto twin =
        std::make_unique<db::TField>(field.FieldName(), type, field.Size(), field.FieldKind());
    twin->KeyFields = field.KeyFields;
    twin->LookupDataSet = field.LookupDataSet;
    twin->LookupResultField = field.LookupResultField;
    twin->LookupKeyFields = field.LookupKeyFields;
    if (field.DataType() == db::ftBCD) {
        twin->SetPrecision(field.Precision());
    }
    return &AddField(std::move(twin));
}

// Calls the handler only if one is set and the bit for this code is present in m_progressFlags.
void TdmqCustomMemTable::ReportProgress(int percent, TdmqProgressCode code)
{
    if (OnProgress && (m_progressFlags & ProgressBit(code)) != 0) {
        // The handler may let other commands run: their field access must reach the cursor's
        // record, not the one a save or load is at.
        struct Restore
        {
            TdmqCustomMemTable& table;
            TdmqRecord* previous;
            // Runs even if the handler throws, so the save or load gets its record back.
            ~Restore() { table.SetRecordOverride(previous); }
        } restore{*this, RecordOverride()};
        SetRecordOverride(nullptr);
        OnProgress(*this, percent, code);
    }
}

// The mute flag lies in the store, so it silences DataEvent for every table sharing it. Each call
// needs a matching UnlockTable.
void TdmqCustomMemTable::LockTable()
{
    m_store->LockStore();
    m_store->SetEventsMuted(true);
}

void TdmqCustomMemTable::UnlockTable()
{
    // Events come back on while the lock is still held, so the flag changes only under the lock.
    m_store->SetEventsMuted(false);
    m_store->UnlockStore();
}

// Events that arrive while muted are dropped, not queued for later.
void TdmqCustomMemTable::DataEvent(db::TDataEvent event, std::intptr_t info)
{
    if (!m_store->EventsMuted()) {
        TdmqStoreTable::DataEvent(event, info);
    }
}

// Parses items separated by semicolons, each a field name with optional letters after a colon.
// "Name:cd;Id" gives Name with case-insensitive and descending, then Id with no options. Empty
// items and unknown letters are ignored. The list is cleared first, so an error partway leaves it
// partly filled.
void TdmqCustomMemTable::BuildFieldList(const db::TDataSet& dataSet, TdmqFieldList& list,
                                        const std::string& fieldNames)
{
    list.ClearFields();
    std::string_view rest = fieldNames;
    while (!rest.empty()) {
        const auto end = rest.find(';');
        // Without a further semicolon end is npos, and substr then takes all that remains.
        const std::string item = trimmed(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (item.empty()) {
            continue;
        }
        const auto colon = item.find(':');
        db::TField& field = dataSet.FieldByName(trimmed(item.substr(0, colon)));
        // The comparison relies on the order of the enum: kinds declared after fkInternalCalc are
        // refused.
        if (field.FieldKind() > db::fkInternalCalc || !isIndexableType(field.DataType())) {
            db::DatabaseError(platform::Format(SCantIndexOnField, field.DisplayName().c_str()),
                              this);
        }
        TdmqifoOptions options = 0;
        if (colon != std::string::npos) {
            for (char c : item.substr(colon + 1)) {
                switch (c) {
                case 'C':
                case 'c':
                    options |= mtifoCaseInsensitive;
                    break;
                case 'D':
                case 'd':
                    options |= mtifoDescending;
                    break;
                case 'N':
                case 'n':
                    options |= mtifoIgnoreNull;
                    break;
                case 'P':
                case 'p':
                    options |= mtifoPartial;
                    break;
                case 'L':
                case 'l':
                    options |= mtifoIgnoreLocale;
                    break;
                default:
                    break;
                }
            }
        }
        list.AddField(&field, options);
        if (field.FieldKind() == db::fkCalculated) {
            // Raised here and never lowered by this function, so later lists without a calculated
            // field do not clear it.
            m_recalcOnIndex = true;
        }
    }
#if !DMQ_OLDER_GENERATION
    for (int i = 0; i < list.Count(); ++i) {
        // The offset comes from the store's record layout, so a list must be built after that
        // layout has been computed.
        list[i].FieldDataOffset = m_store->FieldDataOffset(*list[i].Field);
        list[i].FieldNo = list[i].Field->FieldNo();
    }
#endif
}

// Gives the option to the fields named and takes it from all others in the list, so empty
// fieldNames clears it everywhere. Letters after a colon are parsed but have no effect here.
void TdmqCustomMemTable::SetFieldListOption(TdmqFieldList& list, TdmqifoOptions option,
                                            const std::string& fieldNames)
{
    TdmqFieldList named;
    BuildFieldList(*this, named, fieldNames);
    for (int i = 0; i < list.Count(); ++i) {
        if (named.IndexOfField(list[i].Field) >= 0) {
            list[i].FieldOptions |= option;
        } else {
            list[i].FieldOptions &= static_cast<TdmqifoOptions>(~option);
        }
    }
}

// Compares field identity and order but not options. A, B, C starts with A, B but not with B, A;
// an empty prefix matches any list.
bool TdmqCustomMemTable::FieldListStartsWith(const TdmqFieldList& list, const TdmqFieldList& prefix)
{
    if (list.Count() < prefix.Count()) {
        return false;
    }
    for (int i = 0; i < prefix.Count(); ++i) {
        if (list[i].Field != prefix[i].Field) {
            return false;
        }
    }
    return true;
}

void TdmqCustomMemTable::BuildIndexesFromDefs()
{
    m_indexes->RemoveAllButRowOrder();
    for (int i = 0; i < m_indexDefs.Count(); ++i) {
        m_indexes->AddFromIndexDef(m_indexDefs[i]);
    }
}

// Works in three passes: drop indexes without a definition, create those missing, then rebuild
// what is unsorted. The row order and the default sort index are kept although they need no
// definition.
void TdmqCustomMemTable::SyncIndexesWithDefs()
{
    bool currentDropped = false;
    for (int i = m_indexes->IndexCount() - 1; i >= 0; --i) {
        TdmqIndex* index = &(*m_indexes)[i];
        if (index == &m_indexes->RowOrder() || index == m_defaultSortIndex ||
            m_indexDefs.IndexOf(index->Name()) >= 0) {
            continue;
        }
        if (index == m_currentIndex) {
            currentDropped = true;
            // Forgotten along with the index, so that the next open does not ask for these field
            // names again.
            m_indexFieldNames.clear();
        }
        m_indexes->RemoveIndex(index);
    }
    for (int i = 0; i < m_indexDefs.Count(); ++i) {
        const db::TIndexDef& def = m_indexDefs[i];
        if (m_indexes->IndexByName(def.Name) == nullptr) {
            m_indexes->RegisterIndex(std::make_unique<TdmqIndex>(
                def.Name, *this, def.Fields, IndexOptionsToCompareOptions(def.Options), true,
                false));
        }
    }
    bool currentRebuilt = false;
    for (int i = 0; i < m_indexes->IndexCount(); ++i) {
        TdmqIndex& index = (*m_indexes)[i];
        if (!index.Sorted()) {
            index.RefreshIndex();
            currentRebuilt = currentRebuilt || &index == m_currentIndex;
        }
    }
    // A refresh is needed only when the visible order may have changed, and it is held back during
    // an edit or insert.
    if ((currentDropped || currentRebuilt) && State() == db::dsBrowse) {
        Refresh();
    }
}

void TdmqCustomMemTable::ClearTableIndexes()
{
    m_indexes->RemoveAllButRowOrder();
}

#if !DMQ_OLDER_GENERATION
TdmqIndex& TdmqCustomMemTable::AddTableIndex(const std::string& name, const std::string& fields,
                                             db::TIndexOptions options)
{
    return AddTableIndexForStatuses(name, fields, options, kDefaultStatusSet);
}

TdmqIndex& TdmqCustomMemTable::AddTableIndexForStatuses(const std::string& name,
                                                        const std::string& fields,
                                                        db::TIndexOptions options,
                                                        TdmqUpdateStatusSet statuses)
{
    // The definition must exist before the sync, which removes any index whose name has none. It
    // is added outside the try, so a failure here does not trigger the removal below.
    m_indexDefs.Add(name, fields, options);
    m_indexDefs.MarkUpdated();
    try {
        auto index = std::make_unique<TdmqIndex>(
            name, *this, fields, IndexOptionsToCompareOptions(options), true, false);
        index->SetStatusSet(statuses);
        TdmqIndex& added = *index;
        // Registered before the sync, which would otherwise find the name missing and create an
        // index without the requested statuses. The status set is already in place when the sync
        // fills the index.
        m_indexes->RegisterIndex(std::move(index));
        SyncIndexesWithDefs();
        return added;
    } catch (...) {
        DeleteTableIndex(name);
        throw;
    }
}

// Removing the definition is enough, as the sync then drops the index itself. An unknown name is
// no error.
void TdmqCustomMemTable::DeleteTableIndex(const std::string& name)
{
    const int i = m_indexDefs.IndexOf(name);
    if (i >= 0) {
        m_indexDefs.Delete(i);
    }
    m_indexDefs.MarkUpdated();
    SyncIndexesWithDefs();
}
#endif

// A closed table only remembers the name for DoAfterOpen. On an open table an empty name selects
// the row order, and an unknown one leaves the current index in place.
void TdmqCustomMemTable::SetIndexName(const std::string& value)
{
    if (!Active()) {
        m_indexName = value;
        return;
    }
    if (value.empty()) {
        SelectIndex(nullptr);
    } else if (TdmqIndex* index = m_indexes->IndexByName(value)) {
        SelectIndex(index);
    }
}

void TdmqCustomMemTable::SetIndexFieldNames(const std::string& value)
{
    if (!Active()) {
        m_indexFieldNames = value;
        return;
    }
    if (value.empty()) {
        SelectIndex(nullptr);
    } else if (TdmqIndex* index = m_indexes->IndexByFieldNames(value)) {
        SelectIndex(index);
    }
}

// Switches the order while trying to stay on the same record. Null means the row order. If the
// record is absent from the new index or fails the record checks, the cursor goes to the first
// record.
void TdmqCustomMemTable::SelectIndex(TdmqIndex* index)
{
    TdmqIndex* target = index != nullptr ? index : &m_indexes->RowOrder();
    if (target == m_currentIndex) {
        return;
    }
    std::int32_t slot = -1;
    if (Active()) {
        CheckBrowseMode();
        if (!IsEmpty() && ActiveBuffer() != nullptr) {
            // The store slot identifies the record whatever the index, while its position differs:
            // slot 7 may be entry 2 in one index and entry 0 in another. A slot of -1 means there
            // is no record to return to.
            slot = reinterpret_cast<TdmqRecord*>(ActiveBuffer())->StoreSlot;
        }
        UpdateCursorPos();
    }
    // A failed rebuild leaves the previous index current and the table open: closing it
    // would empty the store it owns. The older generation takes the index as it is.
    if (!kOlderGeneration && !target->Sorted()) {
        target->RefreshIndex();
    }
    if (target->Internal()) {
        m_indexFieldNames.clear();
        m_indexName.clear();
    } else {
        m_indexFieldNames = target->FieldNames();
        m_indexName = target->Name();
    }
    m_currentIndex = target;
    target->FieldList().AssignTo(m_indexFieldList);
    if (m_cursorPosition >= target->Count()) {
        // The target may hold fewer entries: with the cursor at 9 and 4 entries it becomes 3. For
        // an empty target it becomes -1, and the method ends at the next test.
        m_cursorPosition = target->Count() - 1;
    }
    if (!Active() || m_cursorPosition < 0) {
        return;
    }
    int position = -1;
    if (slot >= 0) {
        target->FindRecordIDPosition(slot, position);
    }
    if (position < 0 || (RecordChecksNeeded() && !AcceptRecord(target->Entry(position), false))) {
        First();
        return;
    }
    m_cursorPosition = position;
    CursorPosChanged();
    // The older generation shows the switch through the framework's refresh.
    if (kOlderGeneration) {
        Refresh();
        return;
    }
    Resync(false);
}

// Does nothing on a closed table. An open one needs versioning that keeps all changes since the
// checkpoint. The level is raised in the store, so tables sharing it share the transaction.
void TdmqCustomMemTable::BeginTransaction()
{
    if (!Active()) {
        return;
    }
    if (!m_store->EnableVersioning() || m_store->VersioningMode() != mtvmAllSinceCheckPoint) {
        throw EMemTableError(STransactionNeedsVersioning);
    }
    m_store->RaiseTransactionLevel();
}

void TdmqCustomMemTable::ResetAutoIncrement()
{
    m_autoIncField = nullptr;
    // New values are the running maximum plus one, so a minimum of 1 sets the maximum to 0 and the
    // first record gets 1.
    m_store->SetAutoIncRunningMax(m_store->AutoIncMinValue() - 1);
    FindAutoIncField();
}

// The first auto-increment field wins. When none is found the member is left untouched, which is
// why ResetAutoIncrement clears it beforehand.
bool TdmqCustomMemTable::FindAutoIncField()
{
    for (int i = 0; i < FieldCount(); ++i) {
        if (Fields()[i].DataType() == db::ftAutoInc) {
            m_autoIncField = &Fields()[i];
            return true;
        }
    }
    return false;
}

// Proposes the next value without raising the maximum, which happens at post. With a maximum of 7
// a new record gets 8; if it is cancelled, the next one gets 8 again.
void TdmqCustomMemTable::AssignNewAutoIncValue()
{
    if (m_autoIncField == nullptr || m_suppressAutoInc) {
        return;
    }
    TdmqCommon::Guard guard(*m_store);
    TdmqRecord* record = RecordOfState();
    if (record == nullptr) {
        return;
    }
    const std::int32_t value = m_store->AutoIncRunningMax() + 1;
    m_store->SetRecordFieldData(*record, *m_autoIncField, &value, *this);
}

void TdmqCustomMemTable::RaiseAutoIncMaximum()
{
    if (m_autoIncField == nullptr || ActiveBuffer() == nullptr) {
        return;
    }
    // An attached table's AutoIncField belongs to the owner; the value posted is in this
    // table's own buffer, read through its own field of that number.
    const db::TField* own = Fields().FieldByNumber(m_autoIncField->FieldNo());
    if (own == nullptr) {
        return;
    }
    TdmqCommon::Guard guard(*m_store);
    std::int32_t value = 0;
    if (m_store->GetRecordFieldData(*reinterpret_cast<TdmqRecord*>(ActiveBuffer()), *own, &value,
                                    *this) &&
        value > m_store->AutoIncRunningMax()) {
        // The maximum only grows: with 7 stored, posting 20 makes the next value 21, while posting
        // 3 changes nothing.
        m_store->SetAutoIncRunningMax(value);
    }
}

// Fills a new record in a fixed order, later steps overwriting earlier ones: master key values,
// default expressions, the inherited step, then the auto-increment value.
void TdmqCustomMemTable::DoOnNewRecord()
{
    if (m_masterLink.Active() && !m_masterLink.Fields().empty() && KeyFields().Count() > 0) {
        // The master and key lists may differ in length, so only the pairs present in both are
        // copied.
        const int n =
            std::min<int>(static_cast<int>(m_masterLink.Fields().size()), KeyFields().Count());
        for (int i = 0; i < n; ++i) {
            KeyFields()[i].Field->SetAsVariant(m_masterLink.Fields()[i]->AsVariant());
        }
    }
    for (int i = 0; i < Fields().Count(); ++i) {
        db::TField& field = Fields()[i];
        // The older generation applies a LargeInt field's default too.
        if ((kOlderGeneration || field.DataType() != db::ftLargeint) &&
            !field.DefaultExpression().empty()) {
            field.SetAsVariant(db::Variant(field.DefaultExpression()));
        }
    }
    TdmqStoreTable::DoOnNewRecord();
    AssignNewAutoIncValue();
}

void TdmqCustomMemTable::SetBlockReadSize(int value)
{
    if (value == BlockReadSize()) {
        return;
    }
    // Both 0 and -1 end block reading. As 0 returns early when the size is already 0, -1 can still
    // force the cursor and buffers to be synchronised.
    if (value > 0 || value < -1) {
        TdmqStoreTable::SetBlockReadSize(value);
        return;
    }
    TdmqStoreTable::SetBlockReadSize(0);
    if (Active() && ActiveBuffer() != nullptr) {
        CursorPosChanged();
        Resync(false);
    }
}

void TdmqCustomMemTable::DoBeforePost()
{
    // Runs first so that a value it changes is counted, and so that an exception from it leaves
    // the maximum as it was.
    TdmqStoreTable::DoBeforePost();
    RaiseAutoIncMaximum();
}

void TdmqCustomMemTable::SetFiltered(bool value)
{
    if (value == Filtered()) {
        return;
    }
    TdmqStoreTable::SetFiltered(value);
    if (!Active()) {
        return;
    }
    // SetFilterText compiles the filter and, as Filtered() is already true, shows the result, so
    // this path returns without calling ShowFilterChange again.
    if (value && !Filter().empty() && !FilterCompiled()) {
        SetFilterText(Filter());
        FollowRecordChecks();
        return;
    }
    FollowRecordChecks();
    ShowFilterChange();
}

void TdmqCustomMemTable::SetFilterText(const std::string& text)
{
    TdmqStoreTable::SetFilterText(text);
    // Released before the test for an open table, so that a closed one does not keep a tree
    // compiled from the old text; DoAfterOpen compiles the new one.
    ReleaseFilter();
    if (!Active()) {
        return;
    }
    CompileFilterOrHide();
    FollowRecordChecks();
    if (Filtered()) {
        ShowFilterChange();
    }
}

void TdmqCustomMemTable::ShowFilterChange()
{
    First();
    // The older generation refreshes the table once it is on its first record.
    if (kOlderGeneration) {
        Refresh();
    }
}

// On a failed compile the record checks are brought up to date and the cursor is placed under them
// before the error goes on to the caller.
void TdmqCustomMemTable::CompileFilterOrHide()
{
    try {
        CompileFilter();
    } catch (...) {
        FollowRecordChecks();
        if (RecordChecksNeeded()) {
            First();
        }
        throw;
    }
}

void TdmqCustomMemTable::CompileFilter()
{
    m_filterTree.Compile(Filter(), FilterOptions(), m_filterAccess, this);
}

void TdmqCustomMemTable::ReleaseFilter()
{
    m_filterTree.Release();
}

bool TdmqCustomMemTable::FilterCompiled() const
{
    return m_filterTree.Compiled();
}

#if !DMQ_OLDER_GENERATION
void TdmqCustomMemTable::SetOnFilterRecord(TFilterRecordEvent handler)
{
    TdmqStoreTable::SetOnFilterRecord(std::move(handler));
    // Setting or removing a handler can change whether records need checking, so the flag is
    // worked out again.
    UpdateNeedsRecordChecks();
}

// Without a handler accept keeps the value the caller gave it.
void TdmqCustomMemTable::CallOnFilterRecord(db::TDataSet& dataSet, bool& accept)
{
    if (OnFilterRecord()) {
        OnFilterRecord()(dataSet, accept);
    }
}
#endif

} // namespace DMQ_NAMESPACE
