// Face order of the base object: ascending material index, in the order this one quicksort
// leaves faces that share a material (the preview and every exported morph target rely on it).
#include "mesh/VorMesh.h"
#include "project/ThreadPool.h"

#include <utility>
#include <vector>

namespace {

void QuickSortByMaterial(TVorFace* faces, int32_t left, int32_t right)
{
    for (;;) {
        int32_t i = left;
        int32_t j = right;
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
    int32_t i = left;
    int32_t j = right;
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
    TVorFace* const faces = Faces.Data();
    // Lists that describe the faces follow them through the sort instead of being built again:
    // each face carries its old index in Reserved[0] (the sort looks only at MaterialIndex).
    const bool follow = VertexFaces && VertexFaces->Count() == Vertices.Count() &&
                        VertexFaces->Entries() == static_cast<std::size_t>(count) * 3;
    std::vector<int32_t> reserved;
    if (follow) {
        reserved.resize(static_cast<std::size_t>(count));
        for (int32_t f = 0; f < count; ++f) {
            reserved[static_cast<std::size_t>(f)] = faces[f].Reserved[0];
            faces[f].Reserved[0] = f;
        }
    }
    ParallelQuickSortByMaterial(faces, 0, count - 1);
    if (follow) {
        std::vector<int32_t> newIndex(static_cast<std::size_t>(count));
        for (int32_t f = 0; f < count; ++f) {
            const auto old = static_cast<std::size_t>(faces[f].Reserved[0]);
            newIndex[old] = f;
            faces[f].Reserved[0] = reserved[old];
        }
        if (VertexFaces->Renumber(newIndex, faces)) return;
    }
    if (VertexFaces) {
        FreeVertexFaces();
        BuildVertexFaces();
    }
}
