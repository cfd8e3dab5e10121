// Reads the input as a catalogue stream with the binary format's readers, with and without the
// data-type header, which may fail only with the system's exceptions; what was read must write
// bytes that read back to the same bytes.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/Exceptions.h"
#include "tests/engine/BinaryFormatCatalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> bytes(data, data + size);
    for (const bool withHeader : {true, false}) {
        testsupport::StreamImage image;
        try {
            image = testsupport::readStream(bytes, withHeader, 64);
        } catch (const platform::Exception&) {
            continue;
        }
        const std::vector<std::uint8_t> written = testsupport::writeStream(image);
        if (testsupport::writeStream(testsupport::readStream(written)) != written) {
            std::abort();
        }
    }
    return 0;
}
