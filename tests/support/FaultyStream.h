#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/Streams.h"

namespace testsupport {

// A memory stream whose reads or writes fail once a byte budget is spent, to test how callers
// meet a failing disk. The budgets count bytes over the stream's life; the call that would
// exceed one transfers the bytes still allowed and then fails.
class FaultyStream : public platform::TStream
{
public:
    enum class Failure
    {
        Raise, // EReadError / EWriteError
        Short, // returns the short count
    };

    explicit FaultyStream(std::vector<std::uint8_t> bytes = {}) : m_inner(std::move(bytes)) {}

    void failReadsAfter(std::size_t bytes, Failure failure = Failure::Raise);
    void failWritesAfter(std::size_t bytes, Failure failure = Failure::Raise);

    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    std::int64_t Seek(std::int64_t offset, platform::SeekOrigin origin) override;
    void SetSize(std::int64_t size) override;

    const std::vector<std::uint8_t>& Bytes() const { return m_inner.Bytes(); }

private:
    struct Budget
    {
        std::size_t left = std::numeric_limits<std::size_t>::max();
        Failure failure = Failure::Raise;
    };

    platform::TMemoryStream m_inner;
    Budget m_reads;
    Budget m_writes;
};

} // namespace testsupport
