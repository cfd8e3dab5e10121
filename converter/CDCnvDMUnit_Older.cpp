/*
 * Forwards loading, locking and scanning to an older-generation table hidden in Parts, so the scan
 * template is instantiated here, where that table's type is visible.
 */
#include "converter/CDCnvDMUnit_Older.h"

#include "converter/dmqMemTable3.h"
// After the choice of generation: the scan record's in-line reads.
#include "engine/dmqMemTable_Internal.h"

namespace vrtimport {

struct TOlderTable::Parts
{
    // Declared before the table that is given its address, so it is destroyed after it.
    dmq3::TdmqBinaryStreamFormat3 OldFormat;
    dmq3::TdmqMemTable3 OldTable;
};

TOlderTable::TOlderTable() : m_parts(std::make_unique<Parts>())
{
    m_parts->OldTable.SetDefaultFormat(&m_parts->OldFormat);
    m_parts->OldTable.SetPersistentFormat(&m_parts->OldFormat);
}

// Defaulted here because unique_ptr can delete Parts only where it is complete.
TOlderTable::~TOlderTable() = default;

void TOlderTable::LoadFromFile(const std::string& fileName, int loadLimit)
{
    dmq3::TdmqMemTable3& table = m_parts->OldTable;
    table.SetLoadLimit(loadLimit);
    table.LoadFromFile(fileName);
    if (!table.Active()) {
        table.Open();
    }
}

db::TDataSet& TOlderTable::Table()
{
    return m_parts->OldTable;
}

void TOlderTable::WhileStoreLocked(const std::function<void()>& work)
{
    // Held until work returns or throws.
    const dmq3::TdmqMemTable3::TStoreLockScope lock(m_parts->OldTable);
    work();
}

bool TOlderTable::ScanCatalogueRows(const TCatalogueSourceFields& fields, TRowValues values,
                                    const TCatalogueRowTake& take)
{
    // Qualified because the member's own name hides the free template.
    return vrtimport::ScanCatalogueRows(m_parts->OldTable, fields, values, take);
}

} // namespace vrtimport
