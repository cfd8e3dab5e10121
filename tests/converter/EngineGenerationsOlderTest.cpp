// The shared suite over the older engine generation.

#include "converter/dmqMemTable3.h"
#include "engine/dmqMemTable_Internal.h"
#include "tests/converter/EngineGenerationsSuite.h"

namespace generations {

struct OlderParts : SeenGeneration
{
    using CustomTable = dmq3::TdmqCustomMemTable;
    using Table = dmq3::TdmqMemTable3;
    using Format = dmq3::TdmqBinaryStreamFormat3;
};

using OlderEngine = Engine<OlderParts, true>;
INSTANTIATE_TYPED_TEST_SUITE_P(Older, EngineGenerations, OlderEngine);

} // namespace generations
