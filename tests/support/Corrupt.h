#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <vector>

#include "tests/support/SeededRandom.h"

namespace testsupport {

// Overwrites bytes.size() bytes at offset. Throws std::out_of_range when they do not fit.
inline void corrupt(std::vector<std::uint8_t>& data, std::size_t offset,
                    std::initializer_list<std::uint8_t> bytes)
{
    if (offset > data.size() || bytes.size() > data.size() - offset) {
        throw std::out_of_range("corrupt: past the end of the data");
    }
    std::copy(bytes.begin(), bytes.end(), data.begin() + static_cast<std::ptrdiff_t>(offset));
}

// Flips the bits of mask in the byte at offset. Throws std::out_of_range past the end.
inline void flipBits(std::vector<std::uint8_t>& data, std::size_t offset, std::uint8_t mask = 0xFF)
{
    data.at(offset) ^= mask;
}

// A copy of data (not empty) with one to four bytes at random offsets set to random values.
inline std::vector<std::uint8_t> withRandomBytes(const std::vector<std::uint8_t>& data,
                                                 SeededRandom& random)
{
    std::vector<std::uint8_t> copy = data;
    const int last = static_cast<int>(data.size()) - 1;
    for (int n = random(1, 4); n > 0; --n) {
        copy[static_cast<std::size_t>(random(0, last))] = static_cast<std::uint8_t>(random(0, 255));
    }
    return copy;
}

} // namespace testsupport
