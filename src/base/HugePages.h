#pragma once
// Large blocks that are about to be filled: asking the kernel for transparent huge pages
// turns hundreds of first-touch page faults (each a fresh 4 KiB page) into one per 2 MiB.
#include <cstddef>

// Blocks from this size on are worth the advice.
inline constexpr std::size_t kHugePageWorthBytes = std::size_t{4} << 20;

// Advises huge pages for the whole 2 MiB pages inside [data, data + bytes) when bytes is at
// least kHugePageWorthBytes. Only advice: contents, size and ownership are unchanged, and a
// kernel without transparent huge pages (or one that refuses) changes nothing.
void AdviseHugePages(void* data, std::size_t bytes);
