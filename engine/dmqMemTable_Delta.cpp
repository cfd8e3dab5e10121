/*
 * Ties a delta handler to one memory table and walks the table's store so that the handler sees
 * the net change of each record. SetDeltaHandler, the destructor and Notification keep the two
 * pointers, table to handler and handler to table, in step, so that neither side is left pointing
 * at an object that has gone. WalkChangedRecords compares the newest and the oldest version in
 * each used slot and calls the handler method for the resulting status. The pair being handled is
 * published in m_currentRecord and m_oldestVersion for the length of the walk.
 */
#include <exception>

#include "engine/dmqMemTable.h"
#include "engine/dmqMemTable_Internal.h"

namespace DMQ_NAMESPACE {

namespace {

// Gives the net effect since the oldest version: a record inserted and then edited is still an
// insert, and one inserted and then deleted cancels out to unmodified. A record that was not new
// keeps its own status, so an edit followed by a delete gives deleted.
db::TUpdateStatus deltaStatusOf(const TdmqRecord& record, const TdmqRecord& oldest)
{
    const bool wasInserted = oldest.ChangeStatus == db::usInserted;
    if (record.ChangeStatus == db::usDeleted) {
        return wasInserted ? db::usUnmodified : db::usDeleted;
    }
    return wasInserted ? db::usInserted : static_cast<db::TUpdateStatus>(record.ChangeStatus);
}

} // namespace

void TdmqCustomMemTable::SetDeltaHandler(TdmqCustomDeltaHandler* value)
{
    if (value == m_deltaHandler) {
        return;
    }
    if (m_deltaHandler != nullptr) {
        m_deltaHandler->m_dataSet = nullptr;
    }
    if (value != nullptr) {
        // A handler serves one table: the one it served before must not keep it.
        if (value->m_dataSet != nullptr) {
            value->m_dataSet->m_deltaHandler = nullptr;
        }
        value->m_dataSet = this;
    }
    m_deltaHandler = value;
}

TdmqCustomDeltaHandler::~TdmqCustomDeltaHandler()
{
    if (m_dataSet != nullptr) {
        m_dataSet->m_deltaHandler = nullptr;
    }
}

void TdmqCustomDeltaHandler::Notification(const TdmqCustomMemTable& removed)
{
    if (&removed == m_dataSet) {
        m_dataSet = nullptr;
    }
}

void TdmqCustomDeltaHandler::WalkChangedRecords()
{
    if (m_dataSet == nullptr) {
        throw EMemTableError(SDeltaHandlerNotAssigned);
    }
    TdmqCustomMemTable& table = *m_dataSet;
    TdmqCommon& store = table.Store();
    const bool autoRefresh = table.AttachedAutoRefresh();
    // Held off while the handlers run and put back on the normal and the failing path alike.
    table.SetAttachedAutoRefresh(false);
    std::exception_ptr failure;
    store.LockStore();
    try {
        // Taken once, so slots added by a handler during the walk are not visited.
        const int count = store.SlotCount();
        for (int slot = 0; slot < count; ++slot) {
            TdmqRecord* record = store.SlotRecord(slot);
            if (record == nullptr) {
                continue;
            }
            const std::uint32_t serial = record->RecordSerial;
            db::TUpdateStatus status = deltaStatusOf(*record, *store.OldestVersionOf(record));
            bool retry = false;
            do {
                m_currentRecord = record;
                m_oldestVersion = store.OldestVersionOf(record);
                retry = false;
                switch (status) {
                case db::usUnmodified:
                    HandleUnmodifiedRecord(retry, status);
                    break;
                case db::usModified:
                    HandleModifiedRecord(retry, status);
                    break;
                case db::usInserted:
                    HandleInsertedRecord(retry, status);
                    break;
                case db::usDeleted:
                    HandleDeletedRecord(retry, status);
                    break;
                default:
                    break;
                }
                // A handler may have deleted the record or stored another in its slot.
                record = store.SlotRecord(slot);
            } while (retry && record != nullptr && record->RecordSerial == serial);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    m_currentRecord = nullptr;
    m_oldestVersion = nullptr;
    store.UnlockStore();
    table.SetAttachedAutoRefresh(autoRefresh);
    if (autoRefresh) {
        try {
            store.RefreshTables(nullptr);
        } catch (...) {
            if (!failure) {
                failure = std::current_exception();
            }
        }
    }
    // Rethrown after the lock is released and the refresh setting restored. A failure of the walk
    // wins over a later one from the refresh.
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace DMQ_NAMESPACE
