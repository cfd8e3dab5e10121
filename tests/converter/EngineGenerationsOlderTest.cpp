// The shared suite over the older engine generation.

#include "converter/dmqMemTable3.h"
#include "engine/dmqMemTable_Internal.h"
#include "tests/converter/EngineGenerationsSuite.h"

namespace generations {

using OlderEngine =
    Engine<dmq3::TdmqCustomMemTable, dmq3::TdmqMemTable3, dmq3::TdmqBinaryStreamFormat3, true>;
INSTANTIATE_TYPED_TEST_SUITE_P(Older, EngineGenerations, OlderEngine);

} // namespace generations
