#include "engine/dmqFilterExpr.h"

namespace DMQ_NAMESPACE {

void TdmqFilterTree::Compile(std::string_view text, db::TFilterOptions options,
                             TdmqFilterFieldAccess& access, const db::TDataSet* dataSet)
{
    Release();
    try {
        m_filter = CompileFilterExpression(text, options, access, dataSet);
    } catch (...) {
        m_failed = true;
        throw;
    }
}

void TdmqFilterTree::Release()
{
    m_filter.reset();
    m_failed = false;
}

bool TdmqFilterTree::Matches(TdmqFilterFieldAccess& access) const
{
    if (m_failed) {
        return false;
    }
    return m_filter == nullptr || m_filter->Matches(access);
}

} // namespace DMQ_NAMESPACE
