/*
 * Keeps one compiled filter: after a failed compile nothing matches, while without a filter
 * everything does.
 */
#include "engine/dmqFilterExpr.h"

namespace DMQ_NAMESPACE {

void TdmqFilterTree::Compile(std::string_view text, db::TFilterOptions options,
                             TdmqFilterFieldAccess& access, const db::TDataSet* dataSet)
{
    // Also clears an earlier failure, which would otherwise outlast a successful compile.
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

std::optional<TdmqInPlaceFilter> TdmqFilterTree::BindInPlace(
    const std::function<int(int handle, db::TFieldType type)>& offsetOf) const
{
    // Both states give nullopt, though Matches rejects everything in the first and accepts
    // everything in the second.
    if (m_failed || m_filter == nullptr) {
        return std::nullopt;
    }
    return m_filter->BindInPlace(offsetOf);
}

} // namespace DMQ_NAMESPACE
