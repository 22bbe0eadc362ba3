/*
 * Caps glibc's malloc arenas at two, unless the environment already sets MALLOC_ARENA_MAX.
 */
#include "platform/MemoryPools.h"

#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

void LimitMemoryPools() {
#if defined(__GLIBC__) && defined(M_ARENA_MAX)
    if (!std::getenv("MALLOC_ARENA_MAX"))
        mallopt(M_ARENA_MAX, 2);
#endif
}
