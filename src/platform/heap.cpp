#include "platform/heap.h"

#ifdef JADE_JEMALLOC
#include <jemalloc/jemalloc.h>

// Read by jemalloc as it starts. Freed pages go back after a second (its default of ten
// would bill every burst to the visitors for ten seconds), and at once, not through the
// kernel's lazy MADV_FREE, which keeps them counted as ours until memory runs short.
extern "C" const char* malloc_conf;
const char* malloc_conf = "dirty_decay_ms:1000,muzzy_decay_ms:0";

namespace jade {

static_assert(MALLCTL_ARENAS_ALL == 4096, "the name below says every arena");

void ReturnFreeHeap() { mallctl("arena.4096.purge", nullptr, nullptr, nullptr, 0); }

}  // namespace jade

#else
#include <malloc.h>

namespace jade {

void ReturnFreeHeap() { malloc_trim(0); }

}  // namespace jade
#endif
