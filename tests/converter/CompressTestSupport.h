/*
 * Makes repeatable test data and runs it through the compressor at two levels, from memory to
 * memory. Encode and Decode drive the lzh::TLZH coder directly, so the caller of Decode has to
 * supply the count itself. Compress and Decompress use the dmq stream functions, which take no
 * count. The generators print their seed and size, so the data of a failed run can be made again.
 */
#pragma once

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "converter/dmqCompress.h"
#include "converter/lzh.h"
#include "platform/Streams.h"

namespace compress_test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes ToBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

inline Bytes RandomBytes(std::uint32_t seed, std::size_t count)
{
    std::printf("random bytes: seed %u, %zu bytes\n", seed, count);
    std::mt19937 random(seed);
    Bytes bytes(count);
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(random());
    }
    return bytes;
}

// Catalogue-like lines: repetitive enough for matches, varied enough for many symbols.
inline Bytes CatalogueText(std::uint32_t seed, std::size_t lines)
{
    std::printf("catalogue text: seed %u, %zu lines\n", seed, lines);
    std::mt19937 random(seed);
    static const char* const kWords[] = {"Mappa",  "Zene",     "Kepek",  "Dokumentum",
                                         "Mentes", "Telepito", "Forras", "Video"};
    std::string text;
    // The longest line, with Dokumentum and every number at its widest, is 52 characters, so
    // nothing is cut off.
    char line[128];
    for (std::size_t i = 0; i < lines; ++i) {
        std::snprintf(line, sizeof line, "%u\\%s%u\\fajl%u.%s;%u;2001. %02u. %02u.\r\n",
                      static_cast<unsigned>(random() % 400), kWords[random() % 8],
                      static_cast<unsigned>(random() % 50), static_cast<unsigned>(random() % 9000),
                      random() % 2 != 0 ? "txt" : "mp3", static_cast<unsigned>(random() % 1000000),
                      static_cast<unsigned>(random() % 12 + 1),
                      static_cast<unsigned>(random() % 28 + 1));
        text += line;
    }
    return ToBytes(text);
}

inline Bytes Encode(const Bytes& text)
{
    platform::TMemoryStream input(text);
    platform::TMemoryStream output;
    lzh::TLZH coder(input, output);
    // Starts at an impossible count, so a coder that never sets it fails the check below.
    std::int64_t count = -1;
    const std::int64_t consumed = coder.EncodeStream(count);
    // Bytes consumed, the reported count and the code size must all agree with the real streams. A
    // mismatch returns an empty result, so callers should treat empty code for non-empty text as a
    // failure.
    if (consumed != static_cast<std::int64_t>(text.size()) || count != consumed ||
        coder.CodeSize() != static_cast<std::int64_t>(output.Bytes().size())) {
        std::printf("EncodeStream reported %lld bytes consumed, %lld code bytes\n",
                    static_cast<long long>(consumed), static_cast<long long>(coder.CodeSize()));
        return {};
    }
    return output.Bytes();
}

// Keeps DecodeStream's return value beside the bytes actually written, so a test can check the two
// separately.
struct Decoded
{
    Bytes text;
    std::int64_t described = 0;
};

inline Decoded Decode(const Bytes& code, std::int64_t count)
{
    platform::TMemoryStream input(code);
    platform::TMemoryStream output;
    lzh::TLZH coder(input, output);
    Decoded result;
    result.described = coder.DecodeStream(count);
    result.text = output.Bytes();
    return result;
}

inline Bytes Compress(const Bytes& text)
{
    platform::TMemoryStream input(text);
    platform::TMemoryStream output;
    dmq::CompressStreamLZH(input, output);
    return output.Bytes();
}

inline Bytes Decompress(const Bytes& container)
{
    platform::TMemoryStream input(container);
    platform::TMemoryStream output;
    dmq::DecompressStreamLZH(input, output);
    return output.Bytes();
}

} // namespace compress_test
