// Growable record array. Spare capacity grows geometrically so that the readers' growth in
// steps of 1024 elements stays linear; a shrink that would leave much unused space hands it
// back, so a trimmed list costs about what it holds.
#include "mesh/VorStaticList.h"

#include "base/HugePages.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

TVorStaticList::TVorStaticList(int32_t elementSize)
    : elementSize_(elementSize < 1 ? 1 : elementSize)
{
}

TVorStaticList::~TVorStaticList()
{
    std::free(data_);
}

namespace {

bool BytesFor(std::size_t elements, int32_t elementSize, std::size_t& bytes)
{
    const auto size = static_cast<std::size_t>(elementSize);
    if (elements > std::numeric_limits<std::size_t>::max() / size) return false;
    bytes = elements * size;
    return true;
}

} // namespace

void TVorStaticList::SetCount(int32_t n)
{
    if (n < 0) n = 0;
    const auto wanted = static_cast<std::size_t>(n);
    const auto size = static_cast<std::size_t>(elementSize_);

    if (n == 0) {
        std::free(data_);
        data_ = nullptr;
        capacity_ = 0;
        count_ = 0;
        return;
    }

    std::size_t newCapacity = capacity_;
    if (wanted > capacity_) {
        newCapacity = std::max(wanted, capacity_ + capacity_ / 2);
    } else if (wanted < static_cast<std::size_t>(count_) && capacity_ - wanted > wanted / 8 + 16) {
        newCapacity = wanted; // trimming: give the spare space back
    }

    if (newCapacity != capacity_) {
        std::size_t bytes = 0;
        if (!BytesFor(newCapacity, elementSize_, bytes)) {
            // The geometric step may overflow where the exact size would not.
            newCapacity = wanted;
            if (!BytesFor(newCapacity, elementSize_, bytes)) throw std::bad_alloc();
        }
        void* block = std::realloc(data_, bytes);
        if (block == nullptr && newCapacity > wanted) {
            newCapacity = wanted;
            if (!BytesFor(newCapacity, elementSize_, bytes)) throw std::bad_alloc();
            block = std::realloc(data_, bytes);
        }
        if (block == nullptr) throw std::bad_alloc(); // realloc left the old block intact
        data_ = static_cast<std::byte*>(block);
        if (newCapacity > capacity_) AdviseHugePages(data_, bytes);
        capacity_ = newCapacity;
    }
    if (wanted > static_cast<std::size_t>(count_)) {
        std::memset(data_ + static_cast<std::size_t>(count_) * size, 0,
                    (wanted - static_cast<std::size_t>(count_)) * size);
    }
    count_ = n;
}

void TVorStaticList::SetCountForOverwrite(int32_t n)
{
    if (n <= count_) {
        SetCount(n);
        return;
    }
    const auto wanted = static_cast<std::size_t>(n);
    if (wanted > capacity_) {
        std::size_t bytes = 0;
        if (!BytesFor(wanted, elementSize_, bytes)) throw std::bad_alloc();
        // An empty list has nothing to keep: a fresh block, no copy.
        void* block = count_ == 0 ? std::malloc(bytes) : std::realloc(data_, bytes);
        if (block == nullptr) throw std::bad_alloc();
        if (count_ == 0) std::free(data_);
        data_ = static_cast<std::byte*>(block);
        AdviseHugePages(data_, bytes);
        capacity_ = wanted;
    }
    count_ = n;
}

void* TVorStaticList::At(int32_t i)
{
    return IsValidIndex(i)
               ? data_ + static_cast<std::size_t>(i) * static_cast<std::size_t>(elementSize_)
               : nullptr;
}

const void* TVorStaticList::At(int32_t i) const
{
    return IsValidIndex(i)
               ? data_ + static_cast<std::size_t>(i) * static_cast<std::size_t>(elementSize_)
               : nullptr;
}
