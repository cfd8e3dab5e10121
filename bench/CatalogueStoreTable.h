#pragma once

#include "bench/CatalogueGenerator.h"
#include "catalogue/DMUnit_Schema.h"
#include "engine/dmqMemTable.h"
#include "engine/dmqMemTable_Internal.h"

namespace bench {

// A record store with the catalogue's fields and field access on one store record at a time,
// standing in for the table in benchmarks until posting exists.
class CatalogueStoreTable : public dmq::TdmqStoreTable
{
public:
    CatalogueStoreTable() : m_store(this)
    {
        m_store.AttachTable(this);
        app::DefineCatalogueFields(*this);
        CreateFields();
        BindFields(true);
        m_store.ComputeRecordLayout(FieldCount());
    }
    ~CatalogueStoreTable() override
    {
        m_store.DetachTable(this);
        m_store.ClearStore();
    }

    bool GetFieldData(const db::TField& field, void* buffer) override
    {
        return m_store.GetRecordFieldData(*m_current, field, buffer, *this);
    }
    void SetFieldData(db::TField& field, const void* buffer) override
    {
        m_store.SetRecordFieldData(*m_current, field, buffer, *this);
    }

protected:
    db::TRecordBuffer AllocRecordBuffer() override { return nullptr; }
    void FreeRecordBuffer(db::TRecordBuffer& buffer) override { buffer = nullptr; }
    db::TGetResult GetRecord(db::TRecordBuffer, db::TGetMode, bool) override { return db::grEOF; }
    void InternalOpen() override {}
    void InternalClose() override {}
    bool IsCursorOpen() override { return false; }
    void InternalFirst() override {}
    void InternalLast() override {}
    void ClearTableView() override {}
    void RefreshIndexesAll() override {}
    void MarkIndexesUnsorted() override {}
    void SyncIndexesWithDefs() override {}
    void ReflectChange(int, int, dmq::TdmqRecord*, dmq::TdmqRecord*) override {}
    void StoreReleased() override {}

    dmq::TdmqCommon m_store;
    // The record that field access reads and writes.
    dmq::TdmqRecord* m_current = nullptr;
};

} // namespace bench
