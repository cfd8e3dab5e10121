/*
 * Lets one in-memory table work on another table's record store, and ties a detail table to the
 * current row of a master. Attaching closes the table, swaps its store pointer and adds the fields
 * it lacks. For master-detail, name lists are resolved into field lists, MasterChanged copies the
 * master's values into a key record, and MatchesMasterKey compares records with it. Master and key
 * fields pair up by position.
 */
#include <algorithm>

#include "engine/dmqMemTable.h"
#include "engine/dmqMemTable_Internal.h"

namespace DMQ_NAMESPACE {

void TdmqCustomMemTable::SetAttachedTo(TdmqCustomMemTable* value)
{
    if (value == m_attachedTo) {
        return;
    }
    if (value == this) {
        throw EMemTableError(SCantAttachToSelf);
    }
    Close();
    if (m_attachedTo != nullptr) {
        m_store->DetachTable(this);
        m_attachedTo = nullptr;
        m_indexes->RemoveAllButRowOrder();
        TakeOwnStore();
    }
    if (value == nullptr) {
        return;
    }
    // Chains are refused. By this point the table is closed and any earlier attachment is undone,
    // so a throw leaves it standalone.
    if (value->m_attachedTo != nullptr) {
        throw EMemTableError(SCantAttachToAttachment);
    }
    if (m_defaultSortIndex != nullptr) {
        m_indexes->RemoveIndex(m_defaultSortIndex);
    }
    // m_store still points at the table's own store, so detaching has to come before the reset
    // that releases it.
    m_store->DetachTable(this);
    m_ownStore.reset();
    m_store = &value->Store();
    try {
        m_store->AttachTable(this);
    } catch (...) {
        // The previous own store is already gone, so a new one is taken; m_attachedTo is still
        // null.
        TakeOwnStore();
        throw;
    }
    m_attachedTo = value;
    m_currentIndex = &m_indexes->RowOrder();
    InternalInitFieldDefs();
    for (int i = 0; i < value->FieldCount(); ++i) {
        const db::TField& field = value->Fields()[i];
        if (FindField(field.FieldName()) == nullptr) {
            db::TField* twin = CloneField(field);
            CopyFieldProperties(&field, twin);
            // The older generation hides every field it clones.
            if (kOlderGeneration && twin != nullptr) {
                twin->SetVisible(false);
            }
        }
    }
}

void TdmqCustomMemTable::SetMasterSource(db::TDataSource* value)
{
    // Walks up the chain of masters to reject loops: if B's master is A, giving A the master B
    // visits B, then A, and throws before the link changes.
    for (db::TDataSource* source = value; source != nullptr && source->DataSet() != nullptr;) {
        db::TDataSet* dataSet = source->DataSet();
        if (dataSet == this) {
            db::DatabaseError(SSelfReferencingMaster, this);
        }
        auto* table = dynamic_cast<TdmqCustomMemTable*>(dataSet);
        source = table != nullptr ? table->MasterSource() : nullptr;
    }
    m_masterLink.SetDataSource(value);
}

void TdmqCustomMemTable::SetMasterFields(const std::string& value)
{
    m_masterLink.SetFieldNames(value);
    if (Active()) {
        RebuildMasterFieldList();
    }
}

void TdmqCustomMemTable::SetDetailFields(const std::string& value)
{
    m_detailFields = value;
    if (Active() || m_cursorOpen) {
        RebuildDetailFieldList();
    }
}

void TdmqCustomMemTable::RebuildMasterFieldList()
{
    db::TDataSet* master = MasterSource() != nullptr ? MasterSource()->DataSet() : nullptr;
    if (!MasterFields().empty() && master != nullptr) {
        BuildFieldList(*master, m_masterFieldList, MasterFields());
    } else {
        m_masterFieldList.ClearFields();
    }
}

void TdmqCustomMemTable::RebuildDetailFieldList()
{
    if (!m_detailFields.empty()) {
        BuildFieldList(*this, m_detailFieldList, m_detailFields);
    } else {
        m_detailFieldList.ClearFields();
    }
}

const TdmqFieldList& TdmqCustomMemTable::KeyFields() const
{
    // Explicit detail fields take precedence; the index fields serve only when none are set.
    return m_detailFieldList.Count() > 0 ? m_detailFieldList : m_indexFieldList;
}

void TdmqCustomMemTable::MasterChanged()
{
    if (!m_masterLink.Fields().empty() && KeyFields().Count() > 0) {
        if (m_masterKeyRecord == nullptr) {
            m_masterKeyRecord = m_store->AllocateBuffer();
        }
        // Surplus fields on either side are ignored: three master fields against two key fields
        // give n = 2.
        const int n =
            std::min<int>(static_cast<int>(m_masterLink.Fields().size()), KeyFields().Count());
        for (int i = 0; i < n; ++i) {
            StoreVariantInField(m_masterKeyRecord, *KeyFields()[i].Field,
                                m_masterLink.Fields()[static_cast<std::size_t>(i)]->AsVariant());
        }
    }
    // After the key record exists: the checks depend on it.
    FollowRecordChecks();
    if (Active()) {
        CheckBrowseMode();
        First();
    }
}

void TdmqCustomMemTable::MasterDisabled()
{
    FollowRecordChecks();
    if (Active()) {
        First();
    }
}

bool TdmqCustomMemTable::MatchesMasterKey(TdmqRecord* record)
{
    // Until a key record has been built, every record matches.
    if (m_masterKeyRecord == nullptr) {
        return true;
    }
    const int n =
        std::min<int>(static_cast<int>(m_masterLink.Fields().size()), KeyFields().Count());
    // Only the first n key fields count, the same ones MasterChanged filled.
    return m_store->CompareRecordFields(KeyFields(), n, m_masterKeyRecord, record, false, false,
                                        0) == 0;
}

} // namespace DMQ_NAMESPACE
