/*
 * Checks the frame rate and unit scale of an export, and finds the vertices that a mesh's faces
 * reach. The two problem functions return an empty string for a usable value;
 * RefuseOptionsOutOfRange throws the first text that is not empty, with the value added.
 */
#include "export/ExportPoints.h"

#include "base/NumberFormat.h"
#include "base/VorError.h"

#include <cmath>
#include <utility>

std::string FpsProblem(float fps)
{
    // A NaN fails the comparison and an infinity fails isfinite, so both get the message, as zero
    // and negative rates do.
    if (fps > 0.0f && std::isfinite(fps)) return {};
    return "the frames per second must be a number above 0";
}

std::string UnitScaleProblem(float unitScale)
{
    if (unitScale > 0.0f && std::isfinite(unitScale)) return {};
    return "the unit scale must be a number above 0";
}

void RefuseOptionsOutOfRange(const TModernExportOptions& options)
{
    for (const auto& [problem, value] :
         {std::pair{FpsProblem(options.Fps), options.Fps},
          std::pair{UnitScaleProblem(options.UnitScale), options.UnitScale}}) {
        if (problem.empty()) continue;
        std::string text = problem + ", not ";
        if (std::isfinite(value))
            AppendShortest(text, value);
        else
            text += std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf";
        text[0] = 'T';
        throw TVorError(text);
    }
}

std::vector<int32_t> UsedVertices(const TVorMeshObject& base)
{
    const int32_t vertexCount = base.Vertices.Count();
    std::vector<uint8_t> used(static_cast<std::size_t>(vertexCount), 0);
    const TVorFace* faces = base.Faces.Data();
    for (int32_t f = 0; f < base.Faces.Count(); ++f)
        for (int32_t k = 0; k < 3; ++k) {
            const int32_t v = faces[f].VertexIndex[k];
            // An index outside the vertex array is passed over. Flags, not a list, keep a vertex
            // shared by several faces single and the result in ascending order.
            if (v >= 0 && v < vertexCount) used[static_cast<std::size_t>(v)] = 1;
        }
    std::vector<int32_t> points;
    for (int32_t v = 0; v < vertexCount; ++v)
        if (used[static_cast<std::size_t>(v)]) points.push_back(v);
    return points;
}
