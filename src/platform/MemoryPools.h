#pragma once
// The C library gives every thread that allocates a memory pool of its own,
// up to eight per core, and seldom hands a pool's free memory back. The
// media pipeline starts fresh streaming threads for every show it loads, so
// a program that runs for months would collect pools, each holding the
// leftovers of some show. A few pools shared by all threads keep the
// resident size level; the program's threads seldom allocate at the same
// moment, so sharing costs nothing measurable.
//
// Call before any thread is started. A MALLOC_ARENA_MAX set in the
// environment is left as it stands.
void LimitMemoryPools();
