// The shared suite over the older engine generation.

#include "converter/dmqMemTable3.h"
#include "engine/dmqMemTable_Internal.h"
#include "tests/converter/EngineGenerationsSuite.h"

namespace {

struct OlderEngine
{
    using CustomTable = dmq3::TdmqCustomMemTable;
    using Table = dmq3::TdmqMemTable3;
    using Format = dmq3::TdmqBinaryStreamFormat3;
    static constexpr bool kOlder = true;
    static constexpr const char* kVersion = "3.08";
    static constexpr const char* kLocaleMessage = "Invalid locale. 4660";
    static constexpr int kLayoutFieldCount = 2;
    static void Prepare(Format&) {}
};

} // namespace

namespace generations {

INSTANTIATE_TYPED_TEST_SUITE_P(Older, EngineGenerations, OlderEngine);

} // namespace generations
