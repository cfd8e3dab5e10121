#include "platform/Random.h"

#include <cmath>
#include <cstdint>

namespace platform {

void StdRandomSource::Randomize(TDateTime now)
{
    // The milliseconds since the epoch of TDateTime, so that starts a moment apart differ.
    m_engine.seed(static_cast<std::uint32_t>(
        static_cast<std::uint64_t>(std::llround(std::fabs(now) * 86'400'000.0))));
}

int StdRandomSource::Random(int range)
{
    return std::uniform_int_distribution<int>(0, range - 1)(m_engine);
}

} // namespace platform
