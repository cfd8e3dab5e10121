// The shared suite over the current engine generation.

#include "engine/dmqMemBinaryStreamFormat.h"
#include "engine/dmqMemTable.h"
#include "engine/dmqMemTable_Internal.h"
#include "tests/converter/EngineGenerationsSuite.h"

namespace {

struct CurrentEngine
{
    using CustomTable = dmq::TdmqCustomMemTable;
    using Table = dmq::TdmqMemTable;
    using Format = dmq::TdmqBinaryStreamFormat;
    static constexpr bool kOlder = false;
    static constexpr const char* kVersion = "4.08b";
    static constexpr const char* kLocaleMessage = "Invalid locale.";
    static constexpr int kLayoutFieldCount = 3;
    // Catalogue files of the current system carry no data-type header only when told so.
    static void Prepare(Format& format) { format.sfDataTypeHeader = 0; }
};

} // namespace

namespace generations {

INSTANTIATE_TYPED_TEST_SUITE_P(Current, EngineGenerations, CurrentEngine);

} // namespace generations
