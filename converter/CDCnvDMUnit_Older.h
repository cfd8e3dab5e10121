#pragma once

#include <functional>
#include <memory>
#include <string>

#include "converter/CDCnvDMUnit_Rows.h"
#include "engine/DB.h"

namespace vrtimport {

// OldFormat and OldTable of the conversion data module: a table of the older engine generation
// reading through an older binary format, for one detection or conversion. A translation unit
// sees one generation only, so the older table is reached through the dataset framework, which
// both generations share.
class TOlderTable
{
public:
    TOlderTable();
    ~TOlderTable();
    TOlderTable(const TOlderTable&) = delete;
    TOlderTable& operator=(const TOlderTable&) = delete;

    // Loads fileName through the older format (its definitions replace the table's) and opens
    // the table. loadLimit > 0 stops the load after that many records. Raises the engine's
    // errors.
    void LoadFromFile(const std::string& fileName, int loadLimit = 0);
    db::TDataSet& Table();
    // Runs work with the table's store lock held, so that its steps and reads take it once.
    void WhileStoreLocked(const std::function<void()>& work);
    // ScanCatalogueRows over the table.
    bool ScanCatalogueRows(const TCatalogueSourceFields& fields, TRowValues values,
                           const TCatalogueRowTake& take);

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

} // namespace vrtimport
