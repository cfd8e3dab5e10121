// The shared suite over the current engine generation.

#include "engine/dmqMemBinaryStreamFormat.h"
#include "engine/dmqMemTable.h"
#include "engine/dmqMemTable_Internal.h"
#include "tests/converter/EngineGenerationsSuite.h"

namespace generations {

using CurrentEngine =
    Engine<dmq::TdmqCustomMemTable, dmq::TdmqMemTable, dmq::TdmqBinaryStreamFormat, false>;
INSTANTIATE_TYPED_TEST_SUITE_P(Current, EngineGenerations, CurrentEngine);

} // namespace generations
