#pragma once

// The table engine is built in two generations from the same sources: the current one in
// namespace dmq and the older one (VORTIL_DMQ_GENERATION 3), which reads the files of older
// versions, in namespace dmq3. The older generation's library compiles every engine source with
// the macro; a translation unit sees one generation only.
#if defined(VORTIL_DMQ_GENERATION) && VORTIL_DMQ_GENERATION == 3
#define DMQ_NAMESPACE dmq3
#define DMQ_OLDER_GENERATION 1
#else
#define DMQ_NAMESPACE dmq
#define DMQ_OLDER_GENERATION 0
#endif

#if defined(DMQ_SEEN_GENERATION) && DMQ_SEEN_GENERATION != DMQ_OLDER_GENERATION
#error "one engine generation per translation unit"
#endif
#define DMQ_SEEN_GENERATION DMQ_OLDER_GENERATION

namespace DMQ_NAMESPACE {

// The points where the generations differ test this, so that the current generation's code
// keeps no trace of the older one's. What the older generation does not offer at all (an
// operation, a flag, an event's parameter) is left out of its declarations with
// #if !DMQ_OLDER_GENERATION instead.
inline constexpr bool kOlderGeneration = DMQ_OLDER_GENERATION != 0;

} // namespace DMQ_NAMESPACE
