// Decodes the input as a compressed container, which may fail only with the system's exceptions
// and must never write past the stored size; then compresses the input and checks that the
// container gives it back.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "converter/dmqCompress.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> bytes(data, data + size);

    platform::TMemoryStream container(bytes);
    platform::TMemoryStream decoded;
    try {
        dmq::DecompressStreamLZH(container, decoded);
    } catch (const platform::Exception&) {
    }
    if (size >= 12) {
        std::int32_t stored = 0;
        std::memcpy(&stored, data + 4, sizeof stored);
        if (decoded.Size() > std::max<std::int32_t>(stored, 0)) {
            std::abort();
        }
    }

    platform::TMemoryStream input(bytes);
    platform::TMemoryStream compressed;
    platform::TMemoryStream output;
    dmq::CompressStreamLZH(input, compressed);
    dmq::DecompressStreamLZH(compressed, output);
    if (output.Bytes() != bytes) {
        std::abort();
    }
    return 0;
}
