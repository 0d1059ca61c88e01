#pragma once
// What the exports for today's tools (glTF, point caches) share: their options and the
// vertices they carry.
#include "mesh/VorMesh.h"

#include <cstdint>
#include <string>
#include <vector>

// The frame rate today's 3D suites start a scene with: a sequence exported from one plays at
// its own speed unless the user says otherwise.
inline constexpr float kDefaultFps = 24.0f;

// What an export measured of the file it wrote, for the caller's report.
struct TModernExportReport {
    // A compact glTF: the largest distance, over every frame and vertex, between the vertex as
    // a client decodes and blends the file and the frame as posed (the file's units), and its
    // share of the figure's size in percent; -1 when not measured.
    double DecodedWorstVertex = -1.0;
    double DecodedWorstVertexPercent = -1.0;
    int32_t DecodedWorstVertexFrame = -1;
};

// The bits of the quantisation grid along the figure's largest side, by default and at most.
inline constexpr int kDefaultCompactBits = 14;
inline constexpr int kMinCompactBits = 8;
inline constexpr int kMaxCompactBits = 16;

struct TModernExportOptions {
    float Fps = kDefaultFps; // frames per second of the animation's timeline
    float UnitScale = 1.0f;  // multiplies every coordinate (the OBJ's own units at 1)
    // glTF for the web and game engines: quantised, sparse and meshopt-compressed.
    bool Compact = false;
    int CompactBits = kDefaultCompactBits;
    TModernExportReport* Report = nullptr; // filled when given
};

// The range of each option, for every program that takes one: "" when value will do, else
// what it must be ("the frames per second must be a number above 0").
std::string FpsProblem(float fps);
std::string UnitScaleProblem(float unitScale);
// Throws TVorError("The frames per second must be a number above 0, not 0") for the first
// option out of its range.
void RefuseOptionsOutOfRange(const TModernExportOptions& options);

// The vertices of base that its faces use, in ascending index order: a weld leaves merged
// vertices unused, and an exported point would otherwise float free. Empty without faces.
std::vector<int32_t> UsedVertices(const TVorMeshObject& base);
