#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/dmqMemTable.h"
#include "engine/dmqMemTable_Internal.h"

namespace dmq {

// Reaches the serial counter without two billion appends.
struct TdmqCommonTestPeer
{
    static void SetNextRecordSerial(TdmqCommon& store, std::uint32_t serial)
    {
        store.m_nextRecordSerial = serial;
    }
    // Blocks of the store's slabs in use: records and their short values.
    static std::size_t LiveSlabBlocks(const TdmqCommon& store)
    {
        return store.m_recordSlab.LiveBlocks() + store.m_valueSlab.LiveBlocks();
    }
    // Records of AllocateRecord that the slab could not take, named by heap handles.
    static std::size_t HeapRecords(const TdmqCommon& store)
    {
        return store.m_heapRecords.size() - store.m_freeHeapHandles.size();
    }
};

} // namespace dmq

namespace enginetest {

// The least table a record store needs: it owns a store (or shares another table's), lays it
// out when opened, shows no records through the cursor, and reads and writes field values of
// whichever record the test points it at. Broadcasts are recorded in Log.
class StoreTestTable : public dmq::TdmqStoreTable
{
public:
    explicit StoreTestTable(std::string name = "T") : m_own(new dmq::TdmqCommon(this))
    {
        SetName(std::move(name));
        m_store = m_own.get();
        m_store->AttachTable(this);
    }
    ~StoreTestTable() override
    {
        Destroying();
        Close();
        if (m_store != nullptr) {
            m_store->DetachTable(this);
        }
        if (m_own) {
            m_own->ClearStore();
        }
    }

    dmq::TdmqCommon& Store() { return *m_store; }

    // Shares other's store (other keeps owning it).
    void AttachTo(StoreTestTable& other)
    {
        m_store->DetachTable(this);
        m_own.reset();
        m_store = &other.Store();
        m_store->AttachTable(this);
    }

    // Field access through TField works on this record.
    void Use(dmq::TdmqRecord* record) { m_target = record; }

    // Fields and layout without opening: as the open sequence does.
    void Prepare()
    {
        if (Fields().Count() == 0) {
            CreateFields();
        }
        BindFields(true);
        if (m_own) {
            m_store->ComputeRecordLayout(FieldCount());
        }
    }

    bool GetFieldData(const db::TField& field, void* buffer) override
    {
        if (m_target == nullptr) {
            return false;
        }
        return m_store->GetRecordFieldData(*m_target, field, buffer, *this);
    }
    void SetFieldData(db::TField& field, const void* buffer) override
    {
        m_store->SetRecordFieldData(*m_target, field, buffer, *this);
        DataEvent(db::deFieldChange, reinterpret_cast<std::intptr_t>(&field));
    }

    std::vector<std::string> Log;

protected:
    db::TRecordBuffer AllocRecordBuffer() override
    {
        return reinterpret_cast<db::TRecordBuffer>(m_store->AllocateBuffer());
    }
    void FreeRecordBuffer(db::TRecordBuffer& buffer) override
    {
        m_store->FreeRecord(reinterpret_cast<dmq::TdmqRecord*>(buffer), false);
        buffer = nullptr;
    }
    db::TGetResult GetRecord(db::TRecordBuffer, db::TGetMode, bool) override { return db::grEOF; }
    void InternalOpen() override
    {
        Prepare();
        m_cursorOpen = true;
    }
    void InternalClose() override
    {
        if (m_own) {
            m_store->CloseTables(this);
            m_store->EmptyTables();
        }
        m_cursorOpen = false;
    }
    bool IsCursorOpen() override { return m_cursorOpen; }
    void InternalFirst() override {}
    void InternalLast() override {}

    void ClearTableView() override { Log.push_back(Name() + ".ClearTableView"); }
    void RefreshIndexesAll() override { Log.push_back(Name() + ".RefreshAll"); }
    void MarkIndexesUnsorted() override { Log.push_back(Name() + ".MarkUnsorted"); }
    void SyncIndexesWithDefs() override { Log.push_back(Name() + ".Sync"); }
    void ReflectChange(int kind, int position, dmq::TdmqRecord*, dmq::TdmqRecord*) override
    {
        Log.push_back(Name() + ".Reflect(" + std::to_string(kind) + "," + std::to_string(position) +
                      ")");
    }
    void StoreReleased() override
    {
        m_own.reset(new dmq::TdmqCommon(this));
        m_store = m_own.get();
        m_store->AttachTable(this);
        Log.push_back(Name() + ".StoreReleased");
    }

private:
    std::unique_ptr<dmq::TdmqCommon> m_own;
    dmq::TdmqCommon* m_store = nullptr;
    dmq::TdmqRecord* m_target = nullptr;
    bool m_cursorOpen = false;
};

// Owns records made by a store until the end of a test.
struct RecordDeleter
{
    dmq::TdmqCommon* store;
    void operator()(dmq::TdmqRecord* record) const { store->FreeRecord(record, true); }
};
using RecordPtr = std::unique_ptr<dmq::TdmqRecord, RecordDeleter>;

inline RecordPtr newRecord(dmq::TdmqCommon& store)
{
    return RecordPtr(store.AllocateRecord(), RecordDeleter{&store});
}

} // namespace enginetest
