// Face order of the base object: ascending material index, in the order this one quicksort
// leaves faces that share a material (the preview and every exported morph target rely on it).
#include "base/ThreadPool.h"
#include "mesh/VorMesh.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

// The material a partition step of [left, right] splits at: the middle face's.
int32_t PivotMaterial(const TVorFace* faces, int32_t left, int32_t right)
{
    return faces[left + (right - left) / 2].MaterialIndex;
}

// One partition step of the sort: on return faces [left, j] hold no material above the
// pivot, [i, right] none below it, and j < i.
void Partition(TVorFace* faces, int32_t left, int32_t right, int32_t& i, int32_t& j)
{
    i = left;
    j = right;
    const int32_t pivot = PivotMaterial(faces, left, right);
    do {
        while (faces[i].MaterialIndex < pivot)
            ++i;
        while (faces[j].MaterialIndex > pivot)
            --j;
        if (i <= j) {
            std::swap(faces[i], faces[j]);
            ++i;
            --j;
        }
    } while (i <= j);
}

void QuickSortByMaterial(TVorFace* faces, int32_t left, int32_t right)
{
    for (;;) {
        int32_t i = 0;
        int32_t j = 0;
        Partition(faces, left, right, i, j);
        // The two ranges are sorted independently of each other, so the order of sorting
        // them does not change the result; the smaller one recurses to bound the stack.
        if (j - left < right - i) {
            if (left < j) QuickSortByMaterial(faces, left, j);
            if (i >= right) return;
            left = i;
        } else {
            if (i < right) QuickSortByMaterial(faces, i, right);
            if (left >= j) return;
            right = j;
        }
    }
}

// Below this many faces a range is sorted on the thread that has it.
constexpr int32_t kParallelSortFaces = 1 << 15;
// From this many faces on, a range is also partitioned on all threads.
constexpr int32_t kParallelPartitionFaces = 1 << 17;

// Partition on all threads, with its exact result. Its loop
// swaps the k-th face from the left whose material is at least the pivot with the k-th from
// the right whose material is at most the pivot, as long as the first lies at or before the
// second: every face it swaps or steps over is one it has not moved yet, so both sequences can
// be listed beforehand, and the swaps touch distinct faces. i and j end where the loop leaves
// them.
void ParallelPartition(TVorFace* faces, int32_t left, int32_t right, int32_t& i, int32_t& j)
{
    const int32_t pivot = PivotMaterial(faces, left, right);
    TThreadPool& pool = TThreadPool::Shared();
    const int64_t n = int64_t{right} - left + 1;
    const auto blocks = static_cast<std::size_t>(
        std::clamp<int64_t>(n / 16384, 1, int64_t{TThreadPool::ThreadCount()} * 4));
    const auto blockBegin = [&](std::size_t b) {
        return static_cast<int32_t>(left +
                                    n * static_cast<int64_t>(b) / static_cast<int64_t>(blocks));
    };
    std::vector<int64_t> fromLeft(blocks + 1, 0);  // faces at least the pivot before block b
    std::vector<int64_t> fromRight(blocks + 1, 0); // faces at most the pivot after block b - 1
    pool.ParallelFor(blocks, [&](std::size_t b) {
        int64_t high = 0;
        int64_t low = 0;
        for (int32_t f = blockBegin(b); f < blockBegin(b + 1); ++f) {
            high += faces[f].MaterialIndex >= pivot;
            low += faces[f].MaterialIndex <= pivot;
        }
        fromLeft[b + 1] = high;
        fromRight[b] = low;
    });
    for (std::size_t b = 0; b < blocks; ++b)
        fromLeft[b + 1] += fromLeft[b];
    for (std::size_t b = blocks; b-- > 0;)
        fromRight[b] += fromRight[b + 1];
    const int64_t highCount = fromLeft[blocks];
    const int64_t lowCount = fromRight[0];
    // Every entry is written before it is read.
    const auto high =
        std::make_unique_for_overwrite<int32_t[]>(static_cast<std::size_t>(highCount));
    const auto low = std::make_unique_for_overwrite<int32_t[]>(static_cast<std::size_t>(lowCount));
    pool.ParallelFor(blocks, [&](std::size_t b) {
        int64_t h = fromLeft[b];
        for (int32_t f = blockBegin(b); f < blockBegin(b + 1); ++f)
            if (faces[f].MaterialIndex >= pivot) high[h++] = f;
        int64_t l = fromRight[b + 1];
        for (int32_t f = blockBegin(b + 1); f-- > blockBegin(b);)
            if (faces[f].MaterialIndex <= pivot) low[l++] = f;
    });
    // The swaps: the first k whose faces have crossed ends them (the pivot's own face is in
    // both sequences, so there is at least one).
    int64_t first = 0;
    int64_t last = std::min(highCount, lowCount);
    while (first < last) {
        const int64_t mid = first + (last - first) / 2;
        if (high[mid] <= low[mid])
            first = mid + 1;
        else
            last = mid;
    }
    const int64_t swaps = first;
    const auto swapBlocks = static_cast<std::size_t>(
        std::clamp<int64_t>(swaps / 16384, 1, int64_t{TThreadPool::ThreadCount()} * 4));
    pool.ParallelFor(swapBlocks, [&](std::size_t b) {
        const int64_t begin = swaps * static_cast<int64_t>(b) / static_cast<int64_t>(swapBlocks);
        const int64_t end = swaps * static_cast<int64_t>(b + 1) / static_cast<int64_t>(swapBlocks);
        for (int64_t k = begin; k < end; ++k)
            std::swap(faces[high[k]], faces[low[k]]);
    });
    const int32_t lastHigh = high[swaps - 1];
    const int32_t lastLow = low[swaps - 1];
    i = lastHigh + 1;
    j = lastLow - 1;
    if (i <= j) {
        // One more round of the loop: it stops at the next face not yet moved, or at the faces
        // the last swap moved, and swaps no more.
        i = swaps < highCount ? std::min(high[swaps], lastLow) : lastLow;
        j = swaps < lowCount ? std::max(low[swaps], lastHigh) : lastHigh;
    }
}

// The same quicksort with the two ranges of each partition sorted at once: they are
// independent, so the faces end in the same order.
void ParallelQuickSortByMaterial(TVorFace* faces, int32_t left, int32_t right)
{
    if (right - left < kParallelSortFaces || TThreadPool::ThreadCount() < 2) {
        QuickSortByMaterial(faces, left, right);
        return;
    }
    int32_t i = 0;
    int32_t j = 0;
    if (right - left >= kParallelPartitionFaces)
        ParallelPartition(faces, left, right, i, j);
    else
        Partition(faces, left, right, i, j);
    TThreadPool::Shared().ParallelFor(2, [&](std::size_t half) {
        if (half == 0 && left < j) ParallelQuickSortByMaterial(faces, left, j);
        if (half == 1 && i < right) ParallelQuickSortByMaterial(faces, i, right);
    });
}

} // namespace

void TVorMeshObject::SortFacesByMaterial()
{
    const int32_t count = Faces.Count();
    if (count < 2) return;
    ParallelQuickSortByMaterial(Faces.Data(), 0, count - 1);
    if (VertexFaces) {
        FreeVertexFaces();
        BuildVertexFaces();
    }
}
