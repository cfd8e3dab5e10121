/*
 * Passes dataset events down a chain: a source receives them, forwards them to its links, and each
 * link turns them into calls of its own methods. Source and link both remember the last state they
 * saw and report only real differences. Every attachment has two sides, a pointer here and a list
 * entry there, which are changed together and undone on destruction. The master link adds a list
 * of key fields and reports when their values may have changed.
 */
#include <algorithm>

#include "engine/DB.h"

namespace db {

TDataLink::~TDataLink()
{
    SetDataSource(nullptr);
}

void TDataLink::SetDataSource(TDataSource* source)
{
    if (m_dataSource == source) {
        return;
    }
    if (m_dataSource != nullptr) {
        auto& links = m_dataSource->m_links;
        links.erase(std::remove(links.begin(), links.end(), this), links.end());
    }
    m_dataSource = source;
    if (m_dataSource != nullptr) {
        m_dataSource->m_links.push_back(this);
    }
    UpdateState();
}

TDataSet* TDataLink::DataSet() const
{
    return m_dataSource == nullptr ? nullptr : m_dataSource->DataSet();
}

// Splits one state into two flags and reports each only when it flips. Going from dsBrowse to
// dsEdit calls EditingChanged alone; closing during an edit calls both, ActiveChanged first.
void TDataLink::UpdateState()
{
    const TDataSetState state = m_dataSource == nullptr ? dsInactive : m_dataSource->State();
    const bool active = state != dsInactive;
    if (active != m_active) {
        m_active = active;
        ActiveChanged();
    }
    const bool editing = state == dsEdit || state == dsInsert;
    if (editing != m_editing) {
        m_editing = editing;
        EditingChanged();
    }
}

void TDataLink::DataEvent(TDataEvent event, std::intptr_t info)
{
    // Handled ahead of the activity test, since this is the event that makes an inactive link
    // active.
    if (event == deUpdateState) {
        UpdateState();
        return;
    }
    if (!m_active) {
        return;
    }
    switch (event) {
    case deFieldChange:
        RecordChanged(reinterpret_cast<TField*>(info));
        break;
    case deRecordChange:
        RecordChanged(nullptr);
        break;
    case deDataSetChange:
        DataSetChanged();
        break;
    case deDataSetScroll:
        DataSetScrolled(static_cast<int>(info));
        break;
    case deLayoutChange:
        LayoutChanged();
        break;
    case deUpdateRecord:
        UpdateData();
        break;
    case deCheckBrowseMode:
        CheckBrowseMode();
        break;
    default:
        break;
    }
}

TDataSource::~TDataSource()
{
    SetDataSet(nullptr);
    // Each call removes the link from m_links, which is what ends the loop.
    while (!m_links.empty()) {
        m_links.back()->SetDataSource(nullptr);
    }
}

void TDataSource::SetDataSet(TDataSet* dataSet)
{
    if (m_dataSet == dataSet) {
        return;
    }
    if (m_dataSet != nullptr) {
        auto& sources = m_dataSet->m_dataSources;
        sources.erase(std::remove(sources.begin(), sources.end(), this), sources.end());
    }
    m_dataSet = dataSet;
    if (m_dataSet != nullptr) {
        m_dataSet->m_dataSources.push_back(this);
    }
    DataEvent(deUpdateState, 0);
}

TDataSetState TDataSource::State() const
{
    return m_state;
}

// Disabling makes the source report dsInactive although the dataset may stay open, so its links
// shut down as if it had closed.
void TDataSource::SetEnabled(bool enabled)
{
    m_enabled = enabled;
    DataEvent(deUpdateState, 0);
}

void TDataSource::NotifyLinks(TDataEvent event, std::intptr_t info)
{
    forEachOfSnapshot(m_links, [event, info](TDataLink* link) { link->DataEvent(event, info); });
}

void TDataSource::DataEvent(TDataEvent event, std::intptr_t info)
{
    if (event == deUpdateState) {
        const TDataSetState state =
            (m_enabled && m_dataSet != nullptr) ? m_dataSet->State() : dsInactive;
        if (state != m_state) {
            // Stored before the links are told, because they read it back through State().
            m_state = state;
            NotifyLinks(deUpdateState, 0);
            if (OnStateChange) {
                OnStateChange(*this);
            }
        }
        return;
    }
    if (m_state == dsInactive) {
        return;
    }
    NotifyLinks(event, info);
    switch (event) {
    case deFieldChange:
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
        if (OnDataChange) {
            OnDataChange(*this, event == deFieldChange ? reinterpret_cast<TField*>(info) : nullptr);
        }
        break;
    default:
        break;
    }
}

void TMasterDataLink::SetFieldNames(const std::string& names)
{
    if (m_fieldNames != names) {
        m_fieldNames = names;
        ActiveChanged();
    }
}

void TMasterDataLink::BuildFields()
{
    m_fields.clear();
    if (Active() && DataSet() != nullptr) {
        m_fields = DataSet()->GetFieldList(m_fieldNames);
    }
}

// Resolves the names again each time, because the field pointers belong to the dataset and may not
// outlive a close. An active link without field names counts as disabled too.
void TMasterDataLink::ActiveChanged()
{
    BuildFields();
    if (Active() && !m_fields.empty()) {
        if (OnMasterChange) {
            OnMasterChange();
        }
    } else if (OnMasterDisable) {
        OnMasterDisable();
    }
}

void TMasterDataLink::LayoutChanged()
{
    ActiveChanged();
}

// A null field stands for a change of the whole record and always concerns the master; a single
// field matters only if it is one of the key fields. A source must be attached, which holds when
// the call comes from DataEvent on an active link.
void TMasterDataLink::RecordChanged(TField* field)
{
    if (DataSource()->State() == dsSetKey || !OnMasterChange) {
        return;
    }
    if (field == nullptr || std::find(m_fields.begin(), m_fields.end(), field) != m_fields.end()) {
        OnMasterChange();
    }
}

} // namespace db
