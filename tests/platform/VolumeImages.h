#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Volume images assembled by hand from the ISO 9660 and UDF layout tables.
using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kSector = 2048;

inline void putBothEndian32(Bytes& s, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        s[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
        s[at + 7 - i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

inline void putBothEndian16(Bytes& s, std::size_t at, std::uint16_t value)
{
    s[at] = s[at + 3] = static_cast<std::uint8_t>(value);
    s[at + 1] = s[at + 2] = static_cast<std::uint8_t>(value >> 8);
}

// An ISO 9660 volume descriptor: type, "CD001", version 1; for the primary (1) and
// supplementary (2) ones the volume identifier at 40 (32 bytes, blank-padded), the volume space
// size at 80 and the logical block size 2048 at 128.
inline Bytes isoDescriptor(std::uint8_t type, const std::string& identifier = "",
                           std::uint32_t spaceSize = 0)
{
    Bytes s(kSector, 0);
    s[0] = type;
    const std::string id = "CD001";
    std::copy(id.begin(), id.end(), s.begin() + 1);
    s[6] = 1;
    if (type == 1 || type == 2) {
        std::fill(s.begin() + 40, s.begin() + 72, ' ');
        std::copy(identifier.begin(), identifier.end(), s.begin() + 40);
        putBothEndian32(s, 80, spaceSize);
        putBothEndian16(s, 128, 2048);
    }
    return s;
}

// A Joliet descriptor: supplementary, escape sequence %/E, the identifier in UCS-2 big-endian
// padded with U+0020.
inline Bytes jolietDescriptor(const std::u16string& identifier, std::uint32_t spaceSize)
{
    Bytes s = isoDescriptor(2, "", spaceSize);
    for (std::size_t i = 0; i < 16; ++i) {
        const char16_t c = i < identifier.size() ? identifier[i] : u' ';
        s[40 + 2 * i] = static_cast<std::uint8_t>(c >> 8);
        s[41 + 2 * i] = static_cast<std::uint8_t>(c);
    }
    s[88] = 0x25;
    s[89] = 0x2F;
    s[90] = 0x45;
    return s;
}

// A volume recognition structure: "BEA01", "NSR02", "TEA01".
inline Bytes recognitionSector(const std::string& id)
{
    Bytes s(kSector, 0);
    std::copy(id.begin(), id.end(), s.begin() + 1);
    s[6] = 1;
    return s;
}

// A UDF descriptor tag: identifier, version 2, checksum over bytes 0-3 and 5-15, location.
inline void putUdfTag(Bytes& s, std::uint16_t identifier, std::uint32_t location)
{
    s[0] = static_cast<std::uint8_t>(identifier);
    s[1] = static_cast<std::uint8_t>(identifier >> 8);
    s[2] = 2;
    for (int i = 0; i < 4; ++i) {
        s[12 + i] = static_cast<std::uint8_t>(location >> (8 * i));
    }
    std::uint8_t sum = 0;
    for (int i = 0; i < 16; ++i) {
        if (i != 4) {
            sum = static_cast<std::uint8_t>(sum + s[i]);
        }
    }
    s[4] = sum;
}

inline void putLe32(Bytes& s, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        s[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// A dstring of CS0: compression code, the characters, the used length in the field's last byte.
inline void putDString(Bytes& s, std::size_t at, std::size_t fieldLength, std::uint8_t compression,
                       const Bytes& characters)
{
    s[at] = compression;
    std::copy(characters.begin(), characters.end(), s.begin() + at + 1);
    s[at + fieldLength - 1] = static_cast<std::uint8_t>(characters.size() + 1);
}

inline Bytes latin1(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Sectors placed at their numbers; the gaps are zero.
inline Bytes assemble(const std::vector<std::pair<std::uint32_t, Bytes>>& sectors)
{
    Bytes image;
    for (const auto& [number, bytes] : sectors) {
        if (image.size() < (number + 1) * kSector) {
            image.resize((number + 1) * kSector, 0);
        }
        std::copy(bytes.begin(), bytes.end(), image.begin() + number * kSector);
    }
    return image;
}

// An ISO 9660 image whose primary descriptor holds only type 1, "CD001", version 1 and the label
// "DISC" at 40, zeros elsewhere, followed by the terminator. Its serial number, summed by hand:
// 01+30+44, 43+31+49, 44+01+53 and 30+43 give 75 BD 98 73.
constexpr std::uint32_t kDiscImageSerial = 0x75BD9873;
inline Bytes discImage()
{
    Bytes descriptor(kSector, 0);
    const std::string header = "\x01"
                               "CD001"
                               "\x01";
    std::copy(header.begin(), header.end(), descriptor.begin());
    const std::string label = "DISC";
    std::copy(label.begin(), label.end(), descriptor.begin() + 40);
    return assemble({{16, descriptor}, {17, isoDescriptor(255)}});
}

} // namespace testsupport
