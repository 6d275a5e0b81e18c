/*
 * On glibc, raises the trim and mmap thresholds to 16 MiB; on other C libraries it does nothing.
 */
#include "HeapReuse.h"

#include <cstdlib> // names the C library (__GLIBC__)
#if defined(__GLIBC__)
#include <malloc.h>
#endif

void keepFreedHeapForReuse()
{
#if defined(__GLIBC__)
    constexpr int keep = 16 * 1024 * 1024;
    mallopt(M_TRIM_THRESHOLD, keep);
    mallopt(M_MMAP_THRESHOLD, keep);
#endif
}
