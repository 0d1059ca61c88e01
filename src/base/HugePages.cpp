/*
 * Narrows a block to its whole 2 MiB pages and advises the kernel about those.
 */
#include "base/HugePages.h"

#include <cstdint>

#include <sys/mman.h>

void AdviseHugePages(void* data, std::size_t bytes)
{
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    if (data == nullptr || bytes < kHugePageWorthBytes) return;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    // Start rounds up and end down: a block from 1 MiB to 7 MiB gives 2 MiB to 6 MiB.
    const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t last = (begin + bytes) & ~(kHuge - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE); // advice only
#else
    (void)data;
    (void)bytes;
#endif
}
