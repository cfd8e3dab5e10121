/*
 * Carries posts, inserts and deletes from the active buffer into the shared store. Unique indexes
 * of the attached tables are checked first, then BroadcastChange announces the change, and for
 * edits and deletes the store record is altered only after that. A failed broadcast is undone
 * before the exception goes on. m_insertPosition, m_postedFromBuffer and m_repositionTarget carry
 * state between the hooks that run before, during and after a post.
 */
#include <utility>

#include "engine/dmqMemTable.h"
#include "engine/dmqMemTable_Internal.h"

namespace DMQ_NAMESPACE {

namespace {

TdmqRecord* asRecord(db::TRecordBuffer buffer)
{
    return reinterpret_cast<TdmqRecord*>(buffer);
}

} // namespace

void TdmqCustomMemTable::DoBeforeInsert()
{
    // Noted before the base method runs; InternalPost later hands it to the broadcast as the place
    // of the new record.
    m_insertPosition = GetRecNo();
    TdmqStoreTable::DoBeforeInsert();
}

// Finds the store record that a buffer was fetched from. The entry at the cursor is tried first
// and must match in both slot and serial; otherwise the store looks it up and position is -1,
// meaning the place in the current index is not known.
TdmqRecord& TdmqCustomMemTable::PostedStoreRecord(const TdmqRecord& buffer, int& position)
{
    if (m_cursorPosition >= 0 && m_cursorPosition < m_currentIndex->Count()) {
        TdmqRecord* entry = m_currentIndex->Entry(m_cursorPosition);
        if (entry->StoreSlot == buffer.StoreSlot && entry->RecordSerial == buffer.RecordSerial) {
            position = m_cursorPosition;
            return *entry;
        }
    }
    position = -1;
    return m_store->StoreRecordOf(buffer);
}

void TdmqCustomMemTable::CheckUniqueInStore(const TdmqRecord* newValues, const TdmqRecord* replaced)
{
    // A unique index of an attached table would otherwise take in a duplicate unchecked.
    const int attachMaxCount = m_store->AttachMaxCount();
    for (int i = 0; i < attachMaxCount; ++i) {
        TdmqStoreTable* attached = m_store->AttachedTable(i);
        // The cast gives null for an empty place or another kind of table, which is then skipped.
        // Other tables are checked only while active, this one in any state.
        auto* table = attached == this ? this : dynamic_cast<TdmqCustomMemTable*>(attached);
        if (table != nullptr && (table == this || table->Active())) {
            table->m_indexes->CheckUnique(newValues, replaced);
        }
    }
}

// Copies the values into a new store record, announces it and returns it. The caller keeps
// ownership of values. A position of -1 stands for appending.
TdmqRecord* TdmqCustomMemTable::StoreNewRecord(const TdmqRecord& values, int position)
{
    TdmqRecord* record = m_store->CopyRecord(&values, true);
    try {
        m_store->AppendRecord(record);
    } catch (...) {
        // The store has not taken the record in, so it is still ours to free.
        m_store->FreeRecord(record, false);
        throw;
    }
    record->VersionLevel = m_store->StoreTransactionLevel();
    record->RecordFlags |= rfStoreOwned;
    // Stored before the broadcast: an index rebuilt on the way collects it from the store.
    try {
        m_store->BroadcastChange(this, kChangeInsert, position, record, nullptr);
    } catch (...) {
        // The record is already in the store, so it must be taken out before it is freed.
        m_store->TakeBackRecord(record);
        m_store->FreeRecord(record, true);
        m_repositionTarget = -1;
        throw;
    }
    return record;
}

void TdmqCustomMemTable::InternalPost()
{
    // Cleared first, so that a failing post or an edit leaves no record from an earlier insert for
    // PostedBufferIsCurrent.
    m_postedFromBuffer = nullptr;
    TdmqStoreTable::InternalPost();
    TdmqCommon::Guard guard(*m_store);
    TdmqRecord* buffer = asRecord(ActiveBuffer());
    if (State() != db::dsEdit) {
        CheckUniqueInStore(buffer, nullptr);
        const int position = GetBookmarkFlag(ActiveBuffer()) == db::bfEOF ? -1 : m_insertPosition;
        TdmqRecord* stored = StoreNewRecord(*buffer, position);
        m_store->FreeOutOfLineValues(buffer);
        m_postedFromBuffer = stored;
        return;
    }

    int position = -1;
    TdmqRecord& stored = PostedStoreRecord(*buffer, position);
    CheckUniqueInStore(buffer, &stored);
    // These three are saved because the steps below, up to the broadcast, may change them; the
    // catch block puts them back.
    const std::uint8_t statusBefore = buffer->ChangeStatus;
    const std::uint32_t priorBefore = buffer->PriorVersion;
    const std::int32_t indexPositionBefore = stored.IndexPosition;
    // The store's chain is the truth: a rollback or commit may have changed it since the fetch.
    buffer->PriorVersion = stored.PriorVersion;
    buffer->ChangeStatus = stored.ChangeStatus;
    const bool versioning = m_store->EnableVersioning();
    const bool everyPost = m_store->VersioningMode() == mtvmAllSinceCheckPoint;
    bool keepsVersion = false;
    if (kOlderGeneration) {
        // The older generation marks a record modified only where it keeps a version of it: in
        // the first mode only while the record is unchanged.
        keepsVersion =
            Modified() && versioning && (everyPost || buffer->ChangeStatus == db::usUnmodified);
        if (keepsVersion) {
            buffer->ChangeStatus = db::usModified;
        }
    } else if (Modified()) {
        buffer->ChangeStatus = db::usModified;
        // With versioning on, the first change of a record keeps a copy, as its PriorVersion is 0.
        // Once that is set, further posts add a copy only in the mtvmAllSinceCheckPoint mode.
        keepsVersion = versioning && (everyPost || stored.PriorVersion == 0);
    }
    TdmqRecord* version = nullptr;
    if (keepsVersion) {
        // Copied while stored still holds the old values; after TransferRecordData they would be
        // gone.
        version = m_store->CopyRecord(&stored, true);
        version->RecordFlags |= rfStoreOwned;
        m_store->SetPriorVersion(buffer, version);
    }
    try {
        // Here buffer has the new values and stored the old ones, so receivers can compare both.
        // As the data is transferred only afterwards, a failure has no field values to restore.
        m_store->BroadcastChange(this, kChangeEdit, position, buffer, &stored);
    } catch (...) {
        stored.IndexPosition = indexPositionBefore;
        m_store->FreeRecord(version, false);
        buffer->PriorVersion = priorBefore;
        buffer->ChangeStatus = statusBefore;
        m_repositionTarget = -1;
        throw;
    }
    // Read before the transfer, so the earlier level is kept whatever the transfer writes.
    const std::int32_t levelBefore = stored.VersionLevel;
    m_store->TransferRecordData(buffer, &stored);
    stored.RecordFlags |= rfStoreOwned;
    // An edit that changed nothing is no change of this level: a rollback must not undo an
    // earlier level's change for it.
    stored.VersionLevel = Modified() ? m_store->StoreTransactionLevel() : levelBefore;
}

// Tries to refresh the active buffer straight from the record just inserted, which spares a fetch.
// It returns false when the normal read back is needed, as after every edit, since only the insert
// path sets m_postedFromBuffer.
bool TdmqCustomMemTable::PostedBufferIsCurrent()
{
    // Taken and cleared in one step, so a posted record is used once at most.
    const TdmqRecord* posted = std::exchange(m_postedFromBuffer, nullptr);
    // Where a fetch would check the record or compute calculated fields, the read back does.
    if (kOlderGeneration || posted == nullptr || !m_cursorOpen || RecordChecksNeeded() ||
        CalcFieldsSize() > 0 || m_cursorPosition < 0 ||
        m_cursorPosition >= m_currentIndex->Count() ||
        m_currentIndex->Entry(m_cursorPosition) != posted) {
        return false;
    }
    TdmqCommon::Guard guard(*m_store);
    m_store->ReadRecordIntoItsBuffer(posted, asRecord(ActiveBuffer()));
    MarkFetchedAtCursor(*posted, ActiveBuffer());
    return true;
}

void TdmqCustomMemTable::InternalAddRecord(db::TRecordBuffer buffer, bool append)
{
    TdmqCommon::Guard guard(*m_store);
    const TdmqRecord* values = asRecord(buffer);
    // The older generation checks no unique index here.
    if (!kOlderGeneration) {
        CheckUniqueInStore(values, nullptr);
    }
    // Without append the record goes right behind the cursor: position 4 gives 5, and a cursor at
    // -1 gives 0.
    StoreNewRecord(*values, append ? -1 : m_cursorPosition + 1);
}

// Without versioning the store record is removed and freed. With it, the record stays in the store
// marked usDeleted, its former state is chained as prior version, and the level is noted.
void TdmqCustomMemTable::InternalDelete()
{
    TdmqCommon::Guard guard(*m_store);
    int position = -1;
    TdmqRecord& stored = PostedStoreRecord(*asRecord(ActiveBuffer()), position);
    TdmqRecord* version = nullptr;
    if (m_store->EnableVersioning()) {
        // Copied before the broadcast, so a failing copy stops the delete before any table has
        // heard of it.
        version = m_store->CopyRecord(&stored, true);
        version->RecordFlags |= rfStoreOwned;
    }
    try {
        m_store->BroadcastChange(this, kChangeDelete, position, nullptr, &stored);
    } catch (...) {
        m_store->FreeRecord(version, false);
        m_repositionTarget = -1;
        throw;
    }
    if (version == nullptr) {
        // Freed only after the broadcast, which still needs the record.
        m_store->DeleteAndFreeRecord(&stored);
        return;
    }
    m_store->SetPriorVersion(&stored, version);
    stored.ChangeStatus = db::usDeleted;
    stored.VersionLevel = m_store->StoreTransactionLevel();
    m_store->RaiseDeletedKeptCount();
}

void TdmqCustomMemTable::DoAfterPost()
{
    if (m_attachedAutoRefresh) {
        m_store->RefreshTables(this);
    }
    if (m_autoReposition && m_repositionTarget >= 0) {
        // The target may lie beyond the current index by now; the cursor then stays where it is,
        // but the target is used up and the view is resynchronised all the same.
        if (m_repositionTarget < m_currentIndex->Count()) {
            m_cursorPosition = m_repositionTarget;
        }
        m_repositionTarget = -1;
        CursorPosChanged();
        Resync(false);
    }
    // Called last, so that whatever the base method sets off meets the cursor at its final place.
    TdmqStoreTable::DoAfterPost();
}

void TdmqCustomMemTable::DoAfterDelete()
{
    if (m_attachedAutoRefresh) {
        m_store->RefreshTables(this);
    }
    // The older generation keeps where the deleted record was.
    if (!kOlderGeneration) {
        // Dropped so that a later DoAfterPost does not move the cursor to a place left over from
        // this delete.
        m_repositionTarget = -1;
    }
    TdmqStoreTable::DoAfterDelete();
}

} // namespace DMQ_NAMESPACE
