/*
 * Flags each vertex that a face corner names, then collects the flagged ones, so a vertex shared
 * by several faces is listed once without sorting. Corner indices outside the vertex list are
 * ignored.
 */
#include "export/ExportPoints.h"

std::vector<int32_t> UsedVertices(const TVorMeshObject& base)
{
    const int32_t vertexCount = base.Vertices.Count();
    std::vector<uint8_t> used(static_cast<std::size_t>(vertexCount), 0);
    const TVorFace* faces = base.Faces.Data();
    for (int32_t f = 0; f < base.Faces.Count(); ++f)
        for (int32_t k = 0; k < 3; ++k) {
            const int32_t v = faces[f].VertexIndex[k];
            if (v >= 0 && v < vertexCount) used[static_cast<std::size_t>(v)] = 1;
        }
    std::vector<int32_t> points;
    for (int32_t v = 0; v < vertexCount; ++v)
        if (used[static_cast<std::size_t>(v)]) points.push_back(v);
    return points;
}
