// The shared suite over the current engine generation.

#include "engine/dmqMemBinaryStreamFormat.h"
#include "engine/dmqMemTable.h"
#include "engine/dmqMemTable_Internal.h"
#include "tests/converter/EngineGenerationsSuite.h"

namespace generations {

// Runs the shared typed tests over the dmq classes: these three aliases join what SeenGeneration
// picks up, and the Engine built from them is the suite's type argument.
struct CurrentParts : SeenGeneration
{
    using CustomTable = dmq::TdmqCustomMemTable;
    using Table = dmq::TdmqMemTable;
    using Format = dmq::TdmqBinaryStreamFormat;
};

// The differences header has its own constants for these copy flags; a mismatch stops the build.
static_assert(differences::kKeepIndexesBit == dmq::cfKeepIndexes &&
              differences::kSkipFailuresBit == dmq::cfSkipFailures &&
              differences::kTextAsWideBit == dmq::cfTextAsWide &&
              differences::kWideAsUTF8Bit == dmq::cfWideAsUTF8);

using CurrentEngine = Engine<CurrentParts, false>;
INSTANTIATE_TYPED_TEST_SUITE_P(Current, EngineGenerations, CurrentEngine);

} // namespace generations
