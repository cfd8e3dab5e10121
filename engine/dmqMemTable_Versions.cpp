#include "engine/dmqMemTable.h"
#include "engine/dmqMemTable_Internal.h"

namespace DMQ_NAMESPACE {

void TdmqCommon::RaiseTransactionLevel()
{
    Guard guard(*this);
    ++m_storeTransactionLevel;
}

void TdmqCommon::LowerTransactionLevel()
{
    Guard guard(*this);
    if (m_storeTransactionLevel > 0) {
        --m_storeTransactionLevel;
    }
}

void TdmqCommon::RollbackLevel()
{
    const std::int32_t level = m_storeTransactionLevel;
    const std::size_t slots = m_slotList.size();
    for (std::size_t s = 0; s < slots; ++s) {
        TdmqRecord* record = RecordOf(m_slotList[s]);
        while (record != nullptr && record->VersionLevel == level) {
            if (record->ChangeStatus == db::usUnmodified) {
                break;
            }
            if (record->ChangeStatus == db::usInserted) {
                FreeRecord(record, true);
                m_slotList[s] = 0;
                // The older generation leaves the slot empty until the store is cleared.
                if (!kOlderGeneration) {
                    m_freeSlots.push_back(static_cast<std::int32_t>(s));
                }
                break;
            }
            TdmqRecord* prior = PriorVersionOf(record);
            // Versioning was switched off inside the level: nothing to go back to.
            if (prior == nullptr) {
                break;
            }
            if (record->ChangeStatus == db::usDeleted && m_deletedKeptCount > 0) {
                --m_deletedKeptCount;
            }
            m_slotList[s] = record->PriorVersion;
            FreeRecord(record, false);
            record = prior;
        }
    }
}

void TdmqCommon::CommitLevel()
{
    const std::int32_t level = m_storeTransactionLevel;
    for (const std::uint32_t handle : m_slotList) {
        TdmqRecord* record = RecordOf(handle);
        if (record == nullptr || record->VersionLevel != level) {
            continue;
        }
        if (kOlderGeneration) {
            // Only the versions made at this level go, newest first; the first one of an
            // earlier level stays behind the record.
            TdmqRecord* prior = PriorVersionOf(record);
            while (prior != nullptr && prior->VersionLevel == level) {
                TdmqRecord* behind = PriorVersionOf(prior);
                FreeRecord(prior, false);
                prior = behind;
            }
            SetPriorVersion(record, prior);
            record->VersionLevel = level - 1;
            continue;
        }
        if (level > 1) {
            // The outer level's rollback walks back through these states to the one from
            // before its own first change, so they join that level instead of being freed.
            for (TdmqRecord* v = record; v != nullptr && v->VersionLevel == level;
                 v = PriorVersionOf(v)) {
                v->VersionLevel = level - 1;
            }
            continue;
        }
        FreeRecord(PriorVersionOf(record), true);
        record->PriorVersion = 0;
        record->VersionLevel = level - 1;
    }
}

void TdmqCustomMemTable::CommitTransaction()
{
    TdmqCommon::Guard guard(*m_store);
    if (!Active() || m_store->StoreTransactionLevel() <= 0) {
        return;
    }
    m_store->CommitLevel();
    m_store->LowerTransactionLevel();
    m_store->RefreshAllIndexes();
    Refresh();
}

void TdmqCustomMemTable::RollbackTransaction()
{
    TdmqCommon::Guard guard(*m_store);
    if (!Active() || m_store->StoreTransactionLevel() <= 0) {
        return;
    }
    // The older generation leaves the cursor where it is: the refresh shows the record at its
    // position after the rollback.
    if (!kOlderGeneration) {
        UpdateCursorPos();
    }
    m_store->RollbackLevel();
    m_store->LowerTransactionLevel();
    m_store->RefreshAllIndexes();
    if (!kOlderGeneration) {
        CursorPosChanged();
    }
    Refresh();
}

} // namespace DMQ_NAMESPACE
