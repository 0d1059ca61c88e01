// Face order of the base object: ascending material index, in the order this one quicksort
// leaves faces that share a material (the preview and every exported morph target rely on it).
#include "mesh/VorMesh.h"
#include "project/ThreadPool.h"

#include <utility>

namespace {

// One partition step of the sort: on return faces [left, j] hold no material above the
// pivot (the middle face's), [i, right] none below it, and j < i.
void Partition(TVorFace* faces, int32_t left, int32_t right, int32_t& i, int32_t& j)
{
    i = left;
    j = right;
    const int32_t pivot = faces[left + (right - left) / 2].MaterialIndex;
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
