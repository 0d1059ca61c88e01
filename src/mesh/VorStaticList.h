#pragma once
// Growable array of fixed-size records in one contiguous block.
//
// Contract: Count() elements, each ElementSize() bytes, element i at Data() + i * ElementSize().
// SetCount(n) zero-fills every element beyond the old count and invalidates all pointers
// obtained from At(). The list may keep spare capacity internally so that growth in steps
// (SetAt with growBy) stays linear; that capacity is never visible through Count().
#include <cstddef>
#include <cstdint>

class TVorStaticList {
  public:
    explicit TVorStaticList(int32_t elementSize);
    ~TVorStaticList();
    TVorStaticList(const TVorStaticList&) = delete;
    TVorStaticList& operator=(const TVorStaticList&) = delete;

    int32_t Count() const { return count_; }
    int32_t ElementSize() const { return elementSize_; }
    // A negative n is taken as 0. Throws std::bad_alloc (list unchanged) when the block
    // cannot be allocated or n * ElementSize does not fit a size.
    void SetCount(int32_t n);
    // SetCount without the zero-fill: elements beyond the old count are left unset, for a
    // caller that writes every one of them before anything reads them (the pages are then
    // first touched by whichever thread writes them). Growth takes exactly n elements.
    void SetCountForOverwrite(int32_t n);
    bool IsValidIndex(int32_t i) const { return i >= 0 && i < count_; }
    // Address of element i, or null when i is not a valid index.
    void* At(int32_t i);
    const void* At(int32_t i) const;
    // Null until the first SetCount with n > 0.
    std::byte* Data() { return data_; }
    const std::byte* Data() const { return data_; }

  private:
    int32_t count_ = 0;
    int32_t elementSize_ = 1;
    std::size_t capacity_ = 0; // elements
    std::byte* data_ = nullptr;
};
