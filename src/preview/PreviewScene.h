#pragma once
// What one paint of the preview draws, worked out without OpenGL: the lights, the camera,
// and the triangles with their positions, normals and material colours. The renderer only
// hands this to OpenGL, so every rule of the paint is testable here.
#include "preview/PreviewCamera.h"
#include "preview/PreviewInputs.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

class TTarvo_Application;

using TRgba = std::array<float, 4>;

// Consecutive drawn triangles that share one front material.
struct TPreviewRun {
    int32_t First = 0; // first element (index or corner) of the run
    int32_t Count = 0; // elements, three per triangle
    TRgba Ambient{0, 0, 0, 1};
    TRgba Diffuse{1, 1, 1, 1};
};

struct TPreviewScene {
    TRgba LightAmbient{0, 0, 0, 1};
    TRgba LightDiffuse{1, 1, 1, 1};
    TPreviewCamera Camera;
    // Indexed: Positions and Normals hold one entry per vertex of the frame and Indices three
    // per drawn triangle (smoothing on). Otherwise Positions and Normals hold three entries
    // per drawn triangle, the normal repeated for each corner (one normal per triangle).
    bool Indexed = false;
    std::vector<Vec3> Positions;
    std::vector<Vec3> Normals;
    std::vector<uint32_t> Indices;
    std::vector<TPreviewRun> Runs;
    // Diffuse colour of every entry of Positions when the figure is coloured by its error;
    // empty otherwise, and then the runs' materials alone colour the figure.
    std::vector<TRgba> Colours;
    // Scratch: the frame's blended positions while flat triangles are filled.
    std::vector<Vec3> Blended;
    // Scratch: with solved weights, the frame's positions and normals as played.
    std::vector<Vec3> SolvedPositions;
    std::vector<Vec3> SolvedNormals;

    int32_t TriangleCount() const;
    // Corner k (0, 1, 2) of drawn triangle t: position and normal.
    Vec3 Position(int32_t t, int k) const;
    Vec3 Normal(int32_t t, int k) const;
};

// Colouring by error: the distance of each vertex (base numbering) between its loaded and its
// drawn position, and the distance drawn fully red. A vertex without an entry counts as 0.
struct TErrorShading {
    std::span<const float> Distances;
    float Largest = 0.0f;
};

// The diffuse colour of a vertex at distance d: the material's where there is no difference,
// pure red at largest and beyond (the material's alone when largest is not above 0).
TRgba ErrorColour(const TRgba& material, float d, float largest);

// Fills scene for the project's current frame (its buffers are reused between paints); with
// smoothing on, first computes the normals of the key frames it is drawn from (once each).
// Without shading the scene is exactly the plain preview's (Colours empty). Throws TVorError
// with the paint's messages: no mesh, "Error in AutoLook", "Error in interpolation (2)",
// "Null vertices!".
void BuildPreviewScene(TTarvo_Application& app, const TPreviewControls& controls,
                       const TVorVertices& autoLookCentres, const TAnimationBounds& bounds,
                       TPreviewScene& scene, const TErrorShading* shading = nullptr);
