/*
 * Ties the query table's attachment to an object's lifetime: the constructor empties, attaches and
 * opens, and leftover attachments, failed attachments and the destructor all end in Release.
 */
#include "app/core/DMUnit_Query.h"

#include "engine/dmqMemTable.h"

namespace app {

TQueryAttachment::TQueryAttachment(dmq::TdmqCustomMemTable& query,
                                   dmq::TdmqCustomMemTable& catalogue)
    : m_query(query)
{
    if (m_query.AttachedTo() != nullptr) {
        Release(m_query);
    }
    m_query.EmptyTable();
    try {
        m_query.SetAttachedTo(&catalogue);
        m_query.Open();
    } catch (...) {
        // No destructor runs for an object whose constructor throws, so the release has to happen
        // here.
        Release(m_query);
        throw;
    }
}

TQueryAttachment::~TQueryAttachment()
{
    Release(m_query);
}

void TQueryAttachment::Release(dmq::TdmqCustomMemTable& query) noexcept
{
    // Each step on its own: a failing one must not keep the query attached.
    try {
        query.SetFilteredValue(false);
    } catch (...) {
    }
    try {
        query.Close();
    } catch (...) {
    }
    try {
        query.SetAttachedTo(nullptr);
    } catch (...) {
    }
}

} // namespace app
