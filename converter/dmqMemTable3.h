#pragma once

// The older generation of the table engine (namespace dmq3), which reads the catalogue and
// category files of older versions. A translation unit that includes this sees no other
// generation.
#ifndef VORTIL_DMQ_GENERATION
#define VORTIL_DMQ_GENERATION 3
#endif

#include "engine/dmqMemBinaryStreamFormat.h"
#include "engine/dmqMemTable.h"

namespace dmq3 {

using TdmqMemTable3 = TdmqMemTable;
using TdmqBinaryStreamFormat3 = TdmqBinaryStreamFormat;

} // namespace dmq3
