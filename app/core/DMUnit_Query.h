#pragma once

namespace dmq {
class TdmqCustomMemTable;
}

namespace app {

// The query table attached to the catalogue for as long as this object lives: emptied while
// still detached (a table left attached by an earlier failure is released first, since emptying
// an attached table would empty the catalogue's shared store), attached and opened. However the
// owner ends, a failure included, the query's filter is switched off, it is closed and detached.
class TQueryAttachment
{
public:
    // Raises the engine's failures of emptying, attaching and opening, with query released.
    TQueryAttachment(dmq::TdmqCustomMemTable& query, dmq::TdmqCustomMemTable& catalogue);
    ~TQueryAttachment();
    TQueryAttachment(const TQueryAttachment&) = delete;
    TQueryAttachment& operator=(const TQueryAttachment&) = delete;

    dmq::TdmqCustomMemTable& Query() const { return m_query; }

    // Filter off, closed, detached; never raises.
    static void Release(dmq::TdmqCustomMemTable& query) noexcept;

private:
    dmq::TdmqCustomMemTable& m_query;
};

} // namespace app
