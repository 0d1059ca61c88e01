#pragma once
// What the exports for today's tools (glTF, point caches) share: their options and the
// vertices they carry.
#include "mesh/VorMesh.h"

#include <cstdint>
#include <vector>

// The frame rate today's 3D suites start a scene with: a sequence exported from one plays at
// its own speed unless the user says otherwise.
inline constexpr float kDefaultFps = 24.0f;

struct TModernExportOptions {
    float Fps = kDefaultFps; // frames per second of the animation's timeline
    float UnitScale = 1.0f;  // multiplies every coordinate (the OBJ's own units at 1)
};

// The vertices of base that its faces use, in ascending index order: a weld leaves merged
// vertices unused, and an exported point would otherwise float free. Empty without faces.
std::vector<int32_t> UsedVertices(const TVorMeshObject& base);
