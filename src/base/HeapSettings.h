#pragma once
// The heap settings both programs start with. Large frames, data-file records and preview
// arrays are allocated again and again; glibc would hand each back to the system and map it
// fresh the next time, and fresh pages cost a fault each on their first write. Keeping freed
// memory in the process makes the next allocation reuse pages already touched.
#include <cstdlib> // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

inline void ApplyHeapSettings()
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    mallopt(M_TOP_PAD, 64 * 1024 * 1024);
#endif
}
