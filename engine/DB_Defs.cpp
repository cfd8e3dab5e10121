/*
 * Builds and searches the lists of field and index definitions that describe a data set. Field
 * definitions form a tree: a definition can own a child list, and that list points back to it.
 * Adding, deleting or clearing field definitions renumbers the whole tree, so numbers noted before
 * such a change may no longer hold. Changes to an index list clear m_updated instead. In both
 * lists IndexOf returns the first match or -1, and Find turns -1 into a database error.
 */
#include <functional>

#include "engine/DB.h"
#include "platform/TextCompare.h"

namespace db {

TFieldDef::TFieldDef(TFieldDefs& collection, TFieldDef* parent)
    : m_collection(collection), m_parent(parent)
{}

std::string TFieldDef::DisplayName() const
{
    if (m_parent != nullptr) {
        // Recursion puts the outermost name first, as in Address.City for City within Address.
        return m_parent->DisplayName() + "." + m_name;
    }
    return m_name;
}

void TFieldDef::SetRequired(bool required)
{
    if (required) {
        m_attributes |= faRequired;
    } else {
        m_attributes &= static_cast<TFieldAttributes>(~faRequired);
    }
}

bool TFieldDef::HasChildDefs() const
{
    // ChildDefs creates an empty list just by being called, so a non-null pointer alone doesn't
    // prove that children exist.
    return m_childDefs != nullptr && m_childDefs->Count() > 0;
}

TFieldDefs& TFieldDef::ChildDefs()
{
    if (!m_childDefs) {
        m_childDefs = std::make_unique<TFieldDefs>(m_collection.m_dataSet, this);
    }
    return *m_childDefs;
}

TFieldDefs::TFieldDefs(TDataSet* dataSet, TFieldDef* parent) : m_dataSet(dataSet), m_parent(parent)
{}

TFieldDefs::~TFieldDefs() = default;

void TFieldDefs::Add(const std::string& name, TFieldType type, int size, bool required)
{
    TFieldDef& def = AddFieldDef();
    def.SetName(name);
    def.SetDataType(type);
    def.SetSize(size);
    def.SetRequired(required);
}

TFieldDef& TFieldDefs::AddFieldDef()
{
    // Each definition is a separate heap object, so the returned reference survives growth of the
    // vector, until that item is deleted or the list cleared.
    m_items.push_back(std::make_unique<TFieldDef>(*this, m_parent));
    Renumber();
    return *m_items.back();
}

void TFieldDefs::Delete(int index)
{
    m_items.erase(m_items.begin() + index);
    Renumber();
}

void TFieldDefs::Clear()
{
    m_items.clear();
    Renumber();
}

int TFieldDefs::IndexOf(std::string_view name) const
{
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (platform::sameTextAZ(m_items[i]->Name(), name)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

TFieldDef& TFieldDefs::Find(std::string_view name) const
{
    const int index = IndexOf(name);
    if (index < 0) {
        DatabaseError(platform::Format(SFieldNotFound, std::string(name).c_str()), m_dataSet);
    }
    return *m_items[static_cast<std::size_t>(index)];
}

void TFieldDefs::Update()
{
    // An active data set keeps its definitions as they are; without a data set nothing happens
    // either.
    if (m_dataSet != nullptr && !m_dataSet->Active()) {
        m_dataSet->InternalInitFieldDefs();
    }
}

int TFieldDefs::TotalCount() const
{
    int count = 0;
    for (const auto& def : m_items) {
        ++count;
        if (def->m_childDefs) {
            count += def->m_childDefs->TotalCount();
        }
    }
    return count;
}

// Numbers run depth first from 1 across the tree, starting at the outermost list even when a
// nested one changed. For A with children B and C, followed by D, the result is A=1, B=2, C=3,
// D=4.
void TFieldDefs::Renumber()
{
    TFieldDefs* root = this;
    while (root->m_parent != nullptr) {
        root = &root->m_parent->m_collection;
    }
    int next = 1;
    std::function<void(TFieldDefs&)> walk = [&](TFieldDefs& defs) {
        for (auto& def : defs.m_items) {
            def->m_fieldNo = next++;
            if (def->m_childDefs) {
                walk(*def->m_childDefs);
            }
        }
    };
    walk(*root);
}

TIndexDef& TIndexDefs::Add(const std::string& name, const std::string& fields,
                           TIndexOptions options)
{
    TIndexDef& def = AddIndexDef();
    def.Name = name;
    def.Fields = fields;
    def.Options = options;
    return def;
}

TIndexDef& TIndexDefs::AddIndexDef()
{
    m_items.push_back(std::make_unique<TIndexDef>());
    m_updated = false;
    return *m_items.back();
}

void TIndexDefs::Delete(int index)
{
    m_items.erase(m_items.begin() + index);
    m_updated = false;
}

void TIndexDefs::Clear()
{
    m_items.clear();
    m_updated = false;
}

int TIndexDefs::IndexOf(std::string_view name) const
{
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (platform::sameTextAZ(m_items[i]->Name, name)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

TIndexDef& TIndexDefs::Find(std::string_view name) const
{
    const int index = IndexOf(name);
    if (index < 0) {
        DatabaseError(platform::Format(SIndexNotFound, std::string(name).c_str()), m_dataSet);
    }
    return *m_items[static_cast<std::size_t>(index)];
}

} // namespace db
