#include "core/FreeMemory.h"

#include <cstdlib> // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kv {

void shareOneHeap()
{
#if defined(__GLIBC__)
    // Rather than mapping large blocks apart (fixed thresholds), which gives
    // every picture back at once but makes each new one fault its pages in
    // again: the heap keeps serving them warm, and malloc_trim reaches it.
    mallopt(M_ARENA_MAX, 1);
#endif
}

void giveBackFreeMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace kv
