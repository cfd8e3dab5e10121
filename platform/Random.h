#pragma once

#include <random>

#include "platform/DateTime.h"

namespace platform {

// The run time's random generator (Randomize, Random), injectable so that tests choose what is
// drawn and see when the generator was seeded.
class RandomSource
{
public:
    virtual ~RandomSource() = default;

    // Seeds the generator from the clock value now.
    virtual void Randomize(TDateTime now) = 0;
    // A whole number from 0 to range - 1. Requires: range > 0.
    virtual int Random(int range) = 0;
};

// The generator of the running program.
class StdRandomSource : public RandomSource
{
public:
    void Randomize(TDateTime now) override;
    int Random(int range) override;

private:
    std::mt19937 m_engine;
};

} // namespace platform
