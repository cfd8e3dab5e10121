/*
 * Passes each call on to an in-memory stream, cutting reads and writes to what is left of their
 * separate budgets and charging the bytes really moved. Seeking back refunds nothing.
 */
#include "tests/support/FaultyStream.h"

#include <algorithm>

#include "platform/Exceptions.h"

namespace testsupport {

void FaultyStream::failReadsAfter(std::size_t bytes, Failure failure)
{
    m_reads = {bytes, failure};
}

void FaultyStream::failWritesAfter(std::size_t bytes, Failure failure)
{
    m_writes = {bytes, failure};
}

std::size_t FaultyStream::Read(void* buffer, std::size_t count)
{
    const std::size_t done = m_inner.Read(buffer, std::min(count, m_reads.left));
    m_reads.left -= done;
    // A short read with budget left is the plain end of the data and does not raise. With 4 left
    // and 10 asked, 4 bytes arrive, then it raises.
    if (done < count && m_reads.left == 0 && m_reads.failure == Failure::Raise) {
        throw platform::EReadError();
    }
    return done;
}

std::size_t FaultyStream::Write(const void* buffer, std::size_t count)
{
    const std::size_t done = m_inner.Write(buffer, std::min(count, m_writes.left));
    m_writes.left -= done;
    if (done < count && m_writes.failure == Failure::Raise) {
        throw platform::EWriteError();
    }
    return done;
}

std::int64_t FaultyStream::Seek(std::int64_t offset, platform::SeekOrigin origin)
{
    return m_inner.Seek(offset, origin);
}

void FaultyStream::SetSize(std::int64_t size)
{
    m_inner.SetSize(size);
}

} // namespace testsupport
