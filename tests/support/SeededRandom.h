#pragma once

#include <cstdint>
#include <iostream>
#include <random>

namespace testsupport {

// Whole numbers drawn from a fixed seed, which is printed so that a failing run can be repeated.
class SeededRandom
{
public:
    explicit SeededRandom(std::uint32_t seed) : m_engine(seed)
    {
        std::cout << "seed " << seed << '\n';
    }
    // A number from low to high, both included.
    int operator()(int low, int high)
    {
        return std::uniform_int_distribution<int>(low, high)(m_engine);
    }

private:
    std::mt19937 m_engine;
};

} // namespace testsupport
