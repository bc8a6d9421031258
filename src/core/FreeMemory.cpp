#include "core/FreeMemory.h"

#include <cstdlib> // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kv {

void mapLargeBlocksApart()
{
#if defined(__GLIBC__)
    // Setting either one stops glibc from moving both; the trim threshold is
    // set too (to glibc's own default) because a large block freed before
    // this call has already raised it.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 10);
#endif
}

void giveBackFreeMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace kv
