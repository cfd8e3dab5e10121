#include <limits>
#include <new>

#include "engine/dmqMemTable.h"
#include "engine/dmqMemTable_Internal.h"

namespace DMQ_NAMESPACE {

namespace {

// Only data fields kept out of line have a value slot a blob stream can read and write.
bool hasValueSlot(const TdmqCommon& store, const db::TField& field)
{
    return field.FieldNo() >= 1 &&
           (store.FieldStorageFlags(field.FieldNo() - 1) & sfOutOfLine) != 0;
}

TdmqValueBuffer* valueBufferOf(const platform::TMemoryStream& stream)
{
    const std::vector<std::uint8_t>& bytes = stream.Bytes();
    if (bytes.empty()) {
        return nullptr;
    }
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw std::bad_alloc();
    }
    return ValueBufferFrom(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

} // namespace

void TdmqCustomMemTable::CloseBlob(db::TField& field)
{
    // In edit or insert state the buffer may hold the only copy of what was written.
    if (!m_cursorOpen || ActiveBuffer() == nullptr || State() == db::dsEdit ||
        State() == db::dsInsert || !field.IsBlob() || field.DataSet() != this ||
        !hasValueSlot(*m_store, field)) {
        return;
    }
    TdmqCommon::Guard guard(*m_store);
    auto& buffer = *reinterpret_cast<TdmqRecord*>(ActiveBuffer());
    const TdmqRecord* stored = m_store->SlotRecord(buffer.StoreSlot);
    if (stored == nullptr || stored->RecordSerial != buffer.RecordSerial) {
        return;
    }
    const int offset = m_store->FieldDataOffset(field);
    m_store->SetOutOfLineValue(buffer, field, nullptr);
    buffer.DataArea()[offset] = stored->DataArea()[offset];
}

std::unique_ptr<platform::TStream> TdmqCustomMemTable::CreateBlobStream(db::TField& field,
                                                                        db::TBlobStreamMode mode)
{
    return std::make_unique<TdmqBlobStream>(*this, field, mode);
}

TdmqBlobStream::TdmqBlobStream(TdmqCustomMemTable& table, db::TField& field,
                               db::TBlobStreamMode mode)
    : m_tableAlive(table.m_blobStreamAnchor), m_table(&table), m_field(&field), m_mode(mode)
{
    if (!field.IsBlob() || field.DataSet() != &table) {
        throw db::EInvalidCast();
    }
    TdmqCommon& store = table.Store();
    TdmqCommon::Guard guard(store);
    if (mode != db::bmRead) {
        if (!table.IgnoreReadOnly() && field.ReadOnly()) {
            db::DatabaseError(platform::Format(db::SFieldReadOnly, field.DisplayName().c_str()),
                              &table);
        }
        if (table.State() != db::dsEdit && table.State() != db::dsInsert) {
            db::DatabaseError(db::SNotEditing, &table);
        }
    }
    TdmqRecord* work = table.ActiveRecordOfState();
    if (work == nullptr || !hasValueSlot(store, field)) {
        return;
    }
    m_workRecord = work;
    m_storeSlot = work->StoreSlot;
    m_recordSerial = work->RecordSerial;
    m_dataGeneration = store.DataGeneration();
    m_stateChangeCount = table.StateChangeCount();
    if (mode == db::bmWrite) {
        store.SetOutOfLineValue(*work, field, nullptr);
        m_modified = true;
        return;
    }
    // The record's own buffer (a value written in this edit), else its store record's; a record
    // not stored yet has a value only in a buffer of its own.
    const TdmqValueBuffer* value = store.OutOfLineValue(*work, field);
    if (value != nullptr) {
        const std::uint8_t* bytes = ValueBufferBytes(value);
        const std::uint32_t length = ValueBufferLength(value);
        if (table.OnDecompressBlobStream) {
            platform::TMemoryStream stored(std::vector<std::uint8_t>(bytes, bytes + length));
            table.OnDecompressBlobStream(table, stored, *this);
        } else {
            TMemoryStream::Write(bytes, length);
        }
    }
    // What a decompress handler wrote is the value read, not a change.
    m_modified = false;
    SetPosition(0);
}

TdmqBlobStream::~TdmqBlobStream()
{
    try {
        Commit();
    } catch (...) {
        db::ApplicationHandleException(std::current_exception());
    }
}

std::size_t TdmqBlobStream::Write(const void* buffer, std::size_t count)
{
    const std::size_t written = TMemoryStream::Write(buffer, count);
    if (m_mode != db::bmRead) {
        m_modified = true;
    }
    return written;
}

void TdmqBlobStream::SetSize(std::int64_t size)
{
    TMemoryStream::SetSize(size);
    if (m_mode != db::bmRead) {
        m_modified = true;
    }
}

TdmqRecord* TdmqBlobStream::WorkRecordIfCurrent() const
{
    // Nothing of the table is touched before it is known to exist, and the work record is not
    // read before the table shows it in the same edit: until then it may have been freed.
    if (m_workRecord == nullptr || m_tableAlive.expired() ||
        m_table->StateChangeCount() != m_stateChangeCount) {
        return nullptr;
    }
    TdmqCommon& store = m_table->Store();
    TdmqCommon::Guard guard(store);
    if (m_table->ActiveRecordOfState() != m_workRecord) {
        return nullptr;
    }
    if (m_workRecord->StoreSlot != m_storeSlot || m_workRecord->RecordSerial != m_recordSerial ||
        store.DataGeneration() != m_dataGeneration) {
        return nullptr;
    }
    if (m_storeSlot >= 0) {
        const TdmqRecord* stored = store.SlotRecord(m_storeSlot);
        if (stored == nullptr || stored->RecordSerial != m_recordSerial) {
            return nullptr;
        }
    }
    return m_workRecord;
}

bool TdmqBlobStream::Commit()
{
    if (!m_modified) {
        return false;
    }
    m_modified = false;
    TdmqRecord* record = WorkRecordIfCurrent();
    if (record == nullptr) {
        return false;
    }
    PutBack(*record);
    m_table->DataEvent(db::deFieldChange, reinterpret_cast<std::intptr_t>(m_field));
    return true;
}

void TdmqBlobStream::PutBack(TdmqRecord& record)
{
    TdmqCommon& store = m_table->Store();
    TdmqValueBuffer* value = nullptr;
    try {
        if (m_table->OnCompressBlobStream) {
            platform::TMemoryStream compressed;
            SetPosition(0);
            m_table->OnCompressBlobStream(*m_table, *this, compressed);
            value = valueBufferOf(compressed);
        } else {
            value = valueBufferOf(*this);
        }
    } catch (...) {
        // The record drops its own value and shows the posted one again; a record not stored
        // yet has none to show, so it becomes null rather than a value without bytes.
        std::uint8_t* flag = store.FieldValueAddress(&record, *m_field);
        const std::uint8_t kept = *flag;
        store.SetOutOfLineValue(record, *m_field, nullptr);
        if (record.StoreSlot >= 0) {
            *flag = kept;
        }
        throw;
    }
    store.SetOutOfLineValue(record, *m_field, value);
}

} // namespace DMQ_NAMESPACE
