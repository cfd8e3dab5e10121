#pragma once

#include <string>

#include "engine/DB.h"

namespace app {

// A table filtered by an expression for the scope's lifetime; the table's previous expression
// and filtering state come back however the scope ends. A walk under the filter visits the
// matching records in table order, as a walk of every record that tests each would, while the
// engine skips the others without fetching them.
class FilterScope
{
public:
    // Requires: table outlives the scope. Failures of the engine propagate, the state restored.
    FilterScope(db::TDataSet& table, const std::string& expression)
        : m_table(table), m_expression(table.Filter()), m_filtered(table.Filtered())
    {
        try {
            m_table.SetFilter(expression);
            m_table.SetFilteredValue(true);
        } catch (...) {
            Restore();
            throw;
        }
    }
    ~FilterScope() { Restore(); }
    FilterScope(const FilterScope&) = delete;
    FilterScope& operator=(const FilterScope&) = delete;

private:
    void Restore() noexcept
    {
        try {
            m_table.SetFilteredValue(false);
            m_table.SetFilter(m_expression);
            m_table.SetFilteredValue(m_filtered);
        } catch (...) {
            // The previous expression compiled when it was set; a table that cannot take it
            // back stays unfiltered, which hides nothing.
        }
    }

    db::TDataSet& m_table;
    std::string m_expression;
    bool m_filtered;
};

} // namespace app
