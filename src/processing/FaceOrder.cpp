// Face order of the base object: ascending material index, in the order this one quicksort
// leaves faces that share a material (the preview and every exported morph target rely on it).
#include "mesh/VorMesh.h"

#include <utility>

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

} // namespace

void TVorMeshObject::SortFacesByMaterial()
{
    const int32_t count = Faces.Count();
    if (count < 2) return;
    QuickSortByMaterial(Faces.Data(), 0, count - 1);
    if (VertexFaces) {
        FreeVertexFaces();
        BuildVertexFaces();
    }
}
