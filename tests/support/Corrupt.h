#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <vector>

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

} // namespace testsupport
